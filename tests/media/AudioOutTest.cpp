#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestClock.h"
#include "media/AudioOutThread.h"
#include "media/DirectSoundOut.h"
#include "media/MuLaw.h"
#include "platform/sound/SoundDevice.h"
#include "tests/support/Waits.h"

namespace {

constexpr DWORD kChunk = 13 * 640;  // AudioBuf 2: 8,320 bytes, 520 ms
constexpr DWORD kBuffer = 16 * kChunk;
constexpr DWORD kPeriod = kSoundPeriodBytes;

// A chunk of PCM that tells its number in every sample.
std::vector<BYTE> Chunk(int n)
{
    std::vector<BYTE> v(kChunk);
    for (DWORD i = 0; i < kChunk; i += 2) {
        const SHORT s = static_cast<SHORT>(n * 1000 + 1 + (i / 2) % 500);
        std::memcpy(&v[i], &s, 2);
    }
    return v;
}

// A sound output without device or thread, driven by the test: Period()
// plays one device period and lets the position thread handle what it
// signalled.
class ManualSoundOut {
public:
    explicit ManualSoundOut(AudioTiming timing, FakeAudioClock* shared = nullptr)
        : out(timing, CDirectSoundOut::Options{false, false, shared ? shared : &clock})
    {
        CWaveFormat format;
        ok = out.CreateBuffer(format, kChunk) == 0;
    }
    std::vector<BYTE> Period()
    {
        std::vector<BYTE> p(kPeriod);
        out.Buffer()->Render(p.data(), kPeriod);
        while (out.PositionStep(0)) {
        }
        played.insert(played.end(), p.begin(), p.end());
        return p;
    }
    // Plays until the play cursor has entered the chunk at `offset`.
    void PlayInto(DWORD offset, int maxPeriods = 400)
    {
        for (int i = 0; i < maxPeriods; ++i) {
            DWORD play = 0;
            out.Buffer()->GetCurrentPosition(&play, nullptr);
            if (play >= offset && play < offset + kChunk && out.Buffer()->IsPlaying())
                return;
            Period();
        }
        ADD_FAILURE() << "the player never reached " << offset;
    }
    DWORD Play()
    {
        DWORD play = 0;
        out.Buffer()->GetCurrentPosition(&play, nullptr);
        return play;
    }
    bool Contains(const std::vector<BYTE>& chunk) const
    {
        return std::search(played.begin(), played.end(), chunk.begin(), chunk.end()) != played.end();
    }

    FakeAudioClock clock;
    CDirectSoundOut out;
    bool ok = false;
    std::vector<BYTE> played;
};

} // namespace

TEST(DirectSoundOut, LiveStartsAtTheChunkJustWrittenAndHaltsOnUnderrun)
{
    ManualSoundOut s(AudioTiming::Live);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.out.IsHalted());

    // A first chunk at 0 starts one chunk earlier, in the last chunk; the
    // player then runs out of data there and halts.
    ASSERT_TRUE(s.out.Write(kChunk, Chunk(1).data()));
    EXPECT_FALSE(s.out.IsHalted());
    EXPECT_EQ(s.Play(), kBuffer - kChunk);
    EXPECT_EQ(s.out.WriteOffset(), kChunk);
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    EXPECT_TRUE(s.out.IsHalted());
    EXPECT_FALSE(s.Contains(Chunk(1)));

    // The next write restarts at itself and is heard whole; with nothing
    // after it the player halts at its end.
    ASSERT_TRUE(s.out.Write(kChunk, Chunk(2).data()));
    EXPECT_EQ(s.Play(), kChunk);
    for (int i = 0; i < 20; ++i)
        s.Period();
    EXPECT_TRUE(s.Contains(Chunk(2)));
    EXPECT_TRUE(s.out.IsHalted());

    // A wrong size is refused and changes nothing.
    EXPECT_FALSE(s.out.Write(kChunk - 2, Chunk(3).data()));
    EXPECT_EQ(s.out.WriteOffset(), 2 * kChunk);
}

