// The session's PTZ, talk-back, search replies and notice-only refusals, on a
// socket pair: what the recorder would send is written to the session, and
// what the session sends back is read off the wire.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session/Commands.h"
#include "tests/session/SessionPair.h"
#include "tests/session/SessionTestFakes.h"

namespace {

using namespace std::chrono_literals;

// Polls pred every 5 ms and returns true as soon as it holds. Otherwise it returns the result of
// one last check at the deadline.
template <typename Pred>
bool Eventually(Pred pred, int timeoutMs = rztest::kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// The notice of LIVE_STOP_NACK 1, sent behind a message under test: once it
// has come, the message before it has been handled.
constexpr LPARAM kMarker = 0x50000;

// Encodes a reason as big-endian bytes, the way the session reads it: Reason(86) gives {0, 0, 0,
// 86} and Reason(0x01020304) gives {1, 2, 3, 4}.
std::vector<BYTE> Reason(LONG r) { return {BYTE(r >> 24), BYTE(r >> 16), BYTE(r >> 8), BYTE(r)}; }

// The session asks the host whether sound is on before a talk request. The atomic lets a test
// switch it while other threads may read it.
class SoundHost : public FakeSessionHost {
public:
    BOOL IsSoundOn() override { return soundOn.load(); }
    std::atomic<BOOL> soundOn{TRUE};
};

// ---------------------------------------------------------------- search

class RepliesWindow : public IRemoteSearchWindow {
public:
    // One call on the window, kept in the order it came. bytes is a reply's size, and postEmpty is
    // the flag passed with a refusal.
    struct Event {
        char what;  // 'r' reply, 'n' refused, 'd' dropped, 'c' close
        SearchReply kind;
        size_t bytes;
        BOOL postEmpty;
    };
    // A close is logged with a fixed kind; tests look only at its letter.
    void PostClose(BOOL) override { Add({'c', SearchReply::Month, 0, FALSE}); }
    void PostCloseSubWindow() override {}
    void PostMessage(UINT, WPARAM, LPARAM) override {}
    void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The latest reply's bytes are kept whole, so a test can compare contents and not just
        // sizes.
        lastBytes = bytes;
        events.push_back({'r', kind, bytes.size(), FALSE});
    }
    void PostSearchRefused(SearchReply kind, BOOL postEmpty) override { Add({'n', kind, 0, postEmpty}); }
    void PostSearchDropped(SearchReply kind) override { Add({'d', kind, 0, FALSE}); }
    // The session uses this as the wParam of the notice it opens for an event refusal; the NACK
    // table checks for 77.
    WPARAM NoticeSender() override { return 77; }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<Event> events;
    std::vector<BYTE> lastBytes;

private:
    // Close, refusal and drop events pass through here and take the same lock as PostSearchReply,
    // so Events sees one ordered list.
    void Add(Event e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
};

// Byte i is i * 7 + 1 truncated to eight bits (0 gives 1, 1 gives 8, 37 gives 260, which becomes
// 4). A reply cut short, shifted or joined wrongly then differs from the expected vector.
std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(i * 7 + 1);
    return v;
}

TEST(SessionSearchReplies, WholeRecordsReachTheWindowAsCopiesAndAreKept)
{
    using namespace FromRecorder;
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    // Each reply below is awaited only because its request has been sent first.
    for (UINT request : {ToRecorder::PLAY_INFO_MONTH_REQ, ToRecorder::INTERVAL_INFO_REQ, ToRecorder::LOG_INFO_REQ})
        ASSERT_TRUE(pair.session->SendSearchRequest(request, nullptr, 0));

    // 1,128 bytes in two fragments: three year records.
    const std::vector<BYTE> year = Pattern(1128);
    // The first 500 bytes go without the last-fragment bit. The session holds them until the
    // remaining 628 arrive with it.
    pair.Send(PLAY_INFO_MONTH_ACK, std::vector<BYTE>(year.begin(), year.begin() + 500), false);
    pair.Send(PLAY_INFO_MONTH_ACK, std::vector<BYTE>(year.begin() + 500, year.end()), true);
    // Two range records and five stray bytes: the records only.
    const std::vector<BYTE> range = Pattern(53);
    // 53 bytes hold two 24-byte range records plus 5 left over. The window gets 48 bytes, and the
    // saved range list keeps the same 48.
    pair.Send(EVENT_INFO_ACK, range, true);
    // A log reply goes over as it came.
    pair.Send(LOG_INFO_ACK, Pattern(10), true);
    // Three events in all: the month reply is posted once after both fragments, not once per
    // fragment.
    ASSERT_TRUE(Eventually([&] { return window.Events().size() == 3; }));
    const auto ev = window.Events();
    EXPECT_EQ(ev[0].what, 'r');
    EXPECT_EQ(ev[0].kind, SearchReply::Month);
    EXPECT_EQ(ev[0].bytes, 1128u);
    EXPECT_EQ(ev[1].kind, SearchReply::Event);
    EXPECT_EQ(ev[1].bytes, 48u);
    EXPECT_EQ(ev[2].kind, SearchReply::Log);
    EXPECT_EQ(ev[2].bytes, 10u);
    // The year list keeps all 1,128 bytes, three records of 376.
    EXPECT_EQ(pair.session->SavedYearList(), year);
    EXPECT_EQ(pair.session->SavedRangeList(), std::vector<BYTE>(range.begin(), range.begin() + 48));
    pair.session->SetSearchWindow(nullptr);
}

// The window asks again while a reply is between its fragments: the next
// request empties the buffer for its own reply only, never the one in
// progress.
TEST(SessionSearchReplies, ARequestSentBetweenTheFragmentsOfAnotherReplyLeavesItWhole)
{
    using namespace FromRecorder;
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    ASSERT_TRUE(pair.session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, nullptr, 0));
    const std::vector<BYTE> year = Pattern(1128);
    pair.Send(PLAY_INFO_MONTH_ACK, std::vector<BYTE>(year.begin(), year.begin() + 500), false);
    // Once the marker's notice is there, the first fragment has been read.
    pair.Send(LIVE_STOP_NACK, Reason(1));
    // Waiting for the marker's notice makes sure the first 500 bytes are buffered before the
    // second request is sent.
    ASSERT_TRUE(host.WaitForNotice(kMarker));
    // The interval request, answered by EVENT_INFO_ACK, goes out while the month reply is half
    // read.
    ASSERT_TRUE(pair.session->SendSearchRequest(ToRecorder::INTERVAL_INFO_REQ, nullptr, 0));
    pair.Send(PLAY_INFO_MONTH_ACK, std::vector<BYTE>(year.begin() + 500, year.end()), true);
    // The second request's reply, its own unfinished reply of earlier
    // left behind by nobody: it starts from an empty buffer.
    const std::vector<BYTE> range = Pattern(48);
    pair.Send(EVENT_INFO_ACK, range, true);
    ASSERT_TRUE(Eventually([&] { return window.Events().size() == 2; }));
    const auto ev = window.Events();
    EXPECT_EQ(ev[0].kind, SearchReply::Month);
    EXPECT_EQ(ev[0].bytes, 1128u) << "the month reply keeps its first fragment";
    EXPECT_EQ(ev[1].kind, SearchReply::Event);
    EXPECT_EQ(ev[1].bytes, 48u);
    std::lock_guard<std::mutex> lock(window.mutex);
    // lastBytes equals exactly the 48 bytes sent, with nothing of the month reply in front of
    // them.
    EXPECT_EQ(window.lastBytes, range);
}

