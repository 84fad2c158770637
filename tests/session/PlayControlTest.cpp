// The play buttons' state machine against the exact messages the recorder
// gets: each case presses buttons on a session whose play was accepted, and
// compares what arrived on the recorder's end of a loopback connection.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "SessionTestFakes.h"
#include "platform/sys/ByteOrder.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

// The session's pause hook does nothing, so pauses cost the tests no time.
void NoPause(DWORD) {}

class VisibleSink : public IPlaySink {
public:
    // All 16 bits are set by default, so every channel counts as visible unless a case narrows it.
    DWORD visible = 0xFFFF;
    DWORD VisibleChannelMask() override { return visible; }
};

// Reaches the play words the pacing buffer would move on its own.
class PlaySession : public CSessionWnd {
public:
    PlaySession(ISessionHost* host, int channels, bool channelSelect) : CSessionWnd(host)
    {
        SetPauseFunction(&NoPause);
        // The channel count and the channel-select flag feed the credit the session sends, as the
        // table in ShownSpeedAndCreditRule shows.
        m_hello.channel_num = BYTE(channels);
        m_bChannelSelect = channelSelect ? 1 : 0;
    }
    // Setting 0 stands in for the pacing buffer returning to paced play; in the cases, only then
    // does a later press send its restart again.
    void SetCmdState(int c) { m_play.cmdState = c; }
    // Hands the session a header-only message of length 0 as if it had come off the socket.
    BOOL Deliver(UINT code) { return ReceiveOne(PacketHeader::Make(code, 0)); }
};

// Every message waiting on the recorder's side, as short texts: "45" for a
// bare command, "61=186" for a word, "44@1000" for a restart at a time.
std::vector<std::string> Received(const Loopback& lb)
{
    std::vector<std::string> out;
    for (;;) {
        pollfd p{lb.peer, POLLIN, 0};
        // Stops once nothing arrives for 30 ms, so anything the session sends later lands in the
        // next call's result.
        if (::poll(&p, 1, 30) <= 0)
            break;
        const std::vector<BYTE> wire = lb.PeerRead(PacketHeader::kWireSize);
        PacketHeader h;
        // A short read after the peer closes makes Decode fail and ends the list.
        if (!PacketHeader::Decode(wire.data(), wire.size(), &h))
            break;
        const std::vector<BYTE> payload = lb.PeerRead(h.Length());
        std::string s = std::to_string(h.Code());
        DWORD v = 0;
        // A 4-byte payload prints as its one word; a restart payload prints its word at offset 16
        // and, only when nonzero, its word at offset 0.
        if (payload.size() == 4 && ReadBE32(payload.data(), 4, 0, &v))
            s += "=" + std::to_string(v);
        else if (payload.size() == kRestartPayloadSize && ReadBE32(payload.data(), payload.size(), 16, &v)) {
            DWORD mask = 0;
            ReadBE32(payload.data(), payload.size(), 0, &mask);
            s += "@" + std::to_string(v);
            if (mask)
                s += "/" + std::to_string(mask);
        } else if (!payload.empty())
            s += "+" + std::to_string(payload.size());
        out.push_back(s);
    }
    return out;
}

struct Step {
    int button;  // 1-8 a button; 0 the pacing buffer is back in paced play; -1 played out
    std::vector<std::string> sent;
};

struct Case {
    const char* name;
    int channels;
    bool channelSelect;
    DWORD visible;
    std::vector<Step> steps;
    // Play state and speed expected once every step has run.
    int state, speed;
};

using V = std::vector<std::string>;

