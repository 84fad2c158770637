// The benchmark program: the single-implementation google-benchmark entries
// first, then every side-by-side comparison with a reference library.
#include <benchmark/benchmark.h>

#include "bench/SideBySide.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return RunComparisons() == 0 ? 0 : 1;
}
