/*
 * Draws owner-drawn skin buttons as frames of one bitmap, chosen by m_nState, with tooltips and
 * cursors. The face is painted during background erase, so the Invalidate(TRUE) calls after each
 * state change repaint it. Mouse moves enter a hover state and ask for a leave notice, and the
 * leave notice returns the button to its resting state. CSkinButton sends presses and releases to
 * the parent as WM_SKIN_BUTTON_PRESS. CSkinTextButton and CSkinCaptionButton override the frame
 * choice, the text colour, the painting and the hover rules.
 */
#include "ui/SkinButton.h"

#include <cstring>

#include "ui/SkinDraw.h"

// ---------------------------------------------------------------------------
// CSkinButton

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinButton::CSkinButton()
{
    m_hHandCursor = ::LoadCursor(nullptr, IDC_HAND);
    m_hNoCursor = ::LoadCursor(nullptr, IDC_NO);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::PreSubclassWindow()
{
    // Replaces whatever button type the template gave with owner draw, so the system does not draw
    // its own face.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    if (m_toolTip.Create(this, 0x80000081)) {
        // Active with the button as its one tool and an empty text: nothing
        // shows until an owner gives a text.
        SetTooltipText("");
    }
    // Applies even when Create failed.
    m_toolTip.SetMaxTipWidth(260);
    m_toolTip.SetDelayTime(TTDT_AUTOMATIC, 1000);
    CButton::PreSubclassWindow();
}

