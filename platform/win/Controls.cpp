/*
 * Implements the standard button and label windows on top of CWnd's message routing. CButton's
 * DefWindowProc turns mouse and Space input into pushed-state changes through BM_SETSTATE. Only a
 * release while still pushed inside the client area, or Space going up, calls Clicked, which
 * applies the auto check or radio behaviour and then sends BN_CLICKED to the parent. m_check,
 * m_pushed, m_tracking and m_spaceDown carry the state between the handlers and painting. WM_PAINT
 * either hands a DRAWITEMSTRUCT to DrawItem for owner-drawn buttons or draws the face, check box
 * and text itself. CStatic paints its text by its alignment style, and takes mouse hits and
 * reports clicks only with SS_NOTIFY.
 */
#include "platform/win/Controls.h"

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, "BUTTON", caption, style | WS_CHILD, rect, parent, id);
}

void CButton::SetButtonStyle(UINT style, BOOL redraw)
{
    // Only the low byte, which holds the button type, is replaced; window style bits above it are
    // kept.
    m_dwStyle = (m_dwStyle & ~0xFFu) | (style & 0xFFu);
    if (redraw)
        Invalidate();
}

// The default draws nothing, so an owner-drawn button whose class does not override this shows an
// empty face.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

void CButton::Clicked()
{
    const UINT type = m_dwStyle & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
        // Any nonzero check value, checked (1) or indeterminate (2), toggles to unchecked; zero
        // toggles to checked.
        SendMessage(BM_SETCHECK, m_check ? BST_UNCHECKED : BST_CHECKED);
    } else if (type == BS_AUTORADIOBUTTON) {
        SendMessage(BM_SETCHECK, BST_CHECKED);
        if (CWnd* parent = GetParent()) {
            // Walks the parent's group starting after this button and stops on null or on coming
            // back round to it, unchecking every other member; the non-auto check and radio types
            // change nothing here and leave that to the parent.
            for (CWnd* c = parent->GetNextDlgGroupItem(this); c && c != this; c = parent->GetNextDlgGroupItem(c))
                c->SendMessage(BM_SETCHECK, BST_UNCHECKED);
        }
    }
    // Last: the parent may destroy the button while it handles the click.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CButton::PaintStandard(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // A pushed button is drawn with a light blue face instead of the system button colour.
    dc->FillSolidRect(&rc, m_pushed ? RGB(204, 228, 247) : GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    CString text;
    GetWindowText(text);
    CFont* old = dc->SelectObject(GetFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(IsWindowEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
    const UINT type = m_dwStyle & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        // An 11-pixel square, 2 px from the left and centred vertically: a client 21 px high gives
        // a top offset of (21 - 11) / 2 = 5.
        CRect box(rc.left + 2, rc.top + (rc.Height() - 11) / 2, rc.left + 13, rc.top + (rc.Height() - 11) / 2 + 11);
        dc->FillSolidRect(&box, RGB(255, 255, 255));
        dc->Draw3dRect(&box, RGB(0, 0, 0), RGB(0, 0, 0));
        if (m_check) {
            CRect mark = box;
            // Deflating by 3 on each side leaves a 5x5 mark; checked and indeterminate both draw
            // it, since only nonzero is tested.
            mark.DeflateRect(3, 3);
            dc->FillSolidRect(&mark, RGB(0, 0, 0));
        }
        // The box ends at left + 13, so the text starts 4 px to its right.
        CRect textRect(rc.left + 17, rc.top, rc.right, rc.bottom);
        dc->DrawText(text, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
        dc->DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(old);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Decoded for every message but only meaningful for the mouse messages below.
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus();
        // Capture makes the release reach the button even when the pointer has left it.
        SetCapture();
        m_tracking = true;
        SendMessage(BM_SETSTATE, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (m_tracking) {
            CRect rc;
            GetClientRect(&rc);
            const bool inside = rc.PtInRect(pt);
            // BM_SETSTATE is sent only on a change, so while the button is held the face follows
            // the pointer leaving and coming back.
            if (inside != m_pushed)
                SendMessage(BM_SETSTATE, inside ? TRUE : FALSE);
        }
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_LBUTTONUP: {
        if (!m_tracking)
            return 0;
        m_tracking = false;
        const bool pushed = (SendMessage(BM_GETSTATE) & BST_PUSHED) != 0;
        if (pushed)
            SendMessage(BM_SETSTATE, FALSE);
        // Capture is released only when this button still holds it.
        if (GetCapture() == this)
            ReleaseCapture();
        CRect rc;
        GetClientRect(&rc);
        // Releasing outside the button, or after the pushed state was cleared, ends the press
        // without a click.
        if (pushed && rc.PtInRect(pt))
            Clicked();
        return 0;
    }
    case WM_KILLFOCUS:
        // Losing the focus during a mouse or Space press cancels it without a click.
        if (m_tracking || m_spaceDown) {
            m_tracking = m_spaceDown = false;
            if (GetCapture() == this)
                ReleaseCapture();
            SendMessage(BM_SETSTATE, FALSE);
        }
        Invalidate();
        return 0;
    case WM_SETFOCUS:
        Invalidate();
        return 0;
    case WM_KEYDOWN:
        // Auto-repeated key-downs are ignored because m_spaceDown is already set.
        if (wParam == VK_SPACE && !m_spaceDown) {
            m_spaceDown = true;
            SendMessage(BM_SETSTATE, TRUE);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && m_spaceDown) {
            m_spaceDown = false;
            SendMessage(BM_SETSTATE, FALSE);
            Clicked();
        }
        return 0;
    case BM_GETCHECK:
        return m_check;
    case BM_SETCHECK: {
        const UINT type = m_dwStyle & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            // wParam & 3 keeps the values 0-3; push buttons ignore BM_SETCHECK and keep m_check at
            // 0.
            m_check = static_cast<int>(wParam & 3);
            Invalidate();
        }
        return 0;
    }
    case BM_GETSTATE:
        // One result combines the check value, BST_PUSHED and BST_FOCUS.
        return m_check | (m_pushed ? BST_PUSHED : 0) | (GetFocus() == this ? BST_FOCUS : 0);
    case BM_SETSTATE:
        // Any nonzero wParam counts as pushed; Invalidate only runs on an actual change.
        if (m_pushed != (wParam != 0)) {
            m_pushed = wParam != 0;
            Invalidate();
        }
        return 0;
    case BM_CLICK:
        Clicked();
        return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        // Owner-drawn buttons get the paint DC, their control id and the pushed, disabled and
        // focus flags in the item state.
        if ((m_dwStyle & BS_TYPEMASK) == BS_OWNERDRAW) {
            DRAWITEMSTRUCT item;
            item.CtlType = ODT_BUTTON;
            item.CtlID = static_cast<UINT>(GetDlgCtrlID());
            item.itemAction = ODA_DRAWENTIRE;
            item.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                             (GetFocus() == this ? ODS_FOCUS : 0);
            item.hwndItem = GetSafeHwnd();
            item.hDC = dc.GetSafeHdc();
            GetClientRect(&item.rcItem);
            DrawItem(&item);
        } else {
            PaintStandard(&dc);
        }
        return 0;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, "STATIC", text, style | WS_CHILD, rect, parent, id);
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        // Without SS_NOTIFY a label lets the mouse through to its parent.
        if (!(m_dwStyle & SS_NOTIFY))
            return HTTRANSPARENT;
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // With SS_NOTIFY, single and double clicks become STN_CLICKED or STN_DBLCLK to the parent;
        // without it they are swallowed.
        if ((m_dwStyle & SS_NOTIFY) && GetParent())
            GetParent()->SendMessage(WM_COMMAND,
                                     MAKEWPARAM(GetDlgCtrlID(), message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK),
                                     reinterpret_cast<LPARAM>(GetSafeHwnd()));
        return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        CString text;
        GetWindowText(text);
        CFont* old = dc.SelectObject(GetFont());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(IsWindowEnabled() ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
        // The low five bits hold the static's type; any type other than the three tested, SS_LEFT
        // included, draws left-aligned with word wrapping.
        const DWORD type = m_dwStyle & 0x1F;
        UINT format = DT_LEFT | DT_WORDBREAK;
        if (type == 0x0B) // simple: one line, no wrapping
            format = DT_LEFT | DT_SINGLELINE;
        else if (type == SS_CENTER)
            format = DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT)
            format = DT_RIGHT | DT_WORDBREAK;
        dc.DrawText(text, &rc, format);
        dc.SelectObject(old);
        return 0;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
