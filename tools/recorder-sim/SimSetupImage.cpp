// The setup images the test recorder serves, every kind from one builder,
// written with offsets of the recorder's own so that a mistake in the
// client's field table cannot hide in the recorder's. Multi-byte numbers are
// big-endian and chosen not to read the same in the other order; bytes no
// setting covers hold a pattern, so a stray write or a missing byte swap
// shows.
#include "tools/recorder-sim/SimSetupImage.h"

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"
#include "tools/recorder-sim/SimDst.h"

namespace rzsim {

namespace {

// The recorder's offsets of the record settings.
constexpr uint32_t kVideoFormat = 2;
// Single bytes, except kPreEventTime and kPostEventTime, which are 16-bit big-endian values.
constexpr uint32_t kPreEventRes = 644, kWatermark = 645, kOverwrite = 646, kPreEventFps = 647;
constexpr uint32_t kPreEventTime = 648, kPostEventTime = 650, kVideoQuality = 652, kCodecMode = 653;
// Each entry starts a 16-byte array with one byte per camera, one array per record kind: kind k,
// camera ch sits at kRate[k] + ch.
constexpr uint32_t kRate[6] = {656, 688, 720, 2352, 2552, 2616}; // kind 5: On/Off
// Sound flags, laid out like kRate.
constexpr uint32_t kAudio[6] = {672, 704, 736, 2368, 2568, 2632};
constexpr uint32_t kSens2 = 752, kSens4 = 2584, kDays5 = 2648;
// kMotion holds 99 cells per camera, kSchedule 7 days of 24 hours, and kPriority 5 bytes.
constexpr uint32_t kMotion = 768, kSchedule = 2384, kPriority = 2652;
// kRecRes starts six 16-byte arrays, one per kind; kAlarmMode is written as a 32-bit value.
constexpr uint32_t kSensorType = 3088, kAutoDelete = 3104, kRecRes = 4044, kAlarmMode = 4456;
constexpr uint32_t kNonAlarmRes = 5128, kNonAlarmFps = 5129;
// kPresetNo and kPresetMode hold four bytes per camera; kPresetValue holds four 16-bit values,
// eight bytes, per camera.
constexpr uint32_t kPresetNo = 5132, kPresetMode = 5196, kPresetValue = 5260;
constexpr uint32_t kCamEnable = 10172, kSensorMode2 = 10268;
constexpr uint32_t kNonAlarmMode = 10284, kAlarmDispMode = 10285, kNotifyFreeze = 10286;
// kNormalProfile holds four 48-byte profiles of three 16-camera rows; kSchedProfile holds eight
// 16-byte profiles.
constexpr uint32_t kNormalProfile = 10288, kSchedProfile = 10480;

// Both writers go through at(), so an offset past the image's end throws std::out_of_range instead
// of writing beyond it.
void Be16(std::vector<uint8_t>& img, size_t at, uint16_t v)
{
    img.at(at) = static_cast<uint8_t>(v >> 8);
    img.at(at + 1) = static_cast<uint8_t>(v);
}

void Be32(std::vector<uint8_t>& img, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        img.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Short checked writers over one byte vector b, used by the display builders.
struct Image {
    std::vector<uint8_t> b;
    void U8(size_t at, uint8_t v) { b.at(at) = v; }
    void Be16(size_t at, uint16_t v) { rzsim::Be16(b, at, v); }
    void Be32(size_t at, uint32_t v) { rzsim::Be32(b, at, v); }
    // A text and its zero; the rest of the field keeps what it held.
    void Text(size_t at, size_t field, const std::string& s)
    {
        // At most field - 1 characters are kept, so the zero always lands inside the field. A
        // 6-byte title in a 32-byte field fills bytes 0-5 and puts the zero at 6; a 40-byte text
        // keeps 31 bytes.
        const size_t n = std::min(s.size(), field - 1);
        std::memcpy(&b.at(at), s.data(), n);
        b.at(at + n) = 0;
    }
    // at() checks only the first byte; memset then writes n bytes from there.
    void Fill(size_t at, size_t n, uint8_t v) { std::memset(&b.at(at), v, n); }
};

// The display and event settings of 16 cameras.
std::vector<uint8_t> DisplayImage(uint8_t major, uint8_t minor)
{
    Image m;
    // The last per-camera write ends at byte 13420, so kSetupImageEditable must reach that or at()
    // throws.
    m.b.resize(kSetupImageEditable);
    for (size_t i = 0; i < kSetupImageEditable; ++i)
        m.b[i] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 8));
    m.U8(0, major);
    m.U8(1, minor);
    m.U8(2, 0);  // NTSC
    m.U8(3, 1);  // recorder id
    m.Be32(4, 0x5F5E1234);
    for (int c = 0; c < 16; ++c) {
        // Four per-camera arrays at 8, 24, 40 and 56 each get 40 + c: camera 1 reads 40 and camera
        // 16 reads 55.
        for (size_t base : {8u, 24u, 40u, 56u})
            m.U8(base + c, static_cast<uint8_t>(40 + c));
        m.U8(72 + c, c == 2 ? 1 : 0);  // channel 3 covert
        std::string title = "CAMERA " + std::to_string(c + 1);
        if (c == 0)
            title = "ENTR\xC9" "E";  // Latin-1
        m.Text(88 + 32 * c, 32, title);
        m.U8(604 + c, 10);
        m.U8(620 + c, 1);
        m.U8(656 + c, 15), m.U8(672 + c, 1);
        m.U8(688 + c, 10), m.U8(704 + c, 1);
        m.U8(720 + c, 12), m.U8(736 + c, 1), m.U8(752 + c, 1);
        m.U8(2352 + c, 5), m.U8(2368 + c, 1);
        m.U8(2552 + c, 7), m.U8(2568 + c, 1), m.U8(2584 + c, 2);
        m.U8(2616 + c, 1), m.U8(2632 + c, 1);
        // Cells are set where cell + c is a multiple of 3, so each camera's grid is shifted one
        // cell from the previous camera's.
        for (int cell = 0; cell < 99; ++cell)
            m.U8(768 + 99 * c + cell, static_cast<uint8_t>((cell + c) % 3 == 0));
        m.U8(3088 + c, 1);
        m.U8(3108 + c, static_cast<uint8_t>(c + 1)), m.U8(3124 + c, 1), m.U8(3140 + c, 2);
        // All six record kinds, 16 bytes apart, get 2 for every camera.
        for (int kind = 0; kind < 6; ++kind)
            m.U8(4044 + 16 * kind + c, 2);
        // Four arrays of 16-bit values, 32 bytes apart, with two bytes per camera.
        m.Be16(4320 + 2 * c, 1), m.Be16(4352 + 2 * c, 8), m.Be16(4384 + 2 * c, 2), m.Be16(4416 + 2 * c, 7);
        m.U8(10172 + c, 1);
        m.U8(10208 + c, c == 15 ? 1 : 0);
        m.U8(10268 + c, 1);
        for (int t = 0; t < 4; ++t)  // outputs in bits 0-3; bits 4-7 the recorder's own
            m.U8(10612 + 16 * t + c, static_cast<uint8_t>(0xA0 | ((t + c) & 0x0F)));
        // Four 48-byte profiles: the row at +0 gets 2, the row at +16 gets 5 + p, and the row at
        // +32 gets 1.
        for (int p = 0; p < 4; ++p) {
            m.U8(10288 + 48 * p + c, 2);
            m.U8(10288 + 48 * p + 16 + c, static_cast<uint8_t>(5 + p));
            m.U8(10288 + 48 * p + 32 + c, 1);
        }
        // UTF-16BE titles, a few characters beyond Latin-1.
        std::u16string w = u"Kamera " + std::u16string(1, char16_t(u'0' + (c + 1) / 10)) +
                           std::u16string(1, char16_t(u'0' + (c + 1) % 10)) + u" \u2013 Hof \u00e4";
        // Each title takes 64 units (128 bytes), zero after the text. Camera 1 gets "Kamera 01 –
        // Hof ä": 17 units, then 47 zeros.
        for (size_t u = 0; u < 64; ++u)
            m.Be16(11372 + 128 * c + 2 * u, u < w.size() ? static_cast<uint16_t>(w[u]) : 0);
    }
    m.U8(600, 2);
    m.U8(636, 1), m.U8(637, 1), m.U8(638, 0), m.U8(639, 2);
    m.U8(644, 1), m.U8(645, 0), m.U8(646, 1), m.U8(647, 6);
    m.Be16(648, 1), m.Be16(650, 10);
    m.U8(652, 1), m.U8(653, 0);
    // Seven days of 24 hourly bytes, cycling through 0-8.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            m.U8(2384 + 24 * d + h, static_cast<uint8_t>((d + h) % 9));
    m.U8(2648, 30);
    for (int k = 0; k < 5; ++k)
        m.U8(2652 + k, static_cast<uint8_t>(k));
    m.U8(2660, 0), m.U8(2661, 1), m.U8(2668, 2);
    // Five users, with names at 2768 and passwords at 2928, 32 bytes each.
    for (int u = 0; u < 5; ++u) {
        m.Text(2768 + 32 * u, 32, u == 0 ? "ADMIN" : "OLDUSER" + std::to_string(u));
        m.Text(2928 + 32 * u, 32, "OLDPASS" + std::to_string(u));
    }
    m.U8(3104, 30);
    m.U8(3156, 1), m.U8(3172, 1), m.U8(3188, 2);
    m.U8(3204, 1), m.U8(3205, 0);
    const uint8_t start[6] = {2, 1, 0, 0, 2, 0}, end[6] = {9, 4, 0, 0, 3, 0};
    for (int k = 0; k < 6; ++k)
        m.U8(3206 + k, start[k]), m.U8(3212 + k, end[k]);
    m.U8(3218, 1), m.U8(3219, 0), m.U8(3220, 0);
    m.Be32(3504, 0x11223344), m.Be32(3508, 0x55667788);
    m.Text(3512, 128, "SMTP.EXAMPLE.NET");
    m.Text(3640, 128, "ALARM@EXAMPLE.NET");
    m.Text(3768, 128, "OPS@EXAMPLE.NET");
    m.Text(3896, 128, "MAILPASS-7");
    m.U8(4024, 1);
    m.U8(4028, 1), m.U8(4029, 0), m.U8(4030, 1), m.U8(4031, 0);
    m.U8(4032, 1), m.U8(4033, 1), m.U8(4034, 0), m.U8(4035, 0);
    m.U8(4040, 3), m.U8(4140, 5), m.U8(4141, 1), m.U8(4144, 0);
    m.Text(4148, 32, "pool.ntp.example");
    m.U8(4180, 192), m.U8(4181, 168), m.U8(4182, 1), m.U8(4183, 10);
    m.Text(4184, 32, "time.example.net");
    m.Be16(4216, 0x1234), m.Be16(4218, 0x5678);
    m.Be32(4448, 0xA1B2C3D4), m.Be32(4452, 2), m.Be32(4456, 1), m.Be32(4460, 30), m.Be32(4464, 0x0BADF00D);
    m.U8(4516, 1), m.U8(4517, 50), m.U8(4518, 0), m.U8(4519, 0), m.U8(4520, 1);
    // Six users, eight rows of eight bytes, one flag per user: user 0 gets all eight rows, the
    // others only the even rows.
    for (int u = 0; u < 6; ++u) {
        for (int k = 0; k < 8; ++k)
            m.U8(4524 + 8 * k + u, static_cast<uint8_t>(u == 0 || k % 2 == 0));
        m.U8(4588 + u, u == 0 ? 0 : 1);
        m.Text(4596 + 32 * u, 32, u == 0 ? "ADMIN" : "USER" + std::to_string(u));
        m.Text(4852 + 32 * u, 32, "PASS" + std::to_string(u) + "X");
        m.U8(5108 + u, 1), m.U8(5116 + u, 2);
    }
    m.U8(5124, 1), m.U8(5125, 0), m.U8(5126, 1), m.U8(5128, 2), m.U8(5129, 15);
    // 64 preset entries: numbers cycle 1-4, modes 0-2, and 16-bit values run 100-163.
    for (int i = 0; i < 64; ++i) {
        m.U8(5132 + i, static_cast<uint8_t>(i % 4 + 1));
        m.U8(5196 + i, static_cast<uint8_t>(i % 3));
        m.Be16(5260 + 2 * i, static_cast<uint16_t>(100 + i));
    }
    m.Text(5388, 32, "ARCHIVEPW");
    m.U8(5420, 2), m.U8(5421, 1), m.U8(5422, 3);
    // Users 6 to 26 get flags in 50-byte-stride tables, 32-byte names and passwords, and two more
    // flag bytes each.
    for (int u = 6; u < 27; ++u) {
        for (int k = 0; k < 8; ++k)
            m.U8(5418 + 50 * k + u, static_cast<uint8_t>(k % 2));
        m.Text(5682 + 32 * u, 32, "XUSER" + std::to_string(u));
        m.U8(5818 + u, 1);
        m.Text(7282 + 32 * u, 32, "XPASS" + std::to_string(u));
        m.U8(9068 + u, 1), m.U8(9118 + u, 0);
    }
    // Every one of the 27 users gets 1 for all 16 cameras.
    for (int u = 0; u < 27; ++u)
        for (int c = 0; c < 16; ++c)
            m.U8(9176 + 16 * u + c, 1);
    m.U8(10104, 1), m.U8(10105, 0);
    for (int u = 0; u < 27; ++u)
        m.U8(10108 + u, 0);
    m.Be32(10168, 1000), m.Be32(10188, 30);
    const uint8_t schedule[13] = {8, 0, 0, 20, 0, 0, 9, 30, 0, 1, 18, 15, 0};
    for (int k = 0; k < 13; ++k)
        m.U8(10192 + k, schedule[k]);
    m.U8(10224, 1), m.U8(10228, 2), m.U8(10229, 1), m.U8(10230, 0), m.U8(10232, 1), m.U8(10233, 2);
    m.U8(10236, 1), m.Be32(10240, 120), m.U8(10248, 1), m.U8(10249, 2);
    m.U8(10284, 0), m.U8(10285, 1), m.U8(10286, 0), m.U8(10287, 1);
    // Eight 16-byte schedule profiles: bytes 0-3 get (p + k) % 3 and bytes 5-9 get 1; byte 4 and
    // bytes 10-15 keep the pattern.
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 10; ++k)
            if (k != 4)
                m.U8(10480 + 16 * p + k, static_cast<uint8_t>(k < 4 ? (p + k) % 3 : 1));
    m.U8(10609, 0), m.U8(10610, 1);
    m.U8(10676, 0x53), m.U8(10677, 0x35);
    const uint8_t durations[4] = {5, 10, 30, 60}, modes[4] = {0, 1, 2, 0};
    // Durations at 10679-10682, modes at 10683-10686.
    for (int r = 0; r < 4; ++r)
        m.U8(10679 + r, durations[r]), m.U8(10683 + r, modes[r]);
    return m.b;
}

