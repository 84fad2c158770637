// The firmware dialog's state without a recorder: the state functions as a
// table of reply sequences, and the upload thread against a link that
// records what it is given (or fails on purpose).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "session/FirmwareUpgrade.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

using Bytes = std::vector<BYTE>;

// Three modules ready: rows 0, 1 and the hidden row 3 (six rows).
FwScanResult ThreeModules()
{
    FwScanResult r;
    r.sixRows = true;
    for (int row : {0, 1, 3}) {
        FwModuleSlot& s = r.moduleSlots[static_cast<size_t>(row)];
        s.chosen = true;
        s.type = GetIdxToType(row, true);
        s.version = 1000;
        s.path = "/nowhere/" + std::to_string(row);
    }
    return r;
}

struct Piece {
    size_t length;
    bool last;
};

class RecordingLink : public IFwLink {
public:
    BOOL SendUpdateRequest(const BYTE*) override { return TRUE; }
    BOOL SendPiece(BYTE* message, UINT length, BOOL last) override
    {
        const BYTE* data = message + 16;
        std::lock_guard<std::mutex> lock(mutex);
        if (failAfter >= 0 && static_cast<int>(pieces.size()) >= failAfter)
            return FALSE;
        pieces.push_back({length, last != FALSE});
        bytes.insert(bytes.end(), data, data + length);
        return TRUE;
    }
    std::mutex mutex;
    std::vector<Piece> pieces;
    Bytes bytes;
    int failAfter = -1;
};

struct Posts {
    void Post(UINT m, WPARAM w, LPARAM l)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back({m, w, l});
    }
    struct Item {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::mutex mutex;
    std::vector<Item> list;
};

void WriteFile(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(i * 7 + i / 251);
    return b;
}

} // namespace

TEST(FirmwareState, InitialRowsButtonsAndHiddenRows)
{
    FwUpgradeState s;
    FwInit(s, ThreeModules());
    EXPECT_TRUE(s.rows[0].checked && s.rows[0].enabled && s.rows[0].visible);
    EXPECT_TRUE(s.rows[1].checked && s.rows[1].enabled);
    EXPECT_FALSE(s.rows[2].checked || s.rows[2].enabled);
    EXPECT_TRUE(s.rows[3].checked && !s.rows[3].visible);  // hidden, still sent
    EXPECT_TRUE(s.startVisible && s.startEnabled && !s.stopVisible && s.closeEnabled);

    // Unticking all leaves Start shown but disabled; ticking one enables it.
    for (int row : {0, 1, 3})
        FwOnCheckClicked(s, row, false);
    EXPECT_FALSE(s.startEnabled);
    FwOnCheckClicked(s, 2, true);  // a disabled row cannot be ticked
    EXPECT_FALSE(s.rows[2].checked);
    FwOnCheckClicked(s, 1, true);
    EXPECT_TRUE(s.startEnabled);
}

