// FirmUp end to end as the main window will run it from its button: the
// scan, notice (11, 0) or (11, 1) through the real notice box, the firmware
// window run modally by the box and driven with real clicks, the restart
// question after Close, and REBOOT_REQ at the test recorder on its OK.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FirmUp.h"
#include "app/NoticeBox.h"
#include "platform/sys/ByteOrder.h"
#include "platform/win/Afx.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "ui/MessageDlg.h"
#include "tests/support/TestPaths.h"

namespace {

using rzsim::RecorderSim;
using rzsim::SimConfig;

// Returns whether `done` became true within `ms` milliseconds, pumping events while it waits. A
// predicate that is always false turns it into a plain pump for `ms` milliseconds.
template <class Pred> bool PumpUntil(Pred done, int ms = rztest::kEventWaitMs) { return wintest::WaitFor(done, ms); }

// Writes a firmware file of `size` bytes that all share one filler value except the header, which
// carries `name` and `version`. The tests choose `version` relative to the recorder's own: newer
// in most tests, older in one.
void WriteImage(const std::string& path, const std::string& name, DWORD version, size_t size)
{
    std::vector<BYTE> b(size, 0x33);
    fwtest::StampImageHeader(b, name, version);
    fwtest::WriteFile(path, b);
}

// Clicks the middle of the control's client area. For example, a 100 x 30 button is clicked at
// (50, 15).
void Click(CWnd& w)
{
    CRect rc;
    w.GetClientRect(&rc);
    wintest::Click(w.GetWidget(), QPoint(rc.Width() / 2, rc.Height() / 2));
}

// One call that FirmUp made through `postToMain`, kept in the order it arrived.
struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The main window as the notice box and FirmUp see it: the real session and
// the FirmUp object; the answers to each box come from `answers`.
class MainHost : public INoticeHost {
public:
    // An empty 928 x 712 popup dialog that stands in for the main window. It is passed to FirmUp
    // and the notice box as the owner of their windows.
    CDialog main;
    HINSTANCE res = nullptr;
    CSessionWnd* session = nullptr;
    CFirmUp firmUp;
    std::vector<Post> posts;  // what reached the main window
    std::vector<std::string> calls;

    // The resource library is loaded before the dialog is created, because `Context` and
    // `ResourceLibrary` hand out `res` to the windows built later.
    MainHost()
    {
        res = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE);
        main.SetTemplate(WS_POPUP, CRect(0, 0, 928, 712));
        main.Create(0, nullptr);
    }
    // Tears down in reverse order: first the firmware window that may belong to `main`, then
    // `main` itself, and the library last.
    ~MainHost() override
    {
        firmUp.DeleteWindow(session);
        main.DestroyWindow();
        FreeResourceLibrary(res);
    }
    // Each call builds a fresh context around the current `session`, so it must be called after
    // `Login` for the session to be set. The folder is marked usable here; a test that needs it
    // unusable clears the flag on its own copy.
    FirmUpContext Context(const std::string& folder)
    {
        FirmUpContext c;
        c.session = session;
        c.mainWnd = &main;
        c.upgradeFolder = folder;
        c.upgradeFolderUsable = TRUE;
        c.alpha = 240;
        c.resLib = res;
        // Posts are recorded instead of delivered, so a test sees each notice and decides when the
        // box handles it.
        c.postToMain = [this](UINT m, WPARAM w, LPARAM l) { posts.push_back({m, w, l}); };
        return c;
    }
    // The notices posted so far, oldest first, then forgotten.
    std::vector<Post> TakeNotices()
    {
        // Keeps only `WM_NOTICE` posts, but clears every post, so other messages are dropped as
        // well.
        std::vector<Post> out;
        for (const Post& p : posts)
            if (p.message == WM_NOTICE)
                out.push_back(p);
        posts.clear();
        return out;
    }

