// A stand-in for the main window around a video window: it does what the
// main window's split, channel and full-screen commands do to the video
// window, and records what the video window asks of the main window and
// the session.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/SnapshotThread.h"
#include "media/VideoWnd.h"

namespace mediatest {

class StandInOwner : public IVideoOwner {
public:
    VideoSessionState SessionState() override
    {
        if (inner)
            return inner->SessionState();
        std::lock_guard<std::mutex> lk(m_mutex);
        return state;
    }
    std::string CameraName(int channel) override { return inner ? inner->CameraName(channel) : std::string(); }
    bool SelectSplitMode(int code) override
    {
        splits.push_back(code);
        wnd->SetSplitMode(code);
        wnd->SetLayoutSel(code);
        return true;
    }
    bool SelectChannel(int channel) override
    {
        selected.push_back(channel);
        return wnd->ShowSingleChannel(channel) != FALSE;
    }
    void MarkSplitButtons(int code) override { markedSplit = code; }
    bool PtzPanelOpen() override { return ptzPanel; }
    bool DomeMenuOpen() override { return domeMenu; }
    void SelectPtzChannel(int channel) override { ptzRequests.push_back(channel); }
    void SendLiveRequest(WORD mask) override { liveRequests.push_back(mask); }
    void RefreshPlayChannels() override { ++playRefreshes; }
    void FullScreenLeft() override { ++fullScreenLeft; }
    SnapshotSettings GetSnapshotSettings() override { return snapshot; }
    std::string AskSnapshotName() override
    {
        ++nameAsked;
        return snapshotName;
    }
    bool StoreSnapshot(int channel, std::unique_ptr<CSnapshotThread>& writer) override
    {
        writers.push_back({channel, std::move(writer)});
        return true;
    }
    void SetState(const VideoSessionState& s)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        state = s;
    }

    CVideoWnd* wnd = nullptr;
    IVideoOwner* inner = nullptr;  // session state from a live stream, when set
    bool ptzPanel = false, domeMenu = false;
    std::vector<int> splits, selected, ptzRequests;
    std::vector<WORD> liveRequests;
    int playRefreshes = 0, fullScreenLeft = 0, markedSplit = -1, nameAsked = 0;
    SnapshotSettings snapshot;
    std::string snapshotName;
    std::vector<std::pair<int, std::unique_ptr<CSnapshotThread>>> writers;

private:
    std::mutex m_mutex;
    VideoSessionState state;
};

}  // namespace mediatest
