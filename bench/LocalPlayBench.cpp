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
// The sides alternate in short blocks of 30 s of recording: the engine's
// reader is held at each block's end while the bare sides decode that
// block's key frames, the engine going first in one block and last in the
// next. Prints the CPU time ratios (b)/(f) (goal at most 1.15) and (b)/(a)
// per key frame, over the run and over the blocks, and frames shown per
// second.
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/BenchApp.h"
#include "bench/SideBySide.h"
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
    // Unpaced: every sleep moves the clock on by a second per millisecond
    // asked, so a pacing wait ends after its first poll. The sleep itself
    // lasts what was asked, as the real clock's: the reader's waits for a
    // decoder queue poll as often as in the product, not faster.
    void SleepMs(DWORD ms) override
    {
        m_now += uint64_t(ms) * 1000;
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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

// Cuts the engine's run into short blocks: it counts the key frames queued
// per channel and, after every `blockFrames` of them, holds the reader inside
// Append until the benchmark opens the gate again. While the reader waits,
// the decoders finish what is queued and the bare sides run their share.
class BlockGate {
public:
    explicit BlockGate(int blockFrames) : m_blockFrames(blockFrames) {}
    // Reader thread.
    void Queued(int channel)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_counts[size_t(channel & 15)];
        if (++m_total % m_blockFrames != 0)
            return;
        ++m_holds;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_open || m_closedForGood; });
        m_open = false;
    }
    // Benchmark thread: lets the reader run to the next block's end.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    // Lets the reader go for good (before the player stops).
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closedForGood = true;
        m_cv.notify_all();
    }
    // How often the reader has come to the gate.
    int Holds()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_holds;
    }
    // Waits until the reader comes to the gate after `holds` times, or
    // `ended` says it stopped.
    template <class Ended>
    void WaitHeld(int holds, Ended ended)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (m_holds <= holds && !ended())
            m_cv.wait_for(lock, std::chrono::milliseconds(2));
    }
    std::vector<int> Counts()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::vector<int>(m_counts.begin(), m_counts.end());
    }
    int Total()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_total;
    }

private:
    const int m_blockFrames;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::array<int, kStreams> m_counts{};
    int m_total = 0;
    int m_holds = 0;
    bool m_open = false, m_closedForGood = false;
};

class CountingSink : public localplay::ILocalDecoderSink {
public:
    CountingSink(std::unique_ptr<localplay::ILocalDecoderSink> inner, BlockGate* gate, int channel)
        : m_inner(std::move(inner)), m_gate(gate), m_channel(channel)
    {
    }
    bool Append(void* block) override
    {
        const bool ok = m_inner->Append(block);
        m_gate->Queued(m_channel);
        return ok;
    }
    int Pending() override { return m_inner->Pending(); }

private:
    std::unique_ptr<localplay::ILocalDecoderSink> m_inner;
    BlockGate* m_gate;
    int m_channel;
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
    int AudioChannelSlot(DWORD) override { return 0; }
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

// One stream's bare decoding: one codec context for the whole run, as the
// engine keeps one decoder object per channel; with `draw`, each picture
// converted and scaled into a tile.
class BareStream {
public:
    BareStream(const rzsim::EncodedFrame* key, int tileW, int tileH)
        : m_key(key), m_rgb(size_t(kWidth) * kHeight * 3), m_tile(tileW, tileH, QImage::Format_RGB32)
    {
        m_ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        m_ctx->thread_count = 1;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(m_ctx, m_ctx->codec, nullptr);
        m_pkt = av_packet_alloc();
        m_frm = av_frame_alloc();
    }
    ~BareStream()
    {
        av_frame_free(&m_frm);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    void Run(int count, bool draw)
    {
        for (int i = 0; i < count; ++i) {
            av_new_packet(m_pkt, int(m_key->data.size()));
            std::copy(m_key->data.begin(), m_key->data.end(), m_pkt->data);
            avcodec_send_packet(m_ctx, m_pkt);
            av_packet_unref(m_pkt);
            while (avcodec_receive_frame(m_ctx, m_frm) == 0) {
                if (draw) {
                    Yuv420ToRgb24(m_rgb.data(), kWidth, m_frm->data[0], m_frm->data[1], m_frm->data[2],
                                  m_frm->linesize[0], m_frm->linesize[1], kWidth, kHeight);
                    const QImage picture(m_rgb.data(), kWidth, kHeight, kWidth * 3, QImage::Format_BGR888);
                    QPainter p(&m_tile);
                    p.drawImage(QRect(0, 0, m_tile.width(), m_tile.height()), picture);
                }
                benchmark::DoNotOptimize(m_tile.constBits());
                av_frame_unref(m_frm);
            }
        }
    }

private:
    const rzsim::EncodedFrame* m_key;
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_pkt = nullptr;
    AVFrame* m_frm = nullptr;
    std::vector<uint8_t> m_rgb;
    QImage m_tile;
};

// Every stream's share at once, one long-lived thread each, as the engine
// decodes its channels on sixteen threads that live through the run (fresh
// threads for every block would pay for their start and cold memory).
class BareWorkers {
public:
    explicit BareWorkers(std::vector<std::unique_ptr<BareStream>>* streams) : m_streams(streams)
    {
        for (int c = 0; c < kStreams; ++c)
            m_threads.emplace_back([this, c] { Work(c); });
    }
    ~BareWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_cv.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Run(const std::vector<int>& counts, bool draw)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_counts = counts;
        m_draw = draw;
        m_left = kStreams;
        ++m_job;
        m_cv.notify_all();
        m_done.wait(lock, [&] { return m_left == 0; });
    }

private:
    void Work(int c)
    {
        uint64_t seen = 0;
        for (;;) {
            int count;
            bool draw;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_cv.wait(lock, [&] { return m_quit || m_job != seen; });
                if (m_quit)
                    return;
                seen = m_job;
                count = m_counts[size_t(c)];
                draw = m_draw;
            }
            (*m_streams)[size_t(c)]->Run(count, draw);
            std::lock_guard<std::mutex> lock(m_lock);
            if (--m_left == 0)
                m_done.notify_all();
        }
    }

