#include "media/ImageLoad.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <tiffio.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"

namespace {

// Room for the largest allowed picture as 32-bit pixels, plus libtiff's own
// strip buffers.
constexpr int kAllocationLimitMb = 256 + 16;
constexpr tmsize_t kTiffMaxSingleAlloc = tmsize_t(kImageMaxPixels * 4 + 1024);

int TiffTrace(TIFF*, void*, const char* module, const char* fmt, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, fmt, args);
    TRACE("LoadPicture... libtiff %s: %s\n", module ? module : "", message);
    return 1;
}

// Errors libtiff raises before a file has a handle go to the process-wide
// handlers; ours only trace.
void TiffGlobalTrace(const char* module, const char* fmt, va_list args)
{
    TiffTrace(nullptr, nullptr, module, fmt, args);
}

void SetUpOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
        TIFFSetErrorHandler(TiffGlobalTrace);
        TIFFSetWarningHandler(TiffGlobalTrace);
    });
}

// A read-only TIFF in memory.
struct MemTiff {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<MemTiff*>(h);
    if (n <= 0 || m->pos >= m->size)
        return 0;
    const std::size_t take = std::min<std::size_t>(std::size_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, take);
    m->pos += take;
    return tmsize_t(take);
}

tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemTiff*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->size;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // Offsets are unsigned; one past the end of memory is as far as we go.
    if (off > std::uint64_t(m->size) || base + off > m->size)
        return toff_t(-1);
    m->pos = std::size_t(base + off);
    return m->pos;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemTiff*>(h)->size; }
int MemMap(thandle_t h, void** base, toff_t* size)
{
    auto* m = static_cast<MemTiff*>(h);
    *base = const_cast<std::uint8_t*>(m->data);
    *size = m->size;
    return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

TIFFOpenOptions* TiffOptions()
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kTiffMaxSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffTrace, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffTrace, nullptr);
    return opts;
}

// The opened TIFF's first picture, checked, weighted by alpha; closes tif.
bool ReadTiff(TIFF* tif, QImage* out)
{
    if (!tif)
        return false;
    std::uint32_t w = 0, h = 0;
    bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) == 1 &&
              ImageSizeAllowed(w, h);
    if (!ok) {
        TRACE("LoadPicture... TIFF of %ux%u refused\n", unsigned(w), unsigned(h));
        TIFFClose(tif);
        return false;
    }
    // The raster is read straight into the picture's memory (both are
    // 32-bit pixels without row padding), so the largest picture costs its
    // 256 MB once, not twice.
    QImage image(int(w), int(h), QImage::Format_RGB32);  // null when memory is short
    if (image.isNull() || image.bytesPerLine() != qsizetype(w) * 4) {
        TIFFClose(tif);
        return false;
    }
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    // A damaged strip is skipped, not fatal (stop-on-error 0).
    ok = TIFFReadRGBAImage(tif, w, h, raster, 0) == 1;
    TIFFClose(tif);
    if (!ok)
        return false;
    // The raster's first row is the bottom one.
    for (std::uint32_t y = 0; y < h / 2; ++y)
        std::swap_ranges(raster + std::size_t(y) * w, raster + std::size_t(y + 1) * w, raster + std::size_t(h - 1 - y) * w);
    const std::size_t count = std::size_t(w) * h;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = raster[i];
        const std::uint32_t a = TIFFGetA(p);
        const std::uint32_t r = (TIFFGetR(p) * a + 1) >> 8;
        const std::uint32_t g = (TIFFGetG(p) * a + 1) >> 8;
        const std::uint32_t b = (TIFFGetB(p) * a + 1) >> 8;
        raster[i] = qRgb(int(r), int(g), int(b));
    }
    *out = std::move(image);
    return true;
}

// How a walk over a JPEG's markers ended.
enum class JpegWalk { ReachedEnd, RanOut, Malformed };

// Walks a JPEG from its start: marker segments by their lengths, the coded
// data of each scan up to the next marker that is neither a stuffed 0xFF nor
// a restart marker, until the end-of-image marker. Whatever follows that
// marker (camera or editor data) plays no part.
JpegWalk WalkJpeg(const std::vector<std::uint8_t>& b)
{
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8)
        return JpegWalk::Malformed;
    std::size_t i = 2;
    while (i < b.size()) {
        if (b[i] != 0xFF)
            return JpegWalk::Malformed;
        if (i + 1 >= b.size())
            return JpegWalk::RanOut;
        const std::uint8_t m = b[i + 1];
        if (m == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (m == 0xD9)
            return JpegWalk::ReachedEnd;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))  // no length
            continue;
        if (i + 2 > b.size())
            return JpegWalk::RanOut;
        const std::size_t length = (std::size_t(b[i]) << 8) | b[i + 1];
        if (length < 2)
            return JpegWalk::Malformed;
        if (length > b.size() - i)
            return JpegWalk::RanOut;
        i += length;
        if (m != 0xDA)
            continue;
        for (;;) {
            if (i + 1 >= b.size())
                return JpegWalk::RanOut;
            if (b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7))
                break;
            i += b[i] == 0xFF ? 2 : 1;
        }
    }
    return JpegWalk::RanOut;
}

