// The day timeline chart's geometry as plain data: the visible part of the
// day, seconds per pixel, time to x, zoom, scroll, the arrow steps and where
// each recorded segment lands. The playback timeline, the backup timeline
// (whose right edge is one pixel further left) and local playback's timeline
// draw from it; it touches no widget.
#pragma once

#include <cstdint>

#include "search/PlaybackRecords.h"
#include "ui/TimeConv.h"

constexpr int kSecondsPerDay = 86400;
constexpr int kTimelineSteps = 288;  // pixel steps across a whole view
constexpr int kTimelineRows = 16;

struct TimelineGeometry {
    int left = 113;
    int top = 70;
    int right = 402;    // 402 on the playback page, 401 on the backup page
    int bottom = 359;
    int rowTop = 76;    // bar of row ch: rowTop + rowPitch * ch, barHeight high
    int rowPitch = 18;
    int barHeight = 8;

    int viewStart = 0;
    int viewEnd = kSecondsPerDay;
    int secondsPerPixel = 300;

    bool FullView() const { return viewStart == 0 && viewEnd == kSecondsPerDay; }
    // Pixel column of a time of day (may lie outside the chart).
    int TimeToX(int t) const;
    // Time of day at a column clamped to the clickable part of the chart.
    int XToTime(int x) const;
    int ClampX(int x) const;
    bool InChart(int x, int y) const { return x >= left && x < right && y >= top && y <= bottom; }

    // A band dragged from `dragX` to `releaseX` (columns); nothing when the
    // view is already at its narrowest. TRUE when the view changed.
    BOOL ZoomIn(int dragX, int releaseX);
    // Doubles the view around its middle, kept inside the day.
    BOOL ZoomOut();
    // One pixel's worth later (delta > 0) or earlier, the span kept.
    void Scroll(int delta);
    // The chosen time moved by one pixel's worth, within 0..86,400.
    int StepTime(int chosen, int direction) const;
};

// A segment's place in the chart: its row bar's left and right columns.
struct SegmentSpan {
    int x1 = 0;
    int x2 = 0;
};

// The part of a recorded segment that lies on the chart's day, as seconds of
// that day. Its dates are compared whole (year, month and day), so a segment
// of another day never lands here; FALSE when nothing of it is on the day.
// Times of 0x80000000 or more count as the epoch.
BOOL ClipSegmentToDay(DWORD start, DWORD end, int year, int month, int day, int* s, int* e);

// The columns of a segment of seconds s..e in the view, with the neighbour
// rule: a bar starting one column after the row's last right end starts on
// it. `lastRight` is updated. FALSE when nothing is drawn (outside the view).
BOOL PlaceSegment(const TimelineGeometry& g, int s, int e, int* lastRight, SegmentSpan* span);

// The highest kind bit of 5..0 set in `kinds`, or -1: picks the bar bitmap.
int SegmentKindBit(BYTE kinds);

// A bar to draw: row, kind bit and columns.
struct SegmentBar {
    int row = 0;
    int kind = 0;
    SegmentSpan span;
};

// Lays out every whole record of a day reply for the chart's date and the
// window's channel mask; the last right ends start at 0 on every call.
// Calls `onBar` for each bar, in record order then channel order.
template <class Emit>
void LayoutSegments(const TimelineGeometry& g, const BYTE* data, size_t size, int year, int month, int day,
                    DWORD channelMask, Emit&& onBar)
{
    int lastRight[kTimelineRows] = {};
    const size_t count = RangeRecordCount(size);
    for (size_t i = 0; i < count; ++i) {
        RangeRecord r;
        if (!DecodeRangeRecord(data, size, i, &r))
            break;
        const int kind = SegmentKindBit(r.kinds);
        int s = 0, e = 0;
        if (kind < 0 || !ClipSegmentToDay(r.start, r.end, year, month, day, &s, &e))
            continue;
        for (int ch = 0; ch < kTimelineRows; ++ch) {
            if (!((r.mask & channelMask) & (1u << ch)))
                continue;
            SegmentBar bar;
            bar.row = ch;
            bar.kind = kind;
            if (PlaceSegment(g, s, e, &lastRight[ch], &bar.span))
                onBar(bar);
        }
    }
}

// The hour scale's label k (0-3): "%d", "%d:%d" or "%d:%d:%d".
CString TimelineScaleText(const TimelineGeometry& g, int k);
// "%02d : %02d : %02d" of seconds of the day (86,400 shows as 24:00:00).
CString TimelineTimeText(int seconds);
