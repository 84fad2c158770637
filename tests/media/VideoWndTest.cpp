// The video window through its real widget on the offscreen platform: split
// modes and pages, masks, values from outside, caption fitting, and what the
// tiles show.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include "media/VideoWnd.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/support/Screenshot.h"

using namespace mediatest;
using vlayout::TileContent;

namespace {

// Fixture with a 1200x960 area, a border of 2 and a 13-pixel OSD font at weight 700; the owner has
// no window unless a test links one.
class VideoWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetOsdFont(13, 700, "Arial");
        wnd.SetVideoArea(0, 0, 1200, 960, 2, kVideoBackground);
    }
    void TearDown() override { wnd.DestroyWindow(); }

    // A channel whose picture is a flat colour, as a decoder leaves it.
    void Picture(int channel, BYTE y, BYTE u, BYTE v, int w = 64, int h = 32)
    {
        CSingleLock lock(wnd.TileLock(channel));
        wnd.SetPictureSize(channel, w, h);
        ASSERT_TRUE(wnd.AllocFrameBuffer(channel, w, h, FALSE));
        BYTE* f = wnd.GetFrameBuffer(channel);
        // The buffer is laid out as a Y plane of w*h bytes followed by U and V planes of w*h/4
        // each; e.g. 64x32 gives 2048, 512 and 512 bytes.
        std::memset(f, y, static_cast<size_t>(w * h));
        std::memset(f + w * h, u, static_cast<size_t>(w * h / 4));
        std::memset(f + w * h + w * h / 4, v, static_cast<size_t>(w * h / 4));
        // Converted to RGB, then the channel is enabled so that its tile draws it.
        ASSERT_TRUE(wnd.ConvertToRgb(channel, w, h));
        wnd.AddChannel(channel);
    }
    QColor At(const QImage& img, int position)
    {
        // Samples 3 pixels inside the tile's left edge, halfway down.
        const CRect r = wnd.GetTileRect(position);
        return img.pixelColor(r.left + 3, r.top + r.Height() / 2);
    }

    TestOwner owner{nullptr};
    CVideoWnd wnd{&owner};
};

}  // namespace

TEST_F(VideoWndTest, StartsOnTheImagePathWithTheDocumentedDefaults)
{
    // The default path is the image (GDI) format.
    EXPECT_FALSE(wnd.IsDirectDraw());  // no OpenGL on the offscreen platform
    EXPECT_EQ(wnd.GetFormatCode(), kFormatGdi);
    EXPECT_EQ(wnd.GetSplit(), 14);
    // The height of -17 goes with the 12 points that GetOsdFontInfo reports.
    EXPECT_EQ(wnd.GetOsdFontHeight(), -17);
    int points = 0;
    wnd.GetOsdFontInfo(&points, nullptr, nullptr);
    EXPECT_EQ(points, 12);
    // Tile 0 of code 14 is (4,4,298,238) within its 300x240 cell: 4 pixels in at the outer edges
    // and 2 short of the next cell.
    EXPECT_EQ(wnd.GetTileRect(0), CRect(4, 4, 298, 238));
    // DirectDraw is refused here, and the format stays GDI.
    EXPECT_FALSE(wnd.SetDirectDraw(TRUE));
    EXPECT_EQ(wnd.GetFormatCode(), kFormatGdi);
}

TEST_F(VideoWndTest, PressingTheFourTileButtonCyclesPagesWithoutHold)
{
    wnd.SetChannelMask(0xFFFF, FALSE);
    wnd.SetHoldPage(FALSE);
    std::vector<int> pages;
    // Without hold, each SetSplitMode(1) moves on one of four pages and wraps from 3 back to 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(wnd.SetSplitMode(1));
        pages.push_back(wnd.GetPage());
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 0}));
    wnd.SetSplitMode(1);  // page 1
    // With hold on, further calls keep page 1.
    wnd.SetHoldPage(TRUE);
    wnd.SetSplitMode(1);
    wnd.SetSplitMode(1);
    EXPECT_EQ(wnd.GetPage(), 1);
}

TEST_F(VideoWndTest, PageCountOfZeroStillWraps)
{
    wnd.SetChannelCount(4);  // code 2 has no pages for four channels
    wnd.SetChannelMask(0xF, FALSE);
    wnd.SetHoldPage(FALSE);
    // Code 2 has no pages for four channels, so a second call leaves the page at 0 instead of
    // stepping.
    wnd.SetSplitMode(2);
    wnd.SetSplitMode(2);
    EXPECT_EQ(wnd.GetPage(), 0);
}

