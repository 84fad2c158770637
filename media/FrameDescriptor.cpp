/*
 * Converts a recorder's 64-byte frame header into a FrameDescriptor, serialises that descriptor
 * into a fixed 72-byte little-endian layout, and packs it with a 16-byte packet header and the
 * coded data into one heap block for a decoder queue. Producers call BuildDecoderBlock, or
 * MakeFrameDescriptor and then NewDecoderBlock. The consumer calls ReadDecoderBlock and frees the
 * block with FreeQueueBlock. Both ends hold to the rule that size never exceeds length, so a
 * reader is never told of more coded bytes than the block carries.
 */
#include "media/FrameDescriptor.h"

#include <cstdlib>
#include <cstring>

#include "platform/sys/ByteOrder.h"

namespace {

// Offsets of the descriptor's byte layout.
constexpr std::size_t kOffChannel = 0;
constexpr std::size_t kOffFrameType = 1;
constexpr std::size_t kOffHeaderFlag = 2;
constexpr std::size_t kOffTimeSec = 4;
constexpr std::size_t kOffTimeUsec = 8;
constexpr std::size_t kOffLength = 12;
constexpr std::size_t kOffWidth = 16;
constexpr std::size_t kOffHeight = 18;
constexpr std::size_t kOffGeneration = 20;
constexpr std::size_t kOffName = 32;
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kOffSize = 64;
constexpr std::size_t kOffNameUtf16 = 68;
// The name ends exactly where size begins, and the one-byte UTF-16 flag at 68 is followed by three
// reserved bytes that end the 72-byte layout.
static_assert(kOffName + kNameSize == kOffSize);
static_assert(kOffNameUtf16 + 4 == kFrameDescriptorSize);
static_assert(sizeof(FrameDescriptor::name) == kNameSize);

}  // namespace

void FrameDescriptor::Encode(std::uint8_t out[kFrameDescriptorSize]) const
{
    // Zeroing first keeps the reserved bytes 3, 24..31 and 69..71 zero, since no field writes
    // them.
    std::memset(out, 0, kFrameDescriptorSize);
    out[kOffChannel] = channel;
    out[kOffFrameType] = frame_type;
    out[kOffHeaderFlag] = header_flag;
    StoreLE32(out + kOffTimeSec, time_sec);
    StoreLE32(out + kOffTimeUsec, time_usec);
    StoreLE32(out + kOffLength, length);
    StoreLE16(out + kOffWidth, width);
    StoreLE16(out + kOffHeight, height);
    StoreLE32(out + kOffGeneration, generation);
    std::memcpy(out + kOffName, name, kNameSize);
    StoreLE32(out + kOffSize, size);
    out[kOffNameUtf16] = name_utf16;
}

void FrameDescriptor::Decode(const std::uint8_t in[kFrameDescriptorSize])
{
    channel = in[kOffChannel];
    frame_type = in[kOffFrameType];
    header_flag = in[kOffHeaderFlag];
    time_sec = LoadLE32(in + kOffTimeSec);
    time_usec = LoadLE32(in + kOffTimeUsec);
    length = LoadLE32(in + kOffLength);
    width = LoadLE16(in + kOffWidth);
    height = LoadLE16(in + kOffHeight);
    generation = LoadLE32(in + kOffGeneration);
    // All 32 bytes are copied as they are and no terminator is forced, so readers cannot assume
    // name ends in a zero.
    std::memcpy(name, in + kOffName, kNameSize);
    size = LoadLE32(in + kOffSize);
    name_utf16 = in[kOffNameUtf16];
}

