// What the end-to-end setup tests share: the test recorder on loopback, a
// logged-in session, the remote setup frame run with a script of real clicks
// and keys, OK, and the bytes the recorder received compared with the ones
// it served.
//
// Two ways in:
//   - SessionE2E<Driver>: a bare session and RunRemoteSetup, for the page
//     tests (the script gets a Driver, or a file's own Driver with more
//     helpers);
//   - MainWindowE2E: the whole main window, its RSetup button and the
//     database round trip it makes.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/RemovableMedia.h"
#include "platform/sys/Resource.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "setup/SetupPage.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimSetupImage.h"
#include "ui/MessageDlg.h"
#include "tests/support/TestPaths.h"

namespace setuptest {

using Changes = std::vector<std::pair<uint32_t, uint8_t>>;

inline HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

inline void Click(CWnd& w, QPoint at = QPoint(5, 5)) { wintest::Click(w.GetWidget(), at); }

// A drag from the thumb to the pixel that stands for `pos`.
inline void DragTo(CSkinSliderCtrl& s, int pos)
{
    QWidget* w = s.GetWidget();
    const int y = w->height() / 2;
    int x = 0;
    for (int a = -5; a < w->width() + 5; ++a)
        if (s.PosFromPixel(a) == pos) {
            x = a;
            break;
        }
    const int from = std::clamp(s.PixelFromPos(s.GetPos()), 0, w->width() - 1);
    wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(from, y), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    wintest::Pump(10);
}

// A notice box that came up meanwhile (the previous update's answer, say) is
// modal: a click on the main window while it is up is dropped. The tests
// answer every box; this waits until they have.
inline bool WaitForNoModalBox()
{
    if (!wintest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, rztest::kEventWaitMs))
        return false;
    wintest::Pump(5);
    return true;
}

// The main window as the frame sees it, over a bare session. Notices are
// kept; with confirmInit, Initialize's question is answered yes.
class SetupHost : public IRemoteSetupHost {
public:
    explicit SetupHost(FakeSessionHost& sessionHost) : m_sessionHost(sessionHost) {}
    CSessionWnd* Session() override { return session; }
    std::span<BYTE> Image() override { return std::span<BYTE>(m_sessionHost.image.data(), m_sessionHost.image.size()); }
    HINSTANCE Resources() override { return Bundle(); }
    BYTE Opacity() override { return 255; }
    void PostNotice(CWnd* sender, int category, int code) override
    {
        notices.push_back((category << 16) | code);
        senders.push_back(sender);
        if (category == 16 && confirmInit && session)
            QTimer::singleShot(0, [s = session] { s->SendFn_DBInitReq(); });
    }
    CWnd* Owner() override { return nullptr; }
    CSessionWnd* session = nullptr;
    bool confirmInit = false;
    std::vector<int> notices;
    std::vector<CWnd*> senders; // compared, never followed

private:
    FakeSessionHost& m_sessionHost;
};

// The script's view of the running frame.
struct Driver {
    CRemoteSetupDlg* f;

    void Menu(int menu, SetupPageId page)
    {
        f->ShowMenu(menu);
        wintest::Pump(5);
        for (const MenuButtonSpec& b : SetupMenuSpec(menu).buttons)
            if (b.page == page) {
                Click(*f->Menu()->Button(b.id));
                wintest::Pump(10);
                return;
            }
        ADD_FAILURE() << "no menu button";
    }
    // A page of the System menu.
    void Menu(SetupPageId page) { Menu(2, page); }
    template <class T> T* Page() const { return dynamic_cast<T*>(f->CurrentPage()); }
    void Pick(int item)
    {
        ASSERT_NE(f->ListPopup(), nullptr);
        ASSERT_NE(f->ListPopup()->Label(item), nullptr);
        Click(*f->ListPopup()->Label(item));
        wintest::Pump(5);
    }
    // Digits into the number picker that `label` opens.
    void Enter(CSkinStatic& label, const char* digits)
    {
        Click(label);
        ASSERT_NE(f->NumberPopup(), nullptr);
        QLineEdit* line = f->NumberPopup()->m_edit.GetLineEdit();
        line->selectAll();
        for (const char* c = digits; *c; ++c)
            wintest::Key(line, Qt::Key_0 + (*c - '0'), Qt::NoModifier, QString(QChar(*c)));
        f->ClosePopups();
        wintest::Pump(5);
    }
    // Every text the open list offers.
    std::vector<std::string> ListTexts() const
    {
        std::vector<std::string> texts;
        if (CSetupListPopup* p = f->ListPopup())
            for (int i = 0; i < p->Count(); ++i) {
                CString t;
                p->Label(i)->GetWindowText(t);
                texts.push_back(t.GetString());
            }
        return texts;
    }
};

