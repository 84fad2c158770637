// Decoder objects against a fake decoder table and a real video window.
#include <gtest/gtest.h>

#include <memory>

#include "media/VideoWnd.h"
#include "tests/media/MediaTestUtil.h"
#include "tools/recorder-sim/SimVideo.h"

using namespace mediatest;

namespace {

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFake();
        owner.wnd = &wnd;
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetVideoArea(0, 0, 640, 480, 1, kVideoBackground);
        wnd.SetDirectDraw(FALSE);
        wnd.SetViewKind(1);
    }
    void TearDown() override
    {
        if (dec) {
            dec->Stop();
            dec->DestroyWindow();
            dec.reset();
        }
        wnd.DestroyWindow();
    }
    void Start(int channel = 0) { dec = std::make_unique<CDecoderThread>(&owner, channel); }
    void Push(int type, int w, int h, uint8_t luma, uint32_t gen = 0, int channel = 0, uint32_t time = 0)
    {
        ASSERT_TRUE(dec->Append(Block(channel, type, w, h, std::vector<uint8_t>(64, luma), gen, time)));
    }
    bool WaitShown(unsigned n) { return WaitFor([&] { return dec->PicturesShown() >= n; }); }
    bool Drained() { return dec->Queue().WaitDrained(rztest::kEventWaitMs); }
    // Luma of the channel's frame buffer after conversion: grey levels map
    // one to one through the converter's formula, so compare RGB.
    int PixelOf(int channel)
    {
        CSingleLock lock(wnd.TileLock(channel));
        const BYTE* f = wnd.GetFrameBuffer(channel);
        return f ? f[0] : -1;
    }

    TestOwner owner{FakeApi()};
    CVideoWnd wnd{&owner};
    std::unique_ptr<CDecoderThread> dec;
};

int GreyOf(int y) { return std::clamp((74 * (y - 16)) >> 6, 0, 255); }

}  // namespace

TEST_F(DecoderTest, PredictedFramesBeforeTheFirstKeyFrameAreDropped)
{
    Start();
    Push(1, 352, 240, 50);
    Push(2, 352, 240, 60);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Fake().creates.load(), 0);
    EXPECT_TRUE(dec->IsSkippingToKey());
    Push(0, 352, 240, 100);
    Push(1, 352, 240, 120);
    // Once the last frame is shown and counted, every frame before it has
    // been handled.
    ASSERT_TRUE(WaitFor([&] { return PixelOf(0) == GreyOf(120) && dec->PicturesShown() >= 2; }));
    EXPECT_EQ(dec->PicturesShown(), 2u) << "nothing of the predicted frames before the key frame";
    EXPECT_EQ(Fake().creates.load(), 1);
    EXPECT_EQ(Fake().lastAttrW.load(), 22);
    EXPECT_EQ(Fake().lastAttrH.load(), 15);
    EXPECT_EQ(PixelOf(0), GreyOf(120));
    EXPECT_EQ(wnd.GetChannelMask() & 1, 1);
    EXPECT_EQ(wnd.GetNewMask() & 1, 1);
}

TEST_F(DecoderTest, SizeChangeRecreatesAtTheNextKeyFrameGenerationChangeOnlyWaits)
{
    Start();
    Push(0, 704, 480, 100);
    ASSERT_TRUE(WaitShown(1));
    // New size: its predicted frames wait for its key frame, which makes a new decoder.
    Push(1, 352, 240, 110);
    Push(0, 352, 240, 120);
    ASSERT_TRUE(WaitShown(2));
    EXPECT_EQ(Fake().creates.load(), 2);
    EXPECT_EQ(Fake().destroys.load(), 1);
    EXPECT_EQ(wnd.GetPictureSize(0), CSize(352, 240));
    EXPECT_EQ(wnd.GetFrameBufferSize(0), 352u * 240 * 3);
    // New generation, same size: wait for a key frame, keep the decoder.
    Push(1, 352, 240, 130, 1);
    Push(0, 352, 240, 140, 1);
    // Once the key frame is shown and counted, the predicted frame before it
    // has been handled.
    ASSERT_TRUE(WaitFor([&] { return PixelOf(0) == GreyOf(140) && dec->PicturesShown() >= 3; }));
    EXPECT_EQ(dec->PicturesShown(), 3u) << "the predicted frame of the new generation waited";
    EXPECT_EQ(Fake().creates.load(), 2);
    EXPECT_EQ(PixelOf(0), GreyOf(140));
}

