/*
 * Runs the local search window: tab buttons pick one of three side menus, and a menu's buttons
 * open one page at a time in a shared page area, built on demand by MakePage. Popups opened by a
 * page report through a router that passes a result on only while that page still holds its slot.
 * Pages that play queue a request and post a message, and its handler closes every view before the
 * host starts playback. The Log menu reads the client log file into a buffer that the log page
 * decodes. The calendar callbacks serve one scan of the Download folder and open a day's timeline
 * through a posted message.
 */
#include "localsearch/LocalSearchDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "localsearch/FileListPage.h"
#include "localsearch/LocalEventPage.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalInfoPage.h"
#include "localsearch/LocalTimelinePage.h"
#include "platform/sys/Trace.h"
#include "platform/win/ClientMessages.h"
#include "platform/win/ListCtrl.h"

namespace localsearch {

namespace {

constexpr UINT IDB_BACKGROUND = 1650;
constexpr UINT IDB_MENU_BUTTON = 2030;
constexpr UINT IDS_BACKGROUND = 5810;
// Every column-width array handed to the list helpers has this many entries.
constexpr int kMaxColumns = 6;

// Every view; what CloseOtherViews walks.
constexpr UINT kViewIds[] = {IDD_LOCAL_DATE_TIME, IDD_LOCAL_EVENT, IDD_LOCAL_CALENDAR, IDD_LOCAL_TIMELINE,
                             localplay::IDD_BOOKMARK_PAGE, IDD_FILE_LIST, IDD_LOCAL_LOG, IDD_LOCAL_INFO};

// Date/Time, Event, Calendar, Bookmark, File List.
constexpr SearchMenuButton kSearchButtons[5] = {{5560, 1}, {5451, 41}, {5561, 81}, {6071, 121}, {6173, 161}};

} // namespace

// Bookmark mode wins over removable media, which wins over the pending request, and the request
// counts only when active is exactly 1. Example: an active timeline request opens Calendar, whose
// button then reopens the timeline from it; an unknown mode opens Date/Time.
FirstView DecideFirstView(bool bookmarkMode, bool removable, const PendingPlayRequest& pending)
{
    if (bookmarkMode)
        return FirstView::Bookmark;
    if (removable)
        return FirstView::Calendar;
    if (pending.active == 1) {
        switch (pending.mode) {
        case kPendingEvent:
            return FirstView::Event;
        case kPendingTimeline:
            return FirstView::Calendar;
        case kPendingBookmark:
            return FirstView::Bookmark;
        case kPendingFileList:
            return FirstView::FileList;
        default:
            return FirstView::DateTime;
        }
    }
    return FirstView::DateTime;
}

size_t ReadLogPrefix(const std::string& path, BYTE* buffer, size_t capacity)
{
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t got = 0;
    // read may return fewer bytes than asked, so the loop runs until the buffer is full. EINTR
    // retries, while end of file or any other error stops and returns what was read so far.
    while (got < capacity) {
        const ssize_t n = ::read(fd, buffer + got, capacity - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

// ---- menus ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLocalMenu, CSearchMenuColumn)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

// One row per CLocalMenu::Kind, indexed by it, so kLocalMenus must stay in Search, Log, Info
// order.
struct LocalMenuRow {
    const char* name; // its class name: the three menus share CLocalMenu
    UINT dialogId;
    int buttons;
};
constexpr LocalMenuRow kLocalMenus[3] = {
    {"CLocalSearchMenu", IDD_LOCAL_SEARCH_MENU, 5},
    {"CLocalLogMenu", IDD_LOCAL_LOG_MENU, 1},
    {"CLocalInfoMenu", IDD_LOCAL_INFO_MENU, 1},
};

} // namespace

// kind must be 0 to 2 because it indexes kLocalMenus for the dialog id and button count: five
// buttons for Search, one each for Log and Info.
CLocalMenu::CLocalMenu(CLocalSearchDlg* owner, Kind kind)
    : CSearchMenuColumn(kLocalMenus[kind].dialogId, kLocalMenus[kind].buttons), m_pOwner(owner), m_kind(kind)
{
}

BOOL CLocalMenu::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    const bool removable = host->RunsFromRemovable();
    {
        CResourceSwitch res(host->Resources());
        LoadMenuBackground();
        // Search buttons take their captions and places from kSearchButtons. The single Log or
        // Info button gets the plain menu bitmap and stays hidden, since its page opens without a
        // click.
        for (int i = 0; i < ButtonCount(); ++i) {
            if (m_kind == Search) {
                SkinCaptionButton(i, kSearchButtons[i]);
            } else {
                CSkinCaptionButton& b = m_buttons[i];
                b.LoadBitmap(IDB_MENU_BUTTON);
                b.MoveWindow(2, 1, 130, 35);
                b.ShowWindow(SW_HIDE);
            }
        }
        if (m_kind == Search && removable) {
            // No bookmarks on removable media: File List takes its place.
            m_buttons[3].ShowWindow(SW_HIDE);
            m_buttons[4].MoveWindow(2, 121, 170, 35);
        }
    }
    PlaceMenu();
    // The log is read before OnButton(0) opens the log page, whose OnInitDialog decodes the buffer
    // filled here.
    if (m_kind == Log)
        m_pOwner->ReadLocalLog();
    if (m_kind != Search) {
        OnButton(0);
        return TRUE;
    }
    const FirstView first = DecideFirstView(m_pOwner->m_bBookmarkMode != 0, removable, host->Pending());
    switch (first) {
    case FirstView::Bookmark:
        OnButton(3);
        // In bookmark mode the Log and Info tabs and every Search button except Bookmark are
        // disabled, so only the bookmark page can be reached.
        if (m_pOwner->m_bBookmarkMode) {
            m_pOwner->TabButton(2).EnableButton(FALSE);
            m_pOwner->TabButton(3).EnableButton(FALSE);
            for (int i : {0, 1, 2, 4})
                m_buttons[i].EnableButton(FALSE);
        }
        break;
    case FirstView::Calendar:
        OnButton(2);
        break;
    case FirstView::Event:
        OnButton(1);
        break;
    case FirstView::FileList:
        OnButton(4);
        break;
    default:
        OnButton(0);
        break;
    }
    return TRUE;
}

void CLocalMenu::OnButton(int index)
{
    // An index outside the menu's buttons does nothing. The Log and Info menus have one button, so
    // only index 0 gets past this for them.
    if (index < 0 || index >= ButtonCount())
        return;
    if (m_kind == Log) {
        Press(0);
        m_pOwner->OpenLogPage();
        return;
    }
    if (m_kind == Info) {
        Press(0);
        m_pOwner->OpenInfoPage();
        return;
    }
    // In bookmark mode, every button but Bookmark returns before pressing, so the pending request
    // is left untouched.
    const bool bookmarkMode = m_pOwner->m_bBookmarkMode != 0;
    PendingPlayRequest& pending = m_pOwner->Host()->Pending();
    // Another page than the one that played forgets the pending request.
    auto clearUnless = [&pending](int mode) {
        if (pending.active == 1 && pending.mode != mode)
            pending.Clear();
    };
    switch (index) {
    case 0:
        if (bookmarkMode)
            return;
        Press(0);
        m_pOwner->OpenDateTimePage();
        break;
    case 1:
        if (bookmarkMode)
            return;
        Press(1);
        clearUnless(kPendingEvent);
        m_pOwner->OpenEventPage();
        break;
    case 2:
        if (bookmarkMode)
            return;
        Press(2);
        // A pending timeline request reopens its day: an existing timeline view is shown as it is,
        // and otherwise the played time rebuilds it. On this path the request is not cleared.
        if (pending.active == 1 && pending.mode == kPendingTimeline) {
            // The day that played last comes back without a scan.
            if (CSkinDialog* timeline = m_pOwner->View(IDD_LOCAL_TIMELINE)) {
                timeline->ShowWindow(SW_SHOW);
                return;
            }
            // time is read as signed 32 bits, and negative values become 0. gmtime_r gives a UTC
            // date whose tm_mon 0-11 and tm_mday-1 match the 0-based month and day
            // OpenTimelinePage takes; pending.nodes is copied into its by-value parameter.
            // Example: 86400 gives 1970, month 0, day 1.
            const int32_t t = static_cast<int32_t>(pending.time);
            const std::time_t when = t < 0 ? 0 : t;
            std::tm tm{};
            gmtime_r(&when, &tm);
            m_pOwner->OpenTimelinePage(tm.tm_year + 1900, tm.tm_mon, tm.tm_mday - 1, pending.nodes);
            return;
        }
        clearUnless(kPendingTimeline);
        m_pOwner->OpenCalendarPage();
        break;
    case 3:
        Press(3);
        clearUnless(kPendingBookmark);
        m_pOwner->OpenBookmarkPage();
        break;
    case 4:
        if (bookmarkMode)
            return;
        Press(4);
        clearUnless(kPendingFileList);
        m_pOwner->OpenFileListPage();
        break;
    default:
        break;
    }
}

void CLocalMenu::OnLButtonDown(UINT flags, CPoint point)
{
    // A click on the menu's own background closes any open popup before the usual handling.
    m_pOwner->ClosePopups();
    CSkinDialog::OnLButtonDown(flags, point);
}

// ---- the window ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLocalSearchDlg, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_CONTROL_RANGE(BN_CLICKED, IDC_LOCAL_TAB_SEARCH, IDC_LOCAL_TAB_INFO, OnTabButton)
ON_BN_CLICKED(IDC_LOCAL_CLOSE, OnCloseButton)
ON_MESSAGE(WM_LOCAL_PLAY_REQ, OnLocalPlayRequest)
ON_MESSAGE(WM_LOCAL_OPEN_DAY, OnOpenDay)
ON_MESSAGE(WM_LOCAL_OPEN_CALENDAR, OnOpenCalendar)
END_MESSAGE_MAP()

CLocalSearchDlg::CLocalSearchDlg(CWnd* parent, ILocalSearchHost* host, BYTE opacity)
    : CSkinDialog(IDD_LOCAL_SEARCH, parent), m_pHost(host), m_nOpacity(opacity),
      m_popups(this, host ? host->Resources() : nullptr, IDD_LOCAL_LIST_POPUP, IDD_LOCAL_TIME_POPUP), m_views(kViewIds, std::size(kViewIds), false), m_logBuf(kLocalLogBufSize, 0)
{
    // The router and the calendar client get their owner here; both need it before any popup
    // result can be routed.
    SetTemplate(WS_POPUP, CRect(0, 0, kSearchFrameWidth, kSearchFrameHeight));
    m_router.owner = this;
    m_calendarClient.owner = this;
}

CLocalSearchDlg::~CLocalSearchDlg()
{
    // DestroyWindow runs only while a window handle still exists.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CLocalSearchDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The tab ids 430 to 433 are consecutive, so tab i binds to IDC_LOCAL_TAB_SEARCH + i.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_LOCAL_TAB_SEARCH + i, m_tabs[i]);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_LOCAL_CLOSE, m_btnClose);
}

BOOL CLocalSearchDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pHost->Resources());
        LoadBackground(IDB_BACKGROUND);
        static const int lefts[4] = {22, 0, 93, 164};
        SkinSearchFrameButtons(m_tabs, lefts, m_btnOk, m_btnCancel, m_btnClose);
        // Nothing of this window copies to removable media: Backup stays hidden.
        m_tabs[1].ShowWindow(SW_HIDE);
        if (m_pHost->RunsFromRemovable()) {
            m_tabs[2].ShowWindow(SW_HIDE);
            // lefts[2] is 93, so on removable media Info moves to x 93, where the hidden Log tab
            // would stand.
            m_tabs[3].MoveWindow(93, 1, 71, 65);
        }
    }
    MoveWindow(0, 0, kSearchFrameWidth, kSearchFrameHeight);
    CenterWindow();
    // Opening the Search tab also builds the Search menu, which presses its first view.
    OnSearchTab();
    ApplyOpacity(m_nOpacity);
    return TRUE;
}

