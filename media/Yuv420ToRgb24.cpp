/*
 * Converts planar 4:2:0 YUV into rows of 24-bit pixels stored blue, green, red, using one of four
 * interchangeable row-pair kernels: scalar, SSE2, SSSE3 and AVX2. Each kernel converts two luma
 * rows that share one chroma row, in the same 16-bit fixed-point steps, with saturation at the
 * same points. KernelFor maps a path to its kernel, or to null when the build or the processor
 * lacks it. ActiveKernel picks the best available path once and caches it. Convert checks the
 * arguments, trims the width to a multiple of 8 and walks the row pairs top-down or bottom-up.
 */
#include "media/Yuv420ToRgb24.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(RZ_YUV_SCALAR_ONLY)
// The SIMD kernels are compiled only for x86-64 with GCC-style compilers, because they rely on
// target attributes and __builtin_cpu_supports; defining RZ_YUV_SCALAR_ONLY leaves only the scalar
// path.
#define RZ_YUV_X86 1
#include <immintrin.h>
#endif

namespace {

// One row pair: both destination rows, both source rows and the chroma row
// they share; width is a positive multiple of 8.
using PairKernel = void (*)(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0, const std::uint8_t* y1,
                            const std::uint8_t* u, const std::uint8_t* v, int width);

// ---------------------------------------------------------------- scalar

inline int Sat16(int x) { return x < -32768 ? -32768 : (x > 32767 ? 32767 : x); }
// Sat16 mirrors the saturating 16-bit adds and subtracts of the SIMD kernels, and Clamp8 mirrors
// packus, so the scalar path clips at the same points.
inline std::uint8_t Clamp8(int x) { return std::uint8_t(x < 0 ? 0 : (x > 255 ? 255 : x)); }
// Arithmetic shift right (C++20 defines >> on negative values so): the
// result is truncated toward minus infinity.
inline int Shr6(int x) { return x >> 6; }

// Chroma terms of one U/V sample, shared by the four pixels of a 2x2 block.
struct ChromaTerms {
    int rv;   // 102 V'
    int guv;  // 25 U' + 52 V'
    int bu;   // 129 U'
};

inline ChromaTerms Chroma(std::uint8_t u, std::uint8_t v)
{
    // U' and V' lie in -128..127, so every product fits in 16 bits (129 * -128 = -16512, 25 * 127
    // + 52 * 127 = 9779) and these Sat16 calls never clip; only the luma sums can.
    const int up = u - 128;
    const int vp = v - 128;
    return {Sat16(102 * vp), Sat16(Sat16(25 * up) + Sat16(52 * vp)), Sat16(129 * up)};
}

inline void PixelScalar(std::uint8_t* out, std::uint8_t yv, const ChromaTerms& c)
{
    // y ranges from 74 * -16 = -1184 to 74 * 239 = 17686, so y plus a chroma term can pass 32767
    // and saturate. Example: Y=235 with U=V=128 gives y=16206, and 16206 >> 6 = 253 in every
    // channel. Y=16 gives 0.
    const int y = Sat16(74 * (yv - 16));
    out[0] = Clamp8(Shr6(Sat16(y + c.bu)));
    out[1] = Clamp8(Shr6(Sat16(y - c.guv)));
    out[2] = Clamp8(Shr6(Sat16(y + c.rv)));
}

void PairScalar(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0, const std::uint8_t* y1,
                const std::uint8_t* u, const std::uint8_t* v, int width)
{
    // Two pixels per step share chroma sample x/2. width is a multiple of 8, so x+1 is always
    // inside the row.
    for (int x = 0; x < width; x += 2) {
        const ChromaTerms c = Chroma(u[x / 2], v[x / 2]);
        PixelScalar(d0 + 3 * x, y0[x], c);
        PixelScalar(d0 + 3 * x + 3, y0[x + 1], c);
        PixelScalar(d1 + 3 * x, y1[x], c);
        PixelScalar(d1 + 3 * x + 3, y1[x + 1], c);
    }
}

#if defined(RZ_YUV_X86)

// ---------------------------------------------------------------- SSE2
// Sixteen-bit lanes: mullo keeps the low 16 bits (exact here), adds/subs
// saturate, srai is the arithmetic shift, packus clamps to 0..255.

struct Terms8 {
    // Eight 16-bit lanes per term, one lane per chroma sample or, after DupLo/DupHi, per pixel.
    __m128i rv, guv, bu;
};

// Chroma terms of eight chroma samples held in the low 8 bytes of u8 and v8.
inline Terms8 ChromaTerms8(__m128i u8, __m128i v8)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    // Unpacking against zero widens the bytes to 16-bit lanes before 128 is subtracted, so
    // negative U' and V' stay exact.
    const __m128i up = _mm_sub_epi16(_mm_unpacklo_epi8(u8, zero), c128);
    const __m128i vp = _mm_sub_epi16(_mm_unpacklo_epi8(v8, zero), c128);
    Terms8 t;
    // mullo keeps only the low 16 bits, which equals the full product here by the ranges shown in
    // Chroma.
    t.rv = _mm_mullo_epi16(vp, _mm_set1_epi16(102));
    t.guv = _mm_adds_epi16(_mm_mullo_epi16(up, _mm_set1_epi16(25)), _mm_mullo_epi16(vp, _mm_set1_epi16(52)));
    t.bu = _mm_mullo_epi16(up, _mm_set1_epi16(129));
    return t;
}

