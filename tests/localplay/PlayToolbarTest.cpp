// The playback sub-toolbar as a real window on the offscreen platform:
// widths and buttons per mode, the bookmark name entry with real clicks and
// keys, the A-B section, the next and previous event walk, snapping, and the
// keys that must not close it.
#include <filesystem>

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "localplay/LocalPlayer.h"
#include "localplay/PlayToolbar.h"
#include "platform/sys/Resource.h"
#include "platform/win/Afx.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/Loopback.h"
#include "tests/session/SessionTestFakes.h"
#include <poll.h>
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

using namespace localplay;
using namespace rztest;

namespace {

// Loaded once for the program and released at its end.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// A fake host: each query returns a public field that the test sets, and the three callbacks
// (OpenRemoteSearch, RequestLocalSearch, PostNotice) only record their calls so the tests can
// count or compare them afterwards.
class ToolbarHost : public IPlayToolbarHost {
public:
    CLocalPlayer* LocalPlayer() override { return player; }
    CLocalPlayList* PlayList() override { return list; }
    WORD VisibleChannelMask() override { return visible; }
    BOOL EventPlayFlag() override { return eventPlay; }
    int PlayTableEventKind() override { return eventKind; }
    int LocalEventKind() override { return localKind; }
    CSessionWnd* Session() override { return session; }
    DWORD MainClockTime() override { return clock; }
    void OpenRemoteSearch(DWORD f, DWORD t) override { sections.emplace_back(f, t); }
    void RequestLocalSearch() override { ++searches; }
    BOOL RunningFromRemovable() override { return removable; }
    // A fixed client area 928 wide and 768 high; WidthsAndButtonsPerMode works out the expected
    // start position from these same numbers.
    CRect MainClientOnScreen() override { return CRect(100, 100, 1028, 868); }
    // Always reports the same video area, 154,166 to 974,760, which
    // SnapsToTheVideoAreaAndKeepsItsKeys repeats as its area.
    BOOL VideoAreaOnScreen(CRect* area) override
    {
        *area = CRect(154, 166, 974, 760);
        return TRUE;
    }
    std::string BookmarkFile() override { return bookmarkFile; }
    BOOL LogFolderUsable() override { return TRUE; }
    void PostNotice(LPARAM l) override { notices.push_back(l); }

    CLocalPlayer* player = nullptr;
    CLocalPlayList* list = nullptr;
    CSessionWnd* session = nullptr;
    // All sixteen channel bits are visible unless a test narrows the mask, as the event walk does
    // with 0x1.
    WORD visible = 0xFFFF;
    BOOL eventPlay = FALSE;
    int eventKind = 0;
    int localKind = 0;
    DWORD clock = 0;
    BOOL removable = FALSE;
    std::string bookmarkFile;
    std::vector<std::pair<DWORD, DWORD>> sections;
    std::vector<LPARAM> notices;
    int searches = 0;
};

class PlayToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp checks the bundle before installing it, so a missing bundle fails each test at its
        // start; the old handle is saved here because TearDown puts it back.
        ASSERT_NE(Bundle(), nullptr);
        m_saved = AfxGetResourceHandle();
        AfxSetResourceHandle(Bundle());
        // The bookmark file lives in the per-test temp folder, so each test starts without one.
        host.bookmarkFile = dir.file("BookMarkInfo.log");
    }
    void TearDown() override
    {
        // The bar goes first and pending deletes are flushed while the test bundle is still the
        // resource handle; only then is the saved handle put back.
        bar.reset();
        wintest::FlushDeletes();
        AfxSetResourceHandle(m_saved);
    }
    void Make(BOOL local)
    {
        bar = CreatePlaybackToolbar(&host, local, 255);
        ASSERT_NE(bar, nullptr);
        // Pumps the event loop so a test that reads geometry or visibility sees the bar after it
        // has been shown.
        wintest::Pump(10);
    }
    static void Click(CWnd& w)
    {
        QWidget* q = w.GetWidget();
        // Clicks the middle of the widget, then pumps so the handlers the click triggers have run
        // before the caller checks anything.
        wintest::Click(q, QPoint(q->width() / 2, q->height() / 2));
        wintest::Pump(5);
    }
    // Reads the Qt widget's visibility, which is also false while the bar itself is hidden.
    bool Shown(int i) { return bar->m_btn[i].GetWidget()->isVisible(); }
    CRect WindowRect()
    {
        CRect rc;
        bar->GetWindowRect(&rc);
        return rc;
    }

    TempDir dir;
    ToolbarHost host;
    std::unique_ptr<CPlaybackToolbarDlg> bar;
    HINSTANCE m_saved = nullptr;
};

} // namespace

