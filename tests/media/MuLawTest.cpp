/*
 * Checks the mu-law expand and compress functions against fixed pairs, then across all 256 codes
 * and all 65,536 samples. Expansion is odd around the sign bit, and codes survive a round trip.
 * Decoded samples never decrease and stay within their segment's step. The run forms match the
 * single calls.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "media/MuLaw.h"

TEST(MuLaw, KnownValues)
{
    struct Expand {
        BYTE code;
        int linear;
    };
    for (const Expand& e : {Expand{0xFF, 0}, Expand{0x7F, 0}, Expand{0x00, -32124}, Expand{0x80, 32124},
                            Expand{0xCE, 988}, Expand{0xFE, 8}, Expand{0x7E, -8}})
        EXPECT_EQ(MuLawToLinear(e.code), e.linear) << std::hex << int(e.code);
    struct Compress {
        int linear;
        BYTE code;
    };
    for (const Compress& c : {Compress{0, 0xFF}, Compress{32767, 0x80}, Compress{-32768, 0x00}, Compress{1000, 0xCE},
                              Compress{-1, 0x7E}, Compress{-4, 0x7E}, Compress{-9, 0x7D}})
        EXPECT_EQ(LinearToMuLaw(static_cast<SHORT>(c.linear)), c.code) << c.linear;
}

TEST(MuLaw, EveryCodeExpandsOddSymmetricallyAndComesBack)
{
    for (int c = 0; c < 256; ++c) {
        const BYTE code = static_cast<BYTE>(c);
        // Flipping bit 7 only flips the sign, as the known values show: 0x00 expands to -32124 and
        // 0x80 to 32124.
        EXPECT_EQ(MuLawToLinear(code), -MuLawToLinear(static_cast<BYTE>(code ^ 0x80))) << c;
        // 0x7F is negative zero; it compresses back as 0xFF.
        const BYTE back = LinearToMuLaw(MuLawToLinear(code));
        EXPECT_EQ(back, c == 0x7F ? 0xFF : code) << c;
    }
}

TEST(MuLaw, EverySampleCompressesMonotonicallyWithinItsSegmentStep)
{
    // Starting from the decode of the lowest sample lets the first comparison, at -32768, pass
    // against itself.
    int previous = MuLawToLinear(LinearToMuLaw(-32768));
    for (int s = -32768; s <= 32767; ++s) {
        const int decoded = MuLawToLinear(LinearToMuLaw(static_cast<SHORT>(s)));
        ASSERT_GE(decoded, previous) << s;
        previous = decoded;
        // The step doubles with each segment: 8 near zero up to 1024 at the
        // top; above 32,124 the code clips.
        const int magnitude = std::abs(s);
        // For example, s = 200 has magnitude 200, between 124 and 252, so the step is 16 and the
        // allowed error is 20.
        const int step = magnitude < 124 ? 8 : magnitude < 252 ? 16 : magnitude < 508 ? 32 : magnitude < 1020 ? 64
                         : magnitude < 2044 ? 128 : magnitude < 4092 ? 256 : magnitude < 8188 ? 512 : 1024;
        // The >> 2 before compression floors negative samples: 4 more.
        ASSERT_LE(std::abs(decoded - s), std::max(step + 4, magnitude > 32124 ? magnitude - 32124 + 4 : 0)) << s;
    }
}

TEST(MuLaw, RunsMatchSingleCalls)
{
    // Zero, both signs and both extremes check the run forms at the clipping ends too.
    SHORT samples[5] = {0, 1000, -1000, 32767, -32768};
    BYTE codes[5];
    LinearToMuLaw(samples, 5, codes);
    SHORT back[5];
    MuLawToLinear(codes, 5, back);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(codes[i], LinearToMuLaw(samples[i]));
        EXPECT_EQ(back[i], MuLawToLinear(codes[i]));
    }
}
