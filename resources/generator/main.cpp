// The skin generator: draws every bitmap of the skin manifest as
// <out>/bmp/<number>.png, writes the texts table as <out>/texts.tsv and
// lists both in <out>/RzuRes.qrc for Qt's resource compiler.
//
//   rz_skingen <manifest> <texts> <out-dir> [--sheet <png>] [--preview <png>]
//              [--loose <dir>]
//
// --sheet draws every bitmap on one contact sheet; --preview draws the main
// window, the local setup frame and the stock dialogs as the client composes
// them, for checking the skin by eye; --loose writes the pictures that ship
// as files beside the program ("LogoR7M.bmp", "ComMark.bmp", "VdoLoss.bmp").
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include "Loose.h"
#include "Manifest.h"
#include "Skin.h"

namespace {

// Prints the message with the program's name to stderr and returns 1, so `return Fail(...)` ends
// main with that exit status.
int Fail(const QString& message)
{
    std::fprintf(stderr, "rz_skingen: %s\n", qPrintable(message));
    return 1;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // Succeeds only when the file opens and every byte is written; Truncate makes shorter content
    // leave no old tail behind.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The point (x, y) is the text baseline, so labels are placed by their bottom edge.
void Label(QPainter& p, int x, int y, const QString& text)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(x, y, text);
}

// Every strip, twice its size when small, with its number.
QImage ContactSheet(const std::vector<SkinEntry>& entries, SkinPainter& skin)
{
    // Strips are placed in a first pass so the sheet's height is known before it is allocated.
    const int sheetWidth = 1900;
    struct Placed { const SkinEntry* e; QImage img; int x, y, scale; };
    std::vector<Placed> placed;
    int x = 10, y = 10, rowH = 0;
    for (const SkinEntry& e : entries) {
        QImage img = skin.Render(e.id);
        // Strips up to 300 × 60 are drawn at double size. For example, a 100 × 20 strip takes 200
        // × 40, plus 16 rows for its number.
        int scale = (img.width() <= 300 && img.height() <= 60) ? 2 : 1;
        if (img.width() > 1000)
            scale = 1;
        // The extra 16 rows hold the number: its baseline is at y + 11 and the image starts at y +
        // 14.
        const int w = img.width() * scale, h = img.height() * scale + 16;
        // When a strip would pass the 10-pixel right margin, it starts a new row 10 pixels below
        // the tallest strip of the current row.
        if (x + w > sheetWidth - 10) {
            x = 10;
            y += rowH + 10;
            rowH = 0;
        }
        placed.push_back({&e, img, x, y, scale});
        // Each strip takes at least a 40-pixel column plus a 14-pixel gap, so a narrow strip still
        // has room for its number.
        x += std::max(w, 40) + 14;
        rowH = std::max(rowH, h);
    }
    // The height comes from the last row; with no entries the sheet is 1900 × 20.
    QImage sheet(sheetWidth, y + rowH + 10, QImage::Format_RGB32);
    sheet.fill(QColor(0xFA, 0xFA, 0xFA));
    QPainter p(&sheet);
    for (const Placed& pl : placed) {
        // A strip that failed to render has zero size, so only its number appears.
        Label(p, pl.x, pl.y + 11, QString::number(pl.e->id));
        p.drawImage(QRect(pl.x, pl.y + 14, pl.img.width() * pl.scale, pl.img.height() * pl.scale), pl.img);
    }
    return sheet;
}

// Draws frame `frame` of a horizontal strip of frames `w` wide; w = 0 takes the whole image as one
// frame. Example: a 105-wide strip with w = 35 and frame 2 draws source columns 70–104. A strip
// that fails to render is skipped without a mark.
void Frame(QPainter& p, SkinPainter& skin, unsigned id, int x, int y, int frame = 0, int w = 0)
{
    const QImage img = skin.Render(id);
    if (img.isNull())
        return;
    if (w == 0)
        w = img.width();
    p.drawImage(QPoint(x, y), img, QRect(w * frame, 0, w, img.height()));
}

// Scales the whole strip into `r`, for pieces that stretch with their control.
void Stretch(QPainter& p, SkinPainter& skin, unsigned id, const QRect& r)
{
    const QImage img = skin.Render(id);
    if (!img.isNull())
        p.drawImage(r, img);
}

// Bold 12-pixel text, centred in `r` unless other flags are given.
void Text(QPainter& p, const QRect& r, const QString& s, QColor c, int flags = Qt::AlignCenter)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, flags, s);
}

