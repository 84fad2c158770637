// Snapshots from the video window: which channels are captured, what is
// skipped (no picture yet, covert), the time text, and files from live video
// of the test recorder showing each channel's own colour; the play list and
// the event play table.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "media/Hi264Api.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/VideoWndTestOwner.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimVideo.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// Gives a channel a w by h RGB buffer (yuv FALSE, 3 bytes per pixel) filled with one colour in
// blue, green, red byte order, setting the size and buffer while the tile's lock is held.
void FlatPicture(CVideoWnd& wnd, int channel, QColor colour, int w = 64, int h = 48)
{
    CSingleLock lock(wnd.TileLock(channel));
    wnd.SetPictureSize(channel, w, h);
    ASSERT_TRUE(wnd.AllocFrameBuffer(channel, w, h, FALSE));
    BYTE* f = wnd.GetFrameBuffer(channel);
    for (int i = 0; i < w * h; ++i) {
        f[i * 3] = static_cast<BYTE>(colour.blue());
        f[i * 3 + 1] = static_cast<BYTE>(colour.green());
        f[i * 3 + 2] = static_cast<BYTE>(colour.red());
    }
}

// True when each RGB component differs by at most the tolerance, 20 by default; used where
// decoding and conversion shift colours slightly.
bool Near(QColor a, QColor b, int tolerance = 20)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The hue advances 45 degrees per channel with fixed saturation and value; going through rgb()
// gives an RGB-spec colour, so == against QImage::pixelColor compares colours of the same spec.
QColor ChannelColour(int channel)
{
    return QColor(QColor::fromHsv((channel * 45) % 360, 200, 220).rgb());
}

// Blocks until every writer the owner started reports done, each within the event timeout; the
// files are checked only after this.
void WaitForWriters(StandInOwner& owner)
{
    for (auto& w : owner.writers)
        ASSERT_TRUE(WaitFor([&] { return w.second->IsDone() != 0; }, rztest::kEventWaitMs));
}

// Fixture with no channels added, so each test sets up its own; snapshots go to a fresh Saved
// folder in a temporary directory with the name prefix "Cam".
class VideoWndSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.wnd = &wnd;
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetVideoArea(0, 0, 800, 600, 1, kVideoBackground);
        wnd.SetViewKind(1);
        saved = dir.path() + "/Saved";
        fs::create_directory(saved);
        owner.snapshot.savedFolder = saved;
        owner.snapshot.saveFormat = 1;  // BMP: exact colours
        owner.snapshotName = "Cam";
    }
    void TearDown() override
    {
        owner.writers.clear();
        wnd.DestroyWindow();
    }
    // The names of all entries in the Saved folder, as a set so that a whole listing can be
    // compared at once.
    std::set<std::string> Files() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(saved))
            out.insert(e.path().filename().string());
        return out;
    }

    rztest::TempDir dir;
    std::string saved;
    StandInOwner owner;
    CVideoWnd wnd{&owner};
};

}  // namespace

TEST(SnapshotTimeText, DateFormatsAsATable)
{
    const long long at = 1706745545;  // 2024-01-31 23:59:05 UTC
    // Format 0 is year-month-day, 1 is month-day-year and 2 is day-month-year, each followed by
    // two spaces and the time; format 3 gives empty text, and a negative time prints as the epoch.
    EXPECT_EQ(SnapshotTimeText(at, 0), "2024-01-31  23:59:05");
    EXPECT_EQ(SnapshotTimeText(at, 1), "01-31-2024  23:59:05");
    EXPECT_EQ(SnapshotTimeText(at, 2), "31-01-2024  23:59:05");
    EXPECT_EQ(SnapshotTimeText(at, 3), "");
    EXPECT_EQ(SnapshotTimeText(-5, 0), "1970-01-01  00:00:00");
}

TEST_F(VideoWndSnapshot, AFourTilePageCapturesOnlyItsEnabledChannelsWithPictures)
{
    for (int c = 0; c < 16; ++c) {
        if (c != 6)  // channel 6 has no frame buffer yet
            FlatPicture(wnd, c, ChannelColour(c));
        if (c != 5)  // channel 5 is not enabled
            wnd.AddChannel(c);
    }
    // Code 1 page 1 shows channels 4 to 7; 5 is not enabled and 6 has no picture, so only 4 and 7
    // are saved, as Cam_05 and Cam_08, numbered channel plus one in two digits.
    ASSERT_TRUE(wnd.SetSplitModePage(1, 1));  // channels 4..7
    EXPECT_EQ(wnd.SaveSnapshots(), 2);
    // The name is asked once for each SaveSnapshots call.
    EXPECT_EQ(owner.nameAsked, 1);
    WaitForWriters(owner);
    EXPECT_EQ(Files(), (std::set<std::string>{"Cam_05.bmp", "Cam_08.bmp"}));
    for (int c : {4, 7}) {
        const QImage img(QString::fromStdString(saved + "/Cam_0" + std::to_string(c + 1) + ".bmp"));
        ASSERT_FALSE(img.isNull());
        // The file is 800x600, the size of the video area rather than the 64x48 picture, and BMP
        // keeps the channel's colour exact.
        EXPECT_EQ(img.size(), QSize(800, 600));
        EXPECT_EQ(img.pixelColor(20, 20), ChannelColour(c));
    }

    // Nothing selected: the name is still asked, no writer starts.
    wnd.SetChannelMask(0, FALSE);
    EXPECT_EQ(wnd.SaveSnapshots(), 0);
    EXPECT_EQ(owner.nameAsked, 2);
}

