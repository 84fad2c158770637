#include "ui/TimeConv.h"

#include <algorithm>
#include <climits>

#include "platform/sys/Trace.h"

namespace {

// The offset from UTC in force at `t`.
long OffsetAt(std::time_t t)
{
    std::tm l {};
    localtime_r(&t, &l);
    return l.tm_gmtoff;
}

} // namespace

ZoneOffset ComputeZoneOffset(std::time_t now)
{
    // Summer time always puts the clock forward, so the standard offset is
    // the smaller of the offsets in force in mid-winter and mid-summer of
    // this year (January and July, for either hemisphere). The zone's own
    // daylight-saving flag is not trusted for this: some zones flag their
    // winter time as the daylight-saving one (Dublin's GMT in January).
    std::tm g {};
    gmtime_r(&now, &g);
    std::tm jan {};
    jan.tm_year = g.tm_year;
    jan.tm_mon = 0;
    jan.tm_mday = 15;
    jan.tm_hour = 12;
    std::tm jul = jan;
    jul.tm_mon = 6;
    const long d = std::min(OffsetAt(timegm(&jan)), OffsetAt(timegm(&jul)));
    ZoneOffset z;
    z.hours = static_cast<std::int32_t>(d / 3600);
    z.minutes = static_cast<std::int32_t>((d % 3600) / 60);
    z.seconds = static_cast<std::int32_t>((d % 3600) % 60);
    return z;
}

ZoneOffset ComputeZoneOffset()
{
    return ComputeZoneOffset(std::time(nullptr));
}

void GetTime_tToUsertime(std::int32_t time, UserTime* out)
{
    if (time < 0) {
        TRACE("Error...GetTime_tToUsertime... time : %d\n", time);
        return;
    }
    if (!out)
        return;
    std::time_t t = time;
    std::tm g {};
    gmtime_r(&t, &g);
    out->year = g.tm_year + 1900;
    out->month = g.tm_mon;
    out->day = g.tm_mday - 1;
    out->hour = g.tm_hour;
    out->minute = g.tm_min;
    out->second = g.tm_sec;
}

std::int32_t GetUsertimeToTime_t(const UserTime* in)
{
    if (!in)
        return -1;
    std::tm l {};
    l.tm_year = in->year - 1900;
    l.tm_mon = in->month;
    l.tm_mday = in->day + 1;
    l.tm_hour = in->hour;
    l.tm_min = in->minute;
    l.tm_sec = in->second;
    l.tm_isdst = -1;
    // -1 is also a valid answer (the last second before 1970 in UTC); mktime
    // fills in the weekday only when it succeeds.
    l.tm_wday = -1;
    const std::time_t t = std::mktime(&l);
    if (t == static_cast<std::time_t>(-1) && l.tm_wday == -1)
        return -1;
    // The wall clock at t counted as UTC seconds: t plus the offset in force
    // at t, which is the standard offset plus the summer hour when there is
    // one. This stays the inverse of the gmtime split in every zone.
    const long long result = static_cast<long long>(t) + OffsetAt(t);
    if (result < 0 || result > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(result);
}

namespace {

CString Format(int year, int month1, int day1, int hour, int minute, int second, int dateFormat,
               TimeTextStyle style)
{
    const char* lead = style == TimeTextStyle::LeadingBlank ? " " : "";
    const char* gap = style == TimeTextStyle::TwoBlanks ? "  " : " ";
    CString s;
    switch (dateFormat) {
    case 1:
        s.Format("%s%02d-%02d-%04d%s%02d:%02d:%02d", lead, month1, day1, year, gap, hour, minute, second);
        break;
    case 2:
        s.Format("%s%02d-%02d-%04d%s%02d:%02d:%02d", lead, day1, month1, year, gap, hour, minute, second);
        break;
    default:
        s.Format("%s%04d-%02d-%02d%s%02d:%02d:%02d", lead, year, month1, day1, gap, hour, minute, second);
        break;
    }
    return s;
}

} // namespace

CString FormatUserTime(const UserTime& t, int dateFormat, TimeTextStyle style)
{
    return Format(t.year, t.month + 1, t.day + 1, t.hour, t.minute, t.second, dateFormat, style);
}

CString FormatRecorderTime(std::uint32_t time, int dateFormat, TimeTextStyle style)
{
    std::time_t t = time;
    std::tm g {};
    gmtime_r(&t, &g);
    return Format(g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, dateFormat, style);
}
