/*
 * Produces the simulated recorder's test video: each channel's picture is painted straight into
 * 4:2:0 planes and then encoded with libavcodec's libx264 encoder into a list of access units.
 * ChannelColour turns a channel number into a hue, converts it with RgbToYuv, and
 * DrawChannelPicture fills the whole picture with it. DrawChannelPicture then paints the channel's
 * number as seven-segment digits and a marker that moves with the frame index. EncodeChannelClip
 * runs the encoder: it draws each frame, sends it, drains packets into the output with Drain,
 * flushes at the end and then checks the result. QuietEncoderLog lowers the global libav log level
 * for the life of one encode.
 */
#include "tools/recorder-sim/SimVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace rzsim {

namespace {

// Takes r, g and b in 0..1. White (1,1,1) gives y = 16 + 219 = 235, and the u and v coefficients
// cancel to 128, 128. Black gives 16, 128, 128. These match kDigitColour and kMarkerColour.
YuvColour RgbToYuv(double r, double g, double b)
{
    // BT.601, limited range: what a decoder's default conversion expects.
    const double y = 16 + 65.481 * r + 128.553 * g + 24.966 * b;
    const double u = 128 - 37.797 * r - 74.203 * g + 112.0 * b;
    const double v = 128 + 112.0 * r - 93.786 * g - 18.214 * b;
    // Rounds to the nearest integer and clamps to 0..255 before narrowing, so an out-of-range
    // input saturates instead of wrapping.
    auto c = [](double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
    return {c(y), c(u), c(v)};
}

// Pointers and strides of the three planes of one 4:2:0 picture. w and h are luma sizes, and the
// chroma planes are half of each.
struct Planes {
    uint8_t* y;
    int ys;
    uint8_t* u;
    int us;
    uint8_t* v;
    int vs;
    int w;
    int h;
};

// Fills the half-open luma rectangle [x0,x1) x [y0,y1) after clamping it to the picture. An
// inverted or fully outside rectangle draws nothing.
void FillRect(const Planes& p, int x0, int y0, int x1, int y1, YuvColour c)
{
    x0 = std::clamp(x0, 0, p.w);
    x1 = std::clamp(x1, 0, p.w);
    y0 = std::clamp(y0, 0, p.h);
    y1 = std::clamp(y1, 0, p.h);
    for (int yy = y0; yy < y1; ++yy)
        std::fill(p.y + yy * p.ys + x0, p.y + yy * p.ys + x1, c.y);
    // Chroma bounds round the start down and the end up, so each chroma sample touched by an odd
    // edge gets the colour. For example, luma columns 3..5 map to chroma columns 1..2.
    for (int yy = y0 / 2; yy < (y1 + 1) / 2; ++yy) {
        std::fill(p.u + yy * p.us + x0 / 2, p.u + yy * p.us + (x1 + 1) / 2, c.u);
        std::fill(p.v + yy * p.vs + x0 / 2, p.v + yy * p.vs + (x1 + 1) / 2, c.v);
    }
}

// Seven segments: a top, b upper right, c lower right, d bottom, e lower
// left, f upper left, g middle.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Draws one digit in a w x h box with strokes t thick, one FillRect per set bit. Bits 0x01 to 0x40
// select top, upper right, lower right, bottom, lower left, upper left and middle. The vertical
// strokes split at h/2.
void DrawDigit(const Planes& p, int digit, int x, int y, int w, int h, int t, YuvColour c)
{
    const uint8_t s = kSegments[digit % 10];
    // Puts the top of the middle stroke half a stroke above the box centre, so the stroke is
    // centred vertically.
    const int mid = y + h / 2 - t / 2;
    if (s & 0x01) FillRect(p, x, y, x + w, y + t, c);
    if (s & 0x02) FillRect(p, x + w - t, y, x + w, y + h / 2, c);
    if (s & 0x04) FillRect(p, x + w - t, y + h / 2, x + w, y + h, c);
    if (s & 0x08) FillRect(p, x, y + h - t, x + w, y + h, c);
    if (s & 0x10) FillRect(p, x, y + h / 2, x + t, y + h, c);
    if (s & 0x20) FillRect(p, x, y, x + t, y + h / 2, c);
    if (s & 0x40) FillRect(p, x, mid, x + w, mid + t, c);
}

// These deleters let unique_ptr release libav objects on every early return of EncodeChannelClip.
// The libav free functions take the address of the pointer.
struct CodecCtxDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The encoder's statistics are noise in test output and in the program's
// narration; only its errors are shown while a clip is made.
class QuietEncoderLog {
public:
    // Lowers the level only when the current one is more verbose than errors, so a stricter level
    // set by the caller is kept. The destructor restores the saved level.
    QuietEncoderLog() : m_level(av_log_get_level())
    {
        if (m_level > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    }
    ~QuietEncoderLog() { av_log_set_level(m_level); }
    QuietEncoderLog(const QuietEncoderLog&) = delete;
    QuietEncoderLog& operator=(const QuietEncoderLog&) = delete;

private:
    int m_level;
};

// Pulls every packet the encoder has ready. EAGAIN (needs more input) and EOF (fully flushed) both
// end the loop with success. Each packet's bytes are copied out, so the packet can be unreferenced
// and reused for the next receive.
bool Drain(AVCodecContext* ctx, AVPacket* pkt, std::vector<EncodedFrame>& out, std::string& error)
{
    for (;;) {
        const int r = avcodec_receive_packet(ctx, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            error = "encoder failed to deliver a packet";
            return false;
        }
        EncodedFrame f;
        f.data.assign(pkt->data, pkt->data + pkt->size);
        f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(f));
        av_packet_unref(pkt);
    }
}

}  // namespace

// Works from HSV: the hue is the channel index times 22.5 degrees, saturation is fixed, and odd
// indices use the darker value. The standard six-sector HSV formula then turns this into RGB. For
// example, channel 3 gives hue 67.5, sector 1 and f = 0.125, so r = q ≈ 0.49, g = 0.55 and b ≈
// 0.08.
YuvColour ChannelColour(int channel)
{
    // Sixteen hues around the circle, alternating two brightness levels so
    // that neighbours differ in luma as well as in hue.
    const int c = ((channel % 16) + 16) % 16;
    const double hue = (c * 360.0 / 16.0);
    const double sat = 0.85;
    const double val = (c % 2) ? 0.55 : 0.8;
    const double hh = hue / 60.0;
    const int i = static_cast<int>(hh) % 6;
    const double f = hh - std::floor(hh);
    const double pp = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (i) {
    case 0: r = val; g = t; b = pp; break;
    case 1: r = q; g = val; b = pp; break;
    case 2: r = pp; g = val; b = t; break;
    case 3: r = pp; g = q; b = val; break;
    case 4: r = t; g = pp; b = val; break;
    default: r = val; g = pp; b = q; break;
    }
    return RgbToYuv(r, g, b);
}

// Worked example at 352x240 for channel 9 (shows 10). Digits are dh = 120 high and dw = 60 wide,
// strokes are t = 15 thick and the gap is 20. The two digits span 140 pixels starting at x = 106,
// top = 60.
void DrawChannelPicture(int channel, int frameIndex, int width, int height, uint8_t* y, int yStride,
                        uint8_t* u, int uStride, uint8_t* v, int vStride)
{
    const Planes p{y, yStride, u, uStride, v, vStride, width, height};
    FillRect(p, 0, 0, width, height, ChannelColour(channel));

    const int number = channel + 1;
    const int digits = number >= 10 ? 2 : 1;
    const int dh = height / 2;
    // The minimums of 4 and 2 keep digits and strokes visible at small picture sizes.
    const int dw = std::max(4, dh / 2);
    const int t = std::max(2, dh / 8);
    const int gap = dw / 3;
    const int total = digits * dw + (digits - 1) * gap;
    int x = (width - total) / 2;
    const int top = (height - dh) / 2;
    if (digits == 2) {
        DrawDigit(p, number / 10, x, top, dw, dh, t, kDigitColour);
        x += dw + gap;
    }
    DrawDigit(p, number % 10, x, top, dw, dh, t, kDigitColour);

    // The moving marker keeps predicted frames honest; it stays in the bottom
    // band, clear of the corner that tests read.
    const int m = std::max(4, height / 16);
    const int span = std::max(1, width - m);
    const int mx = (frameIndex * 8) % span;
    FillRect(p, mx, height - 2 * m, mx + m, height - m, kMarkerColour);
}

// On any failure, out may already hold some frames, so the caller should rely only on the return
// value and error.
bool EncodeChannelClip(int channel, int width, int height, int fps, int frames,
                       std::vector<EncodedFrame>& out, std::string& error)
{
    out.clear();
    // Odd sizes are refused because the 4:2:0 chroma planes need even dimensions.
    if (width <= 0 || height <= 0 || (width % 2) || (height % 2) || fps <= 0 || frames <= 0) {
        error = "bad picture size, frame rate or frame count";
        return false;
    }
    // Locals are destroyed in reverse order, so the log level is restored only after the codec
    // context has been freed.
    const QuietEncoderLog quiet;  // declared first: outlives the encoder, whose close prints
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error = "libavcodec has no libx264 encoder";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        error = "out of memory";
        return false;
    }
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // A GOP as long as the clip, together with keyint and min-keyint set to the frame count below,
    // leaves the first picture as the only key frame.
    ctx->gop_size = frames;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;  // one slice, one packet per picture
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // SPS and PPS ahead of every key frame, so a decoder can join at any key
    // frame; one key frame per clip.
    const std::string params = "repeat-headers=1:scenecut=0:keyint=" + std::to_string(frames) +
                               ":min-keyint=" + std::to_string(frames);
    av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        error = "cannot open the libx264 encoder";
        return false;
    }

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
    if (!frame || !pkt) {
        error = "out of memory";
        return false;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    // The frame is reused for each picture. av_frame_make_writable gives it a private buffer again
    // if the encoder still holds a reference to the previous one.
    for (int i = 0; i < frames; ++i) {
        if (av_frame_make_writable(frame.get()) < 0) {
            error = "out of memory";
            return false;
        }
        DrawChannelPicture(channel, i, width, height, frame->data[0], frame->linesize[0], frame->data[1],
                           frame->linesize[1], frame->data[2], frame->linesize[2]);
        frame->pts = i;
        frame->pict_type = (i == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) {
            error = "encoder refused a picture";
            return false;
        }
        if (!Drain(ctx.get(), pkt.get(), out, error))
            return false;
    }
    // A null frame puts the encoder into flush mode, so the final Drain collects any packets it
    // still holds.
    avcodec_send_frame(ctx.get(), nullptr);
    if (!Drain(ctx.get(), pkt.get(), out, error))
        return false;
    if (out.size() != static_cast<size_t>(frames) || !out.front().key) {
        error = "encoder did not give one access unit per picture";
        return false;
    }
    for (const auto& f : out) {
        // Each access unit must fit in 0xFFFFF, that is 1048575 bytes.
        if (f.data.size() > 0xFFFFF) {
            error = "a coded picture does not fit the frame header's size field";
            return false;
        }
    }
    return true;
}

}  // namespace rzsim