TEST(DirectSoundOut, LiveWriterOneChunkAheadPlaysOnAcrossTheWrap)
{
    ManualSoundOut s(AudioTiming::Live);
    ASSERT_TRUE(s.ok);
    s.out.Write(kChunk, Chunk(0).data());  // lost to the start-up halt
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    ASSERT_TRUE(s.out.IsHalted());
    s.played.clear();

    // From here each chunk is written while the one before it plays: 40
    // chunks, two and a half laps of the buffer, without a halt.
    s.out.Write(kChunk, Chunk(1).data());
    for (int n = 2; n <= 40; ++n) {
        const DWORD playing = (kChunk * static_cast<DWORD>(n - 1)) % kBuffer;
        s.PlayInto(playing);
        ASSERT_FALSE(s.out.IsHalted()) << "chunk " << n;
        ASSERT_TRUE(s.out.Write(kChunk, Chunk(n).data()));
    }
    EXPECT_GE(s.out.WriteLaps(), 1);
    for (int i = 0; i < 40; ++i)
        s.Period();
    // Every chunk is heard whole and in order. Where the buffer ends inside
    // a device period the rest of that period is silence before the
    // restart at 0, so chunks may be apart by less than a period.
    auto from = s.played.begin();
    for (int n = 1; n <= 40; ++n) {
        const auto c = Chunk(n);
        const auto at = std::search(from, s.played.end(), c.begin(), c.end());
        ASSERT_NE(at, s.played.end()) << "chunk " << n;
        if (n > 1)
            EXPECT_LT(at - from, static_cast<long>(kPeriod)) << "chunk " << n;
        else
            EXPECT_EQ(at, s.played.begin());
        from = at + kChunk;
    }
}

TEST(DirectSoundOut, LiveWriterTwoChunksAheadIsHaltedAndRestartsAtTheNewest)
{
    ManualSoundOut s(AudioTiming::Live);
    ASSERT_TRUE(s.ok);
    s.out.Write(kChunk, Chunk(0).data());
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    s.out.Write(kChunk, Chunk(1).data());  // restarts at chunk 1
    s.Period();
    s.out.Write(kChunk, Chunk(2).data());
    s.out.Write(kChunk, Chunk(3).data());  // two chunks wait behind the one playing
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    EXPECT_TRUE(s.out.IsHalted());
    EXPECT_TRUE(s.Contains(Chunk(1)));
    EXPECT_FALSE(s.Contains(Chunk(2)));
    EXPECT_EQ(s.out.PlayLaps(), 0);
    EXPECT_EQ(s.out.WriteLaps(), 0);

    s.out.Write(kChunk, Chunk(4).data());
    EXPECT_EQ(s.Play(), 4 * kChunk);
    for (int i = 0; i < 17; ++i)
        s.Period();
    EXPECT_TRUE(s.Contains(Chunk(4)));
    EXPECT_FALSE(s.Contains(Chunk(3)));
}

// The halt stops the buffer, and a stop signals the stop event; that stop
// must not reach a later pass, after a new write has restarted the player,
// and send it back to 0 as if the buffer had ended.
TEST(DirectSoundOut, AHaltsOwnStopDoesNotMoveARestartedPlayer)
{
    ManualSoundOut s(AudioTiming::Live);
    ASSERT_TRUE(s.ok);
    s.out.Write(kChunk, Chunk(0).data());
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    s.out.Write(kChunk, Chunk(1).data());
    s.out.Write(kChunk, Chunk(2).data());
    s.out.Write(kChunk, Chunk(3).data());
    // Play chunk 1 without letting the position thread run, then let it
    // handle the one chunk notification: two chunks wait, so it halts.
    std::vector<BYTE> p(kPeriod);
    for (int i = 0; i < 18; ++i)
        s.out.Buffer()->Render(p.data(), kPeriod);
    ASSERT_TRUE(s.out.PositionStep(0));
    ASSERT_TRUE(s.out.IsHalted());

    s.out.Write(kChunk, Chunk(4).data());
    EXPECT_EQ(s.Play(), 4 * kChunk);
    EXPECT_FALSE(s.out.PositionStep(0));
    EXPECT_EQ(s.Play(), 4 * kChunk);
    EXPECT_EQ(s.out.PlayLaps(), 0);
}

