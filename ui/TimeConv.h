// Calendar fields and recorder times.
//
// A recorder time counts seconds since 1970-01-01 00:00 on the recorder's
// local wall clock, as if that clock were UTC: splitting it with gmtime gives
// the wall-clock fields, and no zone is applied when it is shown.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/sys/CString.h"

// Calendar fields: month 0-11, day 0-30 (day of the month minus one).
struct UserTime {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};
static_assert(sizeof(UserTime) == 24);

// The PC's standard offset from UTC, without daylight-saving time. All three
// parts carry the offset's sign (UTC-03:30 is -3 h, -30 min, 0 s).
struct ZoneOffset {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t TotalSeconds() const { return hours * 3600 + minutes * 60 + seconds; }
};

// Works out the standard offset of the local zone (TZ) in the year of
// `now`: the offset without the summer hour, the same all year (Dublin +0,
// Berlin +1, New York -5, Sydney +10).
ZoneOffset ComputeZoneOffset(std::time_t now);
// The same for the current time, as done once at start-up.
ZoneOffset ComputeZoneOffset();

// Splits a recorder time into calendar fields. A negative time is not
// converted: a trace line is written and *out keeps its contents.
void GetTime_tToUsertime(std::int32_t time, UserTime* out);

// Turns local wall-clock fields into the recorder time with the same
// wall-clock fields: mktime (daylight saving decided by the zone's rules,
// a time in the spring gap normalised as mktime does), plus the offset from
// UTC in force at that moment. Fields that mktime cannot represent, or a
// result outside 0..INT32_MAX, give -1.
std::int32_t GetUsertimeToTime_t(const UserTime* in);

// Date order (the DateFormat setting): 0 year-month-day, 1 month-day-year,
// 2 day-month-year; any other value shows year-month-day.
enum class TimeTextStyle {
    OneBlank,      // "2009-03-04 05:06:07"
    TwoBlanks,     // "2009-03-04  05:06:07"
    LeadingBlank,  // " 2009-03-04 05:06:07"
};

// Shows calendar fields (month 0-11, day 0-30) in the date order.
CString FormatUserTime(const UserTime& t, int dateFormat, TimeTextStyle style = TimeTextStyle::OneBlank);
// Shows a recorder time (gmtime of it) in the date order.
CString FormatRecorderTime(std::uint32_t time, int dateFormat, TimeTextStyle style = TimeTextStyle::OneBlank);
