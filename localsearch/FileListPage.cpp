/*
 * Builds and drives the file list page of the local search dialog. ScanFileList reads each
 * recording index in the Download folder for its earliest start and latest end, then sorts the
 * entries by start. FillList shows the entries newest first, and a selection maps a list row back
 * to an entry index. OnPlay either jumps the running player to a playlist node of that recording,
 * or stops playback and posts a new play request. It then stores the list row as the pending
 * request, which OnInitDialog uses to select that row again when the page reopens.
 */
#include "localsearch/FileListPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "localplay/LocalPlayer.h"
#include "localplay/RecordingReader.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "platform/win/ClientMessages.h"
#include "platform/win/ListCtrl.h"

namespace localsearch {

namespace {
constexpr UINT IDB_PAGE = 1751;
constexpr UINT IDB_CAPTION_BUTTON = 2258;
constexpr UINT IDS_PLAY = 5563;
constexpr COLORREF kTextColour = 0x783C3C;
// The notice of an empty Download folder (category 17).
constexpr LPARAM kNoticeNoRecordings = 0x110000;
}

std::vector<FileListEntry> ScanFileList(const std::string& folder)
{
    std::vector<FileListEntry> entries;
    for (const std::string& name : localplay::ScanRecordingNames(folder, localplay::TagFile::Index)) {
        FileListEntry e;
        e.name = name;
        rec::CRecordingReader reader;
        // A part whose index does not open keeps start and end 0 and sorts
        // first; one whose .vid is damaged or gone shows its index's times.
        if (reader.OpenIndex(folder + name + ".idx") == rec::OpenResult::Ok) {
            e.start = reader.EarliestStart();
            e.end = reader.LatestEnd();
        }
        entries.push_back(std::move(e));
    }
    // Starts compare as signed 32-bit values, so a start with the high bit set (0x80000000 is
    // -2147483648) sorts before the 0 of an unreadable index. The sort is stable, so entries with
    // equal starts keep their scan order.
    std::stable_sort(entries.begin(), entries.end(), [](const FileListEntry& a, const FileListEntry& b) {
        return static_cast<int32_t>(a.start) < static_cast<int32_t>(b.start);
    });
    // Each entry's index is its position after sorting, and OnItemChanged and OnPlay rely on that
    // match between index and position in m_entries.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].index = static_cast<int>(i);
    return entries;
}

std::string FormatFileListTime(DWORD time, int dateFormat)
{
    const int32_t signedTime = static_cast<int32_t>(time);
    // Times whose high bit is set are taken as negative and clamped to 0, so they show as
    // 1970-01-01 00:00:00 (UTC, through gmtime_r).
    const std::time_t t = signedTime < 0 ? 0 : static_cast<std::time_t>(signedTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
    char text[64];
    // Format 0 is year-month-day, 1 is month-day-year and 2 is day-month-year; any other value
    // returns empty text, which leaves the cell blank.
    switch (dateFormat) {
    case 0:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", mo, d, y, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", d, mo, y, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    default:
        return {};
    }
    return text;
}

BEGIN_MESSAGE_MAP(CFileListPage, CSkinDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_FILE_LIST_PLAY, OnPlay)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_FILE_LIST, OnItemChanged)
END_MESSAGE_MAP()

CFileListPage::CFileListPage(CLocalSearchDlg* owner) : CSkinDialog(IDD_FILE_LIST, nullptr), m_pOwner(owner)
{
    // The template rectangle matches the MoveWindow in OnInitDialog: 403 by 417 at (197, 83).
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

void CFileListPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FILE_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                    LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_FILE_LIST_PLAY, m_btnPlay);
}

BOOL CFileListPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    // The folder is scanned again each time the page is initialised, so the list reflects the
    // files present at that moment.
    m_entries = ScanFileList(host->DownloadFolder());
    if (m_entries.empty())
        host->PostNotice(m_pOwner, kNoticeNoRecordings);
    const PendingPlayRequest& pending = host->Pending();
    // The row is reselected only when the pending request was stored by this page with active set
    // to 1.
    const bool reselect = pending.active == 1 && pending.mode == kPendingFileList;
    {
        // The resource switch lives only for this block, covering the bitmap, style and string
        // loads inside it.
        CResourceSwitch res(host->Resources());
        LoadBackground(IDB_PAGE);
        m_list.SetListStyle(3, kTextColour, TRUE, 9, CString("Arial Bold"));
        static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
        m_btnPlay.LoadBitmap(IDB_CAPTION_BUTTON);
        m_btnPlay.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
        std::memcpy(m_btnPlay.m_crText, colours, sizeof colours);
        m_btnPlay.SetCaption(0, CString(AfxLoadResString(IDS_PLAY).c_str()), TRUE);
    }
    m_list.MoveWindow(2, 2, 399, 390);
    m_btnPlay.MoveWindow(304, 396, 97, 22);
    MoveWindow(197, 83, 403, 417);
    // Play stays disabled until OnItemChanged sees a row become selected.
    m_btnPlay.EnableButton(FALSE);
    FillList();
    // pending.row is a list row (newest first), so it is checked against the item count rather
    // than the entry count.
    if (reselect && pending.row >= 0 && pending.row < m_list.GetItemCount()) {
        // The row that played last is chosen again.
        const int row = pending.row;
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.EnsureVisible(row, FALSE);
    }
    return TRUE;
}

