/*
 * Implements the queue declared with it. The constructor creates the lock, the manual-reset event
 * and the list with the owner's pointer at both ends as the two placeholders. Producers append
 * under the lock and then set the event. The consumer waits on the event, takes the entry at
 * position 2 and frees it through FreeBlock. Destroy frees what is left with the free function and
 * deletes the list; after that Append refuses blocks and Count reads 0.
 */
#include "media/WorkQueue.h"

#include "media/FrameDescriptor.h"

// A null owner makes the queue itself the placeholder value, and a null free function falls back
// to FreeQueueBlock.
CWorkQueue::CWorkQueue(void* owner, FreeFn freeBlock)
    : m_owner(owner ? owner : this), m_freeBlock(freeBlock ? freeBlock : &FreeQueueBlock)
{
    InitializeCriticalSection(&m_csQueue);
    m_hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_pQueue = new CPtrList(10);
    m_pQueue->AddHead(m_owner);
    m_pQueue->AddTail(m_owner);
}

CWorkQueue::~CWorkQueue()
{
    Destroy();
    if (m_hEvent)
        CloseHandle(m_hEvent);
    m_hEvent = nullptr;
    DeleteCriticalSection(&m_csQueue);
}

bool CWorkQueue::Append(void* block, bool setEvent)
{
    if (!block)
        return false;
    EnterCriticalSection(&m_csQueue);
    if (!m_pQueue) {
        LeaveCriticalSection(&m_csQueue);
        return false;
    }
    if (m_pQueue->GetCount() != 0)
        m_pQueue->AddTail(block);
    else
        m_pQueue->AddHead(block);
    LeaveCriticalSection(&m_csQueue);
    if (setEvent)
        SetEvent(m_hEvent);
    return true;
}

void* CWorkQueue::Take()
{
    WaitForSingleObject(m_hEvent, kWaitMs);

    // A snapshot: it may be stale by the time the entry is looked up below.
    if (Count() <= kPlaceholders) {
        Sleep(kWaitMs);
        return nullptr;
    }

    EnterCriticalSection(&m_csQueue);
    // Position 2 holds the oldest real block, since appends go to the tail.
    POSITION pos = m_pQueue ? m_pQueue->FindIndex(kPlaceholders) : nullptr;
    if (!pos) {
        LeaveCriticalSection(&m_csQueue);
        ResetEvent(m_hEvent);
        return nullptr;
    }
    void* block = m_pQueue->GetAt(pos);
    m_pQueue->RemoveAt(pos);
    LeaveCriticalSection(&m_csQueue);
    return block;
}

void CWorkQueue::FreeBlock(void* block)
{
    if (!block)
        return;
    CSingleLock lock(&m_csQueue);
    m_freeBlock(block);
}

void CWorkQueue::ResetSignal() { ResetEvent(m_hEvent); }

int CWorkQueue::Count()
{
    CSingleLock lock(&m_csQueue);
    return m_pQueue ? m_pQueue->GetCount() : 0;
}

int CWorkQueue::Pending()
{
    const int n = Count();
    return n > kPlaceholders ? n - kPlaceholders : 0;
}

bool CWorkQueue::IsDestroyed()
{
    CSingleLock lock(&m_csQueue);
    return m_pQueue == nullptr;
}

bool CWorkQueue::WaitDrained(DWORD timeoutMs)
{
    // The unsigned DWORD subtraction keeps the elapsed time right across a GetTickCount wrap.
    const DWORD start = GetTickCount();
    while (Count() > kPlaceholders) {
        if (timeoutMs != INFINITE && GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(kWaitMs);
    }
    return true;
}

void CWorkQueue::Destroy()
{
    CSingleLock lock(&m_csQueue);
    if (!m_pQueue)
        return;
    while (m_pQueue->GetCount() > kPlaceholders)
        m_freeBlock(m_pQueue->RemoveTail());
    m_pQueue->RemoveAll();
    delete m_pQueue;
    m_pQueue = nullptr;
}
