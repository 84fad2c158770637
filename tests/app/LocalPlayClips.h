// Downloads of real H.264 for the main window's local playback tests: each
// channel's clip from the test recorder's encoder, written by the download
// writer, and a check that a picture shows the channel's own colour.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/VideoWnd.h"
#include "tests/localplay/ClipDownload.h"
#include "tools/recorder-sim/SimVideo.h"

namespace localclips {

constexpr int kWidth = 352, kHeight = 240, kFps = 5;

inline bool WriteClips(const std::string& folder, const std::string& name, DWORD start, int seconds, int channels,
                       std::string* error)
{
    return rztest::WriteClipDownload(folder, name, start, seconds, channels, error, {kWidth, kHeight, kFps});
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