void CFileListPage::FillList()
{
    m_list.DeleteAllItems();
    m_list.SetTextColor(kTextColour);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    // Every existing column is removed, so a repeated FillList does not stack extra columns.
    while (m_list.DeleteColumn(0)) {
    }
    const int widths[3] = {200, 145, 145};
    for (int i = 0; i < 3; ++i)
        m_list.InsertColumn(i, "", LVCFMT_LEFT, widths[i]);
    const int format = m_pOwner->Host()->DateFormat();
    // Newest first: row r shows entry count - 1 - r.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), it->name.c_str());
        m_list.SetItemText(row, 1, FormatFileListTime(it->start, format).c_str());
        m_list.SetItemText(row, 2, FormatFileListTime(it->end, format).c_str());
    }
}

void CFileListPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const int count = static_cast<int>(m_entries.size());
    // Only a change to exactly selected plus focused counts as a selection. Any other state change
    // clears the selection and disables Play. Example: with count 5 and iItem 1, m_nSelected
    // becomes 3.
    if (nm->uChanged == LVIF_STATE && nm->uNewState == (LVIS_SELECTED | LVIS_FOCUSED) && nm->iItem >= 0 &&
        nm->iItem < count) {
        m_nSelected = count - nm->iItem - 1;
        // Play is enabled only while the session is not busy.
        m_btnPlay.EnableButton(m_pOwner->Host()->SessionBusy() ? FALSE : TRUE);
        return;
    }
    m_nSelected = -1;
    m_btnPlay.EnableButton(FALSE);
}

void CFileListPage::OnPlay()
{
    ILocalSearchHost* host = m_pOwner->Host();
    // While remote play is on, nothing happens and the pending request is left as it was.
    if (host->RemotePlayOn())
        return;
    const int count = static_cast<int>(m_entries.size());
    const FileListEntry* entry = nullptr;
    // Because index equals position, this finds m_entries[m_nSelected] when a row is selected.
    for (const FileListEntry& e : m_entries)
        if (m_nSelected != -1 && e.index == m_nSelected)
            entry = &e;
    if (entry) {
        localplay::CLocalPlayer* player = host->LocalPlayer();
        localplay::CLocalPlayList* list = host->PlayList();
        bool running = false;
        // A player whose reader has ended counts as stopped: the entry is
        // played by a new request.
        if (player && list && player->IsRunning()) {
            std::lock_guard<std::mutex> lock(list->Lock());
            running = !list->Empty();
        }
        if (running) {
            const WORD visible = host->VisibleChannelMask();
            int target = -1;
            {
                std::lock_guard<std::mutex> lock(list->Lock());
                list->RewindNodes();
                auto& nodes = list->Nodes();
                size_t i = 0;
                // The search finds the first node of this recording, then moves forward to the
                // first node with a channel in the visible mask, which may belong to a later
                // recording. If no node qualifies, no jump is made but the dialog still closes.
                while (i < nodes.size() && localplay::RecordingNameOf(nodes[i].vidPath) != entry->name)
                    ++i;
                while (i < nodes.size() && !(nodes[i].videoMask & visible))
                    ++i;
                if (i < nodes.size())
                    target = static_cast<int>(i);
            }
            if (target >= 0) {
                list->m_nLocalEventKind = 0;
                player->RequestJump(target);
            }
            m_pOwner->PostMessage(WM_CLOSE);
        } else {
            // Without a running playlist, playback is stopped and the play table cleared before a
            // request for the entry's name and times is posted.
            host->StopLocalPlayback();
            host->ClearPlayTable();
            if (list)
                list->m_nLocalEventKind = 0;
            localplay::LocalPlayRequest request;
            request.name = entry->name;
            request.start = entry->start;
            request.end = entry->end;
            m_pOwner->PostPlayRequestAndClose(request);
        }
    }
    PendingPlayRequest& pending = host->Pending();
    pending.Clear();
    pending.active = 1;
    pending.mode = kPendingFileList;
    // The entry index is turned back into a list row: with count 5 and m_nSelected 3, the row is
    // 1. With no selection, -1 is stored, which the range check in OnInitDialog rejects.
    pending.row = m_nSelected < 0 ? -1 : count - m_nSelected - 1;
    host->InvalidatePlayArea();
    m_pOwner->PostMessage(WM_CLOSE);
}

} // namespace localsearch
