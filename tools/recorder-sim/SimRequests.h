// The test recorder's side of PTZ, talk-back, the search window's queries and
// the system commands: what it answers, and what it kept of the client's
// requests for tests to assert on (the PTZ moves decoded, the talk audio
// decoded to PCM with its arrival time, the protocol errors).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace rzsim {

namespace reqcode {
inline constexpr uint16_t A_LISTEN_NACK = 274;
inline constexpr uint16_t PLAY_INFO_DAY_ACK = 264;
inline constexpr uint16_t EVENT_INFO_ACK = 330;
inline constexpr uint16_t STATUS_INFO_ACK = 327;
inline constexpr uint16_t SEND_TEST_MAIL_NACK = 341;
inline constexpr uint16_t REBOOT_NACK = 344;
}  // namespace reqcode

struct SimRequestConfig {
    // PTZ: channels whose PTZ_CHANNEL_ACK says "PTZ" (byte 0 = 1).
    uint16_t ptzMask = 0xFFFF;
    bool emptyPtzAck = false;  // fault: PTZ_CHANNEL_ACK without payload
    uint16_t ptzSilentMask = 0;  // channels whose PTZ_CHANNEL_REQ gets no reply
    // Talk: 0 accepts A_LISTEN_REQ, else the refusal's reason; a pushed
    // A_LISTEN_NACK this long after the ACK when its reason is not 0.
    int32_t talkNackReason = 0;
    int32_t talkPushedNackReason = 0;
    int talkPushedNackDelayMs = 500;
    // Search: replies from a small fixture (else the calendar's queries are
    // answered by the recording calendar, the log request with 120 records
    // of every kind and the status request with DefaultStatusBytes), in this
    // many fragments; a non-zero reason refuses that query.
    bool searchFixture = false;
    int searchFragments = 1;
    int32_t monthNackReason = 0;
    int32_t dayNackReason = 0;
    int32_t eventNackReason = 0;
    int32_t logNackReason = 0;
    int32_t statusNackReason = 0;
    // Non-zero: the log and status requests are refused with SYSTEM_INFO_NACK
    // of this reason instead, as some recorders refuse them.
    int32_t systemNackReason = 0;
    // Records of the log without the fixture (0: an empty log, one empty ACK).
    size_t logRecords = 120;
    // System commands: 0 acknowledges, else the refusal's reason.
    int32_t rebootNackReason = 0;
    int32_t testMailNackReason = 0;
};

// One PTZ request as the recorder understood it.
struct SimPtzEvent {
    bool stop = false;  // PTZ_MOVE_STOP
    int code = 0;       // PTZ_MOVE_REQ byte 0
    int value = 0;      // byte 1 | byte 3 << 8
    bool operator==(const SimPtzEvent&) const = default;
};

// One A_LISTEN_ACK_DATA message.
struct SimTalkChunk {
    uint32_t ms = 0;  // read, since the recorder started
    uint64_t wireUs = 0;  // the kernel's arrival stamp (microseconds, wall clock)
    std::vector<uint8_t> law;
    std::vector<int16_t> pcm;
};

struct SimReply {
    uint16_t code = 0;
    std::vector<uint8_t> payload;
    bool last = false;
    int delayMs = 0;  // sent this long after the request
};

// The fixture's replies, so tests can compare what the client got.
std::vector<uint8_t> FixtureYearRecords();   // 3 x 376 bytes
std::vector<uint8_t> FixtureRangeRecords();  // 2 x 24 bytes
std::vector<uint8_t> FixtureLogRecords();    // 2 x 184 bytes
std::vector<uint8_t> FixtureStatusBytes();   // 64 bytes
// The status reply of a recorder without the fixture: 28 bytes.
std::vector<uint8_t> DefaultStatusBytes();

int16_t MuLawDecode(uint8_t code);

class SimRequests {
public:
    SimRequests() = default;
    explicit SimRequests(const SimRequestConfig& config) : m_cfg(config) {}
    // Before the recorder starts.
    void Configure(const SimRequestConfig& config) { m_cfg = config; }

    // Handles one client message: true when it is one of ours, with the
    // replies to send in *out.
    bool Handle(uint16_t code, uint32_t word1, std::span<const uint8_t> payload, uint32_t ms, uint64_t wireUs,
                std::vector<SimReply>* out);
    // A new connection: the talk state starts over (the records stay).
    void OnConnection();

    std::vector<SimPtzEvent> PtzEvents() const;
    std::vector<int> PtzChannelRequests() const;
    std::vector<SimTalkChunk> TalkChunks() const;
    std::vector<std::string> ProtocolErrors() const;
    void Clear();

private:
    void Split(uint16_t code, const std::vector<uint8_t>& content, std::vector<SimReply>* out) const;

    SimRequestConfig m_cfg;
    mutable std::mutex m_mutex;
    bool m_talking = false;
    std::vector<SimPtzEvent> m_ptz;
    std::vector<int> m_ptzChannels;
    std::vector<SimTalkChunk> m_talk;
    std::vector<std::string> m_errors;
};

}  // namespace rzsim