BOOL CLocalSearchDlg::DestroyWindow()
{
    // Popups go before the views they report to, and the views before the menus. The queued play
    // requests and decoded log records are then dropped, so a play message still queued finds the
    // deque empty and returns.
    ClosePopups();
    CloseOtherViews(nullptr);
    for (CLocalMenu*& menu : m_menus)
        if (menu)
            menu->DestroyWindow();
    m_playRequests.clear();
    m_logRecords.clear();
    return CSkinDialog::DestroyWindow();
}

BOOL CLocalSearchDlg::OnEraseBkgnd(CDC* dc)
{
    CSkinDialog::OnEraseBkgnd(dc);
    DrawSearchAreaText(dc, m_pHost->Resources(), IDS_BACKGROUND);
    return TRUE;
}

LRESULT CLocalSearchDlg::OnNcHitTest(CPoint point)
{
    // Default gives the normal hit result. Where SearchFrameDrags accepts the point, popups close
    // first and HTCAPTION lets the window be dragged from there.
    const LRESULT hit = Default();
    if (SearchFrameDrags(this, point, hit)) {
        ClosePopups();
        return HTCAPTION;
    }
    return hit;
}

// ---- page framework ----

CSkinDialog* CLocalSearchDlg::View(UINT dialogId) const { return m_views.View(dialogId); }

