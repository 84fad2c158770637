// The main window joined to what it drives: the PTZ panels and their
// messages, talk-back with the Mike button, snapshots with Save, the newest
// saved screen position at live start, the play buttons and position slider
// in the playback views, the playback sub-toolbar's messages and the copy of
// a channel's picture for the motion grids.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include "app/LocalSettings.h"
#include "media/ScreenPos.h"
#include "session/Commands.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/Tones.h"
#include "ui/GridCtrls.h"
#include "ui/NameInputDlg.h"

namespace {

class MainJoinsTest : public MainWindowTest {
protected:
    void OpenLive(int channels = 4)
    {
        StartRecorder(channels);
        Open();
        ASSERT_NE(m_dlg->Session(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
        Pump(50);
    }
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> out;
        for (const rzsim::SimMessage& m : m_sim->Messages())
            out.push_back(m.code);
        return out;
    }
    static void Press(CWnd& button, bool down)
    {
        QWidget* w = button.GetWidget();
        wintest::Mouse(w, down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                       QPoint(w->width() / 2, w->height() / 2), Qt::LeftButton,
                       down ? Qt::LeftButton : Qt::NoButton);
        Pump(10);
    }
};

// A local player that records what the main window asks of it.
class FakePlayer : public ILocalPlayerControl {
public:
    int PlayMode() override { return mode; }
    void PlayControl(int code) override { codes.push_back(code); }
    int LastDirection() override { return direction; }
    void SetSliderState(int state) override { sliderStates.push_back(state); }
    void SeekToSlider(int position) override { seek = position; }
    BOOL IsAudioRunning() override { return audio; }
    void StopAudio() override
    {
        audio = FALSE;
        ++audioStops;
    }
    void SetChannelChange() override { ++channelChanges; }
    DWORD AudioMask() override { return 0; }

