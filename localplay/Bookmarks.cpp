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
    while (n < kBookmarkTextSize - 1 && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void PutField(BYTE* field, const std::string& text)
{
    std::memset(field, 0, kBookmarkTextSize);
    std::memcpy(field, text.data(), std::min(text.size(), kBookmarkTextSize - 1));
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t n = bytes;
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
    inUse = in[kOffInUse];
    time = LoadLE32(in + kOffTime);
    name = FieldText(in + kOffName);
    path = FieldText(in + kOffPath);
}

std::string BookmarkFilePath(const std::string& location)
{
    std::string dir = location;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/Log/" + kBookmarkFileName;
}

int FindFreeBookmarkSlot(const std::string& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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
    int found = -1;
    BYTE rec[kBookmarkRecordSize];
    // Only the first 64 records are ever read back: a free record further
    // on would take a bookmark that no list shows (and none may be written
    // there), so such a file counts as full.
    for (size_t i = 0; i < std::min(whole, kBookmarkCount); ++i) {
        if (::pread(fd, rec, sizeof rec, off_t(i * kBookmarkRecordSize)) != ssize_t(sizeof rec)) {
            ::close(fd);
            return kSlotError;
        }
        if (rec[0] == 0) {
            found = int(i);
            break;
        }
    }
    ::close(fd);
    if (found >= 0)
        return found;
    if (size >= kBookmarkFileFull)
        return kSlotFull;
    return int(whole);
}

bool WriteBookmark(const std::string& file, int slot, const BookmarkRecord& record)
{
    if (slot < 0 || size_t(slot) >= kBookmarkCount)
        return false;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        TRACE("File Creation is Failed...\n");
        return false;
    }
    BYTE raw[kBookmarkRecordSize];
    record.Encode(raw);
    bool ok = ::pwrite(fd, raw, sizeof raw, off_t(size_t(slot) * kBookmarkRecordSize)) == ssize_t(sizeof raw);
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
        BYTE raw[kBookmarkRecordSize];
        // Whole records only: a partial record at the end is ignored.
        while (n < kBookmarkCount && (n + 1) * kBookmarkRecordSize <= size &&
               ::pread(fd, raw, sizeof raw, off_t(n * kBookmarkRecordSize)) == ssize_t(sizeof raw)) {
            table[n].Decode(raw);
            ++n;
        }
        ::close(fd);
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
    bool ok = true;
    BYTE raw[kBookmarkRecordSize];
    for (size_t i = 0; i < kBookmarkCount && i * kBookmarkRecordSize < size; ++i) {
        table[i].Encode(raw);
        // The last record may have been partial: never grow the file.
        size_t len = std::min(sizeof raw, size - i * kBookmarkRecordSize);
        ok = ::pwrite(fd, raw, len, off_t(i * kBookmarkRecordSize)) == ssize_t(len) && ok;
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void RemoveBookmark(BookmarkTable* table, size_t row)
{
    if (!table || row >= kBookmarkCount)
        return;
    for (size_t i = row; i + 1 < kBookmarkCount; ++i)
        (*table)[i] = (*table)[i + 1];
    (*table)[kBookmarkCount - 1] = BookmarkRecord{};
}

bool DropMissingBookmarks(BookmarkTable* table, const std::string& downloadFolder)
{
    bool removed = false;
    for (size_t i = 0; i < kBookmarkCount;) {
        const BookmarkRecord& r = (*table)[i];
        if (r.inUse != 1) {
            ++i;
            continue;
        }
        std::string file = FilePart(r.path);
        struct stat st {};
        bool present = file.size() > 4 && file.compare(file.size() - 4, 4, ".vid") == 0 &&
                       ::stat((downloadFolder + file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (present) {
            ++i;
            continue;
        }
        RemoveBookmark(table, i);
        removed = true;
    }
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
    return CutUtf8(FilePart(vidPath), kBookmarkTextSize - 1);
}

std::string BookmarkRecordingName(const std::string& storedPath)
{
    return RecordingNameOf(storedPath);
}

std::string BookmarkTimeText(DWORD time, int dateOrder)
{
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
    std::lock_guard<std::mutex> lock(list->Lock());
    list->RewindNodes();
    auto& nodes = list->Nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto& n = nodes[i];
        if (RecordingNameOf(n.vidPath) != target || !(int32_t(n.start) <= t && t < int32_t(n.end)))
            continue;
        if (n.videoMask & visibleMask) {
            if (SeekNodeToTime(&n, record.time)) {
                n.startAt = record.time;
                out = {true, int(i), true};
            }
            return out;
        }
        for (size_t j = i + 1; j < nodes.size(); ++j)
            if (nodes[j].videoMask & visibleMask)
                return {true, int(j), false};
        return out;
    }
    return out;
}

} // namespace localplay
