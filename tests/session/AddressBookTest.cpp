/*
 * Tests the saved address book of recorder connections. It covers the dotted-address normaliser
 * and the fixed 560-byte record, then loading, sorting, saving, importing and exporting whole book
 * files. It ends with the dialog state that drives selection, editing and deletion. Files are
 * built with helpers in a temporary folder, and each load returns a status that decides whether a
 * later save may overwrite the file. Import merges another file into the loaded list, asking
 * IBookQuestions about duplicates, and the dialog state owns a CAddressBook that is saved when its
 * window closes.
 */
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "session/AddressBook.h"
#include "session/IpAddressText.h"
#include "tests/session/BookTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

using booktest::Entry;
using booktest::ReadAll;
using booktest::WriteAll;

// An older "ConnectInfo100.log": 8 bytes, then 532-byte records.
std::vector<BYTE> OldBookBytes(const std::vector<ServerEntry>& entries)
{
    // The older layout puts the word 100 in the first 4 bytes of an 8-byte header, followed by
    // fixed records holding address, port, last use, a reserved word and a description at their
    // own offsets. The reserved word is filled with a nonzero pattern.
    std::vector<BYTE> bytes(kBookHeaderSize + entries.size() * ServerEntry100::kSize);
    StoreLE32(bytes.data(), 100);
    for (size_t i = 0; i < entries.size(); ++i) {
        BYTE* r = bytes.data() + kBookHeaderSize + i * ServerEntry100::kSize;
        std::memcpy(r, entries[i].address.data(), entries[i].address.size());
        StoreLE32(r + ServerEntry100::kPortOffset, static_cast<DWORD>(entries[i].port));
        StoreLE32(r + ServerEntry100::kLastUseOffset, entries[i].last_use);
        StoreLE32(r + ServerEntry100::kReservedOffset, 0xDEADBEEF);
        std::memcpy(r + ServerEntry100::kDescriptionOffset, entries[i].description.data(),
                    entries[i].description.size());
    }
    return bytes;
}

std::vector<std::string> Addresses(const CAddressBook& book)
{
    std::vector<std::string> out;
    for (const ServerEntry& e : book.Entries())
        out.push_back(e.address);
    return out;
}

// Answers the import questions from a script and counts them.
struct ScriptedQuestions : IBookQuestions {
    // By default every duplicate is replaced at once. askedOne records each per-entry question as
    // address:port.
    BOOL replaceAll = TRUE;
    BOOL replaceOne = FALSE;
    int askedAll = 0;
    std::vector<std::string> askedOne;
    BOOL AskReplaceAll() override
    {
        ++askedAll;
        return replaceAll;
    }
    BOOL AskReplaceOne(const std::string& address, int port) override
    {
        askedOne.push_back(address + ":" + std::to_string(port));
        return replaceOne;
    }
};

} // namespace

TEST(IpAddressText, DottedTextsAndTheirNormalForm)
{
    // Only digits and dots pass: a trailing space or a host name fails, while the empty text
    // passes.
    EXPECT_TRUE(IsIpAddressText(""));
    EXPECT_TRUE(IsIpAddressText("192.168.001.010"));
    EXPECT_FALSE(IsIpAddressText("10.0.0.1 "));
    EXPECT_FALSE(IsIpAddressText("recorder.local"));

    // Each part is reduced modulo 256, so 300 becomes 44. Leading zeros go, all zeros become
    // empty, and parts past the fourth are dropped. For the forty digits only the last eight
    // matter, since 10^8 is a multiple of 256: 34567890 mod 256 = 210.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"10.1.2.3", "10.1.2.3"},
        {"0.0.0.0", ""},
        {"300.1.1.1", "44.1.1.1"},
        {"192.168.001.010", "192.168.1.10"},
        {"1.2", "1.0.0.1"},
        {"12", "0.0.0.12"},
        {"1.2.3", "1.2.0.1"},
        // Forty digits: the value modulo 256, with no overflow on the way.
        {"1234567890123456789012345678901234567890.1.1.1", "210.1.1.1"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"", ""},
    };
    // The in-place form runs on a 16-byte buffer, so only inputs shorter than 16 characters are
    // checked that way.
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeIpText(c.in), c.out) << c.in;
        char buffer[16] = {};
        std::strncpy(buffer, c.in, sizeof buffer - 1);
        if (std::strlen(c.in) < sizeof buffer) {
            NormalizeIpText(buffer, sizeof buffer);
            EXPECT_STREQ(buffer, c.out) << c.in;
        }
    }
}

