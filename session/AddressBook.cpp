/*
 * Keeps an address book of server entries in a binary file: a header holding a magic number and a
 * version, followed by fixed-size records. An older record layout can be imported. Reads go
 * through a size-capped read that accepts only regular files, and writes go through a temporary
 * file that is synced and renamed over the target. CAddressBook holds the entries in memory:
 * LoadBook fills them and decides whether saving is allowed, Import merges another file into them,
 * and SaveBook and Export write them out. LogConnection updates the file on disk directly, and the
 * dialog functions keep the selection and editor flags in step with the entries.
 */
#include "session/AddressBook.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/ExchangeOrder.h"
#include "platform/sys/Trace.h"
#include "session/IpAddressText.h"

namespace {

// Each byte goes through unsigned char because tolower is undefined for negative values.
std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The field bytes of a text: cut to leave room for its zero, zero-padded.
void PutField(ByteWriter* w, const std::string& text, size_t size)
{
    // `size` must not exceed kAddressSize. The text is cut to size - 1 bytes so a zero always
    // follows it, and the zeroed buffer pads the rest.
    BYTE field[ServerEntry::kAddressSize] = {};  // the largest field
    const std::string cut = CutText(text, size - 1);
    std::memcpy(field, cut.data(), cut.size());
    w->PutBytes(field, size);
}

std::string FileNameOf(const std::string& path)
{
    // The whole path when it has no '/'.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The key a connection is matched by in the book file: the address in lower
// case, dotted numbers in their normal form.
std::string LoggedAddressKey(std::string_view address)
{
    std::string key = LowerAscii(address);
    if (IsIpAddressText(key))
        key = NormalizeIpText(key);
    return key;
}

bool WriteAll(int fd, const BYTE* data, size_t size)
{
    // write may store only part of the buffer, so the loop continues from where it stopped. An
    // interrupted call is retried; any other error gives false.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string BookPath(const std::string& location)
{
    std::string path = location;
    // Trailing slashes are stripped, so "/data//" becomes "/data/Log/" followed by the book file
    // name.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + "/Log/" + kBookFileName;
}

std::string FieldText(const BYTE* field, size_t size)
{
    // A field with no zero byte is taken whole.
    const BYTE* end = static_cast<const BYTE*>(std::memchr(field, 0, size));
    return std::string(reinterpret_cast<const char*>(field), end ? static_cast<size_t>(end - field) : size);
}

std::string CutText(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // For example, "a" followed by a two-byte character, cut at 2, lands on the continuation byte,
    // steps back to 1 and gives "a".
    size_t n = maxBytes;
    // Step back over at most three continuation bytes to the start of the
    // character that would be split.
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back)
        --n;
    // Still on a continuation byte after three steps back is not a valid UTF-8 run.
    if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n = maxBytes;  // not UTF-8 here: a plain byte cut
    return std::string(text.substr(0, n));
}

BOOL ReadServerEntry(const BYTE* data, size_t size, ServerEntry* out)
{
    if (!data || !out || size < ServerEntry::kSize)
        return FALSE;
    out->address = FieldText(data + ServerEntry::kAddressOffset, ServerEntry::kAddressSize);
    // Every number in a record is little-endian.
    out->port = static_cast<int>(LoadLE32(data + ServerEntry::kPortOffset));
    out->user_id = FieldText(data + ServerEntry::kUserIdOffset, ServerEntry::kUserIdSize);
    out->description = FieldText(data + ServerEntry::kDescriptionOffset, ServerEntry::kDescriptionSize);
    out->last_use = LoadLE32(data + ServerEntry::kLastUseOffset);
    return TRUE;
}

// The order in which fields are written must match the offsets ReadServerEntry reads. The result
// reports only whether the last value fit.
BOOL WriteServerEntry(const ServerEntry& entry, BYTE* data, size_t size)
{
    if (!data || size < ServerEntry::kSize)
        return FALSE;
    ByteWriter w(data, size);
    PutField(&w, entry.address, ServerEntry::kAddressSize);
    w.PutU32LE(static_cast<DWORD>(entry.port));
    PutField(&w, entry.user_id, ServerEntry::kUserIdSize);
    PutField(&w, entry.description, ServerEntry::kDescriptionSize);
    return w.PutU32LE(entry.last_use) ? TRUE : FALSE;
}

BOOL ReadServerEntry100(const BYTE* data, size_t size, ServerEntry* out)
{
    if (!data || !out || size < ServerEntry100::kSize)
        return FALSE;
    out->address = FieldText(data, ServerEntry100::kAddressSize);
    out->port = static_cast<int>(LoadLE32(data + ServerEntry100::kPortOffset));
    // The old layout has no user id.
    out->user_id.clear();
    out->last_use = LoadLE32(data + ServerEntry100::kLastUseOffset);
    out->description = FieldText(data + ServerEntry100::kDescriptionOffset, ServerEntry100::kDescriptionSize);
    return TRUE;
}

// ---------------------------------------------------------------- files

namespace {

// Records start right after the header. Reading stops once maxEntries records are kept or less
// than a whole record remains. A record with port 0 counts as empty and is skipped without using
// up the limit.
BookFileStatus ParseRecords(const BYTE* data, size_t size, size_t recordSize, size_t maxEntries,
                            BOOL (*read)(const BYTE*, size_t, ServerEntry*), std::vector<ServerEntry>* out)
{
    size_t offset = kBookHeaderSize;
    // Callers have checked that size covers the header, so size - offset cannot wrap.
    while (out->size() < maxEntries && size - offset >= recordSize) {
        ServerEntry e;
        read(data + offset, size - offset, &e);
        offset += recordSize;
        if (e.port != 0)
            out->push_back(std::move(e));
    }
    // Records past the limit are not read, so only a cut-off record that
    // would have been read counts as damage.
    if (out->size() < maxEntries && size - offset > 0)
        return BookFileStatus::Truncated;
    return BookFileStatus::Ok;
}

} // namespace

BookFileStatus ParseBook(const BYTE* data, size_t size, size_t maxEntries, std::vector<ServerEntry>* out)
{
    out->clear();
    // Too short to hold the header is Damaged; a wrong magic number is Foreign.
    if (!data || size < kBookHeaderSize)
        return BookFileStatus::Damaged;
    if (LoadLE32(data) != kBookMagic)
        return BookFileStatus::Foreign;
    return ParseRecords(data, size, ServerEntry::kSize, maxEntries, ReadServerEntry, out);
}

BookFileStatus ParseOldBook(const BYTE* data, size_t size, size_t maxEntries, std::vector<ServerEntry>* out)
{
    out->clear();
    if (!data || size < kBookHeaderSize)
        return BookFileStatus::Damaged;
    // The inverse test: a file carrying the current magic number is not an old book.
    if (LoadLE32(data) == kBookMagic)
        return BookFileStatus::Foreign;
    return ParseRecords(data, size, ServerEntry100::kSize, maxEntries, ReadServerEntry100, out);
}

std::vector<BYTE> BuildBookBytes(const std::vector<ServerEntry>& entries)
{
    // The header bytes after the magic number and the version stay zero.
    std::vector<BYTE> bytes(kBookHeaderSize + entries.size() * ServerEntry::kSize);
    ByteWriter w(bytes.data(), kBookHeaderSize);
    w.PutU32LE(kBookMagic);
    w.PutU32LE(kBookVersion);
    for (size_t i = 0; i < entries.size(); ++i)
        WriteServerEntry(entries[i], bytes.data() + kBookHeaderSize + i * ServerEntry::kSize, ServerEntry::kSize);
    return bytes;
}

BookFileStatus ReadFileBytes(const std::string& path, size_t cap, std::vector<BYTE>* out)
{
    out->clear();
    // Not blocking: a pipe in the file's place must not hang the window;
    // anything but a regular file is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? BookFileStatus::Missing : BookFileStatus::Unreadable;
    struct stat st {};
    BookFileStatus status = BookFileStatus::Ok;
    // Only a regular file is read, so a directory or device gives Unreadable.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = BookFileStatus::Unreadable;
    } else if (static_cast<unsigned long long>(st.st_size) > cap) {
        status = BookFileStatus::TooLarge;
    } else {
        // Read to the end whatever the size said, up to the cap.
        BYTE chunk[65536];
        while (true) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                status = BookFileStatus::Unreadable;
                break;
            }
            if (n == 0)
                break;
            // The size is checked again while reading, because the file may have grown since
            // fstat.
            if (out->size() + static_cast<size_t>(n) > cap) {
                status = BookFileStatus::TooLarge;
                break;
            }
            out->insert(out->end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    // On any failure the caller gets an empty buffer.
    if (status != BookFileStatus::Ok)
        out->clear();
    return status;
}

BOOL WriteFileReplacing(const std::string& path, const BYTE* data, size_t size)
{
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    // The process id and a counter give each temporary file its own name. O_EXCL refuses to reuse
    // a file that is already there.
    std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()), counter++);
    const std::string temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        TRACE("Address book: cannot create %s (errno %d)\n", temp.c_str(), errno);
        return FALSE;
    }
    // A file that is replaced keeps its permissions.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // close runs even after a failed write, and its own error also fails the save. Only after both
    // succeed does rename replace the target in one step; otherwise the old file stays and the
    // temporary one is removed.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        TRACE("Address book: writing %s failed (errno %d)\n", path.c_str(), errno);
        ::unlink(temp.c_str());
        return FALSE;
    }
    // The rename itself reaches the disk with the folder.
    const size_t slash = path.find_last_of('/');
    // "/x" gives "/" and a bare name gives ".". A failure to sync the folder does not change the
    // TRUE result.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return TRUE;
}

