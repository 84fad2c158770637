// Records the test recorder sends: login answer, pushed records, live frames
// and audio blocks, setup database content.
#include "tools/recorder-sim/RecorderSim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <string>

namespace rzsim {

namespace {

// Used by the audio tone generator.
constexpr double kPi = 3.14159265358979323846;

// The fixed records' layouts must add up to their sizes.
static_assert(9 * 8 + 8 * 32 + 8 * 32 == kRightChangeSize);
// RIGHT_CHANGE2: 9 rights rows of 50 accounts, then 50 IDs and 50 passwords of 32 bytes.
static_assert(9 * 50 + 50 * 32 + 50 * 32 == kRightChange2Size);
// DB_CHANGE: a 4-byte word and 16 covert flags (20 bytes), 16 titles of 32 bytes, two 8-byte
// fields, then 48 bytes.
static_assert(20 + 16 * 32 + 8 + 8 + 48 == kDbChangeSize);
// 48 bytes of header, then 20 module names of 32 bytes (from 48) and 20 four-byte versions (from
// 688).
static_assert(48 + 20 * 32 + 20 * 4 == kRecorderInfoSize);
static_assert(58 * 16 == kNetliveSize);
static_assert(4 + 100 * 12 == kDstInfoSize);
static_assert(kLiveVideoDataOffset == 324);

// A text that fills its whole field (no terminator), for the unterminated
// names fault.
std::string FillField(std::string_view s, size_t field)
{
    // Repeats the text until it fills the field exactly; an empty text is replaced by "x". For
    // example, "CAMERA 1" in 32 bytes becomes four copies.
    std::string out;
    const std::string base = s.empty() ? std::string("x") : std::string(s);
    while (out.size() < field)
        out += base;
    out.resize(field);
    return out;
}

// Rights are stored row by row, so row r of account a is at r * rowStride + a, and IDs and
// passwords take 32 bytes each. Accounts the configuration lacks stay all zero, and passwords are
// never forced to fill their field.
std::vector<uint8_t> BuildRights(const SimConfig& c, size_t firstAccount, size_t accounts,
                                 size_t rowStride, size_t idOffset, size_t pwOffset, size_t total,
                                 bool unterminated)
{
    std::vector<uint8_t> r(total, 0);
    std::span<uint8_t> s(r);
    for (size_t a = 0; a < accounts; ++a) {
        const size_t i = firstAccount + a;
        if (i >= c.accounts.size())
            break;
        const SimAccount& acc = c.accounts[i];
        for (size_t row = 0; row < 9; ++row)
            r[row * rowStride + a] = acc.rights[row];
        const std::string id = unterminated ? FillField(acc.userId, 32) : acc.userId;
        PutText(s, idOffset + 32 * a, 32, id);
        PutText(s, pwOffset + 32 * a, 32, acc.password);
    }
    return r;
}

}  // namespace

uint32_t RecorderTimeNow(uint32_t* micros)
{
    const auto now = std::chrono::system_clock::now();
    // Split into whole seconds and the microsecond remainder from one reading of the clock, so
    // both parts agree.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const time_t secs = static_cast<time_t>(us / 1000000);
    struct tm local {};
    localtime_r(&secs, &local);
    if (micros)
        *micros = static_cast<uint32_t>(us % 1000000);
    // The recorder counts local wall-clock seconds as if they were UTC.
    return static_cast<uint32_t>(secs + local.tm_gmtoff);
}

std::vector<uint8_t> BuildRecorderInfo(const SimConfig& c, uint8_t productNumber)
{
    std::vector<uint8_t> r(kRecorderInfoSize, 0);
    std::span<uint8_t> s(r);
    r[0] = 1;  // protocol version 1.0
    r[1] = 0;
    r[2] = productNumber;
    r[3] = c.productMajor;
    r[4] = c.productMinor;
    r[5] = 1;  // front panel version
    // A negative reportedChannels means the real channel count is reported.
    r[6] = static_cast<uint8_t>(c.reportedChannels >= 0 ? c.reportedChannels : c.channels);
    r[7] = c.accountKind;  // account kind (old scheme only; 0: all rights)
    const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};  // locally administered
    std::copy(mac, mac + 6, r.begin() + 8);
    r[16] = c.playChannelSubsets ? 0x08 : 0;  // channel subsets in playback
    if (c.passwordRuleOff)
        r[16] |= 0x40;
    r[17] = static_cast<uint8_t>((c.recType & 3) << 4);
    r[30] = 0x04;  // show the microphone button
    r[30] |= static_cast<uint8_t>((c.all960H ? 0x01 : 0) | (c.mixedChannels ? 0x02 : 0) | (c.hideRecordRow ? 0x08 : 0));
    r[31] = c.unicodeTitles ? 0x20 : 0;
    static const char* const kModules[] = {"BOOT", "KERNEL", "ROOTFS", "APP", "FRONT", "WEB"};
    for (size_t i = 0; i < std::size(kModules); ++i) {
        PutText(s, 48 + 32 * i, 32, kModules[i]);
        // Six of the twenty module slots are filled; the versions are big-endian words from 688.
        PutBe32(s, 688 + 4 * i, 0x50000000);  // an old build time: any test file is newer
    }
    return r;
}

