/*
 * Builds the four side menus of the remote search window and defines what each button does.
 * MakeSearchMenu picks the class for a tab. The base OnInitDialog skins the background and buttons
 * with the owner's resources switched in, places the menu, then calls the subclass's Start, which
 * presses a first button. Buttons either open a page through the owner or set the owner busy and
 * send a request, and the owner's busy flag makes many of them return at once. ReplayOfSaved turns
 * the session's stored search into record lists and a date, so Search can show it again without a
 * new request.
 */
#include "search/SearchMenus.h"

#include <cstring>
#include <ctime>

#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"

namespace {

// Button i's top edge, 40 pixels apart: Top(0) = 1, Top(2) = 81, Top(6) = 241.
int Top(int i) { return 40 * i + 1; }

// Date/Time, Event, Calendar and Select Channel, the last one at the foot.
std::vector<SearchMenuButton> SearchButtons()
{
    // 395 is used instead of Top(3), which would be 121. This list is shared by the Search and
    // Backup menus.
    return {{5560, Top(0)}, {5451, Top(1)}, {5561, Top(2)}, {5562, 395}};
}

}  // namespace

SavedReplay ReplayOfSaved(const SavedSearch& saved, const std::vector<BYTE>& savedYears,
                          const std::vector<BYTE>& savedSegments)
{
    SavedReplay r;
    // Whole records only: the stored lists are copied by their counts.
    r.years.assign(savedYears.begin(), savedYears.begin() + YearRecordCount(savedYears.size()) * YearRecord::kSize);
    r.segments.assign(savedSegments.begin(),
                      savedSegments.begin() + RangeRecordCount(savedSegments.size()) * RangeRecord::kSize);
    const std::time_t t = saved.TimeOrZero();
    std::tm tm{};
    // gmtime_r splits the time in UTC. tm_mon is already 0 to 11, while tm_mday (1 to 31) is
    // lowered to 0 to 30. For example, time 0 gives 1970, month 0, day 0.
    gmtime_r(&t, &tm);
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon;
    r.day = tm.tm_mday - 1;
    return r;
}

// Returns a new menu that has not been created yet. A tab outside the four gives null, which
// ShowSearchMenu treats as nothing to show.
CSearchMenuBase* MakeSearchMenu(CRemoteSearchDlg* owner, SearchTab tab)
{
    switch (tab) {
    case SearchTab::Search:
        return new CSearchMenu(owner);
    case SearchTab::Backup:
        return new CBackupMenu(owner);
    case SearchTab::Log:
        return new CLogMenu(owner);
    case SearchTab::Info:
        return new CInfoMenu(owner);
    default:
        return nullptr;
    }
}

// ---- the common menu -------------------------------------------------------------

CSearchMenuBase::CSearchMenuBase(CRemoteSearchDlg* owner, UINT dialogId, std::vector<SearchMenuButton> buttons)
    : CSearchMenuColumn(dialogId, static_cast<int>(buttons.size())), m_pOwner(owner), m_layout(std::move(buttons))
{
}

CSearchMenuBase::~CSearchMenuBase() = default;

BOOL CSearchMenuBase::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pOwner->Resources());
        LoadMenuBackground();
        for (int i = 0; i < ButtonCount(); ++i)
            SkinCaptionButton(i, m_layout[i]);
    }
    PlaceMenu();
    // Runs last, so the buttons that Start presses, enables or hides already exist and carry their
    // skins.
    Start();
    return TRUE;
}

// ---- Search ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSearchMenu, CSearchMenuBase)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CSearchMenu::CSearchMenu(CRemoteSearchDlg* owner) : CSearchMenuBase(owner, IDD_SEARCH_MENU, SearchButtons()) {}

void CSearchMenu::Start()
{
    if (!Session())
        return;
    const SavedSearch saved = m_pOwner->Saved();
    // A search saved from a log record is cleared with its lists, and Date/Time opens. A saved
    // event or calendar search is replayed through its own button; anything else opens Date/Time.
    if (saved.saved && saved.fromLog) {
        m_pOwner->ClearSavedSearchWithLists();
        OnDateTime();
    } else if (saved.saved && saved.kind == static_cast<BYTE>(SavedKind::Event)) {
        OnEvent();
    } else if (saved.saved && saved.kind == static_cast<BYTE>(SavedKind::Calendar)) {
        OnCalendar();
    } else {
        OnDateTime();
    }
}

void CSearchMenu::OnButton(int index)
{
    switch (index) {
    case 0:
        OnDateTime();
        break;
    case 1:
        OnEvent();
        break;
    case 2:
        OnCalendar();
        break;
    case 3:
        // Case 3 has no handler of its own, so it checks busy here; cases 0 to 2 check inside
        // their handlers.
        if (m_pOwner->IsBusy())
            return;
        Press(3);
        m_pOwner->OpenPlayChannelPage();
        break;
    default:
        break;
    }
}

