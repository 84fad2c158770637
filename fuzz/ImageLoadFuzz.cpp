// libFuzzer entry: arbitrary bytes through the picture loader of the preview
// and the image window (TIFF through libtiff with its size check and alpha
// step, BMP and JPEG through Qt's readers under our limits). A picture that
// loads is within the size limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QImage>
#include <QtGlobal>

#include "media/ImageLoad.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // Qt's readers log a line for every broken picture: thousands a run, and
    // none of them a finding. A fatal message still ends the run, as Qt
    // aborts after the handler.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QImage image;
    const bool ok = LoadImageBytes(data, size, &image);
    if (ok != !image.isNull())
        std::abort();
    if (ok && (!ImageSizeAllowed(image.width(), image.height()) || image.format() != QImage::Format_RGB32))
        std::abort();
    return 0;
}
