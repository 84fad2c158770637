/*
 * Tests of CImageWriter: the BMP, TIFF and JPEG writers are checked against exact header bytes,
 * libtiff's reading of the file or libjpeg's own output for the same rows, and failing writes must
 * leave no file behind. The rendering tests feed RenderSnapshot and WriteSnapshot raw decoder
 * frames, either bottom-up BGR24 or three-plane YUV 4:2:0, and check the border crop, the row
 * order, both chroma orders, the caption's place and colour, and the refusal of frame descriptions
 * that do not match their byte count. Each test builds its picture with the shared Pattern or
 * BgrFrame helpers, writes into a TempDir and reads the result back with ReadAll or QImage.
 */
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QImage>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include "media/ImageWriter.h"
#include "media/Yuv420ToRgb24.h"
#include "platform/sys/ByteOrder.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"

using namespace imgtest;

namespace {

// Reads a little-endian field at a byte offset; callers use it only on offsets inside the 54-byte
// header, after the file size has been asserted.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) { return LoadLE32(b.data() + at); }
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return LoadLE16(b.data() + at); }

TEST(ImageWriter, BmpOf800x600HasTheExactHeaderAndSize)
{
    rztest::TempDir dir;
    const QImage img = Pattern(800, 600);
    std::string path;
    // The name is given without an extension; the writer adds ".bmp" and reports the full path
    // through the out pointer.
    ASSERT_TRUE(CImageWriter::WriteBmp(img, dir.file("shot"), &path));
    EXPECT_EQ(path, dir.file("shot.bmp"));
    const auto b = ReadAll(path);
    // 800 pixels x 3 bytes is 2400 bytes a row, already a multiple of 4, so rows get no padding:
    // 2400 x 600 = 1,440,000 bytes of pixels plus the 54-byte headers gives 1,440,054, which is
    // 0x15F936.
    ASSERT_EQ(b.size(), 1440054u);
    const std::uint8_t expected[54] = {
        'B', 'M', 0x36, 0xF9, 0x15, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 1,440,054, offset 54
        40, 0, 0, 0, 0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0,          // 40, width 800, height 600
        1, 0, 24, 0, 0, 0, 0, 0, 0x00, 0xF9, 0x15, 0x00,           // planes, bits, BI_RGB, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), expected, 54));
    // Bottom row first, blue green red.
    const QRgb bottomLeft = img.pixel(0, 599);
    // Byte 54 is the first pixel byte, which holds the leftmost pixel of picture row 599, stored
    // blue first.
    EXPECT_EQ(b[54], qBlue(bottomLeft));
    EXPECT_EQ(b[55], qGreen(bottomLeft));
    EXPECT_EQ(b[56], qRed(bottomLeft));
    // Comparing after conversion to RGB32 checks every pixel, whatever storage format Qt chooses
    // when it loads the file.
    EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32),
              img.convertToFormat(QImage::Format_RGB32));
}