TEST_F(PlayToolbarTest, WidthsAndButtonsPerMode)
{
    using B = CPlaybackToolbarDlg;
    struct Case {
        BOOL local, events;
        int width;
        std::vector<int> shown;
        const char* shot;
    } cases[] = {
        {TRUE, FALSE, 248, {B::kSlowBack, B::kSlowForward, B::kBookmark, B::kLocalSearch}, "playbar_local"},
        {TRUE, TRUE, 390, {B::kSlowBack, B::kSlowForward, B::kBookmark, B::kLocalSearch, B::kPrevEvent, B::kNextEvent},
         "playbar_local_events"},
        {FALSE, FALSE, 55, {B::kSection}, "playbar_remote"},
        {FALSE, TRUE, 202, {B::kSection, B::kPrevEvent, B::kNextEvent}, "playbar_remote_events"},
    };
    // Each case builds its own bar and drops it at the end of the loop, so the next Make starts
    // from a fresh window.
    for (const auto& c : cases) {
        host.eventPlay = c.events;
        Make(c.local);
        CRect rc = WindowRect();
        EXPECT_EQ(rc.Width(), c.width);
        EXPECT_EQ(rc.Height(), kToolbarHeight);
        // Centred on the main window's client area, its top 54 above the
        // bottom, then held inside the video area like any move.
        CRect area;
        host.VideoAreaOnScreen(&area);
        // For the local case 248 wide: x = 100 + (928 - 248) / 2 = 440, and the top is 868 minus
        // the bar height; that bottom lies below the area's 760, so the snap pulls the bar up
        // until its bottom sits on the area's bottom edge, which the next checks confirm.
        CPoint want = SnapToArea(100 + (928 - c.width) / 2, 868 - kToolbarHeight, c.width, kToolbarHeight, area);
        EXPECT_EQ(rc.left, want.x);
        EXPECT_EQ(rc.top, want.y);
        EXPECT_EQ(rc.bottom, area.bottom);
        for (int i = 0; i < B::kButtons; ++i) {
            bool want = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            EXPECT_EQ(Shown(i), want) << c.shot << " button " << 1011 + i;
        }
        SaveScreenshot(bar->GetWidget(), c.shot);
        bar.reset();
    }
}

