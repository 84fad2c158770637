// The daylight-saving and time server pages' logic without widgets: the
// calendar, the page's answers over an image, the city clock and the RFC 868
// query against the test recorder's time server on loopback.
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "setup/TimePagesModel.h"
#include "tools/recorder-sim/SimDst.h"
#include "tools/recorder-sim/SimSetupImage.h"
#include "tools/recorder-sim/SimTimeServer.h"

using namespace timepages;
using namespace setupdb;

namespace {

// Returns "#" followed by the text id and ignores the first argument, so the label and list checks
// below can name the chosen text by its id.
std::string Id(void*, UINT id) { return "#" + std::to_string(id); }

// Seconds for a UTC wall time: DaysFromCivil's day count times 86400 plus the time of day. Hours,
// minutes and seconds are not range-checked, so Utc(2025, 3, 25, 1, 59, 59) is one second before
// Utc(2025, 3, 25, 2).
int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

// ---- calendar ----------------------------------------------------------------

TEST(TimeCalendar, KnownDays)
{
    // Months are 0-based and weekday 0 is Sunday. Week 4 means the last such weekday, and the
    // result is the 1-based day of the month.
    EXPECT_EQ(WeekToDay(2024, 2, 4, 0), 31); // last Sunday of March 2024
    EXPECT_EQ(WeekToDay(2025, 9, 0, 0), 5);  // first Sunday of October 2025
    EXPECT_EQ(WeekToDay(2025, 2, 4, 0), 30);
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2025));
    EXPECT_FALSE(IsLeapYear(2100)); // the divisible-by-4 rule would say yes
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_EQ(DaysInMonth(2100, 1), 28);
    EXPECT_EQ(DaysInMonth(2024, 1), 29);
    EXPECT_EQ(WeekdayOfFirst(2100, 2), 1); // 1 March 2100 is a Monday
    // A month of 12, a week of 5 or a weekday of 7 is out of range and gives day 0 rather than a
    // clamped day.
    EXPECT_EQ(WeekToDay(2025, 12, 0, 0), 0);
    EXPECT_EQ(WeekToDay(2025, 0, 5, 0), 0);
    EXPECT_EQ(WeekToDay(2025, 0, 0, 7), 0);

    // Day 7 is in week 0, day 14 in week 1; the 24th of a 31-day month is
    // week 3, of a 30-day month the last.
    EXPECT_EQ(DayToWeek(2025, 0, 6).week, 0);
    // DayToWeek takes a 0-based day index and its week is index / 7, so index 13 (the 14th) is
    // week 1.
    EXPECT_EQ(DayToWeek(2025, 0, 13).week, 1);
    EXPECT_EQ(DayToWeek(2025, 0, 23).week, 3);
    // In 30-day April, index 23 (the 24th) has 24 + 7 = 31 > 30, so no such weekday follows in the
    // month and it becomes week 4. The same index in 31-day January stays week 3.
    EXPECT_EQ(DayToWeek(2025, 3, 23).week, 4);
    EXPECT_EQ(DayToWeek(2025, 2, 24).weekday, 2); // 25 March 2025, a Tuesday
}

// A by-date day past its month's end (a 29 February kept from a leap year,
// a 31 April) counts as the month's last day, so that the week form stored
// beside it names a day the month has.
TEST(TimeCalendar, ADayPastTheMonthsEndCountsAsItsLastDay)
{
    // Each case is a year, a 0-based month, a 0-based day index past the month's end, and the
    // weekday of that month's last day.
    struct Case {
        int y, m, i, weekday;
    } cases[] = {
        {2025, 1, 28, 5}, // 29 February 2025: Friday the 28th
        {2025, 1, 30, 5},
        {2025, 3, 30, 3}, // 31 April 2025: Wednesday the 30th
    };
    for (const Case& c : cases) {
        const WeekAndDay w = DayToWeek(c.y, c.m, c.i);
        EXPECT_EQ(w.week, 4) << c.m << "/" << c.i;
        EXPECT_EQ(w.weekday, c.weekday) << c.m << "/" << c.i;
        // Week 4 with that weekday must resolve back to the month's length, 28 for February 2025
        // or 30 for April.
        EXPECT_EQ(WeekToDay(c.y, c.m, w.week, w.weekday), DaysInMonth(c.y, c.m)) << c.m << "/" << c.i;
    }
}

