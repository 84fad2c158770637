// Our implementation against a reference library, timed fairly on a shared
// machine: the two sides alternate in short blocks of equal work within one
// run, so a change of load hits both alike, and the throughput ratio is
// reported as its minimum, median and maximum over the blocks. Before any
// timing, both sides' outputs are checked against each other.
//
// A benchmark file registers its comparisons at static initialisation:
//
//   const bool registered = RegisterComparison([] {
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
// The program's main runs the google-benchmark entries first, then every
// comparison, and exits non-zero when two sides disagree.
#pragma once

#include <functional>
#include <string>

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

// The factory runs only when the comparisons run, so inputs are set up then.
bool RegisterComparison(std::function<Comparison()> make);

// Times `ours` and `theirs` in `blocks` alternating blocks (the side that
// goes first alternates too) of about `blockSeconds` each, after one untimed
// warm-up block; each block's ratio is theirs' time / ours' time, that is
// our throughput relative to theirs.
RatioStats AlternateBlocks(const std::function<void()>& ours, const std::function<void()>& theirs,
                           int blocks = 41, double blockSeconds = 0.01);

// Runs every registered comparison and prints one ratio line each. Returns
// the number of comparisons whose sides disagreed.
int RunComparisons();
