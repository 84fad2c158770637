// The RzuRes bundle as the client loads it: every bitmap of the skin manifest
// and every text of the texts table is there, with the manifest's sizes.
#include <map>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/sys/CString.h"
#include "platform/sys/Resource.h"
#include "tests/support/TestPaths.h"

namespace {

struct ManifestRow {
    unsigned id;
    int width, height, frames;
    std::string kind;
};

std::vector<ManifestRow> ReadManifest()
{
    std::vector<ManifestRow> rows;
    QFile f(QString::fromUtf8(RZ_SKIN_MANIFEST));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList c = line.split('\t');
        if (c.size() < 5)
            continue;
        rows.push_back({c[0].toUInt(), c[1].toInt(), c[2].toInt(), c[3].toInt(), c[4].toStdString()});
    }
    return rows;
}

std::map<unsigned, std::string> ReadTextsTable()
{
    std::map<unsigned, std::string> texts;
    QFile f(QString::fromUtf8(RZ_TEXTS_TABLE));
    if (!f.open(QIODevice::ReadOnly))
        return texts;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        // The table's escapes: \n new line, \t tab, \\ backslash.
        std::string text;
        const QByteArray raw = line.mid(tab + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char c = raw[++i];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                text += raw[i];
            }
        }
        texts[line.left(tab).toUInt()] = text;
    }
    return texts;
}

class Bundle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_module = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE); }
    static void TearDownTestSuite()
    {
        FreeResourceLibrary(s_module);
        s_module = nullptr;
    }
    static HINSTANCE s_module;
};
HINSTANCE Bundle::s_module = nullptr;

TEST_F(Bundle, HoldsEveryManifestBitmapAtItsSize)
{
    ASSERT_NE(s_module, nullptr) << RZ_RESOURCE_BUNDLE;
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_GT(rows.size(), 100u);
    for (const ManifestRow& r : rows) {
        const QImage img = ResLoadBitmap(s_module, r.id);
        ASSERT_FALSE(img.isNull()) << "bitmap " << r.id;
        EXPECT_EQ(img.width(), r.width * r.frames) << "bitmap " << r.id;
        EXPECT_EQ(img.height(), r.height) << "bitmap " << r.id;
        EXPECT_EQ(img.format(), QImage::Format_RGB32) << "bitmap " << r.id;
    }
}

// The sizes and frame layouts the windows rely on (a strip frame is as wide
// as the control it is drawn into).
TEST_F(Bundle, StripsHaveTheLayoutsTheWindowsUse)
{
    ASSERT_NE(s_module, nullptr);
    const struct { unsigned id; int width, height; } cases[] = {
        {1501, 54, 594}, {1502, 54, 594}, {1503, 928, 66}, {1504, 928, 67}, {1505, 928, 67},
        {1510, 35 * 4, 36}, {1535, 35 * 4, 36}, {1624, 53 * 4, 48},
        {1570, 28 * 7, 28},           // Sound shows frames 4 and 6 while muted
        {1573, 16 * 4, 13}, {2610, 75 * 4, 21}, {2612, 62 * 4, 21},
        {1580, 252, 8}, {1581, 252, 8}, {1575, 66, 14}, {1576, 66, 14}, {1584, 427, 14},
        {1590, 8 * 11, 11}, {1591, 17 * 14, 20}, {1592, 7 * 11, 9}, {1593, 7 * 12, 9}, {1594, 18 * 3, 9},
        {1640, 408, 136}, {2013, 356, 86}, {2004, 106, 15}, {2009, 100 * 4, 27}, {1634, 354, 40}, {1625, 28 * 4, 28},
        {1650, 618, 546}, {1652, 174, 430}, {2030, 170 * 4, 35}, {2150, 71 * 4, 65}, {1651, 26 * 4, 26},
        {2260, 97 * 4, 22}, {2258, 97 * 4, 22}, {1692, 15, 15}, {1693, 15, 15}, {1694, 15, 15},
        {1697, 150, 9}, {1698, 150, 9}, {1710, 5, 5}, {1718, 5, 5}, {1654, 5, 21}, {1656, 6, 21},
        {1751, 403, 417}, {1743, 403, 417}, {1744, 403, 417}, {1657, 403, 417}, {2360, 400, 19},
    };
    for (const auto& c : cases) {
        const QImage img = ResLoadBitmap(s_module, c.id);
        EXPECT_EQ(img.size(), QSize(c.width, c.height)) << "bitmap " << c.id;
    }
    // both progress strips are three equal parts of one size
    EXPECT_EQ(ResLoadBitmap(s_module, 1635).size(), ResLoadBitmap(s_module, 1636).size());
    EXPECT_EQ(ResLoadBitmap(s_module, 1635).width() % 3, 0);
    EXPECT_EQ(ResLoadBitmap(s_module, 1644).size(), ResLoadBitmap(s_module, 1645).size());
}

// Magenta is the colour key: a window's corner is keyed out, while opaque
// controls (bands, buttons, tracks) hold no magenta pixel at all, and no
// half-magenta fringe appears anywhere.
TEST_F(Bundle, MagentaOnlyWhereAShapeIsMeantToBeTransparent)
{
    ASSERT_NE(s_module, nullptr);
    const QRgb key = qRgb(0xFF, 0x00, 0xFF);
    for (unsigned id : {1640u, 2013u, 1634u, 1650u, 1710u})
        EXPECT_EQ(ResLoadBitmap(s_module, id).pixel(0, 0), key) << "bitmap " << id;
    EXPECT_EQ(ResLoadBitmap(s_module, 1582).pixel(0, 0), key); // thumb: top-left pixel is its key
    for (const ManifestRow& r : ReadManifest()) {
        const QImage img = ResLoadBitmap(s_module, r.id);
        const bool keyed = r.kind == "msgbox" || r.kind == "pwdbox" || r.kind == "progressbox" || r.kind == "setupframe"
                           || r.kind == "thumb" || r.kind == "pickframe" || r.kind == "fwbox" || r.kind == "connectbox"
                           || r.kind == "bookbox";
        int fringe = 0, magenta = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if ((p & 0xFFFFFF) == (key & 0xFFFFFF))
                    ++magenta;
                else if (qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 120)
                    ++fringe;
            }
        EXPECT_EQ(fringe, 0) << "bitmap " << r.id;
        if (!keyed) {
            EXPECT_EQ(magenta, 0) << "bitmap " << r.id;
        }
    }
}

