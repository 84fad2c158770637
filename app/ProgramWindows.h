// What the program installs behind the main window's narrow interfaces
// before it starts: the real connect dialog and the PC's speaker mixer.
// Tests install stand-ins instead, so that no modal window or sound card
// is needed to drive the main window.
#pragma once

#include <functional>
#include <memory>

#include "app/LocalPlayJoin.h"
#include "app/MainServices.h"

class CProgramWindows : public IMainWindows {
public:
    BOOL RunConnectDialog(CWnd* parent, ConnectRequest* request) override;
    void RunRemoteSearch(CWnd* parent, CSessionWnd* session, int preset, DWORD from, DWORD to) override;
    // The remote setup frame over the main window's image; TRUE on OK. Without
    // OK the image is wiped before this returns.
    BOOL RunRemoteSetup(CWnd* parent, BYTE* setupDb) override;
    void LoadImage(CWnd* parent) override;
    void SaveScreenPosition(CWnd* parent) override;
    void LoadScreenPosition(CWnd* parent) override;
    void LoadNewestScreenPosition(CWnd* parent) override;
    // The local search window over the main window, and the same window on
    // its bookmark page.
    void RunLocalSearch(CWnd* parent) override;
    void RunLocalBookmarks(CWnd* parent) override;
    // Local playback in the main window's video window.
    ILocalPlayerControl* LocalPlayer() override { return m_localPlay.Control(); }
    void StopLocalPlayback(CWnd* parent, int flag) override;
    void DropLocalPlayback(CWnd* parent) override;

    // UI thread: the local player (also one whose reader has ended) and the
    // video window's play list; null when none.
    localplay::CLocalPlayer* CurrentLocalPlayer() { return m_localPlay.CurrentPlayer(); }
    localplay::CLocalPlayList* LocalPlayList() { return m_localPlay.PlayList(); }

    // Called with the local search window just before it runs modally
    // (tests drive it from there).
    std::function<void(localsearch::CLocalSearchDlg&)> m_localSearchHook;

private:
    void RunLocalSearchWindow(CWnd* parent, bool bookmarkMode);

    CLocalPlayJoin m_localPlay;
};

// The default sound card's mixer; with none, a mixer whose every call fails
// quietly.
std::unique_ptr<IVolumeMixer> MakeSpeakerMixer();
