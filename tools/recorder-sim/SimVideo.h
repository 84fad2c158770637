// Test video of the recorder: a picture per channel (its own background colour
// and its number drawn large) encoded once into a short H.264 clip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rzsim {

struct YuvColour {
    uint8_t y = 0, u = 128, v = 128;
};

// Background colour of a channel's picture (0-based channel); distinct for
// channels 0-15.
YuvColour ChannelColour(int channel);
// Colour of the digits and of the moving marker.
inline constexpr YuvColour kDigitColour{235, 128, 128};
inline constexpr YuvColour kMarkerColour{16, 128, 128};

// Draws picture `frameIndex` of `channel` into 4:2:0 planes of width x height
// (both even). The number shown is channel + 1; a small dark marker moves
// along the bottom so that consecutive pictures differ. The top-left corner
// (an eighth of the picture each way) always shows the background colour.
void DrawChannelPicture(int channel, int frameIndex, int width, int height, uint8_t* y, int yStride,
                        uint8_t* u, int uStride, uint8_t* v, int vStride);

struct EncodedFrame {
    std::vector<uint8_t> data;  // one access unit, Annex B byte stream
    bool key = false;
};

// Encodes `frames` pictures of a channel: one key frame first, then predicted
// frames, no B-frames, SPS and PPS in front of the key frame, one access unit
// per frame. Returns false with a reason when the encoder is not available.
bool EncodeChannelClip(int channel, int width, int height, int fps, int frames,
                       std::vector<EncodedFrame>& out, std::string& error);

}  // namespace rzsim