TEST(ServerEntry, RecordLayoutAndFieldsWithoutTerminator)
{
    // The record holds a 260-byte address at 0, the port at 260, a 32-byte user id at 264, a
    // 260-byte description at 296 and the last use at 556, 560 bytes in all. Its numbers are
    // little-endian.
    BYTE raw[ServerEntry::kSize];
    ASSERT_TRUE(WriteServerEntry(Entry("10.0.0.7", 2001, 0x01020304, "op", "Gate"), raw, sizeof raw));
    EXPECT_STREQ(reinterpret_cast<const char*>(raw), "10.0.0.7");
    EXPECT_EQ(LoadLE32(raw + 260), 2001u);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 264), "op");
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 296), "Gate");
    EXPECT_EQ(LoadLE32(raw + 556), 0x01020304u);

    // Fields filled to their end are read to their end, never beyond.
    std::memset(raw, 'a', 260);
    std::memset(raw + 264, 'u', 32);
    std::memset(raw + 296, 'd', 260);
    ServerEntry e;
    ASSERT_TRUE(ReadServerEntry(raw, sizeof raw, &e));
    EXPECT_EQ(e.address, std::string(260, 'a'));
    EXPECT_EQ(e.user_id, std::string(32, 'u'));
    EXPECT_EQ(e.description, std::string(260, 'd'));
    EXPECT_FALSE(ReadServerEntry(raw, sizeof raw - 1, &e));

    // Written back, each text keeps its terminating zero, cut at a whole
    // character ("é" is two bytes and would straddle byte 259).
    e.description = std::string(258, 'd') + "\xC3\xA9";
    ASSERT_TRUE(WriteServerEntry(e, raw, sizeof raw));
    EXPECT_EQ(raw[259], 0);
    EXPECT_EQ(raw[264 + 31], 0);
    ServerEntry back;
    ReadServerEntry(raw, sizeof raw, &back);
    EXPECT_EQ(back.address, std::string(259, 'a'));
    EXPECT_EQ(back.description, std::string(258, 'd'));
}

TEST(AddressBook, LoadsNewestFirstSkipsEmptyRecordsAndDropsThemOnSave)
{
    rztest::TempDir dir;
    const std::string path = dir.file(kBookFileName);
    // The port-0 record "gone" is skipped. The rest sort newest first: b (9), c and d (7), then a
    // (5).
    WriteAll(path, BuildBookBytes({Entry("a", 1, 5), Entry("gone", 0, 99), Entry("b", 2, 9), Entry("c", 3, 7),
                                   Entry("d", 4, 7)}));
    CAddressBook book;
    EXPECT_EQ(book.LoadBook(path), BookFileStatus::Ok);
    // Equal times keep their file order.
    EXPECT_EQ(Addresses(book), (std::vector<std::string>{"b", "c", "d", "a"}));

    ASSERT_TRUE(book.SaveBook(path));
    std::vector<ServerEntry> again;
    const std::vector<BYTE> bytes = ReadAll(path);
    // Four 560-byte records follow the 8-byte header, whose first word is 8200 and second is 1.
    // Parsing reads them back in the saved order.
    EXPECT_EQ(bytes.size(), 8u + 4 * 560);
    EXPECT_EQ(LoadLE32(bytes.data()), 8200u);
    EXPECT_EQ(LoadLE32(bytes.data() + 4), 1u);
    ASSERT_EQ(ParseBook(bytes.data(), bytes.size(), 2000, &again), BookFileStatus::Ok);
    EXPECT_EQ(again.size(), 4u);
    EXPECT_EQ(again[0].address, "b");
}

