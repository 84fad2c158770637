// Remote playback in the real main window: the connection's decoders draw
// the recorder's played pictures into the tiles, the play clock and the PC
// clock show the recording's time, the sound goes to a playback output, Stop
// returns to live, and a disconnect in the middle of play is clean.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "media/DecoderThread.h"
#include "media/VideoWnd.h"
#include "session/Commands.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Waits.h"
#include "ui/MessageDlg.h"

using wintest::Pump;
using wintest::WaitFor;

namespace {

// A sound output that counts what it is given (the tests have no device).
class CountingOutput : public IAudioOutput {
public:
    explicit CountingOutput(std::atomic<int>* blocks) : m_blocks(blocks) {}
    BOOL QueueBlock(int, const BYTE*, size_t length) override
    {
        if (length != kAudioBlockBytes)
            return FALSE;
        ++*m_blocks;
        return TRUE;
    }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override {}

private:
    std::atomic<int>* m_blocks;
};

// A play or live start held inside its sink's start (the window already
// shows it), on the thread that runs it, until the teardown of its
// connection has begun on the UI thread.
struct StartGate {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool teardown = false;

    // In the sink's start: held there while armed.
    void Hold()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!armed)
            return;
        held = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::milliseconds(rztest::kEventWaitMs), [this] { return teardown; });
    }
};
StartGate g_start;

// The main window with its sound outputs replaced by counting ones; the
// teardown's first word to it opens the start gate.
class CountingSoundMainDlg : public CMainDlg {
public:
    std::unique_ptr<IAudioOutput> CreateAudioOutput(BOOL live) override
    {
        if (live)
            return nullptr;
        ++playOutputs;
        return std::make_unique<CountingOutput>(&playBlocks);
    }
    void PostHostButton(DWORD serial, WPARAM kind, LPARAM value) override
    {
        CMainDlg::PostHostButton(serial, kind, value);
        std::lock_guard<std::mutex> lock(g_start.lock);
        if (g_start.armed && kind == kHostConnect && value == 0) {
            g_start.teardown = true;
            g_start.changed.notify_all();
        }
    }
    std::atomic<int> playOutputs{0}, playBlocks{0};
};

// The connection's own play sink behind the start gate.
class GatedPlaySink : public IPlaySink {
public:
    explicit GatedPlaySink(IPlaySink* inner) : m_inner(inner) {}
    void OnPlayStart(int channels) override
    {
        g_start.Hold();
        m_inner->OnPlayStart(channels);
    }
    void OnPlayStop() override { m_inner->OnPlayStop(); }
    bool QueueFrame(int channel, void* block) override { return m_inner->QueueFrame(channel, block); }
    bool HasDecoder(int channel) override { return m_inner->HasDecoder(channel); }
    void ShowPlayTime(DWORD seconds) override { m_inner->ShowPlayTime(seconds); }
    DWORD VisibleChannelMask() override { return m_inner->VisibleChannelMask(); }
    void UpdateAudioChannel(DWORD audioMask) override { m_inner->UpdateAudioChannel(audioMask); }
    int AudioChannelSlot(DWORD audioMask) override { return m_inner->AudioChannelSlot(audioMask); }
    std::unique_ptr<IAudioOutput> CreatePlayAudioOutput() override { return m_inner->CreatePlayAudioOutput(); }

private:
    IPlaySink* m_inner;
};

// The live stream with its start held as the play start above.
class GatedLiveSink : public ILiveSink {
public:
    explicit GatedLiveSink(ILiveSink* inner) : m_inner(inner) {}
    void OnLiveStart(int channels) override
    {
        g_start.Hold();
        m_inner->OnLiveStart(channels);
    }
    void OnLiveStop() override { m_inner->OnLiveStop(); }
    void OnLiveChannelInfo(DWORD word) override { m_inner->OnLiveChannelInfo(word); }
    void OnLiveData(const BYTE* data, size_t length, DWORD recorderTime, BOOL videoBlocked) override
    {
        m_inner->OnLiveData(data, length, recorderTime, videoBlocked);
    }
    void StartAudio(BOOL live) override { m_inner->StartAudio(live); }
    void StopAudio() override { m_inner->StopAudio(); }
    WORD VideoLossMask() override { return m_inner->VideoLossMask(); }

private:
    ILiveSink* m_inner;
};

