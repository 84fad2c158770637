// Saves pictures of what a test drew into build/screenshots/ for a person to
// look at.
#pragma once

#include <string>

class QImage;
class QWidget;

namespace rztest {

// Renders `widget` (and its children) and writes <name>.png. Returns the path
// written, or an empty text on failure.
std::string SaveScreenshot(QWidget* widget, const std::string& name);
std::string SaveImage(const QImage& image, const std::string& name);
// The folder the pictures go to.
std::string ScreenshotDir();

} // namespace rztest
