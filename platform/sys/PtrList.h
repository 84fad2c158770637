// CPtrList: a doubly linked list of untyped pointers, walked by POSITION.
#pragma once

#include "platform/sys/WinTypes.h"

struct CPtrListNode;
using POSITION = CPtrListNode*;

class CPtrList {
public:
    explicit CPtrList(int blockSize = 10);
    ~CPtrList();
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    POSITION AddHead(void* p);
    POSITION AddTail(void* p);
    void* GetHead() const;
    void* GetTail() const;
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAll();

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }
    // Returns the element at pos and advances pos (null after the last).
    void* GetNext(POSITION& pos) const;
    void* GetPrev(POSITION& pos) const;
    void* GetAt(POSITION pos) const;
    void SetAt(POSITION pos, void* p);
    void RemoveAt(POSITION pos);
    // Position of the element with 0-based index, null when out of range.
    POSITION FindIndex(int index) const;
    POSITION Find(void* p, POSITION after = nullptr) const;
    POSITION InsertBefore(POSITION pos, void* p);
    POSITION InsertAfter(POSITION pos, void* p);

private:
    CPtrListNode* m_head = nullptr;
    CPtrListNode* m_tail = nullptr;
    int m_count = 0;
};
