/*
 * Keeps the bookmark page's model in BookmarkPageState and shows it through CBookmarkPage. The
 * state loads the bookmark file, rewrites it when DropMissingBookmarks reports a change, and maps
 * each list row to the index of a record in use. Every change through the state writes the whole
 * table back to the file. The page builds the skinned controls, fills the list from those rows,
 * and passes each button click through a state function before updating the list control to match.
 * Selection reaches the state only through list notifications. PlayBookmark either jumps within a
 * running local playback or posts a new request, then records the pending row and closes the
 * search window.
 */
#include "localplay/BookmarkPage.h"

#include <algorithm>
#include <cstring>

#include "localplay/LocalPlayer.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"

namespace localplay {

namespace {

constexpr UINT kBmpPage = 1751;
constexpr UINT kBmpCaptionButton = 2258;
constexpr COLORREF kTextColour = 0x783C3C;
constexpr COLORREF kCaptionColours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
constexpr UINT IDS_DELETE = 5242, IDS_EDIT = 5241, IDS_SAVE = 5016, IDS_DELALL = 6070, IDS_PLAY = 5563;

void SkinButton(CSkinCaptionButton& b, UINT text)
{
    b.LoadBitmap(kBmpCaptionButton);
    b.SetCaptionFont(9, 0, 700, "Arial Bold");
    // All four colours are copied, sized by the array, so m_crText must hold at least four
    // entries.
    std::memcpy(b.m_crText, kCaptionColours, sizeof kCaptionColours);
    b.SetCaption(0, CString(AfxLoadResString(text)), TRUE);
}

} // namespace

// Selection and editing are reset because the row numbers may all have changed.
void BookmarkPageState::Load(const std::string& file, const std::string& downloadFolder)
{
    table = ReadBookmarks(file);
    if (DropMissingBookmarks(&table, downloadFolder))
        RewriteBookmarks(file, table);
    selected = -1;
    editing = false;
    RebuildRows();
}

// Only records with inUse == 1 become rows. For example, inUse values {1,0,1} give rows {0,2}, so
// list row 1 shows record 2.
void BookmarkPageState::RebuildRows()
{
    rows.clear();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].inUse == 1)
            rows.push_back(i);
}

bool BookmarkPageState::Select(int row)
{
    // Selecting the row already selected returns false, so the caller leaves an edit in progress
    // open.
    if (row < 0 || size_t(row) >= rows.size() || row == selected)
        return false;
    editing = false;
    selected = row;
    return true;
}

const BookmarkRecord* BookmarkPageState::Selected() const
{
    if (selected < 0 || size_t(selected) >= rows.size())
        return nullptr;
    return &table[rows[size_t(selected)]];
}

bool BookmarkPageState::DeleteSelected(const std::string& file)
{
    if (!Selected())
        return false;
    editing = false;
    // Rows name their records: a file with free records between used ones
    // still deletes the record that was shown.
    RemoveBookmark(&table, rows[size_t(selected)]);
    RewriteBookmarks(file, table);
    RebuildRows();
    // The selection is clamped to the rebuilt rows. Deleting row 2 of three leaves two rows, so
    // selected becomes 1; deleting the only row gives -1.
    selected = rows.empty() ? -1 : std::min(selected, int(rows.size()) - 1);
    return true;
}

bool BookmarkPageState::Rename(const std::string& file, const std::string& typed)
{
    if (!Selected())
        return false;
    // The rows and the selection are unchanged, so the caller can update the same list row's text
    // afterwards.
    table[rows[size_t(selected)]].name = BookmarkName(typed);
    RewriteBookmarks(file, table);
    editing = false;
    return true;
}

void BookmarkPageState::DeleteAll(const std::string& file)
{
    editing = false;
    table = BookmarkTable{};
    RewriteBookmarks(file, table);
    rows.clear();
    selected = -1;
}

