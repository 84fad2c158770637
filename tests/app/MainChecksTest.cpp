// The main window's own checks and states with the real session and the
// test recorder: the layout buttons through live and play, LSetup's button,
// one remote search window at a time, the notice that offers the search
// again, the alarm pop-up, a failed play, a new drawing method, dotted
// addresses, frames that give no picture, the play clocks, and what a
// window move and a failed volume reading leave.
#include <algorithm>
#include <ctime>
#include <functional>

#include <QGuiApplication>
#include <QTimer>

#include "app/LocalSetupDlg.h"
#include "app/LocalGlobalPage.h"
#include "media/DecoderThread.h"
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "session/Commands.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/media/GlChild.h"
#include "ui/MessageDlg.h"

using wintest::Pump;
using wintest::WaitFor;

namespace {

// The main window with its raise over other programs counted.
class CountingMainDlg : public CMainDlg {
public:
    int raises = 0;

protected:
    void BringToFront() override { ++raises; }
};

// The remote search window as a stand-in that counts how deep the windows
// are stacked; `whileOpen` runs inside the outermost one.
struct SearchCounter {
    int runs = 0, depth = 0, deepest = 0;
    std::function<void()> whileOpen;
    void Run()
    {
        ++runs;
        ++depth;
        deepest = std::max(deepest, depth);
        if (depth == 1 && whileOpen)
            whileOpen();
        --depth;
    }
};

class MainChecks : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        m_windows.remoteSearch = [this] { m_search.Run(); };
    }
    void TearDown() override
    {
        SetLocalSetupModalHook(nullptr);
        MainWindowEnv::TearDown();
    }
    void Connect(rzsim::SimConfig c, CMainDlg* dlg = nullptr)
    {
        StartRecorder(c.channels, [&c](rzsim::SimConfig& config) { config = c; });
        Open(dlg);
        AnswerNotices(IDOK);
        // The rights come in their own record after the login: a button
        // pressed before them would be refused.
        ASSERT_TRUE(WaitFor([&] {
            if (!Session() || !Session()->IsLoggedIn())
                return false;
            CSingleLock lock(Session()->RecordLock());
            return Session()->GetRights().IsMatched() != FALSE;
        }, rztest::kEventWaitMs));
    }
    static rzsim::SimConfig Recorder(int channels)
    {
        rzsim::SimConfig c;
        c.channels = channels;
        c.fps = 10;
        RecordTenMinutesAgo(c);
        return c;
    }
    // Every notice box is noted (its lines) and answered with `answer`.
    void AnswerNotices(INT_PTR answer)
    {
        m_dlg->NoticeBox().m_modalHook = [this, answer](CWnd* box) {
            std::vector<std::string> lines;
            if (auto* m = dynamic_cast<CMessageDlg*>(box))
                for (int i = 0; i < m->m_nLines; ++i)
                    lines.push_back(m->m_szText[i]);
            m_notices.push_back(lines);
            QTimer::singleShot(0, [box, answer] {
                WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(answer);
            });
        };
    }
    CSessionWnd* Session() { return m_dlg->Session(); }
    CVideoWnd* Video() { return m_dlg->VideoWindow(); }
    int State(UINT id) { return m_dlg->Button(id)->GetSkinState(); }
    // The split buttons lit (state 1), by control id.
    std::vector<UINT> LitSplitButtons()
    {
        std::vector<UINT> lit;
        for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
            if (State(id) == 1)
                lit.push_back(id);
        return lit;
    }
    std::vector<UINT> LitChannelButtons()
    {
        std::vector<UINT> lit;
        for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
            if (State(id) == 1)
                lit.push_back(id);
        return lit;
    }
    std::string Text(UINT id) { return ResLoadString(m_dlg->ResourceLibrary(), id); }
    void Play(DWORD mask, DWORD start)
    {
        BYTE range[24] = {};
        StoreBE32(range, mask);
        StoreBE32(range + 16, start);
        ASSERT_TRUE(Session()->RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
    }
    // A search saved behind the last play, with its kept lists and log items.
    void KeepSearch()
    {
        BYTE record[CSearchStore::kRecordSize] = {1};
        CSearchStore& store = Session()->SearchStore();
        store.KeepReply(SearchReply::Month, std::vector<BYTE>(kYearRecordSize, 7));
        store.KeepReply(SearchReply::Day, std::vector<BYTE>(kRangeRecordSize, 8));
        store.SaveFromPlay(record, TRUE);
        store.KeepLogItems(std::vector<CSearchStore::LogItem>(3));
        ASSERT_TRUE(m_dlg->HasSavedSearch());
    }


    SearchCounter m_search;
    std::vector<std::vector<std::string>> m_notices;
};

} // namespace

