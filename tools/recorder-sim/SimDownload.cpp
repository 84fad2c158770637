/*
 * Plans and builds the simulated recorder's download stream. A SimDownloadStream walks the
 * configured ranges in order, one second at a time. For each second, PlanSecond lays out video
 * items per frame and channel plus audio items every 40 ms, and Advance steps a Cursor through
 * them. Next turns each item into a block with BuildDownloadVideo or BuildDownloadAudio.
 * StreamBytes replays the same walk on a copy to total the bytes without moving the live cursor.
 * Configure must supply the setup, and Start must run before Next.
 */
#include "tools/recorder-sim/SimDownload.h"

#include <algorithm>
#include <cstdio>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

constexpr uint32_t kVideoMarker = 0x20061123;
constexpr size_t kVideoHeadSize = 192;
constexpr int kAudioPeriodMs = 40;
constexpr uint16_t kWatermarkValue = 0x55AA;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x5 takes two passes.
int CountBits(uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

}  // namespace

std::vector<SimRecordedRange> RangesFromSegments(const std::vector<SimSegment>& segments)
{
    std::vector<SimRecordedRange> out;
    // Keys count up from here, so the first segment gets 0x5E600001 and each later one the next
    // value; no two ranges share a key.
    uint32_t key = 0x5E600000;
    for (const SimSegment& s : segments) {
        SimRecordedRange r;
        r.start = s.start;
        // A last second of 0xFFFFFFFF is kept as the end, since adding one would wrap to 0 and
        // make the range empty.
        r.end = s.end == 0xFFFFFFFFu ? s.end : s.end + 1;
        r.channelMask = s.mask;
        r.kind = 0;
        // With no kind bit among the low eight, the kind stays 0.
        for (uint8_t k = 0; k < 8; ++k)
            if (s.kinds & (1u << k)) {
                r.kind = k;
                break;
            }
        r.segmentKey = ++key;
        out.push_back(r);
    }
    return out;
}

std::vector<SimRecordedRange> DefaultDownloadRanges(uint32_t base)
{
    return {
        {base, base + 6, 0xFFFF, 0, 0x100, 0},
        {base + 6, base + 10, 0xFFFF, 0, 0x101, 0},
        {base + 13, base + 17, 0xFFFF, 0, 0x101, 0},
    };
}

bool SimRangeRequest::Parse(std::span<const uint8_t> p, SimRangeRequest* out)
{
    // The size check keeps the three word reads inside the payload; bytes 5 to 15 are not read.
    if (p.size() < 24)
        return false;
    GetBe32(p, 0, out->mask);
    out->kinds = p[4];
    GetBe32(p, 16, out->start);
    GetBe32(p, 20, out->end);
    return true;
}

