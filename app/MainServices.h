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

// The local player as the main window's play buttons, position slider and
// layout changes drive it (local playback implements it; none by default).
// Calls come on the UI thread, except that the session's threads may ask
// through IMainWindows::LocalPlayer whether one exists.
class ILocalPlayerControl {
public:
    virtual ~ILocalPlayerControl() = default;
    // The play mode (2, 3, 10, 11 playing, 4 paused, ...).
    virtual int PlayMode() = 0;
    // The play buttons' codes: 1 step backward, 2 reverse/slower, 3
    // forward/faster, 4 pause, 7 step forward, 8 normal play.
    virtual void PlayControl(int code) = 0;
    // The direction of the last play command (7 forward, else backward).
    virtual int LastDirection() = 0;
    // Position slider: 1 drag begun, 2 moving, 3 released.
    virtual void SetSliderState(int state) = 0;
    // Released at the slider's `position`: the player seeks to its time base
    // plus position.
    virtual void SeekToSlider(int position) = 0;
    virtual BOOL IsAudioRunning() = 0;
    virtual void StopAudio() = 0;
    // The shown channels changed: the player restarts its channels.
    virtual void SetChannelChange() = 0;
    // The audio channels of the active play-list entry (0: none active).
    virtual DWORD AudioMask() = 0;
    // Any thread: the speed the speed mark shows (0 paused).
    virtual int SpeedStep() { return 0; }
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
    virtual void RunRemoteSearch(CWnd* parent, int preset, DWORD from, DWORD to)
    {
        (void)parent, (void)preset, (void)from, (void)to;
    }
    // The remote setup frame over the held image and what follows it: the
    // update sent on OK while logged in, the request no longer pending
    // otherwise, the image wiped either way. TRUE: OK.
    virtual BOOL RunRemoteSetup(CWnd* parent, BYTE* setupDb)
    {
        (void)parent, (void)setupDb;
        return FALSE;
    }
    virtual void RunLocalSearch(CWnd* parent) { (void)parent; }
    // The local search window opened on its bookmark page (the playback
    // sub-toolbar's local search button).
    virtual void RunLocalBookmarks(CWnd* parent) { (void)parent; }
    // Image viewer and screen positions: the main window has checked what
    // it checks; these carry the command out.
    virtual void LoadImage(CWnd* parent) { (void)parent; }
    virtual void SaveScreenPosition(CWnd* parent) { (void)parent; }
    virtual void LoadScreenPosition(CWnd* parent) { (void)parent; }
    // Live view has started: the newest saved screen position comes back.
    virtual void LoadNewestScreenPosition(CWnd* parent) { (void)parent; }
    // The playback sub-toolbar: made (again) for remote (mode 0) or local
    // (1) play, and closed. Both are no-ops while there is none.
    virtual void ShowPlayToolbar(CWnd* parent, int mode) { (void)parent, (void)mode; }
    virtual void ClosePlayToolbar(CWnd* parent) { (void)parent; }
    // The main window has been moved: the toolbar goes back to
    // PlayToolbarOrigin (app/MainSkin.h) of its client area.
    virtual void PlacePlayToolbar(CWnd* parent) { (void)parent; }
    // Local play: the bar's slow buttons follow the player (`on` 1011 or
    // 1012 is set, the other cleared; 0 clears both), and after a jump the
    // bar re-checks its event buttons.
    virtual void SetPlayToolbarButtons(CWnd* parent, int on) { (void)parent, (void)on; }
    virtual void RecheckPlayToolbar(CWnd* parent) { (void)parent; }
    // The open local player, or null. Stopping it (flag as the local search
    // pages pass it) ends local playback and frees its file list.
    virtual ILocalPlayerControl* LocalPlayer() { return nullptr; }
    // UI thread: a player object exists, also one whose reader has ended.
    virtual bool LocalPlayerExists() { return LocalPlayer() != nullptr; }
    virtual void StopLocalPlayback(CWnd* parent, int flag) { (void)parent, (void)flag; }
    // The video window is about to go: whatever a stopped player still has
    // on its way to it is dropped.
    virtual void DropLocalPlayback(CWnd* parent) { (void)parent; }
};

// What the program installs before the main window starts (tests install
// fakes). Null restores the stand-ins.
void SetVolumeMixerFactory(std::unique_ptr<IVolumeMixer> (*factory)());
std::unique_ptr<IVolumeMixer> CreateVolumeMixer();
void SetMainWindows(IMainWindows* windows);
IMainWindows& MainWindows();

