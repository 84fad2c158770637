// The playback sub-toolbar: a small skinned bar without a parent that floats
// over the bottom of the video area while recordings play. In local play it
// offers slow backward and forward, the bookmark button with its name entry,
// the local search window and, during event playback, the previous and next
// event; in remote play the A-B section and the event steps, which go to the
// recorder through the session's send path.
#pragma once

#include <memory>
#include <string>

#include "localplay/Bookmarks.h"
#include "platform/sys/Resource.h"
#include "platform/win/Edit.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CSessionWnd;

namespace localplay {

class CLocalPlayer;
class CLocalPlayList;

constexpr UINT IDD_PLAY_TOOLBAR = 1010;
constexpr int kToolbarHeight = 54;
constexpr int kToolbarNameEdit = 530;
constexpr int kToolbarSnap = 20;
// The bar with event buttons loses this much on each side while a
// bookmark name is typed.
constexpr int kNameEntryShrink = 71;

// What the bar reaches of the main window. UI thread.
class IPlayToolbarHost {
public:
    virtual ~IPlayToolbarHost() = default;
    virtual CLocalPlayer* LocalPlayer() = 0;        // null: none
    virtual CLocalPlayList* PlayList() = 0;         // null: none
    virtual WORD VisibleChannelMask() = 0;
    // The video window's play table: its event-play flag and event kind.
    virtual BOOL EventPlayFlag() = 0;
    virtual int PlayTableEventKind() = 0;
    // The local event kind (0 plain local playback).
    virtual int LocalEventKind() = 0;
    virtual CSessionWnd* Session() = 0;             // null: not connected
    virtual DWORD MainClockTime() = 0;
    virtual void OpenRemoteSearch(DWORD from, DWORD to) = 0;
    // Posts WM_PLAY_TOOLBAR_SEARCH to the main window, whose handler runs the
    // local search window in bookmark mode.
    virtual void RequestLocalSearch() = 0;
    virtual BOOL RunningFromRemovable() = 0;
    virtual CRect MainClientOnScreen() = 0;
    virtual BOOL VideoAreaOnScreen(CRect* area) = 0;
    virtual std::string BookmarkFile() = 0;
    virtual BOOL LogFolderUsable() = 0;
    virtual void PostNotice(LPARAM lParam) = 0;
    // The resource library the bar makes current while it loads its skin.
    virtual HINSTANCE Resources() { return AfxGetResourceHandle(); }
};

// The bar's width for its mode.
int ToolbarWidth(bool local, bool eventButtons);
// A bar at (x, y) of size cx x cy pulled inside the video area when an
// edge comes within 20 pixels of the area's (or passes it).
CPoint SnapToArea(int x, int y, int cx, int cy, const CRect& area);
// The 16 bytes of an event step request: the two words of the played
// event's reference as kept, the play clock time big-endian, the event kind.
void BuildStepPayload(const BYTE absTime[8], DWORD playTime, int eventKind, BYTE out[16]);

class CPlaybackToolbarDlg : public CSkinDialog {
public:
    enum { kSlowBack, kSlowForward, kSection, kBookmark, kLocalSearch, kPrevEvent, kNextEvent, kButtons };

    CPlaybackToolbarDlg(IPlayToolbarHost* host, BOOL local, BYTE alpha);
    ~CPlaybackToolbarDlg() override;

    // Creates the bar without a parent and shows it at its place.
    BOOL CreateBar();
    // After a jump: the event buttons follow the local event kind.
    void RecheckLayout();

    BOOL IsLocal() const { return m_bLocal; }
    BOOL InNameEntry() const { return m_bNameEntry; }
    BOOL EventButtons() const { return m_bEventButtons; }
    int ReservedSlot() const { return m_nBookmarkSlot; }
    BOOL SectionStarted() const { return m_bSectionStarted; }
    const BookmarkRecord& ReservedRecord() const { return m_bookmark; }

    CSkinButton m_btn[kButtons];
    CEdit m_edit;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);

    void OnSlowBack();
    void OnSlowForward();
    void OnSection();
    void OnBookmark();
    void OnLocalSearch();
    void OnPrevEvent();
    void OnNextEvent();

private:
    void LoadSkin();
    void Layout();
    void PlaceControls();
    void EndNameEntry(bool write);
    void StepEvent(int direction);
    int Width() const;

    IPlayToolbarHost* m_pHost;
    BOOL m_bLocal;
    BOOL m_bNameEntry = FALSE;
    BYTE m_nAlpha;
    BookmarkRecord m_bookmark;
    int m_nBookmarkSlot = -1;
    BOOL m_bEventButtons = FALSE;
    CBitmap m_bmpBack[4];
    CRect m_rcWindow, m_rcCaption;
    BOOL m_bSectionStarted = FALSE;
    DWORD m_nSectionFrom = 0, m_nSectionTo = 0;
};

// The factory the main window uses on WM_SHOW_PLAY_TOOLBAR (local 1 or 0):
// a bar created and shown, or null when it could not be made.
std::unique_ptr<CPlaybackToolbarDlg> CreatePlaybackToolbar(IPlayToolbarHost* host, BOOL local, BYTE alpha);

} // namespace localplay