    int mode = 2, direction = 8, seek = -1, audioStops = 0, channelChanges = 0;
    BOOL audio = FALSE;
    std::vector<int> codes, sliderStates;
};

} // namespace

TEST(MainJoins, PlayButtonCodesFollowTheViewAndThePlayState)
{
    struct Case {
        int view;
        UINT button;
        BOOL paused;
        int state;
        int code;
    } cases[] = {
        // Remote play: state is the session's play state.
        {2, 340, TRUE, 4, 1},  {2, 340, FALSE, 2, 0}, {2, 341, FALSE, 0, 2}, {2, 342, FALSE, 2, 3},
        {2, 342, FALSE, 5, 0}, {2, 342, TRUE, 5, 3},  {2, 343, FALSE, 3, 4}, {2, 343, TRUE, 3, 0},
        {2, 343, FALSE, 1, 0}, {2, 346, TRUE, 4, 7},  {2, 346, FALSE, 2, 0}, {2, 347, FALSE, 0, 8},
        // Local play: state is the player's play mode (4 paused).
        {3, 340, TRUE, 4, 1},  {3, 342, FALSE, 9, 3}, {3, 343, FALSE, 10, 4}, {3, 343, FALSE, 11, 4},
        {3, 343, TRUE, 4, 0},  {3, 343, FALSE, 5, 0}, {3, 346, TRUE, 4, 7},   {3, 347, FALSE, 2, 8},
        // Live and idle views: none of these.
        {1, 340, TRUE, 4, 0},  {1, 347, FALSE, 2, 0}, {0, 341, FALSE, 2, 0},  {2, 345, FALSE, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayButtonCode(c.view, c.button, c.paused, c.state), c.code)
            << "view " << c.view << " button " << c.button << " paused " << c.paused << " state " << c.state;
}

TEST(MainJoins, ChannelPictureDropsTheTopRowsAndRefusesWhatDoesNotFit)
{
    // Bottom-up BGR24: row r (from the bottom) holds the byte r. The top 8
    // rows of a 16 x 20 picture are rows 12..19; 0..11 stay, in order.
    VideoPictureCopy bgr;
    bgr.width = 16;
    bgr.height = 20;
    for (int r = 0; r < 20; ++r)
        bgr.bytes.insert(bgr.bytes.end(), 16 * 3, static_cast<BYTE>(r));
    std::vector<BYTE> out;
    int w = 0, h = 0;
    ASSERT_TRUE(CutChannelPicture(bgr, &out, &w, &h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);
    ASSERT_EQ(out.size(), 16u * 12 * 3);
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(out[static_cast<size_t>(r) * 48], r) << "row " << r;

    // Planar YUV, top-down: grey rows of rising luma. The copy is bottom-up
    // and starts from the last row; the top 8 rows are gone.
    VideoPictureCopy yuv;
    yuv.width = 16;
    yuv.height = 20;
    yuv.yuv = true;
    for (int r = 0; r < 20; ++r)
        yuv.bytes.insert(yuv.bytes.end(), 16, static_cast<BYTE>(40 + 8 * r));
    yuv.bytes.insert(yuv.bytes.end(), 16 * 20 / 2, 128);
    ASSERT_TRUE(CutChannelPicture(yuv, &out, &w, &h));
    EXPECT_EQ(h, 12);
    auto grey = [](int y) { return std::clamp((74 * (y - 16)) >> 6, 0, 255); };
    EXPECT_EQ(out[0], grey(40 + 8 * 19)) << "the first row written is the picture's last";
    EXPECT_EQ(out[11 * 48], grey(40 + 8 * 8)) << "the last row written is the picture's ninth";

    // The size comes from the stream: the grid holds 1920 x 1088 after the
    // cut, and the bytes must hold the size claimed.
    struct Case {
        int w, h;
        bool yuv;
        size_t bytes;
        bool ok;
    } cases[] = {
        {1920, 1096, false, 1920u * 1096 * 3, true},  {1920, 1097, false, 1920u * 1097 * 3, false},
        {1921, 100, false, 1921u * 100 * 3, false},   {16, 8, false, 16u * 8 * 3, false},
        {16, 20, false, 16u * 20 * 3 - 1, false},     {16, 20, true, 16u * 20 * 3 / 2 - 1, false},
        {0, 20, false, 0, false},                     {-16, 20, false, 100, false},
    };
    for (const Case& c : cases) {
        VideoPictureCopy p;
        p.width = c.w;
        p.height = c.h;
        p.yuv = c.yuv;
        p.bytes.assign(c.bytes, 7);
        EXPECT_EQ(CutChannelPicture(p, &out, &w, &h), c.ok) << c.w << " x " << c.h << " yuv " << c.yuv;
    }
}

TEST_F(MainJoinsTest, PanAndZoomOpenThePanelsWhoseMovesReachTheRecorderAndCloseWithTheConnection)
{
    OpenLive(4);
    m_sim->ClearMessages();
    ClickButton(IDC_PAN);
    ASSERT_NE(m_dlg->Ptz()->PanZoom(), nullptr);
    EXPECT_EQ(m_dlg->Button(IDC_PAN)->GetSkinState(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->PtzAck() == 2; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->PtzChannelRequests().size(), 1u);

    // The panel's messages to the main window: up pressed and released, a
    // preset call of 5.
    m_dlg->PostMessage(WM_DIGITAL_PAN, 0, 0);
    m_dlg->PostMessage(WM_DIGITAL_PAN, 1, 0);
    m_dlg->PostMessage(WM_PTZ_PRESET, 1, 5);
    Pump(30);
    // Zoom switches the panel's mode; an arrow then zooms.
    ClickButton(IDC_ZOOM);
    EXPECT_EQ(m_dlg->Ptz()->PanZoom()->m_nPtzMode, 1);
    EXPECT_EQ(m_dlg->Button(IDC_PAN)->GetSkinState(), 0);
    EXPECT_EQ(m_dlg->Button(IDC_ZOOM)->GetSkinState(), 1);
    m_dlg->PostMessage(WM_DIGITAL_PAN, 0, 3);
    m_dlg->PostMessage(WM_DIGITAL_PAN, 1, 3);
    ASSERT_TRUE(WaitFor([&] { return m_sim->PtzEvents().size() >= 5; }, rztest::kEventWaitMs));
    const std::vector<rzsim::SimPtzEvent> expected = {
        {false, 2, 0}, {true, 0, 0}, {false, 9, 5}, {false, 6, 0}, {true, 0, 0}};
    EXPECT_EQ(m_sim->PtzEvents(), expected);

    // A move of the main window puts the panel back at its place.
    CRect main;
    m_dlg->GetWindowRect(&main);
    m_dlg->SetWindowPos(nullptr, main.left + 40, main.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump(20);
    m_dlg->SendMessage(WM_EXITSIZEMOVE, 0, 0);
    CRect panel;
    m_dlg->Ptz()->PanZoom()->GetWindowRect(&panel);
    const CRect client = m_dlg->MainClientOnScreen();
    EXPECT_EQ(client.left, main.left + 40);
    EXPECT_EQ(panel.TopLeft(), CPoint(client.right - 201, client.bottom - 222));

    // Zoom again toggles the panels off.
    ClickButton(IDC_ZOOM);
    EXPECT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);
    EXPECT_EQ(m_dlg->Button(IDC_ZOOM)->GetSkinState(), 0);

    // An arrow held down when the connection ends: the camera is stopped
    // before BYE and no panel is left.
    ClickButton(IDC_PAN);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->PtzAck() == 2; }, rztest::kEventWaitMs));
    Pump(30);
    m_sim->ClearMessages();
    Press(m_dlg->Ptz()->PanZoom()->m_btn[CPanZoomDlg::kRight], true);
    ASSERT_TRUE(m_sim->WaitFor(ToRecorder::PTZ_MOVE_REQ, rztest::kEventWaitMs).has_value());
    m_dlg->Disconnect();
    EXPECT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);
    EXPECT_EQ(m_dlg->Button(IDC_PAN)->GetSkinState(), 0);
    ASSERT_TRUE(m_sim->WaitForDisconnect(rztest::kEventWaitMs));
    const std::vector<UINT> codes = Codes();
    const auto stop = std::find(codes.begin(), codes.end(), ToRecorder::PTZ_MOVE_STOP);
    const auto bye = std::find(codes.begin(), codes.end(), ToRecorder::BYE);
    ASSERT_NE(stop, codes.end());
    EXPECT_LT(stop, bye);
}

