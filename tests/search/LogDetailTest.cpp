/*
 * Checks how MakeLogDetail turns an operation log record into detail rows, and the decoders it and
 * the region views rely on. Detail builds one record with kind 4 and the sub-kind bit set, zeroes
 * its detail span and writes chosen bytes. It then parses the record back through TakeLogReply, so
 * each case passes the same reader as a real reply. A detail always begins with a summary row and
 * an empty row, and the rows after them depend on the sub-kind. Further tests cover column widths,
 * the Region flag, profile words, UTF-16 titles and the motion and schedule grids.
 */
#include <map>

#include <gtest/gtest.h>

#include "search/LogDetail.h"
#include "tests/search/LogTestUtil.h"

using namespace logtest;

namespace {

// An operation record of a sub-kind whose detail bytes are set by offset.
LogCopy Detail(int subKind, const std::map<size_t, BYTE>& bytes, DWORD channel = 0)
{
    Wire w;
    w.kind = 0x4;
    w.sub = 1u << subKind;
    w.channel = channel;
    w.text = "";
    std::vector<BYTE> b = Record(w);
    // Zeroing bytes 24 to 151 means a case sees only its own bytes in that span.
    std::fill(b.begin() + 24, b.begin() + 152, 0);
    // b.at throws for an offset past the end of the record instead of writing outside it.
    for (const auto& [at, v] : bytes)
        b.at(at) = v;
    return TakeLogReply(b.data(), b.size()).at(0);
}

using Rows = std::vector<std::pair<CString, CString>>;

// The detail rows (columns 1 and 2) after the summary and the empty row.
Rows DetailRows(const LogDetail& d)
{
    Rows out;
    for (size_t i = 2; i < d.rows.size(); ++i)
        out.emplace_back(d.rows[i][1], d.rows[i][2]);
    return out;
}

CString Arrow(const CString& a, const CString& b)
{
    return " " + a + " --> " + b;
}

} // namespace

