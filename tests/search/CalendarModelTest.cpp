#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/CalendarModel.h"

namespace {

// A month reply: records of the given years; days set by Mark.
struct Reply {
    std::vector<BYTE> bytes;
    size_t Add(int year)
    {
        bytes.resize(bytes.size() + YearRecord::kSize, 0);
        StoreBE32(bytes.data() + bytes.size() - YearRecord::kSize, static_cast<DWORD>(year));
        return bytes.size() / YearRecord::kSize - 1;
    }
    void Mark(size_t rec, int month, int day) { bytes[rec * 376 + 4 + month * 31 + day] = 1; }
};

CalendarModel Model(const Reply& r)
{
    CalendarModel m;
    m.records = r.bytes.data();
    m.size = r.bytes.size();
    return m;
}

}  // namespace

TEST(CalendarModel, OpensOnTheLastMonthWithRecordings)
{
    Reply r;
    size_t y = r.Add(2025);
    r.Mark(y, 2, 9);   // March
    r.Mark(y, 5, 0);   // June 1st
    r.Mark(y, 5, 29);  // June 30th
    CalendarModel m = Model(r);
    ASSERT_TRUE(m.Open(2025));
    EXPECT_EQ(m.year, 2025);
    EXPECT_EQ(m.month, 5);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m.monthState[i], i == 5 ? kCalOn : i == 2 ? kCalNormal : kCalDisabled) << i;
    EXPECT_EQ(m.length, 30);
    EXPECT_EQ(m.firstWeekday, 0);  // 1 June 2025 is a Sunday
    EXPECT_TRUE(m.dayShown[29]);
    EXPECT_FALSE(m.dayShown[30]);
    EXPECT_EQ(m.dayState[0], kCalOn);
    EXPECT_EQ(m.dayState[1], kCalNormal);
}

TEST(CalendarModel, BackSearchWrapsAndEnds)
{
    Reply r;
    r.Mark(r.Add(2031), 7, 3);
    CalendarModel m = Model(r);
    ASSERT_TRUE(m.Open(2025));  // 2025 .. 2000, 2037 .. 2031
    EXPECT_EQ(m.year, 2031);
    EXPECT_EQ(m.yearIndex, 31);
    EXPECT_EQ(m.month, 7);

    // A PC clock outside the range starts at its nearest end.
    CalendarModel late = Model(r);
    ASSERT_TRUE(late.Open(2050));
    EXPECT_EQ(late.year, 2031);

    // Years outside the range, empty records and an empty list: nothing.
    Reply bad;
    bad.Mark(bad.Add(1999), 0, 0);
    bad.Mark(bad.Add(2040), 0, 0);
    bad.Add(2010);
    const Reply* replies[] = {&bad, nullptr};
    for (const Reply* reply : replies) {
        CalendarModel none;
        if (reply) {
            none.records = reply->bytes.data();
            none.size = reply->bytes.size();
        }
        EXPECT_FALSE(none.Open(2025));
        EXPECT_TRUE(none.noRecordings);
        EXPECT_EQ(none.year, 2025);
        for (int j = 0; j < 31; ++j)
            EXPECT_FALSE(none.dayShown[j]);
        DayRequest req;
        EXPECT_FALSE(none.ClickDay(0, false, &req));
    }
}

TEST(CalendarModel, OnlyTheMonthsOwnDaysAreRead)
{
    Reply r;
    size_t y = r.Add(2023);
    r.Mark(y, 1, 28);  // "29 February 2023" does not exist
    r.Mark(y, 3, 30);  // nor "31 April"
    r.Mark(y, 0, 4);
    CalendarModel m = Model(r);
    ASSERT_TRUE(m.Open(2023));
    EXPECT_EQ(m.month, 0);
    EXPECT_FALSE(m.monthHas[1]);
    EXPECT_FALSE(m.monthHas[3]);
}

TEST(CalendarModel, ClicksFollowStateAndBusy)
{
    Reply r;
    size_t y = r.Add(2024);
    r.Mark(y, 1, 6);
    r.Mark(y, 9, 2);
    r.Mark(r.Add(2024), 4, 4);  // a second 2024 record does not count
    CalendarModel m = Model(r);
    ASSERT_TRUE(m.Open(2024));
    EXPECT_EQ(m.month, 9);
    EXPECT_FALSE(m.monthHas[4]);

    EXPECT_FALSE(m.ClickMonth(1, true));   // busy
    EXPECT_FALSE(m.ClickMonth(9, false));  // shown already
    EXPECT_FALSE(m.ClickMonth(3, false));  // no recordings
    ASSERT_TRUE(m.ClickMonth(1, false));
    EXPECT_EQ(m.monthState[1], kCalOn);
    EXPECT_EQ(m.monthState[9], kCalNormal);
    EXPECT_EQ(m.length, 29);
    EXPECT_EQ(m.firstWeekday, 4);
    EXPECT_EQ(CalendarDayX(m.firstWeekday, 0), 4 * 57 + 4);
    EXPECT_EQ(CalendarDayY(m.firstWeekday, 28), 4 * 30 + 107);

    DayRequest req;
    ASSERT_TRUE(m.ClickDay(6, false, &req));
    EXPECT_EQ(req.year, 2024);
    EXPECT_EQ(req.month, 2);
    EXPECT_EQ(req.day, 7);
    // A click that is not taken leaves the day the pending reply opens on.
    EXPECT_FALSE(m.ClickDay(5, false, &req));  // no recordings
    EXPECT_EQ(m.day, 6);
    EXPECT_FALSE(m.ClickDay(9, true, &req));   // a day request is pending
    EXPECT_EQ(m.day, 6);

    // Same year: nothing. A year without a record: January, all disabled.
    EXPECT_FALSE(m.ChooseYear(24));
    ASSERT_TRUE(m.ChooseYear(5));
    EXPECT_EQ(m.year, 2005);
    EXPECT_EQ(m.month, 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m.monthState[i], kCalDisabled);
    EXPECT_EQ(m.length, 31);
    for (int j = 0; j < 31; ++j)
        EXPECT_FALSE(m.ClickDay(j, false, &req));
    EXPECT_FALSE(m.ChooseYear(38));
}
