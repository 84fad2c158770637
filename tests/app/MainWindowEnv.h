// A real main window for the tests of the windows it opens: HOME and the
// settings in fresh folders, no sound device, a fake speaker mixer and the
// program's own windows behind IMainWindows, except that the connect
// dialog answers with the test recorder.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/RemovableMedia.h"
#include "platform/sys/ByteOrder.h"
#include "platform/win/MsgBox.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/TempDir.h"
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

// The program's windows, with the connect dialog answered by the test.
class TestProgramWindows : public CProgramWindows {
public:
    BOOL RunConnectDialog(CWnd*, ConnectRequest* request) override
    {
        if (!answer)
            return FALSE;
        *request = next;
        return TRUE;
    }
    bool answer = false;
    ConnectRequest next;
};

class MainWindowEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
        m_config.UseAsConfigDir();
        SetSysfsRoot(m_sysfs.path());
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_savedDriver = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        SetVolumeMixerFactory(&MakeQuietMixer);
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
        SetVolumeMixerFactory(nullptr);
        setenv("HOME", m_savedHome.c_str(), 1);
        if (m_savedDriver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", m_savedDriver.c_str(), 1);
        SetSysfsRoot("/sys");
        SetMessageBoxHook(nullptr);
    }
    // The storage location (Location) of the window.
    std::string Root() const { return m_home.path() + "/RZ7300M"; }
    // The window (a test's own subclass when given; the test gives it up).
    void Open(CMainDlg* dlg = nullptr)
    {
        m_dlg = dlg ? dlg : new CMainDlg;
        ASSERT_TRUE(m_dlg->Create(103, nullptr));
        m_dlg->ShowWindow(SW_SHOW);
    }
    // The recorder, and the connect dialog's answer pointing at it;
    // `adjust` changes the recorder's configuration before it starts.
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
    void ClickButton(UINT id)
    {
        CSkinButton* b = m_dlg->Button(id);
        ASSERT_NE(b, nullptr);
        wintest::Click(b->GetWidget(), QPoint(5, 5));
        wintest::Pump(20);
    }

    rztest::TempDir m_home, m_config, m_sysfs;
    std::string m_savedHome, m_savedDriver;
    TestProgramWindows m_windows;
    CMainDlg* m_dlg = nullptr;
    std::unique_ptr<rzsim::RecorderSim> m_sim;
};

} // namespace mainenv
