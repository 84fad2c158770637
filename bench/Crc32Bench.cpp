// CRC-32 speed against zlib's on a 64 KiB block (goal: at least 0.8 of zlib's
// throughput), and the table-driven form alone, as on a processor without
// carry-less multiply.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/SideBySide.h"
#include "session/Crc32.h"

namespace {

// 65536 bytes, the size every benchmark here hashes and that SetBytesProcessed multiplies by the
// iteration count.
constexpr size_t kBlock = 64 * 1024;

const std::vector<BYTE>& Block()
{
    // Built once, on the first call, from a fixed seed, so every benchmark and the comparison hash
    // the same bytes in every run.
    static const std::vector<BYTE> block = [] {
        std::vector<BYTE> b(kBlock);
        std::mt19937 rng(64);
        for (BYTE& x : b)
            x = static_cast<BYTE>(rng());
        return b;
    }();
    return block;
}

// The length is cast to zlib's uInt; every length passed in this file is at most 65536, so nothing
// is cut off.
DWORD ZlibCrc(DWORD crc, const BYTE* data, size_t length)
{
    return static_cast<DWORD>(crc32(crc, data, static_cast<uInt>(length)));
}

void BM_Crc32_64K(benchmark::State& state)
{
    const auto& b = Block();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, b.data(), b.size()));
    // Throughput is reported as iterations times 65536 bytes, e.g. 10000 iterations in one second
    // read as about 625 MiB/s.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock));
}
BENCHMARK(BM_Crc32_64K);

// Crc32Table alone, measured apart from the dispatching Crc32.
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
        benchmark::DoNotOptimize(ZlibCrc(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBlock));
}
BENCHMARK(BM_ZlibCrc32_64K);

// Every length up to a few hundred bytes at every alignment up to 16, then
// the whole block, continued from a running value as the callers do.
std::string CheckAgainstZlib()
{
    const auto& b = Block();
    // 16 offsets by 300 lengths (0 through 299) make 4800 checks, so unaligned heads and short
    // tails are covered.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 0; length < 300; ++length) {
            // A nonzero starting value checks that a running CRC continues the same way zlib's
            // does.
            const DWORD ours = Crc32(0x12345678u, b.data() + offset, length);
            const DWORD zlib = ZlibCrc(0x12345678u, b.data() + offset, length);
            if (ours != zlib) {
                char text[128];
                std::snprintf(text, sizeof text, "offset %zu length %zu: 0x%08X against 0x%08X", offset, length,
                              unsigned(ours), unsigned(zlib));
                // Stops at the first disagreement and reports its offset, its length and both
                // values.
                return text;
            }
        }
    if (Crc32(0, b.data(), b.size()) != ZlibCrc(0, b.data(), b.size()))
        return "the 64 KiB block";
    return {};
}

// The comparison is registered during static initialisation, and the bool is kept only for that
// side effect.
[[maybe_unused]] const bool registered = RegisterComparison("CMP_Crc32_64K", [] {
    Comparison c;
    c.name = "CRC-32, 64 KiB";
    c.reference = "zlib";
    c.goal = 0.8;
    c.check = CheckAgainstZlib;
    // Both sides hash the same whole block, so their timings compare like with like.
    c.ours = [] {
        const auto& b = Block();
        benchmark::DoNotOptimize(Crc32(0, b.data(), b.size()));
    };
    c.theirs = [] {
        const auto& b = Block();
        benchmark::DoNotOptimize(ZlibCrc(0, b.data(), b.size()));
    };
    return c;
});

} // namespace
