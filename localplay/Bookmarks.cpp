/*
 * Keeps bookmarks as fixed 528-byte records in one file: a little-endian in-use flag and time,
 * then two NUL-padded 260-byte texts. FindFreeBookmarkSlot picks the record a new bookmark takes,
 * and WriteBookmark stores it in place. The page reads the table with ReadBookmarks, edits it in
 * memory with DropMissingBookmarks or RemoveBookmark, and RewriteBookmarks writes it back over the
 * same bytes. FindBookmarkNode turns a record into a jump target in a running play list, taking
 * that list's lock itself.
 */
#include "localplay/Bookmarks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"

namespace localplay {

namespace {

std::string FieldText(const BYTE* field)
{
    size_t n = 0;
    // Stops at the first NUL or after 259 bytes, so byte 259 of a field is never read.
    while (n < kBookmarkTextSize - 1 && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void PutField(BYTE* field, const std::string& text)
{
    std::memset(field, 0, kBookmarkTextSize);
    // Copies at most 259 bytes into the zeroed field, so it always ends in a NUL. The cut counts
    // bytes, not characters, so callers shape texts with BookmarkName or BookmarkPath first.
    std::memcpy(field, text.data(), std::min(text.size(), kBookmarkTextSize - 1));
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t n = bytes;
    // text[bytes] exists because the text is longer. Stepping back over continuation bytes
    // (10xxxxxx) stops on the lead byte of the split character, which substr leaves out. Example:
    // bytes 259 with a 3-byte character at 258..260 keeps 258 bytes.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string FilePart(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void BookmarkRecord::Encode(BYTE out[kBookmarkRecordSize]) const
{
    std::memset(out, 0, kBookmarkRecordSize);
    StoreLE32(out + kOffInUse, inUse ? 1 : 0);
    StoreLE32(out + kOffTime, time);
    PutField(out + kOffName, name);
    PutField(out + kOffPath, path);
}

void BookmarkRecord::Decode(const BYTE in[kBookmarkRecordSize])
{
    // Only the first byte of the 32-bit flag is kept, the byte FindFreeBookmarkSlot tests; a
    // stored 2 stays 2.
    inUse = in[kOffInUse];
    time = LoadLE32(in + kOffTime);
    name = FieldText(in + kOffName);
    path = FieldText(in + kOffPath);
}

std::string BookmarkFilePath(const std::string& location)
{
    std::string dir = location;
    // "/mnt/sd//" gives "/mnt/sd/Log/BookMarkInfo.log".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/Log/" + kBookmarkFileName;
}

int FindFreeBookmarkSlot(const std::string& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file means no records yet: the first bookmark takes slot 0, and WriteBookmark creates
        // the file.
        if (errno == ENOENT)
            return 0;
        // Never fall back to record 0 of a file that is there.
        TRACE("Bookmark file cannot be read: %s\n", file.c_str());
        return kSlotError;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kSlotError;
    }
    const size_t size = size_t(st.st_size);
    const size_t whole = size / kBookmarkRecordSize;
    // Only the first 64 records are ever read back: a free record further
    // on would take a bookmark that no list shows (and none may be written
    // there), so such a file counts as full. They are read in one go.
    const size_t wanted = std::min(whole, kBookmarkCount) * kBookmarkRecordSize;
    BYTE raw[kBookmarkFileFull];
    // A short read is an error, not a shorter scan, so no slot is picked from part of the file.
    const bool read = wanted == 0 || ::pread(fd, raw, wanted, 0) == ssize_t(wanted);
    ::close(fd);
    if (!read)
        return kSlotError;
    for (size_t at = 0; at < wanted; at += kBookmarkRecordSize)
        if (raw[at] == 0)
            return int(at / kBookmarkRecordSize);
    if (size >= kBookmarkFileFull)
        return kSlotFull;
    // Example: a 1,100-byte file holds 2 whole records; with both in use, slot 2 is returned, and
    // its write at 1,056 covers the 44 stray bytes.
    return int(whole);
}

bool WriteBookmark(const std::string& file, int slot, const BookmarkRecord& record)
{
    if (slot < 0 || size_t(slot) >= kBookmarkCount)
        return false;
    // No O_TRUNC, so the other records stay in place.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        TRACE("File Creation is Failed...\n");
        return false;
    }
    BYTE raw[kBookmarkRecordSize];
    record.Encode(raw);
    bool ok = ::pwrite(fd, raw, sizeof raw, off_t(size_t(slot) * kBookmarkRecordSize)) == ssize_t(sizeof raw);
    // close is evaluated first, so the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

BookmarkTable ReadBookmarks(const std::string& file, size_t* count)
{
    BookmarkTable table{};
    size_t n = 0;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        size_t size = ::fstat(fd, &st) == 0 ? size_t(st.st_size) : 0;
        TRACE("File Size : %zu... Num: %zu\n", size, size / kBookmarkRecordSize);
        // Whole records only, in one read: a partial record at the end is
        // ignored, and so is what a shorter read leaves out.
        BYTE raw[kBookmarkFileFull];
        const ssize_t got = ::pread(fd, raw, std::min(size, sizeof raw), 0);
        ::close(fd);
        // A read error gives no records, and the table stays cleared.
        n = got > 0 ? size_t(got) / kBookmarkRecordSize : 0;
        for (size_t i = 0; i < n; ++i)
            table[i].Decode(raw + i * kBookmarkRecordSize);
    }
    if (count)
        *count = n;
    return table;
}

bool RewriteBookmarks(const std::string& file, const BookmarkTable& table)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    size_t size = ::fstat(fd, &st) == 0 ? size_t(st.st_size) : 0;
    // The last record may have been partial: never grow the file. One
    // write of every record.
    const size_t len = std::min(size, kBookmarkFileFull);
    BYTE raw[kBookmarkFileFull];
    // One record past the last whole one may be encoded, and only len bytes go out. Example: size
    // 1,100 encodes records 0 to 2, and the trailing 44 bytes get the start of table[2].
    for (size_t i = 0; i * kBookmarkRecordSize < len; ++i)
        table[i].Encode(raw + i * kBookmarkRecordSize);
    bool ok = len == 0 || ::pwrite(fd, raw, len, 0) == ssize_t(len);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void RemoveBookmark(BookmarkTable* table, size_t row)
{
    if (!table || row >= kBookmarkCount)
        return;
    // The later records move up one place, and the last place is reset to an unused record.
    std::move(table->begin() + std::ptrdiff_t(row) + 1, table->end(), table->begin() + std::ptrdiff_t(row));
    table->back() = BookmarkRecord{};
}

bool DropMissingBookmarks(BookmarkTable* table, const std::string& downloadFolder)
{
    // The records kept move up in one pass, in order; the places left at
    // the end are cleared.
    size_t kept = 0;
    for (size_t i = 0; i < kBookmarkCount; ++i) {
        BookmarkRecord& r = (*table)[i];
        // Only a flag of exactly 1 is checked; any other value is kept.
        bool present = r.inUse != 1;
        if (!present) {
            std::string file = FilePart(r.path);
            struct stat st {};
            // Only the stored path's file name is looked up, directly in downloadFolder, which
            // must end in '/'. The name must be longer than ".vid" and name a regular file.
            present = file.size() > 4 && file.compare(file.size() - 4, 4, ".vid") == 0 &&
                      ::stat((downloadFolder + file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (!present)
            continue;
        if (kept != i)
            (*table)[kept] = std::move(r);
        ++kept;
    }
    // Records not in use are all kept, so this is true exactly when an in-use record went.
    const bool removed = kept < kBookmarkCount;
    for (size_t i = kept; i < kBookmarkCount; ++i)
        (*table)[i] = BookmarkRecord{};
    return removed;
}

std::string BookmarkName(const std::string& typed)
{
    std::string s = typed.substr(0, typed.find('\0'));
    return CutUtf8(s, kBookmarkTextSize - 1);
}

std::string BookmarkPath(const std::string& vidPath)
{
    if (vidPath.size() <= kBookmarkTextSize - 1)
        return vidPath;
    // A name cut past 259 bytes loses its ".vid", so DropMissingBookmarks will drop that bookmark.
    return CutUtf8(FilePart(vidPath), kBookmarkTextSize - 1);
}

std::string BookmarkRecordingName(const std::string& storedPath)
{
    return RecordingNameOf(storedPath);
}

std::string BookmarkTimeText(DWORD time, int dateOrder)
{
    // The time is treated as signed, a negative one showing as the epoch, and it is shown in UTC.
    // Example: 86400 with order 0 gives "1970-01-02  00:00:00".
    std::time_t t = static_cast<int32_t>(time) < 0 ? 0 : std::time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    switch (dateOrder) {
    case 0:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d  %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d  %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d  %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    default:
        return {};
    }
    return buf;
}

BookmarkJump FindBookmarkNode(CLocalPlayList* list, const BookmarkRecord& record, WORD visibleMask)
{
    BookmarkJump out;
    if (!list)
        return out;
    const std::string target = BookmarkRecordingName(record.path);
    const int32_t t = int32_t(record.time);
    // The lock is held through SeekNodeToTime's file reads, so other users of the list wait for
    // them.
    std::lock_guard<std::mutex> lock(list->Lock());
    list->RewindNodes();
    auto& nodes = list->Nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto& n = nodes[i];
        // Only the first node of the recording whose [start, end) holds the time is tried.
        if (RecordingNameOf(n.vidPath) != target || !(int32_t(n.start) <= t && t < int32_t(n.end)))
            continue;
        if (n.videoMask & visibleMask) {
            // A failed seek returns not-found, with the list already rewound.
            if (SeekNodeToTime(&n, record.time)) {
                n.startAt = record.time;
                out = {true, int(i), true};
            }
            return out;
        }
        // The first later node of any recording with a visible channel is taken unseeked, from its
        // own start.
        for (size_t j = i + 1; j < nodes.size(); ++j)
            if (nodes[j].videoMask & visibleMask)
                return {true, int(j), false};
        return out;
    }
    return out;
}

} // namespace localplay
