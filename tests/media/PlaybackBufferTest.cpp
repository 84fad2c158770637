// The pacing buffer driven step by step with a fake clock whose sleeps
// advance its time, so every due time is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/PlaybackBuffer.h"
#include "platform/sys/ByteOrder.h"
#include "session/Crc32.h"

namespace {

class FakeClock : public IPlayClock {
public:
    std::int64_t now = 1000000;
    std::function<void()> onSleep;
    std::int64_t TickMs() override { return now; }
    void SleepMs(DWORD ms) override
    {
        now += ms;
        if (onSleep && ms)
            onSleep();
    }
};

struct Released {
    int channel;
    std::int64_t media;
    std::int64_t tick;
    std::uint32_t generation;
    std::string name;
    std::uint32_t length = 0;
    std::uint32_t size = 0;
    std::vector<BYTE> data;
};

class FakeTarget : public IPlaybackTarget {
public:
    explicit FakeTarget(FakeClock* clock) : m_clock(clock) {}
    void SendCredit(DWORD frames) override { credits.push_back({frames, sent}); }
    void PauseAtEnd() override { ++pauses; }
    bool QueueFrame(int channel, void* block) override
    {
        FrameDescriptor d;
        PacketWords p;
        const std::uint8_t* data = nullptr;
        EXPECT_TRUE(ReadDecoderBlock(block, &d, &p, &data));
        frames.push_back({channel, PlayMediaTime(d.time_sec, d.time_usec), m_clock ? m_clock->now : 0, d.generation,
                          std::string(d.name, strnlen(d.name, sizeof d.name)), d.length, d.size,
                          std::vector<BYTE>(data, data + d.length)});
        FreeQueueBlock(block);
        return true;
    }
    bool HasDecoder(int channel) override { return channel < decoders; }
    DWORD VisibleChannelMask() override { return visible; }
    int AudioChannelSlot(DWORD) override { return slot; }
    bool QueueAudio(int, const BYTE* block, size_t length) override
    {
        audio.push_back(std::vector<BYTE>(block, block + length));
        return true;
    }
    bool HasAudioOutput() override { return true; }
    void ShowPlayTime(DWORD seconds) override { shown.push_back(seconds); }
    void UpdateAudioChannel(DWORD mask) override
    {
        if (beforeMask)
            beforeMask();
        heardMask = mask;
    }
    void ClearAudioMask() override { heardMask = 0; }

    struct Credit {
        DWORD frames;
        unsigned atFrame;
    };
    FakeClock* m_clock;
    int decoders = 16;
    DWORD visible = 0xFFFF;
    int slot = 0;
    unsigned sent = 0;
    std::vector<Credit> credits;
    int pauses = 0;
    std::vector<Released> frames;
    std::vector<DWORD> shown;
    std::vector<std::vector<BYTE>> audio;
    DWORD heardMask = 0;
    std::function<void()> beforeMask;
};

// A playback video record: 192-byte head and `dataLen` bytes of frame data.
std::vector<BYTE> VideoRecord(int channel, std::int64_t mediaMs, bool key = true, DWORD dataLen = 10,
                              const char* name = nullptr)
{
    std::vector<BYTE> c(PlayRecord::kDataOffset + dataLen, 0xAB);
    std::fill(c.begin(), c.begin() + PlayRecord::kDataOffset, 0);
    const DWORD sec = DWORD(mediaMs / 1000);
    const DWORD usec = DWORD(mediaMs % 1000) << 10;
    StoreLE32(&c[PlayRecord::kClockOffset], sec);
    StoreLE32(&c[PlayRecord::kLengthOffset], dataLen);
    if (name) {
        std::strncpy(reinterpret_cast<char*>(&c[PlayRecord::kNameOffset]), name, PlayRecord::kNameSize);
        StoreLE32(&c[PlayRecord::kNameCrcOffset], Crc32(0, &c[PlayRecord::kNameOffset], PlayRecord::kNameSize));
    }
    BYTE* h = &c[PlayRecord::kFrameHeaderOffset];
    h[0] = BYTE(dataLen);
    h[1] = BYTE(dataLen >> 8);
    h[2] = BYTE((key ? 0 : 1) << 6);
    h[4] = 480 / 16;
    h[5] = 704 / 16;
    StoreLE32(h + 20, sec);
    StoreLE32(h + 24, usec);
    h[36] = BYTE(channel);
    return c;
}

std::vector<BYTE> AudioRecord(DWORD mask, std::int64_t mediaMs, int channelsHeld)
{
    std::vector<BYTE> c(PlayRecord::kAudioHeadSize + 320 * size_t(channelsHeld), 0);
    StoreLE32(&c[PlayRecord::kAudioMagicOffset], PlayRecord::kAudioMagic);
    StoreLE32(&c[PlayRecord::kAudioMaskOffset], mask);
    StoreLE32(&c[PlayRecord::kAudioSecOffset], DWORD(mediaMs / 1000));
    StoreLE32(&c[PlayRecord::kAudioUsecOffset], DWORD(mediaMs % 1000) << 10);
    for (int i = 0; i < channelsHeld; ++i)
        std::memset(&c[PlayRecord::kAudioHeadSize + 320 * size_t(i)], 0x10 + i, 320);
    return c;
}

struct Rig {
    FakeClock clock;
    PlayShared shared;
    FakeTarget target{&clock};
    CPlaybackBuffer buf{&shared, &target, &Crc32, &clock, false};

