// The skin: light silver-grey bodies, dark-blue glyphs and texts, blue for
// the selected state and for buttons whose captions the client draws white.
// Every bitmap is opaque RGB; magenta (#FF00FF) is the transparent key, used
// only outside the rounded corners of top-level windows and of the slider
// thumb. Edges are anti-aliased against whatever lies behind the bitmap where
// the client draws it (the manifest's "over" column), so no fringe shows.
#include "Skin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QRegularExpression>

namespace {

const QColor kMagenta(0xFF, 0x00, 0xFF);
// Ink of light plates and of the PC clock digits; kInkDisabled replaces it on disabled frames.
const QColor kInk(0x3C, 0x3C, 0x78);
const QColor kInkDisabled(0xAD, 0xAD, 0xAD);
const QColor kBodyTop(0xD9, 0xDC, 0xE3);
const QColor kBodyBottom(0xC9, 0xCD, 0xD6);
const QColor kBand(0xB9, 0xBF, 0xCB);
// The flat fill of the "centre" kind, the video area of the main canvas.
const QColor kVideo(0x96, 0x96, 0x96);
const QColor kPage(0xF3, 0xF4, 0xF7);
const QColor kRow(0xE4, 0xE8, 0xEF);
const QColor kRowLine(0xCC, 0xD2, 0xDC);
const QColor kDisplayTop(0x2A, 0x36, 0x50);
const QColor kDisplayBottom(0x1B, 0x24, 0x38);
const QColor kDisplayInk(0xC4, 0xD8, 0xF6);

// Parses a "#rrggbb" name through QColor; an unparsable name gives an invalid colour.
QColor Hex(const char* s) { return QColor(QLatin1String(s)); }

QLinearGradient VGrad(qreal top, qreal bottom, const QColor& a, const QColor& b)
{
    // Only the y range matters, so the gradient is the same at every x; above top and below bottom
    // the end colours hold.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A rounded rectangle with its own radius per corner (top-left, top-right,
// bottom-right, bottom-left).
QPainterPath RoundPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    // Each corner is a quadratic curve whose control point is the sharp corner itself, so a radius
    // of 0 leaves a square corner; radii are used as given, with no clamping to the rectangle's
    // size.
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        p.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    p.closeSubpath();
    return p;
}

QPainterPath Round(const QRectF& r, qreal rad) { return RoundPath(r, rad, rad, rad, rad); }

// The pixel-aligned outline of an integer rectangle for a 1-pixel pen.
QRectF Crisp(const QRectF& r) { return r.adjusted(0.5, 0.5, -0.5, -0.5); }

// Pixels that the shape does not cover become magenta; partly covered pixels
// keep what was drawn (the shape blended against the colour laid under it).
void MagentaOutside(QImage& img, const QPainterPath& shape)
{
    // Coverage is rendered as a grey mask: 0 where the shape is absent, 255 where it fully covers,
    // in between along anti-aliased edges.
    QImage cover(img.size(), QImage::Format_Grayscale8);
    cover.fill(0);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::white);
    }
    // Only pixels under 96 of 255 coverage, about 38%, become the key colour; better covered edge
    // pixels keep their drawn colour, already blended against what was laid under the shape.
    for (int y = 0; y < img.height(); ++y) {
        const uchar* c = cover.constScanLine(y);
        // The QRgb cast relies on 32 bits per pixel; every caller in this file passes a
        // Format_RGB32 image.
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (c[x] < 96)
                line[x] = kMagenta.rgb();
    }
}

// ---------------------------------------------------------------- plates ---

struct Look {
    // A plate's gradient top and bottom, its outline, a highlight line under the top edge (an
    // invalid colour skips it) and the ink for glyphs; pressed draws a top shadow instead of the
    // highlight.
    QColor top, bottom, border, highlight, ink;
    bool pressed = false;
};

// Light buttons: frames 0 normal, 1 on, 2 hover, 3 disabled, 4 toggled,
// 5 on (copy), 6 toggled under the mouse.
Look LightLook(int state)
{
    // Frames 1 and 5 share the blue "on" look with white ink; any state not listed, 0 or past 6
    // included, falls to the normal look.
    switch (state) {
    case 1:
    case 5:
        return {Hex("#5B7DB8"), Hex("#3C5A94"), Hex("#2E4677"), Hex("#809CD0"), Qt::white, false};
    case 2:
        return {Hex("#FFFFFF"), Hex("#E3E8F2"), Hex("#5A6FA0"), Hex("#FFFFFF"), kInk, false};
    case 3:
        return {Hex("#E1E3E8"), Hex("#E1E3E8"), Hex("#B8BCC6"), Hex("#ECEEF1"), kInkDisabled, false};
    // Toggled frames, 4 and 6, are the only pressed light looks and carry no highlight.
    case 4:
        return {Hex("#C3CAD8"), Hex("#AEB7C9"), Hex("#7E869A"), QColor(), kInk, true};
    case 6:
        return {Hex("#CFD6E3"), Hex("#B9C2D4"), Hex("#5A6FA0"), QColor(), kInk, true};
    default:
        return {Hex("#F4F5F8"), Hex("#D5D9E1"), Hex("#8E95A6"), Hex("#FFFFFF"), kInk, false};
    }
}

// Blue buttons that carry a light caption drawn by the client.
Look DarkLook(int state)
{
    // Frame 1 is pressed with the gradient darker at the top than at the bottom; states past 3
    // fall back to the normal blue look.
    switch (state) {
    case 1:
        return {Hex("#30497C"), Hex("#3E5C96"), Hex("#22355C"), QColor(), Qt::white, true};
    case 2:
        return {Hex("#7293CC"), Hex("#4A6AA6"), Hex("#2E4677"), Hex("#9AB3DE"), Qt::white, false};
    case 3:
        return {Hex("#959FB3"), Hex("#8891A6"), Hex("#7A8397"), Hex("#A3ACBF"), Hex("#BEB9B3"), false};
    default:
        return {Hex("#5B7DB8"), Hex("#3C5A94"), Hex("#2E4677"), Hex("#809CD0"), Qt::white, false};
    }
}

// Where a plate sits in a row of joined plates; only the row's outer ends get rounded corners.
enum Segment { kWhole, kLeft, kMiddle, kRight };

