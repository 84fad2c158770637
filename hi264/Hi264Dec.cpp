// The decoder module over libavcodec. See Hi264Dec.h for the contract.
#include "hi264/Hi264Dec.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#define HI264_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Decoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frm = nullptr;
    // The last frame fed: asking again with the same bytes must not feed it
    // twice, which would decode it twice and spoil the references.
    const std::uint8_t* lastData = nullptr;
    int lastLength = 0;
    // Annex B copy of a frame that came with length prefixes.
    std::vector<std::uint8_t> rewritten;
};

bool HasStartCode(const std::uint8_t* p, int n)
{
    return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
           (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

// 4-byte big-endian length prefixes to start codes; false when the lengths
// do not tile the frame exactly (then the bytes go in as they are).
bool LengthPrefixedToAnnexB(const std::uint8_t* p, int n, std::vector<std::uint8_t>& out)
{
    out.clear();
    int pos = 0;
    while (pos < n) {
        if (n - pos < 4)
            return false;
        const std::uint32_t len = (std::uint32_t(p[pos]) << 24) | (std::uint32_t(p[pos + 1]) << 16) |
                                  (std::uint32_t(p[pos + 2]) << 8) | std::uint32_t(p[pos + 3]);
        pos += 4;
        if (len == 0 || len > std::uint32_t(n - pos))
            return false;
        static const std::uint8_t sc[4] = {0, 0, 0, 1};
        out.insert(out.end(), sc, sc + 4);
        out.insert(out.end(), p + pos, p + pos + len);
        pos += static_cast<int>(len);
    }
    return !out.empty();
}

int Receive(Decoder* d, Hi264Picture* out)
{
    av_frame_unref(d->frm);
    const int r = avcodec_receive_frame(d->ctx, d->frm);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return kHi264NeedMore;
    if (r < 0)
        return kHi264Stop;
    if (d->frm->format != AV_PIX_FMT_YUV420P && d->frm->format != AV_PIX_FMT_YUVJ420P) {
        av_frame_unref(d->frm);
        return kHi264Stop;
    }
    if (d->frm->width <= 0 || d->frm->height <= 0 || d->frm->linesize[0] <= 0 || d->frm->linesize[1] <= 0 ||
        d->frm->linesize[1] != d->frm->linesize[2]) {
        av_frame_unref(d->frm);
        return kHi264Stop;
    }
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->y = d->frm->data[0];
        out->u = d->frm->data[1];
        out->v = d->frm->data[2];
        out->width = static_cast<std::uint32_t>(d->frm->width);
        out->rows = static_cast<std::uint32_t>(d->frm->height);
        out->yStride = static_cast<std::uint32_t>(d->frm->linesize[0]);
        out->cStride = static_cast<std::uint32_t>(d->frm->linesize[1]);
    }
    return kHi264Picture;
}

int Feed(Decoder* d, const std::uint8_t* stream, int length, Hi264Picture* out)
{
    const std::uint8_t* data = stream;
    int n = length;
    if (!HasStartCode(data, n) && LengthPrefixedToAnnexB(data, n, d->rewritten)) {
        data = d->rewritten.data();
        n = static_cast<int>(d->rewritten.size());
    }
    // libavcodec reads past the end of a packet up to its padding size, so the
    // frame is copied into a padded packet.
    av_packet_unref(d->pkt);
    if (av_new_packet(d->pkt, n) < 0)
        return kHi264Stop;
    std::memcpy(d->pkt->data, data, static_cast<size_t>(n));
    d->lastData = stream;
    d->lastLength = length;
    int r = avcodec_send_packet(d->ctx, d->pkt);
    if (r == AVERROR(EAGAIN)) {
        // A picture was still waiting: hand it out and feed the frame behind
        // it, so a later fetch finds the frame's own picture.
        const int got = Receive(d, out);
        avcodec_send_packet(d->ctx, d->pkt);
        return got;
    }
    if (r < 0)
        return kHi264Stop;
    return Receive(d, out);
}

}  // namespace

HI264_EXPORT Hi264Handle Hi264DecCreate(const std::uint32_t attr[8])
{
    if (!attr || attr[2] == 0 || attr[3] == 0)
        return nullptr;
    av_log_set_level(AV_LOG_FATAL);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return nullptr;
    auto* d = new (std::nothrow) Decoder;
    if (!d)
        return nullptr;
    d->ctx = avcodec_alloc_context3(codec);
    d->pkt = av_packet_alloc();
    d->frm = av_frame_alloc();
    if (d->ctx && d->pkt && d->frm) {
        // One picture out per frame in: frame threads would hold pictures back.
        d->ctx->thread_count = 1;
        d->ctx->thread_type = 0;
        d->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // The frame header's geometry is in whole macroblocks (1080 arrives as
        // 1088); keep the coded rows so the picture matches it.
        d->ctx->apply_cropping = 0;
        d->ctx->coded_width = static_cast<int>(attr[2] * 16);
        d->ctx->coded_height = static_cast<int>(attr[3] * 16);
        if (avcodec_open2(d->ctx, codec, nullptr) == 0)
            return d;
    }
    avcodec_free_context(&d->ctx);
    av_packet_free(&d->pkt);
    av_frame_free(&d->frm);
    delete d;
    return nullptr;
}

HI264_EXPORT void Hi264DecDestroy(Hi264Handle handle)
{
    auto* d = static_cast<Decoder*>(handle);
    if (!d)
        return;
    avcodec_free_context(&d->ctx);
    av_packet_free(&d->pkt);
    av_frame_free(&d->frm);
    delete d;
}

HI264_EXPORT int Hi264DecAU(Hi264Handle handle, const std::uint8_t* stream, int length, std::uint64_t,
                            Hi264Picture* out, std::uint32_t)
{
    auto* d = static_cast<Decoder*>(handle);
    if (!d)
        return kHi264Stop;
    if (!stream || length <= 0)
        return Receive(d, out);
    return Feed(d, stream, length, out);
}

HI264_EXPORT int Hi264DecFrame(Hi264Handle handle, const std::uint8_t* stream, int length, std::uint64_t,
                               Hi264Picture* out, std::uint32_t)
{
    auto* d = static_cast<Decoder*>(handle);
    if (!d)
        return kHi264Stop;
    // Never a null packet: that would drain the decoder into end-of-stream
    // and lose the references the next predicted frame needs.
    if (!stream || length <= 0 || (stream == d->lastData && length == d->lastLength))
        return Receive(d, out);
    return Feed(d, stream, length, out);
}

HI264_EXPORT int Hi264DecImageEnhance(Hi264Handle, Hi264Picture*, std::uint32_t)
{
    // Looked up by the decoder objects, never called: nothing to enhance.
    return 0;
}
