// Our implementation against a reference library, timed fairly on a shared
// machine: the two sides alternate in short blocks of equal work within one
// run, so a change of load hits both alike, and the throughput ratio is
// reported as its minimum, median and maximum over the blocks. Before any
// timing, both sides' outputs are checked against each other.
//
// A benchmark file registers its comparisons at static initialisation:
//
//   const bool registered = RegisterComparison("CMP_Crc32_64K", [] {
//       Comparison c;
//       c.name = "CRC-32, 64 KiB";
//       c.reference = "zlib";
//       c.goal = 0.8;
//       c.check = [] { return std::string(); };  // what differs, or empty
//       c.ours = [] { ... };
//       c.theirs = [] { ... };
//       return c;
//   });
//
// The program's main holds the whole process to a few cores first (both
// sides of every comparison then meet the same contention), runs the
// google-benchmark entries that --benchmark_filter selects, then the
// comparisons it selects, and exits non-zero when two sides disagree. A
// benchmark never fails because the machine is slow: it reports what it got.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Comparison {
    std::string name;       // what is compared, e.g. "YUV420 -> BGR24 704x480"
    std::string reference;  // the reference library's name
    double goal = 1.0;      // the median throughput ratio ours/reference to reach
    // Runs both sides on the same input and returns what differs between
    // their outputs, or an empty string when they agree.
    std::function<std::string()> check;
    // One unit of work each; equal work on both sides.
    std::function<void()> ours;
    std::function<void()> theirs;
};

struct RatioStats {
    double min = 0, median = 0, max = 0;
    int blocks = 0;
};

// Minimum, median and maximum of block ratios.
RatioStats StatsOf(std::vector<double> ratios);
// "min 0.91  median 0.99  max 1.07 over 41 blocks".
std::string RatioText(const RatioStats& r);

// Holds this process (and every thread and child it starts later) to the
// cores RZ_BENCH_CPUS names: a count (default 2: that many of the cores the
// process may use, the idlest over a quarter of a second) or a list such as
// "2,3" or "4-7". Returns what it chose.
std::string PinBenchCpus();
// "load average 3.10 2.52 1.98" (1, 5 and 15 minutes).
std::string LoadAverageText();
// Prints the load average when a benchmark starts and when it ends, so that
// each figure is read with the load it met.
class LoadNote {
public:
    explicit LoadNote(std::string what);
    ~LoadNote();
    LoadNote(const LoadNote&) = delete;
    LoadNote& operator=(const LoadNote&) = delete;

private:
    std::string m_what;
};

// A fresh folder for a benchmark's files under the build folder (or under
// `override` when that environment variable is set), never the folder the
// program was started from. The caller removes it.
std::string BenchScratchFolder(const std::string& name, const char* overrideVar = nullptr);

// `id` is what --benchmark_filter matches, e.g. "CMP_Yuv_704x480". The
// factory runs only when the filter selects the comparison, so its inputs
// are set up then and only then.
bool RegisterComparison(std::string id, std::function<Comparison()> make);

// Times `ours` and `theirs` in `blocks` alternating blocks (the side that
// goes first alternates too) of about `blockSeconds` each, after one untimed
// warm-up block; each block's ratio is theirs' time / ours' time, that is
// our throughput relative to theirs.
RatioStats AlternateBlocks(const std::function<void()>& ours, const std::function<void()>& theirs,
                           int blocks = 41, double blockSeconds = 0.01);

// Runs every registered comparison whose id the filter (a regular
// expression, as --benchmark_filter's) finds, and prints one ratio line
// each (listOnly: prints their ids and runs nothing). Returns the number of
// comparisons whose sides disagreed.
int RunComparisons(const std::string& filter, bool listOnly = false);