CSkinDialog* CLocalSearchDlg::CurrentView() const { return m_views.Current(); }

bool CLocalSearchDlg::InSlot(CWnd* page, UINT dialogId) const { return m_views.InSlot(page, dialogId); }

void CLocalSearchDlg::CloseOtherViews(CWnd* keep)
{
    ClosePopups();
    m_views.CloseOthers(keep);
}

CSkinDialog* CLocalSearchDlg::MakePage(UINT dialogId)
{
    CSkinDialog* page = nullptr;
    // Each id gets its page class. An id without one traces and returns nullptr before anything is
    // placed, so the page area keeps its background.
    switch (dialogId) {
    case IDD_FILE_LIST:
        page = new CFileListPage(this);
        break;
    case IDD_LOCAL_INFO:
        page = new CLocalInfoPage(this);
        break;
    case IDD_LOCAL_EVENT:
        page = new CLocalEventPage(this);
        break;
    case IDD_LOCAL_DATE_TIME: {
        // The date starts at the PC's today.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        page = new CLocalDateTimePage(this, tm.tm_year + 1900, tm.tm_mon, tm.tm_mday - 1);
        break;
    }
    case IDD_LOCAL_CALENDAR: {
        // One scan per opening; every year is marked from it.
        m_calendarSegments = ScanCalendarSegments(m_pHost->DownloadFolder());
        // m_yearRecords is rebuilt from the new scan, so a pointer handed out earlier by
        // CalendarYearRecords may no longer be valid.
        m_yearRecords = localsearch::CalendarYearRecords(m_calendarSegments);
        CalendarPageConfig config;
        config.dayClickClearsSavedSearch = false;
        config.openDayMask = localsearch::kOpenableDayKinds;
        page = new CLocalCalendarPage(this, config);
        break;
    }
    case IDD_LOCAL_TIMELINE:
        // The timeline takes the nodes that OpenTimelinePage stored, by move, leaving
        // m_timelineArgs.nodes with no usable content for another page.
        page = new CLocalTimelinePage(this, m_timelineArgs.year, m_timelineArgs.month, m_timelineArgs.day,
                                      std::move(m_timelineArgs.nodes));
        break;
    case IDD_LOCAL_LOG:
        page = new CLocalLogPage(this);
        break;
    case localplay::IDD_BOOKMARK_PAGE:
        page = new localplay::CBookmarkPage(this, this);
        break;
    default:
        TRACE("local search: no page %u\n", dialogId);
        return nullptr;
    }
    return m_views.Place(dialogId, page, this);
}

