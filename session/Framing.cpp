#include "session/Framing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <poll.h>
#include <string.h>

#include "platform/sys/Trace.h"

// ---------------------------------------------------------------- sending

SessionSocket::~SessionSocket() { Close(); }

void SessionSocket::Attach(SOCKET s)
{
    Close();
    m_socket.store(s);
}

void SessionSocket::Shutdown(int how)
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    const SOCKET s = m_socket.load();
    if (s != INVALID_SOCKET)
        SocketShutdown(s, how);
}

void SessionSocket::ShutdownSend() { Shutdown(SD_SEND); }

void SessionSocket::ShutdownBoth() { Shutdown(SD_BOTH); }

int SessionSocket::UnsentBytes()
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    const SOCKET s = m_socket.load();
    return s == INVALID_SOCKET ? -1 : SocketUnsentBytes(s);
}

void SessionSocket::Close()
{
    if (!IsOpen())
        return;
    // Wakes a sender that waits for room, so the lock below is free soon.
    ShutdownBoth();
    CSingleLock lock(&m_sendLock);
    std::lock_guard<std::mutex> hold(m_handleLock);
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

BOOL SendBuffer(SessionSocket& link, const BYTE* buffer, size_t length)
{
    if (length > 0 && !buffer)
        return FALSE;
    CSingleLock lock(link.SendLock());
    SOCKET s = link.Get();
    if (s == INVALID_SOCKET) {
        TRACE("nErr : %d... send error...socket closed\n", WSAENOTSOCK);
        return FALSE;
    }
    size_t sent = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (sent < length) {
        size_t chunk = std::min<size_t>(length - sent, INT_MAX);
        // Never blocks: a sender (often the UI thread) must not hang on a
        // peer that has stopped reading.
        int n = SocketSendNoWait(s, buffer + sent, static_cast<int>(chunk));
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        int err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK) {
            const UINT stallLimit = link.SendStallLimit();
            if (std::chrono::steady_clock::now() - lastProgress >= std::chrono::milliseconds(stallLimit)) {
                // Part of a message is on the wire and the rest cannot follow:
                // the stream is broken, so the connection is ended (the
                // receive thread sees the close and reports it).
                TRACE("send stalled for %u ms: connection shut down\n", stallLimit);
                SocketShutdown(s, SD_BOTH);
                return FALSE;
            }
            // The socket is full: wait for room rather than spin.
            WaitSocketWritable(s, 100);
            continue;
        }
        TRACE("nErr : %d... send error...socket closed\n", err);
        return FALSE;
    }
    return TRUE;
}

namespace {

std::vector<BYTE>& ThreadSendBuffer()
{
    thread_local std::vector<BYTE> buffer;
    return buffer;
}

} // namespace

std::span<const BYTE> SendPacketBuffer() { return ThreadSendBuffer(); }