TEST_F(MainJoinsTest, PanWithoutThePtzRightShowsTheRightsNoticeAndOpensNothing)
{
    SimConfig c;
    c.channels = 4;
    c.encodeVideo = false;
    c.accounts[0].rights[4] = 0;
    m_sim = std::make_unique<RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    m_windows.answer = true;
    m_windows.next.address = "127.0.0.1";
    m_windows.next.port = m_sim->Port();
    m_windows.next.userId = "admin";
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    m_notices.clear();
    ClickButton(IDC_PAN);
    ASSERT_TRUE(WaitFor([&] { return m_notices.size() == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices[0], ResLoadString(m_dlg->ResourceLibrary(), 5093));
    EXPECT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);
    EXPECT_EQ(m_sim->PtzChannelRequests().size(), 0u);
}

TEST_F(MainJoinsTest, MikeTalksThroughTheMicrophoneAndItsButtonFollowsTheTalk)
{
    // The microphone reads a tone from SDL's disk driver.
    std::vector<SHORT> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<SHORT>(12000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
    const std::string mic = m_programHome->Path() + "/mic.raw";
    std::ofstream(mic, std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", mic.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (m_programHome->Path() + "/out.raw").c_str(), 1);
    OpenLive(4);

    m_sim->ClearMessages();
    ClickButton(IDC_MIKE);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_MIKE)->GetSkinState() == 1; }, rztest::kEventWaitMs));
    EXPECT_TRUE(m_dlg->Session()->IsAudioListenOn());
    ASSERT_TRUE(WaitFor([&] { return m_sim->TalkChunks().size() >= 2; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->TalkChunks()[0].law.size(), 4000u);

    // Mike again stops the talk: the stop request, and no talk data after it.
    ClickButton(IDC_MIKE);
    EXPECT_FALSE(m_dlg->Session()->IsAudioListenOn());
    EXPECT_EQ(m_dlg->Button(IDC_MIKE)->GetSkinState(), 0);
    ASSERT_TRUE(m_sim->WaitFor(ToRecorder::A_LISTEN_STOP_REQ, rztest::kEventWaitMs).has_value());
    RoundTrip();
    const std::vector<UINT> codes = Codes();
    const auto stop = std::find(codes.begin(), codes.end(), ToRecorder::A_LISTEN_STOP_REQ);
    EXPECT_EQ(std::find(stop, codes.end(), ToRecorder::A_LISTEN_ACK_DATA), codes.end());
    EXPECT_TRUE(m_sim->RequestProtocolErrors().empty());
}

TEST_F(MainJoinsTest, ARefusedTalkLeavesTheMikeButtonOffWithItsNotice)
{
    SimConfig c;
    c.channels = 4;
    c.encodeVideo = false;
    c.requests.talkNackReason = 2;
    m_sim = std::make_unique<RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    m_windows.answer = true;
    m_windows.next.address = "127.0.0.1";
    m_windows.next.port = m_sim->Port();
    m_windows.next.userId = "admin";
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    m_notices.clear();
    const auto firstPress = std::chrono::steady_clock::now();
    ClickButton(IDC_MIKE);
    ASSERT_TRUE(WaitFor([&] { return m_notices.size() == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_dlg->Button(IDC_MIKE)->GetSkinState(), 0);
    EXPECT_FALSE(m_dlg->Session()->IsAudioListenOn());
    EXPECT_TRUE(m_sim->TalkChunks().empty());
    // Pressed again at once: within 2 s of its last request the button asks
    // nothing. The window reads the real clock, so the check holds only when
    // this press really came within those 2 s (a loaded machine may take
    // longer to bring the refusal).
    ClickButton(IDC_MIKE);
    const bool within = std::chrono::steady_clock::now() - firstPress < std::chrono::milliseconds(2000);
    RoundTrip();
    if (within)
        EXPECT_EQ(m_sim->Count(ToRecorder::A_LISTEN_REQ), 1u);
}

TEST_F(MainJoinsTest, SaveWritesOneFileForEachShownChannelInTheSetFormatUnderTheTypedName)
{
    // BMP from the settings.
    LocalSettings settings;
    settings.Location = (m_programHome->Path() + "/RZ7300M").c_str();
    settings.SaveFormat = 1;
    ASSERT_TRUE(WriteLocalSettings(settings));
    OpenLive(4);
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_TRUE(WaitFor([&] { return video->GetNewMask() == 0x000F; }, rztest::kEventWaitMs));
    Pump(300);

    // The name dialog comes up modal with OK alone, where S-Save's has it:
    // "front" is typed and the button at OK's place, (244, 52), is clicked.
    bool cancelShown = true;
    m_dlg->m_nameModalHook = [&cancelShown](CWnd* wnd) {
        auto* dlg = static_cast<CNameInputDlg*>(wnd);
        QTimer::singleShot(0, [dlg, &cancelShown] {
            WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            cancelShown = dlg->m_btnCancel.GetWidget()->isVisible();
            dlg->m_editName.SetWindowText("front");
            QWidget* atOk = dlg->GetWidget()->childAt(244 + 50, 52 + 13);
            ASSERT_NE(atOk, nullptr);
            Click(atOk, atOk->mapFrom(dlg->GetWidget(), QPoint(244 + 50, 52 + 13)));
        });
    };
    ClickButton(IDC_SAVE);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(m_dlg->Button(IDC_SAVE)->IsButtonEnabled());
    const std::string saved = m_programHome->Path() + "/RZ7300M/Saved/";
    for (int ch = 1; ch <= 4; ++ch) {
        const std::string file = saved + "front_0" + std::to_string(ch) + ".bmp";
        EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }, rztest::kEventWaitMs)) << file;
    }
    // The poll frees the slots and Save comes back.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_SAVE)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(m_dlg->SnapshotSlot(ch), nullptr);
    EXPECT_EQ(std::filesystem::file_size(saved + "front_01.bmp"), 1440054u) << "800 x 600, 24 bits";
    const auto records = LogRecords();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const LogRecord& r) { return r.kind == 8 && r.subKind == 2; }));
}