TEST(LogDetail, RowsBySubKind)
{
    // For archive records, byte 186 holds channels 1 to 8 and byte 187 holds channels 9 to 16, one
    // row per byte. 0x05 sets bits 0 and 2, giving 01 03, and 0x80 in byte 187 gives 16. Bytes 192
    // to 195 ending in 0x80 show the same 1970-01-01 00:00:00 as all-zero bytes.
    struct Case {
        const char* what;
        int subKind;
        std::map<size_t, BYTE> bytes;
        Rows want;
    };
    // In the sub-kind 14 cases each after byte sits 32 past its before byte (88/120, 92/124,
    // 93/125, 102/134), and a value with no text leaves its side of the arrow empty. In the alarm
    // timer case bytes 89 and 90 form 0x012C = 300, low byte first, against 10 after. Key input 0
    // and 3 show as 1 and 4, and priority values 6 and 9 show 5243 and nothing. Equal profile
    // words add no rows.
    const Case cases[] = {
        {"changed setup pages", 4, {{184, 0x01}, {185, 0x00}, {186, 0x80}, {187, 0x00}, {188, 0x10}},
         {{Pad(5893), Pad(5660)}, {Pad(5894), Pad(6160)}, {Pad(5451), Pad(5733)}}},
        {"bits no group shows", 4, {{184, 0x80}, {187, 0xE0}, {188, 0xE0}}, {}},
        {"archive to a PC", 9,
         {{184, 9}, {185, 0}, {186, 0x05}, {187, 0x80}, {192, 0x00}, {193, 0x00}, {194, 0x00}, {195, 0x80}},
         {{Pad(5899), " PC"},
          {Pad(5492), Pad(5693)},
          {Pad(5420), " 1970-01-01 00:00:00"},
          {Pad(5421), " 1970-01-01 00:00:00"},
          {Pad(5152), " 01 03"},
          {Pad(5152), " 16"}}},
        {"archive medium 8 and AVI", 9, {{184, 8}, {185, 1}},
         {{Pad(5899), Pad(6091)}, {Pad(5492), " AVI"}, {Pad(5420), " 1970-01-01 00:00:00"},
          {Pad(5421), " 1970-01-01 00:00:00"}}},
        {"camera title", 13, {{88, 'O'}, {89, 'l'}, {90, 'd'}, {120, 'N'}},
         {{Pad(5937), " Old"}, {Pad(5936), " N"}}},
        {"general record: resolution 0 to 5", 14, {{92, 0}, {124, 5}}, {{Pad(6221), Arrow("D1", "960H")}}},
        {"general record: resolution 0 to 3 has no text", 14, {{124, 3}}, {{Pad(6221), Arrow("D1", "")}}},
        {"general record: watermark and alarm mode read one byte", 14, {{88, 0}, {120, 1}, {91, 0}, {123, 2}},
         {{Pad(5461), Arrow(Text(5340), Text(5344))}, {Pad(5920), Arrow(Text(5692), Text(5693))}}},
        {"general record: rate 0 and codec", 14, {{93, 0}, {125, 25}, {102, 0}, {134, 1}},
         {{Pad(6222), Arrow(Text(6166), "25")}, {Pad(6220), Arrow(Text(5933), Text(6227))}}},
        {"priority: five rows even unchanged", 16, {{88, 0}, {120, 0}, {89, 6}, {121, 9}},
         {{Pad(5467), "  " + Text(5208) + "  ->   " + Text(5208)},
          {Pad(5468), "  " + Text(5243) + "  ->  "},
          {Pad(5469), "  " + Text(5208) + "  ->   " + Text(5208)},
          {Pad(5470), "  " + Text(5208) + "  ->   " + Text(5208)},
          {Pad(5471), "  " + Text(5208) + "  ->   " + Text(5208)}}},
        {"camera record, kind 0, profile 2", 17, {{88, 0}, {151, 2}, {89, 0}, {120, 4}},
         {{"", Pad(5208) + " 3"}, {Pad(5682), Arrow("D1", "1080P")}}},
        {"camera record, kind 1 presets", 17,
         {{88, 1}, {92, 3}, {93, 1}, {94, 0xE7}, {95, 0x13}, {108, 1}, {139, 2}},
         {{"", Pad(5130)},
          {Pad(5935), Pad(5937)},
          {"", " Cam03 - " + Text(5767) + " - 999"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", Pad(5936)},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {"", " " + Text(5340) + " - " + Text(5760) + " - 000"},
          {Pad(5489), ""},
          {"", Pad(5492) + ": " + Text(5709) + " --> " + Text(5710)}}},
        {"camera record, kind 5 number and switch; unknown values empty", 17,
         {{88, 5}, {92, 1}, {123, 4}, {93, 0}, {124, 7}},
         {{"", Pad(5210)}, {Pad(5342), Arrow("1", "4")}, {Pad(5687), Arrow(Text(5340), "")}}},
        {"camera record, unknown kind", 17, {{88, 6}, {89, 1}}, {{"", ""}}},
        {"alarm timer mode 0 to 1", 18, {{88, 0}, {120, 1}, {121, 30}},
         {{Pad(6167), Arrow(Text(6131), Text(6052))}, {"", Pad(6052) + ": 30 (" + Text(5341) + ")"}}},
        {"alarm timer durations and key input", 18,
         {{88, 1}, {120, 1}, {89, 0x2C}, {90, 0x01}, {121, 10}, {91, 1}, {123, 1}, {92, 0}, {124, 3}},
         {{Pad(6167), Pad(6052) + ": 300 --> 10 (" + Text(5341) + ")"}, {Pad(6168), Pad(5489) + ": 1 --> 4"}}},
        {"profiles: equal words add nothing", 19, {{88, 1}, {120, 1}}, {}},
        {"profiles: changed word", 19, {{88, 1}, {120, 0}, {121, 0x10}},
         {{" Profile 1", " Al + N1 + N1 + N1 "}, {"", " --> N2 + N1 + N1 + N1 "}}},
        {"sub-kind 21 adds nothing", 21, {{88, 1}}, {}},
    };
    for (const Case& c : cases) {
        const LogDetail d = MakeLogDetail(Detail(c.subKind, c.bytes), c.subKind, 0, kText);
        ASSERT_GE(d.rows.size(), 2u) << c.what;
        EXPECT_EQ(d.rows[1], LogRowTexts{}) << c.what;
        const Rows got = DetailRows(d);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.want[i].first) << c.what << ", row " << i;
            EXPECT_EQ(got[i].second, c.want[i].second) << c.what << ", row " << i;
        }
        // None of these cases changes a motion area, so the Region flag stays off.
        EXPECT_FALSE(d.showRegion) << c.what;
    }
}

