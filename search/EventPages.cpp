/*
 * Implements the two event pages, which reach the search window only through IEventPagesHost. The
 * search page keeps a start and an end DateSel and shows them in fourteen labels. It opens list
 * and time popups through the host and takes the picked value back in OnListChosen or
 * OnTimeChosen, accepting it only while the start stays strictly before the end. Search sends one
 * range covering all channels and kinds. The list page builds EventItems from the host's records
 * at init and shows one kind at a time. On Play it turns the selected row's item into a play
 * request, with a saved search that lets the list reopen on the same filter and row.
 */
#include "search/EventPages.h"

#include <thread>

#include "platform/sys/Trace.h"
#include "search/PageLook.h"
#include "ui/SkinDraw.h"

// ---- event search page (1026) -----------------------------------------------

BEGIN_MESSAGE_MAP(CEventSearchPage, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_BN_CLICKED(482, OnSearch)
ON_CONTROL_RANGE(STN_CLICKED, 796, 798, OnDateField)
ON_CONTROL_RANGE(STN_CLICKED, 800, 802, OnDateField)
ON_CONTROL_RANGE(STN_CLICKED, 799, 799, OnTimeField)
ON_CONTROL_RANGE(STN_CLICKED, 803, 803, OnTimeField)
END_MESSAGE_MAP()

namespace {
constexpr UINT kSearchBackground = 1750;
constexpr UINT kListBackground = 1751;
}  // namespace

// The default interval is the whole of today: the start takes Today's time, and the end is moved
// to 23:59:59.
CEventSearchPage::CEventSearchPage(IEventPagesHost* host) : CSkinDialog(IDD_EVENT_SEARCH, nullptr), m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
    // Without a host, the year stays kFirstSearchYear and month and day stay 0 when passed to
    // DateSel::Today.
    int y = kFirstSearchYear, m = 0, d = 0;
    if (m_pHost)
        m_pHost->PageToday(&y, &m, &d);
    m_start = m_end = DateSel::Today(y, m, d);
    m_end.hour = 23;
    m_end.minute = 59;
    m_end.second = 59;
}

CEventSearchPage::~CEventSearchPage() = default;

void CEventSearchPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Ids 790-803 map in order onto m_labels[0..13]. The click handlers rely on this: 796-798 are
    // the start date labels [6..8] and 799 the start time [9]; 800-802 are the end date labels
    // [10..12] and 803 the end time [13].
    for (int i = 0; i < 14; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, 482, m_btnSearch);
}

BOOL CEventSearchPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The date format is read before ShowDates runs below, since it decides which date part each
    // label shows.
    if (m_pHost)
        m_nDateFormat = m_pHost->PageDateFormat();
    {
        // The braces limit the CResourceSwitch to the loading and setup calls that follow.
        CResourceSwitch res(m_pHost ? m_pHost->PageResources() : nullptr);
        LoadBackground(kSearchBackground);
        static const UINT kHeadings[6] = {5420, 5422, 5423, 5421, 5422, 5423};
        static const int kHeadingY[6] = {9, 32, 55, 80, 103, 126};
        for (int i = 0; i < 6; ++i)
            SetUpHeading(m_labels[i], 15, kHeadingY[i], kHeadings[i]);
        for (int i = 0; i < 3; ++i) {
            // Each side's three date-part labels sit 75 pixels apart; the start side is at y 30
            // and the end side at y 103.
            SetUpValueLabel(m_labels[6 + i], 140 + 75 * i, 30, 70);
            SetUpValueLabel(m_labels[10 + i], 140 + 75 * i, 103, 70);
        }
        SetUpValueLabel(m_labels[9], 180, 53, 190);
        SetUpValueLabel(m_labels[13], 180, 126, 190);
        SetUpPageCaptionButton(m_btnSearch, 304, 396, 6092);
    }
    ShowDates();
    ShowTimes();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CEventSearchPage::ShowDates()
{
    for (int i = 0; i < 3; ++i) {
        const DatePart part = ShownDatePart(m_nDateFormat, i);
        m_labels[6 + i].SetText(DatePartText(m_start, part));
        m_labels[10 + i].SetText(DatePartText(m_end, part));
    }
}

void CEventSearchPage::ShowTimes()
{
    m_labels[9].SetText(TimeFieldText(m_start.hour, m_start.minute, m_start.second));
    m_labels[13].SetText(TimeFieldText(m_end.hour, m_end.minute, m_end.second));
}

BOOL CEventSearchPage::OnEraseBkgnd(CDC* dc)
{
    const BOOL done = CSkinDialog::OnEraseBkgnd(dc);
    // The time labels are set again after every erase of the background.
    ShowTimes();
    return done;
}