std::vector<uint8_t> BuildRightChange(const SimConfig& c, bool unterminated)
{
    // Eight accounts from the first: 9 rows of 8 rights bytes (72), IDs at 72 and passwords at 328
    // = 72 + 8 * 32.
    return BuildRights(c, 0, 8, 8, 72, 328, kRightChangeSize, unterminated);
}

std::vector<uint8_t> BuildRightChange2(const SimConfig& c, bool unterminated)
{
    // Its account j is slot 6 + j of the client's table, so it continues the
    // account list after the six slots of RIGHT_CHANGE.
    return BuildRights(c, 6, 50, 50, 450, 2050, kRightChange2Size, unterminated);
}

std::vector<uint8_t> BuildDbChange(const SimConfig& c, bool unterminated)
{
    std::vector<uint8_t> r(kDbChangeSize, 0);
    std::span<uint8_t> s(r);
    // The leading word is always 1; the covert flags follow at 4 to 19.
    PutBe32(s, 0, 1);
    for (int ch = 0; ch < 16; ++ch) {
        r[4 + ch] = (c.covertMask >> ch) & 1;
        const std::string title = "CAMERA " + std::to_string(ch + 1);
        PutText(s, 20 + 32 * ch, 32, unterminated ? FillField(title, 32) : title);
    }
    // The first account's password goes into the 8 bytes after the titles (20 + 16 * 32 = 532). A
    // password of 8 or more letters fills the field with no terminator.
    if (!c.accounts.empty())
        PutText(s, 532, 8, c.accounts.front().password);
    return r;
}

std::vector<uint8_t> BuildCamInfo(const SimConfig& c)
{
    std::vector<uint8_t> r(16, 0);
    // One presence byte per channel: 1 for the first c.channels channels, 0 for the rest.
    for (int ch = 0; ch < 16; ++ch)
        r[ch] = ch < c.channels ? 1 : 0;
    return r;
}

std::vector<uint8_t> BuildCamTypeInfo(const SimConfig& c)
{
    std::vector<uint8_t> r(16, 0);
    for (int ch = 0; ch < 16; ++ch)
        r[ch] = (c.analogMask >> ch) & 1;
    return r;
}

std::vector<uint8_t> BuildDbUpdatable(const std::array<uint8_t, 4>& relays)
{
    std::vector<uint8_t> r(kDbUpdatableSize, 0);
    std::copy(relays.begin(), relays.end(), r.begin());
    return r;
}

std::vector<uint8_t> BuildRecStatus(const SimConfig& c)
{
    std::vector<uint8_t> r;
    ByteWriter w(r);
    // Recording states below 6 report the first channels as recording, so 4 channels give 0xF and
    // 16 or more give 0xFFFF; other states report none.
    w.Be32(c.recState < 6 ? ((c.channels >= 16) ? 0xFFFFu : ((1u << c.channels) - 1)) : 0);
    w.Be32(c.recState);
    w.Be32(0);
    w.Be32(0);
    return r;
}

// The short table gives receiver and controller slots 0 and 1 name numbers 0 and 1 with 4 bauds
// each, matching the names and counts of the extended table below.
std::vector<uint8_t> BuildSysEtcInfo()
{
    std::vector<uint8_t> r(kSysEtcInfoSize, 0);
    r[0] = 1;  // language 0 available
    for (int p = 0; p < 2; ++p) {
        r[64 + 2 * p] = static_cast<uint8_t>(p);  // PTZ protocol name number
        r[65 + 2 * p] = 4;                        // baud choices
        r[192 + 2 * p] = static_cast<uint8_t>(p);
        r[193 + 2 * p] = 4;
    }
    return r;
}

