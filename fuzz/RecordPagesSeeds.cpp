// Writes the seed corpus of rz_fuzz_recpages into the folder given: the test
// recorder's realistic and stale images on a few recorders, and hostile
// images (all 0xFF, a short one), each followed by a short script.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/ProviderScript.h"
#include "tools/recorder-sim/SimSetupImage.h"

namespace {

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& head,
           const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), image.begin(), image.end());
    // A script touching every page: (page, code, item, position, typed,
    // marks), in the ranges the steps are read with.
    fuzzscript::ProviderScript steps;
    for (int page = 0; page < 9; ++page) {
        steps.Int(page, 0, 8);
        steps.Int(4 + page, -2, 40);
        steps.Int(3, -2, 120);
        steps.Int(47, -5, 130);
        steps.Int(0x1170);
        steps.Int<uint16_t>(0x2D01);
    }
    const std::vector<uint8_t> script = steps.Bytes();
    bytes.insert(bytes.end(), script.begin(), script.end());
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    rzsim::SimImageOptions o;
    o.kind = rzsim::SimImageKind::Realistic;
    const std::vector<uint8_t> realistic = rzsim::BuildSetupImage(o);
    o.kind = rzsim::SimImageKind::Stale;
    const std::vector<uint8_t> stale = rzsim::BuildSetupImage(o);
    // head: major, minor, flags (960H, mixed, -, hidden row), analog mask (2), channels, type
    Write(dir, "realistic_16", {3, 12, 0, 0, 0, 16, 0}, realistic);
    Write(dir, "realistic_mixed", {3, 12, 0x0A, 0x04, 0, 16, 1}, realistic);
    Write(dir, "stale_8_960h", {3, 2, 0x01, 0, 0, 8, 2}, stale);
    Write(dir, "old_version", {1, 0, 0, 0, 0, 4, 0}, realistic);
    Write(dir, "all_ff", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::vector<uint8_t>(64872, 0xFF));
    Write(dir, "short", {3, 12, 0, 0, 0, 250, 3}, std::vector<uint8_t>(100, 7));
    return 0;
}
