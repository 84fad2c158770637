// Local playback inside the main window: the one play list of the video
// window, the one local player over it, the player's host and decoder owner
// over the main window, and what the play buttons, the slider and the local
// search window reach of them.
//
// The main window's code stays on the UI thread; the session's threads only
// ask whether a player is open (Control), and the player's own threads reach
// the main window through the player view, which posts what changes a
// widget.
#pragma once

#include <memory>
#include <mutex>

#include "app/MainServices.h"
#include "localplay/LocalPlayList.h"
#include "localsearch/LocalSearchDlg.h"

class CMainDlg;

namespace localplay {
class CLocalPlayer;
class CLocalPlayerView;
}

class CLocalPlayJoin {
public:
    CLocalPlayJoin();
    ~CLocalPlayJoin();
    CLocalPlayJoin(const CLocalPlayJoin&) = delete;
    CLocalPlayJoin& operator=(const CLocalPlayJoin&) = delete;

    // UI thread. Stops a player that exists (its list freed), builds the
    // list from a copy of the request and starts a new player over the main
    // window's video window; with nothing at the request's time the main
    // window gets the nothing-to-play notice and no player is made.
    // `noticeSender`: the window its notice (nothing to play) comes from;
    // null for the main window itself.
    void Start(CMainDlg* main, localplay::LocalPlayRequest request, CWnd* noticeSender = nullptr);
    // UI thread. Stops the player, its threads and decoders, and frees the
    // play list; the sub-toolbar stays when keepToolbar is nonzero. Nothing
    // happens without a player.
    void Stop(int keepToolbar);
    // UI thread: the main window is going. The player stops, and what its
    // view has still posted to the main window is dropped.
    void Shutdown();

    // UI thread: the player, also one whose reader has ended; null when none.
    localplay::CLocalPlayer* CurrentPlayer() const { return m_player.get(); }
    // UI thread: the player while its reader runs, else null.
    localplay::CLocalPlayer* RunningPlayer() const;
    localplay::CLocalPlayList* PlayList() { return &m_list; }
    // Any thread: the control of a running player, else null.
    ILocalPlayerControl* Control();

private:
    class PlayerControl;
    class DecoderOwner;
    class MainControls;

    // The view of a stopped player lives on until what it has posted ran.
    void RetireView();

    CMainDlg* m_main = nullptr;
    localplay::CLocalPlayList m_list;
    // Guards the player slot against the session's threads' questions.
    mutable std::mutex m_slotLock;
    std::unique_ptr<localplay::CLocalPlayer> m_player;
    std::unique_ptr<MainControls> m_controls;
    std::shared_ptr<localplay::CLocalPlayerView> m_view;
    std::shared_ptr<localplay::CLocalPlayerView> m_retiredView;
    std::unique_ptr<DecoderOwner> m_decoderOwner;
    std::unique_ptr<PlayerControl> m_control;
    // What a posted clean-up finds gone once the join is.
    std::shared_ptr<CLocalPlayJoin*> m_self = std::make_shared<CLocalPlayJoin*>(this);
};

// The main window as the local search window sees it: its pending play
// request, its video window, its session and its local playback.
class CMainLocalSearchHost : public localsearch::ILocalSearchHost {
public:
    CMainLocalSearchHost(CMainDlg* main, CLocalPlayJoin* join) : m_main(main), m_join(join) {}
    HINSTANCE Resources() override;
    std::string DownloadFolder() override;
    std::string ClientLogFile() override;
    std::string BookmarkFile() override;
    bool RunsFromRemovable() override;
    int DateFormat() override;
    localsearch::PendingPlayRequest& Pending() override;
    void ClearPlayTable() override;
    void SetEventPlayTable(int filter, int selected, const std::vector<localsearch::LocalEventItem>& items) override;
    bool RemotePlayOn() override;
    bool SessionBusy() override;
    localplay::CLocalPlayer* LocalPlayer() override { return m_join->RunningPlayer(); }
    localplay::CLocalPlayList* PlayList() override { return m_join->PlayList(); }
    WORD VisibleChannelMask() override;
    void StopLocalPlayback() override;
    void StartLocalPlay(CWnd* sender, const localsearch::LocalPlayRequest& request) override;
    void PostNotice(CWnd* sender, LPARAM lParam) override;
    void InvalidatePlayArea() override;
    void FileVersion(WORD (&parts)[4]) override;

private:
    std::string Location() const;
    CMainDlg* m_main;
    CLocalPlayJoin* m_join;
};
