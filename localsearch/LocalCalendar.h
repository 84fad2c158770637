// What the local calendar shows: the segments of every downloaded recording,
// read once per opening, the days of a year they cover, and the segments of
// one day for the day timeline.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"

namespace localsearch {

struct CalendarSegment {
    DWORD start = 0, end = 0;
    DWORD channels = 0;   // video mask AND its copy
    DWORD eventMask = 0;
    BYTE kind = 0;
};

// One segment's share of a day: a channel mask, a kind, its times.
struct DaySegmentNode {
    DWORD channels = 0;
    BYTE kind = 0;
    DWORD start = 0, end = 0;
};

constexpr size_t kMaxDayNodes = 100000;

// Every segment of the tagged recordings of `folder`, in name order.
std::vector<CalendarSegment> ScanCalendarSegments(const std::string& folder);

// The day marks of `year`: bit k of marks[m][d] is set when a segment of
// kind k covers day d (0-30) of month m (0-11). Segments with a negative
// start or end, or a kind above 7, mark nothing.
using DayMarks = std::array<std::array<BYTE, 31>, 12>;
DayMarks MarkYear(const std::vector<CalendarSegment>& segments, int year);

// The nodes of day `day` (0-30) of month `month` (0-11) of `year`, in scan
// order: one per segment, or one per channel when the segment carries an
// event channel mask (the kind kept only for the event channels). At most
// kMaxDayNodes.
std::vector<DaySegmentNode> DayNodes(const std::vector<CalendarSegment>& segments, int year, int month, int day);

// The day marks of the kinds whose days can be opened (0-5); days marked
// only by kinds 6 and 7 make their month selectable and stay off.
constexpr BYTE kOpenableDayKinds = 0x3F;

// The year records the calendar page reads: one 376-byte record for every
// year of 2000-2037 with a marked day, each day's byte its marks.
std::vector<BYTE> CalendarYearRecords(const std::vector<CalendarSegment>& segments);

} // namespace localsearch
