/*
 * Tests the log functions that need no window. TakeLogReply cuts a reply into LogCopy records
 * using the stride word of the first record. MakeLogList and MakeLogRow decide which records each
 * page lists under each login and the text of each column. SelectLogRecord sets the Details and
 * Play buttons, MakeLogPlayRange builds the play request, FindLogSelectionRow brings a selection
 * back to its row, and MakeLogPrintLayout with CPrintJob splits printed rows into pages. The Reply
 * helper joins Record bytes and appends a filler tail.
 */
#include <gtest/gtest.h>

#include "search/LogRecords.h"
#include "tests/search/LogTestUtil.h"

using namespace logtest;

namespace {

std::vector<BYTE> Reply(const std::vector<Wire>& records, size_t tail = 0)
{
    std::vector<BYTE> out;
    for (const Wire& w : records) {
        const auto r = Record(w);
        out.insert(out.end(), r.begin(), r.end());
    }
    // The tail is filled with 0xEE, so trailing bytes must not be read as another record.
    out.resize(out.size() + tail, 0xEE);
    return out;
}

} // namespace

TEST(LogReply, StrideCountAndCopyRules)
{
    // 3 records of 256 bytes and 32 trailing bytes: 3 copies.
    std::vector<Wire> three(3);
    for (int i = 0; i < 3; ++i)
        three[i].number = static_cast<DWORD>(i + 1);
    auto reply = Reply(three, 32);
    ASSERT_EQ(reply.size(), 800u);
    auto copies = TakeLogReply(reply.data(), reply.size());
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[2].Number(), 3u);
    EXPECT_EQ(copies[0].RecordSize(), 256u);

    // Records of 184 bytes: bytes 184-255 of each copy are zero, even where
    // the reply carries the next record there.
    std::vector<Wire> small(2);
    small[0].size = small[1].size = 184;
    small[1].kind = 0x10;
    reply = Reply(small);
    copies = TakeLogReply(reply.data(), reply.size());
    ASSERT_EQ(copies.size(), 2u);
    for (size_t i = 184; i < LOG_COPY_SIZE; ++i)
        ASSERT_EQ(copies[0].bytes[i], 0) << i;
    // The second copy is read from offset 184, so its kind comes from its own bytes and not from
    // the first copy's padding.
    EXPECT_EQ(copies[1].Kind(), 0x10u);

    // A stride larger than 256 keeps the first 256 bytes of each record.
    std::vector<Wire> big(2);
    big[0].size = big[1].size = 300;
    // With a stride of 300 the second record starts at offset 300, and its number 77 is read from
    // there.
    big[1].number = 77;
    reply = Reply(big);
    copies = TakeLogReply(reply.data(), reply.size());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].Number(), 77u);
}

TEST(LogReply, BadRepliesGiveNoOrFewerRecords)
{
    struct Case {
        const char* what;
        std::vector<BYTE> reply;
        size_t count;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0});
    // Seven bytes do not reach the end of the stride word at bytes 4-7, so nothing is parsed.
    cases.push_back({"shorter than the size word", std::vector<BYTE>(7, 0), 0});
    for (DWORD stride : {0u, 1u, 10u, 23u}) {
        Wire w;
        w.size = stride;
        // Record(w, 256) pads each record to 256 bytes, so only the stride value decides; any
        // stride below 24 gives no records.
        cases.push_back({"stride below 24", Record(w, 256), 0});
    }
    {
        Wire w;
        w.size = 4000;
        // A stride of 4000 is longer than the 256 bytes of the reply, so not even one record fits.
        cases.push_back({"stride larger than the reply", Record(w, 256), 0});
    }
    {
        Wire w;
        w.size = 24;
        // 24 * 3 + 5 = 77 bytes: three 24-byte records, and the 5-byte remainder is dropped.
        cases.push_back({"stride of just the words", Record(w, 24 * 3 + 5), 3});
    }
    {
        Wire w;
        w.size = 24;
        // The count is capped at 2500 records, however many whole records the reply holds.
        cases.push_back({"2501 records are cut to 2500", Record(w, 24 * 2501), 2500});
    }
    for (const Case& c : cases)
        EXPECT_EQ(TakeLogReply(c.reply.data(), c.reply.size()).size(), c.count) << c.what;
    // A null buffer gives no records even when a length is passed.
    EXPECT_TRUE(TakeLogReply(nullptr, 100).empty());
}

