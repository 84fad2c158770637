#include "platform/win/ListCtrl.h"

#include <algorithm>
#include <cstring>

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, "SysListView32", "", style | WS_CHILD, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, LPCSTR heading, int, int width, int)
{
    index = std::clamp(index, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + index, Column{heading ? heading : "", width < 0 ? 60 : width});
    for (Row& r : m_rows)
        if (static_cast<int>(r.texts.size()) > index)
            r.texts.insert(r.texts.begin() + index, CString());
    Invalidate();
    return index;
}

BOOL CListCtrl::DeleteColumn(int index)
{
    if (index < 0 || index >= GetColumnCount())
        return FALSE;
    m_columns.erase(m_columns.begin() + index);
    for (Row& r : m_rows)
        if (static_cast<int>(r.texts.size()) > index)
            r.texts.erase(r.texts.begin() + index);
    Invalidate();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int index) const
{
    return index >= 0 && index < GetColumnCount() ? m_columns[static_cast<size_t>(index)].width : 0;
}

BOOL CListCtrl::SetColumnWidth(int index, int width)
{
    if (index < 0 || index >= GetColumnCount())
        return FALSE;
    m_columns[static_cast<size_t>(index)].width = std::max(0, width);
    Invalidate();
    return TRUE;
}

int CListCtrl::InsertItem(int index, LPCSTR text)
{
    index = std::clamp(index, 0, GetItemCount());
    Row row;
    row.texts.push_back(text ? text : "");
    m_rows.insert(m_rows.begin() + index, std::move(row));
    if (m_nSelectionMark >= index)
        ++m_nSelectionMark;
    Invalidate();
    return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text)
{
    if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem > 255)
        return FALSE;
    auto& texts = m_rows[static_cast<size_t>(item)].texts;
    if (static_cast<int>(texts.size()) <= subItem)
        texts.resize(static_cast<size_t>(subItem) + 1);
    texts[static_cast<size_t>(subItem)] = text ? text : "";
    Invalidate();
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    if (item < 0 || item >= GetItemCount() || subItem < 0)
        return CString();
    const auto& texts = m_rows[static_cast<size_t>(item)].texts;
    return subItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(subItem)] : CString();
}

BOOL CListCtrl::DeleteItem(int item)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    m_rows.erase(m_rows.begin() + item);
    if (m_nSelectionMark == item)
        m_nSelectionMark = -1;
    else if (m_nSelectionMark > item)
        --m_nSelectionMark;
    m_nTop = std::clamp(m_nTop, 0, std::max(0, GetItemCount() - 1));
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    m_rows.clear();
    m_nTop = 0;
    m_nSelectionMark = -1;
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    m_rows[static_cast<size_t>(item)].data = data;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_rows[static_cast<size_t>(item)].data : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    auto apply = [&](int i) {
        Row& r = m_rows[static_cast<size_t>(i)];
        const UINT old = r.state;
        r.state = (r.state & ~mask) | (state & mask);
        // One focus row at a time.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            for (int j = 0; j < GetItemCount(); ++j)
                if (j != i)
                    m_rows[static_cast<size_t>(j)].state &= ~LVIS_FOCUSED;
        if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED))
            m_nSelectionMark = i;
        if (old != r.state)
            Notify(LVN_ITEMCHANGED, i, r.state, old);
    };
    if (item == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            apply(i);
    } else if (item >= 0 && item < GetItemCount()) {
        apply(item);
    } else {
        return FALSE;
    }
    Invalidate();
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    return item >= 0 && item < GetItemCount() ? m_rows[static_cast<size_t>(item)].state & mask : 0;
}

BOOL CListCtrl::GetItem(LVITEM* item) const
{
    if (!item || item->iItem < 0 || item->iItem >= GetItemCount())
        return FALSE;
    const Row& r = m_rows[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_STATE)
        item->state = r.state & item->stateMask;
    if (item->mask & LVIF_PARAM)
        item->lParam = static_cast<LPARAM>(r.data);
    if (item->mask & LVIF_IMAGE)
        item->iImage = 0;
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const CString t = GetItemText(item->iItem, item->iSubItem);
        const size_t n = std::min(static_cast<size_t>(t.GetLength()), static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, t.GetString(), n);
        item->pszText[n] = '\0';
    }
    return TRUE;
}

int CListCtrl::HeaderHeight() const { return (m_dwStyle & LVS_NOCOLUMNHEADER) ? 0 : 20; }

int CListCtrl::RowHeight() const
{
    CClientDC dc(const_cast<CListCtrl*>(this));
    CFont* old = dc.SelectObject(GetFont());
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    return std::max<int>(16, tm.tmHeight + 4);
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, int) const
{
    if (!rect || item < 0 || item >= GetItemCount())
        return FALSE;
    int width = 0;
    for (const Column& c : m_columns)
        width += c.width;
    const int h = RowHeight();
    const int top = HeaderHeight() + (item - m_nTop) * h;
    *rect = CRect(0, top, width, top + h);
    return TRUE;
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    for (int i = start + 1; i < GetItemCount(); ++i) {
        const UINT s = m_rows[static_cast<size_t>(i)].state;
        if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (s & LVIS_SELECTED)) ||
            ((flags & LVNI_FOCUSED) && (s & LVIS_FOCUSED)))
            return i;
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD old = m_dwExStyleList;
    m_dwExStyleList = style;
    Invalidate();
    return old;
}

