/*
 * Provides a Winsock-style socket API over POSIX/Linux sockets: SOCKET handles, SOCKET_ERROR and
 * INVALID_SOCKET results, and WSA error codes. Each failing call maps errno through
 * WsaErrorFromErrno into a thread-local last error, which WSAGetLastError reads back. Every
 * time-limited wait (connect, event wait, writability, accept) goes through PollRestarting, which
 * resumes poll after signals within the original time-out. Send and receive retry on EINTR and
 * offer a per-call non-blocking variant. Sockets are created close-on-exec, and listeners bind to
 * loopback only.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sys/Sync.h"

namespace {

// One value per thread, as in Winsock, so concurrent sockets do not overwrite each other's errors.
thread_local int t_lastError = 0;

// Returns SOCKET_ERROR so that callers can write return FailWithErrno().
int FailWithErrno()
{
    t_lastError = WsaErrorFromErrno(errno);
    return SOCKET_ERROR;
}

// INFINITE becomes -1, which poll treats as no limit. Other values above the int range are capped
// at 0x7FFFFFFF ms.
int PollTimeout(DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        return -1;
    return timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
}

// poll() that carries on after a signal, keeping to the overall time-out.
int PollRestarting(pollfd* fd, DWORD timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The remaining time is recomputed from the start on each retry. Example: 1000 ms with a
        // signal after 300 ms means the next poll waits 700 ms. A zero or infinite time-out passes
        // through unchanged.
        int wait = PollTimeout(timeoutMs);
        if (wait > 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            wait = spent >= wait ? 0 : wait - static_cast<int>(spent);
        }
        int rc = ::poll(fd, 1, wait);
        // Only EINTR restarts; a result of 0 means time-out, and any other error returns -1 with
        // errno set.
        if (rc >= 0 || errno != EINTR)
            return rc;
    }
}

// The keep-alive options take whole seconds. Example: 1500 ms becomes 2 s and 0 ms becomes 1 s;
// the result is capped at 32767.
int SecondsRoundedUp(DWORD ms)
{
    DWORD s = (ms + 999u) / 1000u;
    if (s == 0)
        s = 1;
    return s > 32767u ? 32767 : static_cast<int>(s);
}

} // namespace

// EINPROGRESS maps to WSAEWOULDBLOCK, as a non-blocking connect reports on Winsock. EPIPE maps to
// WSAECONNRESET. Unknown codes become WSABASEERR + errno, so they stay distinct.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSABASEERR + err;
    }
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

// Nothing needs starting here; the requested version is echoed back, and the call always succeeds.
int WSAStartup(WORD version, WSADATA* data)
{
    if (data) {
        data->wVersion = version;
        data->wHighVersion = version;
    }
    return 0;
}

int WSACleanup() { return 0; }

SOCKET CreateTcpSocket()
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into child processes started with exec.
    SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        FailWithErrno();
        return INVALID_SOCKET;
    }
    return s;
}

int closesocket(SOCKET s)
{
    if (s == INVALID_SOCKET) {
        t_lastError = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    if (::close(s) != 0 && errno != EINTR)
        return FailWithErrno();
    return 0;
}

int SocketShutdown(SOCKET s, int how)
{
    // Any value other than SD_RECEIVE or SD_SEND shuts down both directions.
    int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(s, mode) != 0)
        return FailWithErrno();
    return 0;
}

int SetSocketNonBlocking(SOCKET s, BOOL nonBlocking)
{
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return FailWithErrno();
    int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // When the flag is already as wanted, F_SETFL is skipped.
    if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0)
        return FailWithErrno();
    return 0;
}

int SetSocketKeepAlive(SOCKET s, BOOL on, DWORD idleMs, DWORD intervalMs)
{
    int enable = on ? 1 : 0;
    if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &enable, sizeof enable) != 0)
        return FailWithErrno();
    if (!on)
        return 0;
    int idle = SecondsRoundedUp(idleMs);
    int interval = SecondsRoundedUp(intervalMs);
    // Ten unanswered probes end the connection, as the Windows stack does.
    int count = 10;
    // Stops at the first failing option; options set before it stay set.
    if (::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0
        || ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0
        || ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
        return FailWithErrno();
    return 0;
}

int SetSocketNoDelay(SOCKET s, BOOL on)
{
    int enable = on ? 1 : 0;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &enable, sizeof enable) != 0)
        return FailWithErrno();
    return 0;
}

int SocketUnsentBytes(SOCKET s)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return -1;
    // A closed connection reports 0 without querying the queue. Failures return -1 and leave the
    // last error unchanged.
    if (info.tcpi_state == TCP_CLOSE)
        return 0;
    int queued = 0;
    if (::ioctl(s, TIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

BOOL ResolveHostIPv4(const char* host, WORD port, sockaddr_in* address)
{
    // Any failure, including an empty or null name, reports WSAHOST_NOT_FOUND; getaddrinfo's own
    // code is not kept.
    if (!host || !address || !*host) {
        t_lastError = WSAHOST_NOT_FOUND;
        return FALSE;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) {
        if (result)
            ::freeaddrinfo(result);
        t_lastError = WSAHOST_NOT_FOUND;
        return FALSE;
    }
    BOOL found = FALSE;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        // The first IPv4 result wins. Only the port is overwritten, in network byte order.
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            std::memcpy(address, ai->ai_addr, sizeof(sockaddr_in));
            address->sin_port = htons(port);
            found = TRUE;
            break;
        }
    }
    ::freeaddrinfo(result);
    if (!found)
        t_lastError = WSAHOST_NOT_FOUND;
    return found;
}

// Returns 0 on success. The socket is made non-blocking for the call, so connect can be bounded by
// poll. After POLLOUT, SO_ERROR holds the outcome of the connection attempt, and a time-out
// reports WSAETIMEDOUT.
int ConnectSocket(SOCKET s, const sockaddr_in& address, DWORD timeoutMs)
{
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return FailWithErrno();
    if (!(flags & O_NONBLOCK) && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailWithErrno();

    int result = 0;
    int err = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        err = errno;
        // EINTR is polled too, since an interrupted connect continues in the background.
        if (err == EINPROGRESS || err == EINTR) {
            pollfd fd{s, POLLOUT, 0};
            int rc = PollRestarting(&fd, timeoutMs);
            if (rc == 0) {
                err = ETIMEDOUT;
            } else if (rc < 0) {
                err = errno;
            } else {
                socklen_t len = sizeof err;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
        if (err != 0)
            result = SOCKET_ERROR;
    }
    // Blocking mode is restored on both success and failure, and only if it was changed.
    if (!(flags & O_NONBLOCK))
        ::fcntl(s, F_SETFL, flags);
    if (result != 0)
        t_lastError = WsaErrorFromErrno(err);
    return result;
}

namespace {

int SendWithFlags(SOCKET s, const void* data, int length, int flags)
{
    if (length < 0 || (length > 0 && !data)) {
        t_lastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as WSAECONNRESET,
        // instead of a SIGPIPE.
        n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL | flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailWithErrno();
    return static_cast<int>(n);
}

} // namespace

int SocketSend(SOCKET s, const void* data, int length) { return SendWithFlags(s, data, length, 0); }

// MSG_DONTWAIT makes only this call non-blocking, whatever the socket's mode; a full buffer
// reports WSAEWOULDBLOCK.
int SocketSendNoWait(SOCKET s, const void* data, int length) { return SendWithFlags(s, data, length, MSG_DONTWAIT); }

static int RecvWithFlags(SOCKET s, void* buffer, int length, int flags)
{
    if (length < 0 || (length > 0 && !buffer)) {
        t_lastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        n = ::recv(s, buffer, static_cast<size_t>(length), flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailWithErrno();
    // 0 means the peer ended the stream, unless length was 0.
    return static_cast<int>(n);
}

int SocketRecv(SOCKET s, void* buffer, int length) { return RecvWithFlags(s, buffer, length, 0); }

int SocketRecvNoWait(SOCKET s, void* buffer, int length) { return RecvWithFlags(s, buffer, length, MSG_DONTWAIT); }

// Returns WAIT_OBJECT_0 with an FD_READ or FD_CLOSE mask, WAIT_TIMEOUT, or WAIT_FAILED. Queued
// data wins over a hang-up, so pending bytes are reported readable before the close.
DWORD WaitSocketEvents(SOCKET s, DWORD timeoutMs, DWORD* events)
{
    if (events)
        *events = 0;
    pollfd fd{s, static_cast<short>(POLLIN | POLLRDHUP), 0};
    int rc = PollRestarting(&fd, timeoutMs);
    if (rc < 0) {
        FailWithErrno();
        return WAIT_FAILED;
    }
    if (rc == 0)
        return WAIT_TIMEOUT;
    if (fd.revents & POLLNVAL) {
        t_lastError = WSAENOTSOCK;
        return WAIT_FAILED;
    }
    int pending = 0;
    // If the ioctl fails, the count is taken as 0 and the hang-up and peek checks decide.
    if (::ioctl(s, FIONREAD, &pending) != 0)
        pending = 0;
    DWORD got = 0;
    if (pending > 0)
        got |= FD_READ;
    else if (fd.revents & (POLLRDHUP | POLLHUP | POLLERR))
        got |= FD_CLOSE;
    else if (fd.revents & POLLIN) {
        // Readable with nothing queued: either the peer's end of stream or an
        // error that the next read reports; both end the connection.
        char probe;
        int n = RecvWithFlags(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0)
            got |= FD_READ;
        else if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
            got |= FD_CLOSE;
    }
    // A wake-up that yields no event, such as a peek that would block, is reported as a time-out
    // even before the deadline.
    if (got == 0)
        return WAIT_TIMEOUT;
    if (events)
        *events = got;
    return WAIT_OBJECT_0;
}

BOOL WaitSocketWritable(SOCKET s, DWORD timeoutMs)
{
    pollfd fd{s, POLLOUT, 0};
    // FALSE only when poll returns 0; any other poll result gives TRUE.
    return PollRestarting(&fd, timeoutMs) != 0 ? TRUE : FALSE;
}

SOCKET CreateLoopbackListener(WORD port, WORD* boundPort, int backlog)
{
    SOCKET s = CreateTcpSocket();
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    int reuse = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t len = sizeof address;
    // With port 0, bind picks a free port, and getsockname reads it back for boundPort.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, backlog) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        FailWithErrno();
        ::close(s);
        return INVALID_SOCKET;
    }
    if (boundPort)
        *boundPort = ntohs(address.sin_port);
    return s;
}

SOCKET AcceptSocket(SOCKET listener, DWORD timeoutMs)
{
    pollfd fd{listener, POLLIN, 0};
    int rc = PollRestarting(&fd, timeoutMs);
    if (rc == 0) {
        t_lastError = WSAETIMEDOUT;
        return INVALID_SOCKET;
    }
    if (rc < 0) {
        FailWithErrno();
        return INVALID_SOCKET;
    }
    // The peer address is discarded, and the accepted socket is close-on-exec like the others.
    SOCKET s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
        FailWithErrno();
        return INVALID_SOCKET;
    }
    return s;
}
