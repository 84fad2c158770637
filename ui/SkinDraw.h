// Helpers every skinned window uses: drawing one frame of a bitmap strip (or
// a whole bitmap stretched), making a top-level window layered with the
// skin's transparent colour, and the font record of the skin's bold face.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/WinDefs.h"

// The skin's transparent colour: magenta pixels of a layered window are
// holes.
constexpr COLORREF SKIN_TRANSPARENT_KEY = 0xFF00FF;

// Draws into (left, top)-(right, bottom) of `dc`: with `stretch`, the whole
// bitmap stretched over the rectangle; otherwise frame `frame` of a
// horizontal strip whose frames are each as wide as the rectangle (frame 0
// leftmost). A null bitmap, or a frame that lies beyond the strip, draws
// nothing; a frame that the strip holds only in part draws that part.
void DrawSkinBitmap(CDC* dc, HBITMAP bitmap, int left, int top, int right, int bottom, BOOL stretch, int frame);

// Makes a top-level window layered with the skin's transparent colour and
// the given opacity (255 opaque). Returns what SetLayeredWindowAttributes
// returns.
BOOL SetWindowAlpha(HWND window, BYTE alpha);

// lfHeight of the skin's fonts for a point size: -(points x 1.33 + 0.5),
// the sum truncated before the sign is applied.
LONG SkinFontHeight(int points);

// Fills `out` for the skin's bold face at `points` from `base` (the font of
// the window the skin copies): base's fields, with the skin's height,
// lfWidth 0, weight 700, face "Arial Bold" and anti-aliased quality. A null
// base leaves `out` untouched.
void MakeSkinFont(const LOGFONT* base, LOGFONT* out, int points);
