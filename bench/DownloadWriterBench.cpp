// Download writer throughput and memory.
//
// The goal: a download end to end over loopback, from the in-process test
// recorder (unpaced) through the session's receive thread with its back-off
// (queue count / 8 ms once blocks wait: the recorder's flow control) into
// the writer's files, at least 120 MiB/s (above a gigabit link's TCP payload,
// about 112 MiB/s) on the benchmark's pinned cores, nothing lost, and the
// writer's queue never above its 32 MiB. Three rounds; each gives its rate,
// the peak queue and the peak RSS growth, and the run gives min, median and
// max of the rates.
//
// For the record, side by side in alternating rounds: (a) the same blocks
// written in order to one file with 1 MiB writes, then fdatasync, against
// (b) the blocks pushed into the writer as the receive thread pushes them
// (with the back-off, and once more without it), timed until its parts are
// closed and synced. Reported as min, median and max of the ratios.
//
// Memory with the queue really full: the blocks pushed straight in without
// the back-off over files held to 64 MiB/s (goal: RSS growth at most the
// 32 MiB queue bound + 16 MiB, the same after a quarter and at the end).
//
// RZ_BENCH_DOWNLOAD_MIB sets the size of a round (default 2048). The files go
// to a folder under the build folder (RZ_BENCH_DOWNLOAD_DIR overrides) and
// are deleted afterwards. Waits follow progress, never a fixed time: a run
// on a slow machine reports what it got.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchApp.h"
#include "bench/SideBySide.h"
#include "localplay/RecordingFileLayer.h"
#include "localplay/TransferThread.h"
#include "platform/sys/ByteOrder.h"
#include "session/Commands.h"
#include "session/PacketHeader.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimDownload.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 4;
constexpr int kLoopbackRounds = 3;
constexpr double kGoalMiBps = 120;
constexpr uint64_t kQueueBound = 32u << 20;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Every picture a key frame: blocks nearer a real camera's size than the
// test clips' tiny predicted frames.
constexpr int kClipFrames = 1;
constexpr int kFps = 5;
constexpr int kChannels = 16;
constexpr uint32_t kBase = 1750000000;  // recorder seconds where the recording starts
constexpr size_t kRawWrite = 1u << 20;
constexpr uint64_t kMiB = 1u << 20;

// The receive thread's back-offs in the last writer round.
uint64_t g_pauses = 0, g_pausedMs = 0;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

uint64_t RssBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// The folder for the files: under the build folder (not /tmp, often
// memory), or RZ_BENCH_DOWNLOAD_DIR.
fs::path BenchFolder() { return fs::path(BenchScratchFolder("rz_dlbench", "RZ_BENCH_DOWNLOAD_DIR")); }

// The 24-byte range record of a request for [start, end].
std::vector<BYTE> RangeRecord24(uint32_t mask, uint32_t start, uint32_t end)
{
    std::vector<BYTE> r(24, 0);
    StoreBE32(&r[0], mask);
    r[4] = 0x3F;
    StoreBE32(&r[16], start);
    StoreBE32(&r[20], end);
    return r;
}

rzsim::SimRecordedRange Recording(uint32_t seconds)
{
    rzsim::SimRecordedRange r;
    r.start = kBase;
    r.end = kBase + seconds;
    r.channelMask = (1u << kChannels) - 1;
    r.segmentKey = 1;
    return r;
}

// The clips and the recording length that makes a stream of about `target`
// bytes.
struct StreamPlan {
    std::vector<std::vector<rzsim::EncodedFrame>> clips;
    uint32_t seconds = 0;
    rzsim::SimDownloadStream::Setup setup;
    rzsim::SimRangeRequest request;
    uint64_t bytes = 0;
    size_t blocks = 0;
};