void DrawPlate(QPainter& p, const QRectF& box, qreal rad, const Look& look, Segment seg = kWhole)
{
    QRectF r = box;
    // Middle and right pieces start one pixel left of their box, so their own left outline falls
    // outside it and the neighbour's right outline serves as the join.
    if (seg == kMiddle || seg == kRight)
        r.setLeft(r.left() - 1); // the left neighbour's border is the join
    // Left corners are rounded only for whole and left pieces, right corners only for whole and
    // right ones; a middle piece gets radius 0 everywhere.
    const qreal l = (seg == kWhole || seg == kLeft) ? rad : 0;
    const qreal rr = (seg == kWhole || seg == kRight) ? rad : 0;
    const QRectF c = Crisp(r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = RoundPath(c, l, rr, rr, l);
    p.fillPath(shape, VGrad(c.top(), c.bottom(), look.top, look.bottom));
    // Clipping to the shape keeps shadow and highlight inside the rounded corners.
    p.setClipPath(shape);
    if (look.pressed) {
        // pressed in: a soft shadow under the top edge
        p.fillRect(QRectF(c.left(), c.top(), c.width(), 2.5), QColor(0, 0, 0, 34));
        p.fillRect(QRectF(c.left(), c.top(), c.width(), 1.5), QColor(0, 0, 0, 30));
    } else if (look.highlight.isValid()) {
        QColor h = look.highlight;
        h.setAlpha(200);
        p.setPen(QPen(h, 1));
        // The highlight lies one pixel below the top edge and stops short of each corner by 60% of
        // its radius plus a pixel; e.g. radius 3 starts it 2.8 pixels in.
        p.drawLine(QPointF(c.left() + l * 0.6 + 1, c.top() + 1), QPointF(c.right() - rr * 0.6 - 1, c.top() + 1));
    }
    // The outline is drawn unclipped after the fill so its whole pen width shows on the edge.
    p.setClipping(false);
    p.setPen(QPen(look.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

// ----------------------------------------------------------------- icons ---
// Icons are drawn in a 24 x 24 design box scaled to the glyph area; `halo`
// is the plate colour, used to cut badges and holes out of a filled shape.

struct IconPen {
    // Icon helpers draw in design units through this: Stroke, Fill, Line and Poly paint ink, while
    // Cut paints halo, which reads as a hole only while halo matches the plate behind the icon.
    QPainter& p;
    QColor ink;
    QColor halo;
    void Stroke(const QPainterPath& path, qreal w, Qt::PenCapStyle cap = Qt::RoundCap) const
    {
        p.strokePath(path, QPen(ink, w, Qt::SolidLine, cap, Qt::RoundJoin));
    }
    void Fill(const QPainterPath& path) const { p.fillPath(path, ink); }
    void Cut(const QPainterPath& path) const { p.fillPath(path, halo); }
    void Line(qreal x1, qreal y1, qreal x2, qreal y2, qreal w, Qt::PenCapStyle cap = Qt::RoundCap) const
    {
        QPainterPath path;
        path.moveTo(x1, y1);
        path.lineTo(x2, y2);
        Stroke(path, w, cap);
    }
    // Joins the points in order and closes the path; the first point starts it with moveTo.
    void Poly(std::initializer_list<QPointF> pts) const
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF& pt : pts) {
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        path.closeSubpath();
        Fill(path);
    }
};

QPainterPath Circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h, qreal rad = 0)
{
    QPainterPath p;
    if (rad > 0)
        p.addRoundedRect(QRectF(x, y, w, h), rad, rad);
    else
        p.addRect(QRectF(x, y, w, h));
    return p;
}

QPainterPath Gear(qreal cx, qreal cy, qreal outer, qreal inner, int teeth)
{
    QPainterPath p;
    const int n = teeth * 4;
    for (int i = 0; i < n; ++i) {
        const qreal a = (i - 0.5) * 2 * M_PI / n;
        const qreal r = (i % 4 < 2) ? outer : inner;
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

void Magnifier(const IconPen& ip, qreal cx, qreal cy, qreal r, bool cut)
{
    // With cut, a halo disc 2.2 units wider than the lens and a thick halo stroke along the handle
    // first clear room on the icon underneath.
    if (cut) {
        ip.Cut(Circle(cx, cy, r + 2.2));
        QPainterPath handle;
        handle.moveTo(cx + r * 0.7, cy + r * 0.7);
        handle.lineTo(cx + r * 0.7 + 5.2, cy + r * 0.7 + 5.2);
        ip.p.strokePath(handle, QPen(ip.halo, 6.2, Qt::SolidLine, Qt::RoundCap));
    }
    // Filling the lens with halo hides any ink beneath it before the ink ring is drawn.
    ip.Cut(Circle(cx, cy, r));
    ip.Stroke(Circle(cx, cy, r), 2.0);
    // The handle starts at 0.72 r along the diagonal, just outside the 2-unit ring.
    ip.Line(cx + r * 0.72, cy + r * 0.72, cx + r * 0.72 + 4.6, cy + r * 0.72 + 4.6, 3.0);
}

void GearBadge(const IconPen& ip, qreal cx, qreal cy, qreal r)
{
    // Clears a halo disc 2 units beyond the gear, then fills an 8-tooth gear whose tooth roots sit
    // at 72% of r and punches a hub hole of 36% of r.
    ip.Cut(Circle(cx, cy, r + 2.0));
    ip.Fill(Gear(cx, cy, r, r * 0.72, 8));
    ip.Cut(Circle(cx, cy, r * 0.36));
}

void Recorder(const IconPen& ip)
{
    // Shared base of the two recorder icons; rsearch and rsetup draw their badges over its lower
    // right afterwards.
    ip.Fill(Rect(1.5, 5, 19, 11, 1.6));
    ip.Cut(Rect(3.5, 7.2, 9, 2.2, 0.6));
    ip.Cut(Circle(16.4, 12.4, 1.1));
    ip.Cut(Rect(3.5, 11.6, 6, 1.6, 0.5));
}

void Monitor(const IconPen& ip)
{
    // Shared base of the osd and local search and setup icons: a screen outline cut from a filled
    // body, with a stand.
    ip.Fill(Rect(1.5, 2.5, 19, 13.5, 1.6));
    ip.Cut(Rect(3.3, 4.3, 15.4, 9.9, 0.4));
    ip.Fill(Rect(9, 16, 4, 2.6));
    ip.Fill(Rect(6, 18.4, 10, 1.8, 0.8));
}

void Grid(const IconPen& ip, qreal x, qreal y, qreal s)
{
    // A 2 x 2 block of rounded squares filling an s-by-s square, with gaps of 12% of s; e.g. s 19
    // gives gaps of 2.28 and squares of 8.36.
    const qreal g = s * 0.12;
    const qreal c = (s - g) / 2;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            ip.Fill(Rect(x + i * (c + g), y + j * (c + g), c, c, 0.9));
}

void Triangle(const IconPen& ip, qreal x, qreal top, qreal bottom, qreal tipX)
{
    // The flat side stands at x from top to bottom and the tip at tipX halfway down, so a tipX
    // smaller than x points the triangle left.
    ip.Poly({QPointF(x, top), QPointF(tipX, (top + bottom) / 2), QPointF(x, bottom)});
}

// Draws the named icon into `box`. `state` lets a few icons show their state
// (the relay's contact closes while it is on, Sound shows the mute cross).
bool DrawIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& ink, const QColor& halo, int state)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Design coordinates 0 to 24 map onto box, pen widths included; e.g. a 28-pixel box scales
    // everything by about 1.167, and a non-square box stretches the icon.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    IconPen ip{p, ink, halo};
    // known goes false only for an unlisted name; the painter is restored in every case.
    bool known = true;
    if (name == QLatin1String("fullscreen")) {
        const qreal a = 3, b = 21, k = 6.5, w = 2.4;
        QPainterPath path;
        path.moveTo(a, a + k); path.lineTo(a, a); path.lineTo(a + k, a);
        path.moveTo(b - k, a); path.lineTo(b, a); path.lineTo(b, a + k);
        path.moveTo(b, b - k); path.lineTo(b, b); path.lineTo(b - k, b);
        path.moveTo(a + k, b); path.lineTo(a, b); path.lineTo(a, b - k);
        ip.Stroke(path, w, Qt::SquareCap);
        ip.Fill(Rect(8, 8, 8, 8, 1));
    } else if (name == QLatin1String("live")) {
        ip.Fill(Rect(1.5, 6.5, 14, 11, 2.2));
        ip.Poly({QPointF(16.5, 10.5), QPointF(22.5, 6.8), QPointF(22.5, 17.2), QPointF(16.5, 13.5)});
        ip.Cut(Circle(5.2, 10.2, 1.5));
    } else if (name == QLatin1String("osd")) {
        Monitor(ip);
        ip.Fill(Rect(5, 6, 7, 1.8, 0.5));
        ip.Fill(Rect(5, 9.2, 11, 1.8, 0.5));
        ip.Fill(Rect(12.5, 12.0, 4, 1.0, 0.4));
    } else if (name == QLatin1String("arrange")) {
        Grid(ip, 2.5, 2.5, 19);
        // A halo disc clears the middle of the grid for the circular arrow.
        ip.Cut(Circle(12, 12, 5.2));
        QPainterPath arc;
        // Qt measures arc angles counter-clockwise from three o'clock; starting at 100° and
        // sweeping 260° leaves the top-right quarter open, and the arrowhead sits at the arc's
        // start near the top.
        arc.arcMoveTo(QRectF(8.6, 8.6, 6.8, 6.8), 100);
        arc.arcTo(QRectF(8.6, 8.6, 6.8, 6.8), 100, 260);
        ip.Stroke(arc, 1.7);
        ip.Poly({QPointF(10.2, 6.9), QPointF(13.6, 8.6), QPointF(10.6, 10.9)});
    } else if (name == QLatin1String("snapshot")) {
        ip.Fill(Rect(1.5, 7, 21, 13.5, 2.2));
        ip.Fill(Rect(7.5, 4.2, 9, 4, 1.2));
        // A halo disc inside the body and an ink disc inside that make the lens a ring around a
        // pupil.
        ip.Cut(Circle(12, 13.6, 5.0));
        ip.Fill(Circle(12, 13.6, 3.1));
        ip.Cut(Circle(18.6, 9.8, 0.9));
    } else if (name == QLatin1String("image")) {
        ip.Fill(Rect(1.5, 3.5, 21, 17, 1.8));
        ip.Cut(Rect(3.4, 5.4, 17.2, 13.2, 0.4));
        ip.Poly({QPointF(3.4, 18.6), QPointF(9.2, 10.4), QPointF(13.4, 15.4), QPointF(15.6, 13.0), QPointF(20.6, 18.6)});
        ip.Fill(Circle(16.2, 9.0, 1.9));
    } else if (name == QLatin1String("audio")) {
        QPainterPath arc;
        arc.moveTo(4, 15);
        arc.cubicTo(4, 2.5, 20, 2.5, 20, 15);
        ip.Stroke(arc, 2.2);
        ip.Fill(Rect(2.2, 12.5, 5.6, 9, 1.8));
        ip.Fill(Rect(16.2, 12.5, 5.6, 9, 1.8));
    } else if (name == QLatin1String("connect")) {
        ip.Fill(Rect(6.5, 8, 11, 8.5, 2.0));
        ip.Fill(Rect(8.6, 2.5, 2.2, 6.2, 0.8));
        ip.Fill(Rect(13.2, 2.5, 2.2, 6.2, 0.8));
        ip.Fill(Rect(10, 16, 4, 2.6));
        QPainterPath cable;
        cable.moveTo(12, 18);
        cable.cubicTo(12, 22, 17, 20, 19.5, 22.5);
        ip.Stroke(cable, 2.0);
    } else if (name == QLatin1String("rsearch")) {
        Recorder(ip);
        Magnifier(ip, 16.2, 16.0, 3.9, true);
    } else if (name == QLatin1String("rsetup")) {
        Recorder(ip);
        GearBadge(ip, 16.8, 16.8, 5.6);
    } else if (name == QLatin1String("lsearch")) {
        Monitor(ip);
        Magnifier(ip, 16.2, 15.6, 3.9, true);
    } else if (name == QLatin1String("lsetup")) {
        Monitor(ip);
        GearBadge(ip, 16.8, 16.6, 5.6);
    } else if (name == QLatin1String("pan")) {
        ip.Poly({QPointF(12, 1.5), QPointF(16.2, 6.5), QPointF(7.8, 6.5)});
        ip.Poly({QPointF(12, 22.5), QPointF(16.2, 17.5), QPointF(7.8, 17.5)});
        ip.Poly({QPointF(1.5, 12), QPointF(6.5, 7.8), QPointF(6.5, 16.2)});
        ip.Poly({QPointF(22.5, 12), QPointF(17.5, 7.8), QPointF(17.5, 16.2)});
        ip.Stroke(Circle(12, 12, 3.6), 2.0);
        ip.Fill(Circle(12, 12, 1.4));
    } else if (name == QLatin1String("zoom")) {
        Magnifier(ip, 10, 10, 7, false);
        ip.Line(10, 6.6, 10, 13.4, 2.0);
        ip.Line(6.6, 10, 13.4, 10, 2.0);
    } else if (name == QLatin1String("layout_save") || name == QLatin1String("layout_load")) {
        Grid(ip, 1.5, 1.5, 14);
        // A halo rectangle clears the grid's lower right for the tray and arrow; save and load
        // differ only in the arrow's direction.
        ip.Cut(Rect(11.5, 9.5, 13, 15));
        QPainterPath tray;
        tray.moveTo(13.2, 18.0);
        tray.lineTo(13.2, 22.2);
        tray.lineTo(22.4, 22.2);
        tray.lineTo(22.4, 18.0);
        ip.Stroke(tray, 1.9);
        if (name == QLatin1String("layout_save")) {
            ip.Line(17.8, 9.8, 17.8, 16.0, 2.1);
            ip.Poly({QPointF(14.6, 14.6), QPointF(21.0, 14.6), QPointF(17.8, 18.8)});
        } else {
            ip.Line(17.8, 13.0, 17.8, 19.4, 2.1);
            ip.Poly({QPointF(14.6, 14.2), QPointF(21.0, 14.2), QPointF(17.8, 10.0)});
        }
    } else if (name == QLatin1String("firmware")) {
        ip.Fill(Rect(5, 5, 14, 14, 1.8));
        for (int i = 0; i < 3; ++i) {
            const qreal t = 8 + i * 4;
            ip.Line(t, 1.8, t, 5, 1.6, Qt::FlatCap);
            ip.Line(t, 19, t, 22.2, 1.6, Qt::FlatCap);
            ip.Line(1.8, t, 5, t, 1.6, Qt::FlatCap);
            ip.Line(19, t, 22.2, t, 1.6, Qt::FlatCap);
        }
        QPainterPath arrow;
        arrow.moveTo(12, 7.5); arrow.lineTo(16, 12); arrow.lineTo(13.4, 12); arrow.lineTo(13.4, 16.5);
        arrow.lineTo(10.6, 16.5); arrow.lineTo(10.6, 12); arrow.lineTo(8, 12); arrow.closeSubpath();
        // The upward arrow is cut out of the chip body in halo colour.
        ip.Cut(arrow);
    } else if (name == QLatin1String("quit")) {
        QPainterPath door;
        door.moveTo(13, 7); door.lineTo(13, 3); door.lineTo(3.5, 3); door.lineTo(3.5, 21); door.lineTo(13, 21); door.lineTo(13, 17);
        ip.Stroke(door, 2.2);
        ip.Line(8.5, 12, 19, 12, 2.4);
        ip.Poly({QPointF(22.5, 12), QPointF(17.2, 7.4), QPointF(17.2, 16.6)});
    } else if (name == QLatin1String("info")) {
        ip.Fill(Circle(12, 12, 10));
        ip.Cut(Circle(12, 7, 1.7));
        ip.Cut(Rect(10.4, 10, 3.2, 8.6, 0.8));
    } else if (name == QLatin1String("minimize")) {
        ip.Fill(Rect(5, 15, 14, 3.6, 0.8));
    } else if (name == QLatin1String("chevron_down") || name == QLatin1String("chevron_up")) {
        QPainterPath ch;
        if (name == QLatin1String("chevron_down")) {
            ch.moveTo(5, 8.5); ch.lineTo(12, 15.5); ch.lineTo(19, 8.5);
        } else {
            ch.moveTo(5, 15.5); ch.lineTo(12, 8.5); ch.lineTo(19, 15.5);
        }
        ip.Stroke(ch, 3.0);
    } else if (name == QLatin1String("restart")) {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 60);
        // Starting at 60° and sweeping 290° leaves a 70° gap at the upper right, where the
        // arrowhead sits.
        arc.arcTo(QRectF(3.5, 3.5, 17, 17), 60, 290);
        ip.Stroke(arc, 2.4);
        ip.Poly({QPointF(18.6, 1.6), QPointF(19.8, 9.6), QPointF(12.4, 6.6)});
    } else if (name == QLatin1String("relay")) {
        ip.Line(1.5, 15, 5, 15, 2.0);
        ip.Line(19, 15, 22.5, 15, 2.0);
        ip.Stroke(Circle(6.5, 15, 1.9), 1.7);
        ip.Stroke(Circle(17.5, 15, 1.9), 1.7);
        // Frame 1, the "on" state, lays the contact almost flat across both terminals; every other
        // frame lifts it toward the upper right.
        if (state == 1)
            ip.Line(7.8, 13.4, 17.2, 12.9, 2.2);
        else
            ip.Line(7.8, 13.6, 16.4, 6.4, 2.2);
    } else if (name == QLatin1String("sound") || name == QLatin1String("selaudio")) {
        // Only frames 4 and 6, the toggled looks, show the cross, and only for "sound"; "selaudio"
        // always draws one wave and a down pointer.
        const bool muted = name == QLatin1String("sound") && (state == 4 || state == 6);
        ip.Poly({QPointF(2.5, 9), QPointF(6.5, 9), QPointF(12, 3.8), QPointF(12, 20.2), QPointF(6.5, 15), QPointF(2.5, 15)});
        if (name == QLatin1String("selaudio")) {
            QPainterPath w1;
            w1.arcMoveTo(QRectF(8.5, 7.5, 9, 9), -50);
            w1.arcTo(QRectF(8.5, 7.5, 9, 9), -50, 100);
            ip.Stroke(w1, 1.9);
            ip.Poly({QPointF(15.8, 15.2), QPointF(23.0, 15.2), QPointF(19.4, 19.6)});
        } else if (muted) {
            ip.Line(15.2, 8.8, 21.6, 15.2, 2.2);
            ip.Line(21.6, 8.8, 15.2, 15.2, 2.2);
        } else {
            QPainterPath w1, w2;
            w1.arcMoveTo(QRectF(8.5, 7.5, 9, 9), -50);
            w1.arcTo(QRectF(8.5, 7.5, 9, 9), -50, 100);
            w2.arcMoveTo(QRectF(5.5, 3.5, 17, 17), -52);
            w2.arcTo(QRectF(5.5, 3.5, 17, 17), -52, 104);
            ip.Stroke(w1, 1.9);
            ip.Stroke(w2, 1.9);
        }
    } else if (name == QLatin1String("mic")) {
        ip.Fill(Rect(8.6, 1.8, 6.8, 12.6, 3.4));
        QPainterPath cup;
        cup.moveTo(5.4, 10);
        cup.cubicTo(5.4, 19.2, 18.6, 19.2, 18.6, 10);
        ip.Stroke(cup, 1.9);
        ip.Line(12, 17, 12, 21, 1.9);
        ip.Line(8, 21.4, 16, 21.4, 1.9);
    } else if (name == QLatin1String("stop")) {
        ip.Fill(Rect(6, 6, 12, 12, 1.4));
    } else if (name == QLatin1String("close")) {
        ip.Line(6.5, 6.5, 17.5, 17.5, 2.8);
        ip.Line(17.5, 6.5, 6.5, 17.5, 2.8);
    } else if (name == QLatin1String("gear")) {
        ip.Fill(Gear(12, 12, 10.5, 7.6, 8));
        ip.Cut(Circle(12, 12, 3.6));
    } else if (name == QLatin1String("play")) {
        Triangle(ip, 7.5, 4, 20, 19.5);
    } else if (name == QLatin1String("pause")) {
        ip.Fill(Rect(6.5, 4.5, 4, 15, 0.8));
        ip.Fill(Rect(13.5, 4.5, 4, 15, 0.8));
    } else if (name == QLatin1String("record")) {
        // Filled directly rather than in ink: the disabled frame 3 takes the grey ink, frame 1 a
        // pale red for the blue "on" plate, every other frame a strong red.
        ip.p.fillPath(Circle(12, 12, 6.8), state == 3 ? ink : (state == 1 ? Hex("#FF8A80") : Hex("#C8322B")));
    } else if (name == QLatin1String("step_back")) {
        ip.Fill(Rect(4, 5, 3, 14, 0.6));
        Triangle(ip, 19.5, 5, 19, 8.2);
    } else if (name == QLatin1String("step_fwd")) {
        ip.Fill(Rect(17, 5, 3, 14, 0.6));
        Triangle(ip, 4.5, 5, 19, 15.8);
    } else if (name == QLatin1String("reverse")) {
        Triangle(ip, 12, 5, 19, 3);
        Triangle(ip, 21, 5, 19, 12);
    } else if (name == QLatin1String("forward")) {
        Triangle(ip, 3, 5, 19, 12);
        Triangle(ip, 12, 5, 19, 21);
    } else {
        known = false;
    }
    p.restore();
    return known;
}

QFont SkinFont(qreal pixels, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    // The size is rounded and kept at least 1 pixel, so a request of 0.4 gives 1; the family is a
    // request that Qt's font matching may replace.
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Draws `text` centred in `r` on the visual centre of its digits.
void CentredText(QPainter& p, const QRectF& r, const QString& text, const QColor& ink, const QFont& font)
{
    p.save();
    p.setFont(font);
    p.setPen(ink);
    const QFontMetricsF fm(font);
    // Horizontal placement centres the advance width; vertically the tight ink box is centred and
    // its top, negative above the baseline, subtracted to find the baseline. E.g. a 20-high r with
    // ink from -16 to 0 puts the baseline at top + 2 + 16 = top + 18.
    const QRectF ink_r = fm.tightBoundingRect(text);
    const qreal x = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2;
    const qreal y = r.top() + (r.height() - ink_r.height()) / 2 - ink_r.top();
    // Rounding the origin to whole pixels keeps hinted stems on the pixel grid.
    p.drawText(QPointF(std::round(x), std::round(y)), text);
    p.restore();
}

// ------------------------------------------------------------- pixel font ---
// A 5 x 7 font for the play clock, whose 7 x 9 cells are too small for an
// outline font to stay sharp.

const char* PixelGlyph(QChar c)
{
    // Each glyph is 35 characters, seven rows of five read left to right and top to bottom, '1'
    // marking a lit pixel; characters outside this set return null and leave their cell blank.
    switch (c.unicode()) {
    case '0': return "01110100011001110101110011000101110";
    case '1': return "00100011000010000100001000010001110";
    case '2': return "01110100010000100010001000100011111";
    case '3': return "11111000100010000010000011000101110";
    case '4': return "00010001100101010010111110001000010";
    case '5': return "11111100001111000001000011000101110";
    case '6': return "00110010001000011110100011000101110";
    case '7': return "11111000010001000100010000100001000";
    case '8': return "01110100011000101110100011000101110";
    case '9': return "01110100011000101111000010001001100";
    case 'A': return "01110100011000111111100011000110001";
    case 'M': return "10001110111010110101100011000110001";
    case 'P': return "11110100011000111110100001000010000";
    case 'H': return "10001100011000111111100011000110001";
    default: return nullptr;
    }
}

void PixelText(QImage& img, int x, int y, const QString& text, const QColor& ink)
{
    for (QChar c : text) {
        // Pixels falling outside the image are skipped; the pen advances 6 columns per character,
        // glyph or not, which leaves a one-column gap.
        if (const char* g = PixelGlyph(c)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row * 5 + col] == '1' && img.rect().contains(x + col, y + row))
                        img.setPixel(x + col, y + row, ink.rgb());
        }
        x += 6;
    }
}

