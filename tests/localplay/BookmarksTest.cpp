// The bookmark file on real files: the slot a new bookmark takes, deleting
// in a full file, dropping bookmarks whose recording is gone, renaming, the
// list's time texts and where playing a bookmark leads.
#include <filesystem>

#include <gtest/gtest.h>

#include "localplay/BookmarkPage.h"
#include "localplay/LocalPlayer.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/support/TempDir.h"

using namespace localplay;
using namespace rztest;

namespace {

// Builds a bookmark file of count records, each kBookmarkRecordSize bytes, followed by extraBytes
// zero bytes that form a partial trailing record. Only record freeIndex is marked unused, so the
// default SIZE_MAX leaves every record in use. The cases below expect each call to replace what
// the previous call wrote.
void WriteRecords(const std::string& file, size_t count, size_t freeIndex = SIZE_MAX, size_t extraBytes = 0)
{
    std::vector<BYTE> bytes(count * kBookmarkRecordSize + extraBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        BookmarkRecord r;
        // An inUse of 0 is what makes a record free. Times 1000+i, names "mark i" and paths
        // "/dl/rec i.vid" let later checks tell which record moved where.
        r.inUse = i == freeIndex ? 0 : 1;
        r.time = DWORD(1000 + i);
        r.name = "mark " + std::to_string(i);
        r.path = "/dl/rec" + std::to_string(i) + ".vid";
        r.Encode(&bytes[i * kBookmarkRecordSize]);
    }
    WriteAll(file, bytes);
}

} // namespace

TEST(Bookmarks, SlotForANewBookmark)
{
    TempDir dir;
    const std::string file = dir.file("BookMarkInfo.log");
    // Each case gives the record count, the free index, the trailing bytes and the expected slot.
    // With ten records all used, the slot is 10, one past the last record. A 100-byte partial
    // record after three records gives slot 3, so the partial record is overwritten. Sixty-four
    // used records give kSlotFull.
    struct Case {
        const char* what;
        size_t records, freeIndex, extra;
        int slot;
    } cases[] = {
        {"ten with the fourth free", 10, 3, 0, 3},
        {"ten used", 10, SIZE_MAX, 0, 10},
        {"three and a partial record", 3, SIZE_MAX, 100, 3},
        {"sixty-four used", 64, SIZE_MAX, 0, kSlotFull},
        {"sixty-four with the last free", 64, 63, 0, 63},
        {"sixty-three and a partial record", 63, SIZE_MAX, 100, 63},
        // Records past the 64th are never listed: a free one there is no room.
        {"seventy with the 67th free", 70, 66, 0, kSlotFull},
        {"sixty-five with the 65th free", 65, 64, 0, kSlotFull},
    };
    // A missing file gives slot 0, so the first bookmark starts a new file.
    EXPECT_EQ(FindFreeBookmarkSlot(file), 0) << "no file";
    for (const auto& c : cases) {
        WriteRecords(file, c.records, c.freeIndex, c.extra);
        EXPECT_EQ(FindFreeBookmarkSlot(file), c.slot) << c.what;
    }
    // A file that is there but cannot be read gives no slot at all.
    std::filesystem::remove(file);
    // A directory at the file's path exists but cannot be read as a file. It gives kSlotError
    // rather than slot 0, and WriteBookmark into it fails.
    std::filesystem::create_directory(file);
    EXPECT_EQ(FindFreeBookmarkSlot(file), kSlotError);
    EXPECT_FALSE(WriteBookmark(file, 0, BookmarkRecord{}));
}

TEST(Bookmarks, FirstBookmarkCreatesTheFileAndDeleteKeepsAFullFilesSize)
{
    TempDir dir;
    const std::string file = dir.file("BookMarkInfo.log");
    BookmarkRecord r;
    r.inUse = 1;
    r.time = 77;
    r.name = "first";
    r.path = "/dl/a.vid";
    // Slot 0 from the missing file leads to a file of exactly one record.
    ASSERT_TRUE(WriteBookmark(file, FindFreeBookmarkSlot(file), r));
    EXPECT_EQ(std::filesystem::file_size(file), kBookmarkRecordSize);

    WriteRecords(file, 64);
    size_t count = 0;
    auto table = ReadBookmarks(file, &count);
    EXPECT_EQ(count, 64u);
    // RemoveBookmark moves the later records up one place. Index 5 then holds "mark 6", and the
    // last record becomes free.
    RemoveBookmark(&table, 5);
    ASSERT_TRUE(RewriteBookmarks(file, table));
    // The rewritten file stays at kBookmarkFileFull bytes instead of shrinking by one record. The
    // freed last record is therefore the next slot, 63.
    EXPECT_EQ(std::filesystem::file_size(file), kBookmarkFileFull);
    auto back = ReadBookmarks(file);
    EXPECT_EQ(back[5].name, "mark 6");
    EXPECT_FALSE(back[63].InUse());
    EXPECT_EQ(FindFreeBookmarkSlot(file), 63);
}

