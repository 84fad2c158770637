/*
 * Writes the basic-page fields and two layouts of the account table into a setup image at the
 * recorder's offsets, and builds the matching account list and two SYS_ETC_INFO buffers. NameOf,
 * PasswordOf and RightOf derive every value from the account index alone. That lets
 * SimSystemAccounts and ApplySystemImage agree without sharing state. Every image write goes
 * through Put, which drops bytes past the image's end.
 */
#include "tools/recorder-sim/SimSystemImage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace rzsim {

namespace {

void Put(std::vector<uint8_t>& image, size_t at, uint8_t v)
{
    if (at < image.size())
        image[at] = v;
}

void PutBe32At(std::vector<uint8_t>& image, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        Put(image, at + static_cast<size_t>(i), static_cast<uint8_t>(v >> (24 - 8 * i)));
}

// A text and zeros to the end of its 32-byte slot.
void PutSlot(std::vector<uint8_t>& image, size_t at, const std::string& text)
{
    // A text longer than 32 bytes is cut off with no terminator; a shorter one is padded with
    // zeros.
    for (size_t i = 0; i < 32; ++i)
        Put(image, at + i, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Index 2 gives USER1 and index 26 gives USER25.
std::string NameOf(int u) { return u == 0 ? "ADMIN" : u == 1 ? "MANAGER" : "USER" + std::to_string(u - 1); }

std::string PasswordOf(int u)
{
    char t[16];
    // Formats 1234 + 111·u as four digits: account 0 gives 1234, account 1 gives 1345, account 26
    // gives 4120.
    std::snprintf(t, sizeof t, "%04d", 1234 + 111 * u);
    return t;
}

uint8_t RightOf(int u, int row)
{
    // Enabled and the second login condition always; the rest alternate.
    if (row == 0 || row == 6 || row == 8)
        return 1;
    // Row 1, for example, is 1 for ADMIN (0 + 1 is odd) and 0 for MANAGER.
    return static_cast<uint8_t>((u + row) % 2);
}

}  // namespace

std::vector<SimAccount> SimSystemAccounts()
{
    std::vector<SimAccount> accounts;
    for (int u = 0; u < kSimSystemAccounts; ++u) {
        SimAccount a{NameOf(u), PasswordOf(u), {}};
        // The list holds nine rights rows, while the image's rights table below receives rows 0-7.
        for (int row = 0; row < 9; ++row)
            a.rights[static_cast<size_t>(row)] = RightOf(u, row);
        accounts.push_back(a);
    }
    return accounts;
}

void ApplySystemImage(std::vector<uint8_t>& image)
{
    // Basic page.
    Put(image, 2, 1);       // video standard: PAL
    Put(image, 3, 5);       // recorder ID 05
    Put(image, 2660, 0);    // language: the recorder's first
    Put(image, 2661, 1);    // month-day-year
    Put(image, 2668, 2);    // 2CIF
    PutBe32At(image, 4452, 1);
    PutBe32At(image, 10168, kSimBasicSizeK);
    // The old layouts' five slots.
    for (int s = 0; s < 5; ++s) {
        // Only the first three accounts get names and passwords in the old slots; slots 3 and 4
        // are zeroed.
        PutSlot(image, 2768 + 32 * static_cast<size_t>(s), s < 3 ? NameOf(s) : std::string());
        PutSlot(image, 2928 + 32 * static_cast<size_t>(s), s < 3 ? PasswordOf(s) : std::string());
    }
    // The account table: users 0-5 in the first block, 6-26 in the second.
    for (int u = 0; u < kSimSystemAccounts; ++u) {
        const size_t su = static_cast<size_t>(u);
        const bool first = u < 6;
        for (int k = 0; k < 8; ++k)
            Put(image, first ? 4524 + 8 * static_cast<size_t>(k) + su : 5418 + 50 * static_cast<size_t>(k) + su,
                RightOf(u, k));
        Put(image, first ? 4588 + su : 5818 + su, static_cast<uint8_t>(u % 2));
        PutSlot(image, first ? 4596 + 32 * su : 5682 + 32 * su, NameOf(u));
        PutSlot(image, first ? 4852 + 32 * su : 7282 + 32 * su, PasswordOf(u));
        Put(image, first ? 5108 + su : 9068 + su, static_cast<uint8_t>(u % 4));
        Put(image, first ? 5116 + su : 9118 + su, static_cast<uint8_t>((u + 1) % 4));
        // This flag and the 16 live-channel bytes per user each sit in a single table covering all
        // 27 users.
        Put(image, 10108 + su, static_cast<uint8_t>(u % 2));
        for (size_t ch = 0; ch < 16; ++ch)
            Put(image, 9176 + 16 * su + ch, static_cast<uint8_t>((su + ch) % 2));
    }
    PutSlot(image, 5388, kSimArchivePassword);
}

std::vector<uint8_t> BuildGappedSysEtcInfo()
{
    std::vector<uint8_t> r(kSysEtcInfoSize, 0);
    r[0] = 1;   // English
    r[1] = 0;   // a gap
    r[2] = 3;   // French
    r[3] = 200; // a number the client has no name for
    for (int p = 0; p < 2; ++p) {
        r[64 + 2 * p] = static_cast<uint8_t>(p);
        r[65 + 2 * p] = 4;
        r[192 + 2 * p] = static_cast<uint8_t>(p);
        r[193 + 2 * p] = 4;
    }
    return r;
}

std::vector<uint8_t> BuildNamedSysEtcInfoEx()
{
    std::vector<uint8_t> r(kSysEtcInfoExSize, 0);
    const auto put = [&](size_t at, const char* text, size_t n) { std::memcpy(r.data() + at, text, n); };
    put(0, "ENGLISH", 7);
    // slot 1 left empty
    put(32, "Klingonese", 10);
    put(48, "ABCDEFGHIJKLMNOP", 16); // fills its slot, no terminator
    put(1024, "NONE", 4);
    put(1040, "PELCO-D", 7);
    r[2048] = 4;
    r[2049] = 4;
    put(2112, "NONE", 4);
    put(2128, "KBD-1", 5);
    r[3136] = 4;
    r[3137] = 4;
    return r;
}

}  // namespace rzsim
