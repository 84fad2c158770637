/*
 * Parses a time-server script name and runs a loopback TCP server that answers connections on one
 * background thread according to that script. Start binds and listens, records the chosen port and
 * launches Run. Run polls the listener every 20 ms, so Stop, which sets m_stop and joins, takes
 * effect without a connection arriving. Connections are handled one at a time, so a Split reply
 * delays the next accept by 50 ms.
 */
#include "tools/recorder-sim/SimTimeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace rzsim {

namespace {

// The number of seconds from 1900 to the Unix epoch in 1970; adding it to time() gives RFC 868
// time.
constexpr uint32_t kSince1900 = 2208988800u;

void SendAll(int s, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; on an error
        // or a zero return, the rest of the bytes are dropped.
        const ssize_t k = ::send(s, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return;
        p += k;
        n -= static_cast<size_t>(k);
    }
}

}  // namespace

bool ParseTimeScript(std::string_view text, TimeScript* script, uint32_t* given)
{
    if (text == "now")
        *script = TimeScript::Now;
    else if (text == "split")
        *script = TimeScript::Split;
    else if (text == "three")
        *script = TimeScript::ThreeAndClose;
    else if (text == "close")
        *script = TimeScript::CloseAtOnce;
    else if (text == "silent")
        *script = TimeScript::Silent;
    else if (text.substr(0, 6) == "given:") {
        const std::string_view n = text.substr(6);
        uint32_t v = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        // The outputs are written only on success; "given:" with no digits fails, and so does
        // "given:4294967296" as out of range.
        if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size())
            return false;
        *script = TimeScript::Given;
        *given = v;
    } else {
        return false;
    }
    return true;
}

SimTimeServer::SimTimeServer(TimeScript script, uint32_t given) : m_script(script), m_given(given) {}

SimTimeServer::~SimTimeServer() { Stop(); }

bool SimTimeServer::Start(uint16_t port, std::string* error)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname reads back the port the kernel picked when port is 0.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (error)
            *error = std::strerror(errno);
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    // Cleared before the thread starts, so a server that was stopped can be started again.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SimTimeServer::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // The listener is closed only after the join, so Run never polls a closed descriptor.
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void SimTimeServer::Run()
{
    std::vector<int> silent; // connections kept open and quiet
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        ++m_connections;
        // Computed anew for each connection; the 32-bit sum wraps modulo 2^32.
        const uint32_t since1900 =
            m_script == TimeScript::Given ? m_given : static_cast<uint32_t>(std::time(nullptr)) + kSince1900;
        const uint8_t b[4] = {static_cast<uint8_t>(since1900 >> 24), static_cast<uint8_t>(since1900 >> 16),
                              static_cast<uint8_t>(since1900 >> 8), static_cast<uint8_t>(since1900)};
        switch (m_script) {
        case TimeScript::Now:
        case TimeScript::Given: SendAll(c, b, 4); break;
        case TimeScript::Split:
            SendAll(c, b, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SendAll(c, b + 2, 2);
            break;
        case TimeScript::ThreeAndClose: SendAll(c, b, 3); break;
        case TimeScript::CloseAtOnce: break;
        // continue skips the close below, so these sockets stay open until Run ends.
        case TimeScript::Silent: silent.push_back(c); continue;
        }
        ::close(c);
    }
    // Silent connections are closed only after Stop ends the loop.
    for (int c : silent)
        ::close(c);
}

}  // namespace rzsim
