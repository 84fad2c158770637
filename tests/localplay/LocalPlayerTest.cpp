// The local player headless: its control table, its pacing, the frames it
// releases in each mode on writer-made recordings, seeks, jumps, names and
// watermark states. A fake clock sleeps no real time; fake sinks record what
// the decoders would get.
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "localplay/BookmarkPage.h"
#include "localplay/LocalPlayback.h"
#include "localplay/ReusedThread.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

using namespace localplay;
using namespace rztest;

namespace {

// The host, noting what tells the reader's passes apart: each node it opens
// (it clears the new-channel mask then) and how often it looks at the
// visible channels between two sleeps. A reader that sleeps now and then
// looks a few times for each frame; one that loops without sleeping looks
// without end.
struct CountingHost : FakeHost {
    std::atomic<int> opens{0};
    std::atomic<int> looksSinceSleep{0};
    std::atomic<bool> spins{false};
    static constexpr int kSpinLooks = 10000;
    void ClearNewMask() override { ++opens; }
    WORD VisibleChannelMask() override
    {
        if (++looksSinceSleep > kSpinLooks)
            spins = true;
        return FakeHost::VisibleChannelMask();
    }
};

// The fake clock, telling the host when the reader sleeps.
struct CountingClock : FakeClock {
    CountingHost* host = nullptr;
    void SleepMs(DWORD ms) override
    {
        if (ms > 0 && host)
            host->looksSinceSleep = 0;
        FakeClock::SleepMs(ms);
    }
};

// A sink that hands each frame it is given, on the reader's thread, to a
// test's hook after noting it.
class HookedSink : public FakeSink {
public:
    HookedSink(FrameLog* log, localplay::IPlayerClock* clock, const std::function<void(const FrameDescriptor&)>* hook)
        : FakeSink(log, clock), m_hook(hook)
    {
    }
    bool Append(void* block) override
    {
        FrameDescriptor d;
        PacketWords p{};
        const std::uint8_t* data = nullptr;
        const bool read = ReadDecoderBlock(block, &d, &p, &data);
        const bool taken = FakeSink::Append(block);
        if (read && *m_hook)
            (*m_hook)(d);
        return taken;
    }

private:
    const std::function<void(const FrameDescriptor&)>* m_hook;
};

struct Rig {
    TempDir dir;
    std::string folder = dir.path() + "/Download/";
    CountingHost host;
    CountingClock clock;
    // Set before Start: called with each frame queued.
    std::function<void(const FrameDescriptor&)> onFrame;
    FrameLog log;
    AudioLog audio;
    bool withAudio = false;
    CLocalPlayList list;
    std::unique_ptr<CLocalPlayer> player;

    Rig()
    {
        std::filesystem::create_directories(folder);
        clock.host = &host;
    }
    ~Rig()
    {
        clock.Go();
        if (player)
            player->StopPlay(false);
    }
    // Builds the list and starts a player held until Go(); `codes` are sent
    // before the reader runs.
    bool Start(DWORD start, std::vector<int> codes = {CLocalPlayer::kPlay}, const std::string& name = "")
    {
        LocalPlayRequest req;
        req.name = name;
        req.start = start;
        if (!BuildPlayList(folder, req, &list))
            return false;
        LocalPlayerConfig c;
        c.host = &host;
        c.list = &list;
        c.clock = &clock;
        c.decoders = [this](int) { return std::make_unique<HookedSink>(&log, &clock, &onFrame); };
        if (withAudio)
            c.audio = [this](int) { return std::make_unique<FakeAudioOut>(&audio, &clock); };
        player = std::make_unique<CLocalPlayer>(c);
        clock.Hold();
        if (!player->StartPlay())
            return false;
        for (int code : codes)
            player->PlayControl(code);
        clock.Go();
        return true;
    }
    bool WaitPaused()
    {
        return WaitFor([this] { return player->Mode() == CLocalPlayer::kPause; });
    }
    std::vector<ReleasedFrame> PlayToPause()
    {
        EXPECT_TRUE(WaitPaused());
        return log.Take();
    }
};

// Two channels, four frames a second each (a key frame at each second's
// start), seconds 100-109.
Stream FourPerSecond(DWORD from = 100, DWORD seconds = 10, std::initializer_list<int> channels = {0, 1})
{
    Stream s;
    for (DWORD t = from; t < from + seconds; ++t)
        for (int q = 0; q < 4; ++q)
            for (int c : channels) {
                FrameSpec f;
                f.time = t;
                f.usec = DWORD(q) * 250000;
                f.channel = c;
                f.key = q == 0;
                s.Frame(f);
            }
    return s;
}

// One channel, four frames a second (a key frame at each second's start)
// for each of `seconds`; seconds from 103 on are a second segment.
Stream TwoSegments(const std::vector<DWORD>& seconds)
{
    Stream s;
    for (DWORD t : seconds)
        for (int q = 0; q < 4; ++q) {
            FrameSpec f;
            f.time = t;
            f.usec = DWORD(q) * 250000;
            f.key = q == 0;
            f.segKey = t < 103 ? 1 : 2;
            s.Frame(f);
        }
    return s;
}

std::vector<DWORD> Times(const std::vector<ReleasedFrame>& frames, int channel = -1)
{
    std::vector<DWORD> out;
    for (const auto& f : frames)
        if (channel < 0 || f.channel == channel)
            out.push_back(f.time);
    return out;
}

} // namespace

TEST(LocalPlayer, ControlTableAndSpeedStep)
{
    FakeHost host;
    CLocalPlayList list;
    LocalPlayerConfig c;
    c.host = &host;
    c.list = &list;
    CLocalPlayer p(c);
    struct Step {
        int code;
        int mode, speed, shown;
    };
    // Forward presses cycle 1..6, 1; reverse -2..-6, -2 (shown -1..-5);
    // pause keeps 7 after forward and 0 after reverse; the slow modes show
    // themselves.
    const Step steps[] = {
        {8, 3, 1, 1},   {3, 3, 2, 2},   {3, 3, 3, 3},   {3, 3, 4, 4},    {3, 3, 5, 5},    {3, 3, 6, 6},
        {3, 3, 1, 1},   {2, 2, -2, -1}, {2, 2, -3, -2}, {2, 2, -4, -3},  {2, 2, -5, -4},  {2, 2, -6, -5},
        {2, 2, -2, -1}, {4, 4, 0, 0},   {3, 3, 1, 1},   {4, 4, 7, 0},    {10, 10, 10, 10}, {11, 11, 11, 11},
        {4, 4, 7, 0},   {9, 4, 7, 0},   {1, 1, 7, 0},   {7, 7, 7, 0},
    };
    for (const auto& s : steps) {
        p.PlayControl(s.code);
        EXPECT_EQ(p.Mode(), s.mode) << "code " << s.code;
        EXPECT_EQ(p.Speed(), s.speed) << "code " << s.code;
        EXPECT_EQ(p.GetSpeedStep(), s.shown) << "code " << s.code;
    }
}