TEST(SessionSearchReplies, AReplyWithoutAWholeRecordIsAnsweredAsNoData)
{
    using namespace FromRecorder;
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    for (UINT request : {ToRecorder::PLAY_INFO_MONTH_REQ, ToRecorder::PLAY_INFO_DAY_REQ, ToRecorder::LOG_INFO_REQ,
                         ToRecorder::STATUS_INFO_REQ})
        ASSERT_TRUE(pair.session->SendSearchRequest(request, nullptr, 0));
    // 300 bytes are less than one 376-byte year record, so the reply is refused with postEmpty
    // TRUE.
    pair.Send(PLAY_INFO_MONTH_ACK, Pattern(300), true);  // no notice: an empty month
    // 23 bytes are less than one 24-byte range record.
    pair.Send(PLAY_INFO_DAY_ACK, Pattern(23), true);     // "no data" notice
    // An empty log is a log without records: it reaches the window (whose
    // All page lists nothing) and does not close it; so does an empty status.
    pair.Send(LOG_INFO_ACK, {}, true);
    pair.Send(STATUS_INFO_ACK, {}, true);
    // Four events arrive in the order the replies were sent: month and day are refused, while log
    // and status are passed on as replies.
    ASSERT_TRUE(Eventually([&] { return window.Events().size() == 4; }));
    const auto ev = window.Events();
    EXPECT_EQ(ev[2].what, 'r');
    EXPECT_EQ(ev[2].kind, SearchReply::Log);
    EXPECT_EQ(ev[2].bytes, 0u);
    EXPECT_EQ(ev[3].what, 'r');
    EXPECT_EQ(ev[3].kind, SearchReply::Status);
    EXPECT_EQ(ev[0].what, 'n');
    EXPECT_EQ(ev[0].kind, SearchReply::Month);
    EXPECT_TRUE(ev[0].postEmpty);
    EXPECT_EQ(ev[1].what, 'n');
    EXPECT_EQ(ev[1].kind, SearchReply::Day);
    // Nothing is saved from a month reply without a whole record.
    EXPECT_TRUE(pair.session->SavedYearList().empty());
    // Only the day reply's shortfall gives a notice; the month's gives none.
    EXPECT_EQ(host.NoticeCount(0x40000), 1u);
    pair.session->SetSearchWindow(nullptr);
}