bool CEventSearchPage::Ordered(const DateSel& start, const DateSel& end)
{
    const UserTime a = start.AsUserTime(), b = end.AsUserTime();
    const std::int32_t ta = GetUsertimeToTime_t(&a), tb = GetUsertimeToTime_t(&b);
    // A negative conversion means there is no recorder time. Either side negative, or equal times,
    // counts as not ordered.
    return ta >= 0 && tb >= 0 && ta < tb;
}

void CEventSearchPage::OnDateField(UINT id)
{
    // Clicks are ignored without a host or while the window is busy.
    if (!m_pHost || m_pHost->PageBusy())
        return;
    // Id 796-798 gives position 0-2 on the start side, and 800-802 gives 0-2 on the end side. For
    // example, id 801 is position 1 on the end side: label m_labels[11], popup field 5.
    const int position = static_cast<int>(id) < 800 ? static_cast<int>(id) - 796 : static_cast<int>(id) - 800;
    const bool endSide = id >= 800;
    const DatePart part = PickablePart(m_nDateFormat, position);
    CSkinStatic& label = m_labels[(endSide ? 10 : 6) + position];
    // Without a pickable part for that position, or with an empty label, no popup opens.
    if (part == DatePart::None || label.GetWindowTextLength() == 0)
        return;
    BOOL grid = FALSE;
    ListPopupRequest request = DatePartRequest(endSide ? m_end : m_start, part, &grid);
    label.GetWindowRect(&request.rcLabel);
    // Field numbers are 0-2 for the start and 4-6 for the end, the same numbering OnListChosen
    // decodes.
    m_pHost->PageOpenListPopup(this, this, (endSide ? 4 : 0) + position, request, 0, grid);
}

void CEventSearchPage::OnListChosen(int field, int index)
{
    // Field 3 is the start time and belongs to OnTimeChosen; any value outside 0-6 is ignored.
    if (field < 0 || field > 6 || field == 3)
        return;
    const bool endSide = field >= 4;
    // field % 4 gives back the label position: field 5 is position 1.
    const DatePart part = PickablePart(m_nDateFormat, field % 4);
    // Changes are made to copies, so a rejected pick leaves m_start and m_end as they were.
    DateSel start = m_start, end = m_end;
    DateSel& side = endSide ? end : start;
    if (!ApplyDatePart(&side, part, index))
        return;
    // The day comes into the new month before the two sides are compared,
    // so pulling it back can never put the end before the start.
    side.ClampDay();
    if (!Ordered(start, end))
        return;  // the old value stays
    m_start = start;
    m_end = end;
    ShowDates();
}

void CEventSearchPage::OnTimeField(UINT id)
{
    if (!m_pHost || m_pHost->PageBusy())
        return;
    // Only id 803 is the end side; 799 is the start.
    const bool endSide = id == 803;
    const DateSel& side = endSide ? m_end : m_start;
    TimePopupRequest request;
    request.nCount = 3;
    request.nValue[0] = side.hour;
    request.nValue[1] = side.minute;
    request.nValue[2] = side.second;
    m_labels[endSide ? 13 : 9].GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    // Fields 3 and 7 are the numbers OnTimeChosen accepts.
    m_pHost->PageOpenTimePopup(this, this, endSide ? 7 : 3, request);
}

void CEventSearchPage::OnTimeChosen(int field, int hour, int minute, int second)
{
    if (field != 3 && field != 7)
        return;
    // Same copy-then-check as the date pick: a time that leaves the end not after the start is
    // dropped and nothing is redrawn.
    DateSel start = m_start, end = m_end;
    DateSel& side = field == 7 ? end : start;
    side.hour = hour;
    side.minute = minute;
    side.second = second;
    if (!Ordered(start, end))
        return;
    m_start = start;
    m_end = end;
    ShowTimes();
}

void CEventSearchPage::OnMouseMove(UINT, CPoint)
{
    // Moving the mouse over the page closes any open popup before default handling.
    if (m_pHost)
        m_pHost->PageClosePopups();
    Default();
}

