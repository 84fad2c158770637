// Bookmarks of downloaded recordings: the file of 528-byte records under the
// Log folder, the slot a new bookmark takes, the page's table of records
// (read, drop the ones whose recording is gone, rewrite keeping the size,
// delete, rename, delete all) and what playing one means for a running
// playback.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "localplay/LocalPlayList.h"
#include "platform/sys/WinTypes.h"

namespace localplay {

constexpr size_t kBookmarkRecordSize = 528;
constexpr size_t kBookmarkCount = 64;
constexpr size_t kBookmarkFileFull = kBookmarkRecordSize * kBookmarkCount;  // 33,792
constexpr size_t kBookmarkTextSize = 260;
constexpr char kBookmarkFileName[] = "BookMarkInfo.log";
// The notice of a full bookmark file (category 18).
constexpr LPARAM kNoticeBookmarksFull = 0x120000;

struct BookmarkRecord {
    static constexpr size_t kOffInUse = 0;
    static constexpr size_t kOffTime = 4;
    static constexpr size_t kOffName = 8;
    static constexpr size_t kOffPath = 268;
    static_assert(kOffPath + kBookmarkTextSize == kBookmarkRecordSize);

    BYTE inUse = 0;   // readers test the first byte only
    DWORD time = 0;   // recorder time
    std::string name;  // at most 259 bytes
    std::string path;  // the .vid path (or its file name), at most 259 bytes

    bool InUse() const { return inUse != 0; }
    // Every byte of the record: in use as a 32-bit 1 or 0, the texts NUL
    // padded over their whole fields.
    void Encode(BYTE out[kBookmarkRecordSize]) const;
    // Texts cut at their first NUL and never past their fields.
    void Decode(const BYTE in[kBookmarkRecordSize]);
};
using BookmarkTable = std::array<BookmarkRecord, kBookmarkCount>;

// "<location>/Log/BookMarkInfo.log".
std::string BookmarkFilePath(const std::string& location);

// The record a new bookmark takes: the first free one of the first 64, else
// the next one at the end of the file. kSlotFull when the file holds 64
// records or more and the first 64 are all in use, kSlotError
// when the file is there but cannot be read (nothing may be written then).
constexpr int kSlotFull = -1;
constexpr int kSlotError = -2;
int FindFreeBookmarkSlot(const std::string& file);

// Writes one record at slot x 528, creating the file when missing.
bool WriteBookmark(const std::string& file, int slot, const BookmarkRecord& record);

// The first whole records of the file (at most 64); the rest of the table
// is cleared. A missing file reads as none.
BookmarkTable ReadBookmarks(const std::string& file, size_t* count = nullptr);
// Rewrites the table from the start, as far as the file's size when opened
// goes (at most 64 records): the file keeps its size.
bool RewriteBookmarks(const std::string& file, const BookmarkTable& table);
// Removes the records in use whose recording is no longer in the Download
// folder (the later ones move up, the last is cleared). True when any went.
bool DropMissingBookmarks(BookmarkTable* table, const std::string& downloadFolder);
// Removes record `row` the same way.
void RemoveBookmark(BookmarkTable* table, size_t row);

// A typed name as stored: UTF-8 cut at a character boundary to 259 bytes.
std::string BookmarkName(const std::string& typed);
// The path stored for a node's .vid: the full path when it fits in 259
// bytes, else its file name.
std::string BookmarkPath(const std::string& vidPath);
// The recording name of a stored path: its file name (after the last '/'
// or '\') less ".vid"'s four characters.
std::string BookmarkRecordingName(const std::string& storedPath);
// Column 0 of the list: the time (a negative time as 0) by the date order:
// 0 "%04d-%02d-%02d  %02d:%02d:%02d" year first, 1 month first, 2 day
// first; any other order an empty text.
std::string BookmarkTimeText(DWORD time, int dateOrder);

// Where playing a bookmark leads while a local playback runs.
struct BookmarkJump {
    bool found = false;
    int node = -1;        // the jump target
    bool seeked = false;  // the node's start offsets were moved to the time
};
// Resets every node to its segment start, finds the node of that recording
// holding the time (start <= time < end) and moves it there when it has a
// visible channel, else takes the first later node that has one. Under the
// list's lock.
BookmarkJump FindBookmarkNode(CLocalPlayList* list, const BookmarkRecord& record, WORD visibleMask);

} // namespace localplay