TEST(SessionSearchReplies, AnOversizedReplyIsDroppedAndTheWindowToldThenTheNextOneWorks)
{
    using namespace FromRecorder;
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    ASSERT_TRUE(pair.session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, nullptr, 0));
    // The 38 pieces are written from another thread while the test waits for the window's single
    // event.
    std::thread writer([&] {
        const std::vector<BYTE> piece(65000, 0x5A);
        for (int i = 0; i < 38; ++i)  // 2,470,000 bytes
            pair.Send(PLAY_INFO_MONTH_ACK, piece, i == 37);
    });
    // Exactly one event: the oversized reply is dropped once, not once per fragment.
    ASSERT_TRUE(Eventually([&] { return window.Events().size() == 1; }, rztest::kEventWaitMs));
    writer.join();
    // The dropped reply was the answer: the next one is asked for again.
    EXPECT_FALSE(pair.session->IsSearchReplyAwaited(PLAY_INFO_MONTH_ACK));
    ASSERT_TRUE(pair.session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, nullptr, 0));
    EXPECT_TRUE(pair.session->IsSearchReplyAwaited(PLAY_INFO_MONTH_ACK));
    // After the drop, a single whole record is read normally and saved as the year list, which
    // shows the stream is still aligned.
    pair.Send(PLAY_INFO_MONTH_ACK, Pattern(376), true);
    ASSERT_TRUE(Eventually([&] { return window.Events().size() == 2; }, rztest::kEventWaitMs));
    const auto ev = window.Events();
    EXPECT_EQ(ev[0].what, 'd');
    EXPECT_EQ(ev[1].what, 'r');
    EXPECT_EQ(ev[1].bytes, 376u);
    EXPECT_EQ(pair.session->SavedYearList(), Pattern(376));
    pair.session->SetSearchWindow(nullptr);
}

// Nothing waits for a reply once its window has gone (or before any was
// asked): replies and refusals alike are read past without a notice.
TEST(SessionSearchReplies, WithoutAWindowRepliesAreDroppedAndTheStreamStaysAligned)
{
    using namespace FromRecorder;
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    for (UINT request : {ToRecorder::PLAY_INFO_MONTH_REQ, ToRecorder::PLAY_INFO_DAY_REQ, ToRecorder::LOG_INFO_REQ})
        ASSERT_TRUE(pair.session->SendSearchRequest(request, nullptr, 0));
    // Detaching the window ends the wait for all three replies asked for above.
    pair.session->SetSearchWindow(nullptr);
    // 1,100 bytes of month reply in two fragments are read past and not saved.
    pair.Send(PLAY_INFO_MONTH_ACK, Pattern(700), false);
    pair.Send(PLAY_INFO_MONTH_ACK, Pattern(400), true);
    pair.Send(PLAY_INFO_DAY_ACK, Pattern(23), true);  // nobody to tell "no data"
    pair.Send(LOG_INFO_NACK, Reason(86));
    pair.Send(REBOOT_NACK, Reason(2));
    // The reboot refusal is sent last, so once its notice arrives everything before it has been
    // read. Being the only notice also shows that the day reply and the log refusal gave none.
    ASSERT_TRUE(host.WaitForNotice(0x60001));
    EXPECT_EQ(host.Notices(), std::vector<LPARAM>{0x60001});
    EXPECT_TRUE(window.Events().empty());
    EXPECT_TRUE(pair.session->SavedYearList().empty());
}

// One row holds the request sent first (if any), the NACK code and reason sent back, and what the
// host and the window should then see.
struct NackCase {
    const char* name;
    UINT request;  // 0: none that this client sends
    UINT code;
    LONG reason;
    LPARAM notice;  // 0: none
    char windowEvent;  // 'n' refused, 'c' closed, 0 nothing
    BOOL postEmpty;
};

class SessionNackTable : public ::testing::TestWithParam<NackCase> {};

TEST_P(SessionNackTable, GivesItsNoticeAndTellsTheWindow)
{
    const NackCase& c = GetParam();
    FakeSessionHost host;
    RepliesWindow window;
    SessionPair pair(&host);
    pair.session->SetSearchWindow(&window);
    pair.Start();
    // A request of 0 leaves nothing awaited, so the refusal arrives unasked.
    if (c.request) {
        ASSERT_TRUE(pair.session->SendSearchRequest(c.request, nullptr, 0));
    }
    pair.Send(c.code, Reason(c.reason));
    // A marker behind it: once its notice is there, the NACK has been handled.
    pair.Send(FromRecorder::LIVE_STOP_NACK, Reason(1));
    ASSERT_TRUE(host.WaitForNotice(kMarker));
    // The marker's notice is the last one. With it removed, whatever is left came from the NACK
    // alone.
    std::vector<LPARAM> notices = host.Notices();
    notices.pop_back();  // the marker
    if (c.notice)
        EXPECT_EQ(notices, std::vector<LPARAM>{c.notice});
    else
        EXPECT_TRUE(notices.empty());
    const auto ev = window.Events();
    if (c.windowEvent == 0) {
        EXPECT_TRUE(ev.empty());
    } else {
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].what, c.windowEvent);
        if (c.windowEvent == 'n')
            EXPECT_EQ(ev[0].postEmpty, c.postEmpty);
    }
    // For the event refusal, the first WM_NOTICE post carries the window's NoticeSender value as
    // its wParam.
    if (c.code == FromRecorder::EVENT_INFO_NACK) {
        const auto posts = host.Posts();
        const auto it = std::find_if(posts.begin(), posts.end(), [](const FakePost& p) { return p.message == WM_NOTICE; });
        ASSERT_NE(it, posts.end());
        EXPECT_EQ(it->wParam, 77u);  // opens over the search window
    }
    pair.session->SetSearchWindow(nullptr);
}