TEST_F(MainChecks, LayoutButtonsFollowLiveStartLiveStopAndTheEndOfPlay)
{
    Connect(Recorder(4));
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    // Four cameras: live shows four tiles and lights their button.
    EXPECT_TRUE(WaitFor([&] { return LitSplitButtons() == std::vector<UINT>{321}; }, rztest::kEventWaitMs));
    EXPECT_TRUE(m_dlg->Button(IDC_PLAY_FREEZE)->IsButtonEnabled());
    ClickButton(301);
    EXPECT_EQ(LitChannelButtons(), std::vector<UINT>{301});

    // Live stops: no channel button, the sixteen tiles' button, no freeze.
    ClickButton(IDC_LIVE);
    ASSERT_FALSE(Session()->IsLiveOn());
    EXPECT_TRUE(WaitFor([&] { return LitSplitButtons() == std::vector<UINT>{328}; }, rztest::kEventWaitMs));
    EXPECT_TRUE(LitChannelButtons().empty());
    EXPECT_FALSE(m_dlg->Button(IDC_PLAY_FREEZE)->IsButtonEnabled());
    ClickButton(IDC_LIVE);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return LitSplitButtons() == std::vector<UINT>{321}; }, rztest::kEventWaitMs));

    // The end of a remote play leaves the sixteen tiles' button lit.
    Play(0xF, static_cast<DWORD>(std::time(nullptr)) - 600);
    // Stop acts on the view the window shows: the play's, once the session's
    // acknowledgement has reached the window and enabled the play buttons.
    ASSERT_TRUE(WaitFor([&] {
        return Session()->IsRemotePlayOn() && m_dlg->VideoWindow()->GetViewKind() == 2 &&
               m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled();
    }, rztest::kEventWaitMs));
    ClickButton(IDC_PLAY_STOP);
    ASSERT_FALSE(Session()->IsRemotePlayOn());
    EXPECT_TRUE(WaitFor([&] { return LitSplitButtons() == std::vector<UINT>{328}; }, rztest::kEventWaitMs));
}

TEST_F(MainChecks, LSetupShowsItsWindowOpenAndGoesBackWhenClosedOrRefused)
{
    rzsim::SimConfig c = Recorder(4);
    c.dbInfoSilent = true;  // the setup database asked for never comes
    Connect(c);
    int stateInside = -1;
    SetLocalSetupModalHook([&](CWnd* dlg) {
        QTimer::singleShot(0, [&, dlg] {
            WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            stateInside = State(IDC_LSETUP);
            static_cast<CDialog*>(dlg)->EndDialog(IDCANCEL);
        });
    });
    ClickButton(IDC_LSETUP);
    EXPECT_EQ(stateInside, 1);
    EXPECT_EQ(State(IDC_LSETUP), 0);

    // A setup database awaited: the window does not open.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->HasRight(1); }, rztest::kEventWaitMs));
    ClickButton(IDC_RSETUP);
    ASSERT_TRUE(Session()->IsDbPending());
    stateInside = -1;
    ClickButton(IDC_LSETUP);
    EXPECT_EQ(stateInside, -1);
    EXPECT_EQ(State(IDC_LSETUP), 0);
}

