// Local playback with real pictures: the test recorder's encoder makes each
// channel's H.264 clip, the download writer stores it, and the player feeds
// real decoder objects that draw into a real video window offscreen. Every
// channel's tile must show its own picture.
#include <cmath>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "localplay/LocalPlayback.h"
#include "localplay/LocalPlayerView.h"
#include "media/DecoderThread.h"
#include "media/Hi264Api.h"
#include "media/VideoWnd.h"
#include "tests/localplay/ClipDownload.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/SimVideo.h"

using namespace localplay;
using namespace rztest;

namespace {

class Decoders : public IDecoderOwner {
public:
    Decoders(CVideoWnd* wnd, const Hi264Api* api) : m_wnd(wnd), m_api(api) { InitializeCriticalSection(&m_lock); }
    ~Decoders() override { DeleteCriticalSection(&m_lock); }
    const Hi264Api* DecoderApi() override { return m_api; }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_lock; }
    CVideoWnd* VideoWnd() override { return m_wnd; }

private:
    CVideoWnd* m_wnd;
    const Hi264Api* m_api;
    CRITICAL_SECTION m_lock;
};

class MainControls : public ILocalPlayMainControls {
public:
    void SetPlayButtons(int on, int) override { playButton = on; }
    void EnablePlayButtons(bool enable) override { enabled = enable; }
    void SetSliderRange(DWORD max) override { sliderMax = max; }
    void SetSliderPos(DWORD pos) override { sliderPos = pos; }
    void SetMainClock(DWORD time) override { clock = time; }
    void MarkSplitButton(int code) override { splitButton = code; }
    void ShowPlayToolbar() override { ++toolbars; }
    void ClosePlayToolbar() override { --toolbars; }
    void RecheckToolbar() override {}
    void WriteClientLog(int kind, int sub) override { logs.emplace_back(kind, sub); }
    bool WatermarkSetting() override { return false; }
    int AudioBufSetting() override { return 2; }
    bool WaveOutPresent() override { return false; }
    std::int32_t WatermarkSum(const BYTE*, int) override { return 0; }
    int SelectedAudioChannel() override { return -1; }
    void SetSelectedAudioChannel(int) override {}
    int AudioChannelSlot(DWORD) override { return 0; }
    void ClearRememberedMask() override {}

    int playButton = 0, splitButton = -2, toolbars = 0;
    bool enabled = false;
    DWORD sliderMax = 0, sliderPos = 0, clock = 0;
    std::vector<std::pair<int, int>> logs;
};

constexpr int kWidth = 352, kHeight = 240, kFps = 5, kChannels = 4;

// The channel's clip of one second repeated for `seconds`, frames of all
// channels interleaved by time.
bool WriteClips(const std::string& folder, DWORD start, int seconds, std::string* error)
{
    return rztest::WriteClipDownload(folder, "clip", start, seconds, kChannels, error, {kWidth, kHeight, kFps});
}

// The picture's colour at (x, y) as RGB.
bool PixelRgb(const VideoPictureCopy& p, int x, int y, int rgb[3])
{
    if (p.width <= x || p.height <= y)
        return false;
    if (p.yuv) {
        const size_t ySize = size_t(p.width) * size_t(p.height);
        const double Y = p.bytes[size_t(y) * size_t(p.width) + size_t(x)];
        const double U = p.bytes[ySize + size_t(y / 2) * size_t(p.width / 2) + size_t(x / 2)];
        const double V = p.bytes[ySize + ySize / 4 + size_t(y / 2) * size_t(p.width / 2) + size_t(x / 2)];
        rgb[0] = int(1.164 * (Y - 16) + 1.596 * (V - 128));
        rgb[1] = int(1.164 * (Y - 16) - 0.392 * (U - 128) - 0.813 * (V - 128));
        rgb[2] = int(1.164 * (Y - 16) + 2.017 * (U - 128));
        return true;
    }
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
    size_t row = size_t(p.height - 1 - y);
    const BYTE* px = &p.bytes[row * stride + size_t(x) * 3];
    if (row * stride + size_t(x) * 3 + 2 >= p.bytes.size())
        return false;
    rgb[0] = px[2];
    rgb[1] = px[1];
    rgb[2] = px[0];
    return true;
}

} // namespace