// Rows differ by reason within one code. A month refusal with 83 gives no notice and posts empty,
// while 86 and 98 give notices. Log and status refusals close the window. With no request sent,
// log and system refusals are dropped. Reboot, power-off and test-mail refusals give a notice for
// some reasons and none for others.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionNackTable,
    ::testing::Values(
        NackCase{"Month83", ToRecorder::PLAY_INFO_MONTH_REQ, FromRecorder::PLAY_INFO_MONTH_NACK, 83, 0, 'n', TRUE},
        NackCase{"Month86", ToRecorder::PLAY_INFO_MONTH_REQ, FromRecorder::PLAY_INFO_MONTH_NACK, 86, 0x60003, 'n', FALSE},
        NackCase{"Month98", ToRecorder::PLAY_INFO_MONTH_REQ, FromRecorder::PLAY_INFO_MONTH_NACK, 98, 0x60006, 'n', FALSE},
        NackCase{"Day83", ToRecorder::PLAY_INFO_DAY_REQ, FromRecorder::PLAY_INFO_DAY_NACK, 83, 0x40000, 'n', FALSE},
        NackCase{"Day86", ToRecorder::PLAY_INFO_DAY_REQ, FromRecorder::PLAY_INFO_DAY_NACK, 86, 0, 'n', FALSE},
        NackCase{"Event53", ToRecorder::INTERVAL_INFO_REQ, FromRecorder::EVENT_INFO_NACK, 53, 0x60004, 'n', TRUE},
        NackCase{"Log1", ToRecorder::LOG_INFO_REQ, FromRecorder::LOG_INFO_NACK, 1, 0x60000, 'c', FALSE},
        NackCase{"Status86", ToRecorder::STATUS_INFO_REQ, FromRecorder::STATUS_INFO_NACK, 86, 0x60003, 'c', FALSE},
        // The client never asks for the system information, but its refusal
        // ends a log or status request as their own would; with nothing
        // awaited it is dropped.
        NackCase{"System1ForLog", ToRecorder::LOG_INFO_REQ, FromRecorder::SYSTEM_INFO_NACK, 1, 0x60000, 'c', FALSE},
        NackCase{"System83ForStatus", ToRecorder::STATUS_INFO_REQ, FromRecorder::SYSTEM_INFO_NACK, 83, 0x40000, 'c',
                 FALSE},
        NackCase{"System83", 0, FromRecorder::SYSTEM_INFO_NACK, 83, 0, 0, FALSE},
        NackCase{"Log1Unasked", 0, FromRecorder::LOG_INFO_NACK, 1, 0, 0, FALSE},
        NackCase{"Reboot1", 0, FromRecorder::REBOOT_NACK, 1, 0x60000, 0, FALSE},
        NackCase{"PowerOff2", 0, FromRecorder::POWEROFF_NACK, 2, 0x60001, 0, FALSE},
        NackCase{"TestMail1", 0, FromRecorder::SEND_TEST_MAIL_NACK, 1, 0x60000, 0, FALSE},
        NackCase{"TestMail2", 0, FromRecorder::SEND_TEST_MAIL_NACK, 2, 0, 0, FALSE}),
    [](const ::testing::TestParamInfo<NackCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- PTZ

TEST(SessionPtz, ChannelChoiceKeepsAVisibleChannelWithoutVideoLoss)
{
    // identity maps tile i to channel i. swapped puts channel 5 in tile 0 and channel 0 in tile 5.
    int identity[16];
    for (int i = 0; i < 16; ++i)
        identity[i] = i;
    int swapped[16];
    std::copy(identity, identity + 16, swapped);
    std::swap(swapped[0], swapped[5]);  // tile 0 shows channel 5
    // Each case gives the current channel, the visible-tile mask, the tile-to-channel map, the
    // video-loss mask over channels, and the channel expected back.
    struct Case {
        int current;
        WORD visible;
        const int* map;
        WORD loss;
        int expected;
    } cases[] = {
        {2, 0x000F, identity, 0, 2},        // kept
        {9, 0x000F, identity, 0, 0},        // not visible: first visible tile
        {2, 0x000F, identity, 0x0005, 1},   // video loss: first visible without loss
        {2, 0x000F, identity, 0x000F, -1},  // every visible channel lost: none
        {5, 0x0001, swapped, 0, 5},         // kept through the tile map
        {0, 0x0001, swapped, 0, 5},         // channel 0 is in no visible tile
        {3, 0x0000, identity, 0, -1},       // nothing visible
    };
    // Traced for the third case: tiles 0 to 3 are visible and show channels 0 to 3. Loss 0x0005
    // covers channels 0 and 2, so 2 is given up and 1 is the first visible channel without loss.
    // In the sixth case only tile 0 is visible and it shows channel 5, so 0 gives way to 5.
    for (const Case& c : cases)
        EXPECT_EQ(CSessionWnd::ChoosePtzChannel(c.current, c.visible, c.map, c.loss), c.expected)
            << c.current << " " << c.visible << " " << c.loss;
}

// Records every PTZ acknowledgement passed to the panels, in order, under the mutex. presetState
// starts at -1, and closes counts PostClosePanels calls.
class PanelsRecorder : public IPtzPanels {
public:
    void PostPtzAck(BOOL hasPtz, BOOL keypadMode) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        acks.push_back({hasPtz, keypadMode});
    }
    void PostPresetButtonState(int state) override { presetState = state; }
    void PostClosePanels() override { ++closes; }
    std::vector<std::pair<BOOL, BOOL>> Acks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return acks;
    }
    std::mutex mutex;
    std::vector<std::pair<BOOL, BOOL>> acks;
    std::atomic<int> presetState{-1};
    std::atomic<int> closes{0};
};

