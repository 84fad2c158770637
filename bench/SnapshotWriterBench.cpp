// Snapshot writers against the libraries called directly: the same rendered
// 800 x 600 snapshot written by our BMP, JPEG and TIFF writers, against a
// plain write of the same BMP bytes, libjpeg-turbo (quality 75, defaults)
// and libtiff (PackBits, one row per strip) fed top-down RGB rows prepared
// beforehand. All files go to one folder (memory-backed when there is one).
//
// The two sides of each comparison alternate in short blocks within one run
// (the side that starts alternates too), so a change of load on the shared
// machine hits both alike; each block pair gives one throughput ratio,
// ours / reference, printed as minimum, median and maximum. Goal: a median
// of at least 0.9 for each writer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/SideBySide.h"

#include <QGuiApplication>
#include <QImage>

#include <jpeglib.h>
#include <tiffio.h>

#include "media/ImageWriter.h"

namespace {

constexpr int kWritesPerSide = 50;
constexpr int kWritesPerBlock = 5;
constexpr double kGoal = 0.9;

struct Setup {
    std::string dir;
    QImage picture;                    // what our writers get
    std::vector<std::uint8_t> rgbRows; // top-down RGB, for the libraries
    std::vector<std::uint8_t> bmpFile; // our BMP's bytes, for the plain write

    Setup()
    {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/rz_bench_snapshot.XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;

        // A rendered snapshot: a busy 704 x 480 frame stretched to 800 x 600
        // with its caption, as the snapshot thread makes it.
        const int w = 704, h = 480;
        std::vector<std::uint8_t> frame(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = frame.data() + (std::size_t(y) * w + x) * 3;
                p[0] = std::uint8_t((x * 7 + y * 3) & 0xFF);
                p[1] = std::uint8_t((x ^ y) & 0xFF);
                p[2] = std::uint8_t(((x / 16 + y / 16) % 2) * 180 + (y & 31));
            }
        CImageWriter writer;
        writer.SetCaptionFont(16, 400, "Arial");
        SnapshotRenderArgs a;
        a.frame = frame.data();
        a.frameBytes = frame.size();
        a.width = w;
        a.height = h;
        a.captionText = "2024-01-31  23:59:05";
        picture = writer.RenderSnapshot(a);
        if (picture.isNull())
            std::abort();

        rgbRows.resize(std::size_t(picture.width()) * picture.height() * 3);
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* s = picture.constScanLine(y);
            std::uint8_t* d = rgbRows.data() + std::size_t(y) * picture.width() * 3;
            for (int x = 0; x < picture.width(); ++x) {
                d[3 * x + 0] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x + 0];
            }
        }
        if (!CImageWriter::WriteBmp(picture, dir + "/ours"))
            std::abort();
        std::FILE* f = std::fopen((dir + "/ours.bmp").c_str(), "rb");
        bmpFile.resize(1440054);
        if (!f || std::fread(bmpFile.data(), 1, bmpFile.size(), f) != bmpFile.size())
            std::abort();
        std::fclose(f);
    }
    ~Setup()
    {
        for (const char* name : {"/ours.bmp", "/ours.jpg", "/ours.tif", "/ref.bmp", "/ref.jpg", "/ref.tif"})
            std::remove((dir + name).c_str());
        ::rmdir(dir.c_str());
    }
};

void PlainWrite(const Setup& s)
{
    const std::string path = s.dir + "/ref.bmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, s.bmpFile.data(), s.bmpFile.size()) != ssize_t(s.bmpFile.size()) || ::close(fd) != 0)
        std::abort();
}

