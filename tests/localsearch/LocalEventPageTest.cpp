// The local event page on downloads the writer made: the event scan's order
// and per-kind numbering, the page's rows newest first and the selection,
// Play as a new request (with the play table's own copies of the items) or
// as a jump of a running playback, the reopened page, and damaged parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localplay/LocalPlayer.h"
#include "localsearch/FileListPage.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalEventPage.h"
#include "localsearch/LocalSearchDlg.h"
#include "localsearch/LocalTimelinePage.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/localsearch/FakeLocalSearchHost.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

using namespace localsearch;

namespace {

// Times on 1 June 2024, UTC, since SetUp sets TZ.
DWORD At(int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(2024, 6, 1, h, mi, s)); }

// Segments of `seconds` seconds each on channels 0 and 1, one per kind
// given, each with its own segment key.
void Write(const std::string& folder, const std::string& name, DWORD from, std::initializer_list<BYTE> kinds,
           DWORD seconds = 10, std::initializer_list<int> channels = {0, 1})
{
    rztest::Stream s;
    DWORD key = 1, t = from;
    for (BYTE kind : kinds) {
        // Each kind gets its own segment right after the previous one. Keys count from 1. For
        // 10-second segments from 07:00:00, the second starts at 07:00:10.
        s.Seconds(t, seconds, channels, key++, kind);
        t += seconds;
    }
    // An empty list of parts means the writer produced nothing, and the helper fails the test
    // there.
    ASSERT_FALSE(rztest::WriteDownload(folder, name, s).empty());
}

class LocalEventTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        UiTest::SetUp();
        // The download folder is created under the temporary directory before any window opens,
        // because pages scan it when they open.
        host.folder = dir.path() + "/Download/";
        std::filesystem::create_directories(host.folder);
    }
    void TearDown() override
    {
        Close();
        UiTest::TearDown();
    }
    // Open closes any earlier dialog first, so each call builds a fresh window that reads
    // host.pending anew. Button 1 of the search menu brings up the event page.
    CLocalEventPage* Open()
    {
        Close();
        dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
        EXPECT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
        dlg->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        dlg->Menu(CLocalMenu::Search)->OnButton(1);
        wintest::Pump(10);
        return Page();
    }
    void Close()
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        wintest::FlushDeletes();
    }
    // nullptr whenever the current view is not the event page.
    CLocalEventPage* Page() const { return dynamic_cast<CLocalEventPage*>(dlg->View(IDD_LOCAL_EVENT)); }
    // A missing widget also counts as closed, since Play hides the window.
    bool Closed() const { return !dlg->GetWidget() || !dlg->GetWidget()->isVisible(); }
    static void Select(CLocalEventPage* page, int row)
    {
        // Selection goes through the list control. The pump lets the page handle the change and
        // update the Play button.
        page->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        wintest::Pump(10);
    }
    static std::string Cell(CLocalEventPage* page, int row, int column)
    {
        return page->m_list.GetItemText(row, column).GetString();
    }

    rztest::TempDir dir;
    localsearchtest::FakeLocalSearchHost host;
    std::unique_ptr<CLocalSearchDlg> dlg;
};

