/*
 * Draws a progress bar from two bitmap strips, each cut into three equal parts whose width is a
 * third of the background bitmap's width. SetRange resets the position and text, and SetPos clamps
 * the position and reformats the percent. OnPaint lays the background, then the bar parts chosen
 * by the position, then the centred percent text in the window's font.
 */
#include "ui/SkinProgressCtrl.h"

#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CSkinProgressCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSkinProgressCtrl::CSkinProgressCtrl() = default;
CSkinProgressCtrl::~CSkinProgressCtrl() = default;

void CSkinProgressCtrl::SetRange(int min, int max, BOOL redraw)
{
    m_nMin = min;
    m_nMax = max;
    m_nPos = 0;
    m_fPercent = 0;
    m_strPercent = "0 %";
    if (redraw)
        Invalidate(TRUE);
}

void CSkinProgressCtrl::SetPos(int pos)
{
    // Clamps to max first, then to min, so with min above max the position ends at min.
    if (pos > m_nMax)
        pos = m_nMax;
    if (pos < m_nMin)
        pos = m_nMin;
    m_nPos = pos;
    // An empty range has no percent of its own: the text stays as it is.
    if (m_bShowPercent && m_nMax != m_nMin) {
        // Example: range 0..200 and position 50 give 50 * 100 / 200 = 25, shown as "25.0 %".
        m_fPercent = static_cast<float>(static_cast<double>(m_nPos - m_nMin) * 100.0 / (m_nMax - m_nMin));
        m_strPercent.Format("%.1f %%", m_fPercent);
    }
    Invalidate(TRUE);
}

BOOL CSkinProgressCtrl::SetBkBitmap(UINT id, int)
{
    m_bmpBackground.DeleteObject();
    // Zeroing the metrics first means a failed load leaves a part width of 0, and OnPaint then
    // draws no strip at all.
    m_bmBackground = BITMAP{};
    if (!m_bmpBackground.LoadBitmap(id))
        return FALSE;
    m_bmpBackground.GetBitmap(&m_bmBackground);
    return TRUE;
}

BOOL CSkinProgressCtrl::SetBarBitmap(UINT id)
{
    m_bmpBar.DeleteObject();
    return m_bmpBar.LoadBitmap(id);
}

int CSkinProgressCtrl::BarMiddleRight() const
{
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width();
    const int pw = m_bmBackground.bmWidth / 3;
    const int span = m_nMax - m_nMin + 2;
    // Example: client width 200, background 30 wide (pw 10), range 0..98 (span 100), position 50:
    // 50 / 100 * 190 + 10 = 105, kept left of the right cap at 190.
    int r = static_cast<int>(static_cast<double>(m_nPos - m_nMin) / span * (w - pw)) + pw;
    return std::min(r, w - pw);
}

void CSkinProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width();
    const int pw = m_bmBackground.bmWidth / 3;
    const int h = m_bmBackground.bmHeight;
    // One part of a strip: caps at their size, the middle stretched.
    auto part = [&](const CBitmap& strip, int index, int left, int right) {
        if (!strip.GetSafeHandle() || right <= left || pw <= 0)
            return;
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(const_cast<CBitmap*>(&strip));
        if (index == 1)
            dc.StretchBlt(left, 0, right - left, h, &mem, pw, 0, pw, h, SRCCOPY);
        else
            dc.BitBlt(left, 0, right - left, h, &mem, pw * index, 0, SRCCOPY);
        mem.SelectObject(old);
    };
    part(m_bmpBackground, 0, 0, pw);
    part(m_bmpBackground, 1, pw, w - pw);
    part(m_bmpBackground, 2, w - pw, w);
    if (m_nPos > m_nMin)
        part(m_bmpBar, 0, 0, pw);
    // The middle grows only strictly between min + 1 and max; at min + 1 just the left cap shows,
    // and at max the full middle and the right cap are drawn.
    if (m_nMin + 1 < m_nPos && m_nPos < m_nMax)
        part(m_bmpBar, 1, pw, BarMiddleRight());
    if (m_nPos == m_nMax) {
        part(m_bmpBar, 1, pw, w - pw);
        part(m_bmpBar, 2, w - pw, w);
    }
    if (m_bShowPercent) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_crPercent);
        CFont* old = dc.SelectObject(GetFont());
        dc.DrawText(m_strPercent, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(old);
    }
}
