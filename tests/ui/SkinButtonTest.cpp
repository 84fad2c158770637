// The skinned buttons driven by real mouse events: their state tables, the
// frames they draw, their cursors and the messages their parents get.
#include <QCursor>

#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinButton.h"

using namespace uitest;

namespace {
constexpr UINT kStrip = 1570; // 28 x 28, seven frames (Sound)
constexpr UINT kCaptionStrip = 2009;

// Make creates a button on the host, loads a strip into it and then shrinks it to one frame. Every
// test needs this before sending mouse events.
class SkinButtonTest : public UiTest {
protected:
    void Make(CSkinButton& b, UINT bitmap, int id, CPoint at = CPoint(10, 10))
    {
        ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &host, static_cast<UINT>(id)));
        ASSERT_TRUE(b.LoadBitmap(bitmap));
        // LoadBitmap sizes the button to the whole strip; the owner then
        // gives it one frame's rectangle.
        const QImage strip = ResLoadBitmap(Bundle(), bitmap);
        // Before MoveWindow the widget is as big as the whole strip; a LoadBitmap that sized it
        // any other way fails here.
        EXPECT_EQ(b.GetWidget()->size(), strip.size());
        // The two ids named here hold four frames and every other strip holds seven. The frame
        // width is the strip width divided by that count.
        const int frames = bitmap == kCaptionStrip || bitmap == 1510 ? 4 : 7;
        b.MoveWindow(at.x, at.y, strip.width() / frames, strip.height());
    }
};
} // namespace

TEST_F(SkinButtonTest, HoverFollowsTheStateTable)
{
    CSkinButton b;
    Make(b, kStrip, 100);
    struct Case {
        int start, under, after;
    } cases[] = {{0, 2, 0}, {4, 6, 4}, {1, 1, 1}, {5, 5, 5}, {7, 7, 7}};
    // Only states 0 and 4 react to hover: each rises by 2 and drops back on leave. States 1, 5 and
    // 7 stay as they are.
    for (const Case& c : cases) {
        b.SetState(c.start);
        Hover(b);
        EXPECT_EQ(b.GetSkinState(), c.under) << "start " << c.start;
        Leave(b);
        EXPECT_EQ(b.GetSkinState(), c.after) << "start " << c.start;
    }
}

TEST_F(SkinButtonTest, EachStateDrawsItsFrameAndUnknownStatesDrawFrameZero)
{
    CSkinButton b;
    Make(b, kStrip, 100);
    b.SetState(7);
    // State 7 maps to frame 7 even though kStrip's seven frames are numbered 0 to 6.
    EXPECT_EQ(b.FrameForState(), 7) << "a strip of 8 frames would show its last one";
    for (int state : {0, 1, 2, 3, 4, 5, 6, 9, -1}) {
        b.SetState(state);
        // States 0 to 7 show their own frame; anything else, such as 9 or -1, falls back to frame
        // 0.
        const int frame = state >= 0 && state <= 7 ? state : 0;
        EXPECT_EQ(Picture(b), StripFrame(kStrip, 28, frame)) << "state " << state;
    }
}

TEST_F(SkinButtonTest, DisabledButtonIgnoresSetStateAndEnableReturnsToNormal)
{
    CSkinButton b;
    Make(b, kStrip, 100);
    // Disabling replaces state 4 with 3. SetState is then ignored until EnableButton(TRUE), which
    // resets to 0 rather than restoring 4.
    b.SetState(4);
    b.EnableButton(FALSE);
    EXPECT_EQ(b.GetSkinState(), 3);
    EXPECT_TRUE(b.m_bNoCursor);
    EXPECT_FALSE(b.IsWindowEnabled());
    b.SetState(1);
    EXPECT_EQ(b.GetSkinState(), 3);
    EXPECT_EQ(Picture(b), StripFrame(kStrip, 28, 3));
    b.EnableButton(TRUE);
    EXPECT_EQ(b.GetSkinState(), 0);
    EXPECT_FALSE(b.m_bNoCursor);
    EXPECT_TRUE(b.IsWindowEnabled());
}