// ------------------------------------------------- the connect dialog's record

BOOL UpdateLoggedEntry(std::vector<BYTE>* file, const ServerEntry& entry)
{
    // TRUE means no record matched and the caller should append one; FALSE means the first record
    // with the same port and address key was overwritten in place.
    if (!file || file->size() < kBookHeaderSize)
        return TRUE;
    const std::string key = LoggedAddressKey(entry.address);
    const size_t records = (file->size() - kBookHeaderSize) / ServerEntry::kSize;
    for (size_t i = 0; i < records; ++i) {
        BYTE* record = file->data() + kBookHeaderSize + i * ServerEntry::kSize;
        ServerEntry old;
        ReadServerEntry(record, ServerEntry::kSize, &old);
        if (old.port == entry.port && LoggedAddressKey(old.address) == key) {
            WriteServerEntry(entry, record, ServerEntry::kSize);
            return FALSE;
        }
    }
    return TRUE;
}

LogResult LogConnection(const std::string& bookPath, BOOL logFolderOk, ServerEntry entry, DWORD now)
{
    if (!logFolderOk)
        return LogResult::NotLogged;
    std::vector<BYTE> file;
    const BookFileStatus read = ReadFileBytes(bookPath, kMaxBookFileBytes, &file);
    switch (read) {
    case BookFileStatus::Ok:
        break;
    case BookFileStatus::Missing:
        break;
    case BookFileStatus::TooLarge:
        // A file over the size cap is treated as not being a book.
        return LogResult::Foreign;
    default:
        return LogResult::Failed;
    }
    if (file.size() >= kBookHeaderSize && LoadLE32(file.data()) != kBookMagic)
        return LogResult::Foreign;
    // Sized after the magic check, so only a missing file or one shorter than the header is
    // started afresh.
    if (file.size() < kBookHeaderSize) {
        // Missing, or too short to hold its header: a fresh book.
        file.assign(kBookHeaderSize, 0);
        StoreLE32(file.data(), kBookMagic);
        StoreLE32(file.data() + 4, kBookVersion);
    }
    // A cut-off last record is dropped, so an appended record lands on a
    // record boundary.
    const size_t records = (file.size() - kBookHeaderSize) / ServerEntry::kSize;
    file.resize(kBookHeaderSize + records * ServerEntry::kSize);

    entry.last_use = now;
    LogResult result = LogResult::Refreshed;
    if (UpdateLoggedEntry(&file, entry)) {
        // The count includes records with port 0. When the book is full and has no match, nothing
        // is written.
        if (records >= static_cast<size_t>(kMaxBookEntries))
            return LogResult::Full;
        file.resize(file.size() + ServerEntry::kSize);
        WriteServerEntry(entry, file.data() + file.size() - ServerEntry::kSize, ServerEntry::kSize);
        result = LogResult::Appended;
    }
    // Both a refreshed record and an appended one rewrite the whole file.
    return WriteFileReplacing(bookPath, file.data(), file.size()) ? result : LogResult::Failed;
}

