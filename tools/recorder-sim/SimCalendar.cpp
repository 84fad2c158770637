/*
 * Builds the recorder simulator's calendar of segments and events and turns it into the byte
 * replies of the search queries. The constructor either copies a test's lists or runs the seeded
 * generator, then sorts both lists by start; the queries below rely on that sort for their output
 * order. YearRecords, DayRecords and EventRecords encode the lists as big-endian wire records, and
 * SegmentsIn and FirstRecorded read them for the download stream. BuildSearchReply classifies a
 * request code, reads the request's date or span, asks the calendar for records and then alters
 * the reply according to the chosen fault.
 */
#include "tools/recorder-sim/SimCalendar.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <random>

#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

// One day in seconds; recorder times count as UTC, so every day starts at a multiple of this.
constexpr uint32_t kDay = 86400;

// Floors a time to the midnight that opens its day, e.g. 3 * 86400 + 5000 gives 259200.
uint32_t DayStart(uint32_t t)
{
    return t - t % kDay;
}

// Splits a time into its year, zero-based month and zero-based day of month, which are the indexes
// of the year record's day flags.
void SplitDay(uint32_t t, int* year, int* month, int* day)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon;  // 0-11
    *day = tm.tm_mday - 1;
}

// Writes x big-endian at at..at+3 with no bounds check, so callers size the vector first.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = static_cast<uint8_t>(x >> 24);
    v[at + 1] = static_cast<uint8_t>(x >> 16);
    v[at + 2] = static_cast<uint8_t>(x >> 8);
    v[at + 3] = static_cast<uint8_t>(x);
}

}  // namespace

// Appends one 24-byte record: mask at 0, kinds at 4, bytes 5-7 left zero by the resize, wordA at
// 8, wordB at 12, start at 16 and end at 20. Records append to whatever out already holds, so a
// reply is built by repeated calls.
void AppendRangeRecord(std::vector<uint8_t>& out, uint32_t mask, uint8_t kinds, uint32_t wordA, uint32_t wordB,
                       uint32_t start, uint32_t end)
{
    const size_t at = out.size();
    out.resize(at + kSimRangeRecordSize, 0);
    Put32(out, at, mask);
    out[at + 4] = kinds;
    Put32(out, at + 8, wordA);
    Put32(out, at + 12, wordB);
    Put32(out, at + 16, start);
    Put32(out, at + 20, end);
}

SimCalendar::SimCalendar(const SimCalendarConfig& config)
{
    // A custom config takes the test's lists as given, with nothing generated.
    if (config.custom) {
        m_segments = config.segments;
        m_events = config.events;
    } else {
        Generate(config);
    }
    // The stable sorts keep equal starts in their given order; DayRecords, EventRecords and
    // SegmentsIn return records in list order and so depend on this sort.
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const SimSegment& a, const SimSegment& b) { return a.start < b.start; });
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const SimEvent& a, const SimEvent& b) { return a.start < b.start; });
}

