// Helpers for the media tests: frame headers and decoder blocks made by hand,
// a decoder owner around a real video window, and a fake decoder table.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "media/DecoderThread.h"
#include "media/FrameDescriptor.h"
#include "media/VideoWnd.h"
#include "tests/platform/win/WinTestUtil.h"

namespace mediatest {

template <class Pred> bool WaitFor(Pred done, int ms = rztest::kEventWaitMs) { return wintest::WaitFor(done, ms); }

// A 64-byte frame header as the recorder writes it.
inline std::vector<uint8_t> FrameHeader(int channel, int type, int width, int height, uint32_t size)
{
    std::vector<uint8_t> h(kFrameHeaderSize, 0);
    h[0] = static_cast<uint8_t>(size & 0xFF);
    h[1] = static_cast<uint8_t>((size >> 8) & 0xFF);
    h[2] = static_cast<uint8_t>(((size >> 16) & 0x0F) | (type << 6));
    h[4] = static_cast<uint8_t>(height / 16);
    h[5] = static_cast<uint8_t>(width / 16);
    h[36] = static_cast<uint8_t>(channel & 0x0F);
    return h;
}

inline void* Block(int channel, int type, int width, int height, const std::vector<uint8_t>& data,
                   uint32_t generation = 0, uint32_t time = 0)
{
    const auto h = FrameHeader(channel, type, width, height, static_cast<uint32_t>(data.size()));
    PacketWords words{0, 0, 0, time};
    return BuildDecoderBlock(h.data(), words, data.data(), static_cast<uint32_t>(data.size()), generation);
}

// The fake decoder: each frame's first byte becomes the picture's luma; the
// picture is handed out with rows wider than the picture (padding), like
// libavcodec does. Options make it lie about its size or fail.
struct FakeState {
    std::atomic<int> creates{0};
    std::atomic<int> destroys{0};
    std::atomic<int> decodes{0};
    std::atomic<bool> failCreate{false};
    std::atomic<int> pictureScale{1};  // 2: the picture is twice the header's size
    std::atomic<int> lastAttrW{0}, lastAttrH{0};
};
inline FakeState& Fake()
{
    static FakeState s;
    return s;
}
inline void ResetFake()
{
    Fake().creates = 0;
    Fake().destroys = 0;
    Fake().decodes = 0;
    Fake().failCreate = false;
    Fake().pictureScale = 1;
}

struct FakeHandle {
    int w = 0, h = 0;
    std::vector<uint8_t> planes;
    bool pending = false;
    uint8_t luma = 0;
};

inline Hi264Handle FakeCreate(const uint32_t attr[8])
{
    if (Fake().failCreate)
        return nullptr;
    Fake().creates++;
    Fake().lastAttrW = static_cast<int>(attr[2]);
    Fake().lastAttrH = static_cast<int>(attr[3]);
    auto* h = new FakeHandle;
    h->w = static_cast<int>(attr[2] * 16);
    h->h = static_cast<int>(attr[3] * 16);
    return h;
}
inline void FakeDestroy(Hi264Handle handle)
{
    Fake().destroys++;
    delete static_cast<FakeHandle*>(handle);
}
inline int FakeGive(FakeHandle* h, Hi264Picture* out)
{
    if (!h->pending)
        return kHi264NeedMore;
    h->pending = false;
    const int s = Fake().pictureScale;
    const int w = h->w * s, rows = h->h * s;
    const int stride = w + 32, cstride = w / 2 + 16;
    h->planes.assign(static_cast<size_t>(stride * rows + 2 * cstride * (rows / 2)), 0);
    std::memset(h->planes.data(), h->luma, static_cast<size_t>(stride * rows));
    std::memset(h->planes.data() + stride * rows, 128, static_cast<size_t>(2 * cstride * (rows / 2)));
    std::memset(out, 0, sizeof *out);
    out->y = h->planes.data();
    out->u = h->planes.data() + stride * rows;
    out->v = out->u + cstride * (rows / 2);
    out->width = static_cast<uint32_t>(w);
    out->rows = static_cast<uint32_t>(rows);
    out->yStride = static_cast<uint32_t>(stride);
    out->cStride = static_cast<uint32_t>(cstride);
    return kHi264Picture;
}
inline int FakeAu(Hi264Handle handle, const uint8_t* stream, int len, uint64_t, Hi264Picture* out, uint32_t)
{
    auto* h = static_cast<FakeHandle*>(handle);
    if (stream && len > 0) {
        Fake().decodes++;
        h->luma = stream[0];
        h->pending = true;
    }
    return FakeGive(h, out);
}
inline int FakeFrame(Hi264Handle handle, const uint8_t* stream, int len, uint64_t pts, Hi264Picture* out,
                     uint32_t flags)
{
    (void)stream;
    (void)len;
    (void)pts;
    (void)flags;
    return FakeGive(static_cast<FakeHandle*>(handle), out);
}
inline const Hi264Api* FakeApi()
{
    static Hi264Api api{&FakeCreate, &FakeDestroy, &FakeFrame, &FakeAu, nullptr};
    return &api;
}

// The owner a decoder object sees: a real video window, a fake or real
// decoder table, and live admission by a mask.
class TestOwner : public IDecoderOwner, public IVideoOwner {
public:
    explicit TestOwner(const Hi264Api* api) : m_api(api) {}
    const Hi264Api* DecoderApi() override { return m_api; }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_lib; }
    CVideoWnd* VideoWnd() override { return wnd; }
    bool RefuseLive(int channel) override
    {
        const bool no = (refuse.load() >> channel) & 1;
        refusals += no;
        return no;
    }
    std::string CameraName(int channel) override
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        auto it = names.find(channel);
        return it == names.end() ? std::string() : it->second;
    }
    std::string RecorderTitle(int channel) override { return "CAM" + std::to_string(channel + 1); }
    VideoSessionState SessionState() override
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return state;
    }
    int LocalPlaySpeed() override { return localSpeed.load(); }

    CVideoWnd* wnd = nullptr;
    std::atomic<unsigned> refuse{0};
    std::atomic<int> refusals{0};  // frames refused so far
    std::atomic<int> localSpeed{0};  // the local player's speed step
    std::map<int, std::string> names;
    VideoSessionState state;
    std::mutex m_mutex;

private:
    const Hi264Api* m_api;
    CRITICAL_SECTION m_lib;
};

}  // namespace mediatest