TEST_F(VideoWndTest, SplitModeLooksForAPageWithAnEnabledChannel)
{
    wnd.SetChannelMask(1u << 12, FALSE);
    // With only channel 12 enabled, code 1 goes to page 3, whose visible mask 0xF000 covers
    // channels 12 to 15.
    EXPECT_TRUE(wnd.SetSplitMode(1));
    EXPECT_EQ(wnd.GetPage(), 3);
    EXPECT_EQ(wnd.GetVisibleChannelMask(), 0xF000);
    // A channel counts as on the page only if it is visible and in the given mask; 0x0FFF leaves
    // out 12.
    EXPECT_TRUE(wnd.IsChannelOnPage(12, 0xFFFF));
    EXPECT_FALSE(wnd.IsChannelOnPage(3, 0xFFFF));
    EXPECT_FALSE(wnd.IsChannelOnPage(12, 0x0FFF));
    wnd.SetChannelMask(0, FALSE);
    // With no channel enabled the call returns false, yet code 6 is kept on page 0 with channels 0
    // to 8 (0x01FF) visible.
    EXPECT_FALSE(wnd.SetSplitMode(6));
    int code = -1;
    WORD visible = 0;
    wnd.GetSplitState(&code, &visible);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(visible, 0x01FF);
    // Codes outside 0..14 are rejected.
    EXPECT_FALSE(wnd.SetSplitMode(15));
    EXPECT_FALSE(wnd.SetSplitMode(-1));
}

TEST_F(VideoWndTest, Code6SecondPageDrawsPosition7TopLeft)
{
    wnd.SetChannelMask(0xFFFF, FALSE);
    wnd.SetHoldPage(FALSE);
    wnd.SetSplitMode(6);
    wnd.SetSplitMode(6);
    EXPECT_EQ(wnd.GetPage(), 1);
    // Page 1 of code 6 begins at channel 7: position 7 takes the top-left 400x320 cell, and 0xFF80
    // covers channels 7 to 15.
    EXPECT_EQ(wnd.GetTileRect(7), CRect(4, 4, 398, 318));
    EXPECT_EQ(wnd.GetVisibleChannelMask(), 0xFF80);
}

TEST_F(VideoWndTest, OutsideValuesAreCheckedBeforeTheyIndexAnything)
{
    wnd.SetChannelMask(0xFFFF, FALSE);
    // Code 15 and pages 4 and -1 are rejected; code 1 has pages 0 to 3.
    EXPECT_FALSE(wnd.SetSplitModePage(15, 0));
    EXPECT_FALSE(wnd.SetSplitModePage(1, 4));
    EXPECT_FALSE(wnd.SetSplitModePage(1, -1));
    EXPECT_TRUE(wnd.SetSplitModePage(1, 3));
    EXPECT_EQ(wnd.GetPage(), 3);
    EXPECT_TRUE(wnd.SetSplitModePage(7, 0));  // a count of... pages for 16 channels: 2

    UINT map[16];
    for (UINT i = 0; i < 16; ++i)
        map[i] = 15 - i;
    // A reversed map is accepted, putting channel 0 in tile 15.
    EXPECT_TRUE(wnd.SetTileMap(map));
    EXPECT_EQ(wnd.FindTileOfChannel(0), 15);
    map[0] = map[1];  // a channel twice, another never
    // A map with a duplicate is rejected and the previous map is kept.
    EXPECT_FALSE(wnd.SetTileMap(map));
    EXPECT_EQ(wnd.FindTileOfChannel(0), 15);
    map[0] = 77;
    EXPECT_FALSE(wnd.SetTileMap(map));
    // With TRUE as its second argument, SetChannelMask(0) brings the tile map back to the
    // identity.
    EXPECT_TRUE(wnd.SetChannelMask(0, TRUE));
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(wnd.GetTileChannel(t), t);
    // Position 16 is out of range and gives -1.
    EXPECT_EQ(wnd.GetTileChannel(16), -1);
    // Channels out of range go nowhere.
    wnd.AddChannel(16);
    wnd.SetChannelCovert(-1, TRUE);
    EXPECT_FALSE(wnd.AllocFrameBuffer(16, 10, 10, FALSE));
    // A zero width is refused.
    EXPECT_FALSE(wnd.AllocFrameBuffer(0, 0, 10, FALSE));
    // A buffer made again, at its old size or a new one, starts black; a
    // size refused leaves none.
    struct Case { int w, h; BOOL yuv; size_t size; };
    const Case cases[] = {{32, 16, FALSE, 32 * 16 * 3}, {32, 16, FALSE, 32 * 16 * 3}, {32, 16, TRUE, 32 * 16 * 3 / 2},
                          {64, 32, FALSE, 64 * 32 * 3}, {9000, 32, FALSE, 0}};
    for (const Case& c : cases) {
        // The old buffer is first filled with 0xAB, so the zero count proves the new one was
        // cleared, even when made again at the same size.
        if (BYTE* old = wnd.GetFrameBuffer(1))
            std::memset(old, 0xAB, wnd.GetFrameBufferSize(1));
        // A width of 9000 is refused, leaving size 0 and a null buffer.
        EXPECT_EQ(wnd.AllocFrameBuffer(1, c.w, c.h, c.yuv), c.size != 0);
        ASSERT_EQ(wnd.GetFrameBufferSize(1), c.size);
        const BYTE* frame = wnd.GetFrameBuffer(1);
        ASSERT_EQ(frame != nullptr, c.size != 0);
        EXPECT_EQ(std::count(frame, frame + c.size, 0), static_cast<long>(c.size)) << c.w << "x" << c.h;
    }
}