bool PlayBookmark(IBookmarkPageHost* host, const BookmarkRecord& record, int row)
{
    // When the host reports remote playback, nothing is asked for and no pending request is
    // recorded.
    if (!host || host->RemotePlayRunning())
        return false;
    CLocalPlayer* player = host->LocalPlayer();
    CLocalPlayList* list = host->PlayList();
    bool listed = false;
    if (list) {
        // The list's lock is held only while its emptiness is read.
        std::lock_guard<std::mutex> lock(list->Lock());
        listed = !list->Empty();
    }
    bool asked = false;
    // A jump in place needs a running player and a non-empty list. If the node is not found, asked
    // stays false, but the pending request is still set and the window still closed.
    if (player && player->IsRunning() && listed) {
        BookmarkJump j = FindBookmarkNode(list, record, host->VisibleChannelMask());
        if (j.found) {
            list->m_nLocalEventKind = 0;
            player->RequestJump(j.node);
            asked = true;
        }
    } else {
        LocalPlayRequest req;
        req.name = BookmarkRecordingName(record.path);
        req.start = record.time;
        host->StopLocalPlayback();
        host->ClearPlayTable();
        // The play list is asked for again rather than reusing list, because the host's contract
        // says stopping playback frees it.
        if (CLocalPlayList* l = host->PlayList())
            l->m_nLocalEventKind = 0;
        host->PostPlayRequest(req);
        asked = true;
    }
    host->SetPendingRequest(kPendingBookmark, row);
    host->CloseSearchWindow();
    return asked;
}

BEGIN_MESSAGE_MAP(CBookmarkPage, CSkinDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BOOKMARK_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_BOOKMARK_DELETE, OnDelete)
ON_BN_CLICKED(IDC_BOOKMARK_EDIT, OnEdit)
ON_BN_CLICKED(IDC_BOOKMARK_SAVE, OnSave)
ON_BN_CLICKED(IDC_BOOKMARK_DELALL, OnDelAll)
ON_BN_CLICKED(IDC_BOOKMARK_PLAY, OnPlay)
END_MESSAGE_MAP()

CBookmarkPage::CBookmarkPage(IBookmarkPageHost* host, CWnd* owner)
    : CSkinDialog(IDD_BOOKMARK_PAGE, owner), m_pHost(host)
{
    // This geometry matches the SetWindowPos in OnInitDialog: 403 by 417 at (197, 83).
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CBookmarkPage::~CBookmarkPage() = default;

void CBookmarkPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_BOOKMARK_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_BOOKMARK_DELETE, m_btnDelete);
    DDX_Control(dx, IDC_BOOKMARK_EDIT, m_btnEdit);
    DDX_Control(dx, IDC_BOOKMARK_SAVE, m_btnSave);
    DDX_Control(dx, IDC_BOOKMARK_DELALL, m_btnDelAll);
    DDX_Control(dx, IDC_BOOKMARK_PLAY, m_btnPlay);
    DDX_Control(dx, IDC_BOOKMARK_NAME, m_edit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);
}

BOOL CBookmarkPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The switch is held only for this block, so the background and captions load from the
        // host's module when it has one, else from the application's.
        CResourceSwitch res(m_pHost->Resources() ? m_pHost->Resources() : AfxGetResourceHandle());
        LoadBackground(kBmpPage);
        SkinButton(m_btnDelete, IDS_DELETE);
        SkinButton(m_btnEdit, IDS_EDIT);
        SkinButton(m_btnSave, IDS_SAVE);
        SkinButton(m_btnDelAll, IDS_DELALL);
        SkinButton(m_btnPlay, IDS_PLAY);
    }
    SetWindowPos(nullptr, 197, 83, 403, 417, SWP_NOZORDER);
    m_list.MoveWindow(2, 2, 399, 362);
    m_btnDelete.MoveWindow(2, 368, 97, 22);
    m_btnEdit.MoveWindow(101, 368, 97, 22);
    // Save occupies the same spot as Edit; EndEdit and OnEdit show only one of them at a time.
    m_btnSave.MoveWindow(101, 368, 97, 22);
    m_btnDelAll.MoveWindow(2, 396, 97, 22);
    m_btnPlay.MoveWindow(304, 396, 97, 22);
    m_edit.MoveWindow(204, 368, 196, 22);
    m_edit.SetColours(kTextColour, 0xFFFFFF);
    m_edit.SetLimitText(kBookmarkTextSize - 1);
    m_state.Load(m_pHost->BookmarkFile(), m_pHost->DownloadFolder());
    FillList();
    // After the list is filled, the name entry starts disabled and empty, and Edit is the button
    // shown.
    EndEdit();
    const int pending = m_pHost->PendingRow();
    // A pending row is restored only when it is in range. Setting it selected and focused sends
    // the notification that OnItemChanged turns into Select.
    if (pending >= 0 && size_t(pending) < m_state.rows.size()) {
        m_list.SetItemState(pending, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.EnsureVisible(pending, FALSE);
    }
    ShowButtons();
    return TRUE;
}

