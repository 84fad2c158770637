// The play command sender on its own: what reaches the wire, in which order,
// and which thread takes each pause. The pause can be held, so a command can
// be caught in the middle of its pause without any timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/CommandSender.h"
#include "tests/support/Waits.h"

namespace {

// The wire and the pauses as one log: "61" a command sent, "p" a pause taken
// by the sender's own thread, "P" one taken by the thread that sent.
class Wire {
public:
    Wire()
        : sender([this](UINT code, const void*, UINT) { return Sent(code); },
                 [this](DWORD ms) { Pause(ms); })
    {
    }
    ~Wire()
    {
        Hold(false);
        sender.Stop();
    }

    // While held, a pause of the sender's thread lasts until released.
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> l(lock);
        holding = on;
        changed.notify_all();
    }
    // Waits until the sender's thread sits in a held pause.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(rztest::kEventWaitMs), [&] { return held; });
    }
    bool WaitLog(size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(rztest::kEventWaitMs), [&] { return log.size() >= n; });
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> l(lock);
        return log;
    }

    // A thread that sends of its own (not the sender's thread).
    void Caller()
    {
        std::lock_guard<std::mutex> l(lock);
        callers.push_back(std::this_thread::get_id());
    }

    CCommandSender sender;

private:
    BOOL Sent(UINT code)
    {
        std::lock_guard<std::mutex> l(lock);
        log.push_back(std::to_string(code));
        changed.notify_all();
        return TRUE;
    }
    void Pause(DWORD ms)
    {
        EXPECT_EQ(ms, CCommandSender::kCommandGapMs);
        std::unique_lock<std::mutex> l(lock);
        const bool own =
            std::find(callers.begin(), callers.end(), std::this_thread::get_id()) == callers.end();
        log.push_back(own ? "p" : "P");
        changed.notify_all();
        if (!own)
            return;
        held = holding;
        changed.notify_all();
        changed.wait(l, [&] { return !holding; });
        held = false;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> callers{std::this_thread::get_id()};
    std::vector<std::string> log;
    bool holding = false;
    bool held = false;
};

const BYTE kWord[4] = {0, 0, 0, 93};

}  // namespace

TEST(CommandSender, PostedCommandsGoOutInTurnEachFollowedByItsPause)
{
    Wire w;
    // Nothing is taken before a play opens the posts.
    EXPECT_FALSE(w.sender.Post(61, kWord, 4));
    w.sender.Open();
    ASSERT_TRUE(w.sender.Post(61, kWord, 4));
    ASSERT_TRUE(w.sender.Post(62, kWord, 4));
    // The caller's command waits for both and their pauses, then pauses
    // itself as it always did.
    ASSERT_TRUE(w.sender.Send(44, nullptr, 0));
    EXPECT_EQ(w.Log(), (std::vector<std::string>{"61", "p", "62", "p", "44", "P"}));
}

TEST(CommandSender, DropTakesBackWhatHasNotGoneOutAndCloseRefusesMore)
{
    Wire w;
    w.sender.Open();
    w.Hold(true);
    ASSERT_TRUE(w.sender.Post(61, kWord, 4));
    ASSERT_TRUE(w.WaitHeld()) << "the first credit is out and its pause under way";
    ASSERT_TRUE(w.sender.Post(62, kWord, 4));
    EXPECT_EQ(w.sender.Pending(), 1u);

    // A restart: what was posted before it goes out ahead of it or never,
    // and its own command still keeps the pause after the credit on the wire.
    w.sender.Drop();
    EXPECT_EQ(w.sender.Pending(), 0u);
    std::thread restart([&] {
        w.Caller();
        w.sender.Send(45, nullptr, 0);
    });
    w.Hold(false);
    restart.join();
    EXPECT_EQ(w.Log(), (std::vector<std::string>{"61", "p", "45", "P"}));

    // Stopped play: posts are refused until the next play opens them.
    w.sender.Close();
    EXPECT_FALSE(w.sender.Post(61, kWord, 4));
    w.sender.Open();
    EXPECT_TRUE(w.sender.Post(63, kWord, 4));
    ASSERT_TRUE(w.WaitLog(6));
    EXPECT_EQ(w.Log().back(), "p");
    EXPECT_EQ(w.Log()[4], "63");
}
