/*
 * Runs the side-by-side comparisons and the timing, pinning and load-note helpers the benchmarks
 * share. Comparisons go into one registry during static initialisation; RunComparisons filters it,
 * builds each selected entry, checks that both sides agree and then times them with
 * AlternateBlocks. AlternateBlocks calibrates one iteration count for both sides, warms up once,
 * then alternates which side runs first in every block, and StatsOf reduces the per-block ratios.
 * PinBenchCpus samples /proc/stat twice to pick the idlest allowed cores before anything is timed.
 */
#include "bench/SideBySide.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

struct Registered {
    std::string id;
    std::function<Comparison()> make;
};

std::vector<Registered>& Registry()
{
    // A function-local static is built on first use, so RegisterComparison works from any other
    // file's static initialiser whatever order those files are initialised in.
    static std::vector<Registered> registry;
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
    // Doubles n until a run takes at least a quarter of the target, then scales linearly: for a 1
    // µs call and 0.01 s, n = 4096 takes about 4.1 ms, giving 4096 × 0.01 / 0.0041 ≈ 10000. The
    // 2^30 cap ends the loop for a near-free call, and the 1e-9 floor avoids dividing by zero.
    long n = 1;
    for (;;) {
        const double s = SecondsFor(fn, n);
        if (s >= seconds / 4 || n >= (1L << 30))
            return std::max(1L, static_cast<long>(static_cast<double>(n) * seconds / std::max(s, 1e-9)));
        n *= 2;
    }
}

// The cores of a list such as "2,3" or "4-7"; empty for a text that is not one.
std::vector<int> ParseCpuList(const std::string& text)
{
    // "4-7" gives 4, 5, 6, 7. One bad part empties the whole result: a negative number, a reversed
    // range such as "7-4", or a separator other than '-'. Cores at or beyond CPU_SETSIZE are
    // dropped.
    std::vector<int> cpus;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        int a = -1, b = -1;
        char dash = 0;
        std::stringstream p(part);
        if (!(p >> a) || a < 0)
            return {};
        if (p >> dash) {
            if (dash != '-' || !(p >> b) || b < a)
                return {};
        } else {
            b = a;
        }
        for (int c = a; c <= b && c < CPU_SETSIZE; ++c)
            cpus.push_back(c);
    }
    return cpus;
}

// Busy and total jiffies of every core, from /proc/stat.
std::vector<std::pair<unsigned long long, unsigned long long>> CoreTimes()
{
    std::vector<std::pair<unsigned long long, unsigned long long>> times;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return times;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // Only the per-core lines: the first ("cpu  ...") sums all cores,
        // and %d would skip its blanks and read its first figure as a core.
        if (std::strncmp(line, "cpu", 3) != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        int cpu = -1;
        unsigned long long v[8] = {};
        // Fewer than five fields (core and four figures) skips the line; absent later figures stay
        // zero. The fourth and fifth figures, v[3] and v[4], are idle and iowait.
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5], &v[6], &v[7]) < 5 || cpu < 0 || cpu >= CPU_SETSIZE)
            continue;
        unsigned long long total = 0;
        for (unsigned long long x : v)
            total += x;
        // The vector is indexed by core number, so cores missing from /proc/stat stay {0, 0}.
        if (size_t(cpu) >= times.size())
            times.resize(size_t(cpu) + 1);
        times[size_t(cpu)] = {total - v[3] - v[4], total};  // idle and iowait are not busy
    }
    std::fclose(f);
    return times;
}

std::string CpuListText(const cpu_set_t& set)
{
    std::string text;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &set))
            continue;
        if (!text.empty())
            text += ',';
        text += std::to_string(c);
    }
    return text;
}

} // namespace

RatioStats StatsOf(std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    RatioStats r;
    r.blocks = static_cast<int>(ratios.size());
    if (!ratios.empty()) {
        r.min = ratios.front();
        r.max = ratios.back();
        const size_t mid = ratios.size() / 2;
        // With an even count the median is the mean of the two middle ratios, so 4 blocks of 1, 2,
        // 3, 4 give 2.5. An empty list leaves every figure at zero.
        r.median = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    }
    return r;
}

std::string RatioText(const RatioStats& r)
{
    char text[128];
    std::snprintf(text, sizeof text, "min %.2f  median %.2f  max %.2f over %d blocks", r.min, r.median, r.max,
                  r.blocks);
    return text;
}

