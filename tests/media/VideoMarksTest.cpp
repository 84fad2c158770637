// The video window's marks and pictures as a user sees them: the mask and
// image bitmaps of the bundle drawn over a tile at their places for each
// view and OSD mode, the watermark alarm, the loose pictures beside the
// program, and the frame the YUV path cuts off them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "tests/media/GlChild.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestPaths.h"

using namespace mediatest;

namespace {

// Loaded once for the program and released at its end.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

struct Mark {
    UINT mask, image;
    int x;
    int srcX;
};

constexpr UINT kMarkIds[][2] = {{1600, 1601}, {1602, 1603}, {1604, 1605}, {1606, 1607}, {1610, 1611}, {1612, 1613},
                                {1733, 1734}, {1735, 1736}, {2291, 2292}, {2293, 2294}, {2303, 2304}, {2305, 2306}};

class VideoMarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        m_saved = AfxGetResourceHandle();
        AfxSetResourceHandle(Bundle());
        owner.wnd = &wnd;
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetOsdFont(13, 700, "Arial");
        wnd.SetVideoArea(0, 0, 1200, 960, 2, kVideoBackground);
        wnd.SetChannelMask(0xFFFF, FALSE);
        wnd.SetSplitMode(14);
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        AfxSetResourceHandle(m_saved);
    }

    void Picture(int channel, BYTE y, BYTE u, BYTE v, int w = 64, int h = 32)
    {
        CSingleLock lock(wnd.TileLock(channel));
        wnd.SetPictureSize(channel, w, h);
        ASSERT_TRUE(wnd.AllocFrameBuffer(channel, w, h, FALSE));
        BYTE* f = wnd.GetFrameBuffer(channel);
        std::memset(f, y, static_cast<size_t>(w * h));
        std::memset(f + w * h, u, static_cast<size_t>(w * h / 4));
        std::memset(f + w * h + w * h / 4, v, static_cast<size_t>(w * h / 4));
        ASSERT_TRUE(wnd.ConvertToRgb(channel, w, h));
        wnd.AddChannel(channel);
    }
    void SetState(const VideoSessionState& s)
    {
        std::lock_guard<std::mutex> lk(owner.m_mutex);
        owner.state = s;
    }
    QImage Draw(int channel)
    {
        (void)wnd.ScreenImage();  // settles the first full repaint
        {
            CSingleLock lock(wnd.TileLock(channel));
            wnd.DrawChannel(channel);
        }
        return wnd.ScreenImage();
    }

    TestOwner owner{nullptr};
    CVideoWnd wnd{&owner};
    HINSTANCE m_saved = nullptr;
};

// What the mark row of a flat tile must look like: the tile colour, then each
// mark's mask ANDed and image ORed in drawing order, straight from the
// bundle's bitmaps.
QImage ExpectedRow(QColor flat, int width, const std::vector<Mark>& marks)
{
    QImage row(width, 16, QImage::Format_RGB32);
    row.fill(flat);
    for (const Mark& m : marks) {
        const QImage mask = ResLoadBitmap(Bundle(), m.mask).convertToFormat(QImage::Format_RGB32);
        const QImage image = ResLoadBitmap(Bundle(), m.image).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int sx = m.srcX; sx < mask.width(); ++sx) {
                const int x = m.x + sx - m.srcX;
                if (x < 0 || x >= width)
                    continue;
                const QRgb d = row.pixel(x, y);
                const QRgb anded = (d & mask.pixel(sx, y)) | 0xFF000000u;
                row.setPixel(x, y, anded | image.pixel(sx, y));
            }
    }
    return row;
}

}  // namespace

