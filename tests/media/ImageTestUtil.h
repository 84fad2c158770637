// Helpers of the snapshot, writer and loader tests: generated frames and
// whole-file reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

namespace imgtest {

inline std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A bottom-up BGR24 frame: `border` pixels of `edge` round an `inside`
// field, as a decoder hands a picture over.
inline std::vector<std::uint8_t> BgrFrame(int w, int h, int border, QColor edge, QColor inside)
{
    std::vector<std::uint8_t> f(std::size_t(w) * h * 3);
    for (int yTop = 0; yTop < h; ++yTop) {
        const int row = h - 1 - yTop;  // bottom-up
        for (int x = 0; x < w; ++x) {
            const bool isEdge = x < border || yTop < border || x >= w - border || yTop >= h - border;
            const QColor c = isEdge ? edge : inside;
            std::uint8_t* p = f.data() + (std::size_t(row) * w + x) * 3;
            p[0] = std::uint8_t(c.blue());
            p[1] = std::uint8_t(c.green());
            p[2] = std::uint8_t(c.red());
        }
    }
    return f;
}

// A picture with detail in both directions for read-back tests.
inline QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), ((x / 40 + y / 40) % 2) * 200));
    return img;
}

inline int MaxChannelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace imgtest
