/*
 * Implements the timeline chart control: it turns mouse input into host callbacks and zoom or
 * scroll changes on its TimelineGeometry, and repaints on every state change. All hit tests and
 * drawing use page coordinates, through ToPage for mouse points and SetWindowOrg for painting. A
 * left press inside the chart starts a drag that ends either as a click on a time or as a zoom to
 * the dragged band. Painting stacks the background, the empty chart right of the first cursor and
 * the segment bars, and XORs the cursor lines and band on top.
 */
#include "search/TimelineChart.h"

#include <algorithm>

#include <QPainter>
#include <QWidget>

#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CTimelineChart, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {

QColor FromColorRef(COLORREF c)
{
    // COLORREF keeps red in the low byte, so 0x0000FF becomes pure red.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The paint DC with its clip and origin handed to a painter of our own, for
// the XOR lines the DC itself does not offer.
class CChartPaintDC : public CPaintDC {
public:
    using CPaintDC::CPaintDC;
    bool Begin(QPainter& p) const { return BeginPaint(p); }
};

}  // namespace

CTimelineChart::CTimelineChart(ITimelineChartHost* host, int right) : m_pHost(host)
{
    m_geo.right = right;
}

CTimelineChart::~CTimelineChart() = default;

BOOL CTimelineChart::CreateChart(CWnd* page, UINT id)
{
    // The geometry's right and bottom edges are inclusive, hence the +1 on both.
    const CRect rc(m_geo.left, m_geo.top, m_geo.right + 1, m_geo.bottom + 1);
    if (!CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, rc, page, id))
        return FALSE;
    // The hand over the chart says it can be clicked.
    if (QWidget* w = GetWidget())
        w->setCursor(Qt::PointingHandCursor);
    return TRUE;
}

