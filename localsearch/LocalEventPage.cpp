/*
 * Builds the Event page from one scan of the Download folder and plays from it. ScanLocalEvents
 * groups alarm, motion and audio segments per part and orders the parts by earliest start. It
 * numbers each kind's items from 0, keeping each recording name at the same index. OnInitDialog
 * scans and restores the last event selection, and SetFilter refills the list newest first.
 * OnItemChanged turns a row back into an item index. OnPlay either jumps a running player to that
 * item's node, or stops playback, hands the host the kind's play table and posts a new request.
 * Each Play that passes the remote-play check records the filter and row as the pending request.
 */
#include "localsearch/LocalEventPage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "localplay/LocalPlayList.h"
#include "localplay/LocalPlayer.h"
#include "localplay/RecordingReader.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "platform/win/ClientMessages.h"
#include "platform/win/ListCtrl.h"
#include "search/PageLook.h"

namespace localsearch {

namespace {

constexpr UINT IDB_PAGE = 1751;
constexpr UINT IDB_FILTER_FIRST = 2252;  // 2252-2254
constexpr UINT IDS_PLAY = 5563;
constexpr COLORREF kTextColour = 0x783C3C;
// The notice of a Download folder without events (category 17).
constexpr LPARAM kNoticeNoRecordings = 0x110000;

// The kinds of the three filter buttons in button order, so button i shows kFilters[i] and uses
// slot i of the name tables.
constexpr int kFilters[3] = {kEventAlarm, kEventMotion, kEventAudio};

// The slot of a kind in the per-kind tables, -1 for any other kind.
int KindSlot(int kind)
{
    // Slots 0-2 index the name tables and the filter buttons. Any other kind, such as 0, gets -1
    // and is left out of every list.
    switch (kind) {
    case kEventAlarm:
        return 0;
    case kEventMotion:
        return 1;
    case kEventAudio:
        return 2;
    default:
        return -1;
    }
}

} // namespace

void LocalEventItem::Encode(BYTE (&out)[kSize]) const
{
    // The byte order is fixed at little-endian: kind at offset 0, index at 4, start at 8 and end
    // at 12.
    StoreLE32(out, kind);
    StoreLE32(out + 4, index);
    StoreLE32(out + 8, start);
    StoreLE32(out + 12, end);
}

int LocalEventLists::Count(int kind) const
{
    const int slot = KindSlot(kind);
    // An unknown kind counts as 0 rather than failing.
    return slot < 0 ? 0 : static_cast<int>(names[size_t(slot)].size());
}

const std::vector<std::string>* LocalEventLists::Names(int kind) const
{
    const int slot = KindSlot(kind);
    return slot < 0 ? nullptr : &names[size_t(slot)];
}

const LocalEventItem* LocalEventLists::Find(int kind, int index) const
{
    // A linear search over all items in which both kind and index must match, since indices
    // restart at 0 for each kind.
    if (index < 0 || KindSlot(kind) < 0)
        return nullptr;
    for (const LocalEventItem& item : items)
        if (item.kind == DWORD(kind) && item.index == DWORD(index))
            return &item;
    return nullptr;
}

LocalEventLists ScanLocalEvents(const std::string& folder)
{
    struct Part {
        std::string name;
        DWORD earliest = 0;
        std::vector<LocalEventItem> events;  // kind, start and end; index set later
    };
    std::vector<Part> parts;
    for (const std::string& name : localplay::ScanRecordingNames(folder, localplay::TagFile::Index)) {
        rec::CRecordingReader reader;
        // A part whose index does not open has no segments to list.
        if (reader.OpenIndex(folder + name + ".idx") != rec::OpenResult::Ok)
            continue;
        Part part;
        part.name = name;
        // The earliest start only orders the parts; each part's events keep file order.
        part.earliest = reader.EarliestStart();
        for (const rec::RecordingSegment& seg : reader.Segments()) {
            const int kind = seg.record.Kind();
            // Only segments of the three kinds whose start is strictly before their end are
            // listed; start and end compare unsigned here.
            if (KindSlot(kind) < 0 || !(seg.record.start < seg.record.end))
                continue;
            LocalEventItem item;
            item.kind = DWORD(kind);
            item.start = seg.record.start;
            item.end = seg.record.end;
            part.events.push_back(item);
        }
        // A part with no listable events takes no place in the name tables.
        if (!part.events.empty())
            parts.push_back(std::move(part));
    }
    // Earliest starts compare as signed, and stable_sort keeps name order on ties.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return static_cast<int32_t>(a.earliest) < static_cast<int32_t>(b.earliest);
    });

    LocalEventLists lists;
    for (const Part& part : parts) {
        for (const LocalEventItem& e : part.events) {
            // Names of a kind never outnumber the items, so the one cap on
            // items bounds the name tables as well.
            if (lists.items.size() >= localplay::kMaxLocalItems) {
                ++lists.dropped;
                continue;
            }
            // Example: part B (earliest 100) with an alarm and a motion event is followed by part
            // A (earliest 200) with an alarm. Alarm 0 is then B, motion 0 is B and alarm 1 is A.
            std::vector<std::string>& names = lists.names[size_t(KindSlot(int(e.kind)))];
            LocalEventItem item = e;
            // The index is the name table's size before the push, so an item and its name always
            // share a position.
            item.index = DWORD(names.size());
            names.push_back(part.name);
            lists.items.push_back(item);
        }
    }
    if (lists.dropped)
        TRACE("local events: more than %zu event segments, %zu left out\n", localplay::kMaxLocalItems, lists.dropped);
    return lists;
}

