/*
 * Tests the platform socket layer over loopback TCP: connecting, sending and receiving, name
 * resolution, connect and accept time-outs, keep-alive settings, event waits, half-close and the
 * count of bytes the peer has not taken. Failures are read back through WSAGetLastError as Winsock
 * numbers. The Loopback fixture builds a listener, a connected client and the accepted server end;
 * tests that use it first assert that the server end exists, since the constructor stops early
 * when any step fails.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <cstring>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/Socket.h"
#include "tests/support/Waits.h"

namespace {

// A connected client socket and the accepted server end, on loopback.
struct Loopback {
    // A socket left at INVALID_SOCKET was never opened, or was already closed, and the destructor
    // skips it.
    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
    WORD port = 0;

    Loopback()
    {
        // Port 0 leaves the choice to the system; the port actually bound comes back through the
        // pointer and the client connects to it.
        listener = CreateLoopbackListener(0, &port);
        client = CreateTcpSocket();
        sockaddr_in address{};
        // If resolving or connecting fails, server stays INVALID_SOCKET, which each test asserts
        // against before going on.
        if (!ResolveHostIPv4("127.0.0.1", port, &address) ||
            ConnectSocket(client, address, rztest::kEventWaitMs) != 0)
            return;
        server = AcceptSocket(listener, rztest::kEventWaitMs);
    }
    ~Loopback()
    {
        for (SOCKET s : {listener, client, server})
            if (s != INVALID_SOCKET)
                closesocket(s);
    }
    // Marking the end INVALID_SOCKET keeps the destructor from closing it a second time.
    void CloseServer()
    {
        closesocket(server);
        server = INVALID_SOCKET;
    }
};

TEST(Socket, ConnectsSendsAndReceivesOnLoopback)
{
    Loopback link;
    ASSERT_NE(link.server, INVALID_SOCKET);

    const char text[] = "hello recorder";
    // sizeof text counts the terminating zero, so the received buffer ends in one and EXPECT_STREQ
    // can compare it.
    ASSERT_EQ(SocketSend(link.client, text, sizeof text), static_cast<int>(sizeof text));
    char got[sizeof text] = {};
    int total = 0;
    // A stream read may return fewer bytes than were sent, so reads go on until the whole message
    // has arrived.
    while (total < static_cast<int>(sizeof text)) {
        int n = SocketRecv(link.server, got + total, static_cast<int>(sizeof text) - total);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_STREQ(got, text);

    // Nothing waiting: a read that must not block reports would-block, in
    // either blocking mode.
    EXPECT_EQ(SocketRecvNoWait(link.client, got, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // The second half shows that a plain SocketRecv on a non-blocking socket also reports
    // would-block instead of waiting.
    ASSERT_EQ(SetSocketNonBlocking(link.client, TRUE), 0);
    EXPECT_EQ(SocketRecv(link.client, got, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST(Socket, ConnectErrorsUseWinsockNumbers)
{
    WORD port = 0;
    SOCKET listener = CreateLoopbackListener(0, &port);
    ASSERT_NE(listener, INVALID_SOCKET);
    // Closing the listener leaves its port with nothing listening, so the connect below is refused
    // at once rather than timing out.
    closesocket(listener);

    sockaddr_in address{};
    ASSERT_TRUE(ResolveHostIPv4("127.0.0.1", port, &address));
    SOCKET s = CreateTcpSocket();
    EXPECT_EQ(ConnectSocket(s, address, rztest::kEventWaitMs), SOCKET_ERROR);  // refused at once
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);

    EXPECT_FALSE(ResolveHostIPv4("no-such-host.invalid", 80, &address));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    // An empty name must fail as well; its error number is not checked.
    EXPECT_FALSE(ResolveHostIPv4("", 80, &address));
}

TEST(Socket, ResolvesNamesAndDottedAddresses)
{
    sockaddr_in address{};
    ASSERT_TRUE(ResolveHostIPv4("192.168.10.7", 9000, &address));
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0xC0A80A07u);
    EXPECT_EQ(ntohs(address.sin_port), 9000);

    // A name needs the machine's own name service; a bare system without a
    // hosts file cannot resolve even "localhost".
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "this system resolves no host names";
    freeaddrinfo(found);
    ASSERT_TRUE(ResolveHostIPv4("localhost", 8000, &address));
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), 8000);
}

TEST(Socket, ConnectGivesUpAfterItsTimeOut)
{
    // A listener whose queue is full drops further connection attempts, so
    // the attempt below can only end by its time-out.
    WORD port = 0;
    SOCKET listener = CreateLoopbackListener(0, &port, 0);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    ASSERT_TRUE(ResolveHostIPv4("127.0.0.1", port, &address));
    std::vector<SOCKET> fillers;
    // Four non-blocking attempts with a zero wait fill the listener's queue; whether each of them
    // succeeds is ignored.
    for (int i = 0; i < 4; ++i) {
        SOCKET f = CreateTcpSocket();
        SetSocketNonBlocking(f, TRUE);
        ConnectSocket(f, address, 0);
        fillers.push_back(f);
    }
    SOCKET s = CreateTcpSocket();
    // With the queue full the 300 ms time-out is the only way this attempt can end.
    EXPECT_EQ(ConnectSocket(s, address, 300), SOCKET_ERROR);  // the time-out itself is checked
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // The blocking mode is as it was before the attempt.
    EXPECT_EQ(SetSocketNonBlocking(s, FALSE), 0);
    closesocket(s);
    for (SOCKET f : fillers)
        closesocket(f);
    closesocket(listener);
}

TEST(Socket, KeepAliveTimesAreSetInSeconds)
{
    SOCKET s = CreateTcpSocket();
    // Times are passed in milliseconds: 3000 and 2000 become 3 and 2 seconds on the socket.
    ASSERT_EQ(SetSocketKeepAlive(s, TRUE, 3000, 2000), 0);
    int on = 0, idle = 0, interval = 0;
    socklen_t len = sizeof(int);
    getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
    getsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(idle, 3);
    EXPECT_EQ(interval, 2);
    // Sub-second values round up rather than to zero, which the stack refuses.
    ASSERT_EQ(SetSocketKeepAlive(s, TRUE, 1, 1500), 0);
    getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
    getsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(interval, 2);
    closesocket(s);
}

TEST(Socket, WaitReportsReadBeforeCloseUntilEverythingIsRead)
{
    Loopback link;
    ASSERT_NE(link.server, INVALID_SOCKET);
    // events is preset to nonzero so the test sees that a timed-out wait clears it.
    DWORD events = 0xFF;
    EXPECT_EQ(WaitSocketEvents(link.client, 20, &events), WAIT_TIMEOUT);
    EXPECT_EQ(events, 0u);

    const char last[] = "last words";
    ASSERT_EQ(SocketSend(link.server, last, sizeof last), static_cast<int>(sizeof last));
    link.CloseServer();

    // Data sent just before the close is still delivered.
    ASSERT_EQ(WaitSocketEvents(link.client, 2000, &events), WAIT_OBJECT_0);
    EXPECT_EQ(events, FD_READ);
    char got[sizeof last];
    ASSERT_EQ(SocketRecv(link.client, got, sizeof got), static_cast<int>(sizeof last));

    ASSERT_EQ(WaitSocketEvents(link.client, 2000, &events), WAIT_OBJECT_0);
    EXPECT_EQ(events, FD_CLOSE);
    // A read of 0 bytes marks the orderly end of the stream.
    EXPECT_EQ(SocketRecv(link.client, got, sizeof got), 0);
}

TEST(Socket, SendingToAClosedPeerFailsWithoutSignal)
{
    Loopback link;
    ASSERT_NE(link.server, INVALID_SOCKET);
    link.CloseServer();
    std::vector<char> block(65536, 'x');
    int result = 0;
    // Early sends can succeed into the local buffer before the reset comes back, so up to 100
    // blocks of 64 KiB are tried until one fails; the expectations are reached only if that
    // failure does not end the process with a signal.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
        result = SocketSend(link.client, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(Socket, ShutdownSendEndsThePeersStream)
{
    Loopback link;
    ASSERT_NE(link.server, INVALID_SOCKET);
    ASSERT_EQ(SocketShutdown(link.client, SD_SEND), 0);
    DWORD events = 0;
    ASSERT_EQ(WaitSocketEvents(link.server, 2000, &events), WAIT_OBJECT_0);
    EXPECT_EQ(events, FD_CLOSE);
    // The other direction still works.
    ASSERT_EQ(SocketSend(link.server, "ok", 2), 2);
    char got[2];
    EXPECT_EQ(SocketRecv(link.client, got, 2), 2);
}

// What the peer has not taken yet is counted, and the count falls as the peer
// reads: the session tells a slow recorder from a stuck one by it.
TEST(Socket, UnsentBytesFallAsThePeerReads)
{
    Loopback link;
    ASSERT_NE(link.server, INVALID_SOCKET);
    EXPECT_EQ(SocketUnsentBytes(link.client), 0);
    std::vector<char> block(64 * 1024, 'x');
    // Non-blocking sends fill the local buffers until one reports no progress.
    while (SocketSendNoWait(link.client, block.data(), int(block.size())) > 0) {
    }
    const int full = SocketUnsentBytes(link.client);
    ASSERT_GT(full, 0);
    int unsent = full;
    // Each server read may free room only gradually, so reading repeats, up to 2000 times, until
    // the unsent count drops below its peak.
    for (int i = 0; i < 2000 && unsent >= full; ++i) {
        ASSERT_GT(SocketRecv(link.server, block.data(), int(block.size())), 0);
        unsent = SocketUnsentBytes(link.client);
    }
    EXPECT_LT(unsent, full);
    // An invalid socket reports -1 rather than a count.
    EXPECT_EQ(SocketUnsentBytes(INVALID_SOCKET), -1);
}

TEST(Socket, AcceptTimesOut)
{
    WORD port = 0;
    SOCKET listener = CreateLoopbackListener(0, &port);
    // No client ever connects, so the 20 ms wait ends in WSAETIMEDOUT.
    EXPECT_EQ(AcceptSocket(listener, 20), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    closesocket(listener);
}

} // namespace