TEST_F(DecoderTest, ALongQueueSkipsPredictedFramesUntilTheNextKeyFrame)
{
    Start();
    {
        // Hold the tile so the first key frame waits while the queue fills.
        CSingleLock hold(wnd.TileLock(0));
        Push(0, 352, 240, 100);
        ASSERT_TRUE(Drained());  // taken: it waits for the tile
        for (int i = 0; i < 120; ++i)
            Push(1, 352, 240, 101);
        Push(0, 352, 240, 102);
        for (int i = 0; i < 5; ++i)
            Push(1, 352, 240, 103);
    }
    ASSERT_TRUE(Drained());
    ASSERT_TRUE(WaitShown(7));
    EXPECT_EQ(PixelOf(0), GreyOf(103));
    // A key frame behind them: once it is shown and counted, every frame
    // before it has been handled.
    Push(0, 352, 240, 104);
    ASSERT_TRUE(WaitFor([&] { return PixelOf(0) == GreyOf(104) && dec->PicturesShown() >= 8; }));
    EXPECT_EQ(dec->PicturesShown(), 8u);  // the two key frames, the five behind the second and the last
}

TEST_F(DecoderTest, LiveAdmissionDropsRefusedChannels)
{
    owner.refuse = 1u << 3;
    Start(3);
    Push(0, 352, 240, 100, 0, 3);
    ASSERT_TRUE(WaitFor([&] { return owner.refusals.load() == 1; }));
    EXPECT_EQ(Fake().decodes.load(), 0);
    owner.refuse = 0;
    Push(1, 352, 240, 100, 0, 3);  // admission cleared the started flag: a key frame is needed
    Push(0, 352, 240, 110, 0, 3);
    // Once the last frame is shown and counted, every frame before it has
    // been handled.
    ASSERT_TRUE(WaitFor([&] { return PixelOf(3) == GreyOf(110) && dec->PicturesShown() >= 1; }));
    EXPECT_EQ(dec->PicturesShown(), 1u) << "the refused frame and the predicted one showed nothing";
}

TEST_F(DecoderTest, PictureLargerThanTheHeaderNeverWritesPastTheBuffer)
{
    Fake().pictureScale = 2;
    Start();
    Push(0, 176, 128, 200);
    ASSERT_TRUE(WaitShown(1));
    EXPECT_EQ(wnd.GetFrameBufferSize(0), 176u * 128 * 3);
    EXPECT_EQ(PixelOf(0), GreyOf(200));
}

TEST_F(DecoderTest, FailedCreateRetriesAtTheNextKeyFrame)
{
    Fake().failCreate = true;
    Start();
    Push(0, 352, 240, 100);
    Push(1, 352, 240, 100);
    ASSERT_TRUE(Drained());
    Fake().failCreate = false;
    Push(0, 352, 240, 110);
    // Once the last frame is shown and counted, every frame before it has
    // been handled.
    ASSERT_TRUE(WaitFor([&] { return PixelOf(0) == GreyOf(110) && dec->PicturesShown() >= 1; }));
    EXPECT_EQ(dec->PicturesShown(), 1u) << "nothing while the decoder could not be made";
    EXPECT_EQ(Fake().creates.load(), 1);
}

TEST_F(DecoderTest, NoDecoderModuleDecodesNothing)
{
    TestOwner none(nullptr);
    none.wnd = &wnd;
    CDecoderThread d(&none, 0);
    ASSERT_TRUE(d.Append(Block(0, 0, 352, 240, std::vector<uint8_t>(64, 1))));
    ASSERT_TRUE(d.Queue().WaitDrained(rztest::kEventWaitMs));
    d.Stop();
    EXPECT_EQ(d.PicturesShown(), 0u);
}

TEST_F(DecoderTest, TileTextsFollowViewSizeAndFrameRate)
{
    Start(2);
    for (int i = 0; i < 49; ++i)
        wnd.CountFrame(2);
    wnd.UpdateFrameRates();
    Push(0, 704, 480, 100, 0, 2);
    ASSERT_TRUE(WaitShown(1));
    EXPECT_EQ(wnd.GetTag(2), "CAM3 720x480");
    EXPECT_EQ(wnd.GetCaption(2), "LIVE  25");
    wnd.SetOsdMode(1);
    Push(1, 704, 480, 100, 0, 2);
    ASSERT_TRUE(WaitShown(2));
    EXPECT_EQ(wnd.GetTag(2), "CAM3");
}