bool Plan(uint64_t target, StreamPlan* plan, std::string* error)
{
    plan->clips.resize(kChannels);
    for (int ch = 0; ch < kChannels; ++ch)
        if (!rzsim::EncodeChannelClip(ch, kWidth, kHeight, kFps, kClipFrames, plan->clips[ch], *error))
            return false;
    auto setupFor = [&](uint32_t seconds) {
        rzsim::SimDownloadStream::Setup s;
        s.ranges = {Recording(seconds)};
        s.fps = kFps;
        s.presentMask = (1u << kChannels) - 1;
        s.audioMask = 0x1;
        s.width = kWidth;
        s.height = kHeight;
        return s;
    };
    auto requestFor = [&](uint32_t seconds) {
        rzsim::SimRangeRequest q;
        q.mask = (1u << kChannels) - 1;
        q.kinds = 0x3F;
        q.start = kBase;
        q.end = kBase + seconds - 1;
        return q;
    };
    rzsim::SimDownloadStream probe;
    probe.Configure(setupFor(60));
    const uint64_t perMinute = probe.StreamBytes(requestFor(60), plan->clips);
    if (perMinute == 0) {
        *error = "empty stream";
        return false;
    }
    plan->seconds = static_cast<uint32_t>(std::max<uint64_t>(1, (target * 60 + perMinute - 1) / perMinute));
    plan->setup = setupFor(plan->seconds);
    plan->request = requestFor(plan->seconds);
    probe.Configure(plan->setup);
    plan->bytes = probe.StreamBytes(plan->request, plan->clips);
    probe.Start(plan->request);
    std::vector<uint8_t> block;
    while (probe.Next(plan->clips, &block))
        ++plan->blocks;
    return true;
}

