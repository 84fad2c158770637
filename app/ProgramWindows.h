// What the program installs behind the main window's narrow interfaces
// before it starts: the real connect dialog and the PC's speaker mixer.
// Tests install stand-ins instead, so that no modal window or sound card
// is needed to drive the main window.
#pragma once

#include <functional>
#include <memory>

#include "app/LocalPlayJoin.h"
#include "app/MainServices.h"
#include "app/PlayToolbarJoin.h"

class CRemoteSearchDlg;
namespace localplay {
class CLocalPlayer;
class CLocalPlayList;
}

class CProgramWindows : public IMainWindows {
public:
    BOOL RunConnectDialog(CWnd* parent, ConnectRequest* request) override;
    void RunRemoteSearch(CWnd* parent, int preset, DWORD from, DWORD to) override;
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
    bool LocalPlayerExists() override { return m_localPlay.CurrentPlayer() != nullptr; }
    void StopLocalPlayback(CWnd* parent, int flag) override;
    void DropLocalPlayback(CWnd* parent) override;

    // UI thread: the local player (also one whose reader has ended) and the
    // video window's play list; null when none.
    localplay::CLocalPlayer* CurrentLocalPlayer() { return m_localPlay.CurrentPlayer(); }
    localplay::CLocalPlayList* LocalPlayList() { return m_localPlay.PlayList(); }

    // Called with the local and the remote search window just before it
    // runs modally (tests drive it from there).
    std::function<void(localsearch::CLocalSearchDlg&)> m_localSearchHook;
    std::function<void(CRemoteSearchDlg&)> m_remoteSearchHook;

    // The playback sub-toolbar (one at a time; a replaced or closed bar is
    // hidden at once and deleted once none of its handlers runs).
    void ShowPlayToolbar(CWnd* parent, int mode) override;
    void ClosePlayToolbar(CWnd* parent) override;
    void PlacePlayToolbar(CWnd* parent) override;
    void RecheckPlayToolbar(CWnd* parent) override;
    void SetPlayToolbarButtons(CWnd* parent, int on) override;
    // The shown bar, null when none.
    localplay::CPlaybackToolbarDlg* PlayToolbar() const { return m_playToolbar.Bar(); }
    // Bars hidden and waiting for their handlers to return.
    size_t RetiredPlayToolbars() const { return m_playToolbar.RetiredCount(); }

private:
    void RunLocalSearchWindow(CWnd* parent, bool bookmarkMode);

    CLocalPlayJoin m_localPlay;
    CPlayToolbarJoin m_playToolbar{PlayToolbarPlayback{[this] { return CurrentLocalPlayer(); },
                                                       [this] { return LocalPlayList(); }}};
};

// The default sound card's mixer; with none, a mixer whose every call fails
// quietly.
std::unique_ptr<IVolumeMixer> MakeSpeakerMixer();