void CSearchMenu::OnDateTime()
{
    if (m_pOwner->IsBusy())
        return;
    Press(0);
    m_pOwner->OpenPlayDateTimePage();
}

void CSearchMenu::OnEvent()
{
    if (m_pOwner->IsBusy())
        return;
    // Setting busy first makes further clicks return during the request. The replay path clears it
    // again before MakeView, while the request path leaves it set.
    m_pOwner->SetBusy(TRUE);
    Press(1);
    const SavedSearch saved = m_pOwner->Saved();
    if (saved.saved && saved.kind == static_cast<BYTE>(SavedKind::Event) && Session()) {
        const CSearchStore::Snapshot snap = Session()->SearchStore().Get();
        // Only the segment list is restored for an event search.
        m_pOwner->Segments() = ReplayOfSaved(saved, snap.savedYears, snap.savedSegments).segments;
        // Every other view is closed, keeping the event list if it is open, before the list is
        // made from the restored segments.
        m_pOwner->CloseOtherViews(m_pOwner->View(IDD_PLAY_EVENT_LIST));
        m_pOwner->SetBusy(FALSE);
        m_pOwner->MakeView(IDD_PLAY_EVENT_LIST);
        return;
    }
    // A saved search of another kind is dropped, with its lists, before a fresh event search
    // starts.
    if (saved.saved)
        m_pOwner->ClearSavedSearchWithLists();
    m_pOwner->OpenEventSearchPage();
}

void CSearchMenu::OnCalendar()
{
    if (m_pOwner->IsBusy())
        return;
    m_pOwner->SetBusy(TRUE);
    Press(2);
    const SavedSearch saved = m_pOwner->Saved();
    if (saved.saved && saved.kind == static_cast<BYTE>(SavedKind::Calendar) && Session()) {
        const CSearchStore::Snapshot snap = Session()->SearchStore().Get();
        SavedReplay r = ReplayOfSaved(saved, snap.savedYears, snap.savedSegments);
        m_pOwner->YearRecords() = std::move(r.years);
        m_pOwner->Segments() = std::move(r.segments);
        m_pOwner->CloseOtherViews(m_pOwner->View(IDD_PLAY_TIMELINE));
        m_pOwner->SetBusy(FALSE);
        // The timeline opens on the saved search's date; for example, a time of 0 gives {1970, 0,
        // 0}.
        m_pOwner->MakeView(IDD_PLAY_TIMELINE, {r.year, r.month, r.day});
        return;
    }
    if (saved.saved)
        m_pOwner->ClearSavedSearchWithLists();
    // Busy stays set until the month reply comes.
    m_pOwner->SendPlayInfoMonthReq();
}

void CSearchMenu::OnLButtonDown(UINT, CPoint)
{
    // A click on the menu background closes the owner's popups before the default handling runs.
    m_pOwner->ClosePopups();
    Default();
}

// ---- Backup ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackupMenu, CSearchMenuBase)
{WM_CLOSE, 0, 0, 0, RZ_MSG_THUNK(self_->OnBackupMenuClose(); return 0;)},
END_MESSAGE_MAP()

CBackupMenu::CBackupMenu(CRemoteSearchDlg* owner) : CSearchMenuBase(owner, IDD_BACKUP_MENU, SearchButtons()) {}

void CBackupMenu::Start()
{
    // With a preset section, buttons 1 and 2 and the other tabs are disabled, and OnButton rejects
    // 1 and 2 as well.
    if (m_pOwner->PresetSection()) {
        m_pOwner->TabButton(SearchTab::Search).EnableButton(FALSE);
        m_pOwner->TabButton(SearchTab::Log).EnableButton(FALSE);
        m_pOwner->TabButton(SearchTab::Info).EnableButton(FALSE);
        m_buttons[1].EnableButton(FALSE);
        m_buttons[2].EnableButton(FALSE);
    } else if (Session()) {
        m_pOwner->ClearSavedSearch();
    }
    // Opens Date/Time in both cases; while the owner is busy this does nothing and no button is
    // pressed.
    OnButton(0);
}