// (a): the blocks straight into one file, 1 MiB at a time, then fdatasync.
double RawRound(const StreamPlan& plan, const fs::path& file, uint64_t* bytes)
{
    const auto t0 = Clock::now();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    rzsim::SimDownloadStream stream;
    stream.Configure(plan.setup);
    stream.Start(plan.request);
    std::vector<uint8_t> block;
    std::vector<uint8_t> buffer;
    buffer.reserve(kRawWrite);
    bool ok = true;
    auto flush = [&] {
        size_t done = 0;
        while (ok && done < buffer.size()) {
            const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
        *bytes += done;
        buffer.clear();
    };
    while (ok && stream.Next(plan.clips, &block)) {
        size_t used = 0;
        while (used < block.size()) {
            const size_t n = std::min(block.size() - used, kRawWrite - buffer.size());
            buffer.insert(buffer.end(), block.begin() + static_cast<std::ptrdiff_t>(used),
                          block.begin() + static_cast<std::ptrdiff_t>(used + n));
            used += n;
            if (buffer.size() == kRawWrite)
                flush();
        }
    }
    flush();
    ok = ok && ::fdatasync(fd) == 0;
    ::close(fd);
    const double s = Seconds(t0);
    fs::remove(file);
    return ok ? s : -1;
}

std::shared_ptr<CTransferThread> OpenWriter(const fs::path& folder, const std::string& name, DWORD kbyte,
                                            IRecordingFileLayer* files, std::atomic<int>* ends)
{
    TransferConfig c;
    c.folder = folder.string() + "/";
    c.name = name;
    c.fileSizeKiB = kbyte;
    c.files = files;
    c.post = [ends](UINT message, WPARAM, LPARAM) {
        if (message == WM_TRANS_END)
            ++*ends;
    };
    auto writer = std::make_shared<CTransferThread>(c);
    return writer->Start() ? writer : nullptr;
}

void RemoveParts(const CTransferThread& writer)
{
    for (const std::string& idx : writer.PartPaths()) {
        const std::string base = idx.substr(0, idx.size() - 4);
        for (const char* ext : {".idx", ".vid", ".aud"})
            fs::remove(base + ext);
    }
}

// (b): the same blocks pushed as the receive thread pushes them, until the
// writer has closed and synced its parts.
double WriterRound(const StreamPlan& plan, const fs::path& folder, int round, bool backOff, uint64_t* bytes,
                   std::string* fault)
{
    const auto t0 = Clock::now();
    g_pauses = g_pausedMs = 0;
    std::atomic<int> ends{0};
    auto writer = OpenWriter(folder, "round" + std::to_string(round), static_cast<DWORD>(plan.bytes / 1024),
                             nullptr, &ends);
    if (!writer) {
        *fault = "the writer did not start";
        return -1;
    }
    rzsim::SimDownloadStream stream;
    stream.Configure(plan.setup);
    stream.Start(plan.request);
    std::vector<uint8_t> block;
    std::atomic<bool> abandon{false};
    while (stream.Next(plan.clips, &block)) {
        PacketHeader h = PacketHeader::Make(kCmdTransOnData, static_cast<UINT>(std::min<size_t>(block.size(), 16384)));
        h.SetLastFragment(TRUE);
        writer->PushBlock(h.words, block.data(), block.size(), &abandon);
        const DWORD pause = backOff ? writer->QueueCount() / 8 : 0;
        if (pause) {
            ++g_pauses;
            g_pausedMs += pause;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
    const PacketHeader done = PacketHeader::Make(kCmdTransOnDone, 0);
    writer->PushBlock(done.words, nullptr, 0, &abandon);
    writer->Stop();
    const double s = Seconds(t0);
    *bytes += writer->BytesWritten();
    if (!writer->Completed() || writer->BytesWritten() != plan.bytes)
        *fault = "the writer wrote " + std::to_string(writer->BytesWritten()) + " of " + std::to_string(plan.bytes) +
                 " bytes" + (writer->Completed() ? "" : ", not completed");
    RemoveParts(*writer);
    return s;
}

// The real files, held to a write rate so that the writer falls behind a
// loopback stream.
class ThrottledFiles : public IRecordingFileLayer {
public:
    explicit ThrottledFiles(double bytesPerSecond) : m_rate(bytesPerSecond) {}
    int Create(const std::string& path) override { return m_real.Create(path); }
    bool Exists(const std::string& path) override { return m_real.Exists(path); }
    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        const ssize_t n = m_real.WriteAt(file, iov, count, offset);
        if (n > 0)
            Hold(static_cast<uint64_t>(n));
        return n;
    }
    size_t WriteRuns(int file, const WriteRun* runs, size_t n, ssize_t* result) override
    {
        const size_t done = m_real.WriteRuns(file, runs, n, result);
        uint64_t bytes = 0;
        for (size_t i = 0; i < done; ++i)
            for (int k = 0; k < runs[i].count; ++k)
                bytes += runs[i].iov[k].iov_len;
        Hold(bytes);
        return done;
    }
    int Truncate(int file, uint64_t size) override { return m_real.Truncate(file, size); }
    int DataSync(int file) override { return m_real.DataSync(file); }
    int SyncFolder(const std::string& folder) override { return m_real.SyncFolder(folder); }
    void Close(int file) override { m_real.Close(file); }
    void Remove(const std::string& path) override { m_real.Remove(path); }

private:
    void Hold(uint64_t bytes)
    {
        if (bytes == 0)
            return;
        if (m_written == 0)
            m_start = Clock::now();
        m_written += bytes;
        std::this_thread::sleep_until(m_start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(m_written / m_rate)));
    }

    IRecordingFileLayer& m_real = PosixRecordingFileLayer();
    double m_rate;
    uint64_t m_written = 0;  // the writer's thread alone
    Clock::time_point m_start;
};

struct MemoryFigures {
    uint64_t peakQueued = 0;
    int64_t growthAtHalf = -1;
    int64_t growthAtEnd = -1;
    uint64_t written = 0;
    double seconds = 0;
    bool completed = false;
    uint64_t simRecordBytes = 0;
    std::string fault;
};

// Waits until `done` holds, for as long as `progress` keeps moving: a stall
// of 30 s (or of ten times the longest gap between two steps seen so far,
// when that is longer) ends the wait. False when it stalled.
template <class Done, class Progress>
bool WaitWhileMoving(Done done, Progress progress)
{
    auto last = Clock::now();
    uint64_t seen = progress();
    double longestGap = 0;
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t now = progress();
        const double gap = Seconds(last);
        if (now != seen) {
            longestGap = std::max(longestGap, gap);
            seen = now;
            last = Clock::now();
        } else if (gap > std::max(30.0, 10 * longestGap)) {
            return false;
        }
    }
    return true;
}

