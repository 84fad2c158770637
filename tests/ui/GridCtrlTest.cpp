/*
 * Checks the motion and schedule grids against the byte arrays behind them and against what they
 * paint. Each test builds a Host, a popup parent holding one grid at (10, 10). It lays out cells
 * as the pages do: 11 by 9 motion cells of 33x32 pixels, or 7 by 24 hour cells of 50x15. It then
 * points the grid at a vector with SetGrid, edits cells by rectangle and reads bytes back, or
 * compares screenshot pixels with bitmaps from the shared resource bundle. The tint tests check
 * the arithmetic directly: blue minus 80, green and red plus 80, held within 0-255.
 */
#include <algorithm>
#include <array>
#include <vector>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "platform/win/Afx.h"
#include "tests/support/Screenshot.h"
#include "ui/GridCtrls.h"
#include "tests/support/TestPaths.h"

namespace {

// Every test uses the one bundle loaded for the whole program, so none loads or frees its own.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// A parent window holding one grid control at (10, 10).
template <class Grid> struct Host {
    CWnd parent;
    Grid grid;
    Host(int w, int h)
    {
        parent.Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, w + 20, h + 20), nullptr, 0);
        // The grid's client area is exactly w by h, which the cell layouts below fill edge to
        // edge.
        grid.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + w, 10 + h), &parent, 437);
    }
    // Cells are removed before the parent window is destroyed; parent is declared before grid, so
    // the grid object is destroyed first when the members go.
    ~Host()
    {
        grid.RemoveAllCells();
        parent.DestroyWindow();
    }
    QImage Shot() { return grid.GetWidget()->grab().toImage(); }
};

// A motion cell is 33 wide and 32 high, so (8, 10) spans x 330-363 and y 256-288, the grid's
// bottom-right corner.
RECT MotionCell(int row, int col) { return RECT(33 * col, 32 * row, 33 * (col + 1), 32 * (row + 1)); }
// A day is a 50-pixel column and an hour a 15-pixel row, so (6, 23) spans x 300-350 and y 345-360.
RECT HourCell(int day, int hour) { return RECT(50 * day, 15 * hour, 50 * (day + 1), 15 * (hour + 1)); }

void AddMotionCells(CMotionGridCtrl& g)
{
    // Cells are added row by row, so a cell's index is 11 * row + column, 99 in all.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c)
            g.AddCell(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1));
}

void AddHourCells(CScheduleGridCtrl& g)
{
    // Cells are added hour by hour, so a cell's index is 7 * hour + day, while the byte it writes
    // is 24 * day + hour; for the last cell (day 6, hour 23) both come to 167.
    for (int h = 0; h < 24; ++h)
        for (int d = 0; d < 7; ++d)
            g.AddCell(50 * d, 15 * h, 50 * (d + 1), 15 * (h + 1));
}

// Drops the alpha byte so pixels compare as 0xRRGGBB.
QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(MotionGrid, CellsWriteTheirByteByTheAddressFormulaWithinTheArray)
{
    Host<CMotionGridCtrl> host(363, 288);
    CMotionGridCtrl& g = host.grid;
    // The record setup page hands over the whole field of 16 cameras.
    std::vector<BYTE> area(99 * 16, 7);
    g.SetGrid(area.data(), area.size());
    AddMotionCells(g);
    ASSERT_EQ(g.GetCellCount(), 99);

    // The byte is 99 * camera + 11 * row + column: camera 15, row 8, column 10 gives 1485 + 88 +
    // 10 = 1583.
    g.m_nCamera = 15;
    g.SetCellOn(MotionCell(8, 10));
    EXPECT_EQ(area[1583], 1) << "camera 15, row 8, column 10 is the field's last byte";
    g.m_nCamera = 3;
    g.SetCellOff(MotionCell(2, 4));
    EXPECT_EQ(area[99 * 3 + 11 * 2 + 4], 0);
    // Every other byte keeps its fill of 7, so each call touched exactly one byte.
    EXPECT_EQ(std::count(area.begin(), area.end(), 7), static_cast<long>(area.size()) - 2);

    // The log view's own 99 bytes: camera 1 would address past them, and
    // so would a camera index that is negative; nothing is written.
    std::vector<BYTE> own(99, 0);
    g.SetGrid(own.data(), own.size());
    // With only 99 bytes, camera 0 alone fits: camera 1 already starts at byte 99, and 1000000
    // puts 99 * camera far beyond any size.
    for (int camera : {1, -1, 1000000}) {
        g.m_nCamera = camera;
        g.SetCellOn(MotionCell(0, 0));
        g.SetCellOn(MotionCell(8, 10));
    }
    EXPECT_EQ(std::count(own.begin(), own.end(), 0), 99);
    // A rectangle that no cell has changes nothing.
    g.m_nCamera = 0;
    // Cells are matched by their whole rectangle, so cell (0, 0) shifted one pixel right finds
    // nothing.
    g.SetCellOn(RECT(1, 0, 34, 32));
    EXPECT_EQ(std::count(own.begin(), own.end(), 0), 99);
    g.SetCellOn(MotionCell(0, 0));
    EXPECT_EQ(own[0], 1);

    // No cells after RemoveAllCells: nothing more is written.
    EXPECT_TRUE(g.RemoveAllCells());
    EXPECT_EQ(g.GetCellCount(), 0);
    g.SetCellOn(MotionCell(1, 1));
    // Cell (1, 1) would be byte 11 + 1 = 12.
    EXPECT_EQ(own[12], 0);
}

