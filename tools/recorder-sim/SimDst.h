// The test recorder's daylight-saving table (DST_INFO) and the time fields
// of its realistic setup image.
#pragma once

#include <cstdint>
#include <vector>

namespace rzsim {

enum class SimDstTable {
    Real,    // record 0: last Sunday of March 02:00 to last Sunday of October
             // 03:00; record 1 across the new year: first Sunday of October
             // 02:00 to first Sunday of April 03:00
    Hostile, // every rule byte out of its range, or random
    Zero,    // all zero
};

// DST_INFO: a big-endian word (the number of rules), then 100 records of 12
// bytes (start month, week, weekday, hour, minute; the same for the end; two
// spare bytes).
std::vector<uint8_t> BuildDstTable(SimDstTable kind);

// The realistic image's daylight-saving rule and time server fields: a
// manual rule by date from 25 March 02:00 to 28 October 03:00 with an offset
// of 1:00; city 14, mode 1, kind 1 with a host name, a default name and an
// address. Only the fields' own bytes are written: a text's tail past its
// terminator keeps the image's pattern.
void ApplyTimeFields(std::vector<uint8_t>& image);

// Their offsets, for the tests.
namespace timefields {
inline constexpr uint32_t kDstRule = 3204, kDstMode = 3205, kDstStart = 3206, kDstEnd = 3212, kDstOffset = 3218;
inline constexpr uint32_t kDstChanged = 3220, kNtpOption = 4040, kNtpCity = 4140, kNtpMode = 4141;
inline constexpr uint32_t kNtpKind = 4144, kNtpDefaultName = 4148, kNtpIp = 4180, kNtpName = 4184;
inline constexpr uint32_t kDateFormat = 2661;
}  // namespace timefields

}  // namespace rzsim