// n characters span 6n - 1 columns, the trailing gap dropped; e.g. "24H" is 17 wide and an empty
// string 0.
int PixelWidth(const QString& text) { return text.isEmpty() ? 0 : int(text.size()) * 6 - 1; }

// ---------------------------------------------------------------- pieces ---

// A recessed group panel of the toolbar bands.
void Groove(QPainter& p, const QRectF& r, qreal rad)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = Crisp(r);
    // A faint translucent tint darkens the groove; the white outline one pixel lower, then the
    // grey outline over it, leave white showing only along the bottom, which reads as recessed.
    p.fillPath(Round(c, rad), QColor(40, 50, 80, 16));
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.drawPath(Round(c.translated(0, 1), rad));
    p.setPen(QPen(QColor(0x8E, 0x95, 0xA6, 200), 1));
    p.drawPath(Round(c, rad));
    p.restore();
}

// A window body: rounded, with a dark outline and a light inner edge;
// magenta outside the corners (top-level windows are colour-keyed).
void WindowBody(QImage& img, qreal rad)
{
    // Filling with the outline colour first makes partly covered corner pixels blend against that
    // dark outline instead of whatever the strip held.
    img.fill(Hex("#6E7689"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = Crisp(img.rect());
    const QPainterPath shape = Round(c, rad);
    p.fillPath(shape, VGrad(0, img.height(), kBodyTop, kBodyBottom));
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    // A translucent white line one pixel inside the outline, one pixel smaller in radius, gives
    // the light inner edge.
    p.drawPath(Round(c.adjusted(1, 1, -1, -1), rad - 1));
    p.setPen(QPen(Hex("#6E7689"), 1));
    p.drawPath(shape);
    // The painter must end before MagentaOutside rewrites pixels directly.
    p.end();
    // Keying uses the full, unshifted rectangle with radius rad + 0.5, the outer edge of the
    // outline drawn on the half-pixel inset path.
    MagentaOutside(img, Round(QRectF(img.rect()), rad + 0.5));
}

// A sunken well around a field the client draws (edits, bars).
void Well(QPainter& p, const QRectF& r, qreal rad, const QColor& fill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = Crisp(r);
    // The white line runs one pixel outside the field and half a pixel lower, so after the grey
    // outline is drawn over the field edge it shows mainly as a light rim along the bottom.
    p.fillPath(Round(c, rad), fill);
    p.setPen(QPen(QColor(255, 255, 255, 190), 1));
    p.drawPath(Round(c.adjusted(-1, -1, 1, 1).translated(0, 0.5), rad + 1));
    p.setPen(QPen(Hex("#8E95A6"), 1));
    p.drawPath(Round(c, rad));
    p.restore();
}

void Stripe(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = Crisp(r);
    // A light row with a 2.5 radius, used for setup rows, firmware module rows and the rowbar
    // pieces.
    p.fillPath(Round(c, 2.5), kRow);
    p.setPen(QPen(kRowLine, 1));
    p.drawPath(Round(c, 2.5));
    p.restore();
}

void DisplayBar(QPainter& p, const QRectF& r, qreal rad)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = Crisp(r);
    // The white rim is drawn one pixel lower first and the dark gradient then covers it, so it
    // shows only under the bar.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawPath(Round(c.translated(0, 1), rad));
    p.fillPath(Round(c, rad), VGrad(c.top(), c.bottom(), kDisplayTop, kDisplayBottom));
    p.setPen(QPen(Hex("#131A29"), 1));
    p.drawPath(Round(c, rad));
    p.restore();
}

// ---------------------------------------------------------------- OSD marks
//
// The video window draws its marks over the moving picture as a pair: a mask
// (black where the mark covers the picture, white where the picture shows)
// and an image (the mark's pixels, black elsewhere). Edges cannot blend into
// a picture nobody knows, so the shapes carry a dark rim that reads on light
// and dark video alike, and the mask is cut at half coverage.

const QColor kMarkRim(0x14, 0x1A, 0x28);

struct MarkGlyph {
    QPainterPath shape;   // the filled body, rimmed
    QColor fill;
    QPainterPath detail;  // drawn in the rim colour over the body
};

QPainterPath Poly(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(pts)));
    path.closeSubpath();
    return path;
}

