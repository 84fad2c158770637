// A real main window for the tests of the windows it opens: HOME and the
// settings in fresh folders, no sound device, a fake speaker mixer and the
// program's own windows behind IMainWindows, except that the connect
// dialog answers with the test recorder.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "app/LocalGlobalPage.h"
#include "app/LocalSetupDlg.h"
#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/RemovableMedia.h"
#include "platform/sys/ByteOrder.h"
#include "platform/win/MsgBox.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/TempDir.h"
#include "ui/MessageDlg.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace mainenv {

class QuietMixer : public IVolumeMixer {
public:
    int GetVolume() override { return 20000; }
    BOOL SetVolume(int) override { return TRUE; }
    BOOL IsMuted() override { return FALSE; }
    BOOL SetMute(BYTE) override { return TRUE; }
};

inline std::unique_ptr<IVolumeMixer> MakeQuietMixer() { return std::make_unique<QuietMixer>(); }

// The program's windows, with the connect dialog answered by the test
// (or, once, the program's own dialog).
class TestProgramWindows : public CProgramWindows {
public:
    BOOL RunConnectDialog(CWnd* parent, ConnectRequest* request) override
    {
        if (realDialogOnce) {
            realDialogOnce = false;
            return CProgramWindows::RunConnectDialog(parent, request);
        }
        if (!answer)
            return FALSE;
        *request = next;
        return TRUE;
    }
    // When set, the remote search window is this stand-in, run in its place.
    void RunRemoteSearch(CWnd* parent, int preset, DWORD from, DWORD to) override
    {
        if (remoteSearch)
            remoteSearch();
        else
            CProgramWindows::RunRemoteSearch(parent, preset, from, to);
    }
    bool realDialogOnce = false;
    bool answer = false;
    ConnectRequest next;
    std::function<void()> remoteSearch;
};

