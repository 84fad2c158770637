// The local search window: finds and plays downloaded recordings without a
// recorder, reads the client's own log and shows the client's version. The
// frame is that of the remote search window (tab buttons, a side menu, one
// page area, value popups next to the page that asked) without a busy flag
// or reply buffer: nothing here waits for the recorder.
//
// A page that plays posts its request and then WM_CLOSE to the window; the
// request is queued by value and handled before the close ends the modal
// loop. Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "localplay/BookmarkPage.h"
#include "localplay/LocalPlayList.h"
#include "localsearch/LocalLogPage.h"
#include "platform/sys/Resource.h"
#include "localsearch/LocalCalendar.h"
#include "localsearch/LocalEventPage.h"
#include "search/PlayCalendarPage.h"
#include "search/SearchFrame.h"
#include "search/SearchPopups.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CListCtrl;

namespace localsearch {

using localplay::LocalPlayRequest;

// ---- Dialog and control numbers --------------------------------------------------

constexpr UINT IDD_LOCAL_SEARCH = 130;
constexpr UINT IDD_LOCAL_SEARCH_MENU = 131;
constexpr UINT IDD_LOCAL_LOG_MENU = 132;
constexpr UINT IDD_LOCAL_INFO_MENU = 133;
constexpr UINT IDD_LOCAL_CALENDAR = 135;
constexpr UINT IDD_LOCAL_TIMELINE = 136;
constexpr UINT IDD_LOCAL_LIST_POPUP = 137;
constexpr UINT IDD_LOCAL_TIME_POPUP = 138;
constexpr UINT IDD_LOCAL_EVENT = 139;
constexpr UINT IDD_LOCAL_DATE_TIME = 140;
constexpr UINT IDD_LOCAL_LOG = 141;
constexpr UINT IDD_LOCAL_INFO = 142;
constexpr UINT IDD_FILE_LIST = 10028;
// The bookmark page is localplay::IDD_BOOKMARK_PAGE (1023).

constexpr UINT IDC_LOCAL_TAB_SEARCH = 430;
constexpr UINT IDC_LOCAL_TAB_BACKUP = 431;
constexpr UINT IDC_LOCAL_TAB_LOG = 432;
constexpr UINT IDC_LOCAL_TAB_INFO = 433;
constexpr UINT IDC_LOCAL_CLOSE = 435;

// The client log buffer: 2500 records of 184 bytes and the 8-byte header,
// with room to spare; a longer file is read up to this many bytes.
constexpr size_t kLocalLogBufSize = 2400000;

// The modes of the pending play request: which page played last.
enum PendingMode { kPendingDateTime = 0, kPendingEvent = 1, kPendingTimeline = 2, kPendingBookmark = 3,
                   kPendingFileList = 4 };

// The main window's pending play request, which outlives the window: the
// play pages fill it when they play and the Search menu reopens that page.
struct PendingPlayRequest {
    int active = 0;
    int mode = 0;
    int row = -1;      // the list row of the page that played
    int filter = 0;    // the event page's kind (1, 2 or 4)
    DWORD time = 0;    // the time-line page's played time
    std::vector<DaySegmentNode> nodes;  // and its day's segments
    void Clear() { *this = PendingPlayRequest{}; }
};

// What the window reaches of the main window, the video window, the player
// and the session (all UI thread).
class ILocalSearchHost {
public:
    virtual ~ILocalSearchHost() = default;
    virtual HINSTANCE Resources() = 0;
    // The Download folder with its trailing '/'.
    virtual std::string DownloadFolder() = 0;
    // The client log file (<Location>/Log/rz7300m.log).
    virtual std::string ClientLogFile() = 0;
    virtual std::string BookmarkFile() = 0;
    virtual bool RunsFromRemovable() = 0;
    virtual int DateFormat() = 0;
    virtual PendingPlayRequest& Pending() = 0;
    // The video window's playback table is cleared.
    virtual void ClearPlayTable() = 0;
    // The video window's play table becomes an event play of `filter` with
    // row `selected` and its own copies of `items`.
    virtual void SetEventPlayTable(int /*filter*/, int /*selected*/, const std::vector<LocalEventItem>& /*items*/) {}
    // A logged-in session plays back remotely.
    virtual bool RemotePlayOn() = 0;
    // A session exists and its remote playback, a live request or a play
    // request is on: local Play stays disabled.
    virtual bool SessionBusy() = 0;
    virtual localplay::CLocalPlayer* LocalPlayer() = 0;
    virtual localplay::CLocalPlayList* PlayList() = 0;
    virtual WORD VisibleChannelMask() = 0;
    // Stops local playback and frees its play list (keep-toolbar 0).
    virtual void StopLocalPlayback() = 0;
    // Builds the play list for the request and starts the player.
    // `sender` is the window a notice of the request goes out from.
    virtual void StartLocalPlay(CWnd* sender, const LocalPlayRequest& request) = 0;
    // A notice of the main window (category << 16 | code) sent by `sender`.
    virtual void PostNotice(CWnd* sender, LPARAM lParam) = 0;
    // The main window's play clock area (251, 668)-(678, 682) is redrawn.
    virtual void InvalidatePlayArea() = 0;
    // The program's own version, four parts.
    virtual void FileVersion(WORD (&parts)[4]) = 0;
};

// Which view the Search menu presses first when it opens.
enum class FirstView { DateTime, Event, Calendar, Bookmark, FileList };
FirstView DecideFirstView(bool bookmarkMode, bool removable, const PendingPlayRequest& pending);

// Reads at most `capacity` bytes from the start of `path` into `buffer`;
// returns the count read (0 when the file does not open).
size_t ReadLogPrefix(const std::string& path, BYTE* buffer, size_t capacity);

class CLocalSearchDlg;

// The local calendar page is the search window's calendar page over the scan
// of the Download folder, and the local pickers (dialogs 137 and 138) are
// the search window's pickers.
using CLocalCalendarPage = CPlayCalendarPage;
using CLocalListPopup = CSearchListPopup;
using CLocalTimePopup = CSearchTimePopup;

// The three side menus, CLocalSearchMenu, CLocalLogMenu and CLocalInfoMenu,
// one class over a row each: a column of caption buttons; the Log and Info
// menus have one hidden button that opens their page at once.
class CLocalMenu : public CSearchMenuColumn {
public:
    enum Kind { Search, Log, Info };
    CLocalMenu(CLocalSearchDlg* owner, Kind kind);
    BOOL OnInitDialog() override;
    // Presses button `index` as a click does.
    void OnButton(int index) override;
    Kind MenuKind() const { return m_kind; }

