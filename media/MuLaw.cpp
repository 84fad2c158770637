/*
 * Decoding is one lookup in a 256-entry table built at compile time from the expansion formula.
 * Encoding clamps the magnitude, adds a bias, finds the segment by scanning its end points, then
 * inverts the bits.
 */
#include "media/MuLaw.h"

#include <array>

namespace {

constexpr SHORT ExpandMuLaw(BYTE code)
{
    // Codes are stored inverted. Bit 7 of u is the sign, bits 4-6 the segment and bits 0-3 the
    // mantissa. For example 0xFF gives u=0, t=132 and result 0.
    const int u = static_cast<BYTE>(~code);
    int t = ((u & 0x0F) << 3) + 132;
    t <<= (u >> 4) & 7;
    return static_cast<SHORT>((u & 0x80) ? 132 - t : t - 132);
}

// Decoding is on the audio thread for every byte played; the table keeps it
// to one load.
constexpr std::array<SHORT, 256> MakeExpandTable()
{
    std::array<SHORT, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = ExpandMuLaw(static_cast<BYTE>(c));
    return t;
}
constexpr std::array<SHORT, 256> kExpand = MakeExpandTable();

constexpr int kSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

} // namespace

SHORT MuLawToLinear(BYTE code) { return kExpand[code]; }

BYTE LinearToMuLaw(SHORT sample)
{
    int v = sample >> 2;
    int mask = 0xFF;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    if (v > 8159)
        v = 8159;
    // With the bias, sample 0 gives v=33, which is segment 0 with mantissa 0, so code 0xFF.
    v += 33;
    int seg = 0;
    while (seg < 8 && kSegmentEnd[seg] < v)
        ++seg;
    // A clamped 8159 plus 33 is 8192, past every segment end, so it yields the top code: 0x80 for
    // positive input.
    if (seg >= 8)
        return static_cast<BYTE>(0x7F ^ mask);
    return static_cast<BYTE>(((seg << 4) | ((v >> (seg + 1)) & 0x0F)) ^ mask);
}

void MuLawToLinear(const BYTE* codes, size_t count, SHORT* samples)
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = kExpand[codes[i]];
}

void LinearToMuLaw(const SHORT* samples, size_t count, BYTE* codes)
{
    for (size_t i = 0; i < count; ++i)
        codes[i] = LinearToMuLaw(samples[i]);
}