class TilesWindow : public FakeVideoWindow {
public:
    // Tiles 0 to 3 are visible unless a test changes the mask.
    WORD GetVisibleTiles() override { return visible; }
    WORD visible = 0x000F;
};

class LossSink : public ILiveSink {
public:
    // The test sets this mask; 0 means no channel has video loss.
    WORD VideoLossMask() override { return loss; }
    WORD loss = 0;
};

// What one PTZ request looks like on the wire: the code (or -1 for a stop)
// and the value.
std::pair<int, int> Decode(const WireMessage& m)
{
    // A stop carries no value and maps to (-1, 0).
    if (m.Code() == ToRecorder::PTZ_MOVE_STOP)
        return {-1, 0};
    // Any message that is not a four-byte move maps to (-100, code), so an unexpected message
    // shows its code in the mismatch.
    if (m.Code() != ToRecorder::PTZ_MOVE_REQ || m.payload.size() != 4)
        return {-100, int(m.Code())};
    EXPECT_EQ(m.payload[2], 0);
    // Byte 0 is the move code, bytes 1 and 3 are the low and high bytes of the value, and byte 2
    // is zero. For example, key 1 with value 0x0102 arrives as {9, 0x02, 0, 0x01}.
    return {m.payload[0], m.payload[1] | (m.payload[3] << 8)};
}

TEST(SessionPtz, OpeningAsksForTheChosenChannelAndTheReplyDrivesThePanel)
{
    FakeSessionHost host;
    TilesWindow video;
    LossSink sink;
    sink.loss = 0x0001;  // channel 0 lost: channel 1 is chosen
    PanelsRecorder panels;
    SessionPair pair(&host);
    pair.session->SetVideoWindow(&video);
    pair.session->SetLiveSink(&sink);
    pair.session->SetPtzPanels(&panels);
    pair.Start();

    // A reply with no panel open changes nothing.
    pair.Send(FromRecorder::PTZ_CHANNEL_ACK, {1, 0, 0, 0});
    // The reboot refusal's notice marks that the unasked reply before it has been handled.
    pair.Send(FromRecorder::REBOOT_NACK, Reason(1));
    ASSERT_TRUE(host.WaitForNotice(0x60000));
    // Opening sends the channel request at once. The acknowledgement state stays 0 until a reply
    // arrives.
    ASSERT_TRUE(pair.session->OnPtzPanelOpened(1));
    auto req = pair.Next();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->Code(), ToRecorder::PTZ_CHANNEL_REQ);
    EXPECT_EQ(req->payload, (std::vector<BYTE>{1, 1, 0, 0}));
    EXPECT_EQ(pair.session->PtzAck(), 0);

    // A first payload byte of 1 gives state 2 and tells the panels there is PTZ, and 0 gives 1 and
    // FALSE. An empty payload counts as 0, and a single byte {1} is enough for 2.
    for (const auto& [payload, ack] : std::vector<std::pair<std::vector<BYTE>, int>>{
             {{1, 0, 0, 0}, 2}, {{0, 0, 0, 0}, 1}, {{}, 1}, {{1}, 2}}) {
        const size_t before = panels.Acks().size();
        pair.Send(FromRecorder::PTZ_CHANNEL_ACK, payload);
        ASSERT_TRUE(Eventually([&] { return panels.Acks().size() == before + 1; }));
        EXPECT_EQ(pair.session->PtzAck(), ack);
        EXPECT_EQ(panels.Acks().back().first, ack == 2 ? TRUE : FALSE);
    }
    EXPECT_EQ(panels.Acks().size(), 4u);  // the first reply, before opening, was not passed on

    // Every visible channel lost: nothing is asked for.
    pair.session->ClosePtzPanels();
    sink.loss = 0x000F;
    // With channels 0 to 3 all lost, no channel can be chosen, so opening fails and nothing is
    // sent.
    EXPECT_FALSE(pair.session->OnPtzPanelOpened(0));
    EXPECT_TRUE(pair.Drain().empty());
    pair.session->ClosePtzPanels();
    pair.session->SetPtzPanels(nullptr);
    pair.session->SetVideoWindow(nullptr);
    pair.session->SetLiveSink(nullptr);
}

