// Downloads of real H.264 for the main window's local playback tests: each
// channel's clip from the test recorder's encoder, written by the download
// writer, and a check that a picture shows the channel's own colour.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "localplay/RecordingFormat.h"
#include "media/VideoWnd.h"
#include "tests/localplay/PlayFixture.h"
#include "tools/recorder-sim/SimVideo.h"

namespace localclips {

constexpr int kWidth = 352, kHeight = 240, kFps = 5;

// Each channel's clip of one second repeated for `seconds`, frames of all
// channels interleaved by time, written as one download.
inline bool WriteClips(const std::string& folder, const std::string& name, DWORD start, int seconds, int channels,
                       std::string* error)
{
    std::vector<std::vector<rzsim::EncodedFrame>> clips(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        if (!rzsim::EncodeChannelClip(c, kWidth, kHeight, kFps, kFps, clips[size_t(c)], *error))
            return false;
    rztest::Stream s;
    for (int sec = 0; sec < seconds; ++sec)
        for (int f = 0; f < kFps; ++f)
            for (int c = 0; c < channels; ++c) {
                const auto& e = clips[size_t(c)][size_t(f)];
                std::vector<BYTE> b(rec::kVidFrameHeaderSize + e.data.size(), 0);
                using H = rec::VidFrameHeader;
                StoreLE32(&b[H::kOffMarker], rec::kVideoMarker);
                StoreLE32(&b[H::kOffTime], start + DWORD(sec));
                StoreLE32(&b[H::kOffLength], DWORD(e.data.size()));
                StoreLE32(&b[H::kOffSegmentKey], 1);
                StoreLE32(&b[H::kOffMicroseconds], DWORD(f) * 200000);
                BYTE* rh = &b[rec::kRecorderFrameHeaderOffset];
                const size_t n = e.data.size();
                rh[0] = BYTE(n);
                rh[1] = BYTE(n >> 8);
                rh[2] = BYTE(((n >> 16) & 0x0F) | ((e.key ? 0 : 1) << 6));
                rh[4] = BYTE(kHeight / 16);
                rh[5] = BYTE(kWidth / 16);
                StoreLE32(rh + 20, start + DWORD(sec));
                StoreLE32(rh + 24, DWORD(f) * 200000);
                rh[36] = BYTE(c);
                std::memcpy(&b[rec::kVidFrameHeaderSize], e.data.data(), n);
                s.blocks.push_back(std::move(b));
            }
    return !rztest::WriteDownload(folder, name, s).empty();
}

// The luma the picture has at (8, 8) against the channel's own colour.
inline bool ShowsChannelColour(const VideoPictureCopy& p, int channel)
{
    if (p.width <= 8 || p.height <= 8)
        return false;
    const int want = rzsim::ChannelColour(channel).y;
    if (p.yuv)
        return std::abs(int(p.bytes[size_t(8) * size_t(p.width) + 8]) - want) < 24;
    // Bottom-up BGR rows: compare the BT.601 luma of the pixel.
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
    const size_t at = size_t(p.height - 1 - 8) * stride + 8 * 3;
    if (at + 2 >= p.bytes.size())
        return false;
    const double y = 16 + (65.481 * p.bytes[at + 2] + 128.553 * p.bytes[at + 1] + 24.966 * p.bytes[at]) / 255;
    return std::abs(int(y) - want) < 24;
}

} // namespace localclips