TEST_F(MainJoinsTest, TheNewestSavedScreenPositionComesBackAtLiveStart)
{
    // Four tiles, second page, channels 5-8 swapped pairwise: the recorder
    // must be asked for channels 5-8.
    std::filesystem::create_directories(m_programHome->Path() + "/RZ7300M/Log");
    CScreenPosFile file(ScreenPosPath(m_programHome->Path() + "/RZ7300M"));
    ScreenPosRecord older;
    older.label = "older";
    older.split = 14;
    for (DWORD i = 0; i < 16; ++i)
        older.map[i] = i;
    ASSERT_TRUE(file.Write(older, 1000, 0));
    ScreenPosRecord newest = older;
    newest.label = "newest";
    newest.split = 1;
    newest.page = 1;
    std::swap(newest.map[4], newest.map[5]);
    ASSERT_TRUE(file.Write(newest, 2000, 0));

    OpenLive(16);
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty() && LiveMasks().back() == 0x00F0u; }, rztest::kEventWaitMs));
    int code = -1;
    video->GetSplitState(&code, nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(video->GetPage(), 1);
    EXPECT_EQ(video->GetTileChannel(4), 5);
    EXPECT_EQ(m_dlg->Button(321)->GetSkinState(), 1);
    EXPECT_EQ(m_dlg->Button(328)->GetSkinState(), 0);
    // Applied means saved again as the newest, with the time of now.
    std::vector<ScreenPosRecord> stored;
    ASSERT_EQ(m_dlg->ReadScreenPosFile(&stored), 2);
    EXPECT_EQ(stored[0].label, "newest");
    EXPECT_GT(stored[0].saveTime, 2000u);

    // S-Load hands over to the list window.
    ClickButton(IDC_SLOAD);
    EXPECT_EQ(m_windows.screenPosLists, 1);
}

