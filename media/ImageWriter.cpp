/*
 * Turns a frame copy into a top-down BGR888 QImage and writes it as JPEG, BMP or TIFF.
 * RenderSnapshot checks the frame description against its byte count and converts bottom-up BGR24
 * or planar YUV 4:2:0 into a source picture. It then crops an edge band, stretches the result to
 * the output size and draws the caption in the font from SetCaptionFont. WriteSnapshot chooses the
 * writer by format number. Each writer appends its extension and deletes its file on any failure.
 * BMP rows go out through writev straight from Qt's memory, JPEG through libjpeg with a longjmp
 * error exit, and TIFF through libtiff one scanline at a time.
 */
#include "media/ImageWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QPainter>

#include <jpeglib.h>
#include <tiffio.h>

#include "media/Yuv420ToRgb24.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "platform/win/Gdi.h"

namespace {

// The 14-byte file header plus the 40-byte info header.
constexpr std::size_t kBmpHeaderBytes = 54;

bool IsWritable(const QImage& image)
{
    // The writers read three bytes a pixel in the order blue, green, red, so any other format is
    // refused instead of being converted.
    return !image.isNull() && image.format() == QImage::Format_BGR888 && image.width() > 0 && image.height() > 0;
}

// ---- BMP ------------------------------------------------------------------

// Writes every byte of the iovecs, in as many calls as it takes.
bool WriteAllV(int fd, std::vector<iovec>& iov)
{
    std::size_t first = 0;
    while (first < iov.size()) {
        // writev takes at most IOV_MAX entries a call, so a tall picture (up to two entries a row)
        // goes out in batches.
        const int count = int(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, &iov[first], count);
        if (n < 0) {
            // An interrupted call retries the same batch from where it stood.
            if (errno == EINTR)
                continue;
            return false;
        }
        std::size_t left = std::size_t(n);
        // Drops the entries the call wrote whole. For example, entries of 54 and 2,400 bytes with
        // n = 1,000 drop the header and leave 946 bytes of the second entry written.
        while (first < iov.size() && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        if (left > 0) {
            // Moves the partly written entry forward so the next writev resumes mid-entry; this
            // changes the caller's vector.
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

// ---- JPEG -----------------------------------------------------------------

// libjpeg reports a fatal error by calling error_exit, which by default ends
// the process; ours jumps back to the writer, which then cleans up.
struct JpegErrorMgr {
    // pub must come first, because JpegErrorExit casts cinfo->err (which points at pub) back to
    // the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    TRACE("WriteJpeg... libjpeg error: %s\n", message);
    // Does not return: control comes back at the setjmp in CompressJpeg with the value 1.
    std::longjmp(reinterpret_cast<JpegErrorMgr*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    TRACE("WriteJpeg... libjpeg: %s\n", message);
}

// Kept free of C++ objects with destructors: a longjmp out of libjpeg must
// not skip one.
bool CompressJpeg(std::FILE* file, const QImage& image)
{
    jpeg_compress_struct cinfo;
    JpegErrorMgr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    // setjmp returns 0 on the first pass and nonzero after JpegErrorExit jumps, and
    // jpeg_destroy_compress then frees what libjpeg had allocated.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Writes to the caller's FILE; WriteJpeg closes it.
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    // The rows are blue, green, red; libjpeg-turbo takes them as they are,
    // which gives the same file as RGB rows would.
    cinfo.in_color_space = JCS_EXT_BGR;
    // jpeg_set_defaults chooses the JPEG colour space from in_color_space, so in_color_space must
    // be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the row; the cast is there because JSAMPROW is not const.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- TIFF -----------------------------------------------------------------

int TiffTrace(TIFF*, void* userData, const char* module, const char* fmt, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, fmt, args);
    // userData is the writer's name, given at open, so each message starts with "WriteTiff...".
    TRACE("%s... libtiff %s: %s\n", static_cast<const char*>(userData), module ? module : "", message);
    return 1;  // handled: nothing printed by the library's own handler
}

} // namespace

void BuildBmpHeader(int width, int height, std::uint8_t out[54])
{
    // For example, width 801 gives (2,403 + 3) & ~3 = 2,404 bytes a row. At height 600 that is
    // 1,442,400 image bytes and a file size of 1,442,454.
    const std::uint32_t imageBytes = BmpRowBytes(std::uint32_t(width)) * std::uint32_t(height);
    std::memset(out, 0, kBmpHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    StoreLE32(out + 2, DWORD(kBmpHeaderBytes + imageBytes));
    StoreLE32(out + 10, DWORD(kBmpHeaderBytes));
    StoreLE32(out + 14, 40);
    StoreLE32(out + 18, DWORD(width));
    StoreLE32(out + 22, DWORD(height));  // positive: rows bottom-up
    StoreLE16(out + 26, 1);               // planes
    StoreLE16(out + 28, 24);              // bits a pixel
    StoreLE32(out + 30, 0);               // BI_RGB
    StoreLE32(out + 34, DWORD(imageBytes));
}

CImageWriter::CImageWriter() = default;

// Any value other than 0 or 1 gives .tif, the same split WriteSnapshot uses.
const char* CImageWriter::Extension(int format)
{
    switch (format) {
    case 0:
        return ".jpg";
    case 1:
        return ".bmp";
    default:
        return ".tif";
    }
}

void CImageWriter::SetCaptionFont(int size, int weight, const char* face)
{
    // These are cleared first, so a null face leaves no font and RenderSnapshot then draws no
    // caption.
    m_bHasFont = false;
    m_nCaptionFontHeight = 0;
    if (!face)
        return;
    LOGFONT lf{};
    // For example, size 12 gives 15.96 + 0.5 = 16.46, which truncates to 16 and is stored as -16.
    lf.lfHeight = -static_cast<LONG>(size * 1.33 + 0.5);
    lf.lfWeight = weight;
    // At most LF_FACESIZE - 1 characters are copied, and lf is zero-initialised, so the name stays
    // terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    m_captionFont = QFontFromLogFont(lf);
    m_nCaptionFontHeight = lf.lfHeight;
    m_bHasFont = true;
}

QImage CImageWriter::RenderSnapshot(const SnapshotRenderArgs& a) const
{
    if (!a.frame || a.width < 1 || a.height < 1 || a.width > kSnapshotMaxSide || a.height > kSnapshotMaxSide)
        return {};
    if (a.rgbFlag != 0 && a.rgbFlag != 1)
        return {};
    const std::size_t w = std::size_t(a.width), h = std::size_t(a.height);
    // For example, 704x576 needs 1,216,512 bytes as BGR24 and 608,256 as YUV 4:2:0.
    const std::size_t need = a.rgbFlag == 1 ? w * h * 3 : w * h * 3 / 2;
    if (a.frameBytes < need) {
        TRACE("WriteSnapshot... frame of %zu bytes is short for %dx%d\n", a.frameBytes, a.width, a.height);
        return {};
    }
    // Without scaling the output keeps the frame size, so the cropped area is stretched back to
    // it.
    const int outW = a.scale ? a.outWidth : a.width;
    const int outH = a.scale ? a.outHeight : a.height;
    if (outW < 1 || outH < 1 || outW > kSnapshotMaxSide || outH > kSnapshotMaxSide)
        return {};

    // The frame as a top-down picture, whichever way it came.
    QImage source(a.width, a.height, QImage::Format_BGR888);
    if (source.isNull())
        return {};
    // BGR24 arrives bottom-up, so picture row r is copied from frame row h - 1 - r.
    if (a.rgbFlag == 1) {
        for (std::size_t r = 0; r < h; ++r)
            std::memcpy(source.scanLine(int(r)), a.frame + (h - 1 - r) * w * 3, w * 3);
    } else {
        const std::uint8_t* y = a.frame;
        const std::uint8_t* u = a.frame + w * h;
        // The V plane follows a U plane of w*h/4 bytes. chromaOrder 1 swaps the two pointers, so
        // the plane after Y is read as V.
        const std::uint8_t* v = u + w * h / 4;
        if (a.chromaOrder == 1)
            std::swap(u, v);
        // Columns past the converter's multiple of 8 and an odd last row stay black.
        std::vector<std::uint8_t> bgr(w * h * 3, 0);
        Yuv420ToRgb24(bgr.data(), a.width, y, u, v, a.width, a.width / 2, a.width, a.height);
        for (std::size_t r = 0; r < h; ++r)
            std::memcpy(source.scanLine(int(r)), bgr.data() + r * w * 3, w * 3);
    }

    // The recorder's pictures carry a few pixels of edge noise: crop it.
    QRect from = a.width > 700 ? QRect(12, 12, a.width - 22, a.height - 20) : QRect(6, 6, a.width - 11, a.height - 10);
    // For example, a 704x576 frame is read from (12,12) as 682x556, and a 640x480 frame from (6,6)
    // as 629x470. If a side would drop below 1 (a width of 11 or less on the small branch), the
    // whole frame is used.
    if (from.width() < 1 || from.height() < 1)
        from = QRect(0, 0, a.width, a.height);

    QImage out(outW, outH, QImage::Format_BGR888);
    if (out.isNull())
        return {};
    out.fill(Qt::black);
    QPainter p(&out);
    // The stretch uses nearest-neighbour sampling, with no smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, outW, outH), source, from);
    if (a.caption && m_bHasFont && !a.captionText.empty()) {
        const int fh = m_nCaptionFontHeight;
        const int len = int(a.captionText.size());
        // fh is negative, so outH + fh - 10 lies 10 plus the font height above the bottom; outH
        // 600 with fh -16 gives 574.
        const int y = a.captionAtTop ? 3 : outH + fh - 10;
        // This equals outW/2 minus len*|fh|/4. For example, outW 800, 20 characters and fh -16
        // give (800 - 160)/2 = 320.
        const int x = (outW + (len * fh) / 2) / 2;
        const QFontMetrics fm(m_captionFont);
        p.setFont(m_captionFont);
        const COLORREF c = a.captionColour;
        // COLORREF keeps red in the low byte, so the default 0x00FFFF00 gives red 0, green 255 and
        // blue 255.
        p.setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        // y is the top of the text cell.
        p.drawText(QPoint(x, y + fm.ascent()), QString::fromUtf8(a.captionText.data(), qsizetype(a.captionText.size())));
    }
    // Painting ends before out is returned.
    p.end();
    return out;
}

bool CImageWriter::WriteSnapshot(const SnapshotRenderArgs& args, const std::string& pathNoExt)
{
    if (args.rgbFlag != 0 && args.rgbFlag != 1)
        return false;
    const QImage picture = RenderSnapshot(args);
    if (picture.isNull())
        return false;
    switch (args.format) {
    case 0:
        return WriteJpeg(picture, pathNoExt);
    case 1:
        return WriteBmp(picture, pathNoExt);
    default:
        return WriteTiff(picture, pathNoExt);
    }
}

bool CImageWriter::WriteBmp(const QImage& image, const std::string& pathNoExt, std::string* written)
{
    if (!IsWritable(image))
        return false;
    // *written is set before anything is written, so it names the path even when the call fails.
    const std::string path = pathNoExt + ".bmp";
    if (written)
        *written = path;
    const int w = image.width(), h = image.height();
    const std::size_t rowBytes = BmpRowBytes(std::uint32_t(w));
    const std::size_t pixelBytes = std::size_t(w) * 3;
    std::uint8_t header[kBmpHeaderBytes];
    BuildBmpHeader(w, h, header);
    static const std::uint8_t zeros[4] = {};

    // Qt pads its rows to 4 bytes as BMP does, so each row goes out as it is
    // in the picture, bottom row first, with zero padding after it.
    std::vector<iovec> iov;
    // One entry for the header and up to two for each row.
    iov.reserve(std::size_t(h) * 2 + 1);
    iov.push_back({header, sizeof header});
    for (int r = h - 1; r >= 0; --r) {
        iov.push_back({const_cast<uchar*>(image.constScanLine(r)), pixelBytes});
        if (rowBytes > pixelBytes)
            iov.push_back({const_cast<std::uint8_t*>(zeros), rowBytes - pixelBytes});
    }
    // O_TRUNC replaces an existing file. O_CLOEXEC keeps the descriptor out of programs started by
    // exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        TRACE("WriteBmp... cannot create %s (errno %d)\n", path.c_str(), errno);
        return false;
    }
    bool ok = WriteAllV(fd, iov);
    // close can report a write error that was held back, so its failure also counts.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        TRACE("WriteBmp... write failed, %s removed\n", path.c_str());
        ::unlink(path.c_str());
    }
    return ok;
}

bool CImageWriter::WriteJpeg(const QImage& image, const std::string& pathNoExt, std::string* written)
{
    if (!IsWritable(image))
        return false;
    const std::string path = pathNoExt + ".jpg";
    if (written)
        *written = path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        TRACE("WriteJpeg... cannot create %s (errno %d)\n", path.c_str(), errno);
        return false;
    }
    bool ok = CompressJpeg(file, image);
    // fclose writes out stdio's buffer, so its failure means the file may be incomplete.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        TRACE("WriteJpeg... write failed, %s removed\n", path.c_str());
        std::remove(path.c_str());
    }
    return ok;
}

bool CImageWriter::WriteTiff(const QImage& image, const std::string& pathNoExt, std::string* written)
{
    if (!IsWritable(image))
        return false;
    const std::string path = pathNoExt + ".tif";
    if (written)
        *written = path;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    static const char kWho[] = "WriteTiff";
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffTrace, const_cast<char*>(kWho));
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffTrace, const_cast<char*>(kWho));
    // "b": big-endian, the byte order these files have always had.
    TIFF* tif = TIFFOpenExt(path.c_str(), "wb", opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        TRACE("WriteTiff... cannot create %s\n", path.c_str());
        return false;
    }
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    // The && chain stops at the first field that fails, and ok = false then skips the row loop, so
    // the file is removed.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The encoder may work in its input row, so each row is converted into a
    // buffer of our own: blue, green, red -> red, green, blue.
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    // With one row a strip, each scanline becomes its own PackBits strip.
    for (std::uint32_t r = 0; ok && r < h; ++r) {
        const std::uint8_t* src = image.constScanLine(int(r));
        std::uint8_t* dst = row.data();
        for (std::uint32_t x = 0; x < w; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        // Sample 0 is used because the samples are contiguous (PLANARCONFIG_CONTIG).
        ok = TIFFWriteScanline(tif, row.data(), r, 0) == 1;
    }
    if (ok)
        ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) {
        TRACE("WriteTiff... write failed, %s removed\n", path.c_str());
        std::remove(path.c_str());
    }
    return ok;
}