TEST(MotionGrid, TintTurnsThePictureYellowishWithinTheByteRange)
{
    // Each case is one BGR pixel: blue loses 80 and stops at 0, green and red gain 80 and stop at
    // 255; inputs of 80 and 175 land exactly on those limits.
    struct Case {
        std::array<BYTE, 3> in, out; // blue, green, red
    } cases[] = {
        {{100, 100, 100}, {20, 180, 180}},
        {{50, 200, 240}, {0, 255, 255}},
        {{80, 175, 175}, {0, 255, 255}},
        {{255, 0, 0}, {175, 80, 80}},
    };
    for (const Case& c : cases) {
        std::array<BYTE, 4> px{c.in[0], c.in[1], c.in[2], 99};
        CMotionGridCtrl::Tint(px.data(), 4); // the lone fourth byte is no whole pixel
        EXPECT_EQ(px[0], c.out[0]);
        EXPECT_EQ(px[1], c.out[1]);
        EXPECT_EQ(px[2], c.out[2]);
        EXPECT_EQ(px[3], 99);
    }
}

TEST(MotionGrid, TintOfWholeBlocksMatchesThePixelRuleForEveryByteValue)
{
    // Every value in every colour position, over whole 48-byte blocks, a
    // tail of single pixels and one byte of an unfinished pixel.
    std::vector<BYTE> src(3 * 256 * 3 + 1);
    // Byte i is (i / 3) mod 256 plus 0, 7 or 14 by colour position, wrapped to a byte, so each
    // position sweeps all 256 values over the 768 pixels.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>((i / 3) % 256 + (i % 3) * 7);
    // 0xAA marks any byte TintCopy would leave unwritten.
    std::vector<BYTE> dst(src.size(), 0xAA);
    CMotionGridCtrl::TintCopy(dst.data(), src.data(), src.size());
    for (size_t i = 0; i + 1 < src.size(); ++i) {
        const int v = src[i];
        const int want = i % 3 == 0 ? std::max(0, v - 80) : std::min(255, v + 80);
        ASSERT_EQ(dst[i], want) << "byte " << i;
    }
    // The extra last byte, a blue with no green or red after it, is written from the source and
    // not left at 0xAA.
    EXPECT_EQ(dst.back(), src.back());
}

TEST(MotionGrid, PicturesAboveTheBufferSizeAreRefused)
{
    CMotionGridCtrl g;
    std::vector<BYTE> pic(352 * 240 * 3, 0x40);
    ASSERT_TRUE(g.SetPicture(nullptr, pic.data(), 0, 352, 240));
    EXPECT_EQ(g.GetPictureWidth(), 352);
    EXPECT_EQ(g.GetTinted()[0], 0);      // blue 0x40 - 80 held at 0
    EXPECT_EQ(g.GetTinted()[1], 0x90);   // green + 80

    // The buffer holds 1921 x 1089 pixels, so reading any of the refused sizes would stay inside
    // it.
    std::vector<BYTE> big(1921 * 1089 * 3, 0);
    struct Size {
        int w, h;
    } refused[] = {{1921, 1088}, {1920, 1089}, {0, 240}, {352, 0}, {-1, -1}};
    for (const Size& s : refused) {
        EXPECT_FALSE(g.SetPicture(nullptr, big.data(), 0, s.w, s.h)) << s.w << "x" << s.h;
        EXPECT_EQ(g.GetPictureWidth(), 352);
        EXPECT_EQ(g.GetPictureHeight(), 240);
    }
    EXPECT_FALSE(g.SetPicture(nullptr, nullptr, 0, 16, 16));
    EXPECT_FALSE(g.SetPicture(nullptr, big.data(), 0, 0x7FFFFFFF, 0x7FFFFFFF)) << "no overflow of w x h x 3";
    // 1920 x 1088 x 3 = 6266880 bytes is the limit; 3840 x 544 has the same pixel count and is
    // accepted.
    EXPECT_TRUE(g.SetPicture(nullptr, big.data(), 1, 1920, 1088)) << "the largest picture fits";
    EXPECT_TRUE(g.SetPicture(nullptr, big.data(), 1, 3840, 544)) << "the buffers' bytes decide, not the width";
}

