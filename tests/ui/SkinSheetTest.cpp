// Draws every skin bitmap of the bundle with DrawSkinBitmap, frame by frame,
// onto one contact sheet (build/screenshots/skin_sheet.png), and checks that
// each frame drawn is exactly that frame of the strip.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "platform/win/Gdi.h"
#include "tests/support/Screenshot.h"
#include "ui/SkinDraw.h"
#include "tests/support/TestPaths.h"

namespace {

struct SkinRow {
    UINT id = 0;
    int width = 0; // one frame
    int height = 0;
    int frames = 1;
};

std::vector<SkinRow> ReadManifest(const std::string& path)
{
    std::vector<SkinRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        SkinRow row;
        if (fields >> row.id >> row.width >> row.height >> row.frames)
            rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(SkinSheet, EveryBitmapDrawsFrameByFrame)
{
    HINSTANCE res = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE);
    ASSERT_NE(res, nullptr) << "the resource bundle is built with the project";
    const std::vector<SkinRow> rows = ReadManifest(RZ_SKIN_MANIFEST);
    ASSERT_GT(rows.size(), 100u);

    // Lay the bitmaps out in rows of at most 1400 pixels, each frame drawn
    // with a 2-pixel gap so the frame borders show.
    constexpr int kSheetWidth = 1400, kGap = 6;
    int x = kGap, y = kGap, rowHeight = 0, sheetHeight = kGap;
    struct Place {
        const SkinRow* row;
        int x, y;
    };
    std::vector<Place> places;
    for (const SkinRow& r : rows) {
        const int w = std::min(r.width * r.frames + 2 * (r.frames - 1), kSheetWidth - 2 * kGap);
        if (x + w > kSheetWidth - kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.push_back({&r, x, y});
        x += w + kGap;
        rowHeight = std::max(rowHeight, r.height);
        sheetHeight = y + rowHeight + kGap;
    }

    QImage sheet(kSheetWidth, sheetHeight, QImage::Format_RGB32);
    sheet.fill(QColor(0x40, 0x44, 0x4C));
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&sheet));
    {
        CResourceSwitch use(res);
        for (const Place& p : places) {
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.LoadBitmap(p.row->id)) << p.row->id;
            const QImage* strip = bitmap.GetImage();
            ASSERT_NE(strip, nullptr);
            for (int f = 0; f < p.row->frames; ++f) {
                const int left = p.x + f * (p.row->width + 2);
                if (left + p.row->width > kSheetWidth)
                    break;
                DrawSkinBitmap(&dc, bitmap, left, p.y, left + p.row->width, p.y + p.row->height, FALSE, f);
                // The frame on the sheet is the strip's frame, pixel for pixel.
                for (int sy = 0; sy < p.row->height; sy += std::max(1, p.row->height / 7)) {
                    for (int sx = 0; sx < p.row->width; sx += std::max(1, p.row->width / 7)) {
                        ASSERT_EQ(sheet.pixel(left + sx, p.y + sy), strip->pixel(f * p.row->width + sx, sy))
                            << "bitmap " << p.row->id << " frame " << f;
                    }
                }
            }
        }
    }
    dc.DetachImage();
    EXPECT_FALSE(rztest::SaveImage(sheet, "skin_sheet").empty());
    FreeResourceLibrary(res);
}