TEST_F(VideoWndTest, SingleChannelView)
{
    // Refused while no channel is enabled.
    EXPECT_FALSE(wnd.ShowSingleChannel(5));
    wnd.SetChannelMask(0xFFFF, FALSE);
    EXPECT_TRUE(wnd.ShowSingleChannel(5));
    EXPECT_EQ(wnd.GetSplit(), 0);
    // In single view the page equals the channel, here 5, with only bit 5 visible, layout
    // selection 0 and second mask 0.
    EXPECT_EQ(wnd.GetPage(), 5);
    EXPECT_EQ(wnd.GetVisibleChannelMask(), 1u << 5);
    EXPECT_EQ(wnd.GetLayoutSel(), 0);
    EXPECT_EQ(wnd.GetSecondMask(), 0);
    // The one tile is 1192x952, the area less 4 pixels on each side.
    EXPECT_EQ(wnd.GetTileSize(5), CSize(1192, 952));
}

TEST_F(VideoWndTest, FitCaptionShortensToTheTileAndCutsAtCharacters)
{
    EXPECT_EQ(wnd.FitCaption(0, 400, "CAM", TRUE), "CAM");
    const std::string longName = "A very long camera name at the front door";
    const std::string fitted = wnd.FitCaption(0, 200, longName, TRUE);
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    // The text before the dots fits within the tile width less 95, here 105 pixels.
    EXPECT_LE(wnd.TextWidth(fitted.substr(0, fitted.size() - 3)), 200 - 95);
    // Multi-byte characters are dropped whole.
    std::string accents;
    for (int i = 0; i < 40; ++i)
        accents += "\xC3\xA9";
    const std::string cut = wnd.FitCaption(0, 150, accents, TRUE);
    // Each é is two UTF-8 bytes, so the bytes before the dots stay an even count.
    EXPECT_EQ((cut.size() - 3) % 2, 0u);
    // A tile narrower than the margin leaves only the dots, and stops.
    EXPECT_EQ(wnd.FitCaption(0, 10, longName, TRUE), "...");
    // A local camera name gets the channel prefix.
    owner.names[2] = "Door";
    // A local name (FALSE) gets "CH" and the channel number plus one, so channel 2 becomes "CH3
    // Door".
    EXPECT_EQ(wnd.FitCaption(2, 600, "Door", FALSE), "CH3 Door");
    // Bounded by the 260-byte field.
    EXPECT_LE(wnd.FitCaption(0, 100000, std::string(1000, 'x'), TRUE).size(), 259u);
}