TEST(TimeCalendar, EveryDayOf1971To2199RoundTrips)
{
    // Walks every day of 229 years, crossing the non-leap 2100, with ASSERT so that the first
    // wrong day stops the test.
    for (int y = 1971; y <= 2199; ++y)
        for (int m = 0; m < 12; ++m) {
            // The weekday of the first agrees with plain day counting.
            const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m + 1), 1);
            // Day 0 of the count is a Thursday, so adding 4 gives a Sunday-based weekday. Taking
            // the remainder twice keeps it non-negative for any count.
            ASSERT_EQ(WeekdayOfFirst(y, m), static_cast<int>(((days + 4) % 7 + 7) % 7)) << y << "-" << m;
            for (int i = 0; i < DaysInMonth(y, m); ++i) {
                const WeekAndDay w = DayToWeek(y, m, i);
                // The week form of index i must map back to day i + 1, because WeekToDay answers
                // 1-based days.
                ASSERT_EQ(WeekToDay(y, m, w.week, w.weekday), i + 1) << y << "-" << m << "-" << i;
            }
        }
}

// ---- the daylight-saving page's answers --------------------------------------

struct DstFixture {
    // The image starts as kImageSize zero bytes, and Rule writes only the daylight-saving record,
    // so each test sees exactly the bytes it sets.
    std::vector<BYTE> bytes = std::vector<BYTE>(kImageSize, 0);
    SetupImage Image() { return SetupImage(bytes); }
    DstPageModel Model(int year = 2025) { return DstPageModel(Image(), year, LoadDstTexts(&Id, nullptr)); }
    void Rule(BYTE rule, BYTE mode, std::array<BYTE, 6> start, std::array<BYTE, 6> end)
    {
        // Byte 3204 holds the rule and 3205 the mode (1 by date, 0 by week in these tests). Bytes
        // 3206 to 3211 hold the start and 3212 to 3217 the end, each as month, week, weekday, day
        // index, hour and minute.
        bytes[3204] = rule;
        bytes[3205] = mode;
        std::copy(start.begin(), start.end(), bytes.begin() + 3206);
        std::copy(end.begin(), end.end(), bytes.begin() + 3212);
    }
};

TEST(DstPage, OpeningRewritesTheOtherFormForTheYear)
{
    DstFixture f;
    f.Rule(1, 1, {2, 0, 0, 24, 2, 0}, {9, 0, 0, 27, 3, 0}); // by date: 25 March, 28 October
    DstPageModel m = f.Model(2025);
    m.Open();
    // Open fills the week form from the by-date day. Index 24 is 25 March 2025, and 25 + 7 passes
    // 31, so it is week 4 (last) with weekday 2.
    EXPECT_EQ(f.bytes[3207], 4); // 25 March 2025: the last Tuesday
    EXPECT_EQ(f.bytes[3208], 2);
    EXPECT_EQ(f.bytes[3213], 4); // 28 October 2025: the last Tuesday
    EXPECT_EQ(f.bytes[3214], 2);
    // Opening alone leaves the changed flag at byte 3220 clear.
    EXPECT_EQ(f.bytes[3220], 0);

    f.Rule(1, 0, {2, 4, 0, 0, 2, 0}, {9, 4, 0, 0, 3, 0}); // by week: last Sundays
    DstPageModel w = f.Model(2024);
    w.Open();
    // In by-week mode Open fills the day index instead: the last Sunday of March 2024 is the 31st,
    // stored as 30.
    EXPECT_EQ(f.bytes[3209], 30); // 31 March 2024
    EXPECT_EQ(f.bytes[3215], 26); // 27 October 2024
    const auto labels = w.Labels();
    EXPECT_EQ(labels[1], "#5292");
    EXPECT_EQ(labels[2], "#5309");
    EXPECT_EQ(labels[3], "#5313");
    // Label 4 is the start time built from the hour and minute bytes, two digits each.
    EXPECT_EQ(labels[4], "02 : 00");
}

