/*
 * Builds, writes and reads the 16-byte header: Encode puts the four words big-endian at offsets 0,
 * 4, 8 and 12, and both Decode forms read them back.
 */
#include "session/PacketHeader.h"

PacketHeader PacketHeader::Make(UINT code, UINT length)
{
    PacketHeader h;
    // SetCode and SetLength mask their inputs, so code 0x200 and length 0x10000 are both stored as
    // 0.
    h.SetCode(code);
    h.SetLength(length);
    return h;
}

PacketHeader::Wire PacketHeader::Encode() const
{
    Wire wire{};
    for (size_t i = 0; i < 4; ++i)
        WriteBE32(wire.data(), wire.size(), i * 4, words[i]);
    return wire;
}

PacketHeader PacketHeader::Decode(const Wire& wire)
{
    PacketHeader h;
    for (size_t i = 0; i < 4; ++i)
        ReadBE32(wire.data(), wire.size(), i * 4, &h.words[i]);
    return h;
}

BOOL PacketHeader::Decode(const BYTE* data, size_t size, PacketHeader* header)
{
    // The range check comes first, so *header is left untouched on FALSE.
    if (!data || !header || size < kWireSize)
        return FALSE;
    for (size_t i = 0; i < 4; ++i)
        ReadBE32(data, size, i * 4, &header->words[i]);
    return TRUE;
}
