// The three pictures that ship as files beside the program instead of inside
// the bundle: the main window's logo, the blank tile and the video-loss tile.
#pragma once

#include <QImage>
#include <QString>

class SkinPainter;

// Draws "LogoR7M.bmp", "ComMark.bmp" or "VdoLoss.bmp"; a null image for any
// other name.
QImage DrawLooseBitmap(const QString& name, SkinPainter& skin);

// The names, in the order they are written.
const char* const* LooseBitmapNames();
