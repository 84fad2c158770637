/*
 * A popup search window with four tab buttons, each showing a menu, and one view at a time built
 * by factories kept per dialog id. Recorder replies come from other threads through
 * CSearchReplyPort, which queues hand-off items under a mutex and posts WM_SEARCH_HANDOFF.
 * OnHandOff then drains the queue on the window's thread, and Apply stores the bytes in
 * m_yearRecords, m_segments or m_reply before opening the page that reads them back through the
 * host callbacks. DecideOpening, DecideRightChange and DecideBackupTab work out from the rights
 * facts which tabs stay enabled and which one opens. The port is registered with the session in
 * OnInitDialog and let go in DestroyWindow or the destructor, whichever runs first.
 */
#include "search/RemoteSearchDlg.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/sys/Sync.h"
#include "platform/sys/Trace.h"
#include "platform/win/ListCtrl.h"
#include "platform/win/ModalLoops.h"
#include "search/PlayTimelinePage.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

#include <QPrinter>

namespace {

// Resource ids looked up in the host's resource module, which OnInitDialog switches to before
// loading the background.
constexpr UINT IDB_SEARCH_BACKGROUND = 1650;
constexpr UINT IDS_SEARCH_BUSY = 5810;

// Every view's dialog number: what CloseOtherViews walks.
constexpr UINT kViewIds[] = {IDD_PLAY_DATE_TIME, IDD_PLAY_EVENT_LIST, IDD_PLAY_CALENDAR, IDD_PLAY_TIMELINE,
                             IDD_BACKUP_DATE_TIME, IDD_BACKUP_EVENT_LIST, IDD_LOG_ALL, IDD_LOG_OPERATION,
                             IDD_LOG_EVENT, IDD_LOG_POWER, IDD_LOG_CLIENT, IDD_LOG_RECORD, IDD_LOG_ARCHIVE,
                             IDD_SYSTEM_INFO, IDD_STATUS_INFO, IDD_BACKUP_CHANNEL, IDD_PLAY_CHANNEL, IDD_LOG_DETAIL,
                             IDD_LOG_SCHEDULE, IDD_LOG_MOTION_REGION, IDD_BACKUP_TIMELINE, IDD_BACKUP_CALENDAR,
                             IDD_EVENT_SEARCH};
// Only pages held in these slots may set list columns and cells through SetLogListColumns and
// SetLogListCell; a call from any other page is ignored.
constexpr UINT kLogListPages[] = {IDD_LOG_ALL,    IDD_LOG_OPERATION, IDD_LOG_EVENT,  IDD_LOG_POWER,
                                  IDD_LOG_CLIENT, IDD_LOG_RECORD,    IDD_LOG_ARCHIVE, IDD_LOG_DETAIL};
// The same gate for SetInfoListColumns and SetInfoListCell.
constexpr UINT kInfoListPages[] = {IDD_SYSTEM_INFO, IDD_STATUS_INFO};

// True only when a search is saved and it came from a log record; an opening then lands on the Log
// tab instead of Search.
bool SavedFromLog(const SavedSearch& s) { return s.saved && s.fromLog; }

}  // namespace

// Maps log kinds 1-6 to their list pages and any other kind to 0, which OpenLogPage treats as
// nothing to open; for example, kind 3 gives kPages[2], IDD_LOG_OPERATION.
int LogPageDialog(int kind)
{
    static constexpr UINT kPages[] = {IDD_LOG_POWER, IDD_LOG_RECORD, IDD_LOG_OPERATION,
                                      IDD_LOG_CLIENT, IDD_LOG_EVENT, IDD_LOG_ARCHIVE};
    return kind >= 1 && kind <= 6 ? static_cast<int>(kPages[kind - 1]) : 0;
}

// ---- Decisions ----------------------------------------------------------------------

OpeningDecision DecideOpening(const SearchRightsFacts& f, bool presetSection, bool savedFromLog)
{
    OpeningDecision d;
    // Rights narrow the tabs only for a session with a new-model recorder; other cases fall
    // through to the download check and the Search or Log opening.
    if (f.session && f.newModel) {
        // A preset section goes straight to Backup, except while a download runs, when nothing
        // opens but the window stays up.
        if (presetSection) {
            d.open = f.downloadOn ? SearchTab::None : SearchTab::Backup;
            return d;
        }
        // Without the search right the Search, Log and Info buttons go dark, so a running download
        // leaves nothing usable and the window closes.
        if (!f.searchRight) {
            d.tabEnabled[0] = d.tabEnabled[2] = d.tabEnabled[3] = false;
            if (f.downloadOn) {
                d.close = true;
                d.open = SearchTab::None;
            } else {
                d.open = SearchTab::Backup;
            }
            return d;
        }
        // A new model without the backup right loses only the Backup button and then opens as
        // usual.
        if (!f.backupRight)
            d.tabEnabled[1] = false;
    }
    // A running download also disables Backup for old models and for new models that have the
    // backup right; a new model without it was already handled above.
    if (f.session && f.downloadOn && (!f.newModel || f.backupRight))
        d.tabEnabled[1] = false;
    d.open = savedFromLog ? SearchTab::Log : SearchTab::Search;
    return d;
}

// `which` 0 only re-derives the button states from the open menus, 1 acts as a loss of the search
// right, and any other value as a loss of the backup right.
RightChangeDecision DecideRightChange(const SearchRightsFacts& f, WPARAM which, bool backupMenuOpen,
                                      bool savedFromLog)
{
    RightChangeDecision d;
    // With no session or an old model, act is never set, and OnRightChange then does nothing.
    if (!f.session || !f.newModel)
        return d;
    d.act = true;
    if (which == 0) {
        d.statesFromMenus = true;
        return d;
    }
    if (which == 1) {
        d.tabEnabled[0] = d.tabEnabled[2] = d.tabEnabled[3] = false;
        if (f.downloadOn)
            d.close = true;
        else
            d.open = SearchTab::Backup;
        return d;
    }
    // The backup right is gone: if the Backup menu is open the window moves to Log or Search,
    // otherwise only the pressed states are redrawn.
    d.tabEnabled[1] = false;
    if (backupMenuOpen)
        d.open = savedFromLog ? SearchTab::Log : SearchTab::Search;
    else
        d.statesFromMenus = true;
    return d;
}

// Gives the tab the Backup button should lead to. For example, with the Log menu open, the search
// right but no backup right, it returns Log, and OnBackupTab reopens Log instead.
SearchTab DecideBackupTab(const SearchRightsFacts& f, SearchTab openMenu, bool* close)
{
    *close = false;
    // Backup is refused only for a new-model session without the backup right.
    if (!f.session || !f.newModel || f.backupRight)
        return SearchTab::Backup;
    if (f.searchRight)
        return openMenu == SearchTab::None || openMenu == SearchTab::Backup ? SearchTab::Search : openMenu;
    *close = true;
    return SearchTab::None;
}

// ---- The reply port -------------------------------------------------------------------

void CSearchReplyPort::Queue(SearchHandOff item)
{
    {
        // The lock covers only the push; the post runs after it is released, so Take on the window
        // thread never waits on a post.
        std::lock_guard<std::mutex> lock(m_lock);
        // Each item posts its own message, but OnHandOff drains the whole queue at once, so later
        // messages may find it empty.
        m_queue.push_back(std::move(item));
    }
    ::PostMessage(m_hWnd.load(), WM_SEARCH_HANDOFF, 0, 0);
}