TEST(LogDetail, SummaryRowColumnsAndRegion)
{
    // Sub-kind 22 widens column 2 to 360, and its summary names a camera, Cam00 here.
    LogDetail d = MakeLogDetail(Detail(22, {}, 0), 22, 0, kText);
    EXPECT_EQ(d.columnWidths, (std::array<int, 5>{50, 150, 360, 70, 336}));
    EXPECT_EQ(d.rows[0][2], " Cam00 Name");
    // The other sub-kinds use 250 and 200 for columns 1 and 2. The summary shows the record number
    // as five zero-padded digits.
    d = MakeLogDetail(Detail(14, {}, 0), 14, 0, kText);
    EXPECT_EQ(d.columnWidths, (std::array<int, 5>{50, 250, 200, 70, 336}));
    EXPECT_EQ(d.rows[0][0], "00001");
    EXPECT_EQ(d.rows[0][2], Pad(5680));

    // Kind 2: the Region button shows only for a changed motion area.
    EXPECT_FALSE(MakeLogDetail(Detail(17, {{88, 2}}), 17, 0, kText).showRegion);
    EXPECT_TRUE(MakeLogDetail(Detail(17, {{88, 2}, {136, 0x08}}), 17, 0, kText).showRegion);
    EXPECT_FALSE(MakeLogDetail(Detail(17, {{88, 1}, {136, 0x08}}), 17, 0, kText).showRegion);
}

