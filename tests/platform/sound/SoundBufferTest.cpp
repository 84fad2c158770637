/*
 * Tests the sound buffer that a device clock drains one period at a time, and the SDL output and
 * capture devices that drive it. The buffer tests write a pattern and then call Render as a device
 * would. They check the play and write cursors, the silence given when stopped or past the end,
 * and which notification events each period signals. The device tests steer SDL through
 * SDL_AUDIODRIVER, first to a driver that does not exist and then to the silent dummy driver, and
 * put the variable back afterwards.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundDevice.h"
#include "tests/support/Waits.h"

namespace {

// Render is given exactly one period in every buffer test, so each cursor expectation is a
// multiple of it; a four-period buffer holds 2048 bytes.
constexpr DWORD kPeriod = kSoundPeriodBytes;  // 512

// Auto-reset events (second argument FALSE), so each check through Signalled sees only what
// happened since the previous check of that event.
struct Events {
    HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~Events()
    {
        CloseHandle(a);
        CloseHandle(b);
        CloseHandle(stop);
    }
};

// Polls with a zero time-out; on these auto-reset events a true result also clears the event, so
// two calls on one signal give true, then false.
bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

// The i >> 8 term shifts the sequence every 256 bytes, so data copied from the wrong offset fails
// the comparison: with seed 3, byte 0 is 3 and byte 256 is (3 + 1792 + 1) mod 256 = 4.
std::vector<BYTE> Pattern(DWORD bytes, BYTE seed)
{
    std::vector<BYTE> v(bytes);
    for (DWORD i = 0; i < bytes; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7 + (i >> 8));
    return v;
}

} // namespace

// The device clock moves the cursors one period at a time; a position is
// passed once its period has been played, i.e. at the next period.
TEST(SoundBuffer, PeriodsMoveTheCursorsAndPassPositionsAfterTheyPlay)
{
    Events ev;
    CSoundBuffer buf(4 * kPeriod);
    // ev.a lies inside the second period (offset 522), ev.b on the last byte of the third (1535);
    // a position fires only once the whole period holding it has been rendered.
    const DSBPOSITIONNOTIFY pos[] = {{kPeriod + 10, ev.a}, {3 * kPeriod - 1, ev.b}, {DSBPN_OFFSETSTOP, ev.stop}};
    ASSERT_TRUE(buf.SetNotificationPositions(3, pos));
    const auto data = Pattern(4 * kPeriod, 3);
    ASSERT_TRUE(buf.Write(0, data.data(), 4 * kPeriod));

    std::vector<BYTE> out(kPeriod);
    buf.Render(out.data(), kPeriod);  // stopped: silence, cursors stay
    EXPECT_EQ(out, std::vector<BYTE>(kPeriod, 0));
    // Seeded with 1 so the checks prove GetCurrentPosition wrote the zeros rather than leaving the
    // variables alone.
    DWORD play = 1, write = 1;
    buf.GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    // Starting at the second period: after one Render of bytes 512..1023, play is 512, the start
    // of the period being played, and write is 1024, one period ahead.
    ASSERT_TRUE(buf.SetCurrentPosition(kPeriod));
    ASSERT_TRUE(buf.Play());
    buf.Render(out.data(), kPeriod);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + kPeriod));
    buf.GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, kPeriod);
    EXPECT_EQ(write, 2 * kPeriod);
    EXPECT_FALSE(Signalled(ev.a));  // being played, not yet passed

    buf.Render(out.data(), kPeriod);
    // This Render completes the period holding 522, so ev.a fires; 1535 lies in the period now
    // playing, so ev.b waits.
    EXPECT_TRUE(Signalled(ev.a));
    EXPECT_FALSE(Signalled(ev.b));

    // The last period: the buffer ends with it, passes its positions, stops
    // with both cursors at the end and signals the stop event.
    buf.Render(out.data(), kPeriod);
    EXPECT_TRUE(Signalled(ev.b));
    EXPECT_TRUE(Signalled(ev.stop));
    EXPECT_FALSE(buf.IsPlaying());
    buf.GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4 * kPeriod);
    EXPECT_EQ(write, 4 * kPeriod);
    // out still holds the last period rendered, bytes 1536..2047.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 3 * kPeriod));

    // Stopped at the end, further Renders give silence and move nothing.
    buf.Render(out.data(), kPeriod);
    EXPECT_EQ(out, std::vector<BYTE>(kPeriod, 0));
}

TEST(SoundBuffer, AShortLastPeriodIsFilledWithSilence)
{
    Events ev;
    // 612 bytes: the second Render finds only 100 bytes left, pads the rest of the period with
    // zeros and ends the buffer.
    CSoundBuffer buf(kPeriod + 100);
    const DSBPOSITIONNOTIFY pos[] = {{DSBPN_OFFSETSTOP, ev.stop}};
    ASSERT_TRUE(buf.SetNotificationPositions(1, pos));
    const auto data = Pattern(kPeriod + 100, 9);
    buf.Write(0, data.data(), kPeriod + 100);
    buf.Play();
    std::vector<BYTE> out(kPeriod);
    buf.Render(out.data(), kPeriod);
    EXPECT_FALSE(Signalled(ev.stop));
    buf.Render(out.data(), kPeriod);
    EXPECT_TRUE(Signalled(ev.stop));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin() + kPeriod));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 100, out.end()), std::vector<BYTE>(kPeriod - 100, 0));
}

TEST(SoundBuffer, StopSignalsAndBadArgumentsAreRefused)
{
    Events ev;
    CSoundBuffer buf(2 * kPeriod);
    // Offset 1024 equals the buffer size and is refused, as is an entry with no event handle.
    const DSBPOSITIONNOTIFY outside[] = {{2 * kPeriod, ev.a}};
    const DSBPOSITIONNOTIFY noEvent[] = {{0, nullptr}};
    EXPECT_FALSE(buf.SetNotificationPositions(1, outside));
    EXPECT_FALSE(buf.SetNotificationPositions(1, noEvent));
    const DSBPOSITIONNOTIFY stopOnly[] = {{DSBPN_OFFSETSTOP, ev.stop}};
    ASSERT_TRUE(buf.SetNotificationPositions(1, stopOnly));

    BYTE b[16] = {};
    // 1016 + 16 runs 8 bytes past the end.
    EXPECT_FALSE(buf.Write(2 * kPeriod - 8, b, 16));
    // 0xFFFFFFF0 + 0x20 wraps a 32-bit DWORD to 0x10, which is in range, so this case only fails
    // if the bounds check is not fooled by the wrapped sum.
    EXPECT_FALSE(buf.Write(0xFFFFFFF0u, b, 0x20));
    // Ending exactly at the buffer's end, 1008 + 16 = 1024, is allowed.
    EXPECT_TRUE(buf.Write(2 * kPeriod - 16, b, 16));
    EXPECT_FALSE(buf.SetCurrentPosition(2 * kPeriod));

    buf.Play();
    // Stop signals the stop event whether or not the buffer was playing.
    EXPECT_TRUE(buf.Stop());
    EXPECT_TRUE(Signalled(ev.stop));
    EXPECT_TRUE(buf.Stop());  // a stopped buffer signals again
    EXPECT_TRUE(Signalled(ev.stop));
}

TEST(SoundDevice, AnUnknownDriverMeansNoDeviceAndNoCrash)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, because the pointer getenv returned may not stay valid once the
    // environment changes.
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CSoundBuffer buf(4 * kPeriod);
    CSoundOutputDevice out;
    // Close on a device that never opened must not crash.
    EXPECT_FALSE(out.Open(&buf));
    EXPECT_FALSE(out.IsOpen());
    out.Close();
    struct NullSink : ISoundCaptureSink {
        void OnCaptured(const BYTE*, DWORD) override {}
    } sink;
    CSoundCaptureDevice in;
    EXPECT_FALSE(in.Open(&sink));
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

namespace {

// Both device kinds on SDL's silent driver: each opens once, its callback
// runs, Close stops it, and it opens again, so the shared open and close
// keep the sound system's use count straight.
TEST(SoundDevice, OutputAndCaptureOpenRunCloseAndReopen)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct CountingSource : ISoundSource {
        std::atomic<int> calls{0};
        // Writes silence so the device gets defined data; both counters are atomic because SDL
        // calls them from its own audio thread.
        void Render(BYTE* out, DWORD bytes) override
        {
            std::memset(out, 0, bytes);
            ++calls;
        }
    } source;
    struct CountingSink : ISoundCaptureSink {
        std::atomic<int> calls{0};
        void OnCaptured(const BYTE*, DWORD) override { ++calls; }
    } sink;
    // Polls every 5 ms, up to the shared event-wait limit, until the count is non-zero.
    auto waitFor = [](const std::atomic<int>& n) {
        for (int i = 0; i < rztest::kEventWaitMs / 5 && n.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return n.load() > 0;
    };
    // Two rounds: the second round's Opens only succeed if the first round's Closes fully released
    // the sound system.
    for (int round = 0; round < 2; ++round) {
        CSoundOutputDevice out;
        CSoundCaptureDevice in;
        ASSERT_TRUE(out.Open(&source)) << "round " << round;
        EXPECT_FALSE(out.Open(&source)) << "already open";
        ASSERT_TRUE(in.Open(&sink)) << "round " << round;
        EXPECT_FALSE(in.Open(&sink)) << "already open";
        EXPECT_TRUE(waitFor(source.calls));
        EXPECT_TRUE(waitFor(sink.calls));
        out.Close();
        in.Close();
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(in.IsOpen());
        const int rendered = source.calls.load();
        const int captured = sink.calls.load();
        // The devices are closed, so no later event can come: the pause only
        // gives a callback left running the chance to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(source.calls.load(), rendered) << "no callback after Close";
        EXPECT_EQ(sink.calls.load(), captured) << "no callback after Close";
        // Reset so the second round must earn its own callbacks.
        source.calls = 0;
        sink.calls = 0;
    }
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