TEST(Bookmarks, MissingRecordingsAreDropped)
{
    TempDir dir;
    const std::string dl = dir.path() + "/Download/";
    std::filesystem::create_directories(dl);
    // here.vid and other.idx exist as files, and dir.vid exists as a directory. The stored paths
    // are matched against this folder by their file names, whatever directory they name.
    WriteAll(dl + "here.vid", {1});
    WriteAll(dl + "other.idx", {1});
    std::filesystem::create_directory(dl + "dir.vid");
    BookmarkTable t{};
    // Expected results by index: 0 and 2 are kept (a Unix and a backslash path to here.vid). 1 is
    // dropped (gone.vid does not exist). 3 is dropped although other.idx exists. 4 is dropped
    // because dir.vid is a directory. 5 is kept (a bare file name).
    const char* paths[] = {"/old/place/here.vid", "/x/gone.vid", "C:\\RZ\\Download\\here.vid", "/x/other.idx",
                           "/x/dir.vid", "here.vid"};
    for (size_t i = 0; i < std::size(paths); ++i) {
        t[i].inUse = 1;
        t[i].name = std::to_string(i);
        t[i].path = paths[i];
    }
    // A free record is no recording: it stays, moved up with the others.
    t[std::size(paths)].name = "free";
    t[std::size(paths)].path = "/x/gone.vid";
    // Returns true because records were dropped. The second call, with nothing left to drop,
    // returns false.
    EXPECT_TRUE(DropMissingBookmarks(&t, dl));
    std::vector<std::string> kept;
    for (auto& r : t)
        if (r.InUse())
            kept.push_back(r.name);
    // The kept records stay in their original order and are packed to the front, with the free
    // record right after them at index 3.
    EXPECT_EQ(kept, (std::vector<std::string>{"0", "2", "5"}));
    EXPECT_EQ(t[3].name, "free");
    for (size_t i = 4; i < kBookmarkCount; ++i)
        EXPECT_TRUE(t[i].name.empty() && t[i].path.empty() && !t[i].InUse()) << "cleared at the end: " << i;
    EXPECT_FALSE(DropMissingBookmarks(&t, dl));

    // Removing record 0 shifts "2" to index 0, "5" to 1 and "free" to 2, and clears the last
    // record.
    RemoveBookmark(&t, 0);
    EXPECT_EQ(t[0].name, "2");
    EXPECT_EQ(t[2].name, "free");
    EXPECT_TRUE(t[kBookmarkCount - 1].name.empty());
}

TEST(Bookmarks, RecordTextsAreBoundedAndWhollyRewritten)
{
    BookmarkRecord r;
    r.inUse = 1;
    r.name = std::string(200, 'x');
    BYTE raw[kBookmarkRecordSize];
    // The second Encode must zero the whole name field past "short", not just the five new bytes.
    // Otherwise the tail of the 200-character name would survive in the raw buffer.
    r.Encode(raw);
    r.name = "short";
    r.Encode(raw);
    for (size_t i = BookmarkRecord::kOffName + 5; i < BookmarkRecord::kOffPath; ++i)
        ASSERT_EQ(raw[i], 0) << i;

    // A name is cut at a character boundary; fields decode terminated.
    std::string typed = std::string(258, 'a') + "\xC3\xA9";
    EXPECT_EQ(BookmarkName(typed).size(), 258u);
    // With no zero byte anywhere in the raw record, decoding still stops the name and the path at
    // 259 characters.
    std::memset(raw, 'z', sizeof raw);
    r.Decode(raw);
    EXPECT_EQ(r.name.size(), 259u);
    EXPECT_EQ(r.path.size(), 259u);

    std::string longPath = "/" + std::string(300, 'd') + "/rec.vid";
    // A path too long for the field is reduced to its file name alone. A short path is kept whole.
    EXPECT_EQ(BookmarkPath(longPath), "rec.vid");
    EXPECT_EQ(BookmarkPath("/short/rec.vid"), "/short/rec.vid");
    EXPECT_EQ(BookmarkRecordingName("C:\\a\\rec.vid"), "rec");
}