// Each remote output keeps its own 30-second mark: one made long after an
// earlier one does not halt at its first notification.
TEST(DirectSoundOut, EachRemoteOutputHasItsOwnResyncMark)
{
    FakeAudioClock clock;
    ManualSoundOut first(AudioTiming::Remote, &clock);
    first.out.Write(kChunk, Chunk(0).data());
    first.PlayInto(0);
    clock.now += 3 * CDirectSoundOut::kRemoteResyncMs;
    ManualSoundOut second(AudioTiming::Remote, &clock);
    for (int n = 0; n < 3; ++n)
        second.out.Write(kChunk, Chunk(n).data());
    second.PlayInto(2 * kChunk);
    EXPECT_FALSE(second.out.IsHalted());
    EXPECT_TRUE(second.Contains(Chunk(1)));
}

TEST(DirectSoundOut, RemoteStartsAfterAChunkOfSilenceAndMayFillTheBuffer)
{
    ManualSoundOut s(AudioTiming::Remote);
    ASSERT_TRUE(s.ok);
    // Stale bytes where the start chunk will play must be cleared.
    const std::vector<BYTE> junk(kChunk, 0x5A);
    s.out.Buffer()->Write(kBuffer - kChunk, junk.data(), kChunk);

    ASSERT_TRUE(s.out.Write(kChunk, Chunk(0).data()));
    EXPECT_EQ(s.Play(), kBuffer - kChunk);
    // 14 more chunks: the buffer is nearly full, which the remote rule allows.
    for (int n = 1; n < 15; ++n)
        ASSERT_TRUE(s.out.Write(kChunk, Chunk(n).data()));
    int periods = 0;
    while (s.out.PlayLaps() == 0 && periods < 30) {
        s.Period();
        ++periods;
    }
    EXPECT_EQ(s.out.PlayLaps(), 1);
    EXPECT_EQ(std::vector<BYTE>(s.played.begin(), s.played.begin() + kChunk), std::vector<BYTE>(kChunk, 0));
    s.played.clear();
    // The writer wraps ahead of the player: equal laps are accepted.
    s.PlayInto(2 * kChunk);
    ASSERT_TRUE(s.out.Write(kChunk, Chunk(15).data()));
    EXPECT_EQ(s.out.WriteLaps(), 1);
    s.PlayInto(8 * kChunk);
    EXPECT_FALSE(s.out.IsHalted());
    std::vector<BYTE> expected;
    for (int n = 0; n < 7; ++n) {
        const auto c = Chunk(n);
        expected.insert(expected.end(), c.begin(), c.end());
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s.played.begin()));
}

TEST(DirectSoundOut, RemoteHaltsOnceEveryThirtySecondsAndRestartsWithTheNextWrite)
{
    ManualSoundOut s(AudioTiming::Remote);
    ASSERT_TRUE(s.ok);
    for (int n = 0; n < 4; ++n)
        s.out.Write(kChunk, Chunk(n).data());
    s.PlayInto(kChunk);
    EXPECT_FALSE(s.out.IsHalted());

    s.clock.now += CDirectSoundOut::kRemoteResyncMs + 1;
    for (int i = 0; i < 20 && !s.out.IsHalted(); ++i)
        s.Period();
    EXPECT_TRUE(s.out.IsHalted());

    // The restart clears the buffer, starts at 0 behind a silent chunk, and
    // the moved mark lets it run.
    s.played.clear();
    ASSERT_TRUE(s.out.Write(kChunk, Chunk(7).data()));
    s.out.Write(kChunk, Chunk(8).data());
    EXPECT_EQ(s.Play(), kBuffer - kChunk);
    s.PlayInto(kChunk);
    EXPECT_FALSE(s.out.IsHalted());
    EXPECT_EQ(std::vector<BYTE>(s.played.begin(), s.played.begin() + kChunk), std::vector<BYTE>(kChunk, 0));
    EXPECT_TRUE(s.Contains(Chunk(7)));
}