TEST_F(VideoMarksTest, MarkBitmapsAreMaskAndImagePairs)
{
    for (const auto& pair : kMarkIds) {
        SCOPED_TRACE(pair[1]);
        const QImage mask = ResLoadBitmap(Bundle(), pair[0]).convertToFormat(QImage::Format_RGB32);
        const QImage image = ResLoadBitmap(Bundle(), pair[1]).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(mask.isNull());
        ASSERT_EQ(mask.size(), image.size());
        const bool narrow = pair[0] == 2291 || pair[0] == 2293;
        EXPECT_EQ(mask.size(), QSize(narrow ? 11 : 16, 16));
        int covered = 0;
        int firstCol = 99, lastCol = -1;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb m = mask.pixel(x, y) & 0xFFFFFF;
                ASSERT_TRUE(m == 0 || m == 0xFFFFFF) << x << "," << y;
                const QRgb i = image.pixel(x, y) & 0xFFFFFF;
                if (m == 0xFFFFFF) {
                    // ORed over the picture: must leave it untouched
                    ASSERT_EQ(i, 0u) << x << "," << y;
                } else {
                    ++covered;
                    firstCol = std::min(firstCol, x);
                    lastCol = std::max(lastCol, x);
                }
            }
        EXPECT_GT(covered, 20);
        // Repeated arrows are drawn from a source column on, 7 pixels apart:
        // the glyph must start at that column and fit the step.
        if (pair[0] == 1602) {
            EXPECT_GE(firstCol, 5);
            EXPECT_LE(lastCol, 12);
        }
        if (pair[0] == 1606 || narrow) {
            EXPECT_GE(firstCol, 4);
            EXPECT_LE(lastCol, 11);
        }
    }
    // The two states of each mark look different.
    for (const auto& pairs : {std::pair<UINT, UINT>{1611, 1613}, {1734, 1736}, {2304, 2306}})
        EXPECT_NE(ResLoadBitmap(Bundle(), pairs.first), ResLoadBitmap(Bundle(), pairs.second));
    EXPECT_FALSE(ResLoadString(Bundle(), kWatermarkAlarmText).empty());

    // A sheet of the marks over light, mid and dark video, eight times their
    // size, for the eye.
    const int zoom = 8, cell = 18 * zoom;
    const QColor backs[] = {QColor(0xE6, 0xE6, 0xDC), QColor(0x96, 0x96, 0x96), QColor(0x1E, 0x3C, 0x28)};
    QImage sheet(cell * static_cast<int>(std::size(kMarkIds)), cell * 3, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (size_t i = 0; i < std::size(kMarkIds); ++i)
        for (int b = 0; b < 3; ++b) {
            const QImage row =
                ExpectedRow(backs[b], 16, {{kMarkIds[i][0], kMarkIds[i][1], 0, 0}});
            QPainter(&sheet).drawImage(QRect(static_cast<int>(i) * cell, b * cell, 16 * zoom, 16 * zoom), row);
        }
    rztest::SaveImage(sheet, "video_marks_sheet");
}

