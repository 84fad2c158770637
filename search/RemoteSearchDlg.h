// The remote search window: four tabs (Search, Backup, Log, Info) open side
// menus, the menus open one result page at a time into the page area, and
// the value popups float next to the page that asked. The window owns the
// pages' data: the last year list, the last day or event list, the last log
// or information reply, the channel mask of the requests and the busy flag.
//
// Replies come from the session's receive thread as owned objects through
// a mailbox (CSearchReplyPort): the receive thread only queues and posts; the
// UI thread installs the records and runs the handler. Nothing else of the
// window is touched off the UI thread.
//
// Pages join through factories: a page is made by the factory registered for
// its dialog number, stored in that number's slot, and deleted (its slot
// cleared) when its window goes. The window registers the factories of the
// search, log and information pages itself and is the host each of them
// talks to (the page interfaces below); pages of other parts of the client
// join with SetPageFactory before the window runs. A factory gets the window,
// whose public operations are the page framework: the busy flag, the record
// lists, the channel mask, the popups, the request senders and StartPlay.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/sys/Resource.h"
#include "search/BackupCalendarPage.h"
#include "search/BackupDateTimePage.h"
#include "search/BackupEventPage.h"
#include "search/BackupPageHost.h"
#include "search/BackupTimelinePage.h"
#include "search/BackupTimelineSize.h"
#include "search/ChannelPages.h"
#include "search/EventPages.h"
#include "search/InfoPagesDlg.h"
#include "search/LogDetailPage.h"
#include "search/LogListPage.h"
#include "search/LogRegionViews.h"
#include "search/LogViewHost.h"
#include "search/PlayCalendarPage.h"
#include "search/PlayDateTimePage.h"
#include "search/PlaybackRecords.h"
#include "search/SearchFrame.h"
#include "search/SearchPopups.h"
#include "session/SessionHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CSessionWnd;
class CListCtrl;
class CRemoteSearchDlg;
class CPlayTimelinePage;

// ---- Dialog numbers -------------------------------------------------------------

constexpr UINT IDD_REMOTE_SEARCH = 219;
constexpr UINT IDD_SEARCH_MENU = 220;
constexpr UINT IDD_BACKUP_MENU = 221;
constexpr UINT IDD_LOG_MENU = 222;
constexpr UINT IDD_INFO_MENU = 223;
constexpr UINT IDD_PLAY_DATE_TIME = 224;
// 225 and 1026 are in EventPages.h, 226 in PlayCalendarPage.h, 980 and 981
// in ChannelPages.h, 232-238 in LogListPage.h, 239 and 240 in
// InfoPagesDlg.h, 997 in LogDetailPage.h, 1000 and 1001 in
// LogRegionViews.h, 1021 in BackupTimelinePage.h.
constexpr UINT IDD_PLAY_TIMELINE = 227;
constexpr UINT IDD_BACKUP_DATE_TIME = 228;
// 229 is in BackupEventPage.h, 1022 in BackupCalendarPage.h.

// Controls of the window.
constexpr UINT IDC_SEARCH_TAB_FIRST = 430;  // 430-433: Search, Backup, Log, Info
constexpr UINT IDC_SEARCH_CLOSE = 435;
constexpr UINT IDC_SEARCH_CANCEL = 436;

// The log kinds of the Log menu's pages (0 All).
int LogPageDialog(int kind);  // 1-6 -> 235, 237, 233, 236, 234, 238; else 0

// ---- What the window needs from outside -----------------------------------------

// The rights facts the gates read, taken once when asked.
struct SearchRightsFacts {
    BOOL session = FALSE;      // a logged-in session exists
    BOOL newModel = FALSE;     // product 1.1 or later: per-account search and backup rights
    BOOL searchRight = FALSE;
    BOOL backupRight = FALSE;
    BOOL downloadOn = FALSE;
    BOOL newRecorder = FALSE;  // the Archive log exists
    int channels = 16;         // the recorder's channel count
};