void SimCalendar::Generate(const SimCalendarConfig& c)
{
    // A today of 0 falls back to the clock, so only a fixed today together with the seed makes the
    // calendar repeatable.
    const uint32_t now = c.today ? c.today : static_cast<uint32_t>(std::time(nullptr));
    const uint32_t today = DayStart(now);
    const int days = std::max(1, c.days);
    // Channels 13-16 never record, so the client has empty rows to show.
    const uint32_t recording = c.presentMask & 0x0FFF;
    // All random choices come from this one engine in a fixed order, so the same seed and today
    // give the same calendar.
    std::mt19937 rng(c.seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    // Incremented before each use, so the first event's wordA is 0x1001 and each later event gets
    // the next number; wordB is wordA times a constant, wrapping modulo 2^32.
    uint32_t word = 0x1000;
    auto addEvent = [&](const SimSegment& s, uint8_t kind) {
        SimEvent e;
        e.mask = s.mask;
        e.kind = kind;
        e.wordA = ++word;
        e.wordB = word * 2654435761u;
        // An event starts 5 s into its segment, or halfway into one shorter than 10 s, and lasts
        // 5-60 s but never past the segment's end. A 4 s segment from 1000 gives an event from
        // 1002 to 1004.
        e.start = s.start + std::min<uint32_t>(5, (s.end - s.start) / 2);
        e.end = std::min(s.end, e.start + pick(5, 60));
        m_events.push_back(e);
    };

    // Days run oldest first, from days-1 back down to today at d = 0.
    for (int d = days - 1; d >= 0; --d) {
        const uint32_t base = today - static_cast<uint32_t>(d) * kDay;
        // The night: continuous recording of the first channels.
        SimSegment night{recording & 0x00FF, 0x01, base, base + 6 * 3600};
        // The night segment covers 00:00-06:00 on channels 1-8 with kind 0x01 and is left out when
        // none of those channels records.
        if (night.mask)
            m_segments.push_back(night);
        // The day: scattered segments of random kinds and channels, none
        // touching the next (each ends at least a minute before it starts).
        uint32_t t = base + 6 * 3600 + pick(60, 1800);
        // Begins 1-30 min after 06:00 and adds 4-8 segments, stopping early once the cursor passes
        // 23:00.
        for (int i = 0, n = static_cast<int>(pick(4, 8)); i < n && t < base + 23 * 3600; ++i) {
            SimSegment s;
            // A random subset of the recording channels. When it misses them all, the segment
            // falls back to channel 1 alone; when channel 1 doesn't record either, the segment is
            // dropped along with its event.
            s.mask = recording & pick(1, 0x0FFF);
            if (!s.mask)
                s.mask = recording & 1;
            // Exactly one of the six kind bits, 0x01 to 0x20.
            s.kinds = static_cast<uint8_t>(1u << pick(0, 5));
            s.start = t;
            // Segments last 2 min to 1 h and are cut at 23:00, so the day part never runs into the
            // next night.
            s.end = std::min(t + pick(120, 3600), base + 23 * 3600);
            if (s.mask)
                m_segments.push_back(s);
            static const uint8_t kKinds[3] = {1, 2, 4};
            if (s.mask)
                addEvent(s, kKinds[(i + d) % 3]);
            // A gap of 1 min to 2 h comes before the next segment.
            t = s.end + pick(60, 2 * 3600);
        }
    }

    // The cases a chart must draw, on the day before today (or today when
    // the calendar is one day long): a 10 s segment, two touching ones, a
    // gap of more than 3 s after them, and one across midnight; between
    // them all six kind bits.
    const uint32_t day = days > 1 ? today - kDay : today;
    // The special segments use the recording channels among 1-4, or all recording channels when
    // none of 1-4 records; with no recording channel at all, they are left out.
    const uint32_t ch = recording & 0x000F ? recording & 0x000F : recording;
    if (ch) {
        // Times are relative to that day's midnight: 12:00 for 10 s; 13:00-13:30 and 13:30-14:00,
        // touching; 14:00:10-14:10, 10 s after them; 14:20-14:30 with two kind bits; and 23:30 to
        // 00:30 of the next day. They may overlap generated segments of the same day.
        const SimSegment special[] = {
            {ch, 0x01, day + 12 * 3600, day + 12 * 3600 + 10},
            {ch, 0x02, day + 13 * 3600, day + 13 * 3600 + 1800},
            {ch, 0x04, day + 13 * 3600 + 1800, day + 14 * 3600},
            {ch, 0x08, day + 14 * 3600 + 10, day + 14 * 3600 + 600},
            {ch, 0x10 | 0x02, day + 14 * 3600 + 1200, day + 14 * 3600 + 1800},
            {ch, 0x20, day + 23 * 3600 + 1800, day + kDay + 1800},
        };
        for (const SimSegment& s : special)
            m_segments.push_back(s);
        // Events go on the touching pair, the two-bit segment and the one across midnight; that
        // last event starts at 23:30:05 and so lies before midnight.
        addEvent(special[1], 1);
        addEvent(special[2], 2);
        addEvent(special[4], 4);
        addEvent(special[5], 2);
    }
}

std::vector<uint8_t> SimCalendar::YearRecords() const
{
    std::map<int, std::vector<uint8_t>> years;
    for (const SimSegment& s : m_segments) {
        // A reversed segment marks no day.
        if (s.end < s.start)
            continue;
        // Walks each day from the segment's first midnight through its end inclusive. A segment
        // from 23:30 to 00:30 marks both days, and one ending exactly at midnight also marks the
        // day it ends on.
        for (uint32_t t = DayStart(s.start); t <= s.end; t += kDay) {
            int y, m, d;
            SplitDay(t, &y, &m, &d);
            auto& rec = years[y];
            if (rec.empty()) {
                // A year's record is created at its first recorded day: the year at 0, then 372
                // day flags, 31 per month whether or not the month has that many days.
                rec.assign(kSimYearRecordSize, 0);
                Put32(rec, 0, static_cast<uint32_t>(y));
            }
            // For example, month 2 (March) and day 4 (the 5th) set byte 4 + 62 + 4 = 70.
            rec[4 + static_cast<size_t>(m) * 31 + static_cast<size_t>(d)] = 1;
            // Stops before t + kDay would wrap past the largest time and loop forever.
            if (t > UINT32_MAX - kDay)
                break;
        }
    }
    std::vector<uint8_t> out;
    // std::map iterates in ascending year order, which gives the records in year order; with no
    // recorded day, the reply is empty.
    for (const auto& [y, rec] : years)
        out.insert(out.end(), rec.begin(), rec.end());
    return out;
}

std::vector<uint8_t> SimCalendar::DayRecords(int year, int month, int day) const
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Converts the date to its UTC midnight; t < 0 turns away dates before 1970 as well as a
    // failed conversion.
    const std::time_t t = timegm(&tm);
    std::vector<uint8_t> out;
    if (t < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return out;
    // The day runs from through to inclusive. Any segment touching it is returned whole, not cut
    // to the day, with both words zero.
    const uint32_t from = static_cast<uint32_t>(t), to = from + kDay - 1;
    for (const SimSegment& s : m_segments)
        if (s.start <= to && s.end >= from)
            AppendRangeRecord(out, s.mask, s.kinds, 0, 0, s.start, s.end);
    return out;
}

std::vector<uint8_t> SimCalendar::EventRecords(uint32_t start, uint32_t end) const
{
    std::vector<uint8_t> out;
    // Overlap is inclusive at both ends, so an event ending exactly at start is returned; events
    // keep their full times and words.
    for (const SimEvent& e : m_events)
        if (e.start <= end && e.end >= start)
            AppendRangeRecord(out, e.mask, e.kind, e.wordA, e.wordB, e.start, e.end);
    return out;
}

std::vector<SimSegment> SimCalendar::SegmentsIn(uint32_t start, uint32_t end, uint32_t mask) const
{
    std::vector<SimSegment> out;
    for (const SimSegment& s : m_segments) {
        if (!(s.mask & mask) || s.start > end || s.end < start)
            continue;
        // The copy keeps only the channels of mask and is clipped to start..end. For example,
        // segment 100-500 on mask 0x3 queried for 200-300 with mask 0x2 gives mask 0x2, 200-300.
        out.push_back({s.mask & mask, s.kinds, std::max(s.start, start), std::min(s.end, end)});
    }
    return out;
}

bool SimCalendar::FirstRecorded(uint32_t at, uint32_t mask, uint32_t* from, uint32_t* until,
                                uint32_t* segmentStart) const
{
    bool found = false;
    uint32_t best = 0, bestEnd = 0, bestStart = 0;
    for (const SimSegment& s : m_segments) {
        // A segment ending exactly at `at` counts as over, unlike the inclusive overlap tests
        // above.
        if (!(s.mask & mask) || s.end <= at)
            continue;
        const uint32_t begin = std::max(s.start, at);
        // The earliest begin wins, and on a tie the segment that runs longer wins. At 100 with
        // segments 50-150 and 90-200, both begin at 100, so the answer is from 100, until 200 and
        // segmentStart 90.
        if (!found || begin < best || (begin == best && s.end > bestEnd)) {
            found = true;
            best = begin;
            bestEnd = s.end;
            bestStart = s.start;
        }
    }
    // Outputs are written only when something is found, and null ones are skipped.
    if (found) {
        if (from)
            *from = best;
        if (until)
            *until = bestEnd;
        if (segmentStart)
            *segmentStart = bestStart;
    }
    return found;
}

namespace {

constexpr uint16_t kTransInfoMonthAck = 289;
constexpr uint16_t kTransInfoDayAck = 292;
constexpr uint16_t kPlayInfoDayAck = 264;
constexpr uint16_t kEventInfoAck = 330;

// Reads big-endian with no bounds check; callers check the request length first.
uint32_t Get32(std::span<const uint8_t> p, size_t at)
{
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
}

// Returns a year record whose every day flag is set to fill.
std::vector<uint8_t> YearRecord(uint32_t year, uint8_t fill)
{
    std::vector<uint8_t> rec(kSimYearRecordSize, fill);
    Put32(rec, 0, year);
    return rec;
}

}  // namespace

// Both month queries answer with year records and both day queries with range records; within each
// pair only the reply codes differ. *out is written only when the code is known.
bool ClassifySearchQuery(uint16_t c, SimSearchQuery* out)
{
    switch (c) {
    case code::PLAY_INFO_MONTH_REQ:
        *out = {SimSearchQuery::Month, code::PLAY_INFO_MONTH_ACK, code::PLAY_INFO_MONTH_NACK, kSimYearRecordSize};
        return true;
    case code::TRANS_INFO_MONTH_REQ:
        *out = {SimSearchQuery::Month, kTransInfoMonthAck, code::TRANS_INFO_MONTH_NACK, kSimYearRecordSize};
        return true;
    case code::PLAY_INFO_DAY_REQ:
        *out = {SimSearchQuery::Day, kPlayInfoDayAck, code::PLAY_INFO_DAY_NACK, kSimRangeRecordSize};
        return true;
    case code::TRANS_INFO_DAY_REQ:
        *out = {SimSearchQuery::Day, kTransInfoDayAck, code::TRANS_INFO_DAY_NACK, kSimRangeRecordSize};
        return true;
    case code::INTERVAL_INFO_REQ:
        *out = {SimSearchQuery::Event, kEventInfoAck, code::EVENT_INFO_NACK, kSimRangeRecordSize};
        return true;
    default:
        return false;
    }
}

SimSearchReply BuildSearchReply(const SimCalendar& calendar, uint16_t c, std::span<const uint8_t> p,
                                SimSearchFault fault)
{
    SimSearchReply r;
    SimSearchQuery q;
    // An unknown code gets a NACK with no content, whatever the fault.
    if (!ClassifySearchQuery(c, &q)) {
        r.nack = true;
        return r;
    }
    uint32_t from = 0, to = 0;  // the span asked for (day and event queries)
    switch (q.kind) {
    case SimSearchQuery::Month:
        r.content = calendar.YearRecords();
        break;
    case SimSearchQuery::Day: {
        // A day request holds the year big-endian at 0, the month at 4 and the day at 5; anything
        // shorter than 8 bytes is answered as nothing there.
        if (p.size() < 8) {
            r.nack = true;
            return r;
        }
        const int year = static_cast<int>(Get32(p, 0)), month = p[4], day = p[5];
        r.content = calendar.DayRecords(year, month, day);
        // The day's midnight is worked out again so that fault records land in the day asked for;
        // a date before 1970, or one that fails to convert, makes from 0.
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        const std::time_t t = timegm(&tm);
        from = t > 0 ? static_cast<uint32_t>(t) : 0;
        to = from + kDay - 1;
        break;
    }
    case SimSearchQuery::Event:
        // An event request holds the span's start at 16 and its end at 20; anything shorter than
        // 24 bytes gets a NACK.
        if (p.size() < 24) {
            r.nack = true;
            return r;
        }
        from = Get32(p, 16);
        to = Get32(p, 20);
        r.content = calendar.EventRecords(from, to);
        break;
    }

    // Makes sure there is at least one record for faults that need content: year 2020 with every
    // day set for month queries, otherwise one channel-1 record from 60 to 120 s after from.
    auto someRecord = [&] {
        if (!r.content.empty())
            return;
        if (q.kind == SimSearchQuery::Month)
            r.content = YearRecord(2020, 1);
        else
            AppendRangeRecord(r.content, 0x1, q.kind == SimSearchQuery::Event ? 2 : 0x04, 1, 2, from + 60, from + 120);
    };
    switch (fault) {
    case SimSearchFault::None:
        break;
    case SimSearchFault::Oversized:
        r.content.clear();
        if (q.kind == SimSearchQuery::Month) {
            // Writes 6384 records of 376 bytes, 2,400,384 bytes in all, with years cycling
            // 2000-2037 and day flags alternating between none and all.
            for (int i = 0; i < 6384; ++i) {
                const auto rec = YearRecord(2000 + static_cast<uint32_t>(i % 38), static_cast<uint8_t>(i & 1));
                r.content.insert(r.content.end(), rec.begin(), rec.end());
            }
        } else {
            // Writes 100001 records of 24 bytes, 2,400,024 bytes in all, on all 16 channel bits,
            // with starts wrapping every 80000 s after from.
            for (uint32_t i = 0; i < 100001; ++i)
                AppendRangeRecord(r.content, 0xFFFF, q.kind == SimSearchQuery::Event ? 2 : 0x04, i, ~i, from + i % 80000,
                                  from + i % 80000 + 10);
        }
        // Fault replies return before the final test, so none of them is a NACK, even when empty.
        return r;
    case SimSearchFault::Ragged:
        someRecord();
        // Five bytes after whole records leave a length that no record size divides.
        r.content.insert(r.content.end(), 5, 0xEE);
        return r;
    case SimSearchFault::EmptyAck:
        // Sends an ACK carrying no records, unlike the NACK of an empty calendar.
        r.content.clear();
        return r;
    case SimSearchFault::NoEnd:
        someRecord();
        // Keeps the content but leaves markLast false.
        r.markLast = false;
        return r;
    case SimSearchFault::BadValues:
        // For month queries, year 1999 goes before the calendar's records, followed by years 2040
        // and 0xFFFFFFFF.
        if (q.kind == SimSearchQuery::Month) {
            std::vector<uint8_t> out = YearRecord(1999, 1);
            out.insert(out.end(), r.content.begin(), r.content.end());
            for (uint32_t y : {2040u, 0xFFFFFFFFu}) {
                const auto rec = YearRecord(y, 1);
                out.insert(out.end(), rec.begin(), rec.end());
            }
            // A second record of a year already given, with every day set:
            // the first one counts.
            const uint32_t dup = r.content.size() >= 4 ? Get32(r.content, 0) : 2020;
            const auto rec = YearRecord(dup, 1);
            out.insert(out.end(), rec.begin(), rec.end());
            r.content = std::move(out);
        } else {
            // Appended after any real records: a start in the top half of the range, a span ending
            // at the largest time, a start after its end, an empty mask, a mask holding only bits
            // above channel 16, and kinds 0, 0xFF and 3; event queries also get kind 255.
            const uint8_t kind = q.kind == SimSearchQuery::Event ? 2 : 0x04;
            AppendRangeRecord(r.content, 0xFFFF, kind, 7, 8, 0x80000000u, 0x80000010u);
            AppendRangeRecord(r.content, 0xFFFF, kind, 7, 8, 0xFFFFFFF0u, 0xFFFFFFFFu);
            AppendRangeRecord(r.content, 0xFFFF, kind, 7, 8, from + 7200, from + 3600);  // start after end
            AppendRangeRecord(r.content, 0, kind, 7, 8, from + 100, from + 200);
            AppendRangeRecord(r.content, 0xFFFF0000u, kind, 7, 8, from + 100, from + 200);
            const uint8_t kinds[] = {0, 0xFF, 3};
            for (uint8_t k : kinds)
                AppendRangeRecord(r.content, 0xFFFF, k, 7, 8, from + 300, from + 400);
            if (q.kind == SimSearchQuery::Event)
                AppendRangeRecord(r.content, 0xFFFF, 255, 7, 8, from + 500, from + 600);
        }
        return r;
    }
    // Only the unfaulted reply reaches here, and it is a NACK when there are no records.
    r.nack = r.content.empty();
    return r;
}

}  // namespace rzsim
