// Planar YUV 4:2:0 to 24-bit BGR, the one colour converter of the client
// (video tiles drawn without a YUV surface, prints, snapshots, the small
// picture-in-picture view).
//
// Studio-swing BT.601 in 6-bit fixed point, in signed 16-bit saturating
// arithmetic, per pixel:
//   y = 74 (Y - 16)
//   R = clamp((y + 102 (V - 128)) >> 6)
//   G = clamp((y - (25 (U - 128) + 52 (V - 128))) >> 6)
//   B = clamp((y + 129 (U - 128)) >> 6)
// with >> an arithmetic shift (no rounding) and clamp to 0..255. Every code
// path gives exactly these bytes.
#pragma once

#include <cstdint>
#include <vector>

// dst: output rows of 3 * dstWidth bytes, pixels stored blue, green, red.
// y/u/v: the planes; yStride and cStride their row strides in bytes (U and V
// share cStride). width: pixels per row to convert; only the largest multiple
// of 8 not above width (and not above dstWidth) is converted. height: rows;
// rows are converted in pairs, so an odd last row is left alone; a negative
// height converts -height rows reading the source bottom-up (the picture is
// turned upside down). Nothing is written outside the converted 3 * width
// bytes of each destination row.
void Yuv420ToRgb24(std::uint8_t* dst, int dstWidth, const std::uint8_t* y, const std::uint8_t* u,
                   const std::uint8_t* v, int yStride, int cStride, int width, int height);

// The implementations behind Yuv420ToRgb24; the fastest one the processor
// supports is chosen once, at first use.
enum class YuvPath { Scalar, Sse2, Ssse3, Avx2 };

const char* YuvPathName(YuvPath path);
bool YuvPathAvailable(YuvPath path);
std::vector<YuvPath> AvailableYuvPaths();
// The path Yuv420ToRgb24 uses.
YuvPath ActiveYuvPath();

// Converts with a given path; false (nothing written) when the path is not
// available on this processor or in this build.
bool Yuv420ToRgb24Using(YuvPath path, std::uint8_t* dst, int dstWidth, const std::uint8_t* y,
                        const std::uint8_t* u, const std::uint8_t* v, int yStride, int cStride, int width,
                        int height);