TEST(DstPage, FebruaryClampsTheStoredDay)
{
    DstFixture f;
    f.Rule(1, 1, {2, 0, 0, 30, 2, 0}, {9, 0, 0, 27, 3, 0});
    DstPageModel m = f.Model(2025);
    m.Open();
    // Item 1 of list 1 moves the start month to February, where the stored index 30 (the 31st) no
    // longer fits.
    m.ChooseList(1, 1);
    // The index is clamped to 27, the 28th of February 2025. The day label and the day list follow
    // the clamped day.
    EXPECT_EQ(f.bytes[3209], 27);
    EXPECT_EQ(m.Labels()[2], "28");
    EXPECT_EQ(m.Items(2).size(), 28u);
    // A model for 2024 over the same bytes lists 29 days, so the day list follows the year's leap
    // rule.
    EXPECT_EQ(f.Model(2024).Items(2).size(), 29u);
    // The week form followed: 28 February 2025 is the last Friday.
    EXPECT_EQ(f.bytes[3207], 4);
    EXPECT_EQ(f.bytes[3208], 5);
}

TEST(DstPage, ChangedFlagOnlyForAManualRuleThatWasEdited)
{
    struct Case {
        const char* name;
        BYTE rule;
        // code is the list chosen and item its entry; changed is byte 3220 expected after Leave.
        int code, item; // -1: no choice
        BYTE changed;
    } cases[] = {
        {"manual chosen", 0, 0, 1, 1},
        {"preset chosen", 1, 0, 5, 0},
        {"off chosen", 1, 0, 0, 0},
        {"nothing chosen", 1, -1, 0, 0},
        {"month of a manual rule", 1, 5, 10, 1},
    };
    for (const Case& c : cases) {
        DstFixture f;
        f.Rule(c.rule, 0, {2, 4, 0, 0, 2, 0}, {9, 4, 0, 0, 3, 0});
        DstPageModel m = f.Model();
        m.Open();
        if (c.code >= 0)
            m.ChooseList(c.code, c.item);
        // The flag is written on Leave rather than on the choice, so each case leaves the page
        // before byte 3220 is read.
        m.Leave();
        EXPECT_EQ(f.bytes[3220], c.changed) << c.name;
        // An entry past 1 in list 0 picks a preset, after which the model must not report a manual
        // rule.
        if (c.code == 0 && c.item > 1) {
            EXPECT_FALSE(m.Manual()) << c.name;
        }
    }
}

TEST(DstPage, TimesAndOffset)
{
    DstFixture f;
    f.Rule(1, 0, {2, 4, 0, 0, 2, 0}, {9, 4, 0, 0, 3, 0});
    DstPageModel m = f.Model();
    // The first argument picks the field: 4 writes the start time at 3210 and 3211, 8 the end time
    // at 3216 and 3217, and 9 the offset at 3218 and 3219. None of these writes needs Open first.
    m.ChooseTime(4, 1, 30);
    m.ChooseTime(8, 4, 15);
    m.ChooseTime(9, 0, 30);
    EXPECT_EQ(f.bytes[3210], 1);
    EXPECT_EQ(f.bytes[3211], 30);
    EXPECT_EQ(f.bytes[3216], 4);
    EXPECT_EQ(f.bytes[3217], 15);
    EXPECT_EQ(f.bytes[3218], 0);
    EXPECT_EQ(f.bytes[3219], 30);
    EXPECT_EQ(m.Labels()[9], "00 : 30");
}

TEST(DstPage, ValuesOutOfRangeShowEmptyAndWriteNothing)
{
    DstFixture f;
    // Rule 30 is out of range, so its label is empty and list 0 offers no items.
    f.Rule(30, 0, {2, 4, 0, 0, 2, 0}, {9, 4, 0, 0, 3, 0});
    EXPECT_EQ(f.Model().Labels()[0], "");
    EXPECT_TRUE(f.Model().Items(0).empty());

    // Start month 12 and day index 40 are out of range, and so are end week 5 and weekday 7.
    f.Rule(1, 1, {12, 9, 9, 40, 2, 0}, {9, 5, 7, 27, 3, 0});
    const std::vector<BYTE> before = f.bytes;
    DstPageModel m = f.Model();
    m.Open(); // by date: start month 12 is not recomputed
    const auto labels = m.Labels();
    EXPECT_EQ(labels[1], "");
    EXPECT_EQ(labels[2], "");
    EXPECT_TRUE(m.Items(1).empty());
    // Open must leave every start byte as it was rather than compute a week form from invalid
    // values.
    for (size_t i = 3206; i < 3212; ++i)
        EXPECT_EQ(f.bytes[i], before[i]) << i;
    f.Rule(1, 0, {12, 9, 9, 40, 2, 0}, {9, 5, 7, 27, 3, 0});
    DstPageModel w = f.Model();
    const std::vector<BYTE> before2 = f.bytes;
    w.Open();
    // By-week mode writes nothing either, and labels 6 and 7 for the bad end week and weekday stay
    // empty.
    EXPECT_EQ(f.bytes, before2);
    EXPECT_EQ(w.Labels()[6], "");
    EXPECT_EQ(w.Labels()[7], "");
    w.ChooseList(5, 99); // no such item
    EXPECT_EQ(f.bytes, before2);
}

