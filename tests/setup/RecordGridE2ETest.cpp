// The grid pages end to end: the main window's RSetup against the test
// recorder in-process, the motion region, record schedule and schedule
// profile pages driven with real clicks and drags, and the image the
// recorder stores compared with the one it served.
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/RemovableMedia.h"
#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"
#include "setup/RecordGridPages.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "setup/SetupPage.h"
#include "setup/SetupPages.h"
#include "tests/setup/SetupE2ESupport.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "ui/MessageDlg.h"

using rzsim::RecorderSim;
using rzsim::SimConfig;
using wintest::Pump;
using wintest::WaitFor;

namespace {

constexpr uint16_t kDbUpdateReq = 115;

class NoMixer : public IVolumeMixer {
public:
    int GetVolume() override { return -1; }
    BOOL SetVolume(int) override { return FALSE; }
    BOOL IsMuted() override { return FALSE; }
    BOOL SetMute(BYTE) override { return FALSE; }
};
std::unique_ptr<IVolumeMixer> MakeNoMixer() { return std::make_unique<NoMixer>(); }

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

void Click(CWnd& w, QPoint at = QPoint(5, 5)) { wintest::Click(w.GetWidget(), at); }

void MenuButton(CRemoteSetupDlg* f, int menu, int id)
{
    Click(f->m_btnTop[menu]);
    Click(*f->Menu()->Button(id));
}

class GridPagesE2E : public ::testing::Test {
protected:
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
    void Start(SimConfig c)
    {
        c.encodeVideo = false;
        m_sim = std::make_unique<RecorderSim>(c);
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
                WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, 2000);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLoggedIn(); }, 20000));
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
        ASSERT_TRUE(setuptest::WaitForNoModalBox()) << "a notice box stays open";
        Click(*m_dlg->Button(IDC_RSETUP));
        ASSERT_TRUE(WaitFor([&] { return m_frames == 1 && !m_dlg->IsRemoteSetupOpen(); }, 30000));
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
    std::unique_ptr<RecorderSim> m_sim;
    std::vector<uint8_t> m_served;
    std::vector<std::string> m_notices;
    int m_frames = 0;
};

struct GridCase {
    const char* name;
    std::function<void(CRemoteSetupDlg*)> edit;
    // The offsets the edit sets and their values (those already holding the
    // value are left out of the comparison).
    std::function<std::map<size_t, uint8_t>(const std::vector<uint8_t>& served)> expect;
};

CMotionRegionPage* Motion(CRemoteSetupDlg* f) { return dynamic_cast<CMotionRegionPage*>(f->CurrentPage()); }
CScheduleProfilePage* Profiles(CRemoteSetupDlg* f)
{
    return dynamic_cast<CScheduleProfilePage*>(f->CurrentPage());
}
void Drag(CWnd& w, QPoint from, QPoint to)
{
    QWidget* q = w.GetWidget();
    wintest::Mouse(q, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// The schedule profile page, reached from the Rec menu's schedule page.
void OpenProfiles(CRemoteSetupDlg* f)
{
    MenuButton(f, 1, 454);
    Click(dynamic_cast<CRecordSchedulePage*>(f->CurrentPage())->m_btnProfiles);
    Pump(10);
}

} // namespace

TEST_F(GridPagesE2E, EachGridEditChangesExactlyItsBytes)
{
    const std::vector<GridCase> cases = {
        {"motion",
         [](CRemoteSetupDlg* f) {
             f->ShowMotionRegionPage();
             CMotionRegionPage* p = Motion(f);
             Click(p->m_grid, QPoint(5, 5));                    // camera 1, row 0, column 0
             Drag(p->m_grid, QPoint(3, 70), QPoint(90, 80));    // row 2, columns 0-2
             Click(p->m_btnCamera[15]);
             Click(p->m_btnCheckAll);
         },
         [](const auto& s) {
             std::map<size_t, uint8_t> m;
             for (size_t at : {768u, 768u + 22, 768u + 23, 768u + 24})
                 m[at] = s[at] == 1 ? 0 : 1;
             for (size_t i = 0; i < 99; ++i)
                 m[768 + 99 * 15 + i] = 1;
             return m;
         }},
        {"profile slot, day and hour",
         [](CRemoteSetupDlg* f) {
             OpenProfiles(f);
             CScheduleProfilePage* p = Profiles(f);
             Click(p->m_radios[4]);
             Click(p->Label(29 + 2));
             Click(*f->ListPopup()->Label(2));
             Click(p->Label(3));                 // Wednesday
             Click(*p, QPoint(30, 399));         // hour 23
         },
         [](const auto&) {
             std::map<size_t, uint8_t> m{{10530, 0}, {10536, 2}};
             for (size_t h = 0; h < 24; ++h)
                 m[2384 + 24 * 3 + h] = 4;
             for (size_t d = 0; d < 7; ++d)
                 m[2384 + 24 * d + 23] = 4;
             return m;
         }},
        {"profile 5 over the week",
         [](CRemoteSetupDlg* f) {
             OpenProfiles(f);
             CScheduleProfilePage* p = Profiles(f);
             Click(p->m_radios[5]);
             Click(p->m_btnFill);
         },
         [](const auto&) {
             std::map<size_t, uint8_t> m;
             for (size_t i = 0; i < 168; ++i)
                 m[2384 + i] = 5;
             return m;
         }},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(SimConfig{});
        if (HasFatalFailure())
            return;
        RunFrame([&c](CRemoteSetupDlg* f) {
            c.edit(f);
            rztest::SaveScreenshot(f->GetWidget(), std::string("grid_pages_e2e_") + c.name);
            Click(f->m_btnOk);
        });
        ASSERT_TRUE(m_sim->WaitFor(kDbUpdateReq, 5000).has_value());
        ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsDbPending(); }, 5000));
        const std::vector<uint8_t> stored = m_sim->SetupImage();
        ASSERT_EQ(stored.size(), m_served.size());
        std::map<size_t, uint8_t> changed;
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i] != m_served[i])
                changed[i] = stored[i];
        std::map<size_t, uint8_t> expected;
        for (auto [at, v] : c.expect(m_served))
            if (m_served[at] != v)
                expected[at] = v;
        EXPECT_FALSE(expected.empty()) << "the served image must differ at the case's bytes";
        EXPECT_EQ(changed, expected);
        m_dlg->DestroyWindow();
        delete m_dlg;
        m_dlg = nullptr;
        m_sim->Stop();
        m_sim.reset();
        wintest::FlushDeletes();
    }
}

TEST_F(GridPagesE2E, OpeningTheGridPagesWithoutEditsSendsBackWhatCame)
{
    Start(SimConfig{});
    RunFrame([](CRemoteSetupDlg* f) {
        f->ShowMotionRegionPage();
        for (int cam = 0; cam < 16; ++cam)
            Click(Motion(f)->m_btnCamera[cam]);
        OpenProfiles(f);
        Click(Profiles(f)->m_btnBack);
        Click(f->m_btnOk);
    });
    ASSERT_TRUE(m_sim->WaitFor(kDbUpdateReq, 5000).has_value());
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->Session()->IsDbPending(); }, 5000));
    EXPECT_EQ(m_sim->SetupImage(), m_served) << "the served image holds no value the opening steps rewrite";
}