TEST_F(VideoMarksTest, MarksSitAtTheirPlacesForEachViewAndMode)
{
    struct Case {
        const char* name;
        int view, osdMode;
        int audio;       // audio mark state at x 125
        int ptzAck, ptzChannel;
        int speed;
        int watermark;   // at x 200
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases = {
        {"live, selected audio, PTZ acknowledged", 1, 0, 0, 2, 0, 0, -1, {{1610, 1611, 125, 0}, {1733, 1734, 100, 0}}},
        {"live, has audio, PTZ requested", 1, 0, 1, 1, 0, 0, -1, {{1612, 1613, 125, 0}, {1735, 1736, 100, 0}}},
        {"live, PTZ on another channel", 1, 0, -1, 2, 3, 0, -1, {}},
        {"live, OSD mode 1: no marks", 1, 1, 0, 2, 0, 0, -1, {}},
        {"live, OSD mode 2: no marks", 1, 2, 0, 2, 0, 0, -1, {}},
        {"remote play paused", 2, 0, -1, 2, 0, 0, -1, {{1600, 1601, 117, 0}}},
        {"remote play forward", 2, 0, -1, 0, 0, 1, -1, {{1602, 1603, 117, 0}}},
        {"remote play x3",
         2, 0, -1, 0, 0, 3, -1,
         {{1602, 1603, 122, 5}, {1602, 1603, 129, 5}, {1602, 1603, 136, 5}}},
        {"remote play backward", 2, 0, -1, 0, 0, -1, -1, {{1606, 1607, 117, 0}}},
        {"remote play backward x2", 2, 0, -1, 0, 0, -2, -1, {{1606, 1607, 121, 4}, {1606, 1607, 128, 4}}},
        {"remote play speed 10", 2, 0, -1, 0, 0, 10, -1, {{2291, 2292, 121, 4}}},
        {"remote play speed 11", 2, 0, -1, 0, 0, 11, -1, {{2293, 2294, 121, 4}}},
        {"remote play speed 7: nothing", 2, 0, -1, 0, 0, 7, -1, {}},
        {"remote play, OSD mode 1", 2, 1, -1, 0, 0, 3, -1, {}},
        {"local play, unmarked frame", 3, 0, -1, 0, 0, 0, 0, {{1600, 1601, 117, 0}, {2305, 2306, 200, 0}}},
        {"local play, verified frame", 3, 0, -1, 0, 0, 1, 1, {{1602, 1603, 117, 0}, {2303, 2304, 200, 0}}},
    };
    Picture(0, 60, 160, 110);  // a dull blue-grey
    wnd.SetWatermarkMarkX(200);
    const CRect tile = wnd.GetTileRect(wnd.FindTileOfChannel(0));
    ASSERT_GT(tile.Width(), 190);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoSessionState s;
        s.ptzAck = c.ptzAck;
        s.ptzChannel = c.ptzChannel;
        // Local play shows the player's speed, whatever the session's is.
        s.speed = c.view == 3 ? 5 : c.speed;
        SetState(s);
        owner.localSpeed = c.speed;
        wnd.SetViewKind(c.view);
        wnd.SetOsdMode(c.osdMode);
        wnd.SetAudioMark(0, c.audio, 125, FALSE);
        wnd.SetWatermark(0, c.watermark);
        const QImage shot = Draw(0);
        const QColor flat = shot.pixelColor(tile.right - 4, tile.top + 40);
        const int markY = tile.Height() - 18;
        const QImage want = ExpectedRow(flat, tile.Width(), c.marks);
        const QImage got = shot.copy(tile.left, tile.top + markY, tile.Width(), 16);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < tile.Width(); ++x)
                wrong += got.pixel(x, y) != want.pixel(x, y);
        EXPECT_EQ(wrong, 0);
        if (!c.marks.empty()) {
            EXPECT_NE(want, ExpectedRow(flat, tile.Width(), {}));  // the marks really show
        }
    }
}

TEST_F(VideoMarksTest, NoSpeedMarkOnATileNarrowerThan191Pixels)
{
    Picture(0, 60, 160, 110);
    VideoSessionState s;
    s.speed = 3;
    SetState(s);
    wnd.SetViewKind(2);
    wnd.SetOsdMode(0);
    // 4 x 4 tiles: 764 / 4 gives 191-pixel tiles less the border.
    for (int width : {768, 772}) {
        wnd.SetVideoArea(0, 0, width, 600, 2, kVideoBackground);
        wnd.SetSplitMode(14);
        const CRect tile = wnd.GetTileRect(wnd.FindTileOfChannel(0));
        SCOPED_TRACE(tile.Width());
        const QImage shot = Draw(0);
        const QColor flat = shot.pixelColor(tile.right - 4, tile.top + 40);
        const QImage got = shot.copy(tile.left, tile.top + tile.Height() - 18, tile.Width(), 16);
        const bool plain = got == ExpectedRow(flat, tile.Width(), {});
        EXPECT_EQ(plain, tile.Width() <= 190);
    }
}

TEST_F(VideoMarksTest, WatermarkAlarmShowsInEveryOsdMode)
{
    Picture(0, 60, 160, 110);
    wnd.SetViewKind(3);
    const CRect tile = wnd.GetTileRect(wnd.FindTileOfChannel(0));
    auto redPixels = [&](const QImage& shot) {
        int n = 0;
        for (int y = tile.top; y < tile.bottom; ++y)
            for (int x = tile.left; x < tile.right; ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 70 && c.blue() < 70;
            }
        return n;
    };
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        wnd.SetOsdMode(mode);
        wnd.SetWatermark(0, 2);
        const QImage shot = Draw(0);
        EXPECT_GT(redPixels(shot), 200);
        if (mode == 2)
            rztest::SaveImage(shot.copy(tile.left, tile.top, tile.Width(), tile.Height()), "video_marks_watermark_alarm");
        wnd.SetWatermark(0, 1);  // passed: no alarm
        EXPECT_EQ(redPixels(Draw(0)), 0);
    }
}