// Qt's BMP and JPEG readers show a file cut short as a picture with a grey
// or black remainder; a cut file is refused instead. For BMP the pixel rows
// of an uncompressed picture must all be there; a JPEG's markers must reach
// its end-of-image marker (one whose markers cannot be followed is judged by
// an end-of-image marker near its end, after which only padding follows).
bool LooksWhole(QIODevice* device, ImageKind kind)
{
    const qint64 size = device->size();
    bool whole = true;
    if (kind == ImageKind::Bmp) {
        std::uint8_t h[54] = {};
        if (!device->seek(0) || device->read(reinterpret_cast<char*>(h), sizeof h) != qint64(sizeof h))
            return false;
        const std::uint32_t offset = LoadLE32(h + 10);
        const std::uint32_t infoSize = LoadLE32(h + 14);
        if (infoSize >= 40) {
            const std::int64_t w = std::int32_t(LoadLE32(h + 18));
            const std::int64_t rows = std::int32_t(LoadLE32(h + 22));
            const std::uint32_t bits = LoadLE16(h + 28);
            const std::uint32_t compression = LoadLE32(h + 30);
            if ((compression == 0 || compression == 3) && w > 0 && bits > 0 && bits <= 32) {
                const std::uint64_t stride = ((std::uint64_t(w) * bits + 31) / 32) * 4;
                const std::uint64_t need = std::uint64_t(offset) + stride * std::uint64_t(rows < 0 ? -rows : rows);
                whole = need <= std::uint64_t(size);
            }
        }
    } else if (kind == ImageKind::Jpeg) {
        std::vector<std::uint8_t> bytes(std::size_t(size > 0 ? size : 0));
        if (!device->seek(0) || device->read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != size)
            return false;
        const JpegWalk walk = WalkJpeg(bytes);
        whole = walk == JpegWalk::ReachedEnd;
        if (walk == JpegWalk::Malformed) {
            constexpr std::size_t kTail = 4096;
            const std::size_t from = bytes.size() > kTail ? bytes.size() - kTail : 0;
            for (std::size_t i = bytes.size(); i >= from + 2 && !whole; --i)
                whole = bytes[i - 2] == 0xFF && bytes[i - 1] == 0xD9;
        }
    }
    if (!device->seek(0))
        return false;
    if (!whole)
        TRACE("LoadPicture... file cut short\n");
    return whole;
}

bool ReadWithQt(QIODevice* device, ImageKind kind, QImage* out)
{
    if (!LooksWhole(device, kind))
        return false;
    QImageReader reader(device, kind == ImageKind::Bmp ? "bmp" : "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || !ImageSizeAllowed(size.width(), size.height())) {
        TRACE("LoadPicture... picture of %dx%d refused\n", size.width(), size.height());
        return false;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.size() != size)
        return false;
    *out = image.convertToFormat(QImage::Format_RGB32);
    return !out->isNull();
}

} // namespace

ImageKind SniffImageKind(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 2)
        return ImageKind::Unknown;
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == '*' && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == '*')))
        return ImageKind::Tiff;
    if (data[0] == 'B' && data[1] == 'M')
        return ImageKind::Bmp;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return ImageKind::Jpeg;
    return ImageKind::Unknown;
}

bool ImageSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
           std::uint64_t(width) * std::uint64_t(height) <= kImageMaxPixels;
}

bool LoadImageBytes(const std::uint8_t* data, std::size_t size, QImage* out)
{
    *out = QImage();
    SetUpOnce();
    const ImageKind kind = SniffImageKind(data, size);
    if (kind == ImageKind::Unknown)
        return false;
    if (kind == ImageKind::Tiff) {
        MemTiff mem{data, size, 0};
        TIFFOpenOptions* opts = TiffOptions();
        TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                      MemUnmap, opts);
        TIFFOpenOptionsFree(opts);
        return ReadTiff(tif, out);
    }
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    return ReadWithQt(&buffer, kind, out);
}

bool LoadImageFile(const std::string& path, QImage* out)
{
    *out = QImage();
    SetUpOnce();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char magic[4] = {};
    const qint64 n = file.peek(magic, sizeof magic);
    const ImageKind kind = SniffImageKind(reinterpret_cast<const std::uint8_t*>(magic), n < 0 ? 0 : std::size_t(n));
    if (kind == ImageKind::Unknown)
        return false;
    if (kind == ImageKind::Tiff) {
        file.close();
        TIFFOpenOptions* opts = TiffOptions();
        TIFF* tif = TIFFOpenExt(path.c_str(), "r", opts);
        TIFFOpenOptionsFree(opts);
        return ReadTiff(tif, out);
    }
    return ReadWithQt(&file, kind, out);
}