TEST(LocalPlayE2E, EveryChannelShowsItsOwnPicture)
{
    // Loaded once for the program, as the client does.
    static const Hi264Api* api = LoadHi264Module();
    ASSERT_NE(api, nullptr) << "the decoder module is built beside the tests";
    TempDir dir;
    const std::string folder = dir.path() + "/Download/";
    std::filesystem::create_directories(folder);
    std::string error;
    ASSERT_TRUE(WriteClips(folder, 500000, 3, &error)) << error;

    CVideoWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    wnd.SetVideoArea(0, 0, 704, 480, 1, kVideoBackground);
    wnd.SetChannelCount(16);
    // The main window's video window always has a layout: live view's 16
    // tiles until the player's own arrives through the UI thread.
    wnd.SetSplitMode(14);
    wnd.ApplyLayout();
    Decoders owner(&wnd, api);
    MainControls main;
    auto view = std::make_unique<CLocalPlayerView>(&wnd, &main);
    CLocalPlayList list;
    std::vector<LPARAM> notices;
    LocalPlayContext ctx;
    ctx.folder = folder;
    ctx.list = &list;
    ctx.postNotice = [&](LPARAM l) { notices.push_back(l); };
    ctx.makePlayer = [&] {
        LocalPlayerConfig c;
        c.host = view.get();
        c.list = &list;
        c.decoders = DecoderThreadSinks(&owner);
        return std::make_unique<CLocalPlayer>(c);
    };
    LocalPlayRequest req;
    req.start = 500000;
    auto player = StartLocalPlayback(req, ctx);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(notices.empty());
    // Real time: three seconds of recording at normal speed.
    ASSERT_TRUE(wintest::WaitFor([&] { return player->Mode() == CLocalPlayer::kPause; }, rztest::kEventWaitMs));
    wintest::Pump(100);
    // Four channels: the four-tile layout, through the UI thread.
    EXPECT_EQ(wnd.GetSplit(), 1);
    EXPECT_EQ(main.splitButton, 1);
    EXPECT_EQ(wnd.GetViewKind(), 3);
    EXPECT_EQ(main.playButton, kBtnPause);
    EXPECT_EQ(main.clock, 500002u);
    EXPECT_EQ(main.sliderMax, 2u);
    EXPECT_EQ(main.sliderPos, 2u);
    EXPECT_EQ(main.toolbars, 1);
    for (int c = 0; c < kChannels; ++c) {
        VideoPictureCopy copy;
        // The pause can come before a loaded machine's decoders have drawn.
        ASSERT_TRUE(wintest::WaitFor([&] { return wnd.CopyPicture(c, &copy); }, rztest::kEventWaitMs)) << "channel " << c;
        EXPECT_EQ(copy.width, kWidth);
        int rgb[3];
        ASSERT_TRUE(PixelRgb(copy, 8, 8, rgb));
        const rzsim::YuvColour want = rzsim::ChannelColour(c);
        const double Y = want.y, U = want.u, V = want.v;
        const int exp[3] = {int(1.164 * (Y - 16) + 1.596 * (V - 128)),
                            int(1.164 * (Y - 16) - 0.392 * (U - 128) - 0.813 * (V - 128)),
                            int(1.164 * (Y - 16) + 2.017 * (U - 128))};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::clamp(rgb[k], 0, 255), std::clamp(exp[k], 0, 255), 40) << "channel " << c << " part " << k;
    }
    SaveImage(wnd.GrabCanvas(), "local_playback_4_channels");
    player->StopPlay(false);
    wintest::Pump(50);
    EXPECT_EQ(wnd.GetSplit(), 14);
    EXPECT_EQ(wnd.GetViewKind(), 0);
    EXPECT_EQ(main.toolbars, 0);
    EXPECT_FALSE(main.enabled);
    ASSERT_FALSE(main.logs.empty());
    EXPECT_EQ(main.logs.back(), std::make_pair(4, 2));
    // A view that is gone drops what is still on its way.
    view->SetSliderPos(1);
    view->ShowPlayToolbar();
    view.reset();
    wintest::Pump(20);
    EXPECT_EQ(main.sliderPos, 2u);
    EXPECT_EQ(main.toolbars, 0);
    wnd.DestroyWindow();
}
