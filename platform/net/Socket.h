// TCP sockets with the Winsock-style names the session is written against,
// over POSIX sockets. Errors are reported through a per-thread last error in
// Winsock numbering (WSAGetLastError), so callers can tell a would-block from
// a real failure and can show the documented connect error codes.
#pragma once

#include <netinet/in.h>

#include "platform/sys/Sync.h"
#include "platform/sys/WinTypes.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// Winsock error numbers (WSABASEERR + the BSD number).
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;

// The last socket error of the calling thread, in Winsock numbering. An errno
// without a Winsock counterpart is reported as WSABASEERR + errno.
int WSAGetLastError();
void WSASetLastError(int error);
// Winsock number for a POSIX errno value.
int WsaErrorFromErrno(int err);

// Kept so that connect code reads as it does on Windows; nothing to set up
// here. Always succeed.
struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
};
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();

// A TCP stream socket (close-on-exec), or INVALID_SOCKET.
SOCKET CreateTcpSocket();
int closesocket(SOCKET s);

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
int SocketShutdown(SOCKET s, int how);

// Non-blocking mode on or off. 0 or SOCKET_ERROR.
int SetSocketNonBlocking(SOCKET s, BOOL nonBlocking);

// TCP keep-alive: probes start after idleMs without traffic and repeat every
// intervalMs (both rounded up to whole seconds, at least 1). 0 or SOCKET_ERROR.
int SetSocketKeepAlive(SOCKET s, BOOL on, DWORD idleMs, DWORD intervalMs);

// Bytes written but not yet acknowledged by the peer (what still sits in
// the socket's send queue; 0 once the connection has ended, since nothing
// more will be taken), or -1 when it cannot be read.
int SocketUnsentBytes(SOCKET s);

// Small writes go out at once instead of waiting until the peer has
// acknowledged what went before (TCP_NODELAY). 0 or SOCKET_ERROR.
int SetSocketNoDelay(SOCKET s, BOOL on);

// Resolves a dotted address or a host name (getaddrinfo, IPv4) and fills an
// address with the port. FALSE with WSAHOST_NOT_FOUND when nothing resolves.
BOOL ResolveHostIPv4(const char* host, WORD port, sockaddr_in* address);

// Connects with a time-out (INFINITE waits as long as the system does). The
// socket's blocking mode is the same afterwards as before. 0 on success, else
// SOCKET_ERROR with WSAETIMEDOUT, WSAECONNREFUSED, ... as the last error.
int ConnectSocket(SOCKET s, const sockaddr_in& address, DWORD timeoutMs);

// send()/recv() of one call. Never raises SIGPIPE. The count, or SOCKET_ERROR
// (WSAEWOULDBLOCK when a non-blocking socket cannot proceed). SocketRecv
// returns 0 once the peer has closed and everything was read.
int SocketSend(SOCKET s, const void* data, int length);
// As SocketSend, but never blocks, whatever the socket's mode.
int SocketSendNoWait(SOCKET s, const void* data, int length);
int SocketRecv(SOCKET s, void* buffer, int length);
// As SocketRecv, but never blocks, whatever the socket's mode.
int SocketRecvNoWait(SOCKET s, void* buffer, int length);

// What the receive loop is told about its socket, in Winsock's bit values.
constexpr DWORD FD_READ = 0x01;
constexpr DWORD FD_WRITE = 0x02;
constexpr DWORD FD_CLOSE = 0x20;

// Waits up to timeoutMs for the socket to become readable or closed.
// Returns WAIT_OBJECT_0 with *events set, WAIT_TIMEOUT, or WAIT_FAILED.
// FD_READ: unread bytes are waiting. FD_CLOSE: the peer has closed (or the
// connection failed) and every byte it sent has been read, so a reply that
// arrived just before the close is still delivered through FD_READ first.
DWORD WaitSocketEvents(SOCKET s, DWORD timeoutMs, DWORD* events);

// Waits up to timeoutMs until the socket can take more data. TRUE when it can
// (or has failed, so the next send reports the error), FALSE on time-out.
BOOL WaitSocketWritable(SOCKET s, DWORD timeoutMs);

// Listening side, for the test recorder and tests: a socket listening on the
// loopback address (port 0 picks a free port, written to *boundPort).
SOCKET CreateLoopbackListener(WORD port, WORD* boundPort, int backlog = 8);
// Accepts one connection, waiting up to timeoutMs. INVALID_SOCKET on time-out
// (WSAETIMEDOUT) or failure.
SOCKET AcceptSocket(SOCKET listener, DWORD timeoutMs);
