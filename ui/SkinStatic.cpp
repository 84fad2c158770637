/*
 * Paints a one-line label: OnEraseBkgnd lays the background bitmaps, and OnPaint draws the text
 * over them in a fixed bold face, in the hover or normal colour. The font starts from the default
 * GUI font at height -12, and RebuildFont forces width, weight, face and quality each time, so
 * SetStyle changes only the height and the colours. OnMouseMove sets the hover flag and asks for a
 * leave message, and OnMouseLeave clears it.
 */
#include "ui/SkinStatic.h"

#include <cstring>

#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CSkinStatic, CStatic)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CSkinStatic::CSkinStatic() : m_crHover(GetSysColor(COLOR_WINDOWTEXT)), m_crNormal(GetSysColor(COLOR_WINDOWTEXT))
{
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_logFont, &m_logFont);
    m_logFont.lfHeight = -12;
    RebuildFont();
}

CSkinStatic::~CSkinStatic() = default;

void CSkinStatic::RebuildFont()
{
    m_font.DeleteObject();
    m_logFont.lfWidth = 0;
    m_logFont.lfWeight = FW_BOLD;
    // Zeroing the name and copying at most LF_FACESIZE - 1 characters keeps the face name
    // terminated.
    std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
    std::strncpy(m_logFont.lfFaceName, "Arial Bold", LF_FACESIZE - 1);
    m_logFont.lfQuality = ANTIALIASED_QUALITY;
    m_font.CreateFontIndirect(&m_logFont);
}

void CSkinStatic::PreSubclassWindow()
{
    ModifyStyle(0, 0x0B); // simple: one line
    CStatic::PreSubclassWindow();
}

void CSkinStatic::SetStyle(COLORREF hover, COLORREF normal, int, BYTE edgeOnHover, BOOL, int points, const CString&)
{
    m_logFont.lfHeight = SkinFontHeight(points);
    RebuildFont();
    m_crHover = hover;
    m_crNormal = normal;
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    m_bEdgeOnHover = edgeOnHover;
}

BOOL CSkinStatic::SetBitmap(int index, UINT id)
{
    if (index < 0 || index > 1)
        return FALSE;
    CBitmap& b = m_bitmaps[index];
    b.DeleteObject();
    HBITMAP& handle = index == 0 ? m_hBody : m_hEdge;
    // The handle is cleared before loading, so a failed load leaves that part undrawn.
    handle = nullptr;
    if (!b.LoadBitmap(id))
        return FALSE;
    handle = b.GetHandle();
    if (GetSafeHwnd()) {
        const CSize size = b.GetSize();
        // When the window exists, the label takes the size of whichever bitmap was set last.
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    return TRUE;
}

void CSkinStatic::SetText(const char* text)
{
    SetWindowText(text);
    Invalidate(TRUE);
}

void CSkinStatic::SetNotify(BOOL notify) { ModifyStyle(notify ? 0 : SS_NOTIFY, notify ? SS_NOTIFY : 0); }

BOOL CSkinStatic::OnEraseBkgnd(CDC* dc)
{
    if (!dc)
        return FALSE;
    CRect rc;
    GetClientRect(&rc);
    if (m_bEdgeOnHover == 1 && m_bHover && m_hEdge) {
        // Example: in a label 120 wide, the body is stretched from 0 to 111 and the edge is drawn
        // from 111 to 120.
        DrawSkinBitmap(dc, m_hBody, rc.left, rc.top, rc.right - 9, rc.bottom, TRUE, 0);
        DrawSkinBitmap(dc, m_hEdge, rc.right - 9, rc.top, rc.right, rc.bottom, FALSE, 0);
    } else {
        // Without an edge bitmap the body fills the whole label, hovered or
        // not, rather than leaving a 9-pixel hole at its right end.
        DrawSkinBitmap(dc, m_hBody, rc.left, rc.top, rc.right, rc.bottom, TRUE, 0);
    }
    return FALSE;
}

void CSkinStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CString text;
    GetWindowText(text);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_bHover ? m_crHover : m_crNormal);
    // DT_NOPREFIX shows an ampersand as itself rather than underlining the next character.
    dc.DrawText(text, &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}

void CSkinStatic::OnMouseMove(UINT, CPoint)
{
    m_bHover = TRUE;
    Invalidate();
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetSafeHwnd();
    ::TrackMouseEvent(&track);
    Default();
}

void CSkinStatic::OnMouseLeave()
{
    m_bHover = FALSE;
    Invalidate();
}

void CSkinStatic::OnLButtonDown(UINT, CPoint point)
{
    // The press point is kept in the public m_ptClick; default handling still follows.
    m_ptClick = point;
    Default();
}