// ---- the city clock ---------------------------------------------------------

DstRule Manual(std::array<BYTE, 6> start, std::array<BYTE, 6> end, BYTE mode = 1, std::array<BYTE, 2> off = {1, 0})
{
    // Builds rule 1, the manual rule, by date unless mode 0 is passed, with a one-hour offset by
    // default. The offset is hours then minutes, so {0, 30} adds 1800 seconds.
    DstRule r;
    r.rule = 1;
    r.mode = mode;
    r.start = start;
    r.end = end;
    r.offset = off;
    return r;
}

TEST(CityClock, Zones)
{
    // Noon UTC on 1 July. A default DstRule with no table adds no daylight time, so each shift
    // here is the city's zone offset alone.
    const int64_t t = Utc(2025, 7, 1, 12);
    const DstRule off;
    struct Case {
        int city;
        int64_t shift;
    } cases[] = {{1, 0}, {2, 3600}, {13, 12 * 3600}, {14, -11 * 3600}, {23, -2 * 3600}, {24, 34200}, {25, 0}};
    // City numbers are 1-based and CityTime takes them 0-based; 34200 seconds is nine and a half
    // hours.
    for (const Case& c : cases)
        EXPECT_EQ(CityTime(t, c.city - 1, off, {}), t + c.shift) << c.city;
}

TEST(CityClock, Rules)
{
    // The preset rules are looked up in this table from the simulator; the manual rules carry
    // their own dates.
    const std::vector<uint8_t> table = rzsim::BuildDstTable(rzsim::SimDstTable::Real);
    const DstRule march = Manual({2, 0, 0, 24, 2, 0}, {9, 0, 0, 27, 3, 0});
    const DstRule winter = Manual({9, 0, 0, 0, 2, 0}, {2, 0, 0, 0, 3, 0});
    DstRule preset;
    preset.rule = 2;
    preset.offset = {1, 0};
    DstRule acrossYear = preset;
    acrossYear.rule = 3;
    DstRule missing = preset;
    missing.rule = 102;
    // By week: the first Wednesday of January to the last Sunday of
    // December, worked out for the city's year.
    const DstRule byWeek = Manual({0, 0, 3, 9, 0, 0}, {11, 4, 0, 9, 0, 0}, 0);
    const DstRule halfHour = Manual({2, 0, 0, 24, 2, 0}, {9, 0, 0, 27, 3, 0}, 1, {0, 30});
    // Start on 21 June and end on 11 June: a same-month pair with the start after the end, which
    // must not wrap like the across-year rule.
    const DstRule sameMonthReversed = Manual({5, 0, 0, 20, 0, 0}, {5, 0, 0, 10, 0, 0});
    struct Case {
        const char* name;
        DstRule rule;
        int64_t utc;
        int city;
        int64_t shift;
        // false passes an empty span, so a preset has no dates to read and adds nothing.
        bool withTable = true;
    } cases[] = {
        {"1 July in force", march, Utc(2025, 7, 1, 12), 1, 3600},
        {"1 December not", march, Utc(2025, 12, 1, 12), 1, 0},
        {"just before the start", march, Utc(2025, 3, 25, 1, 59, 59), 1, 0},
        {"the start", march, Utc(2025, 3, 25, 2), 1, 3600},
        {"just before the end", march, Utc(2025, 10, 28, 2, 59, 59), 1, 3600},
        {"the end", march, Utc(2025, 10, 28, 3), 1, 0},
        {"across the new year, December", winter, Utc(2025, 12, 1, 12), 1, 3600},
        {"across the new year, July", winter, Utc(2025, 7, 1, 12), 1, 0},
        {"preset 2024 before its last Sunday", preset, Utc(2024, 3, 30, 12), 1, 0},
        {"preset 2024 on its last Sunday", preset, Utc(2024, 3, 31, 3), 1, 3600},
        {"preset 2025 on its last Sunday", preset, Utc(2025, 3, 30, 3), 1, 3600},
        {"preset without a session", preset, Utc(2025, 7, 1), 1, 0, false},
        {"preset record 100 does not exist", missing, Utc(2025, 7, 1), 1, 0},
        {"preset across the new year", acrossYear, Utc(2025, 12, 1), 1, 3600},
        {"the city's year, not UTC's", byWeek, Utc(2024, 12, 31, 20), 10, 9 * 3600 + 3600},
        {"half an hour", halfHour, Utc(2025, 7, 1, 12), 1, 1800},
        {"same month in reverse never", sameMonthReversed, Utc(2025, 6, 15, 12), 1, 0},
    };
    for (const Case& c : cases) {
        // For city 1 the zone shift is 0. So 02:00 on 25 March starts daylight time and 03:00 on
        // 28 October ends it, with the start inclusive and the end exclusive.
        std::span<const BYTE> t = c.withTable ? std::span<const BYTE>(table) : std::span<const BYTE>();
        // City 10 is nine hours ahead, so 20:00 UTC on 31 December 2024 is 05:00 on 1 January
        // 2025. The 2025 rule begins at 00:00 on its first Wednesday, 1 January, so the hour is
        // added. The 2024 rule ended on 29 December.
        EXPECT_EQ(CityTime(c.utc, c.city - 1, c.rule, t) - c.utc, c.shift) << c.name;
    }
}

