#include "localsearch/LocalCalendar.h"

#include <cstdint>
#include <ctime>

#include "localplay/LocalPlayList.h"
#include "localplay/RecordingReader.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "search/PlaybackRecords.h"

namespace localsearch {

namespace {

constexpr int kFirstYear = 2000, kLastYear = 2037;

struct Ymd {
    int year, month, day;  // month 0-11, day 0-30
};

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
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// Calls f(month, day) for every day of `year` the segment covers, as the
// calendar's loops run (an end before the start in the same month marks
// the start day only when both fall on it).
template <class F> void ForEachDay(const CalendarSegment& s, int year, F f)
{
    if (static_cast<int32_t>(s.start) < 0 || static_cast<int32_t>(s.end) < 0 || s.kind > 7)
        return;
    const Ymd a = Split(s.start), b = Split(s.end);
    if (a.year > year || b.year < year)
        return;
    const int sm = a.year < year ? 0 : a.month, sd = a.year < year ? 0 : a.day;
    const int em = b.year > year ? 11 : b.month, ed = b.year > year ? 30 : b.day;
    if (sm == em) {
        for (int d = sd; d <= ed; ++d)
            f(sm, d);
        return;
    }
    for (int m = sm; m <= em; ++m) {
        const int len = MonthLength(year, m);
        const int from = m == sm ? sd : 0;
        const int to = m == em ? ed : len - 1;
        for (int d = from; d <= to && d < 31; ++d)
            f(m, d);
    }
}

} // namespace

std::vector<CalendarSegment> ScanCalendarSegments(const std::string& folder)
{
    std::vector<CalendarSegment> out;
    for (const std::string& name : localplay::ScanRecordingNames(folder, localplay::TagFile::Index)) {
        rec::CRecordingReader reader;
        if (reader.OpenIndex(folder + name + ".idx") != rec::OpenResult::Ok)
            continue;
        for (const rec::RecordingSegment& seg : reader.Segments()) {
            CalendarSegment s;
            s.start = seg.record.start;
            s.end = seg.record.end;
            s.channels = seg.record.PlayVideoMask();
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
        if (nodes.size() >= kMaxDayNodes) {
            dropped = true;
            return;
        }
        nodes.push_back({channels, kind, s.start, s.end});
    };
    for (const CalendarSegment& s : segments) {
        bool covers = false;
        ForEachDay(s, year, [&](int m, int d) { covers = covers || (m == month && d == day); });
        if (!covers)
            continue;
        if (s.eventMask == 0) {
            add(s.channels, s.kind, s);
            continue;
        }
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
    std::vector<BYTE> out;
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        const DayMarks marks = MarkYear(segments, y);
        std::vector<BYTE> record(YearRecord::kSize, 0);
        StoreBE32(record.data(), static_cast<DWORD>(y));
        bool any = false;
        for (int m = 0; m < 12; ++m)
            for (int d = 0; d < 31; ++d)
                if (const BYTE mark = marks[size_t(m)][size_t(d)]) {
                    record[YearRecord::kDaysOffset + size_t(m) * YearRecord::kBlock + size_t(d)] = mark;
                    any = true;
                }
        if (any)
            out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

} // namespace localsearch