class RemotePlayMain : public mainenv::MainWindowEnv {
protected:
    // The recorder plays a recording of its own that starts ten minutes ago,
    // whatever its calendar holds at this time of day.
    void Connect(rzsim::FaultMode fault = rzsim::FaultMode::None)
    {
        m_start = static_cast<DWORD>(std::time(nullptr)) - 600;
        StartRecorder(4, [&](rzsim::SimConfig& c) {
            c.playRecordStart = m_start;
            c.fault = fault;
        });
        m_main = new CountingSoundMainDlg;
        Open(m_main);
        NoteAndAnswerNotices();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    // Play from the start of the test recorder's recording up to the first
    // pictures handed on.
    void Play()
    {
        CSessionWnd* s = m_dlg->Session();
        BYTE range[24] = {};
        StoreBE32(range, 0xF);
        StoreBE32(range + 16, m_start);
        ASSERT_TRUE(s->RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
        // The play buttons are enabled by a message the session posts.
        ASSERT_TRUE(WaitFor([&] {
            return s->IsRemotePlayOn() && s->PlayTime() > m_start && m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled();
        }, rztest::kEventWaitMs));
    }
    bool TilesShowPictures(int tiles)
    {
        const QImage screen = m_dlg->VideoWindow()->ScreenImage();
        for (int t = 0; t < tiles; ++t) {
            const CRect r = m_dlg->VideoWindow()->GetTileRect(t);
            const QColor c = screen.pixelColor(r.left + r.Width() / 2, r.top + r.Height() / 2);
            if (c.red() == 0x96 && c.green() == 0x96 && c.blue() == 0x96)
                return false;
        }
        return true;
    }
    unsigned PicturesShown(int channel)
    {
        CLiveStream* live = m_dlg->Live();
        CDecoderThread* d = live ? live->Decoder(channel) : nullptr;
        return d ? d->PicturesShown() : 0;
    }
    // Each of the first `channels` channels has had a picture decoded.
    bool ChannelsDecoded(int channels)
    {
        for (int c = 0; c < channels; ++c)
            if (PicturesShown(c) == 0)
                return false;
        return true;
    }

    CountingSoundMainDlg* m_main = nullptr;
    DWORD m_start = 0;
};

// The session's pause after a play command, held while armed until the test
// lets it go; any other pause is a real one.
struct PauseGate {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
};
PauseGate g_gate;

void GatedPause(DWORD ms)
{
    std::unique_lock<std::mutex> lock(g_gate.lock);
    if (!g_gate.armed || ms != 50) {
        lock.unlock();
        Sleep(ms);
        return;
    }
    g_gate.held = true;
    g_gate.changed.notify_all();
    g_gate.changed.wait(lock, [] { return !g_gate.armed; });
    g_gate.held = false;
}

void ArmGate(bool armed)
{
    std::lock_guard<std::mutex> lock(g_gate.lock);
    g_gate.armed = armed;
    g_gate.changed.notify_all();
}

bool GateHeld()
{
    std::lock_guard<std::mutex> lock(g_gate.lock);
    return g_gate.held;
}

bool IsPlayCommand(uint16_t code)
{
    switch (code) {
    case ToRecorder::PLAY_FRAME_CREDIT:
    case ToRecorder::PLAY_PAUSE_REQ:
    case ToRecorder::PLAY_FORWARD_REQ:
    case ToRecorder::PLAY_BACKWARD_REQ:
    case ToRecorder::PLAY_CHANNEL_MASK:
        return true;
    default:
        return false;
    }
}

}  // namespace

TEST_F(RemotePlayMain, PlayedPicturesClockAndSoundReachTheWindowAndStopReturnsToLive)
{
    Connect();
    Play();
    CVideoWnd* video = m_dlg->VideoWindow();
    EXPECT_EQ(video->GetViewKind(), 2);

    // Every played channel is decoded and drawn into its tile.
    ASSERT_TRUE(WaitFor([&] { return ChannelsDecoded(4); }, rztest::kEventWaitMs)) << "the played channels are decoded";
    EXPECT_GT(m_dlg->Live()->PlayFramesQueued(), 0u);
    EXPECT_TRUE(WaitFor([&] { return TilesShowPictures(4); }, rztest::kEventWaitMs)) << "the tiles show the played pictures";
    rztest::SaveScreenshot(m_dlg->GetWidget(), "main_window_remote_play");

    // The clocks show the recording's time, not 1970.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->PlayClock() != nullptr; }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->PlayClock()->m_nClockTime.load() > static_cast<int32_t>(m_start); }, rztest::kEventWaitMs));
    const int32_t shown = m_dlg->PlayClock()->m_nClockTime.load();
    EXPECT_LE(shown, static_cast<int32_t>(m_start + 130));
    EXPECT_GE(m_dlg->Clock()->m_nClockTime.load(), static_cast<int32_t>(m_start));
    EXPECT_LE(m_dlg->Clock()->m_nClockTime.load(), static_cast<int32_t>(m_start + 130));

    // The recording's sound goes to a playback output.
    EXPECT_EQ(m_main->playOutputs.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return m_main->playBlocks.load() > 0; }, rztest::kEventWaitMs)) << "sound blocks reach the output";
    // The mask follows the pacing thread's next sound block, a moment later.
    EXPECT_TRUE(WaitFor([&] { return m_dlg->Session()->AudioMask() != 0; }, rztest::kEventWaitMs))
        << "the audio marks see the played channels' sound";

    // Stop: the play decoders and the clock go and the window is idle; the
    // Live button brings live back through decoders of its own.
    ClickButton(IDC_PLAY_STOP);
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsRemotePlayOn() && m_dlg->PlayClock() == nullptr; }, rztest::kEventWaitMs));
    EXPECT_EQ(video->GetViewKind(), 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m_dlg->Live()->Decoder(c), nullptr) << c;
    ClickButton(IDC_LIVE);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn() && video->GetViewKind() == 1; }, rztest::kEventWaitMs));
    EXPECT_TRUE(WaitFor([&] { return PicturesShown(0) > 0; }, rztest::kEventWaitMs)) << "live pictures again";
}