TEST(AddressBook, SortExchangesOnlyStrictlyNewerEntries)
{
    // Each position takes every later, strictly newer entry in turn; equal
    // times are never exchanged directly, which is not a stable sort.
    CAddressBook book;
    const char* names = "abcdefg";
    const DWORD times[] = {0, 3, 1, 0, 3, 1, 1};
    for (int i = 0; i < 7; ++i)
        book.MutableEntries().push_back(Entry(std::string(1, names[i]), 1, times[i]));
    book.SortByLastUse();
    EXPECT_EQ(Addresses(book), (std::vector<std::string>{"b", "e", "c", "f", "g", "d", "a"}));
}

// The book's order as it has always been made: each position exchanged with
// every later, strictly newer entry in turn. Saved books carry this order.
std::vector<std::string> ExchangeOrder(std::vector<ServerEntry> v)
{
    // Each position takes every later entry that is strictly newer, by swapping. Entries that are
    // passed over can change their relative order.
    for (size_t i = 0; i + 1 < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            if (v[i].last_use < v[j].last_use)
                std::swap(v[i], v[j]);
    std::vector<std::string> out;
    for (const ServerEntry& e : v)
        out.push_back(e.address);
    return out;
}

TEST(AddressBook, SortKeepsTheExchangeOrderOfEveryBook)
{
    // Random books of every size up to a full one, with times from a few
    // values (many equal) to many, in random, rising and falling runs.
    std::mt19937 rng(7300);
    // Round 0 fills a whole book, and later rounds use up to 69 entries. A spread of 0xFFFFFFFF
    // draws any 32-bit time, while smaller spreads give many equal times. Shape 1 rises in steps
    // of three and shape 2 falls in steps of two.
    for (int round = 0; round < 600; ++round) {
        const size_t n = round == 0 ? size_t(kMaxBookEntries) : rng() % 70;
        const DWORD spread = std::array<DWORD, 4>{1, 3, 40, 0xFFFFFFFF}[rng() % 4];
        const int shape = int(rng() % 3);
        std::vector<ServerEntry> entries;
        for (size_t i = 0; i < n; ++i) {
            DWORD t = spread == 0xFFFFFFFF ? DWORD(rng()) : DWORD(rng() % (spread + 1));
            if (shape == 1)
                t = DWORD(i / 3);
            else if (shape == 2)
                t = DWORD(n - i / 2);
            entries.push_back(Entry("h" + std::to_string(i), 1, t));
        }
        CAddressBook book;
        book.MutableEntries() = entries;
        book.SortByLastUse();
        ASSERT_EQ(Addresses(book), ExchangeOrder(entries)) << "round " << round << ", " << n << " entries";
    }
}

TEST(AddressBook, DamagedAndForeignFiles)
{
    // Cutting 280 bytes, half a record, leaves two whole records and a Truncated status. Writing
    // 8201 as the first word makes a Foreign file.
    std::vector<BYTE> twoAndAHalf = BuildBookBytes({Entry("a", 1, 1), Entry("b", 2, 2), Entry("c", 3, 3)});
    twoAndAHalf.resize(twoAndAHalf.size() - 280);
    std::vector<BYTE> foreign = BuildBookBytes({Entry("a", 1, 1)});
    StoreLE32(foreign.data(), 8201);
    const std::vector<BYTE> old = OldBookBytes({Entry("a", 1, 1)});

    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        BookFileStatus status;
        size_t entries;
        bool replacedOnSave;
    } cases[] = {
        {"empty file", {}, BookFileStatus::Damaged, 0, true},
        {"half a header", {0x08, 0x20, 0, 0, 1}, BookFileStatus::Damaged, 0, true},
        {"header only", BuildBookBytes({}), BookFileStatus::Ok, 0, true},
        {"cut-off last record", twoAndAHalf, BookFileStatus::Truncated, 2, true},
        {"another first word", foreign, BookFileStatus::Foreign, 0, false},
        {"older format in its place", old, BookFileStatus::Foreign, 0, false},
    };
    // An empty, damaged, truncated or header-only book is rewritten from what was read. A Foreign
    // file, including the older format under the new name, is left byte for byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rztest::TempDir dir;
        const std::string path = dir.file(kBookFileName);
        WriteAll(path, c.bytes);
        CAddressBook book;
        EXPECT_EQ(book.LoadBook(path), c.status);
        EXPECT_EQ(book.Entries().size(), c.entries);
        // Closing the window rewrites a book it could read, and leaves any
        // other file exactly as it was.
        EXPECT_EQ(book.SaveBook(path), c.replacedOnSave ? TRUE : FALSE);
        const std::vector<BYTE> after = ReadAll(path);
        if (c.replacedOnSave)
            EXPECT_EQ(after, BuildBookBytes(book.Entries()));
        else
            EXPECT_EQ(after, c.bytes);
    }
}