TEST_F(VideoWndSnapshot, ACovertChannelWritesNothing)
{
    for (int c = 0; c < 4; ++c) {
        FlatPicture(wnd, c, ChannelColour(c));
        wnd.AddChannel(c);
    }
    wnd.SetSplitMode(1);
    VideoSessionState s;
    s.session = true;
    s.liveOn = true;
    owner.SetState(s);
    // In a live session covert channel 2 is skipped, so 3 of the 4 tiles are saved.
    wnd.SetChannelCovert(2, TRUE);
    EXPECT_EQ(wnd.SaveSnapshots(), 3);
    WaitForWriters(owner);
    EXPECT_EQ(Files(), (std::set<std::string>{"Cam_01.bmp", "Cam_02.bmp", "Cam_04.bmp"}));
    // A channel the account may not watch live is skipped the same way.
    s.livePermitted = static_cast<WORD>(~(1u << 0));
    owner.SetState(s);
    // The writers and the folder are cleared so that the second listing holds only this run's
    // files.
    owner.writers.clear();
    fs::remove_all(saved);
    fs::create_directory(saved);
    EXPECT_EQ(wnd.SaveSnapshots(), 2);
    WaitForWriters(owner);
    EXPECT_EQ(Files(), (std::set<std::string>{"Cam_02.bmp", "Cam_04.bmp"}));
}

TEST_F(VideoWndSnapshot, TheCopyTakesSizeAndLayoutTogether)
{
    VideoPictureCopy copy;
    // The copy fails with no frame buffer, and for channel 16, which is out of range.
    EXPECT_FALSE(wnd.CopyPicture(0, &copy));  // no frame buffer
    EXPECT_FALSE(wnd.CopyPicture(16, &copy));
    {
        CSingleLock lock(wnd.TileLock(1));
        wnd.SetPictureSize(1, 32, 16);
        ASSERT_TRUE(wnd.AllocFrameBuffer(1, 32, 16, TRUE));
    }
    ASSERT_TRUE(wnd.CopyPicture(1, &copy));
    EXPECT_TRUE(copy.yuv);
    // A YUV buffer holds 1.5 bytes per pixel: 32*16*3/2 = 768 bytes.
    EXPECT_EQ(copy.bytes.size(), 32u * 16 * 3 / 2);
    // A size that no longer fits the buffer copies nothing.
    wnd.SetPictureSize(1, 64, 64);
    // The 64x64 size no longer matches the 32x16 buffer, so the copy is refused.
    EXPECT_FALSE(wnd.CopyPicture(1, &copy));
    FlatPicture(wnd, 2, QColor(10, 20, 30), 8, 4);
    ASSERT_TRUE(wnd.CopyPicture(2, &copy));
    EXPECT_FALSE(copy.yuv);
    // An RGB copy holds 3 bytes per pixel, 8*4*3 = 96, and stretching it to 16x8 keeps the flat
    // colour at (3,3).
    EXPECT_EQ(copy.bytes.size(), 8u * 4 * 3);
    EXPECT_EQ(PictureCopyToImage(copy, 16, 8).pixelColor(3, 3), QColor(10, 20, 30));
    copy.bytes.resize(10);
    // Cut to 10 bytes, shorter than the picture needs, the copy converts to a null image.
    EXPECT_TRUE(PictureCopyToImage(copy, 16, 8).isNull());
}

