// Local playback seeks against plain reads of the same bytes.
//
// A download of 16 channels (filler data with valid headers, one key frame
// a second per channel, several segments and a gap) is written by the
// download writer at the start, just past the 1 GiB split (RZ_BENCH_SEEK_MIB,
// default 1100). Then, 1,000 times (RZ_BENCH_SEEKS): a slider release at a
// random time, timed until the first visible key frame at or after it is
// queued to a decoder sink, the reads it took recorded through the reader's
// file seam; and the same byte ranges read with pread in the same order. The
// files' pages are dropped before every seek on both sides; the two sides
// alternate in blocks of ten seeks. Prints p50 and p99 of both and the p99
// ratio (goal at most 1.25), ours once without the engine's fixed waits
// (time inside the player clock's sleeps) and once with them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/SideBySide.h"
#include "localplay/LocalPlayer.h"
#include "localplay/RecordingSource.h"
#include "localplay/TransferThread.h"
#include "platform/sys/ByteOrder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Real time, but a sleep never lasts more than a millisecond: the reader's
// idle and reopen pauses would otherwise measure the clock, not the disk.
// The time spent inside the sleeps is counted too: the engine's fixed waits
// (the settle pause before a node's files are opened, the paused reader's
// polls) are not what the comparison with plain reads is about, so a seek is
// timed both with and without them.
class ShortSleepClock : public localplay::IPlayerClock {
public:
    uint64_t NowMs() override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
    void SleepMs(DWORD ms) override
    {
        const int64_t t0 = Ns(Clock::now());
        sleepingSince = t0;
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        slept += Ns(Clock::now()) - t0;
        sleepingSince = 0;
    }
    static int64_t Ns(Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    // Nanoseconds spent in SleepMs so far (the reader thread's), and when
    // the sleep under way began (0: none).
    std::atomic<int64_t> slept{0};
    std::atomic<int64_t> sleepingSince{0};
};

struct Range {
    std::string path;
    uint64_t offset;
    size_t count;
};

class Recorder : public IRecordingReadObserver {
public:
    void OnRead(const std::string& path, uint64_t offset, size_t count) override
    {
        if (armed.load() && !done.load())
            ranges.push_back({path, offset, count});
    }
    std::atomic<bool> armed{false}, done{false};
    std::vector<Range> ranges;  // the reader thread's alone while armed
};

class FirstFrameSink : public localplay::ILocalDecoderSink {
public:
    FirstFrameSink(Recorder* r, ShortSleepClock* clock) : m_rec(r), m_clock(clock) {}
    bool Append(void* block) override
    {
        if (m_rec->armed.load() && !m_rec->done.load()) {
            FrameDescriptor d;
            PacketWords p{};
            const uint8_t* data = nullptr;
            if (ReadDecoderBlock(block, &d, &p, &data) && d.frame_type == kFrameTypeKey) {
                at = Clock::now();
                sleptAt = m_clock->slept.load();
                m_rec->done = true;
            }
        }
        FreeQueueBlock(block);
        return true;
    }
    int Pending() override { return 0; }
    static inline Clock::time_point at;
    static inline int64_t sleptAt = 0;

private:
    Recorder* m_rec;
    ShortSleepClock* m_clock;
};

class BenchHost : public localplay::ILocalPlayerHost {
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

std::vector<BYTE> Frame(DWORD time, DWORD key, int channel, size_t len, bool keyFrame, uint32_t* seed)
{
    std::vector<BYTE> b(192 + len);
    for (size_t i = 192; i + 4 <= b.size(); i += 4) {
        *seed = *seed * 1664525u + 1013904223u;
        StoreLE32(&b[i], *seed);
    }
    StoreLE32(&b[16], 0x20061123);
    StoreLE32(&b[24], time);
    StoreLE32(&b[28], DWORD(len));
    StoreLE32(&b[40], key);
    b[128 + 2] = BYTE((keyFrame ? 0 : 1) << 6);
    b[128 + 36] = BYTE(channel);
    StoreLE32(&b[128 + 20], time);
    return b;
}

bool WriteRecording(const std::string& folder, uint64_t bytes)
{
    TransferConfig c;
    c.folder = folder;
    c.name = "seek";
    c.post = [](UINT, WPARAM, LPARAM) {};
    c.clock = [] { return DWORD(5000); };
    CTransferThread w(c);
    if (!w.Start())
        return false;
    uint32_t seed = 1;
    uint64_t written = 0;
    constexpr int kFps = 5;
    constexpr size_t kKey = 40000, kPred = 8000;
    for (DWORD s = 0; written < bytes; ++s) {
        // Segments of five minutes, and one minute missing after second 500.
        const DWORD t = 1000000 + s + (s >= 500 ? 60 : 0);
        const DWORD key = 1 + s / 300;
        for (int f = 0; f < kFps; ++f)
            for (int ch = 0; ch < 16; ++ch) {
                auto b = Frame(t, key, ch, f == 0 ? kKey : kPred, f == 0, &seed);
                DWORD header[4] = {295u << 7, DWORD(b.size()) | (1u << 30), 0, 0};
                if (!w.PushBlock(header, b.data(), b.size()))
                    return false;
                written += b.size();
            }
    }
    w.Stop();
    return w.Completed();
}

void DropPages(const std::map<std::string, int>& fds)
{
    for (const auto& [path, fd] : fds)
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

void BM_LocalSeek(benchmark::State& state)
{
    for (auto _ : state) {
        LoadNote load("local seek");
        const char* mibEnv = std::getenv("RZ_BENCH_SEEK_MIB");
        const char* seeksEnv = std::getenv("RZ_BENCH_SEEKS");
        const uint64_t mib = mibEnv ? std::strtoull(mibEnv, nullptr, 10) : 1100;
        const int seeks = seeksEnv ? std::atoi(seeksEnv) : 1000;
        const std::string folder = BenchScratchFolder("bench_local_seek");
        if (!WriteRecording(folder, mib << 20)) {
            state.SkipWithError("the download writer failed");
            return;
        }
        std::map<std::string, int> fds;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            fds[e.path().string()] = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);

        localplay::CLocalPlayList list;
        localplay::LocalPlayRequest req;
        req.start = 1000000;
        if (!localplay::BuildPlayList(folder, req, &list)) {
            state.SkipWithError("no play list");
            return;
        }
        Recorder rec;
        BenchHost host;
        ShortSleepClock clock;
        localplay::LocalPlayerConfig c;
        c.host = &host;
        c.list = &list;
        c.clock = &clock;
        c.decoders = [&](int) { return std::make_unique<FirstFrameSink>(&rec, &clock); };
        localplay::CLocalPlayer player(c);
        player.StartPlay();
        player.PlayControl(localplay::CLocalPlayer::kPlay);
        while (player.ClockTime() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        player.PlayControl(localplay::CLocalPlayer::kPause);
        const DWORD span = player.RangeEnd() - player.RangeStart();
        SetRecordingReadObserver(&rec);

        std::mt19937 rng(7);
        std::vector<double> ours, oursWork, theirs;
        // Each block's time ratio, ours without the fixed waits / pread.
        std::vector<double> blockRatios;
        double slowest = 0;
        int lost = 0;
        std::vector<BYTE> buf(8 << 20);
        for (int done = 0; done < seeks;) {
            std::vector<std::vector<Range>> block;
            for (int k = 0; k < 10 && done < seeks; ++k, ++done) {
                while (player.Mode() != localplay::CLocalPlayer::kPause)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                const DWORD pos = DWORD(rng() % (span + 1));
                DropPages(fds);
                rec.ranges.clear();
                rec.done = false;
                rec.armed = true;
                // A sleep under way at the release counts only from then on.
                // Read in this order, a sleep that ends in between is
                // counted out too little, never too much.
                const int64_t since = clock.sleepingSince.load();
                const int64_t slept0 = clock.slept.load();
                const auto t0 = Clock::now();
                const int64_t before = since ? std::max<int64_t>(0, ShortSleepClock::Ns(t0) - since) : 0;
                player.OnSliderRelease(pos);
                // A seek that queues nothing would hold the run for ever: it
                // is counted and left out after five seconds, or twenty times
                // the slowest seek so far when the machine is that slow.
                const auto limit = std::chrono::duration<double, std::milli>(std::max(5000.0, 20 * slowest));
                while (!rec.done.load() && Clock::now() - t0 < limit)
                    std::this_thread::yield();
                if (!rec.done.load()) {
                    ++lost;
                    rec.armed = false;
                    while (player.Mode() != localplay::CLocalPlayer::kPause || player.SeekState() != 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                ours.push_back(Ms(t0, FirstFrameSink::at));
                slowest = std::max(slowest, ours.back());
                const int64_t waited = std::max<int64_t>(0, FirstFrameSink::sleptAt - slept0 - before);
                oursWork.push_back(ours.back() - double(waited) / 1e6);
                while (player.Mode() != localplay::CLocalPlayer::kPause || player.SeekState() != 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                rec.armed = false;
                block.push_back(rec.ranges);
            }
            const size_t firstOfBlock = theirs.size();
            for (const auto& ranges : block) {
                DropPages(fds);
                const auto t0 = Clock::now();
                for (const auto& r : ranges) {
                    auto it = fds.find(r.path);
                    if (it != fds.end() && r.count <= buf.size())
                        benchmark::DoNotOptimize(::pread(it->second, buf.data(), r.count, off_t(r.offset)));
                }
                theirs.push_back(Ms(t0, Clock::now()));
            }
            double sumOurs = 0, sumTheirs = 0;
            for (size_t i = firstOfBlock; i < theirs.size(); ++i) {
                sumOurs += oursWork[i];
                sumTheirs += theirs[i];
            }
            if (sumTheirs > 0)
                blockRatios.push_back(sumOurs / sumTheirs);
        }
        SetRecordingReadObserver(nullptr);
        player.StopPlay(true);
        for (const auto& [path, fd] : fds)
            ::close(fd);
        std::filesystem::remove_all(folder);

        const double o50 = Percentile(ours, 0.5), o99 = Percentile(ours, 0.99);
        const double t50 = Percentile(theirs, 0.5), t99 = Percentile(theirs, 0.99);
        const double w50 = Percentile(oursWork, 0.5), w99 = Percentile(oursWork, 0.99);
        if (lost)
            std::fprintf(stderr, "local seek: %d seeks queued no key frame within 5 s and are left out\n", lost);
        std::fprintf(stderr,
                     "local seek, %llu MiB, %d seeks, pread p50 %.2f ms p99 %.2f ms\n"
                     "  ours without the engine's fixed waits: p50 %.2f ms p99 %.2f ms; p99 ratio %.2f (goal <= 1.25), "
                     "p50 ratio %.2f\n"
                     "  ours with its waits shortened to 0.2 ms: p50 %.2f ms p99 %.2f ms; p99 ratio %.2f, p50 ratio %.2f; "
                     "absolute p99 goal < 50 ms\n",
                     (unsigned long long)mib, seeks, t50, t99, w50, w99, t99 > 0 ? w99 / t99 : 0.0,
                     t50 > 0 ? w50 / t50 : 0.0, o50, o99, t99 > 0 ? o99 / t99 : 0.0, t50 > 0 ? o50 / t50 : 0.0);
        std::fprintf(stderr, "  time ours without the fixed waits / pread per block of ten seeks: %s\n",
                     RatioText(StatsOf(blockRatios)).c_str());
    }
}

} // namespace

BENCHMARK(BM_LocalSeek)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