TEST(ImageWriter, BmpRowsArePaddedAndSizesFollowThePaddedStride)
{
    rztest::TempDir dir;
    // The widths cover each padding case: w=1 gives 3 bytes padded to 4, w=2 gives 6 padded to 8,
    // w=3 gives 9 padded to 12, w=5 gives 15 padded to 16, and w=701 gives 2103 padded to 2104.
    for (int w : {1, 2, 3, 5, 701}) {
        SCOPED_TRACE(w);
        const QImage img = Pattern(w, 7);
        ASSERT_TRUE(CImageWriter::WriteBmp(img, dir.file("odd")));
        const auto b = ReadAll(dir.file("odd.bmp"));
        const std::uint32_t stride = BmpRowBytes(std::uint32_t(w));
        ASSERT_EQ(b.size(), 54u + stride * 7);
        // Offset 2 holds the file size, offset 34 the pixel-data size and offset 28 the bits per
        // pixel.
        EXPECT_EQ(Le32(b, 2), b.size());
        EXPECT_EQ(Le32(b, 34), stride * 7);
        EXPECT_EQ(Le16(b, 28), 24);
        // Every byte between the last pixel of a row and the padded stride must be zero.
        for (std::uint32_t row = 0; row < 7; ++row)
            for (std::uint32_t pad = std::uint32_t(w) * 3; pad < stride; ++pad)
                EXPECT_EQ(b[54 + row * stride + pad], 0) << "row " << row;
        EXPECT_EQ(QImage(QString::fromStdString(dir.file("odd.bmp"))).convertToFormat(QImage::Format_RGB32),
                  img.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(ImageWriter, TiffIsBigEndianWithItsTagsAndRowsTopDown)
{
    rztest::TempDir dir;
    const QImage img = Pattern(801, 37);
    ASSERT_TRUE(CImageWriter::WriteTiff(img, dir.file("shot")));
    const auto b = ReadAll(dir.file("shot.tif"));
    ASSERT_GE(b.size(), 4u);
    // "MM" is the TIFF mark for big-endian byte order.
    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'M');

    TIFF* tif = TIFFOpen(dir.file("shot.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t w = 0, h = 0, rows = 0;
    std::uint16_t bits = 0, comp = 0, photo = 0, spp = 0, planar = 0, unit = 0, orient = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &comp));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orient));
    EXPECT_EQ(w, 801u);
    EXPECT_EQ(h, 37u);
    EXPECT_EQ(bits, 8);
    // By the TIFF standard, 32773 is PackBits compression, photometric 2 is RGB, planar 1 is
    // interleaved samples, resolution unit 1 means no unit and orientation 1 puts row 0 at the top
    // left.
    EXPECT_EQ(comp, 32773);
    EXPECT_EQ(photo, 2);
    EXPECT_EQ(spp, 3);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(planar, 1);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(orient, 1);
    // One row per strip gives one strip for each of the 37 rows.
    EXPECT_EQ(TIFFNumberOfStrips(tif), 37u);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    // The odd width of 801 gives 2403 bytes, which shows TIFF rows carry no padding.
    ASSERT_EQ(row.size(), 801u * 3);
    for (std::uint32_t r : {0u, 18u, 36u}) {
        // Picture row r must match scanline r, which proves rows are stored top-down, with samples
        // in red, green, blue order.
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), r, 0), 1);
        for (int x : {0, 400, 800}) {
            const QRgb p = img.pixel(x, int(r));
            EXPECT_EQ(row[x * 3 + 0], qRed(p));
            EXPECT_EQ(row[x * 3 + 1], qGreen(p));
            EXPECT_EQ(row[x * 3 + 2], qBlue(p));
        }
    }
    TIFFClose(tif);
}

