/*
 * A list-view control drawn and hit-tested by hand. Columns and rows of text are held in vectors,
 * each row with its own state bits and data, and the view scrolls by whole rows vertically and by
 * pixels horizontally. Nothing about layout is cached: RowHeight measures the window font,
 * GetScrollBars settles which bars fit, and ScrollThumb, Paint, HitTest and the mouse handlers all
 * derive their rectangles from these on each call. Every state change goes through SetItemState,
 * which reports real changes to the parent synchronously. SelectOnly and the click path therefore
 * recheck the window handle after each notification and stop once it no longer maps to this
 * object.
 */
#include "platform/win/ListCtrl.h"

#include <algorithm>
#include <cstring>

namespace {

// The scroll bars in the skin's colours (COLORREF).
constexpr COLORREF kTrough = 0xEAE4E1;
constexpr COLORREF kArrowBox = 0xE1D9D5;
constexpr COLORREF kThumb = 0xCBBFB9;
constexpr COLORREF kThumbDragged = 0xA6958E;
constexpr COLORREF kGlyph = 0x783C3C;
constexpr COLORREF kBevelLight = 0xFFFFFF;
constexpr COLORREF kBevelDark = 0xA6958E;
// Pixels an arrow of the bottom bar moves the columns.
constexpr int kColumnStep = 16;

// A small solid triangle pointing `direction` (0 up, 1 down, 2 left,
// 3 right), centred in `box`.
void DrawArrow(CDC& dc, const CRect& box, int direction)
{
    const int cx = box.left + box.Width() / 2;
    const int cy = box.top + box.Height() / 2;
    // Each of the four lines is 2*half+1 pixels long, so the triangle has a 7-pixel base. For
    // direction 0, half runs 0..3 and the 1-pixel tip sits at cy-2 above the widest row at cy+1.
    // Direction 1 runs half from 3 down to 0, which puts the tip at the bottom; directions 2 and 3
    // draw columns instead of rows.
    for (int i = 0; i < 4; ++i) {
        const int half = direction == 0 || direction == 2 ? i : 3 - i;
        if (direction < 2)
            dc.FillSolidRect(cx - half, cy - 2 + i, 2 * half + 1, 1, kGlyph);
        else
            dc.FillSolidRect(cx - 2 + i, cy - half, 1, 2 * half + 1, kGlyph);
    }
}

} // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // WS_CHILD is always added, so the control is a child window whatever style the caller passes.
    return CreateEx(0, "SysListView32", "", style | WS_CHILD, rect, parent, id);
}

// The format and sub-item arguments are ignored. An out-of-range index is clamped to insert at
// either end, and a negative width becomes 60.
int CListCtrl::InsertColumn(int index, LPCSTR heading, int, int width, int)
{
    index = std::clamp(index, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + index, Column{heading ? heading : "", width < 0 ? 60 : width});
    // Only rows whose texts already reach past the index get a blank inserted. Shorter rows read
    // empty there anyway, because GetItemText returns an empty string past the end of a row's
    // texts.
    for (Row& r : m_rows)
        if (static_cast<int>(r.texts.size()) > index)
            r.texts.insert(r.texts.begin() + index, CString());
    Invalidate();
    return index;
}

// Removes the same position from every row that has it, so each row's texts stay aligned with the
// columns.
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
    // A negative width is stored as 0, which hides the column without removing it.
    m_columns[static_cast<size_t>(index)].width = std::max(0, width);
    Invalidate();
    return TRUE;
}

// The new row holds only its column-0 text; other sub-items read empty until SetItemText is
// called.
int CListCtrl::InsertItem(int index, LPCSTR text)
{
    index = std::clamp(index, 0, GetItemCount());
    Row row;
    row.texts.push_back(text ? text : "");
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // Keeps the selection mark on its row when the insertion is at or above it. A mark of -1 stays
    // -1, because the clamped index is never negative.
    if (m_nSelectionMark >= index)
        ++m_nSelectionMark;
    Invalidate();
    return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text)
{
    // The sub-item limit of 255 bounds the resize below. The texts grow to subItem+1 entries, so a
    // sub-item beyond the current column count can still be set.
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
    // The mark is cleared if its own row goes and moves up one if it was below the deleted row.
    if (m_nSelectionMark == item)
        m_nSelectionMark = -1;
    else if (m_nSelectionMark > item)
        --m_nSelectionMark;
    // m_nTop is clamped only to the last row, not to a full last page. For example, with 10 rows
    // and m_nTop 9, deleting a row leaves m_nTop at 8.
    m_nTop = std::clamp(m_nTop, 0, std::max(0, GetItemCount() - 1));
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    // Clears rows without sending any LVN_ITEMCHANGED for the selections that vanish.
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
    // Applies the masked bits to one row. A notification is sent only when the row's state
    // actually changed, and it carries both the new and the old state.
    auto apply = [&](int i) {
        Row& r = m_rows[static_cast<size_t>(i)];
        const UINT old = r.state;
        r.state = (r.state & ~mask) | (state & mask);
        // One focus row at a time.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            for (int j = 0; j < GetItemCount(); ++j)
                if (j != i)
                    m_rows[static_cast<size_t>(j)].state &= ~LVIS_FOCUSED;
        // Selecting a row makes it the selection mark; deselecting leaves the mark where it was.
        if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED))
            m_nSelectionMark = i;
        if (old != r.state)
            Notify(LVN_ITEMCHANGED, i, r.state, old);
    };
    // Item -1 applies the change to every row. If focus is being set, each row takes it in turn
    // and the others lose it, so the last row ends up focused.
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

