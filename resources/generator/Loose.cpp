#include "Loose.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "Skin.h"

namespace {

// The tile pictures are 360 x 240, a channel's picture size before its first
// frame. The YUV path shows them without a 12-pixel margin at the left, top
// and right and an 8-pixel one at the bottom, the image path whole; so the
// margin is a frame that may be cut away and everything that matters lies
// inside it.
constexpr int kTileW = 360;
constexpr int kTileH = 240;
const QRect kInner(12, 12, kTileW - 24, kTileH - 20);

// A camera seen from the side, centred at c, about 2s wide.
QPainterPath Camera(QPointF c, qreal s)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(c.x() - s, c.y() - s * 0.55, s * 1.3, s * 1.1), s * 0.16, s * 0.16);
    QPolygonF lens;
    lens << QPointF(c.x() + s * 0.38, c.y() - s * 0.18) << QPointF(c.x() + s, c.y() - s * 0.55)
         << QPointF(c.x() + s, c.y() + s * 0.55) << QPointF(c.x() + s * 0.38, c.y() + s * 0.18);
    path.addPolygon(lens);
    path.closeSubpath();
    return path.simplified();
}

void TileFrame(QPainter& p, const QColor& outer, const QColor& inner, const QColor& edge)
{
    p.fillRect(QRect(0, 0, kTileW, kTileH), outer);
    QLinearGradient g(0, 0, 0, kTileH);
    g.setColorAt(0, outer.lighter(112));
    g.setColorAt(1, outer.darker(112));
    p.fillRect(QRect(0, 0, kTileW, kTileH), g);
    p.fillRect(kInner, inner);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(kInner.adjusted(-1, -1, 0, 0));
}

QImage ComMark()
{
    QImage img(kTileW, kTileH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    TileFrame(p, QColor(0x8A, 0x8D, 0x94), QColor(0x96, 0x96, 0x96), QColor(0x7C, 0x80, 0x88));
    QLinearGradient g(0, kInner.top(), 0, kInner.bottom());
    g.setColorAt(0, QColor(0x9C, 0x9D, 0xA0));
    g.setColorAt(1, QColor(0x90, 0x91, 0x94));
    p.fillRect(kInner, g);
    // a quiet camera: the tile waits for a channel
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xA9, 0xAB, 0xB0));
    p.drawPath(Camera(kInner.center() + QPointF(0, 0), 34));
    return img;
}

QImage VdoLoss()
{
    QImage img(kTileW, kTileH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // dark, so the green "CHn  Video Loss" text at the top left reads well
    TileFrame(p, QColor(0x24, 0x2A, 0x36), QColor(0x1A, 0x1F, 0x29), QColor(0x38, 0x40, 0x50));
    QLinearGradient g(0, kInner.top(), 0, kInner.bottom());
    g.setColorAt(0, QColor(0x22, 0x28, 0x34));
    g.setColorAt(1, QColor(0x15, 0x19, 0x21));
    p.fillRect(kInner, g);
    const QPointF c = QPointF(kInner.center()) + QPointF(0, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5C, 0x66, 0x78));
    p.drawPath(Camera(c, 38));
    // the slash: cut out of the camera, then drawn
    QPainterPath slash;
    slash.moveTo(c + QPointF(-46, -40));
    slash.lineTo(c + QPointF(46, 40));
    p.setPen(QPen(QColor(0x1C, 0x21, 0x2B), 11, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(slash);
    p.setPen(QPen(QColor(0xD9, 0x5B, 0x4F), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(slash);
    return img;
}

QImage Logo(SkinPainter& skin)
{
    // Shown unstretched at (691, 15) in the top band, 237 x 52.
    QImage img(237, 52, QImage::Format_RGB32);
    const QImage band = skin.MainCanvas(false);
    if (band.isNull())
        img.fill(QColor(0xD9, 0xDC, 0xE3));
    else
        img = band.copy(691, 15, 237, 52).convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // a small lens emblem and the product's name
    const QPointF c(24, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3C, 0x5A, 0x94));
    p.drawEllipse(c, 15, 15);
    p.setBrush(QColor(0xF4, 0xF5, 0xF8));
    p.drawEllipse(c, 9, 9);
    p.setBrush(QColor(0x3C, 0x3C, 0x78));
    p.drawEllipse(c, 5.5, 5.5);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawEllipse(c + QPointF(-2, -2), 1.6, 1.6);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(26);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(f);
    p.setPen(QColor(0x3C, 0x3C, 0x78));
    p.drawText(QRect(48, 0, 189, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RZ7300M"));
    return img;
}

} // namespace

const char* const* LooseBitmapNames()
{
    static const char* const names[] = {"LogoR7M.bmp", "ComMark.bmp", "VdoLoss.bmp", nullptr};
    return names;
}

QImage DrawLooseBitmap(const QString& name, SkinPainter& skin)
{
    if (name == QLatin1String("LogoR7M.bmp"))
        return Logo(skin);
    if (name == QLatin1String("ComMark.bmp"))
        return ComMark();
    if (name == QLatin1String("VdoLoss.bmp"))
        return VdoLoss();
    return {};
}
