// Talk-back end to end: the session against the test recorder over loopback,
// the PC's microphone on SDL's disk driver reading a generated tone. What the
// recorder decodes must be the tone, chunk by chunk, and nothing of the
// microphone may reach it outside the talk the recorder accepted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/MuLaw.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace {

using namespace std::chrono_literals;
using rzsim::RecorderSim;
using rzsim::SimConfig;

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

class SoundOnHost : public FakeSessionHost {
public:
    BOOL IsSoundOn() override { return TRUE; }
};

class TalkE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three seconds of a 440 Hz tone at 8000 Hz, 16-bit mono.
        tone.resize(24000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<SHORT>(12000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
        std::ofstream f(dir.file("mic.raw"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
        f.close();
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", dir.file("out.raw"));
        env.Set("SDL_DISKAUDIOFILEIN", dir.file("mic.raw"));
        env.Set("SDL_DISKAUDIODELAY", "4");
    }
    void TearDown() override
    {
        if (session)
            session->DestroyWindow();
        session.reset();
        if (sim)
            sim->Stop();
    }
    void Login(const SimConfig& base = {})
    {
        SimConfig c = base;
        c.encodeVideo = false;
        c.fps = 5;
        sim = std::make_unique<RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&host);
        session->SetConnectTimeout(3000);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "talk");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; }));
    }
    // Codes in the order the recorder received them.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> out;
        for (const auto& m : sim->Messages())
            out.push_back(m.code);
        return out;
    }
    // A message of no command behind everything the session sent so far
    // (the recorder only notes it): once the recorder has read it, it has
    // read all before it.
    void RoundTrip()
    {
        constexpr UINT kNoCommand = 500;
        const size_t before = sim->Count(kNoCommand);
        ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
        ASSERT_TRUE(sim->WaitFor(kNoCommand, rztest::kEventWaitMs, before));
    }
    static bool DataAfter(const std::vector<UINT>& codes, UINT code)
    {
        auto it = std::find(codes.begin(), codes.end(), code);
        return it != codes.end() && std::find(it, codes.end(), ToRecorder::A_LISTEN_ACK_DATA) != codes.end();
    }

    rztest::TempDir dir;
    rztest::ScopedEnv env;
    std::vector<SHORT> tone;
    SoundOnHost host;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
};

TEST_F(TalkE2E, TheMicrophoneReachesTheRecorderAsTheToneThenStopsCleanly)
{
    Login();
    ASSERT_TRUE(session->SendFn_AListenReq());
    ASSERT_TRUE(host.WaitForPost(WM_MIKE_START));
    ASSERT_TRUE(Eventually([&] { return sim->TalkChunks().size() >= 3; }));
    const auto chunks = sim->TalkChunks();
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(chunks[k].law.size(), 4000u);
        std::vector<BYTE> expected(4000);
        for (size_t i = 0; i < 4000; ++i)
            expected[i] = LinearToMuLaw(tone[k * 4000 + i]);
        EXPECT_EQ(chunks[k].law, expected) << "chunk " << k;
        // The spacing the client keeps is what arrived on the wire, stamped
        // by the kernel: the recorder's reader may wake late under load.
        ASSERT_NE(chunks[k].wireUs, 0u);
        if (k > 0)
            EXPECT_GE(chunks[k].wireUs - chunks[k - 1].wireUs, 90000u) << "chunk " << k;
    }
    session->StopAudioListen();
    ASSERT_TRUE(sim->WaitFor(ToRecorder::A_LISTEN_STOP_REQ, rztest::kEventWaitMs));
    RoundTrip();
    EXPECT_FALSE(DataAfter(Codes(), ToRecorder::A_LISTEN_STOP_REQ));
    EXPECT_TRUE(sim->RequestProtocolErrors().empty());
    EXPECT_FALSE(session->IsAudioListen());
}

TEST_F(TalkE2E, AnAckNobodyAskedForOpensNoMicrophone)
{
    Login();
    sim->Send(FromRecorder::A_LISTEN_ACK, {});
    sim->Send(FromRecorder::LIVE_STOP_NACK, std::vector<uint8_t>{0, 0, 0, 1});
    ASSERT_TRUE(host.WaitForNotice(0x50000));
    EXPECT_EQ(host.Count(WM_MIKE_START), 0u);
    EXPECT_FALSE(session->IsTalkRunning());
    RoundTrip();
    EXPECT_EQ(sim->Count(ToRecorder::A_LISTEN_ACK_DATA), 0u);
}

struct PushedNack {
    int32_t reason;
    bool keepsTalking;
    LPARAM notice;
};

class TalkPushedNack : public TalkE2E, public ::testing::WithParamInterface<PushedNack> {};

TEST_P(TalkPushedNack, StopsTheSenderOrKeepsItAsTheReasonSays)
{
    SimConfig c;
    c.requests.talkPushedNackReason = GetParam().reason;
    c.requests.talkPushedNackDelayMs = 400;
    Login(c);
    ASSERT_TRUE(session->SendFn_AListenReq());
    ASSERT_TRUE(host.WaitForPost(WM_MIKE_START));
    ASSERT_TRUE(host.WaitForNotice(GetParam().notice));
    // A marker behind the refusal: once its notice is there, the refusal has
    // been handled.
    sim->Send(FromRecorder::LIVE_STOP_NACK, std::vector<uint8_t>{0, 0, 0, 1});
    ASSERT_TRUE(host.WaitForNotice(0x50000));
    if (GetParam().keepsTalking) {
        const size_t after = sim->TalkChunks().size();
        EXPECT_TRUE(session->IsTalkRunning());
        EXPECT_TRUE(Eventually([&] { return sim->TalkChunks().size() > after; }));
        EXPECT_EQ(host.Count(WM_MIKE_STOP), 0u);
    } else {
        EXPECT_FALSE(session->IsTalkRunning());
        EXPECT_EQ(host.Count(WM_MIKE_STOP), 1u);
        // Everything sent before the stop has reached the recorder after one
        // round trip; nothing more comes by the next.
        RoundTrip();
        const size_t after = sim->TalkChunks().size();
        RoundTrip();
        EXPECT_EQ(sim->TalkChunks().size(), after);
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, TalkPushedNack,
                         ::testing::Values(PushedNack{54, true, 0xC0000}, PushedNack{2, false, 0x60001}));

TEST_F(TalkE2E, ARefusedRequestStartsNothing)
{
    SimConfig c;
    c.requests.talkNackReason = 53;
    Login(c);
    ASSERT_TRUE(session->SendFn_AListenReq());
    ASSERT_TRUE(host.WaitForNotice(0x60004));
    EXPECT_EQ(host.Count(WM_MIKE_START), 0u);
    EXPECT_FALSE(session->IsTalkRunning());
}

TEST_F(TalkE2E, TeardownWhileTalkingLeavesNoDataAfterBye)
{
    Login();
    ASSERT_TRUE(session->SendFn_AListenReq());
    ASSERT_TRUE(Eventually([&] { return sim->TalkChunks().size() >= 2; }));
    session->DestroyWindow();
    ASSERT_TRUE(sim->WaitFor(ToRecorder::BYE, rztest::kEventWaitMs));
    // The recorder has read up to the close: everything sent is in.
    ASSERT_TRUE(sim->WaitForDisconnect(rztest::kEventWaitMs));
    const auto codes = Codes();
    EXPECT_FALSE(DataAfter(codes, ToRecorder::BYE));
    EXPECT_FALSE(DataAfter(codes, ToRecorder::A_LISTEN_STOP_REQ));
    EXPECT_TRUE(sim->RequestProtocolErrors().empty());
}

} // namespace
