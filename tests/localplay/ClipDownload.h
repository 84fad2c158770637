// A download of the test recorder's own H.264 clips, as the download writer
// makes it: each channel's one-second clip repeated for a number of seconds,
// the frames of all channels interleaved by time.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/localplay/PlayFixture.h"
#include "tools/recorder-sim/SimVideo.h"

namespace rztest {

// The width and height are stored divided by 16 in the recorder header; the defaults give 22 and
// 15.
struct ClipFormat {
    int width = 352;
    int height = 240;
    int fps = 5;
};

// Encodes one clip per channel, then writes one block per second, frame index and channel. Every
// second reuses the same clip frames. Returns false with *error set if encoding fails; otherwise
// returns whether WriteDownload returned a non-empty result.
inline bool WriteClipDownload(const std::string& folder, const std::string& name, DWORD start, int seconds,
                              int channels, std::string* error, ClipFormat format = {})
{
    std::vector<std::vector<rzsim::EncodedFrame>> clips(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        if (!rzsim::EncodeChannelClip(c, format.width, format.height, format.fps, format.fps, clips[size_t(c)],
                                      *error))
            return false;
    // At 5 fps each frame is 200000 microseconds apart, so frame f of a second is stamped f ×
    // 200000.
    const DWORD frameMicros = DWORD(1000000 / format.fps);
    Stream s;
    for (int sec = 0; sec < seconds; ++sec)
        for (int f = 0; f < format.fps; ++f)
            for (int c = 0; c < channels; ++c) {
                const auto& e = clips[size_t(c)][size_t(f)];
                std::vector<BYTE> b(rec::kVidFrameHeaderSize + e.data.size(), 0);
                using H = rec::VidFrameHeader;
                StoreLE32(&b[H::kOffMarker], rec::kVideoMarker);
                StoreLE32(&b[H::kOffTime], start + DWORD(sec));
                StoreLE32(&b[H::kOffLength], DWORD(e.data.size()));
                // Every frame carries segment key 1.
                StoreLE32(&b[H::kOffSegmentKey], 1);
                StoreLE32(&b[H::kOffMicroseconds], DWORD(f) * frameMicros);
                BYTE* rh = &b[rec::kRecorderFrameHeaderOffset];
                const size_t n = e.data.size();
                // The data length takes 20 bits: the low byte, the next byte, then the low nibble
                // of byte 2. Bit 6 of byte 2 marks a non-key frame. For n = 0x12345 the bytes are
                // 0x45, 0x23 and 0x01.
                rh[0] = BYTE(n);
                rh[1] = BYTE(n >> 8);
                rh[2] = BYTE(((n >> 16) & 0x0F) | ((e.key ? 0 : 1) << 6));
                rh[4] = BYTE(format.height / 16);
                rh[5] = BYTE(format.width / 16);
                StoreLE32(rh + 20, start + DWORD(sec));
                StoreLE32(rh + 24, DWORD(f) * frameMicros);
                rh[36] = BYTE(c);
                std::memcpy(&b[rec::kVidFrameHeaderSize], e.data.data(), n);
                s.blocks.push_back(std::move(b));
            }
    return !WriteDownload(folder, name, s).empty();
}

}  // namespace rztest