TEST(LogPages, AdmissionUnderTheThreeLogins)
{
    // One record of every kind, plus operation records of telling sub-kinds.
    struct Rec {
        DWORD kind, sub;
    };
    const Rec recs[] = {
        {0x01, 0x1},     // 0 power
        {0x02, 0x1},     // 1 record
        {0x04, 0x1},     // 2 operation, sub-kind 0
        {0x04, 1 << 2},  // 3 operation 2
        {0x04, 1 << 8},  // 4 operation 8
        {0x04, 1 << 9},  // 5 operation 9 (archive)
        {0x04, 1 << 13}, // 6 operation 13
        {0x04, 0x210},   // 7 operation 4 with bit 9
        {0x08, 0x1},     // 8 client
        {0x10, 0x1},     // 9 event
        {0x20, 0x1},     // 10 no kind among bits 0-4
        {0x14, 0x1},     // 11 operation and event
    };
    std::vector<LogCopy> copies;
    for (const Rec& r : recs) {
        Wire w;
        w.kind = r.kind;
        w.sub = r.sub;
        copies.push_back(Copy(w));
    }
    struct Case {
        LogPage page;
        LogLogin login;
        // Rows list record indexes with the last record first; record 11 (kinds 0x04 and 0x10)
        // appears on both the Operation and the Event page.
        std::vector<int> rows; // record indexes, last record first
    } cases[] = {
        {LogPage::All, LogLogin::NewFull, {11, 9, 8, 7, 6, 4, 3, 2, 1, 0}},
        {LogPage::All, LogLogin::NewRestricted, {11, 9, 8, 7, 2, 0}},
        {LogPage::All, LogLogin::Old, {11, 9, 8, 7, 5, 4, 3, 2, 1, 0}},
        {LogPage::Operation, LogLogin::NewFull, {11, 7, 6, 4, 3, 2}},
        {LogPage::Operation, LogLogin::NewRestricted, {11, 7, 2}},
        {LogPage::Operation, LogLogin::Old, {11, 7, 5, 4, 3, 2}},
        {LogPage::Event, LogLogin::NewRestricted, {11, 9}},
        {LogPage::Power, LogLogin::Old, {0}},
        {LogPage::Client, LogLogin::Old, {8}},
        {LogPage::Record, LogLogin::NewFull, {1}},
        {LogPage::Record, LogLogin::NewRestricted, {}},
        {LogPage::Archive, LogLogin::NewFull, {7, 5}},
        {LogPage::Archive, LogLogin::NewRestricted, {}},
        {LogPage::Archive, LogLogin::Old, {}},
    };
    for (const Case& c : cases) {
        const LogList list = MakeLogList(copies, c.page, c.login, 0, kText);
        EXPECT_EQ(list.rowRecord, c.rows) << "page " << static_cast<int>(c.page) << " login "
                                          << static_cast<int>(c.login);
        EXPECT_EQ(list.rows.size(), list.rowRecord.size());
    }
    // With the first argument false or the second 0 the result is Old whatever the rest; otherwise
    // a nonzero fourth argument or a false third gives NewRestricted.
    EXPECT_EQ(ClassifyLogLogin(true, 1, true, 0), LogLogin::NewFull);
    EXPECT_EQ(ClassifyLogLogin(true, 1, true, 3), LogLogin::NewRestricted);
    // A login the rights never named is not the first account.
    EXPECT_EQ(ClassifyLogLogin(true, 1, false, 0), LogLogin::NewRestricted);
    EXPECT_EQ(ClassifyLogLogin(true, 0, true, 0), LogLogin::Old);
    EXPECT_EQ(ClassifyLogLogin(true, 0, false, 0), LogLogin::Old);
    EXPECT_EQ(ClassifyLogLogin(false, 1, true, 0), LogLogin::Old);
}

