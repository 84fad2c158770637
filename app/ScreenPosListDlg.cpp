/*
 * The modal list behind S-Load. The constructor takes its own copy of the records and a file
 * pointer. OnInitDialog skins the buttons, fills one row per labelled record and starts with OK
 * and Delete disabled. OnItemChanged stores the row the user selects and enables both buttons.
 * OnDelete rewrites the file without that record and only then drops it from m_records and the
 * rows, so the copy, the rows and the file agree. The caller reads GetSelectedIndex after IDOK.
 */
#include "app/ScreenPosListDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "ui/MessageDlg.h"

namespace {
constexpr COLORREF kCaptionColours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0x9C9C9C};
constexpr COLORREF kTextColour = 0x783C3C;
constexpr int kColumnWidth = 500;

void SkinListButton(CSkinCaptionButton& button, UINT textId)
{
    button.LoadBitmap(IDB_STOCK_BUTTON);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    // Copies all four caption colours at once, so m_crText must hold at least four COLORREF
    // entries.
    std::memcpy(button.m_crText, kCaptionColours, sizeof kCaptionColours);
    button.SetCaption(0, CString(AfxLoadResString(textId)), TRUE);
}
} // namespace

BEGIN_MESSAGE_MAP(CScreenPosListDlg, CSkinDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_SCREEN_POS_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_SCREEN_POS_DELETE, OnDelete)
END_MESSAGE_MAP()

CScreenPosListDlg::CScreenPosListDlg(CWnd* mainWnd, BYTE alpha, std::vector<ScreenPosRecord> records,
                                     CScreenPosFile* file, HINSTANCE resLib)
    : CSkinDialog(IDD_SCREEN_POS_LIST, mainWnd), m_records(std::move(records)), m_pFile(file), m_hResLib(resLib),
      m_nAlpha(alpha)
{
    // Escape closes the dialog as Cancel, which LoadScreenPos treats as no choice made.
    SetEscapeCancels(TRUE);
}

void CScreenPosListDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_SCREEN_POS_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_SCREEN_POS_DELETE, m_btnDelete);
}

BOOL CScreenPosListDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // Scoped to this block: the background and the three button skins load from m_hResLib when
        // one was given, else from the current resource handle.
        CResourceSwitch res(m_hResLib ? m_hResLib : AfxGetResourceHandle());
        LoadBackground(IDB_SCREEN_POS_BACKGROUND);
        SkinListButton(m_btnOk, IDS_STOCK_OK);
        SkinListButton(m_btnCancel, IDS_STOCK_CANCEL);
        SkinListButton(m_btnDelete, IDS_SCREEN_POS_DELETE);
    }
    m_list.SetListStyle(1, kTextColour, TRUE, 9, CString("Arial Bold"));
    m_list.InsertColumn(0, "", LVCFMT_LEFT, kColumnWidth);
    m_list.SetTextColor(kTextColour);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT);
    // Row n is record n: the copy holds only labelled records.
    for (const ScreenPosRecord& r : m_records)
        if (!r.label.empty())
            m_list.InsertItem(m_list.GetItemCount(), ScreenPosLabelText(r.label).toUtf8().constData());
    m_list.MoveWindow(10, 12, 414, 403);
    m_btnOk.MoveWindow(228, 424, 100, 27);
    m_btnCancel.MoveWindow(327, 424, 100, 27);
    m_btnDelete.MoveWindow(13, 424, 100, 27);
    // Nothing is chosen yet, so OK and Delete start disabled; ShowButtons never touches Cancel,
    // which stays usable throughout.
    ShowButtons(FALSE);
    SetWindowPos(nullptr, 0, 0, kScreenPosDlgWidth, kScreenPosDlgHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    ApplyOpacity(m_nAlpha);
    return TRUE;
}

void CScreenPosListDlg::ShowButtons(BOOL enable)
{
    m_btnOk.EnableButton(enable);
    m_btnDelete.EnableButton(enable);
}

void CScreenPosListDlg::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only a row becoming selected and focused chooses it.
    if (nm->uChanged != LVIF_STATE || nm->uNewState != (LVIS_SELECTED | LVIS_FOCUSED))
        return;
    // Ignores a notification for a row index the control does not have.
    if (nm->iItem < 0 || nm->iItem >= m_list.GetItemCount())
        return;
    m_nSelected = nm->iItem;
    ShowButtons(TRUE);
}

void CScreenPosListDlg::OnDelete()
{
    const int n = m_nSelected;
    if (n < 0 || n >= m_list.GetItemCount() || std::size_t(n) >= m_records.size())
        return;
    // Works on a copy, so a failed rewrite leaves m_records, the rows and the selection exactly as
    // they were.
    std::vector<ScreenPosRecord> rest = m_records;
    RemoveScreenPosAt(rest, std::size_t(n));
    // The file and the rows stay in step: OK reads the file again and takes
    // the chosen row's index there, so a delete that did not reach the file
    // is not shown as done.
    if (!m_pFile || !m_pFile->Rewrite(rest)) {
        TRACE("ScreenPosList... delete of row %d not written\n", n);
        return;
    }
    m_records = std::move(rest);
    m_list.DeleteItem(n);
    const int rows = m_list.GetItemCount();
    if (rows <= 0) {
        // An empty list leaves nothing to choose, so both buttons go grey and GetSelectedIndex
        // reports -1.
        m_nSelected = -1;
        ShowButtons(FALSE);
        return;
    }
    // The row below moves up into the deleted slot; only deleting the last row moves the choice
    // upward. With rows 0..2, deleting row 2 leaves 2 rows and selects row 1, while deleting row 0
    // selects the new row 0.
    m_nSelected = std::min(n, rows - 1);
    // Show the row that OK now stands for.
    m_list.SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ShowButtons(TRUE);
}
