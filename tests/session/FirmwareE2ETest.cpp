// The firmware upgrade end to end over loopback: a real session logged in to
// the test recorder, files in a real Upgrade folder, and a window (the
// dialog without its skinned controls) that receives the session's replies
// and the upload thread's posts as real queued messages on the UI thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "platform/win/Wnd.h"
#include "session/Commands.h"
#include "session/FirmwareUpgrade.h"
#include "session/SessionWnd.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace {

using Bytes = std::vector<BYTE>;
using rzsim::FaultMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;
using rzsim::SimFwUpload;

// A send the recorder stops reading gives up after this long: longer than a
// frozen window, so a window that waited on it would show as frozen.
constexpr UINT kStalledSendMs = wintest::kFrozenMs + 1000;

// Waits for `done` through wintest::WaitFor, by default for up to rztest::kEventWaitMs, and
// returns whether it came true. Events run while it waits, so queued replies and upload posts
// reach the window and the session.
template <class Pred> bool PumpUntil(Pred done, int ms = rztest::kEventWaitMs) { return wintest::WaitFor(done, ms); }

// The predicate is never true, so this always runs events for the whole `ms`; the result is
// dropped.
void Pump(int ms) { PumpUntil([] { return false; }, ms); }

// The firmware window as the dialog will be, without its controls: its
// messages go to the engine; WM_CLOSE closes it the way Close does.
class FwWindow : public CWnd {
public:
    // The engine sees each message first; only what it does not take is handled here or passed on
    // to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (engine && engine->OnMessage(message, wParam, lParam))
            return 0;
        // A WM_CLOSE the engine leaves alone, such as the one FwWindowLink::PostClose posts,
        // closes the window as a non-escape Close.
        if (message == WM_CLOSE) {
            Close(false);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The engine decides whether the window may close. If OnClose refuses, nothing changes and a
    // later Close may try again. Once closed, further calls return at once, so TearDown and a
    // posted WM_CLOSE can both reach here.
    void Close(bool escape)
    {
        if (closed || !engine->OnClose(escape))
            return;
        closed = true;
        // Detaching the link stops the session from posting to, or ending the upload of, a window
        // that has closed.
        if (session)
            session->SetFirmwareWindow(nullptr);
    }
    // Set by Open after the window is created, so a message that arrives before then goes to CWnd
    // alone.
    std::unique_ptr<CFwUpgradeEngine> engine;
    CSessionWnd* session = nullptr;
    // Becomes true only once the engine has agreed to close; the tests wait on it to know that a
    // close went through.
    bool closed = false;
};

// What the session sees of the window.
class FwWindowLink : public IFirmwareWindow {
public:
    // The handle is read once here, so the window must already exist; Open builds the link after
    // Create for that reason.
    explicit FwWindowLink(FwWindow* w) : m_window(w), m_hwnd(w->GetSafeHwnd()) {}
    // Posting instead of calling lets the close run later, on the window's thread, through
    // WindowProc.
    void PostClose() override { ::PostMessage(m_hwnd, WM_CLOSE, 0, 0); }
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        ::PostMessage(m_hwnd, message, wParam, lParam);
    }
    // Unlike the two posts, this calls the engine directly, on the caller's thread.
    void EndUpload() override { m_window->engine->EndUpload(); }

private:
    FwWindow* m_window;
    HWND m_hwnd;
};

// Makes bodies whose bytes differ from place to place, so a misplaced piece or a shifted offset
// changes what the recorder receives. Byte i is seed + 13*i + i/509, kept to 8 bits. For seed 1,
// byte 0 is 1, byte 1 is 14, and byte 20 is 261, which is stored as 5.
Bytes Pattern(size_t n, BYTE seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(seed + i * 13 + i / 509);
    return b;
}

// An image file: the 64-byte header first, then the body.
Bytes Image(const std::string& name, DWORD version, size_t size, BYTE seed = 1)
{
    // The size includes the header: StampImageHeader writes over the start of the pattern rather
    // than in front of it.
    Bytes b = Pattern(size, seed);
    fwtest::StampImageHeader(b, name, version);
    return b;
}

// A text-header file for "Boot".
Bytes BootText(size_t size)
{
    // Seed 9 gives the Boot file a body unlike the image files, which use the default seed.
    Bytes b = Pattern(size, 9);
    fwtest::StampBootText(b);
    return b;
}