// A session logged in to the test recorder, its setup image fetched, and the
// frame run with a script over it. `D` is the script's driver: Driver or a
// file's own struct derived from it.
template <class D = Driver>
class SessionE2E : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetRemoteSetupModalHook(nullptr);
        Disconnect();
    }
    void Disconnect()
    {
        if (session)
            session->DestroyWindow();
        session.reset();
        if (sim)
            sim->Stop();
        wintest::FlushDeletes();
    }

    // Starts the recorder with `config`, logs in as `user` and fetches the
    // image; AfterLogin waits for whatever else the test needs first.
    void Connect(rzsim::SimConfig config, const std::string& user = "admin", const std::string& password = "")
    {
        config.encodeVideo = false;
        config.fps = 5;
        served = config.setupImage;
        sim = std::make_unique<rzsim::RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&host);
        session->SetConnectTimeout(3000);
        session->SetConnectInfo("127.0.0.1", sim->Port(), user.c_str(), password.c_str(), "test site");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(wintest::WaitFor([&] { return session->IsLoggedIn() == TRUE; }, rztest::kEventWaitMs)) << "no login";
        AfterLogin(config);
        if (HasFatalFailure())
            return;
        Fetch();
    }
    virtual void AfterLogin(const rzsim::SimConfig&) {}

    // Asks for the image again, once the last update has been answered.
    void Fetch()
    {
        ASSERT_TRUE(wintest::WaitFor([&] { return session->IsDbPending() == FALSE; }, rztest::kEventWaitMs));
        served = sim->SetupImage();
        const size_t before = host.Count(WM_OPEN_REMOTE_SETUP);
        ASSERT_TRUE(session->SendFn_DBInfoReq());
        ASSERT_TRUE(wintest::WaitFor([&] { return host.Count(WM_OPEN_REMOTE_SETUP) > before; }, rztest::kEventWaitMs));
    }

    // Runs the frame with `script`, takes the screenshot `shot` if named,
    // presses OK and returns the changes the recorder received.
    Changes Run(std::function<void(D&)> script, const char* shot = nullptr)
    {
        SetupHost setup(host);
        setup.session = session.get();
        const size_t updates = sim->Count(rzsim::code::DB_UPDATE_REQ);
        SetRemoteSetupModalHook([&](CRemoteSetupDlg* f) {
            QTimer::singleShot(0, [&, f] {
                D d{f};
                script(d);
                if (shot)
                    rztest::SaveScreenshot(f->GetWidget(), shot);
                Click(f->m_btnOk);
            });
        });
        EXPECT_EQ(RunRemoteSetup(setup), IDOK);
        const auto update = sim->WaitFor(rzsim::code::DB_UPDATE_REQ, rztest::kEventWaitMs, updates);
        if (!update || update->payload.size() < 4) {
            ADD_FAILURE() << "no update";
            return {};
        }
        const std::vector<uint8_t> received(update->payload.begin() + 4, update->payload.end());
        return rzsim::ChangedBytes(served, received);
    }

    FakeSessionHost host;
    std::unique_ptr<rzsim::RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    std::vector<uint8_t> served;
};

// ---- the whole main window --------------------------------------------------

class NoMixer : public IVolumeMixer {
public:
    int GetVolume() override { return -1; }
    BOOL SetVolume(int) override { return FALSE; }
    BOOL IsMuted() override { return FALSE; }
    BOOL SetMute(BYTE) override { return FALSE; }
};
inline std::unique_ptr<IVolumeMixer> MakeNoMixer() { return std::make_unique<NoMixer>(); }

// The program's windows, with the connect dialog answered by the test.
class TestWindows : public CProgramWindows {
public:
    BOOL RunConnectDialog(CWnd*, ConnectRequest* request) override
    {
        *request = next;
        return TRUE;
    }
    ConnectRequest next;
};

inline void MenuButton(CRemoteSetupDlg* f, int menu, int id)
{
    Click(f->m_btnTop[menu]);
    Click(*f->Menu()->Button(id));
}