TEST(PlayControl, ButtonSequencesSendExactMessages)
{
    // In the first case the second press sends nothing because no 0 step came between; each later
    // 0 step lets the next press send its "44".
    const Case cases[] = {
        {"step forward up to 6 then back to normal", 16, false, 0xFFFF,
         {{3, V{"44", "61=16"}},
          {3, V{}},  // still resynchronising: only the buttons change
          {0, V{}},
          {3, V{"44"}},
          {3, V{"44"}},
          {3, V{"44"}},
          {3, V{"44"}},
          {0, V{}},
          {3, V{"45", "44@1000", "61=186"}}},
         3, 1},
        {"step backward down to -6 then restart at -2", 16, false, 0xFFFF,
         {{2, V{"45", "43@1001", "61=16"}},
          {0, V{}},
          {2, V{"43", "61=16"}},
          {0, V{}},
          {2, V{"43"}},
          {2, V{"43"}},
          {2, V{"43"}},
          {2, V{"45", "43@1001", "61=16"}}},
         2, -2},
        {"pause at normal speed stays local", 16, false, 0xFFFF, {{4, V{}}}, 3, 1},
        {"pause at speed 2 tells the recorder", 16, false, 0xFFFF,
         {{3, V{"44", "61=16"}}, {0, V{}}, {4, V{"45"}}}, 3, 2},
        {"credit never below 4", 4, true, 0x1,
         {{3, V{"44", "61=4"}}, {0, V{}}, {2, V{"45", "43@1001/1", "61=4"}}}, 2, -2},
        {"played out: forward does nothing, backward restarts", 16, false, 0xFFFF,
         {{-1, V{}},
          {8, V{}},
          {3, V{}},
          {7, V{}},
          {2, V{"45", "43@1000", "61=16"}}},
         2, -2},
        {"resume after pause at normal speed", 16, false, 0xFFFF, {{4, V{}}, {8, V{}}}, 3, 1},
        {"backward restart from forward play", 8, false, 0xFF, {{1, V{"45", "43@1001", "61=8"}}}, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loopback lb;
        ASSERT_TRUE(lb.Ok());
        FakeSessionHost host;
        VisibleSink sink;
        sink.visible = c.visible;
        PlaySession s(&host, c.channels, c.channelSelect);
        s.SetPlaySink(&sink);
        s.AttachConnectedSocket(lb.client);
        // The session now owns the socket; clearing it keeps Loopback's destructor from closing it
        // too.
        lb.client = INVALID_SOCKET;

        // Offset 0 holds 0xFFFF and offset 16 the start time 1000, so Received shows this request
        // as "51@1000/65535".
        BYTE range[24] = {};
        StoreBE32(range, 0xFFFF);
        StoreBE32(range + 4, 0x3F);
        StoreBE32(range + 16, 1000);
        ASSERT_TRUE(s.RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
        ASSERT_TRUE(s.Deliver(FromRecorder::PLAY_ON_ACK));
        // The request and a credit of 186 are what the recorder has received at this point.
        EXPECT_EQ(Received(lb), (V{"51@1000/65535", "61=186"}));
        EXPECT_TRUE(s.IsRemotePlayOn());
        EXPECT_FALSE(s.IsPlayReqPending());

        int i = 0;
        for (const Step& st : c.steps) {
            SCOPED_TRACE(i++);
            if (st.button == 0) {
                s.SetCmdState(0);
            } else if (st.button == -1) {
                ASSERT_TRUE(s.Deliver(FromRecorder::PLAY_ON_DONE));
                // Polls up to 200 times 5 ms, one second in all, since these states may settle
                // after Deliver returns.
                for (int w = 0; w < 200 && !(s.PlayFinish() == 2 && s.IsPlayPaused()); ++w)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_EQ(s.PlayFinish(), 2);
                EXPECT_TRUE(s.IsPlayPaused());
            } else {
                s.PlayControl(st.button);
            }
            EXPECT_EQ(Received(lb), st.sent);
        }
        EXPECT_EQ(s.PlayState(), c.state);
        EXPECT_EQ(s.PlaySpeed(), c.speed);

        // Every case ends by stopping: one "55" reaches the recorder and no playback buffer is
        // left.
        s.StopRemotePlay();
        EXPECT_EQ(Received(lb), (V{"55"}));
        EXPECT_FALSE(s.IsRemotePlayOn());
        EXPECT_EQ(s.PlaybackBuffer(), nullptr);
    }
}

// The end of a restart's data that comes after the play stopped, and the
// play's replies once nothing plays, send nothing: no credit without a play.
TEST(PlayControl, AfterTheStopLateRepliesSendNothing)
{
    Loopback lb;
    ASSERT_TRUE(lb.Ok());
    FakeSessionHost host;
    VisibleSink sink;
    PlaySession s(&host, 16, false);
    s.SetPlaySink(&sink);
    s.AttachConnectedSocket(lb.client);
    lb.client = INVALID_SOCKET;
    BYTE range[24] = {};
    // Only the time is set; the zero word at offset 0 leaves the "/mask" part off "51@1000".
    StoreBE32(range + 16, 1000);
    ASSERT_TRUE(s.RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
    ASSERT_TRUE(s.Deliver(FromRecorder::PLAY_ON_ACK));
    s.PlayControl(kPlayBtnStepForward);  // a restart: the credit waits for the data's end
    ASSERT_EQ(s.PlayCmdState(), 2);
    s.StopRemotePlay();
    EXPECT_EQ(Received(lb), (V{"51@1000", "61=186", "44", "61=16", "55"}));
    for (UINT code : {FromRecorder::PLAY_DATA_FINISH, FromRecorder::PLAY_ON_ACK, FromRecorder::PLAY_ON_DONE})
        ASSERT_TRUE(s.Deliver(code));
    EXPECT_EQ(Received(lb), V{});
    EXPECT_FALSE(s.IsRemotePlayOn());
    EXPECT_NE(s.PlayFinish(), 1);
}

TEST(PlayControl, ShownSpeedAndCreditRule)
{
    // Fields follow PlayRestartCredit's parameters in order, with the expected credit last.
    struct C {
        bool keep, fwd, chanCredit;
        int speed;
        bool select;
        int visible, num, want;
    };
    // Read off the table: keep and forward at speed 1 give 186, at speed 3 the channel count 16;
    // with select and visible mask 2 the result is 4, and the last row gives 4 for a 4-channel
    // recorder.
    const C cases[] = {
        {true, true, false, 1, false, 16, 16, 186}, {true, true, false, 3, false, 16, 16, 16},
        {true, true, false, 3, true, 2, 16, 4},    {false, true, false, 2, false, 16, 8, 186},
        {false, true, true, 1, false, 16, 8, 8},   {false, false, false, 1, true, 1, 4, 4},
    };
    for (const C& c : cases)
        EXPECT_EQ(PlayRestartCredit(c.keep, c.fwd, c.chanCredit, c.speed, c.select, c.visible, c.num), c.want);
}

}  // namespace