TEST(CityClock, WallClockComparedWithoutThePcsTimeZone)
{
    // 02:30 on 30 March 2025 does not exist in Berlin; the PC's own rules
    // must not move it past a start at 03:10.
    const char* old = std::getenv("TZ");
    // TZ is saved so that it can be restored afterwards. A null old value means it was unset, and
    // it is unset again.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the C library reread TZ, so any conversion through the local zone would now
    // apply Berlin's own switch.
    tzset();
    const DstRule r = Manual({2, 0, 0, 29, 3, 10}, {9, 0, 0, 25, 3, 0});
    // The start is 30 March at 03:10. A normalisation of 02:30 to 03:30 through the local zone
    // would wrongly put this time past the start.
    EXPECT_FALSE(DstInForce(Utc(2025, 3, 30, 2, 30), r, {}));
    EXPECT_TRUE(DstInForce(Utc(2025, 3, 30, 3, 10), r, {}));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CityClock, HostileTablesAndRulesReadNothingOutside)
{
    const std::vector<uint8_t> hostile = rzsim::BuildDstTable(rzsim::SimDstTable::Hostile);
    // Every rule byte and mode, bytes far outside their ranges, times at 0 and at the 32-bit
    // limit, and a table cut to 17 bytes. The results are discarded: each call only has to return
    // without reading outside the given spans.
    for (int rule = 0; rule < 256; ++rule) {
        DstRule r;
        r.rule = static_cast<BYTE>(rule);
        r.mode = static_cast<BYTE>(rule % 3);
        r.start = {static_cast<BYTE>(rule), 255, 9, 99, 200, 61};
        r.end = {3, 4, 6, 30, 23, 59};
        for (int64_t t : {int64_t(0), Utc(2025, 6, 1), int64_t(0xFFFFFFFF)})
            (void)CityTime(t, rule % 30, r, hostile);
        (void)CityTime(Utc(2025, 6, 1), 3, r, std::span<const BYTE>(hostile.data(), 17));
    }
}

TEST(CityClock, FormatInTheThreeDateOrders)
{
    const int64_t t = Utc(2025, 3, 5, 14, 7, 9);
    // Order 0 puts the year first, 1 the month first and 2 the day first, with two spaces before
    // the time.
    EXPECT_EQ(FormatClock(t, 0), "2025-03-05  14:07:09");
    EXPECT_EQ(FormatClock(t, 1), "03-05-2025  14:07:09");
    EXPECT_EQ(FormatClock(t, 2), "05-03-2025  14:07:09");
    // An unknown order such as 7 falls back to year first.
    EXPECT_EQ(FormatClock(t, 7), "2025-03-05  14:07:09");
}

// ---- the time server page's lists and writes ----------------------------------