TEST_F(VideoWndSnapshot, PlayListAndEventTableAreFreedAndZeroed)
{
    // Freeing an empty list is a no-op.
    wnd.FreeFileList();  // empty: nothing
    auto* a = new CVideoWnd::PlayListNode;
    auto* b = new CVideoWnd::PlayListNode;
    auto* c = new CVideoWnd::PlayListNode;
    a->next = b;
    b->prev = a;
    b->next = c;
    c->prev = b;
    wnd.m_pPlayListHead = b;  // the head may point anywhere into the list
    wnd.m_pPlayListTail = c;
    wnd.FreeFileList();  // leaks, if any, are reported by the sanitizer
    EXPECT_EQ(wnd.m_pPlayListHead, nullptr);
    EXPECT_EQ(wnd.m_pPlayListTail, nullptr);

    // Clearing a table that is already empty comes first.
    wnd.ClearPlayTable();
    wnd.m_eventPlay.flag = 1;
    wnd.m_eventPlay.first = 7;
    wnd.m_eventPlay.second = 9;
    wnd.m_eventPlay.count = 3;
    for (int i = 0; i < 3; ++i)
        wnd.m_eventPlay.items[static_cast<size_t>(i)].reset(new BYTE[i == 1 ? 16 : 32]());
    // One clear resets the flag, both indexes and the count and releases the items.
    wnd.ClearPlayTable();
    EXPECT_EQ(wnd.m_eventPlay.flag, 0);
    EXPECT_EQ(wnd.m_eventPlay.first, 0u);
    EXPECT_EQ(wnd.m_eventPlay.second, 0u);
    EXPECT_EQ(wnd.m_eventPlay.count, 0u);
    EXPECT_EQ(wnd.m_eventPlay.items[0], nullptr);
}

// Live video from the test recorder: each file shows its channel's colour,
// and the covert channel writes nothing.
TEST_F(VideoWndSnapshot, FromLiveVideoEachFileShowsItsChannel)
{
    const Hi264Api* api = LoadHi264Module();
    ASSERT_NE(api, nullptr);
    rzsim::SimConfig config;
    config.channels = 4;
    config.fps = 10;
    // Four channels at 10 frames per second, with channel 1 covert.
    config.covertMask = 1u << 1;
    config.accounts[0].rights[5] = 0;  // this account may not see covert channels
    rzsim::RecorderSim sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    NullSessionHost host;
    auto session = std::make_unique<CSessionWnd>(&host);
    auto live = std::make_unique<CLiveStream>(session.get(), &wnd, api, nullptr);
    owner.inner = live.get();
    wnd.SetOwner(&owner);
    session->SetVideoWindow(live->VideoWindowAdapter());
    session->SetLiveSink(live.get());
    session->SetConnectInfo("127.0.0.1", sim.Port(), "admin", "", "live");
    ASSERT_TRUE(session->Connect());
    // 0xD is bits 0, 2 and 3: every channel but covert channel 1 has shown a picture.
    ASSERT_TRUE(WaitFor([&] { return (wnd.GetNewMask() & 0xD) == 0xD; }, rztest::kEventWaitMs));
    // The recorder sends its channels in turn: a few more pictures of the
    // first mean the covert channel's frames came meanwhile too.
    ASSERT_NE(live->Decoder(0), nullptr);
    const unsigned shown = live->Decoder(0)->PicturesShown();
    ASSERT_TRUE(WaitFor([&] { return live->Decoder(0)->PicturesShown() >= shown + 3; }, rztest::kEventWaitMs));
    // Three files, since covert channel 1 is skipped.
    EXPECT_EQ(wnd.SaveSnapshots(), 3);
    WaitForWriters(owner);
    EXPECT_EQ(Files(), (std::set<std::string>{"Cam_01.bmp", "Cam_03.bmp", "Cam_04.bmp"}));
    for (int c : {0, 2, 3}) {
        const QImage img(QString::fromStdString(saved + "/Cam_0" + std::to_string(c + 1) + ".bmp"));
        ASSERT_FALSE(img.isNull());
        const rzsim::YuvColour yuv = rzsim::ChannelColour(c);
        auto clamp = [](int v) { return std::clamp(v, 0, 255); };
        // The reference colour converts the recorder's YUV for the channel to RGB in fixed point:
        // coefficients scaled by 64, shifted back by 6 and clamped to 0..255; e.g. y of 16 makes
        // the luma term zero, leaving only chroma.
        const int y = 74 * (yuv.y - 16), u = yuv.u - 128, v = yuv.v - 128;
        const QColor expected(clamp((y + 102 * v) >> 6), clamp((y - (25 * u + 52 * v)) >> 6), clamp((y + 129 * u) >> 6));
        // Near allows 20 per component for the small shifts from decoding and conversion.
        EXPECT_TRUE(Near(img.pixelColor(10, 150), expected))
            << c << ": " << img.pixelColor(10, 150).name().toStdString() << " not " << expected.name().toStdString();
        if (c == 0)
            rztest::SaveImage(img, "snapshot_live_channel_1");
    }
    // Teardown runs in a fixed order: the session window and session first, then the owner is
    // detached, then the live stream, the recorder and the decoder module.
    session->DestroyWindow();
    session.reset();
    wnd.SetOwner(nullptr);
    live.reset();
    sim.Stop();
    FreeHi264Module(api);
}