// Fills only the fields named in the mask, and the image index is always 0. Text is cut to
// cchTextMax-1 bytes and then terminated, so "Hello" with cchTextMax 4 yields "Hel".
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

// The header is 20 pixels high, or absent when the style has LVS_NOCOLUMNHEADER.
int CListCtrl::HeaderHeight() const { return (m_dwStyle & LVS_NOCOLUMNHEADER) ? 0 : 20; }

// Opens a client DC just to measure the control's font, and every layout call comes through here.
// The row is the font height plus 4 pixels, and never less than 16.
int CListCtrl::RowHeight() const
{
    CClientDC dc(const_cast<CListCtrl*>(this));
    CFont* old = dc.SelectObject(GetFont());
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    return std::max<int>(16, tm.tmHeight + 4);
}

int CListCtrl::TotalColumnWidth() const
{
    int width = 0;
    for (const Column& c : m_columns)
        width += c.width;
    return width;
}

// The rectangle kind is ignored, so the result is always the full row across all columns, shifted
// left by m_nLeft. Rows above m_nTop get negative tops. For example, with a 20-pixel header,
// 18-pixel rows and m_nTop 2, item 5 starts at 20+3*18 = 74.
BOOL CListCtrl::GetItemRect(int item, LPRECT rect, int) const
{
    if (!rect || item < 0 || item >= GetItemCount())
        return FALSE;
    const int h = RowHeight();
    const int top = HeaderHeight() + (item - m_nTop) * h;
    *rect = CRect(-m_nLeft, top, TotalColumnWidth() - m_nLeft, top + h);
    return TRUE;
}

CListCtrl::ScrollBars CListCtrl::GetScrollBars() const
{
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    const int total = TotalColumnWidth();
    const int rowHeight = RowHeight();
    const int header = HeaderHeight();
    // Each bar narrows the room of the other direction: settle both.
    bool vertical = false, horizontal = false;
    // A bar, once needed, stays needed because the view only shrinks, so three passes always reach
    // a stable pair. For example, in a 200x100 client with columns 190 wide, 20-pixel rows and 5
    // items, pass 1 finds only 4 rows fit and adds the vertical bar. If kScrollBarSize exceeds 10,
    // pass 2 then adds the horizontal bar, and pass 3 confirms both.
    for (int pass = 0; pass < 3; ++pass) {
        const int viewW = w - (vertical ? kScrollBarSize : 0);
        const int viewH = h - (horizontal ? kScrollBarSize : 0);
        horizontal = total > viewW;
        vertical = GetItemCount() > std::max(1, (viewH - header) / rowHeight);
    }
    // The vertical bar runs down the right edge to the bottom of the view, and the horizontal bar
    // runs along the bottom to the view's right edge. When both are present, the corner between
    // them belongs to neither.
    ScrollBars bars;
    bars.view = CRect(0, 0, std::max(0, w - (vertical ? kScrollBarSize : 0)),
                      std::max(0, h - (horizontal ? kScrollBarSize : 0)));
    if (vertical)
        bars.vertical = CRect(bars.view.right, 0, w, bars.view.bottom);
    if (horizontal)
        bars.horizontal = CRect(0, bars.view.bottom, bars.view.right, h);
    return bars;
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    // The search starts after `start`, so -1 begins at row 0. Only the selected and focused flags
    // are tested, and -1 means no row after `start` matched.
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

// Replaces the whole extended style set and returns the previous set; Paint and PaintScrollBar
// read it.
DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD old = m_dwExStyleList;
    m_dwExStyleList = style;
    Invalidate();
    return old;
}

