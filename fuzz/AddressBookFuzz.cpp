// libFuzzer entry: arbitrary bytes as an address book file, of this format
// or the older one. The parsers keep every text inside its field and at most
// 2000 entries, a book written back reads back the same, recording a
// connection in the bytes never changes their size, and an import through a
// real file never grows the book past 2000.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "session/AddressBook.h"

namespace {

std::string g_folder;
const CAddressBook* g_nearlyFull = nullptr;

void RemoveFolder()
{
    std::remove((g_folder + "/" + kOldBookFileName).c_str());
    std::remove((g_folder + "/other.log").c_str());
    ::rmdir(g_folder.c_str());
}

struct AlternatingAnswers : IBookQuestions {
    unsigned n = 0;
    BOOL AskReplaceAll() override { return (n++ & 1) ? TRUE : FALSE; }
    BOOL AskReplaceOne(const std::string&, int) override { return (n++ & 1) ? TRUE : FALSE; }
};

void CheckEntries(const std::vector<ServerEntry>& entries)
{
    if (entries.size() > static_cast<size_t>(kMaxBookEntries))
        std::abort();
    for (const ServerEntry& e : entries)
        if (e.port == 0 || e.address.size() > ServerEntry::kAddressSize || e.user_id.size() > ServerEntry::kUserIdSize ||
            e.description.size() > ServerEntry::kDescriptionSize)
            std::abort();
}

void CheckRoundTrip(const std::vector<ServerEntry>& entries)
{
    const std::vector<BYTE> bytes = BuildBookBytes(entries);
    std::vector<ServerEntry> back;
    if (ParseBook(bytes.data(), bytes.size(), kMaxBookEntries, &back) != BookFileStatus::Ok ||
        back.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < back.size(); ++i) {
        const ServerEntry& a = entries[i];
        const ServerEntry& b = back[i];
        if (b.address != CutText(a.address, ServerEntry::kAddressSize - 1) ||
            b.user_id != CutText(a.user_id, ServerEntry::kUserIdSize - 1) ||
            b.description != CutText(a.description, ServerEntry::kDescriptionSize - 1) || b.port != a.port ||
            b.last_use != a.last_use)
            std::abort();
    }
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // Memory-backed when the machine has it: files are rewritten per input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = base + "/rz_fuzz_addrbook.XXXXXX";
    if (!::mkdtemp(name.data()))
        std::abort();
    g_folder = name;
    auto* book = new CAddressBook;
    book->LoadBook(g_folder + "/missing.log");
    for (int i = 0; i < kMaxBookEntries - 3; ++i) {
        ServerEntry filler;
        filler.address = "h" + std::to_string(i);
        filler.port = 2000;
        // Used last at the latest time there is: the book's sort after an
        // import passes over these and orders only what the import added.
        filler.last_use = 0xFFFFFFFF;
        book->MutableEntries().push_back(filler);
    }
    g_nearlyFull = book;
    std::atexit(RemoveFolder);
    return 0;
}

namespace {

// Parses one file image both ways and records a connection in it.
void CheckImage(const std::vector<BYTE>& image)
{
    std::vector<ServerEntry> entries;
    const BookFileStatus book = ParseBook(image.data(), image.size(), kMaxBookEntries, &entries);
    CheckEntries(entries);
    CheckRoundTrip(entries);
    if (book != BookFileStatus::Ok && book != BookFileStatus::Truncated && !entries.empty())
        std::abort();

    std::vector<ServerEntry> old;
    ParseOldBook(image.data(), image.size(), kMaxBookEntries, &old);
    CheckEntries(old);

    // Recording a connection rewrites at most one record in place.
    static std::vector<BYTE> file;
    file.assign(image.begin(), image.end());
    ServerEntry e;
    e.address = image.size() > 8 && (image[8] & 1) ? "192.168.1.10" : "Recorder";
    e.port = 2000;
    e.user_id = "admin";
    e.last_use = 1;
    UpdateLoggedEntry(&file, e);
    if (file.size() != image.size())
        std::abort();
}

bool SameEntry(const ServerEntry& a, const ServerEntry& b)
{
    return a.port == b.port && a.last_use == b.last_use && a.address == b.address && a.user_id == b.user_id &&
           a.description == b.description;
}

// The nearly full book as it was made: the entries an import added go, and
// those it replaced or moved are put back. A copy of all 2,000 entries an
// input was a sixth of the program's time; most stay where they were.
void RestoreNearlyFull(CAddressBook* book)
{
    std::vector<ServerEntry>& entries = book->MutableEntries();
    const std::vector<ServerEntry>& made = g_nearlyFull->Entries();
    entries.resize(made.size());
    for (size_t i = 0; i < made.size(); ++i)
        if (!SameEntry(entries[i], made[i]))
            entries[i] = made[i];
}

// `data` repeated from `at` to the end of `out`, by doubling what is there.
void Tile(std::vector<BYTE>* out, size_t at, const std::uint8_t* data, std::size_t size)
{
    const size_t end = out->size();
    std::memcpy(out->data() + at, data, std::min(size, end - at));
    for (size_t have = size; at + have < end; have *= 2)
        std::memcpy(out->data() + at + have, out->data() + at, std::min(have, end - at - have));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes as they come, and behind a book header and an older header,
    // so that the records themselves are reached at once. The copies keep
    // their storage from input to input.
    static const BYTE kBookHead[8] = {0x08, 0x20, 0, 0, 1, 0, 0, 0};
    static const BYTE kOlderHead[8] = {100, 0, 0, 0, 0, 0, 0, 0};
    static std::vector<BYTE> raw, book, older, tiled;
    raw.assign(data, data + size);
    book.assign(kBookHead, kBookHead + 8);
    book.insert(book.end(), data, data + size);
    older.assign(kOlderHead, kOlderHead + 8);
    older.insert(older.end(), data, data + size);
    CheckImage(raw);
    CheckImage(book);
    CheckImage(older);
    // Short inputs repeated into a few whole records and a cut-off one:
    // whole copies of the input from the header on, as many as reach past
    // two records.
    if (size > 0 && size < 3 * ServerEntry::kSize) {
        const size_t copies = (2 * ServerEntry::kSize + size - 1) / size + 1;
        tiled.resize(8 + copies * size);
        std::memcpy(tiled.data(), kBookHead, 8);
        Tile(&tiled, 8, data, size);
        CheckImage(tiled);
    }

    // An image imported from a file, by either name, into an empty book or,
    // when the first two bytes ask for it, a book that is nearly full. The
    // book is kept from input to input: a fresh copy of the 2,000 entries
    // allocated each of their texts again.
    const int pick = size > 0 ? (data[0] >> 4) & 3 : 0;
    const std::vector<BYTE>& image = pick == 1 ? book : pick == 2 ? older : raw;
    static CAddressBook empty;
    static CAddressBook nearlyFull = *g_nearlyFull;
    const bool full = size > 1 && (data[0] & 0x0F) == 0 && data[1] == 0xFF;
    CAddressBook& target = full ? nearlyFull : empty;
    if (!full)
        target.LoadBook(g_folder + "/missing.log");
    AlternatingAnswers answers;
    for (const char* name : {kOldBookFileName, "other.log"}) {
        const std::string path = g_folder + "/" + name;
        WriteFile(path, image.data(), image.size());
        const ImportResult r = target.Import(path, answers);
        if (target.Count() > kMaxBookEntries || r.added < 0 || r.dropped < 0)
            std::abort();
    }
    if (full)
        RestoreNearlyFull(&target);
    return 0;
}
