/*
 * Converts between times of day and chart columns, and moves the visible part of the day by
 * zooming, scrolling and arrow steps. It also clips recorded segments to the chart's date, turns
 * them into bar columns and formats the scale and time labels. viewStart, viewEnd and
 * secondsPerPixel are shared state: ZoomIn, ZoomOut and Scroll change them together, so TimeToX
 * and XToTime always read a matching view.
 */
#include "search/TimelineGeometry.h"

#include <algorithm>

int TimelineGeometry::TimeToX(int t) const
{
    // Integer division: in the full view (300 s per pixel), t = 3600 gives 113 + 12 = 125.
    return left + (t - viewStart) / secondsPerPixel;
}

int TimelineGeometry::ClampX(int x) const
{
    // The last clickable column is right - 1, so 401 on the playback page.
    return std::clamp(x, left, right - 1);
}

int TimelineGeometry::XToTime(int x) const
{
    // In the full view the last column, 401, gives 0 + 288 * 300 = 86400, the end of the day.
    return viewStart + (ClampX(x) - left) * secondsPerPixel;
}

BOOL TimelineGeometry::ZoomIn(int dragX, int releaseX)
{
    // A span of 288 seconds or less is already shown at one second per pixel.
    if (viewEnd - viewStart <= kTimelineSteps)
        return FALSE;
    const int a = ClampX(std::min(dragX, releaseX)) - left;
    const int b = ClampX(std::max(dragX, releaseX)) - left;
    // The drag's starting column is the edge that stays put when a fixed span replaces the dragged
    // one. A drag that does not move counts as leftwards.
    const bool rightwards = dragX < releaseX;
    int start = viewStart + a * secondsPerPixel;
    int end = viewStart + b * secondsPerPixel;
    const int span = end - start;
    // Sets a span of `length` seconds anchored at the drag's start. If it would spill past the end
    // of the day or before midnight, it is moved back inside.
    auto fixed = [&](int length, int spp) {
        if (rightwards) {
            end = start + length;
            if (end > kSecondsPerDay) {
                start = kSecondsPerDay - length;
                end = kSecondsPerDay;
            }
        } else {
            start = end - length;
            if (start < 0) {
                start = 0;
                end = length;
            }
        }
        secondsPerPixel = spp;
    };
    // A span of 576 seconds or more keeps the dragged band: 100 columns dragged in the full view
    // give 30000 s and 104 s per pixel. From 432 to 575 seconds the span becomes 576 seconds at 2
    // s per pixel; below 432 it becomes 288 seconds at 1 s per pixel.
    if (span >= 2 * kTimelineSteps)
        secondsPerPixel = span / kTimelineSteps;
    else if (span >= 432)
        fixed(2 * kTimelineSteps, 2);
    else
        fixed(kTimelineSteps, 1);
    viewStart = start;
    viewEnd = end;
    return TRUE;
}

BOOL TimelineGeometry::ZoomOut()
{
    if (FullView())
        return FALSE;
    // Half the span is added on each side. For example, 36000..43200 becomes 32400..46800, which
    // gives 50 s per pixel.
    const int half = (viewEnd - viewStart) / 2;
    int start = viewStart - half;
    int end = viewEnd + half;
    if (start < 0) {
        // An overshoot before midnight moves to the end instead: 0..7200 grows to -3600..10800,
        // and is then set to 0..14400.
        end = std::min(end - start, kSecondsPerDay);
        start = 0;
    }
    if (end > kSecondsPerDay) {
        start = std::max(start - (end - kSecondsPerDay), 0);
        end = kSecondsPerDay;
    }
    viewStart = start;
    viewEnd = end;
    secondsPerPixel = std::max(1, (end - start) / kTimelineSteps);
    return TRUE;
}

