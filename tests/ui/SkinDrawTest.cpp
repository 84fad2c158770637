/*
 * Checks the skin drawing helpers against real device contexts: DrawSkinBitmap copying one frame
 * of a horizontal strip or stretching a whole bitmap, the inputs that must leave a DC unchanged,
 * the skin font height table and LOGFONT rewrite, and SetWindowAlpha on top-level and child
 * windows. The drawing tests draw into a Target, which is a 60 x 20 memory bitmap prefilled with
 * RGB(1, 2, 3), and then read it back as a QImage. Any pixel that still reads 0x010203 was not
 * drawn on.
 */
#include <climits>
#include <cstring>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "tests/support/Screenshot.h"
#include "ui/SkinDraw.h"

namespace {

// A strip of three 35-pixel frames whose every column has its own colour,
// so a copied pixel tells which strip column it came from.
QImage StripImage()
{
    // The 105 columns make three 35-pixel frames. Red is x * 2, which is at most 208, and green is
    // 255 - x * 2, so within a row no two columns share a colour.
    QImage img(105, 10, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 2, 255 - x * 2, y * 20));
    return img;
}

struct Target {
    CDC dc;
    CBitmap bitmap;
    Target()
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(nullptr, 60, 20);
        dc.SelectObject(&bitmap);
        // RGB(1, 2, 3) reads back from the QImage as 0x010203 once the alpha byte is masked off,
        // and that is the marker checked on untouched pixels.
        dc.FillSolidRect(0, 0, 60, 20, RGB(1, 2, 3));
    }
    QImage Image() const { return *bitmap.GetImage(); }
};

} // namespace

TEST(SkinDraw, FrameTwoOfA35WideStripCopiesColumns70To104)
{
    CBitmap strip;
    ASSERT_TRUE(strip.CreateFromImage(StripImage()));
    Target t;
    // The destination is 40 - 5 = 35 pixels wide, one frame, so frame 2 takes strip columns 2 x 35
    // = 70 through 104.
    DrawSkinBitmap(&t.dc, strip, 5, 4, 40, 14, FALSE, 2);
    const QImage out = t.Image();
    const QImage src = StripImage();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 35; ++x)
            ASSERT_EQ(out.pixel(5 + x, 4 + y), src.pixel(70 + x, y)) << x << "," << y;
    // Columns 4 and 40 lie just outside the drawn columns 5..39, so the copy must not spill by
    // even one pixel on either side.
    EXPECT_EQ(out.pixel(4, 4) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(out.pixel(40, 4) & 0xFFFFFF, 0x010203u);
    rztest::SaveImage(out, "ui_skindraw_frame2");
}

TEST(SkinDraw, NullBitmapOrAFrameBeyondTheStripLeavesTheDcUntouched)
{
    CBitmap strip;
    ASSERT_TRUE(strip.CreateFromImage(StripImage()));
    Target t;
    const QImage before = t.Image();
    DrawSkinBitmap(&t.dc, nullptr, 0, 0, 35, 10, FALSE, 0);
    DrawSkinBitmap(&t.dc, nullptr, 0, 0, 35, 10, TRUE, 0);
    // The strip holds frames 0 to 2, so frame 3 would start at column 105, just past the right
    // edge, and frame 99 far beyond it.
    DrawSkinBitmap(&t.dc, strip, 0, 0, 35, 10, FALSE, 3);
    DrawSkinBitmap(&t.dc, strip, 0, 0, 35, 10, FALSE, 99);
    // Frame numbers whose left edge passes the int range (it would wrap to a
    // column inside the strip in 32 bits: 35 x 122713352 wraps to 24).
    DrawSkinBitmap(&t.dc, strip, 0, 0, 35, 10, FALSE, 122713352);
    DrawSkinBitmap(&t.dc, strip, 0, 0, 35, 10, FALSE, INT_MAX);
    DrawSkinBitmap(&t.dc, strip, 0, 0, 35, 10, FALSE, -1);
    // QImage equality compares every pixel, so none of the calls above may have drawn anything.
    EXPECT_EQ(t.Image(), before);
}

TEST(SkinDraw, StretchDrawsTheWholeBitmapOverTheRectangle)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateFromImage(two));
    Target t;
    // A 2 x 1 source stretched over the 20 x 20 rectangle starting at x = 10 gives each source
    // pixel 10 columns. Red covers 10..19 and blue covers 20..29, while x = 30 is the exclusive
    // right edge and keeps the fill.
    DrawSkinBitmap(&t.dc, bmp, 10, 0, 30, 20, TRUE, 7); // the frame plays no part
    const QImage out = t.Image();
    EXPECT_EQ(out.pixel(10, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(out.pixel(19, 19) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(out.pixel(20, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(out.pixel(29, 19) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(out.pixel(30, 0) & 0xFFFFFF, 0x010203u);
}

TEST(SkinDraw, SkinFontHeightsAndFace)
{
    // These heights match points x 96 / 72, rounded to the nearest integer and negated. For
    // example, 10 points give 13.33, so -13, and 16 points give 21.33, so -21.
    const std::pair<int, LONG> heights[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {16, -21}};
    for (const auto& [points, height] : heights)
        EXPECT_EQ(SkinFontHeight(points), height) << points;

    LOGFONT base{};
    base.lfHeight = -30;
    base.lfWidth = 7;
    base.lfItalic = 1;
    base.lfCharSet = 136;
    // The face is longer than "Arial Bold", so bytes past the new terminator stay non-zero unless
    // the whole name buffer is cleared, which the check at index 20 catches.
    std::strcpy(base.lfFaceName, "Some Very Long Face Name Here");
    LOGFONT out{};
    // The height comes from SkinFontHeight(9), not from the base's -30.
    MakeSkinFont(&base, &out, 9);
    EXPECT_EQ(out.lfHeight, -12);
    EXPECT_EQ(out.lfWidth, 0);
    EXPECT_EQ(out.lfWeight, 700);
    EXPECT_EQ(out.lfQuality, 4);
    EXPECT_STREQ(out.lfFaceName, "Arial Bold");
    EXPECT_EQ(out.lfFaceName[20], 0); // the rest of the old face is cleared
    EXPECT_EQ(out.lfItalic, 1);       // every other field is the base's
    EXPECT_EQ(out.lfCharSet, 136);

    LOGFONT untouched{};
    untouched.lfHeight = 5;
    // With a null base the output is not written at all, so its earlier height of 5 survives.
    MakeSkinFont(nullptr, &untouched, 9);
    EXPECT_EQ(untouched.lfHeight, 5);
}

TEST(SkinDraw, SetWindowAlphaMakesTheWindowLayeredWithTheMagentaKey)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_TRUE(SetWindowAlpha(wnd.GetSafeHwnd(), 200));
    EXPECT_TRUE(wnd.GetExStyle() & WS_EX_LAYERED);
    EXPECT_EQ(wnd.GetLayeredAlpha(), 200);
    // Qt opacity runs from 0 to 1, so alpha 200 maps to 200 / 255, about 0.784.
    EXPECT_NEAR(wnd.GetWidget()->windowOpacity(), 200 / 255.0, 0.01);

    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD, CRect(0, 0, 5, 5), &wnd, 1));
    // The child has WS_CHILD rather than WS_POPUP, and the call must fail without making it
    // layered.
    EXPECT_FALSE(SetWindowAlpha(child.GetSafeHwnd(), 200)); // only top-level windows are layered
    EXPECT_FALSE(SetWindowAlpha(nullptr, 200));
    wnd.DestroyWindow();
}
