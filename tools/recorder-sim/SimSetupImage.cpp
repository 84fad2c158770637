// The setup database the test recorder serves: a realistic image for 16
// cameras, written here with offsets of the recorder's own, so that a
// mistake in the client's field table cannot hide in the recorder's.
// Multi-byte numbers are big-endian and chosen not to read the same in the
// other order; bytes no setting covers hold a pattern, so a stray write or a
// missing byte swap shows.
#include <cstring>
#include <string>

#include "tools/recorder-sim/RecorderSim.h"

namespace rzsim {

namespace {

constexpr size_t kImage = 64872;

struct Image {
    std::vector<uint8_t> b;
    void U8(size_t at, uint8_t v) { b.at(at) = v; }
    void Be16(size_t at, uint16_t v)
    {
        b.at(at) = static_cast<uint8_t>(v >> 8);
        b.at(at + 1) = static_cast<uint8_t>(v);
    }
    void Be32(size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b.at(at + k) = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
    // A text and its zero; the rest of the field keeps what it held.
    void Text(size_t at, size_t field, const std::string& s)
    {
        const size_t n = std::min(s.size(), field - 1);
        std::memcpy(&b.at(at), s.data(), n);
        b.at(at + n) = 0;
    }
    void Fill(size_t at, size_t n, uint8_t v) { std::memset(&b.at(at), v, n); }
};

} // namespace

std::vector<uint8_t> DefaultSetupImage(uint8_t major, uint8_t minor)
{
    Image m;
    m.b.resize(kImage);
    for (size_t i = 0; i < kImage; ++i)
        m.b[i] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 8));
    m.U8(0, major);
    m.U8(1, minor);
    m.U8(2, 0);  // NTSC
    m.U8(3, 1);  // recorder id
    m.Be32(4, 0x5F5E1234);
    for (int c = 0; c < 16; ++c) {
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
        for (int cell = 0; cell < 99; ++cell)
            m.U8(768 + 99 * c + cell, static_cast<uint8_t>((cell + c) % 3 == 0));
        m.U8(3088 + c, 1);
        m.U8(3108 + c, static_cast<uint8_t>(c + 1)), m.U8(3124 + c, 1), m.U8(3140 + c, 2);
        for (int kind = 0; kind < 6; ++kind)
            m.U8(4044 + 16 * kind + c, 2);
        m.Be16(4320 + 2 * c, 1), m.Be16(4352 + 2 * c, 8), m.Be16(4384 + 2 * c, 2), m.Be16(4416 + 2 * c, 7);
        m.U8(10172 + c, 1);
        m.U8(10208 + c, c == 15 ? 1 : 0);
        m.U8(10268 + c, 1);
        for (int t = 0; t < 4; ++t)  // outputs in bits 0-3; bits 4-7 the recorder's own
            m.U8(10612 + 16 * t + c, static_cast<uint8_t>(0xA0 | ((t + c) & 0x0F)));
        for (int p = 0; p < 4; ++p) {
            m.U8(10288 + 48 * p + c, 2);
            m.U8(10288 + 48 * p + 16 + c, static_cast<uint8_t>(5 + p));
            m.U8(10288 + 48 * p + 32 + c, 1);
        }
        // UTF-16BE titles, a few characters beyond Latin-1.
        std::u16string w = u"Kamera " + std::u16string(1, char16_t(u'0' + (c + 1) / 10)) +
                           std::u16string(1, char16_t(u'0' + (c + 1) % 10)) + u" \u2013 Hof \u00e4";
        for (size_t u = 0; u < 64; ++u)
            m.Be16(11372 + 128 * c + 2 * u, u < w.size() ? static_cast<uint16_t>(w[u]) : 0);
    }
    m.U8(600, 2);
    m.U8(636, 1), m.U8(637, 1), m.U8(638, 0), m.U8(639, 2);
    m.U8(644, 1), m.U8(645, 0), m.U8(646, 1), m.U8(647, 6);
    m.Be16(648, 1), m.Be16(650, 10);
    m.U8(652, 1), m.U8(653, 0);
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            m.U8(2384 + 24 * d + h, static_cast<uint8_t>((d + h) % 9));
    m.U8(2648, 30);
    for (int k = 0; k < 5; ++k)
        m.U8(2652 + k, static_cast<uint8_t>(k));
    m.U8(2660, 0), m.U8(2661, 1), m.U8(2668, 2);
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
    for (int u = 0; u < 6; ++u) {
        for (int k = 0; k < 8; ++k)
            m.U8(4524 + 8 * k + u, static_cast<uint8_t>(u == 0 || k % 2 == 0));
        m.U8(4588 + u, u == 0 ? 0 : 1);
        m.Text(4596 + 32 * u, 32, u == 0 ? "ADMIN" : "USER" + std::to_string(u));
        m.Text(4852 + 32 * u, 32, "PASS" + std::to_string(u) + "X");
        m.U8(5108 + u, 1), m.U8(5116 + u, 2);
    }
    m.U8(5124, 1), m.U8(5125, 0), m.U8(5126, 1), m.U8(5128, 2), m.U8(5129, 15);
    for (int i = 0; i < 64; ++i) {
        m.U8(5132 + i, static_cast<uint8_t>(i % 4 + 1));
        m.U8(5196 + i, static_cast<uint8_t>(i % 3));
        m.Be16(5260 + 2 * i, static_cast<uint16_t>(100 + i));
    }
    m.Text(5388, 32, "ARCHIVEPW");
    m.U8(5420, 2), m.U8(5421, 1), m.U8(5422, 3);
    for (int u = 6; u < 27; ++u) {
        for (int k = 0; k < 8; ++k)
            m.U8(5418 + 50 * k + u, static_cast<uint8_t>(k % 2));
        m.Text(5682 + 32 * u, 32, "XUSER" + std::to_string(u));
        m.U8(5818 + u, 1);
        m.Text(7282 + 32 * u, 32, "XPASS" + std::to_string(u));
        m.U8(9068 + u, 1), m.U8(9118 + u, 0);
    }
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
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 10; ++k)
            if (k != 4)
                m.U8(10480 + 16 * p + k, static_cast<uint8_t>(k < 4 ? (p + k) % 3 : 1));
    m.U8(10609, 0), m.U8(10610, 1);
    m.U8(10676, 0x53), m.U8(10677, 0x35);
    const uint8_t durations[4] = {5, 10, 30, 60}, modes[4] = {0, 1, 2, 0};
    for (int r = 0; r < 4; ++r)
        m.U8(10679 + r, durations[r]), m.U8(10683 + r, modes[r]);
    return m.b;
}

std::vector<uint8_t> OddSetupImage(uint8_t major, uint8_t minor)
{
    Image m;
    m.b = DefaultSetupImage(major, minor);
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
    m.U8(5421, 5), m.U8(5422, 4);
    m.U8(4024, 7);
    m.U8(10201, 9);
    m.U8(5420, 9);
    m.U8(10683, 5);
    m.U8(72, 2);
    return m.b;
}

} // namespace rzsim
