// Live view end to end: the test recorder streams its numbered pictures, the
// session splits LIVE_DATA, the decoder objects decode through the decoder
// module and the video window draws every tile; and the recorder's bad live
// input is survived.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include "media/Hi264Api.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/media/GlChild.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimVideo.h"

using namespace mediatest;
using rzsim::FaultMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;

namespace {

class SoundHost : public NullSessionHost {
public:
    BOOL IsSoundOn() override { return sound ? TRUE : FALSE; }
    bool sound = false;
};

class FakeAudioOut : public IAudioOutput {
public:
    explicit FakeAudioOut(std::atomic<int>* blocks, std::atomic<int>* stops) : m_blocks(blocks), m_stops(stops) {}
    BOOL QueueBlock(int, const BYTE*, size_t length) override
    {
        if (length == kAudioBlockBytes)
            ++*m_blocks;
        return true;
    }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override { ++*m_stops; }

private:
    std::atomic<int>* m_blocks;
    std::atomic<int>* m_stops;
};

class AudioHost : public ILiveHost {
public:
    std::unique_ptr<IAudioOutput> CreateAudioOutput(BOOL) override
    {
        ++creates;
        return std::make_unique<FakeAudioOut>(&blocks, &stops);
    }
    std::atomic<int> creates{0}, blocks{0}, stops{0};
};

// Expected colour of a channel's background after BT.601 conversion.
QColor ExpectedColour(int channel)
{
    const rzsim::YuvColour c = rzsim::ChannelColour(channel);
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    const int y = 74 * (c.y - 16), u = c.u - 128, v = c.v - 128;
    return QColor(clamp((y + 102 * v) >> 6), clamp((y - (25 * u + 52 * v)) >> 6), clamp((y + 129 * u) >> 6));
}

bool Near(QColor a, QColor b, int tolerance = 20)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class LiveE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = LoadHi264Module();
        ASSERT_NE(api, nullptr) << "the decoder module is built beside the tests";
        ASSERT_TRUE(api->Usable());
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetOsdFont(13, 700, "Arial");
        wnd.SetVideoArea(0, 0, 960, 640, 1, kVideoBackground);
    }
    void TearDown() override
    {
        if (session)
            session->DestroyWindow();
        session.reset();
        live.reset();
        if (sim)
            sim->Stop();
        wnd.DestroyWindow();
        FreeHi264Module(api);
    }
    void Run(SimConfig config, ILiveHost* host = nullptr)
    {
        sim = std::make_unique<RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&sessionHost);
        live = std::make_unique<CLiveStream>(session.get(), &wnd, api, host);
        wnd.SetOwner(live.get());
        session->SetVideoWindow(live->VideoWindowAdapter());
        session->SetLiveSink(live.get());
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "live");
        ASSERT_TRUE(session->Connect());
    }
    // Whether every tile of a channel of `channels` shows the channel's
    // background colour next to its left edge; names the first that does
    // not in `wrong`.
    bool TilesShowTheirColours(const QImage& shot, WORD channels, std::string* wrong = nullptr)
    {
        for (int t = 0; t < 16; ++t) {
            const int c = wnd.GetTileChannel(t);
            if (!(channels & (1u << c)))
                continue;
            const CRect r = wnd.GetTileRect(t);
            if (!Near(shot.pixelColor(r.left + 3, r.top + r.Height() / 4), ExpectedColour(c))) {
                if (wrong)
                    *wrong = "tile " + std::to_string(t) + " channel " + std::to_string(c);
                return false;
            }
        }
        return true;
    }
    // Every tile of the 16-tile page shows its channel's background colour
    // next to its left edge, and the white digits in its middle.
    void ExpectChannelPictures(const QImage& screen, WORD channels)
    {
        for (int t = 0; t < 16; ++t) {
            const int c = wnd.GetTileChannel(t);
            if (!(channels & (1u << c)))
                continue;
            const CRect r = wnd.GetTileRect(t);
            const QColor corner = screen.pixelColor(r.left + 3, r.top + r.Height() / 4);
            EXPECT_TRUE(Near(corner, ExpectedColour(c)))
                << "tile " << t << " channel " << c << " shows " << corner.name().toStdString() << " not "
                << ExpectedColour(c).name().toStdString();
            int white = 0;
            for (int y = r.top + r.Height() / 3; y < r.bottom - r.Height() / 3; ++y)
                for (int x = r.left + r.Width() / 3; x < r.right - r.Width() / 3; ++x)
                    white += qGray(screen.pixel(x, y)) > 220;
            EXPECT_GT(white, 10) << "no digits in tile " << t;
        }
    }

    const Hi264Api* api = nullptr;
    CVideoWnd wnd;
    SoundHost sessionHost;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    std::unique_ptr<CLiveStream> live;
};

}  // namespace

