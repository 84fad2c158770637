// What the main window reaches through narrow interfaces: the speaker mixer
// and the windows that other parts of the client build (the connect dialog,
// the feature windows). Each has a stand-in that does nothing, so the main
// window runs, and its checks can be tested, before those windows exist.
#pragma once

#include <memory>

#include "platform/sound/Mixer.h"
#include "platform/sys/WinTypes.h"
#include "session/ConnectDlgState.h"

class CWnd;
class CSessionWnd;

// The speaker line: volume 0..65535 and mute. Without a mixer every call
// fails quietly (GetVolume -1).
using IVolumeMixer = IMixer;

class CNoVolumeMixer : public IVolumeMixer {
public:
    int GetVolume() override { return -1; }
    BOOL SetVolume(int) override { return FALSE; }
    BOOL IsMuted() override { return FALSE; }
    BOOL SetMute(BYTE) override { return FALSE; }
};

// The windows of the main window's commands. Each Run... call is modal and
// returns when its window closes; the default opens nothing.
class IMainWindows {
public:
    virtual ~IMainWindows() = default;
    // The connect dialog: TRUE with *request filled on OK.
    virtual BOOL RunConnectDialog(CWnd* parent, ConnectRequest* request)
    {
        (void)parent;
        (void)request;
        return FALSE;
    }
    virtual void RunRemoteSearch(CWnd* parent, CSessionWnd* session, int preset, DWORD from, DWORD to)
    {
        (void)parent, (void)session, (void)preset, (void)from, (void)to;
    }
    // TRUE: OK (the edited image is to be sent back).
    virtual BOOL RunRemoteSetup(CWnd* parent, BYTE* setupDb)
    {
        (void)parent, (void)setupDb;
        return FALSE;
    }
    virtual void RunLocalSearch(CWnd* parent) { (void)parent; }
    // Snapshots, image viewer, screen positions, microphone, PTZ panels,
    // full screen: the main window has checked what it checks; these carry
    // the command out.
    virtual void SaveSnapshots(CWnd* parent) { (void)parent; }
    virtual void LoadImage(CWnd* parent) { (void)parent; }
    virtual void SaveScreenPosition(CWnd* parent) { (void)parent; }
    virtual void LoadScreenPosition(CWnd* parent) { (void)parent; }
    // Live view has started: the newest saved screen position comes back.
    virtual void LoadNewestScreenPosition(CWnd* parent) { (void)parent; }
    virtual void TogglePtzPanel(CWnd* parent, CSessionWnd* session, int mode) { (void)parent, (void)session, (void)mode; }
    virtual void ToggleMike(CWnd* parent, CSessionWnd* session) { (void)parent, (void)session; }
};

// What the program installs before the main window starts (tests install
// fakes). Null restores the stand-ins.
void SetVolumeMixerFactory(std::unique_ptr<IVolumeMixer> (*factory)());
std::unique_ptr<IVolumeMixer> CreateVolumeMixer();
void SetMainWindows(IMainWindows* windows);
IMainWindows& MainWindows();