TEST(ImageWriter, JpegReadsBackWithinTolerance)
{
    rztest::TempDir dir;
    QImage img(800, 600, QImage::Format_BGR888);
    img.fill(QColor(30, 160, 220));
    // The lower half is a second flat colour, so the only sharp change is the horizontal edge at y
    // = 300.
    for (int y = 300; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            img.setPixel(x, y, qRgb(200, 40, 90));
    ASSERT_TRUE(CImageWriter::WriteJpeg(img, dir.file("shot")));
    const auto b = ReadAll(dir.file("shot.jpg"));
    ASSERT_GE(b.size(), 4u);
    // A JPEG file must open with the SOI marker FF D8 and close with the EOI marker FF D9.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9);
    const QImage back(QString::fromStdString(dir.file("shot.jpg")));
    ASSERT_EQ(back.size(), QSize(800, 600));
    // Away from the colour edge, quality 75 stays within a few levels.
    for (QPoint p : {QPoint(10, 10), QPoint(400, 150), QPoint(790, 290), QPoint(10, 310), QPoint(790, 590)})
        EXPECT_LE(MaxChannelDiff(back.pixel(p), img.pixel(p)), 6) << p.x() << "," << p.y();
}

// Blue-green-red rows go to libjpeg-turbo as they are; the file must be the
// one that red-green-blue rows with quality 75 and the defaults give.
TEST(ImageWriter, JpegIsWhatLibjpegMakesOfRgbRows)
{
    rztest::TempDir dir;
    const QImage img = Pattern(333, 71);
    ASSERT_TRUE(CImageWriter::WriteJpeg(img, dir.file("ours")));
    const auto ours = ReadAll(dir.file("ours.jpg"));

    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = 333;
    cinfo.image_height = 71;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space to choose its settings, so the colour space has to be
    // set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(333 * 3);
    for (int y = 0; y < 71; ++y) {
        for (int x = 0; x < 333; ++x) {
            const QRgb p = img.pixel(x, y);
            row[3 * x] = std::uint8_t(qRed(p));
            row[3 * x + 1] = std::uint8_t(qGreen(p));
            row[3 * x + 2] = std::uint8_t(qBlue(p));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    const std::vector<std::uint8_t> reference(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocates the output buffer with malloc, and the caller frees it after
    // destroying the compressor.
    std::free(mem);
    // Byte-for-byte equality, so any change in the writer's quality, subsampling or channel
    // handling fails here.
    EXPECT_EQ(ours, reference);
}

// A write that runs out of room leaves no file behind. The file-size limit
// stands in for a full disk.
TEST(ImageWriter, FailedWritesRemoveTheirPartialFile)
{
    rztest::TempDir dir;
    const QImage img = Pattern(800, 600);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring the
    // signal makes the write fail with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 20000 bytes is far below the 1,440,054 bytes an 800x600 BMP needs, so the write stops
    // partway.
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool bmp = CImageWriter::WriteBmp(img, dir.file("full"));
    const bool jpeg = CImageWriter::WriteJpeg(img, dir.file("full"));
    const bool tiff = CImageWriter::WriteTiff(img, dir.file("full"));
    // The limit and the handler are restored before any check, so later tests and the TempDir
    // cleanup run without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bmp);
    EXPECT_FALSE(jpeg);
    EXPECT_FALSE(tiff);
    for (const char* ext : {".bmp", ".jpg", ".tif"})
        EXPECT_FALSE(Exists(dir.file(std::string("full") + ext))) << ext;

    // A folder that is not there: nothing written, no crash.
    EXPECT_FALSE(CImageWriter::WriteBmp(img, dir.file("none/x")));
    EXPECT_FALSE(CImageWriter::WriteJpeg(img, dir.file("none/x")));
    EXPECT_FALSE(CImageWriter::WriteTiff(img, dir.file("none/x")));
    // A picture of another layout is refused rather than misread.
    EXPECT_FALSE(CImageWriter::WriteBmp(img.convertToFormat(QImage::Format_RGB32), dir.file("fmt")));
    EXPECT_FALSE(Exists(dir.file("fmt.bmp")));
}

// ---- rendering ------------------------------------------------------------

SnapshotRenderArgs Args(const std::vector<std::uint8_t>& frame, int w, int h)
{
    // The args point into the caller's vector without copying it, so the frame must outlive every
    // render that uses them.
    SnapshotRenderArgs a;
    a.frame = frame.data();
    a.frameBytes = frame.size();
    a.width = w;
    a.height = h;
    a.captionText = "2024-01-31  23:59:05";
    return a;
}

// The default tolerance of 8 leaves room for the filtering that scaling adds along colour edges.
bool NearColour(QRgb p, QColor c, int tol = 8)
{
    return MaxChannelDiff(p, c.rgb()) <= tol;
}

TEST(SnapshotRender, BorderIsCroppedBeforeStretching)
{
    const QColor red(255, 0, 0), green(0, 200, 0);
    // Each border equals the smallest crop for its frame: 4 pixels for the 704 and 352 frames and
    // 8 for the 1920 frame. The 1920x1080 frame is not scaled, and the 352x240 frame is scaled up.
    struct Case {
        int w, h, border, outW, outH;
    } cases[] = {{704, 480, 4, 800, 600}, {1920, 1080, 8, 1920, 1080}, {352, 240, 4, 800, 600}};
    CImageWriter writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // The crop takes 6 (12) pixels left and top, 5 (10) right and 4 (8)
        // at the bottom; a border of the smallest of these must vanish.
        const auto frame = BgrFrame(c.w, c.h, c.border, red, green);
        SnapshotRenderArgs a = Args(frame, c.w, c.h);
        a.caption = false;
        a.outWidth = c.outW;
        a.outHeight = c.outH;
        const QImage out = writer.RenderSnapshot(a);
        ASSERT_EQ(out.size(), QSize(c.outW, c.outH));
        ASSERT_EQ(out.format(), QImage::Format_BGR888);
        int redPixels = 0;
        // Every third pixel of the two outermost columns on each side, then of the two outermost
        // rows, must show no trace of the red border.
        for (int y = 0; y < out.height(); y += 3)
            for (int x : {0, 1, out.width() - 2, out.width() - 1})
                redPixels += NearColour(out.pixel(x, y), red);
        for (int x = 0; x < out.width(); x += 3)
            for (int y : {0, 1, out.height() - 2, out.height() - 1})
                redPixels += NearColour(out.pixel(x, y), red);
        EXPECT_EQ(redPixels, 0);
        // The centre is still green, so the crop removed only the border.
        EXPECT_TRUE(NearColour(out.pixel(out.width() / 2, out.height() / 2), green));
    }
}

TEST(SnapshotRender, TopOfTheFrameStaysOnTop)
{
    // Bottom-up BGR: the frame's first bytes are its bottom row.
    const int w = 704, h = 480;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 3, 0);
    for (int row = h / 2; row < h; ++row)  // upper half in the picture
        std::fill(frame.begin() + std::ptrdiff_t(row) * w * 3, frame.begin() + std::ptrdiff_t(row + 1) * w * 3, 255);
    CImageWriter writer;
    SnapshotRenderArgs a = Args(frame, w, h);
    a.caption = false;
    const QImage out = writer.RenderSnapshot(a);
    // The default output is 800x600, so y = 100 lies in the upper half, which is white, and y =
    // 500 lies in the lower half, which is black.
    EXPECT_EQ(qRed(out.pixel(400, 100)), 255);
    EXPECT_EQ(qRed(out.pixel(400, 500)), 0);
}

TEST(SnapshotRender, YuvFrameWithEitherChromaOrder)
{
    const int w = 704, h = 480;
    // Y fills w*h bytes and each chroma plane fills w*h/4, so the second plane starts at w*h*5/4.
    std::vector<std::uint8_t> yuv(std::size_t(w) * h * 3 / 2);
    std::fill(yuv.begin(), yuv.begin() + w * h, 110);                  // Y
    std::fill(yuv.begin() + w * h, yuv.begin() + w * h * 5 / 4, 200);  // first chroma plane
    std::fill(yuv.begin() + w * h * 5 / 4, yuv.end(), 128);            // second
    CImageWriter writer;
    SnapshotRenderArgs a = Args(yuv, w, h);
    a.rgbFlag = 0;
    a.caption = false;
    a.chromaOrder = 8;  // U first: a blue picture
    QImage out = writer.RenderSnapshot(a);
    ASSERT_FALSE(out.isNull());
    QRgb p = out.pixel(400, 300);
    EXPECT_GT(qBlue(p), qRed(p) + 100);
    a.chromaOrder = 1;  // V first: the same bytes give red
    out = writer.RenderSnapshot(a);
    p = out.pixel(400, 300);
    EXPECT_GT(qRed(p), qBlue(p) + 100);
    // The same colour as the one converter gives.
    std::uint8_t bgr[3 * 8 * 2];
    std::vector<std::uint8_t> y(16, 110), u(4, 128), v(4, 200);
    // A small 8x2 block with the same Y of 110, U of 128 and V of 200 as the V-first render gives
    // the reference pixel, stored blue first.
    Yuv420ToRgb24(bgr, 8, y.data(), u.data(), v.data(), 8, 4, 8, 2);
    EXPECT_EQ(qRed(p), bgr[2]);
    EXPECT_EQ(qGreen(p), bgr[1]);
    EXPECT_EQ(qBlue(p), bgr[0]);
}

TEST(SnapshotRender, CaptionIsCyanAbout31PixelsAboveTheBottomAndCentred)
{
    const auto frame = BgrFrame(704, 480, 0, Qt::black, Qt::black);
    CImageWriter writer;
    writer.SetCaptionFont(16, 400, "Arial");
    // The negative value follows the Windows font-height convention for a character height of 21
    // pixels.
    EXPECT_EQ(writer.GetCaptionFontHeight(), -21);
    const QImage out = writer.RenderSnapshot(Args(frame, 704, 480));
    rztest::SaveImage(out, "snapshot_caption");
    int minX = 10000, maxX = -1, minY = 10000, maxY = -1;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // The frame is black, so any pixel with strong green or blue belongs to the caption.
            if (qGreen(p) > 128 || qBlue(p) > 128) {
                EXPECT_LE(qRed(p), 40) << "not cyan at " << x << "," << y;
                EXPECT_LE(std::abs(qGreen(p) - qBlue(p)), 10);
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0) << "no caption drawn";
    // The text cell starts at 600 - 21 - 10 = 569, its digits a few pixels lower.
    EXPECT_GE(minY, 569);
    // The lowest caption pixel stays inside the 21-pixel text cell, that is, at or above y = 590.
    EXPECT_LE(maxY, 569 + 21);
    // x = (800 + (20 x -21) / 2) / 2 = 295.
    EXPECT_GE(minX, 295);
    EXPECT_LE(minX, 300);
    // The text's midpoint lies within 60 pixels of x = 400, the middle of the 800-pixel output.
    EXPECT_NEAR((minX + maxX) / 2, 400, 60);
}

TEST(SnapshotRender, FrameDescriptionsThatDoNotFitAreRefused)
{
    rztest::TempDir dir;
    CImageWriter writer;
    const auto frame = BgrFrame(64, 48, 0, Qt::black, Qt::white);
    struct Case {
        const char* what;
        int w, h, rgb;
        // For each case the declared size does not fit the bytes given. 64x49 needs 9408 bytes
        // against 9216, 128x64 as YUV needs 12288, and 100000 x 100000 would need 3e10 bytes.
        std::size_t bytes;
    } cases[] = {
        {"short for its size", 64, 49, 1, frame.size()},
        {"zero width", 0, 48, 1, frame.size()},
        {"negative height", 64, -48, 1, frame.size()},
        {"huge", 100000, 100000, 1, frame.size()},
        {"bad rgb flag", 64, 48, 2, frame.size()},
        {"short yuv", 128, 64, 0, frame.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapshotRenderArgs a = Args(frame, c.w, c.h);
        a.rgbFlag = c.rgb;
        a.frameBytes = c.bytes;
        // Format 1 makes WriteSnapshot write a .bmp file, which is what both Exists checks look
        // for.
        a.format = 1;
        EXPECT_FALSE(writer.WriteSnapshot(a, dir.file("x")));
        EXPECT_FALSE(Exists(dir.file("x.bmp")));
    }
    // A frame too small to crop is stretched whole.
    const auto tiny = BgrFrame(8, 8, 0, Qt::black, Qt::white);
    SnapshotRenderArgs a = Args(tiny, 8, 8);
    a.format = 1;
    EXPECT_TRUE(writer.WriteSnapshot(a, dir.file("tiny")));
    // The 8x8 frame is not cropped but stretched to the default 800x600 output.
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("tiny.bmp"))).size(), QSize(800, 600));
}

} // namespace