// With subWindowFirst, the CloseView item is queued and its message posted before WM_CLOSE, so the
// views close through the hand-off before the window handles the close.
void CSearchReplyPort::PostClose(BOOL subWindowFirst)
{
    if (subWindowFirst)
        PostCloseSubWindow();
    ::PostMessage(m_hWnd.load(), WM_CLOSE, 0, 0);
}

void CSearchReplyPort::PostCloseSubWindow()
{
    SearchHandOff item;
    item.what = SearchHandOff::CloseView;
    Queue(std::move(item));
}

void CSearchReplyPort::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    ::PostMessage(m_hWnd.load(), message, wParam, lParam);
}

void CSearchReplyPort::PostSearchReply(SearchReply kind, std::vector<BYTE> bytes)
{
    SearchHandOff item;
    item.what = SearchHandOff::Reply;
    item.kind = kind;
    item.bytes = std::move(bytes);
    Queue(std::move(item));
}

void CSearchReplyPort::PostSearchRefused(SearchReply kind, BOOL postEmpty)
{
    SearchHandOff item;
    item.what = SearchHandOff::Refused;
    item.kind = kind;
    item.postEmpty = postEmpty;
    Queue(std::move(item));
}

void CSearchReplyPort::PostSearchDropped(SearchReply kind)
{
    SearchHandOff item;
    item.what = SearchHandOff::Dropped;
    item.kind = kind;
    Queue(std::move(item));
}

void CSearchReplyPort::PostBackupSize(DWORD sizeKByte)
{
    SearchHandOff item;
    item.what = SearchHandOff::BackupSize;
    item.sizeKByte = sizeKByte;
    Queue(std::move(item));
}

void CSearchReplyPort::PostBackupSizeRefused()
{
    SearchHandOff item;
    item.what = SearchHandOff::BackupSizeRefused;
    Queue(std::move(item));
}

// Reads the window pointer atomically, since session threads call this while the window thread may
// attach.
WPARAM CSearchReplyPort::NoticeSender() { return reinterpret_cast<WPARAM>(m_pWnd.load()); }

// Swaps the whole queue out under the lock, so the caller applies the items without holding it and
// new replies can be queued meanwhile.
std::deque<SearchHandOff> CSearchReplyPort::Take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::deque<SearchHandOff> out;
    out.swap(m_queue);
    return out;
}

// ---- The window ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRemoteSearchDlg, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_CONTROL_RANGE(BN_CLICKED, IDC_SEARCH_TAB_FIRST, IDC_SEARCH_TAB_FIRST + 3, OnTabButton)
ON_BN_CLICKED(IDC_SEARCH_CLOSE, OnCloseButton)
ON_BN_CLICKED(IDC_SEARCH_CANCEL, OnCancelButton)
ON_MESSAGE(WM_SEARCH_HANDOFF, OnHandOff)
ON_MESSAGE(WM_RIGHT_CHANGE, OnRightChange)
ON_MESSAGE(WM_PLAY_REFUSED, OnPlayRefused)
ON_MESSAGE(WM_TRANS_INFO_MONTH, OnTransInfoMonth)
ON_MESSAGE(WM_TRANS_INFO_DAY, OnTransInfoDay)
END_MESSAGE_MAP()

CRemoteSearchDlg::CRemoteSearchDlg(CWnd* parent, IRemoteSearchHost* host, BYTE opacity)
    : CSkinDialog(IDD_REMOTE_SEARCH, parent), m_pHost(host), m_nOpacity(opacity),
      m_popups(this, host ? host->SearchResources() : nullptr), m_views(kViewIds, std::size(kViewIds), true)
{
    SetTemplate(WS_POPUP, CRect(0, 0, kSearchFrameWidth, kSearchFrameHeight));
    // The calendar popup client points back at this window, so a chosen year can be routed to
    // whichever calendar page is open.
    m_calendarClient.owner = this;
    // A saved search brings back its own channel mask; otherwise every channel the rights allow is
    // selected.
    m_nChannelMask = StartingChannelMask();
    // The two pages this window draws itself; other parts of the client add
    // theirs with SetPageFactory.
    m_factories[IDD_PLAY_CALENDAR] = [](CRemoteSearchDlg& owner, const PageArgs&) -> CSkinDialog* {
        return new CPlayCalendarPage(&owner);
    };
    m_factories[IDD_PLAY_TIMELINE] = [](CRemoteSearchDlg& owner, const PageArgs& a) -> CSkinDialog* {
        return new CPlayTimelinePage(&owner, a.a, a.b, a.c);
    };
    // The factories are plain map entries, so any set later, here or through SetPageFactory,
    // replaces an earlier one for the same id.
    JoinPages();
}

// Registers the factories for the remaining views. Pages that open on a date (timelines, log
// detail, schedule and motion region) take the three PageArgs values, and the backup pages see the
// window only through their host interfaces.
void CRemoteSearchDlg::JoinPages()
{
    using A = const PageArgs&;
    using W = CRemoteSearchDlg&;
    m_factories[IDD_PLAY_DATE_TIME] = [](W w, A) -> CSkinDialog* { return new CPlayDateTimePage(&w); };
    m_factories[IDD_EVENT_SEARCH] = [](W w, A) -> CSkinDialog* { return new CEventSearchPage(&w); };
    m_factories[IDD_PLAY_EVENT_LIST] = [](W w, A) -> CSkinDialog* { return new CPlayEventListPage(&w); };
    m_factories[IDD_PLAY_CHANNEL] = [](W w, A) -> CSkinDialog* { return new CPlayChannelPage(&w); };
    m_factories[IDD_BACKUP_CHANNEL] = [](W w, A) -> CSkinDialog* { return new CBackupChannelPage(&w); };
    m_factories[IDD_BACKUP_TIMELINE] = [](W w, A a) -> CSkinDialog* {
        return new CBackupTimelinePage(&w, a.a, a.b, a.c);
    };
    m_factories[IDD_BACKUP_DATE_TIME] = [](W w, A) -> CSkinDialog* {
        return new CBackupDateTimePage(static_cast<IBackupPageHost*>(&w));
    };
    m_factories[IDD_BACKUP_EVENT_LIST] = [](W w, A) -> CSkinDialog* {
        return new CBackupEventPage(static_cast<IBackupPageHost*>(&w));
    };
    m_factories[IDD_BACKUP_CALENDAR] = [](W w, A) -> CSkinDialog* {
        return new CBackupCalendarPage(static_cast<ICalendarPageHost*>(&w));
    };
    static constexpr std::pair<UINT, LogPage> kLogPages[] = {
        {IDD_LOG_ALL, LogPage::All},       {IDD_LOG_OPERATION, LogPage::Operation},
        {IDD_LOG_EVENT, LogPage::Event},   {IDD_LOG_POWER, LogPage::Power},
        {IDD_LOG_CLIENT, LogPage::Client}, {IDD_LOG_RECORD, LogPage::Record},
        {IDD_LOG_ARCHIVE, LogPage::Archive}};
    // One factory per log list kind. The kind is copied to a plain local so each lambda captures
    // its own value by copy.
    for (const auto& [id, page] : kLogPages) {
        const LogPage p = page;
        m_factories[id] = [p](W w, A) -> CSkinDialog* { return new CLogListPage(&w, p); };
    }
    // IDD_LOG_DETAIL is one of the log list slots, yet it has its own factory that takes the
    // record's arguments.
    m_factories[IDD_LOG_DETAIL] = [](W w, A a) -> CSkinDialog* { return new CLogDetailPage(&w, a.a, a.b, a.c); };
    m_factories[IDD_LOG_SCHEDULE] = [](W w, A a) -> CSkinDialog* {
        return new CLogSchedulePage(&w, a.a, a.b, a.c);
    };
    m_factories[IDD_LOG_MOTION_REGION] = [](W w, A a) -> CSkinDialog* {
        return new CLogMotionRegionPage(&w, a.a, a.b, a.c);
    };
    m_factories[IDD_SYSTEM_INFO] = [](W w, A) -> CSkinDialog* { return new CSystemInfoPage(&w); };
    m_factories[IDD_STATUS_INFO] = [](W w, A) -> CSkinDialog* { return new CStatusInfoPage(&w); };
}

