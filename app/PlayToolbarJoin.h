// The playback sub-toolbar over the main window: what the bar reaches of the
// main window (its session, clocks, video window, play list and player,
// folders and notices), and the one bar the main window shows at a time.
//
// A bar may be replaced or closed while one of its own handlers is still on
// the stack: the A-B button runs the remote search window modally, and a
// play started there shows a new bar. So a bar that goes is hidden at once
// and deleted only once none of its handlers runs any more.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "localplay/PlayToolbar.h"

class CMainDlg;

namespace localplay {
class CLocalPlayer;
class CLocalPlayList;
}

// Where the bar finds the local player and its play list (null: none).
// UI thread.
struct PlayToolbarPlayback {
    std::function<localplay::CLocalPlayer*()> player;
    std::function<localplay::CLocalPlayList*()> list;
};

// IPlayToolbarHost over the main window. UI thread.
class CMainPlayToolbarHost : public localplay::IPlayToolbarHost {
public:
    CMainPlayToolbarHost(CMainDlg* main, const PlayToolbarPlayback* playback) : m_main(main), m_playback(playback) {}
    localplay::CLocalPlayer* LocalPlayer() override;
    localplay::CLocalPlayList* PlayList() override;
    WORD VisibleChannelMask() override;
    BOOL EventPlayFlag() override;
    int PlayTableEventKind() override;
    int LocalEventKind() override;
    CSessionWnd* Session() override;
    DWORD MainClockTime() override;
    void OpenRemoteSearch(DWORD from, DWORD to) override;
    void RequestLocalSearch() override;
    HINSTANCE Resources() override;
    BOOL RunningFromRemovable() override;
    CRect MainClientOnScreen() override;
    BOOL VideoAreaOnScreen(CRect* area) override;
    std::string BookmarkFile() override;
    BOOL LogFolderUsable() override;
    void PostNotice(LPARAM lParam) override;

private:
    CMainDlg* m_main;
    const PlayToolbarPlayback* m_playback;
};

// The bar as the main window keeps it: counts its handlers on the stack so
// that it is never deleted under one of them.
class CJoinedPlayToolbar : public localplay::CPlaybackToolbarDlg {
public:
    using CPlaybackToolbarDlg::CPlaybackToolbarDlg;
    bool InHandler() const { return m_nDepth > 0; }
    // Called when the outermost handler returns (the bar may be retired by
    // then).
    std::function<void()> m_onIdle;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_nDepth = 0;
};

class CPlayToolbarJoin {
public:
    explicit CPlayToolbarJoin(PlayToolbarPlayback playback);
    // Every bar goes now, retired ones included (the program ends).
    ~CPlayToolbarJoin();
    CPlayToolbarJoin(const CPlayToolbarJoin&) = delete;
    CPlayToolbarJoin& operator=(const CPlayToolbarJoin&) = delete;

    // WM_SHOW_PLAY_TOOLBAR: the old bar goes and a new one is made for
    // `mode` (0 remote play, 1 local play) with the playback toolbar's
    // opacity, centred at the bottom of the main window.
    void Show(CMainDlg* main, int mode);
    // WM_CLOSE_PLAY_TOOLBAR and the ends of playback.
    void Close();
    // After a move of the main window: back to the bottom centre.
    void Place(CMainDlg* main);
    // After a jump of the local player: the event buttons follow.
    void Recheck();

    // The shown bar, null when none.
    localplay::CPlaybackToolbarDlg* Bar() const;
    // Bars hidden and waiting for their handlers to return.
    size_t RetiredCount() const { return m_retired.size(); }

private:
    struct Entry {
        std::unique_ptr<CMainPlayToolbarHost> host;
        std::unique_ptr<CJoinedPlayToolbar> bar;
        ~Entry();
    };
    void Retire();
    void SweepLater();
    void Sweep();

    PlayToolbarPlayback m_playback;
    std::unique_ptr<Entry> m_current;
    std::vector<std::unique_ptr<Entry>> m_retired;
    // Context of the queued sweeps: they die with this object.
    std::unique_ptr<QObject> m_context;
    bool m_bSweepQueued = false;
};
