// Records the test recorder sends: login answer, pushed records, live frames
// and audio blocks, setup database content.
#include "tools/recorder-sim/RecorderSim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace rzsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The fixed records' layouts must add up to their sizes.
static_assert(9 * 8 + 8 * 32 + 8 * 32 == kRightChangeSize);
static_assert(9 * 50 + 50 * 32 + 50 * 32 == kRightChange2Size);
static_assert(20 + 16 * 32 + 8 + 8 + 48 == kDbChangeSize);
static_assert(48 + 20 * 32 + 20 * 4 == kRecorderInfoSize);
static_assert(58 * 16 == kNetliveSize);
static_assert(4 + 100 * 12 == kDstInfoSize);
static_assert(kLiveVideoDataOffset == 324);

// A text that fills its whole field (no terminator), for the unterminated
// names fault.
std::string FillField(std::string_view s, size_t field)
{
    std::string out;
    const std::string base = s.empty() ? std::string("x") : std::string(s);
    while (out.size() < field)
        out += base;
    out.resize(field);
    return out;
}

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
    r[6] = static_cast<uint8_t>(c.reportedChannels >= 0 ? c.reportedChannels : c.channels);
    r[7] = 0;  // account kind: all rights (old scheme only)
    const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};  // locally administered
    std::copy(mac, mac + 6, r.begin() + 8);
    r[16] = 0x08;  // channel subsets in playback
    r[17] = static_cast<uint8_t>((c.recType & 3) << 4);
    r[30] = 0x04;  // show the microphone button
    r[30] |= static_cast<uint8_t>((c.all960H ? 0x01 : 0) | (c.mixedChannels ? 0x02 : 0) | (c.hideRecordRow ? 0x08 : 0));
    r[31] = 0;
    static const char* const kModules[] = {"BOOT", "KERNEL", "ROOTFS", "APP", "FRONT", "WEB"};
    for (size_t i = 0; i < std::size(kModules); ++i) {
        PutText(s, 48 + 32 * i, 32, kModules[i]);
        PutBe32(s, 688 + 4 * i, 0x50000000);  // an old build time: any test file is newer
    }
    return r;
}

std::vector<uint8_t> BuildRightChange(const SimConfig& c, bool unterminated)
{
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
    PutBe32(s, 0, 1);
    for (int ch = 0; ch < 16; ++ch) {
        r[4 + ch] = (c.covertMask >> ch) & 1;
        const std::string title = "CAMERA " + std::to_string(ch + 1);
        PutText(s, 20 + 32 * ch, 32, unterminated ? FillField(title, 32) : title);
    }
    if (!c.accounts.empty())
        PutText(s, 532, 8, c.accounts.front().password);
    return r;
}

std::vector<uint8_t> BuildCamInfo(const SimConfig& c)
{
    std::vector<uint8_t> r(16, 0);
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
    w.Be32(c.recState < 6 ? ((c.channels >= 16) ? 0xFFFFu : ((1u << c.channels) - 1)) : 0);
    w.Be32(c.recState);
    w.Be32(0);
    w.Be32(0);
    return r;
}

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

std::vector<uint8_t> BuildReason(int32_t reason, size_t length)
{
    std::vector<uint8_t> r;
    ByteWriter w(r);
    w.Be32(static_cast<uint32_t>(reason));
    r.resize(length, 0);
    return r;
}

std::vector<uint8_t> DefaultSetupImage()
{
    std::vector<uint8_t> r(kSetupImageEditable, 0);
    r[0] = 1;  // database version 1.0
    r[1] = 0;
    return r;
}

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
    const uint32_t size = static_cast<uint32_t>(std::min(sizeField, kMaxFrameSize));
    const uint8_t type = key ? 0 : 1;
    h[0] = static_cast<uint8_t>(size);
    h[1] = static_cast<uint8_t>(size >> 8);
    h[2] = static_cast<uint8_t>(((size >> 16) & 0x0F) | (type << 6));
    h[3] = 0;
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
    const size_t n = slots >= 0 ? static_cast<size_t>(slots) : channels.size();
    for (size_t k = 0; k < n; ++k) {
        // Each channel its own pitch, so a listener can tell them apart.
        const int ch = k < channels.size() ? channels[k] : 0;
        const double freq = 300.0 + 100.0 * (ch % 16);
        for (size_t i = 0; i < kAudioSlotSize; ++i) {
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
    fragment = std::clamp<size_t>(fragment, 1, kMaxPayload);
    size_t off = 0;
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

}  // namespace rzsim
