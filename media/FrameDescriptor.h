// Video frames on their way from a producer (live receive, remote-play pacing,
// local playback) to a decoder: the recorder's 64-byte frame header, the
// 72-byte frame descriptor the client keeps per frame, and the heap block that
// carries descriptor, packet header and coded data through a work queue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kFrameHeaderSize = 64;
constexpr std::size_t kFrameDescriptorSize = 72;
constexpr std::size_t kBlockPacketHeaderSize = 16;
// Descriptor + packet header; the frame data follows.
constexpr std::size_t kDecoderBlockHeadSize = kFrameDescriptorSize + kBlockPacketHeaderSize;
static_assert(kDecoderBlockHeadSize == 88);

// Spare bytes allocated after the frame data: live and remote play allocate
// one more byte than they fill, local playback none.
constexpr std::size_t kStreamBlockSpare = 1;
constexpr std::size_t kLocalBlockSpare = 0;

// The packet header of the message that carried the frame, four words in host
// order (word 3 is the recorder's time of a live frame in seconds).
using PacketWords = std::array<std::uint32_t, 4>;
static_assert(sizeof(PacketWords) == kBlockPacketHeaderSize);

constexpr std::uint8_t kFrameTypeKey = 0;
constexpr std::uint8_t kFrameTypeNeverDecoded = 3;

struct FrameDescriptor {
    std::uint8_t channel = 0;      // 0..15
    std::uint8_t frame_type = 0;   // 0 key frame, 1 and 2 predicted, 3 never decoded
    std::uint8_t header_flag = 0;  // carried along only
    std::uint32_t time_sec = 0;
    std::uint32_t time_usec = 0;
    std::uint32_t length = 0;      // data bytes after the packet header in the block
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t generation = 0;  // producer's stream generation
    char name[32] = {};            // playback channel name, zero for live
    std::uint32_t size = 0;        // coded frame size, never more than length once built
    std::uint8_t name_utf16 = 0;   // 1 when name holds UTF-16 text

    // Frame time in milliseconds, as the client computes it everywhere.
    std::uint64_t TimeMs() const { return std::uint64_t(time_sec) * 1000u + (time_usec >> 10); }

    // The 72-byte layout (little-endian numbers, reserved bytes zero).
    void Encode(std::uint8_t out[kFrameDescriptorSize]) const;
    void Decode(const std::uint8_t in[kFrameDescriptorSize]);
};

// Reads channel, frame_type, header_flag, time_sec, time_usec, width, height
// and the uncut size from a 64-byte frame header; touches nothing else. The
// header is trusted: any channel nibble, any size. Callers zero the
// descriptor first and cut size to length afterwards.
void ParseFrameHeader(const std::uint8_t* header64, FrameDescriptor* out);

// Zeroes *out, parses the header, sets length and generation and cuts size to
// length: the descriptor every producer builds for a frame.
void MakeFrameDescriptor(const std::uint8_t* header64, std::uint32_t length, std::uint32_t generation,
                         FrameDescriptor* out);

// Decoder blocks. One heap allocation: descriptor (72), packet header
// (16, host order), desc.length data bytes, then `spare` zero bytes. Free with
// FreeQueueBlock. Returns null when data holds fewer than desc.length bytes,
// when size exceeds length, or when the allocation fails.
std::uint8_t* NewDecoderBlock(const FrameDescriptor& desc, const PacketWords& packet, const std::uint8_t* data,
                              std::size_t dataLen, std::size_t spare = kStreamBlockSpare);

// Builds the block for one frame from its 64-byte header: descriptor from the
// header with length = dataLen, size cut to dataLen, the given generation;
// then the packet header and the data. Null on allocation failure.
std::uint8_t* BuildDecoderBlock(const std::uint8_t* header64, const PacketWords& packet, const std::uint8_t* data,
                                std::uint32_t dataLen, std::uint32_t generation,
                                std::size_t spare = kStreamBlockSpare);

// Reads a block made by NewDecoderBlock. *data points at desc->length bytes;
// the coded frame is the first desc->size of them. False for a null block or
// a descriptor whose size exceeds its length.
bool ReadDecoderBlock(const void* block, FrameDescriptor* desc, PacketWords* packet, const std::uint8_t** data);

// Heap blocks that travel through work queues (frames and audio) are
// allocated and freed with these.
void* AllocQueueBlock(std::size_t bytes);
void FreeQueueBlock(void* block);