TEST_F(MainChecks, TheSearchOfferedAgainByANoticeDoesNotOpenASecondWindow)
{
    Connect(Recorder(4));
    KeepSearch();
    bool answered = false;
    m_search.whileOpen = [&] {
        // "Nothing found, search again?" from the open window, answered OK.
        m_dlg->PostNotice(4, 0);
        answered = WaitFor([&] { return !m_notices.empty() && !m_dlg->NoticeBox().IsBoxOpen(); }, rztest::kEventWaitMs);
        Pump(50);
    };
    ClickButton(IDC_RSEARCH);
    EXPECT_TRUE(answered);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].size(), 2u) << "the box offered the search again";
    EXPECT_EQ(m_search.deepest, 1);
    EXPECT_EQ(m_search.runs, 1);
    // Closed, the window opens again from the button.
    m_search.whileOpen = nullptr;
    ClickButton(IDC_RSEARCH);
    EXPECT_EQ(m_search.runs, 2);
}

TEST_F(MainChecks, CancelOnNothingFoundForgetsTheSearchItsListsAndItsLogItems)
{
    Connect(Recorder(4));
    KeepSearch();
    AnswerNotices(IDCANCEL);
    m_dlg->PostNotice(4, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_notices.empty() && !m_dlg->NoticeBox().IsBoxOpen(); }, rztest::kEventWaitMs));
    const CSearchStore::Snapshot s = Session()->SearchStore().Get();
    EXPECT_EQ(s.record[0], 0);
    EXPECT_TRUE(s.savedYears.empty());
    EXPECT_TRUE(s.savedSegments.empty());
    EXPECT_TRUE(s.keptYears.empty());
    EXPECT_TRUE(s.keptSegments.empty());
    EXPECT_TRUE(Session()->SearchStore().KeptLogItems().empty());
    EXPECT_EQ(m_search.runs, 0);
}

TEST_F(MainChecks, AFailedPlayForgetsItsSearchBeforeItsNoticeShows)
{
    rzsim::SimConfig c = Recorder(4);
    c.fault = rzsim::FaultMode::PlayFailAfter;
    c.playFailReason = 83;  // nothing recorded
    Connect(c);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    KeepSearch();
    Play(0xF, static_cast<DWORD>(std::time(nullptr)) - 600);
    ASSERT_TRUE(WaitFor([&] { return m_notices.size() == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices[0], std::vector<std::string>{Text(5069)}) << "the plain text, no offer to search again";
    EXPECT_FALSE(m_dlg->HasSavedSearch());
    EXPECT_EQ(m_search.runs, 0);
    EXPECT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs)) << "live comes back";
}

TEST_F(MainChecks, TheAlarmRaisesTheWindowOnlyWhenNothingOfItsOwnIsInFront)
{
    LocalSettings settings;
    settings.Location = Root().c_str();
    settings.MaxAlarm = 1;
    ASSERT_TRUE(WriteLocalSettings(settings));
    auto* main = new CountingMainDlg;
    Connect(Recorder(4), main);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    // The client is not the active program.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    // An alarm, followed by a recording state that turns the record
    // button's state over: once that has reached the window, so has the
    // alarm before it.
    int pushes = 0;
    auto alarm = [&] {
        const int before = main->raises;
        rzsim::SimConfig rc = m_sim->Config();
        rc.recState = ++pushes % 2 ? 0 : 6;
        EXPECT_TRUE(m_sim->Send(FromRecorder::EVENT_ALARM, std::vector<uint8_t>(12, 0), true));
        EXPECT_TRUE(m_sim->Send(FromRecorder::REC_STATUS, rzsim::BuildRecStatus(rc), true));
        EXPECT_TRUE(WaitFor([&] { return State(IDC_PLAY_RECORD) == (rc.recState < 6 ? 1 : 0); }, rztest::kEventWaitMs));
        return main->raises - before;
    };
    EXPECT_EQ(alarm(), 1);

    const struct {
        const char* what;
        std::function<void(std::function<void()>)> open;
    } fronts[] = {
        {"local search", [&](std::function<void()> inside) { LocalSearch([&](localsearch::CLocalSearchDlg&) { inside(); }); }},
        {"local setup",
         [&](std::function<void()> inside) {
             SetLocalSetupModalHook([&](CWnd* dlg) {
                 QTimer::singleShot(0, [&, dlg] {
                     WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                     inside();
                     static_cast<CDialog*>(dlg)->EndDialog(IDCANCEL);
                 });
             });
             ClickButton(IDC_LSETUP);
             SetLocalSetupModalHook(nullptr);
         }},
        {"remote search",
         [&](std::function<void()> inside) {
             m_search.whileOpen = inside;
             ClickButton(IDC_RSEARCH);
             m_search.whileOpen = nullptr;
         }},
        {"full screen",
         [&](std::function<void()> inside) {
             ClickButton(IDC_FULL);
             ASSERT_TRUE(Video()->IsFullScreen());
             inside();
             Video()->LeaveFullScreen();
         }},
    };
    for (const auto& f : fronts) {
        SCOPED_TRACE(f.what);
        int raised = -1;
        f.open([&] { raised = alarm(); });
        EXPECT_EQ(raised, 0);
    }
    EXPECT_EQ(alarm(), 1) << "with nothing in front again";
}

