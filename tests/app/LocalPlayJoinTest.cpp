// Local playback from the main window, end to end: the real main window with
// the program's own windows, a download the writer made from real H.264 of
// sixteen channels, the local search window's calendar, day and timeline,
// Play, and then the main window's play buttons, position slider and Stop
// driving the real player, whose decoders draw into the real video window.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include <QApplication>
#include <QTimer>

#include "app/LocalPlayJoin.h"
#include "localplay/BookmarkPage.h"
#include "localplay/LocalPlayer.h"
#include "localplay/RecordingReader.h"
#include "localsearch/FileListPage.h"
#include "localsearch/LocalTimelinePage.h"
#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "search/BackupDateTimePage.h"
#include "search/BackupSize.h"
#include "search/PlayCalendarPage.h"
#include "search/RemoteSearchDlg.h"
#include "session/SessionWnd.h"
#include "tests/app/LocalPlayClips.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Tones.h"
#include "tests/support/TestTime.h"
#include "tests/support/Waits.h"
#include "ui/MessageDlg.h"

using localplay::CLocalPlayer;
using localsearch::CLocalSearchDlg;
using wintest::Pump;
using wintest::WaitFor;

namespace {

using localclips::kWidth;
using localclips::ShowsChannelColour;
using localclips::WriteClips;

DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

// The remote search window over the connected main window, as the program
// hosts it, except that the backup's name is given and "today" is the day of
// the recorder's catalogue. The writer is the program's, into the main
// window's Download folder, reporting to the main window.
struct BackupHost : IRemoteSearchHost {
    CMainDlg* main = nullptr;
    HINSTANCE SearchResources() override { return main->ResourceLibrary(); }
    CSessionWnd* SearchSession() override { return main->Session(); }
    SearchRightsFacts SearchRights() override
    {
        SearchRightsFacts f;
        f.session = TRUE;
        f.searchRight = f.backupRight = TRUE;
        f.downloadOn = main->Session()->IsDownloadOn();
        f.channels = 2;
        return f;
    }
    BOOL IsLocalPlayerOpen() override { return main->IsLocalPlayerOpen(); }
    int VideoViewKind() override { return main->VideoWindow()->GetViewKind(); }
    int SearchDateFormat() override { return 0; }
    int PcYear() override { return 2025; }
    void SearchToday(int* y, int* m, int* d) override
    {
        *y = 2025;
        *m = 5;
        *d = 9;
    }
    void InvalidatePlayArea() override {}
    void PostSearchNotice(LPARAM) override {}
    BOOL BackupDiskSpace(int* freeMB, int* totalMB) override
    {
        *freeMB = 100000;
        *totalMB = 200000;
        return TRUE;
    }
    CString AskBackupName(CWnd*) override { return "night"; }
    std::shared_ptr<ITransferWriter> OpenBackupWriter(const std::string& name, DWORD kbyte) override
    {
        return ::OpenBackupWriter(main->GetSafeHwnd(), main->Settings().Location.GetString(), name, kbyte);
    }
    void BackupPause(DWORD) override {}
};

// The main window with every second its clock is given noted: the players
// set it from their own threads, and a test that sampled the clock could
// miss a second on a slow machine.
class ClockNotingMainDlg : public CMainDlg {
public:
    void SetRecorderTime(DWORD seconds) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_seconds.insert(seconds);
        }
        CMainDlg::SetRecorderTime(seconds);
    }
    std::set<DWORD> Seconds()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seconds;
    }

private:
    std::mutex m_lock;
    std::set<DWORD> m_seconds;
};