TEST_F(MainJoinsTest, PlayButtonsSliderAndStopDriveTheLocalPlayerAndTheToolbarMessagesPassThrough)
{
    Open();
    FakePlayer player;
    m_windows.player = &player;
    CVideoWnd* video = m_dlg->VideoWindow();
    video->SetViewKind(3);
    m_dlg->EnablePlayButtonsNow(TRUE);

    player.mode = 4;  // paused
    ClickButton(340);
    ClickButton(343);  // not while paused
    ClickButton(346);
    player.mode = 10;
    ClickButton(343);
    ClickButton(347);
    EXPECT_EQ(player.codes, (std::vector<int>{1, 7, 4, 8}));

    // The position slider: drag, move, release at 1234 while paused after a
    // forward step: the player seeks and steps forward again.
    player.codes.clear();
    player.mode = 4;
    player.direction = 7;
    m_dlg->SendMessage(WM_SKIN_SLIDER_BEGIN, IDC_POS_SLIDER, 0);
    m_dlg->SendMessage(WM_SKIN_SLIDER_MOVE, IDC_POS_SLIDER, 1000);
    m_dlg->SendMessage(WM_SKIN_SLIDER_END, IDC_POS_SLIDER, 1234);
    EXPECT_EQ(player.sliderStates, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(player.seek, 1234);
    EXPECT_EQ(player.codes, (std::vector<int>{7}));
    // The volume slider moves the speaker on move and release only.
    const int sets = g_mixer.sets;
    m_dlg->SendMessage(WM_SKIN_SLIDER_BEGIN, IDC_VOLUME_SLIDER, 100);
    EXPECT_EQ(g_mixer.sets, sets);
    m_dlg->SendMessage(WM_SKIN_SLIDER_END, IDC_VOLUME_SLIDER, 30000);
    EXPECT_EQ(g_mixer.volume, 30000);

    // A layout change stops the player's sound and, with other channels
    // shown, restarts its channels.
    player.audio = TRUE;
    ClickButton(321);
    EXPECT_EQ(player.audioStops, 1);
    EXPECT_EQ(player.channelChanges, 1);

    // Stop ends local playback; the audio channel goes back to none.
    m_dlg->SetAudioChannel(3);
    ClickButton(IDC_PLAY_STOP);
    EXPECT_EQ(m_windows.stopFlags, (std::vector<int>{0}));
    EXPECT_EQ(m_dlg->AudioChannel(), -1);

    // The playback sub-toolbar's messages reach its window.
    m_dlg->PostMessage(WM_SHOW_PLAY_TOOLBAR, 1, 0);
    m_dlg->PostMessage(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
    Pump(30);
    EXPECT_EQ(m_windows.toolbarModes, (std::vector<int>{1}));
    EXPECT_EQ(m_windows.toolbarCloses, 1);
}

TEST_F(MainJoinsTest, AShownChannelsPictureGoesToTheMotionGridWithoutItsTopRows)
{
    OpenLive(4);
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_TRUE(WaitFor([&] { return video->GetNewMask() == 0x000F; }, rztest::kEventWaitMs));
    Pump(200);
    CMotionGridCtrl grid;
    ASSERT_TRUE(m_dlg->GrabChannelPicture(&grid, 2));
    EXPECT_EQ(grid.GetPictureWidth(), 352);
    EXPECT_EQ(grid.GetPictureHeight(), 240 - 8);
    EXPECT_EQ(grid.m_bHasPicture, 1);
    // Channel 4 is not shown in the one-tile layout of channel 1.
    ClickButton(300);
    CMotionGridCtrl other;
    EXPECT_FALSE(m_dlg->GrabChannelPicture(&other, 3));
    EXPECT_EQ(other.m_bHasPicture, 0);
}


TEST_F(MainJoinsTest, TheSelectedAudioChannelIsTheOneHeardAndSelAudioSwitchesIt)
{
    // Channels 1 and 2 carry sound, at 300 Hz and 400 Hz.
    const std::string out = m_programHome->Path() + "/speaker.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    SimConfig c;
    c.channels = 4;
    c.encodeVideo = false;
    c.audioMask = 0x3;
    m_sim = std::make_unique<RecorderSim>(c);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
    m_windows.answer = true;
    m_windows.next.address = "127.0.0.1";
    m_windows.next.port = m_sim->Port();
    m_windows.next.userId = "admin";
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->AudioMask() == 0x3; }, rztest::kEventWaitMs));
    // The receive thread sets the mask, then moves the selection with the
    // block that brought it.
    EXPECT_TRUE(WaitFor([&] { return m_dlg->AudioChannel() == 0; }, rztest::kEventWaitMs))
        << "selected: " << m_dlg->AudioChannel();
    auto heard = [&](double freq, double other) { return rztest::Heard(out, freq, other); };
    EXPECT_TRUE(WaitFor([&] { return heard(300, 400); }, rztest::kEventWaitMs)) << "channel 1's pitch";

    ClickButton(IDC_SELAUDIO);
    EXPECT_EQ(m_dlg->AudioChannel(), 1);
    EXPECT_TRUE(WaitFor([&] { return heard(400, 300); }, rztest::kEventWaitMs)) << "channel 2's pitch after SelAudio";
}

