// The benchmark program: the process is held to its cores first, then the
// single-implementation google-benchmark entries that --benchmark_filter
// selects run, then the side-by-side comparisons it selects.
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/SideBySide.h"

namespace {

// --benchmark_list_tests (alone, =true or =1): list, run nothing.
bool ListOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--benchmark_list_tests") == 0 || std::strcmp(a, "--benchmark_list_tests=true") == 0 ||
            std::strcmp(a, "--benchmark_list_tests=1") == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: every thread and child inherits the cores.
    const std::string cores = PinBenchCpus();
    const bool listOnly = ListOnly(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("rz_bench on %s (RZ_BENCH_CPUS), %s at the start\n", cores.c_str(), LoadAverageText().c_str());
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int disagreements = RunComparisons(benchmark::GetBenchmarkFilter(), listOnly);
    if (listOnly)
        return 0;
    std::printf("rz_bench: %s at the end\n", LoadAverageText().c_str());
    return disagreements == 0 ? 0 : 1;
}
