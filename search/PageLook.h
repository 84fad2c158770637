// The looks the search pages share: the caption buttons along the bottom,
// the clickable value labels and the row headings.
#pragma once

#include "ui/SkinButton.h"
#include "ui/SkinStatic.h"

// Strip 2258, 97 x 22, bold caption white / yellow / grey; text by number
// from the current resource module.
void SetUpPageCaptionButton(CSkinCaptionButton& b, int x, int y, UINT textId);
// A value label on body 1700 that reports clicks, 14 high.
void SetUpValueLabel(CSkinStatic& l, int x, int y, int w);
// A bold heading of 70 x 14 with a text by number.
void SetUpHeading(CSkinStatic& l, int x, int y, UINT textId);
