#include "ui/SkinDraw.h"

#include <cstring>

#include "platform/win/Wnd.h"

void DrawSkinBitmap(CDC* dc, HBITMAP bitmap, int left, int top, int right, int bottom, BOOL stretch, int frame)
{
    if (!dc || !bitmap)
        return;
    CDC memDC;
    memDC.CreateCompatibleDC(dc);
    CBitmap* old = memDC.SelectObject(CBitmap::FromHandle(bitmap));
    const int w = right - left;
    const int h = bottom - top;
    if (stretch) {
        BITMAP bm;
        CBitmap::FromHandle(bitmap)->GetBitmap(&bm);
        dc->StretchBlt(left, top, w, h, &memDC, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    } else if (frame >= 0 && w > 0) {
        // The frame's left edge in 64 bits: a huge frame number must not
        // wrap round to a column inside the strip. A frame that starts past
        // the end of the strip has no pixels to copy and draws nothing.
        BITMAP bm;
        CBitmap::FromHandle(bitmap)->GetBitmap(&bm);
        const long long srcX = static_cast<long long>(w) * frame;
        if (srcX < bm.bmWidth)
            dc->BitBlt(left, top, w, h, &memDC, static_cast<int>(srcX), 0, SRCCOPY);
    }
    memDC.SelectObject(old);
    memDC.DeleteDC();
}

BOOL SetWindowAlpha(HWND window, BYTE alpha)
{
    if (!IsWindow(window))
        return FALSE;
    SetWindowLong(window, GWL_EXSTYLE, GetWindowLong(window, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    return SetLayeredWindowAttributes(window, SKIN_TRANSPARENT_KEY, alpha, LWA_COLORKEY | LWA_ALPHA);
}

LONG SkinFontHeight(int points) { return -static_cast<LONG>(points * 1.33 + 0.5); }

void MakeSkinFont(const LOGFONT* base, LOGFONT* out, int points)
{
    if (!base || !out)
        return;
    *out = *base;
    out->lfHeight = SkinFontHeight(points);
    out->lfWidth = 0;
    out->lfWeight = FW_BOLD;
    std::memset(out->lfFaceName, 0, sizeof out->lfFaceName);
    std::strncpy(out->lfFaceName, "Arial Bold", LF_FACESIZE - 1);
    out->lfQuality = ANTIALIASED_QUALITY;
}
