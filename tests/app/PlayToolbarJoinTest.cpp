// The playback sub-toolbar joined into the real main window: remote play
// started through the session shows the remote bar and Stop closes it; the
// event steps reach the test recorder as their 16 bytes; the A-B section
// opens the remote search with the two times in order, and the bar that ran
// it may be closed meanwhile without being deleted under its handler; the
// bar goes back to its place when the main window is dragged.
#include <cstring>
#include <functional>
#include <optional>

#include <QPainter>
#include <QTimer>

#include "app/PlayToolbarJoin.h"
#include "localplay/PlayToolbar.h"
#include "media/VideoWnd.h"
#include "platform/sys/Registry.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Screenshot.h"
#include "ui/MessageDlg.h"

using localplay::CPlaybackToolbarDlg;
using wintest::Pump;
using wintest::WaitFor;

namespace {

// The program's windows with the remote search window replaced by a record
// of how it was asked for (it is modal; what runs while it is open is the
// test's).
class ToolbarTestWindows : public mainenv::TestProgramWindows {
public:
    void RunRemoteSearch(CWnd*, int preset, DWORD from, DWORD to) override
    {
        searches.push_back({preset, from, to});
        if (whileSearchOpen)
            whileSearchOpen();
    }
    struct Search {
        int preset;
        DWORD from, to;
        bool operator==(const Search&) const = default;
    };
    std::vector<Search> searches;
    std::function<void()> whileSearchOpen;
};

class PlayToolbarJoin : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        SetMainWindows(&m_toolbarWindows);
    }
    // Logged in to a recorder of four channels, live running; its recording
    // starts ten minutes ago, whatever its calendar holds at this time of day.
    void Connect()
    {
        m_start = static_cast<DWORD>(std::time(nullptr)) - 600;
        StartRecorder(4, [&](rzsim::SimConfig& c) { c.playRecordStart = m_start; });
        m_toolbarWindows.answer = true;
        m_toolbarWindows.next = m_windows.next;
        Open();
        AnswerNotices();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    void AnswerNotices() { NoteAndAnswerNotices(); }
    CPlaybackToolbarDlg* Bar() const { return m_toolbarWindows.PlayToolbar(); }
    CRect BarRect() const
    {
        CRect rc;
        Bar()->GetWindowRect(&rc);
        return rc;
    }
    // Where the bar belongs: centred on the main window's client area, its
    // top 54 above the bottom, pulled up onto the video area's bottom edge.
    CRect HomeRect(int width) const
    {
        const CRect client = m_dlg->MainClientOnScreen();
        CRect video;
        m_dlg->VideoWindow()->GetWindowRect(&video);
        const CPoint at = localplay::SnapToArea(client.left + (client.Width() - width) / 2,
                                                client.bottom - localplay::kToolbarHeight, width,
                                                localplay::kToolbarHeight, video);
        return CRect(at.x, at.y, at.x + width, at.y + localplay::kToolbarHeight);
    }
    // Remote play from the start of the recording (event play with
    // `eventKind` in the play table when above 0), up to the recorder's first
    // pictures.
    void StartRemotePlay(int eventKind)
    {
        CSessionWnd* s = m_dlg->Session();
        CVideoWnd* video = m_dlg->VideoWindow();
        const DWORD start = m_start;
        BYTE range[24] = {};
        StoreBE32(range, 0xF);
        StoreBE32(range + 8, 0xA1A2A3A4);  // the reference the recorder keeps as the played event's
        StoreBE32(range + 12, 0xB1B2B3B4);
        StoreBE32(range + 16, start);
        if (eventKind > 0) {
            StoreBE32(range + 20, start + 60);
            video->ClearPlayTable();
            video->m_eventPlay.flag = 1;
            video->m_eventPlay.first = static_cast<DWORD>(eventKind);
        }
        ASSERT_TRUE(s->RequestPlay(eventKind > 0 ? ToRecorder::PLAY_EVENT_REQ : ToRecorder::PLAY_ON_REQ, range,
                                   sizeof range));
        ASSERT_TRUE(WaitFor([&] {
            return s->IsRemotePlayOn() && Bar() && s->PlayTime() > start &&
                   m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled();
        }, rztest::kEventWaitMs));
        Pump(50);
    }
    // The main window with the bar drawn where it floats over it.
    void ShotWithBar(const std::string& name)
    {
        QImage image = m_dlg->GetWidget()->grab().toImage();
        const CRect client = m_dlg->MainClientOnScreen();
        const CRect bar = BarRect();
        QPainter painter(&image);
        painter.setOpacity(Bar()->GetWidget()->windowOpacity());
        painter.drawPixmap(bar.left - client.left, bar.top - client.top, Bar()->GetWidget()->grab());
        painter.end();
        rztest::SaveImage(image, name);
    }
    void ClickBar(int button)
    {
        QWidget* q = Bar()->m_btn[button].GetWidget();
        wintest::Click(q, QPoint(q->width() / 2, q->height() / 2));
        Pump(10);
    }

    ToolbarTestWindows m_toolbarWindows;
    DWORD m_start = 0;
};

} // namespace