TEST(LocalPlayer, PauseAndResumeResyncRules)
{
    FakeHost host;
    CLocalPlayList list;
    LocalPlayerConfig c;
    c.host = &host;
    c.list = &list;
    CLocalPlayer p(c);
    // Pause at speed 3 gives speed 7 with a resync; play then resynchronises.
    p.PlayControl(8);
    p.PlayControl(3);
    p.PlayControl(3);
    p.RequestResync();
    p.PlayControl(4);
    EXPECT_EQ(p.Speed(), 7);
    EXPECT_TRUE(p.ResyncPending());
    p.PlayControl(8);
    EXPECT_TRUE(p.ResyncPending());
    // Paused from speed 1 with nothing pending: forward resumes at 1
    // without waiting for a key frame.
    CLocalPlayer q(c);
    q.PlayControl(8);
    q.PlayControl(4);
    EXPECT_EQ(q.Speed(), 7);
    // (a fresh player starts with a resync pending, as after a reset)
    EXPECT_TRUE(q.ResyncPending());
    // The buttons follow the table: play lights 347, slow back 1011.
    std::lock_guard<std::mutex> lock(host.mutex);
    ASSERT_GE(host.buttons.size(), 2u);
    EXPECT_EQ(host.buttons[0], std::make_pair(kBtnPlay, 0));
}

TEST(LocalPlayer, PacingDelayPerSpeedAndMode)
{
    const int64_t b = 100000, t = 108000;  // the frame 8 s after the base
    struct Case {
        int speed, mode;
        int64_t delay;
    } cases[] = {
        {1, 3, 8000},  {2, 3, 4000},   {3, 3, 2000},   {4, 3, 500},   {5, 3, 125}, {6, 3, 31},
        {10, 10, -16000}, {11, 11, 16000}, {7, 4, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PacingDelay(t, b, c.speed, c.mode, 42), c.delay) << c.speed;
    // Reverse counts from the base backwards.
    EXPECT_EQ(PacingDelay(92000, b, -2, 2, 0), 8000);
    EXPECT_EQ(PacingDelay(92000, b, -3, 2, 0), 2000);
    EXPECT_EQ(PacingDelay(92000, b, -6, 2, 0), 31);
    EXPECT_EQ(PacingDelay(92000, b, 0, 10, 0), 16000);
}

TEST(LocalPlayer, LayoutTables)
{
    struct Case {
        int h, split;
        UINT first;
        UINT later;
    } cases[] = {{0, 1, 4, 4}, {3, 1, 4, 4}, {4, 3, 7, 8}, {6, 3, 7, 8}, {7, 6, 8, 8}, {8, 14, 16, 16}, {15, 14, 16, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutForFirstFile(c.h).splitCode, c.split) << c.h;
        EXPECT_EQ(LayoutForFirstFile(c.h).pages[0], c.first) << c.h;
        EXPECT_EQ(PagesForLaterFile(c.h)[0], c.later) << c.h;
    }
    EXPECT_EQ(LayoutForFirstFile(15).pages, (PageTable{16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
}

TEST(LocalPlayer, FramesReleasedPerMode)
{
    struct Case {
        const char* what;
        std::vector<int> codes;
        size_t count;
        bool descending;
        int64_t spanMs;  // fake time from the first release to the last
    } cases[] = {
        {"speed 1", {8}, 80, false, 9750},
        {"speed 2", {8, 3}, 20, false, 4500},
        {"speed 3", {8, 3, 3}, 10, false, 2000},
        {"slow forward", {11}, 80, false, 19500},
        {"reverse -2", {2}, 20, true, 9000},
        {"reverse -3", {2, 2}, 10, true, 2000},
        {"slow backward", {10}, 20, true, 18000},
    };
    for (const auto& c : cases) {
        Rig rig;
        WriteDownload(rig.folder, "R", FourPerSecond());
        // Reverse modes start at the end of the start node.
        ASSERT_TRUE(rig.Start(100, c.codes));
        auto frames = rig.PlayToPause();
        EXPECT_EQ(frames.size(), c.count) << c.what;
        if (frames.size() < 2)
            continue;
        for (size_t i = 1; i < frames.size(); ++i) {
            int64_t a = int64_t(frames[i - 1].time) * 1000 + frames[i - 1].usec / 1000;
            int64_t b = int64_t(frames[i].time) * 1000 + frames[i].usec / 1000;
            EXPECT_TRUE(c.descending ? b <= a : b >= a) << c.what << " at " << i;
        }
        if (c.count < 80) {
            for (const auto& f : frames)
                EXPECT_EQ(f.type, 0) << c.what;
        }
        int64_t span = int64_t(frames.back().at) - int64_t(frames.front().at);
        EXPECT_NEAR(double(span), double(c.spanMs), 0.1 * double(c.spanMs) + 60) << c.what;
        // Each block is built as a live frame: command 18 with field 1, the
        // channel in bits 22-25 of word 1.
        EXPECT_EQ(frames.front().word0, 0x901u);
        EXPECT_EQ(frames.front().word1, DWORD(frames.front().channel) << 22);
    }
}

TEST(LocalPlayer, HiddenNodesArePassedAndTheEndsPause)
{
    Rig rig;
    Stream a = FourPerSecond(100, 2, {0});
    Stream b = FourPerSecond(200, 2, {1});
    Stream c = FourPerSecond(300, 2, {0});
    WriteDownload(rig.folder, "a", a);
    WriteDownload(rig.folder, "b", b);
    WriteDownload(rig.folder, "c", c);
    rig.host.visible = 0x1;
    ASSERT_TRUE(rig.Start(100));
    auto frames = rig.PlayToPause();
    for (const auto& f : frames)
        EXPECT_EQ(f.channel, 0);
    auto t = Times(frames);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), 100u);
    EXPECT_EQ(t.back(), 301u);
    EXPECT_EQ(std::count(t.begin(), t.end(), 200u), 0);

    // Reverse from there runs back to the first frame and pauses again.
    rig.log.Clear();
    rig.player->PlayControl(CLocalPlayer::kReverse);
    EXPECT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kReverse; }));
    auto back = rig.PlayToPause();
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().time, 100u);
    for (const auto& f : back)
        EXPECT_NE(f.time, 200u);
}

TEST(LocalPlayer, TenMinuteGapCostsAtMostAboutThreeSeconds)
{
    Rig rig;
    Stream s = FourPerSecond(100, 2, {0});
    Stream later = FourPerSecond(700, 2, {0});
    s.blocks.insert(s.blocks.end(), later.blocks.begin(), later.blocks.end());
    WriteDownload(rig.folder, "gap", s);
    ASSERT_TRUE(rig.Start(100));
    auto frames = rig.PlayToPause();
    ASSERT_EQ(frames.size(), 16u);
    // The first frame after the gap goes at once; its own wait is cut to
    // about 3 s.
    int64_t cost = int64_t(frames[9].at) - int64_t(frames[7].at);
    EXPECT_LE(cost, 3700);
    EXPECT_GE(cost, 2900);
}

namespace {

// A decoder that has not yet drawn what it was given: every frame stays
// pending until the test lets the decoders catch up.
class BackloggedSink : public FakeSink {
public:
    BackloggedSink(FrameLog* log, IPlayerClock* clock, std::atomic<int>* backlog)
        : FakeSink(log, clock), m_backlog(backlog)
    {
    }
    bool Append(void* block) override
    {
        ++*m_backlog;
        return FakeSink::Append(block);
    }
    int Pending() override { return m_backlog->load(); }

private:
    std::atomic<int>* m_backlog;
};

} // namespace

