// Setup images the test recorder serves, in the recorder's byte order
// (multi-byte numbers big-endian), written with the recorder's own offsets
// so that a mistake of the client's field table cannot hide here.
//
//  plain      all zero but the version (the default image)
//  realistic  every record setting holds a plausible value that differs from
//             its neighbours; channel 2 is disabled and records nothing; every
//             other byte, the tail from 13,420 on included, holds a seeded
//             non-zero pattern, so a stray write shows
//  stale      realistic, but with the left-overs that opening pages clear:
//             the disabled camera still records, a motion cell holds 2, an
//             hour holds 9 and a schedule profile's first level disagrees
//  random     every byte from a seed, then the version bytes
//  display    the display and event settings of 16 cameras over a pattern:
//             what the recorder serves when a test names no image
//  odd        display, with texts that fill their fields, a lone UTF-16
//             surrogate and stored choices outside their lists
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rzsim {

enum class SimImageKind { Plain, Realistic, Stale, Random, Display, OddDisplay };

struct SimImageOptions {
    SimImageKind kind = SimImageKind::Plain;
    uint8_t major = 3;
    uint8_t minor = 12;
    uint32_t seed = 1;
};

// "plain", "realistic", "stale" or "random:SEED".
bool ParseImageKind(std::string_view text, SimImageOptions& out);
// "MAJOR.MINOR", each 0-255 ("3.12", "1.0").
bool ParseDbVersion(std::string_view text, SimImageOptions& out);

std::vector<uint8_t> BuildSetupImage(const SimImageOptions& options);

// The channel the realistic image disables (index, 0-based).
inline constexpr int kSimDisabledChannel = 1;

// Offset and new value of every byte that differs between what was served
// and what came back; bytes past the shorter image count as changed to 0 or
// from nothing.
std::vector<std::pair<uint32_t, uint8_t>> ChangedBytes(const std::vector<uint8_t>& served,
                                                       const std::vector<uint8_t>& received);

}  // namespace rzsim
