/*
 * Answers the client's PTZ, talk-back, search and system requests for the test recorder, and keeps
 * what the client sent. Handle runs under m_mutex and picks each reply from m_cfg. A non-zero
 * configured reason turns an ACK into a NACK that carries the reason as four big-endian bytes.
 * Search answers come from fixed fixture buffers, which Split cuts into fragments. Talk data is
 * expected only while m_talking is set; A_LISTEN_REQ sets it, and A_LISTEN_STOP_REQ and
 * OnConnection clear it. The getters return copies of the records under the same lock.
 */
#include "tools/recorder-sim/SimRequests.h"

#include <algorithm>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

// Largest talk payload taken without logging an error; a chunk of 0 or more than 4000 bytes is
// logged but still stored.
constexpr size_t kTalkChunkMax = 4000;
// Fragment size for the generated log: a 30720-byte log goes out as 16384 and then 14336 bytes.
constexpr size_t kLogFragment = 16384;

// Encodes a reason as its two's-complement bytes, most significant first: 83 gives {0, 0, 0, 83}
// and -1 gives four 0xFF bytes.
std::vector<uint8_t> Reason(int32_t r)
{
    const uint32_t u = static_cast<uint32_t>(r);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

// Writes x big-endian into v[at..at+3]; operator[] checks nothing, so v must already hold at + 4
// bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

}  // namespace

// Expands one G.711 mu-law byte to 16-bit PCM. The byte is stored complemented; bit 7 is the sign,
// bits 4-6 the segment and bits 0-3 the step. For 0x00, u is 0xFF, t = ((15 << 3) + 132) << 7 =
// 32256, and the sign gives 132 - 32256 = -32124. For 0xFF, u is 0 and t - 132 gives 0.
int16_t MuLawDecode(uint8_t code)
{
    const uint8_t u = static_cast<uint8_t>(~code);
    const int t = (((u & 0x0F) << 3) + 132) << ((u >> 4) & 7);
    return static_cast<int16_t>((u & 0x80) ? 132 - t : t - 132);
}

// Three 376-byte records of i * 13 + 5 truncated to a byte, so neighbouring bytes always differ by
// 13 modulo 256.
std::vector<uint8_t> FixtureYearRecords()
{
    std::vector<uint8_t> v(3 * 376);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 13 + 5);
    return v;
}

// Two 24-byte records. Each has two 32-bit values at offsets 0 and 4 that lie 3600 apart, and a
// third value at offset 8; bytes 12-23 stay zero.
std::vector<uint8_t> FixtureRangeRecords()
{
    std::vector<uint8_t> v(2 * 24, 0);
    Put32(v, 0, 1706745600);
    Put32(v, 4, 1706749200);
    Put32(v, 8, 0x0000FFFF);
    Put32(v, 24, 1706752800);
    Put32(v, 28, 1706756400);
    Put32(v, 32, 0x00000003);
    return v;
}

std::vector<uint8_t> FixtureLogRecords()
{
    constexpr size_t kRecord = 184;
    std::vector<uint8_t> v(2 * kRecord, 0);
    for (size_t i = 0; i < 2; ++i) {
        // Each record holds its number from 1 at offset 0, its own length 184 at 4, the value 4 at
        // 8, and at 16 a value that grows by 60 per record.
        Put32(v, i * kRecord, static_cast<uint32_t>(i + 1));
        Put32(v, i * kRecord + 4, kRecord);
        Put32(v, i * kRecord + 8, 1u << 2);
        Put32(v, i * kRecord + 16, 1706745600 + static_cast<uint32_t>(i) * 60);
        const char* text = i ? "Second record" : "First record";
        // The copy leaves out the terminating zero; the zero-filled vector supplies it, since each
        // text is far shorter than the 160 bytes after offset 24.
        std::copy(text, text + std::char_traits<char>::length(text), v.begin() + static_cast<long>(i * kRecord + 24));
    }
    return v;
}

std::vector<uint8_t> DefaultStatusBytes()
{
    // Channels 1-4 and 9 recording, state 1, a 1.8 TB disk of which 500 GB
    // are a second part; disks 1 and 2 present, disk 2 being read, disk 1
    // well and disk 2 in state 2.
    std::vector<uint8_t> v(28, 0);
    Put32(v, 0, 0x0000010F);
    Put32(v, 4, 1);
    Put32(v, 8, 1907729);
    Put32(v, 12, 512000);
    v[16] = 1;
    v[17] = 1;
    v[21] = 1;
    v[24] = 0;
    v[25] = 2;
    return v;
}

std::vector<uint8_t> FixtureStatusBytes()
{
    // Bytes 0xC0 to 0xFF, all distinct; with 64 bytes, i never carries past 0xFF.
    std::vector<uint8_t> v(64);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(0xC0 + i);
    return v;
}

