// Editing the cell grids with real mouse events: a click toggles (motion) or
// paints (week) one cell, a drag every cell the band touches; read-only
// grids ignore the mouse.
#include <algorithm>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QRubberBand>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"
#include "ui/GridCtrls.h"

namespace {

template <class Grid> struct Host {
    CWnd parent;
    Grid grid;
    Host(int w, int h)
    {
        parent.Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, w + 20, h + 20), nullptr, 0);
        grid.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + w, 10 + h), &parent, 437);
    }
    ~Host()
    {
        grid.RemoveAllCells();
        parent.DestroyWindow();
    }
    // Events go to the grid's widget in grid coordinates; a move carries the left button as held,
    // as during a real drag, and a release reports no button still down.
    void Press(QPoint p) { wintest::Mouse(grid.GetWidget(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void Move(QPoint p) { wintest::Mouse(grid.GetWidget(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p)
    {
        wintest::Mouse(grid.GetWidget(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void Click(QPoint p) { Press(p), Release(p); }
    // One move halfway and one at the end, so the band grows in two steps before the release.
    void Drag(QPoint from, QPoint to)
    {
        Press(from);
        Move((from + to) / 2);
        Move(to);
        Release(to);
    }
};

void AddMotionCells(CMotionGridCtrl& g)
{
    // Cells are added row by row, so a cell's index is 11 * row + column.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c)
            g.AddCell(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1));
}

void AddHourCells(CScheduleGridCtrl& g)
{
    // Cells are added hour by hour (index 7 * hour + day), while the byte written is 24 * day +
    // hour.
    for (int h = 0; h < 24; ++h)
        for (int d = 0; d < 7; ++d)
            g.AddCell(50 * d, 15 * h, 50 * (d + 1), 15 * (h + 1));
}

} // namespace

TEST(GridEdit, MotionClickTogglesOneCellAndADragInvertsEveryTouchedCell)
{
    Host<CMotionGridCtrl> host(363, 288);
    CMotionGridCtrl& g = host.grid;
    std::vector<BYTE> area(99 * 16, 0);
    g.SetGrid(area.data(), area.size());
    AddMotionCells(g);
    g.m_nCamera = 2;
    // Camera 2's cells are bytes 198 to 296 of the 16-camera field.
    const int base = 99 * 2;

    // (137, 101) lies in column 4 (132-164) and row 3 (96-127), so the byte is 198 + 33 + 4.
    host.Click(QPoint(33 * 4 + 5, 32 * 3 + 5)); // row 3, column 4
    EXPECT_EQ(area[base + 11 * 3 + 4], 1);
    EXPECT_EQ(std::count(area.begin(), area.end(), 1), 1);
    // A cell's right and bottom edges belong to the next cell: 33 * 4 + 32 = 164 is still column
    // 4, and 32 * 3 + 31 = 127 is still row 3.
    host.Click(QPoint(33 * 4 + 32, 32 * 3 + 31)); // the same cell's last pixel
    EXPECT_EQ(area[base + 11 * 3 + 4], 0);
    host.Click(QPoint(33, 32)); // a corner belongs to the cell right and below
    EXPECT_EQ(area[base + 11 * 1 + 1], 1);
    EXPECT_EQ(std::count(area.begin(), area.end(), 1), 1);

    // Rows 0-1, columns 0-2 with a mix: (1, 1) on, the rest off. The band
    // from (10, 10) to (70, 40) touches exactly these six cells.
    host.Drag(QPoint(70, 40), QPoint(10, 10));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(area[base + 11 * r + c], (r == 1 && c == 1) ? 0 : 1) << r << "," << c;
    // Five ones prove that cell (1, 1), on before the drag, was turned off rather than set.
    EXPECT_EQ(std::count(area.begin(), area.end(), 1), 5) << "no cell outside the band and no other camera";
    EXPECT_EQ(g.GetCell(11 + 1)->m_nValue, 0);

    // A band ending on a cell's first pixel touches that cell too.
    host.Drag(QPoint(33 * 10 + 3, 32 * 8 + 3), QPoint(33 * 9, 32 * 8));
    EXPECT_EQ(area[base + 98], 1);
    EXPECT_EQ(area[base + 97], 1);

    // SelectAll writes only the shown camera's 99 bytes, leaving the other 15 cameras alone.
    g.SelectAll();
    EXPECT_EQ(std::count(area.begin() + base, area.begin() + base + 99, 1), 99);
    EXPECT_EQ(std::count(area.begin(), area.end(), 1), 99) << "only the shown camera";
    g.ClearAll();
    EXPECT_EQ(std::count(area.begin(), area.end(), 0), static_cast<long>(area.size()));
}

TEST(GridEdit, ReadOnlyGridsIgnorePressAndRelease)
{
    Host<CMotionGridCtrl> motion(363, 288);
    std::vector<BYTE> cells(99, 0);
    motion.grid.SetGrid(cells.data(), cells.size());
    AddMotionCells(motion.grid);
    motion.grid.m_bReadOnly = 1;
    motion.Click(QPoint(20, 20));
    motion.Drag(QPoint(5, 5), QPoint(300, 200));
    EXPECT_EQ(std::count(cells.begin(), cells.end(), 0), 99);
    // A read-only press leaves no mouse capture behind.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    Host<CScheduleGridCtrl> week(350, 360);
    std::vector<BYTE> hours(168, 0);
    week.grid.SetGrid(hours.data(), hours.size());
    AddHourCells(week.grid);
    week.grid.m_nProfile = 4;
    week.grid.m_bReadOnly = 1;
    week.Click(QPoint(20, 20));
    week.Drag(QPoint(5, 5), QPoint(300, 200));
    EXPECT_EQ(std::count(hours.begin(), hours.end(), 0), 168);

    // A press on an editable grid that is made read-only before the release
    // changes nothing either.
    week.grid.m_bReadOnly = 0;
    week.Press(QPoint(20, 20));
    week.grid.m_bReadOnly = 1;
    week.Release(QPoint(20, 20));
    EXPECT_EQ(std::count(hours.begin(), hours.end(), 0), 168);
}

TEST(GridEdit, WeekClickAndDragPaintTheProfileAndNeverToggle)
{
    Host<CScheduleGridCtrl> host(350, 360);
    CScheduleGridCtrl& g = host.grid;
    // The fill of 3 marks every byte that no edit reached.
    std::vector<BYTE> week(168, 3);
    g.SetGrid(week.data(), week.size());
    AddHourCells(g);
    g.m_nProfile = 5;

    host.Click(QPoint(50 * 3 + 10, 15 * 13 + 5)); // day 3, hour 13
    EXPECT_EQ(week[85], 5);
    // A week cell takes the profile value on every click instead of toggling, so the second click
    // leaves 5.
    host.Click(QPoint(50 * 3 + 10, 15 * 13 + 5)); // again: still set, not toggled
    EXPECT_EQ(week[85], 5);

    // Days 1-2, hours 0-1.
    host.Drag(QPoint(60, 2), QPoint(140, 20));
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) {
            const bool band = (d == 1 || d == 2) && h <= 1;
            EXPECT_EQ(week[24 * d + h], band || (d == 3 && h == 13) ? 5 : 3) << d << "," << h;
        }

    // A click paints 0 for a profile above 8; FillAll and ClearAll cover
    // the week.
    g.m_nProfile = 9;
    host.Click(QPoint(5, 5));
    EXPECT_EQ(week[0], 0);
    g.m_nProfile = 7;
    // With profiles on, FillAll writes the current profile, 7, into all 168 hours.
    g.m_bProfiles = 1;
    g.FillAll();
    EXPECT_EQ(std::count(week.begin(), week.end(), 7), 168);
    g.m_bProfiles = 0; // plain mode fills with 1
    g.FillAll();
    EXPECT_EQ(std::count(week.begin(), week.end(), 1), 168);
    g.ClearAll();
    EXPECT_EQ(std::count(week.begin(), week.end(), 0), 168);
}

TEST(GridEdit, AWriterReceivesEveryEditAndCellsBeyondItsSizeAreNotWritten)
{
    Host<CMotionGridCtrl> host(363, 288);
    CMotionGridCtrl& g = host.grid;
    std::vector<std::pair<size_t, BYTE>> writes;
    // The writer takes the place of an array: each edit is reported as a byte index and value,
    // bounded by the size given, 99 * 16 = 1584.
    g.SetGridWriter([&](size_t i, BYTE v) { writes.emplace_back(i, v); }, 99 * 16);
    AddMotionCells(g);
    g.m_nCamera = 15;
    // With no array behind it, the click still turns the cell on and reports byte 99 * 15 + 11 * 8
    // + 10 = 1583 with value 1.
    host.Click(QPoint(33 * 10 + 1, 32 * 8 + 1));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<size_t, BYTE>(1583, 1)));
    // Camera 16 starts at byte 1584, the writer's size, so SelectAll reports nothing.
    g.m_nCamera = 16; // past the writer's size
    g.SelectAll();
    EXPECT_EQ(writes.size(), 1u);
}

TEST(GridEdit, EachDeliveryIsShownAtTheNextPaintAndOnlyItsTintOnOnCells)
{
    // The grid has no window; PaintTo draws straight into a QImage, so each paint uses the picture
    // delivered last.
    CMotionGridCtrl g;
    std::vector<BYTE> cells(99, 0);
    g.SetGrid(cells.data(), cells.size());
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c)
            g.AddCell(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1));
    g.SetCellOn(RECT(0, 0, 33, 32));
    g.m_bHasPicture = 1;
    // Delivers a 64 x 48 picture of one flat BGR colour.
    auto deliver = [&](BYTE b, BYTE gr, BYTE r) {
        std::vector<BYTE> pic(64 * 48 * 3);
        for (size_t i = 0; i < pic.size(); i += 3)
            pic[i] = b, pic[i + 1] = gr, pic[i + 2] = r;
        ASSERT_TRUE(g.SetPicture(nullptr, pic.data(), 0, 64, 48));
    };
    auto paint = [&](QSize size) {
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        g.PaintTo(p, size);
        return img;
    };
    deliver(10, 20, 30);
    QImage a = paint(QSize(363, 288));
    EXPECT_EQ(a.pixel(100, 100) & 0xFFFFFF, qRgb(30, 20, 10) & 0xFFFFFF);
    // Cell (0, 0) is on, so its pixel gets the tint: blue 10 - 80 held at 0, green 20 + 80 = 100,
    // red 30 + 80 = 110.
    EXPECT_EQ(a.pixel(16, 16) & 0xFFFFFF, qRgb(110, 100, 0) & 0xFFFFFF);
    deliver(200, 100, 0);
    QImage b = paint(QSize(363, 288));
    EXPECT_EQ(b.pixel(100, 100) & 0xFFFFFF, qRgb(0, 100, 200) & 0xFFFFFF) << "the new picture, not the first";
    // The tint comes from the new delivery: blue 200 becomes 120, green 180, red 80.
    EXPECT_EQ(b.pixel(16, 16) & 0xFFFFFF, qRgb(80, 180, 120) & 0xFFFFFF);
    // Another client size without a delivery: the same picture, cut anew.
    QImage c = paint(QSize(200, 150));
    // The smaller paint's bottom-right pixel still shows the picture's colour, so the picture
    // covers the whole new size.
    EXPECT_EQ(c.pixel(199, 149) & 0xFFFFFF, qRgb(0, 100, 200) & 0xFFFFFF);
    g.RemoveAllCells();
}
