/*
 * Owner-draws a button as a check box, radio button or plain bitmap button from up to six bitmaps,
 * and keeps its own checked state in m_bChecked instead of the native one. PreSubclassWindow reads
 * the original button type into m_nKind and makes the control owner-drawn. SetBitmaps loads the
 * looks and an optional shape region, and DrawItem picks one look from disabled, pressed or
 * checked, hover, focus and normal, in that order. Clicks and the space key change the check
 * through BM_SETCHECK; for a radio button that posts WM_SKIN_RADIO_CLEAR to the other items of its
 * dialog group. Hover relies on TrackMouseEvent leave notices, and m_bMouseDown together with
 * mouse capture marks a press in progress.
 */
#include "ui/SkinCheckBox.h"

#include <QImage>

BEGIN_MESSAGE_MAP(CSkinCheckBox, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
ON_MESSAGE(WM_SKIN_RADIO_CLEAR, OnRadioClear)
END_MESSAGE_MAP()

CSkinCheckBox::CSkinCheckBox() : m_crText(GetSysColor(COLOR_BTNTEXT)) {}

CSkinCheckBox::~CSkinCheckBox() = default;

void CSkinCheckBox::PreSubclassWindow()
{
    // Only the low byte holds the button type. A type with both low bits set, such as
    // BS_AUTOCHECKBOX (3), becomes kind 2. One with bits 0 and 3 set, such as BS_AUTORADIOBUTTON
    // (9), becomes kind 4. BS_PUSHBUTTON (0), BS_CHECKBOX (2) and BS_RADIOBUTTON (4) all become
    // kind 0.
    const DWORD style = GetStyle() & 0xFF;
    if ((style & 3) == 3)
        m_nKind = 2;
    else if ((style & 9) == 9)
        m_nKind = 4;
    else
        m_nKind = 0;
    CButton::PreSubclassWindow();
    // The type bits are overwritten here, which is why m_nKind has to be read first; from now on
    // DrawItem does all the painting.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

// Rows are scanned bottom to top and split into runs of non-white pixels, ignoring the top byte.
// Each run adds a one-pixel-high rectangle. For example, a row white, white, black, black, white,
// black adds x 2..3 and x 5.
QRegion CSkinCheckBox::RegionFromMask(const QImage& mask)
{
    QRegion region;
    for (int y = mask.height() - 1; y >= 0; --y) {
        int x = 0;
        while (x < mask.width()) {
            while (x < mask.width() && (mask.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                ++x;
            const int start = x;
            while (x < mask.width() && (mask.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

BOOL CSkinCheckBox::SetBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask,
                               short drawMode, short border, short focusMargin)
{
    // Every look is freed first, so an id of 0 leaves that look empty instead of keeping an
    // earlier bitmap.
    CBitmap* all[] = {&m_bmpNormal, &m_bmpDown, &m_bmpDisabled, &m_bmpMask, &m_bmpOver, &m_bmpFocus};
    for (CBitmap* b : all)
        b->DeleteObject();
    if (normal)
        m_bmpNormal.LoadBitmap(normal);
    if (down)
        m_bmpDown.LoadBitmap(down);
    if (over)
        m_bmpOver.LoadBitmap(over);
    m_bmpDisabled.LoadBitmap(disabled ? disabled : normal);
    if (focus)
        m_bmpFocus.LoadBitmap(focus);
    if (mask)
        m_bmpMask.LoadBitmap(mask);
    // Out-of-range values are clamped, so a drawMode of 5 becomes 2 (tiled) and -1 becomes 0; a
    // negative focus margin becomes 0.
    m_nDrawMode = drawMode > 2 ? 2 : drawMode < 0 ? 0 : drawMode;
    m_bBorder = border;
    m_nFocusMargin = focusMargin < 0 ? 0 : focusMargin;
    if (mask && m_bmpMask.GetImage()) {
        // The window takes the region and frees the previous one.
        m_hRegion = nullptr;
        CRgn rgn;
        rgn.CreateRectRgn(0, 0, 0, 0);
        // The handle is detached so that m_hRegion owns it, and its shape is then replaced by the
        // mask's shape.
        auto* data = static_cast<HRGN>(rgn.Detach());
        data->region = RegionFromMask(*m_bmpMask.GetImage());
        m_hRegion = data;
        if (GetSafeHwnd()) {
            SetWindowRgn(m_hRegion, TRUE);
            if (m_nDrawMode == 0) {
                const CSize size = m_bmpMask.GetSize();
                SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
            }
        } else {
            // Without a window the region is released at once, so IsOverSelf tests only the client
            // rectangle.
            GdiRelease(m_hRegion);
            m_hRegion = nullptr;
        }
    }
    // TRUE is returned even when a bitmap fails to load.
    Invalidate();
    return TRUE;
}

void CSkinCheckBox::DrawLook(CDC* dc, CBitmap& look, const CRect& rc, bool fillWhenEmpty)
{
    // With an empty look only the pressed and disabled paths fill the face; the others leave the
    // rectangle untouched.
    if (!look.GetSafeHandle()) {
        if (fillWhenEmpty)
            dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        return;
    }
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&look);
    const CSize size = look.GetSize();
    // The window region cuts away what lies under the mask's white pixels,
    // so the look is copied whole.
    if (m_nDrawMode == 2) {
        // Tiles start at the top-left and the last one in each row and column is cut off. With a
        // 50-pixel-wide rectangle and a 20-pixel tile, copies go at x 0, 20 and 40 with widths 20,
        // 20 and 10.
        for (int y = rc.top; y < rc.bottom; y += size.cy)
            for (int x = rc.left; x < rc.right; x += size.cx)
                dc->BitBlt(x, y, std::min<int>(size.cx, rc.right - x), std::min<int>(size.cy, rc.bottom - y), &mem, 0, 0,
                           SRCCOPY);
    } else if (m_nDrawMode == 1) {
        dc->StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    } else {
        // Mode 0 copies at the bitmap's own size, whatever the size of the rectangle.
        dc->BitBlt(rc.left, rc.top, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
    }
    mem.SelectObject(old);
}

void CSkinCheckBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    const CRect rc = item->rcItem;
    CString text;
    GetWindowText(text);
    CRect textRect = rc;
    // The text is inset by the focus margin plus 2 on each side.
    textRect.left += m_nFocusMargin + 2;
    textRect.right -= m_nFocusMargin + 2;
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(GetFont());
    const bool focus = (item->itemState & ODS_FOCUS) != 0;
    if (item->itemState & ODS_DISABLED) {
        DrawLook(dc, m_bmpDisabled, rc, true);
        if (m_bBorder)
            dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        // Embossed: a light copy, then the grey one a pixel up and left.
        dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The grey copy is drawn by the shared DrawText at the end, over the light one.
        textRect.OffsetRect(-1, -1);
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    } else {
        bool sunken = false;
        // A checked box or radio button stays sunken even when it is not pressed, and its text
        // shifts one pixel down and right.
        if ((item->itemState & ODS_SELECTED) || m_bChecked) {
            DrawLook(dc, m_bmpDown, rc, true);
            textRect.OffsetRect(1, 1);
            sunken = true;
        } else if (m_bmpNormal.GetSafeHandle()) {
            if (m_bHover && m_bmpOver.GetSafeHandle())
                DrawLook(dc, m_bmpOver, rc, false);
            else if (focus && m_bmpFocus.GetSafeHandle())
                DrawLook(dc, m_bmpFocus, rc, false);
            else
                DrawLook(dc, m_bmpNormal, rc, false);
        } else {
            dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        }
        if (m_bBorder) {
            if (sunken)
                dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            else
                dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        }
        // A zero focus margin draws no focus rectangle.
        if (focus && m_nFocusMargin > 0) {
            CRect f = rc;
            f.DeflateRect(m_nFocusMargin, m_nFocusMargin);
            dc->DrawFocusRect(&f);
        }
        dc->SetTextColor(m_crText);
    }
    dc->DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(oldFont);
}

bool CSkinCheckBox::IsOverSelf(CPoint client) const
{
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(client))
        return false;
    // A point counts only if it is inside the rectangle and, when a shape exists, inside the shape
    // as well.
    return !m_hRegion || m_hRegion->region.contains(QPoint(client.x, client.y));
}

void CSkinCheckBox::OnLButtonDown(UINT, CPoint)
{
    // Leave tracking is cancelled so that the hover look goes away during the press; m_bHover is
    // cleared only if the cancel succeeds.
    if (m_bHover) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_CANCEL | TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        if (::TrackMouseEvent(&track))
            m_bHover = 0;
    }
    // The native press (capture and the pushed state) runs before m_bMouseDown is set.
    Default();
    m_bMouseDown = 1;
}

void CSkinCheckBox::OnLButtonUp(UINT, CPoint point)
{
    // The state changes first, so the parent's BN_CLICKED handler sees it.
    if ((m_nKind == 2 || m_nKind == 4) && IsOverSelf(point))
        SendMessage(BM_SETCHECK, m_nKind == 2 ? (m_bChecked ? BST_UNCHECKED : BST_CHECKED) : BST_CHECKED);
    // A release outside the shape leaves the check unchanged. A check box toggles, while a radio
    // button can only become checked.
    m_bMouseDown = 0;
    Default();
}

void CSkinCheckBox::OnLButtonDblClk(UINT flags, CPoint point)
{
    // A double click is sent again as a press, so a fast second click still works as a click.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CSkinCheckBox::OnMouseMove(UINT, CPoint point)
{
    // While a press holds the capture, the pushed look follows whether the pointer is over the
    // shape.
    if (m_bMouseDown && CWnd::GetCapture() == this) {
        const bool over = IsOverSelf(point);
        const bool pushed = (GetState() & BST_PUSHED) != 0;
        if (over != pushed)
            SetState(over ? TRUE : FALSE);
    } else if (!m_bHover) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        if (::TrackMouseEvent(&track)) {
            m_bHover = 1;
            Invalidate();
        }
    }
    Default();
}

void CSkinCheckBox::OnMouseLeave()
{
    m_bHover = 0;
    Invalidate();
}

void CSkinCheckBox::OnKillFocus(CWnd*)
{
    // Losing focus mid-press drops the capture and the press, so a later release cannot count as a
    // click.
    if (CWnd::GetCapture() == this) {
        ::ReleaseCapture();
        m_bMouseDown = 0;
    }
    Default();
}

void CSkinCheckBox::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_SPACE) {
        // Space behaves like a click: it toggles a check box and checks a radio button. A kind 0
        // button only gets the default handling.
        if (m_nKind == 2)
            SendMessage(BM_SETCHECK, m_bChecked ? BST_UNCHECKED : BST_CHECKED);
        else if (m_nKind == 4)
            SendMessage(BM_SETCHECK, BST_CHECKED);
    }
    Default();
}

LRESULT CSkinCheckBox::OnSetCheck(WPARAM wParam, LPARAM)
{
    // Any nonzero value, BST_INDETERMINATE included, is stored as 1; a kind 0 button always stays
    // 0.
    m_bChecked = wParam ? 1 : 0;
    if (m_nKind == 0)
        m_bChecked = 0;
    if (m_nKind == 4 && wParam) {
        if (CWnd* parent = GetParent()) {
            // The walk goes round the dialog group from the next item until it reaches this
            // control again or the list ends. The messages are posted, so the others clear only
            // after this call has returned.
            for (CWnd* c = parent->GetNextDlgGroupItem(this); c && c != this; c = parent->GetNextDlgGroupItem(c))
                c->PostMessage(WM_SKIN_RADIO_CLEAR, 0, 0);
        }
    }
    Invalidate();
    return 0;
}

LRESULT CSkinCheckBox::OnRadioClear(WPARAM, LPARAM)
{
    // Repaints only when the state really changes.
    if (m_bChecked) {
        m_bChecked = 0;
        Invalidate();
    }
    return 0;
}
