// What the session sees of the download writer: the receive thread pushes
// each whole download message, slows down by the queue count, and stops
// the download when the writer has failed; whoever ends the download calls
// Stop.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/sys/WinTypes.h"
#include "session/SessionHost.h"

class ITransferWriter : public ISessionWorker {
public:
    // One whole TRANS_ON_DATA, TRANS_ON_DONE or TRANS_ON_FAIL message: the
    // packet header of its last fragment (host order) and its content, which
    // the writer copies. While the queue holds its limit of bytes the call
    // waits, in short steps that end as soon as the writer stops or
    // *abandon turns true. False when the block was not taken (the writer
    // stopped, or the wait was abandoned).
    virtual bool PushBlock(const DWORD packetHeader[4], const BYTE* payload, size_t length,
                           const std::atomic<bool>* abandon = nullptr) = 0;
    // Queue entries counting the queue's two placeholders, for the
    // producer's (count / 8) ms back-off.
    virtual DWORD QueueCount() const = 0;
    // A write failed: the part is closed as far as it goes, the user has
    // been told, and every further block is dropped. The session stops the
    // download.
    virtual bool HasFailed() const = 0;
    // Writes what the queue already holds, closes the open part, ends the
    // worker and posts WM_TRANS_END to the main window, once. A second
    // caller waits for the first. Safe to call from any thread except the
    // writer's own.
    void Stop() override = 0;
};