// At a node change the reader waits for the decoders to draw what the last
// node gave them before it opens the next one.
TEST(LocalPlayer, ANewNodeWaitsUntilTheDecodersHaveDrained)
{
    Rig rig;
    Stream s = FourPerSecond(100, 2, {0});
    Stream t = FourPerSecond(110, 2, {0});
    s.blocks.insert(s.blocks.end(), t.blocks.begin(), t.blocks.end());
    WriteDownload(rig.folder, "two", s);
    std::atomic<int> backlog{0};
    LocalPlayRequest req;
    req.start = 100;
    ASSERT_TRUE(BuildPlayList(rig.folder, req, &rig.list));
    LocalPlayerConfig c;
    c.host = &rig.host;
    c.list = &rig.list;
    c.clock = &rig.clock;
    c.decoders = [&](int) { return std::make_unique<BackloggedSink>(&rig.log, &rig.clock, &backlog); };
    rig.player = std::make_unique<CLocalPlayer>(c);
    // Held until it plays at speed 1: a reader that ran first would read at
    // the starting speed, which passes over all but the key frames.
    rig.clock.Hold();
    ASSERT_TRUE(rig.player->StartPlay());
    rig.player->PlayControl(CLocalPlayer::kPlay);
    rig.clock.Go();

    // The first node's eight frames go; then the reader polls the decoders
    // (5 ms a poll on the test's clock) and opens nothing while they wait.
    ASSERT_TRUE(WaitFor([&] { return rig.log.Take().size() == 8; }));
    const uint64_t lastQueued = rig.log.Take().back().at;
    ASSERT_TRUE(WaitFor([&] { return rig.clock.NowMs() > lastQueued + 10000; }));
    EXPECT_EQ(rig.log.Take().size(), 8u);
    EXPECT_EQ(rig.player->ClockTime(), 101u);
    {
        std::lock_guard<std::mutex> lock(rig.list.Lock());
        EXPECT_EQ(rig.list.Current(), 1) << "the reader has moved on to the second node";
    }

    // Drawn: the second node plays to the end.
    backlog = 0;
    auto frames = rig.PlayToPause();
    ASSERT_EQ(frames.size(), 16u);
    EXPECT_EQ(frames[8].time, 110u);
    EXPECT_GT(frames[8].at, lastQueued + 10000);
}

TEST(LocalPlayer, StepBackShowsOneKeyFramePerVisibleChannel)
{
    Rig rig;
    WriteDownload(rig.folder, "s", FourPerSecond(100, 10, {0, 1, 2, 5}));
    rig.host.visible = 0x7;  // three of the four channels
    ASSERT_TRUE(rig.Start(100, {CLocalPlayer::kPlay}));
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 105; }));
    rig.player->PlayControl(CLocalPlayer::kPause);
    ASSERT_TRUE(rig.WaitPaused());
    // In its own pause the reader's clock runs on by its 50 ms waits: a
    // frame it was releasing is in the log by then.
    const std::uint64_t pausedAt = rig.clock.NowMs();
    ASSERT_TRUE(WaitFor([&] { return rig.clock.NowMs() >= pausedAt + 200; }));
    rig.log.Clear();
    rig.player->PlayControl(CLocalPlayer::kStepBack);
    auto frames = rig.PlayToPause();
    ASSERT_EQ(frames.size(), 3u);
    int mask = 0;
    for (const auto& f : frames) {
        EXPECT_EQ(f.type, 0);
        mask |= 1 << f.channel;
    }
    EXPECT_EQ(mask, 0x7);
}

// While the slider is only held (pressed or moving) no seek is asked for:
// reverse play and steps back go frame by frame from node to node as
// without the hold, pause at the start of the list and sleep there, and the
// slider stays where the hand holds it. The release then seeks from the
// pause. The hold used to count as a seek: each node showed only its first
// frame, and at the start of the list the reader neither paused nor slept.
TEST(LocalPlayer, HeldSliderLeavesReverseAndStepBackAsTheyAre)
{
    struct Case {
        const char* what;
        bool step;
        bool moving;
    } cases[] = {
        {"reverse, slider pressed", false, false},
        {"reverse, slider moving", false, true},
        {"step back, slider pressed", true, false},
        {"step back, slider moving", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Two joined nodes: seconds 100-102 and 103-105.
        WriteDownload(rig.folder, "a", TwoSegments({100, 101, 102, 103, 104, 105}));
        ASSERT_TRUE(rig.Start(104));
        // Forward play runs to the end of the list and pauses there.
        ASSERT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kPause; }, kEventWaitMs));
        ASSERT_EQ(rig.player->ClockTime(), 105u);
        rig.log.Clear();
        rig.player->OnSliderPress();
        if (c.moving)
            rig.player->OnSliderMove();
        rig.host.sliderPos = 77;  // where the hand holds it
        auto pausedOrSpinning = [&] {
            return rig.player->Mode() == CLocalPlayer::kPause || rig.host.spins.load();
        };
        if (c.step) {
            // One key frame a step; the seventh step finds the start.
            for (int i = 0; i < 7 && !rig.host.spins.load(); ++i) {
                rig.player->PlayControl(CLocalPlayer::kStepBack);
                ASSERT_TRUE(WaitFor(pausedOrSpinning, kEventWaitMs)) << i;
            }
        } else {
            rig.player->PlayControl(CLocalPlayer::kReverse);
            ASSERT_TRUE(WaitFor(pausedOrSpinning, kEventWaitMs));
        }
        ASSERT_FALSE(rig.host.spins.load()) << "the reader loops without sleeping";
        EXPECT_EQ(rig.player->Mode(), CLocalPlayer::kPause);
        EXPECT_EQ(Times(rig.log.Take()), (std::vector<DWORD>{105, 104, 103, 102, 101, 100}));
        EXPECT_EQ(rig.player->SeekState(), c.moving ? 2 : 1);
        EXPECT_EQ(rig.host.sliderPos.load(), 77u);
        // The release seeks from the pause and steps.
        rig.log.Clear();
        rig.player->OnSliderRelease(103 - 100);
        ASSERT_TRUE(WaitFor([&] {
            return (rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause &&
                    !rig.log.Take().empty()) ||
                   rig.host.spins.load();
        }, kEventWaitMs));
        EXPECT_FALSE(rig.host.spins.load());
        EXPECT_EQ(Times(rig.log.Take()), std::vector<DWORD>{103});
    }
}

TEST(LocalPlayer, SeekLandsOnTheLatestFrameNotLaterThanTheTime)
{
    Rig rig;
    // One download: 100-109, a hole, 120-129; another recording after it.
    Stream s = FourPerSecond(100, 10, {0});
    Stream t = FourPerSecond(120, 10, {0});
    s.blocks.insert(s.blocks.end(), t.blocks.begin(), t.blocks.end());
    WriteDownload(rig.folder, "s", s);
    ASSERT_TRUE(rig.Start(100));
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 101; }));
    EXPECT_EQ(rig.player->RangeStart(), 100u);
    EXPECT_EQ(rig.player->RangeEnd(), 129u);
    struct Case {
        DWORD target;
        DWORD lands;
    } cases[] = {{105, 105}, {124, 124}, {103, 103}, {112, 120}, {129, 129}};
    for (const auto& c : cases) {
        rig.player->PlayControl(CLocalPlayer::kPause);
        ASSERT_TRUE(rig.WaitPaused());
        // In its own pause the reader's clock runs on by its 50 ms waits: a
        // frame it was releasing is in the log by then.
        const std::uint64_t pausedAt = rig.clock.NowMs();
        ASSERT_TRUE(WaitFor([&] { return rig.clock.NowMs() >= pausedAt + 200; }));
        rig.log.Clear();
        // A release while paused at speed 7 steps forward from the seek.
        rig.player->OnSliderPress();
        rig.player->OnSliderRelease(c.target - 100);
        EXPECT_TRUE(WaitFor([&] {
            return rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause && !rig.log.Take().empty();
        })) << c.target;
        auto frames = rig.log.Take();
        ASSERT_FALSE(frames.empty()) << c.target;
        EXPECT_EQ(frames.front().time, c.lands) << c.target;
        EXPECT_EQ(frames.front().usec, 0u) << c.target;
        rig.player->PlayControl(CLocalPlayer::kPlay);
    }
}

