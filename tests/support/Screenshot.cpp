/*
 * Saves test pictures as PNG files in the compiled-in RZ_SCREENSHOT_DIR; SaveScreenshot renders a
 * widget and passes the image on to SaveImage.
 */
#include "tests/support/Screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace rztest {

std::string ScreenshotDir() { return RZ_SCREENSHOT_DIR; }

std::string SaveImage(const QImage& image, const std::string& name)
{
    const QString dir = QStringLiteral(RZ_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder already exists, so only a failure to create it gives
    // the empty path.
    if (!QDir().mkpath(dir))
        return {};
    const QString path = QDir(dir).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    return image.save(path, "PNG") ? path.toStdString() : std::string();
}

std::string SaveScreenshot(QWidget* widget, const std::string& name)
{
    if (!widget)
        return {};
    return SaveImage(widget->grab().toImage(), name);
}

} // namespace rztest
