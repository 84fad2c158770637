/*
 * Date helpers and byte codecs for the playback search. They cover weekday and month-length
 * arithmetic for the calendar, the 24-byte range record and the 8-byte day request in big-endian,
 * the 20-byte saved search in little-endian, and finding a year's record in the recorder's year
 * list. Every encoder zeroes its output first, so bytes no field covers go out as zero. The
 * static_asserts tie the size constants to these layouts.
 */
#include "search/PlaybackRecords.h"

#include <cstring>

#include "platform/sys/ByteOrder.h"

static_assert(RangeRecord::kSize == 24);
static_assert(SavedSearch::kSize == 20);
// A year record is a header of kDaysOffset bytes followed by twelve day blocks of kBlock bytes
// each.
static_assert(YearRecord::kSize == YearRecord::kDaysOffset + 12 * YearRecord::kBlock);
static_assert(DayRequest::kSize == 8);

int ClampSearchYear(int year)
{
    // Years outside the search range are pulled to the nearer end.
    if (year < kFirstSearchYear)
        return kFirstSearchYear;
    if (year > kLastSearchYear)
        return kLastSearchYear;
    return year;
}

bool IsLeapYear(int year)
{
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

BOOL GetDaysInMonth(int year, int month, int* count)
{
    // Fails on a null count or a month outside 0-11; month 1 is February.
    if (!count || month < 0 || month > 11)
        return FALSE;
    *count = (month == 1 && IsLeapYear(year)) ? 29 : kMonthDays[month];
    return TRUE;
}

BOOL GetMonthStartAndLength(int year, int month, int* firstWeekday, int* length)
{
    if (year < 1 || month < 0 || month > 11 || !firstWeekday || !length)
        return FALSE;
    // One more than the days from 1 January of year 1, so mod 7 is the
    // weekday of 1 January with Sunday 0.
    long long sum = 365LL * year + (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400 - 364;
    // Adding the lengths of the earlier months moves the count to this month's first day. For
    // 2000, January gives 730120 % 7 = 6 (Saturday), and March adds 31 + 29 to give 730180 % 7 = 3
    // (Wednesday).
    for (int m = 0; m < month; ++m) {
        int days = 0;
        GetDaysInMonth(year, m, &days);
        sum += days;
    }
    *firstWeekday = static_cast<int>(sum % 7);
    GetDaysInMonth(year, month, length);
    return TRUE;
}

std::int32_t RecorderTimeOrZero(DWORD time)
{
    // Times with the top bit set, such as 0xFFFFFFFF, read as 0 instead of as a negative time.
    return time >= 0x80000000u ? 0 : static_cast<std::int32_t>(time);
}

void EncodeRangeRecord(const RangeRecord& r, BYTE (&out)[RangeRecord::kSize])
{
    // Layout: mask in bytes 0-3, kinds in byte 4, bytes 5-7 zero, wordA and wordB copied raw at 8
    // and 12, start and end big-endian at 16 and 20.
    std::memset(out, 0, sizeof out);
    StoreBE32(out, r.mask);
    out[4] = r.kinds;
    std::memcpy(out + 8, r.wordA, 4);
    std::memcpy(out + 12, r.wordB, 4);
    StoreBE32(out + 16, r.start);
    StoreBE32(out + 20, r.end);
}

BOOL DecodeRangeRecord(const BYTE* data, size_t size, size_t index, RangeRecord* out)
{
    // Fails on null pointers or an index at or past RangeRecordCount(size); record n starts at
    // byte n x 24.
    if (!data || !out || index >= RangeRecordCount(size))
        return FALSE;
    const BYTE* p = data + index * RangeRecord::kSize;
    out->mask = LoadBE32(p);
    out->kinds = p[4];
    std::memcpy(out->wordA, p + 8, 4);
    std::memcpy(out->wordB, p + 12, 4);
    out->start = LoadBE32(p + 16);
    out->end = LoadBE32(p + 20);
    return TRUE;
}

void EncodeSavedSearch(const SavedSearch& s, BYTE (&out)[SavedSearch::kSize])
{
    // Flag bytes are 0-4 and bytes 5-7 stay zero. Then come time, eventIndex and mask,
    // little-endian at 8, 12 and 16, unlike the big-endian range record.
    std::memset(out, 0, sizeof out);
    out[0] = s.saved;
    out[1] = s.fromLog;
    out[2] = s.kind;
    out[3] = s.logKind;
    out[4] = s.eventFilter;
    StoreLE32(out + 8, s.time);
    StoreLE32(out + 12, s.eventIndex);
    StoreLE32(out + 16, s.mask);
}

BOOL DecodeSavedSearch(const BYTE* data, size_t size, SavedSearch* out)
{
    // A short buffer fails without touching out.
    if (!data || !out || size < SavedSearch::kSize)
        return FALSE;
    out->saved = data[0];
    out->fromLog = data[1];
    out->kind = data[2];
    out->logKind = data[3];
    out->eventFilter = data[4];
    out->time = LoadLE32(data + 8);
    out->eventIndex = LoadLE32(data + 12);
    out->mask = LoadLE32(data + 16);
    return TRUE;
}

const BYTE* FindYearRecord(const BYTE* data, size_t size, int year)
{
    if (!data || year < kFirstSearchYear || year > kLastSearchYear)
        return nullptr;
    const size_t count = YearRecordCount(size);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* rec = data + i * YearRecord::kSize;
        // The year is the record's first four bytes, big-endian; years outside the search range
        // were already refused above.
        if (LoadBE32(rec) == static_cast<DWORD>(year))
            return rec;  // of two records of one year the first counts
    }
    return nullptr;
}

BYTE YearRecordDay(const BYTE* record, int month, int day)
{
    // The day is bounded by the block size, not the month's length; out-of-range arguments read as
    // 0.
    if (!record || month < 0 || month > 11 || day < 0 || day >= YearRecord::kBlock)
        return 0;
    return record[YearRecord::kDaysOffset + month * YearRecord::kBlock + day];
}

bool YearRecordHasDay(const BYTE* record, int month, int day) { return YearRecordDay(record, month, day) != 0; }

void EncodeDayRequest(const DayRequest& r, BYTE (&out)[DayRequest::kSize])
{
    // Bytes 6-7 stay zero, and month and day are cut to one byte each.
    std::memset(out, 0, sizeof out);
    StoreBE32(out, static_cast<DWORD>(r.year));
    out[4] = static_cast<BYTE>(r.month);
    out[5] = static_cast<BYTE>(r.day);
}