// Each chroma lane serves two neighbouring pixels.
inline Terms8 DupLo(const Terms8& t)
{
    // Lane i moves to lanes 2i and 2i+1. For chroma c0..c7, DupLo gives c0 c0 c1 c1 c2 c2 c3 c3
    // (pixels 0-7), and DupHi gives the same for c4..c7 (pixels 8-15).
    return {_mm_unpacklo_epi16(t.rv, t.rv), _mm_unpacklo_epi16(t.guv, t.guv), _mm_unpacklo_epi16(t.bu, t.bu)};
}
inline Terms8 DupHi(const Terms8& t)
{
    return {_mm_unpackhi_epi16(t.rv, t.rv), _mm_unpackhi_epi16(t.guv, t.guv), _mm_unpackhi_epi16(t.bu, t.bu)};
}

// 74 (Y - 16) of eight luma bytes in the low half (lo) or high half of y8.
inline __m128i Luma8(__m128i yBytes, bool high)
{
    const __m128i zero = _mm_setzero_si128();
    // high selects luma bytes 8-15, which pair with the DupHi terms.
    const __m128i y16 = high ? _mm_unpackhi_epi8(yBytes, zero) : _mm_unpacklo_epi8(yBytes, zero);
    return _mm_mullo_epi16(_mm_sub_epi16(y16, _mm_set1_epi16(16)), _mm_set1_epi16(74));
}

struct Bgr16 {
    __m128i b, g, r;  // sixteen clamped bytes each
};

// Sixteen pixels of one row: luma bytes plus the duplicated chroma terms of
// pixels 0-7 (lo) and 8-15 (hi).
inline Bgr16 Row16(__m128i yBytes, const Terms8& lo, const Terms8& hi)
{
    const __m128i yl = Luma8(yBytes, false);
    const __m128i yh = Luma8(yBytes, true);
    Bgr16 o;
    // The shift runs on the saturated sum, exactly as in PixelScalar. packus then clamps to
    // 0..255, with the lo results in bytes 0-7 and the hi results in bytes 8-15.
    o.b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yl, lo.bu), 6), _mm_srai_epi16(_mm_adds_epi16(yh, hi.bu), 6));
    o.g = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(yl, lo.guv), 6),
                           _mm_srai_epi16(_mm_subs_epi16(yh, hi.guv), 6));
    o.r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yl, lo.rv), 6), _mm_srai_epi16(_mm_adds_epi16(yh, hi.rv), 6));
    return o;
}

