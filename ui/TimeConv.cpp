#include "ui/TimeConv.h"

#include <climits>

#include "platform/sys/Trace.h"

ZoneOffset ComputeZoneOffset(std::time_t now)
{
    std::tm g {};
    std::tm l {};
    gmtime_r(&now, &g);
    localtime_r(&now, &l);
    // gmtime leaves tm_isdst at 0, so mktime reads the UTC fields as local
    // standard time and the difference is the standard offset.
    g.tm_isdst = 0;
    std::time_t d = std::mktime(&l) - std::mktime(&g);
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

std::int32_t GetUsertimeToTime_t(const UserTime* in, const ZoneOffset& zone)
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
    std::time_t t = std::mktime(&l);
    if (t == static_cast<std::time_t>(-1))
        return -1;
    std::tm check {};
    localtime_r(&t, &check);
    long long result = static_cast<long long>(t) + zone.TotalSeconds() + (check.tm_isdst > 0 ? 3600 : 0);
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