PrinterProvider IRemoteSearchHost::SearchPrinter() { return DefaultPrinter; }

void IRemoteSearchHost::SearchToday(int* year, int* month, int* day)
{
    // Reports the local date with month 0-11 and a 0-based day; for example, the fifth of a month
    // gives day 4.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon;
    *day = tm.tm_mday - 1;
}

CRemoteSearchDlg::~CRemoteSearchDlg()
{
    // An object destroyed with its window still up tears it down first, and that unregisters the
    // port through DestroyWindow.
    if (GetSafeHwnd())
        DestroyWindow();
    // Never left registered, whatever happened to the window.
    if (m_bRegistered)
        if (CSessionWnd* s = Session())
            s->SetSearchWindow(nullptr);
}

// Replaces any factory for the id, including the built-in ones, so a host can swap in its own
// page.
void CRemoteSearchDlg::SetPageFactory(UINT dialogId, PageFactory factory) { m_factories[dialogId] = std::move(factory); }

// DecideOpening reads the flag only in OnInitDialog, so to steer the opening it must be set before
// the window is created. BackupPresetSection hands the range to the backup pages, and
// DestroyWindow clears it.
void CRemoteSearchDlg::SetPresetSection(DWORD from, DWORD to)
{
    m_bPresetSection = 1;
    m_nPresetFrom = from;
    m_nPresetTo = to;
}

CSessionWnd* CRemoteSearchDlg::Session() const { return m_pHost ? m_pHost->SearchSession() : nullptr; }

HINSTANCE CRemoteSearchDlg::Resources() const { return m_pHost ? m_pHost->SearchResources() : nullptr; }

DWORD CRemoteSearchDlg::AllChannels() const
{
    // The rights' channel count is clamped to 0-32, with 16 when there is no host.
    const int n = std::clamp(m_pHost ? m_pHost->SearchRights().channels : 16, 0, 32);
    // A shift of a 32-bit value by 32 is undefined, so 32 channels are set directly; for example,
    // 16 gives 0xFFFF and 0 gives 0.
    return n >= 32 ? 0xFFFFFFFFu : ((DWORD(1) << n) - 1);
}

DWORD CRemoteSearchDlg::StartingChannelMask() const
{
    // The mask of the saved search wins whenever one is saved.
    const SavedSearch s = Saved();
    return s.saved ? s.mask : AllChannels();
}

SavedSearch CRemoteSearchDlg::Saved() const
{
    // With no session, the default record comes back with saved 0.
    SavedSearch s;
    if (CSessionWnd* session = Session()) {
        BYTE record[CSearchStore::kRecordSize];
        // The session's stored bytes are copied out and decoded into the fields.
        session->SearchStore().Record(record);
        DecodeSavedSearch(record, sizeof record, &s);
    }
    return s;
}

void CRemoteSearchDlg::ClearSavedSearch()
{
    if (CSessionWnd* s = Session())
        s->SearchStore().Clear();
}

void CRemoteSearchDlg::ClearSavedSearchWithLists()
{
    if (CSessionWnd* s = Session())
        s->SearchStore().ClearWithSavedLists();
}

void CRemoteSearchDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The tab buttons sit on consecutive ids from IDC_SEARCH_TAB_FIRST, which matches the range
    // OnTabButton handles.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SEARCH_TAB_FIRST + i, m_tabs[i]);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDC_SEARCH_CANCEL, m_btnCancel);
    DDX_Control(dx, IDC_SEARCH_CLOSE, m_btnClose);
}

BOOL CRemoteSearchDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The port gets its window before the session learns of it, so the first queued reply already
    // has a target.
    m_port.Attach(this);
    if (CSessionWnd* s = Session()) {
        // From here on, session threads can queue replies; m_bRegistered tells the destructor and
        // DestroyWindow to undo it.
        s->SetSearchWindow(&m_port);
        m_bRegistered = true;
    }
    {
        // The background and button skins load from the host's resource module while this scope
        // lasts.
        CResourceSwitch res(Resources());
        LoadBackground(IDB_SEARCH_BACKGROUND);
        // The x positions of the four tab buttons, left to right.
        static const int lefts[4] = {22, 93, 164, 235};
        SkinSearchFrameButtons(m_tabs, lefts, m_btnOk, m_btnCancel, m_btnClose);
    }
    MoveWindow(0, 0, kSearchFrameWidth, kSearchFrameHeight);
    CenterWindow();

    // Without a session no decision is made and no tab opens.
    if (Session()) {
        const OpeningDecision d =
            DecideOpening(m_pHost->SearchRights(), m_bPresetSection != 0, SavedFromLog(Saved()));
        for (int i = 0; i < 4; ++i)
            if (!d.tabEnabled[i])
                m_tabs[i].EnableButton(FALSE);
        // The close is posted rather than done inside OnInitDialog, so creation finishes first.
        if (d.close)
            PostMessage(WM_CLOSE);
        else if (d.open != SearchTab::None)
            OpenTab(d.open);
    }
    ApplyOpacity(m_nOpacity);
    return TRUE;
}

BOOL CRemoteSearchDlg::DestroyWindow()
{
    // The session lets go of the window first: no reply can be queued into
    // anything freed below.
    if (CSessionWnd* s = Session()) {
        if (m_bRegistered) {
            s->SetSearchWindow(nullptr);
            m_bRegistered = false;
        }
        // The channel mask chosen here is handed back to the session for the next play.
        s->SetPlayChannelMask(m_nChannelMask);
    }
    // Hand-offs still queued are discarded unapplied.
    m_port.Take();
    // With nullptr kept, every view and popup closes.
    CloseOtherViews(nullptr);
    m_logRecords.clear();
    m_reply.clear();
    m_yearRecords.clear();
    m_segments.clear();
    // The preset is cleared, so a window created again from this object opens normally.
    m_bPresetSection = 0;
    m_nPresetFrom = 0;
    m_nPresetTo = 0;
    return CSkinDialog::DestroyWindow();
}

// ---- drawing and dragging ----

BOOL CRemoteSearchDlg::OnEraseBkgnd(CDC* dc)
{
    CSkinDialog::OnEraseBkgnd(dc);
    // While busy, the wait text is drawn over the freshly erased background.
    if (m_bBusy)
        DrawSearchAreaText(dc, Resources(), IDS_SEARCH_BUSY);
    return TRUE;
}

