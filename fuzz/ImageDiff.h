// The bytes that differ between two images of the same length, found a
// block at a time with memcmp: a byte-by-byte loop over a 64 KiB image after
// every write was most of what the setup fuzzers spent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fuzzdiff {

// Calls `changed(i)` for every i < n where a[i] != b[i], in order.
template <class Changed>
void ForEachChange(const unsigned char* a, const unsigned char* b, std::size_t n, Changed changed)
{
    // Most writes change a few bytes or none: one compare of the whole
    // settles the common case.
    if (n == 0 || std::memcmp(a, b, n) == 0)
        return;
    constexpr std::size_t kBlock = 512;
    for (std::size_t at = 0; at < n; at += kBlock) {
        const std::size_t len = std::min(kBlock, n - at);
        if (std::memcmp(a + at, b + at, len) == 0)
            continue;
        for (std::size_t i = at; i < at + len; ++i)
            if (a[i] != b[i])
                changed(i);
    }
}

} // namespace fuzzdiff