// For as long as it lives: HOME, the settings and sysfs in fresh folders,
// no sound device and a quiet speaker mixer; put back afterwards.
class ProgramHome {
public:
    // `mixer` makes the speaker mixer the program sees (a quiet one unless a
    // test keeps its own).
    explicit ProgramHome(std::unique_ptr<IVolumeMixer> (*mixer)() = &MakeQuietMixer)
    {
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
        m_config.UseAsConfigDir();
        SetSysfsRoot(m_sysfs.path());
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_savedDriver = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        SetVolumeMixerFactory(mixer);
    }
    ~ProgramHome()
    {
        SetVolumeMixerFactory(nullptr);
        setenv("HOME", m_savedHome.c_str(), 1);
        if (m_savedDriver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", m_savedDriver.c_str(), 1);
        SetSysfsRoot("/sys");
    }
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;
    const std::string& Path() const { return m_home.path(); }
    // The storage location (Location) of the program.
    std::string Root() const { return m_home.path() + "/RZ7300M"; }

private:
    rztest::TempDir m_home, m_config, m_sysfs;
    std::string m_savedHome, m_savedDriver;
};

class MainWindowEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_programHome = std::make_unique<ProgramHome>();
        SetMainWindows(&m_windows);
    }
    void TearDown() override
    {
        if (m_dlg) {
            m_dlg->DestroyWindow();
            delete m_dlg;
        }
        if (m_sim)
            m_sim->Stop();
        SetMainWindows(nullptr);
        m_programHome.reset();
        SetMessageBoxHook(nullptr);
    }
    // The storage location (Location) of the window.
    std::string Root() const { return m_programHome->Root(); }
    // The files in Download, its folders left out.
    std::vector<std::string> DownloadFiles() const
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root() + "/Download", ec))
            if (e.is_regular_file())
                files.push_back(e.path().filename().string());
        return files;
    }
    // The window (a test's own subclass when given; the test gives it up).
    void Open(CMainDlg* dlg = nullptr)
    {
        m_dlg = dlg ? dlg : new CMainDlg;
        ASSERT_TRUE(m_dlg->Create(103, nullptr));
        m_dlg->ShowWindow(SW_SHOW);
    }
    // The recorder, and the connect dialog's answer pointing at it;
    // `adjust` changes the recorder's configuration before it starts.
    // The test recorder's remote play follows its calendar, which has gaps by
    // the time of day: a test that plays "ten minutes ago" gives the recorder
    // a recording there, so that it finds pictures at any hour.
    static void RecordTenMinutesAgo(rzsim::SimConfig& c)
    {
        c.playRecordStart = static_cast<uint32_t>(std::time(nullptr)) - 600;
    }
    void StartRecorder(int channels, const std::function<void(rzsim::SimConfig&)>& adjust = {})
    {
        rzsim::SimConfig c;
        c.channels = channels;
        c.fps = 10;
        if (adjust)
            adjust(c);
        m_sim = std::make_unique<rzsim::RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        m_windows.answer = true;
        m_windows.next.address = "127.0.0.1";
        m_windows.next.port = m_sim->Port();
        m_windows.next.userId = "admin";
        m_windows.next.password = "";
        m_windows.next.description = "test recorder";
    }
    // The masks of every LIVE_REQ the recorder has received.
    std::vector<DWORD> LiveMasks() const
    {
        std::vector<DWORD> masks;
        for (const rzsim::SimMessage& m : m_sim->Messages())
            if (DWORD mask = 0; m.code == 16 && ReadBE32(m.payload.data(), m.payload.size(), 0, &mask))
                masks.push_back(mask);
        return masks;
    }
    // Arms `hook`, a window's call just before it runs modally, so that
    // `drive` runs inside that window's loop once it shows; the window is
    // closed after it unless `drive` closed it. `open` starts the window and
    // returns when its loop has ended. Returns whether `drive` ran.
    template <class Dlg>
    static bool DriveModal(std::function<void(Dlg&)>& hook, const std::function<void(Dlg&)>& drive,
                           const std::function<void()>& open)
    {
        bool ran = false;
        hook = [&](Dlg& dlg) {
            QTimer::singleShot(0, [&] {
                wintest::WaitFor([&] { return dlg.GetWidget() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                wintest::Pump(20);
                drive(dlg);
                ran = true;
                if (dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible())
                    dlg.PostMessage(WM_CLOSE);
            });
        };
        open();
        hook = nullptr;
        return ran;
    }
    // Every notice box is noted in m_notices (its first line) and answered
    // OK, so that none blocks the test.
    void NoteAndAnswerNotices()
    {
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
            auto* m = dynamic_cast<CMessageDlg*>(box);
            m_notices.push_back(m && m->m_nLines > 0 ? m->m_szText[0] : "");
            QTimer::singleShot(0, [box] {
                wintest::WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
    }
    void ClickButton(UINT id)
    {
        CSkinButton* b = m_dlg->Button(id);
        ASSERT_NE(b, nullptr);
        wintest::Click(b->GetWidget(), QPoint(5, 5));
        wintest::Pump(20);
    }
    // LSetup's drawing method chosen (0 DirectDraw, 1 DrawDib) and OK pressed.
    void ChooseDrawMode(int mode)
    {
        SetLocalSetupModalHook([mode](CWnd* dlg) {
            QTimer::singleShot(0, [dlg, mode] {
                wintest::WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                auto* frame = static_cast<CLocalSetupDlg*>(dlg);
                wintest::Click(frame->m_pGlobalPage->ValueLabel(0)->GetWidget(), QPoint(3, 3));
                wintest::Click(frame->m_pPickList->m_rows[mode].GetWidget(), QPoint(3, 3));
                wintest::Click(frame->m_btnOk.GetWidget(), QPoint(3, 3));
            });
        });
        ClickButton(IDC_LSETUP);
        SetLocalSetupModalHook(nullptr);
    }
    // Presses LSearch (or the sub-toolbar's search button, any other id);
    // `drive` runs inside the window's modal loop. Returns when the window
    // has closed; a drive that did not play leaves it open, and it is closed.
    void LocalSearch(std::function<void(localsearch::CLocalSearchDlg&)> drive, UINT button = IDC_LSEARCH)
    {
        EXPECT_TRUE(DriveModal(m_windows.m_localSearchHook, drive, [&] {
            if (button == IDC_LSEARCH)
                ClickButton(IDC_LSEARCH);
            else
                m_dlg->SendMessage(WM_PLAY_TOOLBAR_SEARCH, 0, 0);
        }));
        wintest::Pump(30);
    }

    std::unique_ptr<ProgramHome> m_programHome;
    std::vector<std::string> m_notices;  // NoteAndAnswerNotices
    TestProgramWindows m_windows;
    CMainDlg* m_dlg = nullptr;
    std::unique_ptr<rzsim::RecorderSim> m_sim;
};

} // namespace mainenv
