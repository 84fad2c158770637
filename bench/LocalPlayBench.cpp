// Local playback at its fastest speed, side by side in one run on the same
// recording: 16 channels of 704x480 from the test recorder's encoder, 30 fps,
// one key frame a second, written by the download writer at the start
// (RZ_BENCH_PLAY_SECONDS, default 600 seconds of recording).
//   (b) the engine at speed 6 with a clock that never waits: reader, decoder
//       objects, the decoder module, conversion and drawing into the tiles;
//   (a) bare libavcodec decoding, one context per stream, no codec threads,
//       of exactly the key frames the engine queued;
//   (f) the image path's floor: (a) + Yuv420ToRgb24 of every picture + one
//       unsmoothed scale into a tile-sized image.
// Two rounds, the order of the sides turned in the second. Prints the CPU
// time ratios (b)/(f) (goal at most 1.15) and (b)/(a), and frames shown per
// second.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "localplay/LocalPlayback.h"
#include "localplay/TransferThread.h"
#include "media/DecoderThread.h"
#include "media/Hi264Api.h"
#include "media/VideoWnd.h"
#include "media/Yuv420ToRgb24.h"
#include "platform/sys/ByteOrder.h"
#include "tools/recorder-sim/SimVideo.h"

namespace {

constexpr int kStreams = 16, kWidth = 704, kHeight = 480, kFps = 30;
constexpr int kAreaW = 1280, kAreaH = 960;

double Cpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Wall()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class NoWaitClock : public localplay::IPlayerClock {
public:
    uint64_t NowMs() override { return m_now.load(); }
    // Time moves on by what was asked; the thread gives way briefly, so a
    // wait for the decoders costs no spinning.
    void SleepMs(DWORD ms) override
    {
        m_now += ms;
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    std::atomic<uint64_t> m_now{1};
};

class Owner : public IDecoderOwner {
public:
    Owner(CVideoWnd* wnd, const Hi264Api* api) : m_wnd(wnd), m_api(api) { InitializeCriticalSection(&m_lock); }
    ~Owner() override { DeleteCriticalSection(&m_lock); }
    const Hi264Api* DecoderApi() override { return m_api; }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_lock; }
    CVideoWnd* VideoWnd() override { return m_wnd; }

private:
    CVideoWnd* m_wnd;
    const Hi264Api* m_api;
    CRITICAL_SECTION m_lock;
};

// Counts the key frames queued per channel before handing them on.
class CountingSink : public localplay::ILocalDecoderSink {
public:
    CountingSink(std::unique_ptr<localplay::ILocalDecoderSink> inner, std::atomic<int>* count)
        : m_inner(std::move(inner)), m_count(count)
    {
    }
    bool Append(void* block) override
    {
        ++*m_count;
        return m_inner->Append(block);
    }
    int Pending() override { return m_inner->Pending(); }

private:
    std::unique_ptr<localplay::ILocalDecoderSink> m_inner;
    std::atomic<int>* m_count;
};

class Host : public localplay::ILocalPlayerHost {
public:
    void SetPlayButtons(int, int) override {}
    void EnablePlayButtons(bool) override {}
    void SetSliderRange(DWORD) override {}
    void SetSliderPos(DWORD) override {}
    void SetMainClock(DWORD) override {}
    void SetLocalLayout(int, const localplay::PageTable&) override {}
    void SetPageTable(const localplay::PageTable&) override {}
    void ShowChannels(DWORD) override {}
    void EndLocalView() override {}
    void RepaintVideo(DWORD) override {}
    void ShowPlayToolbar() override {}
    void ClosePlayToolbar() override {}
    void RecheckToolbar() override {}
    void WriteClientLog(int, int) override {}
    void SetViewState(int) override {}
    WORD VisibleChannelMask() override { return 0xFFFF; }
    void ClearNewMask() override {}
    void SetWatermarkState(int, int) override {}
    void ClearAudioMark(int) override {}
    bool WatermarkSetting() override { return false; }
    int AudioBufSetting() override { return 2; }
    bool WaveOutPresent() override { return false; }
    std::int32_t WatermarkSum(const BYTE*, int) override { return 0; }
    int SelectedAudioChannel() override { return -1; }
    void SetSelectedAudioChannel(int) override {}
    void ClearRememberedMask() override {}
};

bool WriteRecording(const std::string& folder, const std::vector<std::vector<rzsim::EncodedFrame>>& clips, int seconds)
{
    TransferConfig c;
    c.folder = folder;
    c.name = "fast";
    c.post = [](UINT, WPARAM, LPARAM) {};
    c.clock = [] { return DWORD(9000); };
    CTransferThread w(c);
    if (!w.Start())
        return false;
    for (int s = 0; s < seconds; ++s)
        for (int f = 0; f < kFps; ++f)
            for (int ch = 0; ch < kStreams; ++ch) {
                const auto& e = clips[size_t(ch)][size_t(f)];
                std::vector<BYTE> b(192 + e.data.size(), 0);
                StoreLE32(&b[16], 0x20061123);
                StoreLE32(&b[24], DWORD(2000000 + s));
                StoreLE32(&b[28], DWORD(e.data.size()));
                StoreLE32(&b[40], 1);
                StoreLE32(&b[84], DWORD(f) * 33333);
                BYTE* rh = &b[128];
                const size_t n = e.data.size();
                rh[0] = BYTE(n);
                rh[1] = BYTE(n >> 8);
                rh[2] = BYTE(((n >> 16) & 0x0F) | ((e.key ? 0 : 1) << 6));
                rh[4] = BYTE(kHeight / 16);
                rh[5] = BYTE(kWidth / 16);
                StoreLE32(rh + 20, DWORD(2000000 + s));
                StoreLE32(rh + 24, DWORD(f) * 33333);
                rh[36] = BYTE(ch);
                std::copy(e.data.begin(), e.data.end(), b.begin() + 192);
                DWORD header[4] = {295u << 7, DWORD(b.size()) | (1u << 30), 0, 0};
                if (!w.PushBlock(header, b.data(), b.size()))
                    return false;
            }
    w.Stop();
    return w.Completed();
}

// One stream's bare decoding of its key frame `count` times; with `draw`,
// each picture converted and scaled into a tile.
void Bare(const rzsim::EncodedFrame& key, int count, bool draw, int tileW, int tileH)
{
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, ctx->codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frm = av_frame_alloc();
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    QImage tile(tileW, tileH, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        av_new_packet(pkt, int(key.data.size()));
        std::copy(key.data.begin(), key.data.end(), pkt->data);
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frm) == 0) {
            if (draw) {
                Yuv420ToRgb24(rgb.data(), kWidth, frm->data[0], frm->data[1], frm->data[2], frm->linesize[0],
                              frm->linesize[1], kWidth, kHeight);
                const QImage picture(rgb.data(), kWidth, kHeight, kWidth * 3, QImage::Format_BGR888);
                QPainter p(&tile);
                p.drawImage(QRect(0, 0, tileW, tileH), picture);
            }
            benchmark::DoNotOptimize(tile.constBits());
            av_frame_unref(frm);
        }
    }
    av_frame_free(&frm);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

