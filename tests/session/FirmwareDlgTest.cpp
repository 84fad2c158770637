// The firmware upgrade window with its real skinned controls, driven by real
// mouse and key events on the offscreen platform, against the test recorder
// over loopback: what the rows show after the scan, a whole upload through
// Start, Stop and Close under a stalled recorder, the keys, and a lost
// connection. Screenshots go to build/screenshots.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "platform/win/Afx.h"
#include "session/Commands.h"
#include "session/FirmwareDlg.h"
#include "session/SessionWnd.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tests/support/TestPaths.h"

namespace {

using Bytes = std::vector<BYTE>;
using rzsim::FaultMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;
using rzsim::SimFwUpload;

// A send the recorder stops reading gives up after this long: longer than a
// frozen window, so a window that waited on it would show as frozen.
constexpr UINT kStalledSendMs = wintest::kFrozenMs + 1000;

// The helper returns whether `done` became true before `ms` ran out, with kEventWaitMs as the
// default limit.
template <class Pred> bool PumpUntil(Pred done, int ms = rztest::kEventWaitMs) { return wintest::WaitFor(done, ms); }

// The predicate never holds, so this always pumps events for the whole `ms`.
void Pump(int ms) { PumpUntil([] { return false; }, ms); }

// The data comes from i*7 + i/251 and is then stamped with a header, so the same arguments always
// give the same bytes and a received upload can be compared whole. For example, i = 251 gives
// 1758, stored as byte 222.
Bytes Image(const std::string& name, DWORD version, size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<BYTE>(i * 7 + i / 251);
    fwtest::StampImageHeader(b, name, version);
    return b;
}

// The whole buffer is filled with one value before the boot text is stamped in.
Bytes BootText(size_t size)
{
    Bytes b(size, 0x5A);
    fwtest::StampBootText(b);
    return b;
}

using fwtest::WriteFile;

HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// The helper loads a string from the shared bundle by id, so each expectation follows the resource
// text.
std::string Text(UINT id) { return ResLoadString(Bundle(), id); }

// The centre of a control, in its own coordinates.
QPoint Middle(CWnd& w)
{
    // The helper returns half the client width and height, so clicks land in the middle of the
    // control.
    CRect rc;
    w.GetClientRect(&rc);
    return QPoint(rc.Width() / 2, rc.Height() / 2);
}

void Click(CWnd& w) { wintest::Click(w.GetWidget(), Middle(w)); }

std::string WindowText(CWnd& w)
{
    CString text;
    w.GetWindowText(text);
    return text.str();
}

// The result is false when the control has no widget yet, as well as when it is hidden.
bool Visible(CWnd& w) { return w.GetWidget() && w.GetWidget()->isVisible(); }

using wintest::LagMeter;

// Login must come before Open, because the dialog is built on the logged-in session. TearDown then
// takes down the window, the session and the recorder in that order.
class FirmwareDlgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Bundle(), nullptr); }

    // The recorder simulator listens on loopback, and the session connects to its port and pumps
    // events until login completes; any failure stops the test.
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

    // Video encoding is off and there are 2 frames per second on one channel, so little traffic
    // besides the firmware upload crosses the link.
    static SimConfig Quiet()
    {
        SimConfig c;
        c.encodeVideo = false;
        c.fps = 2;
        c.channels = 1;
        return c;
    }

    // Builds the window as FirmUp does, scans and shows it modeless.
    void Open(int expectTaken)
    {
        // Everything the dialog posts goes to host.PostToMain, and the tests count the restart
        // notice among those posts.
        dlg = std::make_unique<CFwUpgradeDlg>(nullptr, session.get(), 230, Bundle(),
                                              [this](UINT m, WPARAM w, LPARAM l) { host.PostToMain(m, w, l); });
        // The session is told about the window here. TearDown clears that link before it destroys
        // the session.
        session->SetFirmwareWindow(dlg->FirmwareWindow());
        // The scan's return value is the number of files taken: in the first test, three of four,
        // with notes.txt left out.
        ASSERT_EQ(dlg->ScanUpgradeFolder(dir.path()), expectTaken);
        ASSERT_TRUE(dlg->Create(IDD_FW_UPGRADE, nullptr));
        dlg->ShowWindow(SW_SHOW);
        Pump(20);
    }

    bool Closed() const { return !dlg->GetSafeHwnd(); }
    std::string Status(int row) { return WindowText(dlg->m_status[row]); }

    // The dialog goes first while the session still exists, and the session forgets it before it
    // is destroyed. Deferred deletes are flushed before the recorder is checked and stopped.
    void TearDown() override
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        if (session) {
            session->SetFirmwareWindow(nullptr);
            session->DestroyWindow();
        }
        Pump(20);
        dlg.reset();
        session.reset();
        wintest::FlushDeletes();
        if (sim) {
            // front() sits in the streamed message, which gtest evaluates only when the
            // expectation fails, so it is never called on an empty list.
            EXPECT_TRUE(sim->FwProtocolErrors().empty()) << sim->FwProtocolErrors().front();
            sim->Stop();
        }
    }

    rztest::TempDir dir;
    FakeSessionHost host;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    std::unique_ptr<CFwUpgradeDlg> dlg;
};

} // namespace