void CBackupMenu::OnButton(int index)
{
    // This one check covers every button of this menu.
    if (m_pOwner->IsBusy())
        return;
    switch (index) {
    case 0:
        Press(0);
        m_pOwner->OpenBackupDateTimePage();
        break;
    case 1:
        if (m_pOwner->PresetSection())
            return;
        m_pOwner->SetBusy(TRUE);
        Press(1);
        // The event search page is shared; its reply opens the backup list
        // because this menu is the open one.
        m_pOwner->OpenEventSearchPage();
        break;
    case 2:
        if (m_pOwner->PresetSection())
            return;
        m_pOwner->SetBusy(TRUE);
        Press(2);
        // As with the Search calendar, busy is left set here.
        m_pOwner->SendTransInfoMonthReq();
        break;
    case 3:
        Press(3);
        m_pOwner->OpenBackupChannelPage();
        break;
    default:
        break;
    }
}

void CBackupMenu::OnBackupMenuClose()
{
    // The preset is cleared before the window goes, so a later Start does not take the preset
    // branch for it.
    m_pOwner->ClearPresetSection();
    DestroyWindow();
}

// ---- Log ------------------------------------------------------------------------

CLogMenu::CLogMenu(CRemoteSearchDlg* owner)
    : CSearchMenuBase(owner, IDD_LOG_MENU,
                      {{5600, Top(0)},
                       {5601, Top(1)},
                       {5026, Top(2)},
                       {5602, Top(3)},
                       {5603, Top(4)},
                       {5451, Top(5)},
                       {5585, Top(6)}})
{
}

void CLogMenu::Start()
{
    // With no host, value-initialised facts are used, and button 6's visibility follows their
    // newRecorder.
    const SearchRightsFacts f = m_pOwner->Host() ? m_pOwner->Host()->SearchRights() : SearchRightsFacts{};
    m_buttons[6].ShowButton(f.newRecorder);
    if (!Session())
        return;
    const SavedSearch saved = m_pOwner->Saved();
    if (saved.saved && saved.fromLog) {
        // logKind 1 goes back to button 5, whose view is IDD_LOG_EVENT; any other kind goes to
        // button 0.
        OnButton(saved.logKind == 1 ? 5 : 0);
        return;
    }
    if (saved.saved) {
        // A search of another page: the log copies kept for a play from a
        // log record go with it.
        m_pOwner->ClearSavedSearch();
        Session()->SearchStore().ClearLogItems();
    }
    OnButton(0);
}

void CLogMenu::OnButton(int index)
{
    switch (index) {
    case 0: {
        // Busy and session are checked before Press, so a refused click leaves the pressed button
        // unchanged.
        if (m_pOwner->IsBusy() || !Session())
            return;
        m_pOwner->SetBusy(TRUE);
        Press(0);
        // Without a saved search the log is requested and busy stays set. With one, the all-log
        // view is made again.
        if (!m_pOwner->Saved().saved) {
            m_pOwner->SendLogInfoReq();
            return;
        }
        m_pOwner->CloseOtherViews(m_pOwner->View(IDD_LOG_ALL));
        m_pOwner->SetBusy(FALSE);
        m_pOwner->MakeView(IDD_LOG_ALL);
        break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
        Press(index);
        m_pOwner->OpenLogPage(index);
        break;
    case 5:
        // Pressed before the session check, so with no session the button shows pressed but
        // nothing opens.
        Press(5);
        if (!Session())
            return;
        if (!m_pOwner->Saved().saved) {
            m_pOwner->OpenLogPage(5);
            return;
        }
        m_pOwner->CloseOtherViews(m_pOwner->View(IDD_LOG_EVENT));
        m_pOwner->SetBusy(FALSE);
        m_pOwner->MakeView(IDD_LOG_EVENT);
        break;
    case 6: {
        const SearchRightsFacts f = m_pOwner->Host() ? m_pOwner->Host()->SearchRights() : SearchRightsFacts{};
        // With a session but neither right, the owner is asked to close instead. PostMessage
        // queues WM_CLOSE, so it arrives after this handler returns.
        if (Session() && !f.searchRight && !f.backupRight) {
            m_pOwner->PostMessage(WM_CLOSE);
            return;
        }
        Press(6);
        m_pOwner->OpenLogPage(6);
        break;
    }
    default:
        break;
    }
}

// ---- Info -----------------------------------------------------------------------

CInfoMenu::CInfoMenu(CRemoteSearchDlg* owner)
    : CSearchMenuBase(owner, IDD_INFO_MENU, {{5620, Top(0)}, {5621, Top(1)}})
{
}

void CInfoMenu::Start()
{
    // A saved search is forgotten only when there is a session; Start then opens button 0 either
    // way.
    if (Session())
        m_pOwner->ClearSavedSearch();
    OnButton(0);
}

void CInfoMenu::OnButton(int index)
{
    // No busy check, so any index is pressed. Index 0 opens its page at once; index 1 sends a
    // request instead.
    Press(index);
    if (index == 0)
        m_pOwner->OpenSystemInfoPage();
    else if (index == 1)
        m_pOwner->SendStatusInfoReq();
}