std::vector<uint8_t> BuildSysEtcInfoEx()
{
    std::vector<uint8_t> r(kSysEtcInfoExSize, 0);
    std::span<uint8_t> s(r);
    PutText(s, 0, 16, "English");
    PutText(s, 1024, 16, "NONE");
    PutText(s, 1024 + 16, 16, "PELCO-D");
    r[2048] = 4;
    r[2049] = 4;
    PutText(s, 2112, 16, "NONE");
    PutText(s, 2112 + 16, 16, "KBD-1");
    r[3136] = 4;
    r[3137] = 4;
    return r;
}

std::vector<uint8_t> BuildDstInfo()
{
    std::vector<uint8_t> r(kDstInfoSize, 0);
    return r;
}

// A big-endian reason followed by zeros up to length; a length under 4 cuts the reason short.
std::vector<uint8_t> BuildReason(int32_t reason, size_t length)
{
    std::vector<uint8_t> r;
    ByteWriter w(r);
    w.Be32(static_cast<uint32_t>(reason));
    r.resize(length, 0);
    return r;
}

// The image is prefixed with its big-endian CRC-32; wrongCrc flips bits so the client's check
// fails.
std::vector<uint8_t> BuildDbContent(std::span<const uint8_t> image, bool wrongCrc)
{
    std::vector<uint8_t> r;
    r.reserve(image.size() + 4);
    ByteWriter w(r);
    uint32_t crc = Crc32(image);
    if (wrongCrc)
        crc ^= 0x00A5A500u;
    w.Be32(crc);
    w.Bytes(image);
    return r;
}

std::vector<uint8_t> BuildLiveVideo(int channel, std::span<const uint8_t> data, bool key, int width,
                                    int height, uint32_t seconds, uint32_t micros, size_t sizeField)
{
    std::vector<uint8_t> r(kLiveVideoDataOffset, 0);
    std::span<uint8_t> h(r.data() + kLiveVideoPrefix, kFrameHeaderSize);
    // The size field holds 20 bits: low byte, next byte, then the top 4 bits in byte 2's low
    // nibble with the frame type in bits 6 and 7 (0 key, 1 other). sizeField may differ from the
    // data actually appended.
    const uint32_t size = static_cast<uint32_t>(std::min(sizeField, kMaxFrameSize));
    const uint8_t type = key ? 0 : 1;
    h[0] = static_cast<uint8_t>(size);
    h[1] = static_cast<uint8_t>(size >> 8);
    h[2] = static_cast<uint8_t>(((size >> 16) & 0x0F) | (type << 6));
    h[3] = 0;
    // Dimensions are in 16-pixel units, so 352 x 240 gives 22 and 15.
    h[4] = static_cast<uint8_t>(height / 16);
    h[5] = static_cast<uint8_t>(width / 16);
    PutLe32(h, 20, seconds);
    PutLe32(h, 24, micros);
    h[36] = static_cast<uint8_t>(channel & 0x0F);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

std::vector<uint8_t> BuildLiveAudio(uint32_t mask, uint32_t seconds, uint32_t micros,
                                    uint64_t sampleIndex, int slots)
{
    std::vector<uint8_t> r(kAudioHeadSize, 0);
    std::span<uint8_t> s(r);
    PutLe32(s, 16, kAudioMagic);
    PutLe32(s, 36, mask);
    PutLe32(s, 40, seconds);
    PutLe32(s, 44, micros);
    std::vector<int> channels;
    for (int ch = 0; ch < 32; ++ch)
        if (mask & (1u << ch))
            channels.push_back(ch);
    // One μ-law slot per masked channel in ascending channel order, unless slots forces a count;
    // slots beyond the mask's channels carry channel 0's tone.
    const size_t n = slots >= 0 ? static_cast<size_t>(slots) : channels.size();
    for (size_t k = 0; k < n; ++k) {
        // Each channel its own pitch, so a listener can tell them apart.
        const int ch = k < channels.size() ? channels[k] : 0;
        const double freq = 300.0 + 100.0 * (ch % 16);
        for (size_t i = 0; i < kAudioSlotSize; ++i) {
            // 8000 samples per second. sampleIndex keeps the phase running across blocks, and
            // channel 3, for example, plays 600 Hz.
            const double t = static_cast<double>(sampleIndex + i) / 8000.0;
            const auto sample = static_cast<int16_t>(8000.0 * std::sin(2 * kPi * freq * t));
            r.push_back(MuLawEncode(sample));
        }
    }
    return r;
}

std::vector<std::vector<uint8_t>> Fragment(uint16_t c, std::span<const uint8_t> content,
                                           size_t fragment, bool markLast, uint32_t word3,
                                           uint32_t extraWord0)
{
    std::vector<std::vector<uint8_t>> out;
    // The fragment size is kept between 1 and kMaxPayload.
    fragment = std::clamp<size_t>(fragment, 1, kMaxPayload);
    size_t off = 0;
    // The do-while always sends at least one message, so empty content still yields one header
    // with no data. 10000 bytes at 4096 give 4096, 4096 and 1808, and only the last can carry the
    // last mark.
    do {
        const size_t n = std::min(fragment, content.size() - off);
        const bool last = off + n == content.size();
        WireHeader h = WireHeader::Make(c, n, last && markLast, word3);
        h.word[0] |= extraWord0;
        std::vector<uint8_t> msg(kHeaderSize + n);
        PackHeader(h, msg.data());
        std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(off), n, msg.begin() + kHeaderSize);
        out.push_back(std::move(msg));
        off += n;
    } while (off < content.size());
    return out;
}

