// The H.264 decoder module's entry points (hi_h264, loaded at run time).
//
// Contract the decoder objects rely on:
// - Hi264DecCreate(attr): attr[2] and attr[3] are the picture width and height
//   in 16-pixel units; the other words are accepted and ignored. Null on
//   failure.
// - Hi264DecAU(h, stream, len, pts, out, flags): feeds one coded frame (an
//   access unit, Annex B start codes or 4-byte length prefixes) and returns 0
//   with a picture in *out, -1 when no picture is ready yet, -2 for a frame
//   the decoder refuses (stop asking).
// - Hi264DecFrame(h, stream, len, ...): with the stream just fed, asks again
//   for its picture without feeding it twice; with a null stream (len 0,
//   flags 1), fetches a further picture. Neither ever drains the decoder, so
//   the next predicted frame still finds its references.
// - One frame in gives its picture out: no frame threading, no reorder delay,
//   no cropping (a 1088-row stream gives 1088 rows).
// - The planes of *out stay valid until the next call on the same handle.
#pragma once

#include <cstdint>

extern "C" {

// The picture record: planar 4:2:0, U is Cb and V is Cr.
struct Hi264Picture {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    std::uint32_t width;    // pixels per row
    std::uint32_t rows;     // picture height
    std::uint32_t yStride;  // bytes from one Y row to the next
    std::uint32_t cStride;  // bytes from one U (or V) row to the next
    std::uint32_t reserved[9];
};

using Hi264Handle = void*;

using Hi264DecCreateFn = Hi264Handle (*)(const std::uint32_t attr[8]);
using Hi264DecDestroyFn = void (*)(Hi264Handle handle);
using Hi264DecStreamFn = int (*)(Hi264Handle handle, const std::uint8_t* stream, int length, std::uint64_t pts,
                                 Hi264Picture* out, std::uint32_t flags);
using Hi264DecImageEnhanceFn = int (*)(Hi264Handle handle, Hi264Picture* picture, std::uint32_t strength);

}  // extern "C"

// Return values of the stream calls.
constexpr int kHi264Picture = 0;
constexpr int kHi264NeedMore = -1;
constexpr int kHi264Stop = -2;
