/*
 * Draws a slider from bitmaps and turns mouse drags into positions. The bitmap setters load each
 * look through LoadLook and record the control and thumb sizes that PixelFromPos and PosFromPixel
 * use to map positions to thumb-centre pixels and back. A drag runs from OnLButtonDown (capture,
 * focus, begin message) through OnMouseMove (clamp, new position, move message) to OnLButtonUp
 * (release, end message), and m_bEnabled gates each step.
 */
#include "ui/SkinSliderCtrl.h"

#include <cstdlib>


namespace {
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
}

BEGIN_MESSAGE_MAP(CSkinSliderCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinSliderCtrl::CSkinSliderCtrl() = default;
CSkinSliderCtrl::~CSkinSliderCtrl() = default;

void CSkinSliderCtrl::PreSubclassWindow()
{
    // A static window gets the mouse only with SS_NOTIFY.
    ModifyStyle(0, SS_NOTIFY);
    CStatic::PreSubclassWindow();
}

void CSkinSliderCtrl::SetRangeMax(int max, BOOL redraw)
{
    m_nMax = max;
    if (redraw)
        Invalidate(TRUE);
}

void CSkinSliderCtrl::SetRangeMin(int min, BOOL redraw)
{
    m_nMin = min;
    if (redraw)
        Invalidate(TRUE);
}

// Min is set without a redraw so that only the max setter invalidates; neither setter re-clamps
// the current position, which only the next SetPos does.
void CSkinSliderCtrl::SetRange(int min, int max, BOOL redraw)
{
    SetRangeMin(min, FALSE);
    SetRangeMax(max, redraw);
}

void CSkinSliderCtrl::SetPos(int pos)
{
    if (pos > m_nMax)
        pos = m_nMax;
    if (pos < m_nMin)
        pos = m_nMin;
    m_nPos = pos;
    Invalidate(TRUE);
}

void CSkinSliderCtrl::SetMargin(int left, int top, int right, int bottom)
{
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
}

void CSkinSliderCtrl::EnableFocusRect(BOOL enable, BOOL redraw)
{
    m_bDrawFocusRect = enable;
    if (redraw)
        Invalidate(TRUE);
}

int CSkinSliderCtrl::PixelFromPos(int pos) const
{
    const int T = ThumbExtent(), L = AxisLength(), m1 = LowMargin(), m2 = HighMargin();
    // An empty range has no place of its own: the thumb stays at the low end.
    if (m_nMax == m_nMin)
        return m1 + T / 2;
    // Example: width 100, thumb 10, margins 5 and 5 give a travel of 80; range 0..100 and position
    // 50 map to 5 + 40 + 5 = 50, the thumb centre.
    const double travel = L - m2 - T - m1;
    return m1 + static_cast<int>(static_cast<double>(pos - m_nMin) / (m_nMax - m_nMin) * travel) + T / 2;
}

int CSkinSliderCtrl::PosFromPixel(int a) const
{
    const int T = ThumbExtent(), L = AxisLength(), m1 = LowMargin(), m2 = HighMargin();
    const int travel = L - m2 - m1 - T;
    // A control no longer than its margins plus the thumb has no travel, and every pixel then maps
    // to min instead of dividing by zero.
    if (travel <= 0)
        return m_nMin;
    // Inverse of PixelFromPos, truncated toward zero: with the example sizes, pixel 50 gives (50 -
    // 5 - 5) / 80 * 100 = 50.
    return static_cast<int>(static_cast<double>(a - T / 2 - m1) / travel * (m_nMax - m_nMin) + m_nMin);
}

bool CSkinSliderCtrl::LoadLook(Look& look, UINT id, BOOL transparent, COLORREF key, int keyX, int keyY)
{
    look.Clear();
    if (!look.bitmap.LoadBitmap(id))
        return false;
    if (transparent) {
        const QImage* img = look.bitmap.GetImage();
        QImage keyed = img->convertToFormat(QImage::Format_ARGB32);
        QRgb k;
        if (key == SKIN_KEY_FROM_PIXEL)
            k = img->valid(keyX, keyY) ? img->pixel(keyX, keyY) : img->pixel(0, 0);
        else
            k = QColorFromColorRef(key).rgb();
        for (int y = 0; y < keyed.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (k & 0xFFFFFF))
                    line[x] = 0;
        }
        look.keyed = keyed;
    }
    return true;
}