std::string PinBenchCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return "unpinned (the allowed cores could not be read)";
    const char* env = std::getenv("RZ_BENCH_CPUS");
    const std::string want = env && *env ? env : "2";
    cpu_set_t set;
    CPU_ZERO(&set);
    // Digits alone mean a count, anything else a list: "2" asks for the two idlest cores, while
    // "2-2" pins core 2 alone.
    const bool count = want.find_first_not_of("0123456789") == std::string::npos;
    if (count) {
        // The idlest of the allowed cores over a moment: on a shared machine
        // that keeps two benchmarks started side by side apart.
        const auto before = CoreTimes();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto after = CoreTimes();
        std::vector<std::pair<double, int>> busy;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (!CPU_ISSET(c, &allowed))
                continue;
            double share = 0;
            // A core absent from either sample, or with no ticks between them, keeps a share of 0
            // and so sorts as idlest.
            if (size_t(c) < before.size() && size_t(c) < after.size() && after[c].second > before[c].second)
                share = double(after[c].first - before[c].first) / double(after[c].second - before[c].second);
            busy.push_back({share, c});
        }
        // Pairs compare the share first and then the core number, so equally busy cores are taken
        // lowest-numbered first.
        std::stable_sort(busy.begin(), busy.end());
        // A count of "0" still takes one core, and the count never exceeds the allowed cores.
        const size_t n = std::min(busy.size(), size_t(std::max(1, std::atoi(want.c_str()))));
        for (size_t i = 0; i < n; ++i)
            CPU_SET(busy[i].second, &set);
    } else {
        for (int c : ParseCpuList(want))
            if (CPU_ISSET(c, &allowed))
                CPU_SET(c, &set);
    }
    // Reached when a list names only cores outside the allowed set, or only malformed text.
    if (CPU_COUNT(&set) == 0)
        return "unpinned (RZ_BENCH_CPUS=" + want + " names no core this process may use)";
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        return "unpinned (sched_setaffinity failed)";
    return "cores " + CpuListText(set);
}

std::string LoadAverageText()
{
    double one = 0, five = 0, fifteen = 0;
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    const bool ok = f && std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (f)
        std::fclose(f);
    if (!ok)
        return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

LoadNote::LoadNote(std::string what) : m_what(std::move(what))
{
    std::printf("[%s: %s at the start]\n", m_what.c_str(), LoadAverageText().c_str());
    std::fflush(stdout);
}

LoadNote::~LoadNote()
{
    std::printf("[%s: %s at the end]\n", m_what.c_str(), LoadAverageText().c_str());
    std::fflush(stdout);
}

std::string BenchScratchFolder(const std::string& name, const char* overrideVar)
{
    namespace fs = std::filesystem;
    const char* dir = overrideVar ? std::getenv(overrideVar) : nullptr;
    const fs::path base = dir && *dir ? fs::path(dir) : fs::path(RZ_BENCH_BUILD_DIR) / "bench-files";
    // The process id keeps two concurrent runs apart. remove_all clears whatever an earlier
    // process with the same id left, and errors are ignored, so the caller gets the path even if
    // creating the folder failed.
    const fs::path folder = base / (name + "_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    return folder.string() + "/";
}

bool RegisterComparison(std::string id, std::function<Comparison()> make)
{
    Registry().push_back({std::move(id), std::move(make)});
    return true;
}

RatioStats AlternateBlocks(const std::function<void()>& ours, const std::function<void()>& theirs, int blocks,
                           double blockSeconds)
{
    // Both sides get the smaller count, which is the slower side's, so equal work is done. The two
    // untimed runs that follow are the warm-up.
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
        // Theirs over ours, so above 1 means ours is faster: ours 2 ms and theirs 3 ms give 1.5.
        // The 1e-12 floor avoids dividing by zero.
        ratios.push_back(tTheirs / std::max(tOurs, 1e-12));
    }
    return StatsOf(std::move(ratios));
}

int RunComparisons(const std::string& filter, bool listOnly)
{
    int disagreements = 0;
    // The same reading of the filter as google-benchmark's: a leading '-'
    // runs what does not match.
    const bool negate = !filter.empty() && filter[0] == '-';
    // An empty filter or "all" becomes ".", which any non-empty id matches. "-Yuv" runs every id
    // in which "Yuv" is not found.
    const std::regex pattern(negate ? filter.substr(1) : (filter.empty() || filter == "all" ? "." : filter));
    bool first = true;
    for (const auto& entry : Registry()) {
        // The filter is applied before the factory runs: a comparison not
        // asked for builds none of its inputs.
        if (std::regex_search(entry.id, pattern) == negate)
            continue;
        if (listOnly) {
            std::printf("%s\n", entry.id.c_str());
            continue;
        }
        const Comparison c = entry.make();
        if (first)
            std::printf("\nThroughput ratio ours/reference over alternating blocks:\n");
        first = false;
        LoadNote load(entry.id);
        // A comparison without a check is timed unchecked.
        const std::string problem = c.check ? c.check() : std::string();
        if (!problem.empty()) {
            std::printf("  %s, ours/%s: NOT TIMED, the outputs differ: %s\n", c.name.c_str(), c.reference.c_str(),
                        problem.c_str());
            ++disagreements;
            continue;
        }
        // Uses the defaults of 41 blocks of about 0.01 s each.
        const RatioStats r = AlternateBlocks(c.ours, c.theirs);
        std::printf("  %s, ours/%s: %s  (goal: at least %.1f, %s)\n", c.name.c_str(), c.reference.c_str(),
                    RatioText(r).c_str(), c.goal, r.median >= c.goal ? "met" : "MISSED");
        std::fflush(stdout);
    }
    // Only disagreements count. A missed goal is printed but does not change the result.
    return disagreements;
}
