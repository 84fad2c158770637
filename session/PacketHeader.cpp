#include "session/PacketHeader.h"

BOOL ReadBE32(const BYTE* data, size_t size, size_t offset, DWORD* value)
{
    if (!data || !value || offset > size || size - offset < 4)
        return FALSE;
    const BYTE* p = data + offset;
    *value = (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | DWORD{p[3]};
    return TRUE;
}

BOOL WriteBE32(BYTE* data, size_t size, size_t offset, DWORD value)
{
    if (!data || offset > size || size - offset < 4)
        return FALSE;
    BYTE* p = data + offset;
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
    return TRUE;
}

PacketHeader PacketHeader::Make(UINT code, UINT length)
{
    PacketHeader h;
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
    if (!data || !header || size < kWireSize)
        return FALSE;
    for (size_t i = 0; i < 4; ++i)
        ReadBE32(data, size, i * 4, &header->words[i]);
    return TRUE;
}
