// The video window's owner while a connection exists: what the window asks of
// the session (tile decisions, titles) goes to the connection's live stream;
// what it asks of the main window (split and channel commands, the PTZ
// panels, snapshots, full screen) goes to the main window.
#pragma once

#include "media/VideoWnd.h"

class CMainDlg;
class CLiveStream;

class CMainVideoOwner : public IVideoOwner {
public:
    // `live` may be null (no connection): the session's questions then get
    // the "no session" answers.
    CMainVideoOwner(CMainDlg* main, CLiveStream* live) : m_main(main), m_live(live) {}

    // Any thread.
    VideoSessionState SessionState() override;
    std::string CameraName(int channel) override;
    bool HasSoundOutput() override;
    int LocalPlaySpeed() override;
    void SelectPtzChannel(int channel) override;

    // UI thread.
    HINSTANCE Resources() override;
    bool SelectSplitMode(int code) override;
    bool SelectChannel(int channel) override;
    void MarkSplitButtons(int code) override;
    bool PtzPanelOpen() override;
    bool DomeMenuOpen() override;
    bool LocalPlayPaused() override;
    void SendLiveRequest(WORD visibleMask) override;
    void RefreshPlayChannels() override;
    void VisibleMaskChanged(WORD visibleMask) override;
    void FullScreenLeft() override;
    bool MainWindowCentre(CPoint* centre) override;
    SnapshotSettings GetSnapshotSettings() override;
    std::string AskSnapshotName() override;
    bool StoreSnapshot(int channel, std::unique_ptr<CSnapshotThread>& writer) override;

private:
    CMainDlg* m_main;
    CLiveStream* m_live;
};
