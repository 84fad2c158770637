// The local calendar: which days of a year the downloaded segments mark, the
// segments a day hands to the day timeline, and the calendar page in the
// window over recordings the download writer made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "localsearch/LocalCalendar.h"
#include "platform/sys/ByteOrder.h"
#include "search/CalendarModel.h"
#include "localsearch/LocalSearchDlg.h"
#include "search/PlaybackRecords.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"

using namespace localsearch;

namespace {

// Seconds since the epoch for a UTC wall time, narrowed to DWORD. It matches the pages' day split
// only because SetUp sets TZ to UTC.
DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

// The defaults give kind 0 on channel bit 0 with no event channels, which is the plain case the
// tests change one field at a time.
CalendarSegment Seg(DWORD start, DWORD end, BYTE kind = 0, DWORD channels = 1, DWORD eventMask = 0)
{
    CalendarSegment s;
    s.start = start;
    s.end = end;
    s.kind = kind;
    s.channels = channels;
    s.eventMask = eventMask;
    return s;
}

class LocalCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(LocalCalendarTest, MarksTheDaysASegmentCovers)
{
    // Month and day are counted from 0, so 11, 30 is 31 December. markedDays counts every non-zero
    // day in the year. Kind 4 sets 1 << 4 = 0x10. 28 February to 1 March 2024 crosses the leap
    // day, so 3 days are marked. An end earlier on the same day still marks the start day, while
    // an end in an earlier month marks nothing.
    struct Case {
        const char* what;
        CalendarSegment seg;
        int year;
        int month, day;  // a day expected marked (-1: nothing at all)
        BYTE bits;
        int markedDays;
    } cases[] = {
        {"across new year, old year", Seg(At(2025, 12, 31, 23, 50, 0), At(2026, 1, 1, 0, 10, 0)), 2025, 11, 30, 1, 1},
        {"across new year, new year", Seg(At(2025, 12, 31, 23, 50, 0), At(2026, 1, 1, 0, 10, 0)), 2026, 0, 0, 1, 1},
        {"kind 4 sets bit 4", Seg(At(2024, 2, 28, 10, 0, 0), At(2024, 3, 1, 1, 0, 0), 4), 2024, 1, 28, 0x10, 3},
        {"end before start, same day", Seg(At(2024, 5, 5, 10, 0, 0), At(2024, 5, 5, 9, 0, 0)), 2024, 4, 4, 1, 1},
        {"end before start, earlier month", Seg(At(2024, 5, 5, 10, 0, 0), At(2024, 4, 30, 9, 0, 0)), 2024, -1, 0, 0, 0},
        {"negative end", Seg(At(2024, 5, 5, 10, 0, 0), 0x80000001u), 2024, -1, 0, 0, 0},
        {"kind above 7", Seg(At(2024, 5, 5, 10, 0, 0), At(2024, 5, 5, 11, 0, 0), 9), 2024, -1, 0, 0, 0},
        {"another year", Seg(At(2023, 5, 5, 10, 0, 0), At(2023, 5, 5, 11, 0, 0)), 2024, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const DayMarks marks = MarkYear({c.seg}, c.year);
        int marked = 0;
        for (const auto& month : marks)
            for (BYTE b : month)
                marked += b != 0;
        EXPECT_EQ(marked, c.markedDays) << c.what;
        // A month of −1 means only the count of marked days is checked.
        if (c.month >= 0)
            EXPECT_EQ(marks[size_t(c.month)][size_t(c.day)], c.bits) << c.what;
    }
}

TEST_F(LocalCalendarTest, DayNodesSplitEventChannels)
{
    const DWORD a = At(2024, 6, 1, 8, 0, 0), b = At(2024, 6, 1, 9, 0, 0);
    // Month 5 and day 0 select 1 June. With no event mask, the segment gives one node holding all
    // its channels and its own kind.
    auto nodes = DayNodes({Seg(a, b, 2, 0x5, 0)}, 2024, 5, 0);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].channels, 0x5u);
    EXPECT_EQ(nodes[0].kind, 2);
    // With event mask 0x4, the segment splits in two. Channel 0x1 becomes a plain kind 0 node and
    // comes first. Channel 0x4 keeps kind 2 and the segment's start.
    nodes = DayNodes({Seg(a, b, 2, 0x5, 0x4)}, 2024, 5, 0);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].channels, 0x1u);
    EXPECT_EQ(nodes[0].kind, 0);
    EXPECT_EQ(nodes[1].channels, 0x4u);
    EXPECT_EQ(nodes[1].kind, 2);
    EXPECT_EQ(nodes[1].start, a);
    // Day 1 is 2 June, which the segment does not reach.
    EXPECT_TRUE(DayNodes({Seg(a, b, 2, 0x5, 0)}, 2024, 5, 1).empty());

    // Year records: a day of kind 6 only makes its month selectable, but the
    // day itself stays off.
    const auto only6 = CalendarYearRecords({Seg(a, b, 6)});
    ASSERT_EQ(only6.size(), YearRecord::kSize);
    CalendarModel model;
    model.records = only6.data();
    model.size = only6.size();
    model.openDayMask = kOpenableDayKinds;
    model.year = 2024;
    EXPECT_EQ(model.MarkMonths(), 5);
    model.month = 5;
    // LayoutDays fills dayShown and dayHas for month 5. The kind 6 day is laid out but holds
    // nothing that opens, so ClickDay refuses it.
    model.LayoutDays();
    EXPECT_TRUE(model.dayShown[0]);
    EXPECT_FALSE(model.dayHas[0]);
    DayRequest request{};
    EXPECT_FALSE(model.ClickDay(0, false, &request));
    const auto records = CalendarYearRecords({Seg(a, b, 0), Seg(At(2031, 1, 2, 0, 0, 0), At(2031, 1, 2, 1, 0, 0))});
    // Records are made only for years with marks, one record per year, here 2024 and 2031.
    ASSERT_EQ(records.size(), 2 * YearRecord::kSize);
    EXPECT_TRUE(YearRecordHasDay(FindYearRecord(records.data(), records.size(), 2024), 5, 0));
    EXPECT_TRUE(YearRecordHasDay(FindYearRecord(records.data(), records.size(), 2031), 0, 1));
}

