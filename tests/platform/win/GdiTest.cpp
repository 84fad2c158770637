/*
 * Tests the GDI drawing layer on memory surfaces and one real window. Each drawing test builds a
 * MemSurface, a memory DC with its own bitmap filled in one colour, draws or blits into it, and
 * reads single pixels back through the same DC. The text tests instead scan the whole bitmap image
 * with InkBounds to find where the glyphs landed. The last test paints a window and checks that
 * its magenta pixels become holes in the widget's mask once it is made layered, and that the alpha
 * becomes the widget's opacity.
 */
#include <QFontInfo>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"

using namespace wintest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A memory DC with a bitmap of its own.
struct MemSurface {
    CDC dc;
    CBitmap bitmap;
    // The bitmap is selected before the fill, so FillSolidRect paints into this surface's own
    // bitmap and every pixel starts as fill.
    MemSurface(int w, int h, COLORREF fill)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(nullptr, w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

// Ink bounds of pixels that differ from `background`.
QRect InkBounds(const QImage& img, QRgb background)
{
    // r starts as a null rectangle and grows by one 1x1 rectangle per differing pixel, so it stays
    // empty if nothing was drawn. The 0xFFFFFF mask drops alpha, so pixels are compared by colour
    // only.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(Gdi, BitBltCopiesExactPixelsAndOnlyWhatTheSourceHolds)
{
    MemSurface src(4, 2, kBlue);
    src.dc.SetPixel(3, 1, kRed);
    MemSurface dst(8, 8, kGrey);
    // The 4x2 source lands at (2,3): source (0,0) goes to (2,3) and the red source (3,1) goes to
    // (5,4), while (1,3) and (6,3) lie just outside the copy.
    ASSERT_TRUE(dst.dc.BitBlt(2, 3, 4, 2, &src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.At(2, 3), kBlue);
    EXPECT_EQ(dst.At(5, 4), kRed);
    EXPECT_EQ(dst.At(1, 3), kGrey);
    EXPECT_EQ(dst.At(6, 3), kGrey);

    // A source rectangle running past the bitmap copies only the part inside.
    MemSurface dst2(8, 8, kGrey);
    // Source columns 2..5 are asked for but the bitmap is 4 wide, so only columns 2 and 3 arrive,
    // at dest x 0 and 1: red (3,1) lands at (1,1), and (2,0) stays grey.
    ASSERT_TRUE(dst2.dc.BitBlt(0, 0, 4, 2, &src.dc, 2, 0, SRCCOPY));
    EXPECT_EQ(dst2.At(1, 1), kRed);
    EXPECT_EQ(dst2.At(2, 0), kGrey);
}

TEST(Gdi, StretchBltDoesNotSmooth)
{
    MemSurface src(2, 2, RGB(0, 0, 0));
    src.dc.SetPixel(1, 0, RGB(255, 255, 255));
    src.dc.SetPixel(0, 1, RGB(255, 255, 255));
    MemSurface dst(4, 4, kGrey);
    dst.dc.SetStretchBltMode(COLORONCOLOR);
    // Each source pixel must become a 2x2 block, with dest (x,y) taken from source (x/2,y/2). For
    // example (3,1) comes from white (1,0) and (3,3) from black (1,1). Any smoothing would leave
    // grey at the block edges.
    ASSERT_TRUE(dst.dc.StretchBlt(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool white = (x / 2 + y / 2) % 2 == 1;
            EXPECT_EQ(dst.At(x, y), white ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
        }
}

TEST(Gdi, MaskBlitsDrawABitmapWithATransparentColour)
{
    // Mask from a colour key, key pixels of the bitmap turned black, then
    // AND the mask and OR the bitmap: the destination shows through the key.
    MemSurface sprite(3, 1, kMagenta);
    sprite.dc.SetPixel(1, 0, kRed);
    CDC maskDC;
    maskDC.CreateCompatibleDC(nullptr);
    CBitmap mask;
    ASSERT_TRUE(mask.CreateBitmap(3, 1, 1, 1, nullptr));
    maskDC.SelectObject(&mask);
    sprite.dc.SetBkColor(kMagenta);
    // In a colour-to-monochrome blit, pixels equal to the source's background colour become white
    // and all others black, so magenta becomes white and red becomes black.
    maskDC.BitBlt(0, 0, 3, 1, &sprite.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(maskDC.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(maskDC.GetPixel(1, 0), RGB(0, 0, 0));
    sprite.dc.SetTextColor(RGB(255, 255, 255));
    sprite.dc.SetBkColor(RGB(0, 0, 0));
    // In a monochrome-to-colour blit, black mask bits take the destination's text colour (white)
    // and white bits its background colour (black). The AND therefore blackens the key pixels and
    // leaves red intact.
    sprite.dc.BitBlt(0, 0, 3, 1, &maskDC, 0, 0, SRCAND);
    EXPECT_EQ(sprite.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(sprite.At(1, 0), kRed);

    MemSurface dst(3, 1, kBlue);
    // The DC's text and background colours are left as they are here, so a white mask bit keeps
    // the blue and a black one clears the pixel. The OR that follows then adds the sprite, whose
    // key pixels are already black.
    dst.dc.BitBlt(0, 0, 3, 1, &maskDC, 0, 0, SRCAND);
    dst.dc.BitBlt(0, 0, 3, 1, &sprite.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(dst.At(0, 0), kBlue);
    EXPECT_EQ(dst.At(1, 0), kRed);
    EXPECT_EQ(dst.At(2, 0), kBlue);
}

TEST(Gdi, ShapesFollowTheExclusiveRightAndBottomRule)
{
    MemSurface s(10, 10, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    CPen* oldPen = s.dc.SelectObject(&pen);
    CBrush* oldBrush = s.dc.SelectObject(&brush);
    // A new DC holds no pen object of this wrapper, so the first selection returns nullptr.
    EXPECT_EQ(oldPen, nullptr);
    // The right and bottom edges are exclusive, so the shape covers 1..4: the red border is at 1
    // and 4, the blue fill at 2..3, and (5,5) is untouched.
    s.dc.Rectangle(1, 1, 5, 5);
    EXPECT_EQ(s.At(1, 1), kRed);
    EXPECT_EQ(s.At(4, 4), kRed);
    EXPECT_EQ(s.At(2, 2), kBlue);
    EXPECT_EQ(s.At(5, 5), RGB(255, 255, 255));
    s.dc.MoveTo(0, 8);
    s.dc.LineTo(6, 8);
    EXPECT_EQ(s.At(5, 8), kRed);
    EXPECT_EQ(s.At(6, 8), RGB(255, 255, 255)); // the end point is not drawn
    // Restoring returns the very wrapper objects selected earlier, compared by pointer.
    EXPECT_EQ(s.dc.SelectObject(oldPen), &pen);
    EXPECT_EQ(s.dc.SelectObject(oldBrush), &brush);
}

TEST(Gdi, DrawTextPlacesTextByItsFormat)
{
    LOGFONT lf{};
    // A negative height asks for a character height of 16 pixels.
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial Bold");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    struct Case {
        UINT format;
        const char* what;
        bool (*check)(const QRect& ink, const QRect& box);
    };
    // The tolerances of 2 to 5 pixels allow for glyph side bearings and the space above the
    // letters.
    const Case cases[] = {
        {DT_LEFT | DT_VCENTER | DT_SINGLELINE, "left",
         [](const QRect& ink, const QRect& box) { return ink.left() - box.left() <= 3 && std::abs(ink.center().y() - box.center().y()) <= 3; }},
        {DT_RIGHT | DT_VCENTER | DT_SINGLELINE, "right",
         [](const QRect& ink, const QRect& box) { return box.right() - ink.right() <= 3; }},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centred",
         [](const QRect& ink, const QRect& box) {
             return std::abs(ink.center().x() - box.center().x()) <= 2 && std::abs(ink.center().y() - box.center().y()) <= 3;
         }},
        {DT_CENTER | DT_VCENTER, "VCENTER without SINGLELINE stays at the top",
         [](const QRect& ink, const QRect& box) { return ink.top() - box.top() <= 5; }},
    };
    for (const Case& c : cases) {
        MemSurface s(200, 60, RGB(255, 255, 255));
        s.dc.SelectObject(&font);
        s.dc.SetBkMode(TRANSPARENT);
        s.dc.SetTextColor(RGB(0, 0, 0));
        CRect box(10, 5, 190, 55);
        s.dc.DrawText("Hello", &box, c.format);
        // The box is searched for ink that differs from the white fill.
        const QRect ink = InkBounds(*s.bitmap.GetImage(), 0xFFFFFF);
        ASSERT_FALSE(ink.isEmpty()) << c.what;
        // QRect(10, 5, 180, 50) is the same area as CRect(10, 5, 190, 55), because QRect takes a
        // width and height.
        EXPECT_TRUE(c.check(ink, QRect(10, 5, 180, 50))) << c.what << " ink " << ink.x() << "," << ink.y() << " "
                                                        << ink.width() << "x" << ink.height();
    }
    // Opaque mode paints the text cell in the background colour.
    MemSurface s(100, 30, RGB(255, 255, 255));
    // The background mode is not set, so the text is drawn opaque and its cell, starting at the
    // top-left (2,2), takes the blue.
    s.dc.SetBkColor(kBlue);
    s.dc.TextOut(2, 2, CString("Ab"));
    EXPECT_EQ(s.At(2, 2), kBlue);
    const CSize ext = s.dc.GetTextExtent(CString("Ab"));
    EXPECT_GT(ext.cx, 5);
    EXPECT_GT(ext.cy, 8);
}

TEST(Gdi, SkinFacesMapToLiberationSansWithPixelHeights)
{
    struct Case {
        const char* face;
        LONG height;
        LONG weight;
        bool bold;
    };
    // Each case checks one way to get bold: "Arial Bold" with FW_NORMAL is still bold, and "Arial"
    // with FW_BOLD is bold too. Each height of -N becomes a pixel size of N.
    const Case cases[] = {{"Arial", -12, FW_NORMAL, false}, {"Arial Bold", -12, FW_NORMAL, true}, {"Arial", -21, FW_BOLD, true}};
    for (const Case& c : cases) {
        LOGFONT lf{};
        lf.lfHeight = c.height;
        lf.lfWeight = c.weight;
        std::strcpy(lf.lfFaceName, c.face);
        const QFont f = QFontFromLogFont(lf);
        EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans")) << c.face;
        EXPECT_EQ(f.pixelSize(), -c.height);
        EXPECT_EQ(f.bold(), c.bold) << c.face;
    }
    LOGFONT back{};
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    font.CreateFontIndirect(&lf);
    // GetLogFont returns the number of bytes it copied, here the whole structure.
    EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_STREQ(back.lfFaceName, "Arial");
}

namespace {

// A window painted grey with a magenta square, through both the erase and
// the paint handler.
class KeyedWnd : public CWnd {
public:
    // Returning TRUE reports the background as erased.
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect rc;
        GetClientRect(&rc);
        dc->FillSolidRect(&rc, kGrey);
        return TRUE;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        // The square covers x and y 10..29, which is exactly the hole area the layered test
        // expects.
        dc.FillSolidRect(10, 10, 20, 20, kMagenta);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect text(40, 0, 120, 40);
        dc.DrawText("Skin", &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyedWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

} // namespace

TEST(LayeredWindow, MagentaPixelsBecomeHolesAndAlphaSetsOpacity)
{
    KeyedWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 40), nullptr, 0));
    const HWND h = wnd.GetSafeHwnd();
    // The call fails until WS_EX_LAYERED is set on the window.
    EXPECT_FALSE(SetLayeredWindowAttributes(h, kMagenta, 255, LWA_COLORKEY | LWA_ALPHA)); // not layered yet
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    ASSERT_TRUE(SetLayeredWindowAttributes(h, kMagenta, 255, LWA_COLORKEY | LWA_ALPHA));
    // This paints the window now, so the checks below see the grey and magenta that the handlers
    // drew.
    wnd.UpdateWindow();
    EXPECT_DOUBLE_EQ(wnd.GetWidget()->windowOpacity(), 1.0);
    // Pixels are sampled every third one in each direction; the white text at x 40..119 is not
    // magenta, so it must not become a hole.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 120; x += 3) {
            const bool magenta = x >= 10 && x < 30 && y >= 10 && y < 30;
            EXPECT_EQ(wnd.IsLayeredHole(CPoint(x, y)), magenta ? TRUE : FALSE) << x << "," << y;
        }
    // The mask leaves out the holes: (15,15) lies in the square, and (50,15) is grey.
    EXPECT_FALSE(wnd.GetWidget()->mask().contains(QPoint(15, 15)));
    EXPECT_TRUE(wnd.GetWidget()->mask().contains(QPoint(50, 15)));
    rztest::SaveScreenshot(wnd.GetWidget(), "platform_win_layered_window");

    // An alpha of 128 gives an opacity of 128/255, about 0.502.
    ASSERT_TRUE(SetLayeredWindowAttributes(h, kMagenta, 128, LWA_COLORKEY | LWA_ALPHA));
    EXPECT_NEAR(wnd.GetWidget()->windowOpacity(), 128 / 255.0, 0.01);
    wnd.DestroyWindow();
    FlushDeletes();
}