// ---------------------------------------------------------------- the book

BookFileStatus CAddressBook::LoadBook(const std::string& path)
{
    m_entries.clear();
    std::vector<BYTE> file;
    BookFileStatus status = ReadFileBytes(path, kMaxBookFileBytes, &file);
    if (status == BookFileStatus::Ok)
        status = ParseBook(file.data(), file.size(), kMaxBookEntries, &m_entries);
    // Only a file that was read (or that was not there, or held no record
    // yet) may be replaced when the window closes.
    m_bMaySave = status == BookFileStatus::Ok || status == BookFileStatus::Missing ||
                 status == BookFileStatus::Truncated || status == BookFileStatus::Damaged;
    if (!m_bMaySave)
        TRACE("Address book: %s not read (%d); it is kept as it is\n", path.c_str(), static_cast<int>(status));
    SortByLastUse();
    return status;
}

void CAddressBook::SortByLastUse()
{
    SortByExchangeOrder(&m_entries, [](const ServerEntry& e) { return e.last_use; });
}

BOOL CAddressBook::SaveBook(const std::string& path) const
{
    // Refused when LoadBook found a file that must be kept.
    if (!m_bMaySave)
        return FALSE;
    const std::vector<BYTE> bytes = BuildBookBytes(m_entries);
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}