using fwtest::WriteFile;

// Turns video encoding off and uses 2 frames a second on one channel, so the simulator sends
// little besides its firmware replies.
SimConfig QuietConfig()
{
    SimConfig c;
    c.encodeVideo = false;
    c.fps = 2;
    c.channels = 1;
    return c;
}

class FirmwareE2E : public ::testing::Test {
protected:
    // Starts a fresh simulator and logs a session in to it over loopback, then runs events until
    // the login is done. The tests that loop over cases call this once per case, after the
    // previous case's state has been dropped.
    void Login(const SimConfig& config)
    {
        sim = std::make_unique<RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&host);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "fw");
        session->SetConnectTimeout(3000);
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(PumpUntil([&] { return session->IsLoggedIn() == TRUE; }));
    }

    // Scans the folder and opens the window over what was found.
    void Open(const std::string& folder = {})
    {
        // The recorder's module names and versions come from the session's hello, so the scan
        // judges files against what the simulator reported.
        const FwRecorderModules rec = FwRecorderModules::From(session->Hello());
        scan = ScanUpgradeFolder(folder.empty() ? dir.path() : folder, rec);
        window = std::make_unique<FwWindow>();
        // A bare popup window: the engine needs a real handle to post to, but no controls.
        ASSERT_TRUE(window->Create(nullptr, "fw", WS_POPUP, CRect(0, 0, 398, 222), nullptr, 0));
        const HWND hwnd = window->GetSafeHwnd();
        // The engine gets a link to the session, the recorder's modules, a poster to this window
        // (so the upload thread's posts run in WindowProc on the UI thread) and a poster to the
        // fake main window.
        window->engine = std::make_unique<CFwUpgradeEngine>(
            std::make_unique<SessionFwLink>(session.get()), rec,
            [hwnd](UINT m, WPARAM w, LPARAM l) { ::PostMessage(hwnd, m, w, l); },
            [this](UINT m, WPARAM w, LPARAM l) { host.PostToMain(m, w, l); });
        // The scan is loaded before the session learns of the window, so no reply reaches the
        // engine before it knows the files.
        window->engine->Load(scan);
        window->session = session.get();
        // Built after Create, because its constructor reads the window handle.
        link = std::make_unique<FwWindowLink>(window.get());
        session->SetFirmwareWindow(link.get());
    }

    // Read on the UI thread between pumps; every wait below polls it.
    const FwUpgradeState& State() const { return window->engine->State(); }

    bool WaitIdle(int ms = rztest::kEventWaitMs)
    {
        // The Idle phase alone is not enough, because the upload thread may still be running, so
        // both conditions must hold.
        return PumpUntil([&] { return State().phase == FwPhase::Idle && !State().uploadRunning; }, ms);
    }

    // The simulator counts messages by a 16-bit code.
    size_t Count(UINT code) const { return sim->Count(static_cast<uint16_t>(code)); }

    // The looping tests also call this by hand at the end of each case and then reset the
    // simulator, so the fixture's own call at the end finds nothing left to do.
    void TearDown() override
    {
        // Closing with escape set puts no restart question, as EscapeAfterADoneAsksNothing shows.
        if (window && !window->closed)
            window->Close(true);
        if (session)
            session->DestroyWindow();
        // Lets the posts queued by the close and the disconnect be delivered while the window and
        // the session still exist.
        Pump(20);
        // The window goes first, then the link, which holds a raw pointer to the window, then the
        // session, which was given a pointer to the link.
        window.reset();
        link.reset();
        session.reset();
        if (sim) {
            // Any firmware protocol error the simulator noted fails the test. front() is read only
            // on failure, when the list is not empty, because gtest evaluates the streamed message
            // only then.
            EXPECT_TRUE(sim->FwProtocolErrors().empty()) << sim->FwProtocolErrors().front();
            sim->Stop();
        }
    }

    rztest::TempDir dir;
    FakeSessionHost host;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    FwScanResult scan;
    std::unique_ptr<FwWindow> window;
    std::unique_ptr<FwWindowLink> link;
};

} // namespace