BOOL SendPacket(SessionSocket& link, const PacketHeader& header, const void* payload, UINT length)
{
    if (length > PacketHeader::kMaxPayload) {
        TRACE("SendPacket: code %u payload of %u bytes does not fit a message, not sent\n", header.Code(), length);
        return FALSE;
    }
    if (length > 0 && !payload) {
        TRACE("SendPacket: code %u without its payload, not sent\n", header.Code());
        return FALSE;
    }
    PacketHeader wireHeader = header;
    if (wireHeader.Length() != length) {
        TRACE("SendPacket: code %u header length %u, payload %u; the payload's length is sent\n", header.Code(),
              header.Length(), length);
        wireHeader.SetLength(length);
    }
    // Built outside the send lock, in a buffer of this thread's own: a
    // thread that sends message after message (an upload) leaves the lock
    // free between them for the others.
    std::vector<BYTE>& message = ThreadSendBuffer();
    try {
        message.resize(PacketHeader::kWireSize + length);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    const PacketHeader::Wire wire = wireHeader.Encode();
    std::memcpy(message.data(), wire.data(), wire.size());
    if (length > 0)
        std::memcpy(message.data() + PacketHeader::kWireSize, payload, length);
    const BOOL sent = SendBuffer(link, message.data(), message.size());
    explicit_bzero(message.data(), message.size());
    return sent;
}

// -------------------------------------------------------------- receiving

namespace {

bool StopRequested(const RecvControl& ctl) { return ctl.pStop && ctl.pStop->load() == 1; }

// Waits up to 1 ms for data, returning early when it arrives.
void WaitBriefly(SOCKET s)
{
    pollfd fd{s, POLLIN, 0};
    ::poll(&fd, 1, 1);
}

} // namespace

namespace {

// Bytes in memory are all there is: a read that comes up short means the
// stream has ended, so there is nothing to wait for.
RecvStatus ReceiveFromSource(const RecvControl& ctl, BYTE* out, size_t length)
{
    size_t got = 0;
    while (got < length) {
        if (StopRequested(ctl))
            return RecvStatus::Stopped;
        const size_t n = ctl.pSource->Read(out + got, length - got);
        if (n == 0)
            return RecvStatus::Failed;
        got += std::min(n, length - got);
    }
    return RecvStatus::Done;
}

} // namespace

RecvStatus ReceiveExact(const RecvControl& ctl, void* buffer, size_t length)
{
    if (length > 0 && !buffer)
        return RecvStatus::Failed;
    BYTE* out = static_cast<BYTE*>(buffer);
    if (ctl.pSource)
        return ReceiveFromSource(ctl, out, length);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(ctl.dwTimeLimitMs);
    size_t remaining = length;
    int emptyReads = 0;
    while (remaining > 0) {
        if (StopRequested(ctl))
            return RecvStatus::Stopped;
        if (std::chrono::steady_clock::now() - start >= limit) {
            TRACE("LoopReceive: %zu of %zu bytes missing after %u ms\n", remaining, length, ctl.dwTimeLimitMs);
            return RecvStatus::Failed;
        }
        size_t chunk = std::min<size_t>(remaining, INT_MAX);
        // Never blocks, so the stop flag and the time limit are always seen.
        int n = SocketRecvNoWait(ctl.hSocket, out + (length - remaining), static_cast<int>(chunk));
        if (n > 0) {
            remaining -= static_cast<size_t>(n);
            emptyReads = 0;
        } else if (n == 0) {
            if (++emptyReads > kMaxEmptyReads)
                return RecvStatus::Failed;
            Sleep(ctl.dwEmptyReadPauseMs);
        } else {
            int err = WSAGetLastError();
            if (err != WSAEWOULDBLOCK) {
                TRACE("nErr : %d... receive error...socket closed\n", err);
                return RecvStatus::Failed;
            }
            emptyReads = 0;
            WaitBriefly(ctl.hSocket);
        }
    }
    return RecvStatus::Done;
}

BOOL LoopReceive(const RecvControl& ctl, void* buffer, size_t length)
{
    return ReceiveExact(ctl, buffer, length) != RecvStatus::Failed ? TRUE : FALSE;
}

BOOL ReceiveHeader(const RecvControl& ctl, PacketHeader* header)
{
    if (!header)
        return FALSE;
    PacketHeader::Wire wire{};
    if (ReceiveExact(ctl, wire.data(), wire.size()) != RecvStatus::Done)
        return FALSE;
    *header = PacketHeader::Decode(wire);
    return TRUE;
}

BOOL SkipPayload(const RecvControl& ctl, size_t length)
{
    BYTE scratch[4096];
    // One limit for the whole call: a peer that trickles the payload piece
    // by piece must not get a fresh limit for every piece.
    const auto start = std::chrono::steady_clock::now();
    RecvControl piece = ctl;
    while (length > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!ctl.pSource && spent.count() >= static_cast<long long>(ctl.dwTimeLimitMs)) {
            TRACE("LoopReceive: %zu bytes still to skip after %u ms\n", length, ctl.dwTimeLimitMs);
            return FALSE;
        }
        piece.dwTimeLimitMs = ctl.dwTimeLimitMs - static_cast<DWORD>(spent.count());
        size_t chunk = std::min(length, sizeof scratch);
        RecvStatus status = ReceiveExact(piece, scratch, chunk);
        if (status == RecvStatus::Failed)
            return FALSE;
        if (status == RecvStatus::Stopped)
            return TRUE;
        length -= chunk;
    }
    return TRUE;
}

