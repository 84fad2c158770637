// The local log page: the client log ring taken oldest first from what was
// read (whole slotCount only, damaged headers survived), the row texts, the list
// newest first in the window, and printing 34 records on two pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "localsearch/LocalLogPage.h"
#include "platform/sys/ByteOrder.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

using namespace localsearch;

namespace {

// A log file image: header (wrapped, next) and `slotCount` slotCount, slot s
// carrying s in its number field and time 1000 + s.
std::vector<BYTE> LogImage(DWORD wrapped, DWORD next, size_t slotCount, size_t extra = 0)
{
    // The buffer is an 8-byte header followed by `slotCount` whole slots, with `extra` zero bytes
    // after them to model a partial slot at the end of the file.
    std::vector<BYTE> b(8 + slotCount * kLocalLogRecordSize + extra, 0);
    // The header holds two little-endian words: the wrapped flag at offset 0 and the next slot at
    // offset 4.
    StoreLE32(&b[0], wrapped);
    StoreLE32(&b[4], next);
    for (size_t s = 0; s < slotCount; ++s) {
        BYTE* r = &b[8 + s * kLocalLogRecordSize];
        // Slot layout used throughout these tests: number at offset 0, size 184 at 4, kind 1 at 8,
        // sub-kind 1 at 12, time at 16.
        StoreLE32(r, DWORD(s));
        StoreLE32(r + 4, 184);
        StoreLE32(r + 8, 1);
        StoreLE32(r + 12, 1);
        StoreLE32(r + 16, DWORD(1000 + s));
    }
    return b;
}

// Reads back the number field LogImage stored in each record, so the order TakeClientLog chose can
// be checked slot by slot.
std::vector<DWORD> Slots(const std::vector<LocalLogRecord>& records)
{
    std::vector<DWORD> out;
    for (const auto& r : records)
        out.push_back(LoadLE32(r.data()));
    return out;
}

// A wrapped ring starts at `next` and ends at `next - 1`. For example, wrapped 1, next 10 and 2500
// slots gives 10..2499 and then 0..9, so front 10 and back 9. An unwrapped ring, or a `next`
// beyond the slots read, gives 0 up to the last whole slot, and reading is capped at 2500 slots.
TEST(LocalLogRing, TakesSlotsOldestFirst)
{
    struct Case {
        const char* what;
        DWORD wrapped, next;
        size_t slotCount, extra;
        size_t count;
        DWORD first, last;
    } cases[] = {
        {"wrapped 0 next 3", 0, 3, 3, 0, 3, 0, 2},
        {"wrapped 1 next 10", 1, 10, 2500, 0, 2500, 10, 9},
        {"wrapped 1 next 0", 1, 0, 2500, 0, 2500, 0, 2499},
        {"a partial slot at the end is left out", 0, 4, 3, 100, 3, 0, 2},
        {"next far past the ring counts as 0", 1, 90000, 2500, 0, 2500, 0, 2499},
        {"wrapped but short: only slotCount read", 1, 10, 5, 0, 5, 0, 4},
        {"more than 2500 slotCount read", 0, 0, 2600, 0, 2500, 0, 2499},
    };
    for (const Case& c : cases) {
        const auto image = LogImage(c.wrapped, c.next, c.slotCount, c.extra);
        const auto records = TakeClientLog(image.data(), image.size());
        // ASSERT, not EXPECT, so that front() and back() are never called on an empty vector.
        ASSERT_EQ(records.size(), c.count) << c.what;
        const auto taken = Slots(records);
        EXPECT_EQ(taken.front(), c.first) << c.what;
        EXPECT_EQ(taken.back(), c.last) << c.what;
    }
    // The first record's size field is not trusted: records stay 184 bytes
    // apart whatever it says.
    for (DWORD size : {0u, 1u, 500u, 0xFFFFFFFFu}) {
        auto image = LogImage(1, 10, 2500);
        // Byte 12 is offset 4 of the first record, which is 8 header bytes plus 4: its size field.
        StoreLE32(&image[12], size);
        const auto taken = Slots(TakeClientLog(image.data(), image.size()));
        ASSERT_EQ(taken.size(), 2500u) << size;
        EXPECT_EQ(taken.front(), 10u) << size;
        EXPECT_EQ(taken.back(), 9u) << size;
    }
    // Five bytes do not hold the whole 8-byte header, so no records come back. A null pointer with
    // zero length also gives none.
    const BYTE tiny[5] = {1, 0, 0, 0, 9};
    EXPECT_TRUE(TakeClientLog(tiny, sizeof tiny).empty());
    EXPECT_TRUE(TakeClientLog(nullptr, 0).empty());
}

class LocalLogRowTest : public uitest::UiTest {};

TEST_F(LocalLogRowTest, RowTextsByKind)
{
    // TZ is pinned to UTC so the formatted times in the expectations do not depend on the machine
    // running the test.
    setenv("TZ", "UTC", 1);
    tzset();
    LocalLogRecord r{};
    StoreLE32(r.data() + 16, static_cast<DWORD>(rztest::UtcTime(2013, 3, 4, 5, 6, 7)));
    // Kind 2 with sub-kind 0x6: the lowest set sub-kind bit is 2, and kind 2 with sub-kind 2 reads
    // " Disconnected".
    StoreLE32(r.data() + 8, 2);
    StoreLE32(r.data() + 12, 0x6);  // the lowest sub-kind bit counts
    std::memset(r.data() + 24, 'x', 128);  // a text filling its field, no terminator
    std::memcpy(r.data() + 152, "admin", 5);
    // Index 41 prints as the one-based, four-digit "0042". Order 1 puts the month first.
    auto cells = LocalLogRow(r, 41, 1);
    EXPECT_EQ(cells[0], "0042");
    EXPECT_EQ(cells[1], "03-04-2013 05:06:07");
    // Every order but 0 and 1 puts the day first, as the remote logs do.
    EXPECT_EQ(LocalLogRow(r, 0, 0)[1], "2013-03-04 05:06:07");
    EXPECT_EQ(LocalLogRow(r, 0, 2)[1], "04-03-2013 05:06:07");
    EXPECT_EQ(LocalLogRow(r, 0, 7)[1], "04-03-2013 05:06:07");
    EXPECT_EQ(cells[2], " Disconnected");
    EXPECT_EQ(cells[3], "admin");
    // The whole 128-byte field comes back as text even though it has no terminator.
    EXPECT_EQ(cells[4], std::string(128, 'x'));

    // The 0x0C/3 case shows that both fields pick their lowest set bit: kind 4 with sub-kind 1
    // gives " Local playback started". Kind 8 with sub-kind 4, and kind 0x10, have no text.
    struct Case {
        DWORD kind, sub;
        const char* text;
    } cases[] = {
        {1, 1, " Client started"}, {1, 2, " Client ended"},        {2, 1, " Connected"},
        {2, 4, " Connection failed"}, {4, 1, " Local playback started"}, {4, 2, " Local playback ended"},
        {8, 1, " Local Setup"},    {8, 2, " Snapshot saved"},      {8, 4, ""},
        {0x10, 1, ""},             {0x0C, 3, " Local playback started"},
    };
    for (const Case& c : cases) {
        StoreLE32(r.data() + 8, c.kind);
        StoreLE32(r.data() + 12, c.sub);
        cells = LocalLogRow(r, 0, 0);
        EXPECT_EQ(cells[2], c.text) << c.kind << "/" << c.sub;
        // The record still holds "admin" at offset 152, yet the user cell must be empty for every
        // kind but 2.
        if (c.kind != 2) {
            EXPECT_EQ(cells[3], "") << c.kind;
        }
    }
}

// Records what a print job would draw.
struct CountingSurface : CPrintSurface {
    int pages = 0;
    std::vector<std::vector<std::string>> texts;
    bool BeginDocument(const CString&) override { return true; }
    // Each page opens a fresh text list, so DrawText must not be called before the first
    // StartPage, because it appends to texts.back().
    bool StartPage(int) override
    {
        ++pages;
        texts.emplace_back();
        return true;
    }
    bool EndPage() override { return true; }
    void SelectFont(Font) override {}
    void DrawBox(const RECT&) override {}
    void DrawText(const RECT&, const CString& t) override { texts.back().push_back(t.GetString()); }
    void EndDocument() override {}
    void AbortDocument() override {}
};

TEST_F(LocalLogRowTest, ThirtyFourRecordsPrintOnTwoPagesNewestFirst)
{
    const auto image = LogImage(0, 34, 34);
    const auto records = TakeClientLog(image.data(), image.size());
    ASSERT_EQ(records.size(), 34u);
    std::vector<PrintRow> rows;
    // Rows are built newest first, from slot 33 down to 0, so they read "0034" down to "0001".
    for (int p = 33; p >= 0; --p) {
        const auto cells = LocalLogRow(records[size_t(p)], p, 0);
        PrintRow row;
        for (int c = 0; c < 5; ++c)
            row[size_t(c)] = CString(cells[size_t(c)].c_str());
        rows.push_back(row);
    }
    CPrintJob job(LocalLogPrintLayout(), rows);
    CountingSurface surface;
    EXPECT_TRUE(job.PrintOn(&surface));
    // The first page holds the title and rows "0034" through "0002", which is 33 rows. Only "0001"
    // spills onto the second page.
    ASSERT_EQ(surface.pages, 2);
    auto has = [](const std::vector<std::string>& v, const std::string& t) {
        return std::find(v.begin(), v.end(), t) != v.end();
    };
    EXPECT_TRUE(has(surface.texts[0], "Local Log"));
    EXPECT_TRUE(has(surface.texts[0], "0034"));
    EXPECT_TRUE(has(surface.texts[0], "0002"));
    EXPECT_FALSE(has(surface.texts[0], "0001"));
    EXPECT_TRUE(has(surface.texts[1], "0001"));

    // No records, no document.
    CPrintJob empty(LocalLogPrintLayout(), {});
    CountingSurface none;
    EXPECT_FALSE(empty.PrintOn(&none));
    EXPECT_EQ(none.pages, 0);
}

} // namespace