void CEventSearchPage::OnSearch()
{
    if (!m_pHost)
        return;
    // Popups are closed before the interval is checked, so they close even when no request goes
    // out.
    m_pHost->PageClosePopups();
    const UserTime a = m_start.AsUserTime(), b = m_end.AsUserTime();
    const std::int32_t start = GetUsertimeToTime_t(&a), end = GetUsertimeToTime_t(&b);
    // If either side has no recorder time, nothing is sent.
    if (start < 0 || end < 0) {
        TRACE("OnSearch... no recorder time for the interval\n");
        return;
    }
    RangeRecord range;
    // The recorder lists the events of every channel; the list keeps those
    // of the window's channels.
    range.mask = 0x0000FFFF;
    range.kinds = kKindAll;
    // Both values are non-negative here, so the DWORD keeps them unchanged.
    range.start = static_cast<DWORD>(start);
    range.end = static_cast<DWORD>(end);
    TRACE("Send...s INTERVAL_INFO_REQ...%02d:%02d:%02d %02d:%02d:%02d\n", a.year, a.month, a.day, a.hour, a.minute,
          a.second);
    TRACE("Send...e INTERVAL_INFO_REQ...%02d:%02d:%02d %02d:%02d:%02d\n", b.year, b.month, b.day, b.hour, b.minute,
          b.second);
    m_pHost->EventSearchRequest(range);
}

// ---- playback event list (225) ----------------------------------------------

BEGIN_MESSAGE_MAP(CPlayEventListPage, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_CONTROL_RANGE(BN_CLICKED, 470, 472, OnFilterButton)
ON_BN_CLICKED(481, OnPrev)
ON_BN_CLICKED(482, OnPlay)
ON_NOTIFY(LVN_ITEMCHANGED, 914, OnItemChanged)
END_MESSAGE_MAP()

CPlayEventListPage::CPlayEventListPage(IEventPagesHost* host)
    : CSkinDialog(IDD_PLAY_EVENT_LIST, nullptr), m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CPlayEventListPage::~CPlayEventListPage() = default;

void CPlayEventListPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Filter buttons 470-472 are indices 0-2, which are alarm, motion and audio in OnFilterButton
    // and SetFilter.
    for (int i = 0; i < 3; ++i)
        DDX_Control(dx, 470 + i, m_btnFilter[i]);
    DDX_Control(dx, 914, m_list,
                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    DDX_Control(dx, 481, m_btnPrev);
    DDX_Control(dx, 482, m_btnPlay);
}

BOOL CPlayEventListPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const BYTE* data = nullptr;
    size_t size = 0;
    if (m_pHost) {
        m_nDateFormat = m_pHost->PageDateFormat();
        // The records are read and filtered once, by the channel mask at init. Later filter
        // changes reuse m_items and do not read them again.
        m_pHost->EventListRecords(&data, &size);
        m_items.Build(data, size, m_pHost->PageChannelMask());
    }
    {
        CResourceSwitch res(m_pHost ? m_pHost->PageResources() : nullptr);
        LoadBackground(kListBackground);
        static const UINT kTexts[3] = {5130, 5131, 5030};
        for (int i = 0; i < 3; ++i) {
            CSkinCaptionButton& b = m_btnFilter[i];
            // Each filter button gets bitmap 2252 plus its index, and one text colour per state
            // slot 0-3.
            b.LoadBitmap(2252 + i);
            b.SetCaptionFont(9, 0, 700, "Arial Bold");
            b.m_crText[0] = 0xFFFFFF;
            b.m_crText[1] = b.m_crText[2] = 0x0DB861;
            b.m_crText[3] = 0xB2AEAB;
            b.SetCaption(0, CString(AfxLoadResString(kTexts[i]).c_str()), TRUE);
            b.MoveWindow(2 + 133 * i, 0, 133, 24);
        }
        m_list.SetListStyle(3, 0x783C3C, TRUE, 9, "Arial Bold");
        m_list.MoveWindow(2, 26, 399, 366);
        SetUpPageCaptionButton(m_btnPrev, 205, 396, 5583);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, 5563);
    }
    // Play stays disabled until a row is both selected and focused.
    m_btnPlay.EnableButton(FALSE);

    const SavedSearch saved = m_pHost ? m_pHost->EventSavedSearch() : SavedSearch{};
    // A saved search restores its filter. Otherwise the list opens on the first kind that has
    // items.
    SetFilter(saved.saved ? EventFilterFromSaved(saved.eventFilter) : FirstEventFilter(m_items));
    // The remembered row (the saved index, which FillList may have reset).
    const SavedSearch now = m_pHost ? m_pHost->EventSavedSearch() : SavedSearch{};
    // All bits set means there is no remembered row. An index past the list's rows is ignored by
    // SelectRow.
    if (now.eventIndex != 0xFFFFFFFFu)
        SelectRow(static_cast<int>(now.eventIndex));
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

BOOL CPlayEventListPage::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // The whole client area is filled first, then the picture is drawn over its left part.
    dc->FillSolidRect(&rc, 0xE3DCD9);
    // The picture is 353 wide and stays so; the filter buttons and the list
    // cover the rest.
    DrawSkinBitmap(dc, m_bmpBackground.GetHandle(), 0, 0, 353, 417, TRUE, 0);
    return TRUE;
}