TEST(DirectSoundOut, ResetSilencesAndRewindsWithoutTouchingTheLaps)
{
    ManualSoundOut s(AudioTiming::Remote);
    ASSERT_TRUE(s.ok);
    for (int n = 0; n < 3; ++n)
        s.out.Write(kChunk, Chunk(n).data());
    s.PlayInto(kChunk);
    const int laps = s.out.PlayLaps();
    ASSERT_TRUE(s.out.Reset());
    EXPECT_EQ(s.out.WriteOffset(), 0u);
    EXPECT_EQ(s.out.PlayLaps(), laps);  // until the stop reaches the position thread
    s.played.clear();
    for (int i = 0; i < 10; ++i)
        s.Period();
    EXPECT_EQ(s.played, std::vector<BYTE>(10 * kPeriod, 0));
}

// ---------------------------------------------------------------------------

namespace {

// The audio output with its sound output, both driven by the test.
struct ManualAudioOut {
    explicit ManualAudioOut(int audioBuf, AudioTiming timing = AudioTiming::Live)
        : thread(timing, audioBuf, MakeOptions(timing, clock))
    {
    }
    static CAudioOutThread::Options MakeOptions(AudioTiming timing, FakeAudioClock& clock)
    {
        CAudioOutThread::Options o;
        o.startThread = false;
        o.clock = &clock;
        o.soundOutput = std::make_unique<CDirectSoundOut>(timing, CDirectSoundOut::Options{false, false, &clock});
        return o;
    }
    void Queue(int count, int firstTag)
    {
        for (int i = 0; i < count; ++i) {
            BYTE block[kAudioBlockBytes];
            for (size_t j = 0; j < kAudioBlockBytes; ++j)
                block[j] = static_cast<BYTE>(firstTag + i + j);
            ASSERT_TRUE(thread.QueueBlock(0, block, sizeof block));
        }
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            thread.Step();
    }
    // The PCM the first write put at the start of the buffer (live, halted,
    // write offset 0).
    std::vector<SHORT> WrittenAt0(int samples)
    {
        std::vector<BYTE> bytes(samples * 2);
        CSoundBuffer* b = thread.SoundOutput()->Buffer();
        DWORD keep = 0;
        b->GetCurrentPosition(&keep, nullptr);
        b->SetCurrentPosition(0);
        b->Play();
        for (int off = 0; off < samples * 2; off += kPeriod) {
            BYTE p[kPeriod];
            b->Render(p, kPeriod);
            std::memcpy(&bytes[off], p, std::min<int>(kPeriod, samples * 2 - off));
        }
        std::vector<SHORT> s(samples);
        std::memcpy(s.data(), bytes.data(), bytes.size());
        return s;
    }
    FakeAudioClock clock;
    CAudioOutThread thread;
};

} // namespace

TEST(AudioOutThread, NothingIsWrittenBeforeAWholeWriteIsGathered)
{
    struct Case {
        int audioBuf;
        int blocks;
    };
    // The audio buffer page's range is 2-64; a hand-edited value is clamped.
    for (const Case c : {Case{2, 13}, Case{64, 261}, Case{0, 13}, Case{255, 261}, Case{5, 25}}) {
        SCOPED_TRACE(c.audioBuf);
        ManualAudioOut a(c.audioBuf);
        EXPECT_EQ(a.thread.BlocksPerWrite(), c.blocks);
        EXPECT_EQ(a.thread.SoundOutput()->ChunkBytes(), DWORD(c.blocks) * 640);
        a.Queue(c.blocks - 1, 0);
        a.Steps(c.blocks + 5);
        EXPECT_EQ(a.thread.WriteCount(), 0);
        EXPECT_EQ(a.thread.Pending(), 0);
        EXPECT_EQ(a.thread.SoundOutput()->WriteOffset(), 0u);
        a.Queue(1, c.blocks - 1);
        a.Steps(1);
        EXPECT_EQ(a.thread.WriteCount(), 1);
        EXPECT_EQ(a.clock.CountSleeps(100), 1);  // after the first write only
        EXPECT_EQ(a.thread.SoundOutput()->WriteOffset(), DWORD(c.blocks) * 640);
        // The blocks, expanded in order.
        const auto pcm = a.WrittenAt0(c.blocks * 320);
        for (int i = 0; i < c.blocks * 320; i += 97)
            ASSERT_EQ(pcm[i], MuLawToLinear(static_cast<BYTE>(i / 320 + i % 320))) << i;
        a.Queue(c.blocks, 0);
        a.Steps(c.blocks);
        EXPECT_EQ(a.thread.WriteCount(), 2);
        EXPECT_EQ(a.clock.CountSleeps(100), 1);
    }
}

