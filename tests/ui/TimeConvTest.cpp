/*
 * Checks the conversions between recorder time counts, broken-down UserTime fields and text, and
 * the zone offset the UI reports. Each test pins the process time zone with ZoneGuard so the
 * conversions run in a known zone, then compares against counts from Utc. The expected values show
 * three things. A recorder count is the wall-clock reading taken as if it were UTC. The offset
 * reported for a zone is its standard one all year. The text forms come out the same for a count
 * and for its fields.
 */
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "ui/TimeConv.h"
#include "tests/support/TestTime.h"

namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ZoneGuard {
public:
    // The old TZ is copied into a string before setenv runs, because setenv may overwrite the
    // string getenv returned; tzset then makes the C library read the new zone at once.
    explicit ZoneGuard(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    // Calls tzset again after putting TZ back, so the next test sees the restored zone and not the
    // one this guard set.
    ~ZoneGuard()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Records whether TZ existed at all, so the destructor can tell between restoring a value and
    // removing the variable.
    bool m_had = false;
    std::string m_old;
};

// POSIX TZ rule: standard time one hour east of UTC, summer time from the last Sunday of March to
// the last Sunday of October, ending at 03:00 local.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// The tests treat its result as the count for these calendar fields in UTC, the value a recorder
// count is expected to equal.
std::time_t Utc(int y, int mo, int d, int h, int mi, int s) { return rztest::UtcTime(y, mo, d, h, mi, s); }

// Month and day are stored zero-based, so Fields(2009, 12, 31, ...) holds month 11 and day 30,
// matching what GetTime_tToUsertime writes.
UserTime Fields(int y, int mo, int d, int h, int mi, int s)
{
    return UserTime{y, mo - 1, d - 1, h, mi, s};
}

} // namespace

TEST(ZoneOffsetTest, StandardOffsetWithoutDaylightSaving)
{
    struct Case {
        const char* tz;
        std::time_t when;
        int hours, minutes, seconds;
    };
    const std::time_t winter = Utc(2009, 1, 15, 12, 0, 0);
    const std::time_t summer = Utc(2009, 7, 1, 12, 0, 0);
    // Zones west of UTC give hours and minutes with the same sign: "<-0330>3:30" yields -3 h and
    // -30 min, TotalSeconds -12,600. Central Europe and Newfoundland keep their standard offset in
    // July too.
    const Case cases[] = {
        {kCentralEurope, winter, 1, 0, 0},
        {kCentralEurope, summer, 1, 0, 0},
        {"IST-5:30", summer, 5, 30, 0},
        {"<-0330>3:30", winter, -3, -30, 0},
        {"NST3:30NDT,M3.2.0,M11.1.0", summer, -3, -30, 0},
        {"UTC0", summer, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh guard on each pass sets this case's zone and restores the previous TZ when the
        // pass ends.
        ZoneGuard zone(c.tz);
        ZoneOffset z = ComputeZoneOffset(c.when);
        EXPECT_EQ(z.hours, c.hours) << c.tz;
        EXPECT_EQ(z.minutes, c.minutes) << c.tz;
        EXPECT_EQ(z.seconds, c.seconds) << c.tz;
        EXPECT_EQ(z.TotalSeconds(), c.hours * 3600 + c.minutes * 60 + c.seconds) << c.tz;
    }
}

TEST(TimeConversion, RecorderTimeToFields)
{
    // The struct starts with unrelated values, so each check proves the field was written. Count 0
    // gives 1970, month 0, day 0, midnight.
    UserTime t = Fields(2000, 1, 1, 1, 1, 1);
    GetTime_tToUsertime(0, &t);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 0);
    EXPECT_EQ(t.hour + t.minute + t.second, 0);

    // Fields come straight from the count, whatever the PC's zone.
    ZoneGuard zone(kCentralEurope);
    GetTime_tToUsertime(static_cast<std::int32_t>(Utc(2009, 12, 31, 23, 59, 58)), &t);
    EXPECT_EQ(t.year, 2009);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 30);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);

    UserTime untouched = Fields(2005, 5, 5, 5, 5, 5);
    UserTime copy = untouched;
    // A count of -1 must leave every byte of the target as it was, which memcmp against the
    // untouched copy confirms.
    GetTime_tToUsertime(-1, &copy);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
}

