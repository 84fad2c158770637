// The main window under test: a fake speaker mixer, stand-in feature windows
// (the connect dialog answers as the test says) and a fixture that starts
// the window with a temporary home, configuration and sysfs, and the test
// recorder.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "app/AudioChannel.h"
#include "app/ClientLog.h"
#include "app/MainDlg.h"
#include "app/OsVersion.h"
#include "app/ProgramWindows.h"
#include "app/RemovableMedia.h"
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "platform/win/MsgBox.h"
#include "ui/MessageDlg.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"

using rzsim::RecorderSim;
using rzsim::SimConfig;
using wintest::Click;
using wintest::Pump;
using wintest::WaitFor;

namespace {

// The speaker line as the fake mixer keeps it, across mixer objects.
struct MixerState {
    int volume = 12345;
    BYTE muted = 1;
    int sets = 0;
};
MixerState g_mixer;

class FakeMixer : public IVolumeMixer {
public:
    int GetVolume() override { return g_mixer.volume; }
    BOOL SetVolume(int v) override
    {
        g_mixer.volume = v;
        ++g_mixer.sets;
        return TRUE;
    }
    BOOL IsMuted() override { return g_mixer.muted; }
    BOOL SetMute(BYTE m) override
    {
        g_mixer.muted = m;
        return TRUE;
    }
};

std::unique_ptr<IVolumeMixer> MakeFakeMixer()
{
    return std::make_unique<FakeMixer>();
}

// The connect dialog as a user fills it: what the test puts in `next`.
class FakeWindows : public IMainWindows {
public:
    BOOL RunConnectDialog(CWnd*, ConnectRequest* request) override
    {
        ++connectDialogs;
        if (!answer)
            return FALSE;
        *request = next;
        return TRUE;
    }
    // The program's own run of the setup frame: the test's step runs inside
    // it, then OK is pressed.
    BOOL RunRemoteSetup(CWnd* parent, BYTE* setupDb) override
    {
        ++setupFrames;
        SetRemoteSetupModalHook([this](CRemoteSetupDlg* frame) {
            QTimer::singleShot(0, [this, frame] {
                if (whileSetupOpen)
                    whileSetupOpen();
                Click(frame->m_btnOk.GetWidget(), QPoint(5, 5));
            });
        });
        const BOOL ok = CProgramWindows().RunRemoteSetup(parent, setupDb);
        SetRemoteSetupModalHook(nullptr);
        return ok;
    }
    void ShowPlayToolbar(CWnd*, int mode) override { toolbarModes.push_back(mode); }
    void ClosePlayToolbar(CWnd*) override { ++toolbarCloses; }
    ILocalPlayerControl* LocalPlayer() override { return player; }
    void StopLocalPlayback(CWnd*, int flag) override
    {
        stopFlags.push_back(flag);
        player = nullptr;
    }
    void LoadScreenPosition(CWnd*) override { ++screenPosLists; }
    std::vector<int> toolbarModes;
    int toolbarCloses = 0;
    // Read by the decoder threads (the sound mark) while the test sets it.
    std::atomic<ILocalPlayerControl*> player{nullptr};
    std::vector<int> stopFlags;
    int screenPosLists = 0;
    bool answer = false;
    ConnectRequest next;
    int setupFrames = 0;
    std::function<void()> whileSetupOpen;
    int connectDialogs = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No sound output device: the window goes on without sound, and no
        // worker thread of the session touches SDL.
        g_mixer = MixerState{};
        m_programHome = std::make_unique<mainenv::ProgramHome>(&MakeFakeMixer);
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
    void Open()
    {
        m_dlg = new CMainDlg;
        ASSERT_TRUE(m_dlg->Create(103, nullptr));
        m_dlg->ShowWindow(SW_SHOW);
        // Every notice box is answered with its first button once it shows.
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
            if (auto* m = dynamic_cast<CMessageDlg*>(box); m && m->m_nLines > 0)
                m_notices.push_back(m->m_szText[0]);
            else
                m_notices.push_back("");
            QTimer::singleShot(0, [box] {
                // Shown, or already ended by the program (a connection that
                // ends closes its notices).
                WaitFor([box] {
                    return !box->GetSafeHwnd() || box->GetWidget()->isVisible() ||
                           QApplication::activeModalWidget() != box->GetWidget();
                }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDOK);
            });
        };
    }
    void StartRecorder(int channels = 16, const std::function<void(SimConfig&)>& adjust = {})
    {
        SimConfig c;
        c.channels = channels;
        c.fps = 10;
        if (adjust)
            adjust(c);
        m_sim = std::make_unique<RecorderSim>(c);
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
    // A message of no command behind everything the session sent so far
    // (the recorder only notes it): once the recorder has read it, it has
    // read all before it.
    void RoundTrip()
    {
        constexpr UINT kNoCommand = 500;
        const size_t before = m_sim->Count(kNoCommand);
        ASSERT_TRUE(m_dlg->Session() && m_dlg->Session()->SendMessage(kNoCommand, nullptr, 0));
        ASSERT_TRUE(m_sim->WaitFor(kNoCommand, rztest::kEventWaitMs, before));
    }
    void ClickButton(UINT id)
    {
        CSkinButton* b = m_dlg->Button(id);
        ASSERT_NE(b, nullptr);
        Click(b->GetWidget(), QPoint(5, 5));
        Pump(20);
    }
    std::vector<LogRecord> LogRecords() const
    {
        std::vector<LogRecord> records;
        ReadClientLogFile((m_programHome->Root() + "/Log/rz7300m.log").c_str(), &records);
        return records;
    }

    std::unique_ptr<mainenv::ProgramHome> m_programHome;
    FakeWindows m_windows;
    CMainDlg* m_dlg = nullptr;
    std::unique_ptr<RecorderSim> m_sim;
    std::vector<std::string> m_notices;
};

} // namespace