void SimRequests::OnConnection()
{
    // Only the talk state starts over; taking the lock makes a Handle running on another thread
    // finish first.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_talking = false;
}

void SimRequests::Split(uint16_t code, const std::vector<uint8_t>& content, std::vector<SimReply>* out) const
{
    // A searchFragments value below 1 counts as 1. The piece size is rounded up and is at least 1,
    // so the last piece is the short one and the count can fall below the setting. For example,
    // 1128 bytes in 7 parts gives six pieces of 162 and one of 156, and 48 bytes in 40 parts gives
    // 24 pieces of 2.
    const size_t parts = static_cast<size_t>(std::max(1, m_cfg.searchFragments));
    const size_t size = std::max<size_t>(1, (content.size() + parts - 1) / parts);
    // Empty content produces no reply at all; only the final piece below has last set.
    for (size_t off = 0; off < content.size(); off += size) {
        const size_t n = std::min(size, content.size() - off);
        SimReply r;
        r.code = code;
        r.payload.assign(content.begin() + static_cast<long>(off), content.begin() + static_cast<long>(off + n));
        r.last = off + n == content.size();
        out->push_back(std::move(r));
    }
}

bool SimRequests::Handle(uint16_t c, uint32_t word1, std::span<const uint8_t> p, uint32_t ms, uint64_t wireUs,
                         std::vector<SimReply>* out)
{
    // Replies queued through this lambda always have last false; paths that need it set build
    // SimReply directly.
    auto reply = [&](uint16_t rc, std::vector<uint8_t> payload, int delayMs = 0) {
        out->push_back(SimReply{rc, std::move(payload), false, delayMs});
    };
    // Order of checks: a configured reason refuses with that reason. Otherwise, without the
    // fixture, the query is refused with reason 83. Only after both is the content split into ACK
    // fragments.
    auto query = [&](int32_t nackReason, uint16_t ack, uint16_t nack, std::vector<uint8_t> content) {
        if (nackReason != 0)
            reply(nack, Reason(nackReason));
        else if (!m_cfg.searchFixture)
            reply(nack, Reason(83));
        else
            Split(ack, content, out);
    };
    // One lock covers the whole message, so the getters never see half of one request's state
    // changes and records.
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (c) {
    case code::PTZ_CHANNEL_REQ: {
        // The channel is the low nibble of byte 0, 0-15. An empty payload is treated as channel 0
        // but recorded as -1, so tests can tell it apart.
        const int channel = p.empty() ? 0 : (p[0] & 0x0F);
        m_ptzChannels.push_back(p.empty() ? -1 : p[0]);
        // The request was already recorded above; true is returned with nothing queued.
        if ((m_cfg.ptzSilentMask >> channel) & 1u)
            return true;  // this camera's question goes unanswered
        if (m_cfg.emptyPtzAck)
            reply(code::PTZ_CHANNEL_ACK, {});
        else
            reply(code::PTZ_CHANNEL_ACK, {uint8_t((m_cfg.ptzMask >> channel) & 1u), 0, 0, 0});
        return true;
    }
    case code::PTZ_MOVE_REQ:
        // A malformed move is logged as an error, is not recorded as an event and gets no reply.
        if (p.size() != 4) {
            m_errors.push_back("PTZ_MOVE_REQ of " + std::to_string(p.size()) + " bytes");
            return true;
        }
        // Byte 1 is the low byte of value and byte 3 the high one; byte 2 is not read. Bytes {5,
        // 0x34, 9, 0x12} give code 5 and value 0x1234.
        m_ptz.push_back(SimPtzEvent{false, p[0], p[1] | (p[3] << 8)});
        return true;
    case code::PTZ_MOVE_STOP:
        m_ptz.push_back(SimPtzEvent{true, 0, 0});
        return true;
    case code::A_LISTEN_REQ:
        // A refusal leaves m_talking false, so any later talk data is logged as outside a talk.
        if (m_cfg.talkNackReason != 0) {
            reply(reqcode::A_LISTEN_NACK, Reason(m_cfg.talkNackReason));
            return true;
        }
        m_talking = true;
        reply(code::A_LISTEN_ACK, {});
        // Chunks already on their way when the client stops for this
        // refusal still count as inside the talk.
        if (m_cfg.talkPushedNackReason != 0)
            reply(reqcode::A_LISTEN_NACK, Reason(m_cfg.talkPushedNackReason), m_cfg.talkPushedNackDelayMs);
        return true;
    case code::A_LISTEN_STOP_REQ:
        // Talk data that still arrives after the stop is logged as an error.
        m_talking = false;
        reply(code::A_LISTEN_STOP_ACK, {});
        return true;
    case code::A_LISTEN_ACK_DATA: {
        if (!m_talking)
            m_errors.push_back("talk data outside an accepted talk at " + std::to_string(ms) + " ms");
        // Bit 30 of the second header word must be set on every chunk; a chunk without it is
        // logged yet kept.
        if (!((word1 >> 30) & 1u))
            m_errors.push_back("talk data without the last-fragment bit");
        if (p.empty() || p.size() > kTalkChunkMax)
            m_errors.push_back("talk data of " + std::to_string(p.size()) + " bytes");
        // Each chunk keeps the raw mu-law bytes beside their PCM, one sample per byte, with both
        // arrival times.
        SimTalkChunk chunk;
        chunk.ms = ms;
        chunk.wireUs = wireUs;
        chunk.law.assign(p.begin(), p.end());
        chunk.pcm.reserve(p.size());
        for (uint8_t b : p)
            chunk.pcm.push_back(MuLawDecode(b));
        m_talk.push_back(std::move(chunk));
        return true;
    }
    case code::PLAY_INFO_MONTH_REQ:
        // The month, day and event queries share query(); day and event answer with the same range
        // fixture under different codes.
        query(m_cfg.monthNackReason, code::PLAY_INFO_MONTH_ACK, code::PLAY_INFO_MONTH_NACK, FixtureYearRecords());
        return true;
    case code::PLAY_INFO_DAY_REQ:
        query(m_cfg.dayNackReason, reqcode::PLAY_INFO_DAY_ACK, code::PLAY_INFO_DAY_NACK, FixtureRangeRecords());
        return true;
    case code::INTERVAL_INFO_REQ:
        query(m_cfg.eventNackReason, reqcode::EVENT_INFO_ACK, code::EVENT_INFO_NACK, FixtureRangeRecords());
        return true;
    case code::LOG_INFO_REQ:
        // systemNackReason is checked first, so it overrides logNackReason and the fixture alike.
        if (m_cfg.systemNackReason != 0) {
            reply(code::SYSTEM_INFO_NACK, Reason(m_cfg.systemNackReason));
            return true;
        }
        // Without the fixture the recorder has a log of every kind: 120
        // records of 256 bytes (unless configured) in fragments of 16 KiB.
        if (m_cfg.logNackReason == 0 && !m_cfg.searchFixture) {
            const std::vector<uint8_t> log = BuildLogRecords(256, m_cfg.logRecords);
            // An empty log gets one ACK with no payload and last set; the loop below then sends
            // nothing.
            if (log.empty())
                out->push_back(SimReply{code::LOG_INFO_ACK, {}, true, 0});
            for (size_t off = 0; off < log.size(); off += kLogFragment) {
                const size_t n = std::min(kLogFragment, log.size() - off);
                out->push_back(SimReply{code::LOG_INFO_ACK,
                                        std::vector<uint8_t>(log.begin() + static_cast<long>(off),
                                                             log.begin() + static_cast<long>(off + n)),
                                        off + n == log.size(), 0});
            }
            return true;
        }
        // Reached with the fixture or with a log refusal; without the fixture, a set logNackReason
        // still wins inside query.
        query(m_cfg.logNackReason, code::LOG_INFO_ACK, code::LOG_INFO_NACK, FixtureLogRecords());
        return true;
    case code::STATUS_INFO_REQ:
        if (m_cfg.systemNackReason != 0) {
            reply(code::SYSTEM_INFO_NACK, Reason(m_cfg.systemNackReason));
            return true;
        }
        // The default status goes out as one 28-byte ACK with last set, never split by
        // searchFragments.
        if (m_cfg.statusNackReason == 0 && !m_cfg.searchFixture) {
            out->push_back(SimReply{reqcode::STATUS_INFO_ACK, DefaultStatusBytes(), true, 0});
            return true;
        }
        query(m_cfg.statusNackReason, reqcode::STATUS_INFO_ACK, code::STATUS_INFO_NACK, FixtureStatusBytes());
        return true;
    case code::REBOOT_REQ:
        if (m_cfg.rebootNackReason)
            reply(reqcode::REBOOT_NACK, Reason(m_cfg.rebootNackReason));
        else
            reply(code::REBOOT_ACK, {});
        return true;
    case code::SEND_TEST_MAIL_REQ:
        if (m_cfg.testMailNackReason)
            reply(reqcode::SEND_TEST_MAIL_NACK, Reason(m_cfg.testMailNackReason));
        else
            reply(code::SEND_TEST_MAIL_ACK, {});
        return true;
    default:
        // false tells the caller this code is not handled here; nothing is queued.
        return false;
    }
}

std::vector<SimPtzEvent> SimRequests::PtzEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it while Handle keeps appending.
    return m_ptz;
}

std::vector<int> SimRequests::PtzChannelRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptzChannels;
}

std::vector<SimTalkChunk> SimRequests::TalkChunks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_talk;
}

std::vector<std::string> SimRequests::ProtocolErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

// Empties the four records but leaves m_talking and the configuration as they are.
void SimRequests::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptz.clear();
    m_ptzChannels.clear();
    m_talk.clear();
    m_errors.clear();
}

}  // namespace rzsim