TEST_F(FirmwareE2E, UploadFramingOnTheWire)
{
    // 16000 and 8000 split into full pieces of 8000 bytes, 8001 leaves a one-byte last piece, and
    // 65 is one byte over the header. The seed follows the size, so each case has a different
    // body.
    for (size_t size : {16000u, 8001u, 8000u, 65u}) {
        SCOPED_TRACE(size);
        rztest::TempDir d;
        const Bytes file = Image("App", 0x60000000, size, static_cast<BYTE>(size));
        WriteFile(d.file("app.bin"), file);
        Login(QuietConfig());
        Open(d.path());
        // The single App file must be taken, or there is nothing to start.
        ASSERT_EQ(scan.taken, 1);
        window->engine->OnStart();
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(sim->WaitForFwUploadEnd(1, rztest::kEventWaitMs));
        const auto ups = sim->FwUploads();
        ASSERT_EQ(ups.size(), 1u);
        // App is module type 3, shown on row 1.
        EXPECT_EQ(ups[0].module, 3);
        EXPECT_EQ(ups[0].end, SimFwUpload::End::Complete);
        // The request sent is exactly the 56 bytes the scan built for row 1.
        EXPECT_EQ(Bytes(ups[0].request.begin(), ups[0].request.end()),
                  Bytes(scan.moduleSlots[1].request.begin(), scan.moduleSlots[1].request.end()));
        EXPECT_EQ(ups[0].request.size(), 56u);
        // The recorder must hold the whole file, header included.
        EXPECT_EQ(ups[0].bytes, file);
        std::vector<size_t> expected;
        // Builds the expected pieces of at most 8000 bytes each: 16000 gives {8000, 8000}, 8001
        // gives {8000, 1}, 8000 gives {8000} and 65 gives {65}.
        for (size_t left = size; left > 0; left -= std::min<size_t>(left, 8000))
            expected.push_back(std::min<size_t>(left, 8000));
        EXPECT_EQ(ups[0].pieceSizes, expected);
        // Only the final piece carries the last flag.
        for (size_t i = 0; i < ups[0].lastFlags.size(); ++i)
            EXPECT_EQ(ups[0].lastFlags[i], i + 1 == ups[0].lastFlags.size());
        EXPECT_EQ(State().doneCount, 1);
        EXPECT_EQ(State().rows[1].statusText, kTextFwDone);
        // The simulator takes the uploaded image's version as the module's new version.
        EXPECT_EQ(sim->FwVersion(3), 0x60000000u);
        // Each case needs its own simulator and session. The simulator is reset as well, so that
        // the next Login starts fresh and the fixture's closing TearDown does nothing.
        TearDown();
        window.reset();
        session.reset();
        sim.reset();
    }
}

TEST_F(FirmwareE2E, ReplyScriptsOverThreeModules)
{
    // Modules: Boot (row 0), App (type 3, row 1), Rootfs (type 2, hidden row 3).
    struct Case {
        // The reply scripts the simulator plays for each module; `texts` holds the expected status
        // of the Boot, App and Rootfs rows, and `done` holds how many modules finish.
        const char* boot;
        const char* app;
        const char* rootfs;
        std::array<int, 3> texts;
        int done;
    };
    // A refusal or failure of one module does not stop the others. The done counts are 0, 0 and 2:
    // only the third case has two modules that finish.
    const Case cases[] = {
        {"nack:1", "nack:17", "nack:18", {kTextFwRefused, kTextFwBusy17, kTextFwBusy18}, 0},
        {"nack:5", "rxfail:2", "fail:3", {0, kTextFwFailed, kTextFwFailed}, 0},
        {"done", "nack:1", "done", {kTextFwDone, kTextFwRefused, kTextFwDone}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boot);
        rztest::TempDir d;
        WriteFile(d.file("boot"), BootText(9000));
        WriteFile(d.file("app"), Image("App", 0x60000000, 10000));
        WriteFile(d.file("rootfs"), Image("Rootfs", 0x60000000, 20000));
        SimConfig config = QuietConfig();
        // The scripts are keyed by module type: 0 for Boot, 3 for App and 2 for Rootfs.
        config.fwReplies[0] = c.boot;
        config.fwReplies[3] = c.app;
        config.fwReplies[2] = c.rootfs;
        Login(config);
        Open(d.path());
        ASSERT_EQ(scan.taken, 3);
        window->engine->OnStart();
        // Waits for the third request, so each module was asked whatever the earlier ones replied.
        ASSERT_TRUE(PumpUntil([&] { return Count(ToRecorder::FW_UPDATE_REQ) == 3; }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(State().rows[0].statusText, c.texts[0]);
        EXPECT_EQ(State().rows[1].statusText, c.texts[1]);
        // Rootfs is on row 3, which exists only when there are six rows.
        EXPECT_EQ(State().rows[3].statusText, c.texts[2]);
        EXPECT_EQ(State().doneCount, c.done);
        // Close asks about the restart only after a done.
        window->Close(false);
        Pump(30);
        // The restart question reaches the host only after at least one done: once for the third
        // case and not for the first two.
        EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), c.done > 0 ? 1u : 0u);
        TearDown();
        // Clears the host's record so the next case counts only its own notices.
        host.posts.clear();
        window.reset();
        session.reset();
        sim.reset();
    }
}