// A new drawing method while connected and idle: the window is made again as
// at start-up, the connection goes on with it and it still hides the covert
// camera.
TEST_F(MainChecks, ANewDrawingMethodRebuildsTheVideoWindowAsAtStartUp)
{
    rzsim::SimConfig c = Recorder(4);
    c.covertMask = 1u << 2;
    c.accounts[0].rights[5] = 0;
    Connect(c);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn() && (Video()->GetNewMask() & 0xB) == 0xB; }, rztest::kEventWaitMs));
    // Live stopped by the session itself: the rebuild is what is looked at.
    Session()->StopLive();
    ASSERT_FALSE(Session()->IsLiveOn());
    ASSERT_EQ(Video()->GetViewKind(), 0);
    CVideoWnd* before = Video();
    ClickButton(321);
    ChooseDrawMode(1);
    ASSERT_NE(Video(), before);
    EXPECT_FALSE(Video()->IsDirectDraw());
    EXPECT_EQ(Video()->GetSplit(), 14);
    EXPECT_EQ(LitSplitButtons(), std::vector<UINT>{328});
    EXPECT_TRUE(Video()->IsChannelCovert(2));

    Session()->StartLive();
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn() && Video()->GetViewKind() == 1; }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return (Video()->GetNewMask() & 0xB) == 0xB; }, rztest::kEventWaitMs)) << "pictures in the new window";
    EXPECT_EQ(Video()->TileContentAt(Video()->FindTileOfChannel(2)), vlayout::TileContent::Covert);
}

// Under Xvfb, where OpenGL can draw: the method chosen is the one used.
TEST(MainChecksGl, TheRebuiltWindowTakesTheChosenMethodUnderXvfb) { mediatest::RunGlChild("MainChecks.GlChild*"); }

TEST_F(MainChecks, GlChildDrawModeChoosesTheDrawingPath)
{
    if (!mediatest::IsGlChild())
        GTEST_SKIP() << "runs under Xvfb from MainChecksGl";
    Open();
    ASSERT_TRUE(Video()->IsDirectDrawUsable());
    ASSERT_TRUE(Video()->IsDirectDraw());
    ChooseDrawMode(1);
    EXPECT_FALSE(Video()->IsDirectDraw()) << "DrawDib, though OpenGL could draw";
    EXPECT_EQ(Video()->GetFormatCode(), kFormatGdi);
    ChooseDrawMode(0);
    EXPECT_TRUE(Video()->IsDirectDraw());
}

// Digits and dots are an address as the connect dialog reads them ("127.5"
// is 127.0.0.127); a host name goes to the resolver.
TEST_F(MainChecks, DottedAddressesAreReadAsTheConnectDialogReadsThem)
{
    rzsim::SimConfig c = Recorder(1);
    c.loopbackAddress = 0x7F00007F;  // 127.0.0.127
    c.encodeVideo = false;
    StartRecorder(1, [&c](rzsim::SimConfig& config) { config = c; });
    m_windows.next.address = "127.5";
    Open();
    AnswerNotices(IDOK);
    ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLoggedIn(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->Connections(), 1);
}