int CListCtrl::GetCountPerPage() const
{
    // Counts only the full rows that fit below the header, and at least 1. For example, a
    // 100-pixel view with a 20-pixel header and 18-pixel rows gives 80/18 = 4.
    return std::max(1, (GetScrollBars().view.Height() - HeaderHeight()) / RowHeight());
}

void CListCtrl::ScrollTo(int top, int left)
{
    const ScrollBars bars = GetScrollBars();
    // Limits the top so the last page stays full: with 10 items and 4 per page, the top row is at
    // most 6.
    const int topMost = std::max(0, GetItemCount() - GetCountPerPage());
    const int leftMost = std::max(0, TotalColumnWidth() - bars.view.Width());
    m_nTop = std::clamp(top, 0, topMost);
    m_nLeft = std::clamp(left, 0, leftMost);
    Invalidate();
}

CRect CListCtrl::ScrollThumb(const CRect& bar, bool vertical, CRect* trough) const
{
    const int length = vertical ? bar.Height() : bar.Width();
    // Each arrow box is kScrollBarSize long, or half the bar when the bar is shorter than two
    // boxes. The trough is what lies between the two boxes.
    const int arrow = std::min(kScrollBarSize, length / 2);
    const CRect t = vertical ? CRect(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow)
                             : CRect(bar.left + arrow, bar.top, bar.right - arrow, bar.bottom);
    if (trough)
        *trough = t;
    const int troughLength = vertical ? t.Height() : t.Width();
    const int page = vertical ? GetCountPerPage() : GetScrollBars().view.Width();
    const int total = vertical ? GetItemCount() : TotalColumnWidth();
    const int position = vertical ? m_nTop : m_nLeft;
    // Returns an empty thumb when everything fits. That also keeps the divisions below away from a
    // zero or negative range.
    if (troughLength <= 0 || total <= page)
        return CRect();
    // The thumb length is proportional to page/total, never less than 12 pixels (or the whole
    // trough, if that is shorter), and the offset is proportional to position/range. For example,
    // a 100-pixel trough with page 4 and total 20 gives a 20-pixel thumb, and position 8 of range
    // 16 puts it 80*8/16 = 40 pixels down. The products use 64-bit arithmetic so that pixel widths
    // times trough lengths cannot overflow.
    const int thumb = std::clamp(static_cast<int>(static_cast<long long>(troughLength) * page / total),
                                 std::min(12, troughLength), troughLength);
    const int offset = static_cast<int>(static_cast<long long>(troughLength - thumb) *
                                        std::clamp(position, 0, total - page) / (total - page));
    return vertical ? CRect(t.left, t.top + offset, t.right, t.top + offset + thumb)
                    : CRect(t.left + offset, t.top, t.left + offset + thumb, t.bottom);
}

void CListCtrl::PressScrollBar(CPoint point, const ScrollBars& bars)
{
    // A press not in the vertical bar is taken as one in the horizontal bar, because the caller
    // has already checked that the point lies in one of them.
    const bool vertical = bars.vertical.PtInRect(point) != FALSE;
    const CRect& bar = vertical ? bars.vertical : bars.horizontal;
    CRect trough;
    const CRect thumb = ScrollThumb(bar, vertical, &trough);
    const int at = vertical ? point.y : point.x;
    const int line = vertical ? 1 : kColumnStep;
    const int page = vertical ? GetCountPerPage() : bars.view.Width();
    int step;
    // An arrow box moves one line (one row, or kColumnStep pixels). The trough on either side of
    // the thumb moves a page, and the thumb itself starts a drag.
    if (at < (vertical ? trough.top : trough.left)) {
        step = -line;
    } else if (at >= (vertical ? trough.bottom : trough.right)) {
        step = line;
    } else if (thumb.PtInRect(point)) {
        // m_nDragBar records which bar is being dragged (1 vertical, 2 horizontal), and
        // m_nDragGrip records where in the thumb it was grabbed. The mouse stays captured until
        // WM_LBUTTONUP clears both.
        m_nDragBar = vertical ? 1 : 2;
        m_nDragGrip = at - (vertical ? thumb.top : thumb.left);
        SetCapture();
        Invalidate();
        return;
    } else {
        step = at < (vertical ? thumb.top : thumb.left) ? -page : page;
    }
    if (vertical)
        ScrollTo(m_nTop + step, m_nLeft);
    else
        ScrollTo(m_nTop, m_nLeft + step);
}

