// The test recorder's setup images and its capability flags: the options
// parse, the realistic image keeps its promises (the disabled channel records
// nothing, no byte outside the record fields is 0), the stale image differs
// where opening pages write, and the login reply carries the flags.
#include <algorithm>

#include <gtest/gtest.h>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimSetupImage.h"

using namespace rzsim;

// ParseImageKind takes only the lowercase kind names. A random kind needs a colon and an all-digit
// seed, so an empty seed, a letter, or digits followed by a letter are refused. ParseDbVersion
// needs exactly two dot-separated numbers, and a major part of 256 is refused.
TEST(SimSetupImage, OptionsParse)
{
    SimImageOptions o;
    EXPECT_TRUE(ParseImageKind("realistic", o));
    EXPECT_EQ(o.kind, SimImageKind::Realistic);
    EXPECT_TRUE(ParseImageKind("random:4711", o));
    EXPECT_EQ(o.kind, SimImageKind::Random);
    EXPECT_EQ(o.seed, 4711u);
    for (const char* bad : {"random:", "random:x", "Realistic", "", "random:12a"})
        EXPECT_FALSE(ParseImageKind(bad, o)) << bad;
    EXPECT_TRUE(ParseDbVersion("3.12", o));
    EXPECT_EQ(o.major, 3);
    EXPECT_EQ(o.minor, 12);
    for (const char* bad : {"3", "3.", ".2", "256.1", "3.2.1", "a.b"})
        EXPECT_FALSE(ParseDbVersion(bad, o)) << bad;
}

TEST(SimSetupImage, RealisticStaleAndRandom)
{
    SimImageOptions o;
    o.kind = SimImageKind::Realistic;
    const std::vector<uint8_t> real = BuildSetupImage(o);
    // The realistic image, built with options left at their defaults, is 64872 bytes and opens
    // with the version 3 and 12 in its first two bytes.
    ASSERT_EQ(real.size(), 64872u);
    EXPECT_EQ(real[0], 3);
    EXPECT_EQ(real[1], 12);
    EXPECT_EQ(real[10172 + kSimDisabledChannel], 0);
    // Each listed offset plus the disabled channel's index must read zero.
    for (uint32_t rate : {688u, 704u, 720u, 736u, 2552u, 2568u, 2616u, 2632u, 10288u + 16, 10288u + 32})
        EXPECT_EQ(real[rate + kSimDisabledChannel], 0) << rate;
    // ASSERT stops at the first zero byte, so one bad image gives one failure instead of
    // thousands.
    for (size_t i = 13420; i < real.size(); ++i)
        ASSERT_NE(real[i], 0) << "the tail holds the pattern at " << i;
    // The value is read as a big-endian pair: 300 is 0x01 then 0x2C, so both bytes are non-zero.
    EXPECT_EQ(real[5260] << 8 | real[5261], 300) << "preset values big-endian, both bytes non-zero";
    EXPECT_EQ(real[2648], 30);
    EXPECT_EQ(real[3104], 30);

    o.kind = SimImageKind::Stale;
    const std::vector<uint8_t> stale = BuildSetupImage(o);
    std::vector<uint32_t> differ;
    // Collect every offset where the stale image differs from the realistic one. Each offset
    // checked below must be in this list, and the first must be 657.
    for (size_t i = 0; i < real.size(); ++i)
        if (real[i] != stale[i])
            differ.push_back(static_cast<uint32_t>(i));
    EXPECT_EQ(differ.front(), 657u) << "the disabled camera still records";
    for (uint32_t at : {768u + 12, 2384u + 24 * 3 + 13, 10480u + 32 + 5})
        EXPECT_NE(std::find(differ.begin(), differ.end(), at), differ.end()) << at;

    o.kind = SimImageKind::Random;
    o.seed = 9;
    o.major = 1;
    o.minor = 5;
    // Two builds from the same seed must be byte-identical, and the version options replace the
    // first two bytes.
    const std::vector<uint8_t> a = BuildSetupImage(o), b = BuildSetupImage(o);
    EXPECT_EQ(a, b) << "the seed decides";
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 5);

    // ChangedBytes pairs each offset where the second buffer differs with its new byte, including
    // bytes past the first buffer's end. So {1,2,3} against {1,9,3,4} gives (1,9) and (3,4).
    EXPECT_EQ(ChangedBytes({1, 2, 3}, {1, 9, 3, 4}), (std::vector<std::pair<uint32_t, uint8_t>>{{1, 9}, {3, 4}}));
}

TEST(SimSetupImage, CapabilityFlagsInTheLoginReply)
{
    SimConfig c;
    c.recType = 2;
    c.all960H = true;
    c.mixedChannels = true;
    c.hideRecordRow = true;
    c.analogMask = 0x8005;
    // recType lands in bits 4 and 5 of byte 17, so 2 reads back as (info[17] >> 4) & 3. Byte 30
    // must hold every bit of 0x0B with 0x04 still set.
    const std::vector<uint8_t> info = BuildRecorderInfo(c, c.productNumber);
    EXPECT_EQ((info[17] >> 4) & 3, 2);
    EXPECT_EQ(info[30] & 0x0B, 0x0B);
    EXPECT_EQ(info[30] & 0x04, 0x04) << "the microphone flag stays";
    // There is one type byte per channel for 16 channels, set to 1 where analogMask has the
    // channel's bit: 0x8005 sets bits 0, 2 and 15.
    const std::vector<uint8_t> types = BuildCamTypeInfo(c);
    ASSERT_EQ(types.size(), 16u);
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[1], 0);
    EXPECT_EQ(types[2], 1);
    EXPECT_EQ(types[15], 1);
}