TEST_F(PlayToolbarJoin, RemotePlayShowsTheRemoteBarAndStopOrDisconnectClosesIt)
{
    Connect();
    EXPECT_EQ(Bar(), nullptr);
    StartRemotePlay(0);
    CPlaybackToolbarDlg* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsLocal());
    EXPECT_TRUE(bar->GetWidget()->isVisible());
    // No parent: a tool window of its own, over the video area.
    EXPECT_EQ(bar->GetParent(), nullptr);
    EXPECT_EQ(BarRect(), HomeRect(55));
    EXPECT_TRUE(bar->m_btn[CPlaybackToolbarDlg::kSection].GetWidget()->isVisible());
    EXPECT_FALSE(bar->m_btn[CPlaybackToolbarDlg::kNextEvent].GetWidget()->isVisible());
    ShotWithBar("playbar_join_remote_main");

    ClickButton(IDC_PLAY_STOP);
    ASSERT_TRUE(WaitFor([&] { return Bar() == nullptr && m_toolbarWindows.RetiredPlayToolbars() == 0; }, rztest::kEventWaitMs));
    EXPECT_FALSE(m_dlg->Session()->IsRemotePlayOn());

    // Play again; a disconnect takes the bar with the connection.
    StartRemotePlay(0);
    ASSERT_NE(Bar(), nullptr);
    m_dlg->Disconnect();
    for (const std::string& n : m_notices)
        ADD_FAILURE() << "notice: " << n;
    EXPECT_TRUE(WaitFor([&] { return Bar() == nullptr && m_toolbarWindows.RetiredPlayToolbars() == 0; }, rztest::kEventWaitMs));
}

