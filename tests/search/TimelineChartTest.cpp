#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include <QWheelEvent>

#include "platform/sys/ByteOrder.h"
#include "search/TimelineChart.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

namespace {

DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

struct Host : ITimelineChartHost {
    int closes = 0, views = 0;
    std::vector<int> clicks;
    void OnChartPopupsClose() override { ++closes; }
    void OnChartClick(int seconds) override { clicks.push_back(seconds); }
    void OnChartViewChanged() override { ++views; }
};

class TimelineChartTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.MoveWindow(100, 100, 403, 417);
        page.LoadBitmap(1757);
        chartBmp.LoadBitmap(1756);
        for (int i = 0; i < 6; ++i)
            bars[i].LoadBitmap(1763 + i);
        HBITMAP segs[6];
        for (int i = 0; i < 6; ++i)
            segs[i] = bars[i].GetHandle();
        ASSERT_TRUE(chart.CreateChart(&host, 900));
        chart.SetBitmaps(page.GetHandle(), chartBmp.GetHandle(), segs);
        chart.SetDay(2009, 2, 6);
        // Row 0: alarm 01:00-03:00 and two touching motion records; row 2:
        // kinds 0x06 (motion wins) from the previous evening to 01:30; row 3:
        // 10 s of audio; row 5: channel outside the mask.
        Add(0x1, 0x02, At(2009, 3, 7, 1, 0, 0), At(2009, 3, 7, 3, 0, 0));
        Add(0x1, 0x04, At(2009, 3, 7, 4, 0, 0), At(2009, 3, 7, 6, 0, 0));
        Add(0x1, 0x04, At(2009, 3, 7, 6, 5, 0), At(2009, 3, 7, 8, 0, 0));
        Add(0x4, 0x06, At(2009, 3, 6, 23, 0, 0), At(2009, 3, 7, 1, 30, 0));
        Add(0x8, 0x10, At(2009, 3, 7, 12, 0, 0), At(2009, 3, 7, 12, 0, 10));
        Add(0x20, 0x01, At(2009, 3, 7, 12, 0, 0), At(2009, 3, 7, 23, 0, 0));
        Add(0x10, 0x20, At(2009, 3, 7, 22, 0, 0), At(2009, 3, 8, 2, 0, 0));
        reply.resize(reply.size() + 5, 0xEE);  // a ragged tail
        chart.SetSegments(reply.data(), reply.size());
        chart.SetChannelMask(0xFFFF & ~0x20u);
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        UiTest::TearDown();
    }
    void Add(DWORD mask, BYTE kinds, DWORD s, DWORD e)
    {
        BYTE r[24] = {};
        StoreBE32(r, mask);
        r[4] = kinds;
        StoreBE32(r + 16, s);
        StoreBE32(r + 20, e);
        reply.insert(reply.end(), r, r + 24);
    }
    // A page point of the chart's picture.
    QRgb Px(const QImage& img, int x, int y) { return img.pixel(x - 113, y - 70); }
    QImage Shot()
    {
        wintest::Pump(30);
        return Picture(chart);
    }
    QPoint P(int x, int y) { return QPoint(x - 113, y - 70); }
    QRgb Bar(int kind) { return bars[kind].GetImage()->convertToFormat(QImage::Format_RGB32).pixel(0, 4); }

    Host sink;
    CTimelineChart chart{&sink};
    CBitmap page, chartBmp, bars[6];
    std::vector<BYTE> reply;
};

}  // namespace

TEST_F(TimelineChartTest, DrawsBarsWhereTheGeometrySays)
{
    chart.SetChosenTime(0);
    QImage img = Shot();
    rztest::SaveScreenshot(host.GetWidget(), "search_timeline_chart");
    const int row0 = 76 + 4, row2 = 76 + 36 + 4, row3 = 76 + 54 + 4, row4 = 76 + 72 + 4, row5 = 76 + 90 + 4;
    EXPECT_EQ(Px(img, 113 + 12, row0), Bar(1));   // 01:00 alarm starts
    EXPECT_EQ(Px(img, 113 + 71, row0), Bar(2));   // the two motion records touch
    EXPECT_EQ(Px(img, 113 + 72, row0), Bar(2));
    EXPECT_EQ(Px(img, 113 + 73, row0), Bar(2));
    EXPECT_EQ(Px(img, 113 + 10, row2), Bar(2));   // from midnight, motion over alarm
    EXPECT_EQ(Px(img, 113 + 144, row3), Bar(4));  // 10 s is one pixel wide
    EXPECT_NE(Px(img, 113 + 145, row3), Bar(4));
    EXPECT_NE(Px(img, 113 + 200, row5), Bar(0));  // outside the mask
    EXPECT_EQ(Px(img, 399, row4), Bar(5));        // clipped at the end of the day
    EXPECT_NE(Px(img, 401, row4), Bar(5));

    // The neighbour rule starts afresh at every paint: a repaint draws the
    // same picture, not bars pulled one pixel left.
    chart.Invalidate(FALSE);
    EXPECT_EQ(Shot(), img);
}

TEST_F(TimelineChartTest, ClickDragZoomAndScroll)
{
    QWidget* w = chart.GetWidget();
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);

    wintest::Click(w, P(257, 200));
    ASSERT_EQ(sink.clicks.size(), 1u);
    EXPECT_EQ(sink.clicks[0], 43200);
    EXPECT_EQ(sink.closes, 1);
    chart.SetChosenTime(sink.clicks[0]);

    // The cursor is mixed in with XOR: drawn over the chart it is not the
    // chart's own colour, and it leaves the bars left of it alone.
    QImage img = Shot();
    const QRgb under = chartBmp.GetImage()->convertToFormat(QImage::Format_RGB32).pixel(144, 2);
    EXPECT_EQ(Px(img, 257, 72) & 0xFFFFFFu, (under ^ 0x0000FFFFu) & 0xFFFFFFu);

    // A 100-pixel band zooms to 30,000 s at 104 s a pixel.
    Press(chart, P(150, 200));
    Drag(chart, P(200, 200));
    Drag(chart, P(250, 200));
    EXPECT_EQ(chart.BandLeft(), 150);
    EXPECT_EQ(chart.BandRight(), 250);
    Release(chart, P(250, 200));
    EXPECT_EQ(chart.Geometry().viewStart, 11100);
    EXPECT_EQ(chart.Geometry().viewEnd, 41100);
    EXPECT_EQ(chart.Geometry().secondsPerPixel, 104);
    EXPECT_EQ(chart.BandLeft(), -1);
    EXPECT_EQ(sink.views, 1);
    rztest::SaveScreenshot(host.GetWidget(), "search_timeline_chart_zoomed");

    // The wheel scrolls one pixel's worth; the right button zooms out.
    QWheelEvent wheel(QPointF(50, 50), QPointF(w->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
    EXPECT_EQ(chart.Geometry().viewStart, 11204);
    wintest::Mouse(w, QEvent::MouseButtonPress, P(200, 200), Qt::RightButton, Qt::RightButton);
    wintest::Mouse(w, QEvent::MouseButtonRelease, P(200, 200), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(chart.Geometry().viewStart, 0);
    EXPECT_EQ(chart.Geometry().viewEnd, 60000);
    EXPECT_EQ(chart.Geometry().secondsPerPixel, 208);
    EXPECT_EQ(sink.views, 3);

    // Arrow steps stay inside the day.
    chart.SetChosenTime(86340);
    EXPECT_EQ(chart.StepTime(+1), 86400);
    EXPECT_EQ(chart.StepTime(+1), 86400);
}