    DECLARE_MESSAGE_MAP()

protected:
    void OnLButtonDown(UINT flags, CPoint point);

    CLocalSearchDlg* m_pOwner;
    Kind m_kind;
};

class CLocalSearchDlg : public CSkinDialog, public localplay::IBookmarkPageHost, public ICalendarPageHost {
public:
    CLocalSearchDlg(CWnd* parent, ILocalSearchHost* host, BYTE opacity);
    ~CLocalSearchDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL DestroyWindow() override;

    BYTE m_bBookmarkMode = 0;

    // ---- the page framework ----
    void CloseOtherViews(CWnd* keep);
    CSkinDialog* View(UINT dialogId) const;
    CSkinDialog* CurrentView() const;
    CLocalMenu* Menu(CLocalMenu::Kind kind) const { return m_menus[kind]; }
    void OpenDateTimePage() { OpenView(IDD_LOCAL_DATE_TIME); }
    void OpenEventPage() { OpenView(IDD_LOCAL_EVENT); }
    void OpenCalendarPage() { OpenView(IDD_LOCAL_CALENDAR); }
    void OpenBookmarkPage() { OpenView(localplay::IDD_BOOKMARK_PAGE); }
    void OpenFileListPage() { OpenView(IDD_FILE_LIST); }
    void OpenLogPage() { OpenView(IDD_LOCAL_LOG); }
    void OpenInfoPage() { OpenView(IDD_LOCAL_INFO); }
    // CloseOtherViews(that view), make it when missing, show it. A view
    // without a page class yet opens nothing (the background stays).
    CSkinDialog* OpenView(UINT dialogId);

    // ---- popups: results reach a page only while it is in its slot ----
    BOOL OpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                       int firstChoosable, BOOL grid);
    BOOL OpenTimePopup(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& request);
    void ClosePopups() { m_popups.Close(); }
    CSearchPopups& Popups() { return m_popups; }

    // ---- the client log ----
    void ReadLocalLog();
    const BYTE* LogBuffer() const { return m_logBuf.data(); }
    size_t LogBufLen() const { return m_nLogBufLen; }
    // The log page empties the buffer once it has decoded it.
    void ClearLogBuffer();
    // The records the log page took, oldest first (the window keeps them).
    std::vector<LocalLogRecord>& LogRecords() { return m_logRecords; }

    // ---- list operations of the log and information pages ----
    void SetLogListColumns(CWnd* page, CListCtrl* list, int count, const int (&widths)[6]);
    void SetLogListCell(CWnd* page, CListCtrl* list, int column, const char* text);
    void SetInfoListColumns(CWnd* page, CListCtrl* list, int count, const int (&widths)[6]);
    void SetInfoListCell(CWnd* page, CListCtrl* list, int column, const char* text);