// ---- log records --------------------------------------------------------

namespace {

struct LogSpec {
    uint32_t kind;
    int bit;
};

std::vector<LogSpec> LogSpecs()
{
    std::vector<LogSpec> specs;
    // Each kind is paired with its number of sub-kind bits, 3 + 5 + 23 + 8 + 5 = 44 specs, which
    // records cycle through in order.
    const std::pair<uint32_t, int> kinds[] = {{1, 3}, {2, 5}, {4, 23}, {8, 8}, {16, 5}};
    for (const auto& [kind, bits] : kinds)
        for (int b = 0; b < bits; ++b)
            specs.push_back({kind, b});
    return specs;
}

void PutUtf16Be(std::vector<uint8_t>& r, size_t off, std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        // Each UTF-16 unit is written high byte first, without a terminator.
        r[off + 2 * i] = static_cast<uint8_t>(s[i] >> 8);
        r[off + 2 * i + 1] = static_cast<uint8_t>(s[i] & 0xFF);
    }
}

// The detail data of an operation record of sub-kind `bit`, round `n`.
void PutOperationDetail(std::vector<uint8_t>& r, int bit, size_t n)
{
    // Most sub-kinds keep a before value at 88 and an after value at 120; the default writes round
    // n and n + 1 there.
    const uint8_t v = static_cast<uint8_t>(n);
    switch (bit) {
    case 4: // changed setup pages
        r[184] = 0x01;
        r[185] = 0x12;
        r[186] = 0x80;
        r[187] = 0x04;
        r[188] = 0x10;
        break;
    case 9: { // archive: medium, format, channels, period
        r[184] = static_cast<uint8_t>(n % 10);
        r[185] = static_cast<uint8_t>(n % 2);
        r[186] = 0x05;
        r[187] = 0x80;
        std::span<uint8_t> s(r);
        PutLe32(s, 192, 1362373567);
        PutLe32(s, 196, 1362377167);
        break;
    }
    case 13: // camera title, Latin-1
        std::memcpy(&r[88], "Gate", 4);
        // \xC4 is one Latin-1 byte, so the after title is 8 bytes long.
        std::memcpy(&r[120], "Gate \xC4st", 8);
        break;
    case 14: // general record settings
        for (size_t i = 0; i < 15; ++i)
            r[88 + i] = static_cast<uint8_t>(i % 3);
        r[120 + 0] = 1;
        r[120 + 4] = 5;
        r[120 + 5] = 25;
        for (size_t i = 6; i < 15; ++i)
            r[120 + i] = static_cast<uint8_t>(i % 3);
        break;
    case 15: // on/off schedule: nights before, whole days after
        for (size_t d = 0; d < 7; ++d) {
            r[88 + 3 * d] = 0xFF;
            for (size_t j = 0; j < 3; ++j)
                r[120 + 3 * d + j] = 0xFF;
        }
        break;
    case 16: { // record priority
        const uint8_t before[5] = {0, 1, 2, 3, 4}, after[5] = {1, 0, 2, 3, 6};
        std::memcpy(&r[88], before, 5);
        std::memcpy(&r[120], after, 5);
        break;
    }
    case 17: { // camera record settings of kind n % 6
        const uint8_t kind = static_cast<uint8_t>(n % 6);
        r[88] = kind;
        for (size_t p = 0; p < 5; ++p) {
            r[89 + p] = static_cast<uint8_t>(p ? 1 : 0);
            r[120 + p] = static_cast<uint8_t>(p == 1 ? 15 : 1);
        }
        if (kind == 1) {
            r[92] = 3;
            r[93] = 1;
            r[94] = 0xE7;
            r[95] = 0x13;
            r[108] = 1;
            r[139] = 2;
        }
        if (kind == 2)
            for (size_t i = 0; i < 13; ++i) {
                r[93 + i] = static_cast<uint8_t>(0x0F << (i % 5));
                r[124 + i] = static_cast<uint8_t>(0xF0 >> (i % 3));
            }
        r[151] = static_cast<uint8_t>(n % 4);
        break;
    }
    case 18: // alarm timer and key switch
        r[88] = 0;
        r[120] = 1;
        r[121] = 30;
        r[91] = 0;
        r[123] = 1;
        r[124] = 2;
        break;
    case 19: { // schedule profiles
        std::span<uint8_t> s(r);
        PutLe32(s, 88, 0x00000001);
        PutLe32(s, 120, 0x00001010);
        // Round n picks which of seven day words gets the 0x0FFF pattern.
        PutLe32(s, 92 + 4 * (n % 7), 0x00000FFF);
        break;
    }
    case 20: // profile schedule: a profile a day before, hour by hour after
        for (size_t j = 0; j < 84; ++j) {
            // Each byte packs two 4-bit profile numbers: before repeats one profile per 12 bytes,
            // and after gives hours 2j and 2j + 1 their own nibbles.
            r[40 + j] = static_cast<uint8_t>(((j / 12) % 9) * 0x11);
            r[124 + j] = static_cast<uint8_t>((((2 * j) % 24) % 9) | ((((2 * j + 1) % 24) % 9) << 4));
        }
        break;
    case 22: // camera title in UTF-16
        r[168] = static_cast<uint8_t>(1 + n % 16);
        PutUtf16Be(r, 40, u"Lobby");
        PutUtf16Be(r, 104, u"\u6771\u4EAC Lobby");
        std::memcpy(&r[170], "Cam title", 9);
        break;
    default:
        r[88] = v;
        r[120] = static_cast<uint8_t>(v + 1);
        break;
    }
}

}  // namespace