class LocalPlayJoinTest : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        MainWindowEnv::SetUp();
        m_folder = Root() + "/Download/";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        m_windows.m_localSearchHook = nullptr;
        MainWindowEnv::TearDown();
    }
    void OpenMain()
    {
        m_main = new ClockNotingMainDlg;
        Open(m_main);
        // Every notice box is noted and answered once it shows.
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
            ++m_notices;
            m_noticeParents.push_back(static_cast<CDialog*>(box)->m_pParentWnd);
            QTimer::singleShot(0, [box] {
                WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
    }
    ClockNotingMainDlg* m_main = nullptr;
    // The calendar's first day (unless the last play left its timeline to
    // come back), then Play on its timeline at the time.
    static void PlayFromTimeline(CLocalSearchDlg& dlg, int h, int mi, int s)
    {
        dlg.Menu(localsearch::CLocalMenu::Search)->OnButton(2);
        if (!dlg.View(localsearch::IDD_LOCAL_TIMELINE)) {
            auto* calendar = dynamic_cast<CPlayCalendarPage*>(dlg.View(localsearch::IDD_LOCAL_CALENDAR));
            ASSERT_NE(calendar, nullptr);
            wintest::Click(calendar->m_days[0].GetWidget(), QPoint(6, 6));
            Pump(20);
        }
        auto* timeline = dynamic_cast<localsearch::CLocalTimelinePage*>(dlg.View(localsearch::IDD_LOCAL_TIMELINE));
        ASSERT_NE(timeline, nullptr);
        timeline->OnTimeChosen(1, h, mi, s);
        wintest::Click(timeline->m_btnPlay.GetWidget(), QPoint(6, 6));
        Pump(20);
    }
    // Connects to the recorder (started by the test) and downloads its day
    // 2025-06-10 through the Backup tab's date and time page as "night";
    // returns once the part is closed and the download has ended.
    void ConnectAndBackUpTheDay()
    {
        m_windows.answer = true;
        m_windows.next.address = "127.0.0.1";
        m_windows.next.port = m_sim->Port();
        m_windows.next.userId = "admin";
        m_windows.next.description = "test recorder";
        OpenMain();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
        BackupHost host;
        host.main = m_dlg;
        {
            CRemoteSearchDlg search(nullptr, &host, 255);
            ASSERT_TRUE(search.Create(IDD_REMOTE_SEARCH, nullptr));
            search.ShowWindow(SW_SHOW);
            Pump(20);
            wintest::Click(search.TabButton(SearchTab::Backup).GetWidget(), QPoint(6, 6));
            CBackupDateTimePage* page = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                page = dynamic_cast<CBackupDateTimePage*>(search.View(IDD_BACKUP_DATE_TIME));
                return page != nullptr;
            }, rztest::kEventWaitMs));
            Pump(20);
            wintest::Click(page->m_btnCalculate.GetWidget(), QPoint(6, 6));
            ASSERT_TRUE(WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() == TRUE; }, rztest::kEventWaitMs));
            wintest::Click(page->m_btnBackup.GetWidget(), QPoint(6, 6));
            ASSERT_TRUE(WaitFor([&] { return !search.GetWidget() || !search.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
            if (search.GetSafeHwnd())
                search.DestroyWindow();
        }
        const std::string idx = m_folder + "night.idx";
        ASSERT_TRUE(WaitFor([&] {
            rec::CRecordingReader reader;
            return reader.Open(idx) == rec::OpenResult::Ok && reader.IsClosedPart();
        }, rztest::kEventWaitMs));
        ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsDownloadOn(); }, rztest::kEventWaitMs));
        Pump(100);
    }
    CLocalPlayer* Player() { return m_windows.CurrentLocalPlayer(); }
    // Whether the main window paints the play bar: its bitmap in the rows of
    // the bar that neither the position slider nor the play clock cover.
    bool PlayBarShown()
    {
        const CRect r = kPlayInfoRect;
        const QImage bar = ResLoadBitmap(m_dlg->ResourceLibrary(), 1584).convertToFormat(QImage::Format_RGB32);
        const QImage shown = m_dlg->GetWidget()->grab(QRect(r.left, r.top, r.Width(), r.Height())).toImage().convertToFormat(QImage::Format_RGB32);
        const int w = std::min(bar.width(), shown.width());
        if (bar.isNull() || w <= 0)
            return false;
        for (int y : {0, 1, r.Height() - 2, r.Height() - 1})
            for (int x = 0; x < w; ++x)
                if (y >= bar.height() || (bar.pixel(x, y) & 0xFFFFFF) != (shown.pixel(x, y) & 0xFFFFFF))
                    return false;
        return true;
    }
    bool Playing() { return Player() && Player()->IsRunning(); }
    int ButtonState(UINT id) { return m_dlg->Button(id)->GetSkinState(); }

    std::string m_folder;
    int m_notices = 0;
    std::vector<CWnd*> m_noticeParents;
};

