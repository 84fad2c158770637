/*
 * Implements CPtrList as heap-allocated nodes linked both ways, with a POSITION being a node
 * pointer handed out to callers. Every insert and removal keeps the head, the tail and the count
 * in step. The stored pointers are never followed or freed; only the nodes are. A POSITION stays
 * valid until its node is removed.
 */
#include "platform/sys/PtrList.h"

struct CPtrListNode {
    CPtrListNode* prev;
    CPtrListNode* next;
    void* data;
};

CPtrList::CPtrList(int) {}

// Frees the nodes only; whatever the stored pointers point to is the caller's to free.
CPtrList::~CPtrList() { RemoveAll(); }

POSITION CPtrList::AddHead(void* p)
{
    // The new node's next is the old head; on an empty list the new node also becomes the tail.
    auto* n = new CPtrListNode{nullptr, m_head, p};
    if (m_head)
        m_head->prev = n;
    else
        m_tail = n;
    m_head = n;
    ++m_count;
    return n;
}

POSITION CPtrList::AddTail(void* p)
{
    auto* n = new CPtrListNode{m_tail, nullptr, p};
    if (m_tail)
        m_tail->next = n;
    else
        m_head = n;
    m_tail = n;
    ++m_count;
    return n;
}

void* CPtrList::GetHead() const { return m_head ? m_head->data : nullptr; }
void* CPtrList::GetTail() const { return m_tail ? m_tail->data : nullptr; }

void* CPtrList::RemoveHead()
{
    // An empty list returns null, the same value a stored null pointer gives.
    if (!m_head)
        return nullptr;
    void* p = m_head->data;
    RemoveAt(m_head);
    return p;
}

void* CPtrList::RemoveTail()
{
    if (!m_tail)
        return nullptr;
    void* p = m_tail->data;
    RemoveAt(m_tail);
    return p;
}

void CPtrList::RemoveAll()
{
    CPtrListNode* n = m_head;
    while (n) {
        CPtrListNode* next = n->next;
        delete n;
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

void* CPtrList::GetNext(POSITION& pos) const
{
    if (!pos)
        return nullptr;
    void* p = pos->data;
    // Advancing past the tail gives null, which ends a walk begun at GetHeadPosition.
    pos = pos->next;
    return p;
}

void* CPtrList::GetPrev(POSITION& pos) const
{
    if (!pos)
        return nullptr;
    void* p = pos->data;
    pos = pos->prev;
    return p;
}

void* CPtrList::GetAt(POSITION pos) const { return pos ? pos->data : nullptr; }

void CPtrList::SetAt(POSITION pos, void* p)
{
    if (pos)
        pos->data = p;
}

// pos must be a node of this list and is freed here, so a walk using GetNext must advance past a
// node before removing it.
void CPtrList::RemoveAt(POSITION pos)
{
    if (!pos)
        return;
    if (pos->prev)
        pos->prev->next = pos->next;
    else
        m_head = pos->next;
    if (pos->next)
        pos->next->prev = pos->prev;
    else
        m_tail = pos->prev;
    delete pos;
    --m_count;
}

POSITION CPtrList::FindIndex(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    CPtrListNode* n = m_head;
    // Walks from the head, so the cost grows with the index.
    while (index-- > 0)
        n = n->next;
    return n;
}

POSITION CPtrList::Find(void* p, POSITION after) const
{
    // Starting after `after` lets repeated calls step through duplicates of the same pointer.
    for (CPtrListNode* n = after ? after->next : m_head; n; n = n->next)
        if (n->data == p)
            return n;
    return nullptr;
}

POSITION CPtrList::InsertBefore(POSITION pos, void* p)
{
    // A null position inserts at the head, while InsertAfter with null appends at the tail.
    if (!pos)
        return AddHead(p);
    auto* n = new CPtrListNode{pos->prev, pos, p};
    if (pos->prev)
        pos->prev->next = n;
    else
        m_head = n;
    pos->prev = n;
    ++m_count;
    return n;
}

POSITION CPtrList::InsertAfter(POSITION pos, void* p)
{
    if (!pos)
        return AddTail(p);
    auto* n = new CPtrListNode{pos, pos->next, p};
    if (pos->next)
        pos->next->prev = n;
    else
        m_tail = n;
    pos->next = n;
    ++m_count;
    return n;
}