// One download end to end over loopback into the real files.
void LoopbackRun(const StreamPlan& plan, const fs::path& folder, int round, MemoryFigures* out)
{
    BenchApp();
    std::string error;
    rzsim::SimConfig c;
    c.channels = kChannels;
    c.width = kWidth;
    c.height = kHeight;
    c.fps = kFps;
    c.clipFrames = kClipFrames;
    c.download.fps = kFps;
    c.download.bytesPerSecond = 0;
    const uint32_t seconds = plan.seconds;
    c.download.ranges = [seconds] { return std::vector<rzsim::SimRecordedRange>{Recording(seconds)}; };
    auto sim = std::make_unique<rzsim::RecorderSim>(c);
    if (!sim->Start(&error)) {
        out->fault = error;
        return;
    }
    FakeSessionHost host;
    auto session = std::make_unique<CSessionWnd>(&host);
    session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "bench");
    // The login waits for as long as it takes: it ends logged in or lost.
    if (session->Connect())
        while (!session->IsLoggedIn() && host.Count(WM_CONNECTION_LOST) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::atomic<int> ends{0};
    std::shared_ptr<CTransferThread> writer;
    if (session->IsLoggedIn())
        writer = OpenWriter(folder, "loop" + std::to_string(round), static_cast<DWORD>(plan.bytes / 1024), nullptr,
                            &ends);
    if (!writer) {
        out->fault = "no login or no writer";
    } else {
        // Settle, then the baseline; a sampler keeps the peak from here on.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t base = RssBytes();
        std::atomic<uint64_t> peak{base};
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling.load()) {
                const uint64_t rss = RssBytes();
                if (rss > peak.load())
                    peak = rss;
                if (out->growthAtHalf < 0 && writer->BytesWritten() >= plan.bytes / 4)
                    out->growthAtHalf = static_cast<int64_t>(peak.load()) - static_cast<int64_t>(base);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const std::vector<BYTE> range = RangeRecord24(plan.request.mask, plan.request.start, plan.request.end);
        const auto t0 = Clock::now();
        if (session->StartDownload(writer, range.data(), static_cast<UINT>(range.size()))) {
            if (!WaitWhileMoving([&] { return ends.load() != 0; }, [&] { return writer->BytesWritten(); }))
                out->fault = "the download stalled";
        } else {
            out->fault = "the download did not start";
        }
        out->seconds = Seconds(t0);
        sampling = false;
        sampler.join();
        out->growthAtEnd = static_cast<int64_t>(peak.load()) - static_cast<int64_t>(base);
        out->peakQueued = writer->PeakQueuedBytes();
        out->written = writer->BytesWritten();
        out->completed = ends.load() != 0 && writer->Completed() && out->written == plan.bytes;
        if (out->fault.empty() && !out->completed)
            out->fault = "the writer wrote " + std::to_string(out->written) + " of " + std::to_string(plan.bytes);
        const size_t sent = sim->DownloadBlocks().size();
        out->simRecordBytes = sent * sizeof(rzsim::SimSentBlock);
    }
    session->DestroyWindow();
    session.reset();
    sim->Stop();
    if (writer)
        RemoveParts(*writer);
}