// The display image with values a careless reader trips on.
std::vector<uint8_t> OddDisplayImage(uint8_t major, uint8_t minor)
{
    Image m;
    // Starts from the normal display image with its version bytes, so only the bytes below differ.
    m.b = DisplayImage(major, minor);
    for (int c = 0; c < 16; ++c)
        m.Fill(88 + 32 * c, 32, static_cast<uint8_t>('A' + c));  // no terminator
    for (int i = 0; i < 4; ++i)
        m.Fill(3512 + 128 * i, 128, static_cast<uint8_t>('M' + i));
    // A UTF-16 title holding a lone high surrogate.
    m.Be16(11372 + 128, 0xD800);
    m.Be16(11372 + 130, u'A');
    // Stored choices outside their lists.
    for (size_t at : {636u, 10228u, 10610u, 5124u, 5125u, 5126u, 639u, 10224u})
        m.U8(at, 9);
    // 5421 and 5422 also leave their lists, as do 4024, schedule byte 10201 (index 9 of the
    // 13-byte table, 1 in the display image), 5420 and the first mode at 10683.
    m.U8(5421, 5), m.U8(5422, 4);
    m.U8(4024, 7);
    m.U8(10201, 9);
    m.U8(5420, 9);
    m.U8(10683, 5);
    // Camera 1's covert flag becomes 2, where DisplayImage writes only 0 or 1.
    m.U8(72, 2);
    return m.b;
}