TEST_F(PlayToolbarJoin, EventStepsPauseAndSendTheirSixteenBytesThroughTheSession)
{
    Connect();
    StartRemotePlay(2);
    CPlaybackToolbarDlg* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->EventButtons());
    EXPECT_EQ(BarRect(), HomeRect(202));
    rztest::SaveScreenshot(bar->GetWidget(), "playbar_join_remote_events");

    CSessionWnd* s = m_dlg->Session();
    m_sim->ClearMessages();
    const DWORD before = s->PlayTime();
    ClickBar(CPlaybackToolbarDlg::kNextEvent);
    ClickBar(CPlaybackToolbarDlg::kPrevEvent);
    const DWORD after = s->PlayTime();
    const auto forward = m_sim->WaitFor(ToRecorder::PLAY_STEP_FORWARD_REQ, rztest::kEventWaitMs);
    const auto backward = m_sim->WaitFor(ToRecorder::PLAY_STEP_BACKWARD_REQ, rztest::kEventWaitMs);
    ASSERT_TRUE(forward.has_value());
    ASSERT_TRUE(backward.has_value());
    for (const rzsim::SimMessage* m : {&*forward, &*backward}) {
        ASSERT_EQ(m->payload.size(), 16u);
        EXPECT_EQ(m->word[1], 16u);
        const BYTE head[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
        EXPECT_EQ(std::memcmp(m->payload.data(), head, 8), 0);
        DWORD shown = 0;
        ASSERT_TRUE(ReadBE32(m->payload.data(), m->payload.size(), 8, &shown));
        // The play clock's time when the button was pressed.
        EXPECT_GE(shown, std::min(before, after));
        EXPECT_LE(shown, std::max(before, after));
        const BYTE tail[4] = {2, 0, 0, 0};
        EXPECT_EQ(std::memcmp(m->payload.data() + 12, tail, 4), 0);
    }
    // Each step pauses the play first (at normal speed the pause stays in
    // the client); forward went before backward.
    EXPECT_TRUE(s->IsPlayPaused());
    std::vector<UINT> codes;
    for (const rzsim::SimMessage& m : m_sim->Messages())
        if (m.code == ToRecorder::PLAY_STEP_FORWARD_REQ || m.code == ToRecorder::PLAY_STEP_BACKWARD_REQ)
            codes.push_back(m.code);
    EXPECT_EQ(codes, (std::vector<UINT>{ToRecorder::PLAY_STEP_FORWARD_REQ, ToRecorder::PLAY_STEP_BACKWARD_REQ}));
    ClickButton(IDC_PLAY_STOP);
}

TEST_F(PlayToolbarJoin, SectionOpensTheRemoteSearchInOrderAndABarClosedMeanwhileOutlivesItsHandler)
{
    Connect();
    // With no remote play the section takes the main clock's time; live
    // stops so that no picture moves that clock.
    m_dlg->Session()->StopLive();
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    Pump(100);
    m_dlg->PostMessage(WM_SHOW_PLAY_TOOLBAR, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Bar() != nullptr; }, rztest::kEventWaitMs));
    CPlaybackToolbarDlg* first = Bar();

    // While the search window is open a play there replaces the bar, and
    // the remote play ends, closing it too.
    bool hiddenMeanwhile = false;
    size_t retiredMeanwhile = 0;
    m_toolbarWindows.whileSearchOpen = [&] {
        m_dlg->SendMessage(WM_SHOW_PLAY_TOOLBAR, 0, 0);
        Pump(30);
        m_dlg->SendMessage(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
        Pump(30);
        hiddenMeanwhile = !first->GetWidget()->isVisible();
        retiredMeanwhile = m_toolbarWindows.RetiredPlayToolbars();
    };
    m_dlg->Clock()->m_nClockTime = 1000;
    ClickBar(CPlaybackToolbarDlg::kSection);
    EXPECT_TRUE(first->SectionStarted());
    m_dlg->Clock()->m_nClockTime = 900;
    ClickBar(CPlaybackToolbarDlg::kSection);
    const std::vector<ToolbarTestWindows::Search> want = {{1, 900, 1000}};
    EXPECT_EQ(m_toolbarWindows.searches, want);
    EXPECT_TRUE(hiddenMeanwhile);
    // The first bar waited for its handler; the second had none running.
    EXPECT_GE(retiredMeanwhile, 1u);
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m_toolbarWindows.RetiredPlayToolbars() == 0; }, rztest::kEventWaitMs));

    // A time of 0 starts no section.
    m_dlg->SendMessage(WM_SHOW_PLAY_TOOLBAR, 0, 0);
    ASSERT_NE(Bar(), nullptr);
    m_dlg->Clock()->m_nClockTime = 0;
    ClickBar(CPlaybackToolbarDlg::kSection);
    EXPECT_FALSE(Bar()->SectionStarted());
}