TEST(NtpPage, KindListsByVersionAndMode)
{
    const NtpTexts old = LoadNtpTexts(&Id, nullptr, true, false);
    // With the last flag set, the mode list gains a third entry, SNTP.
    const NtpTexts sntp = LoadNtpTexts(&Id, nullptr, true, true);
    EXPECT_EQ(old.modes.size(), 2u);
    EXPECT_EQ(sntp.modes.size(), 3u);
    EXPECT_EQ(sntp.modes[2], "SNTP");
    // The item count depends on the list, the flag and the mode. In the SNTP set, mode 0 of list 2
    // has no items and mode 2 has two.
    EXPECT_EQ(NtpItems(old, 0, false, 0).size(), 24u);
    EXPECT_EQ(NtpItems(old, 2, false, 2).size(), 3u);
    EXPECT_EQ(NtpItems(sntp, 2, true, 1).size(), 3u);
    EXPECT_EQ(NtpItems(sntp, 2, true, 2), (std::vector<std::string>{"#5496", "#5497"}));
    EXPECT_TRUE(NtpItems(sntp, 2, true, 0).empty());
    // With the flag set, entries 0 and 1 of list 2 give kinds 1 and 2, and an unknown list gives
    // -1. Without the flag, the entry number is the kind.
    EXPECT_EQ(NtpKindForItem(true, 2, 0), 1);
    EXPECT_EQ(NtpKindForItem(true, 2, 1), 2);
    EXPECT_EQ(NtpKindForItem(true, 5, 0), -1);
    EXPECT_EQ(NtpKindForItem(false, 2, 2), 2);
    // The third flag changes the city texts, as the first city's id shows.
    EXPECT_EQ(LoadNtpTexts(&Id, nullptr, false, false).cities[0], "#5340");
    EXPECT_EQ(old.cities[0], "#5243");
}

TEST(NtpPage, HostNameWriteZeroFillsTheField)
{
    // Filling with 0xAB makes every byte the write touches stand out.
    std::vector<BYTE> bytes(kImageSize, 0xAB);
    SetupImage image(bytes);
    StoreHostName(image, "a.b");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[4184])), "a.b");
    // The field runs from 4184 to 4215. After "a.b" every remaining byte is zeroed, and 4216 keeps
    // its fill.
    for (size_t i = 4187; i < 4216; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[4216], 0xAB);
    // A 40-character name is cut to 31 characters, so the terminating zero still lands in the last
    // byte, 4215.
    StoreHostName(image, std::string(40, 'x'));
    EXPECT_EQ(bytes[4214], 'x');
    EXPECT_EQ(bytes[4215], 0);
    EXPECT_EQ(bytes[4216], 0xAB);
}

// ---- the time query ------------------------------------------------------------

TEST(TimeQuery, ReplyValues)
{
    // Replies are four big-endian bytes counting seconds from 1900, so 0x83AA7E80, the count at
    // 1970, maps to 0.
    struct Case {
        std::array<BYTE, 4> reply;
        int64_t time;
    } cases[] = {{{0xEB, 0x1F, 0x04, 0x00}, 1735689600},
                 {{0x83, 0xAA, 0x7E, 0x80}, 0},
                 {{0x00, 0x00, 0x00, 0x00}, 2085978496},
                 {{0xFF, 0xFF, 0xFF, 0xFF}, 2085978495}};
    // Counts below the 1970 value wrap into the next 32-bit period instead of going negative. Zero
    // gives 4294967296 − 2208988800 = 2085978496, and all ones gives one second less.
    for (const Case& c : cases) {
        int64_t t = -1;
        ASSERT_TRUE(TimeFromReply(c.reply, &t));
        EXPECT_EQ(t, c.time);
    }
    int64_t t = 0;
    // A reply shorter than four bytes is rejected.
    EXPECT_FALSE(TimeFromReply(std::span<const BYTE>(cases[0].reply.data(), 3), &t));
}