// The play bar (1584) lies behind the position slider's channel (1581,
// 252 x 8 at (9, 2) in the bar) and the play clock. Where the bar is one dark
// track, the channel seems to run on under the clock and a playback at its end
// reads as stopped early: the bar around the channel must stand apart from the
// clock's part.
TEST_F(Bundle, PlayBarShowsWhereTheSliderChannelEnds)
{
    ASSERT_NE(s_module, nullptr);
    const QImage bar = ResLoadBitmap(s_module, 1584);
    const QImage channel = ResLoadBitmap(s_module, 1581);
    ASSERT_EQ(bar.size(), QSize(427, 14));
    ASSERT_EQ(channel.size(), QSize(252, 8));
    auto mean = [](const QImage& img, const QRect& r) {
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                sum += qGray(img.pixel(x, y));
        return sum / (r.width() * r.height());
    };
    // Beside the channel's ends and below it, against the clock's part.
    const double around = (mean(bar, QRect(1, 4, 6, 6)) + mean(bar, QRect(262, 4, 1, 6)) +
                           mean(bar, QRect(20, 11, 230, 2))) / 3;
    const double clock = mean(bar, QRect(280, 3, 130, 8));
    const double track = mean(channel, QRect(10, 2, 230, 4));
    EXPECT_GT(around - clock, 40) << "around the channel " << around << ", the clock's part " << clock;
    EXPECT_GT(around - track, 40) << "around the channel " << around << ", the channel " << track;
}

TEST_F(Bundle, CheckMasksAreWhiteOutsideBlackInside)
{
    ASSERT_NE(s_module, nullptr);
    for (unsigned id : {1694u, 2342u}) {
        const QImage mask = ResLoadBitmap(s_module, id);
        ASSERT_FALSE(mask.isNull());
        EXPECT_EQ(mask.pixel(0, 0), qRgb(255, 255, 255)) << id;
        EXPECT_EQ(mask.pixel(7, 7), qRgb(0, 0, 0)) << id;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb p = mask.pixel(x, y);
                EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << id << " at " << x << "," << y;
            }
    }
}

TEST_F(Bundle, HoldsEveryTextOfTheTable)
{
    ASSERT_NE(s_module, nullptr);
    const std::map<unsigned, std::string> table = ReadTextsTable();
    ASSERT_GT(table.size(), 150u);
    for (const auto& [id, text] : table)
        EXPECT_EQ(ResLoadString(s_module, id), text) << "text " << id;
    // texts the windows build on
    EXPECT_EQ(ResLoadString(s_module, 5541), "OK");
    EXPECT_EQ(ResLoadString(s_module, 5542), "Cancel");
    EXPECT_EQ(ResLoadString(s_module, 5009), "Channel");
    EXPECT_EQ(ResLoadString(s_module, 5987), " Split"); // shown as "6 Split"
    EXPECT_EQ(ResLoadString(s_module, 5152), "CAM");    // shown as "CAM01"
    EXPECT_EQ(ResLoadString(s_module, 6322), "Network error");
}

// Every text fits the 80-character tooltip buffer or a notice line of the
// 408-pixel message box.
TEST_F(Bundle, TextsFitTheirPlaces)
{
    // A line break only parts the lines of a message box's text; each line
    // still fits.
    for (const auto& [id, text] : ReadTextsTable()) {
        size_t start = 0;
        int lines = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            EXPECT_LT(end - start, 80u) << "text " << id;
            ++lines;
            start = end + 1;
        }
        EXPECT_LE(lines, 3) << "text " << id;
    }
}

TEST_F(Bundle, LoadStringGoesThroughTheCurrentResourceHandle)
{
    ASSERT_NE(s_module, nullptr);
    CString s;
    EXPECT_FALSE(s.LoadString(5541)); // no resource handle set: empty
    {
        CResourceSwitch use(s_module);
        EXPECT_TRUE(s.LoadString(5541));
        EXPECT_STREQ(static_cast<const char*>(s), "OK");
        EXPECT_FALSE(AfxLoadResBitmap(1510).isNull());
        // an id the library lacks
        EXPECT_FALSE(s.LoadString(4999));
        EXPECT_TRUE(AfxLoadResString(4999).empty());
        EXPECT_TRUE(AfxLoadResBitmap(4999).isNull());
    }
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
    EXPECT_TRUE(AfxLoadResString(5541).empty());
}

TEST(BundleMissing, GivesNullModuleAndEmptyLookups)
{
    const HINSTANCE none = LoadResourceLibraryFile("/nonexistent/RzuRes.rcc");
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(ResLoadString(none, 5541).empty());
    EXPECT_TRUE(ResLoadBitmap(none, 1510).isNull());
    CResourceSwitch use(none);
    CString s;
    EXPECT_FALSE(s.LoadString(5541));
    EXPECT_TRUE(AfxLoadResBitmap(1504).isNull());
}

} // namespace
