// The whole main window: its skin table, tooltips and rows; start-up and quit
// with a fake speaker mixer; the audio channel rules; and live view end to
// end against the test recorder: connect, pictures in the tiles, layouts and
// channels with the masks the recorder received, disconnect and reconnect,
// and the recorder closing.
#include <atomic>
#include <thread>
#include <tuple>

#include "tests/app/MainWindowFixture.h"

TEST_F(MainWindowTest, EveryControlSitsInItsPlaceWithItsBitmapAndStartState)
{
    Open();
    struct Row {
        UINT id, bitmap;
        CRect rect;
        bool visible, enabled;
    };
    // A sample of the skin's table, written out independently of it.
    const Row rows[] = {
        {300, 1520, CRect(12, 66, 47, 102), true, true},
        {315, 1535, CRect(12, 621, 47, 657), true, true},
        {320, 1510, CRect(880, 66, 915, 102), true, true},
        {328, 1518, CRect(880, 362, 915, 398), true, true},
        {329, 1542, CRect(880, 399, 915, 435), true, true},
        {369, 1543, CRect(880, 436, 915, 472), true, false},
        {379, 1548, CRect(880, 621, 915, 657), true, true},
        {340, 2610, CRect(235, 689, 310, 710), true, false},
        {343, 2613, CRect(434, 689, 496, 710), true, false},
        {344, 2614, CRect(496, 689, 558, 710), false, true},
        {347, 2612, CRect(496, 689, 558, 710), true, false},
        {366, 1570, CRect(741, 673, 769, 701), true, true},
        {376, 1572, CRect(884, 673, 912, 701), false, true},
        {360, 1624, CRect(26, 5, 79, 53), true, true},
        {365, 1569, CRect(597, 5, 650, 53), true, true},
        {375, 1596, CRect(672, 6, 708, 42), true, true},
        {1072, 2351, CRect(89, 6, 142, 54), false, true},
        {1077, 2358, CRect(314, 6, 367, 54), false, true},
        {1070, 2352, CRect(3, 31, 24, 52), true, true},
        {1071, 2353, CRect(3, 8, 24, 29), true, false},
        {377, 1573, CRect(904, 1, 920, 14), true, true},
    };
    for (const Row& r : rows) {
        const MainButtonDef* def = FindMainButton(r.id);
        ASSERT_NE(def, nullptr) << r.id;
        EXPECT_EQ(def->bitmap, r.bitmap) << r.id;
        CSkinButton* b = m_dlg->Button(r.id);
        ASSERT_NE(b, nullptr);
        CRect rc;
        b->GetWindowRect(&rc);
        m_dlg->ScreenToClient(&rc);
        EXPECT_EQ(rc, r.rect) << r.id;
        EXPECT_EQ(b->GetWidget()->isVisible(), r.visible) << r.id;
        EXPECT_EQ(b->IsButtonEnabled() != FALSE, r.enabled) << r.id;
        EXPECT_NE(b->m_bitmap.GetSafeHandle(), nullptr) << "bitmap of " << r.id;
    }
    EXPECT_FALSE(m_dlg->Button(378)->GetWidget()->isVisible());
    EXPECT_EQ(m_dlg->Button(328)->GetSkinState(), 1) << "16 tiles are marked at start";
    EXPECT_FALSE(m_dlg->PositionSlider().GetWidget()->isVisible());
    EXPECT_EQ(m_dlg->VolumeSlider().GetPos(), 40000);
    ASSERT_NE(m_dlg->VideoWindow(), nullptr);
    CRect video;
    m_dlg->VideoWindow()->GetWindowRect(&video);
    m_dlg->ScreenToClient(&video);
    EXPECT_EQ(video, kVideoArea);
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_idle");
}

