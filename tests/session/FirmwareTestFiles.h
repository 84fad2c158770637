// Firmware files made by hand for the upgrade tests: the 64-byte image
// header and the text header of a "Boot" file stamped over a body the test
// chooses, and the file written to disk.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"

namespace fwtest {

// Zeros, the version at 8 and the name at 32 over the first 64 bytes.
inline void StampImageHeader(std::vector<BYTE>& b, const std::string& name, DWORD version)
{
    std::memset(b.data(), 0, std::min<size_t>(64, b.size()));
    StoreBE32(b.data() + 8, version);
    std::memcpy(b.data() + 32, name.data(), name.size());
}

// The text header of a "Boot" file: blanks, "VBoot" at 3 and its build time
// at 20.
inline void StampBootText(std::vector<BYTE>& b)
{
    std::memset(b.data(), ' ', 64);
    std::memcpy(b.data() + 3, "VBoot\0", 6);
    const char* time = "(Mar 05 2014 - 10:20:30)";
    std::memcpy(b.data() + 20, time, std::strlen(time));
}

inline void WriteFile(const std::string& path, const std::vector<BYTE>& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
}

}  // namespace fwtest
