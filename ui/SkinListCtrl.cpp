/*
 * Owner-draws list rows in one font and text colour. The constructor copies the default GUI font's
 * record, and every RebuildFont call re-creates the font as bold Arial at height -12. DrawItem
 * uses DrawsSelected to choose between the highlight and normal colours, then writes the first
 * m_nColumns texts into side-by-side cells.
 */
#include "ui/SkinListCtrl.h"

#include <cstring>

CSkinListCtrl::CSkinListCtrl() : m_crText(GetSysColor(COLOR_WINDOWTEXT))
{
    m_brush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_logFont, &m_logFont);
    RebuildFont();
}

CSkinListCtrl::~CSkinListCtrl() = default;

void CSkinListCtrl::RebuildFont()
{
    m_font.DeleteObject();
    m_logFont.lfHeight = -12;
    m_logFont.lfWidth = 0;
    m_logFont.lfWeight = FW_BOLD;
    std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
    std::strncpy(m_logFont.lfFaceName, "Arial Bold", LF_FACESIZE - 1);
    m_logFont.lfQuality = ANTIALIASED_QUALITY;
    m_font.CreateFontIndirect(&m_logFont);
}

void CSkinListCtrl::PreSubclassWindow()
{
    // The owner-draw style is set before the base subclassing runs.
    ModifyStyle(0, LVS_OWNERDRAWFIXED);
    CListCtrl::PreSubclassWindow();
    // FALSE means setting the font does not redraw.
    SetFont(&m_font, FALSE);
}

void CSkinListCtrl::SetListStyle(int columns, COLORREF colour, BOOL bold, int height, const CString& face)
{
    // The column count and colour take effect at once, and a live window repaints immediately.
    m_nColumns = columns;
    m_logFont.lfHeight = height;
    m_logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
    std::strncpy(m_logFont.lfFaceName, face.GetString(), LF_FACESIZE - 1);
    RebuildFont();
    m_crText = colour;
    if (GetSafeHwnd()) {
        SetFont(&m_font, FALSE);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

bool CSkinListCtrl::DrawsSelected(UINT state, bool listHasFocus) const
{
    // With focus, only the focused row is drawn selected and the selected state is ignored.
    // Without focus, a row is drawn selected if it is drop-highlighted, focused, or selected under
    // LVS_SHOWSELALWAYS. So a selected but unfocused row of a list without that style and without
    // focus draws plain.
    const bool highlighted =
        (state & LVIS_DROPHILITED) || ((state & LVIS_SELECTED) && (listHasFocus || (GetStyle() & LVS_SHOWSELALWAYS)));
    if (listHasFocus)
        return (state & LVIS_FOCUSED) != 0;
    return highlighted || (state & LVIS_FOCUSED);
}

void CSkinListCtrl::ScrollRowToTop(int row)
{
    // Rows outside 0 to count-1 are ignored; otherwise the row is stored and the list repaints.
    if (row < 0 || row >= GetItemCount())
        return;
    m_nTop = row;
    Invalidate();
}

void CSkinListCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    const int row = static_cast<int>(item->itemID);
    LVITEM lvi;
    lvi.mask = LVIF_IMAGE | LVIF_STATE;
    lvi.iItem = row;
    // The whole state word is fetched, so all the flags DrawsSelected tests are present.
    lvi.stateMask = 0xFFFF;
    GetItem(&lvi);
    CRect bounds;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    const bool selected = DrawsSelected(lvi.state, CWnd::GetFocus() == this);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    if (selected) {
        dc->FillSolidRect(&bounds, GetSysColor(COLOR_ACTIVECAPTION));
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        dc->FillSolidRect(&bounds, GetSysColor(COLOR_WINDOW));
        dc->SetTextColor(m_crText);
    }
    int left = bounds.left;
    // Cells run left to right from the row's left edge, each as wide as its column. With widths 80
    // and 120 the cells span 0-80 and 80-200 from that edge, and text is single-line and
    // vertically centred.
    for (int i = 0; i < m_nColumns; ++i) {
        const int width = GetColumnWidth(i);
        CRect cell(left, bounds.top, left + width, bounds.bottom);
        dc->DrawText(GetItemText(row, i), &cell, DT_VCENTER | DT_SINGLELINE);
        left += width;
    }
    dc->SelectObject(old);
}