TEST_F(LocalEventTest, ScanOrdersRecordingsByStartAndNumbersEachKind)
{
    // "b" is first by name but starts later; "c" holds three audio segments
    // and segments of kinds that are never listed (0, 3, 9, 255) and an
    // alarm whose start equals its end.
    Write(host.folder, "b", At(8, 0, 0), {2});
    // "a" holds motion then alarm. "d" is a single 1-second alarm whose start equals its end. That
    // leaves the alarm count at 1, from "a" only.
    Write(host.folder, "a", At(7, 0, 0), {2, 1});
    Write(host.folder, "c", At(9, 0, 0), {4, 0, 4, 3, 9, 255, 4});
    Write(host.folder, "d", At(10, 0, 0), {1}, 1);
    // Three bytes are too short to be an index, and the scan must skip the file.
    rztest::WriteAll(host.folder + "junk.idx", {1, 2, 3});

    const LocalEventLists lists = ScanLocalEvents(host.folder);
    EXPECT_EQ(lists.Count(kEventAlarm), 1);
    EXPECT_EQ(lists.Count(kEventMotion), 2);
    EXPECT_EQ(lists.Count(kEventAudio), 3);
    EXPECT_EQ(lists.Count(3), 0);
    // The six items are 1 alarm, 2 motion and 3 audio. Kinds 0, 3, 9 and 255 add nothing.
    ASSERT_EQ(lists.items.size(), 6u);
    // The names follow start time, not name order: "a" at 07:00 comes before "b" at 08:00.
    EXPECT_EQ(*lists.Names(kEventMotion), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*lists.Names(kEventAudio), (std::vector<std::string>{"c", "c", "c"}));
    EXPECT_EQ(*lists.Names(kEventAlarm), (std::vector<std::string>{"a"}));
    const LocalEventItem* motion1 = lists.Find(kEventMotion, 1);
    ASSERT_NE(motion1, nullptr);
    EXPECT_EQ(motion1->start, At(8, 0, 0));
    // A 10-second segment from 08:00:00 ends at 08:00:09, so the end is inclusive.
    EXPECT_EQ(motion1->end, At(8, 0, 9));
    EXPECT_EQ(lists.Find(kEventMotion, 2), nullptr);
    EXPECT_EQ(lists.Find(kEventMotion, -1), nullptr);
    const LocalEventItem* audio2 = lists.Find(kEventAudio, 2);
    ASSERT_NE(audio2, nullptr);
    // The segments of "c" are 10 s apart, so its audio segments at positions 0, 2 and 6 start at
    // 09:00:00, 09:00:20 and 09:01:00. Index 2 is therefore 09:01:00.
    EXPECT_EQ(audio2->start, At(9, 1, 0));

    BYTE bytes[LocalEventItem::kSize];
    audio2->Encode(bytes);
    // The encoded item is four little-endian 32-bit fields: kind, index within the kind, start,
    // then end.
    EXPECT_EQ(LoadLE32(bytes), 4u);
    EXPECT_EQ(LoadLE32(bytes + 4), 2u);
    EXPECT_EQ(LoadLE32(bytes + 8), At(9, 1, 0));
    EXPECT_EQ(LoadLE32(bytes + 12), At(9, 1, 9));
}