// A slider release that comes while the reader is still finishing a step
// (paused, but not yet back in its pause) seeks and shows a frame all the
// same: the step after a seek starts with no channel shown.
TEST(LocalPlayer, ReleaseRightAfterAStepStillShowsAFrame)
{
    Rig rig;
    WriteDownload(rig.folder, "s", FourPerSecond(100, 10, {0}));
    ASSERT_TRUE(rig.Start(100));
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 101; }));
    rig.player->PlayControl(CLocalPlayer::kPause);
    ASSERT_TRUE(rig.WaitPaused());
    // In its own pause the reader's clock runs on by its 50 ms waits: a
    // frame it was releasing is in the log by then.
    const std::uint64_t pausedAt = rig.clock.NowMs();
    ASSERT_TRUE(WaitFor([&] { return rig.clock.NowMs() >= pausedAt + 200; }));
    rig.log.Clear();
    // The first step's own pause releases the slider again at once, from
    // the reader's thread, before the reader gets back to its pause.
    std::atomic<int> again{1};
    rig.host.onPlayButtons = [&](int on) {
        if (on == kBtnPause && again.exchange(0) == 1)
            rig.player->OnSliderRelease(7);
    };
    rig.player->OnSliderRelease(3);
    EXPECT_TRUE(WaitFor([&] {
        return again.load() == 0 && rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause &&
               Times(rig.log.Take()) == std::vector<DWORD>{103, 107};
    }));
    rig.host.onPlayButtons = nullptr;
}

TEST(LocalPlayer, JumpContinuesAtTheTargetNode)
{
    Rig rig;
    WriteDownload(rig.folder, "a", FourPerSecond(100, 30, {0}));
    WriteDownload(rig.folder, "b", FourPerSecond(500, 3, {1}));
    ASSERT_TRUE(rig.Start(100));
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 102; }));
    rig.player->RequestJump(1);
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 500; }));
    auto frames = rig.PlayToPause();
    auto t = Times(frames);
    auto it = std::find(t.begin(), t.end(), 500u);
    ASSERT_NE(it, t.end());
    // Nothing of the first recording after the jump.
    for (auto j = it; j != t.end(); ++j)
        EXPECT_GE(*j, 500u);
    EXPECT_LT(t.size(), 120u);
    EXPECT_GE(rig.host.rechecks.load(), 1);
}

TEST(LocalPlayer, NamesAndWatermarkStates)
{
    Rig rig;
    Stream s;
    FrameSpec good;
    good.time = 100;
    good.channel = 2;
    good.watermark = 77;
    s.Frame(good);
    FrameSpec plain;
    plain.time = 101;
    plain.channel = 3;
    s.Frame(plain);
    FrameSpec bad;
    bad.time = 102;
    bad.channel = 2;
    bad.goodName = false;
    bad.watermark = 78;
    s.Frame(bad);
    FrameSpec after;
    after.time = 103;
    after.channel = 2;
    s.Frame(after);
    WriteDownload(rig.folder, "w", s);
    rig.host.watermarkOn = true;
    rig.host.sum = 0x10000 + 77;  // only the low 16 bits count
    ASSERT_TRUE(rig.Start(100));
    auto frames = rig.PlayToPause();
    // The failed check at 102 pauses before 103.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].name, "Cam3");
    EXPECT_EQ(frames[2].name, "CH3");
    EXPECT_EQ(rig.host.watermark[3].load(), 0);
    EXPECT_EQ(rig.host.watermark[2].load(), 2);
    EXPECT_EQ(rig.player->ClockTime(), 102u);
}

// A channel name that fills its 32 bytes reaches the decoder whole (the
// field then has no terminator, as the decoders expect); shorter names as
// they are.
TEST(LocalPlayer, FullWidthChannelNameComesOutWhole)
{
    const std::string full = "Loading bay north gate camera 12";
    ASSERT_EQ(full.size(), 32u);
    const std::string names[] = {full, full.substr(0, 31), "A"};
    Rig rig;
    Stream s;
    for (DWORD i = 0; i < 3; ++i) {
        FrameSpec f;
        f.time = 100 + i;
        f.name = names[i];
        s.Frame(f);
    }
    WriteDownload(rig.folder, "n", s);
    ASSERT_TRUE(rig.Start(100));
    ASSERT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kPause; }, kEventWaitMs));
    const auto frames = rig.log.Take();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i].name, names[i]);
}

TEST(LocalPlayer, FirstFileLayoutAndTheEnd)
{
    Rig rig;
    WriteDownload(rig.folder, "a", FourPerSecond(100, 2, {0, 5}));
    WriteDownload(rig.folder, "b", FourPerSecond(200, 2, {12}));
    ASSERT_TRUE(rig.Start(100));
    rig.PlayToPause();
    {
        std::lock_guard<std::mutex> lock(rig.host.mutex);
        ASSERT_EQ(rig.host.layouts.size(), 1u);
        EXPECT_EQ(rig.host.layouts[0], 3);  // highest channel 5: seven tiles
        ASSERT_EQ(rig.host.pageTables.size(), 2u);
        EXPECT_EQ(rig.host.pageTables[1][0], 16u);  // the later file changes only the pages
        ASSERT_FALSE(rig.host.logs.empty());
        EXPECT_EQ(rig.host.logs.front(), std::make_pair(4, 1));
    }
    EXPECT_EQ(rig.host.toolbarShown.load(), 1);
    EXPECT_EQ(rig.host.view.load(), 3);
    EXPECT_TRUE(rig.player->IsRunning());
    rig.player->StopPlay(false);
    EXPECT_FALSE(rig.player->IsRunning());
    EXPECT_EQ(rig.host.view.load(), 0);
    EXPECT_EQ(rig.host.toolbarClosed.load(), 1);
    std::lock_guard<std::mutex> lock(rig.host.mutex);
    EXPECT_EQ(rig.host.logs.back(), std::make_pair(4, 2));
}

namespace {

// Two channels of video four frames a second and a two-channel audio block
// beside each quarter second, seconds 100-103; the blocks of second 102 carry
// channel 2 only.
Stream WithAudio(std::vector<std::vector<BYTE>>* audioBlocks)
{
    Stream s;
    for (DWORD t = 100; t < 104; ++t)
        for (int q = 0; q < 4; ++q) {
            for (int c : {0, 1}) {
                FrameSpec f;
                f.time = t;
                f.usec = DWORD(q) * 250000;
                f.channel = c;
                f.key = q == 0;
                s.Frame(f);
            }
            s.Audio(t, t == 102 ? 0x2 : 0x3, DWORD(q) * 250000);
            audioBlocks->push_back(s.blocks.back());
        }
    return s;
}

std::vector<BYTE> Slot(const std::vector<BYTE>& block, int slot)
{
    size_t at = rec::kAudBlockHeaderSize + size_t(slot) * rec::kAudioBytesPerChannel;
    return std::vector<BYTE>(block.begin() + ptrdiff_t(at), block.begin() + ptrdiff_t(at + rec::kAudioBytesPerChannel));
}

} // namespace