TEST_F(SkinButtonTest, PressAndReleaseReachTheParentBeforeTheClick)
{
    CSkinButton b;
    Make(b, kStrip, 101);
    Press(b, QPoint(5, 5));
    Release(b, QPoint(5, 5));
    // Exactly three messages arrive: a press notice with lParam 0, a second with lParam 1, then
    // WM_COMMAND. Each notice's wParam is the button's own window handle.
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[0].message, WM_SKIN_BUTTON_PRESS);
    EXPECT_EQ(host.log[0].wParam, reinterpret_cast<WPARAM>(b.GetSafeHwnd()));
    EXPECT_EQ(host.log[0].lParam, 0);
    EXPECT_EQ(host.log[1].message, WM_SKIN_BUTTON_PRESS);
    EXPECT_EQ(host.log[1].lParam, 1);
    EXPECT_EQ(host.log[2].message, WM_COMMAND);
    // The control id 101 goes in the low word and BN_CLICKED in the high word.
    EXPECT_EQ(host.log[2].wParam, MAKEWPARAM(101, BN_CLICKED));

    // A release outside: the parent hears both edges, but no click.
    host.log.clear();
    Press(b, QPoint(5, 5));
    // (60, 60) lies outside the one-frame rectangle that Make set.
    Drag(b, QPoint(60, 60));
    Release(b, QPoint(60, 60));
    ASSERT_EQ(host.Only(WM_SKIN_BUTTON_PRESS).size(), 2u);
    EXPECT_TRUE(host.Only(WM_COMMAND).empty());
}

TEST_F(SkinButtonTest, CaptionAndTextButtonsSendOnlyTheClick)
{
    CSkinCaptionButton caption;
    Make(caption, kCaptionStrip, 102);
    CSkinTextButton text;
    Make(text, kStrip, 103, CPoint(200, 10));
    // The same press and release on either subclass yields a single WM_COMMAND and none of the
    // press notices the plain button sends.
    for (CSkinButton* b : {static_cast<CSkinButton*>(&caption), static_cast<CSkinButton*>(&text)}) {
        host.log.clear();
        Press(*b, QPoint(5, 5));
        Release(*b, QPoint(5, 5));
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_EQ(host.log[0].message, WM_COMMAND);
    }
    // The caption button keeps the press point in its own client coordinates.
    EXPECT_EQ(caption.m_ptDown, CPoint(5, 5));
}

TEST_F(SkinButtonTest, CursorIsHandOverAnEnabledButtonAndForbiddenOverADisabledOne)
{
    CSkinButton b;
    Make(b, kStrip, 100);
    Hover(b);
    EXPECT_EQ(b.GetWidget()->cursor().shape(), Qt::PointingHandCursor);
    // Disabled widgets get no mouse events here; the cursor choice is the
    // button's own.
    b.EnableButton(FALSE);
    // -1 matches no shape, so this passes only if m_bNoCursor is set and its cursor is the
    // forbidden one.
    EXPECT_EQ(b.m_bNoCursor ? CursorShapeOf(b.m_hNoCursor) : -1, static_cast<int>(Qt::ForbiddenCursor));
}