TEST_F(MainWindowTest, TooltipsFollowTheSessionAndAreCutToTheirBuffer)
{
    Open();
    auto tip = [&](UINT id) { return std::string(m_dlg->ToolTip().TipTextFor(m_dlg->Button(id)).GetString()); };
    auto res = [&](UINT id) {
        CString s;
        m_dlg->LoadResString(&s, id);
        return std::string(s.GetString());
    };
    EXPECT_EQ(tip(360), res(5000));
    EXPECT_EQ(tip(322), "6" + res(5987));
    EXPECT_EQ(tip(327), "13" + res(5987));
    EXPECT_EQ(tip(300), res(5009) + " 1");
    EXPECT_EQ(tip(344), "");
    EXPECT_EQ(tip(1075), res(6171));

    TipFacts logged{true, true, false};
    auto text = [](UINT id) { return "s" + std::to_string(id); };
    EXPECT_EQ(MainToolTipText(360, logged, text), "s5830");
    EXPECT_EQ(MainToolTipText(344, logged, text), "s5883");
    logged.recording = true;
    EXPECT_EQ(MainToolTipText(344, logged, text), "s5882");
    EXPECT_EQ(MainToolTipText(999, logged, text), "");
    // 79 characters at most, never half a character.
    const std::string longText = std::string(78, 'a') + "\xC3\xA9" + "zz";
    const std::string cut = MainToolTipText(361, {}, [&](UINT) { return longText; });
    EXPECT_EQ(cut, std::string(78, 'a'));
}

TEST_F(MainWindowTest, TogDownAndTogUpSwapTheRowsOnce)
{
    Open();
    // The strip under the buttons shows the band's group frames.
    auto strip = [&] { return m_dlg->GetWidget()->grab(QRect(0, 54, kMainWidth, 4)).toImage(); };
    Pump(50);
    const QImage featureBand = strip();
    ClickButton(IDC_TOGDOWN);
    Pump(50);
    EXPECT_NE(strip(), featureBand) << "the system row has its own band";
    EXPECT_TRUE(m_dlg->IsSystemRow());
    EXPECT_TRUE(m_dlg->Button(IDC_SYSOFF)->GetWidget()->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_RSEARCH)->GetWidget()->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_TOGDOWN)->IsButtonEnabled());
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_system_row");
    // A second TogDown changes nothing (the button is disabled, and the
    // command checks the row itself).
    m_dlg->OnTogDown();
    EXPECT_TRUE(m_dlg->IsSystemRow());
    ClickButton(IDC_TOGUP);
    Pump(50);
    EXPECT_EQ(strip(), featureBand);
    EXPECT_FALSE(m_dlg->IsSystemRow());
    EXPECT_TRUE(m_dlg->Button(IDC_RSEARCH)->GetWidget()->isVisible());
    EXPECT_FALSE(m_dlg->Button(1074)->GetWidget()->isVisible());
}