TEST(Bookmarks, TimeTextsByDateOrder)
{
    const DWORD t = 1236434709;  // 2009-03-07 14:05:09
    // Date order 0 is year-month-day, 1 is month-day-year and 2 is day-month-year, with two spaces
    // before the time. Any other order gives an empty text.
    EXPECT_EQ(BookmarkTimeText(t, 0), "2009-03-07  14:05:09");
    EXPECT_EQ(BookmarkTimeText(t, 1), "03-07-2009  14:05:09");
    EXPECT_EQ(BookmarkTimeText(t, 2), "07-03-2009  14:05:09");
    EXPECT_EQ(BookmarkTimeText(t, 3), "");
    EXPECT_EQ(BookmarkTimeText(0x80000000u, 0), "1970-01-01  00:00:00");
}

TEST(Bookmarks, PlayingInPlaceFindsTheNodeOrNothing)
{
    TempDir dir;
    const std::string dl = dir.path() + "/";
    Stream s;
    // Recording "b" has two ten-second runs on channel 0, starting at 100 and at 120, with a gap
    // between them. Recording "o" is on channel 1 only.
    s.Seconds(100, 10, {0});
    s.Seconds(120, 10, {0});
    WriteDownload(dl, "b", s);
    Stream o;
    o.Seconds(200, 5, {1});
    WriteDownload(dl, "o", o);
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 100;
    // In the resulting list, nodes 0 and 1 are b's two runs and node 2 belongs to o, as the cases
    // below rely on.
    ASSERT_TRUE(BuildPlayList(dl, req, &list));

    BookmarkRecord r;
    r.inUse = 1;
    // Only the file name "b" matters; the directory differs from the download folder.
    r.path = "/somewhere/else/b.vid";
    // Each case gives the bookmark time, the mask of visible channels, and whether a node is
    // found, which node, and whether playback was positioned at the time.
    struct Case {
        DWORD time;
        WORD visible;
        bool found;
        int node;
        bool seeked;
    } cases[] = {
        {105, 0x1, true, 0, true},
        {115, 0x1, false, -1, false},   // between its segments: nothing plays
        {125, 0x1, true, 1, true},
        {105, 0x2, true, 2, false},     // hidden: the next node with a visible channel
        {129, 0x1, false, -1, false},   // the end is not inside
    };
    for (const auto& c : cases) {
        r.time = c.time;
        auto j = FindBookmarkNode(&list, r, c.visible);
        EXPECT_EQ(j.found, c.found) << c.time;
        EXPECT_EQ(j.node, c.node) << c.time;
        EXPECT_EQ(j.seeked, c.seeked) << c.time;
        if (j.seeked) {
            // Node fields are read under the list's lock.
            std::lock_guard<std::mutex> lock(list.Lock());
            const auto& n = list.Nodes()[size_t(j.node)];
            EXPECT_EQ(n.startAt, c.time);
            // Seeking sets startAt to the bookmark time, and vidStart to the frame that many
            // seconds into the node, each frame being a header plus 200 data bytes. For time 105
            // in the node starting at 100, that is vidRangeStart + 5 × (header + 200).
            EXPECT_EQ(n.vidStart, n.vidRangeStart + (c.time - n.start) * (rec::kVidFrameHeaderSize + 200));
        }
    }
}

TEST(Bookmarks, PageRowsNameTheRecordsTheyShow)
{
    // A file from elsewhere with a free record between used ones: deleting
    // and renaming row 1 act on record 2, the one that row shows.
    TempDir dir;
    const std::string dl = dir.path() + "/";
    WriteAll(dl + "a.vid", {1});
    const std::string file = dir.file("BookMarkInfo.log");
    // Three records share one existing recording, so Load drops none of them for a missing file.
    // Only the middle record is free.
    std::vector<BYTE> bytes(3 * kBookmarkRecordSize);
    for (int i = 0; i < 3; ++i) {
        BookmarkRecord r;
        r.inUse = i == 1 ? 0 : 1;
        r.name = "r" + std::to_string(i);
        r.path = "/x/a.vid";
        r.Encode(&bytes[size_t(i) * kBookmarkRecordSize]);
    }
    WriteAll(file, bytes);
    BookmarkPageState s;
    s.Load(file, dl);
    // Rows list only used records: row 0 shows record 0 and row 1 shows record 2.
    ASSERT_EQ(s.rows.size(), 2u);
    ASSERT_TRUE(s.Select(1));
    EXPECT_EQ(s.Selected()->name, "r2");
    ASSERT_TRUE(s.Rename(file, "renamed"));
    EXPECT_EQ(ReadBookmarks(file)[2].name, "renamed");
    // After the delete, record 0 is untouched, record 2 is no longer in use, one row is left, and
    // the selection moves to row 0.
    ASSERT_TRUE(s.DeleteSelected(file));
    auto t = ReadBookmarks(file);
    EXPECT_EQ(t[0].name, "r0");
    EXPECT_FALSE(t[2].InUse());
    EXPECT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.selected, 0);
}