TEST_F(LocalEventTest, RowsNewestFirstPlayPostsTheRequestAndReopens)
{
    Write(host.folder, "late", At(8, 0, 0), {2, 4});
    Write(host.folder, "early", At(7, 0, 0), {2});
    localplay::CLocalPlayList idleList;  // the video window's list, nothing playing
    host.list = &idleList;
    // Format 2 puts the day first, which is why the cells read "01-06-2024".
    host.dateFormat = 2;

    CLocalEventPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(host.notices.empty());
    // No alarm: the page opens on motion.
    EXPECT_EQ(page->Filter(), kEventMotion);
    // The rows run newest first: "late" at 08:00, then "early" at 07:00.
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(Cell(page, 0, 0), "01-06-2024 08:00:00");
    EXPECT_EQ(Cell(page, 0, 1), "01-06-2024 08:00:09");
    EXPECT_EQ(Cell(page, 1, 0), "01-06-2024 07:00:00");
    EXPECT_EQ(page->m_list.GetColumnCount(), 2);
    EXPECT_FALSE(page->m_btnPlay.IsWindowEnabled());
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_event");

    Select(page, 0);
    // Selected() returns the item's index within its kind, not the row. Row 0 is "late", which is
    // motion index 1 because "early" is index 0.
    EXPECT_EQ(page->Selected(), 1);
    EXPECT_TRUE(page->m_btnPlay.IsWindowEnabled());
    // A filter refills the list and drops the selection.
    page->SetFilter(kEventAudio);
    EXPECT_EQ(page->m_list.GetItemCount(), 1);
    EXPECT_EQ(page->Selected(), -1);
    EXPECT_FALSE(page->m_btnPlay.IsWindowEnabled());
    page->SetFilter(kEventMotion);
    Select(page, 0);

    // Play stops the idle playback once, clears the play table once, and sends the table with both
    // motion items oldest first and the selected index 1. It sets the list's event kind, then
    // hides the window. pending stores the row, 0, not the index.
    page->OnPlay();
    wintest::Pump(30);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].name, "late");
    EXPECT_EQ(host.started[0].start, At(8, 0, 0));
    EXPECT_EQ(host.started[0].end, At(8, 0, 9));
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.tableClears, 1);
    ASSERT_EQ(host.tables.size(), 1u);
    EXPECT_EQ(host.tables[0].filter, kEventMotion);
    EXPECT_EQ(host.tables[0].selected, 1);
    ASSERT_EQ(host.tables[0].items.size(), 2u);
    EXPECT_EQ(host.tables[0].items[0].start, At(7, 0, 0));
    EXPECT_EQ(host.tables[0].items[1].index, 1u);
    EXPECT_EQ(idleList.m_nLocalEventKind.load(), kEventMotion);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(host.pending.active, 1);
    EXPECT_EQ(host.pending.mode, kPendingEvent);
    EXPECT_EQ(host.pending.filter, kEventMotion);
    EXPECT_EQ(host.pending.row, 0);

    // The window opens on the event page again, on motion, that row chosen.
    Close();
    dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
    ASSERT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
    dlg->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    // The rebuilt window reads host.pending. It presses search button 1 and restores the motion
    // filter with index 1 selected.
    EXPECT_EQ(dlg->Menu(CLocalMenu::Search)->PressedButton(), 1);
    page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Filter(), kEventMotion);
    EXPECT_EQ(page->Selected(), 1);

    // A row the file list recorded selects nothing here.
    host.pending.mode = kPendingFileList;
    host.pending.row = 0;
    page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Filter(), kEventMotion);
    EXPECT_EQ(page->Selected(), -1);
}

TEST_F(LocalEventTest, EmptyFolderBusySessionAndRemotePlay)
{
    CLocalEventPage* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(host.notices.size(), 1u);
    // An empty folder posts one notice when the page opens.
    EXPECT_EQ(host.notices[0], 0x110000);
    // With no events at all, the page opens on the alarm filter.
    EXPECT_EQ(page->Filter(), kEventAlarm);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    // Play with nothing chosen records the page and closes the window.
    page->OnPlay();
    wintest::Pump(20);
    EXPECT_TRUE(host.started.empty());
    EXPECT_TRUE(host.tables.empty());
    EXPECT_TRUE(Closed());
    EXPECT_EQ(host.pending.mode, kPendingEvent);
    // Play with nothing selected still records event mode, with row −1.
    EXPECT_EQ(host.pending.row, -1);

    Write(host.folder, "one", At(7, 0, 0), {1});
    host.pending.Clear();
    // A busy session keeps Play disabled even while the one row is selected.
    host.sessionBusy = true;
    page = Open();
    ASSERT_NE(page, nullptr);
    Select(page, 0);
    EXPECT_EQ(page->Selected(), 0);
    EXPECT_FALSE(page->m_btnPlay.IsWindowEnabled());

    // While the session plays back remotely, Play does nothing at all.
    host.remotePlay = true;
    page->OnPlay();
    wintest::Pump(20);
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(host.started.empty());
    EXPECT_EQ(host.pending.active, 0);
}