// The decoder and pacing threads ask for the heard channel's slot with
// every sound block; a channel the user selects meanwhile must stick.
TEST_F(MainWindowTest, ASelectionMadeWhileWorkersAskForTheSlotSticks)
{
    Open();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> asked{0};
    std::thread worker([&] {
        while (!stop.load()) {
            m_dlg->GetAudioChannelSlot(0xFFFF);
            ++asked;
        }
    });
    int lost = 0;
    for (int i = 0; i < 2000; ++i) {
        const int channel = i % 16;
        m_dlg->SetAudioChannel(channel);
        // Two whole asks after the selection.
        const uint64_t from = asked.load();
        while (asked.load() < from + 2)
            std::this_thread::yield();
        if (m_dlg->AudioChannel() != channel)
            ++lost;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(lost, 0) << "selections undone by a slot query";
}

TEST(AudioChannel, SlotsAndMovesFollowTheMaskAndThePage)
{
    const DWORD bits13 = (1u << 1) | (1u << 3);
    int ch = 3;
    EXPECT_EQ(AudioChannelSlot(&ch, bits13), 1);
    ch = -1;
    EXPECT_EQ(AudioChannelSlot(&ch, bits13), 0);
    EXPECT_EQ(ch, 1);
    ch = 5;  // not in the mask: the count of mask channels
    EXPECT_EQ(AudioChannelSlot(&ch, bits13), 2);

    auto all = [](int) { return true; };
    auto only3 = [](int c) { return c == 3; };
    struct Case {
        int start;
        DWORD mask;
        bool advance;
        bool onlyThree;
        int expected;
    } cases[] = {
        {-1, bits13, false, false, 1},  // none selected: the first audio channel
        {3, bits13, false, false, 3},   // stays while it qualifies
        {3, bits13, true, false, 1},    // SelAudio moves on and wraps
        {1, bits13, false, true, 3},    // channel 1 is not on the page
        {7, 0, true, false, 7},         // no audio: nothing changes
        {2, 1u << 9, false, true, -1},  // no audio channel on the page
        {9, 1u << 9, true, false, 9},   // one audio channel: SelAudio keeps it
    };
    for (const Case& c : cases) {
        int channel = c.start;
        MoveAudioChannel(&channel, c.mask, c.onlyThree ? std::function<bool(int)>(only3) : all, c.advance);
        EXPECT_EQ(channel, c.expected) << c.start << " mask " << c.mask << " advance " << c.advance;
    }
    // The microphone request: at most once every 2000 ms, across the wrap
    // of the 32-bit tick.
    EXPECT_TRUE(MikeRequestAllowed(5000, 0));
    EXPECT_FALSE(MikeRequestAllowed(6999, 5000));
    EXPECT_TRUE(MikeRequestAllowed(7000, 5000));
    EXPECT_FALSE(MikeRequestAllowed(500, 0xFFFFFF00u));
    EXPECT_TRUE(MikeRequestAllowed(2000, 0xFFFFFF00u));

    EXPECT_EQ(ChannelAudioState(3, 3, bits13), 2);
    EXPECT_EQ(ChannelAudioState(1, 3, bits13), 1);
    EXPECT_EQ(ChannelAudioState(2, 3, bits13), 0);
}

TEST_F(MainWindowTest, StartUpSetsTheSpeakerAndQuitRestoresItAndLogsBothEnds)
{
    Open();
    EXPECT_EQ(g_mixer.volume, 40000);
    EXPECT_EQ(g_mixer.muted, 0);
    EXPECT_EQ(m_windows.connectDialogs, 1) << "the connect dialog opens at start-up";
    EXPECT_TRUE(m_dlg->FoldersOk());
    EXPECT_FALSE(m_dlg->WaveOut());
    EXPECT_TRUE(m_dlg->DecoderLoaded());
    for (const char* sub : {"Upgrade", "Log", "Saved", "Download"})
        EXPECT_TRUE(QDir(QString::fromStdString(m_programHome->Path() + "/RZ7300M/") + sub).exists()) << sub;
    auto records = LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].subKind, 1u);

    // The slider and Sound drive the line.
    m_dlg->SetVolume(20000);
    EXPECT_EQ(g_mixer.volume, 20000);
    ClickButton(IDC_SOUND);
    EXPECT_TRUE(m_dlg->IsMuted());
    EXPECT_EQ(g_mixer.muted, 1);
    EXPECT_FALSE(m_dlg->VolumeSlider().IsWindowEnabled());
    ClickButton(IDC_SOUND);
    EXPECT_EQ(g_mixer.muted, 0);

    m_dlg->OnQuit();
    m_dlg->DestroyWindow();
    delete m_dlg;
    m_dlg = nullptr;
    EXPECT_EQ(g_mixer.volume, 12345);
    EXPECT_EQ(g_mixer.muted, 1);
    records = LogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, 1u);
    EXPECT_EQ(records[1].subKind, 2u);
}

TEST_F(MainWindowTest, ConnectsWatchesLiveChangesLayoutsAndChannelsAndDisconnects)
{
    StartRecorder(16);
    Open();
    ASSERT_NE(m_dlg->Session(), nullptr);
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(WaitFor([&] { return video->GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs)) << std::hex << video->GetNewMask();
    EXPECT_TRUE(m_dlg->Session()->IsLoggedIn());
    EXPECT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_LIVE)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
    ASSERT_NE(m_dlg->Clock(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m_dlg->Clock()->m_nClockTime.load() != 0; }, rztest::kEventWaitMs))
        << "the clock shows the recorder's time in live view";
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_live_16");
    // Every tile shows a picture, not the grey background.
    const QImage screen = video->ScreenImage();
    for (int t = 0; t < 16; ++t) {
        const CRect r = video->GetTileRect(t);
        const QColor c = screen.pixelColor(r.left + 3, r.top + r.Height() / 4);
        EXPECT_FALSE(c.red() == 0x96 && c.green() == 0x96 && c.blue() == 0x96) << "tile " << t;
    }

    // Four tiles: the recorder is asked for the four channels shown.
    m_sim->ClearMessages();
    ClickButton(321);
    ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(LiveMasks().back(), static_cast<DWORD>(video->GetVisibleChannelMask()));
    EXPECT_EQ(LiveMasks().back(), 0x000Fu);
    EXPECT_EQ(m_dlg->Button(321)->GetSkinState(), 1);
    EXPECT_EQ(m_dlg->Button(328)->GetSkinState(), 0);

    // One channel of those delivered: channel 3 alone.
    m_sim->ClearMessages();
    ClickButton(302);
    ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(LiveMasks().back(), 1u << 2);
    EXPECT_EQ(m_dlg->Button(302)->GetSkinState(), 1);

    // 16 twice: the same mask is sent twice.
    m_sim->ClearMessages();
    ClickButton(328);
    ClickButton(328);
    ASSERT_TRUE(WaitFor([&] { return LiveMasks().size() >= 2; }, rztest::kEventWaitMs));
    EXPECT_EQ(LiveMasks()[0], 0xFFFFu);
    EXPECT_EQ(LiveMasks()[1], 0xFFFFu);

    // The live freeze in live view.
    ASSERT_EQ(video->GetViewKind(), 1);
    m_dlg->OnFreeze();
    EXPECT_TRUE(m_dlg->Session()->IsLiveBlocked());
    m_dlg->OnFreeze();
    EXPECT_FALSE(m_dlg->Session()->IsLiveBlocked());

    // OSD cycles through its three modes.
    const int osd = video->GetOsdMode();
    ClickButton(IDC_OSD);
    EXPECT_EQ(video->GetOsdMode(), (osd + 1) % 3);

    // Connect while connected disconnects; the window returns to idle.
    ClickButton(IDC_CONNECT);
    EXPECT_EQ(m_dlg->Session(), nullptr);
    EXPECT_TRUE(m_sim->WaitForDisconnect(rztest::kEventWaitMs));
    EXPECT_FALSE(m_dlg->Button(IDC_LIVE)->IsButtonEnabled());
    EXPECT_EQ(m_dlg->Button(IDC_LIVE)->GetSkinState(), 3);

    // And connects again through the dialog.
    ClickButton(IDC_CONNECT);
    ASSERT_NE(m_dlg->Session(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->Connections(), 2);
}