// Turns a line into the filled outline of its round-capped stroke, so it can be united with other
// shapes and rimmed along with them.
QPainterPath Stroked(const QPainterPath& line, qreal width)
{
    QPainterPathStroker st;
    st.setWidth(width);
    st.setCapStyle(Qt::RoundCap);
    st.setJoinStyle(Qt::RoundJoin);
    return st.createStroke(line);
}

QPainterPath Shield(qreal l, qreal t, qreal r, qreal b)
{
    // The top edge slopes 2 units down from its centre to each side; from half height the sides
    // curve inward to a point at the bottom centre.
    const qreal cx = (l + r) / 2;
    QPainterPath path;
    path.moveTo(cx, t);
    path.lineTo(r, t + 2);
    path.lineTo(r, t + (b - t) * 0.5);
    path.quadTo(r, b - 2, cx, b);
    path.quadTo(l, b - 2, l, t + (b - t) * 0.5);
    path.lineTo(l, t + 2);
    path.closeSubpath();
    return path;
}

// The marks' glyphs by name. Repeated speed arrows are drawn from a source
// column on, 7 pixels apart, so each arrow keeps within 7 columns from there.
bool MarkShape(const QString& name, MarkGlyph& g)
{
    // White is the default fill; only audio_sel, the two ptz marks and the watermark marks replace
    // it.
    const QColor white(0xF2, 0xF5, 0xFA);
    g.fill = white;
    if (name == QLatin1String("pause")) {
        // Coordinates are frame pixels with no scaling to e.width and e.height; every shape here
        // lies within 16 x 16.
        g.shape.addRect(QRectF(4.5, 3.5, 3, 9));
        g.shape.addRect(QRectF(9.5, 3.5, 3, 9));
    } else if (name == QLatin1String("forward")) {
        g.shape = Poly({{6, 4}, {11.2, 8}, {6, 12}});
    } else if (name == QLatin1String("stop")) {
        g.shape.addRect(QRectF(4.5, 4.5, 7, 7));
    } else if (name == QLatin1String("backward")) {
        g.shape = Poly({{10, 4}, {4.8, 8}, {10, 12}});
    } else if (name == QLatin1String("step_fwd")) {
        g.shape = Poly({{5, 4.5}, {8.2, 8}, {5, 11.5}});
        g.shape.addRect(QRectF(8.6, 4.5, 1.4, 7));
    } else if (name == QLatin1String("step_back")) {
        g.shape = Poly({{10, 4.5}, {6.8, 8}, {10, 11.5}});
        g.shape.addRect(QRectF(5, 4.5, 1.4, 7));
    } else if (name == QLatin1String("audio_sel") || name == QLatin1String("audio")) {
        QPainterPath body;
        body.addRect(QRectF(1.5, 6, 3, 4));
        body.addPath(Poly({{4, 6}, {7.5, 3}, {7.5, 13}, {4, 10}}));
        // the sound waves stay two columns clear of the right edge for the rim
        QPainterPath wave;
        wave.arcMoveTo(QRectF(5, 5, 5, 6), 55);
        // A negative sweep runs clockwise, from 55° down to -55°, tracing the right-hand side of
        // the small ellipse.
        wave.arcTo(QRectF(5, 5, 5, 6), 55, -110);
        QPainterPath shape = body.united(Stroked(wave, 1.3));
        if (name == QLatin1String("audio_sel")) {
            QPainterPath outer;
            outer.arcMoveTo(QRectF(3.5, 2.5, 9, 11), 55);
            outer.arcTo(QRectF(3.5, 2.5, 9, 11), 55, -110);
            shape = shape.united(Stroked(outer, 1.3));
            g.fill = QColor(0xFF, 0xD8, 0x4A);
        }
        g.shape = shape;
    } else if (name == QLatin1String("ptz_on") || name == QLatin1String("ptz_wait")) {
        QPainterPath shape = Poly({{8, 1.5}, {11, 4.8}, {5, 4.8}});
        shape.addPath(Poly({{8, 14.5}, {11, 11.2}, {5, 11.2}}));
        shape.addPath(Poly({{1.5, 8}, {4.8, 5}, {4.8, 11}}));
        shape.addPath(Poly({{14.5, 8}, {11.2, 5}, {11.2, 11}}));
        shape.addEllipse(QPointF(8, 8), 1.7, 1.7);
        g.shape = shape;
        g.fill = name == QLatin1String("ptz_on") ? QColor(0x6E, 0xE0, 0x8A) : QColor(0xFF, 0xB6, 0x48);
    } else if (name == QLatin1String("wm_none")) {
        // an empty shield: the frame carries no watermark
        const QPainterPath outer = Shield(3, 1.8, 13, 14.2);
        const QPainterPath inner = Shield(5.2, 4.2, 10.8, 11.8);
        // Subtracting the smaller shield leaves a shield-shaped ring.
        g.shape = outer.subtracted(inner);
        g.fill = QColor(0xC8, 0xCE, 0xD8);
    } else if (name == QLatin1String("wm_checked")) {
        g.shape = Shield(3, 1.8, 13, 14.2);
        g.fill = QColor(0x7F, 0xC8, 0xFF);
        QPainterPath tick;
        tick.moveTo(5.6, 8.2);
        tick.lineTo(7.5, 10.2);
        tick.lineTo(10.6, 5.8);
        g.detail = Stroked(tick, 1.6);
    } else {
        return false;
    }
    return true;
}

// One frame of a mark pair: the mask or the image.
bool DrawMark(QImage& strip, const SkinEntry& e)
{
    MarkGlyph g;
    if (!MarkShape(e.opt(QStringLiteral("mark")), g))
        return false;
    const QString part = e.opt(QStringLiteral("part"));
    if (part != QLatin1String("mask") && part != QLatin1String("image"))
        return false;
    // A transparent ARGB canvas lets alpha measure coverage after drawing.
    QImage art(e.width, e.height, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        // The rim is stroked 2 pixels wide first and the fill then covers its inner half, leaving
        // a one-pixel dark border around the body.
        p.setPen(QPen(kMarkRim, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(g.shape);
        p.setPen(Qt::NoPen);
        p.setBrush(g.fill);
        p.drawPath(g.shape);
        if (!g.detail.isEmpty()) {
            p.setBrush(kMarkRim);
            p.drawPath(g.detail);
        }
    }
    const bool mask = part == QLatin1String("mask");
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            const QRgb a = art.pixel(x, y);
            // A pixel counts as covered from alpha 128, half coverage; mask and image apply the
            // same test so they line up pixel for pixel.
            const bool covered = qAlpha(a) >= 128;
            QRgb out;
            if (mask) {
                out = covered ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            } else if (!covered) {
                out = qRgb(0, 0, 0);
            } else {
                // partly covered edge pixels blend into the rim, not the picture
                const int al = qAlpha(a);
                // Edge colour is pulled toward the rim in proportion to the missing alpha; e.g.
                // red 242 at alpha 200 with rim red 20 gives (242*200 + 20*55) / 255 = 194.
                auto mix = [al](int c, int rim) { return (c * al + rim * (255 - al)) / 255; };
                out = qRgb(mix(qRed(a), kMarkRim.red()), mix(qGreen(a), kMarkRim.green()),
                           mix(qBlue(a), kMarkRim.blue()));
            }
            // Every frame gets the same pixel, so all frames of a mark strip are identical.
            for (int f = 0; f < e.frames; ++f)
                strip.setPixel(f * e.width + x, y, out);
        }
    }
    return true;
}

int StateCount(const SkinEntry& e) { return e.frames; }

} // namespace

// ============================================================ SkinPainter ===

SkinPainter::SkinPainter(const std::vector<SkinEntry>& entries)
{
    // Only pointers into entries are kept, so the vector must outlive the painter and stay where
    // it is; a repeated id would keep its last entry.
    for (const SkinEntry& e : entries)
        m_entries[e.id] = &e;
}

QImage SkinPainter::MainCanvas(bool systemRow)
{
    // Two cached canvases, one per top-band variant; a failed build returns before caching, so a
    // later call builds again.
    QImage& canvas = m_main[systemRow ? 1 : 0];
    if (!canvas.isNull())
        return canvas;
    // The 928 x 727 canvas: top band at 0,0, side bands at x 0 and x 874 from y 67, bottom band at
    // y 661, and the centre stretched into the 820 x 594 space between them (54 + 820 = 874, 67 +
    // 594 = 661).
    QImage out(928, 727, QImage::Format_RGB32);
    out.fill(kBand);
    QPainter p(&out);
    // systemRow selects top band 1505 instead of 1504; Background's "main2" requests this variant.
    const struct { unsigned id; int x, y; } parts[] = {
        {systemRow ? 1505u : 1504u, 0, 0}, {1501, 0, 67}, {1502, 874, 67}, {1503, 0, 661}};
    for (const auto& part : parts) {
        const QImage img = Render(part.id);
        // Any part that cannot be rendered abandons the whole canvas.
        if (img.isNull())
            return {};
        p.drawImage(part.x, part.y, img);
    }
    const QImage centre = Render(1595);
    if (centre.isNull())
        return {};
    p.drawImage(QRect(54, 67, 820, 594), centre);
    p.end();
    canvas = out;
    return canvas;
}