TEST(LogPages, ColumnTexts)
{
    struct Case {
        const char* what;
        Wire w;
        LogPage page;
        int dateFormat;
        LogRowTexts want;
    };
    // The default time equals kT in the other test file, which shows as 2013-03-04 05:06:07.
    auto W = [](DWORD kind, DWORD sub, DWORD time = 1362373567, DWORD channel = 0) {
        Wire w;
        w.number = 42;
        w.kind = kind;
        w.sub = sub;
        w.time = time;
        w.channel = channel;
        return w;
    };
    // The time 0x80000000 shows as the epoch. Date order 0 is year first, 1 gives 03-04-2013
    // (month first), and 2 or any other value gives 04-03-2013 (day first).
    const Case cases[] = {
        {"time 0x80000000 counts as 0", W(0x1, 0x1, 0x80000000u), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5110), "name", ""}},
        {"date order 1", W(0x1, 0x4), LogPage::All, 1, {"00042", "03-04-2013 05:06:07", Pad(5112), "name", ""}},
        {"date order 2", W(0x1, 0x2), LogPage::All, 2,
         {"00042", "04-03-2013 05:06:07", Pad(5111), "name", "text"}},
        {"any other order is day first", W(0x2, 0x10), LogPage::All, 7,
         {"00042", "04-03-2013 05:06:07", Pad(5117), "name", "text"}},
        {"event channels", W(0x10, 0x8, 0, 0x8011), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5133), "name", "01 05 16 "}},
        {"operation 0x210 shows its lowest bit", W(0x4, 0x210, 0), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5121), "name", "text"}},
        {"operation 2 has no column 4", W(0x4, 0x4, 0), LogPage::Operation, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5120), "name", ""}},
        {"operation 13 names its camera", W(0x4, 1 << 13, 0, 7), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", " Cam07 Name", "name", "text"}},
        {"operation 17", W(0x4, 1 << 17, 0, 12), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", " Cam12 Rec", "name", "text"}},
        {"operation 20", W(0x4, 1 << 20, 0), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5209) + Pad(5686), "", "text"}},
        {"operation 21 is empty", W(0x4, 1 << 21, 0), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", "", "name", "text"}},
        {"no sub-kind: empty column 2", W(0x8, 0x100, 0), LogPage::All, 0,
         {"00042", "1970-01-01 00:00:00", "", "name", "text"}},
        {"client", W(0x8, 0x80, 0), LogPage::Client, 0, {"00042", "1970-01-01 00:00:00", Pad(5129), "name", "text"}},
        {"archive", W(0x4, 0x200, 0), LogPage::Archive, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5585), "name", "text"}},
        {"a page's own kind decides", W(0x14, 0x1, 0, 1), LogPage::Event, 0,
         {"00042", "1970-01-01 00:00:00", Pad(5130), "name", "01 "}},
    };
    for (const Case& c : cases) {
        const LogRowTexts row = MakeLogRow(Copy(c.w), c.page, c.dateFormat, kText);
        for (int i = 0; i < LOG_COLUMNS; ++i)
            EXPECT_EQ(row[i], c.want[i]) << c.what << ", column " << i;
    }
    // Printing drops the Archive page's blank.
    EXPECT_EQ(MakeLogRow(Copy(W(0x4, 0x200)), LogPage::Archive, 0, kText, true)[2], Text(5585));
    // A number beyond 2^31 stays positive.
    Wire big = W(0x1, 0x1);
    big.number = 0x80000001u;
    // 0x80000001 is 2147483649; it stays positive and, with more than five digits, needs no
    // padding.
    EXPECT_EQ(MakeLogRow(Copy(big), LogPage::All, 0, kText)[0], "2147483649");
}

TEST(LogPages, TextFieldsStayInsideTheirFieldsAndShowAsLatin1)
{
    Wire w;
    w.kind = 0x4;
    w.sub = 1 << 22;
    w.text = std::string(128, 'T');        // no NUL in the text field
    w.name = std::string(32, 'N');         // nor in the name
    std::vector<BYTE> b = Record(w);
    // Byte 168 is read as a signed camera number, so 0xFE shows as Cam-2.
    b[168] = 0xFE;                         // camera -2 as a signed byte
    // Twenty bytes are written into a 16-byte field with no NUL; the name column must show only
    // the first 16.
    std::memcpy(b.data() + 170, "ABCDEFGHIJKLMNOPQRST", 20); // 16-byte field, no NUL
    b[208] = 0xE9;                         // Latin-1 e acute
    const LogCopy c = TakeLogReply(b.data(), b.size()).at(0);
    LogRowTexts row = MakeLogRow(c, LogPage::All, 0, kText);
    EXPECT_EQ(row[2], " Cam-2 Name");
    EXPECT_EQ(row[3], "ABCDEFGHIJKLMNOP");
    // For sub-kind bit 22 the text column shows only 16 of the 128 'T' characters.
    EXPECT_EQ(row[4], CString(std::string(16, 'T')));

    w.sub = 0;
    w.kind = 0x8;
    const LogCopy plain = Copy(w);
    row = MakeLogRow(plain, LogPage::Client, 0, kText);
    // For a client record the whole 128-byte text and 32-byte name show, because a full field
    // without a NUL is still cut at its own length.
    EXPECT_EQ(row[4].GetLength(), 128);
    EXPECT_EQ(row[3], CString(std::string(32, 'N')));

    // Reading stops at the NUL, so the 'x' after it is dropped, and byte 0xE9 becomes the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(Latin1Field(reinterpret_cast<const BYTE*>("caf\xE9\0x"), 6), "caf\xC3\xA9");
}