void BareAll(const std::vector<std::vector<rzsim::EncodedFrame>>& clips, const std::vector<int>& counts, bool draw,
             int tileW, int tileH)
{
    std::vector<std::thread> threads;
    for (int c = 0; c < kStreams; ++c)
        threads.emplace_back([&, c] { Bare(clips[size_t(c)][0], counts[size_t(c)], draw, tileW, tileH); });
    for (auto& t : threads)
        t.join();
}

void BM_LocalFastestPlay(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "rz_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    const Hi264Api* api = LoadHi264Module();
    std::vector<std::vector<rzsim::EncodedFrame>> clips(kStreams);
    std::string error;
    for (int c = 0; c < kStreams; ++c)
        if (!rzsim::EncodeChannelClip(c, kWidth, kHeight, kFps, kFps, clips[size_t(c)], error)) {
            state.SkipWithError("no encoder");
            return;
        }
    if (!api || !api->Usable()) {
        state.SkipWithError("no decoder module");
        return;
    }
    const char* secondsEnv = std::getenv("RZ_BENCH_PLAY_SECONDS");
    const int seconds = secondsEnv ? std::max(2, std::atoi(secondsEnv)) : 600;
    const std::string folder = (std::filesystem::current_path() / "bench_local_play").string() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!WriteRecording(folder, clips, seconds)) {
        state.SkipWithError("the download writer failed");
        return;
    }

    for (auto _ : state) {
        CVideoWnd wnd;
        wnd.Create(nullptr);
        wnd.SetVideoArea(0, 0, kAreaW, kAreaH, 1, kVideoBackground);
        wnd.SetViewKind(3);
        wnd.SetSplitMode(14);
        wnd.ApplyLayout();
        wnd.SetChannelMask(0xFFFF, FALSE);
        std::atomic<int> drawn{0};
        wnd.SetTileDrawnHook([&](int) { ++drawn; });
        const CRect tileRect = wnd.GetTileRect(0);
        Owner owner(&wnd, api);
        Host host;
        std::vector<int> counts(kStreams, 0);
        double cpuB = 0, cpuA = 0, cpuF = 0, wallB = 0;
        int shownB = 0;
        for (int round = 0; round < 2; ++round) {
            const int order[2][3] = {{0, 1, 2}, {2, 1, 0}};
            for (int side : order[round]) {
                const double c0 = Cpu(), w0 = Wall();
                if (side == 0) {
                    localplay::CLocalPlayList list;
                    localplay::LocalPlayRequest req;
                    req.start = 2000000;
                    NoWaitClock clock;
                    std::vector<std::atomic<int>> queued(kStreams);
                    auto inner = localplay::DecoderThreadSinks(&owner);
                    localplay::LocalPlayerConfig c;
                    c.host = &host;
                    c.list = &list;
                    c.clock = &clock;
                    c.decoders = [&](int ch) {
                        return std::make_unique<CountingSink>(inner(ch), &queued[size_t(ch)]);
                    };
                    if (!localplay::BuildPlayList(folder, req, &list))
                        break;
                    const int before = drawn.load();
                    localplay::CLocalPlayer player(c);
                    player.StartPlay();
                    player.PlayControl(localplay::CLocalPlayer::kPlay);
                    for (int k = 0; k < 5; ++k)
                        player.PlayControl(localplay::CLocalPlayer::kForward);
                    while (player.Mode() != localplay::CLocalPlayer::kPause)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    player.StopPlay(true);
                    cpuB += Cpu() - c0;
                    wallB += Wall() - w0;
                    shownB += drawn.load() - before;
                    for (int ch = 0; ch < kStreams; ++ch)
                        counts[size_t(ch)] = queued[size_t(ch)].load();
                } else {
                    BareAll(clips, counts, side == 2, tileRect.Width(), tileRect.Height());
                    (side == 1 ? cpuA : cpuF) += Cpu() - c0;
                }
            }
        }
        int total = 0;
        for (int n : counts)
            total += n;
        std::fprintf(stderr,
                     "\nlocal play at speed 6, %d s of 16 x %dx%d at %d fps: %d key frames queued a run, "
                     "%.0f frames shown per second\n  CPU (b)/(f) %.3f (goal <= 1.15), (b)/(a) %.3f\n",
                     seconds, kWidth, kHeight, kFps, total, wallB > 0 ? double(shownB) / wallB : 0.0,
                     cpuF > 0 ? cpuB / cpuF : 0.0, cpuA > 0 ? cpuB / cpuA : 0.0);
        state.counters["b_over_f"] = cpuF > 0 ? cpuB / cpuF : 0.0;
        wnd.DestroyWindow();
    }
    std::filesystem::remove_all(folder);
    FreeHi264Module(api);
}

} // namespace

BENCHMARK(BM_LocalFastestPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