TEST(AddressBook, UnreadableOrHugeBookIsNeverReplaced)
{
    rztest::TempDir dir;
    // A folder where the file should be cannot be read as a book.
    const std::string folder = dir.file("asfolder");
    // A folder is Unreadable, and neither a save nor an export follows a failed load.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CAddressBook book;
    EXPECT_EQ(book.LoadBook(folder), BookFileStatus::Unreadable);
    EXPECT_FALSE(book.SaveBook(folder));
    EXPECT_FALSE(book.Export(dir.file("export.log")));

    const std::string huge = dir.file("huge.log");
    std::vector<BYTE> header = BuildBookBytes({});
    WriteAll(huge, header);
    // kMaxBookFileBytes + 1 bytes is TooLarge: the save is refused and the file keeps its size.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kMaxBookFileBytes) + 1), 0);
    EXPECT_EQ(book.LoadBook(huge), BookFileStatus::TooLarge);
    EXPECT_FALSE(book.SaveBook(huge));
    struct stat st {};
    ASSERT_EQ(stat(huge.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), kMaxBookFileBytes + 1);

    // A pipe in the book's place is refused at once instead of waiting for
    // a writer.
    const std::string pipe = dir.file("pipe.log");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(book.LoadBook(pipe), BookFileStatus::Unreadable);
    ScriptedQuestions q;
    EXPECT_EQ(book.Import(pipe, q).status, ImportResult::Unreadable);

    // A missing book loads as Missing, and the save may then create it.
    EXPECT_EQ(book.LoadBook(dir.file("missing.log")), BookFileStatus::Missing);
    EXPECT_TRUE(book.SaveBook(dir.file("missing.log")));
}

