// A step script for a fuzz program that reads its steps with libFuzzer's
// FuzzedDataProvider, as a seed writer writes it. The provider takes every
// number from the end of what is left, its most significant byte first: a
// script written front to back in the order the program reads it would be
// read from its last byte, every step's last field becoming the next
// step's first. The numbers are put here in reading order and Bytes gives
// them in the order the provider takes them.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace fuzzscript {

class ProviderScript {
public:
    // What ConsumeIntegralInRange<T>(min, max) then returns as `value`:
    // value - min, in as many bytes as max - min needs.
    template <class T> void Int(T value, T min, T max)
    {
        const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
        const uint64_t v = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
        int bytes = 0;
        while (bytes < static_cast<int>(sizeof(T)) && (range >> (8 * bytes)) > 0)
            ++bytes;
        for (int i = bytes - 1; i >= 0; --i)
            m_taken.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // What ConsumeIntegral<T>() then returns as `value`.
    template <class T> void Int(T value) { Int(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()); }

    // The script's bytes: the first number read lies at the end.
    std::vector<uint8_t> Bytes() const { return {m_taken.rbegin(), m_taken.rend()}; }

private:
    std::vector<uint8_t> m_taken; // in the order they are read
};

} // namespace fuzzscript
