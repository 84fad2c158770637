// A session on one end of a socket pair, its receive loop on a thread of its
// own, and the recorder's end driven by the test: messages written to the
// session and the session's messages read back one by one.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "session/PacketHeader.h"
#include "session/SessionWnd.h"
#include "tests/support/Waits.h"

struct WireMessage {
    PacketHeader header;
    std::vector<BYTE> payload;
    UINT Code() const { return header.Code(); }
};

class SessionPair {
public:
    explicit SessionPair(ISessionHost* host)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
            m_fds[0] = m_fds[1] = -1;
        session = std::make_unique<CSessionWnd>(host);
        session->SetPauseFunction([](DWORD) {});
    }
    ~SessionPair()
    {
        // The recorder's end closes first and the receive loop ends on its
        // own (it closes its socket as a lost connection does) before the
        // teardown runs: the teardown's close of the socket then never races
        // the loop's reads of it.
        if (m_loop.joinable()) {
            ::shutdown(m_fds[1], SHUT_RDWR);
            m_loop.join();
        } else if (m_fds[0] >= 0) {
            ::close(m_fds[0]);
        }
        session->DestroyWindow();
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
    }
    SessionPair(const SessionPair&) = delete;
    SessionPair& operator=(const SessionPair&) = delete;

    bool Ok() const { return m_fds[0] >= 0; }

    // Starts the receive loop (after the windows have been set).
    void Start()
    {
        session->AttachConnectedSocket(m_fds[0]);
        m_loop = std::thread([this] { session->RunReceiveLoop(); });
    }

    // One recorder message (header + payload), the last-fragment bit as asked.
    bool Send(UINT code, const std::vector<BYTE>& payload, bool last = true) const
    {
        PacketHeader h = PacketHeader::Make(code, static_cast<UINT>(payload.size()));
        h.SetLastFragment(last);
        const auto wire = h.Encode();
        std::vector<BYTE> bytes(wire.begin(), wire.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return Write(bytes);
    }
    bool Write(const std::vector<BYTE>& bytes) const
    {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(m_fds[1], bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // The session's next message, or nothing within timeoutMs.
    std::optional<WireMessage> Next(int timeoutMs = rztest::kEventWaitMs)
    {
        BYTE head[16];
        if (!ReadExact(head, sizeof head, timeoutMs))
            return std::nullopt;
        WireMessage m;
        if (!PacketHeader::Decode(head, sizeof head, &m.header))
            return std::nullopt;
        m.payload.resize(m.header.Length());
        if (!m.payload.empty() && !ReadExact(m.payload.data(), m.payload.size(), timeoutMs))
            return std::nullopt;
        return m;
    }
    // Every message the session sent before now. The session sends in
    // order, so a message of no command sent behind them marks their end
    // (messages sent from its other threads are in only if they were sent
    // before the call).
    std::vector<WireMessage> Drain()
    {
        constexpr UINT kNoCommand = 500;
        std::vector<WireMessage> out;
        if (!session->SendMessage(kNoCommand, nullptr, 0))
            return out;
        while (auto m = Next()) {
            if (m->Code() == kNoCommand)
                break;
            out.push_back(std::move(*m));
        }
        return out;
    }

    std::unique_ptr<CSessionWnd> session;

private:
    bool ReadExact(BYTE* out, size_t length, int timeoutMs)
    {
        size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < length) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fds[1], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t n = ::recv(m_fds[1], out + got, length - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    int m_fds[2] = {-1, -1};
    std::thread m_loop;
};
