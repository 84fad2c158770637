// Remote playback end to end: a session logged in to the test recorder asks
// for a play, the recorder streams recorded-looking frames within the
// client's credits, the pacing buffer releases them to real decoder objects
// drawing into a video window, and the play buttons steer the stream.
#include <atomic>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "media/DecoderThread.h"
#include "media/Hi264Api.h"
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "session/SessionWnd.h"
#include "tests/media/MediaTestUtil.h"
#include "tools/recorder-sim/RecorderSim.h"

using namespace mediatest;
using rzsim::FaultMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;

namespace {

constexpr uint32_t kRecordStart = 1700000000;

// The decoders of playback and the video window as the session sees them.
class PlayDecoders : public IPlaySink, public IDecoderOwner, public IVideoWindow {
public:
    PlayDecoders(CVideoWnd* wnd, const Hi264Api* api) : m_wnd(wnd), m_api(api) {}
    ~PlayDecoders() override { OnPlayStop(); }

    // IPlaySink.
    void OnPlayStart(int channels) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int c = 0; c < channels && c < 16; ++c)
            if (!m_dec[c])
                m_dec[c] = new CDecoderThread(this, c);
    }
    void OnPlayStop() override
    {
        std::array<CDecoderThread*, 16> taken{};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            taken = m_dec;
            m_dec.fill(nullptr);
        }
        for (CDecoderThread* d : taken) {
            if (!d)
                continue;
            d->Stop();
            d->DestroyWindow();
            delete d;
            ++stoppedDecoders;
        }
    }
    bool QueueFrame(int channel, void* block) override
    {
        FrameDescriptor d;
        PacketWords p;
        const uint8_t* data = nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_dec[channel])
            return false;
        if (ReadDecoderBlock(block, &d, &p, &data)) {
            names[channel] = std::string(d.name, strnlen(d.name, sizeof d.name));
            times[channel].push_back(PlayMediaTime(d.time_sec, d.time_usec));
        }
        return m_dec[channel]->Append(block, false);
    }
    bool HasDecoder(int channel) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_dec[channel] != nullptr;
    }
    DWORD VisibleChannelMask() override { return 0xF; }

    // IDecoderOwner.
    const Hi264Api* DecoderApi() override { return m_api; }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_libLock; }
    CVideoWnd* VideoWnd() override { return m_wnd; }

    // IVideoWindow.
    void LeaveFullScreen() override {}
    void SetChannelMask(DWORD mask, BOOL resetMap) override { m_wnd->SetChannelMask(mask, resetMap); }
    void SetChannelCovert(int, BOOL) override {}
    BOOL IsChannelCovert(int) override { return FALSE; }
    void Repaint(BOOL) override {}
    void SetViewKind(int kind) override { m_wnd->SetViewKind(kind); }

    unsigned Shown(int channel)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_dec[channel] ? m_dec[channel]->PicturesShown() : 0;
    }
    size_t Released()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t n = 0;
        for (auto& [c, t] : times)
            n += t.size();
        return n;
    }
    std::vector<int64_t> Times(int channel)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return times[channel];
    }
    std::string Name(int channel)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return names[channel];
    }
    std::atomic<int> stoppedDecoders{0};

private:
    CVideoWnd* m_wnd;
    const Hi264Api* m_api;
    CRITICAL_SECTION m_libLock;
    std::mutex m_lock;
    std::array<CDecoderThread*, 16> m_dec{};
    std::map<int, std::string> names;
    std::map<int, std::vector<int64_t>> times;
};

class SoundHost : public NullSessionHost {
public:
    BOOL IsSoundOn() override { return sound ? TRUE : FALSE; }
    bool sound = false;
};

class CountingAudioOut : public IAudioOutput {
public:
    BOOL QueueBlock(int, const BYTE*, size_t length) override
    {
        if (length != kAudioBlockBytes)
            return FALSE;
        ++blocks;
        return TRUE;
    }
    void Pause() override { ++pauses; }
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override { ++stops; }
    std::atomic<int> blocks{0}, pauses{0}, stops{0};
};

// The decoders with a sound output that counts what it is given.
class SoundDecoders : public PlayDecoders {
public:
    using PlayDecoders::PlayDecoders;
    std::unique_ptr<IAudioOutput> CreatePlayAudioOutput() override
    {
        auto out = std::make_unique<CountingAudioOut>();
        last = out.get();
        return out;
    }
    // Set on the session's receive thread; owned by the session until it stops.
    std::atomic<CountingAudioOut*> last{nullptr};
};