BOOL CSkinButton::PreTranslateMessage(MSG* msg)
{
    m_toolTip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

// Resizes the window to the whole bitmap. DrawSkinBitmap picks the frame to show from it.
BOOL CSkinButton::LoadBitmap(UINT id)
{
    m_bitmap.DeleteObject();
    m_hBitmap = nullptr;
    if (m_bitmap.LoadBitmap(id))
        m_hBitmap = m_bitmap.GetHandle();
    // Without a window yet, only the bitmap is kept and the size is left alone.
    if (m_hBitmap && GetSafeHwnd()) {
        const CSize size = m_bitmap.GetSize();
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    return m_hBitmap ? TRUE : FALSE;
}

void CSkinButton::SetState(int state)
{
    // A disabled button ignores state changes until EnableButton(TRUE).
    if (!m_bEnabled)
        return;
    m_nState = state;
    Invalidate(TRUE);
}

void CSkinButton::EnableButton(BOOL enable)
{
    // Disabling sets state 3 and the "no" cursor. Enabling resets to state 0.
    m_nState = enable ? 0 : 3;
    m_bNoCursor = enable ? FALSE : TRUE;
    m_bEnabled = enable ? TRUE : FALSE;
    Invalidate(TRUE);
    EnableWindow(enable);
}

void CSkinButton::ShowButton(BOOL show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

void CSkinButton::SetTooltipText(const char* text)
{
    // A null text switches the tooltip off. Any other text, including an empty one, switches it on
    // for this button.
    if (!text) {
        m_toolTip.Activate(FALSE);
        return;
    }
    m_toolTip.Activate(TRUE);
    m_toolTip.AddTool(this, text);
}

// States 0-7 are frames. Any other value draws frame 0.
int CSkinButton::FrameForState() const { return m_nState >= 0 && m_nState <= 7 ? m_nState : 0; }

// Drawing is done in OnEraseBkgnd through PaintFace instead.
void CSkinButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CSkinButton::OnEraseBkgnd(CDC* dc)
{
    if (dc)
        PaintFace(dc);
    return FALSE;
}

void CSkinButton::PaintFace(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    DrawSkinBitmap(dc, m_hBitmap, rc.left, rc.top, rc.right, rc.bottom, FALSE, FrameForState());
}

BOOL CSkinButton::InCursorArea(CPoint point) const
{
    CRect rc;
    GetClientRect(&rc);
    // Reaches 100 pixels past the right and bottom edges.
    return point.x >= rc.left && point.y >= rc.top && point.x < rc.right + 100 && point.y < rc.bottom + 100;
}

void CSkinButton::RequestLeave()
{
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetSafeHwnd();
    ::TrackMouseEvent(&track);
}

void CSkinButton::OnMouseMove(UINT, CPoint point)
{
    if (InCursorArea(point))
        ::SetCursor(m_bNoCursor ? m_hNoCursor : m_hHandCursor);
    if (m_bEnabled) {
        // Hover moves 0 to 2 and 4 to 6. OnMouseLeave reverses both.
        if (m_nState == 0)
            m_nState = 2;
        else if (m_nState == 4)
            m_nState = 6;
        Invalidate(TRUE);
        // Asks again on every move, so a WM_MOUSELEAVE follows once the pointer goes.
        RequestLeave();
    }
    Default();
}

void CSkinButton::OnMouseLeave()
{
    if (m_nState == 2)
        m_nState = 0;
    else if (m_nState == 6)
        m_nState = 4;
    Invalidate(TRUE);
}

void CSkinButton::OnLButtonDown(UINT, CPoint)
{
    if (!m_bEnabled)
        return;
    const HWND self = GetSafeHwnd();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_SKIN_BUTTON_PRESS, reinterpret_cast<WPARAM>(self), 0);
    // The parent may have destroyed the button while it handled the press.
    if (CWnd::FromHandle(self) == this)
        Default();
}

void CSkinButton::OnLButtonUp(UINT, CPoint)
{
    if (!m_bEnabled)
        return;
    const HWND self = GetSafeHwnd();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_SKIN_BUTTON_PRESS, reinterpret_cast<WPARAM>(self), 1);
    if (CWnd::FromHandle(self) == this)
        Default();
}

// ---------------------------------------------------------------------------
// CSkinTextButton

BEGIN_MESSAGE_MAP(CSkinTextButton, CSkinButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinTextButton::CSkinTextButton() { m_hNoCursor = ::LoadCursor(nullptr, IDC_ARROW); }

CSkinTextButton::~CSkinTextButton() = default;

void CSkinTextButton::SetTextFont(int points, int weight, const char*)
{
    m_font.DeleteObject();
    CFont* current = GetFont();
    LOGFONT lf;
    if (!current || !current->GetLogFont(&lf))
        return;
    lf.lfHeight = SkinFontHeight(points);
    lf.lfWeight = weight;
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // The face parameter is ignored. Text buttons always use Arial.
    std::strncpy(lf.lfFaceName, "Arial", LF_FACESIZE - 1);
    m_font.CreateFontIndirect(&lf);
    m_nFontHeight = lf.lfHeight;
}

int CSkinTextButton::FrameForState() const
{
    // States 1 and 2 both draw frame 1, state 3 draws frame 3 and every other state draws frame 0.
    switch (m_nState) {
    case 1:
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

COLORREF CSkinTextButton::ColourForState() const
{
    switch (m_nState) {
    case 1: return m_crOn;
    case 2: return m_crHover;
    default: return m_crNormal;
    }
}

void CSkinTextButton::PaintFace(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->SetBkMode(TRANSPARENT);
    DrawSkinBitmap(dc, m_hBitmap, rc.left, rc.top, rc.right, rc.bottom, FALSE, FrameForState());
    // Only with m_bMarks at 1 does the button draw up to three ringed dots in fixed 6-pixel boxes,
    // one for each mark set to 1.
    if (m_bMarks == 1) {
        struct Mark {
            BYTE on;
            COLORREF colour;
            CRect box;
        } marks[] = {{m_bMark1, 0x0000FF, CRect(8, 18, 14, 24)},
                     {m_bMark2, 0x00FF00, CRect(18, 18, 24, 24)},
                     {m_bMark3, 0xFF0000, CRect(28, 18, 34, 24)}};
        for (const Mark& m : marks) {
            if (m.on != 1)
                continue;
            CPen pen(PS_INSIDEFRAME, 3, m.colour);
            CPen* old = dc->SelectObject(&pen);
            dc->Ellipse(&m.box);
            dc->SelectObject(old);
        }
    }
    CFont* old = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    dc->SetTextColor(ColourForState());
    // Centred across, from the top: the format has no single-line flag.
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER);
    if (old)
        dc->SelectObject(old);
}

void CSkinTextButton::OnMouseMove(UINT, CPoint point)
{
    if (InCursorArea(point))
        ::SetCursor(m_bNoCursor ? m_hNoCursor : (m_bMarks == 1 ? m_hHandCursor : m_hNoCursor));
    if (m_bEnabled) {
        // Hover applies only from state 1 on a button with marks. Other states just repaint.
        if (m_bMarks == 1 && m_nState == 1)
            m_nState = 2;
        Invalidate(TRUE);
        RequestLeave();
    }
    Default();
}

void CSkinTextButton::OnMouseLeave()
{
    // Returns hover (2) to state 1. Other states are left as they are.
    if (m_bMarks == 1 && m_nState == 2)
        m_nState = 1;
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// CSkinCaptionButton

BEGIN_MESSAGE_MAP(CSkinCaptionButton, CSkinButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinCaptionButton::CSkinCaptionButton() { m_hNoCursor = ::LoadCursor(nullptr, IDC_ARROW); }

CSkinCaptionButton::~CSkinCaptionButton() = default;

void CSkinCaptionButton::SetCaptionFont(int points, int width, int weight, const char* face)
{
    m_font.DeleteObject();
    CFont* current = GetFont();
    LOGFONT lf;
    if (!current || !current->GetLogFont(&lf))
        return;
    lf.lfHeight = SkinFontHeight(points);
    lf.lfWidth = width;
    lf.lfWeight = weight;
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // A null face leaves the face name empty.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfQuality = ANTIALIASED_QUALITY;
    m_font.CreateFontIndirect(&lf);
    m_nFontHeight = lf.lfHeight;
}

void CSkinCaptionButton::SetCaption(int leftOffset, const CString& text, BOOL centre)
{
    m_nLeftOffset = leftOffset;
    m_strCaption = text;
    m_bCentre = centre ? TRUE : FALSE;
    Invalidate();
}

// Only states 1-3 get their own frame. Every other state, including 4 and 6, draws frame 0.
int CSkinCaptionButton::FrameForState() const { return m_nState >= 1 && m_nState <= 3 ? m_nState : 0; }

// Reads the colour at the same index as the frame. A stock button in state 2 gets 0xFFFF00.
COLORREF CSkinCaptionButton::ColourForState() const { return m_crText[FrameForState()]; }

void CSkinCaptionButton::PaintFace(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->SetBkMode(TRANSPARENT);
    DrawSkinBitmap(dc, m_hBitmap, rc.left, rc.top, rc.right, rc.bottom, FALSE, FrameForState());
    dc->SetTextColor(ColourForState());
    CFont* old = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    CRect text = rc;
    // The caption starts m_nLeftOffset pixels in. With centring, it is centred in what remains.
    text.left += m_nLeftOffset;
    dc->DrawText(m_strCaption, &text, DT_VCENTER | DT_SINGLELINE | (m_bCentre ? DT_CENTER : 0));
    if (old)
        dc->SelectObject(old);
}

void CSkinCaptionButton::OnMouseMove(UINT, CPoint point)
{
    if (InCursorArea(point))
        ::SetCursor(m_hNoCursor);
    if (m_bEnabled) {
        // Only state 0 becomes hover. Other states are just repainted.
        if (m_nState == 0)
            m_nState = 2;
        Invalidate(TRUE);
        RequestLeave();
    }
    Default();
}

void CSkinCaptionButton::OnMouseLeave()
{
    if (m_nState == 2)
        m_nState = 0;
    Invalidate(TRUE);
}

void CSkinCaptionButton::OnLButtonDown(UINT, CPoint point)
{
    // Unlike the base class, a press is not sent to the parent. Only the point is kept before
    // default handling.
    m_ptDown = point;
    Default();
}
