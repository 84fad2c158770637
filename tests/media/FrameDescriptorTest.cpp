#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/FrameDescriptor.h"

namespace {

// A header whose unread bytes are all 0xFF, so a parse that reads one of
// them shows.
std::array<std::uint8_t, 64> Header(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                    std::uint8_t heightUnits, std::uint8_t widthUnits, std::uint32_t sec,
                                    std::uint32_t usec, std::uint8_t b36)
{
    std::array<std::uint8_t, 64> h;
    h.fill(0xFF);
    h[0] = b0;
    h[1] = b1;
    h[2] = b2;
    h[3] = b3;
    h[4] = heightUnits;
    h[5] = widthUnits;
    for (int i = 0; i < 4; ++i) {
        h[20 + i] = std::uint8_t(sec >> (8 * i));
        h[24 + i] = std::uint8_t(usec >> (8 * i));
    }
    h[36] = b36;
    return h;
}

TEST(FrameHeader, ParseReadsOnlyItsFieldsAndWritesOnlyItsFields)
{
    struct Case {
        std::array<std::uint8_t, 64> header;
        std::uint8_t channel, type, flag;
        std::uint16_t width, height;
        std::uint32_t size;
    };
    const Case cases[] = {
        // Byte 5 is the width, byte 4 the height.
        {Header(0x10, 0x27, 0x43, 0x40, 0x1E, 0x2D, 1700000000u, 999999u, 0x07), 7, 1, 1, 720, 480, 0x32710},
        // Bits 4-5 of byte 2 and the other bits of bytes 3 and 36 are not read.
        {Header(0xFF, 0xFF, 0x3F, 0xBF, 0x0F, 0x16, 5, 6, 0xFC), 12, 0, 0, 352, 240, 0xFFFFF},
        {Header(0, 0, 0xC0, 0x00, 0xFF, 0xFF, 0, 0, 0x10), 0, 3, 0, 4080, 4080, 0},
        {Header(1, 0, 0x80, 0xFF, 0, 0, 0xFFFFFFFFu, 0, 0x0F), 15, 2, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        FrameDescriptor d;
        d.length = 1234;
        d.generation = 77;
        d.name[0] = 'N';
        d.name_utf16 = 1;
        ParseFrameHeader(c.header.data(), &d);
        EXPECT_EQ(d.channel, c.channel);
        EXPECT_EQ(d.frame_type, c.type);
        EXPECT_EQ(d.header_flag, c.flag);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.size, c.size);  // not cut by the parse
        std::uint32_t sec, usec;
        std::memcpy(&sec, &c.header[20], 4);
        std::memcpy(&usec, &c.header[24], 4);
        EXPECT_EQ(d.time_sec, sec);
        EXPECT_EQ(d.time_usec, usec);
        // The producer's fields are left alone.
        EXPECT_EQ(d.length, 1234u);
        EXPECT_EQ(d.generation, 77u);
        EXPECT_EQ(d.name[0], 'N');
        EXPECT_EQ(d.name_utf16, 1);
    }
}

TEST(FrameHeader, SizeIsCutToTheBytesThatFollow)
{
    const auto h = Header(0x10, 0x27, 0x43, 0, 0x1E, 0x2D, 0, 0, 0);
    FrameDescriptor d;
    MakeFrameDescriptor(h.data(), 0x1000, 9, &d);
    EXPECT_EQ(d.size, 0x1000u);
    EXPECT_EQ(d.length, 0x1000u);
    EXPECT_EQ(d.generation, 9u);
    MakeFrameDescriptor(h.data(), 0x40000, 9, &d);
    EXPECT_EQ(d.size, 0x32710u);
    MakeFrameDescriptor(h.data(), 0, 0, &d);
    EXPECT_EQ(d.size, 0u);
}

TEST(FrameDescriptor, ByteLayout)
{
    FrameDescriptor d;
    d.channel = 0x0C;
    d.frame_type = 2;
    d.header_flag = 1;
    d.time_sec = 0x11223344;
    d.time_usec = 0x000F4240;
    d.length = 0x00ABCDEF;
    d.width = 0x0780;
    d.height = 0x0438;
    d.generation = 0xCAFEBABE;
    std::memcpy(d.name, "CH13", 5);
    d.size = 0x00012345;
    d.name_utf16 = 1;

    std::uint8_t b[kFrameDescriptorSize];
    std::memset(b, 0xEE, sizeof b);
    d.Encode(b);
    const std::uint8_t expected[kFrameDescriptorSize] = {
        0x0C, 2, 1, 0,                    // channel, type, flag, reserved
        0x44, 0x33, 0x22, 0x11,           // time_sec
        0x40, 0x42, 0x0F, 0x00,           // time_usec
        0xEF, 0xCD, 0xAB, 0x00,           // length
        0x80, 0x07, 0x38, 0x04,           // width, height
        0xBE, 0xBA, 0xFE, 0xCA,           // generation
        0, 0, 0, 0, 0, 0, 0, 0,           // reserved
        'C', 'H', '1', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x45, 0x23, 0x01, 0x00,           // size
        1, 0, 0, 0,                       // name_utf16, reserved
    };
    EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));

    FrameDescriptor back;
    back.Decode(b);
    std::uint8_t again[kFrameDescriptorSize];
    back.Encode(again);
    EXPECT_EQ(0, std::memcmp(again, expected, sizeof again));
    EXPECT_EQ(back.TimeMs(), 0x11223344ull * 1000 + (0x000F4240u >> 10));
}