std::vector<uint8_t> BuildDownloadVideo(int channel, std::span<const uint8_t> data, bool key, int width, int height,
                                        uint32_t seconds, uint32_t micros, uint32_t segmentKey, uint32_t eventMask,
                                        uint8_t kind, bool watermark, size_t lengthField)
{
    // Built only for its 64-byte frame header, which follows the live prefix; the live block's own
    // data are not used.
    const std::vector<uint8_t> live = BuildLiveVideo(channel, data, key, width, height, seconds, micros, data.size());
    std::vector<uint8_t> r(kVideoHeadSize, 0);
    std::span<uint8_t> s(r);
    PutLe32(s, 16, kVideoMarker);
    PutLe32(s, 24, seconds);
    PutLe32(s, 28, static_cast<uint32_t>(lengthField));
    PutLe32(s, 40, segmentKey);
    PutLe32(s, 44, eventMask);
    r[50] = kind;
    // The watermark value is stored low byte first at 53 and 54.
    if (watermark) {
        r[51] = 1;
        r[53] = static_cast<uint8_t>(kWatermarkValue & 0xFF);
        r[54] = static_cast<uint8_t>(kWatermarkValue >> 8);
    }
    r[56] = 1;
    PutLe32(s, 84, micros);
    char name[16];
    // Channel 0 is named "CAM 01"; PutText zero-pads the name to its 32-byte field.
    std::snprintf(name, sizeof name, "CAM %02d", channel + 1);
    PutText(s, 96, 32, name);
    // The CRC covers the whole 32-byte name field, padding included, so it must be taken after
    // PutText.
    PutLe32(s, 92, Crc32(std::span<const uint8_t>(r.data() + 96, 32)));
    std::copy_n(live.begin() + kLiveVideoPrefix, kFrameHeaderSize, r.begin() + 128);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

std::vector<uint8_t> BuildDownloadAudio(uint32_t mask, uint32_t seconds, uint32_t micros, uint64_t sampleIndex,
                                        int slots)
{
    std::vector<uint8_t> live = BuildLiveAudio(mask, seconds, micros, sampleIndex, slots);
    std::span<uint8_t> s(live);
    // The live head's fields where a download block has them.
    PutLe32(s, 24, seconds);
    // +28 holds the data length after the 64-byte head: 320 for one channel of sound.
    PutLe32(s, 28, static_cast<uint32_t>(live.size() - kAudioHeadSize));
    PutLe32(s, 36, mask);
    PutLe32(s, 40, seconds);
    PutLe32(s, 44, micros);
    PutLe32(s, 48, mask);
    return live;
}

bool SimDownloadStream::Matches(const SimRecordedRange& r, const SimRangeRequest& q) const
{
    // A range must share a channel with both the request and the present channels, and it must
    // hold at least one second; that second rule also keeps r.end - 1 in Advance from
    // underflowing.
    if ((r.channelMask & q.mask & m_setup.presentMask) == 0 || r.end <= r.start)
        return false;
    // A kinds byte of 0 or 0x3F accepts every kind. Otherwise the range's kind bit must be set,
    // and a kind of 8 or more never matches.
    if (q.kinds == 0 || q.kinds == 0x3F)
        return true;
    return r.kind < 8 && (q.kinds & (1u << r.kind)) != 0;
}

void SimDownloadStream::PlanSecond(const SimRecordedRange& r, const SimRangeRequest& q, Cursor& c) const
{
    c.items.clear();
    const uint32_t video = r.channelMask & q.mask & m_setup.presentMask;
    const int fps = std::max(1, m_setup.fps);
    // Frames are spread evenly over the second: at 5 fps they fall at 0, 200, 400, 600 and 800 ms,
    // once for each masked channel from 0 to 15.
    for (int f = 0; f < fps; ++f)
        for (int ch = 0; ch < 16; ++ch)
            if (video & (1u << ch))
                c.items.push_back({f * 1000 / fps, true, ch});
    // When any requested channel of the range has sound, one audio item falls every 40 ms, 25 per
    // second; each item carries all those channels.
    if (m_setup.audioMask & r.channelMask & q.mask & 0xFFFF)
        for (int ms = 0; ms < 1000; ms += kAudioPeriodMs)
            c.items.push_back({ms, false, 0});
    // The stable sort keeps insertion order at equal times, so at 0 ms the video blocks come first
    // in channel order and the audio block follows them.
    std::stable_sort(c.items.begin(), c.items.end(), [](const Item& a, const Item& b) { return a.ms < b.ms; });
}

bool SimDownloadStream::Advance(const SimRangeRequest& q, Cursor& c) const
{
    bool entering = false;
    // A started cursor first tries the next item of the current second before moving to the next
    // second; a new cursor begins at the first range.
    if (c.started) {
        if (++c.item < c.items.size())
            return true;
        ++c.second;
    } else {
        c.started = true;
        c.range = 0;
        entering = true;
    }
    while (c.range < m_setup.ranges.size()) {
        const SimRecordedRange& r = m_setup.ranges[c.range];
        if (entering) {
            if (!Matches(r, q)) {
                ++c.range;
                continue;
            }
            c.second = std::max(r.start, q.start);
            // Each segment of the download starts at a key frame.
            std::fill(std::begin(c.frameNo), std::end(c.frameNo), 0);
            entering = false;
        }
        // The request's end is inclusive and the range's end exclusive, so the last second is the
        // smaller of r.end - 1 and q.end: range [100, 106) with request end 103 stops after 103.
        const uint64_t last = std::min<uint64_t>(uint64_t(r.end) - 1, q.end);
        if (c.second > last) {
            ++c.range;
            entering = true;
            continue;
        }
        PlanSecond(r, q, c);
        c.item = 0;
        // A second plans nothing when every shared channel lies above 15 and no audio channel
        // matches; such a second is skipped.
        if (!c.items.empty())
            return true;
        ++c.second;
    }
    return false;
}

size_t SimDownloadStream::BlockLength(const Cursor& c, const std::vector<std::vector<EncodedFrame>>& clips) const
{
    const Item& it = c.items[c.item];
    if (!it.video) {
        const SimRecordedRange& r = m_setup.ranges[c.range];
        // Audio size grows with the channels that have sound: with audioMask 0x1 a block is 64 +
        // 320 = 384 bytes.
        return kAudioHeadSize + kAudioSlotSize * CountBits(m_setup.audioMask & r.channelMask & m_request.mask & 0xFFFF);
    }
    const auto& clip = clips[it.channel];
    // This picks the same frame Next would send, since both index the clip by the channel's frame
    // count modulo its size.
    return kVideoHeadSize + (clip.empty() ? 0 : clip[c.frameNo[it.channel] % clip.size()].data.size());
}

uint64_t SimDownloadStream::StreamBytes(const SimRangeRequest& request,
                                        const std::vector<std::vector<EncodedFrame>>& clips) const
{
    // A copy with the same setup and request runs the walk, so the live cursor, frame counts and
    // audio position stay untouched.
    SimDownloadStream copy;
    copy.m_setup = m_setup;
    copy.m_request = request;
    Cursor c;
    uint64_t total = 0;
    while (copy.Advance(request, c)) {
        const Item& it = c.items[c.item];
        // Next sends no block for a channel with an empty clip, so such items add nothing here,
        // and frame counts advance only for video that is sent.
        if (it.video && clips[it.channel].empty())
            continue;
        total += copy.BlockLength(c, clips);
        if (it.video)
            ++c.frameNo[it.channel];
    }
    return total;
}

bool SimDownloadStream::Start(const SimRangeRequest& request)
{
    m_request = request;
    m_cursor = Cursor{};
    m_made = 0;
    // A throwaway cursor only tests whether anything matches; m_cursor stays unstarted, so the
    // first Next returns the first block.
    Cursor probe;
    m_running = Advance(request, probe);
    return m_running;
}

bool SimDownloadStream::Next(const std::vector<std::vector<EncodedFrame>>& clips, std::vector<uint8_t>* content)
{
    while (m_running) {
        if (!Advance(m_request, m_cursor)) {
            m_running = false;
            return false;
        }
        Cursor& c = m_cursor;
        const Item& it = c.items[c.item];
        const SimRecordedRange& r = m_setup.ranges[c.range];
        const uint32_t second = static_cast<uint32_t>(c.second);
        const uint32_t micros = static_cast<uint32_t>(it.ms) * 1000;
        if (it.video) {
            const auto& clip = clips[it.channel];
            // A channel without frames yields no block, and the loop moves on to the next item.
            if (clip.empty())
                continue;
            // Once a clip runs out, its frames repeat from the start.
            const EncodedFrame& f = clip[c.frameNo[it.channel]++ % clip.size()];
            *content = BuildDownloadVideo(it.channel, f.data, f.key, m_setup.width, m_setup.height, second, micros,
                                          r.segmentKey, r.eventMask, r.kind, it.channel == m_setup.watermarkChannel,
                                          f.data.size());
        } else {
            *content = BuildDownloadAudio(m_setup.audioMask & r.channelMask & m_request.mask & 0xFFFF, second, micros,
                                          m_audioSample);
            // The sample position moves on by one 320-sample slot per audio block, so the next
            // block starts where this one ended.
            m_audioSample += kAudioSlotSize;
        }
        ++m_made;
        return true;
    }
    return false;
}

}  // namespace rzsim
