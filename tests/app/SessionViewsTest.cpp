// What the session knows reaches the windows that show it: through the real
// main window, the real session and the test recorder, for live view, remote
// play and local play, what a tile shows, which mark it carries and which
// bytes reach the recorder when the account may not see a covert camera,
// the speed steps, the pan/zoom panel is open, the layout changes, a tile
// is double-clicked and the sound is switched.
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>

#include <QTimer>

#include "localplay/LocalPlayer.h"
#include "media/DecoderThread.h"
#include "media/FullScreenPanels.h"
#include "media/VideoLayout.h"
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "session/Commands.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/app/LocalPlayClips.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/support/Waits.h"
#include "ui/GridCtrls.h"
#include "ui/MessageDlg.h"
#include "ui/NameInputDlg.h"

using vlayout::TileContent;
using wintest::Pump;
using wintest::WaitFor;

namespace {

// The account may not see channel 3.
constexpr int kCovert = 2;

// Mark images (each drawn through its mask, the bitmap before it).
constexpr UINT kPauseMark = 1601, kForwardMark = 1603, kPtzMark = 1734, kNoPtzMark = 1736;
constexpr UINT kAudioMarks[] = {1611, 1613};

class SessionViews : public mainenv::MainWindowEnv {
protected:
    // The recorder (`channels` cameras, channel 3 covert, an account without
    // the covert right) and the main window connected to it, live running.
    void Connect(int channels, uint16_t ptzSilent = 0, std::function<void(rzsim::SimConfig&)> adjust = {},
                 bool connectAtOnce = true)
    {
        StartRecorder(channels, [ptzSilent, &adjust](rzsim::SimConfig& c) {
            c.covertMask = 1u << kCovert;
            c.accounts[0].rights[5] = 0;
            c.requests.ptzSilentMask = ptzSilent;
            RecordTenMinutesAgo(c);
            if (adjust)
                adjust(c);
        });
        // Without an answer the connect dialog at start is cancelled.
        m_windows.answer = connectAtOnce;
        Open();
        // Notice boxes are answered, so that none holds a test up.
        m_dlg->NoticeBox().m_modalHook = [](CWnd* box) {
            QTimer::singleShot(0, [box] {
                WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
        if (connectAtOnce)
            ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    CVideoWnd* Video() { return m_dlg->VideoWindow(); }
    CSessionWnd* Session() { return m_dlg->Session(); }
    unsigned Pictures(int channel)
    {
        CLiveStream* live = m_dlg->Live();
        CDecoderThread* d = live ? live->Decoder(channel) : nullptr;
        return d ? d->PicturesShown() : 0;
    }
    // Waits until each channel has had `more` new pictures drawn.
    bool PicturesMove(std::initializer_list<int> channels, unsigned more = 2, int limitMs = rztest::kEventWaitMs)
    {
        std::vector<unsigned> before;
        for (int c : channels)
            before.push_back(Pictures(c));
        return WaitFor(
            [&] {
                size_t i = 0;
                for (int c : channels)
                    if (Pictures(c) < before[i++] + more)
                        return false;
                return true;
            },
            limitMs);
    }
    TileContent Shows(int channel) { return Video()->TileContentAt(Video()->FindTileOfChannel(channel)); }
    // The images of the marks the channel's picture carries now.
    std::vector<UINT> Marks(int channel)
    {
        std::vector<UINT> images;
        for (const vlayout::OsdMark& m : Video()->OsdPlanFor(channel).marks)
            images.push_back(m.imageId);
        return images;
    }
    int Count(const std::vector<UINT>& marks, UINT image) const
    {
        return static_cast<int>(std::count(marks.begin(), marks.end(), image));
    }
    // Whether the channel's tile on screen carries the mark at its place:
    // every pixel its mask does not leave to the picture is the image's.
    bool MarkDrawn(int channel, UINT image)
    {
        // Repeated marks overlap: the last one drawn is whole.
        const vlayout::OsdPlan plan = Video()->OsdPlanFor(channel);
        const auto last = std::find_if(plan.marks.rbegin(), plan.marks.rend(),
                                       [image](const vlayout::OsdMark& m) { return m.imageId == image; });
        if (last == plan.marks.rend())
            return false;
        const vlayout::OsdMark& m = *last;
        const QImage mask = ResLoadBitmap(m_dlg->ResourceLibrary(), m.maskId).convertToFormat(QImage::Format_RGB32);
        const QImage bits = ResLoadBitmap(m_dlg->ResourceLibrary(), m.imageId).convertToFormat(QImage::Format_RGB32);
        const QImage screen = Video()->ScreenImage();
        const CRect tile = Video()->GetTileRect(Video()->FindTileOfChannel(channel));
        int checked = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int sx = m.srcX; sx < mask.width(); ++sx) {
                if ((mask.pixel(sx, y) & 0xFFFFFF) == 0xFFFFFF)
                    continue;
                const QPoint at(tile.left + m.x + sx - m.srcX, tile.top + m.y + y);
                if (!screen.rect().contains(at) || (screen.pixel(at) & 0xFFFFFF) != (bits.pixel(sx, y) & 0xFFFFFF))
                    return false;
                ++checked;
            }
        return checked > 0;
    }
    std::vector<rzsim::SimMessage> Sent(UINT code)
    {
        std::vector<rzsim::SimMessage> out;
        for (const rzsim::SimMessage& m : m_sim->Messages())
            if (m.code == code)
                out.push_back(m);
        return out;
    }
    // The channel masks of the restarts asked for (24-byte PLAY_FORWARD_REQ).
    std::vector<DWORD> RestartMasks()
    {
        std::vector<DWORD> masks;
        for (const rzsim::SimMessage& m : Sent(ToRecorder::PLAY_FORWARD_REQ))
            if (DWORD mask = 0; m.payload.size() == 24 && ReadBE32(m.payload.data(), 24, 0, &mask))
                masks.push_back(mask);
        return masks;
    }
    QPoint Centre(int position)
    {
        const CRect r = Video()->GetTileRect(position);
        return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    void ClickTile(int position)
    {
        QWidget* w = Video()->GetWidget();
        wintest::Mouse(w, QEvent::MouseButtonPress, Centre(position), Qt::LeftButton, Qt::LeftButton);
        wintest::Mouse(w, QEvent::MouseButtonRelease, Centre(position), Qt::LeftButton, Qt::NoButton);
        Pump(20);
    }
    void DoubleClickTile(int position)
    {
        ClickTile(position);
        QWidget* w = Video()->GetWidget();
        wintest::Mouse(w, QEvent::MouseButtonDblClick, Centre(position), Qt::LeftButton, Qt::LeftButton);
        wintest::Mouse(w, QEvent::MouseButtonRelease, Centre(position), Qt::LeftButton, Qt::NoButton);
        Pump(20);
    }
    // Remote play of the recorder's recording from ten minutes ago, up to
    // the first pictures handed on.
    void Play()
    {
        const DWORD start = static_cast<DWORD>(std::time(nullptr)) - 600;
        BYTE range[24] = {};
        StoreBE32(range, 0xF);
        StoreBE32(range + 16, start);
        ASSERT_TRUE(Session()->RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
        // The play buttons are enabled by a message the session posts.
        ASSERT_TRUE(WaitFor([&] {
            return Session()->IsRemotePlayOn() && Session()->PlayTime() > start &&
                   m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled();
        }, rztest::kEventWaitMs));
    }
    // Save with the name `name`: the files it writes, once Save is back.
    std::vector<std::string> SaveAs(const char* name)
    {
        m_dlg->m_nameModalHook = [name](CWnd* wnd) {
            auto* dlg = static_cast<CNameInputDlg*>(wnd);
            QTimer::singleShot(0, [dlg, name] {
                WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                dlg->m_editName.SetWindowText(name);
                dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        };
        ClickButton(IDC_SAVE);
        EXPECT_TRUE(WaitFor([&] { return m_dlg->Button(IDC_SAVE)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(Root() + "/Saved"))
            if (e.path().filename().string().rfind(name, 0) == 0)
                files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

} // namespace

// Live view: the covert camera's tile shows the covert picture and none of
// its pictures is decoded, copied or saved; the PTZ mark follows the
// recorder's answer; the PTZ channel follows clicks and layouts; the double
// click asks for the shown channels; the sound switch sends its request only.
TEST_F(SessionViews, LiveView)
{
    Connect(4, 1u << 1);  // camera 2 never answers its PTZ question
    ASSERT_TRUE(PicturesMove({0, 1, 3}));

    // Covert, without the right.
    EXPECT_EQ(Shows(kCovert), TileContent::Covert);
    EXPECT_EQ(Pictures(kCovert), 0u);
    CMotionGridCtrl grid;
    EXPECT_FALSE(m_dlg->GrabChannelPicture(&grid, kCovert));
    EXPECT_TRUE(m_dlg->GrabChannelPicture(&grid, 0));

    // The pan/zoom panel: the PTZ channel, its mark once the recorder has
    // answered, no question again for a click on its own tile.
    ClickButton(IDC_PAN);
    ASSERT_TRUE(WaitFor([&] { return Session()->PtzAck() == 2; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->PtzChannelRequests(), std::vector<int>{0});
    EXPECT_EQ(Count(Marks(0), kPtzMark), 1);
    EXPECT_TRUE(WaitFor([&] { return MarkDrawn(0, kPtzMark); }, rztest::kEventWaitMs));
    ClickTile(0);
    // A click on another tile asks about that camera; the old answer is not
    // its answer.
    ClickTile(1);
    EXPECT_EQ(m_sim->PtzChannelRequests(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Session()->PtzAck(), 0);
    EXPECT_EQ(Count(Marks(1), kPtzMark) + Count(Marks(1), kNoPtzMark), 0);

    // Layouts with the panel open: the PTZ camera stays on screen. (A page
    // without the first tile position is the layout table's case.)
    const struct {
        const char* what;
        std::function<void()> change;
        int split, ptzChannel;
    } layouts[] = {
        {"camera 4 alone", [&] { ClickButton(303); }, 0, 3},
        {"four tiles with camera 4 among them: asked again", [&] { ClickButton(321); }, 1, 3},
        {"one tile: camera 4 left the screen, camera 1 takes over", [&] { ClickButton(320); }, 0, 0},
        {"four tiles again", [&] { ClickButton(321); }, 1, 0},
        {"a double click on camera 2",
         [&] {
             // The recorder sends camera 2 again first (it was not shown).
             ASSERT_TRUE(WaitFor([&] { return (Video()->GetChannelMask() & 0x2) != 0; }, rztest::kEventWaitMs));
             DoubleClickTile(1);
         },
         0, 1},
        {"and back: asked again", [&] { DoubleClickTile(0); }, 1, 1},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        const size_t before = m_sim->PtzChannelRequests().size();
        l.change();
        EXPECT_EQ(Video()->GetSplit(), l.split);
        ASSERT_TRUE(WaitFor([&] { return m_sim->PtzChannelRequests().size() == before + 1; }, rztest::kEventWaitMs));
        EXPECT_EQ(m_sim->PtzChannelRequests().back(), l.ptzChannel);
        EXPECT_EQ(Session()->PtzChannel(), l.ptzChannel);
    }
    ClickButton(IDC_PAN);
    ASSERT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);

    // Double click: the one channel, then the layout before, each asked for.
    ClickButton(321);
    m_sim->ClearMessages();
    DoubleClickTile(1);
    EXPECT_EQ(Video()->GetSplit(), 0);
    DoubleClickTile(0);
    EXPECT_EQ(Video()->GetSplit(), 1);
    ASSERT_TRUE(WaitFor([&] { return LiveMasks().size() >= 2 && LiveMasks().back() == 0xF; }, rztest::kEventWaitMs));
    EXPECT_EQ(LiveMasks().front(), 0x2u);

    // The sound switch: its request alone, nothing of playback. No sound
    // output on this PC: no audio mark, though camera 1 has sound.
    m_sim->ClearMessages();
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return Sent(ToRecorder::AUDIO_ONOFF_REQ).size() == 1; }, rztest::kEventWaitMs));
    EXPECT_NE(Sent(ToRecorder::AUDIO_ONOFF_REQ)[0].word[0] & 0x8, 0u) << "sound on";
    EXPECT_TRUE(Sent(ToRecorder::PLAY_FORWARD_REQ).empty());
    ASSERT_TRUE(WaitFor([&] { return Session()->AudioMask() != 0; }, rztest::kEventWaitMs));
    ASSERT_TRUE(PicturesMove({0}));
    for (UINT audio : kAudioMarks)
        EXPECT_EQ(Count(Marks(0), audio), 0);
}

// Remote play: the covert rule holds in the tile, the decoders, Save, the
// picture copies; the speed mark shows the play speed; the pan/zoom panel
// stays shut; layouts and the double click ask for the shown channels; the
// sound switch restarts play with its sound or pauses the sound.
TEST_F(SessionViews, RemotePlay)
{
    Connect(4);
    Play();
    ASSERT_TRUE(PicturesMove({0, 1, 3}));
    EXPECT_EQ(Video()->GetViewKind(), 2);

    // Covert, without the right.
    EXPECT_EQ(Shows(kCovert), TileContent::Covert);
    EXPECT_EQ(Pictures(kCovert), 0u);
    EXPECT_FALSE(Video()->IsChannelPictureAllowed(kCovert)) << "the picture-in-picture view's test";
    CMotionGridCtrl grid;
    EXPECT_FALSE(m_dlg->GrabChannelPicture(&grid, kCovert));
    EXPECT_TRUE(m_dlg->GrabChannelPicture(&grid, 0));
    EXPECT_EQ(SaveAs("Play"), (std::vector<std::string>{"Play_01.jpg", "Play_02.jpg", "Play_04.jpg"}));

    // The speed steps: each shows in the mark; the step is one request.
    const struct {
        UINT button;
        UINT mark;
        int marks;
    } steps[] = {
        {342, kForwardMark, 2},  // twice as fast: two arrows
        {343, kPauseMark, 1},    // paused
        {347, kForwardMark, 1},  // normal speed again
    };
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Button(342)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        ClickButton(s.button);
        ASSERT_TRUE(WaitFor([&] { return Count(Marks(0), s.mark) == s.marks; }, rztest::kEventWaitMs))
            << "speed " << Session()->GetPlaySpeed() << ", marks " << Marks(0).size();
        EXPECT_TRUE(WaitFor([&] { return MarkDrawn(0, s.mark); }, rztest::kEventWaitMs));
    }
    ASSERT_TRUE(PicturesMove({0, 1, 3}));

    // The pan/zoom panel belongs to live view: nothing opens, nothing is asked.
    ClickButton(IDC_PAN);
    EXPECT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);
    EXPECT_TRUE(m_sim->PtzChannelRequests().empty());

    // Double click on camera 2, then the four-tile button: play restarts for
    // the one channel, then for all four, and every tile moves again.
    m_sim->ClearMessages();
    DoubleClickTile(1);
    ASSERT_TRUE(WaitFor([&] { return !RestartMasks().empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(RestartMasks().back(), 0x2u);
    ASSERT_TRUE(PicturesMove({1}));
    ClickButton(321);
    ASSERT_TRUE(WaitFor([&] { return RestartMasks().back() == 0xFu; }, rztest::kEventWaitMs));
    // The frames the recorder had sent for the one channel before it heard
    // the restart (up to a credit window, six seconds of that channel) are
    // still played first, at normal speed; on a loaded machine that takes
    // several times as long.
    EXPECT_TRUE(PicturesMove({0, 1, 3}, 2, 90000)) << "no tile is left frozen";

    // The sound switch: on restarts play where it is, with its sound; off
    // pauses the played sound and asks nothing more.
    ASSERT_NE(Session()->PlaybackBuffer(), nullptr);
    ASSERT_FALSE(Session()->AudioFlag());
    m_sim->ClearMessages();
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return RestartMasks().size() == 1; }, rztest::kEventWaitMs));
    ASSERT_EQ(Sent(ToRecorder::AUDIO_ONOFF_REQ).size(), 1u);
    EXPECT_NE(Sent(ToRecorder::AUDIO_ONOFF_REQ)[0].word[0] & 0x8, 0u) << "sound on";
    EXPECT_EQ(Sent(ToRecorder::PLAY_PAUSE_REQ).size(), 1u);
    EXPECT_EQ(RestartMasks().back(), 0xFu);
    EXPECT_FALSE(Session()->PlaybackBuffer()->AudioPaused());
    ASSERT_TRUE(WaitFor([&] { return Session()->AudioFlag() != FALSE; }, rztest::kEventWaitMs));
    m_sim->ClearMessages();
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return Sent(ToRecorder::AUDIO_ONOFF_REQ).size() == 1; }, rztest::kEventWaitMs));
    EXPECT_EQ(Sent(ToRecorder::AUDIO_ONOFF_REQ)[0].word[0] & 0x8, 0u) << "sound off";
    EXPECT_TRUE(Session()->PlaybackBuffer()->AudioPaused());
    EXPECT_EQ(Session()->AudioMask(), 0);
    EXPECT_TRUE(RestartMasks().empty());
}

// Local play (with the connection on): the covert flag is the recorder's
// live rule, not the downloads'; the speed mark shows the player's speed;
// the pan/zoom panel, the layouts and the sound switch send nothing; a
// double click on a paused player keeps its picture.
TEST_F(SessionViews, LocalPlay)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const DWORD start = static_cast<DWORD>(rztest::UtcTime(2026, 3, 1, 10, 0, 0));
    std::filesystem::create_directories(Root() + "/Download");
    std::string error;
    ASSERT_TRUE(localclips::WriteClips(Root() + "/Download/", "four", start, 30, 4, &error)) << error;
    Connect(4);
    LocalSearch([&](localsearch::CLocalSearchDlg& dlg) {
        localplay::LocalPlayRequest r;
        r.name = "four";
        r.start = start + 1;
        dlg.Host()->StartLocalPlay(&dlg, r);
    });
    localplay::CLocalPlayer* player = m_windows.CurrentLocalPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Video()->GetViewKind() == 3 && !Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    for (int c = 0; c < 4; ++c) {
        VideoPictureCopy copy;
        ASSERT_TRUE(WaitFor([&] { return Video()->CopyPicture(c, &copy) && localclips::ShowsChannelColour(copy, c); }, rztest::kEventWaitMs))
            << c;
    }
    // The player's layout reaches the window by a posted message, after its
    // first pictures may have.
    EXPECT_TRUE(WaitFor([&] { return Shows(kCovert) == TileContent::Picture; }, rztest::kEventWaitMs));
    m_sim->ClearMessages();

    // The player draws no picture while paused: its mark shows with the next.
    const struct {
        UINT button;
        UINT mark;
        int marks;
        bool drawn;
    } steps[] = {{342, kForwardMark, 2, true}, {342, kForwardMark, 3, true}, {343, kPauseMark, 1, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        ClickButton(s.button);
        ASSERT_TRUE(WaitFor([&] { return Count(Marks(0), s.mark) == s.marks; }, rztest::kEventWaitMs));
        if (s.drawn) {
            EXPECT_TRUE(WaitFor([&] { return MarkDrawn(0, s.mark); }, rztest::kEventWaitMs));
        }
    }
    ASSERT_EQ(player->Mode(), localplay::CLocalPlayer::kPause);

    // Paused: the one channel of a double click keeps its picture.
    DoubleClickTile(1);
    EXPECT_EQ(Video()->GetSplit(), 0);
    EXPECT_EQ(Shows(1), TileContent::Picture);
    DoubleClickTile(0);
    EXPECT_EQ(Shows(1), TileContent::Picture);

    ClickButton(IDC_PAN);
    ClickButton(320);
    ClickButton(IDC_AUDIO);
    // A message of no command behind anything the clicks sent (the recorder
    // only notes it): once it is read, so is all before it.
    const size_t marks = m_sim->Count(500);
    ASSERT_TRUE(Session()->SendMessage(500, nullptr, 0));
    ASSERT_TRUE(m_sim->WaitFor(500, rztest::kEventWaitMs, marks));
    EXPECT_EQ(m_dlg->Ptz()->PanZoom(), nullptr);
    for (UINT code : {ToRecorder::LIVE_REQ, ToRecorder::PTZ_CHANNEL_REQ, ToRecorder::AUDIO_ONOFF_REQ,
                      ToRecorder::PLAY_FORWARD_REQ})
        EXPECT_TRUE(Sent(code).empty()) << code;
    ClickButton(IDC_PLAY_STOP);
}

// A recorder that plays every channel whatever is shown: a double click
// after a step forward from a pause asks it for nothing, but the pictures
// of the new set of channels start afresh from key frames: the play is
// marked for a restart, which the pacing takes as a new generation.
TEST_F(SessionViews, ADoubleClickAfterAStepMarksAPlayRestartForARecorderThatPlaysEveryChannel)
{
    Connect(4, 0, [](rzsim::SimConfig& c) { c.playChannelSubsets = false; });
    Play();
    ASSERT_FALSE(Session()->ChannelSelect());
    ASSERT_TRUE(PicturesMove({0, 1, 3}));
    ClickButton(343);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsPlayPaused() != FALSE; }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Button(346)->IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs));
    ClickButton(346);
    // The step has shown its pictures and nothing more is to be taken.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Session()->PlayState() == 7 && Session()->PlayCmdState() == 1 && !Session()->IsPlayRestartMarked();
        },
        rztest::kEventWaitMs))
        << "state " << Session()->PlayState() << ", step " << Session()->PlayCmdState();
    const std::uint32_t generation = Session()->PlayGeneration();
    m_sim->ClearMessages();
    DoubleClickTile(1);
    EXPECT_TRUE(WaitFor([&] { return Session()->IsPlayRestartMarked() || Session()->PlayGeneration() != generation; },
                        rztest::kEventWaitMs))
        << "the new channels' pictures would go on from where the old ones were";
    EXPECT_TRUE(RestartMasks().empty()) << "nothing is asked of this recorder";
}

