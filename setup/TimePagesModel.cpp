/*
 * Holds the widget-free logic of the daylight-saving and time server pages. The calendar helpers
 * feed DstPageModel, which reads and writes the rule's bytes through m_image and keeps each edge's
 * by-week and by-date forms in step for m_nYear. ReadDstRule, DstInForce and CityTime reuse the
 * same helpers to turn a stored rule into a city's wall clock. The time query parses and resolves
 * server entries, asks the first that resolves, and reads a 4-byte RFC 868 reply against a
 * steady-clock deadline, checking a cancel flag between short waits.
 */
#include "setup/TimePagesModel.h"

#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/net/Socket.h"
#include "platform/sys/Registry.h"

using namespace setupdb;

namespace timepages {

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// C++ % keeps the sign of the dividend, so -3 % 7 is -3; adding 7 maps it to 4 and keeps every
// result in 0-6.
int Mod7(long long v)
{
    const long long r = v % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

// 365 is 1 mod 7, so each year moves the weekday by one plus the leap days before it; the -364
// makes year 1 give 1 (Monday). Check: 2024 gives n = 738886, which is 1 mod 7, a Monday.
int WeekdayOfJan1(int y)
{
    const long long Y = y;
    const long long n = 365 * Y + (Y - 1) / 4 - (Y - 1) / 100 + (Y - 1) / 400 - 364;
    return Mod7(n);
}

} // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Only February of a leap year differs from the table; an out-of-range month gives 0, which
// callers treat as invalid.
int DaysInMonth(int y, int m)
{
    if (m < 0 || m > 11)
        return 0;
    return m == 1 && IsLeapYear(y) ? 29 : kMonthDays[m];
}

// Adds the lengths of the months before m to the weekday of 1 January. For March 2024: 1 + 31 + 29
// = 61, and 61 mod 7 = 5, a Friday.
int WeekdayOfFirst(int y, int m)
{
    long long n = WeekdayOfJan1(y);
    for (int k = 0; k < m && k < 12; ++k)
        n += DaysInMonth(y, k);
    return Mod7(n);
}

// Weeks 0-3 count from the first matching weekday. Week 4 counts back from the month's last day,
// so it is always the last such weekday even in a month with only four. For March 2024 (f = 5),
// Sunday gives 7 + 2 + 1 = 10 in week 1, and 31 in week 4.
int WeekToDay(int y, int m, int w, int d)
{
    if (m < 0 || m > 11 || w < 0 || w > 4 || d < 0 || d > 6)
        return 0;
    const int f = WeekdayOfFirst(y, m);
    if (w < 4)
        return 7 * w + Mod7(d - f) + 1;
    const int last = DaysInMonth(y, m);
    const int g = Mod7(f + last - 1);
    return last - Mod7(g - d);
}

// The reverse of WeekToDay. A fourth occurrence that is also the month's last is stored as week 4,
// so WeekToDay on the result gives the same day. In a 31-day month, index 23 stays week 3 but
// index 24 becomes week 4.
WeekAndDay DayToWeek(int y, int m, int i)
{
    WeekAndDay r;
    const int last = DaysInMonth(y, m);
    if (last == 0)
        return r;
    i = std::clamp(i, 0, last - 1);
    r.week = std::min(i / 7, 4);
    r.weekday = Mod7(i % 7 + WeekdayOfFirst(y, m));
    if (r.week == 3 && i + 7 >= last)
        r.week = 4;
    return r;
}

// ---------------------------------------------------------------------------

DstRule ReadDstRule(const SetupImage& image)
{
    DstRule r;
    r.rule = image.Get(dst_rule);
    r.mode = image.Get(dst_mode);
    for (u32 k = 0; k < 6; ++k) {
        r.start[k] = image.Get(dst_start, k);
        r.end[k] = image.Get(dst_end, k);
    }
    r.offset[0] = image.Get(dst_offset, 0);
    r.offset[1] = image.Get(dst_offset, 1);
    return r;
}

// A null text function still fills every table to full length (30, 12, 5, 7) with empty strings,
// so index-based lookups keep their positions.
DstTexts LoadDstTexts(std::string (*text)(void* cookie, UINT id), void* cookie)
{
    auto t = [&](UINT id) { return text ? text(cookie, id) : std::string(); };
    DstTexts out;
    out.rules.push_back(t(5340));
    for (UINT k = 1; k < 30; ++k)
        out.rules.push_back(t(5249 + k));
    for (UINT k = 0; k < 12; ++k)
        out.months.push_back(t(5290 + k));
    for (UINT k = 0; k < 5; ++k)
        out.weeks.push_back(t(5305 + k));
    for (UINT k = 0; k < 7; ++k)
        out.weekdays.push_back(t(5313 + k));
    return out;
}

DstPageModel::DstPageModel(SetupImage image, int year, DstTexts texts)
    : m_image(image), m_nYear(year), m_texts(std::move(texts))
{
}

// Rule 1 is the manual rule; 0 is off and 2 upwards are the preset rules that DstInForce looks up
// in the session table.
bool DstPageModel::Manual() const { return m_image.Get(dst_rule) == 1; }
bool DstPageModel::ByWeek() const { return m_image.Get(dst_mode) == 0; }

std::string DstPageModel::Table(const std::vector<std::string>& t, unsigned v) const
{
    // A stored byte past the table gives an empty label, which Items takes as a sign to keep the
    // chooser shut.
    return v < t.size() ? t[v] : std::string();
}

// The stored day index belongs to whatever year last wrote it, so opening in manual mode rebuilds
// the other form for m_nYear.
void DstPageModel::Open()
{
    if (!Manual())
        return;
    ChooseMode(ByWeek());
}

// Writes the mode first, then derives the other form for both edges. By week this rewrites the day
// index; by date it rewrites week and weekday.
void DstPageModel::ChooseMode(bool byWeek)
{
    m_image.Set(dst_mode, byWeek ? 0 : 1);
    for (bool start : {true, false}) {
        if (byWeek)
            RecomputeFromWeek(start);
        else
            RecomputeFromDate(start);
    }
}

// A week, weekday or month out of range makes WeekToDay return 0, and the stored day is then left
// as it was.
void DstPageModel::RecomputeFromWeek(bool start)
{
    const auto& f = start ? dst_start : dst_end;
    const int day = WeekToDay(m_nYear, m_image.Get(f, kMonth), m_image.Get(f, kWeek), m_image.Get(f, kWeekday));
    if (day > 0)
        m_image.Set(f, static_cast<u8>(day - 1), kDay);
}

// Day index 30 is the 31st. DayToWeek clamps a day past the month's end, for example the 31st of
// April, to the last day before it converts.
void DstPageModel::RecomputeFromDate(bool start)
{
    const auto& f = start ? dst_start : dst_end;
    const int month = m_image.Get(f, kMonth);
    const int day = m_image.Get(f, kDay);
    if (month > 11 || day > 30)
        return;
    const WeekAndDay w = DayToWeek(m_nYear, month, day);
    m_image.Set(f, static_cast<u8>(w.week), kWeek);
    m_image.Set(f, static_cast<u8>(w.weekday), kWeekday);
}

std::array<std::string, 10> DstPageModel::Labels() const
{
    std::array<std::string, 10> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Label(i);
    return out;
}

// Index 0 is the rule; 1-4 are the start's month, week or day, weekday and time; 5-8 are the same
// for the end; 9 is the offset. For example, i = 6 gives (6 - 1) % 4 = 1, the end's week, or its
// day in the by-date form.
std::string DstPageModel::Label(size_t i) const
{
    if (i == 0)
        return Table(m_texts.rules, m_image.Get(dst_rule));
    if (i >= 10 || !Manual())
        return {};
    auto time = [](int h, int m) {
        char s[32];
        std::snprintf(s, sizeof s, "%02d : %02d", h, m);
        return std::string(s);
    };
    if (i == 9)
        return time(m_image.Get(dst_offset, 0), m_image.Get(dst_offset, 1));
    // 1-4 the start's month, week or day, weekday and time; 5-8 the end's.
    const auto& f = i < 5 ? dst_start : dst_end;
    const bool byWeek = ByWeek();
    switch ((i - 1) % 4) {
    case 0:
        return Table(m_texts.months, m_image.Get(f, kMonth));
    case 1: {
        if (byWeek)
            return Table(m_texts.weeks, m_image.Get(f, kWeek));
        // The stored day is an index, so 0 shows as "1"; anything above 30 shows nothing.
        const unsigned day = m_image.Get(f, kDay);
        return day <= 30 ? std::to_string(day + 1) : std::string();
    }
    case 2:
        return byWeek ? Table(m_texts.weekdays, m_image.Get(f, kWeekday)) : std::string();
    default:
        return time(m_image.Get(f, kHour), m_image.Get(f, kMinute));
    }
}

// The code matches its label index, so an empty label keeps the chooser shut. Code 4 is excluded
// because that row is the start time.
std::vector<std::string> DstPageModel::Items(int code) const
{
    if (code < 0 || code > 7 || code == 4)
        return {};
    // Label of the code: 795 for 0, 796-798 for 1-3, 800-802 for 5-7.
    if (Label(static_cast<size_t>(code)).empty())
        return {};
    if (code == 0) {
        std::vector<std::string> items;
        // The rule list ends at the first empty text, so rules without a text cannot be chosen.
        for (const std::string& r : m_texts.rules) {
            if (r.empty())
                break;
            items.push_back(r);
        }
        return items;
    }
    if (!Manual())
        return {};
    const int part = code < 4 ? code : code - 4;
    if (part == 1)
        return m_texts.months;
    if (part == 3)
        return ByWeek() ? m_texts.weekdays : std::vector<std::string>();
    // In the by-date form, part 2 lists the days of the edge's stored month for m_nYear: 1 to 29
    // for a leap-year February.
    if (ByWeek())
        return m_texts.weeks;
    const auto& f = code < 4 ? dst_start : dst_end;
    std::vector<std::string> days;
    const int n = DaysInMonth(m_nYear, m_image.Get(f, kMonth));
    for (int d = 1; d <= n; ++d)
        days.push_back(std::to_string(d));
    return days;
}

// Any code other than 8 or 9 gives the start's time.
std::array<int, 2> DstPageModel::TimeValues(int code) const
{
    if (code == 9)
        return {m_image.Get(dst_offset, 0), m_image.Get(dst_offset, 1)};
    const auto& f = code == 8 ? dst_end : dst_start;
    return {m_image.Get(f, kHour), m_image.Get(f, kMinute)};
}

// Checking k against Items rejects every choice whose chooser would stay shut, because that list
// is empty.
void DstPageModel::ChooseList(int code, int k)
{
    const std::vector<std::string> items = Items(code);
    if (k < 0 || static_cast<size_t>(k) >= items.size())
        return;
    m_bChanged = true;
    if (code == 0) {
        m_image.Set(dst_rule, static_cast<u8>(k));
        // Switching to the manual rule brings both forms in line for m_nYear before the rows are
        // shown.
        if (k == 1)
            ChooseMode(ByWeek());
        return;
    }
    const bool start = code < 4;
    const auto& f = start ? dst_start : dst_end;
    const int part = start ? code : code - 4;
    const bool byWeek = ByWeek();
    if (part == 1) {
        m_image.Set(f, static_cast<u8>(k), kMonth);
        const int last = DaysInMonth(m_nYear, k);
        // With a date already chosen, a shorter month pulls the day index back to its last day.
        // Index 30 moved to February 2023 becomes 27, the 28th.
        if (!byWeek && m_image.Get(f, kDay) > last - 1)
            m_image.Set(f, static_cast<u8>(last - 1), kDay);
    } else if (part == 2) {
        m_image.Set(f, static_cast<u8>(k), byWeek ? kWeek : kDay);
    } else {
        m_image.Set(f, static_cast<u8>(k), kWeekday);
    }
    // The form the user edits is the source; the other form is always derived from it after the
    // write.
    if (byWeek)
        RecomputeFromWeek(start);
    else if (part != 3)
        RecomputeFromDate(start);
}

void DstPageModel::ChooseTime(int code, int h, int m)
{
    if (code != 4 && code != 8 && code != 9)
        return;
    m_bChanged = true;
    // Out-of-range hours and minutes are clamped rather than rejected, so the bytes written always
    // hold a valid time.
    const u8 hh = static_cast<u8>(std::clamp(h, 0, 23)), mm = static_cast<u8>(std::clamp(m, 0, 59));
    if (code == 9) {
        m_image.Set(dst_offset, hh, 0);
        m_image.Set(dst_offset, mm, 1);
        return;
    }
    const auto& f = code == 4 ? dst_start : dst_end;
    m_image.Set(f, hh, kHour);
    m_image.Set(f, mm, kMinute);
}

// dst_changed is only raised for the manual rule; changes made while it was off or preset leave no
// mark.
void DstPageModel::Leave()
{
    if (Manual() && m_bChanged)
        m_image.Set(dst_changed, 1);
}

// ---------------------------------------------------------------------------

int ZoneOffsetSeconds(int zone)
{
    // Zones 13-22 stand for -11 to -2 hours; 23 is +9:30, which is 34200 seconds.
    if (zone >= 0 && zone <= 12)
        return zone * 3600;
    if (zone >= 13 && zone <= 22)
        return (zone - 24) * 3600;
    if (zone == 23)
        return 34200;
    return 0;
}

// Counts years from March, so the leap day falls at the end of the counted year. This is why y
// drops by one for January and February. Each 400-year era is 146097 days, so any year works
// without a loop.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Civil CivilFromSeconds(int64_t t)
{
    // Integer division truncates toward zero, so negative times are moved to the previous day. For
    // example, t = -1 becomes 1969-12-31 23:59:59.
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

namespace {

struct RuleEdge {
    int month = 0; // 0-11
    int day = 0;   // 1-31 (a day past the month's end runs on into the next)
    int hour = 0;
    int minute = 0;
};

int64_t EdgeTime(int64_t year, const RuleEdge& e)
{
    return DaysFromCivil(year, static_cast<unsigned>(e.month + 1), static_cast<unsigned>(e.day)) * 86400 +
           e.hour * 3600 + e.minute * 60;
}

// Gives false for any byte out of range, and the caller then treats daylight saving as not in
// force.
bool ManualEdge(const std::array<BYTE, 6>& f, BYTE mode, int year, RuleEdge* e)
{
    if (f[kMonth] > 11 || f[kHour] > 23 || f[kMinute] > 59)
        return false;
    e->month = f[kMonth];
    if (mode == 0) {
        // The stored day belongs to the year the page last ran: by week the
        // day is worked out for this year.
        e->day = WeekToDay(year, f[kMonth], f[kWeek], f[kWeekday]);
        if (e->day == 0)
            return false;
    } else {
        if (f[kDay] > 30)
            return false;
        e->day = f[kDay] + 1;
    }
    e->hour = f[kHour];
    e->minute = f[kMinute];
    return true;
}

bool PresetEdge(const BYTE* r, int year, RuleEdge* e)
{
    // A preset record holds each edge as month, week, weekday, hour and minute. Each byte is
    // range-checked, and a day of 0 from WeekToDay also fails.
    if (r[0] > 11 || r[1] > 4 || r[2] > 6 || r[3] > 23 || r[4] > 59)
        return false;
    e->month = r[0];
    e->day = WeekToDay(year, r[0], r[1], r[2]);
    e->hour = r[3];
    e->minute = r[4];
    return e->day > 0;
}

} // namespace

bool DstInForce(int64_t local, const DstRule& rule, std::span<const BYTE> dstTable)
{
    if (rule.rule == 0)
        return false;
    const Civil c = CivilFromSeconds(local);
    // The year is bounded so that it fits the int that the calendar helpers take.
    if (c.year < 1 || c.year > 1000000)
        return false;
    const int year = static_cast<int>(c.year);
    RuleEdge s, e;
    if (rule.rule == 1) {
        if (!ManualEdge(rule.start, rule.mode, year, &s) || !ManualEdge(rule.end, rule.mode, year, &e))
            return false;
    } else {
        // Preset rules start at 2, and record k starts at byte 4 + 12k. Rule 3 reads bytes 16-27,
        // so a shorter or empty table (no session) means not in force.
        const size_t k = static_cast<size_t>(rule.rule) - 2;
        const size_t at = 4 + 12 * k;
        if (k >= 100 || dstTable.size() < at + 12)
            return false;
        if (!PresetEdge(dstTable.data() + at, year, &s) || !PresetEdge(dstTable.data() + at + 5, year, &e))
            return false;
    }
    const int64_t start = EdgeTime(year, s), end = EdgeTime(year, e);
    // When the start month comes after the end month, the period spans the new year and is in
    // force outside the start–end gap. Equal months use the first branch.
    if (s.month <= e.month)
        return start <= local && local < end;
    return local < end || local >= start;
}

// The zone offset is applied first, so the rule's edges are compared with local wall-clock time,
// not UTC.
int64_t CityTime(int64_t utc, int zone, const DstRule& rule, std::span<const BYTE> dstTable)
{
    const int64_t t = utc + ZoneOffsetSeconds(zone);
    if (DstInForce(t, rule, dstTable))
        return t + rule.offset[0] * 3600 + rule.offset[1] * 60;
    return t;
}

// For example, t = 0 in format 0 gives "1970-01-01  00:00:00"; formats 1 and 2 swap month and day
// in front of the year.
std::string FormatClock(int64_t t, int dateFormat)
{
    const Civil c = CivilFromSeconds(t);
    const long long y = static_cast<long long>(c.year);
    char s[256];
    if (dateFormat == 1)
        std::snprintf(s, sizeof s, "%02d-%02d-%04lld  %02d:%02d:%02d", c.month, c.day, y, c.hour, c.minute, c.second);
    else if (dateFormat == 2)
        std::snprintf(s, sizeof s, "%02d-%02d-%04lld  %02d:%02d:%02d", c.day, c.month, y, c.hour, c.minute, c.second);
    else
        std::snprintf(s, sizeof s, "%04lld-%02d-%02d  %02d:%02d:%02d", y, c.month, c.day, c.hour, c.minute, c.second);
    return s;
}

// ---------------------------------------------------------------------------

NtpTexts LoadNtpTexts(std::string (*text)(void* cookie, UINT id), void* cookie, bool newLayout, bool sntp)
{
    auto t = [&](UINT id) { return text ? text(cookie, id) : std::string(); };
    NtpTexts out;
    // Entry 0 takes a different text in the new layout; cities 1-24 follow it.
    out.cities.push_back(t(newLayout ? 5243 : 5340));
    for (UINT c = 1; c <= 24; ++c)
        out.cities.push_back(t(5779 + c));
    out.modes = {t(5340), t(sntp ? 6317 : 5344)};
    if (sntp)
        out.modes.push_back("SNTP");
    out.kinds = {t(5495), t(5496), t(5497)};
    return out;
}

std::vector<std::string> NtpItems(const NtpTexts& t, int code, bool sntp, BYTE mode)
{
    switch (code) {
    // Only the first 24 entries are offered: entry 0 and cities 1-23.
    case 0: return std::vector<std::string>(t.cities.begin(), t.cities.begin() + std::min<size_t>(24, t.cities.size()));
    case 1: return t.modes;
    case 2:
        // In SNTP mode 2, the first kind is dropped from the list, so NtpKindForItem adds one to
        // map an item back to its kind.
        if (!sntp || mode == 1)
            return t.kinds;
        if (mode == 2)
            return std::vector<std::string>(t.kinds.begin() + 1, t.kinds.end());
        return {};
    default: return {};
    }
}

int NtpKindForItem(bool sntp, BYTE mode, int k)
{
    if (k < 0)
        return -1;
    // Item k stores kind k when all three kinds are listed; in SNTP mode 2 item 0 stores kind 1;
    // any other mode stores nothing.
    if (!sntp || mode == 1)
        return k <= 2 ? k : -1;
    if (mode == 2)
        return k <= 1 ? k + 1 : -1;
    return -1;
}

void StoreHostName(SetupImage& image, const std::string& latin1)
{
    // No tail of a longer name may stay behind the terminator.
    image.SetText(ntp_server_name, std::string(ntp_server_name.bytes - 1, '\0'));
    image.SetText(ntp_server_name, latin1);
}

// ---------------------------------------------------------------------------

bool TimeFromReply(std::span<const BYTE> reply, int64_t* time)
{
    if (reply.size() < 4)
        return false;
    // Reads the four bytes big-endian. A reply of exactly 2208988800 gives 0, and a smaller one
    // wraps to a value near 2^32.
    const uint32_t v = (uint32_t(reply[0]) << 24) | (uint32_t(reply[1]) << 16) | (uint32_t(reply[2]) << 8) | reply[3];
    // Seconds from 1900 to 1970; the difference wraps as the 32-bit count does.
    *time = static_cast<int64_t>(static_cast<uint32_t>(v - 2208988800u));
    return true;
}

bool ParseServer(const std::string& entry, std::string* host, WORD* port)
{
    // Splits at the last colon, so "a:b:123" names host "a:b". An entry with no colon gets the
    // service port.
    const size_t colon = entry.rfind(':');
    std::string h = entry;
    WORD p = TimeServicePort();
    if (colon != std::string::npos) {
        const std::string digits = entry.substr(colon + 1);
        // A trailing colon with no digits, a non-digit character or more than five digits fails.
        // Port 0 fails on the range check.
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return false;
        const long v = std::strtol(digits.c_str(), nullptr, 10);
        if (v < 1 || v > 65535)
            return false;
        p = static_cast<WORD>(v);
        h = entry.substr(0, colon);
    }
    if (h.empty())
        return false;
    *host = h;
    *port = p;
    return true;
}

WORD TimeServicePort()
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // The two-result getservbyname_r returns the port in network byte order. A failed lookup falls
    // back to 37.
    if (getservbyname_r("time", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(static_cast<uint16_t>(found->s_port));
    return 37;
}

namespace {

using Clock = std::chrono::steady_clock;

DWORD MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

TimeResult AskOne(const sockaddr_in& address, const TimeQueryLimits& limits, const std::atomic<bool>* cancel)
{
    TimeResult r;
    // One deadline covers both the connect and the read, so totalMs bounds the whole exchange for
    // the server.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.totalMs);
    const SOCKET s = CreateTcpSocket();
    if (s == INVALID_SOCKET) {
        r.status = TimeStatus::NoSocket;
        return r;
    }
    if (ConnectSocket(s, address, std::min(limits.connectMs, MsLeft(deadline))) != 0) {
        closesocket(s);
        r.status = TimeStatus::NoConnection;
        return r;
    }
    // Nothing is sent; the server answers four bytes and closes. They may come
    // in more than one piece.
    BYTE reply[4];
    int got = 0;
    while (got < 4 && !Cancelled(cancel)) {
        const DWORD left = MsLeft(deadline);
        if (left == 0)
            break;
        DWORD events = 0;
        // Waits of at most 50 ms let the loop see a cancel or the deadline soon after it happens.
        const DWORD w = WaitSocketEvents(s, std::min<DWORD>(left, 50), &events);
        if (w == WAIT_TIMEOUT)
            continue;
        if (w != WAIT_OBJECT_0)
            break;
        if (events & FD_READ) {
            const int n = SocketRecvNoWait(s, reply + got, 4 - got);
            if (n > 0) {
                got += n;
                continue;
            }
            // A return of 0 means the peer closed before sending four bytes; a would-block error
            // only means waiting again.
            if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
                break;
        } else if (events & FD_CLOSE) {
            break;
        }
    }
    closesocket(s);
    if (got == 4 && TimeFromReply(std::span<const BYTE>(reply, 4), &r.time)) {
        r.status = TimeStatus::Ok;
        return r;
    }
    // Cancellation, timeout and an early close all end here, because each one leaves fewer than
    // four bytes.
    r.status = TimeStatus::ShortReply;
    return r;
}

} // namespace

TimeResult QueryTimeServers(const std::vector<std::string>& servers, const TimeQueryLimits& limits,
                            const std::atomic<bool>* cancel)
{
    TimeResult r;
    bool any = false;
    for (const std::string& entry : servers) {
        // Once cancelled, every remaining entry is skipped. If this happens before any entry is
        // tried, the result is NoServer.
        if (entry.empty() || Cancelled(cancel))
            continue;
        any = true;
        std::string host;
        WORD port = 0;
        sockaddr_in address{};
        // The first server whose name resolves is the one asked.
        if (!ParseServer(entry, &host, &port) || !ResolveHostIPv4(host.c_str(), port, &address))
            continue;
        // Whatever this server returns is final; the next entry is not tried after a failed
        // connection or a short reply.
        return AskOne(address, limits, cancel);
    }
    r.status = any ? TimeStatus::NoHost : TimeStatus::NoServer;
    return r;
}

std::vector<std::string> ConfiguredTimeServers()
{
    // Always returns two entries, left empty when the key or value is missing or is not a string.
    std::vector<std::string> out(2);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vondrel\\RZ7300M\\TimeServer", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    const char* names[2] = {"Server1", "Server2"};
    for (int i = 0; i < 2; ++i) {
        char value[256] = {};
        // One byte is kept back, so the zeroed buffer stays terminated even if the stored value
        // fills it.
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        if (RegQueryValueEx(key, names[i], nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            out[static_cast<size_t>(i)] = std::string(value, strnlen(value, sizeof value));
    }
    RegCloseKey(key);
    return out;
}

} // namespace timepages