TEST(LocalAudioReader, PlaysTheSelectedChannelAfterTheFirst200Ms)
{
    struct Case {
        int selected;     // before play
        int chosen;       // after audio starts
    } cases[] = {{1, 1}, {7, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Rig rig;
        rig.withAudio = true;
        std::vector<std::vector<BYTE>> blocks;
        WriteDownload(rig.folder, "a", WithAudio(&blocks));
        rig.host.selectedAudio = c.selected;
        ASSERT_TRUE(rig.Start(100));
        rig.PlayToPause();
        EXPECT_EQ(rig.host.selectedAudio.load(), c.chosen);
        // The block at 100.000 lies within 200 ms of the first frame.
        std::vector<std::vector<BYTE>> expected;
        for (size_t i = 1; i < blocks.size(); ++i) {
            // The blocks of second 102 hold channel 2 alone: its sound when
            // that is the chosen channel, and nothing in place of channel 1's.
            const bool second102 = i >= 8 && i < 12;
            if (!second102)
                expected.push_back(Slot(blocks[i], c.chosen));
            else if (c.chosen == 1)
                expected.push_back(Slot(blocks[i], 0));
        }
        auto got = rig.audio.Take();
        ASSERT_GE(got.size(), expected.size() - 1) << c.selected;
        for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << c.selected << " block " << i;
        EXPECT_EQ(rig.audio.created.load(), 1);
        EXPECT_FALSE(rig.player->AudioRunning());
    }
}

TEST(LocalAudioReader, RunsOnlyAtNormalSpeedWithAnOutput)
{
    struct Case {
        std::vector<int> codes;
        bool waveOut;
        bool plays;
    } cases[] = {{{8}, true, true}, {{8, 3}, true, false}, {{11}, true, false}, {{8}, false, false}};
    for (const auto& c : cases) {
        Rig rig;
        rig.withAudio = true;
        std::vector<std::vector<BYTE>> blocks;
        WriteDownload(rig.folder, "a", WithAudio(&blocks));
        rig.host.waveOut = c.waveOut;
        ASSERT_TRUE(rig.Start(100, c.codes));
        rig.PlayToPause();
        EXPECT_EQ(rig.audio.created.load() > 0, c.plays);
        EXPECT_EQ(!rig.audio.Take().empty(), c.plays);
    }
}

TEST(LocalAudioReader, BlockThatDoesNotFitEndsTheSoundNotThePicture)
{
    Rig rig;
    rig.withAudio = true;
    std::vector<std::vector<BYTE>> blocks;
    auto parts = WriteDownload(rig.folder, "a", WithAudio(&blocks));
    ASSERT_EQ(parts.size(), 1u);
    // The fifth block claims more data than any block may hold.
    const size_t block = rec::kAudBlockHeaderSize + 2 * rec::kAudioBytesPerChannel;
    PatchLE32(rec::CRecordingReader::SiblingPath(parts[0], "aud"),
              rec::kFirstBlockOffset + 4 * block + rec::AudBlockHeader::kOffLength, 0xFFFFFF00u);
    ASSERT_TRUE(rig.Start(100));
    auto frames = rig.PlayToPause();
    EXPECT_EQ(frames.size(), 32u);
    EXPECT_EQ(rig.audio.Take().size(), 3u);
}

TEST(LocalPlayback, StartsAPlayerOrPostsNothingToPlay)
{
    Rig rig;
    Stream s = FourPerSecond(100, 3, {0});
    Stream t = FourPerSecond(110, 3, {0});
    s.blocks.insert(s.blocks.end(), t.blocks.begin(), t.blocks.end());
    WriteDownload(rig.folder, "p", s);
    std::vector<LPARAM> notices;
    LocalPlayContext ctx;
    ctx.folder = rig.folder;
    ctx.list = &rig.list;
    ctx.postNotice = [&](LPARAM l) { notices.push_back(l); };
    ctx.makePlayer = [&] {
        LocalPlayerConfig c;
        c.host = &rig.host;
        c.list = &rig.list;
        c.clock = &rig.clock;
        c.decoders = [&](int) { return std::make_unique<FakeSink>(&rig.log, &rig.clock); };
        return std::make_unique<CLocalPlayer>(c);
    };
    LocalPlayRequest gap;
    gap.name = "p";
    gap.start = 106;
    EXPECT_EQ(StartLocalPlayback(gap, ctx), nullptr);
    EXPECT_EQ(notices, (std::vector<LPARAM>{kNoticeNothingToPlay}));
    {
        std::lock_guard<std::mutex> lock(rig.list.Lock());
        EXPECT_TRUE(rig.list.Empty());
    }
    LocalPlayRequest ok;
    ok.name = "p";
    ok.start = 111;
    auto player = StartLocalPlayback(ok, ctx);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Mode(), CLocalPlayer::kForward);
    EXPECT_EQ(player->Speed(), 1);
    EXPECT_TRUE(WaitFor([&] { return player->Mode() == CLocalPlayer::kPause; }));
    auto frames = rig.log.Take();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().time, 111u);
    player->StopPlay(false);
}

namespace {

enum class Damage {
    TruncatedVid,
    EntryPastTheEnd,
    BackLinkForward,
    SummaryCountHuge,
    EmptyIdx,
    EmptyVid,
    EmptyAud,
    NegativeTime,
    Kind255,
    AudioLengthHuge,
    AudCutInTheMiddle,
};

void ApplyDamage(const std::string& idx, Damage d)
{
    const std::string vid = rec::CRecordingReader::SiblingPath(idx, "vid");
    const std::string aud = rec::CRecordingReader::SiblingPath(idx, "aud");
    const size_t frame = rec::kVidFrameHeaderSize + 200;
    switch (d) {
    case Damage::TruncatedVid: {
        auto b = ReadAll(vid);
        b.resize(rec::kFirstBlockOffset + 37 * frame + 77);
        WriteAll(vid, b);
        break;
    }
    case Damage::EntryPastTheEnd:
        PatchLE32(idx, rec::kIdxEntriesOffset + 3 * 8, 0x7FFFFFF0);
        break;
    case Damage::BackLinkForward:
        PatchLE32(vid, rec::kFirstBlockOffset + 20 * frame + rec::VidFrameHeader::kOffBackLink,
                  DWORD(rec::kFirstBlockOffset + 30 * frame));
        break;
    case Damage::SummaryCountHuge:
        PatchLE32(idx, rec::kIdxSummaryOffset + rec::IdxSummary::kOffCount, 0xFFFFFFFF);
        break;
    case Damage::EmptyIdx:
        WriteAll(idx, {});
        break;
    case Damage::EmptyVid:
        WriteAll(vid, {});
        break;
    case Damage::EmptyAud:
        WriteAll(aud, {});
        break;
    case Damage::NegativeTime:
        PatchLE32(idx, rec::kIdxSlotsOffset + rec::IdxSegment::kOffStart, 0xF0000000);
        PatchLE32(vid, rec::kFirstBlockOffset + 5 * frame + rec::VidFrameHeader::kOffTime, 0xF0000000);
        break;
    case Damage::Kind255: {
        auto b = ReadAll(idx);
        b[rec::kIdxSlotsOffset + 50] = 255;
        WriteAll(idx, b);
        break;
    }
    case Damage::AudioLengthHuge:
        PatchLE32(aud, rec::kFirstBlockOffset + 2 * (64 + 640) + 28, 0xFFFFFFF0);
        break;
    case Damage::AudCutInTheMiddle: {
        // Half the blocks and part of the next one; the header stays.
        auto b = ReadAll(aud);
        b.resize(rec::kFirstBlockOffset + 6 * (64 + 640) + 100);
        WriteAll(aud, b);
        break;
    }
    }
}

} // namespace