// The main window against the test recorder: a private HOME, config folder
// and sysfs, no sound, every notice box answered (its first line kept).
class MainWindowE2E : public ::testing::Test {
protected:
    static constexpr uint16_t kDbUpdateReq = 115;

    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
        m_config.UseAsConfigDir();
        SetSysfsRoot(m_sysfs.path());
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        SetVolumeMixerFactory(&MakeNoMixer);
        SetMainWindows(&m_windows);
    }
    void TearDown() override
    {
        SetRemoteSetupModalHook(nullptr);
        if (m_dlg) {
            m_dlg->DestroyWindow();
            delete m_dlg;
        }
        if (m_sim)
            m_sim->Stop();
        wintest::FlushDeletes();
        SetMainWindows(nullptr);
        SetVolumeMixerFactory(nullptr);
        setenv("HOME", m_savedHome.c_str(), 1);
        SetSysfsRoot("/sys");
    }
    void Start(rzsim::SimConfig c)
    {
        c.encodeVideo = false;
        m_sim = std::make_unique<rzsim::RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        m_windows.next.address = "127.0.0.1";
        m_windows.next.port = m_sim->Port();
        m_windows.next.userId = "admin";
        m_windows.next.description = "test recorder";
        m_dlg = new CMainDlg;
        ASSERT_TRUE(m_dlg->Create(103, nullptr));
        m_dlg->ShowWindow(SW_SHOW);
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
            if (auto* m = dynamic_cast<CMessageDlg*>(box); m && m->m_nLines > 0)
                m_notices.push_back(m->m_szText[0]);
            QTimer::singleShot(0, [box] {
                wintest::WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
        // Live runs once the login and the account's rights are in: RSetup
        // is refused before the rights arrive.
        ASSERT_TRUE(wintest::WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    // The main window and the recorder go; the next Start begins afresh.
    void Stop()
    {
        m_dlg->DestroyWindow();
        delete m_dlg;
        m_dlg = nullptr;
        m_sim->Stop();
        m_sim.reset();
        wintest::FlushDeletes();
    }
    // RSetup, then `act` inside the frame; returns once the frame has ended.
    void RunFrame(std::function<void(CRemoteSetupDlg*)> act)
    {
        m_frames = 0;
        SetRemoteSetupModalHook([this, act](CRemoteSetupDlg* f) {
            ++m_frames;
            m_served = m_sim->SetupImage();
            QTimer::singleShot(0, [f, act] { act(f); });
        });
        ASSERT_TRUE(WaitForNoModalBox()) << "a notice box stays open";
        Click(*m_dlg->Button(IDC_RSETUP));
        ASSERT_TRUE(wintest::WaitFor([&] { return m_frames == 1 && !m_dlg->IsRemoteSetupOpen(); }, rztest::kEventWaitMs))
            << "frames " << m_frames << ", open " << m_dlg->IsRemoteSetupOpen() << ", pending "
            << (m_dlg->Session() ? m_dlg->Session()->IsDbPending() : -1) << ", notices " << m_notices.size()
            << (m_notices.empty() ? std::string() : ", last \"" + m_notices.back() + "\"");
    }
    // After OK: the update came and was answered, and the bytes the recorder
    // stores differ from the served ones exactly where `expect` says (its
    // offsets that already held their value left out).
    void ExpectStoredChanges(const std::map<size_t, uint8_t>& expect)
    {
        ASSERT_TRUE(m_sim->WaitFor(kDbUpdateReq, rztest::kEventWaitMs).has_value());
        ASSERT_TRUE(wintest::WaitFor([&] { return !m_dlg->Session()->IsDbPending(); }, rztest::kEventWaitMs));
        const std::vector<uint8_t> stored = m_sim->SetupImage();
        ASSERT_EQ(stored.size(), m_served.size());
        std::map<size_t, uint8_t> changed;
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i] != m_served[i])
                changed[i] = stored[i];
        std::map<size_t, uint8_t> expected;
        for (auto [at, v] : expect)
            if (m_served[at] != v)
                expected[at] = v;
        EXPECT_FALSE(expected.empty()) << "the served image must differ at the case's bytes";
        EXPECT_EQ(changed, expected);
    }
    // One edit from a fresh main window: `edit` inside the frame, the
    // screenshot `shot`, OK, the stored bytes checked against what `expect`
    // makes of the served ones, and the window and recorder gone again.
    void RunEditCase(rzsim::SimConfig config, const std::string& shot, std::function<void(CRemoteSetupDlg*)> edit,
                     std::function<std::map<size_t, uint8_t>(const std::vector<uint8_t>& served)> expect)
    {
        Start(config);
        if (HasFatalFailure())
            return;
        RunFrame([&](CRemoteSetupDlg* f) {
            edit(f);
            rztest::SaveScreenshot(f->GetWidget(), shot);
            Click(f->m_btnOk);
        });
        if (HasFatalFailure())
            return;
        ExpectStoredChanges(expect(m_served));
        if (HasFatalFailure())
            return;
        Stop();
    }
    std::vector<BYTE> Held() const
    {
        const BYTE* p = m_dlg->SetupDbImage();
        return std::vector<BYTE>(p, p + kSetupDbImageSize);
    }

    rztest::TempDir m_home, m_config, m_sysfs;
    std::string m_savedHome;
    TestWindows m_windows;
    CMainDlg* m_dlg = nullptr;
    std::unique_ptr<rzsim::RecorderSim> m_sim;
    std::vector<uint8_t> m_served;
    std::vector<std::string> m_notices;
    int m_frames = 0;
};

}  // namespace setuptest