TEST(TimeQuery, ServerEntries)
{
    std::string host;
    WORD port = 0;
    // A port after the colon is used as given; without one, the time service port is used.
    ASSERT_TRUE(ParseServer("127.0.0.1:3737", &host, &port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 3737);
    ASSERT_TRUE(ParseServer("time.example", &host, &port));
    EXPECT_EQ(port, TimeServicePort());
    EXPECT_EQ(TimeServicePort(), 37); // "time 37/tcp" in the services database
    // Rejected: an empty entry, an empty host, an empty port, port 0, a port above 65535 and a
    // port with trailing letters.
    for (const char* bad : {"", ":37", "h:", "h:0", "h:65536", "h:3x"})
        EXPECT_FALSE(ParseServer(bad, &host, &port)) << bad;
}

TEST(TimeQuery, AgainstTheTestRecordersTimeServer)
{
    using rzsim::TimeScript;
    using Clock = std::chrono::steady_clock;
    const TimeQueryLimits limits{3000, 200};
    struct Case {
        const char* name;
        TimeScript script;
        uint32_t given;
        TimeStatus status;
        int64_t time; // -1: now
    } cases[] = {
        {"given", TimeScript::Given, 0xEB1F0400u, TimeStatus::Ok, 1735689600},
        {"1970", TimeScript::Given, 0x83AA7E80u, TimeStatus::Ok, 0},
        {"split reply", TimeScript::Split, 0, TimeStatus::Ok, -1},
        {"three bytes", TimeScript::ThreeAndClose, 0, TimeStatus::ShortReply, 0},
        {"close at once", TimeScript::CloseAtOnce, 0, TimeStatus::ShortReply, 0},
        {"silence", TimeScript::Silent, 0, TimeStatus::ShortReply, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own loopback server playing one script; given is the 32-bit count it
        // answers with.
        rzsim::SimTimeServer server(c.script, c.given);
        ASSERT_TRUE(server.Start());
        const auto t0 = Clock::now();
        const TimeResult r =
            QueryTimeServers({"", "127.0.0.1:" + std::to_string(server.Port())}, limits);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        EXPECT_EQ(r.status, c.status) << c.name;
        // Every case, even a silent server, must end within one second.
        EXPECT_LT(ms, 1000) << c.name;
        if (c.status == TimeStatus::Ok && c.time >= 0) {
            EXPECT_EQ(r.time, c.time) << c.name;
        }
        // The split reply carries the current time, so it is compared with the clock to within
        // five seconds.
        if (c.time < 0) {
            EXPECT_NEAR(static_cast<double>(r.time), static_cast<double>(std::time(nullptr)), 5) << c.name;
        }
        EXPECT_EQ(server.Connections(), 1) << c.name;
    }
    // Nothing listening: the port of a server that has stopped.
    uint16_t port = 0;
    {
        // Starting and destroying the server inside the block leaves its port with nothing
        // listening.
        rzsim::SimTimeServer gone(TimeScript::Now);
        ASSERT_TRUE(gone.Start());
        port = gone.Port();
    }
    EXPECT_EQ(QueryTimeServers({"127.0.0.1:" + std::to_string(port)}, limits).status, TimeStatus::NoConnection);
    // Entries that are all empty give NoServer; a malformed entry gives NoHost.
    EXPECT_EQ(QueryTimeServers({"", ""}, limits).status, TimeStatus::NoServer);
    EXPECT_EQ(QueryTimeServers({"bad:entry:x"}, limits).status, TimeStatus::NoHost);
}

TEST(TimeQuery, CancelEndsASilentQuery)
{
    rzsim::SimTimeServer server(rzsim::TimeScript::Silent);
    ASSERT_TRUE(server.Start());
    // The cancel flag is set before the call, so even with limits of 3000 and 5000 the query must
    // give up within a second.
    std::atomic<bool> cancel{true};
    const auto t0 = std::chrono::steady_clock::now();
    const TimeResult r = QueryTimeServers({"127.0.0.1:" + std::to_string(server.Port())}, {3000, 5000}, &cancel);
    EXPECT_NE(r.status, TimeStatus::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(SimTimeFields, RealisticImageHoldsTheRuleAndServer)
{
    // The builder's realistic image must hold the rule and server fields where the pages read
    // them.
    rzsim::SimImageOptions o;
    o.kind = rzsim::SimImageKind::Realistic;
    const std::vector<uint8_t> img = rzsim::BuildSetupImage(o);
    std::vector<BYTE> host(img.begin(), img.end());
    SetupImage image(host);
    const DstRule r = ReadDstRule(image);
    EXPECT_EQ(r.rule, 1);
    EXPECT_EQ(r.start[kDay], 24);
    EXPECT_EQ(r.end[kDay], 27);
    EXPECT_EQ(image.Get(ntp_city), 14);
    EXPECT_EQ(image.GetText(ntp_server_name), "ntp.example.net");
    // The 15-character name has its zero at 4199, so byte 4200 is not cleared by the name.
    EXPECT_NE(host[4184 + 16], 0); // the tail keeps the pattern
}

} // namespace
