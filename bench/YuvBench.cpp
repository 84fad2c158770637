// Colour conversion speed: our YUV 4:2:0 -> 24-bit BGR converter against
// libswscale's YUV420P -> BGR24 on the same planes (goal: at least the same
// throughput), at the recorder's D1 size and at 1080p (coded height 1088),
// and each of our code paths alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "bench/SideBySide.h"
#include "media/Yuv420ToRgb24.h"

namespace {

// Source planes and two destinations, 64-byte aligned as libswscale likes
// them: one for our converter, one for libswscale.
struct Frame {
    // Chroma planes are half the frame in each direction, rounded down: 704x480 gives 352x240 U
    // and V planes, and rows are packed with no padding.
    int width, height;
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    std::uint8_t* dst;
    std::uint8_t* dstTheirs;

    Frame(int w, int h) : width(w), height(h)
    {
        y = static_cast<std::uint8_t*>(av_malloc(std::size_t(w) * h));
        u = static_cast<std::uint8_t*>(av_malloc(std::size_t(w / 2) * (h / 2)));
        v = static_cast<std::uint8_t*>(av_malloc(std::size_t(w / 2) * (h / 2)));
        // Both destinations hold 3 bytes a pixel with a row stride of exactly 3 * width, and start
        // zeroed.
        dst = static_cast<std::uint8_t*>(av_mallocz(std::size_t(w) * h * 3));
        dstTheirs = static_cast<std::uint8_t*>(av_mallocz(std::size_t(w) * h * 3));
        // Any failed allocation stops the run, so every pointer is valid after the constructor.
        if (!y || !u || !v || !dst || !dstTheirs) {
            std::fprintf(stderr, "out of memory for a %dx%d frame\n", w, h);
            std::abort();
        }
        // A moving picture's worth of variety: diagonal gradients over the
        // whole range, clamping included.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                y[std::size_t(r) * w + x] = std::uint8_t((x + r) * 255 / (w + h));
        // U rises across each chroma row from 0 and V falls down the rows from 255, while the luma
        // ramp peaks at 1182 * 255 / 1184 = 254 in the bottom-right of a 704x480 frame.
        for (int r = 0; r < h / 2; ++r)
            for (int x = 0; x < w / 2; ++x) {
                u[std::size_t(r) * (w / 2) + x] = std::uint8_t(x * 255 / (w / 2));
                v[std::size_t(r) * (w / 2) + x] = std::uint8_t(255 - r * 255 / (h / 2));
            }
    }
    // Frame owns all five buffers, which is why copying is deleted below: a copy would free them
    // twice.
    ~Frame()
    {
        av_free(y);
        av_free(u);
        av_free(v);
        av_free(dst);
        av_free(dstTheirs);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The planes are passed tightly packed: luma stride width and chroma stride width / 2, the
    // same strides the libswscale side uses.
    void ConvertOurs() { Yuv420ToRgb24(dst, width, y, u, v, width, width / 2, width, height); }
};

// libswscale set up once for a frame.
struct Swscale {
    // Only a reference, so the Frame must outlive this object; CompareAt keeps both alive through
    // shared pointers.
    Frame& f;
    SwsContext* ctx;

    explicit Swscale(Frame& frame) : f(frame)
    {
        // Source and destination sizes match, so only the pixel format changes. The context may be
        // null, and every caller checks ctx before converting.
        ctx = sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height, AV_PIX_FMT_BGR24, SWS_POINT,
                             nullptr, nullptr, nullptr);
    }
    ~Swscale() { sws_freeContext(ctx); }
    Swscale(const Swscale&) = delete;
    Swscale& operator=(const Swscale&) = delete;

    // Converts the whole frame in one slice, rows 0 to height, into out with a row stride of 3 *
    // width.
    void Convert(std::uint8_t* out)
    {
        const std::uint8_t* const src[3] = {f.y, f.u, f.v};
        const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
        std::uint8_t* const dst[1] = {out};
        const int dstStride[1] = {3 * f.width};
        sws_scale(ctx, src, srcStride, 0, f.height, dst, dstStride);
    }
};

// range(0) and range(1) are the width and height set by Sizes; the label names the path chosen for
// this processor.
void BM_Yuv420ToRgb24(benchmark::State& state)
{
    Frame f(int(state.range(0)), int(state.range(1)));
    state.SetLabel(YuvPathName(ActiveYuvPath()));
    for (auto _ : state) {
        f.ConvertOurs();
        // The output is never read, so these calls keep the compiler from dropping the conversion.
        benchmark::DoNotOptimize(f.dst);
        benchmark::ClobberMemory();
    }
    // Items are pixels, so the rate is pixels per second: 337,920 for each 704x480 conversion.
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.width) * f.height);
}