TEST(MotionGrid, PaintsBitmapsWithoutPictureAndTheTintedPictureOverOnCells)
{
    ASSERT_NE(Bundle(), nullptr);
    Host<CMotionGridCtrl> host(363, 288);
    CMotionGridCtrl& g = host.grid;
    g.LoadBitmaps(Bundle());
    g.m_bReadOnly = 1;
    std::vector<BYTE> cells(99, 0);
    g.SetGrid(cells.data(), cells.size());
    AddMotionCells(g);
    // A diagonal band of cells on.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c)
            if (c == r || c == r + 1)
                g.SetCellOn(MotionCell(r, c));
    // The resources held as grid and on are full-size pictures, compared pixel for pixel at the
    // same coordinates as the off and on cells.
    const QImage grid = ResLoadBitmap(Bundle(), 2320);
    const QImage on = ResLoadBitmap(Bundle(), 2321);
    ASSERT_EQ(grid.size(), QSize(363, 288));

    QImage shot = host.Shot();
    rztest::SaveImage(shot, "ui_motion_grid_no_picture");
    EXPECT_EQ(Rgb(shot, 16, 16), on.pixel(16, 16) & 0xFFFFFF) << "cell (0, 0) is on";
    EXPECT_EQ(Rgb(shot, 33 * 4 + 16, 16), grid.pixel(33 * 4 + 16, 16) & 0xFFFFFF) << "cell (0, 4) is off";
    EXPECT_EQ(Rgb(shot, 33, 50), 0u) << "frames draw the grid lines";

    // A picture of four flat quarters, bottom-up BGR: the bottom half blue,
    // the top half red; the left half brighter than the right.
    const int w = 352, h = 240;
    std::vector<BYTE> pic(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &pic[(static_cast<size_t>(y) * w + x) * 3];
            const bool bottom = y < h / 2; // bottom-up rows
            const BYTE level = x < w / 2 ? 200 : 120;
            p[0] = bottom ? level : 0;
            p[1] = 30;
            p[2] = bottom ? 0 : level;
        }
    ASSERT_TRUE(g.SetPicture(&host.parent, pic.data(), 0, w, h));
    // m_bHasPicture selects the picture over the bitmaps, as clearing it further down shows.
    g.m_bHasPicture = 1;
    g.Invalidate(FALSE);
    shot = host.Shot();
    rztest::SaveImage(shot, "ui_motion_grid_picture");
    // The buffer's last row is drawn at the top. Cell (0, 4) at (148, 16) reads the top-left
    // quarter: red 200, green 30. On cells add the tint, so that red becomes 255, green 110 and
    // blue stays 0; the bottom-right blue 120 becomes 40, with red 80.
    EXPECT_EQ(Rgb(shot, 33 * 4 + 16, 16), qRgb(200, 30, 0) & 0xFFFFFF) << "off cell: the picture, top-left red";
    EXPECT_EQ(Rgb(shot, 16, 16), qRgb(255, 110, 0) & 0xFFFFFF) << "on cell: the tinted picture";
    EXPECT_EQ(Rgb(shot, 33 * 8 + 16, 32 * 7 + 16), qRgb(80, 110, 40) & 0xFFFFFF) << "on cell, bottom right, blue";
    EXPECT_EQ(Rgb(shot, 33 * 2 + 16, 32 * 7 + 16), qRgb(0, 30, 200) & 0xFFFFFF) << "off cell, bottom left";

    // Cleared picture flag: back to the bitmaps.
    g.m_bHasPicture = 0;
    g.Invalidate(FALSE);
    shot = host.Shot();
    EXPECT_EQ(Rgb(shot, 16, 16), on.pixel(16, 16) & 0xFFFFFF);
}