TEST(DecoderBlock, CarriesDescriptorPacketHeaderAndData)
{
    // A live frame of 1,000 data bytes whose header claims far more.
    const auto h = Header(0xFF, 0xFF, 0x0F, 0, 0x1E, 0x2C, 100, 200, 3);
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7 + 1);
    const PacketWords packet = {18u << 7, (1u << 30) | (3u << 22) | 1000u, 0, 1700000123u};

    std::uint8_t* block = BuildDecoderBlock(h.data(), packet, data.data(), 1000, 5);
    ASSERT_NE(block, nullptr);
    FrameDescriptor d;
    PacketWords words{};
    const std::uint8_t* payload = nullptr;
    ASSERT_TRUE(ReadDecoderBlock(block, &d, &words, &payload));
    EXPECT_EQ(d.channel, 3);
    EXPECT_EQ(d.length, 1000u);
    EXPECT_EQ(d.size, 1000u);
    EXPECT_EQ(d.generation, 5u);
    EXPECT_EQ(d.width, 704);
    EXPECT_EQ(words, packet);
    EXPECT_EQ(payload, block + 88);
    EXPECT_EQ(0, std::memcmp(payload, data.data(), 1000));
    // Live blocks are length + 89 bytes; the spare byte is zero (and inside
    // the allocation, or the sanitizer objects).
    EXPECT_EQ(block[88 + 1000], 0);
    FreeQueueBlock(block);

    // A local playback block has no spare byte and may carry a name.
    FrameDescriptor local;
    MakeFrameDescriptor(h.data(), 16, 1, &local);
    std::memcpy(local.name, "Gate", 5);
    block = NewDecoderBlock(local, packet, data.data(), data.size(), kLocalBlockSpare);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(ReadDecoderBlock(block, &d, nullptr, &payload));
    EXPECT_STREQ(d.name, "Gate");
    EXPECT_EQ(payload[15], data[15]);
    FreeQueueBlock(block);
}

TEST(DecoderBlock, RefusesDescriptorsTheDataCannotBack)
{
    const PacketWords packet{};
    std::vector<std::uint8_t> data(64);
    FrameDescriptor d;
    d.length = 64;
    d.size = 65;  // more than the block holds
    EXPECT_EQ(NewDecoderBlock(d, packet, data.data(), data.size()), nullptr);
    d.size = 64;
    EXPECT_EQ(NewDecoderBlock(d, packet, data.data(), 63), nullptr);  // data shorter than length
    EXPECT_EQ(NewDecoderBlock(d, packet, nullptr, 0), nullptr);

    // A block whose descriptor was damaged after building is not read.
    std::uint8_t* block = NewDecoderBlock(d, packet, data.data(), data.size());
    ASSERT_NE(block, nullptr);
    block[64] = 0x41;  // size byte 0: 65 > length
    FrameDescriptor out;
    EXPECT_FALSE(ReadDecoderBlock(block, &out, nullptr, nullptr));
    FreeQueueBlock(block);
    EXPECT_FALSE(ReadDecoderBlock(nullptr, &out, nullptr, nullptr));

    // An empty frame is a valid block.
    FrameDescriptor empty;
    block = NewDecoderBlock(empty, packet, nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(ReadDecoderBlock(block, &out, nullptr, nullptr));
    FreeQueueBlock(block);
}

}  // namespace