TEST_F(VideoWndTest, TilesShowPicturesBlankAndCovertOnTheImagePath)
{
    // Linked both ways, so the window reads its session state from this owner.
    owner.wnd = &wnd;
    wnd.SetOwner(&owner);
    wnd.SetChannelMask(0x7, FALSE);
    wnd.SetSplitMode(1);
    Picture(0, 81, 90, 240);   // red
    Picture(1, 145, 54, 34);   // green
    Picture(2, 41, 240, 110);  // blue
    wnd.SetChannelCovert(2, TRUE);
    {
        std::lock_guard<std::mutex> lk(owner.m_mutex);
        owner.state.session = true;
        owner.state.liveOn = true;
        owner.state.livePermitted = 0xFFFD;  // channel 1 may not be watched live
    }
    // Each channel is drawn while its tile lock is held.
    for (int c = 0; c < 3; ++c) {
        CSingleLock lock(wnd.TileLock(c));
        wnd.DrawChannel(c);
    }
    QImage shot = wnd.ScreenImage();
    rztest::SaveImage(shot, "video_wnd_covert_rules");
    // Tile 0 shows its red picture: high red, low green.
    EXPECT_GT(At(shot, 0).red(), 200);
    EXPECT_LT(At(shot, 0).green(), 60);
    // Without permission and covert: never the picture.
    EXPECT_LT(At(shot, 1).green(), 100);
    EXPECT_LT(At(shot, 2).blue(), 100);
    EXPECT_EQ(wnd.TileContentAt(1), TileContent::Covert);
    EXPECT_EQ(wnd.TileContentAt(2), TileContent::Covert);
    // Tile 3 is blank, since mask 0x7 enables only channels 0 to 2.
    EXPECT_EQ(wnd.TileContentAt(3), TileContent::Blank);
    // A full repaint decides the same way.
    wnd.Repaint(TRUE);
    shot = wnd.ScreenImage();
    EXPECT_GT(At(shot, 0).red(), 200);
    EXPECT_LT(At(shot, 1).green(), 100);
    EXPECT_LT(At(shot, 2).blue(), 100);
    // Live view over: the picture may show again (no session rule applies).
    {
        std::lock_guard<std::mutex> lk(owner.m_mutex);
        // The default state has no session, so channel 1's green shows again.
        owner.state = VideoSessionState{};
    }
    wnd.Repaint(TRUE);
    shot = wnd.ScreenImage();
    EXPECT_GT(At(shot, 1).green(), 200);
}

TEST_F(VideoWndTest, LastPageBlanksTheCellsItLeavesFree)
{
    wnd.SetChannelMask(0xFFFF, FALSE);
    // Code 2 has six cells; page 2 puts channels 12 to 15 in cells 0 to 3 and leaves cells 4 and 5
    // free.
    wnd.SetSplitModePage(2, 2);
    for (int c = 12; c < 16; ++c)
        Picture(c, 81, 90, 240);
    const QImage shot = wnd.ScreenImage();
    EXPECT_GT(At(shot, 12).red(), 200);
    // Cells 4 and 5 of code 2 (the free ones) show the blank picture, not
    // what channels 4 and 5 would.
    const CRect r4 = vlayout::CellRect(2, 4, 1200, 960, 2);
    // The blank picture is ComMark.bmp beside the program, else a plain tile.
    const QImage comMark(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ComMark.bmp")));
    // The expected blank is a 0x969696 grey tile with ComMark drawn over it, scaled, when that
    // file exists; the region must match it pixel for pixel.
    QImage blank(r4.Width(), r4.Height(), QImage::Format_RGB32);
    blank.fill(QColor(0x96, 0x96, 0x96));
    if (!comMark.isNull())
        QPainter(&blank).drawImage(blank.rect(), comMark);
    EXPECT_EQ(shot.copy(r4.left, r4.top, r4.Width(), r4.Height()), blank);
}

TEST_F(VideoWndTest, FrameRateTimerHalvesTheCount)
{
    for (int i = 0; i < 12; ++i)
        wnd.CountFrame(4);
    // Twelve counted frames give a rate of 6.
    wnd.UpdateFrameRates();
    EXPECT_EQ(wnd.GetFrameRate(4), 6);
    for (int i = 0; i < 13; ++i)
        wnd.CountFrame(4);
    // A WM_TIMER for TIMER_FRAME_RATE updates the same way: 13 frames give 7, so a half rounds up.
    wnd.SendMessage(WM_TIMER, TIMER_FRAME_RATE, 0);
    EXPECT_EQ(wnd.GetFrameRate(4), 7);
    // A tick with no new frames gives 0, so the count starts again on each tick.
    wnd.SendMessage(WM_TIMER, TIMER_FRAME_RATE, 0);
    EXPECT_EQ(wnd.GetFrameRate(4), 0);
}