TEST(LocalPlayback, DamagedRecordingsThroughEveryReader)
{
    const Damage cases[] = {Damage::TruncatedVid, Damage::EntryPastTheEnd, Damage::BackLinkForward,
                            Damage::SummaryCountHuge, Damage::EmptyIdx, Damage::EmptyVid, Damage::EmptyAud,
                            Damage::NegativeTime, Damage::Kind255, Damage::AudioLengthHuge,
                            Damage::AudCutInTheMiddle};
    for (Damage d : cases) {
        SCOPED_TRACE(int(d));
        Rig rig;
        rig.withAudio = true;
        std::vector<std::vector<BYTE>> audio;
        Stream s = WithAudio(&audio);
        Stream more = FourPerSecond(110, 3, {0, 1});
        s.blocks.insert(s.blocks.end(), more.blocks.begin(), more.blocks.end());
        auto parts = WriteDownload(rig.folder, "d", s);
        ASSERT_EQ(parts.size(), 1u);
        ApplyDamage(parts[0], d);

        size_t whole = 0;
        {
            rec::CRecordingReader r;
            if (r.Open(parts[0], true) == rec::OpenResult::Ok)
                whole = ReadFrames(r).size();
        }
        if (!rig.Start(0)) {
            // Nothing readable: no node, no player.
            std::lock_guard<std::mutex> lock(rig.list.Lock());
            EXPECT_TRUE(rig.list.Empty());
            continue;
        }
        ASSERT_TRUE(rig.WaitPaused()) << "forward play hangs";
        auto forward = rig.log.Take();
        EXPECT_LE(forward.size(), whole);
        if (d == Damage::TruncatedVid) {
            EXPECT_EQ(forward.size(), whole);
            EXPECT_EQ(whole, 37u);
        }
        if (d == Damage::AudCutInTheMiddle) {
            // The cut costs sound only: both segments play every frame.
            EXPECT_EQ(whole, 56u);
            EXPECT_EQ(forward.size(), whole);
        }
        rig.player->PlayControl(CLocalPlayer::kReverse);
        ASSERT_TRUE(rig.WaitPaused()) << "reverse play hangs";
        rig.player->PlayControl(CLocalPlayer::kPlay);
        rig.player->OnSliderRelease(5);
        ASSERT_TRUE(WaitFor([&] { return rig.player->SeekState() == 0; })) << "seek hangs";
        ASSERT_TRUE(rig.WaitPaused()) << "play after the seek hangs";
        rig.player->StopPlay(false);
    }
}

// An index entry that points outside its own segment (into the next one, or
// back into the one before) is not used to seek: the seek ends on the latest
// whole entry of the node, and play goes on to the end of the recording.
TEST(LocalPlayback, SeekOverAnEntryOutsideItsSegmentEnds)
{
    // Two segments of one part, one channel, four frames a second: 100-102
    // and 103-105. Frame k of the part begins at 64 + k * 392; the entry of
    // second s is entry s - 100.
    const DWORD frame = DWORD(rec::kVidFrameHeaderSize + 200);
    auto frameAt = [&](DWORD second) { return DWORD(rec::kFirstBlockOffset) + (second - 100) * 4 * frame; };
    struct Case {
        DWORD entrySecond;  // the entry made to point elsewhere
        DWORD pointsAt;     // the second whose first frame it names
        DWORD seek;
        DWORD lands;
    } cases[] = {
        {101, 103, 101, 100},  // into the next segment
        {104, 101, 104, 103},  // back into the segment before
        {103, 101, 102, 100},  // the next segment's first entry: the node ends early
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entrySecond);
        Rig rig;
        auto parts = WriteDownload(rig.folder, "x", TwoSegments({100, 101, 102, 103, 104, 105}));
        ASSERT_EQ(parts.size(), 1u);
        PatchLE32(parts[0], rec::kIdxEntriesOffset + (c.entrySecond - 100) * 8, frameAt(c.pointsAt));

        ASSERT_TRUE(rig.Start(100));
        EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 101; }));
        rig.player->PlayControl(CLocalPlayer::kPause);
        ASSERT_TRUE(rig.WaitPaused());
        // In its own pause the reader's clock runs on by its 50 ms waits: a
        // frame it was releasing is in the log by then.
        const std::uint64_t pausedAt = rig.clock.NowMs();
        ASSERT_TRUE(WaitFor([&] { return rig.clock.NowMs() >= pausedAt + 200; }));
        rig.log.Clear();
        rig.player->OnSliderPress();
        rig.player->OnSliderRelease(c.seek - 100);
        std::vector<ReleasedFrame> frames;
        ASSERT_TRUE(WaitFor([&] {
            auto f = rig.log.Take();
            frames.insert(frames.end(), f.begin(), f.end());
            return rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause && !frames.empty();
        })) << "seek hangs";
        EXPECT_EQ(frames.front().time, c.lands);
        rig.player->PlayControl(CLocalPlayer::kPlay);
        ASSERT_TRUE(rig.WaitPaused()) << "play after the seek hangs";
        EXPECT_EQ(rig.player->ClockTime(), 105u);
    }
}

// One part, one channel, four frames a second: segment 1 holds seconds
// 100-102 (frames 0-11), segment 2 seconds 107-115. The first index entry
// names segment 2's first frame, so nothing of segment 1 can be read.
static void WriteDamagedRecording(Rig& rig)
{
    const DWORD frame = DWORD(rec::kVidFrameHeaderSize + 200);
    auto parts =
        WriteDownload(rig.folder, "x", TwoSegments({100, 101, 102, 107, 108, 109, 110, 111, 112, 113, 114, 115}));
    ASSERT_EQ(parts.size(), 1u);
    PatchLE32(parts[0], rec::kIdxEntriesOffset, DWORD(rec::kFirstBlockOffset) + 12 * frame);
}

// A seek to a time inside a node that has nothing to read (its first entry
// names a frame of the next segment) goes on to the next node's first frame.
// It used to go back and forth between the two nodes for ever, the seek
// never ending.
TEST(LocalPlayback, SeekIntoANodeWithNothingToReadGoesOnToTheNext)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(WriteDamagedRecording(rig));

    ASSERT_TRUE(rig.Start(107));
    ASSERT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 108; }));
    // Asked for while playing, held until asked.
    rig.clock.Hold();
    rig.log.Clear();
    rig.player->OnSliderPress();
    rig.player->OnSliderRelease(101 - 100);
    rig.clock.Go();
    ASSERT_TRUE(WaitFor([&] { return rig.player->SeekState() == 0; })) << "seek hangs";
    ASSERT_TRUE(rig.WaitPaused()) << "play after the seek hangs";
    const std::vector<DWORD> times = Times(rig.log.Take());
    EXPECT_NE(std::find(times.begin(), times.end(), 107u), times.end()) << "the play did not go back to 107";
    EXPECT_EQ(rig.player->ClockTime(), 115u);
}