// A frame that gives no picture still counts for the frame rate and brings
// its texts; the tile shows no picture it never had.
TEST_F(MainChecks, FramesThatGiveNoPictureStillCountAndBringTheirTexts)
{
    rzsim::SimConfig c = Recorder(1);
    c.encodeVideo = false;  // bytes the decoder makes no picture of
    Connect(c);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return Video()->GetFrameRate(0) > 0; }, rztest::kEventWaitMs));
    EXPECT_EQ(Video()->GetCaption(0).rfind("LIVE  ", 0), 0u) << Video()->GetCaption(0);
    EXPECT_EQ(m_dlg->Live()->Decoder(0)->PicturesShown(), 0u);
    EXPECT_EQ(Video()->GetNewMask(), 0);
    EXPECT_NE(Video()->TileContentAt(0), vlayout::TileContent::Picture);
}

// Remote play of cameras the client has no decoder for: the clocks still
// show where the recording is.
TEST_F(MainChecks, PlayClocksMoveWithFramesOfChannelsWithoutADecoder)
{
    rzsim::SimConfig c = Recorder(8);
    c.reportedChannels = 4;  // decoders for cameras 1-4 only
    c.encodeVideo = false;
    Connect(c);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    const DWORD start = static_cast<DWORD>(std::time(nullptr)) - 600;
    Play(0xF0, start);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsRemotePlayOn() && m_dlg->PlayClock() != nullptr; }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return m_dlg->PlayClock()->m_nClockTime.load() > static_cast<int32_t>(start + 2); }, rztest::kEventWaitMs));
    EXPECT_GE(m_dlg->Clock()->m_nClockTime.load(), static_cast<int32_t>(start));
    EXPECT_EQ(m_dlg->Live()->PlayFramesQueued(), 0u);
}

// The mouse let go after the window was dragged: the video window is drawn
// again.
TEST_F(MainChecks, DraggingTheWindowRedrawsTheVideoWindow)
{
    Open();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    QWidget* canvas = Video()->Canvas();
    ASSERT_NE(canvas, nullptr);
    Pump(50);
    canvas->installEventFilter(&counter);
    // A background point of the window: the top band left of the buttons.
    QWidget* w = m_dlg->GetWidget();
    const QPoint from(5, 62), to(45, 92);
    wintest::Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Pump(50);  // what the move itself brings is not counted
    counter.paints = 0;
    wintest::Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(WaitFor([&] { return counter.paints > 0; }, rztest::kEventWaitMs));
    canvas->removeEventFilter(&counter);
}

namespace {

// The speaker line of a mixer whose readings fail, as it is left at exit.
struct UnreadLine {
    int volume = 0, volumeSets = 0, muteSets = 0;
    bool muted = false;
};
UnreadLine g_unread;

class UnreadableMixer : public CFakeMixer {
public:
    UnreadableMixer()
    {
        readFails = true;
        volume = 52000;
        muted = false;
    }
    ~UnreadableMixer() override { g_unread = {volume, volumeSets, muteSets, muted}; }
};

std::unique_ptr<IVolumeMixer> MakeUnreadableMixer() { return std::make_unique<UnreadableMixer>(); }

} // namespace

// The volume and mute state could not be read at start-up: the exit puts
// back nothing, so the PC is not left silent.
TEST_F(MainChecks, AVolumeThatCouldNotBeReadIsNotPutBackAtExit)
{
    SetVolumeMixerFactory(&MakeUnreadableMixer);
    Open();
    m_dlg->SetVolume(30000);
    m_dlg->OnQuit();
    m_dlg->DestroyWindow();
    delete m_dlg;
    m_dlg = nullptr;
    EXPECT_EQ(g_unread.volume, 30000) << "the slider's last volume stays";
    EXPECT_EQ(g_unread.volumeSets, 2) << "start-up's 40000 and the slider's, none at exit";
    EXPECT_FALSE(g_unread.muted);
    EXPECT_EQ(g_unread.muteSets, 1) << "unmuted at start-up only";
}
