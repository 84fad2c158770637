// The play commands of one connection (pause, direction and speed, channel
// mask, frame credits) and the pause the recorder needs after each of them.
//
// The recorder takes these commands one at a time: every one is followed by
// 50 ms before the next goes out. This sender owns that spacing for the
// connection, whichever thread sends. A thread that must not wait (the pacing
// thread, which releases frames on time) posts its credits; the sender's own
// thread puts them on the wire and takes the pause. Any other thread sends in
// turn, after the command under way and its pause, and then waits out its own
// pause as it always has.
//
// Order: commands go out in the order they were sent or posted. Drop() takes
// back what was posted and has not gone out yet, so a credit posted before a
// restart flushed the pacing buffer goes out before the restart's first
// command, or never.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/WinTypes.h"

class CCommandSender {
public:
    static constexpr DWORD kCommandGapMs = 50;

    // send puts one message on the wire; pause waits (the session's pause
    // function, which tests shorten).
    using SendFn = std::function<BOOL(UINT code, const void* payload, UINT length)>;
    using PauseFn = std::function<void(DWORD ms)>;
    CCommandSender(SendFn send, PauseFn pause);
    ~CCommandSender();
    CCommandSender(const CCommandSender&) = delete;
    CCommandSender& operator=(const CCommandSender&) = delete;

    // Waits for its turn, sends, then pauses on the calling thread. The send's
    // result.
    BOOL Send(UINT code, const void* payload, UINT length);
    // Queues a command for the sender's thread and returns at once: it goes out
    // in its turn, followed by the pause on the sender's thread. FALSE (nothing
    // queued) while posts are closed.
    BOOL Post(UINT code, const void* payload, UINT length);

    // Posts are taken from now on (the first call starts the sender's thread).
    void Open();
    // Takes back every posted command that has not gone out; one on the wire
    // is already ahead of anything sent after this.
    void Drop();
    // Drop, refuse posts until the next Open, and wait until a posted command
    // being written to the socket is out, so that a message sent straight to
    // the socket next cannot overtake it.
    void Close();
    // Close and end the sender's thread (the connection's teardown).
    void Stop();

    // Commands posted and not yet on the wire.
    size_t Pending();

private:
    struct Command {
        std::uint64_t ticket = 0;
        bool posted = false;
        UINT code = 0;
        std::vector<BYTE> payload;
    };

    void ThreadMain();
    // Ends a turn: the next in the queue may go.
    void GiveTurn();

    SendFn m_send;
    PauseFn m_pause;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Commands in turn order: posted ones, and the tickets of callers
    // waiting to send their own.
    std::deque<Command> m_queue;
    std::uint64_t m_nextTicket = 1;
    // A command is being sent or its pause taken.
    bool m_turnTaken = false;
    // A posted command is being written to the socket.
    bool m_onWire = false;
    bool m_open = false;
    bool m_stop = false;
    std::thread m_thread;
};
