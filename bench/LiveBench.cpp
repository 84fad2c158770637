// Live video cost, side by side in one run on the same 16 streams of 704x480
// from the test recorder's encoder (in process, unpaced), the sides
// alternating in short blocks (one clip of every stream per block):
//   (a)     bare libavcodec decoding of every frame, one context and one
//           thread per stream (no codec threads);
//   (f-gdi) the image path's floor: (a) + Yuv420ToRgb24 of every picture +
//           one unsmoothed scale into a tile-sized image (libswscale, point);
//   (f-gl)  the OpenGL path's floor: (a) + one bounded copy of the planes;
//   (b-gdi) the client from a LIVE_DATA content to a drawn tile: the live
//           split, decoder objects, the decoder module, the copy, the
//           conversion and the tile drawing;
//   (b-gl)  the same up to the texture upload (planes kept, no GPU here).
// CPU time is the process's (decoder threads included), on the benchmark's
// pinned cores, so the client's 16 decoder threads and the bare side's meet
// the same contention. Goals: each path's client at most 1.15 x its floor,
// given over the run and as min, median and max of the rounds' ratios. After
// the blocks, 16 streams are paced at 30 fps on the image path for the
// latency from a frame's arrival to its tile being drawn (goal: p99 at most
// 33 ms). Figures go to standard error.
//
// RZ_LIVE_BENCH_ROUNDS sets the rounds (default 4).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "bench/BenchApp.h"
#include "bench/SideBySide.h"
#include "media/DecoderThread.h"
#include "media/Hi264Api.h"
#include "media/VideoWnd.h"
#include "media/Yuv420ToRgb24.h"
#include "session/SessionLive.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimVideo.h"

namespace {

constexpr int kStreams = 16;
constexpr int kWidth = 704, kHeight = 480, kFps = 30, kClip = 30;
constexpr int kAreaW = 1280, kAreaH = 960;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

using Clock = std::chrono::steady_clock;

struct Streams {
    std::vector<std::vector<rzsim::EncodedFrame>> clips;
    std::vector<std::vector<std::vector<uint8_t>>> contents;  // LIVE_DATA contents
};

bool MakeStreams(Streams& s)
{
    s.clips.resize(kStreams);
    s.contents.resize(kStreams);
    for (int c = 0; c < kStreams; ++c) {
        std::string error;
        if (!rzsim::EncodeChannelClip(c, kWidth, kHeight, kFps, kClip, s.clips[c], error)) {
            std::fprintf(stderr, "live bench: %s\n", error.c_str());
            return false;
        }
        for (int i = 0; i < kClip; ++i) {
            const auto& f = s.clips[c][static_cast<size_t>(i)];
            s.contents[c].push_back(
                rzsim::BuildLiveVideo(c, f.data, f.key, kWidth, kHeight, 0, static_cast<uint32_t>(i), f.data.size()));
        }
    }
    return true;
}

// ---- the floors -----------------------------------------------------------

// One stream decoded by one thread of its own, as the client's decoder
// objects do, so both sides meet the same contention for the cores.
struct BareStream {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frm = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(kWidth) * kHeight * 3);
    std::vector<uint8_t> tile;
    std::vector<uint8_t> planes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 3 / 2);
    int tileW, tileH;

    BareStream(int tw, int th) : tileW(tw), tileH(th)
    {
        tile.resize(size_t(tw) * th * 4);
        ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        ctx->thread_count = 1;
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(ctx, ctx->codec, nullptr);
        sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, tw, th, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                             nullptr, nullptr);
    }
    ~BareStream()
    {
        avcodec_free_context(&ctx);
        av_packet_free(&pkt);
        av_frame_free(&frm);
        sws_freeContext(sws);
    }

    // mode 0: decode only; 1: + conversion and scale; 2: + plane copy.
    void Run(const std::vector<rzsim::EncodedFrame>& clip, int mode)
    {
        for (const auto& f : clip) {
            av_new_packet(pkt, static_cast<int>(f.data.size()));
            std::copy(f.data.begin(), f.data.end(), pkt->data);
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frm) == 0) {
                if (mode == 1) {
                    Yuv420ToRgb24(rgb.data(), kWidth, frm->data[0], frm->data[1], frm->data[2], frm->linesize[0],
                                  frm->linesize[1], kWidth, kHeight);
                    // The floor's scale is libswscale's unsmoothed one: a
                    // painter's scale costs more than the client's own.
                    const uint8_t* src[1] = {rgb.data()};
                    const int srcStride[1] = {kWidth * 3};
                    uint8_t* dst[1] = {tile.data()};
                    const int dstStride[1] = {tileW * 4};
                    sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
                } else if (mode == 2) {
                    Hi264Picture pic{};
                    pic.y = frm->data[0];
                    pic.u = frm->data[1];
                    pic.v = frm->data[2];
                    pic.width = static_cast<uint32_t>(frm->width);
                    pic.rows = static_cast<uint32_t>(frm->height);
                    pic.yStride = static_cast<uint32_t>(frm->linesize[0]);
                    pic.cStride = static_cast<uint32_t>(frm->linesize[1]);
                    CopyPictureToFrame(pic, kWidth, kHeight, planes.data(), planes.size());
                }
                benchmark::DoNotOptimize(tile.data());
                benchmark::DoNotOptimize(planes.data());
                av_frame_unref(frm);
            }
        }
    }
};