TEST_F(FirmwareE2E, EscapeAfterADoneAsksNothing)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 3000));
    Login(QuietConfig());
    Open();
    window->engine->OnStart();
    // 3000 bytes fit in one piece, so a single done ends the run.
    ASSERT_TRUE(PumpUntil([&] { return State().doneCount == 1; }));
    window->Close(true);
    Pump(30);
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
}

TEST_F(FirmwareE2E, DisconnectMidUploadSendsNothingMoreAndClosesTheWindow)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 80000));
    SimConfig config = QuietConfig();
    // With this App script, the test expects the recorder to have read three of the ten pieces an
    // 80000-byte file needs before the link is lost.
    config.fwReplies[3] = "close:3";
    Login(config);
    Open();
    window->engine->OnStart();
    // The loss reaches the fake main window as WM_CONNECTION_LOST.
    ASSERT_TRUE(PumpUntil([&] { return host.Count(WM_CONNECTION_LOST) > 0; }));
    // The main window disconnects on the loss; the teardown ends the upload
    // before BYE and then closes the window.
    session->DestroyWindow();
    // Destroying the session is what closes the window; the close is posted, so events must run
    // before `closed` turns true.
    ASSERT_TRUE(PumpUntil([&] { return window->closed; }));
    const auto ups = sim->FwUploads();
    ASSERT_EQ(ups.size(), 1u);
    // The upload ends cut off, with exactly three pieces and none of them flagged last.
    EXPECT_EQ(ups[0].end, SimFwUpload::End::CutOff);
    EXPECT_EQ(ups[0].pieceSizes.size(), 3u);
    for (bool last : ups[0].lastFlags)
        EXPECT_FALSE(last);
    // Expects one notice of code 0x20000 and no restart question, and the row must not show done.
    EXPECT_EQ(host.NoticeCount(0x20000), 1u);
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
    EXPECT_NE(State().rows[1].statusText, kTextFwDone);
}

// Disconnect stops the pieces, and BYE follows what was already sent, also
// when the recorder is still taking in megabytes of upload for longer than
// a stuck recorder is given.
TEST_F(FirmwareE2E, DisconnectPressedMidUploadSendsNoPieceAfterBye)
{
    // Reading 48 MiB at 1 MiB a second takes about 48 seconds, so much is still queued when the
    // disconnect comes; the waits below get 60 seconds for the same reason.
    WriteFile(dir.file("app"), Image("App", 0x60000000, 48 * 1024 * 1024));
    SimConfig config = QuietConfig();
    config.readBytesPerSecond = 1024 * 1024;
    Login(config);
    Open();
    window->engine->OnStart();
    // A progress of at least 1 shows that pieces are moving before the disconnect.
    ASSERT_TRUE(PumpUntil([&] { return State().rows[1].progress >= 1; }));
    session->DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] { return window->closed; }, 60000));
    ASSERT_TRUE(sim->WaitForDisconnect(60000));
    const auto messages = sim->Messages();
    bool byeSeen = false;
    // The simulator keeps messages in the order it read them. The flag turns on at BYE, and any
    // piece after it fails the test.
    for (const auto& m : messages) {
        if (m.code == ToRecorder::BYE)
            byeSeen = true;
        else if (m.code == ToRecorder::FW_DATA) {
            EXPECT_FALSE(byeSeen) << "a piece after BYE";
        }
    }
    EXPECT_TRUE(byeSeen);
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
}

