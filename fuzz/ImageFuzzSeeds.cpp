// Writes the seed files of the saved screen positions and picture loader
// targets: rz_fuzz_image_seeds <screenpos folder> <image folder>. The
// screen positions files are made by the file code itself, the pictures by
// the snapshot writers, so the fuzzers start from what the client writes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include "media/ImageWriter.h"
#include "media/ScreenPos.h"

namespace {

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Copy(const std::string& from, const std::string& to)
{
    const auto bytes = ReadAll(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return !bytes.empty() && bool(out);
}

ScreenPosRecord Record(const std::string& label, DWORD split, DWORD page)
{
    ScreenPosRecord r;
    r.label = label;
    r.split = split;
    r.page = page;
    std::iota(r.map.begin(), r.map.end(), 0u);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string seedDir = argv[1];
    ::mkdir(seedDir.c_str(), 0700);
    char tmpl[] = "/tmp/rz_image_seeds.XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const std::string work = tmpl;
    int failures = 0;

#if defined(RZ_SEEDS_SCREENPOS)
    // A few records, then a ring filled once, then one after a delete.
    ::mkdir((work + "/Log").c_str(), 0700);
    const std::string path = ScreenPosPath(work);
    CScreenPosFile file(path);
    failures += !file.Write(Record("Entrance", 1, 2), 1000, 0);
    failures += !file.Write(Record("", 6, 1), 2000, 0);
    failures += !file.Write(Record("Yard \xC3\xA9", 14, 0), 3000, 1);
    failures += !Copy(path, seedDir + "/three.log");
    for (int i = 0; i < 100; ++i)
        failures += !file.Write(Record("p" + std::to_string(i), DWORD(i % 15), 0), 4000 + i, 0);
    failures += !Copy(path, seedDir + "/full.log");
    std::vector<ScreenPosRecord> records;
    file.Read(&records);
    RemoveScreenPosAt(records, 5);
    failures += !file.Rewrite(records);
    failures += !Copy(path, seedDir + "/deleted.log");
    std::remove(path.c_str());
    ::rmdir((work + "/Log").c_str());
#else
    // Small pictures from each writer.
    QImage picture(24, 17, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 10, y * 15, (x + y) % 2 ? 200 : 20));
    const std::string base = work + "/seed";
    failures += !CImageWriter::WriteBmp(picture, base);
    failures += !CImageWriter::WriteJpeg(picture, base);
    failures += !CImageWriter::WriteTiff(picture, base);
    for (const char* ext : {".bmp", ".jpg", ".tif"}) {
        failures += !Copy(base + ext, seedDir + "/seed" + ext);
        std::remove((base + ext).c_str());
    }
#endif
    ::rmdir(work.c_str());
    return failures == 0 ? 0 : 1;
}