std::vector<uint8_t> BuildLogRecords(size_t recordSize, size_t count)
{
    // Records are at least 24 bytes, the fixed head written below.
    recordSize = std::max<size_t>(recordSize, 24);
    const std::vector<LogSpec> specs = LogSpecs();
    std::vector<uint8_t> out;
    out.reserve(recordSize * count);
    const uint32_t start = 1362373567;  // 2013-03-04 05:06:07
    for (size_t i = 0; i < count; ++i) {
        const LogSpec& spec = specs[i % specs.size()];
        // Built at 256 bytes, then cut to the record size.
        std::vector<uint8_t> r(std::max<size_t>(recordSize, 256), 0);
        std::span<uint8_t> s(r);
        const uint32_t sub = 1u << spec.bit;
        uint32_t channel = 0;
        // Kind 16 reports channels 0x8011 during the first pass over the specs and one channel bit
        // afterwards; setup changes of sub-kinds 13 and 17 report a channel number from 1 to 16.
        if (spec.kind == 16)
            channel = i < specs.size() ? 0x8011u : static_cast<uint32_t>(1u << (i % 16));
        else if (spec.kind == 4 && (spec.bit == 13 || spec.bit == 17))
            channel = static_cast<uint32_t>(1 + i % 16);
        // The head holds sequence number, record size, kind, sub-kind bit, time (60 s apart) and
        // channel, all big-endian.
        PutBe32(s, 0, static_cast<uint32_t>(i + 1));
        PutBe32(s, 4, static_cast<uint32_t>(recordSize));
        PutBe32(s, 8, spec.kind);
        PutBe32(s, 12, sub);
        PutBe32(s, 16, start + static_cast<uint32_t>(60 * i));
        PutBe32(s, 20, channel);
        const std::string text = spec.kind == 4 ? "Setup changed" : "Record " + std::to_string(i + 1);
        PutText(s, 24, 128, text);
        PutText(s, 152, 32, spec.kind == 4 ? "admin" : spec.kind == 8 ? "operator" : "system");
        if (spec.kind == 4) {
            PutOperationDetail(r, spec.bit, i);
            // The profile schedule record also gets a text at 208, which survives only when
            // records are longer than 208 bytes.
            if (spec.bit == 20)
                PutText(s, 208, 32, "schedule by admin");
        }
        r.resize(recordSize);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}


}  // namespace rzsim
