/*
 * Tests each available YUV 4:2:0 to 24-bit BGR conversion path three ways: against a plain-int
 * restatement of the colour formula, against the scalar path's bytes, and on a drawn picture's
 * round trip. Planes holds the three source planes, sized to exactly the bytes a conversion may
 * read. Convert runs one path into a destination pre-filled with guard bytes, so untouched bytes
 * stay recognisable. The parameterised tests run once per path from AvailableYuvPaths; the others
 * loop over the paths themselves or call the dispatched Yuv420ToRgb24. Between them they cover
 * uniform colours, an input lattice, chroma siting and bottom-up output, the partial-width and
 * odd-row rules, and which path is active.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include "media/Yuv420ToRgb24.h"
#include "tests/support/Screenshot.h"

namespace {

// Planes sized to exactly the bytes a conversion may read, so that the
// address sanitizer catches a read past any plane.
struct Planes {
    // Strides are in bytes; chroma planes are half the luma width and height, so cStride starts
    // from w / 2.
    int width = 0, height = 0, yStride = 0, cStride = 0;
    std::vector<std::uint8_t> y, u, v;

    // Padding only widens the stride: each plane's last row stops at its width. So Planes(40, 2,
    // 3, 1) gives yStride 43 and 43 + 40 = 83 luma bytes, and cStride 21 with 20 chroma bytes for
    // its single chroma row.
    Planes(int w, int h, int yPad = 0, int cPad = 0) : width(w), height(h), yStride(w + yPad), cStride(w / 2 + cPad)
    {
        y.assign(std::size_t(yStride) * (h - 1) + w, 0);
        u.assign(std::size_t(cStride) * (h / 2 - 1) + w / 2, 0);
        v.assign(u.size(), 0);
    }
    // Accessors take column then row, counted in samples of that plane; U and V rows are chroma
    // rows, one per two luma rows.
    std::uint8_t& Y(int x, int r) { return y[std::size_t(r) * yStride + x]; }
    std::uint8_t& U(int x, int r) { return u[std::size_t(r) * cStride + x]; }
    std::uint8_t& V(int x, int r) { return v[std::size_t(r) * cStride + x]; }
    void Fill(std::uint8_t yv, std::uint8_t uv, std::uint8_t vv)
    {
        std::fill(y.begin(), y.end(), yv);
        std::fill(u.begin(), u.end(), uv);
        std::fill(v.begin(), v.end(), vv);
    }
    // Every byte is overwritten, padding included, from the caller's generator, so a fixed seed
    // gives the same planes each time.
    void Randomise(std::mt19937& rng)
    {
        std::uniform_int_distribution<int> d(0, 255);
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p)
                b = std::uint8_t(d(rng));
    }
};

// The colour formula written out in plain int arithmetic, independent of the
// library's 16-bit formulation.
void ExpectedBgr(int yv, int uv, int vv, std::uint8_t out[3])
{
    auto clamp = [](int x) { return std::uint8_t(std::clamp(x, 0, 255)); };
    // Coefficients are in 64ths, with luma offset 16 and chroma offset 128, and bytes come out in
    // B, G, R order. For Y=100, U=90, V=200: y = 6216, up = -38, vp = 72, so B = (6216 - 4902) >>
    // 6 = 20, G = (6216 - 2794) >> 6 = 53 and R = 13560 >> 6 = 211, which is the hand-worked case
    // below.
    const int y = 74 * (yv - 16), up = uv - 128, vp = vv - 128;
    out[0] = clamp((y + 129 * up) >> 6);
    out[1] = clamp((y - (25 * up + 52 * vp)) >> 6);
    out[2] = clamp((y + 102 * vp) >> 6);
}

// Every destination byte holds this value before a conversion, so a byte that still holds it
// afterwards was left alone.
constexpr std::uint8_t kGuard = 0xA5;

// dst holds |height| rows of dstWidth three-byte pixels plus extra trailing guard bytes. The
// conversion's result is checked with EXPECT, so the buffer is still returned for comparison when
// it fails.
std::vector<std::uint8_t> Convert(YuvPath path, Planes& p, int dstWidth, int width, int height, std::size_t extra = 0)
{
    std::vector<std::uint8_t> dst(std::size_t(3) * dstWidth * std::abs(height) + extra, kGuard);
    EXPECT_TRUE(Yuv420ToRgb24Using(path, dst.data(), dstWidth, p.y.data(), p.u.data(), p.v.data(), p.yStride,
                                   p.cStride, width, height));
    return dst;
}

class EveryPath : public ::testing::TestWithParam<YuvPath> {};

// One instance per path that this build and machine offer, each named by YuvPathName.
INSTANTIATE_TEST_SUITE_P(Yuv, EveryPath, ::testing::ValuesIn(AvailableYuvPaths()),
                         [](const auto& info) { return std::string(YuvPathName(info.param)); });

TEST_P(EveryPath, UniformColoursGiveTheFormulasBytes)
{
    struct Case {
        std::uint8_t y, u, v;
        std::uint8_t b, g, r;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},          // black
        {235, 128, 128, 253, 253, 253},   // studio white is 253, not 255
        {255, 255, 128, 255, 226, 255},   // B saturates in 16 bits, then clamps
        {0, 128, 128, 0, 0, 0},           // y = -1184: all clamp to 0
        {100, 90, 200, 20, 53, 211},      // worked by hand: truncating shifts
        {81, 90, 240, 0, 0, 253},         // red; G = -64 >> 6 = -1 clamps to 0
        {145, 54, 34, 0, 254, 0},         // green
        {41, 240, 110, 254, 0, 0},        // blue
        {255, 0, 0, 18, 255, 72},         // extreme chroma: G saturates high
    };
    for (const Case& c : cases) {
        Planes p(16, 2);
        p.Fill(c.y, c.u, c.v);
        const auto dst = Convert(GetParam(), p, 16, 16, 2);
        // Sixteen pixels by two rows makes 32 pixels; with uniform planes, every one of them must
        // carry the case's bytes.
        for (int i = 0; i < 32; ++i) {
            SCOPED_TRACE(testing::Message() << "Y=" << int(c.y) << " U=" << int(c.u) << " V=" << int(c.v)
                                            << " pixel " << i);
            ASSERT_EQ(dst[3 * i], c.b);
            ASSERT_EQ(dst[3 * i + 1], c.g);
            ASSERT_EQ(dst[3 * i + 2], c.r);
        }
    }
}

TEST_P(EveryPath, EveryInputTripleMatchesTheFormula)
{
    // All 2^24 triples would be slow under the sanitizers; every Y against a
    // lattice of chroma pairs that includes both extremes covers the
    // saturating and clamping corners.
    Planes p(256, 2);
    // No guard bytes here: 256 pixels by 2 rows fills dst exactly.
    std::vector<std::uint8_t> dst(3 * 256 * 2);
    // U steps by 17 and V by 5, so both reach 0 and 255 exactly: 16 U values against 52 V values.
    for (int u = 0; u < 256; u += 17)
        for (int v = 0; v < 256; v += 5) {
            // Both luma rows run from 0 to 255, so each conversion checks all 256 Y values twice
            // against one chroma pair.
            for (int x = 0; x < 256; ++x)
                p.Y(x, 0) = p.Y(x, 1) = std::uint8_t(x);
            std::fill(p.u.begin(), p.u.end(), std::uint8_t(u));
            std::fill(p.v.begin(), p.v.end(), std::uint8_t(v));
            ASSERT_TRUE(Yuv420ToRgb24Using(GetParam(), dst.data(), 256, p.y.data(), p.u.data(), p.v.data(),
                                           p.yStride, p.cStride, 256, 2));
            // x runs over both 256-pixel rows, and x % 256 recovers that pixel's Y.
            for (int x = 0; x < 512; ++x) {
                std::uint8_t e[3];
                ExpectedBgr(x % 256, u, v, e);
                ASSERT_EQ(0, std::memcmp(e, &dst[3 * x], 3)) << "Y=" << x % 256 << " U=" << u << " V=" << v;
            }
        }
}

TEST_P(EveryPath, RowPairsChromaSitingAndBottomUp)
{
    // 16 x 4: every pixel's luma differs and each chroma sample differs, so a
    // misplaced sample or row shows.
    Planes p(16, 4);
    // Y = 20 + 50r + 3x stays within 20..215, so no value wraps.
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 16; ++x)
            p.Y(x, r) = std::uint8_t(20 + r * 50 + x * 3);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 8; ++x) {
            // U runs 60..207 and V 200..84 over the columns and rows, so no two chroma samples are
            // equal.
            p.U(x, r) = std::uint8_t(60 + 20 * x + r * 7);
            p.V(x, r) = std::uint8_t(200 - 15 * x - r * 11);
        }
    // A height of 2 uses only the first two luma rows and chroma row 0. A negative height fills
    // the destination bottom-up, so -2 reads source rows 1 then 0.
    for (int height : {4, -4, 2, -2}) {
        SCOPED_TRACE(height);
        const int rows = std::abs(height);
        const auto dst = Convert(GetParam(), p, 16, 16, height);
        for (int r = 0; r < rows; ++r) {
            // Bottom-up reads source rows |h|-1 .. 0.
            const int src = height > 0 ? r : rows - 1 - r;
            for (int x = 0; x < 16; ++x) {
                std::uint8_t e[3];
                // Each pixel takes the chroma sample at (x / 2, src / 2): one sample is shared by
                // each 2 x 2 block.
                ExpectedBgr(p.Y(x, src), p.U(x / 2, src / 2), p.V(x / 2, src / 2), e);
                ASSERT_EQ(0, std::memcmp(e, &dst[(r * 16 + x) * 3], 3)) << "row " << r << " x " << x;
            }
        }
    }
}

TEST_P(EveryPath, WritesOnlyTheConvertedPixelsOfEachRow)
{
    struct Case {
        int dstWidth, width, height;
        int convertedWidth, convertedRows;
    };
    const Case cases[] = {
        {20, 20, 2, 16, 2},    // width 20: the last 4 pixels of each row stay
        {24, 24, 3, 24, 2},    // an odd last row stays
        {24, 24, -3, 24, 2},   // ... also bottom-up
        {40, 16, 4, 16, 4},    // a wider destination keeps its tail
        {16, 40, 2, 16, 2},    // a narrower destination limits the conversion
        {16, 7, 2, 0, 0},      // less than one step: nothing
        {16, 16, 1, 0, 0},     // a single row: nothing
        {16, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dstWidth << " " << c.width << " " << c.height);
        // The planes are at least 8 by 2 and have an even width, so there is readable source even
        // where the case converts nothing. The conversion itself is told c.width.
        Planes p(std::max(c.width & ~1, 8), std::max(std::abs(c.height), 2));
        p.Fill(235, 128, 128);
        // At least one row, so the zero-height case still has bytes to check. The 64 trailing
        // guard bytes catch any write past the last row.
        const int rows = std::max(std::abs(c.height), 1);
        std::vector<std::uint8_t> dst(std::size_t(3) * c.dstWidth * rows + 64, kGuard);
        ASSERT_TRUE(Yuv420ToRgb24Using(GetParam(), dst.data(), c.dstWidth, p.y.data(), p.u.data(), p.v.data(),
                                       p.yStride, p.cStride, c.width, c.height));
        for (std::size_t i = 0; i < dst.size(); ++i) {
            // Row and column within the destination. The trailing 64 bytes fall in rows past
            // convertedRows and must stay guard. Studio white, Y=235, converts to 253 in each
            // channel.
            const std::size_t row = i / (3 * c.dstWidth), col = i % (3 * c.dstWidth);
            const bool converted = int(row) < c.convertedRows && int(col) < 3 * c.convertedWidth;
            ASSERT_EQ(dst[i], converted ? 253 : kGuard) << "byte " << i;
        }
    }
}

TEST(Yuv420ToRgb24, EveryPathGivesTheScalarBytes)
{
    struct Size {
        int w, h, yPad, cPad;
    };
    // The widths 8 to 88 step by 16, so each is 8 past a multiple of 16; the padded sizes put
    // bytes between rows that every path must skip.
    const Size sizes[] = {{8, 2, 0, 0},   {24, 6, 0, 0},  {40, 2, 3, 1},    {56, 8, 8, 4},   {72, 10, 0, 0},
                          {88, 6, 5, 7},  {720, 4, 0, 0}, {704, 480, 0, 0}, {352, 240, 32, 16}};
    // A fixed seed keeps the random planes the same on every run.
    std::mt19937 rng(7300);
    for (const Size& s : sizes) {
        Planes p(s.w, s.h, s.yPad, s.cPad);
        p.Randomise(rng);
        for (int height : {s.h, -s.h}) {
            // The scalar path's output is the reference for every other path, in both
            // orientations.
            const auto reference = Convert(YuvPath::Scalar, p, s.w, s.w, height);
            for (YuvPath path : AvailableYuvPaths()) {
                SCOPED_TRACE(testing::Message() << YuvPathName(path) << " " << s.w << "x" << height);
                EXPECT_EQ(Convert(path, p, s.w, s.w, height), reference);
            }
            // The dispatched entry point is one of them.
            std::vector<std::uint8_t> dst(reference.size(), kGuard);
            // Its return value is not checked; only its bytes are compared.
            Yuv420ToRgb24(dst.data(), s.w, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.cStride, s.w, height);
            EXPECT_EQ(dst, reference);
        }
    }
}

TEST(Yuv420ToRgb24, TheFastestPathIsChosen)
{
    const auto paths = AvailableYuvPaths();
    ASSERT_FALSE(paths.empty());
    // The test expects AvailableYuvPaths to end with the path the dispatcher picks.
    EXPECT_EQ(ActiveYuvPath(), paths.back());
#if defined(__x86_64__)
    // SSE2 is part of the x86-64 baseline, so every such machine must offer it.
    EXPECT_TRUE(YuvPathAvailable(YuvPath::Sse2));
#endif
}

// A drawn colour picture taken to studio-swing YUV 4:2:0 and back comes out
// as it went in, within the error of 6-bit coefficients and shared chroma.
TEST(Yuv420ToRgb24, PictureRoundTrip)
{
    const int w = 320, h = 240;
    QImage src(w, h, QImage::Format_RGB888);
    {
        // Three layered fills: a horizontal red-green-blue gradient, a translucent yellow spot,
        // then a darkening from top to bottom.
        QPainter painter(&src);
        QLinearGradient across(0, 0, w, 0);
        across.setColorAt(0.0, QColor(200, 30, 40));
        across.setColorAt(0.5, QColor(40, 180, 60));
        across.setColorAt(1.0, QColor(30, 50, 210));
        painter.fillRect(src.rect(), across);
        QRadialGradient spot(w * 0.6, h * 0.5, h * 0.4);
        spot.setColorAt(0.0, QColor(250, 240, 120, 220));
        spot.setColorAt(1.0, QColor(250, 240, 120, 0));
        painter.fillRect(src.rect(), spot);
        QLinearGradient down(0, 0, 0, h);
        down.setColorAt(0.0, QColor(0, 0, 0, 0));
        down.setColorAt(1.0, QColor(0, 0, 0, 160));
        painter.fillRect(src.rect(), down);
    }

    Planes p(w, h);
    // Luma and chroma use the studio-swing BT.601 coefficients, which the converter's 6-bit ones
    // approximate. The results stay within 16..235 and 16..240, so they fit a byte.
    auto lumaOf = [&](int x, int r) {
        const QRgb c = src.pixel(x, r);
        return 16 + 0.257 * qRed(c) + 0.504 * qGreen(c) + 0.098 * qBlue(c);
    };
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            p.Y(x, r) = std::uint8_t(std::lround(lumaOf(x, r)));
    for (int r = 0; r < h / 2; ++r)
        for (int x = 0; x < w / 2; ++x) {
            double cb = 0, cr = 0;
            // k % 2 and k / 2 walk the 2 x 2 block, so each chroma sample is the mean of its four
            // pixels.
            for (int k = 0; k < 4; ++k) {
                const QRgb c = src.pixel(2 * x + k % 2, 2 * r + k / 2);
                cb += 128 - 0.148 * qRed(c) - 0.291 * qGreen(c) + 0.439 * qBlue(c);
                cr += 128 + 0.439 * qRed(c) - 0.368 * qGreen(c) - 0.071 * qBlue(c);
            }
            p.U(x, r) = std::uint8_t(std::lround(cb / 4));
            p.V(x, r) = std::uint8_t(std::lround(cr / 4));
        }

    std::vector<std::uint8_t> bgr(std::size_t(3) * w * h), flipped(bgr.size());
    Yuv420ToRgb24(bgr.data(), w, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.cStride, w, h);
    Yuv420ToRgb24(flipped.data(), w, p.y.data(), p.u.data(), p.v.data(), p.yStride, p.cStride, w, -h);

    QImage out(w, h, QImage::Format_RGB888);
    double sum = 0;
    int worst = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = &bgr[(std::size_t(r) * w + x) * 3];
            // Bottom-up output is the same picture upside down.
            ASSERT_EQ(0, std::memcmp(px, &flipped[(std::size_t(h - 1 - r) * w + x) * 3], 3));
            const QRgb c = src.pixel(x, r);
            // Output bytes are B, G, R; each channel is compared with the same channel of the
            // drawn picture.
            const int d[3] = {std::abs(px[0] - qBlue(c)), std::abs(px[1] - qGreen(c)), std::abs(px[2] - qRed(c))};
            for (int e : d) {
                sum += e;
                worst = std::max(worst, e);
            }
            out.setPixel(x, r, qRgb(px[2], px[1], px[0]));
        }
    const double mean = sum / (3.0 * w * h);
    // The mean error per channel must stay under 2.5 and no channel may be off by more than 16.
    // The rebuilt picture is saved for viewing.
    EXPECT_LT(mean, 2.5);
    EXPECT_LE(worst, 16);
    rztest::SaveImage(out, "media_yuv_round_trip");
}

}  // namespace