TEST(LogPages, CellsAreCutAt127CharactersOnACharacterBoundary)
{
    EXPECT_EQ(CutLogCell(CString(std::string(127, 'a'))).GetLength(), 127);
    EXPECT_EQ(CutLogCell(CString(std::string(200, 'a'))).GetLength(), 127);
    // 126 plain characters and then two-byte ones: the 127th stays whole.
    std::string s(126, 'a');
    for (int i = 0; i < 5; ++i)
        s += "\xC3\xA9";
    const CString cut = CutLogCell(CString(s));
    EXPECT_EQ(cut.GetLength(), 128);
    EXPECT_EQ(cut.str().substr(126), "\xC3\xA9");
}

TEST(LogPages, SelectionButtons)
{
    auto Sel = [](LogPage page, DWORD kind, DWORD sub, bool localPlayer = false) {
        Wire w;
        w.kind = kind;
        w.sub = sub;
        return SelectLogRecord(page, Copy(w), localPlayer);
    };
    // 0x210 sets bits 4 and 9; the lowest, 4, is the sub-kind, and an operation record does not
    // play.
    LogSelection s = Sel(LogPage::All, 0x4, 0x210);
    EXPECT_TRUE(s.details);
    EXPECT_EQ(s.subKind, 4);
    EXPECT_FALSE(s.play);
    EXPECT_FALSE(Sel(LogPage::Archive, 0x4, 0x210).details) << "lowest bit is not 9";
    s = Sel(LogPage::Archive, 0x4, 0x200);
    EXPECT_TRUE(s.details);
    EXPECT_EQ(s.subKind, 9);
    // Operation sub-kinds without a detail view leave Details off; bit 23 below also gets none.
    for (int bit : {0, 1, 2, 3, 5, 8, 10, 12})
        EXPECT_FALSE(Sel(LogPage::Operation, 0x4, 1u << bit).details) << bit;
    for (int bit : {4, 9, 13, 15, 20, 22})
        EXPECT_EQ(Sel(LogPage::Operation, 0x4, 1u << bit).subKind, bit) << bit;
    EXPECT_FALSE(Sel(LogPage::Operation, 0x4, 1u << 23).details);

    // Only event records (kind 0x10) play, and only with sub-kind bit 0 or no bit set; bits 3 and
    // 4 do not.
    EXPECT_TRUE(Sel(LogPage::All, 0x10, 0x1).play);
    EXPECT_TRUE(Sel(LogPage::All, 0x10, 0x0).play) << "no sub-kind bit plays";
    EXPECT_FALSE(Sel(LogPage::All, 0x10, 0x8).play);
    EXPECT_FALSE(Sel(LogPage::All, 0x10, 0x10).play);
    EXPECT_FALSE(Sel(LogPage::All, 0x10, 0x1, true).play) << "local playback is open";
    EXPECT_FALSE(Sel(LogPage::All, 0x1, 0x1).play);
    // keepPlay is true for the operation record on the Event page and false for the event record.
    EXPECT_TRUE(Sel(LogPage::Event, 0x4, 0x1).keepPlay);
    EXPECT_FALSE(Sel(LogPage::Event, 0x10, 0x1).keepPlay);
}

