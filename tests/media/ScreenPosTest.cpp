/*
 * Checks the store of saved screen layouts, a file of an 8-byte header (a full flag, then the next
 * slot, both little-endian) followed by records of 340 bytes. Each record holds a label, a split
 * code, a page, a channel map, a save time and a slot number. The tests go from the byte layout of
 * one record, through label comparison and default labels, to Write and Read. Write fills the ring
 * and replaces a same-named or the oldest record, Read lists records newest first, and Rewrite
 * compacts them. They then check which records ChooseScreenPos may apply, and that corrupt,
 * overlong and missing files apply nothing bad and never grow.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ScreenPos.h"
#include "platform/sys/ByteOrder.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/support/TempDir.h"

using namespace imgtest;
namespace fs = std::filesystem;

namespace {

// The video window's page counts for 16 channels, codes 0..14.
constexpr std::array<UINT, kScreenPosSplitCodes> kPages16 = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
// For 4 channels: codes 2..14 have no pages.
constexpr std::array<UINT, kScreenPosSplitCodes> kPages4 = {4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Builds a record with an identity channel map (entry i holds i), which passes the duplicate and
// range checks, so a test changes only the field it means to break; split code 1 with page 0 is
// valid under both page tables.
ScreenPosRecord Rec(const std::string& label, DWORD split = 1, DWORD page = 0)
{
    ScreenPosRecord r;
    r.label = label;
    r.split = split;
    r.page = page;
    std::iota(r.map.begin(), r.map.end(), 0u);
    return r;
}

// Members are built in declaration order, so the temporary folder exists before its path is taken
// and the path before the file object gets it; the Log folder is made afterwards in the body,
// which works because constructing CScreenPosFile needs no folder (see MissingFileOrFolder).
struct Fixture {
    rztest::TempDir dir;
    std::string path;
    CScreenPosFile file;
    Fixture() : path(ScreenPosPath(dir.path())), file(path) { fs::create_directory(dir.path() + "/Log"); }

    // Reads the two header words from disk, the full flag first and then the next slot: after 99
    // writes they are (0, 99), after the 100th (1, 0).
    std::pair<DWORD, DWORD> Header() const
    {
        const auto b = ReadAll(path);
        return {LoadLE32(b.data()), LoadLE32(b.data() + 4)};
    }
    // Decodes slot n straight from the bytes at 8 + n * 340, bypassing Read's ordering, so tests
    // see where Write and Rewrite put each record; slot 37 starts at 8 + 37 * 340 = 12588.
    ScreenPosRecord Slot(std::size_t n) const
    {
        const auto b = ReadAll(path);
        ScreenPosRecord r;
        EXPECT_TRUE(DecodeScreenPosRecord(b.data() + 8 + n * 340, b.size() - 8 - n * 340, &r));
        return r;
    }
    std::vector<ScreenPosRecord> Read() const
    {
        std::vector<ScreenPosRecord> v;
        file.Read(&v);
        return v;
    }
};

TEST(ScreenPos, RecordBytesRoundTrip)
{
    ScreenPosRecord r = Rec("Lobby", 6, 1);
    std::reverse(r.map.begin(), r.map.end());
    r.saveTime = 0x01020304;
    r.slot = 42;
    BYTE b[340];
    ASSERT_TRUE(EncodeScreenPosRecord(r, b, sizeof b));
    EXPECT_EQ(0, std::memcmp(b, "Lobby\0", 6));
    // Fields follow the 260-byte label as little-endian words: split at 260, page at 264, the
    // 16-entry map from 268 (its first entry is 15 after the reversal), save time at 332 and slot
    // at 336.
    EXPECT_EQ(LoadLE32(b + 260), 6u);
    EXPECT_EQ(LoadLE32(b + 264), 1u);
    EXPECT_EQ(LoadLE32(b + 268), 15u);
    EXPECT_EQ(LoadLE32(b + 332), 0x01020304u);
    EXPECT_EQ(LoadLE32(b + 336), 42u);
    ScreenPosRecord back;
    ASSERT_TRUE(DecodeScreenPosRecord(b, sizeof b, &back));
    EXPECT_EQ(back.label, "Lobby");
    EXPECT_EQ(back.map, r.map);
    // One byte short of a whole record is refused.
    EXPECT_FALSE(DecodeScreenPosRecord(b, 339, &back));

    // An unterminated label ends at 260 bytes; written back it is cut to 259
    // at a character boundary.
    BYTE raw[340] = {};
    // 258 ASCII bytes plus the two-byte é fill all 260 label bytes; encoding keeps at most 259
    // bytes before the terminator, and cutting at 259 would split é, so only the 258 'a's are
    // written back.
    std::memset(raw, 'a', 258);
    raw[258] = char(0xC3);
    raw[259] = char(0xA9);
    ASSERT_TRUE(DecodeScreenPosRecord(raw, sizeof raw, &back));
    EXPECT_EQ(back.label.size(), 260u);
    ASSERT_TRUE(EncodeScreenPosRecord(back, b, sizeof b));
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(b)), 258u);
}

TEST(ScreenPos, LabelsCompareWithoutCaseInUtf8AndShowLatin1)
{
    // Case folding covers non-ASCII letters too, but whitespace counts: a trailing space makes the
    // labels differ.
    EXPECT_TRUE(SameScreenPosLabel("Front Door", "FRONT door"));
    EXPECT_TRUE(SameScreenPosLabel("\xC3\x84rger", "\xC3\xA4RGER"));  // Ärger / äRGER
    EXPECT_FALSE(SameScreenPosLabel("Front", "Front "));
    EXPECT_EQ(ScreenPosLabelText("caf\xE9"), QString::fromUtf8("caf\xC3\xA9"));  // not UTF-8: Latin-1
    EXPECT_EQ(ScreenPosLabelText("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
}

TEST(ScreenPos, DefaultLabelFollowsTheDateOrder)
{
    // mktime with tm_isdst = -1 reads the fields as local time, so the expected text shows
    // 23:59:05 in any time zone.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    // The second argument picks the date order: 0 year first, 1 month first, 2 day first; 7 gives
    // the same text as 2.
    EXPECT_EQ(DefaultScreenPosLabel(at, 0), "2024-01-31 23:59:05");
    EXPECT_EQ(DefaultScreenPosLabel(at, 1), "01-31-2024 23:59:05");
    EXPECT_EQ(DefaultScreenPosLabel(at, 2), "31-01-2024 23:59:05");
    EXPECT_EQ(DefaultScreenPosLabel(at, 7), "31-01-2024 23:59:05");

    Fixture f;
    // A record saved with an empty label gets the default label built from its save time and the
    // date order.
    ASSERT_TRUE(f.file.Write(Rec(""), at, 0));
    EXPECT_EQ(f.Slot(0).label, "2024-01-31 23:59:05");
}

TEST(ScreenPos, RingFillsSlotsThenReplacesTheOldest)
{
    Fixture f;
    // Save times 1000 to 1099 rise with i, so pos0 is the oldest once the ring is full.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(f.file.Write(Rec("pos" + std::to_string(i)), 1000 + i, 0));
        if (i == 98) {
            EXPECT_EQ(f.Header(), std::make_pair(DWORD(0), DWORD(99)));
        }
    }
    // The 100th write sets the full flag and wraps the next slot to 0; the file then holds 8 + 100
    // * 340 = 34008 bytes.
    EXPECT_EQ(f.Header(), std::make_pair(DWORD(1), DWORD(0)));
    EXPECT_EQ(fs::file_size(f.path), 8u + 100 * 340);
    EXPECT_EQ(f.Slot(37).label, "pos37");
    EXPECT_EQ(f.Slot(37).slot, 37u);

    // The 101st label takes the slot of the oldest (pos0), whatever now is.
    ASSERT_TRUE(f.file.Write(Rec("newest"), 2000, 0));
    EXPECT_EQ(f.Slot(0).label, "newest");
    // Once full, the header stays at (1, 0): replacement goes by the smallest save time, not by
    // the next slot.
    EXPECT_EQ(f.Header(), std::make_pair(DWORD(1), DWORD(0)));
    // The clock went back: still the smallest time (now pos1) makes way.
    ASSERT_TRUE(f.file.Write(Rec("earlier"), 10, 0));
    // With newest at 2000 in slot 0, the smallest time left is pos1 at 1001, so the record saved
    // at time 10 takes slot 1 even though it is older than all the rest.
    EXPECT_EQ(f.Slot(1).label, "earlier");
    EXPECT_EQ(f.Slot(1).saveTime, 10u);
    EXPECT_EQ(fs::file_size(f.path), 8u + 100 * 340);

    // Read orders by save time, so newest (2000) comes first and earlier (10) last, whatever their
    // slots.
    const auto all = f.Read();
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().label, "newest");
    EXPECT_EQ(all.back().label, "earlier");

    // A full list written back fills the ring with no empty record after it.
    ASSERT_TRUE(f.file.Rewrite(all));
    // Rewrite stores the list in order from slot 0; with 100 entries the ring is full again and no
    // empty record follows.
    EXPECT_EQ(f.Header(), std::make_pair(DWORD(1), DWORD(0)));
    EXPECT_EQ(fs::file_size(f.path), 8u + 100 * 340);
    EXPECT_EQ(f.Slot(0).label, "newest");
    EXPECT_EQ(f.Slot(99).label, "earlier");
    EXPECT_EQ(f.Read().size(), 100u);
}

TEST(ScreenPos, SameLabelInAnyCaseReplacesItsRecordInPlace)
{
    Fixture f;
    ASSERT_TRUE(f.file.Write(Rec("Entrance", 1), 100, 0));
    ASSERT_TRUE(f.file.Write(Rec("Yard", 6), 200, 0));
    // This label matches Entrance without case: slot 0 takes the new label, split and time, keeps
    // its slot field 0, and the next slot stays 2.
    ASSERT_TRUE(f.file.Write(Rec("ENTRANCE", 14), 300, 0));
    EXPECT_EQ(f.Header(), std::make_pair(DWORD(0), DWORD(2)));
    const ScreenPosRecord s0 = f.Slot(0);
    EXPECT_EQ(s0.label, "ENTRANCE");
    EXPECT_EQ(s0.split, 14u);
    EXPECT_EQ(s0.saveTime, 300u);
    EXPECT_EQ(s0.slot, 0u);
    EXPECT_EQ(f.Read().size(), 2u);
}

TEST(ScreenPos, ApplyRewritesAsNewestAndDeleteCompacts)
{
    Fixture f;
    // p0..p4 are saved at times 100..104 into slots 0..4, with pages 0, 1, 2, 3, 0.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(f.file.Write(Rec("p" + std::to_string(i), 1, DWORD(i % 4)), 100 + i, 0));
    ScreenPosRecord chosen;
    // With true as the second argument the newest record is chosen, here p4 at 104.
    ASSERT_TRUE(ChooseScreenPos(f.file, true, 0, kPages16, &chosen));
    EXPECT_EQ(chosen.label, "p4");
    // The list shows newest first; the user picks row 3 (p1) and it is applied.
    ASSERT_TRUE(ChooseScreenPos(f.file, false, 3, kPages16, &chosen));
    EXPECT_EQ(chosen.label, "p1");
    // The chosen record matches its own label, so this save replaces p1 in slot 1 with time 500
    // and makes it the newest.
    ASSERT_TRUE(f.file.Write(chosen, 500, 0));
    ASSERT_TRUE(ChooseScreenPos(f.file, true, 0, kPages16, &chosen));
    EXPECT_EQ(chosen.label, "p1");
    // The list has five rows, so both 5 and -1 are out of range and nothing is chosen.
    EXPECT_FALSE(ChooseScreenPos(f.file, false, 5, kPages16, &chosen));
    EXPECT_FALSE(ChooseScreenPos(f.file, false, -1, kPages16, &chosen));

    // Delete row 2 of the list (p3): the rest newest first from slot 0, then
    // one empty record; the slot fields keep their old values.
    std::vector<ScreenPosRecord> copy = f.Read();
    ASSERT_EQ(copy.size(), 5u);
    // The list is now p1, p4, p3, p2, p0; removing row 2 drops p3.
    RemoveScreenPosAt(copy, 2);
    ASSERT_TRUE(f.file.Rewrite(copy));
    // Four records fill slots 0..3, so the next slot is 4 and the full flag stays 0.
    EXPECT_EQ(f.Header(), std::make_pair(DWORD(0), DWORD(4)));
    const char* expected[] = {"p1", "p4", "p2", "p0"};
    const DWORD oldSlots[] = {1, 4, 2, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Slot(i).label, expected[i]);
        EXPECT_EQ(f.Slot(i).slot, oldSlots[i]);
    }
    EXPECT_TRUE(f.Slot(4).label.empty());
    EXPECT_EQ(f.Read().size(), 4u);
    // The next save takes slot 4.
    ASSERT_TRUE(f.file.Write(Rec("after"), 600, 0));
    EXPECT_EQ(f.Slot(4).label, "after");
}

TEST(ScreenPos, ListOrderIsTheExchangeOrderOfTheSlots)
{
    // Random rings, many of equal save times: the list is the slots' records
    // each exchanged with every later, strictly newer one in turn, the order
    // an index chosen in the list has always meant; its first is the newest.
    Fixture f;
    // A fixed seed keeps the rounds repeatable.
    std::mt19937 rng(340);
    for (int round = 0; round < 60; ++round) {
        // Round 0 fills every slot; the other rounds use 0 to 99 records, so an empty ring can
        // occur.
        const std::size_t n = round == 0 ? kScreenPosSlots : rng() % kScreenPosSlots;
        // Spreads of 2 and 30 give many equal save times, so ties are exercised; the third kind
        // takes any 32-bit time.
        const DWORD spread = round % 3 == 0 ? 2 : round % 3 == 1 ? 30 : 0xFFFFFFFF;
        // The buffer starts zero-filled, so the header is (0, 0) and records go in as raw bytes
        // without Write.
        std::vector<BYTE> bytes(kScreenPosHeaderSize + n * kScreenPosRecordSize);
        std::vector<ScreenPosRecord> slots;
        for (std::size_t i = 0; i < n; ++i) {
            ScreenPosRecord r = Rec("p" + std::to_string(i));
            r.saveTime = spread == 0xFFFFFFFF ? DWORD(rng()) : DWORD(rng() % (spread + 1));
            ASSERT_TRUE(EncodeScreenPosRecord(r, bytes.data() + kScreenPosHeaderSize + i * kScreenPosRecordSize,
                                              kScreenPosRecordSize));
            slots.push_back(r);
        }
        WriteAll(f.path, bytes);
        // Reference order, traced for p0=5, p1=7, p2=7: the pass gives p1, p0, p2 and then p1, p2,
        // p0; equal times are never exchanged.
        for (std::size_t i = 0; i + 1 < slots.size(); ++i)
            for (std::size_t k = i + 1; k < slots.size(); ++k)
                if (slots[i].saveTime < slots[k].saveTime)
                    std::swap(slots[i], slots[k]);
        std::vector<std::string> want, got;
        for (const ScreenPosRecord& r : slots)
            want.push_back(r.label);
        for (const ScreenPosRecord& r : f.Read())
            got.push_back(r.label);
        ASSERT_EQ(got, want) << "round " << round;
        // The newest, applied at live start, is the list's first.
        ScreenPosRecord newest;
        // The newest is chosen exactly when the ring holds at least one record.
        ASSERT_EQ(ChooseScreenPos(f.file, true, 0, kPages16, &newest), !want.empty()) << "round " << round;
        if (!want.empty())
            ASSERT_EQ(newest.label, want.front()) << "round " << round;
    }
}

TEST(ScreenPos, OnlyValidRecordsApply)
{
    struct Case {
        const char* what;
        ScreenPosRecord r;
        const std::array<UINT, kScreenPosSplitCodes>* pages;
        bool ok;
    };
    auto dup = Rec("dup");
    // Entry 15 repeats channel 0, so the map no longer holds each channel once.
    dup.map[15] = 0;
    auto big = Rec("big");
    // 16 is past the last channel index, 15.
    big.map[3] = 16;
    // A page must be below its split code's page count: code 1 has 4 pages under kPages16, so page
    // 3 applies and page 4 does not; code 0 has 16, so page 15 applies; codes 15 and up have no
    // entry; kPages4 gives code 6 no pages.
    const Case cases[] = {
        {"4-tile page 3", Rec("a", 1, 3), &kPages16, true},
        {"single view channel 16", Rec("b", 0, 15), &kPages16, true},
        {"split code 99", Rec("c", 99, 0), &kPages16, false},
        {"split code 15", Rec("c", 15, 0), &kPages16, false},
        {"page out of range", Rec("d", 1, 4), &kPages16, false},
        {"code without pages", Rec("e", 6, 0), &kPages4, false},
        {"duplicate map entry", dup, &kPages16, false},
        {"channel 16 in the map", big, &kPages16, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPosApplicable(c.r, *c.pages), c.ok) << c.what;
}

// Files someone else wrote: nothing is applied from a bad record, and no write
// ever lands outside the 100 slots.
TEST(ScreenPos, CorruptFilesApplyNothingAndNeverGrowTheFile)
{
    auto recordBytes = [](const ScreenPosRecord& r) {
        // Encodes one record into a fresh 340-byte buffer.
        std::vector<std::uint8_t> b(340);
        EncodeScreenPosRecord(r, b.data(), b.size());
        return b;
    };
    // Builds a file image from the two header words as given and the records back to back, so the
    // header can disagree with the records.
    auto fileOf = [&](DWORD full, DWORD next, const std::vector<ScreenPosRecord>& recs) {
        std::vector<std::uint8_t> b(8);
        StoreLE32(b.data(), full);
        StoreLE32(b.data() + 4, next);
        for (const auto& r : recs) {
            auto rb = recordBytes(r);
            b.insert(b.end(), rb.begin(), rb.end());
        }
        return b;
    };
    auto badMap = Rec("dup", 1, 0);
    badMap.map[1] = 0;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool applies;
    };
    // The header is not relied on, so full 7 and next 500 still let the record apply; the 108-byte
    // file holds no whole record, and the header-only and empty files hold none.
    std::vector<Case> cases = {
        {"bad header full 7", fileOf(7, 3, {Rec("a", 1, 0)}), true},
        {"next 500", fileOf(0, 500, {Rec("a", 1, 0)}), true},
        {"split code 99", fileOf(0, 1, {Rec("a", 99, 0)}), false},
        {"page out of range", fileOf(0, 1, {Rec("a", 1, 9)}), false},
        {"duplicate map entries", fileOf(0, 1, {badMap}), false},
        {"short file", std::vector<std::uint8_t>(8 + 100, 'x'), false},
        {"header only", fileOf(0, 0, {}), false},
        {"empty file", {}, false},
    };
    {
        auto b = fileOf(0, 1, {Rec("x", 1, 0)});
        // Overwrites all 260 label bytes so no terminator is left; the record still applies, with
        // the full 260-character label.
        std::memset(b.data() + 8, 'u', 260);  // label without terminator
        cases.push_back({"unterminated label", b, true});
    }
    {
        // 150 records: those past the 100th slot are ignored.
        std::vector<ScreenPosRecord> many;
        for (int i = 0; i < 150; ++i) {
            auto r = Rec("m" + std::to_string(i), 1, 0);
            // Save times equal the index, so among the first 100 slots m99 is the newest.
            r.saveTime = DWORD(i);
            many.push_back(r);
        }
        cases.push_back({"overlong file", fileOf(1, 0, many), true});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteAll(f.path, c.bytes);
        const auto records = f.Read();
        // Never more records than the ring has slots, even from the 150-record file.
        EXPECT_LE(records.size(), 100u);
        ScreenPosRecord chosen;
        EXPECT_EQ(ChooseScreenPos(f.file, true, 0, kPages16, &chosen), c.applies);
        if (c.what == std::string("overlong file")) {
            EXPECT_EQ(records.front().label, "m99");
        }
        if (c.what == std::string("unterminated label")) {
            EXPECT_EQ(chosen.label, std::string(260, 'u'));
        }

        // Saving over any of these stays inside the ring.
        const std::size_t before = c.bytes.size();
        // Time 99999 is above every save time in these cases, so the new record must be the one
        // chosen next.
        ASSERT_TRUE(f.file.Write(Rec("new", 1, 0), 99999, 0));
        // The file may keep its old length but otherwise grows no further than a full ring of 8 +
        // 34000 bytes; the overlong file stays at its own 8 + 150 * 340.
        EXPECT_LE(fs::file_size(f.path), std::max<std::size_t>(before, 8 + 34000));
        ASSERT_TRUE(ChooseScreenPos(f.file, true, 0, kPages16, &chosen));
        EXPECT_EQ(chosen.label, "new");
    }
}

TEST(ScreenPos, MissingFileOrFolder)
{
    rztest::TempDir dir;
    // The Log folder is not made here, so reads return no records and writes fail instead of
    // creating it.
    CScreenPosFile missing(ScreenPosPath(dir.path()));  // no Log folder
    std::vector<ScreenPosRecord> v;
    EXPECT_EQ(missing.Read(&v), 0);
    ScreenPosRecord r;
    EXPECT_FALSE(ChooseScreenPos(missing, true, 0, kPages16, &r));
    EXPECT_FALSE(missing.Write(Rec("x"), 1, 0));
    EXPECT_FALSE(missing.Rewrite({Rec("x")}));
    // The file lives in a Log subfolder of the given root.
    EXPECT_EQ(ScreenPosPath("/home/u/RZ7300M"), "/home/u/RZ7300M/Log/ScreenePosInfo.log");
}

} // namespace