TEST_F(RemotePlayMain, PlayingAgainAndDisconnectingDuringPlayAreClean)
{
    Connect();
    Play();
    ASSERT_TRUE(WaitFor([&] { return PicturesShown(0) > 0; }, rztest::kEventWaitMs));
    ClickButton(IDC_PLAY_STOP);
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsRemotePlayOn(); }, rztest::kEventWaitMs));

    // A second play gets fresh decoders and its own clock.
    Play();
    ASSERT_TRUE(WaitFor([&] { return PicturesShown(1) > 0; }, rztest::kEventWaitMs));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->PlayClock() != nullptr; }, rztest::kEventWaitMs));
    EXPECT_EQ(m_main->playOutputs.load(), 2);

    // Disconnect in the middle of play: decoders, pacing threads, sound and
    // clock all stop with the connection (the sanitizers watch for use after
    // free).
    m_dlg->Disconnect();
    EXPECT_EQ(m_dlg->Session(), nullptr);
    EXPECT_EQ(m_dlg->Live(), nullptr);
    EXPECT_EQ(m_dlg->PlayClock(), nullptr);
    Pump(200);
    EXPECT_EQ(m_dlg->PlayClock(), nullptr) << "no clock is made for a connection that has gone";
    // The ended connection's own notice is all that shows.
    for (const std::string& n : m_notices)
        EXPECT_EQ(n, "Disconnected from the recorder.");
}

