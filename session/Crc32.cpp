#include "session/Crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RZ_CRC32_CLMUL 1
#endif

#include "platform/sys/ByteOrder.h"

namespace {

// Eight tables so that eight bytes are folded in per loop pass: table[0] is
// the classic byte table, table[k][b] is the CRC of byte b followed by k zero
// bytes.
using Crc32Tables = std::array<std::array<DWORD, 256>, 8>;

constexpr Crc32Tables MakeTables()
{
    Crc32Tables t{};
    for (DWORD b = 0; b < 256; ++b) {
        DWORD c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][b] = c;
    }
    for (DWORD b = 0; b < 256; ++b)
        for (size_t k = 1; k < 8; ++k)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    return t;
}

constexpr Crc32Tables kTables = MakeTables();

// Works on the inverted register.
DWORD TableUpdate(DWORD c, const BYTE* data, size_t length)
{
    const auto& t = kTables;
    while (length >= 8) {
        DWORD lo = LoadLE32(data) ^ c;
        DWORD hi = LoadLE32(data + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
            ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        c = t[0][(c ^ *data++) & 0xFFu] ^ (c >> 8);
    return c;
}

#if defined(RZ_CRC32_CLMUL)

#define RZ_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

RZ_CLMUL_TARGET inline __m128i Load128(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Carries a 128-bit lane forward by the distance that `k` stands for and adds
// the next block.
RZ_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folding with carry-less multiplication: four 128-bit lanes are carried
// forward 64 bytes at a time, folded into one, reduced to 64 bits and then to
// the 32-bit remainder with a Barrett step. The constants are powers of x
// modulo the polynomial, in the bit-reflected form.
RZ_CLMUL_TARGET DWORD ClmulUpdate(DWORD c, const BYTE*& data, size_t& length)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i polyMu = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = Load128(data + 16);
    __m128i x3 = Load128(data + 32);
    __m128i x4 = Load128(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x1 = Fold(x1, k1k2, Load128(data));
        x2 = Fold(x2, k1k2, Load128(data + 16));
        x3 = Fold(x3, k1k2, Load128(data + 32));
        x4 = Fold(x4, k1k2, Load128(data + 48));
        data += 64;
        length -= 64;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (length >= 16) {
        x1 = Fold(x1, k3k4, Load128(data));
        data += 16;
        length -= 16;
    }

    // 128 -> 64 bits.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);

    // Barrett reduction to 32 bits.
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), polyMu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<DWORD>(_mm_extract_epi32(x1, 1));
}

bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

} // namespace

DWORD Crc32Table(DWORD crc, const BYTE* data, size_t length)
{
    if (!data)
        return crc;
    return ~TableUpdate(~crc, data, length);
}

DWORD Crc32(DWORD crc, const BYTE* data, size_t length)
{
    if (!data)
        return crc;
    DWORD c = ~crc;
#if defined(RZ_CRC32_CLMUL)
    if (length >= 64 && HasClmul())
        c = ClmulUpdate(c, data, length);
#endif
    return ~TableUpdate(c, data, length);
}