void ParseFrameHeader(const std::uint8_t* header64, FrameDescriptor* out)
{
    if (!header64 || !out)
        return;
    const std::uint8_t* h = header64;
    // Only the low nibble of byte 36 is the channel, which keeps it in 0..15.
    out->channel = h[36] & 0x0F;
    // Byte 2 packs the frame type in its top two bits and bits 16..19 of size in its low nibble;
    // for example, 0x41 gives frame_type 1 and adds 0x10000 to size.
    out->frame_type = h[2] >> 6;
    out->header_flag = (h[3] >> 6) & 1;
    out->time_sec = LoadLE32(h + 20);
    out->time_usec = LoadLE32(h + 24);
    // Byte 5 is the width, byte 4 the height, both in units of 16 pixels.
    out->width = std::uint16_t(h[5] * 16);
    out->height = std::uint16_t(h[4] * 16);
    // A 20-bit size: h[2]=0x01, h[1]=0x86 and h[0]=0xA0 give 0x186A0, which is 100000 bytes.
    out->size = (std::uint32_t(h[2] & 0x0F) << 16) + (std::uint32_t(h[1]) << 8) + h[0];
}

void MakeFrameDescriptor(const std::uint8_t* header64, std::uint32_t length, std::uint32_t generation,
                         FrameDescriptor* out)
{
    if (!out)
        return;
    *out = FrameDescriptor{};
    ParseFrameHeader(header64, out);
    out->length = length;
    // The header's size is the recorder's word; the block holds only length
    // bytes, so the decoder must never be told more.
    if (out->size > length)
        out->size = length;
    out->generation = generation;
}

// A zero request is raised to one byte, so a successful call never returns the null that malloc
// may give for zero.
void* AllocQueueBlock(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void FreeQueueBlock(void* block) { std::free(block); }

std::uint8_t* NewDecoderBlock(const FrameDescriptor& desc, const PacketWords& packet, const std::uint8_t* data,
                              std::size_t dataLen, std::size_t spare)
{
    // Rejects a descriptor that claims more coded bytes than it carries, a source shorter than
    // length, and a null data pointer when bytes are due; a zero-length frame may pass null data.
    if (desc.size > desc.length || dataLen < desc.length || (desc.length && !data))
        return nullptr;
    // Example: a length of 1000 with the stream spare of 1 allocates 88 + 1000 + 1 = 1089 bytes.
    const std::size_t total = kDecoderBlockHeadSize + std::size_t(desc.length) + spare;
    auto* block = static_cast<std::uint8_t*>(AllocQueueBlock(total));
    if (!block)
        return nullptr;
    // The descriptor fills bytes 0..71, the packet words fill 72..87 in host order, and the data
    // starts at 88.
    desc.Encode(block);
    std::memcpy(block + kFrameDescriptorSize, packet.data(), kBlockPacketHeaderSize);
    if (desc.length)
        std::memcpy(block + kDecoderBlockHeadSize, data, desc.length);
    if (spare)
        std::memset(block + kDecoderBlockHeadSize + desc.length, 0, spare);
    return block;
}

std::uint8_t* BuildDecoderBlock(const std::uint8_t* header64, const PacketWords& packet, const std::uint8_t* data,
                                std::uint32_t dataLen, std::uint32_t generation, std::size_t spare)
{
    if (!header64)
        return nullptr;
    FrameDescriptor desc;
    // dataLen becomes both length and the cap on size, so the size and dataLen checks in
    // NewDecoderBlock pass for any header.
    MakeFrameDescriptor(header64, dataLen, generation, &desc);
    return NewDecoderBlock(desc, packet, data, dataLen, spare);
}

bool ReadDecoderBlock(const void* block, FrameDescriptor* desc, PacketWords* packet, const std::uint8_t** data)
{
    if (!block)
        return false;
    const auto* b = static_cast<const std::uint8_t*>(block);
    FrameDescriptor d;
    d.Decode(b);
    // The decoded descriptor is checked only for size against length; a block built by
    // NewDecoderBlock always passes this check.
    if (d.size > d.length)
        return false;
    if (desc)
        *desc = d;
    if (packet)
        std::memcpy(packet->data(), b + kFrameDescriptorSize, kBlockPacketHeaderSize);
    // data points into the block itself, so it is valid only until the block is freed.
    if (data)
        *data = b + kDecoderBlockHeadSize;
    return true;
}