void CTimelineChart::SetBitmaps(HBITMAP pageBackground, HBITMAP chart, const HBITMAP segments[6])
{
    m_hPage = pageBackground;
    m_hChart = chart;
    for (int i = 0; i < 6; ++i)
        m_hSegments[i] = segments ? segments[i] : nullptr;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTimelineChart::SetDay(int year, int month, int day)
{
    m_nYear = year;
    m_nMonth = month;
    m_nDay = day;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTimelineChart::SetSegments(const BYTE* data, size_t size)
{
    // A null pointer yields an empty copy whatever `size` says.
    m_segments.assign(data, data ? data + size : data);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTimelineChart::SetChannelMask(DWORD mask)
{
    m_nChannelMask = mask;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTimelineChart::SetCursors(const std::vector<Cursor>& cursors)
{
    m_cursors = cursors;
    for (Cursor& c : m_cursors)
        c.seconds = std::clamp(c.seconds, 0, kSecondsPerDay);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTimelineChart::SetChosenTime(int seconds)
{
    // When the cursor list is empty, a default cursor is created so there is always a chosen time
    // to set.
    if (m_cursors.empty())
        m_cursors.push_back({0, kChartCursorColour});
    m_cursors[0].seconds = std::clamp(seconds, 0, kSecondsPerDay);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

int CTimelineChart::StepTime(int direction)
{
    SetChosenTime(m_geo.StepTime(ChosenTime(), direction));
    return ChosenTime();
}

void CTimelineChart::ClearBand()
{
    m_nBandLeft = m_nBandRight = -1;
}

void CTimelineChart::OnLButtonDown(UINT, CPoint point)
{
    const CPoint p = ToPage(point);
    if (m_pHost)
        m_pHost->OnChartPopupsClose();
    // The hit test takes the right edge as exclusive and the bottom edge as inclusive. A press
    // outside leaves m_nDragStart at -1, so the moves and the release that follow are ignored.
    if (p.x >= m_geo.left && p.x < m_geo.right && p.y >= m_geo.top && p.y <= m_geo.bottom) {
        m_nDragStart = m_geo.ClampX(p.x);
        SetCapture();
    } else {
        m_nDragStart = -1;
    }
}

void CTimelineChart::OnMouseMove(UINT flags, CPoint point)
{
    if (m_nDragStart < 0) {
        if (m_pHost)
            m_pHost->OnChartPopupsClose();
        return;
    }
    // With a drag started but the button no longer down, the band is left as it is.
    if (!(flags & MK_LBUTTON))
        return;
    const int x = m_geo.ClampX(ToPage(point).x);
    m_nBandLeft = m_nDragStart;
    m_nBandRight = x;
    Invalidate(FALSE);
}

void CTimelineChart::OnLButtonUp(UINT, CPoint point)
{
    if (m_nDragStart < 0)
        return;
    const int x = m_geo.ClampX(ToPage(point).x);
    m_nDragEnd = x;
    // Releasing at the press position is a click. A different position zooms only if a move has
    // already drawn a band; otherwise nothing changes, but capture is still released.
    if (x == m_nDragStart) {
        ClearBand();
        if (m_pHost)
            m_pHost->OnChartClick(m_geo.XToTime(x));
        Invalidate(FALSE);
    } else if (m_nBandLeft >= 0) {
        m_geo.ZoomIn(m_nDragStart, x);
        ClearBand();
        if (m_pHost)
            m_pHost->OnChartViewChanged();
        Invalidate(FALSE);
    }
    m_nDragStart = -1;
    ReleaseCapture();
}

void CTimelineChart::OnRButtonUp(UINT, CPoint)
{
    // When there is nothing to zoom out of, the band and the view are left untouched.
    if (!m_geo.ZoomOut())
        return;
    ClearBand();
    if (m_pHost)
        m_pHost->OnChartViewChanged();
    Invalidate(FALSE);
}

BOOL CTimelineChart::OnMouseWheel(UINT, short delta, CPoint)
{
    m_geo.Scroll(delta);
    ClearBand();
    if (m_pHost)
        m_pHost->OnChartViewChanged();
    Invalidate(FALSE);
    return TRUE;
}

void CTimelineChart::OnPaint()
{
    CChartPaintDC dc(this);
    // Drawing in the page's coordinates, as the geometry is.
    dc.SetWindowOrg(m_geo.left, m_geo.top);
    if (m_hPage)
        DrawSkinBitmap(&dc, m_hPage, 0, 0, 403, 417, FALSE, 0);
    else
        dc.FillSolidRect(m_geo.left, m_geo.top, m_geo.right - m_geo.left + 1, m_geo.bottom - m_geo.top + 1,
                         0xE3DCD9);

    // The empty chart right of the cursor; left of it the page's picture shows.
    const int x = m_geo.TimeToX(ChosenTime());
    const QImage* chart = m_hChart ? CBitmap::FromHandle(m_hChart)->GetImage() : nullptr;
    // Example: a cursor 100 pixels right of the chart's left edge starts the empty chart there,
    // taking the image from source x 100, clipped to the chart's width.
    if (chart && x < m_geo.right) {
        const int from = std::max(x, m_geo.left);
        const int width = std::min(chart->width(), m_geo.right - m_geo.left + 1) - (from - m_geo.left);
        if (width > 0)
            dc.DrawImageOver(from, m_geo.top, *chart, QRect(from - m_geo.left, 0, width, chart->height()));
    }

    // The last right ends start afresh at every paint, so a repaint draws
    // the same bars as the first.
    LayoutSegments(m_geo, m_segments.data(), m_segments.size(), m_nYear, m_nMonth, m_nDay, m_nChannelMask,
                   [&](const SegmentBar& bar) {
                       // The row comes from the bar and the x span from LayoutSegments; every bar
                       // has the same height.
                       const int top = m_geo.rowTop + m_geo.rowPitch * bar.row;
                       DrawSkinBitmap(&dc, m_hSegments[bar.kind], bar.span.x1, top, bar.span.x2,
                                      top + m_geo.barHeight, TRUE, 0);
                   });

    QPainter p;
    if (!dc.Begin(p))
        return;
    // Under XOR, drawing the same line twice restores the pixels under it, and each line shows
    // against any background.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setBrush(Qt::NoBrush);
    for (const Cursor& c : m_cursors) {
        const int cx = m_geo.TimeToX(c.seconds);
        if (cx < m_geo.left || cx >= m_geo.right)
            continue;
        p.setPen(QPen(FromColorRef(c.colour), 1));
        p.drawLine(cx, m_geo.top, cx, m_geo.bottom);
    }
    // The band is drawn only while both ends are set and differ; the ends are ordered first
    // because the drag may run leftwards.
    if (m_nBandLeft >= 0 && m_nBandRight >= 0 && m_nBandLeft != m_nBandRight) {
        p.setPen(QPen(FromColorRef(kChartBandColour), 2));
        const int l = std::min(m_nBandLeft, m_nBandRight), r = std::max(m_nBandLeft, m_nBandRight);
        p.drawRect(QRect(QPoint(l, m_geo.top), QPoint(r, m_geo.bottom)));
    }
}