namespace {

// The time-zone map: a flat world map whose left edge is 20 degrees west, so
// that the zones run east from Greenwich and come back round to the Atlantic.
void DrawWorldMap(QPainter& p, int W, int H)
{
    p.fillRect(QRectF(0, 0, W, H), VGrad(0, H, Hex("#D3DEEE"), Hex("#B7C8E2")));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // 24 lines split the width into 15-degree zones and 5 lines split the height into 30-degree
    // latitude bands.
    for (int z = 1; z < 24; ++z)
        p.drawLine(QPointF(W * z / 24.0, 0), QPointF(W * z / 24.0, H));
    for (int l = 1; l < 6; ++l)
        p.drawLine(QPointF(0, H * l / 6.0), QPointF(W, H * l / 6.0));
    auto at = [&](double lon, double lat) {
        // Longitudes shift by 20 so 20°W lands at x 0, and those further west wrap to the right
        // end; e.g. lon -30 becomes -10, then 350, so x = 350 * W / 360. Latitude 90 maps to y 0.
        double x = lon + 20;
        if (x < 0)
            x += 360;
        return QPointF(x * W / 360.0, (90 - lat) * H / 180.0);
    };
    static const std::vector<std::vector<std::pair<double, double>>> kLand = {
        {{-10, 36}, {-9, 43}, {-2, 48}, {-5, 58}, {5, 62}, {15, 70}, {30, 71}, {60, 70}, {80, 73}, {110, 77},
         {140, 72}, {180, 68}, {170, 60}, {160, 60}, {143, 50}, {135, 43}, {122, 40}, {121, 30}, {110, 20},
         {105, 10}, {100, 14}, {98, 8}, {92, 20}, {80, 15}, {77, 8}, {72, 20}, {60, 25}, {50, 30}, {57, 24},
         {55, 17}, {45, 12}, {35, 28}, {33, 35}, {26, 40}, {20, 40}, {15, 38}, {10, 44}, {3, 43}, {-5, 36}},
        {{-17, 21}, {-10, 35}, {10, 37}, {32, 31}, {35, 28}, {43, 12}, {51, 11}, {40, -5}, {40, -15}, {35, -25},
         {20, -35}, {17, -29}, {12, -15}, {9, -1}, {8, 4}, {-8, 4}, {-17, 14}},
        {{-168, 66}, {-160, 70}, {-140, 70}, {-120, 72}, {-95, 72}, {-80, 73}, {-65, 60}, {-55, 50}, {-67, 45},
         {-76, 35}, {-81, 25}, {-81, 31}, {-90, 30}, {-97, 26}, {-97, 20}, {-88, 15}, {-83, 9}, {-78, 8},
         {-87, 13}, {-105, 20}, {-112, 30}, {-118, 34}, {-124, 40}, {-124, 48}, {-135, 58}, {-150, 60}, {-165, 55}},
        {{-55, 60}, {-45, 60}, {-23, 70}, {-23, 82}, {-60, 82}, {-70, 77}},
        {{-78, 8}, {-60, 10}, {-50, 0}, {-35, -8}, {-40, -22}, {-48, -28}, {-58, -38}, {-65, -55}, {-72, -50},
         {-72, -30}, {-70, -18}, {-80, -5}, {-80, 2}},
        {{114, -22}, {122, -18}, {130, -12}, {137, -12}, {142, -11}, {146, -19}, {153, -26}, {150, -37}, {140, -38},
         {131, -31}, {115, -34}},
        {{-5, 50}, {1, 51}, {-2, 58}, {-6, 57}},
        {{130, 31}, {141, 36}, {142, 44}, {139, 40}},
        {{172, -35}, {178, -38}, {174, -41}, {167, -46}, {171, -44}},
        {{44, -25}, {50, -15}, {49, -12}, {43, -17}},
        {{95, 5}, {106, -6}, {115, -8}, {110, -2}, {104, 0}},
    };
    for (const auto& land : kLand) {
        QPolygonF poly;
        for (const auto& [lon, lat] : land)
            poly << at(lon, lat);
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        // Each outline is closed, filled with the light land gradient and traced in grey.
        p.fillPath(path, VGrad(0, H, Hex("#F4F5F8"), Hex("#DDE1E9")));
        p.setPen(QPen(Hex("#8E95A6"), 1));
        p.drawPath(path);
    }
    // Antialiasing goes off so the border is a sharp line on the outermost pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Hex("#8E95A6"));
    p.drawRect(0, 0, W - 1, H - 1);
}

} // namespace

QImage SkinPainter::Background(const SkinEntry& e)
{
    // Returns what lies behind e where the client draws it: null for "-", a solid fill for
    // "#rrggbb", or a crop of the main canvas or of another bitmap at x,y. A null result for
    // anything but "-" counts as failure in Render.
    const QString& over = e.over;
    if (over == QLatin1String("-"))
        return {};
    if (over.startsWith('#')) {
        QImage img(e.width, e.height, QImage::Format_RGB32);
        img.fill(QColor(over));
        return img;
    }
    // Anchored: "main", "main2" or a decimal id, then "@x,y" with nothing after.
    static const QRegularExpression re(QStringLiteral("^(main2?|\\d+)@(\\d+),(\\d+)$"));
    const QRegularExpressionMatch m = re.match(over);
    if (!m.hasMatch()) {
        m_error = QStringLiteral("bitmap %1: bad 'over' value %2").arg(e.id).arg(over);
        return {};
    }
    QImage source;
    if (m.captured(1).startsWith(QLatin1String("main")))
        source = MainCanvas(m.captured(1) == QLatin1String("main2"));
    else
        source = Render(m.captured(1).toUInt());
    if (source.isNull())
        return {};
    const QRect want(m.captured(2).toInt(), m.captured(3).toInt(), e.width, e.height);
    // The crop must lie wholly inside its source; e.g. a 20-wide bitmap at x 910 of the 928-wide
    // canvas fails, since 910 + 20 = 930.
    if (!source.rect().contains(want)) {
        m_error = QStringLiteral("bitmap %1: %2 lies outside its background").arg(e.id).arg(over);
        return {};
    }
    return source.copy(want);
}

QImage SkinPainter::Render(unsigned id)
{
    // Finished strips are memoised in m_done, so each id is drawn once however many bitmaps lie
    // over it.
    auto done = m_done.find(id);
    if (done != m_done.end())
        return done->second;
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        m_error = QStringLiteral("bitmap %1 is not in the manifest").arg(id);
        return {};
    }
    // An id stays in m_busy only while its own background and drawing are in progress, so finding
    // it there means it lies, directly or through others, behind itself.
    if (!m_busy.insert(id).second) {
        m_error = QStringLiteral("bitmap %1 lies behind itself").arg(id);
        return {};
    }
    const SkinEntry& e = *it->second;
    QImage back = Background(e);
    if (back.isNull() && e.over != QLatin1String("-")) {
        // Every exit after the insert erases the id from m_busy, so a later request is not
        // mistaken for a cycle.
        m_busy.erase(id);
        return {};
    }
    // All frames lie side by side in one strip; each frame first gets a copy of the background, or
    // kBodyTop when there is none.
    QImage strip(e.width * e.frames, e.height, QImage::Format_RGB32);
    strip.fill(kBodyTop);
    if (!back.isNull()) {
        QPainter p(&strip);
        for (int f = 0; f < e.frames; ++f)
            p.drawImage(f * e.width, 0, back);
    }
    const bool ok = Draw(e, strip, back);
    m_busy.erase(id);
    if (!ok) {
        // A more specific message already set by Draw or by a nested Render is kept.
        if (m_error.isEmpty())
            m_error = QStringLiteral("bitmap %1: unknown kind or glyph").arg(id);
        return {};
    }
    strip = strip.convertToFormat(QImage::Format_RGB32);
    // Only successful renders are cached; a failed id is tried again on the next request.
    m_done[id] = strip;
    return strip;
}

