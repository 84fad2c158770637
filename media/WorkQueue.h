// The producer/consumer hand-over every stream of the client uses: a list of
// heap blocks guarded by the consumer's lock, and a manual-reset event that
// producers set as a hint. Two placeholder entries (the owner's own pointer)
// sit at positions 0 and 1 for the queue's whole life, so real blocks start at
// position 2 and "count <= 2" means "nothing to do".
#pragma once

#include "platform/sys/PtrList.h"
#include "platform/sys/Sync.h"

class CWorkQueue {
public:
    using FreeFn = void (*)(void*);

    // owner: the placeholder value (the consumer object); freeBlock releases
    // blocks that are dropped when the queue is destroyed.
    explicit CWorkQueue(void* owner = nullptr, FreeFn freeBlock = nullptr);
    ~CWorkQueue();
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    static constexpr int kPlaceholders = 2;
    // The consumer's wait on the event and its back-off when the queue is empty.
    static constexpr DWORD kWaitMs = 10;

    // Producer side: adds the block at the tail and, when setEvent, sets the
    // event after the lock is left. False when the queue has been destroyed:
    // the block was not taken and the caller still owns (and frees) it.
    bool Append(void* block, bool setEvent = true);

    // Consumer loop step: waits up to 10 ms on the event, takes a count
    // snapshot and, when real blocks wait, removes the oldest (position 2).
    // Returns null when there was nothing (after a 10 ms sleep when the
    // snapshot showed none, or after resetting the event when the entry was
    // already gone). The caller owns the returned block.
    void* Take();

    // Frees a taken block under the queue lock, as soon as its data has been
    // copied out.
    void FreeBlock(void* block);
    // The consumer resets the hint once a block has been processed or
    // dropped; it relies on the 10 ms wait for any further ones.
    void ResetSignal();

    // Entries in the list, placeholders included (0 once destroyed).
    int Count();
    // Real blocks waiting.
    int Pending();
    bool IsDestroyed();

    // Owner's stop sequence: polls every 10 ms until only the placeholders
    // remain. False when timeoutMs passed first.
    bool WaitDrained(DWORD timeoutMs = INFINITE);

    // Under the lock: frees every real block from the tail end, removes all
    // entries and deletes the list. Later appends are refused. The event
    // lives on until the queue object is deleted, so a producer between its
    // append and its SetEvent never touches a closed handle.
    void Destroy();

    HANDLE Event() const { return m_hEvent; }
    CRITICAL_SECTION* Lock() { return &m_csQueue; }

private:
    void* m_owner;
    FreeFn m_freeBlock;
    CRITICAL_SECTION m_csQueue;
    HANDLE m_hEvent = nullptr;
    CPtrList* m_pQueue = nullptr;
};