TEST(MotionGrid, AReadOnlyGridIgnoresTheMouse)
{
    Host<CMotionGridCtrl> host(363, 288);
    CMotionGridCtrl& g = host.grid;
    std::vector<BYTE> cells(99, 0);
    g.SetGrid(cells.data(), cells.size());
    AddMotionCells(g);
    g.m_bReadOnly = 1;
    // Messages go straight to the window procedure here; GridEditTest drives the same rule with
    // real Qt mouse events.
    g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    g.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(std::count(cells.begin(), cells.end(), 0), 99);
}

TEST(ScheduleGrid, CellsWriteDayTimes24PlusHourWithinTheArray)
{
    Host<CScheduleGridCtrl> host(350, 360);
    CScheduleGridCtrl& g = host.grid;
    std::vector<BYTE> week(168, 0);
    g.SetGrid(week.data(), week.size());
    AddHourCells(g);
    ASSERT_EQ(g.GetCellCount(), 168);

    // The byte is 24 * day + hour: day 3, hour 13 is 72 + 13 = 85.
    g.SetCellValue(HourCell(3, 13), 5);
    EXPECT_EQ(week[85], 5);
    g.SetCellValue(HourCell(6, 23), 0x108); // the low byte is written
    EXPECT_EQ(week[167], 8);
    // The cell keeps the full value, while the array gets only the low byte 0x08.
    EXPECT_EQ(g.GetCell(167)->m_nValue, 0x108);

    // A caller's array shorter than the week: the cells beyond it are not
    // written.
    std::vector<BYTE> shortWeek(24, 0);
    g.SetGrid(shortWeek.data(), shortWeek.size());
    // Day 1, hour 0 is byte 24, the first one past the 24-byte array, so only day 0's hour 23
    // lands.
    g.SetCellValue(HourCell(1, 0), 1);
    g.SetCellValue(HourCell(0, 23), 2);
    EXPECT_EQ(shortWeek[23], 2);
    EXPECT_EQ(std::count(shortWeek.begin(), shortWeek.end(), 0), 23);
    // A null array given with a nonzero size is kept as size 0.
    g.SetGrid(nullptr, 168);
    g.SetCellValue(HourCell(0, 0), 1); // no array: nothing written, no crash
    EXPECT_EQ(g.GetGridSize(), 0u);
}

TEST(ScheduleGrid, PaintsEachValueWithItsBitmapInBothModes)
{
    ASSERT_NE(Bundle(), nullptr);
    struct Mode {
        int profiles;
        const char* shot;
    } modes[] = {{1, "ui_schedule_grid_profiles"}, {0, "ui_schedule_grid_on_off"}};
    for (const Mode& m : modes) {
        Host<CScheduleGridCtrl> host(350, 360);
        CScheduleGridCtrl& g = host.grid;
        g.LoadBitmaps(Bundle(), m.profiles);
        g.m_bReadOnly = 1;
        std::vector<BYTE> week(168, 0);
        g.SetGrid(week.data(), week.size());
        AddHourCells(g);
        // Day d, hour h holds (d + h) mod 10: every value 0-9 appears.
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 24; ++h)
                g.SetCellValue(HourCell(d, h), m.profiles ? (d + h) % 10 : (d + h / 3) % 2);
        const QImage shot = host.Shot();
        rztest::SaveImage(shot, m.shot);
        // In profile mode value v compares against resource 1772 + v, except that 9, like 0, shows
        // the 1772 background; in plain mode 1 compares against 1770 and 0 against the 1771
        // background.
        const QImage background = ResLoadBitmap(Bundle(), m.profiles ? 1772 : 1771);
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 24; ++h) {
                const int v = m.profiles ? (d + h) % 10 : (d + h / 3) % 2;
                // Each cell is sampled near its centre, 25 pixels right and 7 down from its
                // corner.
                const int x = 50 * d + 25, y = 15 * h + 7;
                UINT id = m.profiles ? 1772 + v : (v ? 1770 : 1771);
                if (m.profiles && v == 9)
                    id = 1772; // nothing drawn over the background
                const QImage want = id == 1772 || id == 1771 ? background : ResLoadBitmap(Bundle(), id);
                ASSERT_EQ(Rgb(shot, x, y), want.pixel(x, y) & 0xFFFFFF) << d << "," << h << " value " << v;
            }
    }
}