BOOL CAddressBook::MergeImported(const ServerEntry& record, IBookQuestions& questions)
{
    // The replaced flag is dropped, and an earlier replace-all answer still applies because
    // m_nImportAnswer is not reset here.
    bool replaced = false;
    return Merge(record, questions, &replaced);
}

BOOL CAddressBook::Merge(const ServerEntry& record, IBookQuestions& questions, bool* replaced)
{
    *replaced = false;
    // Unlike LoggedAddressKey, the address is only lowercased, not normalized.
    const std::string key = LowerAscii(record.address);
    for (ServerEntry& e : m_entries) {
        if (e.port != record.port || LowerAscii(e.address) != key)
            continue;
        // m_nImportAnswer: 0 means not yet asked, 1 means replace every duplicate, 2 means ask for
        // each one.
        if (m_nImportAnswer == 0)
            m_nImportAnswer = questions.AskReplaceAll() ? 1 : 2;
        if (m_nImportAnswer == 1 || questions.AskReplaceOne(key, record.port)) {
            e = record;
            *replaced = true;
        }
        // FALSE for any duplicate, replaced or not. TRUE tells the caller the record is new.
        return FALSE;
    }
    return TRUE;
}

ImportResult CAddressBook::Import(const std::string& path, IBookQuestions& questions)
{
    ImportResult result;
    // Each import asks the replace-all question again.
    m_nImportAnswer = 0;
    const std::string name = FileNameOf(path);
    // A file with the book's own name is refused before it is read.
    if (name == kBookFileName) {
        result.status = ImportResult::SameName;
        return result;
    }
    std::vector<BYTE> file;
    result.file = ReadFileBytes(path, kMaxBookFileBytes, &file);
    if (result.file == BookFileStatus::Missing || result.file == BookFileStatus::Unreadable) {
        result.status = ImportResult::Unreadable;
        return result;
    }
    if (result.file != BookFileStatus::Ok)
        return result;  // too large: not a book

    std::vector<ServerEntry> records;
    // No limit while reading: duplicates of entries already in the book
    // need no room, so every record of the file gets its turn.
    const size_t all = file.size() / ServerEntry100::kSize + 1;
    // The current magic number is accepted whatever the file's name; the old layout is tried only
    // under kOldBookFileName.
    if (file.size() >= kBookHeaderSize && LoadLE32(file.data()) == kBookMagic)
        result.file = ParseBook(file.data(), file.size(), all, &records);
    else if (name == kOldBookFileName)
        result.file = ParseOldBook(file.data(), file.size(), all, &records);
    else
        result.file = file.size() < kBookHeaderSize ? BookFileStatus::Damaged : BookFileStatus::Foreign;
    // A Truncated file still imports its whole records.
    if (result.file != BookFileStatus::Ok && result.file != BookFileStatus::Truncated)
        return result;

    result.status = ImportResult::Imported;
    for (const ServerEntry& r : records) {
        bool replaced = false;
        if (!Merge(r, questions, &replaced)) {
            result.replaced += replaced ? 1 : 0;
        } else if (m_entries.size() >= static_cast<size_t>(kMaxBookEntries)) {
            ++result.dropped;
        } else {
            m_entries.push_back(r);
            ++result.added;
        }
    }
    if (result.dropped > 0)
        TRACE("Address book: import dropped %d new addresses over %d\n", result.dropped, kMaxBookEntries);
    SortByLastUse();
    return result;
}