// The notice box reads the session's saved search and download sizes through
// the main window: the saved-search notice offers Cancel, which forgets the
// search, and the full-drive notice shows the sizes once, then the shortfall.
TEST_F(MainJoinsTest, NoticesShowTheSessionsSavedSearchAndDownloadSizes)
{
    OpenLive();
    CSessionWnd* session = m_dlg->Session();
    std::vector<std::vector<std::string>> boxes;
    int answer = IDCANCEL;
    m_dlg->NoticeBox().m_modalHook = [&](CWnd* box) {
        auto* m = dynamic_cast<CMessageDlg*>(box);
        ASSERT_NE(m, nullptr);
        boxes.emplace_back();
        for (int i = 0; i < m->m_nLines; ++i)
            boxes.back().push_back(m->m_szText[i]);
        QTimer::singleShot(0, [box, &answer] {
            WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            static_cast<CDialog*>(box)->EndDialog(answer);
        });
    };

    EXPECT_FALSE(m_dlg->HasSavedSearch());
    session->SearchStore().SaveFromLogRecord(0, 1000, 1);
    EXPECT_TRUE(m_dlg->HasSavedSearch());
    m_dlg->NoticeBox().ShowNotice(m_dlg, 4, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].size(), 2u) << "the saved search adds its question";
    EXPECT_FALSE(m_dlg->HasSavedSearch()) << "Cancel forgets the saved search";
    BYTE record[CSearchStore::kRecordSize];
    session->SearchStore().Record(record);
    EXPECT_TRUE(std::all_of(std::begin(record), std::end(record), [](BYTE b) { return b == 0; }));

    answer = IDOK;
    session->SetTransInfo(2048, 1536);
    m_dlg->SetShortfallMByte(812);
    m_dlg->NoticeBox().ShowNotice(m_dlg, 13, 0);
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(boxes[1].size(), 3u);
    EXPECT_NE(boxes[1][1].find("2.0 GByte"), std::string::npos) << boxes[1][1];
    EXPECT_NE(boxes[1][2].find("1.5 GByte"), std::string::npos) << boxes[1][2];
    int sizes[2] = {-1, -1};
    m_dlg->GetTransInfo(sizes);
    EXPECT_EQ(sizes[0], 0) << "shown once, then zeroed in the session";
    EXPECT_EQ(sizes[1], 0);

    m_dlg->NoticeBox().ShowNotice(m_dlg, 13, 0);
    ASSERT_EQ(boxes.size(), 3u);
    ASSERT_EQ(boxes[2].size(), 2u);
    EXPECT_EQ(boxes[2][1], "812 MByte");
}

