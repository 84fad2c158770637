// Play on a local page while a local playback runs: the running play list
// is moved to the chosen time (seek inside the node that holds it, or the
// start of the next node after a gap) instead of a new request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "localplay/LocalPlayer.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalSearchDlg.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/localsearch/FakeLocalSearchHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"

using namespace localsearch;

namespace {

DWORD At(int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(2024, 6, 1, h, mi, s)); }

TEST(MoveRunningPlayback, SeeksInsideOrJumpsPastAGap)
{
    setenv("TZ", "UTC", 1);
    tzset();
    rztest::TempDir dir;
    const std::string folder = dir.path() + "/Download/";
    std::filesystem::create_directories(folder);
    rztest::Stream a, b;
    a.Seconds(At(9, 0, 0), 20, {0});
    b.Seconds(At(9, 1, 0), 20, {0});
    ASSERT_FALSE(rztest::WriteDownload(folder, "a", a).empty());
    ASSERT_FALSE(rztest::WriteDownload(folder, "b", b).empty());

    localplay::CLocalPlayList list;
    localplay::LocalPlayRequest request;
    request.start = At(9, 0, 0);
    ASSERT_TRUE(localplay::BuildPlayList(folder, request, &list));
    ASSERT_EQ(list.Nodes().size(), 2u);
    rztest::FakeHost playerHost;
    rztest::FakeClock clock;
    rztest::FrameLog log;
    localplay::LocalPlayerConfig config;
    config.host = &playerHost;
    config.list = &list;
    config.clock = &clock;
    config.decoders = [&](int) { return std::make_unique<rztest::FakeSink>(&log, &clock); };
    localplay::CLocalPlayer player(config);
    localsearchtest::FakeLocalSearchHost host;
    host.player = &player;
    host.list = &list;
    // A player that never ran, or whose reader has ended, is moved nowhere.
    EXPECT_FALSE(MoveRunningPlayback(&host, At(9, 0, 10)));
    EXPECT_EQ(player.PendingJump(), -1);
    // The reader runs but waits on the held clock, so a jump stays pending.
    clock.Hold();
    ASSERT_TRUE(player.StartPlay());
    ASSERT_TRUE(rztest::WaitFor([&] { return player.IsRunning(); }));

    struct Case {
        const char* what;
        DWORD time;
        WORD visible;
        bool moved;
        int node;
        DWORD startAt;
    } cases[] = {
        {"inside the first", At(9, 0, 10), 0xFFFF, true, 0, At(9, 0, 10)},
        {"in the gap", At(9, 0, 40), 0xFFFF, true, 1, At(9, 1, 0)},
        {"before everything", At(8, 0, 0), 0xFFFF, true, 0, At(9, 0, 0)},
        {"after everything", At(10, 0, 0), 0xFFFF, false, -1, 0},
        {"no visible channel", At(9, 0, 10), 0x0002, false, -1, 0},
    };
    for (const Case& c : cases) {
        host.visible = c.visible;
        EXPECT_EQ(MoveRunningPlayback(&host, c.time), c.moved) << c.what;
        if (!c.moved)
            continue;
        EXPECT_EQ(player.PendingJump(), c.node) << c.what;
        std::lock_guard<std::mutex> lock(list.Lock());
        EXPECT_EQ(list.Nodes()[size_t(c.node)].startAt, c.startAt) << c.what;
        // The other node plays from its own start again.
        const auto& other = list.Nodes()[size_t(1 - c.node)];
        EXPECT_EQ(other.startAt, other.start) << c.what;
    }
    clock.Go();
    player.StopPlay(false);
}

} // namespace