TEST(FirmwareState, RepliesDriveOneModuleAtATime)
{
    // Each script: the replies for the three modules in turn; the expected
    // row texts and done count at the end.
    struct Step {
        UINT message;
        LONG reason;
        FwUploadResult upload;  // for ACK: how the upload thread ends
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Step>> modules;
        std::array<int, 3> texts;  // rows 0, 1, 3
        int done;
    };
    const Step ack{WM_FW_UPDATE_ACK, 0, FwUploadResult::Complete};
    const Step rxDone{WM_FW_DATA_RX_DONE, 0, FwUploadResult::Complete};
    const Step done{WM_FW_UPDATE_DONE, 0, FwUploadResult::Complete};
    auto nack = [](LONG r) { return Step{WM_FW_UPDATE_NACK, r, FwUploadResult::Complete}; };
    const Case cases[] = {
        {"nack reasons", {{nack(1)}, {nack(17)}, {nack(18)}}, {kTextFwRefused, kTextFwBusy17, kTextFwBusy18}, 0},
        {"nack 5 leaves the row", {{nack(5)}, {ack, rxDone, done}, {nack(1)}}, {0, kTextFwDone, kTextFwRefused}, 1},
        {"rx fail and fail",
         {{ack, {WM_FW_DATA_RX_FAIL, 2, FwUploadResult::Complete}},
          {ack, rxDone, {WM_FW_UPDATE_FAIL, 3, FwUploadResult::Complete}},
          {ack, rxDone, done}},
         {kTextFwFailed, kTextFwFailed, kTextFwDone},
         1},
        {"done without the whole file",
         {{{WM_FW_UPDATE_ACK, 0, FwUploadResult::FileError}, done}, {ack, done}, {ack, done}},
         {kTextFwFailed, kTextFwDone, kTextFwDone},
         2},
    };
    for (const Case& c : cases) {
        FwUpgradeState s;
        FwInit(s, ThreeModules());
        FwEffects fx = FwOnStart(s);
        std::vector<int> requested;
        for (const auto& module : c.modules) {
            ASSERT_GE(fx.sendRequestSlot, 0) << c.what;
            requested.push_back(fx.sendRequestSlot);
            // Start and ticks do nothing while a module is in progress.
            EXPECT_EQ(FwOnStart(s).sendRequestSlot, -1) << c.what;
            FwOnCheckClicked(s, 0, true);
            EXPECT_FALSE(s.startVisible) << c.what;
            for (const Step& step : module) {
                fx = FwOnReply(s, step.message, step.reason);
                if (step.message == WM_FW_UPDATE_ACK) {
                    EXPECT_TRUE(fx.startUpload) << c.what;
                    EXPECT_FALSE(s.closeEnabled) << c.what;
                    // A second ACK starts nothing.
                    EXPECT_FALSE(FwOnReply(s, WM_FW_UPDATE_ACK, 0).startUpload) << c.what;
                    FwOnUploadEnd(s, s.generation, step.upload);
                }
            }
        }
        EXPECT_EQ(requested, (std::vector<int>{0, 1, 3})) << c.what;
        EXPECT_EQ(fx.sendRequestSlot, -1) << c.what;
        EXPECT_EQ(s.phase, FwPhase::Idle) << c.what;
        EXPECT_EQ(s.rows[0].statusText, c.texts[0]) << c.what;
        EXPECT_EQ(s.rows[1].statusText, c.texts[1]) << c.what;
        EXPECT_EQ(s.rows[3].statusText, c.texts[2]) << c.what;
        EXPECT_EQ(s.doneCount, c.done) << c.what;
        EXPECT_TRUE(s.startVisible && !s.startEnabled && !s.stopVisible && s.closeEnabled) << c.what;
        // A module sent once is not offered again.
        EXPECT_FALSE(s.rows[0].enabled) << c.what;
    }
}

TEST(FirmwareState, StrayRepliesStopAndClose)
{
    FwUpgradeState s;
    FwInit(s, ThreeModules());
    // Verdicts and ACKs with nothing asked count for nothing.
    for (UINT m : {WM_FW_UPDATE_DONE, WM_FW_DATA_RX_FAIL, WM_FW_UPDATE_ACK, WM_FW_UPDATE_NACK, WM_FW_DATA_RX_DONE})
        FwOnReply(s, m, 1);
    EXPECT_EQ(s.doneCount, 0);
    EXPECT_EQ(s.phase, FwPhase::Idle);
    EXPECT_EQ(s.rows[0].statusText, 0);

    FwOnStart(s);
    // A DONE before the upload began is dropped.
    FwOnReply(s, WM_FW_UPDATE_DONE, 0);
    EXPECT_EQ(s.phase, FwPhase::Requested);
    FwOnReply(s, WM_FW_UPDATE_ACK, 0);
    // Stop: the thread is asked; the state finishes on its end.
    FwEffects fx = FwOnStop(s);
    EXPECT_TRUE(fx.stopUpload);
    EXPECT_FALSE(s.stopEnabled);
    FwOnUploadEnd(s, s.generation - 1, FwUploadResult::Stopped);  // another upload's end: ignored
    EXPECT_TRUE(s.uploadRunning);
    FwOnUploadEnd(s, s.generation, FwUploadResult::Stopped);
    EXPECT_TRUE(s.closeEnabled);
    EXPECT_EQ(s.rows[0].statusText, kTextFwStopped);
    EXPECT_EQ(s.statusState, 0);
    // A later DONE is not a done: the file did not go out whole.
    FwOnReply(s, WM_FW_UPDATE_DONE, 0);
    EXPECT_EQ(s.doneCount, 0);
    EXPECT_EQ(s.rows[0].statusText, kTextFwFailed);

    // Stop while the request is unanswered: a later ACK starts no upload;
    // Stop while waiting for a verdict frees Close at once.
    FwUpgradeState w;
    FwInit(w, ThreeModules());
    FwOnStart(w);
    EXPECT_FALSE(FwOnStop(w).stopUpload);
    EXPECT_TRUE(w.closeEnabled);
    EXPECT_FALSE(FwOnReply(w, WM_FW_UPDATE_ACK, 0).startUpload);
    FwUpgradeState v;
    FwInit(v, ThreeModules());
    FwOnStart(v);
    FwOnReply(v, WM_FW_UPDATE_ACK, 0);
    FwOnUploadEnd(v, v.generation, FwUploadResult::Complete);
    EXPECT_FALSE(v.closeEnabled);
    FwOnStop(v);
    EXPECT_TRUE(v.closeEnabled);
    EXPECT_EQ(v.rows[0].statusText, kTextFwStopped);

    // Close after a done asks about the restart; Esc does not.
    FwUpgradeState t;
    FwInit(t, ThreeModules());
    t.doneCount = 1;
    FwUpgradeState esc = t;
    EXPECT_TRUE(FwOnClose(t, false).postRestartNotice);
    EXPECT_FALSE(FwOnClose(esc, true).postRestartNotice);
    // Replies while closing are dropped.
    FwOnReply(t, WM_FW_UPDATE_ACK, 0);
    EXPECT_FALSE(t.uploadRunning);
}