TEST_F(LocalEventTest, PlayWhilePlayingJumpsToTheEventsNode)
{
    // "a": plain, then motion on channel 1 only; "b": motion on channel 0.
    rztest::Stream a;
    a.Seconds(At(9, 0, 0), 10, {0}, 1, 0);
    // Only "a"'s second segment is motion, and only on channel 1. Its first segment is plain on
    // channel 0.
    a.Seconds(At(9, 0, 10), 10, {1}, 2, 2);
    ASSERT_FALSE(rztest::WriteDownload(host.folder, "a", a).empty());
    Write(host.folder, "b", At(9, 1, 0), {2}, 10, {0});
    Write(host.folder, "z", At(11, 0, 0), {2}, 10, {0});

    localplay::CLocalPlayList list;
    localplay::LocalPlayRequest request;
    request.start = At(9, 0, 0);
    // The running list is built from 09:00 and covers "a", "b" and "z".
    ASSERT_TRUE(localplay::BuildPlayList(host.folder, request, &list));
    // "z" is left out of the running list.
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        auto& nodes = list.Nodes();
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                                   [](const localplay::PlayListNode& n) {
                                       return localplay::RecordingNameOf(n.vidPath) == "z";
                                   }),
                    nodes.end());
        ASSERT_EQ(nodes.size(), 3u);
        // Node 2 is "b". Its offset start lets each case check that Play puts every node back to
        // its own start.
        nodes[2].startAt = nodes[2].start + 5;  // moved by an earlier seek
    }
    rztest::FakeHost playerHost;
    rztest::FakeClock clock;
    rztest::FrameLog log;
    localplay::LocalPlayerConfig config;
    config.host = &playerHost;
    config.list = &list;
    config.clock = &clock;
    config.decoders = [&](int) { return std::make_unique<rztest::FakeSink>(&log, &clock); };
    localplay::CLocalPlayer player(config);
    host.player = &player;
    host.list = &list;
    // The reader runs but waits on the held clock, so a jump stays pending.
    clock.Hold();
    ASSERT_TRUE(player.StartPlay());
    ASSERT_TRUE(rztest::WaitFor([&] { return player.IsRunning(); }));

    struct Case {
        const char* what;
        WORD visible;
        // Rows run newest first, so the row differs from the motion index.
        int row;   // motion rows: 0 "z", 1 "b", 2 "a"
        int node;  // the jump, -1 none
    } cases[] = {
        // No jump first: a jump stays pending until the reader runs.
        {"nothing after it shows", 0x0004, 1, -1},
        {"not in the running list", 0xFFFF, 0, -1},
        {"its own node", 0xFFFF, 2, 1},
        {"hidden: the next node that shows", 0x0001, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.visible = c.visible;
        // Cleared before each case, so the check below sees the kind set only when a jump was
        // made.
        list.m_nLocalEventKind = 0;
        CLocalEventPage* page = Open();
        ASSERT_NE(page, nullptr);
        page->SetFilter(kEventMotion);
        ASSERT_EQ(page->m_list.GetItemCount(), 3);
        Select(page, c.row);
        page->OnPlay();
        wintest::Pump(20);
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(host.started.empty());
        // −1 means no jump is pending. While the clock is held, the reader cannot take a jump, so
        // each case's jump is still visible here.
        EXPECT_EQ(player.PendingJump(), c.node);
        EXPECT_EQ(list.m_nLocalEventKind.load(), c.node >= 0 ? kEventMotion : 0);
        EXPECT_EQ(host.pending.mode, kPendingEvent);
        EXPECT_EQ(host.pending.row, c.row);
        {
            // Every node plays from its own start again.
            std::lock_guard<std::mutex> lock(list.Lock());
            for (const auto& n : list.Nodes())
                EXPECT_EQ(n.startAt, n.start);
        }
        std::lock_guard<std::mutex> lock(list.Lock());
        // The offset is put back so the next case again starts with a moved node.
        list.Nodes()[2].startAt = list.Nodes()[2].start + 5;
    }

    // A player whose reader has ended is not running: Play stops it and
    // posts a new request.
    clock.Go();
    // Releasing the clock lets the reader finish. StopPlay then leaves a player that is no longer
    // running.
    player.StopPlay(false);
    ASSERT_FALSE(player.IsRunning());
    // The list is still there, as after a reader that ended by itself.
    ASSERT_TRUE(localplay::BuildPlayList(host.folder, request, &list));
    host.visible = 0xFFFF;
    CLocalEventPage* page = Open();
    ASSERT_NE(page, nullptr);
    page->SetFilter(kEventMotion);
    // Row 1 is "b". Because the player has ended, Play stops it once and starts a new request for
    // "b" at 09:01:00 instead of jumping.
    Select(page, 1);
    page->OnPlay();
    wintest::Pump(20);
    EXPECT_EQ(host.stops, 1);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].name, "b");
    EXPECT_EQ(host.started[0].start, At(9, 1, 0));
}