void Pattern(std::vector<uint8_t>& img, uint32_t seed)
{
    // The multiply wraps modulo 2^32; seed 0 seeds the engine with 17.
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
            // Rates for kinds 0-4 run 5-30, since (ch * 3 + kind * 7) % 26 is 0-25. Kind 5 is
            // On/Off instead: 1 unless ch + 1 is a multiple of 3, so cameras 3, 6, 9, 12 and 15
            // are off, and their sound is forced to 0.
            uint8_t rate = static_cast<uint8_t>(5 + (ch * 3 + kind * 7) % 26);
            if (kind == 5)
                rate = (ch + 1) % 3 != 0 ? 1 : 0;
            img[kRate[kind] + ch] = rate;
            // Sound only where something is recorded.
            img[kAudio[kind] + ch] = kind == 5 && rate != 1 ? 0 : static_cast<uint8_t>((ch + kind) % 2);
            // Recording resolution cycles 0-5 over kind and camera.
            img[kRecRes + 16 * kind + ch] = static_cast<uint8_t>((ch + kind) % 6);
        }
    for (uint32_t ch = 0; ch < 16; ++ch) {
        img[kSens2 + ch] = static_cast<uint8_t>(ch % 3);
        img[kSens4 + ch] = static_cast<uint8_t>((ch + 1) % 3);
        img[kSensorType + ch] = static_cast<uint8_t>(ch % 3);
        img[kSensorMode2 + ch] = static_cast<uint8_t>((ch + 2) % 3);
        img[kCamEnable + ch] = 1;
        for (uint32_t s = 0; s < 4; ++s) {
            img[kPresetNo + 4 * ch + s] = static_cast<uint8_t>((ch + 3 * s) % 16 + 1); // four apart: unique
            img[kPresetMode + 4 * ch + s] = static_cast<uint8_t>((ch + s) % 3);
            // 300 + 4 * ch + s gives every preset slot its own value, from 300 to 363.
            Be16(img, kPresetValue + 8 * ch + 2 * s, static_cast<uint16_t>(300 + 4 * ch + s));
        }
        for (uint32_t cell = 0; cell < 99; ++cell) // a diagonal band per camera
            img[kMotion + 99 * ch + cell] = (cell / 11 + cell % 11 + ch) % 3 == 0 ? 1 : 0;
    }
    img[kDays5] = 30;
    for (uint32_t k = 0; k < 5; ++k)
        img[kPriority + k] = static_cast<uint8_t>(k);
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
        // Byte 5 copies the level (bytes 6-9) of the first slot whose type is 0, or 0 if none has
        // type 0. Profile 4's types {4, 5, 0, 1} make slot 2 the first, with level (3 + 2) % 4 =
        // 1; profile 6 has no 0 and gets 0.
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
    img[kCamEnable + off] = 0;
    for (int kind = 0; kind < 6; ++kind) {
        // Stale leaves rate 12 and sound on the disabled camera for every kind but 3, while the
        // clean image zeros them. Kind 5 is then set to 1 below, because it holds On/Off and not a
        // rate.
        img[kRate[kind] + off] = stale && kind != 3 ? 12 : 0;
        img[kAudio[kind] + off] = stale && kind != 3 ? 1 : 0;
    }
    for (uint32_t p = 0; p < 4; ++p) {
        img[kNormalProfile + 48 * p + 16 + off] = stale ? 9 : 0;
        img[kNormalProfile + 48 * p + 32 + off] = stale ? 1 : 0;
    }
    // Stale adds values the clean image never holds: a motion cell of 2, a schedule hour of 9, a
    // first level that disagrees with its slots, and sound on a silent row.
    if (stale) {
        img[kRate[5] + off] = 1;
        img[kMotion + 99 * 0 + 12] = 2;          // camera 1, row 1, column 1
        img[kSchedule + 24 * 3 + 13] = 9;        // day 3, hour 13
        // Profile 3's types {0, 2, 4, 5} make byte 5 the slot-0 level (2 + 0) % 4 = 2; the XOR
        // turns it into 1.
        img[kSchedProfile + 16 * 2 + 5] ^= 0x03; // profile 3's first level
        img[kRate[2] + 6] = 0;                   // a silent row that still has sound
        img[kAudio[2] + 6] = 1;
    }
}

} // namespace