// A verdict that comes while the upload thread runs (it may be blocked in a
// send) only asks the thread to stop; it counts once the thread has ended,
// by how the thread ended, and then the next module goes.
TEST(FirmwareState, AVerdictDuringTheUploadWaitsForTheThreadsEnd)
{
    struct Case {
        UINT verdict;
        FwUploadResult upload;
        int text;
        int done;
    } cases[] = {
        {WM_FW_UPDATE_DONE, FwUploadResult::Complete, kTextFwDone, 1},  // the last piece had gone out
        {WM_FW_UPDATE_DONE, FwUploadResult::Stopped, kTextFwFailed, 0},
        {WM_FW_UPDATE_DONE, FwUploadResult::SendFailed, kTextFwFailed, 0},
        {WM_FW_DATA_RX_FAIL, FwUploadResult::Complete, kTextFwFailed, 0},
        {WM_FW_UPDATE_FAIL, FwUploadResult::Stopped, kTextFwFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        FwUpgradeState s;
        FwInit(s, ThreeModules());
        FwOnStart(s);
        ASSERT_TRUE(FwOnReply(s, WM_FW_UPDATE_ACK, 0).startUpload);
        FwEffects fx = FwOnReply(s, c.verdict, 2);
        EXPECT_TRUE(fx.stopUpload);
        EXPECT_EQ(fx.sendRequestSlot, -1) << "nothing new while the thread may still send";
        // A second verdict meanwhile changes nothing.
        FwOnReply(s, WM_FW_DATA_RX_FAIL, 3);
        EXPECT_TRUE(s.uploadRunning);
        EXPECT_EQ(s.phase, FwPhase::Uploading);
        EXPECT_EQ(s.rows[0].statusText, 0);
        fx = FwOnUploadEnd(s, s.generation, c.upload);
        EXPECT_EQ(fx.sendRequestSlot, 1);
        EXPECT_EQ(s.rows[0].statusText, c.text);
        EXPECT_EQ(s.doneCount, c.done);
        EXPECT_EQ(s.phase, FwPhase::Requested);
    }
}

namespace {

// A link whose piece waits until the test lets it go, as a send to a
// recorder that has stopped reading waits for its stall limit; then it
// fails, as such a send does.
class StallingLink : public IFwLink {
public:
    BOOL SendUpdateRequest(const BYTE*) override { return TRUE; }
    BOOL SendPiece(BYTE*, UINT, BOOL) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stalled = true;
        m_cv.notify_all();
        // A UI thread that waited for the send would wait out this limit.
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(rztest::kEventWaitMs), [this] { return m_released; }))
            m_stallLimitReached = true;
        return FALSE;
    }
    bool WaitStalled()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(rztest::kEventWaitMs), [this] { return m_stalled; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    bool StallLimitReached()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stallLimitReached;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stalled = false, m_released = false, m_stallLimitReached = false;
};

} // namespace