struct PtzStep {
    char op;  // 'p' press direction a, 'r' release, 'k' keypad key a value b, 'd' direct code a,
              // 'l' learn set value a (keypad mode on, then key 2), 'c' close, 'm' mode a
    int a = 0;
    int b = 0;
};

struct PtzCase {
    const char* name;
    std::vector<PtzStep> steps;
    std::vector<std::pair<int, int>> expected;  // (code, value); (-1, 0) = stop
};

class SessionPtzSequences : public ::testing::TestWithParam<PtzCase> {};

TEST_P(SessionPtzSequences, ReachTheWireInOrder)
{
    FakeSessionHost host;
    TilesWindow video;
    PanelsRecorder panels;
    SessionPair pair(&host);
    pair.session->SetVideoWindow(&video);
    pair.session->SetPtzPanels(&panels);
    pair.Start();
    // Each case opens in mode 0. The channel request this sends is read off first, so only the
    // steps' own messages are compared.
    ASSERT_TRUE(pair.session->OnPtzPanelOpened(0));
    ASSERT_TRUE(pair.Next());  // PTZ_CHANNEL_REQ
    for (const PtzStep& s : GetParam().steps) {
        switch (s.op) {
        case 'p':
            pair.session->SendFn_PtzMoveReq(FALSE, s.a);
            break;
        case 'r':
            pair.session->SendFn_PtzMoveReq(TRUE, 0);
            break;
        case 'k':
            pair.session->SendFn_PtzPresetReq(s.a, s.b);
            break;
        case 'd':
            pair.session->SendFn_PtzDirect(s.a);
            break;
        case 'l':
            pair.session->EnterKeypadMode(s.a);
            pair.session->SendFn_PtzPresetReq(2, s.a);
            break;
        case 'c':
            pair.session->ClosePtzPanels();
            break;
        case 'm':
            pair.session->OnPtzPanelOpened(s.a);
            break;
        }
    }
    std::vector<std::pair<int, int>> got;
    // Drain returns every message sent so far, in order, up to its own end marker.
    for (const WireMessage& m : pair.Drain())
        got.push_back(Decode(m));
    EXPECT_EQ(got, GetParam().expected);
    pair.session->ClosePtzPanels();
    pair.session->SetPtzPanels(nullptr);
    pair.session->SetVideoWindow(nullptr);
}

// Pan mode maps directions 0, 1, 2 and 3 to codes 2, 3, 1 and 0, and mode 1 maps them to 4, 5, 7
// and 6; each release sends a stop. Keypad key k goes out as code k + 8 with its value, which may
// exceed a byte. The 'l' step's key 2 gives code 10 with value 6, and closing in keypad mode then
// sends code 11 with that value. Direct codes 13 to 16 are sent but 12 is not. A held arrow gets a
// stop on close and another on release.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionPtzSequences,
    ::testing::Values(
        PtzCase{"PanArrows",
                {{'p', 0}, {'r'}, {'p', 1}, {'r'}, {'p', 2}, {'r'}, {'p', 3}, {'r'}},
                {{2, 0}, {-1, 0}, {3, 0}, {-1, 0}, {1, 0}, {-1, 0}, {0, 0}, {-1, 0}}},
        PtzCase{"ZoomArrows",
                {{'m', 1}, {'p', 0}, {'r'}, {'p', 1}, {'r'}, {'p', 2}, {'r'}, {'p', 3}, {'r'}},
                {{4, 0}, {-1, 0}, {5, 0}, {-1, 0}, {7, 0}, {-1, 0}, {6, 0}, {-1, 0}}},
        PtzCase{"KeypadKeys",
                {{'k', 1, 234}, {'k', 0, 5}, {'k', 9, 3}, {'k', 1, 0x0102}, {'k', 1, 300}, {'k', 4, 7}},
                {{9, 234}, {8, 5}, {17, 3}, {9, 0x0102}, {9, 300}, {12, 7}}},
        PtzCase{"LearnSetThenClose", {{'l', 6}, {'c'}}, {{10, 6}, {11, 6}}},
        PtzCase{"DomeMenu", {{'d', 13}, {'d', 14}, {'d', 15}, {'d', 16}, {'d', 12}},
                {{13, 0}, {14, 0}, {15, 0}, {16, 0}}},
        PtzCase{"CloseWithAnArrowHeld", {{'p', 3}, {'c'}, {'r'}}, {{0, 0}, {-1, 0}, {-1, 0}}},
        PtzCase{"BadDirectionSendsNothing", {{'p', 4}, {'p', -1}}, {}}),
    [](const ::testing::TestParamInfo<PtzCase>& i) { return std::string(i.param.name); });