TEST(AudioOutThread, IdlesOnPlaceholdersAndRefusesOddBlocks)
{
    ManualAudioOut a(2);
    a.Steps(5);
    EXPECT_EQ(a.thread.Pending(), 0);
    EXPECT_EQ(a.thread.Gathered(), 0);
    BYTE block[kAudioBlockBytes + 1] = {};
    EXPECT_FALSE(a.thread.QueueBlock(0, block, kAudioBlockBytes - 1));
    EXPECT_FALSE(a.thread.QueueBlock(0, block, kAudioBlockBytes + 1));
    EXPECT_FALSE(a.thread.QueueBlock(0, nullptr, kAudioBlockBytes));
    EXPECT_EQ(a.thread.Pending(), 0);
}

TEST(AudioOutThread, PauseDropsThePartialWriteAndResumeStartsAfresh)
{
    ManualAudioOut a(2);
    a.Queue(13, 0);
    a.Steps(13);
    ASSERT_EQ(a.thread.WriteCount(), 1);

    a.Queue(5, 50);
    a.Steps(5);
    EXPECT_EQ(a.thread.Gathered(), 5 * 320);
    a.thread.Pause();
    EXPECT_EQ(a.thread.WriteCount(), 0);
    a.Queue(2, 60);
    a.Steps(2);
    EXPECT_EQ(a.thread.Gathered(), 0);
    EXPECT_EQ(a.thread.Pending(), 0);

    a.thread.Resume();
    a.Queue(12, 100);
    a.Steps(12);
    EXPECT_EQ(a.thread.WriteCount(), 0);  // the five before the pause do not count
    a.Queue(1, 112);
    a.Steps(1);
    EXPECT_EQ(a.thread.WriteCount(), 1);
    EXPECT_EQ(a.clock.CountSleeps(100), 2);  // the first write after a pause sleeps again
}

TEST(AudioOutThread, AWriteCountAboveOneThousandFallsBackToOneHundred)
{
    ManualAudioOut a(2);
    for (int w = 0; w < 1001; ++w) {
        a.Queue(13, w);
        a.Steps(13);
    }
    EXPECT_EQ(a.thread.WriteCount(), 100);
    EXPECT_EQ(a.clock.CountSleeps(100), 1);  // the 100 ms sleep never comes back
}

TEST(AudioOutThread, WithoutADeviceBlocksAreStillConsumed)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        auto out = CreateAudioOutput(AudioTiming::Live, 2);
        auto* thread = static_cast<CAudioOutThread*>(out.get());
        EXPECT_EQ(thread->SoundOutput()->Buffer(), nullptr);
        BYTE block[kAudioBlockBytes] = {};
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(out->QueueBlock(3, block, sizeof block));
        for (int i = 0; i < rztest::kEventWaitMs / 10 && thread->Pending() > 0; ++i)
            Sleep(10);
        EXPECT_EQ(thread->Pending(), 0);
        out->Pause();
        out->Resume();
        out->Reset();
    }
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioOutThread, BlocksQueuedAtTeardownAreFreed)
{
    auto out = std::make_unique<CAudioOutThread>(AudioTiming::Remote, 2,
                                                 CAudioOutThread::Options{false, nullptr,
                                                     std::make_unique<CDirectSoundOut>(
                                                         AudioTiming::Remote, CDirectSoundOut::Options{false, false, nullptr})});
    BYTE block[kAudioBlockBytes] = {};
    for (int i = 0; i < 7; ++i)
        out->QueueBlock(0, block, sizeof block);
    out->DestroyWindow();
    EXPECT_EQ(out->Pending(), 0);
    EXPECT_FALSE(out->QueueBlock(0, block, sizeof block));
}
