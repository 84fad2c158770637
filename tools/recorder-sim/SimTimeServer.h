// An RFC 868 time server on loopback for the time server page: it answers
// each connection with four big-endian bytes of seconds since 1900, or
// misbehaves the way a script says.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace rzsim {

enum class TimeScript {
    Now,           // the current time
    Given,         // `given` (seconds since 1900) as it stands
    Split,         // the current time, two bytes, 50 ms, two bytes
    ThreeAndClose, // three bytes, then close
    CloseAtOnce,   // accept and close
    Silent,        // accept and say nothing until the client goes
};

// "now", "given:N" (N seconds since 1900, up to 4294967295), "split",
// "three", "close", "silent".
bool ParseTimeScript(std::string_view text, TimeScript* script, uint32_t* given);

class SimTimeServer {
public:
    SimTimeServer(TimeScript script, uint32_t given = 0);
    ~SimTimeServer();
    SimTimeServer(const SimTimeServer&) = delete;
    SimTimeServer& operator=(const SimTimeServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port).
    bool Start(uint16_t port = 0, std::string* error = nullptr);
    void Stop();
    uint16_t Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

private:
    void Run();

    TimeScript m_script;
    uint32_t m_given;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace rzsim
