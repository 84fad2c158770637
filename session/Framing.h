// Sending and receiving whole messages on the recorder connection: the send
// side shared by every thread under one lock, exact-length receives for the
// receive thread, negative-reply reasons and the buffers that put fragmented
// replies together.
#pragma once

#include <atomic>
#include <mutex>
#include <memory>
#include <span>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/sys/Sync.h"
#include "session/PacketHeader.h"

// A message that makes no progress for this long ends the connection.
constexpr UINT kSendStallLimitMs = 10000;

// The socket of one connection and its send lock. Many threads send on the
// one socket; the lock is held from the first to the last byte of a message
// so that messages of different threads never interleave. The session owns
// exactly one of these.
class SessionSocket {
public:
    SessionSocket() = default;
    ~SessionSocket();
    SessionSocket(const SessionSocket&) = delete;
    SessionSocket& operator=(const SessionSocket&) = delete;

    SOCKET Get() const { return m_socket.load(); }
    BOOL IsOpen() const { return Get() != INVALID_SOCKET; }
    // Takes ownership of a connected socket (closing any previous one).
    void Attach(SOCKET s);
    // Sends the end of stream; the socket stays open for reading.
    void ShutdownSend();
    // Ends both directions; the descriptor stays open until Close. Releases
    // a sender stuck on a peer that has stopped reading.
    void ShutdownBoth();
    // Bytes queued for sending that the peer has not yet acknowledged; -1
    // once the socket is closed or on error.
    int UnsentBytes();
    // Closes the socket. A sender blocked on a full socket is released first,
    // then the descriptor is closed under the send lock, so no sender can
    // write to a descriptor number that has been reused meanwhile.
    void Close();

    CRITICAL_SECTION* SendLock() { return &m_sendLock; }
    // How long a message may make no progress before the connection is
    // ended (tests shorten it).
    void SetSendStallLimit(UINT ms) { m_sendStallLimitMs = ms; }
    UINT SendStallLimit() const { return m_sendStallLimitMs; }

private:
    // Shuts down the descriptor in the given direction(s) unless closed.
    void Shutdown(int how);

    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    // Held while the descriptor is used outside a send and while it is
    // closed: one thread may end the connection while another still looks
    // at it, and a closed descriptor number can be reused at once by any
    // file or socket the process opens. Never held while taking the send
    // lock.
    std::mutex m_handleLock;
    std::atomic<UINT> m_sendStallLimitMs{kSendStallLimitMs};
    CRITICAL_SECTION m_sendLock;
};

// Sends header + payload as one message: one buffer of 16 + length bytes
// (the calling thread's, wiped once sent), the header written to it in
// network order (the caller's header is not changed) and handed to
// SendBuffer. The length field sent is `length`; a payload longer than the
// 16-bit field can describe is refused and traced. FALSE when nothing or not
// everything was sent.
BOOL SendPacket(SessionSocket& link, const PacketHeader& header, const void* payload, UINT length);

// The calling thread's buffer that SendPacket builds its messages in. It
// stays for the thread's next message and is wiped after every send:
// messages carry the login password, the setup image and the mail texts.
std::span<const BYTE> SendPacketBuffer();

// Delivers the whole buffer under the send lock, waiting while the socket is
// full (at most the link's stall limit without progress). Any other error drops
// the rest of the message (traced); the loss of the connection itself is
// noticed by the receive thread.
BOOL SendBuffer(SessionSocket& link, const BYTE* buffer, size_t length);

// Receiving. Every receive of the receive thread is bounded in time and
// watches the session's stop flag.
constexpr DWORD kRecvTimeLimitMs = 180000;
constexpr int kMaxEmptyReads = 100;

// Bytes of the recorder connection held in memory (a fuzzer's input): read
// at once, never waited for. Read returns how many bytes it copied, 0 once
// the stream has ended.
class IRecvSource {
public:
    virtual ~IRecvSource() = default;
    virtual size_t Read(void* buffer, size_t length) = 0;
};

struct RecvControl {
    SOCKET hSocket = INVALID_SOCKET;
    // When set, bytes come from here instead of the socket.
    IRecvSource* pSource = nullptr;
    // The session's receive stop flag: 1 ends a receive early.
    const std::atomic<BYTE>* pStop = nullptr;
    // Longest time one receive may take in total.
    DWORD dwTimeLimitMs = kRecvTimeLimitMs;
    // Pause after an end-of-stream read before the next try.
    DWORD dwEmptyReadPauseMs = 1;
};