TEST(SessionPtz, ARefusalStopsAHeldArrowAndLiveStopClosesThePanels)
{
    FakeSessionHost host;
    TilesWindow video;
    PanelsRecorder panels;
    SessionPair pair(&host);
    pair.session->SetVideoWindow(&video);
    pair.session->SetPtzPanels(&panels);
    pair.Start();
    ASSERT_TRUE(pair.session->OnPtzPanelOpened(0));
    ASSERT_TRUE(pair.Next());
    pair.session->SendFn_PtzMoveReq(FALSE, 0);
    // A first byte of 0 means no PTZ, and the receiving thread then sends a stop for the arrow
    // still held.
    pair.Send(FromRecorder::PTZ_CHANNEL_ACK, {0, 0, 0, 0});
    std::vector<std::pair<int, int>> got;
    // The press, and the stop the receiving thread sends for the refusal;
    // then anything else sent before now.
    for (int i = 0; i < 2; ++i)
        if (auto m = pair.Next())
            got.push_back(Decode(*m));
    for (const WireMessage& m : pair.Drain())
        got.push_back(Decode(m));
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 0}, {-1, 0}}));

    // StopLive in keypad mode closes the panels once and resets the channel and mode. On the wire,
    // code 11 with the keypad value 42 goes out before LIVE_STOP.
    pair.session->EnterKeypadMode(42);
    pair.session->StopLive();
    EXPECT_EQ(panels.closes.load(), 1);
    EXPECT_EQ(pair.session->PtzChannel(), 0);
    EXPECT_FALSE(pair.session->PtzKeypadMode());
    const auto after = pair.Drain();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Decode(after[0]), (std::pair<int, int>{11, 42}));
    EXPECT_EQ(after[1].Code(), ToRecorder::LIVE_STOP);
    pair.session->SetPtzPanels(nullptr);
    pair.session->SetVideoWindow(nullptr);
}

// ---------------------------------------------------------------- talk

// A microphone that sends a chunk every few milliseconds until stopped.
class FakeMike : public ISessionWorker {
public:
    // The thread starts in the constructor and sends one 4000-byte chunk every 5 ms. The header's
    // second word is bit thirty ORed with the length 4000.
    FakeMike(ITalkSender* sender, std::atomic<int>* stops) : m_stops(stops)
    {
        m_thread = std::thread([this, sender] {
            std::vector<BYTE> chunk(4000, 0xAB);
            TalkHeader header{275u << 7, (1u << 30) | 4000u, 0, 0};
            while (!m_stop.load()) {
                sender->SendTalkMessage(header, chunk.data(), chunk.size());
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~FakeMike() override { Stop(); }
    // Joins the thread once. The joinable check keeps a destructor run after an explicit Stop from
    // counting a second stop.
    void Stop() override
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            ++*m_stops;
        }
    }

private:
    std::atomic<int>* m_stops;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// host is declared before pair, so the pair is built with a host that already exists. The factory
// is set before Start and counts each microphone it creates.
struct TalkFixture {
    SoundHost host;
    SessionPair pair{&host};
    std::atomic<int> created{0};
    std::atomic<int> stops{0};
    TalkFixture()
    {
        pair.session->SetMikeFactory([this](ITalkSender* sender) {
            ++created;
            return std::unique_ptr<ISessionWorker>(new FakeMike(sender, &stops));
        });
        pair.Start();
    }
};

TEST(SessionTalk, OnlyAnAnswerToOurRequestStartsOneMicrophone)
{
    TalkFixture f;
    // An ACK nobody asked for opens nothing.
    f.pair.Send(FromRecorder::A_LISTEN_ACK, {});
    f.pair.Send(FromRecorder::REBOOT_NACK, Reason(1));
    ASSERT_TRUE(f.host.WaitForNotice(0x60000));
    EXPECT_EQ(f.created.load(), 0);

    // Sound off: no request.
    f.host.soundOn = FALSE;
    // With sound off the request is refused before anything is sent, so the next message read is
    // the real request.
    EXPECT_FALSE(f.pair.session->SendFn_AListenReq());
    f.host.soundOn = TRUE;
    ASSERT_TRUE(f.pair.session->SendFn_AListenReq());
    auto req = f.pair.Next();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->Code(), ToRecorder::A_LISTEN_REQ);
    f.pair.Send(FromRecorder::A_LISTEN_ACK, {});
    // Two ACKs to one request start a single sender, as created checks below.
    f.pair.Send(FromRecorder::A_LISTEN_ACK, {});  // a second ACK starts no second sender
    ASSERT_TRUE(f.host.WaitForPost(WM_MIKE_START));
    auto data = f.pair.Next();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Code(), ToRecorder::A_LISTEN_ACK_DATA);
    // Each chunk goes out as one whole message with the last-fragment bit set and all 4000 bytes.
    EXPECT_TRUE(data->header.IsLastFragment());
    EXPECT_EQ(data->payload.size(), 4000u);
    EXPECT_EQ(f.created.load(), 1);
    EXPECT_TRUE(f.pair.session->IsAudioListen());

    // Stop: the sender is joined first, so nothing follows the stop request,
    // even with the sound switch off.
    f.host.soundOn = FALSE;
    f.pair.session->StopAudioListen();
    EXPECT_EQ(f.stops.load(), 1);
    auto rest = f.pair.Drain();
    ASSERT_FALSE(rest.empty());
    // The stop request is the last message and appears exactly once, even though chunks may come
    // before it.
    EXPECT_EQ(rest.back().Code(), ToRecorder::A_LISTEN_STOP_REQ);
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(),
                            [](const WireMessage& m) { return m.Code() == ToRecorder::A_LISTEN_STOP_REQ; }),
              1);
    EXPECT_FALSE(f.pair.session->IsAudioListen());
    // The host's microphone state is back to 0 after the stop.
    EXPECT_EQ(f.host.Get(f.host.mikeState), 0);
}