TEST_F(FirmwareDlgTest, RowsAfterTheScanAndTheirCheckBoxesDriveStart)
{
    // Boot (row 0) and App (type 3, row 1) have files; Front (row 2) has none;
    // Rootfs (type 2) sits on hidden row 3.
    WriteFile(dir.file("boot.bin"), BootText(9000));
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 20000));
    WriteFile(dir.file("rootfs.bin"), Image("Rootfs", 0x60000000, 20000));
    WriteFile(dir.file("notes.txt"), Bytes(300, 'x'));
    Login(Quiet());
    // boot.bin, app.bin and rootfs.bin are taken, while notes.txt is not.
    Open(3);

    CRect rc;
    dlg->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), kFwDlgWidth);
    EXPECT_EQ(rc.Height(), kFwDlgHeight);
    for (int k = 0; k < kFwMaxRows; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Visible(dlg->m_checks[k]), k < 3);
        EXPECT_EQ(Visible(dlg->m_progress[k]), k < 3);
        EXPECT_EQ(WindowText(dlg->m_names[k]), Text(IDS_FW_ROW0 + static_cast<UINT>(k)));
        EXPECT_EQ(Status(k), "");
        CRect place;
        dlg->m_status[k].GetWindowRect(&place);
        dlg->ScreenToClient(&place);
        // Each status cell is 132 by 14 at x 243, and each row sits 23 pixels below the one
        // before. Row 2, for example, spans y 65 to 79.
        EXPECT_EQ(place, CRect(243, 19 + 23 * k, 243 + 132, 19 + 23 * k + 14));
    }
    // Only rows 0, 1 and 3, the ones with a file, are ticked and enabled.
    const bool ticked[kFwMaxRows] = {true, true, false, true, false, false};
    for (int k = 0; k < kFwMaxRows; ++k) {
        EXPECT_EQ(dlg->m_checks[k].Check() != 0, ticked[k]) << k;
        EXPECT_EQ(dlg->m_checks[k].IsWindowEnabled() != FALSE, ticked[k]) << k;
    }
    EXPECT_TRUE(Visible(dlg->m_btnStart));
    EXPECT_TRUE(dlg->m_btnStart.IsButtonEnabled());
    EXPECT_FALSE(Visible(dlg->m_btnStop));
    EXPECT_TRUE(dlg->m_btnClose.IsButtonEnabled());
    rztest::SaveScreenshot(dlg->GetWidget(), "firmware_window_scanned");

    // Unticking the two visible rows leaves the hidden row: Start stays.
    Click(dlg->m_checks[0]);
    Click(dlg->m_checks[1]);
    EXPECT_EQ(dlg->m_checks[0].Check(), 0);
    EXPECT_TRUE(dlg->m_btnStart.IsButtonEnabled());
    // A click on a disabled row changes nothing.
    Click(dlg->m_checks[2]);
    EXPECT_EQ(dlg->m_checks[2].Check(), 0);
    EXPECT_FALSE(dlg->State().rows[2].checked);
    // Start sends only the hidden row's module.
    Click(dlg->m_btnStart);
    // A done count of one with nothing in progress means the single ticked module has finished.
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().doneCount == 1 && !dlg->State().InProgress(); }));
    ASSERT_TRUE(sim->WaitForFwUploadEnd(1, rztest::kEventWaitMs));
    const auto ups = sim->FwUploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].module, 2);
    EXPECT_EQ(sim->Count(ToRecorder::FW_UPDATE_REQ), 1u);
    // The rows left unticked can be ticked again and sent later.
    EXPECT_TRUE(dlg->m_checks[0].IsWindowEnabled());
    // Start is off because no ticked row is left, and ticking row 0 turns it back on.
    EXPECT_FALSE(dlg->m_btnStart.IsButtonEnabled());
    Click(dlg->m_checks[0]);
    EXPECT_TRUE(dlg->m_btnStart.IsButtonEnabled());
}