    void Disconnect() override { calls.push_back("Disconnect"); }
    // `session` stays null until `Login` finishes, so this reports not logged in before that
    // point.
    BOOL IsLoggedIn() override { return session && session->IsLoggedIn(); }
    // Reads the rights under the record lock, the same lock `Login` takes while waiting for the
    // rights record. It does not check `session`, so it is only reached once logged in.
    BOOL HasRight(int row) override
    {
        CSingleLock lock(session->RecordLock());
        return session->GetRights().HasRight(row);
    }
    BOOL HasSavedSearch() override { return FALSE; }
    void ClearSavedSearch() override {}
    void GetTransInfo(int out[2]) override { out[0] = out[1] = 0; }
    void ZeroTransInfo() override {}
    int ShortfallMByte() override { return 0; }
    void GetFileVersion(int out[4]) override { out[0] = out[1] = out[2] = out[3] = 0; }
    void OpenRemoteSearch() override {}
    void SendDbUpdateReq() override {}
    // Records the call and then really sends the request, so the last test can count it at the
    // simulator.
    void SendRebootReq() override
    {
        calls.push_back("REBOOT_REQ");
        ::SendRebootReq(session);
    }
    void SendDbInitReq() override {}
    BOOL IsDbRequestPending() override { return session && session->IsDbPending(); }
    void RunFirmwareWindow() override
    {
        calls.push_back("RunFirmwareWindow");
        firmUp.RunWindow();
    }
    void DeleteFirmwareWindow() override
    {
        calls.push_back("DeleteFirmwareWindow");
        firmUp.DeleteWindow(session);
    }
    void ToggleRelay() override {}
    // Packs the category into the high 16 bits and the code into the low bits. For example, (11,
    // 1) gives 0xB0001 with a `wParam` of 0.
    void PostNotice(int category, int code) override
    {
        posts.push_back({WM_NOTICE, 0, static_cast<LPARAM>((category << 16) | code)});
    }
    BOOL IsLoginPassword(const CString&) override { return FALSE; }
    BYTE Opacity(int) override { return 255; }
    HINSTANCE ResourceLibrary() override { return res; }
    CWnd* MainWindow() override { return &main; }
};

class FirmUpTest : public ::testing::Test {
protected:
    // Keeps the simulator small with one channel at 2 fps and no video encoding, whatever `config`
    // asks for.
    void Login(SimConfig config = {})
    {
        config.encodeVideo = false;
        config.fps = 2;
        config.channels = 1;
        sim = std::make_unique<RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&sessionHost);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "fw");
        session->SetConnectTimeout(3000);
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(PumpUntil([&] { return session->IsLoggedIn() == TRUE; }));
        // The rights record follows the login reply.
        ASSERT_TRUE(PumpUntil([&] {
            CSingleLock lock(session->RecordLock());
            return session->GetRights().RecordSeen() && session->GetRights().IsMatched();
        }));
        // The session is handed to `main` only after the rights record has matched, so `HasRight`
        // never reads rights that are not there yet.
        main.session = session.get();
    }
    // The firmware window is deleted while the session still exists. The session window is then
    // destroyed, and a short pump lets its queued events run. `main.session` is cleared before the
    // session is freed so nothing is left pointing at it.
    void TearDown() override
    {
        main.firmUp.DeleteWindow(session.get());
        if (session)
            session->DestroyWindow();
        PumpUntil([] { return false; }, 20);
        main.session = nullptr;
        session.reset();
        wintest::FlushDeletes();
        if (sim) {
            // Each test must leave the simulator with no firmware protocol errors.
            EXPECT_TRUE(sim->FwProtocolErrors().empty());
            sim->Stop();
        }
    }
    // Answers the boxes in order: each step gets the box, after it shows.
    void Answer(std::vector<std::function<void(CWnd*)>> steps)
    {
        m_steps = std::move(steps);
        shown.clear();
        m_next = 0;
        box.m_modalHook = [this](CWnd* dlg) {
            auto* m = dynamic_cast<CMessageDlg*>(dlg);
            std::vector<std::string> lines;
            for (int i = 0; m && i < m->m_nLines; ++i)
                lines.push_back(m->m_szText[i]);
            shown.push_back(lines);
            auto step = m_next < m_steps.size() ? m_steps[m_next++]
                                                : [](CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDCANCEL); };
            // The step is deferred with a zero timer so it runs inside the box's modal loop. It
            // first waits until the box is visible, so the step acts on a shown window.
            QTimer::singleShot(0, [dlg, step] {
                wintest::WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                step(dlg);
            });
        };
    }
    std::string Text(UINT id) { return ResLoadString(main.res, id); }

    rztest::TempDir dir;
    FakeSessionHost sessionHost;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    MainHost main;
    // Declared after `main`, so the host is fully built before the box that keeps it.
    CNoticeBox box{main};
    std::vector<std::vector<std::string>> shown;
    std::vector<std::function<void(CWnd*)>> m_steps;
    size_t m_next = 0;
};

void PressOk(CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDOK); }
void PressCancel(CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDCANCEL); }

} // namespace

