// The fuzzers' consumers read every byte they are handed, as a decoder or a
// writer would, so that a length running past the real data is an
// out-of-bounds read the sanitizer reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzztouch {

// Reads data[0, n) by copying it a block at a time: the sanitizer checks the
// whole range of each copy, as it checks a byte loop, while a byte loop's
// coverage counters and traced compares (a frame of megabytes is millions
// of them, which told the fuzzer nothing) made touching most of an input's
// cost. The function is left out of coverage for the same reason. Returns a
// value made of the bytes, for the caller's sink.
__attribute__((no_sanitize("coverage"))) inline std::size_t TouchBytes(const std::uint8_t* data, std::size_t n)
{
    std::uint8_t block[4096];
    std::size_t sum = n;
    for (std::size_t at = 0; at < n; at += sizeof block) {
        const std::size_t len = std::min(sizeof block, n - at);
        std::memcpy(block, data + at, len);
        sum += block[0] + block[len - 1];
    }
    return sum;
}

} // namespace fuzztouch