TEST(LogPages, PlayRangeOfAnEventRecord)
{
    Wire w;
    w.kind = 0x10;
    w.time = 0x11223344;
    w.channel = 0x00008011;
    const auto range = MakeLogPlayRange(Copy(w));
    // Channel 0x00008011 big-endian fills bytes 0-3, time 0x11223344 big-endian fills bytes 16-19,
    // and every other byte is zero.
    const BYTE want[24] = {0, 0, 0x80, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(range.data(), want, 24));
}

TEST(LogPages, SelectionComesBackToTheRecordsRow)
{
    // Records numbered 10..15; the Operation page lists only 11, 13 and 15.
    std::vector<LogCopy> copies;
    for (DWORD n = 10; n < 16; ++n) {
        Wire w;
        w.number = n;
        // Odd numbers are operation records and even numbers power records, so copies 1, 3 and 5
        // (numbers 11, 13, 15) are the ones the Operation page lists.
        w.kind = n % 2 ? 0x4 : 0x1;
        copies.push_back(Copy(w));
    }
    const LogList ops = MakeLogList(copies, LogPage::Operation, LogLogin::NewFull, 0, kText);
    ASSERT_EQ(ops.rowRecord, (std::vector<int>{5, 3, 1}));
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, 15), 0);
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, 13), 1);
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, 11), 2);
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, 12), -1) << "not listed here: no other row instead";
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, 99), -1);
    // A number that no listed record has, such as 12, 99 or -1, gives -1 rather than the nearest
    // row.
    EXPECT_EQ(FindLogSelectionRow(copies, ops.rowRecord, -1), -1);
    const LogList all = MakeLogList(copies, LogPage::All, LogLogin::NewFull, 0, kText);
    EXPECT_EQ(FindLogSelectionRow(copies, all.rowRecord, 10), 5);
    // An empty row list has no rows to match, so any number gives -1.
    EXPECT_EQ(FindLogSelectionRow(copies, {}, 10), -1);
}

TEST(LogPages, PrintLayoutsAndPrintedRows)
{
    const LogPage pages[] = {LogPage::All,    LogPage::Operation, LogPage::Event,  LogPage::Power,
                             LogPage::Client, LogPage::Record,    LogPage::Archive};
    const char* names[] = {"Remote Log All",    "Remote Log Operation", "Remote Log Event",  "Remote Log Power",
                           "Remote Log Client", "Remote Log Record",    "Remote Log Archive"};
    const UINT titles[] = {5520, 5523, 5522, 5524, 5521, 5525, 5526};
    for (int i = 0; i < 7; ++i) {
        const PrintLayout l = MakeLogPrintLayout(pages[i], kText);
        EXPECT_EQ(l.documentName, names[i]);
        EXPECT_EQ(l.title, Text(titles[i]));
        // All seven pages share the same column edges; only the document name and title differ.
        EXPECT_EQ(l.columnEdges, (std::array<int, 6>{400, 1150, 3300, 5150, 6300, 11000}));
    }

    // 40 records of which 10 are hidden on the All page of a restricted
    // login: 30 rows, one page.
    std::vector<LogCopy> copies;
    for (int i = 0; i < 40; ++i) {
        Wire w;
        w.number = static_cast<DWORD>(i);
        // Records 0-9 have kind 0x2, which a restricted login does not see, so 30 of the 40
        // records are printed.
        w.kind = i < 10 ? 0x2 : 0x1;
        copies.push_back(Copy(w));
    }
    // The final true asks for printed rows, which are what CPrintJob lays out below.
    const LogList list = MakeLogList(copies, LogPage::All, LogLogin::NewRestricted, 0, kText, true);
    CPrintJob job(MakeLogPrintLayout(LogPage::All, kText), list.rows);
    // The surface draws nothing and only counts StartPage calls, each of which succeeds.
    struct Count : CPrintSurface {
        int pages = 0;
        bool BeginDocument(const CString&) override { return true; }
        bool StartPage(int) override { return ++pages, true; }
        bool EndPage() override { return true; }
        void SelectFont(Font) override {}
        void DrawBox(const RECT&) override {}
        void DrawText(const RECT&, const CString&) override {}
        void EndDocument() override {}
        void AbortDocument() override {}
    } surface;
    EXPECT_TRUE(job.PrintOn(&surface));
    // Thirty rows fit on one printed page.
    EXPECT_EQ(surface.pages, 1);
    EXPECT_EQ(list.rows.size(), 30u);
}