    Rig()
    {
        shared.cmdState = 0;
        shared.speed = 1;
        shared.state = 3;
        shared.restart = 1;
        shared.reanchor = 1;
    }
    void Add(const std::vector<BYTE>& c) { buf.Append(PacketWords{}, c.data(), c.size()); }
    // Steps until n more frames were handed over (or a bound is hit).
    void Release(size_t n)
    {
        const size_t goal = target.frames.size() + n;
        for (int i = 0; i < 100000 && target.frames.size() < goal; ++i) {
            target.sent = buf.FramesReleased() + buf.FramesDropped() + 1;
            buf.StepVideo();
        }
    }
};

constexpr std::int64_t kM0 = 1700000000LL * 1000;

TEST(PlaybackBuffer, DueTimeFollowsSpeed)
{
    struct Case {
        int speed;
        std::int64_t step;     // media distance of the second frame
        std::int64_t waitMs;   // how long its release holds the next one
    };
    // The anchor sits 100 ms before the first frame.
    const Case cases[] = {
        {1, 1600, 1700}, {2, 1600, 850}, {3, 1600, 425}, {4, 1600, 106},
        {5, 1600, 26},   {6, 1600, 6},   {-2, -1600, 750}, {-4, -1600, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Rig r;
        r.shared.speed = c.speed;
        r.Add(VideoRecord(0, kM0));
        r.Add(VideoRecord(0, kM0 + c.step));
        const std::int64_t t0 = r.clock.now;
        r.Release(1);  // restart frame: not paced
        EXPECT_EQ(r.clock.now, t0);
        r.Release(1);
        EXPECT_EQ(r.clock.now - t0, c.waitMs);
        EXPECT_EQ(r.target.frames[1].media, kM0 + c.step);
    }
}

TEST(PlaybackBuffer, ReanchorsAfterGapAndAfterLateFrame)
{
    {
        // A 10 s jump: the wait gives up after 3 s and anchors at that frame.
        Rig r;
        r.Add(VideoRecord(0, kM0));
        r.Add(VideoRecord(0, kM0 + 10000));
        r.Add(VideoRecord(0, kM0 + 10040));
        r.Release(1);
        const std::int64_t t0 = r.clock.now;
        r.Release(1);
        EXPECT_NEAR(double(r.clock.now - t0), 3002, 1);
        const std::int64_t t1 = r.clock.now;
        r.Release(1);
        EXPECT_NEAR(double(r.clock.now - t1), 39, 1);
    }
    {
        // Five seconds stalled: the next frame re-anchors instead of a burst.
        Rig r;
        for (int i = 0; i < 4; ++i)
            r.Add(VideoRecord(0, kM0 + 40 * i));
        r.Release(1);
        r.clock.now += 5000;
        const std::int64_t t0 = r.clock.now;
        r.Release(1);
        EXPECT_EQ(r.clock.now, t0);  // late: released at once
        r.Release(1);
        EXPECT_EQ(r.clock.now - t0, 40);  // then paced again from there
    }
}

TEST(PlaybackBuffer, CreditsAtHalfWindowCountingDropsAndFlush)
{
    Rig r;
    // Frames of one time stamp release without waiting.
    for (int i = 0; i < 200; ++i) {
        if (i == 50) {
            std::vector<BYTE> lie = VideoRecord(0, kM0);
            StoreLE32(&lie[PlayRecord::kLengthOffset], 100000);  // more than it holds
            r.Add(lie);
        } else if (i == 60) {
            r.Add(std::vector<BYTE>(150, 0));  // too short for its record
        } else {
            r.Add(VideoRecord(0, kM0));
        }
    }
    while (r.buf.VideoPending() > 0) {
        const unsigned before = r.buf.FramesReleased() + r.buf.FramesDropped();
        r.target.sent = before + 1;  // the frame being taken, counted from 1
        r.buf.StepVideo();
    }
    EXPECT_EQ(r.buf.FramesDropped(), 1u);  // the short record; the lying one is cut and released
    ASSERT_EQ(r.target.credits.size(), 2u);
    EXPECT_EQ(r.target.credits[0].frames, 93u);
    EXPECT_EQ(r.target.credits[0].atFrame, 94u);
    EXPECT_EQ(r.target.credits[1].atFrame, 187u);

    // A flush restarts the count.
    r.buf.FlushVideo();
    for (int i = 0; i < 93; ++i)
        r.Add(VideoRecord(0, kM0));
    r.Release(93);
    EXPECT_EQ(r.target.credits.size(), 2u);
    r.Add(VideoRecord(0, kM0));
    r.Release(1);
    EXPECT_EQ(r.target.credits.size(), 3u);
}

TEST(PlaybackBuffer, ALengthWordIsCutToItsRecordAndOnlyARecordShortOfItsHeadIsDropped)
{
    struct Case {
        const char* name;
        size_t recordSize;  // bytes of the record as it came
        DWORD lengthWord;
        bool released;
        DWORD length;       // the length the decoder is given
    };
    const Case cases[] = {
        {"below the record", 192 + 100, 60, true, 60},
        {"equal to the record", 192 + 100, 100, true, 100},
        {"above the record", 192 + 100, 100000, true, 100},
        {"above an empty record", 192, 5000, true, 0},
        {"record shorter than its head", 191, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        std::vector<BYTE> record = VideoRecord(3, kM0 + 2000, true, 100);
        for (size_t i = PlayRecord::kDataOffset; i < record.size(); ++i)
            record[i] = BYTE(i);
        StoreLE32(&record[PlayRecord::kLengthOffset], c.lengthWord);
        record[PlayRecord::kFrameHeaderOffset] = 0xFF;  // the frame header claims more as well
        record[PlayRecord::kFrameHeaderOffset + 1] = 0xFF;
        // Exactly the record's bytes: AddressSanitizer sees any read past it.
        r.Add(std::vector<BYTE>(record.begin(), record.begin() + std::ptrdiff_t(c.recordSize)));
        r.Add(VideoRecord(1, kM0 + 3000));
        const std::int64_t t0 = r.clock.now;
        r.Release(c.released ? 2 : 1);
        if (!c.released) {
            ASSERT_EQ(r.target.frames.size(), 1u);
            EXPECT_EQ(r.target.frames[0].channel, 1);
            EXPECT_EQ(r.buf.FramesDropped(), 1u);
            continue;
        }
        ASSERT_EQ(r.target.frames.size(), 2u);
        const Released& f = r.target.frames[0];
        EXPECT_EQ(r.buf.FramesDropped(), 0u);
        EXPECT_EQ(f.channel, 3);
        EXPECT_EQ(f.media, kM0 + 2000);
        EXPECT_EQ(f.length, c.length);
        EXPECT_LE(f.size, c.length);
        EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), record.begin() + PlayRecord::kDataOffset));
        // It moved the clocks, and the frame after it was paced from it
        // (the anchor sits 100 ms before it).
        ASSERT_FALSE(r.target.shown.empty());
        EXPECT_EQ(r.target.shown.front(), DWORD((kM0 + 2000) / 1000));
        EXPECT_EQ(r.clock.now - t0, 1100);
    }
}

