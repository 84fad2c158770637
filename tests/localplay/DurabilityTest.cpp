// What a download leaves on disk when things go wrong: a process killed at
// any write, a write or sync that fails, a queue held full by a stalled disk.
// The reader must always yield exactly whole frames, identical to what the
// recorder sent, and the user must be told when the download is not whole.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "tests/localplay/DownloadFixture.h"
#include "tests/localplay/MemoryFileLayer.h"
#include "tests/support/Waits.h"

using namespace rec;
using namespace rztest;

namespace {

struct Stream {
    std::vector<std::vector<BYTE>> blocks;  // in push order
    std::vector<bool> isVideo;
    std::vector<std::vector<BYTE>> video, audio;
};

// Frames of 10..15 s (key 1, then key 2 from 13 s, which writes a segment
// record), two channels in the first second, an audio block after each frame.
Stream SixFrames()
{
    Stream s;
    for (DWORD i = 0; i < 6; ++i) {
        auto v = MakeVideoBlock(10 + i, i < 3 ? 1 : 2, int(i % 2), 300 + 10 * i, 0, 0, i);
        s.blocks.push_back(v);
        s.isVideo.push_back(true);
        s.video.push_back(WithoutBackLink(v));
        auto a = MakeAudioBlock(10 + i, 0x3, i);
        s.blocks.push_back(a);
        s.isVideo.push_back(false);
        s.audio.push_back(a);
    }
    return s;
}

// A longer stream that splits into several parts.
Stream LongStream()
{
    Stream s;
    for (DWORD i = 0; i < 24; ++i) {
        DWORD t = 100 + i + (i >= 12 ? 5 : 0);  // a forward jump mid-way
        auto v = MakeVideoBlock(t, i < 8 ? 1 : 3, int(i % 3), 200 + 7 * i, BYTE(i < 8 ? 0 : 2), 0, i);
        s.blocks.push_back(v);
        s.isVideo.push_back(true);
        s.video.push_back(WithoutBackLink(v));
        if (i % 2 == 0) {
            auto a = MakeAudioBlock(t, 0x5, i);
            s.blocks.push_back(a);
            s.isVideo.push_back(false);
            s.audio.push_back(a);
        }
    }
    return s;
}

struct Result {
    std::vector<std::vector<BYTE>> video, audio;
    std::vector<bool> closed;
    size_t recovered = 0;  // segments rebuilt from frames
};

Result ReadDownload(MemoryFileLayer& files, const std::vector<std::string>& parts)
{
    Result r;
    for (const auto& p : parts) {
        CRecordingReader reader;
        if (files.OpenPart(p.substr(0, p.size() - 4), &reader) != OpenResult::Ok)
            continue;
        r.closed.push_back(reader.IsClosedPart());
        for (const auto& seg : reader.Segments())
            r.recovered += seg.recovered;
        for (auto& f : ReadFrames(reader))
            r.video.push_back(f);
        for (auto& a : ReadAudio(reader))
            r.audio.push_back(a);
    }
    return r;
}

template <typename T>
std::vector<T> Prefix(const std::vector<T>& v, size_t n)
{
    return std::vector<T>(v.begin(), v.begin() + std::min(n, v.size()));
}

TransferConfig Config(MemoryFileLayer* files, PostLog* log, uint64_t threshold = 0)
{
    TransferConfig c;
    c.folder = "/dl/";
    c.name = "k";
    c.files = files;
    c.post = log->Hook();
    c.clock = [] { return DWORD(0x60000000); };
    if (threshold)
        c.splitThreshold = threshold;
    return c;
}

bool IsFrameWrite(const std::string& path, size_t size)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".vid") == 0 && size >= kVidFrameHeaderSize;
}
bool IsAudioWrite(const std::string& path, size_t size)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".aud") == 0 && size > kAudBlockHeaderSize;
}

} // namespace