// The recorder's verdict while the upload thread waits in a send: the UI
// thread does not wait for that send; the verdict counts when the thread
// reports its end.
TEST(FirmwareEngine, AVerdictDuringAStalledSendDoesNotWaitForIt)
{
    rztest::TempDir dir;
    Bytes app = Pattern(20000);
    fwtest::StampImageHeader(app, "App", 200);
    WriteFile(dir.path() + "/app.bin", app);
    FwRecorderModules rec;
    std::strncpy(rec.names[3], "App", kFwNameSize);
    rec.versions[3] = 150;
    rec.sixRows = true;
    const FwScanResult scan = ScanUpgradeFolder(dir.path(), rec);
    ASSERT_EQ(scan.taken, 1);

    auto* link = new StallingLink;
    Posts posts;
    CFwUpgradeEngine engine(std::unique_ptr<IFwLink>(link), rec,
                            [&](UINT m, WPARAM w, LPARAM l) { posts.Post(m, w, l); }, [](UINT, WPARAM, LPARAM) {});
    engine.Load(scan);
    engine.OnStart();
    ASSERT_EQ(engine.State().phase, FwPhase::Requested);
    engine.OnMessage(WM_FW_UPDATE_ACK, 0, 0);
    ASSERT_TRUE(link->WaitStalled());

    engine.OnMessage(WM_FW_UPDATE_DONE, 0, 0);
    EXPECT_FALSE(link->StallLimitReached()) << "the UI thread waited for the stalled send";
    EXPECT_TRUE(engine.State().uploadRunning);

    link->Release();
    Posts::Item end{};
    for (int i = 0; i < rztest::kEventWaitMs / 10 && end.message == 0; ++i) {
        {
            std::lock_guard<std::mutex> lock(posts.mutex);
            for (const auto& p : posts.list)
                if (p.message == WM_FW_UPLOAD_END)
                    end = p;
        }
        if (end.message == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(end.message, WM_FW_UPLOAD_END);
    engine.OnMessage(end.message, end.wParam, end.lParam);
    EXPECT_FALSE(engine.State().uploadRunning);
    EXPECT_EQ(engine.State().rows[1].statusText, kTextFwFailed) << "a DONE for a file that did not go out whole";
    EXPECT_EQ(engine.State().doneCount, 0);
    EXPECT_EQ(engine.State().phase, FwPhase::Idle);
}

TEST(FirmwareUploadThread, PiecesBitThirtyAndFailures)
{
    rztest::TempDir dir;
    struct Case {
        size_t size;
        int failAfter;
        std::vector<Piece> pieces;
        FwUploadResult result;
    };
    const Case cases[] = {
        {16000, -1, {{8000, false}, {8000, true}}, FwUploadResult::Complete},
        {8001, -1, {{8000, false}, {1, true}}, FwUploadResult::Complete},
        {8000, -1, {{8000, true}}, FwUploadResult::Complete},
        {1, -1, {{1, true}}, FwUploadResult::Complete},
        {24000, 1, {{8000, false}}, FwUploadResult::SendFailed},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("f" + std::to_string(c.size));
        const Bytes content = Pattern(c.size);
        WriteFile(path, content);
        FwFile file;
        ASSERT_TRUE(file.Open(path));
        RecordingLink link;
        link.failAfter = c.failAfter;
        Posts posts;
        CFwUploadThread thread;
        ASSERT_TRUE(thread.Start(std::move(file), c.size, &link,
                                 [&](UINT m, WPARAM w, LPARAM l) { posts.Post(m, w, l); }, 7));
        thread.Join();
        EXPECT_EQ(thread.Result(), c.result) << c.size;
        ASSERT_EQ(link.pieces.size(), c.pieces.size()) << c.size;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(link.pieces[i].length, c.pieces[i].length) << c.size;
            EXPECT_EQ(link.pieces[i].last, c.pieces[i].last) << c.size;
        }
        if (c.result == FwUploadResult::Complete) {
            EXPECT_EQ(link.bytes, content);
        }
        // Posts only: progress, then exactly one end carrying the result.
        ASSERT_FALSE(posts.list.empty());
        EXPECT_EQ(posts.list.back().message, WM_FW_UPLOAD_END);
        EXPECT_EQ(posts.list.back().wParam, 7u);
        EXPECT_EQ(posts.list.back().lParam, static_cast<LPARAM>(c.result));
    }
}

TEST(FirmwareUploadThread, AFileCutShortNeverGetsItsLastPiece)
{
    rztest::TempDir dir;
    const std::string path = dir.file("short");
    WriteFile(path, Pattern(20000));
    FwFile file;
    ASSERT_TRUE(file.Open(path));
    // The file shrinks after it was opened: the reads come up short.
    ASSERT_EQ(::truncate(path.c_str(), 12000), 0);
    RecordingLink link;
    Posts posts;
    CFwUploadThread thread;
    ASSERT_TRUE(thread.Start(std::move(file), 20000, &link, [&](UINT m, WPARAM w, LPARAM l) { posts.Post(m, w, l); }, 1));
    thread.Join();
    EXPECT_EQ(thread.Result(), FwUploadResult::FileError);
    ASSERT_EQ(link.pieces.size(), 1u);
    EXPECT_FALSE(link.pieces[0].last);
}