enum class RecvStatus { Done, Stopped, Failed };

// Receives exactly `length` bytes. Failed on a socket error, on more than
// kMaxEmptyReads end-of-stream reads in a row (the peer has closed) and when
// the time limit has passed; Stopped when the stop flag was set, with the
// buffer only partly filled.
RecvStatus ReceiveExact(const RecvControl& ctl, void* buffer, size_t length);
// The same, TRUE for Done and for Stopped.
BOOL LoopReceive(const RecvControl& ctl, void* buffer, size_t length);
// Reads and decodes one header. FALSE on failure and when stopped (no header).
BOOL ReceiveHeader(const RecvControl& ctl, PacketHeader* header);
// Reads and drops `length` payload bytes without a buffer of that size: for
// a payload nobody wants, so the stream stays aligned on the next header.
// The time limit is for the whole payload, not for each piece of it.
BOOL SkipPayload(const RecvControl& ctl, size_t length);

// Reason codes of a negative reply that has no usable payload.
constexpr LONG kNackReasonEmpty = -100;
constexpr LONG kNackReasonReadFailed = -99;
constexpr UINT kNackExtraSize = 8;

// Reads a negative reply's payload and returns its reason: the first four
// bytes, big-endian (missing bytes count as zero); kNackReasonEmpty for an
// empty payload and kNackReasonReadFailed when the read fails. When the
// payload is exactly 12 bytes and `extra` is given, the 8 bytes after the
// reason are copied to it unchanged. Every further byte is read and dropped.
LONG RecvNackReason(const RecvControl& ctl, const PacketHeader& header, BYTE* extra);

// Plain byte copy; returns the length rounded down to a multiple of 4.
size_t CopyWords(void* destination, const void* source, size_t length);

// One reply put together from its fragments. The capacity is fixed; a reply
// that would pass it is dropped whole: its payload bytes are still read off
// the socket (so the next header is found), nothing is written past the end,
// the fragments up to the last one are dropped too, and the last one is
// reported as Dropped so the reply's owner can be told.
class ReassemblyBuffer {
public:
    // Live and playback frames, downloads, the setup database.
    static constexpr size_t kStreamCapacity = 6266880;
    // Replies shown by the remote search window.
    static constexpr size_t kSearchCapacity = 2400000;

    enum class Result {
        Partial,  // appended (or dropped as part of an oversized reply); more to come
        Complete, // the last fragment arrived: Data()/Length() hold the whole reply
        Dropped,  // the last fragment of an oversized reply: nothing to act on, buffer reset
        Failed,   // the read failed: the connection is over
    };

    explicit ReassemblyBuffer(size_t capacity);
    ReassemblyBuffer(const ReassemblyBuffer&) = delete;
    ReassemblyBuffer& operator=(const ReassemblyBuffer&) = delete;

    // Receives the payload described by `header` at the fill count.
    Result ReceiveFragment(const RecvControl& ctl, const PacketHeader& header);
    // The same for a fragment already in memory.
    Result AppendFragment(const BYTE* data, size_t length, BOOL last);

    // Never null: before the first bytes arrive, an empty buffer of its own.
    const BYTE* Data() const { return m_data ? m_data.get() : m_none; }
    BYTE* Data() { return m_data ? m_data.get() : m_none; }
    size_t Length() const { return m_fill; }
    size_t Capacity() const { return m_capacity; }
    BOOL IsDropping() const { return m_dropping ? TRUE : FALSE; }

    // Fill count to 0; a reply being dropped is forgotten.
    void Reset();
    // Reset and zero every byte that a reply has written.
    void Clear();

private:
    // Checks room for `length` more bytes, making the storage with the
    // first bytes; on overflow starts dropping.
    bool Fits(size_t length);
    Result Finish(BOOL last);

    size_t m_capacity;
    std::unique_ptr<BYTE[]> m_data;
    BYTE m_none[1] = {0};
    size_t m_fill = 0;
    // Bytes below this have been written since the last Clear; the rest is
    // untouched, so Clear need not zero it.
    size_t m_written = 0;
    bool m_dropping = false;
};