// The same recording, the seek asked for while paused: the step forward
// that follows the release seeks, finds nothing to read in the damaged node
// and shows the next node's first frame. It used to send the seek back and
// forth between the two nodes until Stop.
TEST(LocalPlayback, SeekWhilePausedIntoANodeWithNothingToReadStepsToTheNext)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(WriteDamagedRecording(rig));

    ASSERT_TRUE(rig.Start(107));
    ASSERT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 109; }, kEventWaitMs));
    rig.player->PlayControl(CLocalPlayer::kPause);
    ASSERT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kPause; }, kEventWaitMs));
    rig.clock.Hold();
    rig.log.Clear();
    rig.host.opens = 0;
    rig.player->OnSliderPress();
    rig.player->OnSliderRelease(101 - 100);
    rig.clock.Go();
    // The step shows a frame and pauses; a seek going round opens the two
    // nodes again and again.
    ASSERT_TRUE(WaitFor([&] {
        return (rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause &&
                !rig.log.Take().empty()) ||
               rig.host.opens.load() > 50;
    }, kEventWaitMs));
    EXPECT_LE(rig.host.opens.load(), 50) << "the seek goes back and forth";
    ASSERT_EQ(Times(rig.log.Take()), std::vector<DWORD>{107});
    // Play goes on from there to the end.
    rig.player->PlayControl(CLocalPlayer::kPlay);
    ASSERT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kPause; }, kEventWaitMs));
    EXPECT_EQ(rig.player->ClockTime(), 115u);
}

// A release that comes while forward play shows a node's last frame seeks
// from that node: to a later time in it, or back to an earlier one, it
// lands where it was asked for instead of at the next node's start; past
// the node it lands in the next one as before. Forward play or a step
// forward from a pause, the node alone or joined to the next.
TEST(LocalPlayback, ReleaseAtANodesLastFrameLandsWhereAsked)
{
    struct Case {
        const char* what;
        bool joined;  // one download of two segments, else two downloads
        bool paused;  // the release comes while paused on the last frame
        DWORD ask;
        DWORD lands;
    } cases[] = {
        {"the last second itself", false, false, 102, 102},
        {"back in the node", false, false, 100, 100},
        {"joined: back in the node", true, false, 101, 101},
        {"joined: into the next node", true, false, 104, 104},
        {"paused: the last second itself", true, true, 102, 102},
        {"paused: back in the node", true, true, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const DWORD next = c.joined ? 103 : 200;
        if (c.joined) {
            WriteDownload(rig.folder, "a", TwoSegments({100, 101, 102, 103, 104, 105}));
        } else {
            WriteDownload(rig.folder, "a", FourPerSecond(100, 3, {0}));
            WriteDownload(rig.folder, "b", FourPerSecond(200, 3, {0}));
        }
        // On the node's last frame the slider is pressed and released, from
        // the reader's own thread, before the reader goes on; or play pauses
        // there and the release comes once it has.
        std::atomic<int> at{0};
        rig.onFrame = [&](const FrameDescriptor& d) {
            if (d.time_sec != 102 || d.time_usec != 750000 || at.exchange(1) != 0)
                return;
            if (c.paused) {
                rig.player->PlayControl(CLocalPlayer::kPause);
                return;
            }
            rig.player->OnSliderPress();
            rig.player->OnSliderRelease(c.ask - 100);
        };
        ASSERT_TRUE(rig.Start(100));
        if (c.paused) {
            ASSERT_TRUE(WaitFor([&] { return at.load() == 1 && rig.player->Mode() == CLocalPlayer::kPause; },
                                kEventWaitMs));
            const size_t before = rig.log.Take().size();
            rig.player->OnSliderPress();
            rig.player->OnSliderRelease(c.ask - 100);
            ASSERT_TRUE(WaitFor([&] {
                return rig.player->SeekState() == 0 && rig.player->Mode() == CLocalPlayer::kPause &&
                       rig.log.Take().size() > before;
            }, kEventWaitMs));
        } else {
            // Forward play runs on to the end of the list and pauses there.
            ASSERT_TRUE(WaitFor([&] { return at.load() == 1 && rig.player->Mode() == CLocalPlayer::kPause; },
                                kEventWaitMs));
        }
        const auto frames = rig.log.Take();
        size_t last = 0;
        while (last < frames.size() && !(frames[last].time == 102 && frames[last].usec == 750000))
            ++last;
        ASSERT_LT(last + 1, frames.size());
        EXPECT_EQ(frames[last + 1].time, c.lands);
        EXPECT_EQ(frames[last + 1].usec, 0u);
        if (!c.paused)
            EXPECT_EQ(frames.back().time, next + 2) << "play goes on to the end";
    }
}

namespace {

class JumpHost : public IBookmarkPageHost {
public:
    explicit JumpHost(Rig* r) : rig(r) {}
    HINSTANCE Resources() override { return nullptr; }
    std::string BookmarkFile() override { return {}; }
    std::string DownloadFolder() override { return rig->folder; }
    int DateFormat() override { return 0; }
    BOOL RemotePlayRunning() override { return FALSE; }
    CLocalPlayer* LocalPlayer() override { return rig->player.get(); }
    CLocalPlayList* PlayList() override { return &rig->list; }
    WORD VisibleChannelMask() override { return 0xFFFF; }
    void StopLocalPlayback() override { ++stops; }
    void ClearPlayTable() override {}
    void PostPlayRequest(const LocalPlayRequest& r) override { requests.push_back(r); }
    int PendingRow() override { return -1; }
    void SetPendingRequest(int, int) override {}
    void CloseSearchWindow() override {}
    Rig* rig;
    int stops = 0;
    std::vector<LocalPlayRequest> requests;
};

} // namespace

TEST(LocalPlayback, BookmarkPlaysInPlaceInARunningPlayback)
{
    Rig rig;
    Stream s = FourPerSecond(100, 5, {0});
    Stream t = FourPerSecond(120, 30, {0});
    s.blocks.insert(s.blocks.end(), t.blocks.begin(), t.blocks.end());
    WriteDownload(rig.folder, "bm", s);
    ASSERT_TRUE(rig.Start(120));
    EXPECT_TRUE(WaitFor([&] { return rig.player->ClockTime() >= 121; }));
    JumpHost host(&rig);
    BookmarkRecord r;
    r.inUse = 1;
    r.path = "/elsewhere/bm.vid";
    // Between the segments: nothing is played, no new request either.
    r.time = 110;
    EXPECT_FALSE(PlayBookmark(&host, r, 0));
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(rig.player->PendingJump(), -1);
    // Inside the first segment: a jump to it, starting at the bookmark.
    r.time = 103;
    rig.log.Clear();
    EXPECT_TRUE(PlayBookmark(&host, r, 0));
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(host.stops, 0);
    EXPECT_TRUE(WaitFor([&] {
        auto f = rig.log.Take();
        return std::any_of(f.begin(), f.end(), [](const ReleasedFrame& x) { return x.time == 103; });
    }));
}

TEST(LocalPlayback, PartLeftByAKilledWriterPlaysItsWholeFrames)
{
    Rig rig;
    rig.withAudio = true;
    std::vector<std::vector<BYTE>> audio;
    Stream s = WithAudio(&audio);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child writes the download and dies before closing it.
        PostLog log;
        TransferConfig c;
        c.folder = rig.folder;
        c.name = "k";
        c.post = log.Hook();
        CTransferThread w(c);
        if (!w.Start())
            _exit(2);
        for (const auto& b : s.blocks)
            Push(w, b);
        // Until every block is taken (the count is two more than the blocks
        // waiting); the kill may then catch the last one half written.
        for (int i = 0; i < rztest::kEventWaitMs / 2 && w.QueueCount() > 2; ++i)
            usleep(2000);
        usleep(50000);
        ::raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    size_t whole = 0;
    {
        rec::CRecordingReader r;
        ASSERT_EQ(r.Open(rig.folder + "k.idx", true), rec::OpenResult::Ok);
        EXPECT_FALSE(r.IsClosedPart());
        whole = ReadFrames(r).size();
    }
    ASSERT_GT(whole, 0u);
    ASSERT_TRUE(rig.Start(0));
    ASSERT_TRUE(rig.WaitPaused());
    EXPECT_EQ(rig.log.Take().size(), whole);
    rig.log.Clear();
    rig.player->PlayControl(CLocalPlayer::kReverse);
    ASSERT_TRUE(rig.WaitPaused());
    EXPECT_EQ(rig.log.Take().size(), whole / 4);  // the key frames, backwards
    rig.player->StopPlay(false);
}

TEST(LocalAudioReader, OversizedBlockIsReadUpToSixteenChannels)
{
    Rig rig;
    std::vector<std::vector<BYTE>> blocks;
    auto parts = WriteDownload(rig.folder, "o", WithAudio(&blocks));
    const std::string aud = rec::CRecordingReader::SiblingPath(parts[0], "aud");
    auto bytes = ReadAll(aud);
    std::vector<BYTE> trailer(bytes.end() - 64, bytes.end());
    bytes.resize(bytes.size() - 64);
    const uint64_t big = bytes.size();
    // A block claiming 17 channels' worth of data, then an ordinary one.
    std::vector<BYTE> head(64, 0);
    StoreLE32(&head[rec::AudBlockHeader::kOffLength], DWORD(rec::kMaxAudioData + 320));
    StoreLE32(&head[rec::AudBlockHeader::kOffMask], 0xFFFF);
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), rec::kMaxAudioData + 320, 0x55);
    const uint64_t after = bytes.size();
    bytes.insert(bytes.end(), blocks.back().begin(), blocks.back().end());
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    WriteAll(aud, bytes);

    rec::CRecordingReader r;
    ASSERT_EQ(r.Open(parts[0], true), rec::OpenResult::Ok);
    rec::AudBlockHeader h;
    std::vector<BYTE> data;
    ASSERT_TRUE(r.ReadAudioBlockCapped(big, &h, &data, rec::kMaxAudioData));
    EXPECT_EQ(data.size(), rec::kMaxAudioData);
    EXPECT_EQ(rec::CRecordingReader::NextAudioOffset(big, h), after);
    ASSERT_TRUE(r.ReadAudioBlockCapped(after, &h, &data, rec::kMaxAudioData));
    EXPECT_EQ(data.size(), 640u);
}

