// What the program installs behind the main window's narrow interfaces
// before it starts: the real connect dialog and the PC's speaker mixer.
// Tests install stand-ins instead, so that no modal window or sound card
// is needed to drive the main window.
#pragma once

#include <memory>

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
    // The local search window over the main window.
    void RunLocalSearch(CWnd* parent) override;
};

// The default sound card's mixer; with none, a mixer whose every call fails
// quietly.
std::unique_ptr<IVolumeMixer> MakeSpeakerMixer();