// The year records are every year's marks as MarkYear gives them, for
// segments that span years, reach past 2000 and 2037, end before they
// start, or mark nothing.
TEST_F(LocalCalendarTest, YearRecordsHoldEveryYearsMarks)
{
    std::vector<CalendarSegment> segments = {
        Seg(At(1999, 12, 30, 0, 0, 0), At(2000, 1, 2, 0, 0, 0), 1),
        Seg(At(2036, 12, 31, 0, 0, 0), At(2038, 1, 1, 0, 0, 0), 2),
        Seg(At(2010, 5, 3, 0, 0, 0), At(2010, 5, 1, 0, 0, 0), 3),
        Seg(At(2011, 6, 3, 0, 0, 0), At(2011, 4, 1, 0, 0, 0), 4),
        Seg(At(2012, 2, 28, 0, 0, 0), At(2014, 3, 1, 0, 0, 0), 5),
        Seg(At(2020, 1, 1, 0, 0, 0), At(2020, 1, 1, 0, 0, 0), 8),
        Seg(0x80000000u, At(2020, 1, 1, 0, 0, 0), 0),
    };
    // A fixed seed makes the 200 random segments the same on every run.
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        const DWORD start = At(1999, 1, 1, 0, 0, 0) + DWORD(std::rand()) % (40u * 365 * 86400);
        // The DWORD arithmetic lets end fall up to 200 days before start or thousands of days
        // after it. rand() % 9 allows kinds above 7, which mark nothing.
        const DWORD end = start + DWORD(std::rand() % 4000) * 86400 - 86400 * 200;
        segments.push_back(Seg(start, end, BYTE(std::rand() % 9)));
    }
    std::vector<BYTE> expected;
    // The expected records cover only 2000 to 2037. Each holds the big-endian year followed by the
    // day bytes at kDaysOffset + m × kBlock + d. Years with no marks are left out.
    for (int y = 2000; y <= 2037; ++y) {
        const DayMarks marks = MarkYear(segments, y);
        std::vector<BYTE> record(YearRecord::kSize, 0);
        StoreBE32(record.data(), DWORD(y));
        bool any = false;
        for (size_t m = 0; m < 12; ++m)
            for (size_t d = 0; d < 31; ++d)
                if (marks[m][d]) {
                    record[YearRecord::kDaysOffset + m * YearRecord::kBlock + d] = marks[m][d];
                    any = true;
                }
        if (any)
            expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(CalendarYearRecords(segments), expected);
    // The first few alone, where each year is easy to check by eye.
    const auto edges = CalendarYearRecords({segments[0], segments[1]});
    // Segment 0 spans 1999 to 2000 but yields only a 2000 record. Segment 1 spans 2036 to 2038 and
    // yields records for 2036 and 2037, three records in all.
    ASSERT_EQ(edges.size(), 3 * YearRecord::kSize);
    EXPECT_TRUE(YearRecordHasDay(FindYearRecord(edges.data(), edges.size(), 2000), 0, 1));
    EXPECT_TRUE(YearRecordHasDay(FindYearRecord(edges.data(), edges.size(), 2036), 11, 30));
    // 16 July 2037 is wholly inside segment 1, so that mid-year day is marked as well.
    EXPECT_TRUE(YearRecordHasDay(FindYearRecord(edges.data(), edges.size(), 2037), 6, 15));
}

TEST_F(LocalCalendarTest, ScansTheWritersRecordings)
{
    rztest::TempDir dir;
    const std::string folder = dir.path() + "/Download/";
    std::filesystem::create_directories(folder);
    rztest::Stream s;
    // Five seconds on channels 0 and 2 become the channel mask 0x5.
    s.Seconds(At(2024, 6, 1, 8, 0, 0), 5, {0, 2});
    ASSERT_FALSE(rztest::WriteDownload(folder, "d1", s).empty());
    // An empty index file in the same folder must not stop the scan of the real recording.
    rztest::WriteAll(folder + "empty.idx", {});
    const auto segments = ScanCalendarSegments(folder);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].start, At(2024, 6, 1, 8, 0, 0));
    EXPECT_EQ(segments[0].channels, 0x5u);
    // 1 June is [5][0], and kind 0 sets bit 1 << 0 = 1.
    EXPECT_EQ(MarkYear(segments, 2024)[5][0], 1);
}

} // namespace
