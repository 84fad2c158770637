// Search replies, system commands and stray talk data against the test
// recorder over loopback.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace {

using namespace std::chrono_literals;
using rzsim::RecorderSim;
using rzsim::SimConfig;

// Polls pred every 10 ms until the deadline, then checks once more, so a condition that turns true
// right at the deadline still passes.
template <typename Pred>
bool Eventually(Pred pred, int timeoutMs = rztest::kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

// Keeps copies of every reply and refusal under the mutex. Count adds both lists, so a test can
// wait for a total number of answers of either kind. closes is atomic because PostClose counts
// without the lock.
class CopiesWindow : public IRemoteSearchWindow {
public:
    void PostClose(BOOL) override { ++closes; }
    void PostCloseSubWindow() override {}
    void PostMessage(UINT, WPARAM, LPARAM) override {}
    void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        replies.emplace_back(kind, std::move(bytes));
    }
    void PostSearchRefused(SearchReply kind, BOOL) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        refused.push_back(kind);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return replies.size() + refused.size();
    }
    std::mutex mutex;
    std::vector<std::pair<SearchReply, std::vector<BYTE>>> replies;
    std::vector<SearchReply> refused;
    std::atomic<int> closes{0};
};

class RequestsE2E : public ::testing::Test {
protected:
    // The search window is detached before DestroyWindow. The session is destroyed before the
    // simulator is stopped.
    void TearDown() override
    {
        if (session) {
            session->SetSearchWindow(nullptr);
            session->DestroyWindow();
        }
        session.reset();
        if (sim)
            sim->Stop();
    }
    void Login(SimConfig c)
    {
        // No video is encoded and the simulator runs at 5 frames per second. The tests here look
        // only at requests and replies.
        c.encodeVideo = false;
        c.fps = 5;
        sim = std::make_unique<RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        // Connects to the simulator on loopback with a 3000 ms timeout and waits until the session
        // reports it is logged in. The search window is set only after that.
        session = std::make_unique<CSessionWnd>(&host);
        session->SetConnectTimeout(3000);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "requests");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; }));
        session->SetSearchWindow(&window);
    }
    FakeSessionHost host;
    CopiesWindow window;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
};

TEST_F(RequestsE2E, FixtureRepliesInFragmentsArriveWhole)
{
    SimConfig c;
    c.requests.searchFixture = true;
    // The simulator splits each reply into three fragments. The window must see each reply once,
    // whole and equal to the simulator's fixture bytes.
    c.requests.searchFragments = 3;
    Login(c);
    const BYTE month[8] = {0, 0, 7, 0xE8, 0, 0, 0, 1};
    // The month and day requests carry the same 8 bytes. Four requests mean Count reaches 4 only
    // when each has had its answer.
    session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, month, sizeof month);
    session->SendSearchRequest(ToRecorder::PLAY_INFO_DAY_REQ, month, sizeof month);
    session->SendSearchRequest(ToRecorder::LOG_INFO_REQ, nullptr, 0);
    session->SendSearchRequest(ToRecorder::STATUS_INFO_REQ, nullptr, 0);
    ASSERT_TRUE(Eventually([&] { return window.Count() == 4; }));
    std::lock_guard<std::mutex> lock(window.mutex);
    ASSERT_EQ(window.replies.size(), 4u);
    EXPECT_EQ(window.replies[0].first, SearchReply::Month);
    EXPECT_EQ(window.replies[0].second, rzsim::FixtureYearRecords());
    EXPECT_EQ(window.replies[1].first, SearchReply::Day);
    EXPECT_EQ(window.replies[1].second, rzsim::FixtureRangeRecords());
    EXPECT_EQ(window.replies[2].second, rzsim::FixtureLogRecords());
    EXPECT_EQ(window.replies[3].first, SearchReply::Status);
    EXPECT_EQ(window.replies[3].second, rzsim::FixtureStatusBytes());
    // The month and day replies are also kept by the session as its year and range lists, byte for
    // byte.
    EXPECT_EQ(session->SavedYearList(), rzsim::FixtureYearRecords());
    EXPECT_EQ(session->SavedRangeList(), rzsim::FixtureRangeRecords());
}

TEST_F(RequestsE2E, ConfiguredRefusalsGiveTheirNoticesAndTheLogRefusalClosesTheWindow)
{
    SimConfig c;
    c.requests.searchFixture = true;
    // Each configured reason makes the simulator refuse that request with it. Each wait below
    // makes sure one refusal has been handled before the next request goes out.
    c.requests.dayNackReason = 53;
    c.requests.logNackReason = 86;
    c.requests.rebootNackReason = 2;
    c.requests.testMailNackReason = 1;
    Login(c);
    const BYTE day[8] = {0, 0, 7, 0xE8, 0, 0, 0, 1};
    session->SendSearchRequest(ToRecorder::PLAY_INFO_DAY_REQ, day, sizeof day);
    ASSERT_TRUE(host.WaitForNotice(0x60004));
    session->SendSearchRequest(ToRecorder::LOG_INFO_REQ, nullptr, 0);
    ASSERT_TRUE(host.WaitForNotice(0x60003));
    // The log refusal closes the search window exactly once instead of reaching the refused list.
    EXPECT_TRUE(Eventually([&] { return window.closes.load() == 1; }));
    session->SendFn_RebootReq();
    ASSERT_TRUE(host.WaitForNotice(0x60001));
    // The test-mail request goes out through plain SendMessage, not as a search request, and its
    // refusal still gives a notice.
    session->SendMessage(ToRecorder::SEND_TEST_MAIL_REQ, nullptr, 0);
    ASSERT_TRUE(host.WaitForNotice(0x60000));
    std::lock_guard<std::mutex> lock(window.mutex);
    // Only the day refusal reaches the window's refused list. The reboot and test-mail refusals
    // produce host notices alone.
    EXPECT_EQ(window.refused, std::vector<SearchReply>{SearchReply::Day});
}

TEST_F(RequestsE2E, TheRecorderCountsTalkDataOutsideATalk)
{
    Login(SimConfig{});
    const BYTE chunk[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Talk data is sent with no talk started. The simulator still receives the chunk and decodes
    // it, but records one protocol error.
    ASSERT_TRUE(session->SendFragment(ToRecorder::A_LISTEN_ACK_DATA, chunk, sizeof chunk, TRUE));
    ASSERT_TRUE(sim->WaitFor(ToRecorder::A_LISTEN_ACK_DATA, rztest::kEventWaitMs));
    EXPECT_TRUE(Eventually([&] { return sim->RequestProtocolErrors().size() == 1; }));
    // One chunk holds the eight decoded samples.
    ASSERT_EQ(sim->TalkChunks().size(), 1u);
    EXPECT_EQ(sim->TalkChunks()[0].pcm, std::vector<int16_t>(8, 0));  // 0xFF decodes to silence
}

} // namespace
