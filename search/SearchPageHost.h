// What the remote search window does for its pages. A page keeps no socket
// and no session: it reads the window's state and asks the window to send,
// to open a popup or to start a play. Each page has a small interface of its
// own on top of the shared one; the window implements all of them (the
// shared base is virtual, so its members are written once).
#pragma once

#include <cstddef>

#include "platform/sys/Resource.h"
#include "platform/sys/WinTypes.h"
#include "search/PlaybackRecords.h"
#include "search/SearchPopupRequests.h"
#include "search/SearchPopups.h"
#include "session/Commands.h"

class CWnd;

class ISearchPageHost {
public:
    virtual ~ISearchPageHost() = default;
    // The resource library the page loads its texts and bitmaps from.
    virtual HINSTANCE PageResources() = 0;
    // The DateFormat setting: 0 Y M D, 1 M D Y, 2 D M Y.
    virtual int PageDateFormat() = 0;
    // The PC's local date today (month 0-11, day 0-30).
    virtual void PageToday(int* year, int* month, int* day) = 0;
    virtual BOOL PageBusy() = 0;
    virtual void PageClosePopups() = 0;
    // The popups of the window; the result comes back through `client`
    // while `page` still exists.
    virtual void PageOpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                                   int firstChoosable, BOOL grid) = 0;
    virtual void PageOpenTimePopup(CWnd* page, ISearchPopupClient* client, int field,
                                   const TimePopupRequest& request) = 0;
    // The window's channel mask (bit n = channel n+1).
    virtual DWORD PageChannelMask() = 0;
    // Whether the main window holds a local player: playback pages do not
    // play then.
    virtual BOOL PageLocalPlayRunning() = 0;
};

// A play the window sends for a page: the request, then (when a session
// exists) the saved search is replaced by `saved`, the play request is marked
// pending, the main window's playback strip is repainted and the search
// window closes. `copyKeptLists`: the saved lists become copies of the kept
// ones when any segment is kept (the event list's play).
struct PagePlayRequest {
    UINT code = 0;  // ToRecorder::PLAY_ON_REQ or PLAY_EVENT_REQ
    RangeRecord range;
    SavedSearch saved;
    bool copyKeptLists = false;
};