void CListCtrl::DragScrollThumb(CPoint point)
{
    const ScrollBars bars = GetScrollBars();
    const bool vertical = m_nDragBar == 1;
    const CRect& bar = vertical ? bars.vertical : bars.horizontal;
    // Stops early if the bar or its free travel vanished during the drag, for example after a
    // resize.
    if (bar.IsRectEmpty())
        return;
    CRect trough;
    const CRect thumb = ScrollThumb(bar, vertical, &trough);
    const int free = vertical ? trough.Height() - thumb.Height() : trough.Width() - thumb.Width();
    if (thumb.IsRectEmpty() || free <= 0)
        return;
    const int range = vertical ? GetItemCount() - GetCountPerPage() : TotalColumnWidth() - bars.view.Width();
    const int at = (vertical ? point.y - trough.top : point.x - trough.left) - m_nDragGrip;
    // Maps the thumb's leading edge within its free travel onto the scroll range, rounding to
    // nearest. For example, with 80 pixels free, a range of 16 and the edge at 43, 688/80 would
    // truncate to 8, but adding 40 first gives 9.
    const int position =
        static_cast<int>((static_cast<long long>(std::clamp(at, 0, free)) * range + free / 2) / free);
    if (vertical)
        ScrollTo(position, m_nLeft);
    else
        ScrollTo(m_nTop, position);
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    const int page = GetCountPerPage();
    // Moves the top only as far as needed to show the row. This does not go through ScrollTo, so
    // the top is not clamped to a full last page.
    if (item < m_nTop)
        m_nTop = item;
    else if (item >= m_nTop + page)
        m_nTop = item - page + 1;
    Invalidate();
    return TRUE;
}

int CListCtrl::HitTest(CPoint point) const
{
    // Points in the header, under the scroll bars or in the corner hit nothing. A point in the
    // partly shown bottom row still maps to that row.
    if (point.y < HeaderHeight() || !GetScrollBars().view.PtInRect(point))
        return -1;
    const int i = m_nTop + (point.y - HeaderHeight()) / RowHeight();
    return i >= 0 && i < GetItemCount() ? i : -1;
}

bool CListCtrl::HasFocusNow() const { return CWnd::GetFocus() == this; }

// Does nothing without a parent. Otherwise the parent's WM_NOTIFY handler runs before this
// returns, and uChanged is always LVIF_STATE whatever the code.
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

// Clears selection and focus from every other row, then selects and focuses `item` and scrolls it
// into view. An item of -1 only clears. Each SetItemState may notify the parent, so each step is
// skipped once the handle no longer maps to this object.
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

// Draws nothing. With LVS_OWNERDRAWFIXED, Paint passes each visible row here instead of drawing
// its text.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