struct BareDecoders {
    std::vector<std::unique_ptr<BareStream>> streams;

    BareDecoders(int tw, int th)
    {
        for (int c = 0; c < kStreams; ++c)
            streams.push_back(std::make_unique<BareStream>(tw, th));
    }
    void Run(const Streams& s, int mode)
    {
        std::vector<std::thread> threads;
        for (int c = 0; c < kStreams; ++c)
            threads.emplace_back([&, c] { streams[static_cast<size_t>(c)]->Run(s.clips[static_cast<size_t>(c)], mode); });
        for (auto& t : threads)
            t.join();
    }
};

// ---- the client -----------------------------------------------------------

struct ClientPath {
    CVideoWnd wnd;
    std::unique_ptr<CLiveStream> live;
    std::mutex lock;
    std::vector<Clock::time_point> arrival = std::vector<Clock::time_point>(size_t(kStreams) * kClip);
    std::vector<double> latenciesMs;
    std::atomic<int> drawn{0};
    bool record = false;

    ClientPath(const Hi264Api* api, bool planar)
    {
        wnd.Create(nullptr);
        wnd.SetOsdFont(13, 700, "Arial");
        wnd.SetVideoArea(0, 0, kAreaW, kAreaH, 1, kVideoBackground);
        wnd.ShowWindow(SW_HIDE);  // the present to the screen is not part of the path measured
        if (planar)
            wnd.UsePlanarFramesWithoutDisplay();
        wnd.SetTileDrawnHook([this](int c) {
            const auto now = Clock::now();
            const DWORD seq = wnd.GetFrameTime(c);
            if (record && seq < static_cast<DWORD>(kClip)) {
                std::lock_guard<std::mutex> g(lock);
                latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(now - arrival[size_t(c) * kClip + seq]).count());
            }
            drawn.fetch_add(1);
        });
        live = std::make_unique<CLiveStream>(nullptr, &wnd, api);
        wnd.SetOwner(live.get());
        live->OnLiveStart(kStreams);
        live->OnLiveChannelInfo(0xFFFF);
    }
    ~ClientPath()
    {
        live.reset();
        wnd.DestroyWindow();
    }
    void Feed(const Streams& s, int c, int i)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            arrival[size_t(c) * kClip + size_t(i)] = Clock::now();
        }
        const auto& content = s.contents[c][static_cast<size_t>(i)];
        live->OnLiveData(content.data(), content.size(), static_cast<DWORD>(i), FALSE);
    }
    // Waits for as long as tiles keep being drawn (30 s without one ends it).
    bool WaitDrawn(int target)
    {
        auto last = Clock::now();
        int seen = drawn.load();
        while (drawn.load() < target) {
            if (drawn.load() != seen) {
                seen = drawn.load();
                last = Clock::now();
            } else if (Clock::now() - last > std::chrono::seconds(30)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QCoreApplication::processEvents();
        return drawn.load() >= target;
    }
    void Run(const Streams& s)
    {
        const int target = drawn.load() + kStreams * kClip;
        for (int i = 0; i < kClip; ++i)
            for (int c = 0; c < kStreams; ++c)
                Feed(s, c, i);
        if (!WaitDrawn(target))
            std::fprintf(stderr, "live bench: frames went missing (%d of %d)\n", drawn.load(), target);
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

void BM_LiveDecodeAndDraw(benchmark::State& state)
{
    BenchApp();
    const Hi264Api* api = LoadHi264Module();
    Streams streams;
    if (!api || !api->Usable() || !MakeStreams(streams)) {
        state.SkipWithError("no decoder module or no encoder");
        return;
    }
    const int rounds = std::max(1, std::getenv("RZ_LIVE_BENCH_ROUNDS") ? std::atoi(std::getenv("RZ_LIVE_BENCH_ROUNDS")) : 4);
    const CRect tileRect = vlayout::CellRect(14, 0, kAreaW, kAreaH, 1);

    for (auto _ : state) {
        LoadNote load("live video");
        BareDecoders bare(tileRect.Width(), tileRect.Height());
        ClientPath gdi(api, false);
        ClientPath gl(api, true);
        enum Side { A, FGdi, BGdi, FGl, BGl, Sides };
        const char* names[Sides] = {"(a) bare decode", "(f) image floor", "(b) image client", "(f) OpenGL floor",
                                    "(b) OpenGL client"};
        double cpu[Sides] = {};
        double wall[Sides] = {};
        std::vector<double> gdiRatios, glRatios;
        // A first block of each side warms caches and decoders and is not counted.
        for (int round = -1; round < rounds; ++round) {
            double roundCpu[Sides] = {};
            for (int k = 0; k < Sides; ++k) {
                const int side = (k + std::max(round, 0)) % Sides;  // the order turns every round
                const double c0 = CpuSeconds();
                const auto w0 = Clock::now();
                switch (side) {
                case A: bare.Run(streams, 0); break;
                case FGdi: bare.Run(streams, 1); break;
                case FGl: bare.Run(streams, 2); break;
                case BGdi: gdi.Run(streams); break;
                case BGl: gl.Run(streams); break;
                }
                if (round >= 0) {
                    roundCpu[side] = CpuSeconds() - c0;
                    cpu[side] += roundCpu[side];
                    wall[side] += std::chrono::duration<double>(Clock::now() - w0).count();
                }
            }
            if (round >= 0) {
                gdiRatios.push_back(roundCpu[BGdi] / roundCpu[FGdi]);
                glRatios.push_back(roundCpu[BGl] / roundCpu[FGl]);
            }
        }
        const double frames = double(rounds) * kStreams * kClip;
        std::fprintf(stderr, "\nLive video, %d streams of %dx%d, %d rounds of %d frames per stream per side:\n",
                     kStreams, kWidth, kHeight, rounds, kClip);
        for (int s = 0; s < Sides; ++s)
            std::fprintf(stderr, "  %-18s CPU %7.1f us/frame  wall %7.1f us/frame\n", names[s], cpu[s] / frames * 1e6,
                         wall[s] / frames * 1e6);
        const RatioStats gdiStats = StatsOf(gdiRatios), glStats = StatsOf(glRatios);
        std::fprintf(stderr, "  image path  CPU (b)/(f) %.3f over the run, %s; (b)/(a) %.3f (goal: at most 1.15, %s)\n",
                     cpu[BGdi] / cpu[FGdi], RatioText(gdiStats).c_str(), cpu[BGdi] / cpu[A],
                     gdiStats.median <= 1.15 ? "met" : "MISSED");
        std::fprintf(stderr, "  OpenGL path CPU (b)/(f) %.3f over the run, %s; (b)/(a) %.3f (goal: at most 1.15, %s)\n",
                     cpu[BGl] / cpu[FGl], RatioText(glStats).c_str(), cpu[BGl] / cpu[A],
                     glStats.median <= 1.15 ? "met" : "MISSED");
        state.counters["gdi_b_over_f"] = cpu[BGdi] / cpu[FGdi];
        state.counters["gl_b_over_f"] = cpu[BGl] / cpu[FGl];

        // Latency, unpaced (every stream's clip at once) and paced at 30 fps.
        gdi.record = true;
        gdi.latenciesMs.clear();
        gdi.Run(streams);
        const std::vector<double> unpaced = gdi.latenciesMs;
        gdi.latenciesMs.clear();
        const int target = gdi.drawn.load() + 3 * kStreams * kClip;
        auto next = Clock::now();
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < kClip; ++i) {
                std::this_thread::sleep_until(next);
                for (int c = 0; c < kStreams; ++c)
                    gdi.Feed(streams, c, i);
                next += std::chrono::microseconds(1000000 / kFps);
            }
        }
        gdi.WaitDrawn(target);
        gdi.record = false;
        std::fprintf(stderr, "  latency arrival -> tile drawn, image path: unpaced p50 %.1f ms p99 %.1f ms; "
                             "paced 30 fps p50 %.1f ms p99 %.1f ms (%zu frames; goal p99 at most 33 ms, %s)\n",
                     Percentile(unpaced, 0.5), Percentile(unpaced, 0.99), Percentile(gdi.latenciesMs, 0.5),
                     Percentile(gdi.latenciesMs, 0.99), gdi.latenciesMs.size(),
                     Percentile(gdi.latenciesMs, 0.99) <= 33 ? "met" : "MISSED");
        state.counters["paced_p99_ms"] = Percentile(gdi.latenciesMs, 0.99);
    }
    FreeHi264Module(api);
}

BENCHMARK(BM_LiveDecodeAndDraw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