TEST_F(VideoMarksTest, LoosePicturesLieBesideTheProgramAsRealBitmaps)
{
    const QDir dir(QCoreApplication::applicationDirPath());
    const struct {
        const char* name;
        QSize size;
    } files[] = {{"LogoR7M.bmp", QSize(237, 52)}, {"ComMark.bmp", QSize(360, 240)}, {"VdoLoss.bmp", QSize(360, 240)}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.filePath(QString::fromLatin1(f.name)).toStdString();
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good());
        unsigned char head[30] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        EXPECT_EQ(head[0], 'B');
        EXPECT_EQ(head[1], 'M');
        EXPECT_EQ(head[28], 24);  // bits per pixel
        EXPECT_EQ(QImage(QString::fromStdString(path)).size(), f.size);
    }
    // The window shows them: a blank tile is ComMark.bmp stretched, a lost
    // channel's tile VdoLoss.bmp.
    const QImage comMark(dir.filePath(QStringLiteral("ComMark.bmp")));
    const QImage vdoLoss(dir.filePath(QStringLiteral("VdoLoss.bmp")));
    VideoSessionState s;
    s.session = true;
    s.liveOn = true;
    s.liveMask = 1u << 1;
    SetState(s);
    wnd.SetSecondMask(0xFFFF);
    const QImage shot = wnd.ScreenImage();
    for (const auto& [channel, picture] : {std::pair<int, const QImage*>{0, &comMark}, {1, &vdoLoss}}) {
        const CRect r = wnd.GetTileRect(wnd.FindTileOfChannel(channel));
        QImage want(r.Width(), r.Height(), QImage::Format_RGB32);
        QPainter(&want).drawImage(want.rect(), *picture);
        EXPECT_EQ(shot.copy(r.left, r.top, r.Width(), r.Height()), want) << channel;
    }
}

