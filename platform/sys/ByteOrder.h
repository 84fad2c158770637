// Explicit byte order for wire and file records: plain loads and stores for
// fixed-size records whose size the caller has already checked, offset
// accessors that check the bounds themselves, and sequential readers and
// writers that refuse to pass the end of their span.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/sys/WinTypes.h"

// Loads and stores at a pointer; the caller guarantees the bytes exist.
constexpr WORD LoadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
constexpr DWORD LoadLE32(const BYTE* p)
{
    return DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
}
constexpr DWORD LoadBE32(const BYTE* p)
{
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | DWORD{p[3]};
}
inline void StoreLE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void StoreLE32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline void StoreBE32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * (3 - i)));
}

// A 32-bit word at `offset` of a buffer of `size` bytes; FALSE (and nothing
// read or written) when the word does not lie wholly inside it.
inline BOOL ReadBE32(const BYTE* data, size_t size, size_t offset, DWORD* value)
{
    if (!data || !value || offset > size || size - offset < 4)
        return FALSE;
    *value = LoadBE32(data + offset);
    return TRUE;
}
inline BOOL WriteBE32(BYTE* data, size_t size, size_t offset, DWORD value)
{
    if (!data || offset > size || size - offset < 4)
        return FALSE;
    StoreBE32(data + offset, value);
    return TRUE;
}

// Writes words and bytes one after the other into a span.
class ByteWriter {
public:
    ByteWriter(BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool PutU32LE(DWORD v)
    {
        if (!Room(4))
            return false;
        StoreLE32(m_data + m_pos, v);
        m_pos += 4;
        return true;
    }
    bool PutBytes(const void* src, size_t n)
    {
        if (!Room(n))
            return false;
        std::memcpy(m_data + m_pos, src, n);
        m_pos += n;
        return true;
    }

private:
    bool Room(size_t n) const { return m_data && n <= m_size && m_pos <= m_size - n; }
    BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Reads words and bytes one after the other from a span.
class ByteReader {
public:
    ByteReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool GetU32(DWORD* v, bool bigEndian)
    {
        if (!Room(4))
            return false;
        *v = bigEndian ? LoadBE32(m_data + m_pos) : LoadLE32(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    bool GetBytes(void* dst, size_t n)
    {
        if (!Room(n))
            return false;
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    bool Room(size_t n) const { return m_data && n <= m_size && m_pos <= m_size - n; }
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