TEST(AddressBook, AtMostTwoThousandEntriesAreRead)
{
    std::vector<ServerEntry> many;
    // 2005 records with last use 0 to 2004. Parsing keeps the first 2000 in file order, so the
    // last one read has 1999.
    for (int i = 0; i < 2005; ++i)
        many.push_back(Entry("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 2000, i));
    const std::vector<BYTE> bytes = BuildBookBytes(many);
    std::vector<ServerEntry> out;
    EXPECT_EQ(ParseBook(bytes.data(), bytes.size(), kMaxBookEntries, &out), BookFileStatus::Ok);
    EXPECT_EQ(out.size(), 2000u);
    EXPECT_EQ(out.back().last_use, 1999u);
}

TEST(AddressBook, ImportAsksOnceToReplaceAllOrAsksForEachDuplicate)
{
    rztest::TempDir dir;
    const std::string other = dir.file("other.log");
    // Duplicates match on the address ignoring case, plus the port. Rec-A and rec-b at 2000 meet
    // existing entries, while rec-b at 2001 and fresh are new, so added is 2 whatever is answered.
    WriteAll(other, BuildBookBytes({Entry("Rec-A", 2000, 50, "x", "new A"), Entry("fresh", 2000, 40),
                                    Entry("rec-b", 2000, 30, "y", "new B"), Entry("rec-b", 2001, 1)}));
    for (BOOL replaceAll : {TRUE, FALSE}) {
        SCOPED_TRACE(replaceAll ? "replace all" : "ask each");
        CAddressBook book;
        book.LoadBook(dir.file("none"));
        auto& entries = book.MutableEntries();
        entries = {Entry("rec-a", 2000, 10, "a", "old A"), Entry("REC-B", 2000, 20, "b", "old B")};
        ScriptedQuestions q;
        q.replaceAll = replaceAll;
        q.replaceOne = FALSE;
        const ImportResult r = book.Import(other, q);
        EXPECT_EQ(r.status, ImportResult::Imported);
        EXPECT_EQ(q.askedAll, 1);
        EXPECT_EQ(r.added, 2);
        // Replaced entries take the incoming address, description and time, so the list sorts as
        // 50, 40, 30, 1. Declined ones keep their own and sort as 40, 20, 10, 1.
        if (replaceAll) {
            EXPECT_TRUE(q.askedOne.empty());
            EXPECT_EQ(r.replaced, 2);
            EXPECT_EQ(Addresses(book), (std::vector<std::string>{"Rec-A", "fresh", "rec-b", "rec-b"}));
            EXPECT_EQ(book.Entries()[0].description, "new A");
        } else {
            EXPECT_EQ(q.askedOne, (std::vector<std::string>{"rec-a:2000", "rec-b:2000"}));
            EXPECT_EQ(r.replaced, 0);
            EXPECT_EQ(Addresses(book), (std::vector<std::string>{"fresh", "REC-B", "rec-a", "rec-b"}));
        }
    }
}

TEST(AddressBook, ImportOfTheOlderFormatAndFilesThatAreRefused)
{
    rztest::TempDir dir;
    const std::string old = dir.file(kOldBookFileName);
    std::vector<BYTE> oldBytes =
        OldBookBytes({Entry("192.168.0.9", 2000, 77, "", "Lobby"), Entry("skip", 0, 1), Entry("x", 9, 5)});
    oldBytes.resize(oldBytes.size() - 100);  // the last record is cut off
    WriteAll(old, oldBytes);

    CAddressBook book;
    book.LoadBook(dir.file("none"));
    ScriptedQuestions q;
    ImportResult r = book.Import(old, q);
    EXPECT_EQ(r.status, ImportResult::Imported);
    EXPECT_EQ(r.file, BookFileStatus::Truncated);
    ASSERT_EQ(book.Count(), 1);
    const ServerEntry& e = book.Entries()[0];
    EXPECT_EQ(e.address, "192.168.0.9");
    EXPECT_EQ(e.port, 2000);
    EXPECT_EQ(e.user_id, "");
    EXPECT_EQ(e.description, "Lobby");
    EXPECT_EQ(e.last_use, 77u);

    // The same bytes under another name are no book at all; a book named like
    // the client's own is never imported, wherever it lies.
    const std::string renamed = dir.file("renamed.log");
    WriteAll(renamed, oldBytes);
    const std::string own = dir.file(kBookFileName);
    WriteAll(own, BuildBookBytes({Entry("z", 1, 1)}));
    const std::string shortFile = dir.file(kOldBookFileName + std::string(".log"));
    WriteAll(shortFile, {1, 2, 3});
    // None of these refused imports changes the book or asks any question.
    EXPECT_EQ(book.Import(renamed, q).status, ImportResult::Foreign);
    EXPECT_EQ(book.Import(own, q).status, ImportResult::SameName);
    EXPECT_EQ(book.Import(shortFile, q).status, ImportResult::Foreign);
    EXPECT_EQ(book.Import(dir.file("missing.log"), q).status, ImportResult::Unreadable);
    EXPECT_EQ(book.Count(), 1);
    EXPECT_EQ(q.askedAll, 0);
}

TEST(AddressBook, ImportStopsAtTwoThousandAndCountsWhatItDropped)
{
    rztest::TempDir dir;
    CAddressBook book;
    book.LoadBook(dir.file("none"));
    // 1990 entries plus 20 new would exceed 2000, so 10 are added and 10 dropped. HOST5 and host7
    // are replaced in place without taking room, and host7's time of 600 sorts it first.
    for (int i = 0; i < 1990; ++i)
        book.MutableEntries().push_back(Entry("host" + std::to_string(i), 2000, 100));
    std::vector<ServerEntry> incoming;
    incoming.push_back(Entry("HOST5", 2000, 500, "", "dup"));  // a duplicate still finds its entry
    for (int i = 0; i < 20; ++i)
        incoming.push_back(Entry("new" + std::to_string(i), 2000, 200));
    incoming.push_back(Entry("host7", 2000, 600, "", "dup at the end"));
    const std::string path = dir.file("more.log");
    WriteAll(path, BuildBookBytes(incoming));
    ScriptedQuestions q;
    const ImportResult r = book.Import(path, q);
    EXPECT_EQ(book.Count(), kMaxBookEntries);
    EXPECT_EQ(r.added, 10);
    EXPECT_EQ(r.dropped, 10);
    EXPECT_EQ(r.replaced, 2);
    EXPECT_EQ(book.Entries()[0].description, "dup at the end");

    ASSERT_TRUE(book.SaveBook(dir.file(kBookFileName)));
    CAddressBook again;
    EXPECT_EQ(again.LoadBook(dir.file(kBookFileName)), BookFileStatus::Ok);
    EXPECT_EQ(again.Count(), kMaxBookEntries);
}

TEST(AddressBook, ExportWritesTheListAndAFailedWriteKeepsTheOldFile)
{
    rztest::TempDir dir;
    CAddressBook book;
    book.LoadBook(dir.file("none"));
    book.MutableEntries() = {Entry("b", 2, 9), Entry("a", 1, 5)};
    const std::string out = dir.file("export.log");
    ASSERT_TRUE(book.Export(out));
    EXPECT_EQ(ReadAll(out), BuildBookBytes(book.Entries()));
    // A path through missing folders cannot be exported.
    EXPECT_FALSE(book.Export(dir.file("no/such/folder/x.log")));

    // A write that fails half-way (the file size limit stands in for a full
    // disk) leaves the previous file whole and no temporary behind.
    const std::vector<BYTE> before = ReadAll(out);
    for (int i = 0; i < 50; ++i)
        book.MutableEntries().push_back(Entry("n" + std::to_string(i), 2000, 1));
    // SIGXFSZ is ignored so that going past the 4096-byte size limit fails the write instead of
    // ending the process; 52 records of 560 bytes exceed it. Both settings are restored right
    // after Export so that later writes are not limited.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const BOOL written = book.Export(out);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(out), before);
    // Only export.log remains in the folder, so no temporary file was left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(AddressBookDlgState, SelectDeleteEditSaveAndChoose)
{
    rztest::TempDir dir;
    const std::string path = dir.file(kBookFileName);
    WriteAll(path, BuildBookBytes({Entry("a", 1, 30, "ua", "A"), Entry("b", 2, 20, "ub", "B"),
                                   Entry("c", 3, 10, "uc", "C")}));
    AddressBookDlgState st;
    ASSERT_EQ(InitAddressBookDlg(&st, path), BookFileStatus::Ok);
    // With nothing selected, OK, Delete and Edit are disabled, and choosing yields nothing.
    EXPECT_FALSE(st.okEnabled || st.deleteEnabled || st.editEnabled);
    EXPECT_FALSE(BookChoose(st).chosen);

    // Edit, type, then select another row: the typed text is dropped.
    BookSelectRow(&st, 0);
    EXPECT_TRUE(st.okEnabled && st.deleteEnabled && st.editEnabled);
    // Beginning an edit copies the description into the text box, enables it and hides the Edit
    // button.
    ASSERT_TRUE(BookBeginEdit(&st));
    EXPECT_EQ(st.descriptionText, "A");
    EXPECT_TRUE(st.descriptionEnabled);
    EXPECT_FALSE(st.editShown);
    BookSelectRow(&st, 1);
    EXPECT_EQ(st.descriptionText, "");
    EXPECT_FALSE(st.descriptionEnabled);
    EXPECT_TRUE(st.editShown);
    EXPECT_EQ(st.book.Entries()[0].description, "A");

    // Save keeps at most 259 bytes of the description.
    ASSERT_TRUE(BookBeginEdit(&st));
    // 300 typed bytes are stored as 259, the description field less its terminator, and Edit is
    // shown again.
    ASSERT_TRUE(BookSaveEdit(&st, std::string(300, 'x')));
    EXPECT_EQ(st.book.Entries()[1].description, std::string(259, 'x'));
    EXPECT_TRUE(st.editShown);
    // With TRUE the user id column is included, which puts the description in column 3 and gives
    // four row texts. FALSE gives column 2 and three texts.
    EXPECT_EQ(BookDescriptionColumn(TRUE), 3);
    EXPECT_EQ(BookDescriptionColumn(FALSE), 2);
    EXPECT_EQ(BookRowTexts(st.book.Entries()[1], TRUE),
              (std::vector<std::string>{"b", "2", "ub", std::string(259, 'x')}));
    EXPECT_EQ(BookRowTexts(st.book.Entries()[1], FALSE).size(), 3u);
    EXPECT_EQ(BookColumnWidths(FALSE), (std::vector<int>{220, 50, 250}));

    // Delete the middle row, then OK: the entry now at that place.
    ASSERT_TRUE(BookDeleteSelected(&st));
    // The selection index stays at 1, which now holds c. The choice carries the port as text and
    // an empty password.
    BookChoice c = BookChoose(st);
    ASSERT_TRUE(c.chosen);
    EXPECT_EQ(c.address, "c");
    EXPECT_EQ(c.port, "3");
    EXPECT_EQ(c.user_id, "uc");
    EXPECT_EQ(c.password, "");
    EXPECT_EQ(c.description, "C");
    // Deleting the last row moves to the new last row; the last entry gone
    // disables OK, Delete and Edit.
    ASSERT_TRUE(BookDeleteSelected(&st));
    EXPECT_EQ(st.m_nSelected, 0);
    // After c goes, index 0 holds a.
    EXPECT_EQ(BookChoose(st).address, "a");
    ASSERT_TRUE(BookDeleteSelected(&st));
    EXPECT_FALSE(st.okEnabled || st.deleteEnabled || st.editEnabled);
    EXPECT_FALSE(BookDeleteSelected(&st));
    EXPECT_FALSE(BookChoose(st).chosen);
}

TEST(AddressBookDlgState, CancelAfterDeleteStillRewritesTheFile)
{
    rztest::TempDir dir;
    const std::string path = dir.file(kBookFileName);
    WriteAll(path, BuildBookBytes({Entry("a", 1, 30), Entry("b", 2, 20)}));
    AddressBookDlgState st;
    InitAddressBookDlg(&st, path);
    // Deleting changes st.book at once, with no separate commit before the save.
    BookSelectRow(&st, 0);
    BookDeleteSelected(&st);
    // The window closes (OK or Cancel alike).
    ASSERT_TRUE(st.book.SaveBook(path));
    CAddressBook again;
    again.LoadBook(path);
    EXPECT_EQ(Addresses(again), (std::vector<std::string>{"b"}));
}