TEST_F(PlayToolbarTest, BookmarkTwoPressesWithANameWrittenOnce)
{
    host.eventPlay = TRUE;
    // One node is current, so its vidPath is what the written bookmark must hold.
    CLocalPlayList list;
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        PlayListNode n;
        n.vidPath = "/dl/rec.vid";
        list.Nodes().push_back(n);
        list.SetCurrent(0);
    }
    host.list = &list;
    Make(TRUE);
    const CRect before = WindowRect();

    // The first press opens name entry in slot 0 (no file yet), hides the other buttons, shows the
    // edit and narrows the bar by kNameEntryShrink on each side.
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    ASSERT_TRUE(bar->InNameEntry());
    EXPECT_EQ(bar->ReservedSlot(), 0);
    EXPECT_FALSE(Shown(CPlaybackToolbarDlg::kSlowBack));
    EXPECT_FALSE(Shown(CPlaybackToolbarDlg::kLocalSearch));
    EXPECT_FALSE(Shown(CPlaybackToolbarDlg::kNextEvent));
    EXPECT_TRUE(bar->m_edit.GetWidget()->isVisible());
    CRect narrowed = WindowRect();
    EXPECT_EQ(narrowed.left, before.left + kNameEntryShrink);
    EXPECT_EQ(narrowed.Width(), before.Width() - 2 * kNameEntryShrink);
    SaveScreenshot(bar->GetWidget(), "playbar_name_entry");

    // An empty name keeps the entry open; Enter closes nothing.
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    EXPECT_TRUE(bar->InNameEntry());
    QLineEdit* edit = bar->m_edit.GetLineEdit();
    edit->setFocus();
    for (QChar ch : QString("Gate"))
        wintest::Key(edit, 0, Qt::NoModifier, QString(ch));
    // Typing "Gate" and pressing Return neither closes the bar nor writes the file; only the next
    // press of the button saves.
    wintest::Key(edit, Qt::Key_Return);
    wintest::Pump(10);
    EXPECT_TRUE(bar->GetWidget()->isVisible());
    EXPECT_TRUE(bar->InNameEntry());
    EXPECT_FALSE(std::filesystem::exists(host.bookmarkFile));

    // The third press writes exactly one record and restores the bar's original rectangle.
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    EXPECT_FALSE(bar->InNameEntry());
    EXPECT_EQ(WindowRect(), before);
    auto table = ReadBookmarks(host.bookmarkFile);
    EXPECT_EQ(std::filesystem::file_size(host.bookmarkFile), kBookmarkRecordSize);
    EXPECT_TRUE(table[0].InUse());
    EXPECT_EQ(table[0].name, "Gate");
    EXPECT_EQ(table[0].path, "/dl/rec.vid");

    // Escape during a second entry writes nothing.
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    // Slot 0 is now in use, so the next entry reserves slot 1; Escape must leave the file at one
    // record.
    EXPECT_EQ(bar->ReservedSlot(), 1);
    edit->setFocus();
    wintest::Key(edit, 0, Qt::NoModifier, "X");
    wintest::Key(edit, Qt::Key_Escape);
    wintest::Pump(10);
    EXPECT_FALSE(bar->InNameEntry());
    EXPECT_TRUE(bar->GetWidget()->isVisible());
    EXPECT_EQ(std::filesystem::file_size(host.bookmarkFile), kBookmarkRecordSize);
}

TEST_F(PlayToolbarTest, FullBookmarkFilePostsTheNotice)
{
    std::vector<BYTE> full(kBookmarkFileFull, 0);
    // Every record gets a first byte of 1, so each of the kBookmarkCount slots reads as taken.
    for (size_t i = 0; i < kBookmarkCount; ++i)
        full[i * kBookmarkRecordSize] = 1;
    WriteAll(host.bookmarkFile, full);
    Make(TRUE);
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    EXPECT_FALSE(bar->InNameEntry());
    // A full file posts the notice once and never opens name entry.
    EXPECT_EQ(host.notices, (std::vector<LPARAM>{kNoticeBookmarksFull}));
    // From removable media the button and the search button do nothing.
    host.removable = TRUE;
    // The file is removed so that nothing can be refused for being full; any refusal now comes
    // from the removable flag alone.
    std::filesystem::remove(host.bookmarkFile);
    Click(bar->m_btn[CPlaybackToolbarDlg::kBookmark]);
    Click(bar->m_btn[CPlaybackToolbarDlg::kLocalSearch]);
    EXPECT_FALSE(bar->InNameEntry());
    EXPECT_EQ(host.searches, 0);
    host.removable = FALSE;
    Click(bar->m_btn[CPlaybackToolbarDlg::kLocalSearch]);
    EXPECT_EQ(host.searches, 1);
}

TEST_F(PlayToolbarTest, SectionOpensTheRemoteSearchInOrder)
{
    Make(FALSE);
    host.clock = 1000;
    Click(bar->m_btn[CPlaybackToolbarDlg::kSection]);
    // The first press at clock 1000 only marks the start and shows skin state 1.
    EXPECT_TRUE(bar->SectionStarted());
    EXPECT_EQ(bar->m_btn[CPlaybackToolbarDlg::kSection].GetSkinState(), 1);
    host.clock = 900;
    Click(bar->m_btn[CPlaybackToolbarDlg::kSection]);
    EXPECT_FALSE(bar->SectionStarted());
    ASSERT_EQ(host.sections.size(), 1u);
    // The second press was at 900, yet the host receives (900, 1000): the earlier time comes first
    // whatever the order of the presses.
    EXPECT_EQ(host.sections[0], std::make_pair(DWORD(900), DWORD(1000)));
    // No time, no section.
    host.clock = 0;
    Click(bar->m_btn[CPlaybackToolbarDlg::kSection]);
    EXPECT_FALSE(bar->SectionStarted());
}

