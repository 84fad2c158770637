// The bytes that differ between two images of the same length, found a
// block at a time with memcmp: a byte-by-byte loop over a 64 KiB image after
// every write was most of what the setup fuzzers spent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fuzzdiff {

// Calls `changed(i)` for every i < n where a[i] != b[i], in order.
// The search is left out of the fuzzer's coverage: its branches say how
// many bytes a write changed, not what the parser did, and their counters
// on every byte of a changed block were most of a check's cost.
template <class Changed>
__attribute__((no_sanitize("coverage"))) void ForEachChange(const unsigned char* a, const unsigned char* b,
                                                             std::size_t n, Changed changed)
{
    // Most writes change a few bytes or none: one compare of the whole
    // settles the common case.
    if (n == 0 || std::memcmp(a, b, n) == 0)
        return;
    // Blocks, then their parts, by memcmp; bytes only in a part that differs.
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kPart = 32;
    for (std::size_t at = 0; at < n; at += kBlock) {
        const std::size_t len = std::min(kBlock, n - at);
        if (std::memcmp(a + at, b + at, len) == 0)
            continue;
        for (std::size_t part = at; part < at + len; part += kPart) {
            const std::size_t partLen = std::min(kPart, at + len - part);
            if (std::memcmp(a + part, b + part, partLen) == 0)
                continue;
            for (std::size_t i = part; i < part + partLen; ++i)
                if (a[i] != b[i])
                    changed(i);
        }
    }
}

} // namespace fuzzdiff