    std::vector<std::unique_ptr<BareStream>>* m_streams;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_cv, m_done;
    std::vector<int> m_counts;
    bool m_draw = false, m_quit = false;
    int m_left = 0;
    uint64_t m_job = 0;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void BM_LocalFastestPlay(benchmark::State& state)
{
    BenchApp();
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
    const std::string folder = BenchScratchFolder("bench_local_play");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!WriteRecording(folder, clips, seconds)) {
        state.SkipWithError("the download writer failed");
        return;
    }

    for (auto _ : state) {
        LoadNote load("local fastest play");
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
        std::vector<std::unique_ptr<BareStream>> bareA, bareF;
        for (int c = 0; c < kStreams; ++c) {
            bareA.push_back(std::make_unique<BareStream>(&clips[size_t(c)][0], tileRect.Width(), tileRect.Height()));
            bareF.push_back(std::make_unique<BareStream>(&clips[size_t(c)][0], tileRect.Width(), tileRect.Height()));
        }
        BareWorkers workersA(&bareA), workersF(&bareF);
        {
            // The process's font set-up, once: the client has drawn texts
            // long before a local play starts, so the engine's first tile
            // captions do not pay for it here either.
            QImage warm(64, 32, QImage::Format_RGB32);
            QPainter p(&warm);
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(17);
            font.setWeight(QFont::Bold);
            p.setFont(font);
            p.drawText(warm.rect(), Qt::AlignLeft, QStringLiteral("CH1 0123456789"));
        }

        // Blocks of 30 s of recording: at speed 6 each channel's key frames
        // are thinned to one in five, so 6 a channel.
        BlockGate gate(kStreams * 6);
        localplay::CLocalPlayList list;
        localplay::LocalPlayRequest req;
        req.start = 2000000;
        NoWaitClock clock;
        auto inner = localplay::DecoderThreadSinks(&owner);
        localplay::LocalPlayerConfig c;
        c.host = &host;
        c.list = &list;
        c.clock = &clock;
        c.decoders = [&](int ch) { return std::make_unique<CountingSink>(inner(ch), &gate, ch); };
        if (!localplay::BuildPlayList(folder, req, &list)) {
            state.SkipWithError("no play list");
            break;
        }

        double cpuB = 0, cpuA = 0, cpuF = 0, wallB = 0;
        int framesA = 0, framesF = 0, shownB = 0;
        std::vector<double> blockBF, blockBA;
        std::vector<int> doneA(kStreams, 0), doneF(kStreams, 0), lastBlock;
        localplay::CLocalPlayer player(c);
        auto ended = [&] { return player.Mode() == localplay::CLocalPlayer::kPause || !player.IsRunning(); };
        // The bare sides' share of a block: the key frames per channel given.
        auto bare = [&](const std::vector<int>& counts, bool draw) {
            const double c0 = Cpu();
            (draw ? workersF : workersA).Run(counts, draw);
            const double used = Cpu() - c0;
            int n = 0;
            for (int ch = 0; ch < kStreams; ++ch) {
                (draw ? doneF : doneA)[size_t(ch)] += counts[size_t(ch)];
                n += counts[size_t(ch)];
            }
            (draw ? cpuF : cpuA) += used;
            (draw ? framesF : framesA) += n;
            return n > 0 ? used / n : 0.0;
        };
        // The engine's block: from opening the gate until the reader holds at
        // the next one (or ends) and everything queued has been drawn.
        auto engine = [&](bool first) {
            const double c0 = Cpu(), w0 = Wall();
            const int drawn0 = drawn.load(), queued0 = gate.Total(), holds0 = gate.Holds();
            if (first) {
                player.StartPlay();
                player.PlayControl(localplay::CLocalPlayer::kPlay);
                for (int k = 0; k < 5; ++k)
                    player.PlayControl(localplay::CLocalPlayer::kForward);
            } else {
                gate.Open();
            }
            gate.WaitHeld(holds0, ended);
            const int queued = gate.Total() - queued0;
            int last = drawn.load();
            auto progress = std::chrono::steady_clock::now();
            while (drawn.load() - drawn0 < queued &&
                   std::chrono::steady_clock::now() - progress < std::chrono::milliseconds(500)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (drawn.load() != last) {
                    last = drawn.load();
                    progress = std::chrono::steady_clock::now();
                }
            }
            const double used = Cpu() - c0;
            cpuB += used;
            wallB += Wall() - w0;
            shownB += drawn.load() - drawn0;
            return queued > 0 ? used / queued : 0.0;
        };

        std::vector<int> seen(kStreams, 0);
        for (int block = 0;; ++block) {
            double perB = 0, perA = 0, perF = 0;
            std::vector<int> counts;
            if (block % 2 == 0 || lastBlock.empty()) {
                // The engine first, the bare sides on exactly its key frames.
                perB = engine(block == 0);
                const auto now = gate.Counts();
                counts.resize(kStreams);
                for (int ch = 0; ch < kStreams; ++ch)
                    counts[size_t(ch)] = now[size_t(ch)] - seen[size_t(ch)];
                seen = now;
                perA = bare(counts, false);
                perF = bare(counts, true);
            } else {
                // The bare sides first, on the previous block's share; the
                // totals are evened out at the end.
                perF = bare(lastBlock, true);
                perA = bare(lastBlock, false);
                perB = engine(false);
                const auto now = gate.Counts();
                counts.resize(kStreams);
                for (int ch = 0; ch < kStreams; ++ch)
                    counts[size_t(ch)] = now[size_t(ch)] - seen[size_t(ch)];
                seen = now;
            }
            lastBlock = counts;
            if (perA > 0 && perF > 0 && perB > 0) {
                blockBF.push_back(perB / perF);
                blockBA.push_back(perB / perA);
            }
            if (ended())
                break;
        }
        gate.Release();
        player.StopPlay(true);

        // The bare sides decode exactly the key frames the engine queued.
        const auto total = gate.Counts();
        std::vector<int> restA(kStreams, 0), restF(kStreams, 0);
        for (int ch = 0; ch < kStreams; ++ch) {
            restA[size_t(ch)] = std::max(0, total[size_t(ch)] - doneA[size_t(ch)]);
            restF[size_t(ch)] = std::max(0, total[size_t(ch)] - doneF[size_t(ch)]);
        }
        bare(restA, false);
        bare(restF, true);

        int queuedB = 0;
        for (int n : total)
            queuedB += n;
        // CPU per key frame on each side: the bare sides may have decoded a
        // block's worth more than the engine queued in its last block.
        const double perB = queuedB > 0 ? cpuB / queuedB : 0.0;
        const double perA = framesA > 0 ? cpuA / framesA : 0.0;
        const double perF = framesF > 0 ? cpuF / framesF : 0.0;
        std::fprintf(stderr,
                     "\nlocal play at speed 6, %d s of 16 x %dx%d at %d fps: %d key frames queued, %d shown, "
                     "%zu alternating blocks, %.0f frames shown per second\n"
                     "  CPU per key frame: (b) %.3f ms, (a) %.3f ms, (f) %.3f ms\n"
                     "  CPU (b)/(f) %.3f (goal <= 1.15; blocks min %.3f median %.3f max %.3f), "
                     "(b)/(a) %.3f (median over blocks %.3f)\n",
                     seconds, kWidth, kHeight, kFps, queuedB, shownB, blockBF.size(),
                     wallB > 0 ? double(shownB) / wallB : 0.0, perB * 1e3, perA * 1e3, perF * 1e3,
                     perF > 0 ? perB / perF : 0.0,
                     blockBF.empty() ? 0.0 : *std::min_element(blockBF.begin(), blockBF.end()), Median(blockBF),
                     blockBF.empty() ? 0.0 : *std::max_element(blockBF.begin(), blockBF.end()),
                     perA > 0 ? perB / perA : 0.0, Median(blockBA));
        std::string blocks;
        for (size_t i = 0; i < blockBF.size(); ++i) {
            char one[32];
            std::snprintf(one, sizeof one, "%s%.2f", i ? " " : "", blockBF[i]);
            blocks += one;
        }
        std::fprintf(stderr, "  (b)/(f) block by block, the first with the engine's start: %s\n", blocks.c_str());
        state.counters["b_over_f"] = perF > 0 ? perB / perF : 0.0;
        wnd.DestroyWindow();
    }
    std::filesystem::remove_all(folder);
    FreeHi264Module(api);
}

} // namespace

BENCHMARK(BM_LocalFastestPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