CSkinDialog* CLocalSearchDlg::OpenView(UINT dialogId)
{
    // View returns the existing page of this id or nullptr. An existing view is kept while every
    // other one closes; with none, all close before ShowOrMake builds the page through MakePage.
    CloseOtherViews(View(dialogId));
    return m_views.ShowOrMake(dialogId, [&] { return MakePage(dialogId); });
}

// ---- tabs ----

void CLocalSearchDlg::OnTabButton(UINT id)
{
    // Backup (431) has no case, so a click on it does nothing.
    switch (id) {
    case IDC_LOCAL_TAB_SEARCH:
        OnSearchTab();
        break;
    case IDC_LOCAL_TAB_LOG:
        OnLogTab();
        break;
    case IDC_LOCAL_TAB_INFO:
        OnInfoTab();
        break;
    default:
        break;
    }
}

void CLocalSearchDlg::SelectTab(int tab, CLocalMenu::Kind keep)
{
    // Backup, tab 1, is never reset because it stays hidden. The chosen tab shows pressed, and the
    // other two menus are destroyed.
    for (int i : {0, 2, 3})
        m_tabs[i].SetState(0);
    m_tabs[tab].SetState(1);
    for (int k = 0; k < 3; ++k)
        if (k != keep && m_menus[k])
            m_menus[k]->DestroyWindow();
}