TEST_F(LocalPlayJoinTest, LSearchPlaysTheDownloadInTheMainWindowWhoseButtonsSliderAndStopDriveIt)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "sixteen", start, 40, 16, &error)) << error;
    OpenMain();
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(m_windows.LocalPlayer(), nullptr);

    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 2); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_NE(m_windows.LocalPlayer(), nullptr);
    EXPECT_EQ(m_windows.LocalPlayList()->Current(), 0);
    EXPECT_EQ(video->GetViewKind(), 3);
    // Sixteen channels: the sixteen-tile layout, every tile its own channel.
    ASSERT_TRUE(WaitFor([&] { return video->GetSplit() == 14; }, rztest::kEventWaitMs));
    for (int c = 0; c < 16; ++c) {
        VideoPictureCopy copy;
        ASSERT_TRUE(WaitFor([&] { return video->CopyPicture(c, &copy) && ShowsChannelColour(copy, c); }, rztest::kEventWaitMs))
            << "channel " << c;
        EXPECT_EQ(copy.width, kWidth);
    }
    EXPECT_TRUE(m_dlg->PositionSlider().IsWindowVisible());
    EXPECT_TRUE(PlayBarShown());
    EXPECT_TRUE(m_dlg->Button(341)->IsButtonEnabled());
    EXPECT_TRUE(WaitFor([&] { return ButtonState(347) == 1; }, rztest::kEventWaitMs));
    rztest::SaveImage(video->GrabCanvas(), "local_playback_16_channels");
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_local_playback");
    // The pending request remembers the timeline's day.
    EXPECT_EQ(m_dlg->PendingPlay().mode, localsearch::kPendingTimeline);

    // Forward presses raise the speed; pause holds; play resumes at 1.
    ClickButton(342);
    EXPECT_EQ(Player()->Speed(), 2);
    ClickButton(342);
    EXPECT_EQ(Player()->Speed(), 3);
    EXPECT_TRUE(WaitFor([&] { return ButtonState(342) == 1 && ButtonState(347) == 0; }, rztest::kEventWaitMs));
    ClickButton(343);
    EXPECT_EQ(Player()->Mode(), CLocalPlayer::kPause);
    ClickButton(347);
    EXPECT_EQ(Player()->Mode(), CLocalPlayer::kForward);
    EXPECT_EQ(Player()->Speed(), 1);
    ClickButton(341);
    EXPECT_EQ(Player()->Mode(), CLocalPlayer::kReverse);
    ClickButton(347);

    // The slider seeks forward and back within the download.
    m_dlg->SendMessage(WM_SKIN_SLIDER_BEGIN, IDC_POS_SLIDER, 0);
    m_dlg->SendMessage(WM_SKIN_SLIDER_END, IDC_POS_SLIDER, 30);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 30; }, rztest::kEventWaitMs)) << Player()->ClockTime() - start;
    m_dlg->SendMessage(WM_SKIN_SLIDER_BEGIN, IDC_POS_SLIDER, 0);
    m_dlg->SendMessage(WM_SKIN_SLIDER_END, IDC_POS_SLIDER, 5);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() < start + 12; }, rztest::kEventWaitMs)) << Player()->ClockTime() - start;
    EXPECT_TRUE(Playing());

    // A second Play on the timeline moves the running player in place.
    CLocalPlayer* first = Player();
    LocalSearch([](CLocalSearchDlg& dlg) {
        // The pending request brings the timeline of the day straight back.
        dlg.Menu(localsearch::CLocalMenu::Search)->OnButton(2);
        auto* timeline = dynamic_cast<localsearch::CLocalTimelinePage*>(dlg.View(localsearch::IDD_LOCAL_TIMELINE));
        ASSERT_NE(timeline, nullptr);
        timeline->OnTimeChosen(1, 10, 0, 35);
        wintest::Click(timeline->m_btnPlay.GetWidget(), QPoint(6, 6));
    });
    EXPECT_EQ(Player(), first);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 35; }, rztest::kEventWaitMs)) << Player()->ClockTime() - start;

    // Stop: the player goes with its list, the video window is idle again
    // with sixteen tiles, the controls are off and nothing is pending.
    ClickButton(IDC_PLAY_STOP);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(m_windows.LocalPlayer(), nullptr);
    EXPECT_TRUE(m_windows.LocalPlayList()->Empty());
    Pump(50);
    EXPECT_EQ(video->GetViewKind(), 0);
    EXPECT_EQ(video->GetSplit(), 14);
    EXPECT_EQ(video->GetVisibleChannelMask() & video->GetChannelMask(), 0u);
    EXPECT_FALSE(m_dlg->PositionSlider().IsWindowVisible());
    EXPECT_FALSE(PlayBarShown());
    EXPECT_FALSE(m_dlg->Button(341)->IsButtonEnabled());
    EXPECT_EQ(m_dlg->PendingPlay().active, 0);
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_local_playback_stopped");
}