// Eight pixels of one row in the low 8 bytes of b, g and r.
inline Bgr16 Row8(__m128i yBytes, const Terms8& t)
{
    const __m128i yl = Luma8(yBytes, false);
    Bgr16 o;
    const __m128i b = _mm_srai_epi16(_mm_adds_epi16(yl, t.bu), 6);
    const __m128i g = _mm_srai_epi16(_mm_subs_epi16(yl, t.guv), 6);
    const __m128i r = _mm_srai_epi16(_mm_adds_epi16(yl, t.rv), 6);
    // Packing a register with itself leaves the eight results in the low 8 bytes; the duplicate
    // high half is never stored.
    o.b = _mm_packus_epi16(b, b);
    o.g = _mm_packus_epi16(g, g);
    o.r = _mm_packus_epi16(r, r);
    return o;
}

// Reads exactly the 4 chroma bytes of an 8-pixel tail, so a load never reaches past them. The
// memcpy avoids an unaligned int access, and movd zeroes the rest of the register.
inline __m128i Load4(const std::uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
// Load8 fills the low 8 bytes and zeroes the high 8. Load16 is unaligned.
inline __m128i Load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Without a byte shuffle the planes are interleaved through a small buffer.
inline void StoreBgrScalar(std::uint8_t* d, const Bgr16& o, int n)
{
    // _mm_store_si128 needs 16-byte alignment, hence alignas. Only the first n pixels are copied
    // out, so a tail writes exactly 24 bytes.
    alignas(16) std::uint8_t b[16], g[16], r[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), o.b);
    _mm_store_si128(reinterpret_cast<__m128i*>(g), o.g);
    _mm_store_si128(reinterpret_cast<__m128i*>(r), o.r);
    for (int i = 0; i < n; ++i) {
        d[3 * i] = b[i];
        d[3 * i + 1] = g[i];
        d[3 * i + 2] = r[i];
    }
}

void PairSse2(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0, const std::uint8_t* y1,
              const std::uint8_t* u, const std::uint8_t* v, int width)
{
    // Sixteen pixels use eight chroma samples per step. Because width is a multiple of 8, what
    // remains after the loop is either nothing or exactly 8 pixels.
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const Terms8 t = ChromaTerms8(Load8(u + x / 2), Load8(v + x / 2));
        const Terms8 lo = DupLo(t), hi = DupHi(t);
        StoreBgrScalar(d0 + 3 * x, Row16(Load16(y0 + x), lo, hi), 16);
        StoreBgrScalar(d1 + 3 * x, Row16(Load16(y1 + x), lo, hi), 16);
    }
    if (x < width) {
        const Terms8 t = DupLo(ChromaTerms8(Load4(u + x / 2), Load4(v + x / 2)));
        StoreBgrScalar(d0 + 3 * x, Row8(Load8(y0 + x), t), 8);
        StoreBgrScalar(d1 + 3 * x, Row8(Load8(y1 + x), t), 8);
    }
}

// ---------------------------------------------------------------- SSSE3
// pshufb gathers the three planes into 24-bit pixels: output byte i of the
// 48 comes from plane i % 3, pixel i / 3.

struct ShuffleMasks {
    // Mask bytes with the high bit set make pshufb write zero, so OR-ing the three plane shuffles
    // of a block merges them.
    alignas(16) std::uint8_t m[3][3][16];  // [output block][plane b,g,r][byte]
};

constexpr ShuffleMasks MakeShuffleMasks()
{
    ShuffleMasks s{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) {
                const int byte = 16 * k + i;
                // Example: block 1, byte 0 is output byte 16. Since 16 % 3 = 1, it comes from the
                // green plane, pixel 16 / 3 = 5; the blue and red masks hold 0x80 there.
                s.m[k][c][i] = std::uint8_t(byte % 3 == c ? byte / 3 : 0x80);
            }
    return s;
}
// The masks are built at compile time. The struct's alignas(16) lets the shuffle functions use
// aligned loads.
constexpr ShuffleMasks kShuffle = MakeShuffleMasks();

