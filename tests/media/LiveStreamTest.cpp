// The live split on its own: contents of every length and kind reach the
// right consumer or are dropped, never read past their end.
#include <gtest/gtest.h>

#include <random>

#include "session/SessionLive.h"
#include "tests/media/MediaTestUtil.h"

using namespace mediatest;

namespace {

class CountingAudio : public IAudioOutput {
public:
    BOOL QueueBlock(int, const BYTE* data, size_t length) override
    {
        last.assign(data, data + length);
        ++blocks;
        return true;
    }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override {}
    std::vector<BYTE> last;
    int blocks = 0;
};

class SlotHost : public ILiveHost {
public:
    std::unique_ptr<IAudioOutput> CreateAudioOutput(BOOL) override
    {
        auto out = std::make_unique<CountingAudio>();
        audio = out.get();
        return out;
    }
    int GetAudioChannelSlot(DWORD) override { return slot; }
    CountingAudio* audio = nullptr;
    int slot = 0;
};

std::vector<BYTE> AudioContent(DWORD mask, int count)
{
    std::vector<BYTE> c(64 + 320 * static_cast<size_t>(count), 0);
    c[16] = 0x49, c[17] = 0xF0, c[18] = 0x18, c[19] = 0x25;
    c[36] = static_cast<BYTE>(mask), c[37] = static_cast<BYTE>(mask >> 8);
    c[38] = static_cast<BYTE>(mask >> 16), c[39] = static_cast<BYTE>(mask >> 24);
    for (int s = 0; s < count; ++s)
        std::fill(c.begin() + 64 + 320 * s, c.begin() + 64 + 320 * (s + 1), static_cast<BYTE>(s + 1));
    return c;
}

}  // namespace

TEST(LiveStream, AudioSlotOfTheSelectedChannelAndLyingMasks)
{
    // Channels 1 and 3, channel 3 selected: the second slot, at 384.
    const auto two = AudioContent(0xA, 2);
    EXPECT_EQ(LiveAudioSlotOffset(two.data(), two.size(), nullptr, 1), 384);
    EXPECT_EQ(LiveAudioSlotOffset(two.data(), two.size(), nullptr, 2), -1);
    // Sixteen channels announced, one held: dropped whole.
    const auto lying = AudioContent(0xFFFF, 1);
    EXPECT_EQ(LiveAudioSlotOffset(lying.data(), lying.size(), nullptr, 0), -1);
    EXPECT_EQ(LiveAudioSlotOffset(lying.data(), 30, nullptr, 0), -1);

    SlotHost host;
    CVideoWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    wnd.SetVideoArea(0, 0, 640, 480, 1, kVideoBackground);
    CLiveStream live(nullptr, &wnd, FakeApi(), &host);
    live.StartAudio(TRUE);
    ASSERT_NE(host.audio, nullptr);
    wnd.SetChannelMask(0xFFFF, FALSE);
    wnd.SetSplitMode(14);
    host.slot = 1;
    live.OnLiveData(two.data(), two.size(), 0, TRUE);  // sound plays through the live freeze
    ASSERT_EQ(host.audio->blocks, 1);
    EXPECT_EQ(host.audio->last.size(), 320u);
    EXPECT_EQ(host.audio->last[0], 2);
    live.OnLiveData(lying.data(), lying.size(), 0, FALSE);
    EXPECT_EQ(host.audio->blocks, 1);
    EXPECT_EQ(live.AudioDropped(), 1u);
    live.StopAudio();
    wnd.DestroyWindow();
}

TEST(LiveStream, VideoContentsAreSplitAndBoundsChecked)
{
    ResetFake();
    CVideoWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    wnd.SetVideoArea(0, 0, 640, 480, 1, kVideoBackground);
    CLiveStream live(nullptr, &wnd, FakeApi());
    live.OnLiveStart(4);
    // 1,324 bytes: a block of 1,089 with length 1,000.
    std::vector<BYTE> content(1324, 7);
    const auto head = FrameHeader(2, 0, 352, 240, 1000);
    std::copy(head.begin(), head.end(), content.begin() + 260);
    live.OnLiveData(content.data(), content.size(), 1234, FALSE);
    EXPECT_EQ(live.FramesQueued(), 1u);
    // Shorter than its heads: dropped. A channel without decoder: not queued.
    live.OnLiveData(content.data(), 323, 0, FALSE);
    EXPECT_EQ(live.FramesDropped(), 1u);
    auto other = content;
    other[260 + 36] = 9;
    live.OnLiveData(other.data(), other.size(), 0, FALSE);
    EXPECT_EQ(live.FramesQueued(), 1u);
    // Frozen live: video dropped.
    live.OnLiveData(content.data(), content.size(), 0, TRUE);
    EXPECT_EQ(live.FramesQueued(), 1u);
    ASSERT_TRUE(WaitFor([&] { return live.Decoder(2)->PicturesShown() == 1; }));
    EXPECT_EQ(wnd.GetFrameTime(2), 1234u);

    // Random contents of every length: no read past the end (the sanitizers
    // watch), nothing but decoder blocks or drops.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<BYTE> junk(rng() % 1500);
        for (auto& b : junk)
            b = static_cast<BYTE>(rng());
        if (junk.size() > 20 && (i % 3) == 0)
            junk[16] = 0x49, junk[17] = 0xF0, junk[18] = 0x18, junk[19] = 0x25;
        live.OnLiveData(junk.data(), junk.size(), 0, FALSE);
    }
    live.OnLiveStop();
    EXPECT_EQ(live.Decoder(0), nullptr);
    wnd.DestroyWindow();
}