BOOL CSkinSliderCtrl::SetChannelBitmaps(UINT channel, UINT active, BOOL transparent, COLORREF key, int keyX, int keyY)
{
    if (channel == 0) {
        m_bChannelSet = FALSE;
        m_channel.Clear();
        m_activeChannel.Clear();
        return TRUE;
    }
    if (!LoadLook(m_channel, channel, transparent, key, keyX, keyY))
        return FALSE;
    if (active) {
        if (!LoadLook(m_activeChannel, active, transparent, key, keyX, keyY)) {
            // A failed active look also drops the normal one, so the channel is never left half
            // loaded.
            m_channel.Clear();
            return FALSE;
        }
        m_bActiveChannel = TRUE;
    } else {
        m_activeChannel.Clear();
        m_bActiveChannel = FALSE;
    }
    const CSize size = m_channel.bitmap.GetSize();
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    if (GetSafeHwnd())
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&m_rcClient);
    m_bTransparentChannel = transparent;
    m_bChannelSet = TRUE;
    return TRUE;
}

BOOL CSkinSliderCtrl::SetThumbBitmaps(UINT thumb, UINT active, BOOL transparent, COLORREF key, int keyX, int keyY)
{
    if (thumb == 0) {
        m_bThumbSet = FALSE;
        m_thumb.Clear();
        m_activeThumb.Clear();
        return TRUE;
    }
    if (!LoadLook(m_thumb, thumb, transparent, key, keyX, keyY))
        return FALSE;
    if (active) {
        if (!LoadLook(m_activeThumb, active, transparent, key, keyX, keyY)) {
            m_thumb.Clear();
            return FALSE;
        }
        m_bActiveThumb = TRUE;
    } else {
        m_activeThumb.Clear();
        m_bActiveThumb = FALSE;
    }
    const CSize size = m_thumb.bitmap.GetSize();
    m_nThumbWidth = size.cx;
    m_nThumbHeight = size.cy;
    // Without a channel, the axis length comes from the window's own client size.
    if (!m_bChannelSet) {
        GetClientRect(&m_rcClient);
        m_nWidth = m_rcClient.Width();
        m_nHeight = m_rcClient.Height();
    }
    m_bTransparentThumb = transparent;
    m_bThumbSet = TRUE;
    return TRUE;
}

void CSkinSliderCtrl::DrawPart(CDC* dc, Look& look, bool transparent, const CRect& dest, CPoint source)
{
    if (dest.IsRectEmpty() || !look.Loaded())
        return;
    // The keyed copy is blended over what is already drawn, taking the source rectangle at the
    // destination's size; without it the bitmap is copied opaquely.
    if (transparent && !look.keyed.isNull()) {
        dc->DrawImageOver(dest.left, dest.top, look.keyed, QRect(source.x, source.y, dest.Width(), dest.Height()));
        return;
    }
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&look.bitmap);
    dc->BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, source.x, source.y, SRCCOPY);
    mem.SelectObject(old);
}

