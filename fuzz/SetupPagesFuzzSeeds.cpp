// Writes the seeds of rz_fuzz_setup_pages: the test recorder's realistic
// setup image and its odd-values image, each followed by four context bytes,
// one seed for each operation the fuzzer drives (every page, then the titles
// and mail texts), the images taking turns.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "setup/SetupModel.h"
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
    // The third context byte's upper bits name the operation.
    constexpr int kOperations = static_cast<int>(SetupPageId::Count) + 1;
    for (int op = 0; op < kOperations; ++op) {
        const Seed& s = seeds[op % 3];
        std::vector<uint8_t> context = s.context;
        context[2] = static_cast<uint8_t>((context[2] & 1) | (op << 1));
        std::ofstream out(std::string(argv[1]) + "/" + s.name + "-" + std::to_string(op),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.image.data()), static_cast<std::streamsize>(s.image.size()));
        out.write(reinterpret_cast<const char*>(context.data()), static_cast<std::streamsize>(context.size()));
        if (!out)
            return 1;
    }
    return 0;
}