void BM_Swscale_Yuv420pToBgr24(benchmark::State& state)
{
    Frame f(int(state.range(0)), int(state.range(1)));
    Swscale sws(f);
    if (!sws.ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    for (auto _ : state) {
        sws.Convert(f.dstTheirs);
        benchmark::DoNotOptimize(f.dstTheirs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.width) * f.height);
}

// range(2) carries a YuvPath cast to int by PathSizes.
void BM_Yuv420ToRgb24_Path(benchmark::State& state)
{
    const auto path = static_cast<YuvPath>(state.range(2));
    // A path the processor lacks is reported as skipped rather than run.
    if (!YuvPathAvailable(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    Frame f(int(state.range(0)), int(state.range(1)));
    state.SetLabel(YuvPathName(path));
    for (auto _ : state) {
        Yuv420ToRgb24Using(path, f.dst, f.width, f.y, f.u, f.v, f.width, f.width / 2, f.width, f.height);
        benchmark::DoNotOptimize(f.dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.width) * f.height);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({704, 480})->Args({1920, 1088})->Unit(benchmark::kMicrosecond);
}

void PathSizes(benchmark::internal::Benchmark* b)
{
    // Each path is measured at 1920x1088 only.
    for (YuvPath p : {YuvPath::Scalar, YuvPath::Sse2, YuvPath::Ssse3, YuvPath::Avx2})
        b->Args({1920, 1088, int(p)});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Yuv420ToRgb24)->Apply(Sizes);
BENCHMARK(BM_Swscale_Yuv420pToBgr24)->Apply(Sizes);
BENCHMARK(BM_Yuv420ToRgb24_Path)->Apply(PathSizes);

// Both converters round differently (ours truncates 6-bit fixed point), so
// their bytes differ by up to 2 levels on this picture; allow one more for
// libswscale's other code paths. More than that is a wrong picture (swapped
// planes, blue and red exchanged, a row out of place).
constexpr int kTolerance = 3;

Comparison CompareAt(int width, int height)
{
    // The lambdas outlive this call, so they share the frame and context; every lambda holding sws
    // also holds f, which sws refers to.
    auto f = std::make_shared<Frame>(width, height);
    auto sws = std::make_shared<Swscale>(*f);
    Comparison c;
    c.name = "YUV420 -> BGR24 " + std::to_string(width) + "x" + std::to_string(height) + " (" +
             YuvPathName(ActiveYuvPath()) + ")";
    c.reference = "libswscale";
    // 1.0 asks for at least libswscale's throughput.
    c.goal = 1.0;
    // Runs both converters once on the same planes; an empty string means every byte is within
    // kTolerance.
    c.check = [f, sws]() -> std::string {
        if (!sws->ctx)
            return "sws_getContext failed";
        f->ConvertOurs();
        sws->Convert(f->dstTheirs);
        const std::size_t n = std::size_t(f->width) * f->height * 3;
        int worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = std::abs(int(f->dst[i]) - int(f->dstTheirs[i]));
            // The strict comparison keeps the first byte with the largest difference.
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst <= kTolerance)
            return {};
        char text[160];
        // The byte index splits into row at / (3 * width) and pixel column (at mod 3 * width) / 3;
        // at 1920 wide, byte 5763 is row 1, column 1.
        std::snprintf(text, sizeof text, "byte %zu (row %zu, column %zu): %d against %d, more than %d apart", at,
                      at / (3 * std::size_t(f->width)), at % (3 * std::size_t(f->width)) / 3, f->dst[at],
                      f->dstTheirs[at], kTolerance);
        return text;
    };
    c.ours = [f] {
        f->ConvertOurs();
        benchmark::DoNotOptimize(f->dst);
        benchmark::ClobberMemory();
    };
    c.theirs = [f, sws] {
        sws->Convert(f->dstTheirs);
        benchmark::DoNotOptimize(f->dstTheirs);
        benchmark::ClobberMemory();
    };
    return c;
}

// The flag exists only so that the registration runs during static initialisation.
[[maybe_unused]] const bool registeredD1 = RegisterComparison("CMP_Yuv_704x480", [] { return CompareAt(704, 480); });
[[maybe_unused]] const bool registered1080 = RegisterComparison("CMP_Yuv_1920x1088", [] { return CompareAt(1920, 1088); });

} // namespace