TEST_F(FirmUpTest, UpgradeThenRestartSendsRebootToTheRecorder)
{
    // The version is newer than the recorder's, so the scan finds a usable file.
    WriteImage(dir.file("app.bin"), "App", 0x60000000, 30000);
    Login();
    ASSERT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::FilesFound);
    CFwUpgradeDlg* window = main.firmUp.Window();
    ASSERT_NE(window, nullptr);
    auto notices = main.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    // Category 11, code 0, and `wParam` carries the new window, so the box can run that exact
    // window.
    EXPECT_EQ(notices[0].lParam, 11 << 16);
    EXPECT_EQ(notices[0].wParam, reinterpret_cast<WPARAM>(static_cast<CWnd*>(window)));

    // OK on the question; the window then runs modally: tick stays, Start,
    // wait for the module to be done, Close.
    bool ranModal = false;
    // OK ends the question box. The nested timer then fires inside the firmware window's own modal
    // loop, so `OnNotice` below returns only after Close.
    Answer({[&](CWnd* d) {
        PressOk(d);
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(PumpUntil([&] { return window->GetSafeHwnd() && window->GetWidget()->isVisible(); }));
            ranModal = window->IsModal() != FALSE;
            Click(window->m_btnStart);
            // The wait lasts until one module is finished and nothing is still in progress.
            // Clicking Close earlier would cut off the transfer.
            ASSERT_TRUE(PumpUntil([&] { return window->State().doneCount == 1 && !window->State().InProgress(); }));
            Click(window->m_btnClose);
        });
    }});
    box.OnNotice(notices[0].wParam, notices[0].lParam);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::vector<std::string>{Text(5067)});
    EXPECT_TRUE(ranModal);
    // The window was run and then deleted, in that order, and `Window` no longer reports it.
    EXPECT_EQ(main.calls, (std::vector<std::string>{"RunFirmwareWindow", "DeleteFirmwareWindow"}));
    EXPECT_EQ(main.firmUp.Window(), nullptr);
    // The simulator now reports the version that was written.
    EXPECT_EQ(sim->FwVersion(3), 0x60000000u);

    // Close raised the restart question; its OK reboots the recorder.
    notices = main.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    // Close posted the restart question without a window attached.
    EXPECT_EQ(notices[0].lParam, 0x80005);
    EXPECT_EQ(notices[0].wParam, 0u);
    Answer({PressOk});
    box.OnNotice(notices[0].wParam, notices[0].lParam);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{Text(5064), Text(5077)}));
    // The reboot request travels to the simulator asynchronously, so the test polls for it.
    ASSERT_TRUE(PumpUntil([&] { return sim->Count(ToRecorder::REBOOT_REQ) == 1; }));
}

TEST_F(FirmUpTest, NoUsableFileGivesTheCancelOnlyNoticeAndTheWindowGoes)
{
    // Version 1 is below the recorder's, so the scan finds nothing usable.
    WriteImage(dir.file("old.bin"), "App", 1, 30000);  // older than the recorder's
    Login();
    ASSERT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::NoFile);
    auto notices = main.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].lParam, (11 << 16) | 1);
    Answer({PressCancel});
    box.OnNotice(notices[0].wParam, notices[0].lParam);
    EXPECT_EQ(shown.at(0), std::vector<std::string>{Text(5068)});
    // With no usable file the window is never run, only deleted.
    EXPECT_EQ(main.calls, std::vector<std::string>{"DeleteFirmwareWindow"});
    EXPECT_EQ(main.firmUp.Window(), nullptr);
    EXPECT_EQ(sim->Count(ToRecorder::FW_UPDATE_REQ), 0u);
}

TEST_F(FirmUpTest, ConditionsAndTheRightToUpgrade)
{
    // A usable file exists, so only the conditions below decide the outcome.
    WriteImage(dir.file("app.bin"), "App", 0x60000000, 3000);
    // Not connected, or the folder unusable: nothing at all.
    EXPECT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::NotAllowed);
    SimConfig config;
    // Takes right 1 away from the first account before logging in.
    config.accounts[0].rights[1] = 0;
    Login(config);
    FirmUpContext c = main.Context(dir.path());
    c.upgradeFolderUsable = FALSE;
    EXPECT_EQ(main.firmUp.OnFirmUp(c), FirmUpOutcome::NotAllowed);
    EXPECT_TRUE(main.TakeNotices().empty());
    // Without right 1: notice (15, 0) and no window.
    EXPECT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::NoRight);
    auto notices = main.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].lParam, 15 << 16);
    EXPECT_EQ(main.firmUp.Window(), nullptr);
}

TEST_F(FirmUpTest, AWindowWhoseNoticeWasDroppedDoesNotBlockFirmUp)
{
    WriteImage(dir.file("app.bin"), "App", 0x60000000, 3000);
    Login();
    // A usable file again gives `FilesFound`, and a window is built for it.
    ASSERT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::FilesFound);
    // The box was busy with another notice: (11, 0) was dropped, and the
    // window never ran. A second press builds a fresh one.
    main.TakeNotices();
    // The leftover window does not stop a second press; a new window and a new notice follow.
    ASSERT_EQ(main.firmUp.OnFirmUp(main.Context(dir.path())), FirmUpOutcome::FilesFound);
    ASSERT_NE(main.firmUp.Window(), nullptr);
    EXPECT_EQ(main.TakeNotices().size(), 1u);
}
