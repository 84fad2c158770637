// Remote playback pacing cost, side by side in one run on the test
// recorder's playback records for 16 channels of 704x480 at 30 fps:
//   (a) bare libavcodec decoding of each released frame, one context per
//       stream, single-threaded;
//   (b) the pacing buffer at speed step 4 (16x, key frames only, one a
//       channel every 2 s of media): records queued as the PLAY_DATA handler
//       queues them and released to 16 counting queues, credits handed to a
//       command sender whose own thread sends them and keeps the 50 ms pause,
//       as the session's does.
// The sides alternate in short blocks of the same frames; the CPU ratio is
// given over the run and as min, median and max over the blocks. Then,
// alone: the release lateness of every frame at speed 1, the spacing of the
// credits sent meanwhile, a paused buffer's CPU, and the 16x rate when every
// key frame (one a second) is sent. RZ_PLAY_BENCH_DEBUG=1 lists late frames.
//
// BM_PlaybackReleasePath: the buffer's own work for a frame (take, describe,
// credit, hand on) with an injected clock, so no wait is in it: what is left
// of (b) beyond it is the threads' waking and sleeping, one wake-up of the
// pacing thread a time step and two of the command sender a credit.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/SideBySide.h"
#include "media/PlaybackBuffer.h"
#include "session/CommandSender.h"
#include "session/Crc32.h"
#include "tools/recorder-sim/SimPlayback.h"
#include "tools/recorder-sim/SimVideo.h"