void TimelineGeometry::Scroll(int delta)
{
    const int span = viewEnd - viewStart;
    if (delta > 0) {
        // A step that would pass the day's end puts the view at the end with its span unchanged. A
        // delta of zero scrolls earlier.
        if (viewEnd + secondsPerPixel > kSecondsPerDay) {
            viewEnd = kSecondsPerDay;
            viewStart = kSecondsPerDay - span;
        } else {
            viewStart += secondsPerPixel;
            viewEnd += secondsPerPixel;
        }
    } else {
        if (viewStart - secondsPerPixel < 0) {
            viewStart = 0;
            viewEnd = span;
        } else {
            viewStart -= secondsPerPixel;
            viewEnd -= secondsPerPixel;
        }
    }
}

int TimelineGeometry::StepTime(int chosen, int direction) const
{
    // A direction of zero or more steps later; the result stays in 0..86400.
    const int t = chosen + (direction < 0 ? -secondsPerPixel : secondsPerPixel);
    return std::clamp(t, 0, kSecondsPerDay);
}

static long DateKey(const UserTime& t)
{
    // Orders calendar dates as the calendar does, so equal keys mean the same date.
    return (static_cast<long>(t.year) * 12 + t.month) * 31 + t.day;
}

BOOL ClipSegmentToDay(DWORD start, DWORD end, int year, int month, int day, int* s, int* e)
{
    UserTime a, b;
    GetTime_tToUsertime(RecorderTimeOrZero(start), &a);
    GetTime_tToUsertime(RecorderTimeOrZero(end), &b);
    const long chart = (static_cast<long>(year) * 12 + month) * 31 + day;
    const long ka = DateKey(a), kb = DateKey(b);
    if (ka > chart || kb < chart)
        return FALSE;  // wholly on another day
    *s = (ka == chart) ? a.hour * 3600 + a.minute * 60 + a.second : 0;
    *e = (kb == chart) ? b.hour * 3600 + b.minute * 60 + b.second : kSecondsPerDay - 1;
    return *s <= *e;
}

BOOL PlaceSegment(const TimelineGeometry& g, int s, int e, int* lastRight, SegmentSpan* span)
{
    // A segment wholly before or after the view is not drawn (integer
    // division towards zero would otherwise pin it to the chart's edge).
    if (e < g.viewStart || s > g.viewEnd)
        return FALSE;
    int x1 = s < g.viewStart ? g.left : g.TimeToX(s);
    x1 = std::max(x1, g.left);
    int x2 = e > g.viewEnd ? g.right : g.TimeToX(e);
    x2 = std::min(x2, g.right);
    // A bar that collapses to one column is widened to one column so it stays visible.
    if (x1 == x2)
        x2 = x1 + 1;
    // lastRight is updated before the reversed-columns check, so a skipped bar still moves the
    // row's neighbour point.
    if (x1 == *lastRight + 1)
        x1 -= 1;
    *lastRight = x2;
    if (x1 > x2)
        return FALSE;
    span->x1 = x1;
    span->x2 = x2;
    return TRUE;
}

int SegmentKindBit(BYTE kinds)
{
    // Bits 7 and 6 are ignored. For example, kinds 0x05 gives 2.
    for (int bit = 5; bit >= 0; --bit)
        if (kinds & (1u << bit))
            return bit;
    return -1;
}

CString TimelineScaleText(const TimelineGeometry& g, int k)
{
    // Labels fall every 72 columns. In the full view, label 1 is 72 * 300 = 21600 s and shows "6".
    // Parts are not zero-padded, so 3725 s shows "1:2:5".
    const int s = g.viewStart + 72 * k * g.secondsPerPixel;
    const int h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    CString text;
    if (m == 0 && sec == 0)
        text.Format("%d", h);
    else if (sec == 0)
        text.Format("%d:%d", h, m);
    else
        text.Format("%d:%d:%d", h, m, sec);
    return text;
}

CString TimelineTimeText(int seconds)
{
    CString text;
    // 86400 formats as "24 : 00 : 00".
    text.Format("%02d : %02d : %02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}