// The local search window's notices come from it: the box opens over it.
TEST_F(LocalPlayJoinTest, TheLocalSearchWindowsNoticesOpenOverIt)
{
    OpenMain();
    CWnd* window = nullptr;
    LocalSearch([&](CLocalSearchDlg& dlg) {
        window = &dlg;
        // No recording: the calendar, the event page and the file list each
        // say so.
        for (int button : {2, 1, 4}) {
            const int before = m_notices;
            dlg.Menu(localsearch::CLocalMenu::Search)->OnButton(button);
            EXPECT_TRUE(WaitFor([&] { return m_notices == before + 1; }, rztest::kEventWaitMs)) << button;
        }
    });
    ASSERT_EQ(m_noticeParents.size(), 3u);
    for (CWnd* parent : m_noticeParents)
        EXPECT_EQ(parent, window);
}

TEST_F(LocalPlayJoinTest, ARequestInAGapNoticesAndAPlayWhilePlayingReplacesThePlayer)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "four", start, 20, 4, &error)) << error;
    OpenMain();

    // After the recording's end: nothing to play, the notice, no player.
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 11, 0, 0); });
    EXPECT_TRUE(WaitFor([&] { return m_notices == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 0);

    // A named request in the recording's own time plays; a second request
    // straight to the host replaces that player with a new one.
    CLocalPlayer* first = nullptr;
    LocalSearch([&](CLocalSearchDlg& dlg) {
        localplay::LocalPlayRequest r;
        r.name = "four";
        r.start = start + 1;
        dlg.Host()->StartLocalPlay(&dlg, r);
        first = Player();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(WaitFor([&] { return first->ClockTime() >= start + 1; }, rztest::kEventWaitMs));
        r.start = start + 15;
        dlg.Host()->StartLocalPlay(&dlg, r);
    });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 3);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 15; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices, 1);
    // Four channels: the four-tile layout.
    EXPECT_TRUE(WaitFor([&] { return m_dlg->VideoWindow()->GetSplit() == 1; }, rztest::kEventWaitMs));

    // Quit while playing: the player and its threads go before the window.
    m_dlg->OnQuit();
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(m_windows.LocalPlayer(), nullptr);
    Pump(50);
}

TEST_F(LocalPlayJoinTest, AtTheEndThePlayerPausesAndAfterStopTheNextPlayStartsAfresh)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "short", start, 3, 2, &error)) << error;
    OpenMain();
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 0); });
    ASSERT_NE(Player(), nullptr);
    // Fastest forward: the reader runs to the end and the player pauses
    // there, still running.
    ClickButton(342);
    ClickButton(342);
    ClickButton(342);
    ClickButton(342);
    ClickButton(342);
    ASSERT_TRUE(WaitFor([&] { return Player()->Mode() == CLocalPlayer::kPause; }, rztest::kEventWaitMs));
    EXPECT_TRUE(Playing());
    // Stop and play again from the same page: a fresh player from the start.
    ClickButton(IDC_PLAY_STOP);
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 1); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices, 0);
}

