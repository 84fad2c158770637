// The widget-free side of the daylight-saving and time server pages: the
// calendar arithmetic, what each page shows for the stored bytes, what each
// answer writes, the city clock and the RFC 868 time query. The pages, the
// table tests and the fuzz target all run this code.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "setup/SetupImage.h"

namespace timepages {

// ---- calendar (months 0-11, weekdays 0-6 with 0 Sunday) ---------------------

// Gregorian: every fourth year, but not the centuries unless by 400.
bool IsLeapYear(int y);
// 28-31; 0 for a month outside 0-11.
int DaysInMonth(int y, int m);
// Weekday of the first of month m of year y.
int WeekdayOfFirst(int y, int m);
// The day of month (1-31) of weekday d in week w (0-3, 4 the last) of month
// m; 0 for arguments out of range.
int WeekToDay(int y, int m, int w, int d);
struct WeekAndDay {
    int week = 0;
    int weekday = 0;
};
// The week (0-3, 4 the last) and weekday of day index i (day - 1) of month m.
// A day index beyond the month counts as the month's last day.
WeekAndDay DayToWeek(int y, int m, int i);

// ---- the daylight-saving rule ----------------------------------------------

// dst_start / dst_end: month, week, weekday, day index, hour, minute.
enum DstPart { kMonth = 0, kWeek = 1, kWeekday = 2, kDay = 3, kHour = 4, kMinute = 5 };

struct DstRule {
    BYTE rule = 0;
    BYTE mode = 0;
    std::array<BYTE, 6> start{};
    std::array<BYTE, 6> end{};
    std::array<BYTE, 2> offset{};
};
DstRule ReadDstRule(const setupdb::SetupImage& image);

// The item tables of the daylight-saving page, by text number.
struct DstTexts {
    std::vector<std::string> rules;    // 30: Off, then the 29 rules
    std::vector<std::string> months;   // 12
    std::vector<std::string> weeks;    // 5
    std::vector<std::string> weekdays; // 7
};
DstTexts LoadDstTexts(std::string (*text)(void* cookie, UINT id), void* cookie);

// The page's logic over the image. Every answer and every recomputation
// writes through the image's bounded accessors; values out of range give
// empty labels and are not used to recompute the other form.
class DstPageModel {
public:
    DstPageModel(setupdb::SetupImage image, int year, DstTexts texts);

    // Opening: in the manual rule, the other form of the stored rule is
    // written again for `year`.
    void Open();

    // Labels 795-804 (index 0 = 795). Empty where the stored value is outside
    // its table.
    std::array<std::string, 10> Labels() const;
    bool Manual() const;      // rows below the rule are shown
    bool ByWeek() const;      // the by-week form (else by date)

    // The items of a chooser code (0-3, 5-7); empty when the chooser stays
    // shut (its label is empty or the code is unknown).
    std::vector<std::string> Items(int code) const;
    // The time chooser's start values (codes 4, 8, 9).
    std::array<int, 2> TimeValues(int code) const;

    void ChooseList(int code, int k);
    void ChooseTime(int code, int h, int m);
    void ChooseMode(bool byWeek);

    // The leave hook: dst_changed is set when the rule is manual and a choice
    // was made.
    void Leave();
    bool Changed() const { return m_bChanged; }

private:
    void RecomputeFromWeek(bool start);
    void RecomputeFromDate(bool start);
    std::string Table(const std::vector<std::string>& t, unsigned v) const;
    // Label `i` of Labels(); empty past them.
    std::string Label(size_t i) const;

    setupdb::SetupImage m_image;
    int m_nYear;
    DstTexts m_texts;
    bool m_bChanged = false;
};

// ---- the city clock --------------------------------------------------------

// Seconds east of UTC of zone z (city - 1): 0-12 +z h, 13-22 -11..-2 h,
// 23 +9:30; any other zone 0.
int ZoneOffsetSeconds(int zone);

// Days since 1970-01-01 of a civil date (month 1-12), any year.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
struct Civil {
    int64_t year;
    int month; // 1-12
    int day;
    int hour, minute, second;
};
Civil CivilFromSeconds(int64_t t);

// The recorder's daylight-saving table as kept by the session: a word, then
// 100 records of 12 bytes; empty when there is none (no session).
inline constexpr size_t kDstTableSize = 1204;

// The city's wall-clock time for UTC time `utc` and zone z, with the rule of
// the image applied where it is in force. `dstTable` is the session's copy
// (empty: no session, a preset rule is then never in force).
int64_t CityTime(int64_t utc, int zone, const DstRule& rule, std::span<const BYTE> dstTable);
// Whether the rule is in force at wall-clock time `local` (seconds of the
// city's calendar, as if UTC).
bool DstInForce(int64_t local, const DstRule& rule, std::span<const BYTE> dstTable);

// "%02d-%02d-%04d  %02d:%02d:%02d" month first (1), day first (2), else
// "%04d-%02d-%02d  ...".
std::string FormatClock(int64_t t, int dateFormat);

// ---- the time server page --------------------------------------------------

struct NtpTexts {
    std::vector<std::string> cities; // 25: entry 0 and cities 1-24
    std::vector<std::string> modes;  // 2 before 3.5, 3 from it
    std::vector<std::string> kinds;  // 3
};
NtpTexts LoadNtpTexts(std::string (*text)(void* cookie, UINT id), void* cookie, bool newLayout, bool sntp);

// Items of the time server page's choosers: code 0 cities 0-23, 1 modes,
// 2 kinds (by version and mode).
std::vector<std::string> NtpItems(const NtpTexts& t, int code, bool sntp, BYTE mode);
// The kind stored for item k of the kind chooser; -1 stores nothing.
int NtpKindForItem(bool sntp, BYTE mode, int k);
// The host name write: the whole 32-byte field zero-filled, then at most 31
// bytes.
void StoreHostName(setupdb::SetupImage& image, const std::string& latin1);

// ---- the RFC 868 time query -----------------------------------------------

enum class TimeStatus { Ok, NoHost, NoSocket, NoConnection, ShortReply, NoServer };
struct TimeResult {
    TimeStatus status = TimeStatus::NoServer;
    int64_t time = 0; // seconds since 1970 UTC, 0 .. 2^32 - 1, when Ok
};

// The value of a 4-byte reply: big-endian seconds since 1900 less
// 2,208,988,800, modulo 2^32. FALSE for a reply of fewer than 4 bytes.
bool TimeFromReply(std::span<const BYTE> reply, int64_t* time);

// "host" or "host:port" (port 1-65535); FALSE for an empty or bad entry.
bool ParseServer(const std::string& entry, std::string* host, WORD* port);
// The "time" service's TCP port, else 37.
WORD TimeServicePort();

struct TimeQueryLimits {
    DWORD connectMs = 3000;
    DWORD totalMs = 5000; // per server
};
// Asks the servers in turn (an empty entry is skipped). Blocking: run on a
// worker. `cancel` ends the waits early.
TimeResult QueryTimeServers(const std::vector<std::string>& servers, const TimeQueryLimits& limits,
                            const std::atomic<bool>* cancel = nullptr);

// The two servers of the local settings (TimeServer\Server1, Server2).
std::vector<std::string> ConfiguredTimeServers();

} // namespace timepages