bool ParseImageKind(std::string_view text, SimImageOptions& out)
{
    // Accepts plain, realistic, stale and random:N; Display and OddDisplay have no text form. out
    // is written only on success, so a failed parse leaves it unchanged.
    if (text == "plain")
        out.kind = SimImageKind::Plain;
    else if (text == "realistic")
        out.kind = SimImageKind::Realistic;
    else if (text == "stale")
        out.kind = SimImageKind::Stale;
    else if (text.substr(0, 7) == "random:") {
        const std::string_view n = text.substr(7);
        uint32_t seed = 0;
        // N must be a whole decimal uint32. random:42 gives seed 42; random:, random:4x, random:-1
        // and random:4294967296 are all rejected.
        const auto r = std::from_chars(n.data(), n.data() + n.size(), seed);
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
    // Splits at the first dot, so 1.2.3 fails: "2.3" does not parse to its end.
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
    // Plain stays all zero apart from the version bytes.
    std::vector<uint8_t> img(kSetupImageEditable, 0);
    switch (o.kind) {
    case SimImageKind::Plain: break;
    // The display kinds write their own version bytes and return early.
    case SimImageKind::Display: return DisplayImage(o.major, o.minor);
    case SimImageKind::OddDisplay: return OddDisplayImage(o.major, o.minor);
    case SimImageKind::Realistic:
    case SimImageKind::Stale:
        // The pattern goes in before Realistic, so every byte Realistic skips is non-zero.
        Pattern(img, o.seed);
        Realistic(img, o.kind == SimImageKind::Stale);
        ApplyTimeFields(img);
        break;
    case SimImageKind::Random: {
        std::mt19937 rng(o.seed);
        // Random fills every byte, zeros included, from the seed as given.
        for (uint8_t& b : img)
            b = static_cast<uint8_t>(rng());
        break;
    }
    }
    // Written last, so the version replaces whatever the pattern or the random fill left in bytes
    // 0 and 1.
    img[0] = o.major;
    img[1] = o.minor;
    return img;
}

std::vector<std::pair<uint32_t, uint8_t>> ChangedBytes(const std::vector<uint8_t>& served,
                                                       const std::vector<uint8_t>& received)
{
    // Lists (offset, received byte) for each offset that differs. Past served's end, a is -1 and
    // matches nothing, so every extra received byte is listed. Past received's end, b reads as 0,
    // so served bytes other than 0 are listed with 0 and served zeros are not.
    std::vector<std::pair<uint32_t, uint8_t>> out;
    const size_t n = std::max(served.size(), received.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = i < served.size() ? served[i] : -1;
        const uint8_t b = i < received.size() ? received[i] : 0;
        if (a != b)
            out.emplace_back(static_cast<uint32_t>(i), b);
    }
    return out;
}

std::vector<uint8_t> DefaultSetupImage(uint8_t major, uint8_t minor)
{
    // Shorthands that build the two display kinds through BuildSetupImage, with the seed left at
    // its default.
    return BuildSetupImage(SimImageOptions{SimImageKind::Display, major, minor});
}

std::vector<uint8_t> OddSetupImage(uint8_t major, uint8_t minor)
{
    return BuildSetupImage(SimImageOptions{SimImageKind::OddDisplay, major, minor});
}

}  // namespace rzsim