TEST_F(MainWindowTest, PagingAndChannelButtonsReachEveryChannelWhateverLiveChannelInfoLists)
{
    // "4" pressed again pages on; a channel button shows its channel alone.
    // A recorder that lists only the requested channels must page like one
    // that lists all of them, and covert channels stay out of reach.
    using LiveInfo = SimConfig::LiveInfo;
    struct Case {
        const char* name;
        LiveInfo info;
        DWORD covert;
        int pages[4];      // the page after each further press of "4"
        DWORD masks[4];    // the LIVE_REQ each press sends
        UINT channelButton;
        bool single;       // whether that button shows its channel
    };
    const Case cases[] = {
        {"requested channels only", LiveInfo::Requested, 0, {1, 2, 3, 0}, {0x00F0, 0x0F00, 0xF000, 0x000F}, 305, true},
        {"every channel", LiveInfo::All, 0, {1, 2, 3, 0}, {0x00F0, 0x0F00, 0xF000, 0x000F}, 305, true},
        {"channels 5-8 covert", LiveInfo::Requested, 0x00F0, {2, 3, 0, 2}, {0x0F00, 0xF000, 0x000F, 0x0F00}, 305,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecorder(16, [&](SimConfig& cfg) {
            cfg.liveInfo = c.info;
            cfg.covertMask = c.covert;
            if (c.covert)
                cfg.accounts[0].rights[5] = 0;  // this account may not see covert channels
        });
        Open();
        ASSERT_NE(m_dlg->Session(), nullptr);
        CVideoWnd* video = m_dlg->VideoWindow();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn() && video->GetChannelMask() != 0; }, rztest::kEventWaitMs));
        ClickButton(321);
        ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty() && LiveMasks().back() == 0x000Fu; }, rztest::kEventWaitMs));
        ASSERT_EQ(video->GetPage(), 0);
        for (int i = 0; i < 4; ++i) {
            m_sim->ClearMessages();
            ClickButton(321);
            EXPECT_EQ(video->GetPage(), c.pages[i]) << "press " << i + 2;
            ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty(); }, rztest::kEventWaitMs));
            EXPECT_EQ(LiveMasks().back(), c.masks[i]) << "press " << i + 2;
            // The recorder's answer leaves the channels shown enabled.
            EXPECT_TRUE(WaitFor([&] { return (video->GetChannelMask() & c.masks[i]) == c.masks[i]; }, rztest::kEventWaitMs))
                << std::hex << video->GetChannelMask();
        }
        m_sim->ClearMessages();
        ClickButton(c.channelButton);
        const int channel = static_cast<int>(c.channelButton - IDC_CHANNEL_FIRST);
        int code = -1;
        video->GetSplitState(&code, nullptr);
        if (c.single) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(video->GetTileChannel(video->GetPage()), channel);
            EXPECT_EQ(m_dlg->Button(c.channelButton)->GetSkinState(), 1);
            ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty(); }, rztest::kEventWaitMs));
            EXPECT_EQ(LiveMasks().back(), 1u << channel);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(m_dlg->Button(c.channelButton)->GetSkinState(), 0);
        }
        m_dlg->DestroyWindow();
        delete m_dlg;
        m_dlg = nullptr;
        m_sim->Stop();
        m_sim.reset();
    }
}