void CPlayEventListPage::SetFilter(int filter)
{
    // m_nFilter keeps the value given, but any value other than motion or audio lights the alarm
    // button.
    m_nFilter = filter;
    for (int i = 0; i < 3; ++i)
        m_btnFilter[i].SetState(0);
    const int button = filter == kEventMotion ? 1 : filter == kEventAudio ? 2 : 0;
    m_btnFilter[button].SetState(1);
    FillList();
}

void CPlayEventListPage::FillList()
{
    // Only three columns are made; the last two widths are unused.
    static const int kWidths[5] = {180, 180, 334, 0, 0};
    SetListColumns(m_list, 3, kWidths);
    // A refill drops the selection, so Play is disabled until a new row is picked.
    m_nSelected = -1;
    m_btnPlay.EnableButton(FALSE);
    if (m_pHost) {
        const SavedSearch saved = m_pHost->EventSavedSearch();
        // The saved row numbers refer to a list built under the saved mask. When the window's mask
        // differs, the saved index is reset to 0.
        if (saved.mask != m_pHost->PageChannelMask())
            m_pHost->EventSetSavedEventIndex(0);
    }
    FillEventRows(m_list, m_items, m_nFilter, m_nDateFormat);
}

void CPlayEventListPage::SelectRow(int row)
{
    if (row < 0 || row >= m_list.GetItemCount())
        return;  // no such row: nothing is selected
    // Setting both states sends LVN_ITEMCHANGED, so OnItemChanged records the row and enables
    // Play.
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(row, FALSE);
    m_list.ScrollRowToTop(row);
}

void CPlayEventListPage::OnFilterButton(UINT id)
{
    if (m_pHost && m_pHost->PageBusy())
        return;
    static const int kFilters[3] = {kEventAlarm, kEventMotion, kEventAudio};
    // The message map limits id to 470-472, so the index is 0-2.
    SetFilter(kFilters[id - 470]);
}

void CPlayEventListPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Only a change that leaves an item both selected and focused picks it. Any other state change
    // clears the pick and disables Play.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & both) == both && nm->iItem >= 0) {
        m_nSelected = nm->iItem;
        // Play is enabled only while no local playback is running.
        m_btnPlay.EnableButton(m_pHost && !m_pHost->PageLocalPlayRunning());
    } else {
        m_nSelected = -1;
        m_btnPlay.EnableButton(FALSE);
    }
}

void CPlayEventListPage::OnPrev()
{
    if (m_pHost)
        m_pHost->EventListPrev();
}

void CPlayEventListPage::OnPlay()
{
    if (!m_pHost || m_pHost->PageLocalPlayRunning())
        return;
    // The play table is set before the lookup, so it is set even when no item is found.
    m_pHost->EventSetPlayTable(m_nFilter, m_nSelected);
    // The selected row equals the item's index within its kind, because the rows were added in
    // item order for this filter.
    const EventItem* item = m_items.Find(m_nFilter, m_nSelected);
    // With no matching item, for example with no selection (-1), the window closes without a
    // request.
    if (!item) {
        std::this_thread::yield();
        m_pHost->EventCloseWindow();
        return;
    }
    PagePlayRequest play;
    play.code = ToRecorder::PLAY_EVENT_REQ;
    // The request carries the window's channel mask, not the all-channel mask the search used.
    play.range.mask = m_pHost->PageChannelMask();
    // For example, motion (2) gives bit 0x04 and audio (4) gives 0x10.
    play.range.kinds = EventKindBit(m_nFilter);
    std::copy(item->wordA, item->wordA + 4, play.range.wordA);
    std::copy(item->wordB, item->wordB + 4, play.range.wordB);
    play.range.start = item->start;
    play.range.end = item->end;
    m_pHost->EventKeepPlayAbsTime(item->wordA, item->wordB);
    // The saved search stores the filter, start time, row and mask, so the list can reopen on this
    // row. FillList compares the stored mask with the window's mask.
    play.saved.saved = 1;
    play.saved.kind = static_cast<BYTE>(SavedKind::Event);
    play.saved.eventFilter = SavedFromEventFilter(m_nFilter);
    play.saved.time = item->start;
    play.saved.eventIndex = static_cast<DWORD>(m_nSelected);
    play.saved.mask = play.range.mask;
    play.copyKeptLists = true;
    TRACE("Send... PLAY_EVENT_REQ...\n");
    std::this_thread::yield();
    m_pHost->EventStartPlay(play);
}