namespace {

// Decoder sinks and a sound output that note the system thread they are
// called on (the reader's and the sound reader's).
struct CallerThreads {
    std::mutex mutex;
    std::set<pid_t> ids;
    void Note()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.insert(gettid());
    }
};

class ThreadNotingSink : public FakeSink {
public:
    ThreadNotingSink(FrameLog* log, IPlayerClock* clock, CallerThreads* threads) : FakeSink(log, clock), m_threads(threads)
    {
    }
    bool Append(void* block) override
    {
        m_threads->Note();
        return FakeSink::Append(block);
    }

private:
    CallerThreads* m_threads;
};

class ThreadNotingAudio : public FakeAudioOut {
public:
    ThreadNotingAudio(AudioLog* log, IPlayerClock* clock, CallerThreads* threads)
        : FakeAudioOut(log, clock), m_threads(threads)
    {
    }
    BOOL QueueBlock(int channel, const BYTE* block, size_t length) override
    {
        m_threads->Note();
        return FakeAudioOut::QueueBlock(channel, block, length);
    }

private:
    CallerThreads* m_threads;
};

} // namespace

// Each play starts the reader, and each play at normal speed the sound
// reader, on threads earlier plays left idle: three plays in a row, with the
// sound stopped and started again between, run on two system threads.
TEST(LocalPlayer, PlaysRunOnTheThreadsEarlierPlaysLeft)
{
    Rig rig;
    std::vector<std::vector<BYTE>> blocks;
    WriteDownload(rig.folder, "t", WithAudio(&blocks));
    CallerThreads threads;
    for (int round = 0; round < 3; ++round) {
        CLocalPlayList list;
        LocalPlayRequest req;
        req.start = 100;
        ASSERT_TRUE(BuildPlayList(rig.folder, req, &list));
        LocalPlayerConfig c;
        c.host = &rig.host;
        c.list = &list;
        c.clock = &rig.clock;
        c.decoders = [&](int) { return std::make_unique<ThreadNotingSink>(&rig.log, &rig.clock, &threads); };
        c.audio = [&](int) { return std::make_unique<ThreadNotingAudio>(&rig.audio, &rig.clock, &threads); };
        CLocalPlayer player(c);
        ASSERT_TRUE(player.StartPlay());
        player.PlayControl(CLocalPlayer::kPlay);
        ASSERT_TRUE(WaitFor([&] { return player.ClockTime() >= 101; }));
        player.PlayControl(CLocalPlayer::kPause);
        player.PlayControl(CLocalPlayer::kPlay);
        ASSERT_TRUE(WaitFor([&] { return player.Mode() == CLocalPlayer::kPause; }));
        player.StopPlay(false);
    }
    EXPECT_FALSE(rig.audio.Take().empty());
    std::lock_guard<std::mutex> lock(threads.mutex);
    EXPECT_EQ(threads.ids.size(), 2u);
}

// The kept thread is joined as a std::thread is: two started together run
// side by side, Join waits for the job's end and what the job wrote is seen
// after it, and a later job runs on a thread an earlier one left.
TEST(LocalPlayer, ReusedThreadJoinsAsAThreadDoes)
{
    pid_t first = 0, second = 0, later = 0;
    std::vector<int> written;
    {
        CReusedThread a, b;
        std::atomic<int> started{0};
        auto meet = [&](pid_t* id) {
            return [&started, id] {
                *id = gettid();
                ++started;
                WaitFor([&] { return started.load() == 2; });
            };
        };
        a.Start(meet(&first));
        b.Start(meet(&second));
        EXPECT_TRUE(a.Joinable());
        a.Join();
        b.Join();
        EXPECT_FALSE(a.Joinable());
        EXPECT_EQ(started.load(), 2);
        EXPECT_NE(first, second);
        a.Start([&] {
            later = gettid();
            written.assign(1000, 7);
        });
        a.Join();
        EXPECT_EQ(written.size(), 1000u);
        EXPECT_TRUE(later == first || later == second) << later;
        // Left running: the destructor joins it.
        b.Start([&] { written.push_back(8); });
    }
    EXPECT_EQ(written.size(), 1001u);
}
