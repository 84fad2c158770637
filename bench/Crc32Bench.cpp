// CRC-32 speed against zlib's on a 64 KiB block. The last benchmark runs both
// back to back and reports our throughput relative to zlib's (goal: 0.8 or
// more) as the counter "ours/zlib"; the figure is also printed once at exit.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "session/Crc32.h"

namespace {

constexpr size_t kBlock = 64 * 1024;

const std::vector<BYTE>& Block()
{
    static const std::vector<BYTE> block = [] {
        std::vector<BYTE> b(kBlock);
        std::mt19937 rng(64);
        for (BYTE& x : b)
            x = static_cast<BYTE>(rng());
        return b;
    }();
    return block;
}

void BM_Crc32_64K(benchmark::State& state)
{
    const auto& b = Block();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock));
}
BENCHMARK(BM_Crc32_64K);

// The table-driven form alone, as on a processor without carry-less multiply.
void BM_Crc32Table_64K(benchmark::State& state)
{
    const auto& b = Block();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Table(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock));
}
BENCHMARK(BM_Crc32Table_64K);

void BM_ZlibCrc32_64K(benchmark::State& state)
{
    const auto& b = Block();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock));
}
BENCHMARK(BM_ZlibCrc32_64K);

// Remembers the last measured ratio and prints it when the program ends.
struct RatioReport {
    double ratio = 0.0;
    ~RatioReport()
    {
        if (ratio > 0.0)
            std::printf("Crc32 throughput ours/zlib on 64 KiB: %.3f (goal >= 0.8)\n", ratio);
    }
};
RatioReport g_report;

template <typename Fn> double BestSeconds(Fn fn, int passes)
{
    double best = 1e30;
    for (int i = 0; i < passes; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best)
            best = s;
    }
    return best;
}

void BM_Crc32VsZlibRatio(benchmark::State& state)
{
    const auto& b = Block();
    double ours = 0.0, zlib = 0.0;
    for (auto _ : state) {
        // Best of several passes each, interleaved, to keep noise out.
        ours += BestSeconds([&] { benchmark::DoNotOptimize(Crc32(0, b.data(), b.size())); }, 20);
        zlib += BestSeconds([&] { benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size()))); }, 20);
    }
    // Throughput ratio = time ratio inverted.
    g_report.ratio = ours > 0.0 ? zlib / ours : 0.0;
    state.counters["ours/zlib"] = g_report.ratio;
}
BENCHMARK(BM_Crc32VsZlibRatio)->Iterations(200);

} // namespace