// Reverse play with the hand held down on the position slider: the player
// plays back through the recording as without the hold and pauses at its
// start, the slider staying where the hand holds it; letting go seeks from
// the pause. The hold used to count as a seek: the player never paused at
// the start and ran on there without sleeping until the hand let go.
TEST_F(LocalPlayJoinTest, ReverseWithTheSliderHeldPausesAtTheStartAndLettingGoSeeks)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "held", start, 6, 2, &error)) << error;
    OpenMain();
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 3); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 4; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_main->Seconds().count(start + 1), 0u);

    // The hand goes down on the slider at position 2, away from the thumb,
    // and stays there.
    CSkinSliderCtrl& slider = m_dlg->PositionSlider();
    QWidget* w = slider.GetWidget();
    int x = 0;
    while (x < w->width() && slider.PosFromPixel(x) < 2)
        ++x;
    const QPoint at(x, w->height() / 2);
    wintest::Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Player()->SeekState() != 0; }, rztest::kEventWaitMs));
    const int held = slider.GetPos();
    ASSERT_GE(held, 2);

    ClickButton(341);
    ASSERT_TRUE(WaitFor([&] { return Player()->Mode() == CLocalPlayer::kPause; }, rztest::kEventWaitMs))
        << "reverse play runs on at the start of the recording";
    EXPECT_EQ(Player()->ClockTime(), start);
    const std::set<DWORD> seconds = m_main->Seconds();
    for (DWORD s = start; s <= start + 3; ++s)
        EXPECT_EQ(seconds.count(s), 1u) << s - start;
    // Whatever the player posted to the slider before its pause is taken.
    ASSERT_TRUE(wintest::TakePosted());
    EXPECT_EQ(slider.GetPos(), held);
    EXPECT_NE(Player()->SeekState(), 0);

    // Letting go seeks to where the slider is, from the pause.
    wintest::Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(WaitFor([&] {
        return Player()->SeekState() == 0 && Player()->Mode() == CLocalPlayer::kPause && Player()->ClockTime() > start;
    }, rztest::kEventWaitMs));
    EXPECT_LE(Player()->ClockTime(), start + DWORD(held));
    EXPECT_TRUE(Playing());
    EXPECT_EQ(m_notices, 0);
}

TEST_F(LocalPlayJoinTest, APlayerWhoseReaderEndedCountsAsStoppedAndThePagesStartANewOne)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "a", start, 3, 2, &error)) << error;
    ASSERT_TRUE(WriteClips(m_folder, "b", start + 5, 3, 2, &error)) << error;
    OpenMain();
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 0); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    // The second recording goes while the first plays: the reader cannot
    // open it when it gets there, and ends.
    for (const char* ext : {".idx", ".vid", ".aud"})
        std::filesystem::remove(m_folder + "b" + ext);
    for (int i = 0; i < 5; ++i)
        ClickButton(342);
    ASSERT_TRUE(WaitFor([&] { return Player() && !Player()->IsRunning(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_windows.LocalPlayer(), nullptr);
    EXPECT_TRUE(PlayBarShown()) << "the ended player is still there to be stopped";
    EXPECT_TRUE(WaitFor([&] { return m_dlg->VideoWindow()->GetViewKind() == 0; }, rztest::kEventWaitMs));

    // The timeline's Play sees no running player and asks for a new one;
    // the ended one is stopped and freed first.
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 1); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 3);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= start + 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices, 0);
}