TEST_F(FirmwareE2E, StopMidUploadKeepsTheLastPieceBack)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 48 * 1024 * 1024));
    Login(QuietConfig());
    Open();
    window->engine->OnStart();
    ASSERT_TRUE(PumpUntil([&] { return State().rows[1].progress >= 1; }));
    // Stops while the upload runs; the thread must end without sending the final piece.
    window->engine->OnStop();
    ASSERT_TRUE(PumpUntil([&] { return !State().uploadRunning; }));
    // After Stop the window may close again, the row shows stopped and the status state is back at
    // 0.
    EXPECT_TRUE(State().closeEnabled);
    EXPECT_EQ(State().rows[1].statusText, kTextFwStopped);
    EXPECT_EQ(State().statusState, 0);
    // What was in flight (the socket buffers hold many pieces) arrives at
    // the reader's pace. A message of no command behind it (the recorder
    // only notes it) tells when it has all been read; after a second one,
    // nothing more has come.
    constexpr UINT kNoCommand = 500;
    // Messages on one connection are read in order, so once the first marker has been read, so has
    // everything sent before it. The piece count taken then is compared with the count after the
    // second marker; if they are equal, nothing more was sent.
    ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
    ASSERT_TRUE(sim->WaitFor(kNoCommand, rztest::kEventWaitMs, 0));
    const size_t pieces = Count(ToRecorder::FW_DATA);
    ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
    ASSERT_TRUE(sim->WaitFor(kNoCommand, rztest::kEventWaitMs, 1));
    EXPECT_EQ(Count(ToRecorder::FW_DATA), pieces) << "nothing is sent after Stop";
    // Every piece read must have bit 30 of its second word clear.
    for (const auto& m : sim->Messages()) {
        if (m.code == ToRecorder::FW_DATA) {
            EXPECT_EQ(m.word[1] & (1u << 30), 0u);
        }
    }
    // The simulator still holds the upload as pending: neither complete nor cut off.
    EXPECT_EQ(sim->FwUploads()[0].end, SimFwUpload::End::Pending);
}

TEST_F(FirmwareE2E, TheWindowStaysResponsiveDuringUploadAndStop)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 32 * 1024 * 1024));
    SimConfig config = QuietConfig();
    // The simulator stops reading firmware data, so the upload thread's send fills the socket
    // buffers and blocks.
    config.fault = FaultMode::FwStopReading;
    Login(config);
    // A stalled send gives up only after kStalledSendMs, which is more than kFrozenMs. If the UI
    // thread waited on that send, the lag meter would record a stall over the frozen limit.
    session->Link().SetSendStallLimit(kStalledSendMs);
    Open();
    // Measures the longest gap of a 10 ms timer on the UI thread from here until the timer is
    // stopped.
    wintest::LagMeter lag;
    window->engine->OnStart();
    ASSERT_TRUE(PumpUntil([&] { return State().uploadRunning; }));
    Pump(300);  // the recorder has stopped reading: the upload thread waits
    // Stop must return while the upload thread is still blocked in its send.
    window->engine->OnStop();
    ASSERT_TRUE(PumpUntil([&] { return !State().uploadRunning; }));
    EXPECT_EQ(State().rows[1].statusText, kTextFwStopped);
    window->Close(false);
    lag.timer.stop();
    EXPECT_LT(lag.worst, wintest::kFrozenMs) << "the longest stall of a 10 ms timer";
}

TEST_F(FirmwareE2E, ClosingDuringAStalledSendKeepsTheWindowResponsive)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 32 * 1024 * 1024));
    SimConfig config = QuietConfig();
    config.fault = FaultMode::FwStopReading;
    Login(config);
    session->Link().SetSendStallLimit(kStalledSendMs);
    Open();
    wintest::LagMeter lag;
    window->engine->OnStart();
    ASSERT_TRUE(PumpUntil([&] { return State().uploadRunning; }));
    Pump(300);
    // Close waits for the stalled thread with events running.
    window->Close(false);
    lag.timer.stop();
    // When Close returns, the window is closed and the upload thread has ended, yet the timer
    // never stalled as long as kFrozenMs.
    EXPECT_TRUE(window->closed);
    EXPECT_FALSE(State().uploadRunning);
    EXPECT_LT(lag.worst, wintest::kFrozenMs) << "the longest stall of a 10 ms timer";
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
    // No piece read may have bit 30 of its second word set.
    for (const auto& m : sim->Messages()) {
        if (m.code == ToRecorder::FW_DATA) {
            EXPECT_EQ(m.word[1] & (1u << 30), 0u);
        }
    }
}