TEST_F(PlayToolbarJoin, TheBarGoesBackToItsPlaceWhenTheMainWindowIsDraggedAndOneBarIsShownAtATime)
{
    // The bar takes the sixth opacity entry (playback toolbar and PTZ panels).
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vondrel\\RZ7300M\\LocalSetup\\Opacity\\06", 0, nullptr,
                             0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE alpha = 180;
    ASSERT_EQ(RegSetValueEx(key, "06", 0, REG_BINARY, &alpha, 1), ERROR_SUCCESS);
    RegCloseKey(key);
    Open();
    ASSERT_EQ(m_dlg->Settings().Opacity[5], alpha);
    m_dlg->SendMessage(WM_SHOW_PLAY_TOOLBAR, 1, 0);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->IsLocal());
    EXPECT_EQ(BarRect(), HomeRect(248));
    EXPECT_NEAR(Bar()->GetWidget()->windowOpacity(), alpha / 255.0, 0.01);
    ShotWithBar("playbar_join_local_main");

    // A drag of the main window by its body: the bar follows when it ends.
    QWidget* main = m_dlg->GetWidget();
    const QPoint grab(20, 300);
    const QPoint startGlobal = main->mapToGlobal(grab);
    const QPoint by(60, 40);
    wintest::Mouse(main, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton, startGlobal);
    wintest::Mouse(main, QEvent::MouseMove, grab + by, Qt::NoButton, Qt::LeftButton, startGlobal + by);
    Pump(10);
    const CRect stale = BarRect();
    wintest::Mouse(main, QEvent::MouseButtonRelease, grab + by, Qt::LeftButton, Qt::NoButton, startGlobal + by);
    Pump(20);
    const CRect moved = BarRect();
    EXPECT_EQ(moved, HomeRect(248));
    EXPECT_EQ(moved.TopLeft(), CPoint(stale.left + by.x(), stale.top + by.y()));

    // The bar dragged by its body to 10 pixels from the video area's left
    // edge snaps onto it.
    {
        CRect video;
        m_dlg->VideoWindow()->GetWindowRect(&video);
        QWidget* w = Bar()->GetWidget();
        const QPoint body(2, 2);
        const QPoint from = w->mapToGlobal(body);
        const QPoint to(from.x() - (moved.left - video.left) + 10, from.y() - 100);
        wintest::Mouse(w, QEvent::MouseButtonPress, body, Qt::LeftButton, Qt::LeftButton, from);
        wintest::Mouse(w, QEvent::MouseMove, body, Qt::NoButton, Qt::LeftButton, to);
        wintest::Mouse(w, QEvent::MouseButtonRelease, body, Qt::LeftButton, Qt::NoButton, to);
        Pump(20);
        EXPECT_EQ(BarRect().left, video.left);
        EXPECT_EQ(BarRect().top, moved.top - 100);
    }

    // A remote bar replaces the local one.
    CPlaybackToolbarDlg* local = Bar();
    m_dlg->SendMessage(WM_SHOW_PLAY_TOOLBAR, 0, 0);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_NE(Bar(), local);
    EXPECT_FALSE(Bar()->IsLocal());
    EXPECT_EQ(BarRect(), HomeRect(55));
    EXPECT_TRUE(WaitFor([&] { return m_toolbarWindows.RetiredPlayToolbars() == 0; }, rztest::kEventWaitMs));
}

TEST_F(PlayToolbarJoin, AfterAJumpToPlainLocalPlayTheEventButtonsGoAndTheBarStaysAtItsPlace)
{
    Open();
    CVideoWnd* video = m_dlg->VideoWindow();
    video->ClearPlayTable();
    video->m_eventPlay.flag = 1;
    m_dlg->SendMessage(WM_SHOW_PLAY_TOOLBAR, 1, 0);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->EventButtons());
    EXPECT_EQ(BarRect(), HomeRect(390));
    // No local event kind (plain local playback after the jump).
    MainWindows().RecheckPlayToolbar(m_dlg);
    Pump(10);
    EXPECT_FALSE(Bar()->EventButtons());
    EXPECT_TRUE(Bar()->GetWidget()->isVisible());
    EXPECT_EQ(BarRect(), HomeRect(248));
    video->ClearPlayTable();
}
