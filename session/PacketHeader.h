// The 16-byte header in front of every message on the recorder connection:
// four 32-bit words, big-endian on the wire, host order in memory.
#pragma once

#include <array>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/WinTypes.h"

struct PacketHeader {
    static constexpr size_t kWireSize = 16;
    using Wire = std::array<BYTE, kWireSize>;

    static constexpr UINT kMaxPayload = 0xFFFF;
    static constexpr UINT kMaxCode = 0x1FF;

    // word 0: bit 3 on/off flag, bits 7-15 command code.
    // word 1: bits 0-15 payload length, bits 22-25 channel (host copy only),
    //         bit 30 last fragment of a reply.
    // word 3: the recorder's clock in seconds on live data.
    DWORD words[4] = {0, 0, 0, 0};

    // A zero header carrying a command code and a payload length.
    static PacketHeader Make(UINT code, UINT length);

    Wire Encode() const;
    static PacketHeader Decode(const Wire& wire);
    // Decodes from a byte range; FALSE when it is shorter than a header.
    static BOOL Decode(const BYTE* data, size_t size, PacketHeader* header);

    UINT Code() const { return (words[0] >> 7) & kMaxCode; }
    void SetCode(UINT code) { words[0] = (words[0] & ~(DWORD{kMaxCode} << 7)) | ((code & kMaxCode) << 7); }

    BOOL AudioFlag() const { return (words[0] >> 3) & 1u; }
    void SetAudioFlag(BOOL on) { words[0] = on ? (words[0] | 0x8u) : (words[0] & ~0x8u); }

    UINT Length() const { return words[1] & kMaxPayload; }
    void SetLength(UINT length) { words[1] = (words[1] & ~DWORD{kMaxPayload}) | (length & kMaxPayload); }

    BOOL IsLastFragment() const { return (words[1] >> 30) & 1u; }
    void SetLastFragment(BOOL last) { words[1] = last ? (words[1] | (1u << 30)) : (words[1] & ~(1u << 30)); }

    UINT Channel() const { return (words[1] >> 22) & 0xFu; }
    void SetChannel(UINT channel) { words[1] = (words[1] & ~(0xFu << 22)) | ((channel & 0xFu) << 22); }

    DWORD Time() const { return words[3]; }

    bool operator==(const PacketHeader&) const = default;
};

static_assert(PacketHeader::kWireSize == sizeof(PacketHeader::words), "the header is four 32-bit words");
static_assert(std::tuple_size_v<PacketHeader::Wire> == 16, "the wire header is 16 bytes");