namespace {

// Host for PlayBookmark. It counts stops, play-table clears and search-window closes, and keeps
// every posted request and every (mode, row) pending pair. It hands over the test's player and
// list.
struct PlayHost : IBookmarkPageHost {
    CLocalPlayer* player = nullptr;
    CLocalPlayList* list = nullptr;
    int stops = 0, tableClears = 0, closes = 0;
    std::vector<LocalPlayRequest> requests;
    std::vector<std::pair<int, int>> pending;
    HINSTANCE Resources() override { return nullptr; }
    std::string BookmarkFile() override { return {}; }
    std::string DownloadFolder() override { return {}; }
    int DateFormat() override { return 0; }
    BOOL RemotePlayRunning() override { return FALSE; }
    CLocalPlayer* LocalPlayer() override { return player; }
    CLocalPlayList* PlayList() override { return list; }
    // Every channel is visible, so no node is passed over as hidden.
    WORD VisibleChannelMask() override { return 0xFFFF; }
    void StopLocalPlayback() override { ++stops; }
    void ClearPlayTable() override { ++tableClears; }
    void PostPlayRequest(const LocalPlayRequest& r) override { requests.push_back(r); }
    int PendingRow() override { return -1; }
    void SetPendingRequest(int mode, int row) override { pending.emplace_back(mode, row); }
    void CloseSearchWindow() override { ++closes; }
};

} // namespace

TEST(Bookmarks, PlayMovesARunningPlaybackElseAsksForANewOne)
{
    TempDir dir;
    const std::string dl = dir.path() + "/";
    Stream s;
    s.Seconds(100, 10, {0});
    s.Seconds(120, 10, {0});
    WriteDownload(dl, "b", s);
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 100;
    ASSERT_TRUE(BuildPlayList(dl, req, &list));
    FakeHost playerHost;
    FakeClock clock;
    FrameLog log;
    LocalPlayerConfig config;
    config.host = &playerHost;
    config.list = &list;
    config.clock = &clock;
    config.decoders = [&](int) { return std::make_unique<FakeSink>(&log, &clock); };
    // The player plays the same list that the bookmark lookup searches. A jump it queues therefore
    // names a node index of that list.
    CLocalPlayer player(config);
    PlayHost host;
    host.player = &player;
    host.list = &list;
    // The reader waits on the held clock, so a jump stays pending.
    clock.Hold();
    ASSERT_TRUE(player.StartPlay());
    ASSERT_TRUE(WaitFor([&] { return player.IsRunning(); }));

    BookmarkRecord r;
    r.inUse = 1;
    r.path = "/elsewhere/b.vid";
    // Between the file's two segments: the running playback goes on.
    r.time = 115;
    // Time 115 falls in the gap between b's runs: no jump is queued and the running playback
    // continues.
    PlayBookmark(&host, r, 4);
    EXPECT_EQ(player.PendingJump(), -1);
    // Inside the second: played in place, no new request.
    r.time = 125;
    // Time 125 is inside node 1, so the running player gets a pending jump to node 1.
    EXPECT_TRUE(PlayBookmark(&host, r, 5));
    EXPECT_EQ(player.PendingJump(), 1);
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(host.stops, 0);
    // Each call records its row as a pending bookmark request and closes the search window,
    // including the call that found nothing.
    EXPECT_EQ(host.pending, (std::vector<std::pair<int, int>>{{kPendingBookmark, 4}, {kPendingBookmark, 5}}));
    EXPECT_EQ(host.closes, 2);
    // The clock is released and the player stopped, so the next call sees no running playback.
    clock.Go();
    player.StopPlay(false);

    // No running playback: the time between the segments is asked for anew.
    r.time = 115;
    // Without a running playback, the call stops local playback, clears the play table and posts a
    // request for "b" from 115. The end is left at 0.
    EXPECT_TRUE(PlayBookmark(&host, r, 4));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].name, "b");
    EXPECT_EQ(host.requests[0].start, 115u);
    EXPECT_EQ(host.requests[0].end, 0u);
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.tableClears, 1);
    EXPECT_EQ(host.closes, 3);
}
