/*
 * Builds the setup images the simulator serves and compares an image sent back against the one
 * served. BuildSetupImage starts from a zeroed buffer of kSetupImageEditable bytes. The realistic
 * and stale kinds fill it with a seeded non-zero pattern, write the record settings at the
 * recorder's fixed offsets in big-endian order, then pass it to ApplyTimeFields; the random kind
 * fills every byte from the seed. Every kind ends by writing the version into bytes 0 and 1. The
 * two parsers turn text into SimImageOptions and leave it untouched when they fail.
 */
#include "tools/recorder-sim/SimSetupImage.h"

#include <charconv>
#include <random>

#include "tools/recorder-sim/SimCodec.h"
#include "tools/recorder-sim/SimDst.h"

namespace rzsim {

namespace {

// The recorder's offsets of the record settings.
constexpr uint32_t kVideoFormat = 2;
constexpr uint32_t kPreEventRes = 644, kWatermark = 645, kOverwrite = 646, kPreEventFps = 647;
constexpr uint32_t kPreEventTime = 648, kPostEventTime = 650, kVideoQuality = 652, kCodecMode = 653;
// Each kind has one 16-byte table with one entry per channel; kAudio and the kRecRes rows are
// indexed the same way, by kind and then channel.
constexpr uint32_t kRate[6] = {656, 688, 720, 2352, 2552, 2616}; // kind 5: On/Off
constexpr uint32_t kAudio[6] = {672, 704, 736, 2368, 2568, 2632};
constexpr uint32_t kSens2 = 752, kSens4 = 2584, kDays5 = 2648;
constexpr uint32_t kMotion = 768, kSchedule = 2384, kPriority = 2652;
constexpr uint32_t kSensorType = 3088, kAutoDelete = 3104, kRecRes = 4044, kAlarmMode = 4456;
constexpr uint32_t kNonAlarmRes = 5128, kNonAlarmFps = 5129;
constexpr uint32_t kPresetNo = 5132, kPresetMode = 5196, kPresetValue = 5260;
constexpr uint32_t kCamEnable = 10172, kSensorMode2 = 10268;
constexpr uint32_t kNonAlarmMode = 10284, kAlarmDispMode = 10285, kNotifyFreeze = 10286;
constexpr uint32_t kNormalProfile = 10288, kSchedProfile = 10480;

// Writes the high byte first; indexing is unchecked, so at + 1 must lie inside img.
void Be16(std::vector<uint8_t>& img, uint32_t at, uint16_t v)
{
    img[at] = static_cast<uint8_t>(v >> 8);
    img[at + 1] = static_cast<uint8_t>(v);
}

void Be32(std::vector<uint8_t>& img, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        img[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void Pattern(std::vector<uint8_t>& img, uint32_t seed)
{
    // The same seed gives the same bytes on every run, because mt19937's sequence for a given seed
    // is fixed.
    std::mt19937 rng(seed * 2654435761u + 17);
    for (uint8_t& b : img)
        b = static_cast<uint8_t>(1 + rng() % 255); // never 0: a zero written shows
}

void Realistic(std::vector<uint8_t>& img, bool stale)
{
    img[kVideoFormat] = 0;
    img[kPreEventRes] = 2;
    img[kWatermark] = 1;
    img[kOverwrite] = 1;
    img[kPreEventFps] = 5;
    Be16(img, kPreEventTime, 1);
    Be16(img, kPostEventTime, 30);
    img[kVideoQuality] = 1;
    img[kCodecMode] = 0;
    for (int kind = 0; kind < 6; ++kind)
        for (uint32_t ch = 0; ch < 16; ++ch) {
            // Rates run 5-30 and shift by 3 per channel and 7 per kind: channel 0 gives 5, channel
            // 1 gives 8, and kind 1 channel 0 gives 12.
            uint8_t rate = static_cast<uint8_t>(5 + (ch * 3 + kind * 7) % 26);
            // Kind 5 gets 1 except on every third channel, so channels 2, 5, 8, 11 and 14 get 0.
            if (kind == 5)
                rate = (ch + 1) % 3 != 0 ? 1 : 0;
            img[kRate[kind] + ch] = rate;
            // Sound only where something is recorded.
            img[kAudio[kind] + ch] = kind == 5 && rate != 1 ? 0 : static_cast<uint8_t>((ch + kind) % 2);
            // Resolution rows lie 16 bytes apart per kind, with values 0-5.
            img[kRecRes + 16 * kind + ch] = static_cast<uint8_t>((ch + kind) % 6);
        }
    for (uint32_t ch = 0; ch < 16; ++ch) {
        img[kSens2 + ch] = static_cast<uint8_t>(ch % 3);
        img[kSens4 + ch] = static_cast<uint8_t>((ch + 1) % 3);
        img[kSensorType + ch] = static_cast<uint8_t>(ch % 3);
        img[kSensorMode2 + ch] = static_cast<uint8_t>((ch + 2) % 3);
        img[kCamEnable + ch] = 1;
        // Each channel has four preset slots whose numbers are 1-16, three apart mod 16, so
        // channel 14 gets 15, 2, 5 and 8. The values 300 + 4·ch + s are unique over all 64 slots
        // and are written big-endian, 8 bytes per channel.
        for (uint32_t s = 0; s < 4; ++s) {
            img[kPresetNo + 4 * ch + s] = static_cast<uint8_t>((ch + 3 * s) % 16 + 1); // four apart: unique
            img[kPresetMode + 4 * ch + s] = static_cast<uint8_t>((ch + s) % 3);
            Be16(img, kPresetValue + 8 * ch + 2 * s, static_cast<uint16_t>(300 + 4 * ch + s));
        }
        for (uint32_t cell = 0; cell < 99; ++cell) // a diagonal band per camera
            img[kMotion + 99 * ch + cell] = (cell / 11 + cell % 11 + ch) % 3 == 0 ? 1 : 0;
    }
    img[kDays5] = 30;
    for (uint32_t k = 0; k < 5; ++k)
        img[kPriority + k] = static_cast<uint8_t>(k);
    // Seven days of 24 hours, each holding (5·day + hour/3) mod 9, so 0-8; day 3 hour 13 gives 19
    // mod 9 = 1.
    for (uint32_t d = 0; d < 7; ++d)
        for (uint32_t h = 0; h < 24; ++h)
            img[kSchedule + 24 * d + h] = static_cast<uint8_t>((5 * d + h / 3) % 9);
    img[kAutoDelete] = 30;
    Be32(img, kAlarmMode, 1);
    img[kNonAlarmRes] = 3;
    img[kNonAlarmFps] = 15;
    img[kNonAlarmMode] = 1;
    img[kAlarmDispMode] = 1;
    img[kNotifyFreeze] = 0;
    // Four 48-byte normal profiles, each made of three 16-channel rows: values 0-5, rates 5-30,
    // and 0 or 1.
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t ch = 0; ch < 16; ++ch) {
            img[kNormalProfile + 48 * p + ch] = static_cast<uint8_t>((ch + p + 1) % 6);
            img[kNormalProfile + 48 * p + 16 + ch] = static_cast<uint8_t>(5 + (2 * ch + 5 * p) % 26);
            img[kNormalProfile + 48 * p + 32 + ch] = static_cast<uint8_t>((ch + p + 1) % 2);
        }
    // Schedule profiles 1-8: slot types mixed over 0, 1, 2, 4, 5 and 6,
    // levels 0-3; bytes 4 and 10-15 keep the pattern.
    static const uint8_t kTypes[8][4] = {{0, 1, 6, 6}, {1, 0, 2, 6}, {0, 2, 4, 5}, {4, 5, 0, 1},
                                         {2, 0, 0, 6}, {5, 4, 6, 6}, {0, 0, 1, 2}, {6, 6, 6, 6}};
    for (uint32_t p = 0; p < 8; ++p) {
        const uint32_t at = kSchedProfile + 16 * p;
        for (uint32_t s = 0; s < 4; ++s) {
            img[at + s] = kTypes[p][s];
            img[at + 6 + s] = static_cast<uint8_t>((p + s) % 4);
        }
        // Byte 5 copies the level of the first slot whose type is 0. Profile index 3, with types
        // {4,5,0,1}, takes slot 2's level (3+2) mod 4 = 1; profile index 7 has no type 0 and keeps
        // 0.
        uint8_t first = 0;
        for (uint32_t s = 0; s < 4; ++s)
            if (kTypes[p][s] == 0) {
                first = img[at + 6 + s];
                break;
            }
        img[at + 5] = first;
    }
    // Channel 2 is disabled, and a disabled channel records nothing.
    const uint32_t off = kSimDisabledChannel;
    // These writes come after the per-channel loops, so they replace what the loops put there for
    // the disabled channel.
    img[kCamEnable + off] = 0;
    for (int kind = 0; kind < 6; ++kind) {
        // When stale, the disabled channel keeps rate 12 and sound in every kind but 3, which
        // stays 0.
        img[kRate[kind] + off] = stale && kind != 3 ? 12 : 0;
        img[kAudio[kind] + off] = stale && kind != 3 ? 1 : 0;
    }
    for (uint32_t p = 0; p < 4; ++p) {
        img[kNormalProfile + 48 * p + 16 + off] = stale ? 9 : 0;
        img[kNormalProfile + 48 * p + 32 + off] = stale ? 1 : 0;
    }
    if (stale) {
        // Kind 5 holds only On/Off, so the stale 12 written above becomes 1 here.
        img[kRate[5] + off] = 1;
        img[kMotion + 99 * 0 + 12] = 2;          // camera 1, row 1, column 1
        img[kSchedule + 24 * 3 + 13] = 9;        // day 3, hour 13
        // Profile index 2, with types {0,2,4,5}, has first level (2+0) mod 4 = 2; XOR 3 makes it
        // 1, which no longer matches slot 0's level.
        img[kSchedProfile + 16 * 2 + 5] ^= 0x03; // profile 3's first level
        img[kRate[2] + 6] = 0;                   // a silent row that still has sound
        img[kAudio[2] + 6] = 1;
    }
}

} // namespace

bool ParseImageKind(std::string_view text, SimImageOptions& out)
{
    if (text == "plain")
        out.kind = SimImageKind::Plain;
    else if (text == "realistic")
        out.kind = SimImageKind::Realistic;
    else if (text == "stale")
        out.kind = SimImageKind::Stale;
    else if (text.substr(0, 7) == "random:") {
        const std::string_view n = text.substr(7);
        uint32_t seed = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), seed);
        // The digits must run to the end of the text. "random:" and "random:7x" both fail, and any
        // value above 4294967295 fails as out of range.
        if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size())
            return false;
        out.kind = SimImageKind::Random;
        out.seed = seed;
    } else {
        return false;
    }
    return true;
}