// The target attribute compiles this with SSSE3 even in a baseline build. KernelFor hands out the
// callers only after __builtin_cpu_supports confirms SSSE3.
__attribute__((target("ssse3"))) inline __m128i Gather(const Bgr16& o, int k)
{
    // Block k holds output bytes 16k..16k+15 of the 48-byte, 16-pixel run.
    const auto* m = kShuffle.m[k];
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(o.b, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                     _mm_shuffle_epi8(o.g, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
        _mm_shuffle_epi8(o.r, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

__attribute__((target("ssse3"))) inline void Store48(std::uint8_t* d, const Bgr16& o)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Gather(o, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), Gather(o, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), Gather(o, 2));
}

// Eight pixels: 24 bytes, the first 16 and the low 8 of the second block.
__attribute__((target("ssse3"))) inline void Store24(std::uint8_t* d, const Bgr16& o)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Gather(o, 0));
    // storel writes only 8 bytes, so the tail ends at byte 24 and the next pixels stay untouched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), Gather(o, 1));
}

__attribute__((target("ssse3"))) inline void Pair16Ssse3(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0,
                                                         const std::uint8_t* y1, const std::uint8_t* u,
                                                         const std::uint8_t* v)
{
    const Terms8 t = ChromaTerms8(Load8(u), Load8(v));
    const Terms8 lo = DupLo(t), hi = DupHi(t);
    Store48(d0, Row16(Load16(y0), lo, hi));
    Store48(d1, Row16(Load16(y1), lo, hi));
}

__attribute__((target("ssse3"))) inline void Pair8Ssse3(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0,
                                                        const std::uint8_t* y1, const std::uint8_t* u,
                                                        const std::uint8_t* v)
{
    const Terms8 t = DupLo(ChromaTerms8(Load4(u), Load4(v)));
    Store24(d0, Row8(Load8(y0), t));
    Store24(d1, Row8(Load8(y1), t));
}

__attribute__((target("ssse3"))) void PairSsse3(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0,
                                                const std::uint8_t* y1, const std::uint8_t* u,
                                                const std::uint8_t* v, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16)
        Pair16Ssse3(d0 + 3 * x, d1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2);
    if (x < width)
        Pair8Ssse3(d0 + 3 * x, d1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2);
}

// ---------------------------------------------------------------- AVX2
// Thirty-two pixels per row and step. In-lane shuffles write pixels 0-15
// from the low lane and 16-31 from the high lane; the three 32-byte stores
// are then put together from lane halves.

struct Terms16 {
    __m256i rv, guv, bu;
};

// cvtepu8 widens 16 luma bytes into 16 words: bytes 0-7 go to the low lane and bytes 8-15 to the
// high lane.
__attribute__((target("avx2"))) inline __m256i LumaAvx2(__m128i yBytes)
{
    return _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(yBytes), _mm256_set1_epi16(16)),
                              _mm256_set1_epi16(74));
}

// After packus, the quarters hold pixels 0-7, 16-23, 8-15 and 24-31; selecting quarters 0, 2, 1, 3
// puts them in order.
__attribute__((target("avx2"))) inline __m256i PackPlane(__m256i lo, __m256i hi)
{
    // packus interleaves the lanes; restore pixel order 0-31.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srai_epi16(lo, 6), _mm256_srai_epi16(hi, 6)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
}

__attribute__((target("avx2"))) inline __m256i Gather256(__m256i b, __m256i g, __m256i r, int k)
{
    const auto* m = kShuffle.m[k];
    // vpshufb shuffles within each 128-bit lane, so the same 16-byte mask is broadcast to both
    // lanes. Each lane then yields its own 16-pixel block k.
    const __m256i mb = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
    const __m256i mg = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m[1])));
    const __m256i mr = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m[2])));
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mb), _mm256_shuffle_epi8(g, mg)),
                           _mm256_shuffle_epi8(r, mr));
}

__attribute__((target("avx2"))) inline void Row32Avx2(std::uint8_t* d, const std::uint8_t* yRow, const Terms16& lo,
                                                      const Terms16& hi)
{
    const __m256i yl = LumaAvx2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow)));
    const __m256i yh = LumaAvx2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + 16)));
    const __m256i b = PackPlane(_mm256_adds_epi16(yl, lo.bu), _mm256_adds_epi16(yh, hi.bu));
    const __m256i g = PackPlane(_mm256_subs_epi16(yl, lo.guv), _mm256_subs_epi16(yh, hi.guv));
    const __m256i r = PackPlane(_mm256_adds_epi16(yl, lo.rv), _mm256_adds_epi16(yh, hi.rv));
    const __m256i o0 = Gather256(b, g, r, 0);  // bytes 0-15 | 48-63
    const __m256i o1 = Gather256(b, g, r, 1);  // bytes 16-31 | 64-79
    const __m256i o2 = Gather256(b, g, r, 2);  // bytes 32-47 | 80-95
    // Selector 0x20 takes the low lanes of o0 and o1 (bytes 0-31). 0x30 takes the low lane of o2
    // and the high lane of o0 (bytes 32-63). 0x31 takes the high lanes of o1 and o2 (bytes 64-95).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(o0, o1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(o2, o0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), _mm256_permute2x128_si256(o1, o2, 0x31));
}