    // ---- tabs ----
    void OnSearchTab();
    void OnLogTab();
    void OnInfoTab();
    CSkinButton& TabButton(int i) { return m_tabs[i]; }  // 0 Search, 1 Backup, 2 Log, 3 Info

    // ---- play ----
    // What a page does to play: the request (copied) and then WM_CLOSE are
    // posted to the window, in that order.
    void PostPlayRequestAndClose(const LocalPlayRequest& request);

    ILocalSearchHost* Host() const { return m_pHost; }

    // The day timeline of one day with that day's segments (month 0-11, day
    // 0-30); the calendar's day click.
    void OpenTimelinePage(int year, int month, int day, std::vector<DaySegmentNode> nodes);

    // ICalendarPageHost: the calendar reads one scan of the Download folder.
    HINSTANCE CalendarResources() override { return m_pHost->Resources(); }
    void CalendarYearRecords(const BYTE** data, size_t* size) override;
    int CalendarPcYear() override;
    BOOL CalendarBusy() override { return FALSE; }
    void CalendarClosePopups() override { ClosePopups(); }
    void CalendarOpenYearList(CWnd* page, int field, const ListPopupRequest& request) override;
    void CalendarRequestDay(int code, const BYTE (&payload)[DayRequest::kSize]) override;
    void CalendarClearSavedSearch() override {}
    void CalendarNoRecordings() override;

    // IBookmarkPageHost
    HINSTANCE Resources() override { return m_pHost->Resources(); }
    std::string BookmarkFile() override { return m_pHost->BookmarkFile(); }
    std::string DownloadFolder() override { return m_pHost->DownloadFolder(); }
    int DateFormat() override { return m_pHost->DateFormat(); }
    BOOL RemotePlayRunning() override { return m_pHost->RemotePlayOn() ? TRUE : FALSE; }
    localplay::CLocalPlayer* LocalPlayer() override { return m_pHost->LocalPlayer(); }
    localplay::CLocalPlayList* PlayList() override { return m_pHost->PlayList(); }
    WORD VisibleChannelMask() override { return m_pHost->VisibleChannelMask(); }
    void StopLocalPlayback() override { m_pHost->StopLocalPlayback(); }
    void ClearPlayTable() override { m_pHost->ClearPlayTable(); }
    void PostPlayRequest(const LocalPlayRequest& request) override;
    int PendingRow() override;
    void SetPendingRequest(int mode, int row) override;
    void CloseSearchWindow() override { PostMessage(WM_CLOSE); }

    CSkinButton m_tabs[4];           // 430-433
    CSkinCaptionButton m_btnOk;      // IDOK, hidden
    CSkinCaptionButton m_btnCancel;  // IDCANCEL
    CSkinButton m_btnClose;          // 435

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnNcHitTest(CPoint point);
    void OnTabButton(UINT id);
    void OnCloseButton() { CDialog::OnCancel(); }
    LRESULT OnLocalPlayRequest(WPARAM, LPARAM);
    LRESULT OnOpenDay(WPARAM, LPARAM);
    LRESULT OnOpenCalendar(WPARAM, LPARAM);
    void SelectTab(int tab, CLocalMenu::Kind keep);
    void ShowMenu(CLocalMenu::Kind kind);
    CSkinDialog* MakePage(UINT dialogId);
    bool InSlot(CWnd* page, UINT dialogId) const;

    // Popups route through here: a result reaches the page that asked only
    // while that page is the one in its slot.
    struct Router : ISearchPopupClient {
        CLocalSearchDlg* owner = nullptr;
        CWnd* page = nullptr;
        ISearchPopupClient* client = nullptr;
        void OnListChosen(int field, int index) override;
        void OnTimeChosen(int field, int hour, int minute, int second) override;
    } m_router;

    ILocalSearchHost* m_pHost;
    BYTE m_nOpacity;
    CSearchPopups m_popups;
    CLocalMenu* m_menus[3] = {};
    CSearchViewSlots m_views;  // pages clear their own slot
    std::vector<BYTE> m_logBuf;
    size_t m_nLogBufLen = 0;
    std::vector<LocalLogRecord> m_logRecords;
    std::deque<LocalPlayRequest> m_playRequests;
    std::vector<CalendarSegment> m_calendarSegments;
    std::vector<BYTE> m_yearRecords;
    // What the next time-line page is made with.
    struct TimelineArgs {
        int year = 2000, month = 0, day = 0;
        std::vector<DaySegmentNode> nodes;
    } m_timelineArgs;
    // The calendar's year list result goes to the calendar in its slot.
    struct CalendarClient : ISearchPopupClient {
        CLocalSearchDlg* owner = nullptr;
        void OnListChosen(int field, int index) override;
    } m_calendarClient;
};

} // namespace localsearch
