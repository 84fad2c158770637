/*
 * Checks the 16-byte wire form of PacketHeader against fixed byte images, the bit positions its
 * setters write into its 32-bit words, and the bounds checks of the big-endian read and write
 * helpers. Each wire case is checked both ways, encoding the header and decoding the bytes, so the
 * two must stay inverses of each other.
 */
#include <vector>

#include <gtest/gtest.h>

#include "session/Commands.h"
#include "session/PacketHeader.h"

namespace {

struct WireCase {
    const char* what;
    PacketHeader header;
    PacketHeader::Wire wire;
};

PacketHeader AudioOn()
{
    PacketHeader h = PacketHeader::Make(ToRecorder::AUDIO_ONOFF_REQ, 0);
    h.SetAudioFlag(TRUE);
    return h;
}

PacketHeader MicChunk()
{
    PacketHeader h = PacketHeader::Make(ToRecorder::A_LISTEN_ACK_DATA, 4000);
    h.SetLastFragment(TRUE);
    return h;
}

TEST(PacketHeader, EncodesTheDocumentedWireBytes)
{
    const WireCase cases[] = {
        {"keep-alive", PacketHeader::Make(ToRecorder::KEEP_ALIVE, 0),
         {0x00, 0x00, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"sound on", AudioOn(), {0x00, 0x00, 0x0B, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"microphone chunk", MicChunk(), {0x00, 0x00, 0x89, 0x80, 0x40, 0x00, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"bye", PacketHeader::Make(ToRecorder::BYE, 0), {0x00, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.header.Encode(), c.wire);
        EXPECT_EQ(PacketHeader::Decode(c.wire), c.header);
    }
}

TEST(PacketHeader, FieldsReadBackFromReceivedWords)
{
    // Live data: code 18, length 0xABCD, last fragment, recorder time in word 3.
    const PacketHeader::Wire wire = {0x00, 0x00, 0x09, 0x08, 0x40, 0x00, 0xAB, 0xCD,
                                     0x12, 0x34, 0x56, 0x78, 0x5F, 0x00, 0x00, 0x01};
    // Words are read most significant byte first: bytes 0x12 0x34 0x56 0x78 become words[2] =
    // 0x12345678.
    PacketHeader h = PacketHeader::Decode(wire);
    EXPECT_EQ(h.Code(), FromRecorder::LIVE_DATA);
    EXPECT_TRUE(h.AudioFlag());
    EXPECT_EQ(h.Length(), 0xABCDu);
    EXPECT_TRUE(h.IsLastFragment());
    EXPECT_EQ(h.Channel(), 0u);
    EXPECT_EQ(h.Time(), 0x5F000001u);
    EXPECT_EQ(h.words[2], 0x12345678u);

    // The channel lives in bits 22-25 and leaves the other fields alone.
    h.SetChannel(15);
    // 15 << 22 is 0x03C00000; ORed into the decoded 0x4000ABCD it gives 0x43C0ABCD.
    EXPECT_EQ(h.words[1], 0x43C0ABCDu);
    EXPECT_EQ(h.Channel(), 15u);
    // Setting 3 after 15 checks that the old channel bits are cleared, not just ORed over.
    h.SetChannel(3);
    EXPECT_EQ(h.Channel(), 3u);
    EXPECT_EQ(h.Length(), 0xABCDu);
    EXPECT_TRUE(h.IsLastFragment());

    // The 9-bit code: the highest one and other bits of word 0 untouched.
    h.SetCode(511);
    // 511 << 7 is 0xFF80; the 0x08 kept beside it is the audio flag, which the next call clears
    // alone.
    EXPECT_EQ(h.words[0], 0xFF88u);
    h.SetAudioFlag(FALSE);
    EXPECT_EQ(h.words[0], 0xFF80u);

    std::vector<BYTE> shortData(15);
    // One byte short of a header, so Decode reports failure.
    EXPECT_FALSE(PacketHeader::Decode(shortData.data(), shortData.size(), &h));
}

TEST(ByteOrder, BigEndianAccessStaysInsideItsBuffer)
{
    BYTE buf[6] = {1, 2, 3, 4, 5, 6};
    DWORD v = 0;
    // Offset 2 reads the last four of six bytes; offsets 3 and 7 would run past the end, so both
    // fail.
    EXPECT_TRUE(ReadBE32(buf, sizeof buf, 2, &v));
    EXPECT_EQ(v, 0x03040506u);
    EXPECT_FALSE(ReadBE32(buf, sizeof buf, 3, &v));
    EXPECT_FALSE(ReadBE32(buf, sizeof buf, 7, &v));
    EXPECT_FALSE(WriteBE32(buf, sizeof buf, 3, 0));
    EXPECT_TRUE(WriteBE32(buf, sizeof buf, 0, 0xA1B2C3D4u));
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[3], 0xD4);
    // buf[4] still 5 shows that the failed write at 3 wrote nothing and the write at 0 stopped
    // after four bytes.
    EXPECT_EQ(buf[4], 5);
}

} // namespace
