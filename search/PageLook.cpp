/*
 * Three helpers give the search pages' caption buttons, clickable value labels and headings one
 * shared look. Each one loads the control's skin, font and colours and then moves it to the given
 * position, so the control it gets must already have a window.
 */
#include "search/PageLook.h"

#include "platform/sys/Resource.h"

namespace {
constexpr COLORREF kHeading = 0x785A5A;
constexpr COLORREF kValue = 0x783C3C;
constexpr COLORREF kValueHover = 0xE6D200;
constexpr UINT kValueLabelBitmap = 1700;
constexpr UINT kCaptionStrip = 2258;
}  // namespace

// The page's caption buttons (Play, Search, Prev, Calculate, ...): one look.
void SetUpPageCaptionButton(CSkinCaptionButton& b, int x, int y, UINT textId)
{
    b.LoadBitmap(kCaptionStrip);
    b.SetCaptionFont(9, 0, 700, "Arial Bold");
    b.m_crText[0] = 0xFFFFFF;
    b.m_crText[1] = 0xF1EB62;
    b.m_crText[2] = 0xF1EB62;
    b.m_crText[3] = 0xBEB9B3;
    // The caption text is loaded by number from whichever resource module is current when this
    // runs.
    b.SetCaption(0, CString(AfxLoadResString(textId).c_str()), TRUE);
    b.MoveWindow(x, y, 97, 22);
}

// A clickable value label (a date part or a time).
void SetUpValueLabel(CSkinStatic& l, int x, int y, int w)
{
    l.SetBitmap(0, kValueLabelBitmap);
    l.SetStyle(kValueHover, kValue, 0, 1, TRUE, 9, "Arial Bold");
    l.SetNotify(TRUE);
    l.MoveWindow(x, y, w, 14);
}

void SetUpHeading(CSkinStatic& l, int x, int y, UINT textId)
{
    l.SetStyle(kHeading, kHeading, 0, 0, TRUE, 9, "Arial Bold");
    l.SetText(AfxLoadResString(textId).c_str());
    l.MoveWindow(x, y, 70, 14);
}