// ---- the page ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLocalEventPage, CSkinDialog)
ON_WM_CLOSE()
ON_CONTROL_RANGE(BN_CLICKED, IDC_LOCAL_EVENT_ALARM, IDC_LOCAL_EVENT_ALARM + 2, OnFilterButton)
ON_BN_CLICKED(IDC_LOCAL_EVENT_PLAY, OnPlay)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LOCAL_EVENT_LIST, OnItemChanged)
END_MESSAGE_MAP()

CLocalEventPage::CLocalEventPage(CLocalSearchDlg* owner) : CSkinDialog(IDD_LOCAL_EVENT, nullptr), m_pOwner(owner)
{
    // A child window at the same place MoveWindow uses later.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

void CLocalEventPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; ++i)
        DDX_Control(dx, IDC_LOCAL_EVENT_ALARM + i, m_btnFilter[i]);
    // Single selection that stays visible, with no column header.
    DDX_Control(dx, IDC_LOCAL_EVENT_LIST, m_list,
                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    DDX_Control(dx, IDC_LOCAL_EVENT_PLAY, m_btnPlay);
}

BOOL CLocalEventPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    m_nDateFormat = host->DateFormat();
    // The scan runs once per opening. An empty result posts the notice to the owner, but the page
    // still opens.
    m_lists = ScanLocalEvents(host->DownloadFolder());
    if (m_lists.items.empty())
        host->PostNotice(m_pOwner, kNoticeNoRecordings);
    // Copied: the pending request may be replaced before the page is done
    // with it.
    const PendingPlayRequest pending = host->Pending();
    {
        CResourceSwitch res(host->Resources());
        LoadBackground(IDB_PAGE);
        static const UINT kTexts[3] = {5130, 5131, 5030};
        for (int i = 0; i < 3; ++i) {
            CSkinCaptionButton& b = m_btnFilter[i];
            b.LoadBitmap(IDB_FILTER_FIRST + UINT(i));
            b.SetCaptionFont(9, 0, 700, "Arial Bold");
            b.m_crText[0] = 0xFFFFFF;
            b.m_crText[1] = b.m_crText[2] = 0x0DB861;
            b.m_crText[3] = 0xB2AEAB;
            b.SetCaption(0, CString(AfxLoadResString(kTexts[i]).c_str()), TRUE);
            b.MoveWindow(2 + 133 * i, 0, 133, 24);
        }
        m_list.SetListStyle(3, kTextColour, TRUE, 9, "Arial Bold");
        m_list.MoveWindow(2, 26, 399, 366);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, IDS_PLAY);
    }
    m_btnPlay.EnableButton(FALSE);
    MoveWindow(197, 83, 403, 417);

    // Only an active Event request restores the list, and a filter other than motion or audio
    // falls back to alarm.
    if (pending.active == 1 && pending.mode == kPendingEvent) {
        // The list and row that played last; selecting the row turns it
        // back into an index through the selection notification. A row
        // another page recorded means nothing in these lists.
        SetFilter(pending.filter == kEventMotion  ? kEventMotion
                  : pending.filter == kEventAudio ? kEventAudio
                                                  : kEventAlarm);
        // SelectRow ignores a row outside the refilled list.
        SelectRow(pending.row);
    } else {
        // With nothing pending, the first kind that has items is shown, checked in alarm, motion,
        // audio order; when none has items, alarm is shown.
        SetFilter(m_lists.Count(kEventAlarm)    ? kEventAlarm
                  : m_lists.Count(kEventMotion) ? kEventMotion
                  : m_lists.Count(kEventAudio)  ? kEventAudio
                                                : kEventAlarm);
    }
    return TRUE;
}

void CLocalEventPage::SetFilter(int filter)
{
    const int slot = KindSlot(filter);
    if (slot < 0)
        return;
    m_nFilter = filter;
    // Exactly one filter button ends up set: the one for the chosen slot.
    for (int i = 0; i < 3; ++i)
        m_btnFilter[i].SetState(0);
    m_btnFilter[slot].SetState(1);
    FillList();
}

void CLocalEventPage::FillList()
{
    static const int kWidths[5] = {180, 180, 0, 0, 0};
    // Two visible columns, the start and the end of each event; the others get width 0.
    SetListColumns(m_list, 2, kWidths);
    // Emptying the list leaves nothing chosen.
    m_nSelected = -1;
    m_btnPlay.EnableButton(FALSE);
    // Newest first: the items of a kind run oldest to newest, so row r shows
    // index count - r - 1.
    for (auto it = m_lists.items.rbegin(); it != m_lists.items.rend(); ++it) {
        if (it->kind != DWORD(m_nFilter))
            continue;
        SetListCell(m_list, 0, FormatEventTime(it->start, m_nDateFormat));
        SetListCell(m_list, 1, FormatEventTime(it->end, m_nDateFormat));
    }
}

