// A connected pair of loopback sockets: `client` plays the session's side,
// `peer` the recorder's.
#pragma once

#include <vector>

#include "platform/net/Socket.h"
#include "tests/support/Waits.h"
#include "session/PacketHeader.h"

// Owns both sockets and closes whichever is still valid when destroyed; copying is deleted so no
// two objects close the same socket. A test that hands `client` to a session sets it to
// INVALID_SOCKET so this destructor leaves it alone.
struct Loopback {
    SOCKET client = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;

    Loopback()
    {
        WORD port = 0;
        // Port 0 goes in, and the listener's port comes back through &port for the connect below.
        SOCKET listener = CreateLoopbackListener(0, &port);
        sockaddr_in address{};
        client = CreateTcpSocket();
        // Accept runs only after the connect succeeds; any failure leaves peer invalid, which Ok()
        // reports.
        if (ResolveHostIPv4("127.0.0.1", port, &address) &&
            ConnectSocket(client, address, rztest::kEventWaitMs) == 0)
            peer = AcceptSocket(listener, rztest::kEventWaitMs);
        // The listener is closed either way; the accepted socket stays open.
        closesocket(listener);
    }
    ~Loopback()
    {
        if (client != INVALID_SOCKET)
            closesocket(client);
        ClosePeer();
    }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    bool Ok() const { return client != INVALID_SOCKET && peer != INVALID_SOCKET; }

    void ClosePeer()
    {
        // Resetting to INVALID_SOCKET makes a second call, or the destructor after it, do nothing.
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        peer = INVALID_SOCKET;
    }

    // Writes raw bytes from the recorder's side.
    bool PeerWrite(const void* data, size_t length) const
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        while (length > 0) {
            // A send may take fewer bytes than asked, so the loop advances past them; a zero or
            // negative result fails with the earlier bytes already sent.
            int n = SocketSend(peer, p, static_cast<int>(length));
            if (n <= 0)
                return false;
            p += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    // Writes one message (header as given, then the payload bytes).
    bool PeerSend(const PacketHeader& header, const std::vector<BYTE>& payload = {}) const
    {
        PacketHeader::Wire wire = header.Encode();
        return PeerWrite(wire.data(), wire.size()) && (payload.empty() || PeerWrite(payload.data(), payload.size()));
    }

    // Reads exactly `length` bytes on the recorder's side (blocking).
    std::vector<BYTE> PeerRead(size_t length) const
    {
        std::vector<BYTE> out(length);
        size_t got = 0;
        while (got < length) {
            int n = SocketRecv(peer, out.data() + got, static_cast<int>(length - got));
            // On close or error the vector shrinks to the bytes received, so callers must check
            // its size.
            if (n <= 0) {
                out.resize(got);
                break;
            }
            got += static_cast<size_t>(n);
        }
        return out;
    }
};