// Full screen with one tile, the digital zoom and its picture-in-picture
// open: a login starts live from the session's receive thread, and the
// layout it sets there hides the zoom and the picture-in-picture and turns
// the toolbar's zoom button off, as the toolbar's own layout buttons do.
TEST_F(SessionViews, ALayoutSetFromTheSessionInFullScreenHidesZoomAndPictureInPicture)
{
    Connect(4, 0, {}, false);
    ASSERT_EQ(Session(), nullptr);
    ClickButton(IDC_FULL);
    ASSERT_TRUE(Video()->IsFullScreen());
    Video()->SendMessage(WM_LAYOUT_COMMAND, 400, 0);  // one tile
    Video()->SendMessage(WM_LAYOUT_COMMAND, 410, 0);  // zoom
    ASSERT_EQ(Video()->GetPipView()->m_bPipShown, 1);
    ASSERT_TRUE(Video()->GetDigitalZoom()->IsWindowVisible());
    ASSERT_TRUE(Video()->GetLayoutToolbar()->Button(kToolbarZoomId)->IsButtonEnabled());

    m_windows.answer = true;
    m_dlg->OnConnect();
    ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return Video()->GetSplit() == 1; }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor(
        [&] {
            return Video()->GetPipView()->m_bPipShown == 0 && !Video()->GetPipView()->IsWindowVisible() &&
                   !Video()->GetDigitalZoom()->IsWindowVisible() &&
                   !Video()->GetLayoutToolbar()->Button(kToolbarZoomId)->IsButtonEnabled();
        },
        rztest::kEventWaitMs))
        << "picture-in-picture " << int(Video()->GetPipView()->m_bPipShown) << ", zoom "
        << Video()->GetDigitalZoom()->IsWindowVisible();
    Video()->LeaveFullScreen();
}
