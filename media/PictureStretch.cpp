/*
 * Stretches by nearest neighbour. Source column byte offsets are computed once per call into a
 * per-thread table, and each destination row maps to a source row counted from the bottom.
 */
#include "media/PictureStretch.h"

#include <cstdint>
#include <vector>

void StretchBottomUpBgr(const BYTE* src, int w, int h, QImage& dst, QRect part)
{
    const int tw = dst.width();
    const int th = dst.height();
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0)
        return;
    // A part lying wholly outside the picture falls back to the whole picture.
    part = part.isNull() ? QRect(0, 0, w, h) : part.intersected(QRect(0, 0, w, h));
    if (part.isEmpty())
        part = QRect(0, 0, w, h);
    const int pw = part.width(), ph = part.height();
    thread_local std::vector<int> xmap;
    xmap.resize(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x)
        xmap[static_cast<size_t>(x)] = (part.left() + static_cast<int>(static_cast<long long>(x) * pw / tw)) * 3;
    // Source rows are taken as exactly w*3 bytes, with no row padding.
    const size_t srcStride = static_cast<size_t>(w) * 3;
    for (int y = 0; y < th; ++y) {
        const int sy = h - 1 - (part.top() + static_cast<int>(static_cast<long long>(y) * ph / th));
        const BYTE* row = src + static_cast<size_t>(sy) * srcStride;
        auto* out = reinterpret_cast<uint32_t*>(dst.scanLine(y));
        for (int x = 0; x < tw; ++x) {
            const BYTE* p = row + xmap[static_cast<size_t>(x)];
            // Alpha is forced opaque and the B,G,R bytes are reordered into 0xAARRGGBB.
            out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
}