TEST_F(MainWindowTest, TheRecorderClosingReturnsTheWindowToIdle)
{
    StartRecorder(4);
    Open();
    ASSERT_NE(m_dlg->Session(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    // The connection ends while the setup frame is open: OK afterwards
    // touches no session.
    m_windows.whileSetupOpen = [&] { m_dlg->Disconnect(); };
    m_dlg->PostMessage(WM_OPEN_REMOTE_SETUP, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_windows.setupFrames == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_dlg->Session(), nullptr);
    m_windows.whileSetupOpen = nullptr;

    // And the recorder closing a new connection is reported.
    ClickButton(IDC_CONNECT);
    ASSERT_NE(m_dlg->Session(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    m_sim->CloseClient(false);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() == nullptr; }, rztest::kEventWaitMs));
    EXPECT_FALSE(m_dlg->Button(IDC_LIVE)->IsButtonEnabled());
    EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 0);
}

namespace {

// How the main window's buttons look: shown, enabled and skin state of each.
std::vector<std::tuple<UINT, bool, bool, int>> ButtonLook(CMainDlg* dlg)
{
    std::vector<std::tuple<UINT, bool, bool, int>> look;
    for (const MainButtonDef& def : MainButtonTable())
        if (CSkinButton* b = dlg->Button(def.id))
            look.emplace_back(def.id, !b->GetWidget()->isHidden(), b->IsButtonEnabled() != FALSE, b->GetSkinState());
    return look;
}

} // namespace

// A connection that logs in and ends before the window takes the changes its
// login posted (Connect clicked right after the login): those changes come
// after the end and must not bring Live and the relays back to an idle window.
TEST_F(MainWindowTest, ChangesQueuedByAConnectionThatEndedLeaveTheWindowIdle)
{
    StartRecorder(4);
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_LIVE)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
    // The idle look, after a connection ended with every change taken.
    ClickButton(IDC_CONNECT);
    ASSERT_EQ(m_dlg->Session(), nullptr);
    ASSERT_TRUE(wintest::TakePosted());
    const auto idle = ButtonLook(m_dlg);
    // The recorder has read all of that connection: the next live request
    // it counts is the next connection's.
    ASSERT_TRUE(m_sim->WaitForDisconnect(rztest::kEventWaitMs));
    ASSERT_FALSE(m_dlg->Button(IDC_LIVE)->IsButtonEnabled());

    // The next connection: no event is taken from the connect to the end.
    const size_t liveRequests = m_sim->Count(16);
    m_dlg->OnConnect();
    ASSERT_NE(m_dlg->Session(), nullptr);
    ASSERT_TRUE(m_sim->WaitFor(16, rztest::kEventWaitMs, liveRequests)) << "the login asked for live";
    m_dlg->OnConnect();
    ASSERT_EQ(m_dlg->Session(), nullptr);
    ASSERT_TRUE(wintest::TakePosted());
    EXPECT_EQ(ButtonLook(m_dlg), idle);
    EXPECT_FALSE(m_dlg->Button(IDC_LIVE)->IsButtonEnabled());

    // And the window still connects and shows live after it.
    ClickButton(IDC_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_LIVE)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
}

TEST_F(MainWindowTest, LoginTimeOutShowsItsNoticeAndDisconnects)
{
    // A listener that takes the connection and never answers the login.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Open();
    m_dlg->SetLoginTimeout(300);
    ConnectRequest r;
    r.address = "127.0.0.1";
    r.port = ntohs(a.sin_port);
    r.userId = "admin";
    ASSERT_TRUE(m_dlg->ConnectWith(r));
    EXPECT_TRUE(WaitFor([&] { return m_dlg->Session() == nullptr; }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return !m_notices.empty(); }, rztest::kEventWaitMs)) << "the time-out notice was shown";
    ::close(listener);
}

