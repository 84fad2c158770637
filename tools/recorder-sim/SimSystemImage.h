// The system fields of the basic and account pages in the test recorder's
// setup image, written with the recorder's own offsets and byte order over an
// image built elsewhere (the other bytes keep their pattern, so a stray write
// still shows), and the account list that agrees with them.
//
// The 27 accounts: "ADMIN", "MANAGER", then "USER1" to "USER25", each with a
// distinct all-digit password, rights, a group, two log-out choices, a flag
// and live channels that differ from their neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/recorder-sim/RecorderSim.h"

namespace rzsim {

inline constexpr int kSimSystemAccounts = 27;
inline constexpr uint32_t kSimBasicSizeK = 500;
inline constexpr const char* kSimArchivePassword = "1357";

// The accounts the login and the rights records use.
std::vector<SimAccount> SimSystemAccounts();

// Writes the basic fields and the accounts (both account layouts) over
// `image`, which must hold at least 13,420 bytes.
void ApplySystemImage(std::vector<uint8_t>& image);

// SYS_ETC_INFO whose language table has a gap (numbers 1, 0, 3) and a number
// above 13; SYS_ETC_INFO_EX whose names spell English in capitals, leave a
// gap, fill a slot's 16 bytes without a terminator and name a language the
// client does not know.
std::vector<uint8_t> BuildGappedSysEtcInfo();
std::vector<uint8_t> BuildNamedSysEtcInfoEx();

}  // namespace rzsim