int CListCtrl::GetCountPerPage() const
{
    CRect rc;
    GetClientRect(&rc);
    return std::max(1, (rc.Height() - HeaderHeight()) / RowHeight());
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    const int page = GetCountPerPage();
    if (item < m_nTop)
        m_nTop = item;
    else if (item >= m_nTop + page)
        m_nTop = item - page + 1;
    Invalidate();
    return TRUE;
}

int CListCtrl::HitTest(CPoint point) const
{
    if (point.y < HeaderHeight())
        return -1;
    const int i = m_nTop + (point.y - HeaderHeight()) / RowHeight();
    return i >= 0 && i < GetItemCount() ? i : -1;
}

bool CListCtrl::HasFocusNow() const { return CWnd::GetFocus() == this; }

void CListCtrl::Notify(UINT code, int item, UINT newState, UINT oldState, CPoint point)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = item;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = LVIF_STATE;
    nm.ptAction = point;
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

void CListCtrl::SelectOnly(int item, CPoint point)
{
    const HWND self = GetSafeHwnd();
    for (int i = 0; i < GetItemCount() && CWnd::FromHandle(self) == this; ++i)
        if (i != item && (m_rows[static_cast<size_t>(i)].state & (LVIS_SELECTED | LVIS_FOCUSED)))
            SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (CWnd::FromHandle(self) != this)
        return;
    if (item >= 0) {
        SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (CWnd::FromHandle(self) == this)
            EnsureVisible(item, FALSE);
    }
    (void)point;
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

void CListCtrl::Paint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    const int hh = HeaderHeight();
    if (hh > 0) {
        int x = 0;
        for (const Column& c : m_columns) {
            CRect cell(x, 0, x + c.width, hh);
            dc.FillSolidRect(&cell, 0xE3DCD9);
            dc.Draw3dRect(&cell, 0xFFFFFF, 0xCBBFB9);
            CRect text = cell;
            text.DeflateRect(4, 0);
            dc.SetTextColor(0x785A5A);
            dc.DrawText(c.heading, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            x += c.width;
        }
    }
    const int h = RowHeight();
    const bool focus = HasFocusNow();
    for (int i = m_nTop; i < GetItemCount(); ++i) {
        CRect row;
        GetItemRect(i, &row, LVIR_BOUNDS);
        if (row.top >= rc.bottom)
            break;
        if (m_dwStyle & LVS_OWNERDRAWFIXED) {
            DRAWITEMSTRUCT item;
            item.CtlType = ODT_LISTVIEW;
            item.CtlID = static_cast<UINT>(GetDlgCtrlID());
            item.itemID = static_cast<UINT>(i);
            item.itemAction = ODA_DRAWENTIRE;
            const UINT s = m_rows[static_cast<size_t>(i)].state;
            item.itemState = ((s & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((s & LVIS_FOCUSED) && focus ? ODS_FOCUS : 0);
            item.hwndItem = GetSafeHwnd();
            item.hDC = dc.GetSafeHdc();
            item.rcItem = row;
            item.itemData = m_rows[static_cast<size_t>(i)].data;
            DrawItem(&item);
        } else {
            const bool sel = (m_rows[static_cast<size_t>(i)].state & LVIS_SELECTED) &&
                             (focus || (m_dwStyle & LVS_SHOWSELALWAYS));
            if (sel)
                dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
            int x = row.left;
            for (int c = 0; c < GetColumnCount(); ++c) {
                CRect cell(x + 2, row.top, x + GetColumnWidth(c) - 2, row.bottom);
                dc.DrawText(GetItemText(i, c), &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
                x += GetColumnWidth(c);
            }
        }
        if (m_dwExStyleList & LVS_EX_GRIDLINES) {
            CPen pen(PS_SOLID, 1, 0xD6D2CF);
            CPen* op = dc.SelectObject(&pen);
            dc.MoveTo(row.left, row.bottom - 1);
            dc.LineTo(row.right, row.bottom - 1);
            int x = row.left;
            for (int c = 0; c < GetColumnCount(); ++c) {
                x += GetColumnWidth(c);
                dc.MoveTo(x - 1, row.top);
                dc.LineTo(x - 1, row.bottom);
            }
            dc.SelectObject(op);
        }
        (void)h;
    }
    dc.SelectObject(old);
}

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        const HWND self = GetSafeHwnd();
        SetFocus();
        if (CWnd::FromHandle(self) != this)
            return 0;
        const int i = HitTest(pt);
        if (i >= 0)
            SelectOnly(i, pt);
        if (CWnd::FromHandle(self) == this)
            Notify(NM_CLICK, i, 0, 0, pt);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        Notify(NM_DBLCLK, HitTest(pt), 0, 0, pt);
        return 0;
    case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        const int maxTop = std::max(0, GetItemCount() - GetCountPerPage());
        m_nTop = std::clamp(m_nTop - delta / WHEEL_DELTA * 3, 0, maxTop);
        Invalidate();
        return 0;
    }
    case WM_KEYDOWN: {
        int focusRow = GetNextItem(-1, LVNI_FOCUSED);
        int next = focusRow;
        if (wParam == VK_DOWN)
            next = std::min(GetItemCount() - 1, focusRow + 1);
        else if (wParam == VK_UP)
            next = std::max(0, focusRow - 1);
        else if (wParam == VK_HOME)
            next = 0;
        else if (wParam == VK_END)
            next = GetItemCount() - 1;
        if (next != focusRow && next >= 0)
            SelectOnly(next, CPoint());
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