void CSkinSliderCtrl::OnPaint()
{
    // The window surface is double-buffered: nothing flickers while the
    // thumb moves, and what lies under a transparent channel shows through.
    CPaintDC dc(this);
    m_bFocusRectDrawn = FALSE;
    const int p = PixelFromPos(m_nPos);
    if (m_bChannelSet) {
        const CRect all(0, 0, m_nWidth, m_nHeight);
        if (m_bActiveChannel && m_bEnabled) {
            // The split follows the thumb centre, held inside the control: with width 100 and the
            // centre at 50, columns 0-49 come from the active bitmap and 50-99 from the normal
            // one. Each half uses its own coordinates as source, so the two bitmaps line up.
            const int cut = std::clamp(p, 0, m_bVertical ? m_nHeight : m_nWidth);
            CRect low = all, high = all;
            if (m_bVertical) {
                low.bottom = cut;
                high.top = cut;
            } else {
                low.right = cut;
                high.left = cut;
            }
            DrawPart(&dc, m_channel, m_bTransparentChannel, high, high.TopLeft());
            DrawPart(&dc, m_activeChannel, m_bTransparentChannel, low, low.TopLeft());
        } else {
            DrawPart(&dc, m_channel, m_bTransparentChannel, all, CPoint(0, 0));
        }
    }
    if (m_bThumbSet && m_bEnabled) {
        // The dragged look is used only while a drag is under way and such a look was loaded.
        Look& look = (m_bDragging && m_bActiveThumb) ? m_activeThumb : m_thumb;
        const int T = ThumbExtent();
        // Across the axis, the thumb sits at the low-side margin; along the axis, it is centred on
        // p.
        const CRect r = m_bVertical ? CRect(m_nMarginLeft, p - T / 2, m_nMarginLeft + m_nThumbWidth, p - T / 2 + m_nThumbHeight)
                                    : CRect(p - T / 2, m_nMarginTop, p - T / 2 + m_nThumbWidth, m_nMarginTop + m_nThumbHeight);
        DrawPart(&dc, look, m_bTransparentThumb, r, CPoint(0, 0));
    }
    if (m_bDrawFocusRect && m_bFocused && m_bEnabled) {
        dc.DrawFocusRect(&m_rcClient);
        m_bFocusRectDrawn = TRUE;
    }
}

void CSkinSliderCtrl::PostToParent(UINT message)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_nPos));
}

void CSkinSliderCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_bEnabled)
        return;
    SetCapture();
    SetFocus();
    m_bDragging = TRUE;
    const int a = m_bVertical ? point.y : point.x;
    const int p = PixelFromPos(m_nPos);
    // A press within half a thumb of its centre keeps the grab point, so the thumb does not jump;
    // a press elsewhere uses offset 0, so the centre moves to the press.
    m_nDragOffset = std::abs(a - p) > ThumbExtent() / 2 ? 0 : a - p;
    // m_bDragging must already be set, or OnMouseMove would return without applying the press.
    OnMouseMove(flags, point);
    Invalidate(TRUE);
    PostToParent(WM_SKIN_SLIDER_BEGIN);
}

void CSkinSliderCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_bDragging || !m_bEnabled)
        return;
    const int T = ThumbExtent(), L = AxisLength();
    const int low = LowMargin() + T / 2, high = L - T / 2 - HighMargin();
    int a = (m_bVertical ? point.y : point.x) - m_nDragOffset;
    if (m_bVertical) {
        // When the control is too short for low to lie below high, the vertical branch ends at low
        // and the horizontal one at high.
        if (a > high)
            a = high;
        if (a < low)
            a = low;
    } else {
        if (a < low)
            a = low;
        if (a > high)
            a = high;
    }
    // Nothing is set or posted while the pointer stays on the thumb's current pixel.
    if (a != PixelFromPos(m_nPos)) {
        SetPos(PosFromPixel(a));
        PostToParent(WM_SKIN_SLIDER_MOVE);
    }
}

void CSkinSliderCtrl::OnLButtonUp(UINT, CPoint)
{
    if (!m_bEnabled)
        return;
    if (CWnd::GetCapture() == this)
        ::ReleaseCapture();
    m_bDragging = FALSE;
    Invalidate(TRUE);
    PostToParent(WM_SKIN_SLIDER_END);
    // The focus rectangle goes although the focus stays.
    m_bFocused = FALSE;
    Invalidate(TRUE);
}

void CSkinSliderCtrl::OnSetFocus(CWnd*)
{
    m_bFocused = TRUE;
    Invalidate(TRUE);
}

void CSkinSliderCtrl::OnKillFocus(CWnd*)
{
    m_bFocused = FALSE;
    Invalidate(TRUE);
}

UINT CSkinSliderCtrl::OnGetDlgCode()
{
    // Every key stays with the slider, which has no key handler: arrows,
    // Enter and Escape do nothing while it has the focus.
    return DLGC_WANTALLKEYS;
}

void CSkinSliderCtrl::OnDestroy()
{
    // The default handling runs first; then the four looks free their bitmaps and keyed copies.
    Default();
    m_channel.Clear();
    m_activeChannel.Clear();
    m_thumb.Clear();
    m_activeThumb.Clear();
}
