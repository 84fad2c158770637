#include "bench/SideBySide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::function<Comparison()>>& Registry()
{
    static std::vector<std::function<Comparison()>> registry;
    return registry;
}

using Clock = std::chrono::steady_clock;

double SecondsFor(const std::function<void()>& fn, long iterations)
{
    const auto t0 = Clock::now();
    for (long i = 0; i < iterations; ++i)
        fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Iterations that make one side's block last about `seconds`.
long Calibrate(const std::function<void()>& fn, double seconds)
{
    long n = 1;
    for (;;) {
        const double s = SecondsFor(fn, n);
        if (s >= seconds / 4 || n >= (1L << 30))
            return std::max(1L, static_cast<long>(static_cast<double>(n) * seconds / std::max(s, 1e-9)));
        n *= 2;
    }
}

} // namespace

bool RegisterComparison(std::function<Comparison()> make)
{
    Registry().push_back(std::move(make));
    return true;
}

RatioStats AlternateBlocks(const std::function<void()>& ours, const std::function<void()>& theirs, int blocks,
                           double blockSeconds)
{
    const long n = std::min(Calibrate(ours, blockSeconds), Calibrate(theirs, blockSeconds));
    SecondsFor(ours, n);
    SecondsFor(theirs, n);

    std::vector<double> ratios;
    ratios.reserve(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        double tOurs, tTheirs;
        if (b % 2 == 0) {
            tOurs = SecondsFor(ours, n);
            tTheirs = SecondsFor(theirs, n);
        } else {
            tTheirs = SecondsFor(theirs, n);
            tOurs = SecondsFor(ours, n);
        }
        ratios.push_back(tTheirs / std::max(tOurs, 1e-12));
    }
    std::sort(ratios.begin(), ratios.end());
    RatioStats r;
    r.blocks = blocks;
    if (!ratios.empty()) {
        r.min = ratios.front();
        r.max = ratios.back();
        const size_t mid = ratios.size() / 2;
        r.median = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    }
    return r;
}

int RunComparisons()
{
    int disagreements = 0;
    if (!Registry().empty())
        std::printf("\nThroughput ratio ours/reference over alternating blocks:\n");
    for (const auto& make : Registry()) {
        const Comparison c = make();
        const std::string problem = c.check ? c.check() : std::string();
        if (!problem.empty()) {
            std::printf("  %s, ours/%s: NOT TIMED, the outputs differ: %s\n", c.name.c_str(), c.reference.c_str(),
                        problem.c_str());
            ++disagreements;
            continue;
        }
        const RatioStats r = AlternateBlocks(c.ours, c.theirs);
        std::printf("  %s, ours/%s: min %.2f  median %.2f  max %.2f over %d blocks  (goal: at least %.1f, %s)\n",
                    c.name.c_str(), c.reference.c_str(), r.min, r.median, r.max, r.blocks, c.goal,
                    r.median >= c.goal ? "met" : "MISSED");
        std::fflush(stdout);
    }
    return disagreements;
}