TEST(LocalEventScan, DamagedPartsAreSurvived)
{
    enum Damage {
        NegativeEnd,
        KindAboveSeven,
        EmptyIdx,
        SummaryCountHuge,
        EntryPastTheEnd,
        TruncatedVid,
        EmptyVid,
        MissingVid,
    };
    struct Case {
        Damage damage;
        size_t items;  // listed after the damage
        DWORD end;
    } cases[] = {
        {NegativeEnd, 1, 0xF0000000u},  // after its start as an unsigned time: kept, shown as 0
        {KindAboveSeven, 0, 0},
        {EmptyIdx, 0, 0},
        {SummaryCountHuge, 1, 0},
        {EntryPastTheEnd, 1, 0},
        {TruncatedVid, 1, 0},
        // The list reads the index: a part without its video is listed.
        {EmptyVid, 1, 0},
        {MissingVid, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.damage));
        rztest::TempDir dir;
        const std::string folder = dir.path() + "/";
        rztest::Stream s;
        // One 40-second motion segment on channels 0 and 1, written as a single part.
        s.Seconds(At(7, 0, 0), 40, {0, 1}, 1, 2);
        auto parts = rztest::WriteDownload(folder, "d", s);
        ASSERT_EQ(parts.size(), 1u);
        const std::string idx = parts[0];
        const std::string vid = rec::CRecordingReader::SiblingPath(idx, "vid");
        switch (c.damage) {
        case NegativeEnd:
            rztest::PatchLE32(idx, rec::kIdxSlotsOffset + rec::IdxSegment::kOffEnd, 0xF0000000u);
            break;
        case KindAboveSeven: {
            auto b = rztest::ReadAll(idx);
            b[rec::kIdxSlotsOffset + 50] = 9;
            rztest::WriteAll(idx, b);
            break;
        }
        case EmptyIdx:
            rztest::WriteAll(idx, {});
            break;
        case SummaryCountHuge:
            rztest::PatchLE32(idx, rec::kIdxSummaryOffset + rec::IdxSummary::kOffCount, 0xFFFFFFFF);
            break;
        case EntryPastTheEnd:
            rztest::PatchLE32(idx, rec::kIdxEntriesOffset + 3 * 8, 0x7FFFFFF0);
            break;
        case TruncatedVid: {
            auto b = rztest::ReadAll(vid);
            // The cut falls partway into a frame: 37 whole frames of header plus 200 bytes, then
            // 77 more bytes.
            b.resize(rec::kFirstBlockOffset + 37 * (rec::kVidFrameHeaderSize + 200) + 77);
            rztest::WriteAll(vid, b);
            break;
        }
        case EmptyVid:
            rztest::WriteAll(vid, {});
            break;
        case MissingVid:
            std::filesystem::remove(vid);
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const LocalEventLists lists = ScanLocalEvents(folder);
        // Each scan must end within five seconds, so no damaged count or offset may keep it
        // reading for long.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_LE(lists.items.size(), c.items);
        if (c.damage == EmptyVid || c.damage == MissingVid) {
            EXPECT_EQ(lists.items.size(), 1u);
        }
        if (c.damage == NegativeEnd) {
            ASSERT_EQ(lists.items.size(), 1u);
            EXPECT_EQ(lists.items[0].end, c.end);
            // Format 0 writes the year first, so the kept end shows as the epoch's first second.
            EXPECT_EQ(std::string(FormatEventTime(lists.items[0].end, 0).GetString()), "1970-01-01 00:00:00");
        }
        // Every listed item's index must fall inside its kind's name list, so Find and the table
        // can never look past it.
        for (const LocalEventItem& item : lists.items)
            EXPECT_LT(item.index, lists.Names(int(item.kind))->size());
    }
}