LRESULT CRemoteSearchDlg::OnNcHitTest(CPoint point)
{
    // SearchFrameDrags decides from the default hit whether this point drags the frame; HTCAPTION
    // then lets the system move the window.
    const LRESULT hit = Default();
    if (SearchFrameDrags(this, point, hit)) {
        // A popup would otherwise float where the window was.
        ClosePopups();
        return HTCAPTION;
    }
    return hit;
}

void CRemoteSearchDlg::SetBusy(BOOL busy)
{
    // The flag is normalised to TRUE or FALSE, so a repeated call with any nonzero value neither
    // repaints nor flips the state.
    const BOOL b = busy ? TRUE : FALSE;
    if (b == m_bBusy)
        return;
    // While busy, all four tab handlers return early.
    m_bBusy = b;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

// ---- page framework ----

CSkinDialog* CRemoteSearchDlg::View(UINT dialogId) const { return m_views.View(dialogId); }

CSearchMenuBase* CRemoteSearchDlg::Menu(SearchTab tab) const
{
    // Any value outside 0-3, such as SearchTab::None, gives nullptr.
    const int i = static_cast<int>(tab);
    return i >= 0 && i < 4 ? m_menus[i] : nullptr;
}

CSkinDialog* CRemoteSearchDlg::CurrentView() const { return m_views.Current(); }

void CRemoteSearchDlg::CloseOtherViews(CWnd* keep)
{
    // Popups go first, as they hang off the views that close next.
    ClosePopups();
    m_views.CloseOthers(keep);
}

CSkinDialog* CRemoteSearchDlg::MakePage(UINT dialogId, const PageArgs& args)
{
    // A missing or empty factory yields nullptr and nothing is placed.
    auto f = m_factories.find(dialogId);
    if (f == m_factories.end() || !f->second)
        return nullptr;
    // The page is placed under its dialog id, so View(dialogId) finds it later.
    return m_views.Place(dialogId, f->second(*this, args), this);
}

CSkinDialog* CRemoteSearchDlg::MakeView(UINT dialogId, const PageArgs& args)
{
    // An existing view is shown again; MakePage runs only when there is none.
    return m_views.ShowOrMake(dialogId, [&] { return MakePage(dialogId, args); });
}

CSkinDialog* CRemoteSearchDlg::OpenView(UINT dialogId, const PageArgs& args)
{
    // Every other view closes first, while the target view, if it exists, is kept.
    CloseOtherViews(View(dialogId));
    CSkinDialog* page = MakeView(dialogId, args);
    if (!page) {
        // A missing page also ends the busy state, so the tabs stay usable.
        TRACE("search window: no page %u\n", dialogId);
        SetBusy(FALSE);
    } else if (dialogId == IDD_EVENT_SEARCH) {
        // The event search asks nothing when it opens: the menu's busy flag
        // ends here.
        SetBusy(FALSE);
    }
    return page;
}

void CRemoteSearchDlg::OpenPlayTimelinePage(int year, int month, int day)
{
    // The timeline opens without a request; its segments are already in m_segments.
    CloseOtherViews(View(IDD_PLAY_TIMELINE));
    SetBusy(FALSE);
    MakeView(IDD_PLAY_TIMELINE, {year, month, day});
}

void CRemoteSearchDlg::OpenBackupTimelinePage(int year, int month, int day)
{
    CloseOtherViews(View(IDD_BACKUP_TIMELINE));
    SetBusy(FALSE);
    // The size component is forgotten only when a new timeline is made, so a timeline shown again
    // keeps its size.
    if (!View(IDD_BACKUP_TIMELINE))
        m_timelineSize.Forget();
    MakeView(IDD_BACKUP_TIMELINE, {year, month, day});
}

void CRemoteSearchDlg::OpenLogPage(int kind)
{
    const int id = LogPageDialog(kind);
    if (!id)
        return;
    // The list selection belongs to one log kind, so switching kinds drops it.
    if (m_nLogKind != kind)
        m_nLogSelection = -1;
    m_nLogKind = kind;
    OpenView(static_cast<UINT>(id));
}

// ---- tabs ----

SearchTab CRemoteSearchDlg::OpenMenuTab() const
{
    // Returns the lowest-index open menu, or None when no menu is open.
    for (int i = 0; i < 4; ++i)
        if (m_menus[i])
            return static_cast<SearchTab>(i);
    return SearchTab::None;
}

void CRemoteSearchDlg::OnTabButton(UINT id)
{
    // The button's id offset is the tab index.
    OpenTab(static_cast<SearchTab>(id - IDC_SEARCH_TAB_FIRST));
}

void CRemoteSearchDlg::OpenTab(SearchTab tab)
{
    switch (tab) {
    case SearchTab::Search:
        OnSearchTab();
        break;
    case SearchTab::Backup:
        OnBackupTab();
        break;
    case SearchTab::Log:
        OnLogTab();
        break;
    case SearchTab::Info:
        OnInfoTab();
        break;
    default:
        break;
    }
}

void CRemoteSearchDlg::SelectTab(SearchTab tab)
{
    // Every button is raised, and then only the chosen one is pressed.
    for (int i = 0; i < 4; ++i)
        m_tabs[i].SetState(0);
    m_tabs[static_cast<int>(tab)].SetState(1);
    for (int i = 0; i < 4; ++i) {
        if (i == static_cast<int>(tab) || !m_menus[i])
            continue;
        // Leaving the Log tab forgets the log kind and its selection.
        if (i == static_cast<int>(SearchTab::Log)) {
            m_nLogSelection = -1;
            m_nLogKind = -1;
        }
        m_menus[i]->DestroyWindow();
    }
}

void CRemoteSearchDlg::ShowMenu(SearchTab tab)
{
    ShowSearchMenu(m_menus[static_cast<int>(tab)], this, [&] { return MakeSearchMenu(this, tab); });
}

void CRemoteSearchDlg::OnSearchTab()
{
    if (m_bBusy)
        return;
    // The other menus go before this one starts: its first view then closes
    // their views.
    SelectTab(SearchTab::Search);
    // Only a fresh Search menu restarts the channel mask from the saved search; a menu already
    // open keeps its mask.
    if (!m_menus[0])
        m_nChannelMask = StartingChannelMask();
    ShowMenu(SearchTab::Search);
}

void CRemoteSearchDlg::OnBackupTab()
{
    if (m_bBusy)
        return;
    // Rights are consulted only when the Backup menu is not already open.
    if (!m_menus[1]) {
        bool close = false;
        const SearchTab to =
            DecideBackupTab(m_pHost ? m_pHost->SearchRights() : SearchRightsFacts{}, OpenMenuTab(), &close);
        if (close) {
            PostMessage(WM_CLOSE);
            return;
        }
        if (to != SearchTab::Backup) {
            OpenTab(to);
            return;
        }
        // Backup starts with every channel selected, whatever the saved search holds.
        m_nChannelMask = AllChannels();
    }
    // Here the menu comes first: its start may disable the other tabs.
    ShowMenu(SearchTab::Backup);
    SelectTab(SearchTab::Backup);
}

void CRemoteSearchDlg::OnLogTab()
{
    if (m_bBusy)
        return;
    SelectTab(SearchTab::Log);
    ShowMenu(SearchTab::Log);
}

void CRemoteSearchDlg::OnInfoTab()
{
    if (m_bBusy)
        return;
    SelectTab(SearchTab::Info);
    ShowMenu(SearchTab::Info);
}

void CRemoteSearchDlg::CloseAndClearUnlessPlaying()
{
    // The saved search is cleared when the host reports a view kind other than 2; kind 2, a
    // negative kind or a missing host keeps it.
    const int view = m_pHost ? m_pHost->VideoViewKind() : -1;
    if (view >= 0 && view != 2)
        ClearSavedSearch();
    // Here the base CDialog closes the window, not this class's OnCancel.
    CDialog::OnCancel();
}

void CRemoteSearchDlg::OnCloseButton() { CloseAndClearUnlessPlaying(); }

void CRemoteSearchDlg::OnCancel()
{
    // The window's own name dialog (and whatever opened over it) would
    // otherwise stay up over a window that has gone; a box that tells the
    // operator something stays until it is answered, as it does when the
    // connection ends.
    if (m_bNameDialogOpen)
        EndUnkeptModalLoops(m_nNameDialogDepth, IDCANCEL);
    CSkinDialog::OnCancel();
}

void CRemoteSearchDlg::OnCancelButton()
{
    if (CSessionWnd* s = Session()) {
        TRACE("Send...CAPA_CAL_CANCEL...\n");
        // The recorder is told to cancel before the window closes.
        s->SendMessage(ToRecorder::CAPA_CAL_CANCEL, nullptr, 0);
    }
    CloseAndClearUnlessPlaying();
}

LRESULT CRemoteSearchDlg::OnRightChange(WPARAM which, LPARAM)
{
    if (!m_pHost)
        return 0;
    const SearchRightsFacts f = m_pHost->SearchRights();
    // Whether the Backup menu is open comes from its menu slot.
    const RightChangeDecision d = DecideRightChange(f, which, m_menus[1] != nullptr, SavedFromLog(Saved()));
    if (!d.act)
        return 0;
    // All four buttons take the decision's enabled state.
    for (int i = 0; i < 4; ++i)
        m_tabs[i].EnableButton(d.tabEnabled[i] ? TRUE : FALSE);
    if (d.close) {
        PostMessage(WM_CLOSE);
        return 0;
    }
    if (d.open != SearchTab::None)
        OpenTab(d.open);
    // Enabled buttons show as pressed exactly when their menu is open.
    if (d.statesFromMenus)
        for (int i = 0; i < 4; ++i)
            if (d.tabEnabled[i])
                m_tabs[i].SetState(m_menus[i] ? 1 : 0);
    return 0;
}

LRESULT CRemoteSearchDlg::OnPlayRefused(WPARAM, LPARAM)
{
    SetBusy(FALSE);
    return 0;
}

// ---- replies ----

LRESULT CRemoteSearchDlg::OnHandOff(WPARAM, LPARAM)
{
    std::deque<SearchHandOff> items = m_port.Take();
    for (SearchHandOff& item : items) {
        // An item that ends the window leaves the rest of the batch unapplied.
        if (!GetSafeHwnd())
            break;
        Apply(item);
    }
    return 0;
}

void CRemoteSearchDlg::Apply(SearchHandOff& item)
{
    switch (item.what) {
    case SearchHandOff::CloseView:
        CloseOtherViews(nullptr);
        return;
    case SearchHandOff::BackupSize:
        SetBusy(FALSE);
        ShowBackupSizeOnPage(item.sizeKByte);
        return;
    case SearchHandOff::BackupSizeRefused:
        SetBusy(FALSE);
        return;
    case SearchHandOff::Dropped: {
        // An oversized reply is only traced, and the current view is told if it listens for drops.
        TRACE("search window: reply %d dropped, too large\n", static_cast<int>(item.kind));
        SetBusy(FALSE);
        if (auto* listener = dynamic_cast<ISearchReplyDropListener*>(CurrentView()))
            listener->OnSearchReplyDropped(item.kind);
        return;
    }
    case SearchHandOff::Refused:
        SetBusy(FALSE);
        // With postEmpty and a waiting page, the stored list is emptied and its page opened as if
        // an empty reply came, so no earlier list shows. Refusals of other kinds only end the busy
        // state.
        if (!item.postEmpty || !ReplyHasTaker(item.kind))
            return;
        if (item.kind == SearchReply::Month) {
            m_yearRecords.clear();
            OnPlayInfoMonth();
        } else if (item.kind == SearchReply::TransMonth) {
            m_yearRecords.clear();
            OnTransInfoMonth();
        } else if (item.kind == SearchReply::Event) {
            m_segments.clear();
            OnEventInfo();
        }
        return;
    case SearchHandOff::Reply:
        break;
    }
    SetBusy(FALSE);
    // A reply no page waits for is dropped before it replaces a list.
    if (!ReplyHasTaker(item.kind)) {
        TRACE("search window: reply %d ignored, no page takes it\n", static_cast<int>(item.kind));
        return;
    }
    switch (item.kind) {
    case SearchReply::Month:
        // The bytes move into the store the page reads back through CalendarYearRecords.
        m_yearRecords = std::move(item.bytes);
        OnPlayInfoMonth();
        break;
    case SearchReply::Day:
        // CPlayTimelinePage gets these segments; the event search and backup timeline read
        // m_segments too.
        m_segments = std::move(item.bytes);
        OnPlayInfoDay();
        break;
    case SearchReply::Event:
        m_segments = std::move(item.bytes);
        OnEventInfo();
        break;
    case SearchReply::TransMonth:
        m_yearRecords = std::move(item.bytes);
        OnTransInfoMonth();
        break;
    case SearchReply::TransDay:
        m_segments = std::move(item.bytes);
        OnTransInfoDay();
        break;
    case SearchReply::Log:
        m_reply = std::move(item.bytes);
        OnLogInfo();
        break;
    case SearchReply::System:
        // Nothing asks for it and no page shows it: it is read and let go,
        // so it never stands in for a reply a page waits for.
        TRACE("search window: system information of %zu bytes ignored\n", item.bytes.size());
        break;
    case SearchReply::Status:
        m_reply = std::move(item.bytes);
        OnStatusInfo();
        break;
    }
}

bool CRemoteSearchDlg::ReplyHasTaker(SearchReply kind)
{
    switch (kind) {
    // A day's list opens the timeline of the calendar that asked for it.
    case SearchReply::Day: return dynamic_cast<CPlayCalendarPage*>(View(IDD_PLAY_CALENDAR)) != nullptr;
    case SearchReply::TransDay: return dynamic_cast<CPlayCalendarPage*>(View(IDD_BACKUP_CALENDAR)) != nullptr;
    // An event list opens under the Search or Backup menu.
    case SearchReply::Event:
        // Either menu lets OnEventInfo choose a list page.
        return m_menus[static_cast<int>(SearchTab::Search)] || m_menus[static_cast<int>(SearchTab::Backup)];
    default: return true;
    }
}

void CRemoteSearchDlg::OnPlayInfoMonth()
{
    SetBusy(FALSE);
    // The calendar reads the year records just stored; an open one is shown again.
    MakeView(IDD_PLAY_CALENDAR);
}

void CRemoteSearchDlg::OnPlayInfoDay()
{
    auto* calendar = dynamic_cast<CPlayCalendarPage*>(View(IDD_PLAY_CALENDAR));
    if (!calendar)
        return;
    // The timeline opens on the date selected in the calendar that asked.
    OpenPlayTimelinePage(calendar->Year(), calendar->Month(), calendar->Day());
}

LRESULT CRemoteSearchDlg::OnTransInfoMonth(WPARAM, LPARAM)
{
    SetBusy(FALSE);
    MakeView(IDD_BACKUP_CALENDAR);
    return 0;
}

LRESULT CRemoteSearchDlg::OnTransInfoDay(WPARAM, LPARAM)
{
    auto* calendar = dynamic_cast<CPlayCalendarPage*>(View(IDD_BACKUP_CALENDAR));
    if (!calendar)
        return 0;
    OpenBackupTimelinePage(calendar->Year(), calendar->Month(), calendar->Day());
    return 0;
}

void CRemoteSearchDlg::OnEventInfo()
{
    SetBusy(FALSE);
    UINT list = 0;
    // Search is preferred when both menus are open.
    if (m_menus[static_cast<int>(SearchTab::Search)])
        list = IDD_PLAY_EVENT_LIST;
    else if (m_menus[static_cast<int>(SearchTab::Backup)])
        list = IDD_BACKUP_EVENT_LIST;
    if (!list)
        return;
    CloseOtherViews(View(list));
    MakeView(list);
}

void CRemoteSearchDlg::OnLogInfo()
{
    SetBusy(FALSE);
    MakeView(IDD_LOG_ALL);
}

void CRemoteSearchDlg::OnStatusInfo() { MakeView(IDD_STATUS_INFO); }

// ---- requests ----

BOOL CRemoteSearchDlg::SendRequest(UINT code, const char* name)
{
    // The last reply is dropped even when nothing is sent, and these requests carry no payload.
    m_reply.clear();
    CSessionWnd* s = Session();
    if (!s)
        return FALSE;
    TRACE("Send...%s...\n", name);
    return s->SendSearchRequest(code, nullptr, 0);
}

void CRemoteSearchDlg::SendPlayInfoMonthReq()
{
    CloseOtherViews(View(IDD_PLAY_CALENDAR));
    // A calendar already made is shown again with the records it has, and no request is sent.
    if (CSkinDialog* page = View(IDD_PLAY_CALENDAR)) {
        page->ShowWindow(SW_SHOW);
        SetBusy(FALSE);
        return;
    }
    // When the send fails the busy state ends here; otherwise it lasts until the reply arrives.
    if (!SendRequest(ToRecorder::PLAY_INFO_MONTH_REQ, "PLAY_INFO_MONTH_REQ"))
        SetBusy(FALSE);
}

void CRemoteSearchDlg::SendTransInfoMonthReq()
{
    CloseOtherViews(View(IDD_BACKUP_CALENDAR));
    if (CSkinDialog* page = View(IDD_BACKUP_CALENDAR)) {
        page->ShowWindow(SW_SHOW);
        SetBusy(FALSE);
        return;
    }
    if (!SendRequest(ToRecorder::TRANS_INFO_MONTH_REQ, "TRANS_INFO_MONTH_REQ"))
        SetBusy(FALSE);
}

void CRemoteSearchDlg::SendLogInfoReq()
{
    // Kind 0 is the all-log list; arriving from another kind drops the selection.
    if (m_nLogKind != 0)
        m_nLogSelection = -1;
    m_nLogKind = 0;
    CloseOtherViews(View(IDD_LOG_ALL));
    if (CSkinDialog* page = View(IDD_LOG_ALL)) {
        page->ShowWindow(SW_SHOW);
        SetBusy(FALSE);
        return;
    }
    if (!SendRequest(ToRecorder::LOG_INFO_REQ, "LOG_INFO_REQ"))
        SetBusy(FALSE);
}

void CRemoteSearchDlg::SendStatusInfoReq()
{
    CloseOtherViews(View(IDD_STATUS_INFO));
    // A status page already open is shown again without a new request; this path leaves the busy
    // state alone.
    if (CSkinDialog* page = View(IDD_STATUS_INFO)) {
        page->ShowWindow(SW_SHOW);
        return;
    }
    SendRequest(ToRecorder::STATUS_INFO_REQ, "STATUS_INFO_REQ");
}

BOOL CRemoteSearchDlg::StartPlay(UINT code, const BYTE (&range)[RangeRecord::kSize], const SavedSearch& saved,
                                 BOOL copyKeptLists)
{
    CSessionWnd* s = Session();
    if (!s)
        return FALSE;
    // The saved search is written only after the play request is accepted, so a failed request
    // leaves the previous one in place.
    if (!s->RequestPlay(code, range, RangeRecord::kSize))
        return FALSE;
    BYTE record[SavedSearch::kSize];
    EncodeSavedSearch(saved, record);
    s->SearchStore().SaveFromPlay(record, copyKeptLists);
    if (m_pHost)
        m_pHost->InvalidatePlayArea();
    // A started play repaints the host's play area and closes the search window.
    PostMessage(WM_CLOSE);
    return TRUE;
}

// ---- popups ----

BOOL CRemoteSearchDlg::OpenListPopup(CWnd* page, ISearchPopupClient* client, int field,
                                     const ListPopupRequest& request, int firstChoosable, BOOL grid)
{
    return m_popups.OpenList(page, client, field, request, firstChoosable, grid);
}

BOOL CRemoteSearchDlg::OpenTimePopup(CWnd* page, ISearchPopupClient* client, int field,
                                     const TimePopupRequest& request)
{
    return m_popups.OpenTime(page, client, field, request);
}

void CRemoteSearchDlg::ClosePopups() { m_popups.Close(); }

// ---- calendar ----

void CRemoteSearchDlg::CalendarYearRecords(const BYTE** data, size_t* size)
{
    *data = m_yearRecords.data();
    *size = m_yearRecords.size();
}

int CRemoteSearchDlg::CalendarPcYear() { return m_pHost ? m_pHost->PcYear() : kFirstSearchYear; }

void CRemoteSearchDlg::CalendarOpenYearList(CWnd* page, int field, const ListPopupRequest& request)
{
    // The year list opens as a grid with every entry choosable, and its choice comes back to
    // m_calendarClient.
    OpenListPopup(page, &m_calendarClient, field, request, 0, TRUE);
}

void CRemoteSearchDlg::CalendarClient::OnListChosen(int field, int index)
{
    // A negative index means nothing was chosen.
    if (index < 0)
        return;
    // The playback or the backup calendar, whichever asked (only one of
    // them is ever open).
    for (UINT id : {IDD_PLAY_CALENDAR, IDD_BACKUP_CALENDAR})
        if (auto* calendar = dynamic_cast<CPlayCalendarPage*>(owner->View(id))) {
            calendar->OnYearChosen(field, index);
            return;
        }
}

void CRemoteSearchDlg::CalendarRequestDay(int code, const BYTE (&payload)[DayRequest::kSize])
{
    // Both lists are emptied before the day request, so a failure never shows the previous day.
    m_segments.clear();
    m_reply.clear();
    CSessionWnd* s = Session();
    if (!s)
        return;
    // Busy stays set until the day reply or a refusal; a failed send ends it at once.
    SetBusy(TRUE);
    if (!s->SendSearchRequest(static_cast<UINT>(code), payload, DayRequest::kSize))
        SetBusy(FALSE);
}

void CRemoteSearchDlg::CalendarNoRecordings()
{
    if (m_pHost)
        m_pHost->PostSearchNotice(0x40000);
}

// ---- list operations ----

void CRemoteSearchDlg::SetLogListColumns(CWnd* page, CListCtrl* list, int count, const int* widths)
{
    // The trailing 5 goes to ApplySearchListColumns unchanged.
    if (m_views.InSlots(page, kLogListPages, std::size(kLogListPages)))
        ApplySearchListColumns(list, count, widths, 5);
}

void CRemoteSearchDlg::SetLogListCell(CWnd* page, CListCtrl* list, int column, const char* text)
{
    if (m_views.InSlots(page, kLogListPages, std::size(kLogListPages)))
        ApplySearchListCell(list, column, text);
}

void CRemoteSearchDlg::SetInfoListColumns(CWnd* page, CListCtrl* list, int count, const int* widths)
{
    if (m_views.InSlots(page, kInfoListPages, std::size(kInfoListPages)))
        ApplySearchListColumns(list, count, widths, 5);
}

void CRemoteSearchDlg::SetInfoListCell(CWnd* page, CListCtrl* list, int column, const char* text)
{
    if (m_views.InSlots(page, kInfoListPages, std::size(kInfoListPages)))
        ApplySearchListCell(list, column, text);
}

// ---- the pages' hosts ----

void CRemoteSearchDlg::PageToday(int* year, int* month, int* day)
{
    *year = kFirstSearchYear;
    *month = 0;
    *day = 0;
    // Year kFirstSearchYear, month 0, day 0 stand unless the host reports its own date;
    // SearchToday by default gives the local date.
    if (m_pHost)
        m_pHost->SearchToday(year, month, day);
}

void CRemoteSearchDlg::StartPagePlay(const PagePlayRequest& request)
{
    BYTE range[RangeRecord::kSize];
    // The page's record is turned into the 24-byte wire form before it goes to StartPlay.
    EncodeRangeRecord(request.range, range);
    if (!StartPlay(request.code, range, request.saved, request.copyKeptLists ? TRUE : FALSE))
        TRACE("search window: play request not sent\n");
}

void CRemoteSearchDlg::EventSearchRequest(const RangeRecord& range)
{
    // A new event search drops the saved search together with the lists kept with it.
    if (Saved().saved)
        ClearSavedSearchWithLists();
    BYTE bytes[RangeRecord::kSize];
    EncodeRangeRecord(range, bytes);
    // The reply arrives as SearchReply::Event and refills m_segments.
    m_segments.clear();
    CSessionWnd* s = Session();
    if (!s)
        return;
    // Busy stays set until the interval reply or a refusal.
    SetBusy(TRUE);
    TRACE("Send...INTERVAL_INFO_REQ...\n");
    if (!s->SendSearchRequest(ToRecorder::INTERVAL_INFO_REQ, bytes, RangeRecord::kSize))
        SetBusy(FALSE);
}

// The pointer points into m_segments and stays valid only until the next reply or clear replaces
// it.
void CRemoteSearchDlg::EventListRecords(const BYTE** data, size_t* size)
{
    *data = m_segments.data();
    *size = m_segments.size();
}

void CRemoteSearchDlg::EventSetSavedEventIndex(DWORD index)
{
    if (CSessionWnd* s = Session())
        s->SearchStore().SetEventIndex(index);
}

void CRemoteSearchDlg::EventSetPlayTable(int filter, int row)
{
    if (m_pHost)
        m_pHost->SetEventPlayTable(filter, row);
}

void CRemoteSearchDlg::EventKeepPlayAbsTime(const BYTE (&wordA)[4], const BYTE (&wordB)[4])
{
    if (CSessionWnd* s = Session())
        s->KeepPlayAbsTime(wordA, wordB);
}

void CRemoteSearchDlg::EventCloseWindow()
{
    if (m_pHost)
        m_pHost->InvalidatePlayArea();
    PostMessage(WM_CLOSE);
}

int CRemoteSearchDlg::ChannelPageCount()
{
    // Without a session or host, 16 pages show; otherwise the rights' count is clamped to 0-16.
    if (!Session() || !m_pHost)
        return 16;
    return std::clamp(m_pHost->SearchRights().channels, 0, 16);
}

void CRemoteSearchDlg::BackupTimelineSegments(const BYTE** data, size_t* size)
{
    *data = m_segments.data();
    *size = m_segments.size();
}

// Goes back to the backup calendar, showing it again or making it from the stored year records.
void CRemoteSearchDlg::BackupTimelinePrev()
{
    ClosePopups();
    if (CSkinDialog* calendar = View(IDD_BACKUP_CALENDAR)) {
        SetBusy(FALSE);
        calendar->ShowWindow(SW_SHOW);
    } else {
        MakeView(IDD_BACKUP_CALENDAR);
    }
}

LogLogin CRemoteSearchDlg::LogLoginKind()
{
    CSessionWnd* s = Session();
    if (!s)
        return LogLogin::Old;
    int userIndex = 0;
    bool matched = false;
    {
        // The rights are read under the session's record lock; the classification runs after the
        // lock is released.
        CSingleLock lock(s->RecordLock());
        matched = s->GetRights().IsMatched() != FALSE;
        userIndex = s->GetRights().UserIndex();
    }
    return ClassifyLogLogin(true, s->IsNewRecorder() ? 1 : 0, matched, userIndex);
}

std::vector<LogCopy> CRemoteSearchDlg::LogKeptCopies()
{
    std::vector<LogCopy> out;
    if (CSessionWnd* s = Session()) {
        // The session's kept log items are copied into LogCopy records.
        const std::vector<CSearchStore::LogItem> kept = s->SearchStore().KeptLogItems();
        out.resize(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            out[i].bytes = kept[i];
    }
    return out;
}

void CRemoteSearchDlg::LogKeepCopies(const std::vector<LogCopy>& records)
{
    CSessionWnd* s = Session();
    if (!s)
        return;
    std::vector<CSearchStore::LogItem> items(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        items[i] = records[i].bytes;
    s->SearchStore().KeepLogItems(items);
}

void CRemoteSearchDlg::LogReplyBytes(const BYTE** data, size_t* size)
{
    *data = m_reply.data();
    *size = m_reply.size();
}

void CRemoteSearchDlg::LogSendPlayRequest(const std::array<BYTE, 24>& range)
{
    if (CSessionWnd* s = Session()) {
        TRACE("Send...PLAY_ON_REQ...\n");
        // The play goes out without the bookkeeping of StartPlay; LogSavePlaySearch and
        // LogPlayStarted do that separately.
        s->RequestPlay(ToRecorder::PLAY_ON_REQ, range.data(), static_cast<UINT>(range.size()));
    }
}

void CRemoteSearchDlg::LogSavePlaySearch(int logKind, DWORD time)
{
    if (CSessionWnd* s = Session())
        s->SearchStore().SaveFromLogRecord(static_cast<BYTE>(logKind), time, m_nChannelMask);
}

void CRemoteSearchDlg::LogPlayStarted()
{
    if (m_pHost)
        m_pHost->InvalidatePlayArea();
    PostMessage(WM_CLOSE);
}

PrinterProvider CRemoteSearchDlg::LogPrinter()
{
    return m_pHost ? m_pHost->SearchPrinter() : PrinterProvider(DefaultPrinter);
}

void CRemoteSearchDlg::LogGrabChannelPicture(CMotionGridCtrl* grid, int channel)
{
    if (m_pHost)
        m_pHost->GrabChannelPicture(grid, channel);
}

BOOL CRemoteSearchDlg::InfoSystemSource(SystemInfoSource* source)
{
    CSessionWnd* s = Session();
    if (!s || !source)
        return FALSE;
    source->address = CString(s->m_szIP);
    source->port = s->m_nPort;
    source->site = CString(s->m_szSite);
    // The hello pointer points at the session's own record, so it is valid only while the session
    // lives.
    source->hello = &s->Hello();
    return TRUE;
}

// ---- backup ----

CString IRemoteSearchHost::AskBackupName(CWnd* owner)
{
    return RunBackupNameDialog(owner, owner ? owner->GetParent() : nullptr, 255, SearchResources());
}

// The default pause blocks the calling thread.
void IRemoteSearchHost::BackupPause(DWORD ms) { ::Sleep(ms); }

IBackupSizeComponent* CRemoteSearchDlg::BackupSizeComponent()
{
    // The host's size component wins; otherwise the window's own timeline size is used.
    if (m_pHost)
        if (IBackupSizeComponent* size = m_pHost->BackupSize())
            return size;
    return &m_timelineSize;
}

BOOL CRemoteSearchDlg::ShowBackupSizeOnPage(DWORD sizeKByte)
{
    // The first open page among date-time, event list and timeline receives the size.
    if (auto* page = dynamic_cast<IBackupSizeTarget*>(View(IDD_BACKUP_DATE_TIME))) {
        page->ShowBackupSize(sizeKByte);
        return TRUE;
    }
    if (auto* page = dynamic_cast<IBackupSizeTarget*>(View(IDD_BACKUP_EVENT_LIST))) {
        page->ShowBackupSize(sizeKByte);
        return TRUE;
    }
    if (auto* page = dynamic_cast<CBackupTimelinePage*>(View(IDD_BACKUP_TIMELINE))) {
        m_timelineSize.ShowBackupSize(page, sizeKByte);
        return TRUE;
    }
    TRACE("backup size of %u KByte: no backup page open\n", static_cast<unsigned>(sizeKByte));
    return FALSE;
}

BOOL CRemoteSearchDlg::SendSizeRequest(const BYTE (&range)[RangeRecord::kSize])
{
    CSessionWnd* s = Session();
    if (!s)
        return FALSE;
    // The 24-byte range goes out as the size request kTransOnReq.
    return s->SendSearchRequest(kTransOnReq, range, RangeRecord::kSize);
}

BOOL CRemoteSearchDlg::IsDownloadRunning()
{
    CSessionWnd* s = Session();
    // A download counts as running when the session reports one or still holds a transfer writer.
    return s && (s->IsDownloadOn() || s->HasTransferWriter()) ? TRUE : FALSE;
}

BOOL CRemoteSearchDlg::GetLocationDiskSpace(int* freeMB, int* totalMB)
{
    return m_pHost ? m_pHost->BackupDiskSpace(freeMB, totalMB) : FALSE;
}

void CRemoteSearchDlg::SetShortfall(int mbyte)
{
    m_nShortfall = mbyte;
    if (m_pHost)
        m_pHost->SetBackupShortfall(mbyte);
}

void CRemoteSearchDlg::SetTransInfo(int first, int second)
{
    if (CSessionWnd* s = Session())
        s->SetTransInfo(first, second);
}

void CRemoteSearchDlg::PostNotice(LPARAM lParam)
{
    // The main window sends it: the notice may open after this window closed.
    if (m_pHost)
        m_pHost->PostSearchNotice(lParam);
}

BOOL CRemoteSearchDlg::AskBackupName(CString* name)
{
    // The page that asks is kept by its handle, which is never reused: the
    // page itself may be freed while the dialog runs.
    CSkinDialog* const page = CurrentView();
    const HWND pageWnd = page ? page->GetSafeHwnd() : nullptr;
    const HWND self = GetSafeHwnd();
    m_bNameDialogOpen = true;
    // The modal depth is recorded so OnCancel can end the dialog's loops if this window is
    // cancelled while it runs.
    m_nNameDialogDepth = ModalDepth();
    const CString typed = m_pHost ? m_pHost->AskBackupName(this) : CString();
    m_bNameDialogOpen = false;
    // The dialog's loop let rights changes, replies and the connection's end
    // run: ask the owners again.
    if (CWnd::FromHandle(self) != this || m_bEnded) {
        TRACE("backup name: the search window closed meanwhile\n");
        return FALSE;
    }
    if (!pageWnd || CWnd::FromHandle(pageWnd) != page || CurrentView() != page) {
        TRACE("backup name: the page closed meanwhile\n");
        return FALSE;
    }
    if (!Session()) {
        TRACE("backup name: the connection ended meanwhile\n");
        return FALSE;
    }
    // A null name only reports whether the window and page are still there.
    if (name)
        *name = typed;
    return TRUE;
}

std::shared_ptr<ITransferWriter> CRemoteSearchDlg::OpenDownloadWriter(const std::string& name, DWORD sizeKByte)
{
    return m_pHost ? m_pHost->OpenBackupWriter(name, sizeKByte) : nullptr;
}

BOOL CRemoteSearchDlg::StartDownload(std::shared_ptr<ITransferWriter> writer, const BYTE (&range)[RangeRecord::kSize])
{
    CSessionWnd* s = Session();
    if (!s) {
        // With no session the writer is stopped here, since no download will drive it.
        if (writer)
            writer->Stop();
        return FALSE;
    }
    TRACE("Send...TRANS_DATA_REQ...\n");
    return s->StartDownload(std::move(writer), range, RangeRecord::kSize);
}

void CRemoteSearchDlg::Pause(DWORD ms)
{
    if (m_pHost)
        m_pHost->BackupPause(ms);
}

BOOL CRemoteSearchDlg::BackupPresetSection(DWORD* from, DWORD* to)
{
    // Without a preset the outputs are left alone.
    if (!m_bPresetSection)
        return FALSE;
    *from = m_nPresetFrom;
    *to = m_nPresetTo;
    return TRUE;
}

void CRemoteSearchDlg::BackupResetSavedEventIndex(DWORD mask)
{
    CSessionWnd* s = Session();
    if (!s)
        return;
    // The saved event index is reset to 0 only when the mask differs from the saved search's mask.
    if (Saved().mask != mask)
        s->SearchStore().SetEventIndex(0);
}

std::time_t CRemoteSearchDlg::BackupNow()
{
    int year = 0, month = 0, day = 0;
    PageToday(&year, &month, &day);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    // PageToday's day is 0-based and tm_mday is 1-based, so day 0 becomes tm_mday 1; the month is
    // 0-based in both.
    tm.tm_mday = day + 1;
    tm.tm_hour = 12;
    // A value of -1 lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