TEST(PlaybackBuffer, EndOfDataPausesOnce)
{
    Rig r;
    r.Add(VideoRecord(0, kM0));
    r.shared.finish = 1;
    r.Release(1);
    for (int i = 0; i < 5; ++i)
        r.buf.StepVideo();
    EXPECT_EQ(r.target.pauses, 1);
    EXPECT_EQ(r.shared.finish.load(), 2);
}

TEST(PlaybackBuffer, NamesAndGenerations)
{
    Rig r;
    std::vector<BYTE> bad = VideoRecord(2, kM0 + 40, true, 10, "GATE");
    bad[PlayRecord::kNameCrcOffset] ^= 1;
    r.Add(VideoRecord(1, kM0, true, 10, "CAMERA 2"));
    r.Add(bad);
    r.Release(2);
    ASSERT_EQ(r.target.frames.size(), 2u);
    EXPECT_EQ(r.target.frames[0].name, "CAMERA 2");
    EXPECT_EQ(r.target.frames[1].name, "CH3");
    EXPECT_EQ(r.target.frames[0].generation, 1u);
    EXPECT_EQ(r.target.frames[1].generation, 1u);
    EXPECT_EQ(r.shared.playTime.load(), DWORD((kM0 + 40) / 1000));
}

TEST(PlaybackBuffer, ClocksHearOfEachNewSecondAndOfTheFirstFrameAfterARestart)
{
    Rig r;
    const DWORD s0 = DWORD(kM0 / 1000);
    // Sixteen channels a time step, 250 ms apart: five frames of a second
    // are many, one call for it is enough.
    for (int step = 0; step < 6; ++step)
        for (int c = 0; c < 16; ++c)
            r.Add(VideoRecord(c, kM0 + 250 * step));
    r.Release(96);
    EXPECT_EQ(r.target.shown, (std::vector<DWORD>{s0, s0 + 1}));
    EXPECT_EQ(r.shared.playTime.load(), s0 + 1);  // what a restart starts from

    // After a restart the first frame is told even within the same second,
    // and so is a pass of one picture a channel.
    r.target.shown.clear();
    r.shared.restart = 1;
    r.shared.reanchor = 1;
    r.Add(VideoRecord(0, kM0 + 1500));
    r.Add(VideoRecord(1, kM0 + 1500));
    r.Release(2);
    EXPECT_EQ(r.target.shown, (std::vector<DWORD>{s0 + 1}));
    r.target.shown.clear();
    r.shared.cmdState = 3;
    r.shared.paused = 1;
    r.shared.restart = 1;
    r.Add(VideoRecord(2, kM0 + 1600));
    r.Release(1);
    EXPECT_EQ(r.target.shown, (std::vector<DWORD>{s0 + 1}));
}