// Each slot has a three-bit type from bit 3 × slot. Type 1 shows Al, 2 shows M and 5 shows D. Type
// 0 shows N and one more than a three-bit number from bit 12 + 3 × slot, so 3 << 18 turns slot 2
// into N4. Type 7 drops the slot, and all four slots at 6 give 5243.
TEST(LogDetail, ProfileSlotSummaries)
{
    struct Case {
        DWORD word;
        CString want;
    } cases[] = {
        {0x00000000, "N1 + N1 + N1 + N1 "},
        {0x00000001, "Al + N1 + N1 + N1 "},
        {0x00000006 | (6 << 3) | (6 << 6) | (6 << 9), Text(5243)}, // every slot "none"
        {0x00000007, "N1 + N1 + N1 "},                            // type 7: no name
        {0x00000005 | (2 << 3) | (3 << 18), "D + M + N4 + N1 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeProfileSlots(c.word, kText), c.want) << std::hex << c.word;
}

// GetUtf16ByteLength counts up to and including the first zero unit, which is 6 for A, B, 0. When
// no zero unit comes it returns the limit, odd limits included.
TEST(LogDetail, Utf16Titles)
{
    const BYTE ab[64] = {0, 'A', 0, 'B', 0, 0};
    EXPECT_EQ(GetUtf16ByteLength(ab, 64), 6);
    BYTE full[64];
    std::fill(std::begin(full), std::end(full), 0x41);
    EXPECT_EQ(GetUtf16ByteLength(full, 64), 64);
    EXPECT_EQ(GetUtf16ByteLength(full, 7), 7);
    EXPECT_EQ(GetUtf16ByteLength(ab, 6), 6);

    char out[128];
    std::fill(std::begin(out), std::end(out), 'x');
    // The return value counts the terminator: AB plus NUL is 3.
    EXPECT_EQ(ConvertUtf16BeToAnsi(ab, out, 6), 3);
    EXPECT_STREQ(out, "AB");

    // 64 bytes of U+4141 (three UTF-8 bytes each) into 128 bytes: the 32
    // characters need 96 bytes and all fit.
    EXPECT_EQ(ConvertUtf16BeToAnsi(full, out, 64, 128), 97);
    // Without more room the output holds what fits in the 64 bytes.
    EXPECT_EQ(ConvertUtf16BeToAnsi(full, out, 64), 64);
    // Into 10 bytes: three whole characters and the terminator.
    EXPECT_EQ(ConvertUtf16BeToAnsi(full, out, 10), 10);
    EXPECT_EQ(std::string(out).size(), 9u);
    // A surrogate pair becomes one four-byte character; a lone half U+FFFD.
    const BYTE pair[] = {0xD8, 0x3D, 0xDE, 0x00, 0xDC, 0x00, 0, 0};
    // U+1F600 takes four bytes and the lone U+DC00 three; with the terminator that makes 8, which
    // fills the room exactly.
    EXPECT_EQ(ConvertUtf16BeToAnsi(pair, out, 8), 8);
    EXPECT_STREQ(out, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // A count of 0 returns 0.
    EXPECT_EQ(ConvertUtf16BeToAnsi(pair, out, 0), 0);
    // An odd count (a title without a zero unit cut at an odd limit): the
    // last byte is a unit with a zero low byte.
    EXPECT_EQ(ConvertUtf16BeToAnsi(full, out, 7, 128), 13);
    EXPECT_STREQ(out, "\xE4\x85\x81\xE4\x85\x81\xE4\x85\x81\xE4\x84\x80");

    // Sub-kind 22 rows: titles at 40 and 104, the second without a zero unit.
    std::map<size_t, BYTE> bytes = {{40, 0x00}, {41, 'C'}, {42, 0x00}, {43, 0xE9}};
    for (size_t i = 104; i < 168; i += 2) {
        bytes[i] = 0x30;
        bytes[i + 1] = 0x42; // U+3042
    }
    const LogDetail d = MakeLogDetail(Detail(22, bytes), 22, 0, kText);
    const Rows rows = DetailRows(d);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second, " C\xC3\xA9");
    std::string want = " ";
    for (int i = 0; i < 32; ++i)
        want += "\xE3\x81\x82";
    EXPECT_EQ(rows[1].second, CString(want));
}

TEST(LogDetail, GridDecoding)
{
    std::map<size_t, BYTE> motion;
    // Bytes 93 to 105 hold the before area: 13 bytes give 104 bits, and the 99 cells take the
    // first 99 of them.
    for (size_t i = 93; i <= 105; ++i)
        motion[i] = 0xFF;
    LogCopy r = Detail(17, motion, 5);
    auto before = DecodeMotionCells(r, false), after = DecodeMotionCells(r, true);
    EXPECT_EQ(std::count(before.begin(), before.end(), 1), 99);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), 99);
    // Channel word 5 maps to camera index 4. Words 0 and 17 lie outside 1 to 16 and both give 0.
    EXPECT_EQ(LogMotionCamera(r), 4);
    EXPECT_EQ(LogMotionCamera(Detail(17, {}, 0)), 0);
    EXPECT_EQ(LogMotionCamera(Detail(17, {}, 17)), 0);
    // Cell k: bit k mod 8 of byte k / 8; cell 98 is bit 2 of byte 12.
    r = Detail(17, {{124 + 12, 0x04}});
    after = DecodeMotionCells(r, true);
    EXPECT_EQ(after[98], 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), 1), 1);

    // On/off schedules use 21 bytes per set, three per day, and index day × 24 + hour. Byte 88 bit
    // 0 is day 0 hour 0 before. Byte 140 (120 + 20) bit 7 is day 6 hour 23 after, index 167.
    r = Detail(15, {{88, 0x01}, {91, 0x80}, {140, 0x80}});
    auto hours = DecodeScheduleHours(r, 0, false);
    EXPECT_EQ(hours[0], 1);
    EXPECT_EQ(std::count(hours.begin(), hours.begin() + 8, 1), 1);
    EXPECT_EQ(hours[24 + 7], 1) << "byte 3 holds hours 0-7 of day 1";
    EXPECT_EQ(DecodeScheduleHours(r, 0, true)[167], 1);

    // Profile schedules give each hour a nibble, low nibble first, starting at byte 40 before and
    // byte 124 after. 0x95 makes hour 0 equal 5 and hour 1 equal 9. Byte 207, the last one, gives
    // hours 166 and 167 the values 3 and 15.
    r = Detail(20, {{40, 0x95}, {207, 0xF3}});
    hours = DecodeScheduleHours(r, 1, false);
    EXPECT_EQ(hours[0], 5);
    EXPECT_EQ(hours[1], 9);
    // CutScheduleValue caps values at 8 in mode 1 and at 1 in mode 0.
    EXPECT_EQ(CutScheduleValue(hours[1], 1), 8);
    EXPECT_EQ(CutScheduleValue(5, 0), 1);
    hours = DecodeScheduleHours(r, 1, true);
    EXPECT_EQ(hours[166], 3);
    EXPECT_EQ(hours[167], 15);
}
