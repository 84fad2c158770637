// CPoint, CSize and CRect: integer geometry with the Windows conventions
// (right and bottom are exclusive).
#pragma once

#include "platform/sys/WinTypes.h"

// A width and a height; negative values are kept as given.
struct CSize {
    int cx = 0;
    int cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int w, int h) : cx(w), cy(h) {}
    constexpr bool operator==(const CSize&) const = default;
};

struct CPoint {
    int x = 0;
    int y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    constexpr bool operator==(const CPoint&) const = default;
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    void Offset(int dx, int dy) { x += dx; y += dy; }
};

// Edges, with right and bottom one past the last pixel inside, so the width is right minus left.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // The size is added to the corner, so a negative size puts right or bottom before left or top.
    constexpr CRect(CPoint tl, CSize sz) : left(tl.x), top(tl.y), right(tl.x + sz.cx), bottom(tl.y + sz.cy) {}
    constexpr bool operator==(const CRect&) const = default;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Integer division truncates toward zero: (0, 0, 3, 3) gives (1, 1), and a left of -3 with a
    // right of 0 gives an x of -1.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // A zero or negative width or height counts as empty.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Right and bottom lie outside: (0, 0, 10, 10) contains (9, 9) but not (10, 0).
    constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // Moves every edge inward by the amount; a large enough amount leaves right before left, which
    // IsRectEmpty reports as empty.
    void DeflateRect(int dx, int dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
    void InflateRect(int dx, int dy) { DeflateRect(-dx, -dy); }
    // Intersection of a and b; an empty result is all zero.
    bool IntersectRect(const CRect& a, const CRect& b);
};

// Takes the larger near edges and the smaller far edges: (0, 0, 10, 10) and (5, 5, 20, 20) give
// (5, 5, 10, 10). The result is built separately first, so a or b may be this object itself.
inline bool CRect::IntersectRect(const CRect& a, const CRect& b)
{
    CRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    *this = r;
    return true;
}