TEST(PlaybackBuffer, OnePicturePassEndsAtFirstRepeatedChannel)
{
    Rig r;
    r.shared.restart = 0;
    r.shared.cmdState = 3;
    r.shared.paused = 1;
    for (int ch : {0, 1, 2, 0, 1})
        r.Add(VideoRecord(ch, kM0));
    for (int i = 0; i < 10 && r.shared.cmdState.load() == 3; ++i)
        r.buf.StepVideo();
    EXPECT_EQ(r.shared.cmdState.load(), 1);
    EXPECT_EQ(r.target.frames.size(), 3u);
    EXPECT_EQ(r.buf.VideoPending(), 2);  // the repeated channel's frame stays

    // After a restart the pass waits for a key frame.
    Rig k;
    k.shared.cmdState = 3;
    k.shared.paused = 1;
    k.Add(VideoRecord(0, kM0, false));
    k.Add(VideoRecord(0, kM0 + 40, true));
    k.buf.StepVideo();
    k.buf.StepVideo();
    ASSERT_EQ(k.target.frames.size(), 1u);
    EXPECT_EQ(k.target.frames[0].media, kM0 + 40);
    EXPECT_EQ(k.buf.FramesDropped(), 1u);
}

TEST(PlaybackBuffer, ResyncSkipsFramesOnTheWrongSide)
{
    struct Case {
        int state;
        bool paused;
        std::vector<std::int64_t> after;  // offsets of queued frames from the last shown
        unsigned dropped;
        int cmd, speed;
    };
    const Case cases[] = {
        {3, false, {-80, -40, 0, 40}, 2, 0, 4},
        {3, true, {-40, 40}, 1, 3, 1},
        {1, false, {80, 40, -40}, 2, 3, -2},
        {2, false, {40, -40}, 1, 0, 4},
        {7, false, {-40, 40}, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Rig r;
        r.Add(VideoRecord(0, kM0));
        r.Release(1);
        r.shared.cmdState = 2;
        r.shared.state = c.state;
        r.shared.paused = c.paused;
        r.shared.speed = 4;
        for (std::int64_t d : c.after)
            r.Add(VideoRecord(0, kM0 + d));
        for (int i = 0; i < 10 && r.shared.cmdState.load() == 2; ++i)
            r.buf.StepVideo();
        EXPECT_EQ(r.buf.FramesDropped(), c.dropped);
        EXPECT_EQ(r.shared.cmdState.load(), c.cmd);
        EXPECT_EQ(r.shared.speed.load(), c.speed);
    }
}

TEST(PlaybackBuffer, AudioDropHoldAndChecks)
{
    Rig r;
    r.Add(VideoRecord(0, kM0));
    r.Release(1);
    ASSERT_EQ(r.buf.LastVideoTime(), kM0);
    r.target.slot = 1;
    r.Add(AudioRecord(0x3, kM0 + 200, 2));   // not far enough ahead: dropped
    r.Add(AudioRecord(0x3, kM0 + 201, 2));   // queued, slot 1's bytes
    r.Add(AudioRecord(0x3, kM0 + 1500, 2));  // queued, then holds the thread
    r.Add(AudioRecord(0xFFFF, kM0 + 300, 1));  // mask says 16 channels, holds one: dropped
    r.buf.StepAudio();
    r.buf.StepAudio();
    EXPECT_EQ(r.target.audio.size(), 1u);
    EXPECT_EQ(r.target.audio[0][0], 0x11);
    const std::int64_t t0 = r.clock.now;
    r.clock.onSleep = [&] {
        if (r.clock.now - t0 >= 250)
            r.shared.speed = 2;  // a speed change ends the hold
    };
    r.buf.StepAudio();
    r.clock.onSleep = nullptr;
    EXPECT_EQ(r.target.audio.size(), 2u);
    EXPECT_NEAR(double(r.clock.now - t0), 250, 2);
    r.shared.speed = 1;
    r.target.slot = 1;
    r.buf.StepAudio();
    EXPECT_EQ(r.target.audio.size(), 2u);
    EXPECT_EQ(r.buf.AudioDropped(), 2u);
}

// The sound switched off (paused, its mask cleared, as the session does)
// just before a passing block's mask lands leaves no channel marked as
// heard, and the block is not played.
TEST(PlaybackBuffer, SoundSwitchedOffAsABlockPassesLeavesNoChannelHeard)
{
    Rig r;
    r.Add(VideoRecord(0, kM0));
    r.Release(1);
    r.Add(AudioRecord(0x1, kM0 + 201, 1));
    r.Add(AudioRecord(0x1, kM0 + 202, 1));
    r.buf.StepAudio();
    ASSERT_EQ(r.target.heardMask, 0x1u);
    ASSERT_EQ(r.target.audio.size(), 1u);
    r.target.beforeMask = [&] {
        r.buf.SetAudioPaused(true);
        r.target.heardMask = 0;
    };
    r.buf.StepAudio();
    EXPECT_EQ(r.target.heardMask, 0u);
    EXPECT_EQ(r.target.audio.size(), 1u);
    EXPECT_EQ(r.buf.AudioDropped(), 1u);
}

TEST(PlaybackBuffer, AudioWaitsQueuedAtOtherSpeedsAndThreadsStop)
{
    PlayShared shared;
    shared.cmdState = 0;
    shared.speed = 3;
    FakeTarget target(nullptr);
    CPlaybackBuffer buf(&shared, &target, &Crc32);
    const std::vector<BYTE> a = AudioRecord(1, kM0, 1);
    buf.Append(PacketWords{}, a.data(), a.size());
    // No event tells when the audio thread has looked at the block: the pause
    // gives it the chance to take it wrongly; a slow machine only makes the
    // check weaker, never red.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(buf.AudioPending(), 1);
    buf.Stop();
    buf.Stop();
}

}  // namespace
