// The slider's position formulas and its posted begin/move/end messages
// under real drags; the progress bar's bar rules and percent text.
#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinProgressCtrl.h"
#include "ui/SkinSliderCtrl.h"

using namespace uitest;

namespace {
class SliderTest : public UiTest {
protected:
    // The playback position slider: channel 252 x 8 with an active part,
    // a 14-pixel thumb keyed by its top-left pixel.
    void Make(CSkinSliderCtrl& s, int id = 300)
    {
        // The Create rectangle is only a placeholder. The channel bitmap sets the real size, 252 x
        // 8, as the press test checks.
        ASSERT_TRUE(s.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 20, 20), &host, static_cast<UINT>(id)));
        ASSERT_TRUE(s.SetChannelBitmaps(1581, 1580, FALSE));
        ASSERT_TRUE(s.SetThumbBitmaps(1582, 1583, TRUE, SKIN_KEY_FROM_PIXEL, 0, 0));
        s.SetRange(0, 100);
    }
    // host.log holds every message since the host was created, so each call returns all slider
    // messages so far, not only the new ones. Counts therefore grow from one call to the next.
    std::vector<Msg> Posted(UINT lo = WM_SKIN_SLIDER_BEGIN, UINT hi = WM_SKIN_SLIDER_END)
    {
        wintest::Pump(20);
        std::vector<Msg> out;
        for (const Msg& m : host.log)
            if (m.message >= lo && m.message <= hi)
                out.push_back(m);
        return out;
    }
};
} // namespace

TEST(SliderGeometry, PositionAndPixelFormulasAtTheirEdges)
{
    CSkinSliderCtrl s;
    s.m_nWidth = 252;
    s.m_nThumbWidth = 20;
    // The thumb centre at position 0 sits half a thumb (10) in from the left, and at 100 it sits
    // 10 in from the right, 252 - 10 = 242. Position 50 falls in the middle, at 10 + 232 / 2 =
    // 126.
    EXPECT_EQ(s.PixelFromPos(0), 10);
    EXPECT_EQ(s.PixelFromPos(100), 242);
    EXPECT_EQ(s.PixelFromPos(50), 126);
    EXPECT_EQ(s.PosFromPixel(10), 0);
    EXPECT_EQ(s.PosFromPixel(242), 100);
    EXPECT_EQ(s.PosFromPixel(126), 50);
    // The left margin of 5 and the right margin of 7 shift both ends inward: 10 + 5 = 15 and 252 -
    // 7 - 10 = 235.
    s.SetMargin(5, 0, 7, 0);
    EXPECT_EQ(s.PixelFromPos(0), 15);
    EXPECT_EQ(s.PixelFromPos(100), 235);
    // Guards: an empty range or no travel at all stays at the low end.
    s.SetRange(7, 7);
    EXPECT_EQ(s.PixelFromPos(7), 15);
    s.SetRange(0, 100);
    // A 300-pixel thumb on a 252-pixel channel leaves no travel, and the mapping must return the
    // low end instead of dividing by zero.
    s.m_nThumbWidth = 300;
    EXPECT_EQ(s.PosFromPixel(40), 0);
    // SetPos clamps, max first then min; the range does not re-clamp.
    s.SetPos(150);
    EXPECT_EQ(s.m_nPos, 100);
    s.SetPos(-3);
    EXPECT_EQ(s.m_nPos, 0);
    s.SetPos(60);
    s.SetRange(0, 10);
    EXPECT_EQ(s.m_nPos, 60);
    s.SetRange(20, 10);
    s.SetPos(15);
    // Max is applied first, so 15 becomes 10, and then min raises it to 20.
    EXPECT_EQ(s.m_nPos, 20) << "min wins when min > max";
}

TEST_F(SliderTest, PressAwayFromTheThumbJumpsAndBeginCarriesTheNewPosition)
{
    CSkinSliderCtrl s;
    Make(s, 301);
    EXPECT_EQ(s.GetWidget()->size(), QSize(252, 8)) << "the slider takes the channel's size";
    Press(s, QPoint(126, 4));
    const auto msgs = Posted();
    // The press lies far from the thumb, which sits at pixel 10 for position 0, so the thumb jumps
    // first. MOVE is posted before BEGIN, and BEGIN already carries the new position.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_SKIN_SLIDER_MOVE);
    EXPECT_EQ(msgs[1].message, WM_SKIN_SLIDER_BEGIN);
    EXPECT_EQ(msgs[1].wParam, 301u);
    EXPECT_EQ(msgs[1].lParam, s.m_nPos);
    EXPECT_EQ(s.m_nPos, s.PosFromPixel(126));
    EXPECT_NEAR(s.m_nPos, 50, 1);
    Release(s, QPoint(126, 4));
    const auto after = Posted();
    // Three messages in total, because the two from the press are still in the log.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].message, WM_SKIN_SLIDER_END);
    EXPECT_EQ(after[2].lParam, s.m_nPos);
    EXPECT_FALSE(s.m_bDragging);
}

TEST_F(SliderTest, PressOnTheThumbKeepsItAndSubPixelDragsPostNothing)
{
    CSkinSliderCtrl s;
    Make(s);
    s.SetPos(40);
    const int p = s.PixelFromPos(40);
    Press(s, QPoint(p + 3, 4));
    auto msgs = Posted();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_SKIN_SLIDER_BEGIN);
    EXPECT_EQ(msgs[0].lParam, 40);
    // The 3-pixel offset from the thumb's left edge is kept, so the thumb does not jump under the
    // cursor when pressed.
    EXPECT_EQ(s.m_nDragOffset, 3);
    Drag(s, QPoint(p + 3, 6)); // no movement along the axis
    // Moving only across the axis posts nothing, so the log still holds just the BEGIN.
    EXPECT_EQ(Posted().size(), 1u);
    // Drag far beyond the right end: held at the end, the last move is max.
    Drag(s, QPoint(p + 60, 4));
    Drag(s, QPoint(900, 4));
    Drag(s, QPoint(950, 4));
    msgs = Posted();
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs.back().message, WM_SKIN_SLIDER_MOVE);
    // However far the cursor goes past the end, the last MOVE carries the range maximum of 100.
    EXPECT_EQ(msgs.back().lParam, 100);
    Release(s, QPoint(950, 4));
    EXPECT_EQ(Posted().back().message, WM_SKIN_SLIDER_END);
}

