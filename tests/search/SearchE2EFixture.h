// What the end-to-end search tests share: the test recorder on loopback, a
// logged-in session, and the remote search window over it as real widgets
// on the offscreen platform, in UTC so that the recorder's times read as
// the test writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "localplay/TransferThread.h"
#include "search/RemoteSearchDlg.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace searchtest {

inline uint32_t At(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<uint32_t>(rztest::UtcTime(y, mo, d, h, mi, s));
}

// The main window as the search window sees it: the bundle, the session,
// no local player or video window, and "today" as the test sets it. A test
// adds the rights it grants.
struct MainStandInBase : IRemoteSearchHost {
    CSessionWnd* session = nullptr;
    std::vector<LPARAM> notices;
    int today[3] = {2025, 5, 14};  // month 0-11, day 0-30

    HINSTANCE SearchResources() override { return uitest::Bundle(); }
    CSessionWnd* SearchSession() override { return session; }
    BOOL IsLocalPlayerOpen() override { return FALSE; }
    int VideoViewKind() override { return 0; }
    int SearchDateFormat() override { return 0; }
    int PcYear() override { return 2025; }
    void SearchToday(int* y, int* m, int* d) override
    {
        *y = today[0];
        *m = today[1];
        *d = today[2];
    }
    void PostSearchNotice(LPARAM lParam) override { notices.push_back(lParam); }
};

// The real download writer, its first part `name` in `folder` and its
// messages posted to `main`; null when it cannot start.
inline std::shared_ptr<CTransferThread> StartWriter(const std::string& folder, const std::string& name, DWORD kbyte,
                                                    FakeSessionHost* main)
{
    TransferConfig c;
    c.folder = folder;
    c.name = name;
    c.fileSizeKiB = kbyte;
    c.post = [main](UINT m, WPARAM w, LPARAM l) { main->PostToMain(m, w, l); };
    auto writer = std::make_shared<CTransferThread>(c);
    if (!writer->Start())
        writer.reset();
    return writer;
}

// Starts the recorder with `config` and logs a session in to it as admin;
// the caller checks HasFatalFailure.
inline void StartAndLogIn(const rzsim::SimConfig& config, ISessionHost* host, const char* site,
                          std::unique_ptr<rzsim::RecorderSim>* sim, std::unique_ptr<CSessionWnd>* session,
                          int loginMs = rztest::kEventWaitMs)
{
    *sim = std::make_unique<rzsim::RecorderSim>(config);
    std::string error;
    ASSERT_TRUE((*sim)->Start(&error)) << error;
    *session = std::make_unique<CSessionWnd>(host);
    (*session)->SetConnectTimeout(3000);
    (*session)->SetConnectInfo("127.0.0.1", (*sim)->Port(), "admin", "", site);
    ASSERT_TRUE((*session)->Connect());
    ASSERT_TRUE(wintest::WaitFor([&] { return (*session)->IsLoggedIn() == TRUE; }, loginMs));
}

// Handles the window's pending events, then sends a message of no command
// behind everything `session` sent so far (the recorder only notes it): once
// the recorder has read it, it has read all before it.
inline bool RoundTrip(CSessionWnd* session, rzsim::RecorderSim* sim)
{
    constexpr UINT kNoCommand = 500;
    wintest::Pump(20);
    const size_t before = sim->Count(kNoCommand);
    return session->SendMessage(kNoCommand, nullptr, 0) && sim->WaitFor(kNoCommand, rztest::kEventWaitMs, before);
}

// The search window over a session; `Main` is the test's stand-in for the
// main window (an IRemoteSearchHost), kept as `main`.
template <class Main>
class SearchWindowE2E : public uitest::UiTest {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        UiTest::SetUp();
    }
    void TearDown() override
    {
        Disconnect();
        UiTest::TearDown();
    }
    // The window, the session and the recorder go; the next LogIn begins
    // afresh.
    void Disconnect()
    {
        Close();
        if (session) {
            session->DestroyWindow();
            session.reset();
        }
        if (sim)
            sim->Stop();
        wintest::FlushDeletes();
    }
    void LogIn(const rzsim::SimConfig& config, const char* site)
    {
        StartAndLogIn(config, &sessionHost, site, &sim, &session);
        if (HasFatalFailure())
            return;
        main.session = session.get();
    }
    CRemoteSearchDlg* Open()
    {
        Close();
        dlg = std::make_unique<CRemoteSearchDlg>(nullptr, &main, 255);
        EXPECT_TRUE(dlg->Create(IDD_REMOTE_SEARCH, nullptr));
        dlg->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        return dlg.get();
    }
    void Close()
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        wintest::FlushDeletes();
    }
    bool Closed() const { return !dlg->GetWidget() || !dlg->GetWidget()->isVisible(); }
    static void Click(CWnd& w, QPoint at = QPoint(6, 6))
    {
        Press(w, at);
        Release(w, at);
        wintest::Pump(10);
    }
    template <class T> T* WaitView(UINT id, int ms = rztest::kEventWaitMs)
    {
        wintest::WaitFor([&] { return dynamic_cast<T*>(dlg->View(id)) != nullptr; }, ms);
        wintest::Pump(20);
        return dynamic_cast<T*>(dlg->View(id));
    }
    void Shot(const char* name)
    {
        wintest::Pump(30);
        rztest::SaveScreenshot(dlg->GetWidget(), name);
    }

    FakeSessionHost sessionHost;
    Main main;
    std::unique_ptr<rzsim::RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    std::unique_ptr<CRemoteSearchDlg> dlg;
};

}  // namespace searchtest