__attribute__((target("avx2"))) void PairAvx2(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* y0,
                                              const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                                              int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Sixteen chroma samples, reordered by quarter so that duplicating
        // each lane's low (high) half gives the terms of pixels 0-15 (16-31).
        const __m256i c128 = _mm256_set1_epi16(128);
        // Sixteen chroma bytes cover the 32 pixels of this step in both rows.
        __m256i up = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))), c128);
        __m256i vp = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))), c128);
        // Quarters c0-3, c4-7, c8-11 and c12-15 become c0-3, c8-11 | c4-7, c12-15. Per-lane
        // unpacklo then gives pixels 0-7 | 8-15 (matching yl), and unpackhi gives pixels 16-23 |
        // 24-31 (matching yh).
        up = _mm256_permute4x64_epi64(up, _MM_SHUFFLE(3, 1, 2, 0));
        vp = _mm256_permute4x64_epi64(vp, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i rv = _mm256_mullo_epi16(vp, _mm256_set1_epi16(102));
        const __m256i guv = _mm256_adds_epi16(_mm256_mullo_epi16(up, _mm256_set1_epi16(25)),
                                              _mm256_mullo_epi16(vp, _mm256_set1_epi16(52)));
        const __m256i bu = _mm256_mullo_epi16(up, _mm256_set1_epi16(129));
        const Terms16 lo{_mm256_unpacklo_epi16(rv, rv), _mm256_unpacklo_epi16(guv, guv),
                         _mm256_unpacklo_epi16(bu, bu)};
        const Terms16 hi{_mm256_unpackhi_epi16(rv, rv), _mm256_unpackhi_epi16(guv, guv),
                         _mm256_unpackhi_epi16(bu, bu)};
        Row32Avx2(d0 + 3 * x, y0 + x, lo, hi);
        Row32Avx2(d1 + 3 * x, y1 + x, lo, hi);
    }
    // A remainder of 16 and then 8 pixels goes through the SSSE3 helpers; every AVX2 processor
    // also supports SSSE3.
    if (x + 16 <= width) {
        Pair16Ssse3(d0 + 3 * x, d1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2);
        x += 16;
    }
    if (x < width)
        Pair8Ssse3(d0 + 3 * x, d1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2);
}

#endif  // RZ_YUV_X86

// Null means the path is not compiled in or not supported by this processor. SSE2 needs no runtime
// check because it is part of the x86-64 baseline.
PairKernel KernelFor(YuvPath path)
{
    switch (path) {
    case YuvPath::Scalar:
        return &PairScalar;
#if defined(RZ_YUV_X86)
    case YuvPath::Sse2:
        return &PairSse2;
    case YuvPath::Ssse3:
        return __builtin_cpu_supports("ssse3") ? &PairSsse3 : nullptr;
    case YuvPath::Avx2:
        return __builtin_cpu_supports("avx2") ? &PairAvx2 : nullptr;
#else
    // Reached only in scalar-only builds, for the three SIMD paths.
    default:
        return nullptr;
#endif
    }
    // Reached for values outside the enumerators.
    return nullptr;
}

YuvPath BestPath()
{
    // Fastest first; Scalar is the fallback, and KernelFor always returns a kernel for it.
    for (YuvPath p : {YuvPath::Avx2, YuvPath::Ssse3, YuvPath::Sse2})
        if (KernelFor(p))
            return p;
    return YuvPath::Scalar;
}

// Caches the path together with its kernel, so ActiveYuvPath reports exactly what Yuv420ToRgb24
// runs.
struct Active {
    YuvPath path;
    PairKernel kernel;
};