TEST_F(SliderTest, SetPosPostsNothingAndKeysDoNothing)
{
    CSkinSliderCtrl s;
    Make(s);
    s.SetPos(30);
    s.SetFocus();
    wintest::Key(s.GetWidget(), Qt::Key_Right);
    wintest::Key(s.GetWidget(), Qt::Key_Return);
    // Posted returns nothing, so neither SetPos nor the keys posted a slider message.
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(s.m_nPos, 30);
}

TEST_F(SliderTest, ActivePartRunsToTheThumbCentre)
{
    CSkinSliderCtrl s;
    ASSERT_TRUE(s.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 20, 20), &host, 5));
    ASSERT_TRUE(s.SetChannelBitmaps(1576, 1575, FALSE)); // volume: no thumb
    s.SetRange(0, 100);
    s.SetPos(50);
    const QImage img = Picture(s);
    const QImage channel = ResLoadBitmap(Bundle(), 1576).convertToFormat(QImage::Format_RGB32);
    const QImage active = ResLoadBitmap(Bundle(), 1575).convertToFormat(QImage::Format_RGB32);
    // The volume slider has no thumb. Left of the position pixel it shows the active bitmap, and
    // right of it the plain channel.
    const int p = s.PixelFromPos(50);
    const int y = img.height() - 2;
    EXPECT_EQ(img.pixel(p - 2, y), active.pixel(p - 2, y));
    EXPECT_EQ(img.pixel(p + 2, y), channel.pixel(p + 2, y));
    EXPECT_FALSE(s.SetChannelBitmaps(8999, 0, FALSE)) << "a missing bitmap fails";
}

TEST_F(UiTest, ProgressBarRulesAndPercent)
{
    CSkinProgressCtrl p;
    ASSERT_TRUE(p.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 28), &host, 422));
    ASSERT_TRUE(p.SetBkBitmap(1635, 3));
    ASSERT_TRUE(p.SetBarBitmap(1636));
    // The middle's end with 10-pixel caps on a 300-pixel bar.
    p.m_bmBackground.bmWidth = 30;
    p.SetRange(0, 100);
    EXPECT_STREQ(p.m_strPercent.GetString(), "0 %");
    p.SetPos(50);
    EXPECT_EQ(p.BarMiddleRight(), 152);
    p.SetPos(100);
    // At the top of the range the middle ends at 300 - 10 = 290, leaving the right cap's 10 pixels
    // free.
    EXPECT_EQ(p.BarMiddleRight(), 290) << "held short of the right cap";
    p.SetPos(500);
    EXPECT_EQ(p.m_nPos, 100);

    p.ShowPercent(TRUE, 0x00FEFE);
    p.SetRange(0, 1000);
    p.SetPos(375);
    // 375 out of 1000 is 37.5 %, shown with one decimal.
    EXPECT_STREQ(p.m_strPercent.GetString(), "37.5 %");
    p.SetRange(5, 5);
    p.SetPos(5);
    EXPECT_STREQ(p.m_strPercent.GetString(), "0 %") << "an empty range keeps its text";
}

TEST_F(UiTest, ScreenshotOfSlidersAndProgress)
{
    CSkinSliderCtrl pos, vol, row;
    ASSERT_TRUE(pos.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 20, 20), &host, 1));
    pos.SetChannelBitmaps(1581, 1580, FALSE);
    pos.SetThumbBitmaps(1582, 1583, TRUE, SKIN_KEY_FROM_PIXEL, 0, 0);
    pos.SetPos(35);
    ASSERT_TRUE(vol.Create("", WS_CHILD | WS_VISIBLE, CRect(280, 6, 290, 20), &host, 2));
    vol.SetChannelBitmaps(1576, 1575, FALSE);
    vol.SetPos(70);
    ASSERT_TRUE(row.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 30, 20, 40), &host, 3));
    row.SetChannelBitmaps(1697, 1698, FALSE);
    row.SetPos(60);
    CSkinProgressCtrl bars[3];
    // Positions 1, 50 and 100 show the bar near empty, half full and full.
    const int at[3] = {1, 50, 100};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bars[i].Create("", WS_CHILD | WS_VISIBLE, CRect(10, 50 + 22 * i, 290, 68 + 22 * i), &host, 10 + i));
        bars[i].SetBkBitmap(1635, 3);
        bars[i].SetBarBitmap(1636);
        bars[i].ShowPercent(TRUE, 0x00FEFE);
        bars[i].SetRange(0, 100);
        bars[i].SetPos(at[i]);
    }
    CSkinProgressCtrl light;
    ASSERT_TRUE(light.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 120, 290, 134), &host, 20));
    light.SetBkBitmap(1644, 3);
    light.SetBarBitmap(1645);
    light.ShowPercent(TRUE, 0x783C3C);
    light.SetRange(0, 100);
    light.SetPos(42);
    host.MoveWindow(0, 0, 360, 140);
    EXPECT_FALSE(rztest::SaveScreenshot(host.GetWidget(), "controls_sliders_progress").empty());
}