TEST_F(SkinButtonTest, TextButtonHoversOnlyWithMarksAndDrawsFrameOneWhenHovered)
{
    CSkinTextButton t;
    Make(t, kStrip, 100);
    t.SetState(1);
    Hover(t);
    // m_bMarks starts clear, so hovering leaves state 1 alone and the cursor stays an arrow.
    EXPECT_EQ(t.GetSkinState(), 1) << "without marks the button ignores the mouse";
    EXPECT_EQ(t.GetWidget()->cursor().shape(), Qt::ArrowCursor);
    t.m_bMarks = 1;
    Hover(t);
    EXPECT_EQ(t.GetSkinState(), 2);
    EXPECT_EQ(t.GetWidget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(t.FrameForState(), 1);
    EXPECT_EQ(t.ColourForState(), t.m_crHover);
    Leave(t);
    EXPECT_EQ(t.GetSkinState(), 1);
    // Frame and colour for each state.
    struct Case {
        int state, frame;
        COLORREF colour;
    } cases[] = {{0, 0, t.m_crNormal}, {1, 1, t.m_crOn}, {2, 1, t.m_crHover}, {3, 3, t.m_crNormal}, {6, 0, t.m_crNormal}};
    for (const Case& c : cases) {
        t.m_nState = c.state;
        EXPECT_EQ(t.FrameForState(), c.frame) << c.state;
        EXPECT_EQ(t.ColourForState(), c.colour) << c.state;
    }
}

TEST_F(SkinButtonTest, CaptionButtonFramesColoursAndPlacement)
{
    CSkinCaptionButton c;
    Make(c, kCaptionStrip, 100);
    struct Case {
        int state, frame;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}};
    for (const Case& k : cases) {
        c.m_nState = k.state;
        EXPECT_EQ(c.FrameForState(), k.frame) << k.state;
        EXPECT_EQ(c.ColourForState(), c.m_crText[k.frame]) << k.state;
    }
    c.m_nState = 0;
    Hover(c);
    // As with the plain button, hover lifts caption state 0 to 2.
    EXPECT_EQ(c.GetSkinState(), 2);
    Leave(c);
    EXPECT_EQ(c.GetSkinState(), 0);

    // Left-aligned 10 pixels in, vertically centred: the first pure
    // caption-coloured column is at 10 or just after (the glyph's bearing).
    c.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    // Size 9 comes back as -12, which equals -(9 × 96 / 72).
    EXPECT_EQ(c.m_nFontHeight, -12);
    // COLORREF keeps red in its low byte, so this is pure red. Every state is painted with it, so
    // the scan finds the caption whichever frame is drawn.
    const COLORREF red = 0x0000FF;
    for (COLORREF& colour : c.m_crText)
        colour = red;
    c.SetCaption(10, "WWW", FALSE);
    const QImage img = Picture(c);
    int first = -1, top = img.height(), bottom = -1;
    // x is the outer loop, so first becomes the leftmost column holding red. top and bottom track
    // the glyphs' vertical extent.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) == qRgb(255, 0, 0)) {
                if (first < 0)
                    first = x;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(first, 10);
    EXPECT_LE(first, 13);
    // The midpoint of the red rows must lie within 3 pixels of the image's middle row.
    EXPECT_LE(std::abs((top + bottom) / 2 - img.height() / 2), 3);
}

TEST_F(SkinButtonTest, TooltipTextComesFromTheOwnerAndNullSwitchesItOff)
{
    CSkinButton b;
    Make(b, kStrip, 100);
    EXPECT_TRUE(b.m_toolTip.TipTextFor(&b).IsEmpty());
    // By default, tips wrap at 260 pixels and appear after 1000 ms.
    EXPECT_EQ(b.m_toolTip.GetMaxTipWidth(), 260);
    EXPECT_EQ(b.m_toolTip.GetDelayTime(TTDT_INITIAL), 1000);
    b.SetTooltipText("Sound");
    EXPECT_STREQ(b.m_toolTip.TipTextFor(&b).GetString(), "Sound");
    // A null pointer empties the tip again, the same as before any text was set.
    b.SetTooltipText(nullptr);
    EXPECT_TRUE(b.m_toolTip.TipTextFor(&b).IsEmpty());
}

TEST_F(SkinButtonTest, ScreenshotOfEveryState)
{
    CSkinButton plain[7];
    for (int s = 0; s < 7; ++s) {
        // The buttons sit 36 pixels apart, one for each state from 0 to 6.
        Make(plain[s], kStrip, 200 + s, CPoint(10 + s * 36, 10));
        plain[s].SetState(s);
    }
    CSkinCaptionButton caption[4];
    for (int s = 0; s < 4; ++s) {
        // Caption buttons sit 106 pixels apart. Their state goes straight into m_nState after
        // SetCaption.
        Make(caption[s], kCaptionStrip, 210 + s, CPoint(10 + s * 106, 50));
        caption[s].SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
        const COLORREF colours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0xA6A6A6};
        std::copy(colours, colours + 4, caption[s].m_crText);
        caption[s].SetCaption(0, "OK", TRUE);
        caption[s].m_nState = s;
    }
    CSkinTextButton day[3];
    for (int s = 0; s < 3; ++s) {
        // 1510 is one of the four-frame strips Make handles. Marks 2 and 3 switch on for later
        // buttons, so states 0 to 2 show growing mark sets.
        Make(day[s], 1510, 220 + s, CPoint(10 + s * 40, 90));
        day[s].SetTextFont(9, 400, "Arial");
        day[s].SetText("17");
        day[s].m_bMarks = 1;
        day[s].m_bMark1 = 1;
        day[s].m_bMark2 = s > 0;
        day[s].m_bMark3 = s > 1;
        day[s].m_nState = s;
    }
    // The host is sized to take all three rows before the capture.
    host.MoveWindow(0, 0, 440, 140);
    EXPECT_FALSE(rztest::SaveScreenshot(host.GetWidget(), "controls_buttons").empty());
}