TEST(VideoStillPicture, YuvPathCutsTheFrameTheImagePathKeepsIt)
{
    // A picture whose 12/12/12/8 frame is red and whose inside is green.
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QPainter(&picture).fillRect(QRect(12, 12, 76, 60), QColor(0, 255, 0));
    auto count = [](const QImage& img, QRgb colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    for (const QSize tile : {QSize(76, 60), QSize(152, 120), QSize(298, 234), QSize(50, 33)}) {
        SCOPED_TRACE(tile.width());
        QImage cut(tile, QImage::Format_RGB32), whole(tile, QImage::Format_RGB32);
        cut.fill(Qt::black);
        whole.fill(Qt::black);
        {
            QPainter p(&cut);
            EXPECT_TRUE(CVideoWnd::DrawStillPicture(p, cut.rect(), picture, true));
        }
        {
            QPainter p(&whole);
            EXPECT_TRUE(CVideoWnd::DrawStillPicture(p, whole.rect(), picture, false));
        }
        EXPECT_EQ(count(cut, qRgb(0, 255, 0)), tile.width() * tile.height());
        EXPECT_EQ(whole.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(whole.pixel(tile.width() - 1, tile.height() - 1) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(whole.pixel(tile.width() / 2, tile.height() / 2) & 0xFFFFFF, 0x00FF00u);
    }
    // At the frame's own size the cut shows the inside pixel for pixel.
    const QImage loss(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VdoLoss.bmp")));
    ASSERT_FALSE(loss.isNull());
    QImage out(loss.width() - 24, loss.height() - 20, QImage::Format_RGB32);
    {
        QPainter p(&out);
        CVideoWnd::DrawStillPicture(p, out.rect(), loss, true);
    }
    EXPECT_EQ(out, loss.convertToFormat(QImage::Format_RGB32).copy(12, 12, out.width(), out.height()));
    // Nothing to draw: the caller fills the tile itself.
    QImage none(10, 10, QImage::Format_RGB32);
    QPainter p(&none);
    EXPECT_FALSE(CVideoWnd::DrawStillPicture(p, none.rect(), QImage(), true));
    // A picture too small to lose its frame draws nothing.
    none.fill(Qt::black);
    EXPECT_TRUE(CVideoWnd::DrawStillPicture(p, none.rect(), QImage(20, 16, QImage::Format_RGB32), true));
    p.end();
    EXPECT_EQ(count(none, qRgb(0, 0, 0)), 100);
}

TEST_F(VideoMarksTest, SixteenTilePageWithMarksLossAndCovertTiles)
{
    // Live view: pictures with their texts and marks, two lost channels (one
    // the recorder reports), a covert and a forbidden channel, and channels
    // that have had no picture yet.
    VideoSessionState s;
    s.session = true;
    s.liveOn = true;
    s.liveMask = (1u << 5) | (1u << 9);
    s.camInfoLoss = 1u << 5;
    s.livePermitted = static_cast<WORD>(~(1u << 11));
    s.ptzAck = 2;
    s.ptzChannel = 2;
    SetState(s);
    wnd.SetViewKind(1);
    wnd.SetOsdMode(0);
    wnd.SetSecondMask(0xFFFF);
    wnd.SetChannelCovert(7, TRUE);
    const BYTE colours[][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 166, 16}, {106, 202, 222},
                               {60, 160, 110}, {120, 128, 128}, {90, 100, 200}, {150, 80, 100}, {30, 128, 128},
                               {200, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
    for (int c = 0; c < 14; ++c) {
        if (c == 5 || c == 9)
            continue;
        Picture(c, colours[c][0], colours[c][1], colours[c][2]);
        char tag[32], caption[32];
        const int tagLen = std::snprintf(tag, sizeof tag, "CAM%d 720x480", c + 1);
        const int capLen = std::snprintf(caption, sizeof caption, "LIVE  %02d", 25 + c % 5);
        wnd.SetChannelCaption(c, tag, caption, tagLen, capLen, RGB(0, 255, 0), RGB(0, 255, 255));
        wnd.SetAudioMark(c, c == 0 ? 0 : c % 3 == 0 ? 1 : -1, capLen * 10 + 45, FALSE);
    }
    wnd.Repaint(TRUE);
    QImage shot = wnd.ScreenImage();
    rztest::SaveImage(shot, "video_marks_16_live");
    // The covert and the forbidden channel show the loss picture, as do the
    // lost channels; channels 14 and 15 the blank picture.
    for (int c : {5, 7, 9, 11})
        EXPECT_EQ(wnd.TileContentAt(wnd.FindTileOfChannel(c)),
                  c == 7 || c == 11 ? vlayout::TileContent::Covert : vlayout::TileContent::VideoLoss);
    EXPECT_EQ(wnd.TileContentAt(wnd.FindTileOfChannel(14)), vlayout::TileContent::Blank);

    // Remote play at double speed forward and local play with a failed
    // watermark, for the eye.
    s = VideoSessionState{};
    s.session = true;
    s.remotePlayOn = true;
    s.speed = 4;
    SetState(s);
    wnd.SetViewKind(2);
    for (int c = 0; c < 14; ++c) {
        if (c == 5 || c == 9)
            continue;
        const char* cap = "R-PLAY  30";
        wnd.SetChannelCaption(c, "CAM", cap, 3, 10, RGB(0, 255, 0), RGB(0, 255, 255));
    }
    wnd.SetSplitMode(1);
    wnd.Repaint(TRUE);
    rztest::SaveImage(wnd.ScreenImage(), "video_marks_4_remote_play");
    SetState(VideoSessionState{});
    wnd.SetViewKind(3);
    wnd.SetWatermarkMarkX(10 * 10 + 80);
    wnd.SetWatermark(0, 1);
    wnd.SetWatermark(1, 0);
    wnd.SetWatermark(2, 2);  // on the blue tile, where red reads
    wnd.Repaint(TRUE);
    rztest::SaveImage(wnd.ScreenImage(), "video_marks_4_local_play");
}

// The YUV path needs a display with OpenGL: the parent runs this program
// again under Xvfb (Mesa's software OpenGL) on the xcb platform, where the
// child test below does the work.
TEST(VideoMarksGl, MarksAndCutPicturesOnTheOpenGlPathUnderXvfb)
{
    mediatest::RunGlChild("VideoMarksTest.GlChild*");
}

TEST_F(VideoMarksTest, GlChildMarksAndCutPictures)
{
    if (!mediatest::IsGlChild())
        GTEST_SKIP() << "runs under Xvfb from VideoMarksGl";
    ASSERT_TRUE(wnd.IsDirectDraw());
    // Live view: channel 0 a flat picture with the selected-audio and PTZ
    // marks, channel 1 lost, channel 2 never had a picture (blank).
    VideoSessionState s;
    s.session = true;
    s.liveOn = true;
    s.liveMask = 1u << 1;
    s.ptzAck = 2;
    s.ptzChannel = 0;
    SetState(s);
    wnd.SetViewKind(1);
    wnd.SetOsdMode(0);
    wnd.SetSecondMask(0xFFFF);
    {
        const int w = 64, h = 32;
        CSingleLock lock(wnd.TileLock(0));
        wnd.SetPictureSize(0, w, h);
        ASSERT_TRUE(wnd.AllocFrameBuffer(0, w, h, TRUE));
        BYTE* f = wnd.GetFrameBuffer(0);
        std::memset(f, 60, static_cast<size_t>(w * h));
        std::memset(f + w * h, 160, static_cast<size_t>(w * h / 4));
        std::memset(f + w * h + w * h / 4, 110, static_cast<size_t>(w * h / 4));
        wnd.AddChannel(0);
    }
    wnd.SetAudioMark(0, 0, 125, FALSE);
    wnd.ShowWindow(SW_SHOW);
    {
        CSingleLock lock(wnd.TileLock(0));
        wnd.DrawChannel(0);
    }
    // Drawn once the picture's tile differs from the one that never had a
    // picture.
    WaitFor([&] {
        const QImage canvas = wnd.GrabCanvas().convertToFormat(QImage::Format_RGB32);
        const CRect drawn = wnd.GetTileRect(wnd.FindTileOfChannel(0)), none = wnd.GetTileRect(wnd.FindTileOfChannel(2));
        return canvas.pixelColor(drawn.right - 4, drawn.top + 40) != canvas.pixelColor(none.right - 4, none.top + 40);
    }, rztest::kEventWaitMs);
    const QImage shot = wnd.GrabCanvas().convertToFormat(QImage::Format_RGB32);
    rztest::SaveImage(shot, "video_marks_gl");

    // The marks: mask and image over the shader's picture, where the image
    // path puts them (colours within a rounding step of each other).
    const CRect tile = wnd.GetTileRect(wnd.FindTileOfChannel(0));
    const QColor flat = shot.pixelColor(tile.right - 4, tile.top + 40);
    const QImage want = ExpectedRow(flat, tile.Width(), {{1610, 1611, 125, 0}, {1733, 1734, 100, 0}});
    int marked = 0;
    const auto wrongIn = [&](const QImage& image) {
        const QImage got = image.copy(tile.left, tile.top + tile.Height() - 18, tile.Width(), 16);
        int wrong = 0;
        marked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < tile.Width(); ++x) {
                const QColor a = got.pixelColor(x, y), b = want.pixelColor(x, y);
                wrong += std::abs(a.red() - b.red()) > 4 || std::abs(a.green() - b.green()) > 4 ||
                         std::abs(a.blue() - b.blue()) > 4;
                marked += want.pixel(x, y) != QColor(flat).rgb();
            }
        return wrong;
    };
    EXPECT_EQ(wrongIn(shot), 0);
    EXPECT_GT(marked, 100);
    // The window rendered into an image (a grab, or a paint before it is on
    // the screen) has them too, and so does the framebuffer the screen shows
    // afterwards.
    QWidget* host = wnd.GetWidget();
    const QImage rendered = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(wrongIn(rendered), 0) << "rendered into an image";
    const auto onScreen = [&] {
        const QPoint at = host->mapToGlobal(QPoint(0, 0));
        return host->screen()->grabWindow(0, at.x(), at.y(), host->width(), host->height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    EXPECT_TRUE(WaitFor([&] { return wrongIn(onScreen()) == 0; }, rztest::kEventWaitMs)) << "on the screen after the rendering";

    // The still pictures lose their frame: the tile's corner shows what lies
    // 12 pixels inside the bitmap, not its frame.
    const QDir dir(QCoreApplication::applicationDirPath());
    const QImage comMark(dir.filePath(QStringLiteral("ComMark.bmp")));
    ASSERT_FALSE(comMark.isNull());
    const CRect blank = wnd.GetTileRect(wnd.FindTileOfChannel(2));
    const QColor corner = shot.pixelColor(blank.left + 1, blank.top + 1);
    auto dist = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(dist(corner, comMark.pixelColor(13, 13)), dist(corner, comMark.pixelColor(1, 1)));
    EXPECT_LE(dist(corner, comMark.pixelColor(13, 13)), 9);
}
