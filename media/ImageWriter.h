// Snapshot pictures and their files. A channel's frame copy (bottom-up BGR24
// or planar YUV 4:2:0) is stretched into a 24-bit picture with its time
// caption, then written as JPEG (libjpeg-turbo), BMP (our own writer, since
// its layout is part of what users rely on) or TIFF (libtiff).
//
// The rendered picture is a QImage in QImage::Format_BGR888: rows top-down,
// three bytes a pixel in the order blue, green, red, each row padded to a
// multiple of 4 bytes. That is exactly a 24-bit DIB row, so the BMP writer
// hands Qt's rows to the file as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QFont>
#include <QImage>

#include "platform/sys/WinTypes.h"

// The largest frame side accepted from a decoder; anything bigger is a
// damaged frame description, not a picture.
constexpr int kSnapshotMaxSide = 8192;

// What `WriteSnapshot` gets: a frame copy and how to render it.
struct SnapshotRenderArgs {
    const std::uint8_t* frame = nullptr;
    std::size_t frameBytes = 0;  // bytes at `frame`; checked against the size below
    int width = 0, height = 0;
    int rgbFlag = 1;      // 1: bottom-up BGR24, 0: planar YUV 4:2:0; other values are refused
    int chromaOrder = 8;  // 1: the plane after Y is V, else U
    int format = 0;       // SaveFormat: 0 JPEG, 1 BMP, any other value TIFF
    bool scale = true;    // stretch to outWidth x outHeight (else keep the frame size)
    int outWidth = 800, outHeight = 600;
    bool caption = true;
    std::string captionText;  // UTF-8
    bool captionAtTop = false;
    COLORREF captionColour = 0x00FFFF00;  // 0x00BBGGRR: cyan
};

class CImageWriter {
public:
    CImageWriter();

    // The caption font: the face at `size` points (pixel height size x 1.33
    // + 0.5, truncated) and `weight`. "Arial" is drawn with Liberation Sans.
    void SetCaptionFont(int size, int weight, const char* face);
    int GetCaptionFontHeight() const { return m_nCaptionFontHeight; }  // negative, like lfHeight

    // Renders the frame (RenderSnapshot) and writes it to `pathNoExt` plus the
    // format's extension. False when the arguments are refused or the file
    // could not be written whole (nothing is left behind then).
    bool WriteSnapshot(const SnapshotRenderArgs& args, const std::string& pathNoExt);

    // The picture WriteSnapshot writes; a null image when the frame
    // description does not fit its bytes or a side is out of 1..8192.
    QImage RenderSnapshot(const SnapshotRenderArgs& args) const;

    // The three writers. `image` must be Format_BGR888 and not null; each
    // appends its extension (".bmp", ".jpg", ".tif") to `pathNoExt`,
    // replaces an existing file of that name, and removes what it wrote when
    // a write fails. The path written goes to *written when given.
    static bool WriteBmp(const QImage& image, const std::string& pathNoExt, std::string* written = nullptr);
    static bool WriteJpeg(const QImage& image, const std::string& pathNoExt, std::string* written = nullptr);
    static bool WriteTiff(const QImage& image, const std::string& pathNoExt, std::string* written = nullptr);

    // The extension of a SaveFormat value, with its dot.
    static const char* Extension(int format);

private:
    QFont m_captionFont;
    int m_nCaptionFontHeight = 0;
    bool m_bHasFont = false;
};

// Bytes of one BMP row of `width` 24-bit pixels (padded to 4).
constexpr std::uint32_t BmpRowBytes(std::uint32_t width) { return (width * 3u + 3u) & ~3u; }

// The 54 header bytes of a 24-bit bottom-up BMP of width x height.
void BuildBmpHeader(int width, int height, std::uint8_t out[54]);