void CLocalEventPage::SelectRow(int row)
{
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    // Setting both bits matches the state OnItemChanged waits for, so selecting here also sets
    // m_nSelected.
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(row, FALSE);
    m_list.ScrollRowToTop(row);
}

void CLocalEventPage::OnFilterButton(UINT id)
{
    // The subtraction is unsigned, so an id below the first button wraps to a large value and
    // fails the check.
    const UINT i = id - IDC_LOCAL_EVENT_ALARM;
    if (i < 3)
        SetFilter(kFilters[i]);
}

void CLocalEventPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const int count = m_lists.Count(m_nFilter);
    // Only a change to exactly selected and focused, on a row within the kind's count, makes a
    // choice. Any other state change, deselection included, clears it.
    if (nm->uChanged == LVIF_STATE && nm->uNewState == (LVIS_SELECTED | LVIS_FOCUSED) && nm->iItem >= 0 &&
        nm->iItem < count) {
        // Inverts the newest-first order: with 5 items, row 1 is index 3.
        m_nSelected = count - nm->iItem - 1;
        // Play becomes available only while the host session is not busy.
        m_btnPlay.EnableButton(m_pOwner->Host()->SessionBusy() ? FALSE : TRUE);
        return;
    }
    m_nSelected = -1;
    m_btnPlay.EnableButton(FALSE);
}

bool CLocalEventPage::JumpRunningPlayback(const LocalEventItem& item, const std::string& name)
{
    ILocalSearchHost* host = m_pOwner->Host();
    localplay::CLocalPlayer* player = host->LocalPlayer();
    localplay::CLocalPlayList* list = host->PlayList();
    // A player whose reader has ended counts as stopped: a new request
    // replaces it.
    if (!player || !list || !player->IsRunning())
        return false;
    const WORD visible = host->VisibleChannelMask();
    int target = -1;
    {
        std::lock_guard<std::mutex> lock(list->Lock());
        if (list->Empty())
            return false;
        list->RewindNodes();
        auto& nodes = list->Nodes();
        // First finds the node of the same recording whose span holds the event's start.
        size_t i = 0;
        while (i < nodes.size() && !(localplay::RecordingNameOf(nodes[i].vidPath) == name &&
                                     nodes[i].start <= item.start && item.start < nodes[i].end))
            ++i;
        // The event's own node when it shows a visible channel, else the
        // first after it that does; without one playback goes on as it is.
        while (i < nodes.size() && !(nodes[i].videoMask & visible))
            ++i;
        if (i < nodes.size())
            target = static_cast<int>(i);
    }
    // Returns true even without a target, so the caller does not restart playback. The event kind
    // is set only when a jump is made.
    if (target >= 0) {
        list->m_nLocalEventKind = m_nFilter;
        player->RequestJump(target);
    }
    return true;
}

void CLocalEventPage::OnPlay()
{
    ILocalSearchHost* host = m_pOwner->Host();
    // With remote play on nothing happens, not even closing the window.
    if (host->RemotePlayOn())
        return;
    const LocalEventItem* item = m_lists.Find(m_nFilter, m_nSelected);
    const std::vector<std::string>* names = m_lists.Names(m_nFilter);
    // A missing item or an out-of-range name index skips playback, but the pending request is
    // still recorded below.
    if (item && names && item->index < names->size()) {
        const std::string name = (*names)[item->index];
        if (!JumpRunningPlayback(*item, name)) {
            host->StopLocalPlayback();
            // The order is: stop playback, clear the old table, hand over the new one, then post
            // the request.
            host->ClearPlayTable();
            std::vector<LocalEventItem> table;
            table.reserve(size_t(m_lists.Count(m_nFilter)));
            // The table holds every item of the shown kind in index order, so m_nSelected is both
            // its index and its position in the table.
            for (const LocalEventItem& e : m_lists.items)
                if (e.kind == DWORD(m_nFilter))
                    table.push_back(e);
            host->SetEventPlayTable(m_nFilter, m_nSelected, table);
            if (localplay::CLocalPlayList* list = host->PlayList())
                list->m_nLocalEventKind = m_nFilter;
            LocalPlayRequest request;
            request.name = name;
            request.start = item->start;
            request.end = item->end;
            m_pOwner->PostPlayRequest(request);
        }
    }
    PendingPlayRequest& pending = host->Pending();
    pending.Clear();
    pending.active = 1;
    pending.mode = kPendingEvent;
    pending.filter = m_nFilter;
    // Turns the index back into its row, the inverse of OnItemChanged: with 5 items, index 3 is
    // row 1, and -1 stays -1.
    pending.row = m_nSelected < 0 ? -1 : m_lists.Count(m_nFilter) - m_nSelected - 1;
    host->InvalidatePlayArea();
    m_pOwner->PostMessage(WM_CLOSE);
}

} // namespace localsearch