TEST_F(LocalPlayJoinTest, TheSubToolbarsSearchButtonOpensTheWindowOnItsBookmarkPage)
{
    OpenMain();
    bool bookmarkMode = false, bookmarkPage = false;
    LocalSearch(
        [&](CLocalSearchDlg& dlg) {
            bookmarkMode = dlg.m_bBookmarkMode != 0;
            bookmarkPage = dlg.View(localplay::IDD_BOOKMARK_PAGE) != nullptr;
            // While it runs, a second press opens no second window.
            m_dlg->SendMessage(WM_PLAY_TOOLBAR_SEARCH, 0, 0);
        },
        0);
    EXPECT_TRUE(bookmarkMode);
    EXPECT_TRUE(bookmarkPage);
    // LSearch afterwards opens the ordinary window.
    LocalSearch([&](CLocalSearchDlg& dlg) { bookmarkMode = dlg.m_bBookmarkMode != 0; });
    EXPECT_FALSE(bookmarkMode);
}

TEST_F(LocalPlayJoinTest, ConnectingAndDisconnectingStopLocalPlayCleanly)
{
    const DWORD start = At(2026, 3, 1, 10, 0, 0);
    std::string error;
    ASSERT_TRUE(WriteClips(m_folder, "four", start, 30, 4, &error)) << error;
    OpenMain();
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 0); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    // The recorder answers the connect dialog from now on.
    StartRecorder(4);

    // Connecting ends local play first; live view then starts as usual.
    ClickButton(IDC_CONNECT);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_TRUE(m_windows.LocalPlayList()->Empty());
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));

    // Local play while connected stops live; disconnecting ends local play.
    LocalSearch([](CLocalSearchDlg& dlg) { PlayFromTimeline(dlg, 10, 0, 0); });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_FALSE(m_dlg->Session()->IsLiveOn());
    EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 3);
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() > start + 1; }, rztest::kEventWaitMs));
    ClickButton(IDC_CONNECT);
    EXPECT_EQ(m_dlg->Session(), nullptr);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m_dlg->VideoWindow()->GetViewKind() == 0; }, rztest::kEventWaitMs));
}

// The recorder's own download (six seconds with one segment key, four with
// the next, a 3 s gap, four more) played from the file list at speed 1 to
// its end: every segment's frames reach the video window, the sound reaches
// the speaker, and the player pauses on the last frame.
TEST_F(LocalPlayJoinTest, ADownloadOfSeveralSegmentsPlaysToItsEndWithPictureAndSound)
{
    const std::string speaker = m_programHome->Path() + "/speaker.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", speaker.c_str(), 1);
    const DWORD base = At(2025, 6, 10, 1, 0, 0);
    rzsim::SimConfig c;
    c.channels = 2;
    c.fps = 5;
    c.clipFrames = 5;
    c.download.rangeBase = base;
    c.download.audioMask = 0x3;
    m_sim = std::make_unique<rzsim::RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    ConnectAndBackUpTheDay();
    ASSERT_FALSE(HasFatalFailure());
    {
        rec::CRecordingReader reader;
        ASSERT_EQ(reader.Open(m_folder + "night.idx"), rec::OpenResult::Ok);
        ASSERT_EQ(reader.Segments().size(), 3u);
        EXPECT_EQ(reader.EarliestStart(), base);
        EXPECT_EQ(reader.LatestEnd(), base + 16);
    }

    LocalSearch([](CLocalSearchDlg& dlg) {
        dlg.Menu(localsearch::CLocalMenu::Search)->OnButton(4);
        auto* files = dynamic_cast<localsearch::CFileListPage*>(dlg.View(localsearch::IDD_FILE_LIST));
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->m_list.GetItemCount(), 1);
        files->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump(10);
        wintest::Click(files->m_btnPlay.GetWidget(), QPoint(6, 6));
    });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_EQ(Player()->Speed(), 1);
    CVideoWnd* video = m_dlg->VideoWindow();

    // To the end, noting each channel's picture and whether the selected
    // channel's pitch (channel 1 300 Hz, channel 2 400 Hz) came out of the
    // speaker.
    bool pictures[2] = {};
    bool heard = false;
    ASSERT_TRUE(WaitFor([&] {
        CLocalPlayer* p = Player();
        if (!p)
            return true;
        for (int ch = 0; ch < 2; ++ch) {
            VideoPictureCopy copy;
            pictures[ch] = pictures[ch] || (video->CopyPicture(ch, &copy) && ShowsChannelColour(copy, ch));
        }
        const int channel = m_dlg->AudioChannel();
        if (channel == 0 || channel == 1)
            heard = heard || rztest::Heard(speaker, channel == 0 ? 300 : 400, channel == 0 ? 400 : 300);
        return p->Mode() == CLocalPlayer::kPause;
    }, 120000));
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->ClockTime(), base + 16) << "paused on the last frame";
    EXPECT_TRUE(WaitFor([&] { return ButtonState(343) == 1; }, rztest::kEventWaitMs));
    // The clock shows some second of each segment. Not every second: the
    // window shows the newest time the player posted, so a window that falls
    // behind on a loaded machine passes over one.
    const std::set<DWORD> seconds = m_main->Seconds();
    const DWORD segments[3][2] = {{0, 5}, {6, 9}, {13, 15}};
    for (const auto& segment : segments) {
        const auto first = seconds.lower_bound(base + segment[0]);
        EXPECT_TRUE(first != seconds.end() && *first <= base + segment[1])
            << "a second of " << segment[0] << "-" << segment[1] << " shown";
    }
    EXPECT_TRUE(pictures[0] && pictures[1]);
    EXPECT_TRUE(heard);
    ClickButton(IDC_PLAY_STOP);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(m_notices, 0);
}