class IRemoteSearchHost {
public:
    virtual ~IRemoteSearchHost() = default;
    virtual HINSTANCE SearchResources() = 0;
    // The session the window belongs to; null without one.
    virtual CSessionWnd* SearchSession() = 0;
    virtual SearchRightsFacts SearchRights() = 0;
    virtual BOOL IsLocalPlayerOpen() = 0;
    // The video window's view kind (2 remote playback), -1 without one.
    virtual int VideoViewKind() = 0;
    virtual int SearchDateFormat() = 0;
    // The PC's current year (the calendar's starting point).
    virtual int PcYear() = 0;
    // The main window's play clock area (251, 668)-(678, 682) is redrawn.
    virtual void InvalidatePlayArea() = 0;
    // A notice of the main window (category << 16 | code).
    virtual void PostSearchNotice(LPARAM lParam) = 0;
    // The PC's local date today (month 0-11, day 0-30), where the date
    // pages start.
    virtual void SearchToday(int* year, int* month, int* day);
    // The video window's play table for an event play: cleared, then this
    // filter and row with no entries. Nothing without a video window.
    virtual void SetEventPlayTable(int filter, int row)
    {
        (void)filter;
        (void)row;
    }
    // The main window's current picture of a camera into the motion grid of
    // a log record's region view; nothing when the camera is not on screen.
    virtual void GrabChannelPicture(CMotionGridCtrl* grid, int channel)
    {
        (void)grid;
        (void)channel;
    }
    // The printer of the log pages (the default printer).
    virtual PrinterProvider SearchPrinter();
    // The backup size and start code of the timeline page; null: the
    // window's own (CBackupSize over the window's backup services).
    virtual IBackupSizeComponent* BackupSize() { return nullptr; }
    // The free and total MByte where the downloads go; FALSE when it cannot
    // tell or the drive is optical (counts as no space).
    virtual BOOL BackupDiskSpace(int* freeMB, int* totalMB)
    {
        (void)freeMB;
        (void)totalMB;
        return FALSE;
    }
    // The name dialog 1028 over `owner`; empty when left with Escape.
    virtual CString AskBackupName(CWnd* owner);
    // The download writer with its first part open in the Download folder,
    // or null (it has told the user why).
    virtual std::shared_ptr<ITransferWriter> OpenBackupWriter(const std::string& name, DWORD sizeKByte)
    {
        (void)name;
        (void)sizeKByte;
        return nullptr;
    }
    // The space missing for a backup (MByte), for the notice box, which may
    // open after the window has gone.
    virtual void SetBackupShortfall(int mbyte) { (void)mbyte; }
    // Pause between the data request and the window's close.
    virtual void BackupPause(DWORD ms);
};

// ---- Decisions as data ------------------------------------------------------------

enum class SearchTab { None = -1, Search = 0, Backup = 1, Log = 2, Info = 3 };

struct OpeningDecision {
    bool tabEnabled[4] = {true, true, true, true};
    bool close = false;            // WM_CLOSE is posted
    SearchTab open = SearchTab::Search;
};
// What the window does at opening, from the rights, the preset section and
// whether the saved search comes from a log record.
OpeningDecision DecideOpening(const SearchRightsFacts& f, bool presetSection, bool savedFromLog);

struct RightChangeDecision {
    bool act = false;              // false: nothing at all
    bool tabEnabled[4] = {true, true, true, true};
    bool close = false;
    SearchTab open = SearchTab::None;
    bool statesFromMenus = false;  // each tab's state 1 where its menu exists
};
RightChangeDecision DecideRightChange(const SearchRightsFacts& f, WPARAM which, bool backupMenuOpen,
                                      bool savedFromLog);

// The Backup tab's gate: Backup itself, another menu (an account without the
// backup right that may search), or a close.
SearchTab DecideBackupTab(const SearchRightsFacts& f, SearchTab openMenu, bool* close);

// ---- The hand-off from the receive thread ----------------------------------------

struct SearchHandOff {
    enum What { Reply, Refused, Dropped, CloseView, BackupSize, BackupSizeRefused } what = Reply;
    SearchReply kind = SearchReply::Month;
    std::vector<BYTE> bytes;
    BOOL postEmpty = FALSE;
    DWORD sizeKByte = 0;  // BackupSize
};

// The window's face towards the session: queues what the receive thread
// hands over and wakes the window with one posted message. Owned by the
// window; the window leaves the session's registration before it goes, so
// nothing is queued into a port that has gone.
class CSearchReplyPort : public IRemoteSearchWindow {
public:
    void Attach(CWnd* window)
    {
        m_pWnd = window;
        m_hWnd = window ? window->GetSafeHwnd() : nullptr;
    }
    void PostClose(BOOL subWindowFirst) override;
    void PostCloseSubWindow() override;
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes) override;
    void PostSearchRefused(SearchReply kind, BOOL postEmpty) override;
    void PostSearchDropped(SearchReply kind) override;
    void PostBackupSize(DWORD sizeKByte) override;
    void PostBackupSizeRefused() override;
    WPARAM NoticeSender() override;
    // UI thread: everything queued so far, in order.
    std::deque<SearchHandOff> Take();

