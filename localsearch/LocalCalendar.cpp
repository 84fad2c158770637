/*
 * Turns downloaded recordings into calendar data: ScanCalendarSegments reads every segment once,
 * and MarkYear, DayNodes and CalendarYearRecords then work only on that vector. Each time is split
 * into a UTC year, a 0-based month and a 0-based day. ForEachDayOf walks the days a segment spans
 * within one year, so the year marks, the year records and the day timeline agree on which days a
 * segment covers. A segment sets bit `kind` in a day's byte, which is why only kinds 0-7 with
 * non-negative times are taken.
 */
#include "localsearch/LocalCalendar.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "localplay/LocalPlayList.h"
#include "localplay/RecordingReader.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "search/PlaybackRecords.h"

namespace localsearch {

namespace {

// The year range of CalendarYearRecords: 38 years, each with its own slot in the marks table and
// in the marked flags.
constexpr int kFirstYear = 2000, kLastYear = 2037;

struct Ymd {
    int year, month, day;  // month 0-11, day 0-30
};

// Read as UTC through gmtime_r, with the day as tm_mday less one. Time 0 gives year 1970, month 0,
// day 0, matching the 0-30 index of DayMarks.
Ymd Split(DWORD time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon, tm.tm_mday - 1};
}

int MonthLength(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year because it divides by 400, while 2100 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

bool Markable(const CalendarSegment& s)
{
    // Start and end are read as signed, so a time at or above 0x80000000 counts as negative and is
    // left out. A kind of at most 7 keeps 1 << kind inside one byte.
    return static_cast<int32_t>(s.start) >= 0 && static_cast<int32_t>(s.end) >= 0 && s.kind <= 7;
}

// Calls f(month, day) for every day of `year` that a segment from `a` to `b`
// covers, as the calendar's loops run (an end before the start in the same
// month marks the start day only when both fall on it). `year` is one of
// a.year to b.year.
template <class F> void ForEachDayOf(const Ymd& a, const Ymd& b, int year, F f)
{
    // Earlier years are clipped to January 1 and later years to December 31 (month 11, day 30), so
    // a segment from 1999 to 2001 covers all of 2000.
    const int sm = a.year < year ? 0 : a.month, sd = a.year < year ? 0 : a.day;
    const int em = b.year > year ? 11 : b.month, ed = b.year > year ? 30 : b.day;
    if (sm == em) {
        for (int d = sd; d <= ed; ++d)
            f(sm, d);
        return;
    }
    for (int m = sm; m <= em; ++m) {
        // Across months, each month but the last runs to its real length, and `d < 31` keeps the
        // index inside a month's 31 bytes.
        const int len = MonthLength(year, m);
        const int from = m == sm ? sd : 0;
        const int to = m == em ? ed : len - 1;
        for (int d = from; d <= to && d < 31; ++d)
            f(m, d);
    }
}

// Calls f(month, day) for every day of `year` the segment covers.
template <class F> void ForEachDay(const CalendarSegment& s, int year, F f)
{
    if (!Markable(s))
        return;
    // Both ends are split only after the Markable check. A segment lying wholly outside `year`
    // calls nothing.
    const Ymd a = Split(s.start), b = Split(s.end);
    if (a.year > year || b.year < year)
        return;
    ForEachDayOf(a, b, year, f);
}

} // namespace

std::vector<CalendarSegment> ScanCalendarSegments(const std::string& folder)
{
    std::vector<CalendarSegment> out;
    // Parts come in the order ScanRecordingNames gives them, and a part whose index file does not
    // open adds no segments.
    for (const std::string& name : localplay::ScanRecordingNames(folder, localplay::TagFile::Index)) {
        rec::CRecordingReader reader;
        if (reader.OpenIndex(folder + name + ".idx") != rec::OpenResult::Ok)
            continue;
        for (const rec::RecordingSegment& seg : reader.Segments()) {
            CalendarSegment s;
            s.start = seg.record.start;
            s.end = seg.record.end;
            s.channels = seg.record.PlayVideoMask();
            // The event mask is kept so that DayNodes can split the segment by channel.
            s.eventMask = seg.record.eventMask;
            s.kind = seg.record.Kind();
            out.push_back(s);
        }
    }
    return out;
}

DayMarks MarkYear(const std::vector<CalendarSegment>& segments, int year)
{
    DayMarks marks{};
    for (const CalendarSegment& s : segments)
        ForEachDay(s, year, [&](int m, int d) { marks[size_t(m)][size_t(d)] |= BYTE(1u << s.kind); });
    return marks;
}

std::vector<DaySegmentNode> DayNodes(const std::vector<CalendarSegment>& segments, int year, int month, int day)
{
    std::vector<DaySegmentNode> nodes;
    bool dropped = false;
    auto add = [&](DWORD channels, BYTE kind, const CalendarSegment& s) {
        // Once the cap is reached every further node is refused, and only one trace is written,
        // after the scan.
        if (nodes.size() >= kMaxDayNodes) {
            dropped = true;
            return;
        }
        nodes.push_back({channels, kind, s.start, s.end});
    };
    for (const CalendarSegment& s : segments) {
        bool covers = false;
        // Covering is checked through the same day walk MarkYear uses, so a day shows a segment's
        // nodes exactly when its mark includes that segment.
        ForEachDay(s, year, [&](int m, int d) { covers = covers || (m == month && d == day); });
        if (!covers)
            continue;
        // Without event channels the segment stays one node carrying its whole channel mask.
        if (s.eventMask == 0) {
            add(s.channels, s.kind, s);
            continue;
        }
        // Only the low 16 channel bits are split. Example: channels 0x5 with eventMask 0x4 give a
        // node for 0x1 with kind 0 and a node for 0x4 with the segment's kind.
        for (int n = 0; n < 16; ++n)
            if (s.channels & (1u << n))
                add(1u << n, (s.eventMask & (1u << n)) ? s.kind : 0, s);
    }
    if (dropped)
        TRACE("local calendar: more than %zu segments on one day, the rest dropped\n", kMaxDayNodes);
    return nodes;
}

std::vector<BYTE> CalendarYearRecords(const std::vector<CalendarSegment>& segments)
{
    // Every year's marks in one pass: a segment's dates are worked out once,
    // not once for each of the 38 years.
    constexpr size_t kYears = size_t(kLastYear - kFirstYear + 1);
    std::vector<DayMarks> years(kYears, DayMarks{});
    std::array<bool, kYears> marked{};
    for (const CalendarSegment& s : segments) {
        if (!Markable(s))
            continue;
        const Ymd a = Split(s.start), b = Split(s.end);
        // Years outside 2000-2037 are skipped, so a segment from 1998 to 2001 marks only 2000 and
        // 2001.
        for (int y = std::max(a.year, kFirstYear); y <= std::min(b.year, kLastYear); ++y) {
            DayMarks& marks = years[size_t(y - kFirstYear)];
            ForEachDayOf(a, b, y, [&](int m, int d) {
                marks[size_t(m)][size_t(d)] |= BYTE(1u << s.kind);
                marked[size_t(y - kFirstYear)] = true;
            });
        }
    }
    // A record is the year and then each month's 31 day bytes.
    static_assert(YearRecord::kDaysOffset + 12 * YearRecord::kBlock == YearRecord::kSize);
    static_assert(YearRecord::kBlock == std::tuple_size_v<DayMarks::value_type>);
    std::vector<BYTE> out;
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        // A year that no segment marked produces no record. An empty segment list therefore gives
        // an empty vector, and records stay in rising year order.
        if (!marked[size_t(y - kFirstYear)])
            continue;
        const DayMarks& marks = years[size_t(y - kFirstYear)];
        const size_t at = out.size();
        out.resize(at + YearRecord::kSize, 0);
        // The year is written big-endian at the start of the record. The twelve 31-byte month
        // blocks follow from kDaysOffset.
        StoreBE32(&out[at], static_cast<DWORD>(y));
        for (size_t m = 0; m < marks.size(); ++m)
            std::memcpy(&out[at + YearRecord::kDaysOffset + m * YearRecord::kBlock], marks[m].data(), marks[m].size());
    }
    return out;
}

} // namespace localsearch