BOOL CAddressBook::Export(const std::string& path) const
{
    // Allowed even after a refused load once there are entries to write.
    if (!m_bMaySave && m_entries.empty())
        return FALSE;
    const std::vector<BYTE> bytes = BuildBookBytes(m_entries);
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- the window

std::vector<int> BookColumnWidths(BOOL passwordSaveAllowed)
{
    // The user id column appears only when saving passwords is allowed, which is why
    // BookDescriptionColumn returns 3 instead of 2.
    if (passwordSaveAllowed)
        return {220, 50, 70, 250};
    return {220, 50, 250};
}

std::vector<std::string> BookRowTexts(const ServerEntry& entry, BOOL passwordSaveAllowed)
{
    // Each text goes through a 260-byte buffer on its way into the list.
    constexpr size_t kRowText = 259;
    std::vector<std::string> row;
    row.push_back(CutText(entry.address, kRowText));
    row.push_back(std::to_string(entry.port));
    if (passwordSaveAllowed)
        row.push_back(CutText(entry.user_id, kRowText));
    row.push_back(CutText(entry.description, kRowText));
    return row;
}

int BookDescriptionColumn(BOOL passwordSaveAllowed) { return passwordSaveAllowed ? 3 : 2; }

namespace {

// Closing the editor discards its unsaved text and shows the Edit button again.
void CloseEditor(AddressBookDlgState* st)
{
    st->descriptionText.clear();
    st->descriptionEnabled = false;
    st->editShown = true;
    st->focusDescription = false;
}

bool HasSelection(const AddressBookDlgState& st)
{
    return st.m_nSelected >= 0 && st.m_nSelected < st.book.Count();
}

} // namespace

BookFileStatus InitAddressBookDlg(AddressBookDlgState* st, const std::string& bookPath)
{
    const BookFileStatus status = st->book.LoadBook(bookPath);
    // No row is selected and every button is off until BookSelectRow.
    st->m_nSelected = -1;
    st->okEnabled = st->deleteEnabled = st->editEnabled = false;
    CloseEditor(st);
    st->focusList = false;
    return status;
}

void BookSelectRow(AddressBookDlgState* st, int row)
{
    if (row < 0 || row >= st->book.Count())
        return;
    // Picking another row discards an unsaved description; picking the same row keeps it.
    if (row != st->m_nSelected)
        CloseEditor(st);
    st->m_nSelected = row;
    st->okEnabled = st->deleteEnabled = st->editEnabled = true;
}

BOOL BookDeleteSelected(AddressBookDlgState* st)
{
    if (!HasSelection(*st))
        return FALSE;
    CloseEditor(st);
    auto& entries = st->book.MutableEntries();
    // The entry is removed only in memory; the file changes only when the book is saved.
    entries.erase(entries.begin() + st->m_nSelected);
    const int count = st->book.Count();
    if (count > 0) {
        // The next row moves up into the freed index, or the new last row is selected. For
        // example, deleting index 2 of 3 selects 1.
        st->m_nSelected = std::min(st->m_nSelected, count - 1);
    } else {
        st->m_nSelected = -1;
        st->okEnabled = st->deleteEnabled = st->editEnabled = false;
    }
    return TRUE;
}

BOOL BookBeginEdit(AddressBookDlgState* st)
{
    if (!HasSelection(*st))
        return FALSE;
    st->descriptionText = st->book.Entries()[static_cast<size_t>(st->m_nSelected)].description;
    st->descriptionEnabled = true;
    st->focusDescription = true;
    st->editShown = false;
    return TRUE;
}

BOOL BookSaveEdit(AddressBookDlgState* st, const std::string& text)
{
    if (!HasSelection(*st))
        return FALSE;
    // Cut so that the text still fits its field, with a zero after it, when the book is written.
    st->descriptionText = CutText(text, ServerEntry::kDescriptionSize - 1);
    st->book.MutableEntries()[static_cast<size_t>(st->m_nSelected)].description = st->descriptionText;
    st->descriptionEnabled = false;
    st->focusDescription = false;
    st->editShown = true;
    st->focusList = true;
    return TRUE;
}

BookChoice BookChoose(const AddressBookDlgState& st)
{
    BookChoice c;
    // Without a selection, the BookChoice is returned as constructed.
    if (!HasSelection(st))
        return c;
    const ServerEntry& e = st.book.Entries()[static_cast<size_t>(st.m_nSelected)];
    c.chosen = true;
    c.address = e.address;
    // The port is handed back as text.
    c.port = std::to_string(e.port);
    c.user_id = e.user_id;
    c.description = e.description;
    return c;
}