private:
    void Queue(SearchHandOff item);
    std::atomic<HWND> m_hWnd{nullptr};
    // The notice box opens over this window while it lives.
    std::atomic<CWnd*> m_pWnd{nullptr};
    std::mutex m_lock;
    std::deque<SearchHandOff> m_queue;
};

// A page that wants to know that the reply it asked for was dropped.
class ISearchReplyDropListener {
public:
    virtual ~ISearchReplyDropListener() = default;
    virtual void OnSearchReplyDropped(SearchReply kind) = 0;
};

// ---- The window ------------------------------------------------------------------

class CSearchMenuBase;

// Values a page is made with (the timeline's year, month 0-11 and day 0-30;
// a log sub-page's origin, index and kind).
struct SearchPageArgs {
    int a = 0, b = 0, c = 0;
};

class CRemoteSearchDlg : public CSkinDialog,
                         public ICalendarPageHost,
                         public IPlayDateTimeHost,
                         public IEventPagesHost,
                         public IChannelPageHost,
                         public IBackupTimelineHost,
                         public IBackupPageHost,
                         public ILogViewHost,
                         public IInfoPageHost {
public:
    using PageArgs = SearchPageArgs;
    using PageFactory = std::function<CSkinDialog*(CRemoteSearchDlg& owner, const PageArgs& args)>;

    CRemoteSearchDlg(CWnd* parent, IRemoteSearchHost* host, BYTE opacity);
    ~CRemoteSearchDlg() override;

    // Before DoModal: the factory of one view's dialog number (replaces the
    // built-in one of 226 and 227 when given).
    void SetPageFactory(UINT dialogId, PageFactory factory);
    // Something a factory made for its page that must live as long as the
    // window (a page's host adapter, say).
    void KeepAlive(std::shared_ptr<void> object) { m_kept.push_back(std::move(object)); }
    // Before DoModal: the window is opened for a section marked on the play
    // sub-toolbar.
    void SetPresetSection(DWORD from, DWORD to);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL DestroyWindow() override;

    // ---- the page framework ----
    // Destroys every view and popup but `keep`; the menus stay.
    void CloseOtherViews(CWnd* keep);
    CSkinDialog* View(UINT dialogId) const;
    CSearchMenuBase* Menu(SearchTab tab) const;
    // The view on screen (null when none).
    CSkinDialog* CurrentView() const;
    void OpenPlayDateTimePage() { OpenView(IDD_PLAY_DATE_TIME); }
    void OpenPlayChannelPage() { OpenView(IDD_PLAY_CHANNEL); }
    void OpenEventSearchPage() { OpenView(IDD_EVENT_SEARCH); }
    void OpenBackupDateTimePage() { OpenView(IDD_BACKUP_DATE_TIME); }
    void OpenBackupChannelPage() { OpenView(IDD_BACKUP_CHANNEL); }
    void OpenSystemInfoPage() { OpenView(IDD_SYSTEM_INFO); }
    // Month 0-11, day 0-30.
    void OpenPlayTimelinePage(int year, int month, int day);
    void OpenBackupTimelinePage(int year, int month, int day);
    void OpenLogPage(int kind) override;
    void OpenLogDetailPage(int origin, int index, int kind) override
    {
        OpenView(IDD_LOG_DETAIL, {origin, index, kind});
    }
    void OpenLogSchedulePage(int origin, int index, int kind) override
    {
        OpenView(IDD_LOG_SCHEDULE, {origin, index, kind});
    }
    void OpenLogMotionRegionPage(int origin, int index, int kind) override
    {
        OpenView(IDD_LOG_MOTION_REGION, {origin, index, kind});
    }
    // CloseOtherViews(that page), make it when missing, show it. Without a
    // factory nothing is made and the busy flag is cleared, so a menu that
    // set it is never left waiting for a page that cannot come.
    CSkinDialog* OpenView(UINT dialogId, const PageArgs& args = {});
    // Makes and shows a view without closing the others (the reply handlers).
    CSkinDialog* MakeView(UINT dialogId, const PageArgs& args = {});

    // ---- requests ----
    void SendPlayInfoMonthReq();
    void SendTransInfoMonthReq();
    void SendLogInfoReq() override;
    void SendStatusInfoReq();

    // ---- popups ----
    BOOL OpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                       int firstChoosable, BOOL grid);
    BOOL OpenTimePopup(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& request);
    void ClosePopups();
    CSearchPopups& Popups() { return m_popups; }

    // ---- list operations of the log and information pages ----
    // The page's report list; nothing for a page outside the log (232-238,
    // 997) or information (239, 240) slots. At most five columns are made.
    void SetLogListColumns(CWnd* page, CListCtrl* list, int count, const int* widths) override;
    void SetLogListCell(CWnd* page, CListCtrl* list, int column, const char* text) override;
    void SetInfoListColumns(CWnd* page, CListCtrl* list, int count, const int* widths) override;
    void SetInfoListCell(CWnd* page, CListCtrl* list, int column, const char* text) override;

    // ---- tabs ----
    void OnSearchTab();
    void OnBackupTab();
    void OnLogTab();
    void OnInfoTab();
    CSkinButton& TabButton(SearchTab tab) { return m_tabs[static_cast<int>(tab)]; }

    // ---- state the menus and pages share ----
    IRemoteSearchHost* Host() const { return m_pHost; }
    CSessionWnd* Session() const;
    HINSTANCE Resources() const;
    BOOL IsBusy() const { return m_bBusy; }
    void SetBusy(BOOL busy);
    DWORD ChannelMask() const { return m_nChannelMask; }
    void SetChannelMask(DWORD mask) { m_nChannelMask = mask; }
    DWORD AllChannels() const;
    // The mask of the saved search when one is saved, else all channels.
    DWORD StartingChannelMask() const;
    std::vector<BYTE>& YearRecords() { return m_yearRecords; }
    std::vector<BYTE>& Segments() { return m_segments; }
    const std::vector<BYTE>& ReplyBytes() const { return m_reply; }
    BOOL PresetSection() const { return m_bPresetSection; }
    DWORD PresetFrom() const { return m_nPresetFrom; }
    DWORD PresetTo() const { return m_nPresetTo; }
    void ClearPresetSection()
    {
        m_bPresetSection = 0;
        m_nPresetFrom = 0;
    }
    // The number of the log record last shown in a detail view, -1 none.
    long long m_nLogSelection = -1;
    int m_nLogKind = -1;
    int m_nShortfall = 0;
    // The log record copies the All and Event pages put here; every log
    // view reads them.
    std::vector<LogCopy> m_logRecords;

    // The session's saved search (decoded), or a cleared one without a session.
    SavedSearch Saved() const;
    void ClearSavedSearch();               // the 20 bytes
    void ClearSavedSearchWithLists();      // and the saved lists
    // A play was asked for: the request goes out (PLAY_ON_REQ or
    // PLAY_EVENT_REQ with its 24 bytes), the search is saved with `saved`
    // (with copyKeptLists, the saved lists become copies of the kept ones),
    // and the window closes.
    BOOL StartPlay(UINT code, const BYTE (&range)[RangeRecord::kSize], const SavedSearch& saved,
                   BOOL copyKeptLists = TRUE);

    // The session's side of the window (registered while the window exists).
    CSearchReplyPort& ReplyPort() { return m_port; }

    // ICalendarPageHost
    HINSTANCE CalendarResources() override { return Resources(); }
    void CalendarYearRecords(const BYTE** data, size_t* size) override;
    int CalendarPcYear() override;
    BOOL CalendarBusy() override { return m_bBusy; }
    void CalendarClosePopups() override { ClosePopups(); }
    void CalendarOpenYearList(CWnd* page, int field, const ListPopupRequest& request) override;
    void CalendarRequestDay(int code, const BYTE (&payload)[DayRequest::kSize]) override;
    void CalendarClearSavedSearch() override { ClearSavedSearch(); }
    void CalendarNoRecordings() override;

    // ISearchPageHost (the date, event, channel and backup timeline pages)
    HINSTANCE PageResources() override { return Resources(); }
    int PageDateFormat() override { return m_pHost ? m_pHost->SearchDateFormat() : 0; }
    void PageToday(int* year, int* month, int* day) override;
    BOOL PageBusy() override { return m_bBusy; }
    void PageClosePopups() override { ClosePopups(); }
    void PageOpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                           int firstChoosable, BOOL grid) override
    {
        OpenListPopup(page, client, field, request, firstChoosable, grid);
    }
    void PageOpenTimePopup(CWnd* page, ISearchPopupClient* client, int field,
                           const TimePopupRequest& request) override
    {
        OpenTimePopup(page, client, field, request);
    }
    DWORD PageChannelMask() override { return m_nChannelMask; }
    BOOL PageLocalPlayRunning() override { return m_pHost && m_pHost->IsLocalPlayerOpen(); }

    // IPlayDateTimeHost
    void DateTimeStartPlay(const PagePlayRequest& request) override { StartPagePlay(request); }

    // IEventPagesHost
    void EventSearchRequest(const RangeRecord& range) override;
    void EventListRecords(const BYTE** data, size_t* size) override;
    SavedSearch EventSavedSearch() override { return Saved(); }
    void EventSetSavedEventIndex(DWORD index) override;
    void EventSetPlayTable(int filter, int row) override;
    void EventKeepPlayAbsTime(const BYTE (&wordA)[4], const BYTE (&wordB)[4]) override;
    void EventStartPlay(const PagePlayRequest& request) override { StartPagePlay(request); }
    void EventCloseWindow() override;
    void EventListPrev() override { OpenEventSearchPage(); }

    // IChannelPageHost
    int ChannelPageCount() override;
    void ChannelPageSetMask(DWORD mask) override { m_nChannelMask = mask; }

    // IBackupTimelineHost
    void BackupTimelineSegments(const BYTE** data, size_t* size) override;
    void BackupTimelinePrev() override;
    IBackupSizeComponent* BackupSizeComponent() override;

    // IBackupHost (the size and start code of every backup page)
    BOOL BackupBusy() override { return m_bBusy; }
    void SetBackupBusy(BOOL busy) override { SetBusy(busy); }
    BOOL HasSession() override { return Session() != nullptr; }
    BOOL SendSizeRequest(const BYTE (&range)[RangeRecord::kSize]) override;
    BOOL IsDownloadRunning() override;
    BOOL GetLocationDiskSpace(int* freeMB, int* totalMB) override;
    void SetShortfall(int mbyte) override;
    void SetTransInfo(int first, int second) override;
    void PostNotice(LPARAM lParam) override;
    BOOL AskBackupName(CString* name) override;
    std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string& name, DWORD sizeKByte) override;
    BOOL StartDownload(std::shared_ptr<ITransferWriter> writer, const BYTE (&range)[RangeRecord::kSize]) override;
    void Pause(DWORD ms) override;
    void CloseSearchWindow() override { PostMessage(WM_CLOSE); }

    // IBackupPageHost
    HINSTANCE BackupResources() override { return Resources(); }
    DWORD BackupChannelMask() override { return m_nChannelMask; }
    int BackupDateFormat() override { return PageDateFormat(); }
    void BackupClosePopups() override { ClosePopups(); }
    void BackupOpenList(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                        BOOL grid) override
    {
        OpenListPopup(page, client, field, request, 0, grid);
    }
    void BackupOpenTime(CWnd* page, ISearchPopupClient* client, int field,
                        const TimePopupRequest& request) override
    {
        OpenTimePopup(page, client, field, request);
    }
    BOOL BackupPresetSection(DWORD* from, DWORD* to) override;
    // Noon of the day the date pages start on (the host's today).
    std::time_t BackupNow() override;
    void BackupEventRecords(const BYTE** data, size_t* size) override { EventListRecords(data, size); }
    void BackupOpenEventSearch() override { OpenEventSearchPage(); }
    void BackupResetSavedEventIndex(DWORD mask) override;

    // The size reply reaches the first open backup page of date and time,
    // event list and day timeline; FALSE when none is open.
    BOOL ShowBackupSizeOnPage(DWORD sizeKByte);
    CBackupTimelineSize& TimelineSize() { return m_timelineSize; }

    // ILogViewHost
    HINSTANCE LogResources() override { return Resources(); }
    std::vector<LogCopy>& LogRecords() override { return m_logRecords; }
    int LogDateFormat() override { return PageDateFormat(); }
    BOOL LogHasSession() override { return Session() != nullptr; }
    LogLogin LogLoginKind() override;
    BOOL LogLocalPlayerOpen() override { return PageLocalPlayRunning(); }
    BOOL LogComesBackAfterPlay() override { return Saved().saved != 0; }
    std::vector<LogCopy> LogKeptCopies() override;
    void LogKeepCopies(const std::vector<LogCopy>& records) override;
    void LogReplyBytes(const BYTE** data, size_t* size) override;
    void LogClearReply() override { m_reply.clear(); }
    long long LogSelection() override { return m_nLogSelection; }
    void SetLogSelection(long long number) override { m_nLogSelection = number; }
    void LogSendPlayRequest(const std::array<BYTE, 24>& range) override;
    void LogSavePlaySearch(int logKind, DWORD time) override;
    void LogPlayStarted() override;
    PrinterProvider LogPrinter() override;
    void LogGrabChannelPicture(CMotionGridCtrl* grid, int channel) override;

    // IInfoPageHost
    HINSTANCE InfoResources() override { return Resources(); }
    BOOL InfoHasSession() override { return Session() != nullptr; }
    void InfoReplyBytes(const BYTE** data, size_t* size) override { LogReplyBytes(data, size); }
    void InfoClearReply() override { m_reply.clear(); }
    int InfoChannelCount() override { return ChannelPageCount(); }
    BOOL InfoSystemSource(SystemInfoSource* source) override;

    CSkinButton m_tabs[4];              // 430-433
    CSkinCaptionButton m_btnOk;         // IDOK, hidden
    CSkinCaptionButton m_btnCancel;     // 436
    CSkinButton m_btnClose;             // 435

    DECLARE_MESSAGE_MAP()