template <class F>
bool WaitUntil(F f, int ms = rztest::kEventWaitMs)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

class PlaybackE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = LoadHi264Module();
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetVideoArea(0, 0, 704, 480, 1, kVideoBackground);
    }
    void TearDown() override
    {
        if (session)
            session->DestroyWindow();
        session.reset();
        sink.reset();
        if (sim)
            sim->Stop();
        wnd.DestroyWindow();
        FreeHi264Module(api);
    }
    void Start(SimConfig config, bool sound = false)
    {
        config.channels = 4;
        config.playRecordStart = kRecordStart;
        config.playRecordSeconds = 30;
        sim = std::make_unique<RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        host.sound = sound;
        if (sound)
            sink = std::make_unique<SoundDecoders>(&wnd, api);
        else
            sink = std::make_unique<PlayDecoders>(&wnd, api);
        session = std::make_unique<CSessionWnd>(&host);
        session->SetVideoWindow(sink.get());
        session->SetPlaySink(sink.get());
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "play");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(WaitUntil([&] { return session->IsLoggedIn(); }));
        // Decoder objects read the view kind when they start.
        wnd.SetViewKind(2);
    }
    BOOL Play(uint32_t start)
    {
        BYTE range[24] = {};
        StoreBE32(range, 0xF);
        StoreBE32(range + 4, 0x3F);
        StoreBE32(range + 16, start);
        return session->RequestPlay(51, range, sizeof range);
    }

    const Hi264Api* api = nullptr;
    CVideoWnd wnd;
    SoundHost host;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<PlayDecoders> sink;
    std::unique_ptr<CSessionWnd> session;
};