void CListCtrl::Paint()
{
    CPaintDC dc(this);
    // The size or the columns may have changed since the last scroll. (The
    // rows keep their top: a list may bring its chosen row to the top.)
    const ScrollBars bars = GetScrollBars();
    m_nLeft = std::clamp(m_nLeft, 0, std::max(0, TotalColumnWidth() - bars.view.Width()));
    CRect rc = bars.view;
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    const int hh = HeaderHeight();
    if (hh > 0) {
        // Header cells start at -m_nLeft so that they scroll sideways with the rows.
        int x = -m_nLeft;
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
    // Rows are not clipped to the view: the loop stops at the first row whose top is at or below
    // the view's bottom.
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
            // The focus flag is reported only while the control itself has focus.
            item.itemState = ((s & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((s & LVIS_FOCUSED) && focus ? ODS_FOCUS : 0);
            item.hwndItem = GetSafeHwnd();
            item.hDC = dc.GetSafeHdc();
            item.rcItem = row;
            item.itemData = m_rows[static_cast<size_t>(i)].data;
            DrawItem(&item);
        } else {
            // A selected row is highlighted only while the control has focus, or always with
            // LVS_SHOWSELALWAYS.
            const bool sel = (m_rows[static_cast<size_t>(i)].state & LVIS_SELECTED) &&
                             (focus || (m_dwStyle & LVS_SHOWSELALWAYS));
            if (sel)
                dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
            int x = row.left;
            for (int c = 0; c < GetColumnCount(); ++c) {
                // Each cell's text is inset 2 pixels on both sides and cut with an ellipsis to
                // fit.
                CRect cell(x + 2, row.top, x + GetColumnWidth(c) - 2, row.bottom);
                dc.DrawText(GetItemText(i, c), &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
                x += GetColumnWidth(c);
            }
        }
        if (m_dwExStyleList & LVS_EX_GRIDLINES) {
            CPen pen(PS_SOLID, 1, 0xD6D2CF);
            CPen* op = dc.SelectObject(&pen);
            // LineTo stops short of its end point, so this row line covers row.left to
            // row.right-1. The column lines sit at x-1, the last pixel inside each column.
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
    // The bars go over whatever of the rows reached under them.
    if (!bars.vertical.IsRectEmpty())
        PaintScrollBar(dc, bars.vertical, true);
    if (!bars.horizontal.IsRectEmpty())
        PaintScrollBar(dc, bars.horizontal, false);
    if (!bars.vertical.IsRectEmpty() && !bars.horizontal.IsRectEmpty()) {
        CRect corner(bars.vertical.left, bars.horizontal.top, bars.vertical.right, bars.horizontal.bottom);
        dc.FillSolidRect(&corner, kTrough);
    }
}

void CListCtrl::PaintScrollBar(CDC& dc, const CRect& bar, bool vertical)
{
    const bool flat = (m_dwExStyleList & LVS_EX_FLATSB) != 0;
    dc.FillSolidRect(&bar, kTrough);
    CRect trough;
    const CRect thumb = ScrollThumb(bar, vertical, &trough);
    // The arrow boxes are the parts of the bar outside the trough.
    const CRect boxes[2] = {vertical ? CRect(bar.left, bar.top, bar.right, trough.top)
                                     : CRect(bar.left, bar.top, trough.left, bar.bottom),
                            vertical ? CRect(bar.left, trough.bottom, bar.right, bar.bottom)
                                     : CRect(trough.right, bar.top, bar.right, bar.bottom)};
    for (int i = 0; i < 2; ++i) {
        CRect box = boxes[i];
        if (box.IsRectEmpty())
            continue;
        // The 1-pixel inset leaves a trough-coloured gap around each box. Box i points up or down
        // for a vertical bar and left or right for a horizontal one.
        box.DeflateRect(1, 1);
        dc.FillSolidRect(&box, kArrowBox);
        if (!flat)
            dc.Draw3dRect(&box, kBevelLight, kBevelDark);
        DrawArrow(dc, box, vertical ? i : 2 + i);
    }
    if (thumb.IsRectEmpty())
        return;
    CRect face = thumb;
    // The face is inset 2 pixels across the bar and 1 pixel along it. It takes the dragged colour
    // while its bar's thumb is being dragged.
    face.DeflateRect(vertical ? 2 : 1, vertical ? 1 : 2);
    dc.FillSolidRect(&face, m_nDragBar == (vertical ? 1 : 2) ? kThumbDragged : kThumb);
    if (!flat)
        dc.Draw3dRect(&face, kBevelLight, kBevelDark);
}

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Background erasing is suppressed, because Paint fills the whole view itself.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        const ScrollBars bars = GetScrollBars();
        // Outside the view, only a left press or double-click on a bar acts. Right clicks there,
        // and any click in the corner, do nothing.
        if (!bars.view.PtInRect(pt)) {
            if (message != WM_RBUTTONDOWN && (bars.vertical.PtInRect(pt) || bars.horizontal.PtInRect(pt)))
                PressScrollBar(pt, bars);
            return 0;
        }
        // A double-click only notifies and leaves the selection as the first click of the pair set
        // it. An empty area reports item -1.
        if (message == WM_LBUTTONDBLCLK) {
            Notify(NM_DBLCLK, HitTest(pt), 0, 0, pt);
            return 0;
        }
        const HWND self = GetSafeHwnd();
        // Focus handlers may run here, so the handle is checked before the selection is touched.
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
    case WM_MOUSEMOVE:
        if (!m_nDragBar)
            return CWnd::DefWindowProc(message, wParam, lParam);
        DragScrollThumb(pt);
        return 0;
    case WM_LBUTTONUP:
        if (!m_nDragBar)
            return CWnd::DefWindowProc(message, wParam, lParam);
        m_nDragBar = 0;
        ReleaseCapture();
        Invalidate();
        return 0;
    case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // Scrolls three rows per WHEEL_DELTA. The integer division means a delta smaller than
        // WHEEL_DELTA scrolls nothing.
        ScrollTo(m_nTop - delta / WHEEL_DELTA * 3, m_nLeft);
        return 0;
    }
    case WM_KEYDOWN: {
        // With no focused row, focusRow is -1, so both Down and Up pick row 0. In an empty list,
        // Down gives -1 and nothing happens. Keys other than the four handled here leave next
        // unchanged and are ignored.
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
        // A redraw is needed because the selection highlight and the owner-draw focus state both
        // depend on focus.
        Invalidate();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
