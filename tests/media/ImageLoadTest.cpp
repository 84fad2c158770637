/*
 * Checks the image loader's two entry points, LoadImageFile and LoadImageBytes, against each other
 * and against the pictures they were made from. The Written fixture makes BMP, JPEG and TIFF files
 * from one 800 x 600 pattern with the project's own writers. RgbaTiff builds TIFFs directly with
 * libtiff when a test needs exact tags or sizes. The tests cover round trips, data trailing a
 * JPEG, sniffing the format from leading bytes, the TIFF alpha step, and refusal of damaged, empty
 * and oversized input, where a failed load must leave the output image null.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "media/ImageLoad.h"
#include "media/ImageWriter.h"
#include "platform/sys/ByteOrder.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/support/TempDir.h"

using namespace imgtest;
namespace fs = std::filesystem;

namespace {

// Each writer's file, and the picture it was made from.
struct Written {
    // Each Written gets its own temporary folder, so tests that build one never share files.
    rztest::TempDir dir;
    QImage picture = Pattern(800, 600);
    std::string bmp, jpg, tif;
    Written()
    {
        // Every writer takes the same base name and hands back the path it wrote through the last
        // argument, which is how bmp, jpg and tif are filled.
        EXPECT_TRUE(CImageWriter::WriteBmp(picture, dir.file("s"), &bmp));
        EXPECT_TRUE(CImageWriter::WriteJpeg(picture, dir.file("s"), &jpg));
        EXPECT_TRUE(CImageWriter::WriteTiff(picture, dir.file("s"), &tif));
    }
};

// A TIFF made with libtiff directly: RGBA, one strip per row.
std::vector<std::uint8_t> RgbaTiff(const std::string& path, std::uint32_t w, std::uint32_t h, const std::uint8_t rgba[4])
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Associated alpha marks the colour samples as already multiplied by alpha, which is what the
    // loader's alpha step acts on.
    const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One row per strip, and every row is a copy of the same RGBA pixel.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (std::uint32_t x = 0; x < w; ++x)
        std::memcpy(row.data() + x * 4, rgba, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
    // The whole file is returned as bytes so callers can load it from memory.
    return ReadAll(path);
}

TEST(ImageLoad, EachWritersFileLoadsBackFromPathAndBytes)
{
    Written w;
    // The loaders yield RGB32, so the source pattern is converted the same way before pixels are
    // compared.
    const QImage expected = w.picture.convertToFormat(QImage::Format_RGB32);
    for (const std::string& path : {w.bmp, w.jpg, w.tif}) {
        SCOPED_TRACE(path);
        QImage fromPath, fromBytes;
        ASSERT_TRUE(LoadImageFile(path, &fromPath));
        const auto bytes = ReadAll(path);
        ASSERT_TRUE(LoadImageBytes(bytes.data(), bytes.size(), &fromBytes));
        // Both entry points must give the same image for the same file.
        EXPECT_EQ(fromPath, fromBytes);
        ASSERT_EQ(fromPath.size(), QSize(800, 600));
        EXPECT_EQ(fromPath.format(), QImage::Format_RGB32);
        int worst = 0, total = 0, count = 0;
        // A sparse grid starting at 5, in steps of 37 down and 41 across, gives 17 x 20 = 340
        // samples per file.
        for (int y = 5; y < 600; y += 37)
            for (int x = 5; x < 800; x += 41) {
                const int d = MaxChannelDiff(fromPath.pixel(x, y), expected.pixel(x, y));
                worst = std::max(worst, d);
                total += d;
                ++count;
            }
        if (path == w.jpg) {
            EXPECT_LE(total / count, 6);  // quality 75: close on average, off near the pattern's edges
            EXPECT_LE(worst, 64);
        } else if (path == w.tif) {
            EXPECT_LE(worst, 1);  // the alpha step: 255 shows as 254
        } else {
            EXPECT_EQ(worst, 0);
        }
    }
}

TEST(ImageLoad, AWholeJpegLoadsWhateverFollowsItsEnd)
{
    Written w;
    const auto jpg = ReadAll(w.jpg);
    // Camera or editor data after the end-of-image marker, more than a few
    // KiB of it, with bytes that look like markers among it.
    std::vector<std::uint8_t> trailed = jpg;
    // Every seventh byte is 0xFF and the rest stay below 0x80, so 0xFF is followed by bytes that
    // read like marker codes, as FF 01 at the very start.
    for (int i = 0; i < 6000; ++i)
        trailed.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0xFF : i & 0x7F));
    // Cut short, the same bytes after it do not make it whole.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"6,000 bytes after the end", trailed, true},
        {"cut in its data, then the same bytes", [&] {
             // The first half of the JPEG is followed by exactly the 6,000 trailing bytes, which
             // must not pass for the missing data.
             std::vector<std::uint8_t> b(jpg.begin(), jpg.begin() + std::ptrdiff_t(jpg.size() / 2));
             b.insert(b.end(), trailed.end() - 6000, trailed.end());
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img;
        EXPECT_EQ(LoadImageBytes(c.bytes.data(), c.bytes.size(), &img), c.loads);
        // Each case goes through both the byte path and the file path, with the file rewritten per
        // case.
        const std::string path = w.dir.file("trailed.jpg");
        WriteAll(path, c.bytes);
        EXPECT_EQ(LoadImageFile(path, &img), c.loads);
        if (c.loads)
            EXPECT_EQ(img.size(), QSize(800, 600));
    }
}

TEST(ImageLoad, FormatComesFromTheFirstBytesNotTheName)
{
    Written w;
    // The folder named old.tif and the .jpg file name both point the wrong way; only the BMP's
    // leading bytes say what it is.
    fs::create_directory(w.dir.file("old.tif"));
    const std::string misleading = w.dir.file("old.tif/picture.jpg");
    fs::copy_file(w.bmp, misleading);  // a BMP in a ".tif" folder, named .jpg
    QImage img;
    ASSERT_TRUE(LoadImageFile(misleading, &img));
    EXPECT_EQ(img.size(), QSize(800, 600));
    const std::string tiffAsBmp = w.dir.file("really_tiff.bmp");
    fs::copy_file(w.tif, tiffAsBmp);
    ASSERT_TRUE(LoadImageFile(tiffAsBmp, &img));
    EXPECT_EQ(img.size(), QSize(800, 600));

    // MM and II are the big- and little-endian TIFF headers, BM opens a BMP and FF D8 a JPEG; a
    // PNG signature is a real format the sniffer does not take, and three bytes of a TIFF header
    // are not enough.
    const std::uint8_t mm[] = {'M', 'M', 0, '*'}, ii[] = {'I', 'I', '*', 0}, bm[] = {'B', 'M'}, jp[] = {0xFF, 0xD8},
                       png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(SniffImageKind(mm, 4), ImageKind::Tiff);
    EXPECT_EQ(SniffImageKind(ii, 4), ImageKind::Tiff);
    EXPECT_EQ(SniffImageKind(bm, 2), ImageKind::Bmp);
    EXPECT_EQ(SniffImageKind(jp, 2), ImageKind::Jpeg);
    EXPECT_EQ(SniffImageKind(png, 4), ImageKind::Unknown);
    EXPECT_EQ(SniffImageKind(mm, 3), ImageKind::Unknown);
}

TEST(ImageLoad, TiffAlphaStep)
{
    rztest::TempDir dir;
    struct Case {
        std::uint8_t rgba[4];
        int r, g, b;
    } cases[] = {
        {{255, 255, 255, 255}, 254, 254, 254},  // (255 x 255 + 1) >> 8
        {{200, 100, 0, 128}, 100, 50, 0},
        {{255, 255, 255, 0}, 0, 0, 0},
    };
    // With alpha 128, red gives (200 x 128 + 1) >> 8 = 25601 >> 8 = 100 and green (100 x 128 + 1)
    // >> 8 = 50, while alpha 0 leaves black.
    for (const Case& c : cases) {
        const auto bytes = RgbaTiff(dir.file("a.tif"), 3, 2, c.rgba);
        QImage img;
        ASSERT_TRUE(LoadImageBytes(bytes.data(), bytes.size(), &img));
        // Pixel (2, 1) is the last one of the 3 x 2 picture, so the whole image must have been
        // read.
        EXPECT_EQ(img.pixel(2, 1), qRgb(c.r, c.g, c.b)) << int(c.rgba[3]);
    }
}

TEST(ImageLoad, RejectsDamagedAndOversizedPictures)
{
    Written w;
    rztest::TempDir dir;
    // Takes the vector by value and keeps at most n bytes, so a file shorter than n is left whole.
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(std::min(n, b.size()));
        return b;
    };
    const auto bmp = ReadAll(w.bmp), jpg = ReadAll(w.jpg), tif = ReadAll(w.tif);

    // A BMP header claiming 20,000 x 10 and 100,000 x 100,000.
    auto wideBmp = cut(bmp, 4096);
    // Offsets 18 and 22 are the BMP header's little-endian width and height; cut to 4 KiB, the
    // file holds far fewer pixels than either size claims.
    StoreLE32(wideBmp.data() + 18, 20000);
    StoreLE32(wideBmp.data() + 22, 10);
    auto hugeBmp = wideBmp;
    StoreLE32(hugeBmp.data() + 18, 100000);
    StoreLE32(hugeBmp.data() + 22, 100000);
    // A TIFF claiming 100,000 x 100,000 (one strip of one byte).
    const std::uint8_t one[4] = {1, 2, 3, 255};
    auto hugeTif = RgbaTiff(dir.file("h.tif"), 1, 1, one);
    {
        // A valid directory with a one-byte grayscale strip that claims 100,000 rows of 100,000
        // pixels.
        TIFF* t = TIFFOpen(dir.file("h2.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 100000u);
        std::uint8_t px = 7;
        TIFFWriteRawStrip(t, 0, &px, 1);
        TIFFClose(t);
        hugeTif = ReadAll(dir.file("h2.tif"));
    }
    // 16,385 x 1 is over the side limit even though small.
    std::vector<std::uint8_t> tooWideTif;
    {
        std::uint8_t px[4] = {1, 2, 3, 255};
        // 16,385 is one pixel past the 16,384 side that ImageSizeAllowed accepts below.
        tooWideTif = RgbaTiff(dir.file("w.tif"), 16385, 1, px);
    }

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"junk", std::vector<std::uint8_t>(1000, 0x5A)},
        {"magic only bmp", {'B', 'M'}},
        {"magic only jpeg", {0xFF, 0xD8}},
        {"magic only tiff", {'M', 'M', 0, '*'}},
        {"bmp cut in its header", cut(bmp, 40)},
        {"bmp cut in its pixels", cut(bmp, bmp.size() / 2)},
        {"jpeg cut in its header", cut(jpg, 100)},
        {"jpeg cut in its data", cut(jpg, jpg.size() / 2)},
        {"tiff cut (directory lost)", cut(tif, tif.size() / 2)},
        {"bmp 20000 x 10", wideBmp},
        {"bmp 100000 x 100000", hugeBmp},
        {"tiff 100000 x 100000", hugeTif},
        {"tiff 16385 x 1", tooWideTif},
    };
    // Each case must fail both from bytes and from a file, and the output image stays null after
    // the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img;
        EXPECT_FALSE(LoadImageBytes(c.bytes.data(), c.bytes.size(), &img));
        EXPECT_TRUE(img.isNull());
        const std::string path = dir.file("case.bin");
        WriteAll(path, c.bytes);
        EXPECT_FALSE(LoadImageFile(path, &img));
        EXPECT_TRUE(img.isNull());
    }
    QImage img;
    EXPECT_FALSE(LoadImageFile(dir.file("no such file"), &img));
    // 16,384 x 4,096 is exactly 67,108,864 pixels, the 64 Mpixel limit, so one more row is
    // refused; a zero side is refused too.
    EXPECT_TRUE(ImageSizeAllowed(16384, 4096));
    EXPECT_FALSE(ImageSizeAllowed(16384, 4097));  // over 64 Mpixel
    EXPECT_FALSE(ImageSizeAllowed(0, 5));
}

} // namespace