void CLocalSearchDlg::ShowMenu(CLocalMenu::Kind kind)
{
    ShowSearchMenu(m_menus[kind], this, [&] { return new CLocalMenu(this, kind); });
}

void CLocalSearchDlg::OnSearchTab()
{
    SelectTab(0, CLocalMenu::Search);
    ShowMenu(CLocalMenu::Search);
}

void CLocalSearchDlg::OnLogTab()
{
    SelectTab(2, CLocalMenu::Log);
    ShowMenu(CLocalMenu::Log);
    // Leaving Search clears the play table and the pending request. The Search menu then reopens
    // on Date/Time, unless bookmark mode or removable media decide otherwise.
    m_pHost->ClearPlayTable();
    m_pHost->Pending().Clear();
}

void CLocalSearchDlg::OnInfoTab()
{
    SelectTab(3, CLocalMenu::Info);
    ShowMenu(CLocalMenu::Info);
    m_pHost->ClearPlayTable();
    m_pHost->Pending().Clear();
}

// ---- popups ----

BOOL CLocalSearchDlg::OpenListPopup(CWnd* page, ISearchPopupClient* client, int field,
                                    const ListPopupRequest& request, int firstChoosable, BOOL grid)
{
    // An open time popup commits as it goes: it reports to the page that
    // opened it, so the router changes only after it has gone.
    m_popups.Close();
    m_router.page = page;
    m_router.client = client;
    // m_router, not the page's own client, goes to the popup, so every result passes the slot
    // check first.
    return m_popups.OpenList(page, &m_router, field, request, firstChoosable, grid);
}

BOOL CLocalSearchDlg::OpenTimePopup(CWnd* page, ISearchPopupClient* client, int field,
                                    const TimePopupRequest& request)
{
    m_popups.Close();
    m_router.page = page;
    m_router.client = client;
    return m_popups.OpenTime(page, &m_router, field, request);
}

void CLocalSearchDlg::Router::OnListChosen(int field, int index)
{
    // An index of -1 or a missing client passes nothing on.
    if (index == -1 || !client)
        return;
    // List popups serve only the Date/Time and Calendar pages. A result for any other page, or for
    // one already replaced in its slot, is dropped.
    if (!owner->InSlot(page, IDD_LOCAL_DATE_TIME) && !owner->InSlot(page, IDD_LOCAL_CALENDAR)) {
        TRACE("local search: list result for a page gone from its slot dropped\n");
        return;
    }
    client->OnListChosen(field, index);
}

