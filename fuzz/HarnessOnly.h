// Marks a fuzz program's own checking code, which the coverage counters and
// traced compares leave out. Its loops and compares run the same way for
// every input (reading back what a page wrote, comparing what was kept), so
// counting them told the fuzzer nothing while they cost more than the code
// they check. The program code they call is still counted, and the
// sanitizers still check every access either makes.
#pragma once

#define RZ_FUZZ_HARNESS_ONLY __attribute__((no_sanitize("coverage")))