protected:
    friend class CSearchMenuBase;
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnNcHitTest(CPoint point);
    void OnTabButton(UINT id);
    void OnCloseButton();
    void OnCancelButton();
    // Closed from outside (the session, a rights change): the name dialog
    // this window runs ends with it.
    void OnCancel() override;
    LRESULT OnHandOff(WPARAM, LPARAM);
    LRESULT OnRightChange(WPARAM which, LPARAM);
    LRESULT OnPlayRefused(WPARAM, LPARAM);
    void Apply(SearchHandOff& item);
    // Whether an open page takes a reply of this kind; one that none takes
    // is dropped before it replaces a list.
    bool ReplyHasTaker(SearchReply kind);
    void OnPlayInfoMonth();
    void OnPlayInfoDay();
    LRESULT OnTransInfoMonth(WPARAM = 0, LPARAM = 0);
    LRESULT OnTransInfoDay(WPARAM = 0, LPARAM = 0);
    void OnEventInfo();
    void OnLogInfo();
    void OnStatusInfo();
    void OpenTab(SearchTab tab);
    // Tab states 0, `tab` 1, the other menus destroyed.
    void SelectTab(SearchTab tab);
    // Makes the menu when missing, shows it.
    void ShowMenu(SearchTab tab);
    SearchTab OpenMenuTab() const;
    void CloseAndClearUnlessPlaying();
    BOOL SendRequest(UINT code, const char* name);
    CSkinDialog* MakePage(UINT dialogId, const PageArgs& args);
    // A page's play: the request, the saved search, the window closes.
    void StartPagePlay(const PagePlayRequest& request);
    // The factories of every page this window joins.
    void JoinPages();

    IRemoteSearchHost* m_pHost;
    BYTE m_nOpacity;
    CSearchReplyPort m_port;
    bool m_bRegistered = false;
    CSearchPopups m_popups;
    std::map<UINT, PageFactory> m_factories;
    // Slots: one a page class; DeleteOnDestroy clears them. The slot's
    // window is watched: a page whose widget has gone counts as gone even
    // before its slot is cleared.
    CSearchViewSlots m_views;
    CSearchMenuBase* m_menus[4] = {};
    // While the backup's name dialog runs: the modal depth under it.
    bool m_bNameDialogOpen = false;
    size_t m_nNameDialogDepth = 0;
    // The pages go with the window (DestroyWindow) before these do.
    std::vector<std::shared_ptr<void>> m_kept;

    std::vector<BYTE> m_yearRecords;
    std::vector<BYTE> m_segments;
    std::vector<BYTE> m_reply;  // the last log, system or status reply
    BOOL m_bBusy = FALSE;
    DWORD m_nChannelMask = 0xFFFF;
    BYTE m_bPresetSection = 0;
    DWORD m_nPresetFrom = 0;
    DWORD m_nPresetTo = 0;

    // The calendar's year list result goes to whatever calendar is in its slot.
    struct CalendarClient : ISearchPopupClient {
        CRemoteSearchDlg* owner = nullptr;
        void OnListChosen(int field, int index) override;
    } m_calendarClient;
    // The timeline page's size code (CBackupSize over this window).
    CBackupTimelineSize m_timelineSize{this};
};