TEST_F(DecoderTest, StoppingFreesTheFrameBufferAndClearsTheAudioMark)
{
    Start();
    wnd.SetAudioMark(0, 1, 150, FALSE);
    Push(0, 352, 240, 100);
    ASSERT_TRUE(WaitShown(1));
    EXPECT_NE(wnd.GetFrameBuffer(0), nullptr);
    dec->Stop();
    EXPECT_FALSE(dec->IsRunning());
    EXPECT_EQ(wnd.GetFrameBuffer(0), nullptr);
    EXPECT_EQ(wnd.GetAudioMark(0), -1);
    EXPECT_EQ(Fake().destroys.load(), 1);
}

TEST(CopyPictureToFrame, BoundedRowByRowWhateverTheStridesSay)
{
    // A picture 32 x 16 with 64-byte rows into a 16 x 8 buffer, then into a
    // 48 x 32 buffer (the rest turns black).
    std::vector<uint8_t> y(64 * 16, 77), u(40 * 8, 90), v(40 * 8, 160);
    Hi264Picture pic{};
    pic.y = y.data();
    pic.u = u.data();
    pic.v = v.data();
    pic.width = 32;
    pic.rows = 16;
    pic.yStride = 64;
    pic.cStride = 40;
    std::vector<uint8_t> small(16 * 8 * 3 / 2);
    ASSERT_TRUE(CopyPictureToFrame(pic, 16, 8, small.data(), small.size()));
    EXPECT_EQ(small[0], 77);
    EXPECT_EQ(small[16 * 8], 90);
    EXPECT_EQ(small.back(), 160);
    std::vector<uint8_t> big(48 * 32 * 3 / 2);
    ASSERT_TRUE(CopyPictureToFrame(pic, 48, 32, big.data(), big.size()));
    EXPECT_EQ(big[31], 77);
    EXPECT_EQ(big[32], 16);            // beyond the picture's columns
    EXPECT_EQ(big[48 * 20], 16);       // beyond its rows
    EXPECT_EQ(big[48 * 32 + 24 * 8], 128);
    EXPECT_FALSE(CopyPictureToFrame(pic, 48, 32, big.data(), big.size() - 1));
}

TEST(DecoderReal, FlatColourFrameFromLibx264DecodesToItsColour)
{
    const Hi264Api* api = LoadHi264Module();
    ASSERT_NE(api, nullptr);
    std::vector<rzsim::EncodedFrame> clip;
    std::string error;
    ASSERT_TRUE(rzsim::EncodeChannelClip(5, 176, 128, 15, 3, clip, error)) << error;
    TestOwner owner(api);
    CVideoWnd wnd(&owner);
    owner.wnd = &wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    wnd.SetVideoArea(0, 0, 640, 480, 1, kVideoBackground);
    wnd.SetViewKind(1);
    {
        CDecoderThread dec(&owner, 5);
        for (const auto& f : clip)
            ASSERT_TRUE(dec.Append(Block(5, f.key ? 0 : 1, 176, 128, f.data)));
        ASSERT_TRUE(WaitFor([&] { return dec.PicturesShown() >= 3; }));
        {
            // Bottom-up BGR: the top-left pixel is in the last row.
            CSingleLock lock(wnd.TileLock(5));
            const BYTE* f = wnd.GetFrameBuffer(5);
            ASSERT_NE(f, nullptr);
            const BYTE* p = f + (127 * 176 + 2) * 3;
            const rzsim::YuvColour c = rzsim::ChannelColour(5);
            const int y = 74 * (c.y - 16), u = c.u - 128, v = c.v - 128;
            EXPECT_NEAR(p[2], std::clamp((y + 102 * v) >> 6, 0, 255), 12);
            EXPECT_NEAR(p[1], std::clamp((y - (25 * u + 52 * v)) >> 6, 0, 255), 12);
            EXPECT_NEAR(p[0], std::clamp((y + 129 * u) >> 6, 0, 255), 12);
        }
        dec.Stop();
    }
    wnd.DestroyWindow();
    FreeHi264Module(api);
}
