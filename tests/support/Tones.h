// What a test hears in the sound the client played: the power of one
// frequency, and the last second of a speaker file SDL's disk driver wrote
// (16-bit mono at 8 kHz).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace rztest {

// Power of one frequency in 8 kHz samples.
inline double Goertzel(const std::vector<int16_t>& s, double freq)
{
    const double k = 2 * std::cos(2 * M_PI * freq / 8000);
    double a = 0, b = 0;
    for (int16_t x : s) {
        const double c = x + k * a - b;
        b = a;
        a = c;
    }
    return a * a + b * b - k * a * b;
}

// The last second the sound device played; empty before it has played one.
inline std::vector<int16_t> LastSecond(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = f.tellg();
    std::vector<int16_t> out;
    if (size < 16000)
        return out;
    out.resize(8000);
    f.seekg(size - 16000 - (size & 1));
    f.read(reinterpret_cast<char*>(out.data()), 16000);
    return out;
}

// The last second holds `freq` at 20 times the power of `other`.
inline bool Heard(const std::string& path, double freq, double other)
{
    const std::vector<int16_t> s = LastSecond(path);
    return !s.empty() && Goertzel(s, freq) > 20 * Goertzel(s, other);
}

} // namespace rztest