void CBookmarkPage::FillList()
{
    m_list.DeleteAllItems();
    // The columns are removed first, so refilling the list does not stack extra columns.
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    m_list.SetListStyle(3, kTextColour, TRUE, 9, CString("Arial Bold"));
    m_list.SetTextColor(kTextColour);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 150);
    m_list.InsertColumn(1, "", LVCFMT_LEFT, 300);
    const int order = m_pHost->DateFormat();
    for (size_t r = 0; r < m_state.rows.size(); ++r) {
        const BookmarkRecord& rec = m_state.table[m_state.rows[r]];
        // List item r shows record rows[r]: its time in the host's date order in column 0, and its
        // name in column 1.
        const int row = m_list.InsertItem(m_list.GetItemCount(), BookmarkTimeText(rec.time, order).c_str());
        m_list.SetItemText(row, 1, rec.name.c_str());
    }
}

void CBookmarkPage::EndEdit()
{
    m_state.editing = false;
    m_edit.SetWindowText("");
    m_edit.EnableWindow(FALSE);
    m_btnEdit.ShowWindow(SW_SHOW);
    m_btnSave.ShowWindow(SW_HIDE);
}

void CBookmarkPage::ShowButtons()
{
    const BOOL on = m_state.Selected() ? TRUE : FALSE;
    m_btnDelete.EnableButton(on);
    m_btnEdit.EnableButton(on);
    m_btnPlay.EnableButton(on);
    m_btnDelAll.EnableButton(TRUE);
}

void CBookmarkPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only changes to exactly selected and focused are handled. Deselection is ignored, so the
    // remembered row survives a click on empty space.
    if (nm->uChanged != LVIF_STATE || nm->uNewState != (LVIS_SELECTED | LVIS_FOCUSED))
        return;
    if (m_state.Select(nm->iItem))
        EndEdit();
    ShowButtons();
}

void CBookmarkPage::OnDelete()
{
    // The row is read before DeleteSelected moves the selection, so the list drops the item that
    // was removed.
    const int row = m_state.selected;
    if (!m_state.DeleteSelected(m_pHost->BookmarkFile()))
        return;
    EndEdit();
    m_list.DeleteItem(row);
    ShowButtons();
}

void CBookmarkPage::OnEdit()
{
    const BookmarkRecord* r = m_state.Selected();
    if (!r)
        return;
    m_state.editing = true;
    m_edit.SetWindowText(r->name.c_str());
    m_edit.EnableWindow(TRUE);
    m_edit.SetFocus();
    m_edit.SetSel(0, -1);
    m_btnSave.ShowWindow(SW_SHOW);
    m_btnEdit.ShowWindow(SW_HIDE);
}

void CBookmarkPage::OnSave()
{
    // The row is captured before the rename; Selected() cannot be null afterwards because Rename
    // succeeded.
    const int row = m_state.selected;
    CString text;
    m_edit.GetWindowText(text);
    if (!m_state.Rename(m_pHost->BookmarkFile(), text.str()))
        return;
    EndEdit();
    m_list.SetItemText(row, 1, m_state.Selected()->name.c_str());
    m_list.SetFocus();
}

void CBookmarkPage::OnDelAll()
{
    m_state.DeleteAll(m_pHost->BookmarkFile());
    EndEdit();
    m_list.DeleteAllItems();
    ShowButtons();
}

void CBookmarkPage::OnPlay()
{
    const BookmarkRecord* r = m_state.Selected();
    if (!r)
        return;
    // PlayBookmark gets a copy, so it holds no pointer into the page's table while the host calls
    // run.
    const BookmarkRecord copy = *r;
    PlayBookmark(m_pHost, copy, m_state.selected);
}

} // namespace localplay