TEST_F(FirmwareDlgTest, WholeUploadThroughTheWindowThenCloseAsksAboutTheRestart)
{
    // At 24 MiB the upload lasts long enough for the bar to be caught between 5 and 95.
    const Bytes file = Image("App", 0x60000000, 24 * 1024 * 1024);
    WriteFile(dir.file("app.bin"), file);
    Login(Quiet());
    Open(1);
    // The meter starts before Start, so it covers the whole upload.
    LagMeter lag;
    Click(dlg->m_btnStart);
    EXPECT_FALSE(Visible(dlg->m_btnStart));
    EXPECT_TRUE(Visible(dlg->m_btnStop));
    // Mid-upload: the bar moves, Close and the boxes are disabled, the
    // status area says the file is being sent.
    bool sawMiddle = false;
    ASSERT_TRUE(PumpUntil([&] {
        const int pos = dlg->m_progress[1].GetPos();
        if (pos > 5 && pos < 95 && !sawMiddle) {
            sawMiddle = true;
            EXPECT_FALSE(dlg->m_btnClose.IsButtonEnabled());
            EXPECT_FALSE(dlg->m_checks[1].IsWindowEnabled());
            EXPECT_EQ(dlg->State().statusState, 1);
            // The window is painted at once so the screenshot shows the current bar.
            dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            rztest::SaveScreenshot(dlg->GetWidget(), "firmware_window_mid_upload");
            // Writing the picture is the test's own time, not the window's.
            lag.last = lag.clock.elapsed();
        }
        return dlg->State().doneCount == 1;
    }, rztest::kEventWaitMs));
    EXPECT_TRUE(sawMiddle) << "the bar was seen between 5 and 95 percent";
    lag.timer.stop();
    EXPECT_LT(lag.worst, wintest::kFrozenMs) << "the longest stall of a 10 ms timer during the upload";
    EXPECT_EQ(Status(1), Text(kTextFwDone));
    EXPECT_EQ(dlg->m_progress[1].GetPos(), 100);
    EXPECT_TRUE(dlg->m_btnClose.IsButtonEnabled());
    EXPECT_FALSE(Visible(dlg->m_btnStop));
    rztest::SaveScreenshot(dlg->GetWidget(), "firmware_window_done");
    ASSERT_TRUE(sim->WaitForFwUploadEnd(1, rztest::kEventWaitMs));
    EXPECT_EQ(sim->FwUploads()[0].end, SimFwUpload::End::Complete);
    // The recorder received every byte of the file, in order.
    EXPECT_EQ(sim->FwUploads()[0].bytes, file);

    // Closing after a module is done posts the restart notice exactly once.
    Click(dlg->m_btnClose);
    EXPECT_TRUE(Closed());
    Pump(20);
    ASSERT_EQ(host.NoticeCount(kNoticeFwRestart), 1u);
    // host.posts is read under host.mutex, the same lock that guards the posts.
    std::lock_guard<std::mutex> lock(host.mutex);
    for (const auto& p : host.posts)
        if (p.message == WM_NOTICE && p.lParam == kNoticeFwRestart) {
            EXPECT_EQ(p.wParam, 0u) << "the main window is the sender: this window is deleted before the box";
        }
}