bool SkinPainter::Draw(const SkinEntry& e, QImage& strip, const QImage& back)
{
    const QString& k = e.kind;
    const int W = e.width, H = e.height;
    const QString text = e.opt(QStringLiteral("text"));
    const QString icon = e.opt(QStringLiteral("icon"));
    // One painter serves most kinds; branches that write pixels directly or call WindowBody or
    // DrawMark end it first, since the image must not be edited under an active painter.
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (k == QLatin1String("mark")) {
        p.end();
        return DrawMark(strip, e);
    }
    if (k == QLatin1String("band_top")) {
        p.fillRect(strip.rect(), VGrad(0, H, Hex("#F0F2F5"), Hex("#C7CCD6")));
        p.fillRect(QRect(0, 0, W, 1), Hex("#FFFFFF"));
        p.fillRect(QRect(0, H - 1, W, 1), Hex("#9AA1B1"));
        // "row:system" gives the system row's two grooves; any other value gives the six toolbar
        // groups.
        if (e.opt(QStringLiteral("row")) == QLatin1String("system")) {
            Groove(p, QRectF(86, 3, 60, 53), 4);
            Groove(p, QRectF(149, 3, 222, 53), 4);
        } else {
            // Each pair is a groove's start and end x; e.g. {85, 194} is a groove 109 pixels wide
            // starting at x 85.
            const int groups[][2] = {{23, 82}, {85, 194}, {197, 304}, {309, 417}, {420, 528}, {531, 653}};
            for (const auto& g : groups)
                Groove(p, QRectF(g[0], 2, g[1] - g[0], 54), 4);
        }
        return true;
    }
    if (k == QLatin1String("band_side")) {
        p.fillRect(strip.rect(), kBand);
        const bool left = e.opt(QStringLiteral("side")) == QLatin1String("left");
        // a soft light edge on the outside, a dark line against the video
        p.fillRect(QRect(left ? 0 : W - 1, 0, 1, H), Hex("#D3D7DF"));
        p.fillRect(QRect(left ? W - 1 : 0, 0, 1, H), Hex("#8E95A6"));
        p.fillRect(QRect(left ? W - 2 : 1, 0, 1, H), Hex("#C4C9D3"));
        return true;
    }
    if (k == QLatin1String("band_bottom")) {
        // The gradient is fixed to rows 0-51, whatever the height; beyond row 51 the end colour
        // holds.
        p.fillRect(strip.rect(), VGrad(0, 51, Hex("#C6CBD5"), Hex("#B3B9C6")));
        p.fillRect(QRect(0, 0, W, 1), Hex("#8E95A6"));
        p.fillRect(QRect(0, 1, W, 1), Hex("#D5D9E1"));
        // the PC clock sits in a light display panel
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF panel = Crisp(QRectF(22, 4, 168, 43));
        p.setPen(QPen(QColor(255, 255, 255, 160), 1));
        p.drawPath(Round(panel.translated(0, 1), 4));
        p.fillPath(Round(panel, 4), VGrad(panel.top(), panel.bottom(), Hex("#E6EBF3"), Hex("#D3DAE6")));
        p.setPen(QPen(Hex("#8E95A6"), 1));
        p.drawPath(Round(panel, 4));
        return true;
    }
    if (k == QLatin1String("centre")) {
        p.fillRect(strip.rect(), kVideo);
        return true;
    }
    if (k == QLatin1String("button") || k == QLatin1String("tool") || k == QLatin1String("tab")) {
        const QString segName = e.opt(QStringLiteral("seg"));
        const Segment seg = segName == QLatin1String("l")   ? kLeft
                            : segName == QLatin1String("m") ? kMiddle
                            : segName == QLatin1String("r") ? kRight
                                                            : kWhole;
        // The radius option defaults to 3; a value that is not a number gives 0.
        const qreal rad = e.opt(QStringLiteral("radius"), QStringLiteral("3")).toDouble();
        // One frame per state, styled by LightLook(f); DrawIcon also gets f to pick relay, sound
        // and record variants.
        for (int f = 0; f < StateCount(e); ++f) {
            const Look look = LightLook(f);
            QRectF plate(f * W, 0, W, H);
            if (k == QLatin1String("tool"))
                plate = QRectF(f * W + 5, 1, W - 10, H - 2);
            if (k == QLatin1String("tab")) {
                // A tab is drawn 4 pixels taller than its frame with only its top corners rounded
                // and its outline clipped to the frame, so the bottom edge falls outside and the
                // tab opens downward.
                const QRectF c = Crisp(QRectF(f * W, 0, W, H + 4));
                const QPainterPath shape = RoundPath(c, 5, 5, 0, 0);
                const Look tab = f == 1 || f == 5 ? look : LightLook(f);
                p.fillPath(shape, VGrad(c.top(), H, tab.top, tab.bottom));
                p.save();
                p.setClipRect(QRectF(f * W, 0, W, H));
                p.setPen(QPen(tab.border, 1));
                p.drawPath(shape);
                p.restore();
            } else {
                DrawPlate(p, plate, rad, look, seg);
            }
            // halo is the plate's mid colour, the average of gradient top and bottom, matching the
            // plate behind the icon's centre; e.g. #F4F5F8 and #D5D9E1 give #E4E7EC.
            const QColor halo = (look.top.rgb() == look.bottom.rgb())
                                    ? look.top
                                    : QColor((look.top.red() + look.bottom.red()) / 2,
                                             (look.top.green() + look.bottom.green()) / 2,
                                             (look.top.blue() + look.bottom.blue()) / 2);
            // Pressed frames shift icon or caption one pixel down.
            const qreal push = look.pressed ? 1 : 0;
            if (!icon.isEmpty()) {
                // 62% of the shorter side rounded down, overridden to 28 for tools and 34 for
                // tabs, then to 15 for heights of 21 or less and 12 for widths of 16 or less;
                // later rules win, e.g. a 40 x 20 button gets 15.
                qreal s = std::floor(std::min(W, H) * 0.62);
                if (k == QLatin1String("tool"))
                    s = 28;
                if (k == QLatin1String("tab"))
                    s = 34;
                if (H <= 21)
                    s = 15;
                if (W <= 16)
                    s = 12;
                QRectF box(f * W + (W - s) / 2, (H - s) / 2 + push, s, s);
                // Snapping the box to whole pixels keeps icon strokes sharp.
                box.moveTo(std::round(box.x()), std::round(box.y()));
                if (!text.isEmpty()) // a relay: the icon and its number side by side
                    box.moveLeft(f * W + (W - s) / 2 - 5);
                if (!DrawIcon(p, icon, box, look.ink, halo, f)) {
                    m_error = QStringLiteral("bitmap %1: unknown icon %2").arg(e.id).arg(icon);
                    return false;
                }
                if (!text.isEmpty()) {
                    // The number sits just right of the icon and lower down, 12 pixels wide and
                    // 60% of the icon's height.
                    const QRectF tr(box.right() - 1, box.top() + s * 0.40, 12, s * 0.6);
                    CentredText(p, tr, text, look.ink, SkinFont(13, true));
                }
            } else if (!text.isEmpty()) {
                // Single characters get 16 pixels, longer captions 15.
                const qreal px = text.size() > 1 ? 15 : 16;
                CentredText(p, QRectF(f * W, push, W, H), text, look.ink, SkinFont(px, true));
            }
        }
        return true;
    }
    if (k == QLatin1String("cbutton") || k == QLatin1String("menubutton")) {
        for (int f = 0; f < e.frames; ++f) {
            const Look look = DarkLook(f);
            // Dark plates have a fixed radius of 3 and carry no caption.
            DrawPlate(p, QRectF(f * W, 0, W, H), 3, look);
            if (k == QLatin1String("menubutton")) {
                // a small pointer in front of the caption, lit while selected
                const QColor c = f == 1 ? Hex("#62EBF1") : f == 3 ? Hex("#B6BFD0") : Hex("#D8F1FB");
                QPainterPath arrow;
                const qreal cx = f * W + 17, cy = H / 2.0;
                arrow.moveTo(cx - 3, cy - 5);
                arrow.lineTo(cx + 3, cy);
                arrow.lineTo(cx - 3, cy + 5);
                p.strokePath(arrow, QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                if (f == 1)
                    p.fillRect(QRectF(f * W + 3, 5, 2, H - 10), Hex("#62EBF1"));
            }
        }
        return true;
    }
    if (k == QLatin1String("infobar")) {
        // With "well:N" the first N pixels are the position slider's own
        // light well and the rest the play clock's display: the slider's
        // dark channel then visibly ends where the slider ends, instead of
        // seeming to run on under the clock.
        const int well = std::clamp(e.opt(QStringLiteral("well"), QStringLiteral("0")).toInt(), 0, W);
        if (well > 0) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF c = Crisp(QRectF(0, 0, well, H));
            p.setPen(QPen(QColor(255, 255, 255, 170), 1));
            p.drawPath(Round(c.translated(0, 1), 4));
            // The well's gradient runs from a darkened body bottom at the top to the body top
            // below.
            p.fillPath(Round(c, 4), VGrad(c.top(), c.bottom(), kBodyBottom.darker(108), kBodyTop));
            p.setPen(QPen(Hex("#8E95A6"), 1));
            p.drawPath(Round(c, 4));
            p.restore();
        }
        const int gap = well > 0 ? 1 : 0;
        DisplayBar(p, QRectF(well + gap, 0, W - well - gap, H), 4);
        return true;
    }
    if (k == QLatin1String("track") || k == QLatin1String("track_fill")) {
        // "style:dark" picks the dark palette, and track_fill the filled part over the empty one.
        const bool dark = e.opt(QStringLiteral("style")) == QLatin1String("dark");
        const bool fill = k == QLatin1String("track_fill");
        const QRectF c = Crisp(QRectF(0, dark ? 1 : 1, W, H - (dark ? 2 : 2)));
        // A radius of half the bar's height makes both ends full round caps.
        const qreal rad = c.height() / 2;
        if (dark) {
            p.fillPath(Round(c, rad), fill ? VGrad(c.top(), c.bottom(), Hex("#6FA8F5"), Hex("#2F66B8"))
                                           : VGrad(c.top(), c.bottom(), Hex("#0E1421"), Hex("#1A2336")));
            p.setPen(QPen(fill ? Hex("#1E4A8E") : Hex("#0B101A"), 1));
        } else {
            p.fillPath(Round(c, rad), fill ? VGrad(c.top(), c.bottom(), Hex("#7FA2DB"), Hex("#3C5A94"))
                                           : VGrad(c.top(), c.bottom(), Hex("#C2C8D3"), Hex("#DCE0E8")));
            p.setPen(QPen(fill ? Hex("#2E4677") : Hex("#98A0B1"), 1));
        }
        p.drawPath(Round(c, rad));
        return true;
    }
    if (k == QLatin1String("thumb")) {
        const bool active = e.opt(QStringLiteral("state")) == QLatin1String("active");
        // A dark blue ground under the pill makes its anti-aliased edges blend against that colour
        // before everything outside goes to magenta.
        strip.fill(Hex("#33486E"));
        const QRectF c = Crisp(QRectF(0, 0, W, H));
        const QPainterPath shape = Round(c, H / 2.0 - 0.5);
        p.fillPath(shape, active ? VGrad(0, H, Hex("#9FC0F0"), Hex("#4A6AA6"))
                                 : VGrad(0, H, Hex("#FFFFFF"), Hex("#C9CED8")));
        p.setPen(QPen(active ? Hex("#2E4677") : Hex("#5A6FA0"), 1));
        p.drawPath(shape);
        // A one-pixel grip line runs down the middle, 2 pixels clear of top and bottom.
        p.fillRect(QRectF(W / 2.0 - 0.5, 2, 1, H - 4), active ? Hex("#DCE8FA") : Hex("#8E95A6"));
        // The painter must end before MagentaOutside edits pixels.
        p.end();
        MagentaOutside(strip, Round(QRectF(0, 0, W, H), H / 2.0));
        return true;
    }
    if (k == QLatin1String("wedge") || k == QLatin1String("wedge_fill")) {
        // a rising ramp: loud to the right
        const bool fill = k == QLatin1String("wedge_fill");
        QPainterPath ramp;
        // The ramp rises from the bottom left to the top right, with both of those corners
        // softened by short curves.
        ramp.moveTo(1.5, H - 2.5);
        ramp.lineTo(W - 1.5, 1.5);
        ramp.quadTo(W - 0.5, 1.5, W - 0.5, 2.5);
        ramp.lineTo(W - 0.5, H - 1.5);
        ramp.lineTo(2.0, H - 1.5);
        ramp.quadTo(0.5, H - 1.5, 1.5, H - 2.5);
        ramp.closeSubpath();
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        // A white copy one pixel lower, drawn first, shows as a light rim under the ramp.
        p.drawPath(ramp.translated(0, 1));
        p.fillPath(ramp, fill ? VGrad(0, H, Hex("#7FA2DB"), Hex("#3C5A94")) : VGrad(0, H, Hex("#D9DDE5"), Hex("#EEF0F4")));
        p.setPen(QPen(fill ? Hex("#2E4677") : Hex("#8E95A6"), 1));
        p.drawPath(ramp);
        return true;
    }
    if (k == QLatin1String("digits")) {
        const QString set = e.opt(QStringLiteral("set"));
        // A fresh painter per frame lets the pixel-font sets end theirs and write pixels directly
        // before moving on.
        p.end();
        for (int f = 0; f < e.frames; ++f) {
            QPainter q(&strip);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            const QRectF cell(f * W, 0, W, H);
            if (set == QLatin1String("pc_time")) {
                // pc_time frames: 0-9 are digits, 10 AM, 11 PM, 12 the colon; later frames stay
                // blank.
                if (f <= 9) {
                    CentredText(q, cell, QString::number(f), kInk, SkinFont(22, true));
                } else if (f == 10 || f == 11) {
                    const QString am = f == 10 ? QStringLiteral("AM") : QStringLiteral("PM");
                    QFont font = SkinFont(9, true);
                    q.setFont(font);
                    q.setPen(kInk);
                    const QFontMetricsF fm(font);
                    // The AM or PM label is centred horizontally with its baseline 3 pixels above
                    // the frame's bottom.
                    q.drawText(QPointF(f * W + std::round((W - fm.horizontalAdvance(am)) / 2), H - 3), am);
                } else if (f == 12) {
                    q.fillPath(Round(QRectF(f * W + 7, 5, 3.2, 3.2), 0.8), kInk);
                    q.fillPath(Round(QRectF(f * W + 7, 12.5, 3.2, 3.2), 0.8), kInk);
                }
            } else if (set == QLatin1String("pc_date")) {
                // pc_date frames 0-9 are digits and every later frame a short dash.
                if (f <= 9)
                    CentredText(q, cell, QString::number(f), kInk, SkinFont(11, true));
                else
                    q.fillRect(QRectF(f * W + 2, 5, 4, 1.6), kInk);
            } else if (set == QLatin1String("play_time") || set == QLatin1String("play_date")) {
                q.end();
                // Pixel digits start one column and one row into the cell; frame 10 is a two-dot
                // colon for play_time and a three-pixel dash for play_date.
                if (f <= 9)
                    PixelText(strip, f * W + 1, 1, QString::number(f), kDisplayInk);
                else if (f == 10 && set == QLatin1String("play_time")) {
                    strip.setPixel(f * W + 3, 3, kDisplayInk.rgb());
                    strip.setPixel(f * W + 3, 6, kDisplayInk.rgb());
                } else if (f == 10) {
                    for (int x = 2; x <= 4; ++x)
                        strip.setPixel(f * W + x, 4, kDisplayInk.rgb());
                }
                continue;
            } else if (set == QLatin1String("play_hour")) {
                q.end();
                // Frame 0 reads AM, 1 PM and any later frame 24H, centred with PixelWidth; e.g.
                // width 19 and "24H" (17) start at column 1.
                const QString t = f == 0 ? QStringLiteral("AM") : f == 1 ? QStringLiteral("PM") : QStringLiteral("24H");
                PixelText(strip, f * W + (W - PixelWidth(t)) / 2, 1, t, kDisplayInk);
                continue;
            } else {
                // An unknown set fails on the first frame.
                m_error = QStringLiteral("bitmap %1: unknown digit set %2").arg(e.id).arg(set);
                return false;
            }
        }
        return true;
    }
    if (k == QLatin1String("msgbox") || k == QLatin1String("pwdbox") || k == QLatin1String("progressbox")) {
        // WindowBody repaints and keys the whole strip, so the shared painter ends first and a new
        // one draws the dialog's details.
        p.end();
        WindowBody(strip, 6);
        QPainter q(&strip);
        q.setRenderHint(QPainter::Antialiasing);
        if (k == QLatin1String("msgbox")) {
            // the text panel behind the three white lines
            const QRectF c = Crisp(QRectF(10, 13, W - 20, 83));
            q.setPen(QPen(QColor(255, 255, 255, 170), 1));
            q.drawPath(Round(c.translated(0, 1), 4));
            q.fillPath(Round(c, 4), VGrad(c.top(), c.bottom(), Hex("#4D6DA8"), Hex("#2F4778")));
            q.setPen(QPen(Hex("#22355C"), 1));
            q.drawPath(Round(c, 4));
            q.setPen(QPen(QColor(255, 255, 255, 60), 1));
            // A faint white line one pixel under the top edge, 4 pixels in from each side,
            // highlights the blue panel.
            q.drawLine(QPointF(c.left() + 4, c.top() + 1), QPointF(c.right() - 4, c.top() + 1));
        } else if (k == QLatin1String("pwdbox")) {
            Well(q, QRectF(129, 20, 212, 19), 2, Qt::white);
        } else {
            Well(q, QRectF(19, 10, 282, 20), 4, Hex("#B9BFCB"));
        }
        return true;
    }
    if (k == QLatin1String("fwbox")) {
        p.end();
        WindowBody(strip, 6);
        QPainter q(&strip);
        q.setRenderHint(QPainter::Antialiasing);
        // the well behind the module rows, and a rule above the buttons
        Well(q, QRectF(10, 10, W - 20, 80), 4, Hex("#B9BFCB"));
        // Three module stripes 23 pixels apart inside the well, with tops at y 16, 39 and 62.
        for (int r = 0; r < 3; ++r)
            Stripe(q, QRectF(14, 16 + 23 * r, W - 28, 20));
        // A dark line over a light one makes an engraved rule; the other dialogs repeat this
        // pattern above their buttons.
        q.fillRect(QRectF(12, 183, W - 24, 1), Hex("#A7AEBD"));
        q.fillRect(QRectF(12, 184, W - 24, 1), Hex("#E8EBF0"));
        return true;
    }
    if (k == QLatin1String("connectbox")) {
        // the connect dialog: a white well behind each of the five edits
        p.end();
        WindowBody(strip, 6);
        QPainter q(&strip);
        q.setRenderHint(QPainter::Antialiasing);
        Well(q, QRectF(129, 21, 154, 19), 2, Qt::white);
        // The first edit is 154 wide at y 21, the one at y 44 is 109 wide, and the three below it
        // 212 wide.
        for (int y : {44, 67, 91, 114})
            Well(q, QRectF(129, y, y == 44 ? 109 : 212, 19), 2, Qt::white);
        q.fillRect(QRectF(12, 140, W - 24, 1), Hex("#A7AEBD"));
        q.fillRect(QRectF(12, 141, W - 24, 1), Hex("#E8EBF0"));
        return true;
    }
    if (k == QLatin1String("bookbox")) {
        // the address book: the list's well and the description edit's
        p.end();
        WindowBody(strip, 6);
        QPainter q(&strip);
        q.setRenderHint(QPainter::Antialiasing);
        Well(q, QRectF(9, 11, 416, 372), 3, Qt::white);
        Well(q, QRectF(218, 392, 198, 24), 2, Qt::white);
        q.fillRect(QRectF(12, 419, W - 24, 1), Hex("#A7AEBD"));
        q.fillRect(QRectF(12, 420, W - 24, 1), Hex("#E8EBF0"));
        return true;
    }
    if (k == QLatin1String("crop")) {
        // Nothing is drawn: the bitmap is just its background crop, so it fails when "over" is
        // "-".
        return !back.isNull();
    }
    if (k == QLatin1String("tag")) {
        const QRectF c = Crisp(QRectF(0, 0, W, H));
        p.fillPath(Round(c, 3), VGrad(0, H, Hex("#5B7DB8"), Hex("#3C5A94")));
        p.setPen(QPen(Hex("#2E4677"), 1));
        p.drawPath(Round(c, 3));
        return true;
    }
    if (k == QLatin1String("pbar") || k == QLatin1String("pbar_fill")) {
        const bool dark = e.opt(QStringLiteral("style")) == QLatin1String("dark");
        const bool fill = k == QLatin1String("pbar_fill");
        // one rounded bar across the three parts: rounded caps, straight middle
        const QRectF c = Crisp(QRectF(0, 0, strip.width(), H));
        // The radius is the smaller of W - 1 and H / 2 - 1; e.g. width 6 and height 14 give 5.
        const qreal rad = std::min<qreal>(W - 1, H / 2.0 - 1);
        QBrush brush;
        QColor border;
        if (dark && fill) {
            brush = VGrad(0, H, Hex("#7FA6E6"), Hex("#2F5BA6"));
            border = Hex("#1E3C72");
        } else if (dark) {
            brush = VGrad(0, H, Hex("#1A2336"), Hex("#2A3650"));
            border = Hex("#0E1421");
        } else if (fill) {
            brush = VGrad(0, H, Hex("#B8CFF2"), Hex("#82A5DE"));
            border = Hex("#5A6FA0");
        } else {
            brush = VGrad(0, H, Hex("#D0D5DE"), Hex("#F1F3F6"));
            border = Hex("#98A0B1");
        }
        p.fillPath(Round(c, rad), brush);
        p.setPen(QPen(border, 1));
        p.drawPath(Round(c, rad));
        if (fill) {
            // Filled bars get a faint white highlight under the top edge, between the rounded
            // ends.
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.drawLine(QPointF(c.left() + rad, c.top() + 1), QPointF(c.right() - rad, c.top() + 1));
        }
        return true;
    }
    if (k == QLatin1String("setupframe")) {
        p.end();
        WindowBody(strip, 7);
        QPainter q(&strip);
        q.setRenderHint(QPainter::Antialiasing);
        // the header band behind the tab, with the frame's own outline
        q.save();
        // Clipping to the body's inner rounded shape keeps the header band inside the window's
        // corners.
        q.setClipPath(Round(Crisp(QRectF(1, 1, W - 2, H - 2)), 6));
        // The header is 65 pixels tall from y 1, closed by a dark line at y 66 and a light one at
        // y 67.
        q.fillRect(QRectF(1, 1, W - 2, 65), VGrad(1, 66, Hex("#E6E9EE"), Hex("#BCC2CE")));
        q.fillRect(QRectF(1, 66, W - 2, 1), Hex("#8E95A6"));
        q.fillRect(QRectF(1, 67, W - 2, 1), Hex("#E8EBF0"));
        q.restore();
        // wells for the side menu and the page
        Well(q, QRectF(12, 72, 178, 434), 4, Hex("#B9BFCB"));
        Well(q, QRectF(195, 81, 407, 421), 4, Hex("#B9BFCB"));
        q.fillRect(QRectF(12, 509, W - 24, 1), Hex("#A7AEBD"));
        q.fillRect(QRectF(12, 510, W - 24, 1), Hex("#E8EBF0"));
        return true;
    }
    if (k == QLatin1String("menupanel")) {
        p.fillRect(strip.rect(), VGrad(0, H, Hex("#C3C8D3"), Hex("#B3B9C6")));
        return true;
    }
    if (k == QLatin1String("page")) {
        p.fillRect(strip.rect(), kPage);
        p.setPen(QPen(Hex("#A9B0BE"), 1));
        p.drawRect(Crisp(QRectF(0, 0, W, H)));
        // The rows option defaults to 0; each stripe is 400 wide and 19 high, 23 pixels apart from
        // y 5.
        const int rows = e.opt(QStringLiteral("rows"), QStringLiteral("0")).toInt();
        for (int r = 0; r < rows; ++r)
            Stripe(p, QRectF(2, 5 + 23 * r, 400, 19));
        if (e.opt(QStringLiteral("fields")) == QLatin1String("1")) {
            for (int r = 0; r < rows; ++r) {
                // With "fields:1" each row gets a white field 280 wide from x 86.
                const QRectF c = Crisp(QRectF(86, 5 + 23 * r, 280, 19));
                p.fillRect(c, Qt::white);
                p.setPen(QPen(Hex("#98A0B1"), 1));
                p.drawRect(c);
            }
        }
        if (e.opt(QStringLiteral("footer")) == QLatin1String("1")) {
            p.fillRect(QRectF(1, 390, W - 2, 1), Hex("#C3C8D2"));
            // The footer runs from y 391 down to H - 1, leaving the last row for the page outline.
            p.fillRect(QRectF(1, 391, W - 2, H - 392), Hex("#E9ECF1"));
        }
        return true;
    }
    if (k == QLatin1String("worldmap") || k == QLatin1String("maptint")) {
        if (k == QLatin1String("worldmap"))
            DrawWorldMap(p, W, H);
        // A highlighted strip of the map: the map below, tinted, with its edges.
        if (k == QLatin1String("maptint")) {
            // maptint paints over the strip's background, which its "over" value supplies, with
            // translucent blue and dark one-pixel side edges.
            p.fillRect(QRectF(0, 0, W, H), QColor(0x5B, 0x7D, 0xB8, 110));
            p.fillRect(QRectF(0, 0, 1, H), Hex("#2E4677"));
            p.fillRect(QRectF(W - 1, 0, 1, H), Hex("#2E4677"));
        }
        return true;
    }
    if (k == QLatin1String("rowbar")) {
        // seg:l, m, r: a left end, a body and a right end, drawn as parts of
        // one longer stripe so that pieces put side by side join seamlessly.
        const QString seg = e.opt(QStringLiteral("seg"));
        QRectF r(0, 0, W, H);
        // "l" extends the stripe 10 pixels past the right edge, "r" 10 pixels before the left, "m"
        // both; clipping hides the extensions so only the intended rounded ends show. Any other
        // value draws one whole stripe.
        if (seg == QLatin1String("l"))
            r.setRight(W + 10);
        else if (seg == QLatin1String("r"))
            r.setLeft(-10);
        else if (seg == QLatin1String("m"))
            r.adjust(-10, 0, 10, 0);
        p.save();
        p.setClipRect(QRectF(0, 0, W, H));
        Stripe(p, r);
        p.restore();
        return true;
    }
    if (k == QLatin1String("valuelabel")) {
        p.fillRect(strip.rect(), VGrad(0, H, Hex("#FFFFFF"), Hex("#EDF0F5")));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Hex("#A9B1C1"));
        // With antialiasing off, a 1-pixel border lies exactly on the outermost pixels.
        p.drawRect(0, 0, W - 1, H - 1);
        return true;
    }
    if (k == QLatin1String("check") || k == QLatin1String("radio")) {
        // "state:checked" picks the filled look; any other value draws an empty control.
        const bool checked = e.opt(QStringLiteral("state")) == QLatin1String("checked");
        const QRectF c = Crisp(QRectF(0, 0, W, H));
        QPainterPath shape;
        if (k == QLatin1String("radio"))
            shape.addEllipse(c);
        else
            shape = Round(c, 3);
        if (checked)
            p.fillPath(shape, VGrad(0, H, Hex("#6C8DC8"), Hex("#3C5A94")));
        else
            p.fillPath(shape, VGrad(0, H, Hex("#FFFFFF"), Hex("#E3E7EE")));
        p.setPen(QPen(checked ? Hex("#2E4677") : Hex("#7E869A"), 1));
        p.drawPath(shape);
        if (checked && k == QLatin1String("check")) {
            QPainterPath tick;
            // Tick coordinates are absolute pixels, not scaled to W and H.
            tick.moveTo(3.6, 7.6);
            tick.lineTo(6.3, 10.4);
            tick.lineTo(11.4, 4.4);
            p.strokePath(tick, QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else if (checked) {
            // The radio dot is a white disc of radius 3.2 at the frame's centre.
            p.fillPath(Circle(W / 2.0, H / 2.0, 3.2), Qt::white);
        }
        return true;
    }
    if (k == QLatin1String("check_mask") || k == QLatin1String("radio_mask")) {
        // black inside the control, white outside; a pixel counts as inside
        // when the shape covers most of it
        strip.fill(Qt::white);
        QPainterPath shape;
        if (k == QLatin1String("radio_mask"))
            shape.addEllipse(QRectF(0, 0, W, H));
        else
            shape = Round(QRectF(0, 0, W, H), 3.2);
        // Coverage counts as inside from 100 of 255, about 39%.
        QImage cover(strip.size(), QImage::Format_Grayscale8);
        cover.fill(0);
        QPainter c(&cover);
        c.setRenderHint(QPainter::Antialiasing);
        c.fillPath(shape, Qt::white);
        c.end();
        // Both painters end before pixels are written directly.
        p.end();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (cover.pixelColor(x, y).red() >= 100)
                    strip.setPixel(x, y, qRgb(0, 0, 0));
        return true;
    }
    if (k == QLatin1String("pickframe")) {
        // the nine pieces cut from one rounded 18 x 18 frame
        QImage whole(18, 18, QImage::Format_RGB32);
        // Filling with the border colour first makes partly covered corner pixels blend against it
        // before MagentaOutside keys the rest.
        whole.fill(Hex("#5A6FA0"));
        {
            QPainter q(&whole);
            q.setRenderHint(QPainter::Antialiasing);
            const QRectF c = Crisp(QRectF(0, 0, 18, 18));
            q.fillPath(Round(c, 4), Hex("#F4F5F8"));
            q.setPen(QPen(Hex("#5A6FA0"), 1));
            q.drawPath(Round(c, 4));
            q.setPen(QPen(Hex("#DDE2EA"), 1));
            q.drawPath(Round(c.adjusted(1, 1, -1, -1), 3));
            q.end();
            MagentaOutside(whole, Round(QRectF(0, 0, 18, 18), 4.5));
        }
        const QString part = e.opt(QStringLiteral("part"));
        // A part ending in l or r takes the left or right 5 columns, one starting with t or b the
        // top or bottom 5 rows, anything else the 8-pixel middle; e.g. "tr" gives columns 13-17
        // and rows 0-4.
        const int x = part.endsWith('l') ? 0 : part.endsWith('r') ? 13 : 5;
        const int y = part.startsWith('t') ? 0 : part.startsWith('b') ? 13 : 5;
        // edges and the centre are stretched: take a uniform slice and tile it
        const QImage piece = whole.copy(x, y, x == 5 ? 8 : 5, y == 5 ? 8 : 5);
        // The piece is stretched to fill W x H.
        p.drawImage(QRect(0, 0, W, H), piece);
        return true;
    }
    if (k == QLatin1String("pickrow")) {
        const QString part = e.opt(QStringLiteral("part"));
        p.fillRect(strip.rect(), Hex("#F4F5F8"));
        // The "l" and "r" parts stop the bottom separator 2 and 3 pixels short of their outer
        // ends.
        const int x0 = part == QLatin1String("l") ? 2 : 0;
        const int x1 = part == QLatin1String("r") ? W - 3 : W;
        p.fillRect(QRect(x0, H - 1, x1 - x0, 1), Hex("#DDE1E8"));
        return true;
    }
    if (k == QLatin1String("grid")) {
        // Cell grids: the motion area (cells drawn as tiles; the control
        // frames them itself) and the week schedule (the bitmaps carry the
        // grid lines, one look per cell value).
        const QStringList cell = e.opt(QStringLiteral("cell"), QStringLiteral("50x15")).split('x');
        // "cell" is "widthxheight", defaulting to 50x15; a missing or non-numeric side becomes 0
        // and is then raised to 1.
        const int cw = std::max(1, cell.value(0).toInt());
        const int ch = std::max(1, cell.value(1).toInt());
        const QString look = e.opt(QStringLiteral("look"));
        p.setRenderHint(QPainter::Antialiasing, false);
        if (look == QLatin1String("motion_empty")) {
            // the picture's place while no picture is shown: a dim slate
            // surface with a faint camera in the middle
            p.fillRect(strip.rect(), VGrad(0, H, Hex("#8E939E"), Hex("#767B87")));
            p.setRenderHint(QPainter::Antialiasing);
            const QPointF c(W / 2.0, H / 2.0);
            const QColor ink = Hex("#9DA3AE");
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(c.x() - 34, c.y() - 20, 52, 40), 6, 6);
            QPolygonF lens;
            lens << QPointF(c.x() + 20, c.y() - 6) << QPointF(c.x() + 38, c.y() - 18) << QPointF(c.x() + 38, c.y() + 18)
                 << QPointF(c.x() + 20, c.y() + 6);
            p.drawPolygon(lens);
            p.setBrush(Hex("#858A95"));
            p.drawEllipse(c + QPointF(-8, 0), 11, 11);
            return true;
        }
        struct Tile {
            QColor top, bottom, line, light;
        };
        Tile t;
        // Motion tiles are unframed; every other look draws grid lines.
        bool framed = true; // schedule tiles draw their own grid lines
        if (look == QLatin1String("motion_on")) {
            t = {Hex("#F6E27E"), Hex("#DDBB45"), QColor(), Hex("#FFF4B8")};
            framed = false;
        } else if (look == QLatin1String("plain_off")) {
            t = {Hex("#F7F8FA"), Hex("#E9ECF1"), Hex("#A9B0BE"), QColor()};
        } else if (look == QLatin1String("plain_on")) {
            t = {Hex("#5B7DB8"), Hex("#3C5A94"), Hex("#A9B0BE"), Hex("#809CD0")};
        } else if (look.startsWith(QLatin1String("profile"))) {
            // profile 0 (the fixed one) is quiet; 1-8 each have their hue
            static const char* const hues[9][2] = {
                {"#EEF1F6", "#DDE2EB"}, {"#A9C6F0", "#7FA3DB"}, {"#9ED8BC", "#6DBB95"},
                {"#F5D48A", "#E3B556"}, {"#F2AE98", "#DE8A70"}, {"#C9B5EE", "#A68BDB"},
                {"#94D6E3", "#5FB6C9"}, {"#D8E08E", "#B8C45C"}, {"#E6BCD2", "#CF93B3"}};
            // The digits after "profile" choose a hue, clamped to 0-8, so text that is not a
            // number gives hue 0.
            const int v = std::clamp(look.mid(7).toInt(), 0, 8);
            t = {Hex(hues[v][0]), Hex(hues[v][1]), Hex("#A9B0BE"), QColor(255, 255, 255, 110)};
        } else {
            return false;
        }
        // Tiles are laid from the top left, with the last column and row cut short; e.g. width 120
        // in 50-pixel cells gives tiles 50, 50 and 20 wide.
        for (int y = 0; y < H; y += ch)
            for (int x = 0; x < W; x += cw) {
                const QRect tile(x, y, std::min(cw, W - x), std::min(ch, H - y));
                p.fillRect(tile, VGrad(tile.top(), tile.bottom() + 1, t.top, t.bottom));
                if (t.light.isValid())
                    p.fillRect(QRect(tile.left(), tile.top() + (framed ? 1 : 0), tile.width(), 1), t.light);
                if (framed) {
                    // Each tile draws its own right and bottom line, and the lines below add the
                    // outer top and left, so every cell is boxed once.
                    p.fillRect(QRect(tile.right(), tile.top(), 1, tile.height()), t.line);
                    p.fillRect(QRect(tile.left(), tile.bottom(), tile.width(), 1), t.line);
                }
            }
        if (framed) {
            p.fillRect(QRect(0, 0, W, 1), t.line);
            p.fillRect(QRect(0, 0, 1, H), t.line);
        }
        return true;
    }
    if (k == QLatin1String("chart") || k == QLatin1String("segbar") || k == QLatin1String("legend")
        || k == QLatin1String("legendname")) {
        // The day timeline: the empty chart (16 row lanes, an hour grid with
        // a stronger line every six hours), the bars of the six recording
        // kinds and their legend.
        static const char* const kinds[6][2] = {{"#7FC48E", "#4E9A62"}, {"#EE7B6B", "#C8483A"},
                                                {"#F4C956", "#D49B22"}, {"#7FA6E0", "#4C74B8"},
                                                {"#B493DE", "#8663BD"}, {"#6FC9C6", "#3B9C99"}};
        // The kind option is clamped to 0-5; text that is not a number gives 0.
        const int kind = std::clamp(e.opt(QStringLiteral("kind")).toInt(), 0, 5);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (k == QLatin1String("chart")) {
            p.fillRect(strip.rect(), Hex("#FBFCFD"));
            // 16 lanes, 18 pixels apart from y 4, each 12 high with a darker 8-pixel core.
            for (int r = 0; r < 16; ++r) {
                p.fillRect(QRect(0, 4 + 18 * r, W, 12), r % 2 ? Hex("#F1F3F7") : Hex("#ECEFF4"));
                p.fillRect(QRect(0, 6 + 18 * r, W, 8), Hex("#E2E6EE"));
            }
            for (int h = 0; h <= 24; ++h) {
                // Hour lines every 12 pixels, with the 24th clamped to the last column; every
                // sixth is darker, at x 0, 72, 144, 216 and 288.
                const int x = std::min(W - 1, h * 12);
                p.fillRect(QRect(x, 0, 1, H), h % 6 ? Hex("#DCE0E8") : Hex("#B4BBC9"));
            }
            p.setPen(Hex("#8E95A6"));
            p.drawRect(0, 0, W - 1, H - 1);
            return true;
        }
        const QColor top = Hex(kinds[kind][0]), bottom = Hex(kinds[kind][1]);
        if (k == QLatin1String("segbar")) {
            p.fillRect(strip.rect(), VGrad(0, H, top, bottom));
            // A lighter line on the top row gives each bar a highlight.
            p.fillRect(QRect(0, 0, W, 1), top.lighter(120));
            return true;
        }
        if (k == QLatin1String("legend")) {
            p.fillRect(strip.rect(), kPage);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath bar = Round(QRectF(0.5, 0.5, W - 1, H - 1), 2);
            p.fillPath(bar, VGrad(0, H, top, bottom));
            p.setPen(QPen(bottom.darker(130), 1));
            p.drawPath(bar);
            return true;
        }
        // The legend's names exist only as these labels.
        p.fillRect(strip.rect(), kPage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kInk);
        p.setFont(SkinFont(10, false));
        // The label is the "text" option centred in 10-pixel type on the page colour.
        p.drawText(QRectF(0, 0, W, H), Qt::AlignCenter, e.opt(QStringLiteral("text")));
        return true;
    }
    // An unknown kind returns false, and Render reports it as an unknown kind or glyph.
    return false;
}