struct TalkNackCase {
    LONG reason;
    LPARAM notice;  // 0: none
    bool stops;
};

class SessionTalkNack : public ::testing::TestWithParam<TalkNackCase> {};

TEST_P(SessionTalkNack, StopsTheMicrophoneBeforeItsNoticeWhereListed)
{
    const TalkNackCase& c = GetParam();
    TalkFixture f;
    ASSERT_TRUE(f.pair.session->SendFn_AListenReq());
    f.pair.Send(FromRecorder::A_LISTEN_ACK, {});
    ASSERT_TRUE(f.host.WaitForPost(WM_MIKE_START));
    f.pair.Send(FromRecorder::A_LISTEN_NACK, Reason(c.reason));
    f.pair.Send(FromRecorder::LIVE_STOP_NACK, Reason(1));
    ASSERT_TRUE(f.host.WaitForNotice(kMarker));
    const auto posts = f.host.Posts();
    std::vector<UINT> order;
    for (const FakePost& p : posts)
        if (p.message == WM_MIKE_STOP || (p.message == WM_NOTICE && p.lParam == c.notice && c.notice))
            order.push_back(p.message);
    if (c.stops) {
        EXPECT_EQ(order, (std::vector<UINT>{WM_MIKE_STOP, WM_NOTICE}));
        EXPECT_EQ(f.stops.load(), 1);
        EXPECT_FALSE(f.pair.session->IsTalkRunning());
    } else {
        EXPECT_EQ(order, c.notice ? std::vector<UINT>{WM_NOTICE} : std::vector<UINT>{});
        EXPECT_EQ(f.stops.load(), 0);
        EXPECT_TRUE(f.pair.session->IsTalkRunning());
    }
}

// Reasons 2, 53, 55 and 98 stop the microphone before their notice. Reasons 1 and 54 give a notice
// and leave it running, and 7 gives neither.
INSTANTIATE_TEST_SUITE_P(Table, SessionTalkNack,
                         ::testing::Values(TalkNackCase{1, 0x60000, false}, TalkNackCase{2, 0x60001, true},
                                           TalkNackCase{53, 0x60004, true}, TalkNackCase{54, 0xC0000, false},
                                           TalkNackCase{55, 0xC0001, true}, TalkNackCase{98, 0x60006, true},
                                           TalkNackCase{7, 0, false}));

TEST(SessionTalk, TeardownWhileTalkingLeavesNoDataAfterBye)
{
    TalkFixture f;
    ASSERT_TRUE(f.pair.session->SendFn_AListenReq());
    f.pair.Send(FromRecorder::A_LISTEN_ACK, {});
    ASSERT_TRUE(f.host.WaitForPost(WM_MIKE_START));
    std::atomic<int> data{0};
    // The reader collects messages until Next fails, either when the session closes the connection
    // or when reads time out, so it sees what the teardown sent.
    std::thread reader([&] {
        std::vector<WireMessage> all;
        // Up to the close of the connection.
        while (auto m = f.pair.Next()) {
            data += m->Code() == ToRecorder::A_LISTEN_ACK_DATA;
            all.push_back(std::move(*m));
        }
        auto bye = std::find_if(all.begin(), all.end(), [](const WireMessage& m) { return m.Code() == ToRecorder::BYE; });
        ASSERT_NE(bye, all.end());
        // No chunk may follow BYE, nor follow the stop request.
        EXPECT_TRUE(std::none_of(bye, all.end(),
                                 [](const WireMessage& m) { return m.Code() == ToRecorder::A_LISTEN_ACK_DATA; }));
        auto stop = std::find_if(all.begin(), all.end(),
                                 [](const WireMessage& m) { return m.Code() == ToRecorder::A_LISTEN_STOP_REQ; });
        ASSERT_NE(stop, all.end());
        EXPECT_TRUE(std::none_of(stop, all.end(),
                                 [](const WireMessage& m) { return m.Code() == ToRecorder::A_LISTEN_ACK_DATA; }));
    });
    EXPECT_TRUE(Eventually([&] { return data.load() > 0; })) << "talking";
    // Tearing down while chunks are flowing must stop the microphone exactly once.
    f.pair.session->DestroyWindow();
    reader.join();
    EXPECT_EQ(f.stops.load(), 1);
}

} // namespace
