#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "session/Crc32.h"

namespace {

TEST(Crc32, CheckValue)
{
    const char digits[] = "123456789";
    EXPECT_EQ(Crc32(0, reinterpret_cast<const BYTE*>(digits), 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, reinterpret_cast<const BYTE*>(digits), 0), 0u);
}

TEST(Crc32, MatchesZlibForEveryLengthAndAlignment)
{
    std::mt19937 rng(7300);
    std::vector<BYTE> data(70000);
    for (BYTE& b : data)
        b = static_cast<BYTE>(rng());
    std::vector<size_t> lengths;
    // Every length up to a few 64-byte blocks, so each remainder after the
    // wide passes is met.
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (size_t n : {1000, 4095, 64872, 64876, 65535})
        lengths.push_back(n);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
            const BYTE* p = data.data() + offset;
            const DWORD expected = static_cast<DWORD>(crc32(0, p, static_cast<uInt>(n)));
            EXPECT_EQ(Crc32(0, p, n), expected);
            EXPECT_EQ(Crc32Table(0, p, n), expected);
        }
    }
    // Continuing from an earlier result gives the CRC of the whole.
    const DWORD whole = Crc32(0, data.data(), 5003);
    EXPECT_EQ(Crc32(Crc32(0, data.data(), 1237), data.data() + 1237, 5003 - 1237), whole);
    EXPECT_EQ(Crc32Table(Crc32(0, data.data(), 100), data.data() + 100, 5003 - 100), whole);
}

} // namespace