TEST_F(PlaybackE2E, PlaysDecodesStepsBackwardPausesAndStops)
{
    SimConfig c;
    c.playBadNameMask = 0x4;
    Start(c);
    // Live, which the login starts on the receive thread, is what the play
    // must stop.
    ASSERT_TRUE(WaitUntil([&] { return session->IsLiveOn(); }));
    ASSERT_TRUE(Play(kRecordStart + 2));
    ASSERT_TRUE(WaitUntil([&] { return session->IsRemotePlayOn(); }));
    ASSERT_TRUE(WaitUntil([&] {
        for (int ch = 0; ch < 4; ++ch)
            if (sink->Shown(ch) == 0)
                return false;
        return true;
    })) << "every channel shows decoded pictures";

    // A credit of 186 first, then 93 once 94 frames were taken.
    auto first = sim->WaitFor(61, rztest::kEventWaitMs, 0);
    ASSERT_TRUE(first);
    auto liveStop = sim->WaitFor(20, 0, 0);
    ASSERT_TRUE(liveStop) << "live stops when the play is accepted";
    EXPECT_LE(liveStop->ms, first->ms);
    uint32_t credit = 0;
    ASSERT_TRUE(rzsim::GetBe32(first->payload, 0, credit));
    EXPECT_EQ(credit, 186u);
    auto second = sim->WaitFor(61, rztest::kEventWaitMs, 1);
    ASSERT_TRUE(second);
    ASSERT_TRUE(rzsim::GetBe32(second->payload, 0, credit));
    EXPECT_EQ(credit, 93u);
    EXPECT_EQ(sink->Name(0), "CAMERA 1");
    EXPECT_EQ(sink->Name(2), "CH3");  // its name fails the CRC
    EXPECT_GT(session->PlayTime(), kRecordStart + 1);

    // Step backward: a backward restart, then pictures in descending time.
    session->PlayControl(2);
    EXPECT_EQ(session->PlaySpeed(), -2);
    const size_t before = sink->Times(0).size();
    ASSERT_TRUE(WaitUntil([&] { return sink->Times(0).size() >= before + 3; }));
    const std::vector<int64_t> t = sink->Times(0);
    for (size_t i = before + 1; i < t.size(); ++i)
        EXPECT_LT(t[i], t[i - 1]) << i;

    // Pause: no more pictures. No event marks a picture that is not
    // released: the first pause lets one being released finish, the second
    // gives a buffer that goes on the chance to release more.
    session->PlayControl(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t paused = sink->Released();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(sink->Released(), paused);

    session->StopRemotePlay();
    EXPECT_TRUE(sim->WaitFor(55, rztest::kEventWaitMs));
    EXPECT_EQ(sink->stoppedDecoders.load(), 4);
    EXPECT_EQ(session->PlaybackBuffer(), nullptr);
}

TEST_F(PlaybackE2E, SoundGoesAheadOfThePictureAndStopsWithThePlay)
{
    Start(SimConfig{}, true);
    ASSERT_TRUE(Play(kRecordStart + 1));
    ASSERT_TRUE(WaitUntil([&] { return session->IsRemotePlayOn(); }));
    auto* sound = static_cast<SoundDecoders*>(sink.get());
    ASSERT_TRUE(WaitUntil([&] { return sound->last.load() != nullptr; }));
    CountingAudioOut* out = sound->last.load();
    EXPECT_TRUE(WaitUntil([&] { return out->blocks.load() >= 10; })) << "blocks of 40 ms reach the output";
    session->PlayControl(4);
    EXPECT_GE(out->pauses.load(), 1);
    // The output is stopped and deleted with the play (the sanitizers watch
    // that nothing touches it afterwards).
    session->StopRemotePlay();
    EXPECT_TRUE(sim->WaitFor(55, rztest::kEventWaitMs));
}

TEST_F(PlaybackE2E, FaultModesAreSurvived)
{
    const FaultMode faults[] = {FaultMode::PlayShortRecord, FaultMode::PlayAudioMaskLie, FaultMode::PlayChannelLie,
                                FaultMode::PlayNoEnd,       FaultMode::PlayShortInfo,    FaultMode::PlayDataLengthLie};
    for (FaultMode f : faults) {
        SCOPED_TRACE(std::string(rzsim::FaultModeName(f)));
        SimConfig c;
        c.fault = f;
        Start(c);
        ASSERT_TRUE(Play(kRecordStart));
        ASSERT_TRUE(WaitUntil([&] { return session->IsRemotePlayOn(); }));
        if (f != FaultMode::PlayDataLengthLie) {
            EXPECT_TRUE(WaitUntil([&] { return sink->Shown(0) > 0 && sink->Shown(1) > 0; }))
                << "the next good key frame is shown";
        }
        session->StopRemotePlay();
        session->DestroyWindow();
        session.reset();
        sink.reset();
        sim->Stop();
        sim.reset();
    }
}

TEST_F(PlaybackE2E, FailBeforeAndAfterTheAck)
{
    {
        SimConfig c;
        c.fault = FaultMode::PlayFailBeforeAck;
        Start(c);
        ASSERT_TRUE(sim->WaitFor(16, rztest::kEventWaitMs));  // live from the login
        ASSERT_TRUE(Play(kRecordStart));
        EXPECT_TRUE(WaitUntil([&] { return !session->IsPlayReqPending(); }));
        // A message of no command behind what the refusal made the session
        // send (the recorder only notes it): once it is read, so is all before.
        ASSERT_TRUE(session->SendMessage(500, nullptr, 0));
        ASSERT_TRUE(sim->WaitFor(500, rztest::kEventWaitMs));
        // Live went on as it was: not stopped, not asked for again.
        EXPECT_EQ(sim->Count(20), 0u);
        EXPECT_EQ(sim->Count(16), 1u);
        EXPECT_EQ(sim->Count(55), 0u);
        EXPECT_TRUE(session->IsLiveOn());
        session->DestroyWindow();
        session.reset();
        sink.reset();
        sim->Stop();
        sim.reset();
    }
    SimConfig c;
    c.fault = FaultMode::PlayFailAfter;
    Start(c);
    ASSERT_TRUE(sim->WaitFor(16, rztest::kEventWaitMs));
    ASSERT_TRUE(Play(kRecordStart));
    ASSERT_TRUE(sim->WaitFor(16, rztest::kEventWaitMs, 1)) << "live is asked for again";
    const auto msgs = sim->Messages();
    int stop = -1, live = -1;
    for (size_t i = 0; i < msgs.size(); ++i) {
        if (msgs[i].code == 55 && stop < 0)
            stop = int(i);
        if (msgs[i].code == 16 && stop >= 0 && live < 0)
            live = int(i);
    }
    EXPECT_GE(stop, 0);
    EXPECT_GT(live, stop) << "RPLAY_STOP, then LIVE_REQ";
    EXPECT_FALSE(session->IsRemotePlayOn());
}

}  // namespace