TEST_F(FirmwareDlgTest, StopAndCloseNeverFreezeTheWindowWhileTheRecorderStopsReading)
{
    // The recorder stops reading the firmware data, so sends stall. The stall limit is set longer
    // than a frozen window, so any wait on the send would register as a freeze.
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 32 * 1024 * 1024));
    SimConfig config = Quiet();
    config.fault = FaultMode::FwStopReading;
    Login(config);
    session->Link().SetSendStallLimit(kStalledSendMs);
    Open(1);
    LagMeter lag;
    Click(dlg->m_btnStart);
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().uploadRunning; }));
    // The pause lets the upload run into the stall before Stop is pressed.
    Pump(300);
    Click(dlg->m_btnStop);
    // Stop disables itself at once and finishes on the thread's end.
    EXPECT_FALSE(dlg->m_btnStop.IsButtonEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !dlg->State().uploadRunning; }));
    EXPECT_EQ(Status(1), Text(kTextFwStopped));
    EXPECT_TRUE(dlg->m_btnClose.IsButtonEnabled());
    // The status state goes back to 0 after Stop, where it read 1 during the upload.
    EXPECT_EQ(dlg->State().statusState, 0);
    Click(dlg->m_btnClose);
    EXPECT_TRUE(Closed());
    lag.timer.stop();
    EXPECT_LT(lag.worst, wintest::kFrozenMs) << "the longest stall of a 10 ms timer";
    Pump(20);
    // A stopped upload leaves nothing to restart, so no notice is posted.
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
    for (const auto& m : sim->Messages())
        if (m.code == ToRecorder::FW_DATA) {
            // Bit 30 of word 1 marks the last piece, and no FW_DATA message may carry it.
            EXPECT_EQ(m.word[1] & (1u << 30), 0u) << "no last piece after Stop";
        }
}

TEST_F(FirmwareDlgTest, KeysEnterPressesNothingAndEscapeClosesWithoutTheQuestion)
{
    WriteFile(dir.file("boot.bin"), BootText(5000));
    Login(Quiet());
    Open(1);
    // Enter presses nothing and Alt+F4 is swallowed.
    wintest::Key(dlg->GetWidget(), Qt::Key_Return);
    wintest::Key(dlg->GetWidget(), Qt::Key_F4, Qt::AltModifier);
    Pump(20);
    EXPECT_FALSE(Closed());
    // No FW_UPDATE_REQ means Enter did not trigger Start.
    EXPECT_EQ(sim->Count(ToRecorder::FW_UPDATE_REQ), 0u);
    Click(dlg->m_btnStart);
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().doneCount == 1 && !dlg->State().InProgress(); }));
    // Escape is pressed after a module is done, which is the case where Close asks about the
    // restart.
    wintest::Key(dlg->GetWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Closed());
    Pump(20);
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u) << "Escape asks nothing, even after a done module";
}