TEST_F(LocalPlayJoinTest, ADayBackedUpFromTheRecorderPlaysFromTheLocalSearchWindow)
{
    // Five seconds of channel 1 at 01:00 and three of channel 2 at 13:00 on
    // 2025-06-10, real H.264 from the recorder's encoder.
    rzsim::SimConfig c;
    c.channels = 2;
    c.fps = 5;
    c.clipFrames = 5;
    c.calendar.custom = true;
    c.calendar.segments = {
        {0x1, 0x02, At(2025, 6, 10, 1, 0, 0), At(2025, 6, 10, 1, 0, 4)},
        {0x2, 0x04, At(2025, 6, 10, 13, 0, 0), At(2025, 6, 10, 13, 0, 2)},
    };
    m_sim = std::make_unique<rzsim::RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    ConnectAndBackUpTheDay();
    ASSERT_FALSE(HasFatalFailure());

    // LSearch: the calendar has the day, its timeline plays 01:00:01. Live
    // stops for the local player, which shows channel 1's own picture.
    LocalSearch([](CLocalSearchDlg& dlg) {
        dlg.Menu(localsearch::CLocalMenu::Search)->OnButton(2);
        auto* calendar = dynamic_cast<CPlayCalendarPage*>(dlg.View(localsearch::IDD_LOCAL_CALENDAR));
        ASSERT_NE(calendar, nullptr);
        wintest::Click(calendar->m_days[9].GetWidget(), QPoint(6, 6));
        Pump(20);
        auto* timeline = dynamic_cast<localsearch::CLocalTimelinePage*>(dlg.View(localsearch::IDD_LOCAL_TIMELINE));
        ASSERT_NE(timeline, nullptr);
        timeline->OnTimeChosen(1, 1, 0, 1);
        wintest::Click(timeline->m_btnPlay.GetWidget(), QPoint(6, 6));
    });
    ASSERT_TRUE(WaitFor([&] { return Playing(); }, rztest::kEventWaitMs));
    EXPECT_FALSE(m_dlg->Session()->IsLiveOn());
    CVideoWnd* video = m_dlg->VideoWindow();
    EXPECT_EQ(video->GetViewKind(), 3);
    VideoPictureCopy copy;
    EXPECT_TRUE(WaitFor([&] { return video->CopyPicture(0, &copy) && ShowsChannelColour(copy, 0); }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return Player()->ClockTime() >= At(2025, 6, 10, 1, 0, 1); }, rztest::kEventWaitMs));
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_local_playback_of_a_backup");
    ClickButton(IDC_PLAY_STOP);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(m_notices, 0);
}

} // namespace