namespace {

constexpr int kStreams = 16;
constexpr int kWidth = 704, kHeight = 480, kFps = 30;
constexpr uint32_t kStartSec = 1700000000;

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Counting queues in place of decoders; credits go to a command sender
// whose thread notes when each goes out and then pauses 50 ms.
class CountingTarget : public IPlaybackTarget {
public:
    CountingTarget()
        : sender(
              [this](UINT, const void*, UINT) {
                  std::lock_guard<std::mutex> lock(m);
                  credits.push_back(Now());
                  return TRUE;
              },
              [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
    {
        sender.Open();
    }
    ~CountingTarget() override { sender.Stop(); }
    void SendCredit(DWORD frames) override
    {
        BYTE word[4] = {BYTE(frames >> 24), BYTE(frames >> 16), BYTE(frames >> 8), BYTE(frames)};
        sender.Post(61, word, sizeof word);
    }
    void PauseAtEnd() override {}
    bool QueueFrame(int, void* block) override
    {
        FrameDescriptor d;
        PacketWords p;
        const uint8_t* data = nullptr;
        ReadDecoderBlock(block, &d, &p, &data);
        {
            std::lock_guard<std::mutex> lock(m);
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            const double threadCpu = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
            rusage ru{};
            getrusage(RUSAGE_THREAD, &ru);
            if (releases.empty()) {
                firstThreadCpu = threadCpu;
                firstUsage = ru;
            }
            lastThreadCpu = threadCpu;
            lastUsage = ru;
            releases.push_back({Now(), PlayMediaTime(d.time_sec, d.time_usec)});
            if (int(releases.size()) == goal)
                done.notify_all();
        }
        FreeQueueBlock(block);
        ++count;
        return true;
    }
    // Waits until `goal` frames have been released.
    void WaitReleased()
    {
        std::unique_lock<std::mutex> lock(m);
        done.wait(lock, [&] { return int(releases.size()) >= goal; });
    }
    bool HasDecoder(int) override { return true; }
    DWORD VisibleChannelMask() override { return 0xFFFF; }
    bool QueueAudio(int, const BYTE*, size_t) override { return true; }
    bool HasAudioOutput() override { return false; }

    struct Release {
        double wall;
        int64_t media;
    };
    std::mutex m;
    std::condition_variable done;
    int goal = 0;
    std::vector<Release> releases;
    std::vector<double> credits;  // when each credit went out
    // The pacing thread's own CPU time at the first and the last release.
    double firstThreadCpu = 0, lastThreadCpu = 0;
    // Its switches and page faults over the same span.
    rusage firstUsage{}, lastUsage{};
    std::atomic<int> count{0};
    CCommandSender sender;
};

// Records of `groups` time steps of `stepMs` media, all 16 channels each.
std::vector<std::vector<uint8_t>> Records(const std::vector<std::vector<rzsim::EncodedFrame>>& clips, int groups,
                                          int64_t stepMs, bool keyOnly, int64_t startMs)
{
    std::vector<std::vector<uint8_t>> out;
    for (int g = 0; g < groups; ++g) {
        const int64_t ms = startMs + g * stepMs;
        for (int c = 0; c < kStreams; ++c) {
            const auto& clip = clips[size_t(c)];
            const rzsim::EncodedFrame& f = keyOnly ? clip[0] : clip[size_t(g) % clip.size()];
            out.push_back(rzsim::BuildPlayVideo(c, f.data, keyOnly || f.key, kWidth, kHeight, uint32_t(ms / 1000),
                                                uint32_t(ms % 1000) * 1000, false));
        }
    }
    return out;
}

struct Block {
    double cpu = 0, wall = 0;
    double pacingThreadCpu = 0;  // between the first and the last release
    long switches = 0, faults = 0;  // of the pacing thread, over the same span
    int frames = 0;
    int64_t mediaSpan = 0;
    double paceWall = 0;
};

// (b): one block through a fresh pacing buffer at `speed`.
Block PaceBlock(const std::vector<std::vector<uint8_t>>& records, int speed, CountingTarget* target = nullptr)
{
    CountingTarget local;
    CountingTarget* t = target ? target : &local;
    PlayShared shared;
    shared.speed = speed;
    shared.state = 3;
    shared.restart = 1;
    shared.reanchor = 1;
    CPlaybackBuffer buf(&shared, t, &Crc32);
    for (const auto& r : records)
        buf.Append(PacketWords{}, r.data(), r.size());
    const int goal = int(records.size());
    {
        std::lock_guard<std::mutex> lock(t->m);
        t->goal = goal;
    }
    const double c0 = CpuSeconds(), w0 = Now();
    shared.cmdState = 0;
    buf.Wake();
    t->WaitReleased();
    Block b;
    b.cpu = CpuSeconds() - c0;
    b.pacingThreadCpu = t->lastThreadCpu - t->firstThreadCpu;
    b.switches = (t->lastUsage.ru_nvcsw - t->firstUsage.ru_nvcsw) + (t->lastUsage.ru_nivcsw - t->firstUsage.ru_nivcsw);
    b.faults = t->lastUsage.ru_minflt - t->firstUsage.ru_minflt;
    b.wall = Now() - w0;
    b.frames = goal;
    // A frame goes out once the one before it is due: the wall time from
    // the second group's first release to the last group's first release
    // covers the media from the first group's time to the next-to-last's.
    std::lock_guard<std::mutex> lock(t->m);
    const auto& r = t->releases;
    const size_t n = r.size();
    if (n >= size_t(3 * kStreams)) {
        b.mediaSpan = std::abs(r[n - 1 - kStreams].media - r[kStreams - 1].media);
        b.paceWall = r[n - kStreams].wall - r[kStreams].wall;
    }
    return b;
}

struct BareDecoders {
    std::vector<AVCodecContext*> ctx;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frm = av_frame_alloc();
    BareDecoders()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        for (int c = 0; c < kStreams; ++c) {
            AVCodecContext* x = avcodec_alloc_context3(codec);
            x->thread_count = 1;
            avcodec_open2(x, codec, nullptr);
            ctx.push_back(x);
        }
    }
    ~BareDecoders()
    {
        for (auto* x : ctx)
            avcodec_free_context(&x);
        av_packet_free(&pkt);
        av_frame_free(&frm);
    }
    // Decodes each record's frame on its channel's context.
    Block Run(const std::vector<std::vector<uint8_t>>& records)
    {
        const double c0 = CpuSeconds(), w0 = Now();
        int i = 0;
        for (const auto& r : records) {
            const int c = i++ % kStreams;
            const size_t len = r.size() - PlayRecord::kDataOffset;
            av_new_packet(pkt, int(len));
            std::copy(r.begin() + PlayRecord::kDataOffset, r.end(), pkt->data);
            avcodec_send_packet(ctx[size_t(c)], pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx[size_t(c)], frm) == 0)
                av_frame_unref(frm);
        }
        Block b;
        b.cpu = CpuSeconds() - c0;
        b.wall = Now() - w0;
        b.frames = int(records.size());
        return b;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_PlaybackPacing(benchmark::State& state)
{
    std::vector<std::vector<rzsim::EncodedFrame>> clips(kStreams);
    for (int c = 0; c < kStreams; ++c) {
        std::string error;
        if (!rzsim::EncodeChannelClip(c, kWidth, kHeight, kFps, kFps, clips[size_t(c)], error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        LoadNote load("playback pacing");
        // Side by side at 16x: 10 groups (160 frames, 20 s of media) a block.
        const auto trick = Records(clips, 10, 2000, true, int64_t(kStartSec) * 1000);
        BareDecoders bare;
        Block a, b;
        int64_t media = 0;
        double wall = 0;
        std::vector<double> blockRatios;
        const int rounds = 12;
        for (int r = 0; r < rounds; ++r) {
            Block x, y;
            if (r % 2 == 0) {
                x = bare.Run(trick);
                y = PaceBlock(trick, 4);
            } else {
                y = PaceBlock(trick, 4);
                x = bare.Run(trick);
            }
            a.cpu += x.cpu;
            a.frames += x.frames;
            b.cpu += y.cpu;
            b.pacingThreadCpu += y.pacingThreadCpu;
            b.switches += y.switches;
            b.faults += y.faults;
            b.frames += y.frames;
            media += y.mediaSpan;
            wall += y.paceWall;
            blockRatios.push_back((y.cpu / y.frames) / (x.cpu / x.frames));
        }
        const double aPer = a.cpu / a.frames, bPer = b.cpu / b.frames;
        std::fprintf(stderr,
                     "playback 16x: (a) %.1f us CPU/frame, (b) %.1f us CPU/frame, (b)/(a) %.3f over the run, %s "
                     "(goal <= 0.10)\n",
                     aPer * 1e6, bPer * 1e6, bPer / aPer, RatioText(StatsOf(blockRatios)).c_str());
        std::fprintf(stderr,
                     "playback 16x: of (b), the pacing thread itself %.1f us CPU/frame, %.2f context switches and %.2f "
                     "page faults a frame\n",
                     b.pacingThreadCpu / b.frames * 1e6, double(b.switches) / b.frames, double(b.faults) / b.frames);
        std::fprintf(stderr, "playback 16x: media rate %.2fx = %.3f of 16x (goal >= 0.95)\n",
                     double(media) / 1000.0 / wall, double(media) / 1000.0 / wall / 16.0);

        // Speed 1: 10 s of 16 x 30 fps, every frame counted (the frames of a
        // time step go together, so a shorter run makes its p99 the single
        // worst wake-up).
        {
            const auto normal = Records(clips, 10 * kFps, 1000 / kFps, false, int64_t(kStartSec) * 1000);
            CountingTarget t;
            PaceBlock(normal, 1, &t);
            t.sender.Stop();
            std::vector<double> late;
            // The anchor is 100 ms before the first frame; a frame may go once
            // the one before it is due.
            const double t0 = t.releases.front().wall;
            const int64_t m0 = t.releases.front().media - 100;
            for (size_t i = 1; i < t.releases.size(); ++i) {
                const double due = t0 + double(t.releases[i - 1].media - m0) / 1000.0;
                late.push_back((t.releases[i].wall - due) * 1000.0);
                if (late.back() > 5 && std::getenv("RZ_PLAY_BENCH_DEBUG"))
                    std::fprintf(stderr, "late %zu: %.1f ms\n", i, late.back());
            }
            double closest = 1e9;
            for (size_t i = 1; i < t.credits.size(); ++i)
                closest = std::min(closest, (t.credits[i] - t.credits[i - 1]) * 1000.0);
            std::fprintf(stderr,
                         "playback 1x: release - due over all %zu frames: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                         "(goal p99 <= 5 ms)\n",
                         late.size() + 1, Percentile(late, 0.5), Percentile(late, 0.99),
                         late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()));
            std::fprintf(stderr, "playback 1x: %zu credits sent meanwhile, the closest two %.1f ms apart (at least 50)\n",
                         t.credits.size(), t.credits.size() > 1 ? closest : 0.0);
        }

        // A paused buffer.
        {
            CountingTarget t;
            PlayShared shared;
            shared.cmdState = 1;
            shared.paused = 1;
            CPlaybackBuffer buf(&shared, &t, &Crc32);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const double c0 = CpuSeconds(), w0 = Now();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double share = (CpuSeconds() - c0) / (Now() - w0);
            std::fprintf(stderr, "playback paused: %.2f%% of a core (goal <= 2%%)\n", share * 100.0);
        }

        // For the record: every key frame (one a second a channel) at 16x.
        {
            const auto every = Records(clips, 20, 1000, true, int64_t(kStartSec) * 1000);
            const Block e = PaceBlock(every, 4);
            std::fprintf(stderr, "playback 16x, every key frame: media rate %.2fx (%.0f frames/s)\n",
                         double(e.mediaSpan) / 1000.0 / e.paceWall, e.frames / e.wall);
        }
    }
}

// The release path alone: a fake clock that never waits, frames of one time
// step per group, key frames of a real size.
class InstantClock : public IPlayClock {
public:
    std::int64_t now = 0;
    std::int64_t TickMs() override { return now; }
    void SleepMs(DWORD ms) override { now += ms; }
};

class DiscardingTarget : public IPlaybackTarget {
public:
    void SendCredit(DWORD) override {}
    void PauseAtEnd() override {}
    bool QueueFrame(int, void* block) override
    {
        FreeQueueBlock(block);
        return true;
    }
    bool HasDecoder(int) override { return true; }
    DWORD VisibleChannelMask() override { return 0xFFFF; }
    bool QueueAudio(int, const BYTE*, size_t) override { return true; }
    bool HasAudioOutput() override { return false; }
};

void BM_PlaybackReleasePath(benchmark::State& state)
{
    std::vector<std::vector<rzsim::EncodedFrame>> clips(kStreams);
    for (int c = 0; c < kStreams; ++c) {
        std::string error;
        if (!rzsim::EncodeChannelClip(c, kWidth, kHeight, kFps, 1, clips[size_t(c)], error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const auto records = Records(clips, 64, 2000, true, int64_t(kStartSec) * 1000);
    InstantClock clock;
    DiscardingTarget target;
    PlayShared shared;
    shared.speed = 4;
    shared.state = 3;
    shared.cmdState = 0;
    CPlaybackBuffer buf(&shared, &target, &Crc32, &clock, false);
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shared.restart = 1;
        shared.reanchor = 1;
        for (const auto& r : records)
            buf.Append(PacketWords{}, r.data(), r.size());
        state.ResumeTiming();
        while (buf.VideoPending() > 0)
            buf.StepVideo();
        frames += int64_t(records.size());
    }
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PlaybackReleasePath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaybackPacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