// For every zone and moment, local fields must convert to the same count Utc gives for those
// fields, and back to the same fields. The 2037 moment is the last second of a year still below
// 2^31 seconds, the top of the int32_t count.
TEST(TimeConversion, WallClockCountAndStandardOffsetInEveryZoneWinterAndSummer)
{
    // Dublin flags its winter time (GMT) as the daylight-saving one and its
    // summer time as standard; Sydney has its summer in January.
    struct Case {
        const char* tz;
        int standardHours;
    };
    const Case zones[] = {
        {"Europe/Dublin", 0},
        {"Europe/Berlin", 1},
        {"America/New_York", -5},
        {"Australia/Sydney", 10},
        {kCentralEurope, 1},
    };
    struct Moment {
        int y, mo, d, h, mi, s;
    };
    const Moment moments[] = {
        {2009, 1, 15, 12, 0, 0},
        {2009, 7, 1, 12, 0, 0},
        {2009, 12, 31, 23, 59, 59},
        {2037, 12, 31, 23, 59, 59},
    };
    for (const Case& c : zones) {
        ZoneGuard zone(c.tz);
        for (const Moment& m : moments) {
            const std::time_t when = Utc(m.y, m.mo, m.d, m.h, m.mi, m.s);
            // The offset is the same all year: no summer hour in it.
            const ZoneOffset z = ComputeZoneOffset(when);
            // Checked in both January and July: New York gives -18,000 seconds in each, and Sydney
            // 36,000 in its January summer.
            EXPECT_EQ(z.TotalSeconds(), c.standardHours * 3600) << c.tz << " " << m.y << "-" << m.mo;
            EXPECT_EQ(z.hours, c.standardHours) << c.tz;

            const UserTime fields = Fields(m.y, m.mo, m.d, m.h, m.mi, m.s);
            const std::int32_t r = GetUsertimeToTime_t(&fields);
            EXPECT_EQ(r, when) << c.tz << " " << m.y << "-" << m.mo;
            UserTime back;
            GetTime_tToUsertime(r, &back);
            EXPECT_EQ(std::memcmp(&back, &fields, sizeof back), 0) << c.tz << " " << m.y << "-" << m.mo;
        }
    }
    // The case that showed the fault: Dublin, 2009-01-15 12:00 local.
    ZoneGuard dublin("Europe/Dublin");
    const UserTime winterNoon = Fields(2009, 1, 15, 12, 0, 0);
    // 1,232,020,800 is 14,259 days after 1970-01-01 times 86,400, plus 43,200: noon UTC on that
    // day. Dublin's winter noon must therefore map to the same count as noon in UTC.
    EXPECT_EQ(GetUsertimeToTime_t(&winterNoon), 1232020800);
}

TEST(TimeConversion, MktimeMinusOneIsAValidTime)
{
    // 1970-01-01 00:59:59 at UTC+1 is one second before 1970 in UTC, which
    // mktime returns as -1 without failing.
    ZoneGuard zone("CET-1");
    const UserTime t = Fields(1970, 1, 1, 0, 59, 59);
    // 3599 is these fields read as UTC. At UTC+1 the local reading is 3599 - 3600 = -1, so a -1
    // from mktime must still count as a time. One second earlier is -2 locally and 3598 as fields.
    EXPECT_EQ(GetUsertimeToTime_t(&t), 3599);
    const UserTime before = Fields(1970, 1, 1, 0, 59, 58);
    EXPECT_EQ(GetUsertimeToTime_t(&before), 3598);
}

TEST(TimeConversion, SpringGapFollowsMktimeNormalisation)
{
    // 02:00-03:00 does not exist on 2009-03-29 in Central Europe: 02:30 is
    // read on the standard clock (01:30 UTC), which the summer clock shows
    // as 03:30.
    ZoneGuard zone(kCentralEurope);
    UserTime gap = Fields(2009, 3, 29, 2, 30, 0);
    // The expected count is 03:30 taken as UTC fields: the wall clock mktime settles on, not the
    // 02:30 that was asked for.
    EXPECT_EQ(GetUsertimeToTime_t(&gap), Utc(2009, 3, 29, 3, 30, 0));

    UserTime beyond = Fields(2200, 1, 1, 0, 0, 0);
    // Year 2200 is beyond a 32-bit signed count, so the conversion gives -1; a null pointer gives
    // the same.
    EXPECT_EQ(GetUsertimeToTime_t(&beyond), -1);
    EXPECT_EQ(GetUsertimeToTime_t(nullptr), -1);
}

TEST(TimeText, DateOrdersAndStyles)
{
    // Runs in the host's own zone, so these texts hold only if formatting a count does not depend
    // on the local zone.
    const std::uint32_t t = static_cast<std::uint32_t>(Utc(2009, 3, 4, 5, 6, 7));
    struct Case {
        int dateFormat;
        TimeTextStyle style;
        const char* text;
    };
    // Format 0 puts the year first, 1 is month-day-year, 2 is day-month-year, and an unknown
    // format such as 7 falls back to year first. The styles add a second blank before the time or
    // one blank in front.
    const Case cases[] = {
        {0, TimeTextStyle::OneBlank, "2009-03-04 05:06:07"},
        {1, TimeTextStyle::OneBlank, "03-04-2009 05:06:07"},
        {2, TimeTextStyle::OneBlank, "04-03-2009 05:06:07"},
        {0, TimeTextStyle::TwoBlanks, "2009-03-04  05:06:07"},
        {2, TimeTextStyle::TwoBlanks, "04-03-2009  05:06:07"},
        {0, TimeTextStyle::LeadingBlank, " 2009-03-04 05:06:07"},
        {1, TimeTextStyle::LeadingBlank, " 03-04-2009 05:06:07"},
        {7, TimeTextStyle::OneBlank, "2009-03-04 05:06:07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRecorderTime(t, c.dateFormat, c.style), c.text);
        // The count form and the field form must give identical text for the same moment.
        EXPECT_EQ(FormatUserTime(Fields(2009, 3, 4, 5, 6, 7), c.dateFormat, c.style), c.text);
    }
}
