// The one picture loader of the preview and the image window: saved
// snapshots (and other JPEG, BMP and TIFF files) to a QImage. The format is
// chosen by the file's first bytes, never by its name: TIFF "II*\0" or
// "MM\0*", BMP "BM", JPEG FF D8. BMP and JPEG go through Qt's readers, TIFF
// through libtiff's RGBA reader.
//
// Pictures are checked before anything is allocated for them: each side
// 1..16,384 pixels and at most 64 Mpixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>

enum class ImageKind { Unknown, Tiff, Bmp, Jpeg };

constexpr int kImageMaxSide = 16384;
constexpr std::uint64_t kImageMaxPixels = 64ull * 1024 * 1024;

ImageKind SniffImageKind(const std::uint8_t* data, std::size_t size);
// Whether a picture of width x height may be loaded.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);

// A null image (and false) for anything that is not a whole, allowed
// picture of the three formats. The result is Format_RGB32. For TIFF each
// colour is weighted by its alpha as (c x A + 1) >> 8 (an opaque 255 shows
// as 254).
bool LoadImageBytes(const std::uint8_t* data, std::size_t size, QImage* out);
bool LoadImageFile(const std::string& path, QImage* out);