LONG RecvNackReason(const RecvControl& ctl, const PacketHeader& header, BYTE* extra)
{
    const size_t length = header.Length();
    if (length == 0)
        return kNackReasonEmpty;
    BYTE reason[4] = {0, 0, 0, 0};
    const size_t head = std::min<size_t>(length, sizeof reason);
    if (!LoopReceive(ctl, reason, head))
        return kNackReasonReadFailed;
    size_t used = head;
    if (length == sizeof reason + kNackExtraSize && extra) {
        if (!LoopReceive(ctl, extra, kNackExtraSize))
            return kNackReasonReadFailed;
        used += kNackExtraSize;
    }
    if (!SkipPayload(ctl, length - used))
        return kNackReasonReadFailed;
    DWORD value = 0;
    ReadBE32(reason, sizeof reason, 0, &value);
    return static_cast<LONG>(value);
}

size_t CopyWords(void* destination, const void* source, size_t length)
{
    if (length > 0 && destination && source)
        std::memmove(destination, source, length);
    return length & ~size_t{3};
}

// ------------------------------------------------------------- reassembly

// The multi-megabyte storage is made with a reply's first bytes (a session
// that never downloads or opens the setup never holds those buffers) and is
// not cleared up front: only the bytes below the fill count are ever read.
ReassemblyBuffer::ReassemblyBuffer(size_t capacity) : m_capacity(capacity) {}

void ReassemblyBuffer::Reset()
{
    m_fill = 0;
    m_dropping = false;
}

void ReassemblyBuffer::Clear()
{
    Reset();
    // Bytes no reply ever wrote are never read; only the written ones can
    // hold an old reply.
    std::memset(Data(), 0, m_written);
    m_written = 0;
}

bool ReassemblyBuffer::Fits(size_t length)
{
    if (m_dropping)
        return false;
    if (length <= m_capacity - m_fill) {
        if (length > 0 && !m_data)
            m_data = std::make_unique_for_overwrite<BYTE[]>(m_capacity);
        return true;
    }
    TRACE("Reassembly: reply passes %zu bytes (%zu + %zu), dropped up to its last fragment\n", m_capacity, m_fill,
          length);
    m_dropping = true;
    return false;
}

ReassemblyBuffer::Result ReassemblyBuffer::Finish(BOOL last)
{
    if (m_dropping) {
        if (!last)
            return Result::Partial;
        Reset();
        return Result::Dropped;
    }
    return last ? Result::Complete : Result::Partial;
}

ReassemblyBuffer::Result ReassemblyBuffer::ReceiveFragment(const RecvControl& ctl, const PacketHeader& header)
{
    const size_t length = header.Length();
    const BOOL last = header.IsLastFragment();
    if (!Fits(length)) {
        if (!SkipPayload(ctl, length)) {
            Reset();
            return Result::Failed;
        }
        return Finish(last);
    }
    m_written = std::max(m_written, m_fill + length);
    switch (ReceiveExact(ctl, Data() + m_fill, length)) {
    case RecvStatus::Failed:
        Reset();
        return Result::Failed;
    case RecvStatus::Stopped:
        // The connection is being closed; what arrived is no reply.
        Reset();
        return Result::Partial;
    case RecvStatus::Done:
        break;
    }
    m_fill += length;
    return Finish(last);
}

ReassemblyBuffer::Result ReassemblyBuffer::AppendFragment(const BYTE* data, size_t length, BOOL last)
{
    if (length > 0 && !data)
        return Result::Failed;
    if (Fits(length)) {
        if (length > 0)
            std::memcpy(Data() + m_fill, data, length);
        m_fill += length;
        m_written = std::max(m_written, m_fill);
    }
    return Finish(last);
}
