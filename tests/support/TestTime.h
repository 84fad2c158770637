// Calendar fields (month 1-12) as the time values the tests compare.
#pragma once

#include <ctime>

namespace rztest {

inline std::tm TmFields(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

// The fields read as UTC, the way the recorder's clock is kept.
inline std::time_t UtcTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t = TmFields(y, mo, d, h, mi, s);
    return timegm(&t);
}

// The fields read in the local time zone, summer time decided by the date.
inline std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t = TmFields(y, mo, d, h, mi, s);
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace rztest
