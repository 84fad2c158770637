// Writes the seeds of rz_fuzz_setup_pages: the test recorder's realistic
// setup image and its odd-values image, each followed by four context bytes.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/recorder-sim/RecorderSim.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    struct Seed {
        const char* name;
        std::vector<uint8_t> image;
        std::vector<uint8_t> context;
    } seeds[] = {
        {"realistic", rzsim::DefaultSetupImage(3, 19), {3, 0x00, 0, 6}},
        {"realistic-utf16-one-output", rzsim::DefaultSetupImage(3, 11), {0, 0x20, 1, 8}},
        {"odd-values", rzsim::OddSetupImage(3, 19), {2, 0x20, 1, 0}},
    };
    for (const Seed& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.image.data()), static_cast<std::streamsize>(s.image.size()));
        out.write(reinterpret_cast<const char*>(s.context.data()), static_cast<std::streamsize>(s.context.size()));
        if (!out)
            return 1;
    }
    return 0;
}
