// The day timeline chart as a child control: 16 channel rows over the part of
// the day in view, the recorded segments as bars, the chosen time as a cursor
// line and a dragged band, both mixed into the picture with XOR. Clicks pick a
// time, a dragged band zooms in, the right button zooms out, the wheel
// scrolls. The page that holds it (playback timeline, backup timeline, local
// timeline) keeps its labels and buttons and hears of changes through
// ITimelineChartHost. Geometry is in the page's client coordinates; the
// control covers the chart rectangle of the page.
#pragma once

#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/Wnd.h"
#include "search/TimelineGeometry.h"

class ITimelineChartHost {
public:
    virtual ~ITimelineChartHost() = default;
    // A press on the chart, or a move without a drag: the window's popups close.
    virtual void OnChartPopupsClose() = 0;
    // A click without a drag picked this time of day. The host decides what
    // it means (the playback page moves its chosen time there).
    virtual void OnChartClick(int seconds) = 0;
    // The view changed (zoom or scroll): the hour scale is redrawn.
    virtual void OnChartViewChanged() = 0;
};

// Colours of the XOR lines (COLORREF).
constexpr COLORREF kChartCursorColour = 0xFFFF00;
constexpr COLORREF kChartBandColour = 0x0000FF;

class CTimelineChart : public CWnd {
public:
    // `right` is the chart's right edge: 402 on the playback page, 401 on the
    // backup page.
    explicit CTimelineChart(ITimelineChartHost* host, int right = 402);
    ~CTimelineChart() override;
    // Creates the control over the chart rectangle of `page`.
    BOOL CreateChart(CWnd* page, UINT id);

    // Bitmaps the page loaded (not owned): the page background, whose part
    // under the chart shows left of the cursor, the empty chart, and the bars
    // of kind bits 0-5.
    void SetBitmaps(HBITMAP pageBackground, HBITMAP chart, const HBITMAP segments[6]);
    // The day to draw (month 0-11, day 0-30) and its day reply (not owned;
    // the bytes must stay until the next call or the chart's end).
    void SetDay(int year, int month, int day);
    void SetSegments(const BYTE* data, size_t size);
    void SetChannelMask(DWORD mask);

    // The cursors: the first one also decides where the empty chart starts.
    // The playback page has one (the chosen time), the backup page two marks.
    struct Cursor {
        int seconds;
        COLORREF colour;
    };
    void SetCursors(const std::vector<Cursor>& cursors);
    void SetChosenTime(int seconds);
    int ChosenTime() const { return m_cursors.empty() ? 0 : m_cursors[0].seconds; }
    // Left or right arrow: the chosen time one pixel's worth on.
    int StepTime(int direction);

    const TimelineGeometry& Geometry() const { return m_geo; }
    int BandLeft() const { return m_nBandLeft; }
    int BandRight() const { return m_nBandRight; }

    DECLARE_MESSAGE_MAP()

protected:
    CPoint ToPage(CPoint p) const { return CPoint(p.x + m_geo.left, p.y + m_geo.top); }
    void ClearBand();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

    ITimelineChartHost* m_pHost;
    TimelineGeometry m_geo;
    HBITMAP m_hPage = nullptr;
    HBITMAP m_hChart = nullptr;
    HBITMAP m_hSegments[6] = {};
    int m_nYear = 2000, m_nMonth = 0, m_nDay = 0;
    // The chart's own copy: the window's list may be replaced while the
    // page shows it.
    std::vector<BYTE> m_segments;
    DWORD m_nChannelMask = 0xFFFFFFFF;
    std::vector<Cursor> m_cursors{{0, kChartCursorColour}};
    int m_nDragStart = -1;
    int m_nDragEnd = -1;
    int m_nBandLeft = -1;
    int m_nBandRight = -1;
};