TEST_F(FirmwareE2E, AFileChangedAfterTheScanIsNeverAskedFor)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 30000));
    WriteFile(dir.file("front"), Image("Front", 0x60000000, 30000));
    Login(QuietConfig());
    Open();
    // Cutting the App file from 30000 to 20000 bytes after the scan makes it differ from what was
    // judged. The engine refuses it at upload time and moves on to Front.
    ASSERT_EQ(::truncate(dir.file("app").c_str(), 20000), 0);
    window->engine->OnStart();
    ASSERT_TRUE(WaitIdle());
    const auto ups = sim->FwUploads();
    ASSERT_EQ(ups.size(), 1u);  // only Front
    // Front is module type 4, shown on row 2.
    EXPECT_EQ(ups[0].module, 4);
    EXPECT_EQ(State().rows[1].statusText, kTextFwFileError);
    EXPECT_EQ(State().rows[2].statusText, kTextFwDone);
}

TEST_F(FirmwareE2E, AFileCutBetweenRequestAndDelayedAckNeverGetsItsLastPiece)
{
    WriteFile(dir.file("app"), Image("App", 0x60000000, 40000));
    SimConfig config = QuietConfig();
    // The simulator holds back its ack of the request by the script's delay. That leaves time to
    // cut the file after the request is seen and before pieces are sent.
    config.fwReplies[3] = "delay-ack:300";
    Login(config);
    Open();
    window->engine->OnStart();
    ASSERT_TRUE(sim->WaitFor(ToRecorder::FW_UPDATE_REQ, rztest::kEventWaitMs));
    // Half of the 40000 bytes remain.
    ASSERT_EQ(::truncate(dir.file("app").c_str(), 20000), 0);
    // The phase reaches Uploaded with the row marked as a file error and the window able to close
    // again.
    ASSERT_TRUE(PumpUntil([&] { return State().phase == FwPhase::Uploaded && !State().uploadRunning; }));
    EXPECT_EQ(State().rows[1].statusText, kTextFwFileError);
    EXPECT_TRUE(State().closeEnabled);
    // A message of no command behind the pieces (the recorder only notes
    // it): once it is read, so are they.
    ASSERT_TRUE(session->SendMessage(500, nullptr, 0));
    ASSERT_TRUE(sim->WaitFor(500, rztest::kEventWaitMs));
    for (const auto& m : sim->Messages()) {
        if (m.code == ToRecorder::FW_DATA) {
            EXPECT_EQ(m.word[1] & (1u << 30), 0u);
        }
    }
    // At most two pieces reached the recorder, and none of them had bit 30 set.
    EXPECT_LE(Count(ToRecorder::FW_DATA), 2u);
}

TEST_F(FirmwareE2E, DoubleAckAndStrayDone)
{
    // One run in which the recorder acks twice and one in which it sends a done that was not asked
    // for.
    for (FaultMode fault : {FaultMode::FwDoubleAck, FaultMode::FwStrayDone}) {
        SCOPED_TRACE(static_cast<int>(fault));
        rztest::TempDir d;
        const Bytes file = Image("App", 0x60000000, 50000);
        WriteFile(d.file("app"), file);
        SimConfig config = QuietConfig();
        config.fault = fault;
        Login(config);
        Open(d.path());
        window->engine->OnStart();
        ASSERT_TRUE(WaitIdle());
        // Extra time after idle, so that if the late ack or the stray done started anything, it
        // would show in the uploads.
        Pump(100);
        const auto ups = sim->FwUploads();
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].bytes, file) << "one upload, pieces in order";
        // 50000 bytes make six pieces of 8000 and one of 2000: seven in all.
        EXPECT_EQ(ups[0].pieceSizes.size(), 7u);
        EXPECT_EQ(State().doneCount, 1);
        TearDown();
        window.reset();
        session.reset();
        sim.reset();
    }
}