TEST_F(MainWindowTest, RightsGateTheFeaturesAndRelaysToggleByTheirStatus)
{
    SimConfig c;
    c.channels = 4;
    c.encodeVideo = false;
    c.accounts[0].rights[1] = 0;  // no setup right
    m_sim = std::make_unique<RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    m_windows.answer = true;
    m_windows.next.address = "127.0.0.1";
    m_windows.next.port = m_sim->Port();
    m_windows.next.userId = "admin";
    Open();
    ASSERT_NE(m_dlg->Session(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    EXPECT_EQ(std::string(m_dlg->ToolTip().TipTextFor(m_dlg->Button(IDC_CONNECT)).GetString()),
              ResLoadString(m_dlg->ResourceLibrary(), 5830));

    // Remote setup and firmware without the setup right: the rights notice,
    // and nothing is asked of the recorder.
    m_notices.clear();
    ClickButton(IDC_RSETUP);
    ASSERT_TRUE(WaitFor([&] { return m_notices.size() == 1; }, rztest::kEventWaitMs));
    ClickButton(IDC_FIRMUP);
    ASSERT_TRUE(WaitFor([&] { return m_notices.size() == 2; }, rztest::kEventWaitMs));
    RoundTrip();
    EXPECT_EQ(m_sim->Count(112), 0u);

    // The relays as the recorder reported them: 1 off, 2 on, 3 and 4 absent.
    ASSERT_TRUE(WaitFor([&] {
        BYTE s[4] = {};
        m_dlg->Session()->GetRelayStates(s);
        return s[0] == 1 && s[1] == 2;
    }, rztest::kEventWaitMs));
    Pump(50);
    EXPECT_EQ(m_dlg->Button(1074)->GetSkinState(), 0);
    EXPECT_EQ(m_dlg->Button(1075)->GetSkinState(), 1);
    ClickButton(IDC_TOGDOWN);
    ClickButton(1076);  // absent: nothing is sent
    ClickButton(1074);  // off: switched on
    auto sent = m_sim->WaitFor(349, rztest::kEventWaitMs, 0);
    ASSERT_TRUE(sent.has_value());
    ASSERT_GE(sent->payload.size(), 4u);
    EXPECT_EQ(sent->payload[0], 2);
    EXPECT_EQ(m_sim->Count(349), 1u);

    // The download progress window: made, moved, ended; and one still open
    // goes with the connection.
    m_dlg->PostMessage(WM_TRANS_START, 1000, 0);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->TransferDlg() != nullptr; }, rztest::kEventWaitMs));
    m_dlg->PostMessage(WM_TRANS_PROGRESS, 500, 0);
    Pump(50);
    EXPECT_EQ(m_dlg->TransferDlg()->m_progress.GetPos(), 500);
    m_dlg->PostMessage(WM_TRANS_END, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->TransferDlg() == nullptr; }, rztest::kEventWaitMs));
    m_dlg->PostMessage(WM_TRANS_START, 1000, 0);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->TransferDlg() != nullptr; }, rztest::kEventWaitMs));
    m_dlg->Disconnect();
    EXPECT_EQ(m_dlg->TransferDlg(), nullptr);
}

TEST(OsVersion, ClassesOfTheVersionCheck)
{
    struct Case {
        bool ok;
        int platform;
        unsigned major, minor;
        char csd1;
        int expected;
    } cases[] = {
        {true, kPlatformNt, 4, 0, 0, 0},  {true, kPlatformNt, 5, 0, 0, 1},   {true, kPlatformNt, 5, 1, 0, 2},
        {true, kPlatformNt, 5, 2, 0, 0},  {true, kPlatformNt, 6, 1, 0, 0},   {true, kPlatform9x, 4, 0, 0, 3},
        {true, kPlatform9x, 4, 10, ' ', 4}, {true, kPlatform9x, 4, 10, 'A', 5}, {true, kPlatform9x, 4, 90, 0, 6},
        {true, kPlatform9x, 3, 10, 0, 3}, {true, 0, 6, 0, 0, 7},              {false, kPlatformNt, 6, 0, 0, 7},
    };
    for (const Case& c : cases) {
        OsVersionInfo info;
        info.queryOk = c.ok;
        info.platformId = c.platform;
        info.major = c.major;
        info.minor = c.minor;
        info.csdVersion[1] = c.csd1;
        EXPECT_EQ(GetOsVersionCode(info), c.expected) << c.platform << " " << c.major << "." << c.minor;
    }
    EXPECT_EQ(GetOsVersion(), 0) << "this system runs the program";
}
