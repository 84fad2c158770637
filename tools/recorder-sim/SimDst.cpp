/*
 * Builds the daylight-saving table the simulated recorder sends, and writes fixed time-zone and
 * time-server settings into a setup image; both work on plain byte buffers and share no state.
 */
#include "tools/recorder-sim/SimDst.h"

#include <cstring>
#include <random>
#include <string>

namespace rzsim {

using namespace timefields;

std::vector<uint8_t> BuildDstTable(SimDstTable kind)
{
    // A 4-byte count word followed by 100 records of 12 bytes; the Zero table is returned as is.
    std::vector<uint8_t> t(4 + 100 * 12, 0);
    if (kind == SimDstTable::Zero)
        return t;
    if (kind == SimDstTable::Hostile) {
        // A fixed seed gives the same hostile bytes on every run, so a failing test can be
        // repeated.
        std::mt19937 rng(868);
        for (size_t i = 4; i < t.size(); ++i)
            t[i] = static_cast<uint8_t>(rng());
        // The first records name the worst values outright.
        const uint8_t bad[4][10] = {{12, 0, 0, 2, 0, 9, 4, 0, 3, 0},
                                    {2, 5, 0, 2, 0, 9, 4, 7, 3, 0},
                                    {2, 4, 0, 24, 60, 9, 4, 0, 3, 0},
                                    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
        for (int r = 0; r < 4; ++r)
            std::memcpy(&t[4 + 12 * r], bad[r], 10);
        // The count word claims far more rules than the 100 records hold.
        t[0] = 0xFF, t[1] = 0xFF, t[2] = 0xFF, t[3] = 0xFF;
        return t;
    }
    // Count 2 in the big-endian word, so only the first two records are in use.
    t[3] = 2;
    const uint8_t rules[2][12] = {{2, 4, 0, 2, 0, 9, 4, 0, 3, 0, 0, 0}, {9, 0, 0, 2, 0, 3, 0, 0, 3, 0, 0, 0}};
    std::memcpy(&t[4], rules[0], 12);
    std::memcpy(&t[16], rules[1], 12);
    return t;
}

void ApplyTimeFields(std::vector<uint8_t>& img)
{
    // An image too short to hold the last text field is left unchanged.
    if (img.size() < kNtpName + 32)
        return;
    auto text = [&](uint32_t at, const std::string& s) {
        std::memcpy(&img[at], s.data(), s.size());
        img[at + s.size()] = 0;
    };
    img[kDstRule] = 1;
    img[kDstMode] = 1;
    // 25 March and 28 October, the last Tuesdays of 2025 (the page writes
    // the weeks again for the year it runs in).
    const uint8_t start[6] = {2, 4, 2, 24, 2, 0};
    const uint8_t end[6] = {9, 4, 2, 27, 3, 0};
    std::memcpy(&img[kDstStart], start, 6);
    std::memcpy(&img[kDstEnd], end, 6);
    img[kDstOffset] = 1;
    img[kDstOffset + 1] = 0;
    img[kDstChanged] = 0;
    img[kDateFormat] = 0;
    img[kNtpOption] = 14;
    img[kNtpCity] = 14;
    img[kNtpMode] = 1;
    img[kNtpKind] = 1;
    text(kNtpDefaultName, "time.recorder.lan");
    const uint8_t ip[4] = {192, 168, 10, 5};
    std::memcpy(&img[kNtpIp], ip, 4);
    text(kNtpName, "ntp.example.net");
}

}  // namespace rzsim