TEST_F(PlayToolbarTest, EventStepsWalkToTheNextNodeOfTheKind)
{
    CLocalPlayList list;
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        // kinds 1, 2, 1 (hidden channel), 2, 1
        const DWORD kinds[] = {1, 2, 1, 2, 1};
        const DWORD masks[] = {1, 1, 2, 1, 1};
        // With visible mask 0x1 and local kind 1, node 2 matches the kind but its mask 2 shows no
        // visible channel, so the walk skips it.
        for (int i = 0; i < 5; ++i) {
            PlayListNode n;
            n.kind = kinds[i];
            n.videoMask = masks[i];
            list.Nodes().push_back(n);
        }
        list.SetCurrent(0);
    }
    FakeHost playerHost;
    LocalPlayerConfig c;
    c.host = &playerHost;
    c.list = &list;
    CLocalPlayer player(c);
    host.visible = 0x1;
    host.localKind = 1;
    host.eventPlay = TRUE;
    host.list = &list;
    Make(TRUE);
    // Without a player nothing happens.
    Click(bar->m_btn[CPlaybackToolbarDlg::kNextEvent]);
    EXPECT_EQ(player.PendingJump(), -1);
    host.player = &player;
    Click(bar->m_btn[CPlaybackToolbarDlg::kNextEvent]);
    // From node 0: node 1 is kind 2, node 2 is hidden, node 4 is the next visible kind-1 node.
    EXPECT_EQ(player.PendingJump(), 4);  // node 2 has no visible channel
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        list.SetCurrent(4);
    }
    // A fresh player, so PendingJump reflects only the clicks made after this line.
    CLocalPlayer idle(c);
    host.player = &idle;
    Click(bar->m_btn[CPlaybackToolbarDlg::kNextEvent]);
    EXPECT_EQ(idle.PendingJump(), -1);  // nothing later of that kind
    Click(bar->m_btn[CPlaybackToolbarDlg::kPrevEvent]);
    // Backwards from node 4, node 2 is skipped again and node 0 is the first match.
    EXPECT_EQ(idle.PendingJump(), 0);
    // After a jump to plain playback the event buttons go.
    host.localKind = 0;
    bar->RecheckLayout();
    wintest::Pump(10);
    EXPECT_FALSE(bar->EventButtons());
    // Without an event kind the bar falls back to the 248-pixel local layout seen in the first
    // test.
    EXPECT_EQ(WindowRect().Width(), 248);
}

TEST_F(PlayToolbarTest, SnapsToTheVideoAreaAndKeepsItsKeys)
{
    const CRect area(154, 166, 974, 760);
    struct Case {
        int x, y;
        int wx, wy;
    } cases[] = {
        {170, 300, 154, 300},   // 16 from the left edge
        {100, 300, 154, 300},   // beyond it
        {400, 180, 400, 166},   // near the top
        {710, 300, 726, 300},   // right edge within 20 (248 wide)
        {400, 690, 400, 706},   // bottom within 20 (54 high)
        {400, 400, 400, 400},   // free
    };
    for (const auto& c : cases) {
        CPoint p = SnapToArea(c.x, c.y, 248, 54, area);
        EXPECT_EQ(p.x, c.wx) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.wy) << c.x << "," << c.y;
    }
    Make(TRUE);
    // A drag that the window system reports snaps the same way.
    WINDOWPOS wp{};
    wp.x = 168;
    wp.y = 400;
    wp.cx = 248;
    wp.cy = 54;
    // The handler rewrites the WINDOWPOS in place: x 168 is 14 pixels from the left edge at 154,
    // so it snaps to 154.
    bar->SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    EXPECT_EQ(wp.x, 154);
    // Enter, Escape and Alt+F4 leave the bar where it is.
    QWidget* w = bar->GetWidget();
    // Keys that would end a dialog; the bar must still have its window and stay visible.
    wintest::Key(w, Qt::Key_Return);
    wintest::Key(w, Qt::Key_Escape);
    wintest::Key(w, Qt::Key_F4, Qt::AltModifier);
    wintest::Pump(10);
    EXPECT_TRUE(bar->GetSafeHwnd() != nullptr);
    EXPECT_TRUE(w->isVisible());
}