// A process killed at any write, with the write whole, half done or not
// done: every part reads, and yields the frames and audio blocks that
// reached the files, in order and unchanged.
TEST(Durability, KilledAtEveryWrite)
{
    Stream s = LongStream();
    const uint64_t threshold = 2500;
    long totalWrites = 0;
    {
        MemoryFileLayer files;
        PostLog log;
        CTransferThread w(Config(&files, &log, threshold));
        ASSERT_TRUE(w.Start());
        for (auto& b : s.blocks)
            Push(w, b);
        w.Stop();
        totalWrites = files.Writes();
        ASSERT_GE(w.PartPaths().size(), 3u);
        Result all = ReadDownload(files, w.PartPaths());
        ASSERT_EQ(all.video, s.video);
        ASSERT_EQ(all.audio, s.audio);
    }
    size_t unclosedParts = 0, recoveredSegments = 0, shortByOne = 0;
    for (long k = 1; k <= totalWrites; ++k) {
        for (int partial : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "write " << k << " partial " << partial);
            MemoryFileLayer files;
            PostLog log;
            files.crashAtWrite = k;
            // Count what reached the files whole before the crash.
            files.crashKeep = partial;
            long writes = 0;
            size_t wholeFrames = 0, wholeAudio = 0;
            files.fault = [&](FileOp op, const std::string& path, size_t size) -> long {
                if (op != FileOp::Write)
                    return 0;
                long n = ++writes;
                if (n < k || (n == k && partial == 2)) {
                    wholeFrames += IsFrameWrite(path, size);
                    wholeAudio += IsAudioWrite(path, size);
                }
                return 0;
            };
            CTransferThread w(Config(&files, &log, threshold));
            ASSERT_TRUE(w.Start());  // a killed process cannot tell
            for (auto& b : s.blocks)
                Push(w, b);
            w.Stop();
            Result got = ReadDownload(files, w.PartPaths());
            // A frame whose entry never came and that would begin a new
            // segment cannot be indexed: at most that one is missing.
            ASSERT_LE(got.video.size(), wholeFrames);
            ASSERT_GE(got.video.size() + 1, wholeFrames);
            EXPECT_EQ(got.video, Prefix(s.video, got.video.size()));
            EXPECT_EQ(got.audio, Prefix(s.audio, wholeAudio));
            unclosedParts += std::count(got.closed.begin(), got.closed.end(), false);
            recoveredSegments += got.recovered;
            shortByOne += got.video.size() + 1 == wholeFrames;
        }
    }
    // The table reached the cases it is for.
    EXPECT_GT(unclosedParts, 100u);
    EXPECT_GT(recoveredSegments, 10u);
    std::printf("killed runs: %zu unclosed parts, %zu recovered segments, %zu short by one frame\n", unclosedParts,
                recoveredSegments, shortByOne);
}

// One failure of each kind: the part keeps every whole block before it, is
// closed or recoverable, the user gets one notice, progress never claims
// more than reached the files, and nothing later is written.
TEST(Durability, FailedWritesAndSyncs)
{
    struct Case {
        const char* what;
        FileOp op;
        std::function<bool(const std::string&, size_t)> match;
        int nth;     // which matching call fails (1-based)
        long result; // -errno, or a short count
        size_t frames, audio;
        bool closed;
        int notice;
    };
    auto frame = [](const std::string& p, size_t n) { return IsFrameWrite(p, n); };
    auto audio = [](const std::string& p, size_t n) { return IsAudioWrite(p, n); };
    auto entry = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n == kFrameIndexEntrySize; };
    auto record = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n == kIdxSegmentSize; };
    auto vidSmall = [](const std::string& p, size_t n) { return p.ends_with(".vid") && n == 64; };
    auto idxTrailer = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n == 64; };
    auto any = [](const std::string&, size_t) { return true; };
    auto vidFile = [](const std::string& p, size_t) { return p.ends_with(".vid"); };
    auto idxFile = [](const std::string& p, size_t) { return p.ends_with(".idx"); };
    const Case cases[] = {
        {"disk full at a frame", FileOp::Write, frame, 3, -ENOSPC, 2, 2, true, kNoticeDownloadDiskFull},
        {"I/O error at a frame", FileOp::Write, frame, 3, -EIO, 2, 2, true, kNoticeDownloadIncomplete},
        {"quota at a frame", FileOp::Write, frame, 1, -EDQUOT, 0, 0, true, kNoticeDownloadDiskFull},
        {"short write in a header", FileOp::Write, frame, 3, 100, 2, 2, true, kNoticeDownloadDiskFull},
        {"short write in the data", FileOp::Write, frame, 3, 192 + 10, 2, 2, true, kNoticeDownloadDiskFull},
        {"file too large at audio", FileOp::Write, audio, 2, -EFBIG, 2, 1, true, kNoticeDownloadDiskFull},
        {"entry", FileOp::Write, entry, 3, -EIO, 2, 2, true, kNoticeDownloadIncomplete},
        {"short entry", FileOp::Write, entry, 3, 4, 2, 2, true, kNoticeDownloadDiskFull},
        {"segment record", FileOp::Write, record, 1, -ENOSPC, 3, 3, true, kNoticeDownloadDiskFull},
        {"video trailer", FileOp::Write, vidSmall, 2, -ENOSPC, 6, 6, false, kNoticeDownloadDiskFull},
        {"index trailer", FileOp::Write, idxTrailer, 1, -EIO, 6, 6, false, kNoticeDownloadIncomplete},
        {"data sync", FileOp::DataSync, vidFile, 1, -EIO, 6, 6, false, kNoticeDownloadIncomplete},
        {"index sync", FileOp::DataSync, idxFile, 1, -ENOSPC, 6, 6, false, kNoticeDownloadIncomplete},
        {"folder sync", FileOp::SyncFolder, any, 1, -EIO, 6, 6, false, kNoticeDownloadIncomplete},
    };
    Stream s = SixFrames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileLayer files;
        PostLog log;
        int seen = 0;
        files.fault = [&](FileOp op, const std::string& path, size_t size) -> long {
            if (op == c.op && c.match(path, size) && ++seen == c.nth)
                return c.result;
            return 0;
        };
        CTransferThread w(Config(&files, &log));
        ASSERT_TRUE(w.Start());
        for (auto& b : s.blocks)
            Push(w, b);
        w.Stop();
        EXPECT_TRUE(w.HasFailed());
        EXPECT_FALSE(w.Completed());
        EXPECT_EQ(log.Notices(), std::vector<LPARAM>{NoticeOf(c.notice)});
        EXPECT_EQ(log.Count(WM_TRANS_END), 1);
        for (WPARAM kib : log.Progress())
            EXPECT_LE(kib, w.BytesWritten() >> 10);

        CRecordingReader r;
        ASSERT_EQ(files.OpenPart("/dl/k", &r), OpenResult::Ok);
        EXPECT_EQ(r.IsClosedPart(), c.closed);
        EXPECT_EQ(ReadFrames(r), Prefix(s.video, c.frames));
        EXPECT_EQ(ReadAudio(r), Prefix(s.audio, c.audio));
        // No partial block is left at the end of the data files.
        uint64_t vidBytes = 64, audBytes = 64;
        for (size_t i = 0; i < c.frames; ++i)
            vidBytes += s.video[i].size();
        for (size_t i = 0; i < c.audio; ++i)
            audBytes += s.audio[i].size();
        size_t trailer = r.IsClosedPart() ? 64 : 0;
        EXPECT_EQ(files.Get("/dl/k.vid").size(), vidBytes + trailer);
        EXPECT_EQ(files.Get("/dl/k.aud").size(), audBytes + trailer);
        uint64_t counted = 0;
        for (size_t i = 0; i < c.frames; ++i)
            counted += s.video[i].size();
        for (size_t i = 0; i < c.audio; ++i)
            counted += s.audio[i].size();
        EXPECT_EQ(w.BytesWritten(), counted);
    }
}

