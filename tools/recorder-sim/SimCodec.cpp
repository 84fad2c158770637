/*
 * Encodes and decodes the simulator's wire data: the 16-byte header of four big-endian words,
 * fixed-width integer and text fields in both byte orders, a CRC-32 through zlib, and mu-law audio
 * samples. ByteWriter appends to its own buffer, while the Put and Get helpers work in place on a
 * span and return false, touching nothing, when the field doesn't fit.
 */
#include "tools/recorder-sim/SimCodec.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace rzsim {

// Keeps the code's low 9 bits, shifted up 7 in word 0; the length is clamped to kMaxPayload before
// the last-fragment flag is ORed into word 1. Word 2 isn't set here.
WireHeader WireHeader::Make(uint16_t c, size_t length, bool last, uint32_t word3)
{
    WireHeader h;
    h.word[0] = static_cast<uint32_t>(c & 0x1FF) << 7;
    h.word[1] = static_cast<uint32_t>(std::min(length, kMaxPayload)) | (last ? kLastFragmentBit : 0);
    h.word[3] = word3;
    return h;
}

// Writes each word big-endian, word 0 first; UnpackHeader reverses this.
void PackHeader(const WireHeader& h, uint8_t out[kHeaderSize])
{
    for (int w = 0; w < 4; ++w) {
        out[w * 4 + 0] = static_cast<uint8_t>(h.word[w] >> 24);
        out[w * 4 + 1] = static_cast<uint8_t>(h.word[w] >> 16);
        out[w * 4 + 2] = static_cast<uint8_t>(h.word[w] >> 8);
        out[w * 4 + 3] = static_cast<uint8_t>(h.word[w]);
    }
}

WireHeader UnpackHeader(const uint8_t in[kHeaderSize])
{
    WireHeader h;
    for (int w = 0; w < 4; ++w)
        h.word[w] = (uint32_t(in[w * 4]) << 24) | (uint32_t(in[w * 4 + 1]) << 16) |
                    (uint32_t(in[w * 4 + 2]) << 8) | uint32_t(in[w * 4 + 3]);
    return h;
}

void ByteWriter::Be32(uint32_t v)
{
    U8(uint8_t(v >> 24));
    U8(uint8_t(v >> 16));
    U8(uint8_t(v >> 8));
    U8(uint8_t(v));
}

void ByteWriter::Le32(uint32_t v)
{
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
    U8(uint8_t(v >> 16));
    U8(uint8_t(v >> 24));
}

// Cuts s to field bytes and zero-pads the rest, so exactly field bytes are written; a string that
// fills the field gets no terminating zero.
void ByteWriter::Text(std::string_view s, size_t field)
{
    const size_t n = std::min(s.size(), field);
    m_out.insert(m_out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    Zeros(field - n);
}

bool PutBe32(std::span<uint8_t> buf, size_t off, uint32_t v)
{
    // Tests off > size first so that size - off cannot wrap; off equal to size then fails the
    // length test.
    if (off > buf.size() || buf.size() - off < 4)
        return false;
    buf[off] = uint8_t(v >> 24);
    buf[off + 1] = uint8_t(v >> 16);
    buf[off + 2] = uint8_t(v >> 8);
    buf[off + 3] = uint8_t(v);
    return true;
}

bool PutLe32(std::span<uint8_t> buf, size_t off, uint32_t v)
{
    if (off > buf.size() || buf.size() - off < 4)
        return false;
    buf[off] = uint8_t(v);
    buf[off + 1] = uint8_t(v >> 8);
    buf[off + 2] = uint8_t(v >> 16);
    buf[off + 3] = uint8_t(v >> 24);
    return true;
}

bool PutText(std::span<uint8_t> buf, size_t off, size_t field, std::string_view s)
{
    // On success, the whole field is zeroed before the text is copied in, so shorter text leaves
    // no old bytes behind.
    if (off > buf.size() || buf.size() - off < field)
        return false;
    const size_t n = std::min(s.size(), field);
    std::fill(buf.begin() + static_cast<std::ptrdiff_t>(off),
              buf.begin() + static_cast<std::ptrdiff_t>(off + field), uint8_t(0));
    std::copy_n(s.begin(), n, buf.begin() + static_cast<std::ptrdiff_t>(off));
    return true;
}

bool GetBe32(std::span<const uint8_t> buf, size_t off, uint32_t& v)
{
    if (off > buf.size() || buf.size() - off < 4)
        return false;
    v = (uint32_t(buf[off]) << 24) | (uint32_t(buf[off + 1]) << 16) | (uint32_t(buf[off + 2]) << 8) |
        uint32_t(buf[off + 3]);
    return true;
}

bool GetLe32(std::span<const uint8_t> buf, size_t off, uint32_t& v)
{
    if (off > buf.size() || buf.size() - off < 4)
        return false;
    v = uint32_t(buf[off]) | (uint32_t(buf[off + 1]) << 8) | (uint32_t(buf[off + 2]) << 16) |
        (uint32_t(buf[off + 3]) << 24);
    return true;
}

// Stops at the first zero byte, at the field's end or at the buffer's end, so an off past the
// buffer gives an empty string.
std::string FieldText(std::span<const uint8_t> buf, size_t off, size_t field)
{
    std::string s;
    for (size_t i = 0; i < field && off + i < buf.size(); ++i) {
        if (buf[off + i] == 0)
            break;
        s.push_back(static_cast<char>(buf[off + i]));
    }
    return s;
}

uint32_t Crc32(std::span<const uint8_t> data)
{
    // zlib's length parameter is 32-bit; feed large inputs in chunks.
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t off = 0;
    while (off < data.size()) {
        // Chunks of at most 1 GiB fit in uInt, and chaining crc gives the same value as a single
        // pass.
        const size_t n = std::min<size_t>(data.size() - off, 1u << 30);
        crc = crc32(crc, data.data() + off, static_cast<uInt>(n));
        off += n;
    }
    return static_cast<uint32_t>(crc);
}

// Encodes a 16-bit sample as G.711 mu-law: sign, clip, bias, then a 3-bit exponent and a 4-bit
// mantissa, all inverted.
uint8_t MuLawEncode(int16_t sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int s = sample;
    const int sign = (s < 0) ? 0x80 : 0;
    if (s < 0)
        s = -s;
    if (s > kClip)
        s = kClip;
    // The bias keeps bit 7 set, so the loop below always ends by exponent 0. Sample 0 becomes
    // 0x84, with exponent 0 and mantissa 0, giving the byte 0xFF.
    s += kBias;
    int exponent = 7;
    // The exponent is 7 for bit 14, falling to 1 for bit 8, and 0 when no bit from 14 down to 8 is
    // set; the mantissa is the four bits just below that bit.
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    // At the clip, 32635 + 0x84 = 0x7FFF gives exponent 7 and mantissa 0xF, so the byte is ~0x7F =
    // 0x80.
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

}  // namespace rzsim