// The operator disconnects while the recorder's play reply is being taken:
// the play that reply starts is stopped with the connection, and the window
// is left idle, not showing play for a connection that has gone.
TEST_F(RemotePlayMain, APlayStartRacingTheDisconnectLeavesTheWindowIdle)
{
    Connect();
    CSessionWnd* s = m_dlg->Session();
    GatedPlaySink sink(m_dlg->Live());
    s->SetPlaySink(&sink);
    {
        std::lock_guard<std::mutex> lock(g_start.lock);
        g_start.held = g_start.teardown = false;
        g_start.armed = true;
    }
    BYTE range[24] = {};
    StoreBE32(range, 0xF);
    StoreBE32(range + 16, m_start);
    ASSERT_TRUE(s->RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(g_start.lock);
        return g_start.held;
    }, rztest::kEventWaitMs));
    CVideoWnd* video = m_dlg->VideoWindow();
    EXPECT_EQ(video->GetViewKind(), 2) << "the reply is being taken";

    m_dlg->Disconnect();
    {
        std::lock_guard<std::mutex> lock(g_start.lock);
        EXPECT_TRUE(g_start.teardown);
        g_start.armed = false;
    }
    EXPECT_EQ(m_dlg->Session(), nullptr);
    EXPECT_EQ(video->GetViewKind(), 0) << "the teardown leaves the window idle";
    // What the ended connection posted comes before this.
    ASSERT_TRUE(wintest::TakePosted());
    EXPECT_EQ(video->GetViewKind(), 0);
    EXPECT_EQ(m_dlg->PlayClock(), nullptr);
    EXPECT_FALSE(m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled());
}

// The operator disconnects while live is being started on another thread
// (the login's start, or live coming back after a refused play): the
// decoders that start makes are stopped with the connection, none is left
// drawing into the window for a connection that has gone.
TEST_F(RemotePlayMain, ALiveStartRacingTheDisconnectLeavesNoDecoderRunning)
{
    Connect();
    CSessionWnd* s = m_dlg->Session();
    CLiveStream* live = m_dlg->Live();
    // Live off, as the Live button leaves it.
    m_dlg->OnLive();
    ASSERT_FALSE(s->IsLiveOn());
    for (int c = 0; c < 16; ++c)
        ASSERT_FALSE(live->HasDecoder(c));
    GatedLiveSink sink(live);
    s->SetLiveSink(&sink);
    {
        std::lock_guard<std::mutex> lock(g_start.lock);
        g_start.held = g_start.teardown = false;
        g_start.armed = true;
    }
    std::thread starter([s] { s->StartLive(); });
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(g_start.lock);
        return g_start.held;
    }, rztest::kEventWaitMs));

    m_dlg->Disconnect();
    starter.join();
    {
        std::lock_guard<std::mutex> lock(g_start.lock);
        EXPECT_TRUE(g_start.teardown);
        g_start.armed = false;
    }
    EXPECT_EQ(m_dlg->Session(), nullptr);
    // The stream has been retired, not yet freed: its decoders are gone.
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(live->HasDecoder(c)) << "channel " << c;
}

TEST_F(RemotePlayMain, FramesKeepComingWhileACreditsPauseIsUnderWay)
{
    Connect();
    Play();
    CSessionWnd* s = m_dlg->Session();
    // From here on the pause after the next credit lasts until the test ends
    // it. The frames granted already keep being released meanwhile: the
    // pause holds the credit's sender, not the pacing of the pictures.
    s->SetPauseFunction(&GatedPause);
    ArmGate(true);
    const size_t creditsBefore = m_sim->Count(ToRecorder::PLAY_FRAME_CREDIT);
    const bool held = WaitFor([&] { return GateHeld(); }, rztest::kEventWaitMs);
    EXPECT_TRUE(held) << "a credit is sent during play";
    // The pause begins once the credit is written; the recorder's thread
    // reads it when it comes to.
    EXPECT_TRUE(WaitFor([&] { return m_sim->Count(ToRecorder::PLAY_FRAME_CREDIT) > creditsBefore; }, rztest::kEventWaitMs));
    auto released = [&] {
        auto buf = s->PlaybackBuffer();
        return buf ? buf->FramesReleased() : 0u;
    };
    const unsigned atPause = released();
    EXPECT_TRUE(WaitFor([&] { return released() >= atPause + 60; }, rztest::kEventWaitMs))
        << "released " << released() - atPause << " frames during the pause";
    ArmGate(false);
    s->SetPauseFunction(nullptr);
    ClickButton(IDC_PLAY_STOP);
    EXPECT_TRUE(WaitFor([&] { return !s->IsRemotePlayOn(); }, rztest::kEventWaitMs));
}