// A stalled disk: the producer is held once the queue holds its limit, a
// stop while it waits lets it go, nothing is lost or freed twice, and the
// download ends once.
TEST(Durability, FullQueueHoldsTheProducerAndStopReleasesIt)
{
    MemoryFileLayer files;
    PostLog log;
    std::mutex m;
    std::condition_variable cv;
    bool stalled = true;
    files.fault = [&](FileOp op, const std::string& path, size_t size) -> long {
        if (op == FileOp::Write && IsFrameWrite(path, size)) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return !stalled; });
        }
        return 0;
    };
    TransferConfig c = Config(&files, &log);
    c.queueLimit = 64 * 1024;
    CTransferThread w(c);
    ASSERT_TRUE(w.Start());

    std::atomic<int> pushed{0};
    std::atomic<bool> refused{false};
    std::thread producer([&] {
        for (DWORD i = 0; i < 100; ++i) {
            if (!Push(w, MakeVideoBlock(10 + i, 1, 0, 10 * 1024 - 192))) {
                refused = true;
                return;
            }
            ++pushed;
        }
    });
    // The producer stops short of the whole stream: the queue is full. The
    // pause after it only gives a producer that is not held the chance to
    // run on; a held one passes whatever the machine's speed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(rztest::kEventWaitMs);
    while (pushed.load() < 6 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(pushed.load(), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(pushed.load(), 10);
    EXPECT_LE(w.PeakQueuedBytes(), c.queueLimit);
    EXPECT_GT(w.QueueCount(), 2u);

    std::thread stopper([&] { w.Stop(); });
    producer.join();
    EXPECT_TRUE(refused.load());
    {
        std::lock_guard<std::mutex> lock(m);
        stalled = false;
    }
    cv.notify_all();
    stopper.join();
    EXPECT_LE(w.PeakQueuedBytes(), c.queueLimit);
    EXPECT_EQ(log.Count(WM_TRANS_END), 1);
    EXPECT_TRUE(w.Completed());
    // Everything the queue had taken was written.
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/k", &r), OpenResult::Ok);
    EXPECT_TRUE(r.IsClosedPart());
    EXPECT_EQ(ReadFrames(r).size(), size_t(pushed.load()));
}

TEST(Durability, AbandonedWaitGivesTheBlockBack)
{
    MemoryFileLayer files;
    PostLog log;
    std::atomic<bool> release{false};
    files.fault = [&](FileOp op, const std::string& path, size_t size) -> long {
        while (op == FileOp::Write && IsFrameWrite(path, size) && !release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    TransferConfig c = Config(&files, &log);
    c.queueLimit = 8192;
    CTransferThread w(c);
    ASSERT_TRUE(w.Start());
    auto block = MakeVideoBlock(10, 1, 0, 3000);
    DWORD header[4] = {kCmdTransOnData << 7, 0, 0, 0};
    ASSERT_TRUE(w.PushBlock(header, block.data(), block.size()));  // taken by the worker, stalls
    ASSERT_TRUE(w.PushBlock(header, block.data(), block.size()));  // fills the queue
    std::atomic<bool> teardown{true};
    EXPECT_FALSE(w.PushBlock(header, block.data(), block.size(), &teardown));
    release = true;
    w.Stop();
    EXPECT_FALSE(w.PushBlock(header, block.data(), block.size()));  // stopped
}