// The same memory figures with the queue really full: the stream's blocks
// pushed straight into the writer, without the receive thread's back-off
// (which holds a loopback download to a few waiting blocks), over files held
// to a rate below what the test recorder makes (here 170-400 MiB/s), so the
// producer waits on the queue's byte limit.
constexpr double kDirectRate = 64.0;
void DirectMemoryRun(const StreamPlan& plan, const fs::path& folder, MemoryFigures* out)
{
    ThrottledFiles files(kDirectRate * kMiB);
    std::atomic<int> ends{0};
    auto writer = OpenWriter(folder, "direct", static_cast<DWORD>(plan.bytes / 1024), &files, &ends);
    if (!writer) {
        out->fault = "no writer";
        return;
    }
    const uint64_t quarter = plan.bytes / 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t base = RssBytes();
    std::atomic<uint64_t> peak{base};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling.load()) {
            const uint64_t rss = RssBytes();
            if (rss > peak.load())
                peak = rss;
            if (out->growthAtHalf < 0 && writer->BytesWritten() >= quarter)
                out->growthAtHalf = static_cast<int64_t>(peak.load()) - static_cast<int64_t>(base);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    rzsim::SimDownloadStream stream;
    stream.Configure(plan.setup);
    stream.Start(plan.request);
    std::vector<uint8_t> block;
    std::atomic<bool> abandon{false};
    while (stream.Next(plan.clips, &block)) {
        PacketHeader h = PacketHeader::Make(kCmdTransOnData, static_cast<UINT>(std::min<size_t>(block.size(), 16384)));
        h.SetLastFragment(TRUE);
        writer->PushBlock(h.words, block.data(), block.size(), &abandon);
    }
    const PacketHeader done = PacketHeader::Make(kCmdTransOnDone, 0);
    writer->PushBlock(done.words, nullptr, 0, &abandon);
    writer->Stop();
    sampling = false;
    sampler.join();
    out->growthAtEnd = static_cast<int64_t>(peak.load()) - static_cast<int64_t>(base);
    out->peakQueued = writer->PeakQueuedBytes();
    out->written = writer->BytesWritten();
    if (!writer->Completed() || out->written != plan.bytes)
        out->fault = "the writer wrote " + std::to_string(out->written) + " of " + std::to_string(plan.bytes);
    RemoveParts(*writer);
}

