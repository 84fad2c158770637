// Unsmoothed stretch of a decoded picture into a tile image.
#pragma once

#include <QImage>
#include <QRect>

#include "platform/sys/WinTypes.h"

// Unsmoothed stretch of a bottom-up BGR24 picture into an RGB32 image, the
// way a DIB is stretched without smoothing: each destination pixel takes the
// nearest source pixel to its upper left.
// `part` selects a rectangle of the picture (top-down coordinates); a null
// rectangle stretches the whole picture.
void StretchBottomUpBgr(const BYTE* src, int w, int h, QImage& dst, QRect part = QRect());