TEST_F(RemotePlayMain, PlayCommandsReachTheRecorderFiftyMillisecondsApart)
{
    Connect();
    Play();
    CSessionWnd* s = m_dlg->Session();
    // Faster forward: credits of two frames for every two frames released,
    // as fast as the pause lets them go, with the step's own commands among
    // them; then back to normal speed, and a pause.
    ClickButton(IDC_PLAY_FIRST + kPlayBtnStepForward - 1);
    const size_t credits = m_sim->Count(ToRecorder::PLAY_FRAME_CREDIT);
    ASSERT_TRUE(WaitFor([&] { return m_sim->Count(ToRecorder::PLAY_FRAME_CREDIT) >= credits + 12; }, rztest::kEventWaitMs));
    ClickButton(IDC_PLAY_FIRST + kPlayBtnPlay - 1);
    ASSERT_TRUE(WaitFor([&] { return s->PlaySpeed() == 1 && s->PlayCmdState() == 0; }, rztest::kEventWaitMs));
    ClickButton(IDC_PLAY_FIRST + kPlayBtnStepForward - 1);
    ClickButton(IDC_PLAY_FIRST + kPlayBtnPause - 1);
    ASSERT_TRUE(WaitFor([&] { return m_sim->Count(ToRecorder::PLAY_PAUSE_REQ) >= 2; }, rztest::kEventWaitMs));

    // The kernel's arrival times: each command is followed by the next one
    // 50 ms or more later, whichever thread sent which. Two commands that
    // reached the recorder while it was kept from reading (a loaded
    // machine) were merged into one receive buffer and carry the later
    // one's stamp, to the microsecond: such a pair tells nothing, and is
    // left out; commands sent together but read at once still show apart.
    std::vector<rzsim::SimMessage> commands;
    for (const rzsim::SimMessage& m : m_sim->Messages())
        if (IsPlayCommand(m.code))
            commands.push_back(m);
    ASSERT_GE(commands.size(), 4u);
    size_t measured = 0;
    for (size_t i = 1; i < commands.size(); ++i) {
        ASSERT_NE(commands[i].wireUs, 0u);
        if (commands[i].wireUs == commands[i - 1].wireUs)
            continue;
        ++measured;
        const double gapMs = double(int64_t(commands[i].wireUs) - int64_t(commands[i - 1].wireUs)) / 1e3;
        EXPECT_GE(gapMs, 49.0) << "command " << commands[i].code << " after " << commands[i - 1].code;
    }
    EXPECT_GE(measured, (commands.size() - 1) / 2) << "most pairs carried one stamp";
}

TEST_F(RemotePlayMain, FramesWhoseLengthWordPassesTheirRecordAreDrawn)
{
    // A recorder whose every played frame claims 4096 bytes more than its
    // record holds.
    Connect(rzsim::FaultMode::PlayLengthOverrun);
    Play();
    ASSERT_TRUE(WaitFor([&] { return ChannelsDecoded(4); }, rztest::kEventWaitMs)) << "the played channels are decoded";
    EXPECT_TRUE(WaitFor([&] { return TilesShowPictures(4); }, rztest::kEventWaitMs)) << "and drawn";
    const std::shared_ptr<CPlaybackBuffer> buf = m_dlg->Session()->PlaybackBuffer();
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->FramesDropped(), 0u);
}