void BM_DownloadWriter(benchmark::State& state)
{
    uint64_t mib = 2048;
    if (const char* env = std::getenv("RZ_BENCH_DOWNLOAD_MIB"))
        mib = std::max<uint64_t>(16, std::strtoull(env, nullptr, 10));
    const fs::path folder = BenchFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct statvfs vfs{};
    if (ec || ::statvfs(folder.c_str(), &vfs) != 0) {
        state.SkipWithError("no folder for the files");
        return;
    }
    // The largest file set at a time is one round's (written, then deleted).
    const uint64_t freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (freeBytes < 6 * 1024 * kMiB) {
        const uint64_t scaled = std::max<uint64_t>(16, std::min(mib, freeBytes / 3 / kMiB));
        std::printf("download writer: only %llu MiB free: rounds scaled from %llu to %llu MiB\n",
                    static_cast<unsigned long long>(freeBytes / kMiB), static_cast<unsigned long long>(mib),
                    static_cast<unsigned long long>(scaled));
        mib = scaled;
    }
    const uint64_t target = mib * kMiB;
    std::printf("download writer: %llu MiB a round in %s\n", static_cast<unsigned long long>(mib), folder.c_str());

    StreamPlan plan;
    std::string error;
    if (!Plan(target, &plan, &error)) {
        state.SkipWithError(("no stream: " + error).c_str());
        fs::remove_all(folder, ec);
        return;
    }
    for (auto _ : state) {
        LoadNote load("download writer");
        // The goal: end to end over loopback.
        std::vector<double> rates;
        uint64_t peakQueued = 0;
        bool allWhole = true;
        for (int round = 0; round < kLoopbackRounds; ++round) {
            MemoryFigures m;
            LoopbackRun(plan, folder, round, &m);
            const double rate = m.seconds > 0 ? m.written / double(kMiB) / m.seconds : 0;
            rates.push_back(rate);
            peakQueued = std::max(peakQueued, m.peakQueued);
            allWhole = allWhole && m.completed;
            std::printf("  loopback round %d: %.0f MiB/s, %.0f of %.0f MiB written%s%s; peak queued %.1f MiB; peak RSS "
                        "growth %.1f MiB after a quarter, %.1f MiB at the end; the test recorder's record of sent "
                        "blocks %.1f MiB\n",
                        round + 1, rate, m.written / double(kMiB), plan.bytes / double(kMiB),
                        m.completed ? "" : ", NOT whole: ", m.fault.c_str(), m.peakQueued / double(kMiB),
                        m.growthAtHalf / double(kMiB), m.growthAtEnd / double(kMiB), m.simRecordBytes / double(kMiB));
            std::fflush(stdout);
        }
        const RatioStats r = StatsOf(rates);
        const bool met = r.median >= kGoalMiBps && allWhole && peakQueued <= kQueueBound;
        state.counters["loopback_MiBps"] = r.median;
        std::printf("download writer end to end over loopback with the back-off: MiB/s min %.0f  median %.0f  max %.0f "
                    "over %d rounds; %s; peak queued %.1f MiB (goal: at least %.0f MiB/s, nothing lost, queue at "
                    "most 32 MiB: %s)\n",
                    r.min, r.median, r.max, r.blocks, allWhole ? "nothing lost" : "NOT everything written",
                    peakQueued / double(kMiB), kGoalMiBps, met ? "met" : "MISSED");

        // For the record: the writer against raw writes, alternating.
        std::vector<double> ratios, bareRatios;
        double rawTime = 0, writerTime = 0, bareTime = 0;
        uint64_t rawBytes = 0, writerBytes = 0, bareBytes = 0;
        std::string fault;
        for (int round = 0; round < kRounds && fault.empty(); ++round) {
            // The side that goes first alternates.
            double a = 0, b = 0, c = 0;
            if (round % 2 == 0) {
                a = RawRound(plan, folder / "raw.bin", &rawBytes);
                b = WriterRound(plan, folder, round, true, &writerBytes, &fault);
            } else {
                b = WriterRound(plan, folder, round, true, &writerBytes, &fault);
                a = RawRound(plan, folder / "raw.bin", &rawBytes);
            }
            const uint64_t pauses = g_pauses, pausedMs = g_pausedMs;
            // The writer's own cost apart from the back-off: the same pushes
            // without it.
            c = WriterRound(plan, folder, round + 100, false, &bareBytes, &fault);
            if (a <= 0 || b <= 0 || c <= 0) {
                if (fault.empty())
                    fault = "a write failed";
                break;
            }
            rawTime += a;
            writerTime += b;
            bareTime += c;
            ratios.push_back(a / b);
            bareRatios.push_back(a / c);
            std::printf("  round %d: (a) %.0f MiB/s, (b) %.1f MiB/s, (b)/(a) %.3f (%llu back-offs of %zu pushes, "
                        "%llu ms); writer without back-off %.0f MiB/s\n",
                        round + 1, plan.bytes / kMiB / a, plan.bytes / kMiB / b, a / b,
                        static_cast<unsigned long long>(pauses), plan.blocks, static_cast<unsigned long long>(pausedMs),
                        plan.bytes / kMiB / c);
        }
        if (!fault.empty())
            std::printf("download writer side by side: stopped, %s\n", fault.c_str());
        if (!ratios.empty()) {
            std::printf("download writer: (a) raw %.0f MiB/s, (b) writer with the back-off %.0f MiB/s, (b)/(a) %s; "
                        "stream %.0f MiB, %u s of %d channels\n",
                        rawBytes / double(kMiB) / rawTime, writerBytes / double(kMiB) / writerTime,
                        RatioText(StatsOf(ratios)).c_str(), plan.bytes / double(kMiB), plan.seconds, kChannels);
            std::printf("download writer without the back-off: %.0f MiB/s, to (a) %s; average block %.0f bytes\n",
                        bareBytes / double(kMiB) / bareTime, RatioText(StatsOf(bareRatios)).c_str(),
                        plan.bytes / double(std::max<size_t>(1, plan.blocks)));
        }

        MemoryFigures d;
        DirectMemoryRun(plan, folder, &d);
        state.counters["direct_peak_queued_MiB"] = d.peakQueued / double(kMiB);
        state.counters["direct_rss_growth_MiB"] = d.growthAtEnd / double(kMiB);
        std::printf("download writer memory, blocks pushed straight in without the back-off (files held to %.0f "
                    "MiB/s): peak queued %.1f MiB; peak RSS growth %.1f MiB after %.2f GiB, %.1f MiB after %.2f GiB "
                    "(goal <= 48 MiB, within 4 MiB of each other)%s%s\n",
                    kDirectRate, d.peakQueued / double(kMiB), d.growthAtHalf / double(kMiB),
                    plan.bytes / 4.0 / (1024 * kMiB), d.growthAtEnd / double(kMiB), d.written / double(1024 * kMiB),
                    d.fault.empty() ? "" : "; ", d.fault.c_str());
    }
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_DownloadWriter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