TEST_F(LiveE2E, SixteenChannelsShowTheirOwnPicturesInEveryTile)
{
    SimConfig c;
    c.channels = 16;
    c.fps = 10;
    Run(c);
    ASSERT_TRUE(WaitFor([&] { return wnd.GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs)) << std::hex << wnd.GetNewMask();
    int split = -1;
    wnd.GetSplitState(&split, nullptr);
    EXPECT_EQ(split, 14);
    EXPECT_EQ(wnd.GetViewKind(), 1);
    // A tile shows its channel once a picture has been drawn in it.
    WaitFor([&] { return TilesShowTheirColours(wnd.ScreenImage(), 0xFFFF); }, rztest::kEventWaitMs);
    const QImage screen = wnd.ScreenImage();
    rztest::SaveImage(screen, "live_16_tiles_gdi");
    rztest::SaveScreenshot(wnd.Canvas(), "live_16_tiles_gdi_widget");
    ExpectChannelPictures(screen, 0xFFFF);
    EXPECT_NE(wnd.GetTag(0).find("360x240"), std::string::npos) << wnd.GetTag(0);
    EXPECT_NE(wnd.GetCaption(0).find("LIVE"), std::string::npos);

    // Every other split layout shows the pictures of its page.
    // A tile shows its channel once a picture has been drawn in its new
    // place: waited for, as on a loaded machine that can take seconds.
    for (int code : {0, 1, 2, 3, 5, 6, 7, 13}) {
        wnd.SetSplitMode(code);
        std::string wrong;
        EXPECT_TRUE(WaitFor(
            [&] { return TilesShowTheirColours(wnd.ScreenImage(), wnd.GetVisibleChannelMask(), &wrong); }, rztest::kEventWaitMs))
            << "code " << code << ": " << wrong;
    }

    // Live stop drains and ends every decoder and restores the 16-tile layout.
    session->StopLive();
    EXPECT_EQ(live->Decoder(0), nullptr);
    EXPECT_EQ(wnd.GetViewKind(), 0);
    EXPECT_EQ(wnd.GetChannelMask(), 0);
    int code = -1;
    wnd.GetSplitState(&code, nullptr);
    EXPECT_EQ(code, 14);
    // And live starts again with new decoders.
    session->StartLive();
    EXPECT_NE(live->Decoder(15), nullptr);
    ASSERT_TRUE(WaitFor([&] { return wnd.GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs));
}

TEST_F(LiveE2E, CovertChannelIsNeverDrawnAndLostChannelShowsVideoLoss)
{
    SimConfig c;
    c.channels = 4;
    c.covertMask = 1u << 1;
    c.videoLossMask = 1u << 2;
    c.fps = 10;
    c.accounts[0].rights[5] = 0;  // this account may not see covert channels
    Run(c);
    ASSERT_TRUE(WaitFor([&] { return (wnd.GetNewMask() & 0x9) == 0x9; }, rztest::kEventWaitMs));
    // The recorder sends its channels in turn: a few more pictures of the
    // first mean the covert channel's frames came meanwhile too.
    ASSERT_NE(live->Decoder(0), nullptr);
    const unsigned shown = live->Decoder(0)->PicturesShown();
    ASSERT_TRUE(WaitFor([&] { return live->Decoder(0)->PicturesShown() >= shown + 3; }, rztest::kEventWaitMs));
    EXPECT_EQ(wnd.GetNewMask() & 0x2, 0) << "the covert channel reached a decoder";
    EXPECT_EQ(live->LiveMask() & 0x4, 0x4);
    EXPECT_EQ(wnd.TileContentAt(wnd.FindTileOfChannel(2)), vlayout::TileContent::VideoLoss);
    const QImage screen = wnd.ScreenImage();
    rztest::SaveImage(screen, "live_covert_and_loss");
    const CRect covert = wnd.GetTileRect(wnd.FindTileOfChannel(1));
    EXPECT_FALSE(Near(screen.pixelColor(covert.left + 3, covert.top + covert.Height() / 4), ExpectedColour(1), 30));
}

TEST_F(LiveE2E, SoundBlocksReachTheOutputAndTheSwitchIsSent)
{
    AudioHost audio;
    sessionHost.sound = true;
    SimConfig c;
    c.channels = 4;
    c.audioMask = 0x3;
    c.encodeVideo = false;
    Run(c, &audio);
    ASSERT_TRUE(WaitFor([&] { return session->IsLiveOn() == TRUE; }, rztest::kEventWaitMs));
    // The recorder sends sound once the switch is on.
    ASSERT_TRUE(session->SendFn_AudioOnReq());
    ASSERT_TRUE(WaitFor([&] { return audio.blocks.load() >= 3; }, rztest::kEventWaitMs));
    EXPECT_EQ(audio.creates.load(), 1);
    EXPECT_EQ(session->AudioMask(), 0x3);
    ASSERT_TRUE(session->SendFn_AudioOffReq());
    auto on = sim->WaitFor(23, rztest::kEventWaitMs, 0);
    auto off = sim->WaitFor(23, rztest::kEventWaitMs, 1);
    ASSERT_TRUE(off && on);
    EXPECT_EQ(on->word[0] & 0xFFFF, 0x0B88u);
    EXPECT_EQ(off->word[0] & 0xFFFF, 0x0B80u);
    // With the switch off the senders send nothing.
    sessionHost.sound = false;
    EXPECT_FALSE(session->SendFn_AudioOnReq());
    // The host goes with this test's body: the connection, whose blocks
    // still in flight reach it, ends first.
    session->DestroyWindow();
}

TEST_F(LiveE2E, LiveRefusalStopsOnlyTheSound)
{
    AudioHost audio;
    sessionHost.sound = true;
    SimConfig c;
    c.channels = 4;
    c.encodeVideo = false;
    c.liveNackReason = 1;
    Run(c, &audio);
    ASSERT_TRUE(WaitFor([&] { return audio.stops.load() >= 1; }, rztest::kEventWaitMs));
    EXPECT_NE(live->Decoder(0), nullptr) << "a refusal does not run the live-stop steps";
    EXPECT_TRUE(session->IsLiveReqPending());
    EXPECT_FALSE(live->HasAudioOutput());
    session->DestroyWindow();  // before the host goes
}

TEST_F(LiveE2E, BadLiveInputIsSurvivedAndTheNextKeyFrameShows)
{
    for (FaultMode fault : {FaultMode::ShortLiveVideo, FaultMode::AudioMaskOverrun, FaultMode::FrameSizeLie,
                            FaultMode::DimensionLie, FaultMode::GarbageVideo, FaultMode::OversizedLiveFrame}) {
        SCOPED_TRACE(std::string(rzsim::FaultModeName(fault)));
        AudioHost audio;
        sessionHost.sound = true;
        SimConfig c;
        c.channels = 1;
        c.fps = 10;
        c.fault = fault;
        Run(c, &audio);
        // The channel's colour shows once a key frame after the bad input has
        // been decoded and drawn; how long that takes depends on the load.
        auto showsChannel = [&] {
            if (!(wnd.GetNewMask() & 1) || live->FramesQueued() <= 12)
                return false;
            const QImage screen = wnd.ScreenImage();
            const CRect r = wnd.GetTileRect(wnd.FindTileOfChannel(0));
            return Near(screen.pixelColor(r.left + 3, r.top + r.Height() / 4), ExpectedColour(0));
        };
        ASSERT_TRUE(WaitFor(showsChannel, rztest::kEventWaitMs)) << "no picture after the bad input";
        if (fault == FaultMode::ShortLiveVideo) {
            EXPECT_GE(live->FramesDropped(), 2u);
        }
        if (fault == FaultMode::AudioMaskOverrun) {
            EXPECT_GE(live->AudioDropped(), 1u);
        }
        session->DestroyWindow();
        session.reset();
        live.reset();
        sim->Stop();
        sim.reset();
    }
}

// The OpenGL path needs a display with OpenGL: the parent test runs this
// program again under Xvfb (Mesa's software OpenGL) on the xcb platform,
// where the child test below does the work.
TEST(LiveGl, SixteenChannelsOnTheOpenGlPathUnderXvfb)
{
    mediatest::RunGlChild("LiveE2E.GlChild*");
}

TEST_F(LiveE2E, GlChildSixteenChannelsAndTheFallback)
{
    if (!mediatest::IsGlChild())
        GTEST_SKIP() << "runs under Xvfb from LiveGl";
    ASSERT_TRUE(CVideoWnd::ProbeOpenGl());
    ASSERT_TRUE(wnd.IsDirectDraw());
    EXPECT_EQ(wnd.GetFormatCode(), kFormatDirectDraw);
    wnd.ShowWindow(SW_SHOW);
    SimConfig c;
    c.channels = 16;
    c.fps = 10;
    Run(c);
    ASSERT_TRUE(WaitFor([&] { return wnd.GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs)) << std::hex << wnd.GetNewMask();
    EXPECT_EQ(wnd.GetFrameBufferSize(0), 352u * 240 * 3 / 2);  // the planes stay YUV
    WaitFor([&] { return TilesShowTheirColours(wnd.GrabCanvas().convertToFormat(QImage::Format_RGB32), 0xFFFF); },
            rztest::kEventWaitMs);
    QImage shot = wnd.GrabCanvas();
    rztest::SaveImage(shot, "live_16_tiles_gl");
    ExpectChannelPictures(shot.convertToFormat(QImage::Format_RGB32), 0xFFFF);
    // The image path on the same display, as when OpenGL is switched off.
    EXPECT_FALSE(wnd.SetDirectDraw(FALSE));
    session->StopLive();
    session->StartLive();
    ASSERT_TRUE(WaitFor([&] { return wnd.GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs));
    WaitFor([&] { return TilesShowTheirColours(wnd.GrabCanvas(), 0xFFFF); }, rztest::kEventWaitMs);
    shot = wnd.GrabCanvas();
    rztest::SaveImage(shot, "live_16_tiles_gl_display_image_path");
    ExpectChannelPictures(shot, 0xFFFF);
}