// Swaps magenta for a desktop colour, as the colour key would show it.
QImage Keyed(QImage img)
{
    // Compares only the RGB bits and puts in the preview's own background colour. The image is
    // taken by value, so the caller's copy keeps its magenta.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                img.setPixel(x, y, qRgb(0x4A, 0x55, 0x66));
    return img;
}

QImage Preview(SkinPainter& skin)
{
    // The 928-wide main window plus room on the right, from x 940, for the setup frame and the
    // dialogs.
    QImage out(928 + 640, 760, QImage::Format_RGB32);
    out.fill(QColor(0x4A, 0x55, 0x66));
    QPainter p(&out);
    // the main window with the feature row, a few buttons in other states
    p.drawImage(0, 0, skin.MainCanvas(false).copy(0, 0, 928, 712));
    // Left column: 16 buttons 37 pixels apart in 35-pixel frames; the first shows frame 1 and the
    // sixth frame 2, to show other button states.
    for (int i = 0; i < 16; ++i)
        Frame(p, skin, 1520 + i, 12, 66 + 37 * i, i == 0 ? 1 : i == 5 ? 2 : 0, 35);
    for (int i = 0; i < 9; ++i)
        Frame(p, skin, 1510 + i, 880, 66 + 37 * i, i == 8 ? 1 : 0, 35);
    // Right column, below the nine buttons drawn above it.
    const unsigned right[] = {1542, 1543, 1544, 1545, 1546, 1547, 1548};
    for (int i = 0; i < 7; ++i)
        Frame(p, skin, right[i], 880, 399 + 37 * i, i == 1 ? 1 : 0, 35);
    // The top band: each entry is a strip id, an x position and the frame shown, with 53-pixel
    // frames.
    const struct { unsigned id; int x; int frame; } top[] = {
        {1624, 26, 0}, {1620, 88, 2}, {1621, 138, 0}, {1622, 200, 0}, {1623, 248, 1}, {1564, 312, 0},
        {1565, 361, 3}, {1597, 423, 0}, {1598, 472, 0}, {1566, 534, 0}, {1569, 597, 0}};
    for (const auto& t : top)
        Frame(p, skin, t.id, t.x, 5, t.frame, 53);
    Frame(p, skin, 1596, 672, 6, 0, 36);
    Frame(p, skin, 1573, 904, 1, 0, 16);
    Frame(p, skin, 2352, 3, 31, 0, 21);
    Frame(p, skin, 2353, 3, 8, 3, 21);
    // Fills the middle between the left button column (ending at x 47) and the right one (at x
    // 880).
    p.fillRect(QRect(54, 67, 820, 594), QColor(0x96, 0x96, 0x96));
    Frame(p, skin, 1584, 251, 668);
    const struct { unsigned id; int x, w; } play[] = {{2610, 235, 75}, {2617, 310, 62}, {2618, 372, 62}, {2613, 434, 62},
                                                       {2612, 496, 62}, {2615, 558, 62}, {2616, 620, 75}};
    for (const auto& b : play)
        Frame(p, skin, b.id, b.x, 689, b.id == 2612 ? 1 : b.id == 2618 ? 2 : 0, b.w);
    // position slider: active part up to the thumb at 40 %
    Frame(p, skin, 1581, 260, 670);
    p.drawImage(QPoint(260, 670), skin.Render(1580), QRect(0, 0, 105, 8));
    {
        QImage thumb = skin.Render(1582);
        // The thumb is copied pixel by pixel, leaving out magenta, so the track shows through. Its
        // left edge sits 7 pixels before the end of the 105-pixel active part.
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width(); ++x)
                if ((thumb.pixel(x, y) & 0xFFFFFF) != 0xFF00FF)
                    out.setPixel(260 + 105 - 7 + x, 670 + y, thumb.pixel(x, y));
    }
    Frame(p, skin, 1570, 741, 673, 0, 28);
    Frame(p, skin, 1576, 773, 680);
    // The volume bar's active part: the first 40 columns of 1575 over the full 1576.
    p.drawImage(QPoint(773, 680), skin.Render(1575), QRect(0, 0, 40, 14));
    Frame(p, skin, 1571, 847, 673, 0, 28);
    Frame(p, skin, 1572, 884, 673, 1, 28);
    // PC clock 10:42:07 PM, 2024-05-17
    const int timeCells[] = {29, 46, 63, 80, 97, 114, 131, 148, 165};
    const int timeFrames[] = {11, 1, 0, 12, 4, 2, 12, 0, 7};
    for (int i = 0; i < 9; ++i)
        Frame(p, skin, 1591, timeCells[i], 669, timeFrames[i], 17);
    // Digits of the date use their own frame number, with frame 10 between year, month and day, at
    // 8 pixels per cell.
    const int dateFrames[] = {2, 0, 2, 4, 10, 0, 5, 10, 1, 7};
    for (int i = 0; i < 10; ++i)
        Frame(p, skin, 1590, 98 + 8 * i, 692, dateFrames[i], 8);
    // play clock PM 9:05:31, 2024-05-17
    Frame(p, skin, 1594, 518, 670, 1, 18);
    // Pairs of x position and frame of the 7-pixel digit strip.
    const int pt[][2] = {{538, 11}, {545, 9}, {551, 10}, {557, 0}, {564, 5}, {570, 10}, {576, 3}, {583, 1}};
    for (const auto& c : pt)
        Frame(p, skin, 1593, c[0], 670, c[1], 7);
    const int pd[][2] = {{600, 2}, {607, 0}, {614, 2}, {621, 4}, {627, 10}, {633, 0}, {640, 5}, {646, 10}, {652, 1}, {659, 7}};
    for (const auto& c : pd)
        Frame(p, skin, 1592, c[0], 670, c[1], 7);

    // the local setup frame, scaled to fit beside it
    QImage setup(618, 546, QImage::Format_RGB32);
    {
        QPainter q(&setup);
        // The frame background goes first; every later piece paints over it.
        q.drawImage(0, 0, skin.Render(1650));
        // Frame 1 of the 71-wide strip 2150 at the top left.
        Frame(q, skin, 2150, 22, 1, 1, 71);
        Frame(q, skin, 1651, 580, 12, 0, 26);
        // OK in frame 0 and Cancel in frame 2 of the same 97-wide button strip, with captions
        // drawn over them.
        Frame(q, skin, 2260, 400, 516, 0, 97);
        Frame(q, skin, 2260, 501, 516, 2, 97);
        Text(q, QRect(400, 516, 97, 22), QStringLiteral("OK"), Qt::white);
        Text(q, QRect(501, 516, 97, 22), QStringLiteral("Cancel"), QColor(0x62, 0xEB, 0xF1));
        Stretch(q, skin, 1652, QRect(14, 74, 174, 430));
        const char* menu[] = {"Global", "Opacity", "Audio Buffer", "Camera Name"};
        for (int i = 0; i < 4; ++i) {
            // Four 40-pixel menu rows; "Opacity" is shown in frame 1 with the highlight colour,
            // matching the opacity page drawn next.
            Frame(q, skin, 2030, 16, 75 + 40 * i, i == 1 ? 1 : i == 2 ? 3 : 0, 170);
            Text(q, QRect(16 + 34, 75 + 40 * i, 136, 35), QString::fromLatin1(menu[i]),
                 i == 1 ? QColor(0x62, 0xEB, 0xF1) : QColor(0xD8, 0xF1, 0xFB), Qt::AlignLeft | Qt::AlignVCenter);
        }
        // the opacity page
        QImage page = skin.Render(1743);
        {
            // The painter lives in its own block so it ends before the page is drawn into the
            // frame.
            QPainter g(&page);
            const char* rows[] = {"Connect / Input Dialogs", "Remote Search", "Remote Setup", "Local Search", "Local Setup",
                                  "Playback Toolbar / PTZ", "Firmware Upgrade", "Reserved", "Message Box"};
            for (int k = 0; k < 9; ++k) {
                // Every third row uses 1692 and the others 1693.
                Frame(g, skin, k % 3 == 0 ? 1692 : 1693, 6, 7 + 23 * k);
                Text(g, QRect(28, 9 + 23 * k, 150, 14), QString::fromLatin1(rows[k]), QColor(0x78, 0x5A, 0x5A),
                     Qt::AlignLeft | Qt::AlignVCenter);
                Frame(g, skin, 1697, 188, 10 + 23 * k);
                // The active part grows 12 pixels per row with the value shown: row 0 is 40 pixels
                // and "140", row 8 is 136 pixels and "236".
                g.drawImage(QPoint(188, 10 + 23 * k), skin.Render(1698), QRect(0, 0, 40 + 12 * k, 9));
                Stretch(g, skin, 1700, QRect(348, 8 + 23 * k, 50, 14));
                Text(g, QRect(348, 8 + 23 * k, 50, 14), QString::number(140 + 12 * k), QColor(0x3C, 0x3C, 0x78));
            }
            Frame(g, skin, 2258, 2, 396, 0, 97);
            Frame(g, skin, 2258, 103, 396, 3, 97);
            Text(g, QRect(2, 396, 97, 22), QStringLiteral("Check All"), Qt::white);
            Text(g, QRect(103, 396, 97, 22), QStringLiteral("Clear All"), QColor(0xB3, 0xB9, 0xBE));
        }
        q.drawImage(197, 83, page);
        // a pick list over the page
        const int w = 180, h = 3 * 21;
        // Three 21-pixel items plus a 5-pixel border above and below. The four corners are drawn
        // at their size; the edges and the middle stretch.
        QImage pick(w, h + 10, QImage::Format_RGB32);
        {
            QPainter g(&pick);
            Frame(g, skin, 1710, 0, 0);
            Stretch(g, skin, 1711, QRect(5, 0, w - 10, 5));
            Frame(g, skin, 1712, w - 5, 0);
            Stretch(g, skin, 1713, QRect(0, 5, 5, h));
            Stretch(g, skin, 1714, QRect(5, 5, w - 10, h));
            Stretch(g, skin, 1715, QRect(w - 5, 5, 5, h));
            Frame(g, skin, 1716, 0, h + 5);
            Stretch(g, skin, 1717, QRect(5, h + 5, w - 10, 5));
            Frame(g, skin, 1718, w - 5, h + 5);
            const char* opts[] = {"YYYY-MM-DD", "MM-DD-YYYY", "DD-MM-YYYY"};
            for (int i = 0; i < 3; ++i) {
                Frame(g, skin, 1654, 5, 5 + 21 * i);
                Stretch(g, skin, 1655, QRect(10, 5 + 21 * i, w - 21, 21));
                Frame(g, skin, 1656, w - 11, 5 + 21 * i);
                // The value field starts a quarter in and is 5/8 wide: for w = 180, x 45 and width
                // 112.
                Stretch(g, skin, 1700, QRect(w / 4, 9 + 21 * i, w * 5 / 8, 14));
                Text(g, QRect(w / 4, 9 + 21 * i, w * 5 / 8, 14), QString::fromLatin1(opts[i]),
                     i == 1 ? QColor(0x00, 0xD2, 0xE6) : QColor(0x3C, 0x3C, 0x78));
            }
        }
        // Keyed so the list's magenta shows the desktop colour, as on screen.
        q.drawImage(420, 300, Keyed(pick));
    }
    p.drawImage(940, 0, Keyed(setup));

    // the stock dialogs
    QImage box = skin.Render(1640);
    {
        QPainter q(&box);
        const char* lines[] = {"Firmware upgrade completed.", "Restart the recorder now?", "Continue?"};
        const unsigned bmp[] = {1641, 1642, 1643};
        for (int i = 0; i < 3; ++i) {
            // The width is measured in a 9-point font and widened by 30 % for the bold 12-pixel
            // text. It is then centred in the 409-pixel box: a tw of 200 starts at x 104.
            const int tw = int(QFontMetrics(QFont(QStringLiteral("Liberation Sans"), 9)).horizontalAdvance(QString::fromLatin1(lines[i])) * 1.3);
            const QRect r((409 - tw) / 2, 22 + 23 * i, tw + 20, 20);
            Stretch(q, skin, bmp[i], r);
            Text(q, r, QString::fromLatin1(lines[i]), Qt::white);
        }
        Frame(q, skin, 2009, 110, 103, 0, 100);
        Frame(q, skin, 2009, 208, 103, 2, 100);
        Text(q, QRect(110, 103, 100, 27), QStringLiteral("OK"), Qt::white);
        Text(q, QRect(208, 103, 100, 27), QStringLiteral("Cancel"), QColor(0x00, 0xFF, 0xFF));
    }
    p.drawImage(940, 560, Keyed(box));
    QImage pwd = skin.Render(2013);
    {
        QPainter q(&pwd);
        q.drawImage(14, 22, skin.Render(2004));
        Text(q, QRect(14, 22, 106, 15), QStringLiteral("Password"), Qt::white);
        Frame(q, skin, 2009, 138, 52, 0, 100);
        Frame(q, skin, 2009, 244, 52, 0, 100);
        Text(q, QRect(138, 52, 100, 27), QStringLiteral("OK"), Qt::white);
        Text(q, QRect(244, 52, 100, 27), QStringLiteral("Cancel"), Qt::white);
    }
    // The password dialog is scaled to 200 × 48 to fit beside the message box.
    p.drawImage(1360, 560, Keyed(pwd).scaled(200, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QImage prog = skin.Render(1634);
    {
        QPainter q(&prog);
        const QImage bg = skin.Render(1635), bar = skin.Render(1636);
        // The progress background is split into three equal pieces: the ends stay fixed and the
        // middle stretches. With bg 30 wide, pw is 10 and the middle is 260. The bar reuses its
        // left piece and a 150-pixel middle as the fill.
        const int pw = bg.width() / 3, h = bg.height(), w = 280;
        q.drawImage(QRect(20, 11, pw, h), bg, QRect(0, 0, pw, h));
        q.drawImage(QRect(20 + pw, 11, w - 2 * pw, h), bg, QRect(pw, 0, pw, h));
        q.drawImage(QRect(20 + w - pw, 11, pw, h), bg, QRect(2 * pw, 0, pw, h));
        q.drawImage(QRect(20, 11, pw, h), bar, QRect(0, 0, pw, h));
        q.drawImage(QRect(20 + pw, 11, 150, h), bar, QRect(pw, 0, pw, h));
        Text(q, QRect(20, 11, w, h), QStringLiteral("57.3 %"), QColor(0xFE, 0xFE, 0x00));
        Frame(q, skin, 1625, 320, 6, 2, 28);
    }
    p.drawImage(940, 710, Keyed(prog));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Renders without a display; a platform the caller already chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return Fail(QStringLiteral("usage: rz_skingen <manifest> <texts> <out-dir> [--sheet <png>] [--preview <png>] [--loose <dir>]"));
    QString sheetPath, previewPath, loosePath;
    // Options come in pairs after the three paths; a last option with no value is not read.
    for (qsizetype i = 4; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sheet"))
            sheetPath = args[i + 1];
        else if (args[i] == QLatin1String("--preview"))
            previewPath = args[i + 1];
        else if (args[i] == QLatin1String("--loose"))
            loosePath = args[i + 1];
        else
            return Fail(QStringLiteral("unknown option %1").arg(args[i]));
    }

    std::vector<SkinEntry> entries;
    QString error;
    if (!ReadManifest(args[1], entries, error))
        return Fail(error);
    QByteArray texts;
    if (!ReadTexts(args[2], texts, error))
        return Fail(error);

    const QDir out(args[3]);
    if (!out.mkpath(QStringLiteral("bmp")))
        return Fail(QStringLiteral("cannot make %1/bmp").arg(out.path()));
    // stale bitmaps of rows that left the manifest must not stay in the bundle
    QDir bmpDir(out.filePath(QStringLiteral("bmp")));
    // Clears every PNG in bmp before the new set is written.
    for (const QString& name : bmpDir.entryList({QStringLiteral("*.png")}, QDir::Files))
        bmpDir.remove(name);

    // One painter serves the bitmaps, the loose files, the sheet and the preview alike.
    SkinPainter skin(entries);
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    qrc += "  <file>texts.tsv</file>\n";
    // Writes one PNG per entry in manifest order and lists each in the qrc. The first failure
    // stops the run, reporting the entry's manifest line.
    for (const SkinEntry& e : entries) {
        const QImage img = skin.Render(e.id);
        if (img.isNull())
            return Fail(QStringLiteral("line %1: %2").arg(e.line).arg(skin.error()));
        const QString name = QStringLiteral("bmp/%1.png").arg(e.id);
        if (!img.save(out.filePath(name), "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(out.filePath(name)));
        qrc += "  <file>" + name.toUtf8() + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    if (!WriteFile(out.filePath(QStringLiteral("texts.tsv")), texts))
        return Fail(QStringLiteral("cannot write texts.tsv"));
    if (!WriteFile(out.filePath(QStringLiteral("RzuRes.qrc")), qrc))
        return Fail(QStringLiteral("cannot write RzuRes.qrc"));

    if (!loosePath.isEmpty()) {
        const QDir dir(loosePath);
        if (!dir.mkpath(QStringLiteral(".")))
            return Fail(QStringLiteral("cannot make %1").arg(loosePath));
        // The name list ends with a null pointer.
        for (const char* const* name = LooseBitmapNames(); *name; ++name) {
            // 24-bit BMP, as the client's loader and any viewer read it
            const QImage img = DrawLooseBitmap(QString::fromLatin1(*name), skin).convertToFormat(QImage::Format_RGB888);
            const QString file = dir.filePath(QString::fromLatin1(*name));
            // A picture that fails to draw is null and reported like a failed write.
            if (img.isNull() || !img.save(file, "BMP"))
                return Fail(QStringLiteral("cannot write %1").arg(file));
        }
    }
    if (!sheetPath.isEmpty() && !ContactSheet(entries, skin).save(sheetPath, "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(sheetPath));
    if (!previewPath.isEmpty()) {
        const QImage preview = Preview(skin);
        if (!preview.save(previewPath, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(previewPath));
        // the two bands three times their size, to check edges pixel by pixel
        const QRect parts[] = {QRect(0, 0, 460, 60), QRect(460, 0, 468, 60), QRect(0, 655, 460, 57), QRect(460, 655, 468, 57)};
        // Each of the four parts is drawn three times its size into a 180-row slot. The widest
        // part (468) sets the width 1404; the 57-row parts leave 9 black rows.
        QImage zoom(468 * 3, 4 * 60 * 3, QImage::Format_RGB32);
        zoom.fill(Qt::black);
        QPainter zp(&zoom);
        int y = 0;
        for (const QRect& r : parts) {
            zp.drawImage(QRect(0, y, r.width() * 3, r.height() * 3), preview.copy(r));
            y += 60 * 3;
        }
        zp.end();
        QString zoomPath = previewPath;
        // Saves beside the preview, e.g. out/p.png becomes out/p_zoom.png.
        zoomPath.replace(QStringLiteral(".png"), QStringLiteral("_zoom.png"));
        zoom.save(zoomPath, "PNG");
    }
    return 0;
}