const Active& ActiveKernel()
{
    // A function-local static is initialised once, even under concurrent first calls, so the
    // processor checks run only once.
    static const Active active = [] {
        const YuvPath p = BestPath();
        return Active{p, KernelFor(p)};
    }();
    return active;
}

void Convert(PairKernel kernel, std::uint8_t* dst, int dstWidth, const std::uint8_t* y, const std::uint8_t* u,
             const std::uint8_t* v, int yStride, int cStride, int width, int height)
{
    // Bad arguments make the call return silently, with nothing written.
    if (!kernel || !dst || !y || !u || !v || width <= 0 || dstWidth <= 0)
        return;
    // A destination row holds dstWidth pixels; converting more would run into
    // the next row and, on the last row, past the buffer.
    const int w = std::min(width, dstWidth) & ~7;
    // Example: width 100 and dstWidth 90 give 90 & ~7 = 88 pixels. A width below 8 gives 0, and
    // nothing is converted.
    if (w == 0)
        return;
    const std::ptrdiff_t rows = height < 0 ? -std::ptrdiff_t(height) : std::ptrdiff_t(height);
    const std::ptrdiff_t pairs = rows / 2;
    // Three bytes per pixel. ptrdiff_t keeps the row offsets from overflowing int on large
    // pictures.
    const std::ptrdiff_t dstStride = 3 * std::ptrdiff_t(dstWidth);
    for (std::ptrdiff_t k = 0; k < pairs; ++k) {
        std::ptrdiff_t s0, s1, c;
        if (height > 0) {
            s0 = 2 * k;
            s1 = 2 * k + 1;
            c = k;
        } else {
            // Example with height -6: pair 0 reads luma rows 5 and 4 with chroma row 2, and pair 2
            // reads rows 1 and 0 with chroma row 0.
            s0 = rows - 1 - 2 * k;
            s1 = rows - 2 - 2 * k;
            c = rows / 2 - 1 - k;
        }
        // Destination rows always advance top-down; only the source order flips.
        kernel(dst + 2 * k * dstStride, dst + (2 * k + 1) * dstStride, y + s0 * yStride, y + s1 * yStride,
               u + c * cStride, v + c * cStride, w);
    }
}

}  // namespace

const char* YuvPathName(YuvPath path)
{
    switch (path) {
    case YuvPath::Scalar:
        return "scalar";
    case YuvPath::Sse2:
        return "sse2";
    case YuvPath::Ssse3:
        return "ssse3";
    case YuvPath::Avx2:
        return "avx2";
    }
    // Returned for values outside the enumerators.
    return "?";
}

bool YuvPathAvailable(YuvPath path) { return KernelFor(path) != nullptr; }

std::vector<YuvPath> AvailableYuvPaths()
{
    std::vector<YuvPath> out;
    // Scalar comes first and is always present, so the list is never empty.
    for (YuvPath p : {YuvPath::Scalar, YuvPath::Sse2, YuvPath::Ssse3, YuvPath::Avx2})
        if (YuvPathAvailable(p))
            out.push_back(p);
    return out;
}

YuvPath ActiveYuvPath() { return ActiveKernel().path; }

void Yuv420ToRgb24(std::uint8_t* dst, int dstWidth, const std::uint8_t* y, const std::uint8_t* u,
                   const std::uint8_t* v, int yStride, int cStride, int width, int height)
{
    // The first call here, or to ActiveYuvPath, triggers the one-time path selection.
    Convert(ActiveKernel().kernel, dst, dstWidth, y, u, v, yStride, cStride, width, height);
}

bool Yuv420ToRgb24Using(YuvPath path, std::uint8_t* dst, int dstWidth, const std::uint8_t* y,
                        const std::uint8_t* u, const std::uint8_t* v, int yStride, int cStride, int width,
                        int height)
{
    const PairKernel kernel = KernelFor(path);
    if (!kernel)
        return false;
    // true only means the path exists; Convert may still write nothing for invalid arguments or a
    // width under 8.
    Convert(kernel, dst, dstWidth, y, u, v, yStride, cStride, width, height);
    return true;
}
