/*
 * Unit tests for the pure helpers of the playback records: month lengths, month start weekdays,
 * year clamping, and reading recorder times with the top bit set as zero. It also checks the byte
 * layouts of the 24-byte range record, the 20-byte saved search, the year records and the 8-byte
 * day request. Decoders must reject short input, indexes out of range and null data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "search/PlaybackRecords.h"

// Months count from zero. 1900 and 2100 are not leap years while 2000 is, which is the century
// rule.
TEST(PlaybackDates, LeapYearsAndMonthLengths)
{
    struct Case {
        int year, month, days;
    } cases[] = {{2000, 1, 29}, {1900, 1, 28}, {2100, 1, 28}, {2024, 1, 29}, {2023, 1, 28},
                 {2023, 3, 30}, {2023, 0, 31}, {2023, 11, 31}, {2023, 10, 30}};
    for (const Case& c : cases) {
        int n = -1;
        ASSERT_TRUE(GetDaysInMonth(c.year, c.month, &n));
        EXPECT_EQ(n, c.days) << c.year << "-" << c.month;
    }
    // A month outside 0–11 fails and leaves the output at its earlier value of 7.
    int n = 7;
    EXPECT_FALSE(GetDaysInMonth(2023, 12, &n));
    EXPECT_FALSE(GetDaysInMonth(2023, -1, &n));
    EXPECT_EQ(n, 7);
}

TEST(PlaybackDates, MonthStartAndLength)
{
    struct Case {
        // Weekday 0 is Sunday, as the 1 March 2009 case shows.
        int year, month, weekday, length;
    } cases[] = {
        {2024, 1, 4, 29},  // Thursday
        {2023, 1, 3, 28},  // Wednesday
        {2009, 2, 0, 31},  // 1 March 2009 was a Sunday
        {2000, 0, 6, 31},  // Saturday
        {2037, 11, 2, 31}, // Tuesday
        {2022, 9, 6, 31},  // October 2022 starts on Saturday: six rows
    };
    for (const Case& c : cases) {
        int f = -1, len = -1;
        ASSERT_TRUE(GetMonthStartAndLength(c.year, c.month, &f, &len));
        EXPECT_EQ(f, c.weekday) << c.year << "-" << c.month;
        EXPECT_EQ(len, c.length) << c.year << "-" << c.month;
    }
    int f, len;
    EXPECT_FALSE(GetMonthStartAndLength(2024, 12, &f, &len));
    EXPECT_FALSE(GetMonthStartAndLength(0, 0, &f, &len));
}

TEST(PlaybackDates, YearsClampToTheSearchRange)
{
    // Years are clamped into the range 2000 to 2037.
    EXPECT_EQ(ClampSearchYear(1999), 2000);
    EXPECT_EQ(ClampSearchYear(2025), 2025);
    EXPECT_EQ(ClampSearchYear(2038), 2037);
    // A time with the top bit set would be negative as a signed value, so it reads as 0.
    EXPECT_EQ(RecorderTimeOrZero(0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(RecorderTimeOrZero(0x80000000u), 0);
    EXPECT_EQ(RecorderTimeOrZero(0xFFFFFFFFu), 0);
}

TEST(PlaybackRecords, RangeRecordBytes)
{
    RangeRecord r;
    r.mask = 0x0000000F;
    r.kinds = 0x3F;
    const BYTE a[4] = {0xDE, 0xAD, 0xBE, 0xEF}, b[4] = {1, 2, 3, 0x80};
    std::memcpy(r.wordA, a, 4);
    std::memcpy(r.wordB, b, 4);
    r.start = 0x49B281FA;
    r.end = 0;
    BYTE out[24];
    // Filling the buffer with 0xCC first shows that the encoder writes every one of the 24 bytes.
    std::memset(out, 0xCC, sizeof out);
    EncodeRangeRecord(r, out);
    // Bytes 0–3 hold the mask big-endian, byte 4 the kinds, bytes 5–7 zero, bytes 8–15 wordA and
    // wordB as given, bytes 16–19 the start big-endian and bytes 20–23 the end.
    const BYTE want[24] = {0, 0, 0, 0x0F, 0x3F, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF,
                           1, 2, 3, 0x80, 0x49, 0xB2, 0x81, 0xFA, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(out, want, 24));

    // Two whole records and a ragged tail: the tail is never read.
    std::vector<BYTE> reply(want, want + 24);
    reply.insert(reply.end(), want, want + 24);
    reply.resize(reply.size() + 10, 0xFF);
    // 58 bytes divided by 24 gives 2 whole records; the 10-byte tail is dropped.
    EXPECT_EQ(RangeRecordCount(reply.size()), 2u);
    RangeRecord back;
    ASSERT_TRUE(DecodeRangeRecord(reply.data(), reply.size(), 1, &back));
    EXPECT_EQ(back.mask, r.mask);
    EXPECT_EQ(back.kinds, r.kinds);
    EXPECT_EQ(0, std::memcmp(back.wordA, a, 4));
    EXPECT_EQ(0, std::memcmp(back.wordB, b, 4));
    EXPECT_EQ(back.start, r.start);
    // Index 2 is past the last whole record, and null data is rejected even when the stated size
    // is 24.
    EXPECT_FALSE(DecodeRangeRecord(reply.data(), reply.size(), 2, &back));
    EXPECT_FALSE(DecodeRangeRecord(nullptr, 24, 0, &back));
}

TEST(PlaybackRecords, SavedSearchRoundTripAndNegativeTime)
{
    SavedSearch s;
    s.saved = 1;
    s.kind = static_cast<BYTE>(SavedKind::Calendar);
    s.eventFilter = 2;
    s.time = 0x12345678;
    s.eventIndex = 7;
    s.mask = 0xFFFF;
    BYTE out[20];
    // The encoding puts the saved flag in byte 0, a 2 in both byte 2 and byte 4, and zeros in
    // bytes 5–7.
    EncodeSavedSearch(s, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(out[4], 2);
    EXPECT_EQ(out[5] | out[6] | out[7], 0);
    SavedSearch back;
    ASSERT_TRUE(DecodeSavedSearch(out, sizeof out, &back));
    EXPECT_EQ(back.time, s.time);
    EXPECT_EQ(back.eventIndex, 7u);
    EXPECT_EQ(back.mask, 0xFFFFu);
    // Nineteen bytes is one short of a whole saved search, so decoding fails.
    EXPECT_FALSE(DecodeSavedSearch(out, 19, &back));
    back.time = 0x80000001u;
    EXPECT_EQ(back.TimeOrZero(), 0);
}

TEST(PlaybackRecords, YearRecordsAndDayRequest)
{
    std::vector<BYTE> reply(3 * YearRecord::kSize + 100, 0);
    // Writes the year big-endian into bytes 2–3 of record i, leaving bytes 0–1 zero.
    auto year = [&](int i, DWORD y) { reply[i * 376 + 3] = y & 0xFF, reply[i * 376 + 2] = (y >> 8) & 0xFF; };
    year(0, 1999);
    year(1, 2009);
    year(2, 2009);
    reply[376 + 4 + 2 * 31 + 6] = 1;   // first 2009: 7 March
    reply[752 + 4 + 5 * 31 + 0] = 1;   // second 2009: 1 June, never counted
    // 1999 has a record but lies outside the search range, so no record is found.
    EXPECT_EQ(FindYearRecord(reply.data(), reply.size(), 1999), nullptr);  // outside the range
    const BYTE* rec = FindYearRecord(reply.data(), reply.size(), 2009);
    // The first record matching 2009 wins, so the flag set in the second 2009 record is never
    // seen.
    ASSERT_EQ(rec, reply.data() + 376);
    EXPECT_TRUE(YearRecordHasDay(rec, 2, 6));
    EXPECT_FALSE(YearRecordHasDay(rec, 5, 0));
    // Month 12 and day 31 are outside the flag table, so they report no recordings.
    EXPECT_FALSE(YearRecordHasDay(rec, 12, 0));
    EXPECT_FALSE(YearRecordHasDay(rec, 0, 31));

    DayRequest d;
    d.year = 2009;
    d.month = 3;
    d.day = 7;
    BYTE out[8];
    // The encoder writes the fields as given: 2009 becomes 0x07D9 in bytes 2–3, followed by 3 and
    // 7.
    EncodeDayRequest(d, out);
    const BYTE want[8] = {0, 0, 0x07, 0xD9, 3, 7, 0, 0};
    EXPECT_EQ(0, std::memcmp(out, want, 8));
}