void CLocalSearchDlg::Router::OnTimeChosen(int field, int hour, int minute, int second)
{
    if (!client)
        return;
    // Time popups serve only the Date/Time and Timeline pages, with the same drop rule.
    if (!owner->InSlot(page, IDD_LOCAL_DATE_TIME) && !owner->InSlot(page, IDD_LOCAL_TIMELINE)) {
        TRACE("local search: time result for a page gone from its slot dropped\n");
        return;
    }
    client->OnTimeChosen(field, hour, minute, second);
}

// ---- the client log ----

void CLocalSearchDlg::ReadLocalLog()
{
    const std::string path = m_pHost->ClientLogFile();
    // The file is opened only to see whether it exists; when it does not, the buffer and its
    // length keep whatever they held. Otherwise the buffer is zeroed and refilled with up to
    // 2,400,000 bytes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;  // nothing changes
    ::close(fd);
    std::fill(m_logBuf.begin(), m_logBuf.end(), 0);
    m_nLogBufLen = ReadLogPrefix(path, m_logBuf.data(), m_logBuf.size());
}

void CLocalSearchDlg::ClearLogBuffer()
{
    // Zeroing plus a length of 0 makes the next TakeClientLog return no records.
    std::fill(m_logBuf.begin(), m_logBuf.end(), 0);
    m_nLogBufLen = 0;
}

// ---- list operations ----

void CLocalSearchDlg::SetLogListColumns(CWnd* page, CListCtrl* list, int count, const int (&widths)[6])
{
    // Column and cell writes reach the list only while the calling page is the one in the log
    // slot, so a replaced page cannot change it.
    if (InSlot(page, IDD_LOCAL_LOG))
        ApplySearchListColumns(list, count, widths, kMaxColumns);
}

void CLocalSearchDlg::SetLogListCell(CWnd* page, CListCtrl* list, int column, const char* text)
{
    if (InSlot(page, IDD_LOCAL_LOG))
        ApplySearchListCell(list, column, text);
}

void CLocalSearchDlg::SetInfoListColumns(CWnd* page, CListCtrl* list, int count, const int (&widths)[6])
{
    // The info page's writes follow the same rule against the info slot.
    if (InSlot(page, IDD_LOCAL_INFO))
        ApplySearchListColumns(list, count, widths, kMaxColumns);
}

void CLocalSearchDlg::SetInfoListCell(CWnd* page, CListCtrl* list, int column, const char* text)
{
    if (InSlot(page, IDD_LOCAL_INFO))
        ApplySearchListCell(list, column, text);
}

// ---- play ----

void CLocalSearchDlg::PostPlayRequest(const LocalPlayRequest& request)
{
    // Queued by value: the page that asked may be gone when it is handled.
    m_playRequests.push_back(request);
    // The request goes into the queue before the message is posted, so the handler finds it there.
    PostMessage(WM_LOCAL_PLAY_REQ);
}

void CLocalSearchDlg::PostPlayRequestAndClose(const LocalPlayRequest& request)
{
    PostPlayRequest(request);
    PostMessage(WM_CLOSE);
}

LRESULT CLocalSearchDlg::OnLocalPlayRequest(WPARAM, LPARAM)
{
    // Each message handles one request. An empty queue, as after DestroyWindow has cleared it,
    // returns at once.
    if (m_playRequests.empty())
        return 0;
    const LocalPlayRequest request = m_playRequests.front();
    m_playRequests.pop_front();
    // The play views go first, the page that posted among them: none of
    // them may read or change the list while it is rebuilt.
    CloseOtherViews(nullptr);
    m_pHost->StartLocalPlay(this, request);
    return 0;
}

int CLocalSearchDlg::PendingRow()
{
    const PendingPlayRequest& p = m_pHost->Pending();
    // A row comes back only for an active bookmark request; anything else gives -1.
    return p.active == 1 && p.mode == kPendingBookmark ? p.row : -1;
}