void LibjpegDirect(const Setup& s)
{
    std::FILE* f = std::fopen((s.dir + "/ref.jpg").c_str(), "wb");
    if (!f)
        std::abort();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(s.picture.width());
    cinfo.image_height = JDIMENSION(s.picture.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t(s.picture.width()) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(s.rgbRows.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

void LibtiffDirect(const Setup& s)
{
    TIFF* t = TIFFOpen((s.dir + "/ref.tif").c_str(), "wb");
    if (!t)
        std::abort();
    const std::uint32_t w = std::uint32_t(s.picture.width()), h = std::uint32_t(s.picture.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // libtiff may work in the row it is given, so each row is copied first,
    // as any caller that keeps its rows must.
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::copy_n(s.rgbRows.data() + std::size_t(y) * row.size(), row.size(), row.data());
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
}

double Seconds(const std::function<void()>& fn, int times)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Ratios {
    double min = 0, median = 0, max = 0;
    double oursMs = 0, theirsMs = 0;  // per write, over the whole run
};

// Blocks of kWritesPerBlock writes a side, alternating, after one untimed
// block each; each block pair's ratio is theirs' time / ours'.
Ratios Alternate(const std::function<void()>& ours, const std::function<void()>& theirs)
{
    Seconds(ours, kWritesPerBlock);
    Seconds(theirs, kWritesPerBlock);
    std::vector<double> ratios;
    double oursTotal = 0, theirsTotal = 0;
    for (int block = 0; block < kWritesPerSide / kWritesPerBlock; ++block) {
        double o, t;
        if (block % 2 == 0) {
            o = Seconds(ours, kWritesPerBlock);
            t = Seconds(theirs, kWritesPerBlock);
        } else {
            t = Seconds(theirs, kWritesPerBlock);
            o = Seconds(ours, kWritesPerBlock);
        }
        oursTotal += o;
        theirsTotal += t;
        ratios.push_back(t / o);
    }
    std::sort(ratios.begin(), ratios.end());
    Ratios r;
    r.min = ratios.front();
    r.max = ratios.back();
    const std::size_t n = ratios.size();
    r.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    r.oursMs = oursTotal * 1000 / kWritesPerSide;
    r.theirsMs = theirsTotal * 1000 / kWritesPerSide;
    return r;
}

void BM_SnapshotWritersSideBySide(benchmark::State& state)
{
    // The caption needs fonts, and fonts need a GUI application.
    if (!QCoreApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "rz_bench";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    Setup s;
    struct Pair {
        const char* name;
        const char* reference;
        std::function<void()> ours, theirs;
    } pairs[] = {
        {"BMP 800x600", "plain write of the same bytes",
         [&] {
             if (!CImageWriter::WriteBmp(s.picture, s.dir + "/ours"))
                 std::abort();
         },
         [&] { PlainWrite(s); }},
        {"JPEG 800x600", "libjpeg-turbo direct",
         [&] {
             if (!CImageWriter::WriteJpeg(s.picture, s.dir + "/ours"))
                 std::abort();
         },
         [&] { LibjpegDirect(s); }},
        {"TIFF 800x600", "libtiff direct",
         [&] {
             if (!CImageWriter::WriteTiff(s.picture, s.dir + "/ours"))
                 std::abort();
         },
         [&] { LibtiffDirect(s); }},
    };
    for (auto _ : state) {
        LoadNote load("snapshot writers");
        std::fprintf(stderr, "\nSnapshot writers, throughput ours / reference (%d writes a side in blocks of %d, %s):\n",
                     kWritesPerSide, kWritesPerBlock, s.dir.c_str());
        for (const Pair& p : pairs) {
            const Ratios r = Alternate(p.ours, p.theirs);
            std::fprintf(stderr,
                         "  %-13s vs %-30s ours %7.3f ms  ref %7.3f ms  ratio min %.2f median %.2f max %.2f  "
                         "goal >= %.1f: %s\n",
                         p.name, p.reference, r.oursMs, r.theirsMs, r.min, r.median, r.max, kGoal,
                         r.median >= kGoal ? "met" : "NOT met");
            state.counters[std::string(p.name).substr(0, 4) + " ratio"] = r.median;
        }
    }
}
BENCHMARK(BM_SnapshotWritersSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