TEST(PlayToolbarStep, RequestBytes)
{
    const BYTE abs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE out[16];
    BuildStepPayload(abs, 0x11223344, 2, out);
    // The 8 given bytes, then the time 0x11223344 with its high byte first, then the count 2
    // followed by three zero bytes.
    const BYTE want[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x22, 0x33, 0x44, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, want, 16), 0);
}

namespace {

// Passed to the session so its pauses return at once and the test does not wait.
void NoPause(DWORD) {}

struct WireMessage {
    UINT code;
    std::vector<BYTE> payload;
};

std::vector<WireMessage> Received(const Loopback& lb)
{
    std::vector<WireMessage> out;
    for (;;) {
        pollfd p{lb.peer, POLLIN, 0};
        // Waits up to 50 ms per packet; a timeout or a header that fails to decode ends the drain.
        if (::poll(&p, 1, 50) <= 0)
            break;
        const std::vector<BYTE> wire = lb.PeerRead(PacketHeader::kWireSize);
        PacketHeader h;
        if (!PacketHeader::Decode(wire.data(), wire.size(), &h))
            break;
        // Reads exactly the header's stated length as the payload, so the next loop starts on the
        // following header.
        out.push_back({h.Code(), lb.PeerRead(h.Length())});
    }
    return out;
}

} // namespace

TEST_F(PlayToolbarTest, RemoteEventStepsGoThroughTheSession)
{
    Loopback lb;
    ASSERT_TRUE(lb.Ok());
    FakeSessionHost sessionHost;
    CSessionWnd s(&sessionHost);
    s.SetPauseFunction(&NoPause);
    s.AttachConnectedSocket(lb.client);
    lb.client = INVALID_SOCKET;
    // A play request whose fields are stored big-endian at offsets 0, 4 and 16, as the session
    // sends them on.
    BYTE range[24] = {};
    StoreBE32(range, 0xFFFF);
    StoreBE32(range + 4, 0x3F);
    StoreBE32(range + 16, 1000);
    ASSERT_TRUE(s.RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
    ASSERT_TRUE(s.ReceiveOne(PacketHeader::Make(FromRecorder::PLAY_ON_ACK, 0)));
    ASSERT_TRUE(s.IsRemotePlayOn());
    const BYTE abs[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
    // The peer writes the payload before the session handles the header, so ReceiveOne finds its 8
    // bytes already on the socket.
    ASSERT_TRUE(lb.PeerWrite(abs, sizeof abs));
    ASSERT_TRUE(s.ReceiveOne(PacketHeader::Make(FromRecorder::PLAY_ABSTIME_CHANGE, sizeof abs)));
    // Drains what the session has sent so far, so the later read holds only what the clicks sent.
    Received(lb);

    host.session = &s;
    host.eventPlay = TRUE;
    host.eventKind = 2;
    Make(FALSE);
    Click(bar->m_btn[CPlaybackToolbarDlg::kNextEvent]);
    Click(bar->m_btn[CPlaybackToolbarDlg::kPrevEvent]);
    std::vector<UINT> steps;
    for (const auto& m : Received(lb)) {
        if (m.code != ToRecorder::PLAY_STEP_FORWARD_REQ && m.code != ToRecorder::PLAY_STEP_BACKWARD_REQ)
            continue;
        steps.push_back(m.code);
        ASSERT_EQ(m.payload.size(), 16u);
        BYTE want[16];
        // The expected payload uses the session's stored absolute time, its current play time and
        // 2, the value set as the host's event kind, which lands in byte 12.
        BuildStepPayload(abs, s.PlayTime(), 2, want);
        EXPECT_EQ(std::memcmp(m.payload.data(), want, 16), 0);
        EXPECT_EQ(std::memcmp(m.payload.data(), abs, 8), 0);
        EXPECT_EQ(m.payload[12], 2);
    }
    EXPECT_EQ(steps, (std::vector<UINT>{ToRecorder::PLAY_STEP_FORWARD_REQ, ToRecorder::PLAY_STEP_BACKWARD_REQ}));
    // The bar reaches the session through the host, so it is destroyed here, before the local
    // session goes out of scope and before TearDown would reset it.
    bar.reset();
    s.StopRemotePlay();
}
