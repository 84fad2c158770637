// Colour conversion speed: our YUV 4:2:0 -> 24-bit BGR converter against
// libswscale's YUV420P -> BGR24 on the same planes, at the recorder's D1 size
// and at 1080p (coded height 1088). After the run the throughput ratio
// (ours / libswscale) of each size is printed to standard error, so the
// program's own main and reporters stay untouched.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "media/Yuv420ToRgb24.h"

namespace {

// Source planes and a destination, 64-byte aligned as libswscale likes them.
struct Frame {
    int width, height;
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    std::uint8_t* dst;

    Frame(int w, int h) : width(w), height(h)
    {
        y = static_cast<std::uint8_t*>(av_malloc(std::size_t(w) * h));
        u = static_cast<std::uint8_t*>(av_malloc(std::size_t(w / 2) * (h / 2)));
        v = static_cast<std::uint8_t*>(av_malloc(std::size_t(w / 2) * (h / 2)));
        dst = static_cast<std::uint8_t*>(av_malloc(std::size_t(w) * h * 3));
        // A moving picture's worth of variety: diagonal gradients.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                y[std::size_t(r) * w + x] = std::uint8_t(16 + (x + r) * 219 / (w + h));
        for (int r = 0; r < h / 2; ++r)
            for (int x = 0; x < w / 2; ++x) {
                u[std::size_t(r) * (w / 2) + x] = std::uint8_t(16 + x * 224 / (w / 2));
                v[std::size_t(r) * (w / 2) + x] = std::uint8_t(240 - r * 224 / (h / 2));
            }
    }
    ~Frame()
    {
        av_free(y);
        av_free(u);
        av_free(v);
        av_free(dst);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

// Nanoseconds per frame of the last (the reported) run of each benchmark,
// keyed by (implementation, width).
struct Results {
    std::mutex lock;
    std::map<std::pair<int, int>, std::pair<double, int>> nsPerFrame;  // value: ns, height

    void Record(int impl, int w, int h, double ns)
    {
        std::lock_guard<std::mutex> g(lock);
        nsPerFrame[{impl, w}] = {ns, h};
    }

    ~Results()
    {
        bool header = false;
        for (const auto& [key, ours] : nsPerFrame) {
            if (key.first != 0)
                continue;
            const auto it = nsPerFrame.find({1, key.second});
            if (it == nsPerFrame.end() || ours.first <= 0)
                continue;
            if (!header) {
                std::fprintf(stderr, "\nYUV420 -> BGR24 throughput, ours (%s) / libswscale:\n",
                             YuvPathName(ActiveYuvPath()));
                header = true;
            }
            const double ratio = it->second.first / ours.first;
            std::fprintf(stderr, "  %4dx%-4d  ours %8.1f us/frame  libswscale %8.1f us/frame  ratio %.2f\n",
                         key.second, ours.second, ours.first / 1000.0, it->second.first / 1000.0, ratio);
        }
    }
};
Results g_results;

constexpr int kOurs = 0;
constexpr int kSwscale = 1;

template <typename Fn>
void Timed(benchmark::State& state, int impl, const Frame& f, Fn&& convert)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        convert();
        benchmark::DoNotOptimize(f.dst);
        benchmark::ClobberMemory();
    }
    const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_results.Record(impl, f.width, f.height, ns / double(state.iterations()));
    const double pixels = double(f.width) * f.height;
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Yuv420ToRgb24(benchmark::State& state)
{
    Frame f(int(state.range(0)), int(state.range(1)));
    state.SetLabel(YuvPathName(ActiveYuvPath()));
    Timed(state, kOurs, f, [&] {
        Yuv420ToRgb24(f.dst, f.width, f.y, f.u, f.v, f.width, f.width / 2, f.width, f.height);
    });
}

void BM_Swscale_Yuv420pToBgr24(benchmark::State& state)
{
    Frame f(int(state.range(0)), int(state.range(1)));
    SwsContext* ctx = sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height, AV_PIX_FMT_BGR24,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const std::uint8_t* const src[3] = {f.y, f.u, f.v};
    const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
    std::uint8_t* const dst[1] = {f.dst};
    const int dstStride[1] = {3 * f.width};
    Timed(state, kSwscale, f, [&] { sws_scale(ctx, src, srcStride, 0, f.height, dst, dstStride); });
    sws_freeContext(ctx);
}

// Each of our code paths alone, for comparison.
void BM_Yuv420ToRgb24_Path(benchmark::State& state)
{
    const auto path = static_cast<YuvPath>(state.range(2));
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
    for (YuvPath p : {YuvPath::Scalar, YuvPath::Sse2, YuvPath::Ssse3, YuvPath::Avx2})
        b->Args({1920, 1088, int(p)});
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Yuv420ToRgb24)->Apply(Sizes);
BENCHMARK(BM_Swscale_Yuv420pToBgr24)->Apply(Sizes);
BENCHMARK(BM_Yuv420ToRgb24_Path)->Apply(PathSizes);