// OK in the setup frame: the update goes out with the edit, and the image the
// main window held (it may hold passwords) is wiped once it is built.
TEST_F(MainJoinsTest, SetupOkSendsTheEditAndWipesTheHeldImage)
{
    OpenLive();
    bool sawImage = false;
    BYTE first = 0;
    m_windows.whileSetupOpen = [&] {
        BYTE* image = m_dlg->SetupDbImage();
        sawImage = std::any_of(image, image + kSetupDbImageSize, [](BYTE b) { return b != 0; });
        first = image[0];
        image[0] ^= 0xFF;
    };
    ASSERT_TRUE(m_dlg->Session()->SendFn_DBInfoReq());
    ASSERT_TRUE(WaitFor([&] { return m_windows.setupFrames == 1; }, rztest::kEventWaitMs));
    m_windows.whileSetupOpen = nullptr;
    EXPECT_TRUE(sawImage);
    const auto update = m_sim->WaitFor(ToRecorder::DB_UPDATE_REQ, rztest::kEventWaitMs);
    ASSERT_TRUE(update);
    ASSERT_GT(update->payload.size(), 4u);
    EXPECT_EQ(update->payload[4], static_cast<BYTE>(first ^ 0xFF));
    const BYTE* image = m_dlg->SetupDbImage();
    EXPECT_TRUE(std::all_of(image, image + kSetupDbImageSize, [](BYTE b) { return b == 0; }));
}