TEST_F(FirmwareDlgTest, EscapeDuringAStalledUploadClosesWithoutFreezing)
{
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 32 * 1024 * 1024));
    SimConfig config = Quiet();
    config.fault = FaultMode::FwStopReading;
    Login(config);
    session->Link().SetSendStallLimit(kStalledSendMs);
    Open(1);
    Click(dlg->m_btnStart);
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().uploadRunning; }));
    Pump(200);
    LagMeter lag;
    wintest::Key(dlg->GetWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Closed());
    lag.timer.stop();
    EXPECT_LT(lag.worst, wintest::kFrozenMs) << "the longest stall of a 10 ms timer";
    for (const auto& m : sim->Messages())
        if (m.code == ToRecorder::FW_DATA) {
            EXPECT_EQ(m.word[1] & (1u << 30), 0u) << "no last piece after closing";
        }
}

TEST_F(FirmwareDlgTest, ALostConnectionClosesTheWindowWithoutAQuestion)
{
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 80000));
    SimConfig config = Quiet();
    // The recorder is configured to drop the link partway through the upload, which the wait for
    // WM_CONNECTION_LOST below depends on.
    config.fwReplies[3] = "close:3";
    Login(config);
    Open(1);
    Click(dlg->m_btnStart);
    ASSERT_TRUE(PumpUntil([&] { return host.Count(WM_CONNECTION_LOST) > 0; }));
    // The main window disconnects on the loss: the teardown ends the upload
    // before BYE and then posts WM_CLOSE to the window.
    session->DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
    const auto ups = sim->FwUploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].end, SimFwUpload::End::CutOff);
    // None of the pieces the recorder received carries the last flag.
    for (bool last : ups[0].lastFlags)
        EXPECT_FALSE(last);
    EXPECT_NE(Status(1), Text(kTextFwDone));
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
}

TEST_F(FirmwareDlgTest, AFileChangedAfterTheScanShowsFileErrorAndTheNextModuleGoes)
{
    WriteFile(dir.file("boot.bin"), BootText(5000));
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 30000));
    Login(Quiet());
    Open(2);
    // boot.bin is cut from 5000 to 4000 bytes after the scan, so its file no longer matches what
    // the scan recorded.
    ASSERT_EQ(::truncate(dir.file("boot.bin").c_str(), 4000), 0);
    Click(dlg->m_btnStart);
    // Only app.bin counts toward the done count, since the changed boot file never went out.
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().doneCount == 1 && !dlg->State().InProgress(); }));
    EXPECT_EQ(Status(0), Text(kTextFwFileError));
    // Checking the literal text as well ties the resource string itself to "File error".
    EXPECT_EQ(Status(0), "File error");
    EXPECT_EQ(Status(1), Text(kTextFwDone));
    EXPECT_EQ(sim->Count(ToRecorder::FW_UPDATE_REQ), 1u) << "nothing is asked for the changed file";
}

TEST_F(FirmwareDlgTest, DestroyingTheWindowMidUploadEndsTheUploadFirst)
{
    WriteFile(dir.file("app.bin"), Image("App", 0x60000000, 32 * 1024 * 1024));
    SimConfig config = Quiet();
    config.fault = FaultMode::FwStopReading;
    Login(config);
    session->Link().SetSendStallLimit(kStalledSendMs);
    Open(1);
    Click(dlg->m_btnStart);
    ASSERT_TRUE(PumpUntil([&] { return dlg->State().uploadRunning; }));
    LagMeter lag;
    // The lag meter spans just this call, so joining a thread stuck on the stalled send would show
    // up as a freeze.
    dlg->DestroyWindow();
    lag.timer.stop();
    EXPECT_TRUE(Closed());
    // The dialog object still exists under its unique_ptr after DestroyWindow, so its state can be
    // read here.
    EXPECT_FALSE(dlg->State().uploadRunning) << "the thread ended before the window";
    EXPECT_LT(lag.worst, wintest::kFrozenMs);
    Pump(20);
    EXPECT_EQ(host.NoticeCount(kNoticeFwRestart), 0u);
    for (const auto& m : sim->Messages())
        if (m.code == ToRecorder::FW_DATA) {
            EXPECT_EQ(m.word[1] & (1u << 30), 0u);
        }
}