TEST_F(LocalEventTest, EveryPageReplacesAPlayerWhoseReaderHasEnded)
{
    Write(host.folder, "one", At(9, 0, 0), {0});
    localplay::CLocalPlayList list;
    localplay::LocalPlayRequest request;
    request.start = At(9, 0, 0);
    ASSERT_TRUE(localplay::BuildPlayList(host.folder, request, &list));
    rztest::FakeHost playerHost;
    rztest::FakeClock clock;
    rztest::FrameLog log;
    localplay::LocalPlayerConfig config;
    config.host = &playerHost;
    config.list = &list;
    config.clock = &clock;
    config.decoders = [&](int) { return std::make_unique<rztest::FakeSink>(&log, &clock); };
    localplay::CLocalPlayer player(config);
    ASSERT_TRUE(player.StartPlay());
    // The player is started and at once stopped, and the list is then rebuilt. The host so holds a
    // player that is not running, next to a list that still exists.
    player.StopPlay(false);
    ASSERT_TRUE(localplay::BuildPlayList(host.folder, request, &list));
    host.player = &player;
    host.list = &list;

    // The date and time page (the first view).
    Close();
    dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
    ASSERT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
    dlg->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    auto* dateTime = dynamic_cast<CLocalDateTimePage*>(dlg->View(IDD_LOCAL_DATE_TIME));
    ASSERT_NE(dateTime, nullptr);
    // The date and time page plays its default moment. It stops the ended player and posts a
    // request with an empty name, and it sets no jump.
    dateTime->OnPlay();
    wintest::Pump(20);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(host.stops, 1);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].name, "");
    EXPECT_EQ(player.PendingJump(), -1);

    // The file list page.
    Close();
    dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
    ASSERT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
    dlg->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    // Search button 4 opens the file list, whose one row is "one". Its Play is the second stop and
    // the second request.
    dlg->Menu(CLocalMenu::Search)->OnButton(4);
    auto* files = dynamic_cast<CFileListPage*>(dlg->View(IDD_FILE_LIST));
    ASSERT_NE(files, nullptr);
    files->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    wintest::Pump(10);
    files->OnPlay();
    wintest::Pump(20);
    EXPECT_EQ(host.stops, 2);
    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[1].name, "one");
    EXPECT_EQ(player.PendingJump(), -1);

    // The day timeline page.
    Close();
    dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
    ASSERT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
    dlg->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    // Month 5 and day 0 are 1 June 2024. The timeline's Play makes the third stop and posts a
    // request with an empty name.
    dlg->OpenTimelinePage(2024, 5, 0, {});
    wintest::Pump(20);
    auto* timeline = dynamic_cast<CLocalTimelinePage*>(dlg->View(IDD_LOCAL_TIMELINE));
    ASSERT_NE(timeline, nullptr);
    timeline->OnPlay();
    wintest::Pump(20);
    EXPECT_EQ(host.stops, 3);
    ASSERT_EQ(host.started.size(), 3u);
    EXPECT_EQ(host.started[2].name, "");
    EXPECT_EQ(player.PendingJump(), -1);
}

} // namespace
