// The records of the playback searches and the calendar arithmetic shared by
// the remote search pages, the backup pages and local playback: the 24-byte
// range record (play, download and interval requests, day segments, events),
// the 20-byte saved search the session keeps for a reopened window, the
// 376-byte year record of the month replies and the 8-byte day request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/WinTypes.h"

// The years the calendar and date pages can show; a PC clock outside them
// starts the pages at the nearest end.
constexpr int kFirstSearchYear = 2000;
constexpr int kLastSearchYear = 2037;
constexpr int kSearchYearCount = kLastSearchYear - kFirstSearchYear + 1;  // 38
int ClampSearchYear(int year);

bool IsLeapYear(int year);
// Days of month index 0-11 of `year` into *count; FALSE (and *count left
// alone) for an index outside 0-11.
BOOL GetDaysInMonth(int year, int month, int* count);
// Weekday of the month's first day (0 Sunday .. 6 Saturday) and its length.
// FALSE for a month outside 0-11 or a year below 1.
BOOL GetMonthStartAndLength(int year, int month, int* firstWeekday, int* length);

// A recorder time as the clock splitting routines take it: a word of
// 0x80000000 or more would be negative, which they leave unconverted, so it
// counts as the epoch.
std::int32_t RecorderTimeOrZero(DWORD time);

// Recording kind bits of range records and day segments.
constexpr BYTE kKindAlarm = 0x02;
constexpr BYTE kKindMotion = 0x04;
constexpr BYTE kKindAudio = 0x10;
constexpr BYTE kKindAll = 0x3F;

struct RangeRecord {
    static constexpr size_t kSize = 24;
    DWORD mask = 0;       // bit n = channel n+1
    BYTE kinds = 0;       // a kind bit mask, or an event's kind value
    BYTE wordA[4] = {};   // the recorder's own words, echoed byte for byte
    BYTE wordB[4] = {};
    DWORD start = 0;      // recorder times
    DWORD end = 0;
};
// Writes the big-endian wire form into out[0..23].
void EncodeRangeRecord(const RangeRecord& r, BYTE (&out)[RangeRecord::kSize]);
// Reads record `index` of a reply of `size` bytes; FALSE when it does not lie
// wholly inside (a ragged tail is never read).
BOOL DecodeRangeRecord(const BYTE* data, size_t size, size_t index, RangeRecord* out);
inline size_t RangeRecordCount(size_t size) { return size / RangeRecord::kSize; }

// What the session remembers of the search behind the last remote play.
enum class SavedKind : BYTE { DateTime = 0, Event = 1, Calendar = 2 };
struct SavedSearch {
    static constexpr size_t kSize = 20;
    BYTE saved = 0;
    BYTE fromLog = 0;
    BYTE kind = 0;        // SavedKind
    BYTE logKind = 0;     // 0 a log list page, 1 the event log page
    BYTE eventFilter = 0; // 0-2
    DWORD time = 0;       // recorder time of the play's start
    DWORD eventIndex = 0;
    DWORD mask = 0;
    // The start as a time to show: a negative (>= 0x80000000) time counts as 0.
    std::int32_t TimeOrZero() const { return RecorderTimeOrZero(time); }
};
// The record lives only in this process, so it is laid out in the byte
// order of the machine it runs on (little-endian here), fields at 0-4, 8,
// 12 and 16, bytes 5-7 zero.
void EncodeSavedSearch(const SavedSearch& s, BYTE (&out)[SavedSearch::kSize]);
BOOL DecodeSavedSearch(const BYTE* data, size_t size, SavedSearch* out);

// One year of the month reply: which days hold recordings.
struct YearRecord {
    static constexpr size_t kSize = 376;
    static constexpr size_t kDaysOffset = 4;
    static constexpr int kBlock = 31;
};
inline size_t YearRecordCount(size_t size) { return size / YearRecord::kSize; }
// The first whole record of `year` in a reply, or nullptr. Years outside
// 2000-2037 are never looked up, so such records are never shown.
const BYTE* FindYearRecord(const BYTE* data, size_t size, int year);
// Whether day `day` (0-30) of month `month` (0-11) is marked in a record.
bool YearRecordHasDay(const BYTE* record, int month, int day);
// The day's byte (0 when out of range or without a record).
BYTE YearRecordDay(const BYTE* record, int month, int day);

struct DayRequest {
    static constexpr size_t kSize = 8;
    int year = 0;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
};
void EncodeDayRequest(const DayRequest& r, BYTE (&out)[DayRequest::kSize]);

// Request codes of the day request: the playback calendar and the backup one.
constexpr int kPlayInfoDayReq = 263;
constexpr int kTransInfoDayReq = 291;