void CLocalSearchDlg::SetPendingRequest(int mode, int row)
{
    PendingPlayRequest& p = m_pHost->Pending();
    // Clear first resets the time, filter and nodes of any earlier request; then the new mode and
    // row are set active.
    p.Clear();
    p.active = 1;
    p.mode = mode;
    p.row = row;
}

} // namespace localsearch

namespace localsearch {

// ---- calendar ----

void CLocalSearchDlg::CalendarYearRecords(const BYTE** data, size_t* size)
{
    *data = m_yearRecords.data();
    *size = m_yearRecords.size();
}

int CLocalSearchDlg::CalendarPcYear()
{
    // Example: a clock reading 2045 starts the calendar at 2037, and one reading 1999 starts it at
    // 2000.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // A clock outside the calendar's years starts at its nearest end.
    return std::clamp(tm.tm_year + 1900, 2000, 2037);
}

void CLocalSearchDlg::CalendarOpenYearList(CWnd* page, int field, const ListPopupRequest& request)
{
    // firstChoosable is 0 and grid is TRUE. m_calendarClient is the client, so the router's
    // calendar-slot check runs before the year reaches the calendar page.
    OpenListPopup(page, &m_calendarClient, field, request, 0, TRUE);
}

void CLocalSearchDlg::CalendarClient::OnListChosen(int field, int index)
{
    // The calendar is looked up again when the result arrives. If the view there is not a
    // CPlayCalendarPage, the year is dropped.
    if (auto* page = dynamic_cast<CPlayCalendarPage*>(owner->View(IDD_LOCAL_CALENDAR)))
        page->OnYearChosen(field, index);
}

void CLocalSearchDlg::CalendarRequestDay(int, const BYTE (&)[DayRequest::kSize])
{
    // The code and payload are not read; the day comes from the calendar page's own selection.
    // Month and day pack into lParam as month * 32 + day, which works because day 0-30 stays below
    // 32: month 11, day 30 gives 382.
    auto* page = dynamic_cast<CPlayCalendarPage*>(View(IDD_LOCAL_CALENDAR));
    if (!page)
        return;
    // The page is still inside its click handler: the timeline (which
    // replaces it) opens once that has returned.
    PostMessage(WM_LOCAL_OPEN_DAY, static_cast<WPARAM>(page->Year()),
                static_cast<LPARAM>(page->Month() * 32 + page->Day()));
}

LRESULT CLocalSearchDlg::OnOpenDay(WPARAM wParam, LPARAM lParam)
{
    // Unpacks the posted values: 382 / 32 = 11 and 382 % 32 = 30.
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam / 32),
              day = static_cast<int>(lParam % 32);
    if (!View(IDD_LOCAL_CALENDAR))
        return 0;  // the calendar went meanwhile
    // The day's nodes come from the scan made when the calendar page was built, not from a new
    // scan.
    OpenTimelinePage(year, month, day, DayNodes(m_calendarSegments, year, month, day));
    return 0;
}

void CLocalSearchDlg::CalendarNoRecordings() { m_pHost->PostNotice(this, 0x110000); }

void CLocalSearchDlg::OpenTimelinePage(int year, int month, int day, std::vector<DaySegmentNode> nodes)
{
    m_timelineArgs.year = year;
    m_timelineArgs.month = month;
    m_timelineArgs.day = day;
    m_timelineArgs.nodes = std::move(nodes);
    OpenView(IDD_LOCAL_TIMELINE);
    // Clears whatever MakePage did not move out, so a later timeline never starts from these
    // nodes.
    m_timelineArgs.nodes.clear();
}

LRESULT CLocalSearchDlg::OnOpenCalendar(WPARAM, LPARAM)
{
    // Handles WM_LOCAL_OPEN_CALENDAR by opening the calendar view without the pending-request
    // check that the Calendar button makes.
    OpenCalendarPage();
    return 0;
}

} // namespace localsearch