bool ParseDbVersion(std::string_view text, SimImageOptions& out)
{
    // Splits at the first dot. "3.12" gives 3 and 12; "3.1.2" fails because "1.2" does not parse
    // to its end; "256.0" fails the range check.
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    unsigned major = 0, minor = 0;
    const std::string_view a = text.substr(0, dot), b = text.substr(dot + 1);
    const auto ra = std::from_chars(a.data(), a.data() + a.size(), major);
    const auto rb = std::from_chars(b.data(), b.data() + b.size(), minor);
    if (a.empty() || b.empty() || ra.ec != std::errc() || rb.ec != std::errc() || ra.ptr != a.data() + a.size() ||
        rb.ptr != b.data() + b.size() || major > 255 || minor > 255)
        return false;
    out.major = static_cast<uint8_t>(major);
    out.minor = static_cast<uint8_t>(minor);
    return true;
}

std::vector<uint8_t> BuildSetupImage(const SimImageOptions& o)
{
    // Plain keeps these zeros and gets only the version bytes.
    std::vector<uint8_t> img(kSetupImageEditable, 0);
    switch (o.kind) {
    case SimImageKind::Plain: break;
    case SimImageKind::Realistic:
    case SimImageKind::Stale:
        Pattern(img, o.seed);
        Realistic(img, o.kind == SimImageKind::Stale);
        // Runs after the realistic values, so whatever it writes replaces them.
        ApplyTimeFields(img);
        break;
    case SimImageKind::Random: {
        std::mt19937 rng(o.seed);
        for (uint8_t& b : img)
            b = static_cast<uint8_t>(rng());
        break;
    }
    }
    // Written last, so no kind's fill can overwrite the version.
    img[0] = o.major;
    img[1] = o.minor;
    return img;
}

std::vector<std::pair<uint32_t, uint8_t>> ChangedBytes(const std::vector<uint8_t>& served,
                                                       const std::vector<uint8_t>& received)
{
    std::vector<std::pair<uint32_t, uint8_t>> out;
    const size_t n = std::max(served.size(), received.size());
    for (size_t i = 0; i < n; ++i) {
        // Past served's end the byte reads as -1, so every received byte there is reported. Past
        // received's end it reads as 0, so only non-zero served bytes are reported, each with
        // value 0.
        const int a = i < served.size() ? served[i] : -1;
        const uint8_t b = i < received.size() ? received[i] : 0;
        if (a != b)
            out.emplace_back(static_cast<uint32_t>(i), b);
    }
    return out;
}

}  // namespace rzsim
