// The test recorder's recording calendar: which channels recorded what and
// when (segments) and the events it logged, with the replies of the search
// queries built from them. Tests give their own segments and events; by
// default a seeded generator fills the last days with a mix that covers
// what the client's pages must draw: every kind bit, a segment across
// midnight, a 10 s segment, two touching segments, gaps, channels that never
// recorded and events of every kind.
//
// Times are recorder times: seconds of the recorder's wall clock counted as
// if it were UTC, so a day is a gmtime day.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rzsim {

struct SimSegment {
    uint32_t mask = 0;   // bit n = channel n+1
    uint8_t kinds = 0;   // kind bits (0x01 ... 0x20)
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const SimSegment&) const = default;
};

struct SimEvent {
    uint32_t mask = 0;
    uint8_t kind = 0;    // 1 alarm, 2 motion, 4 audio
    uint32_t wordA = 0;  // the recorder's own reference words, unique per event
    uint32_t wordB = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const SimEvent&) const = default;
};

struct SimCalendarConfig {
    int days = 60;          // the generator covers this many days up to today
    uint32_t seed = 1;
    uint32_t today = 0;     // a recorder time on "today"; 0: the clock now
    uint32_t presentMask = 0xFFFF;
    // Tests: when set, these and nothing generated.
    bool custom = false;
    std::vector<SimSegment> segments;
    std::vector<SimEvent> events;
};

// Record sizes of the replies.
inline constexpr size_t kSimYearRecordSize = 376;
inline constexpr size_t kSimRangeRecordSize = 24;
// Fragments of the search replies: a size that neither record size divides.
inline constexpr size_t kSimSearchFragment = 4000;

class SimCalendar {
public:
    SimCalendar() = default;
    explicit SimCalendar(const SimCalendarConfig& config);

    const std::vector<SimSegment>& Segments() const { return m_segments; }
    const std::vector<SimEvent>& Events() const { return m_events; }

    // The month reply: one 376-byte record per year with recordings, in year
    // order (year big-endian at 0, byte 4 + 31 m + d set for day d+1 of
    // month m+1).
    std::vector<uint8_t> YearRecords() const;
    // The day reply: the 24-byte records of the segments touching the day
    // (month 1-12, day 1-31), in start order. Empty when there are none.
    std::vector<uint8_t> DayRecords(int year, int month, int day) const;
    // The interval reply: the events that overlap start..end.
    std::vector<uint8_t> EventRecords(uint32_t start, uint32_t end) const;

    // For the download stream: the segments of channels in `mask` that
    // overlap start..end, cut to it, in start order; each keeps only the
    // channels of `mask`.
    std::vector<SimSegment> SegmentsIn(uint32_t start, uint32_t end, uint32_t mask) const;
    // The first recorded moment at or after `at` on any channel of `mask`,
    // the end of the segment it lies in and that segment's start. False when
    // nothing follows.
    bool FirstRecorded(uint32_t at, uint32_t mask, uint32_t* from, uint32_t* until,
                       uint32_t* segmentStart = nullptr) const;

private:
    void Generate(const SimCalendarConfig& config);

    std::vector<SimSegment> m_segments;
    std::vector<SimEvent> m_events;
};

// The search queries the calendar answers, and their reply codes.
struct SimSearchQuery {
    enum Kind { Month, Day, Event } kind = Month;
    uint16_t ack = 0;
    uint16_t nack = 0;
    size_t recordSize = 0;
};
// PLAY_INFO_MONTH_REQ, TRANS_INFO_MONTH_REQ, PLAY_INFO_DAY_REQ,
// TRANS_INFO_DAY_REQ and INTERVAL_INFO_REQ; false for any other code.
bool ClassifySearchQuery(uint16_t code, SimSearchQuery* out);

// Misbehaviours of one reply.
enum class SimSearchFault { None, Oversized, Ragged, EmptyAck, NoEnd, BadValues };

struct SimSearchReply {
    bool nack = false;           // nothing there: NACK 83
    std::vector<uint8_t> content;
    bool markLast = true;
};
// The reply to a query from the calendar. A request too short to read is
// answered as one with nothing there.
SimSearchReply BuildSearchReply(const SimCalendar& calendar, uint16_t code, std::span<const uint8_t> request,
                                SimSearchFault fault);

// Wire records, big-endian.
void AppendRangeRecord(std::vector<uint8_t>& out, uint32_t mask, uint8_t kinds, uint32_t wordA, uint32_t wordB,
                       uint32_t start, uint32_t end);

}  // namespace rzsim
