// The writer takes every waiting block at once and writes each file's blocks
// of a batch together. A block that fails inside such a batch must still cut
// the download exactly where the block-by-block writes would have: the
// blocks before it kept whole, none after it, progress no higher.
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/localplay/DownloadFixture.h"
#include "tests/localplay/MemoryFileLayer.h"
#include "tests/support/TempDir.h"

using namespace rec;
using namespace rztest;

namespace {

bool IsVid(const std::string& p) { return p.ends_with(".vid"); }
bool IsAud(const std::string& p) { return p.ends_with(".aud"); }

} // namespace

// Eight frames of one second (one entry) with audio after each, held in the
// queue while the first frame's write stalls, so that the later blocks are
// written in batches; a frame or an audio block among them fails.
TEST(TransferBatch, FailureInsideABatchKeepsExactlyTheBlocksBeforeIt)
{
    struct Case {
        const char* what;
        bool video;     // which file's write fails
        int nth;        // the failing write of that file, counted from 1
        long result;    // -errno or a short count
        size_t frames;  // blocks that must remain
        size_t audio;
        int notice;
    };
    const Case cases[] = {
        {"disk full at frame 5", true, 5, -ENOSPC, 4, 4, kNoticeDownloadDiskFull},
        {"I/O error at frame 2", true, 2, -EIO, 1, 1, kNoticeDownloadIncomplete},
        {"short data at frame 7", true, 7, 192 + 3, 6, 6, kNoticeDownloadDiskFull},
        {"audio block 3 too large", false, 3, -EFBIG, 3, 2, kNoticeDownloadDiskFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<BYTE>> blocks, video, audio;
        for (DWORD i = 0; i < 8; ++i) {
            auto v = MakeVideoBlock(50, 1, int(i % 4), 900 + 37 * i, 0, 0, i);
            blocks.push_back(v);
            video.push_back(WithoutBackLink(v));
            auto a = MakeAudioBlock(50, 0x1, i);
            blocks.push_back(a);
            audio.push_back(a);
        }
        MemoryFileLayer files;
        PostLog log;
        std::atomic<bool> release{false};
        int vidWrites = 0, audWrites = 0;
        files.fault = [&](FileOp op, const std::string& path, size_t size) -> long {
            if (op != FileOp::Write || size < 192 || !(IsVid(path) || IsAud(path)))
                return 0;
            int& n = IsVid(path) ? vidWrites : audWrites;
            ++n;
            if (IsVid(path) && n == 1)
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return IsVid(path) == c.video && n == c.nth ? c.result : 0;
        };
        TransferConfig cfg;
        cfg.folder = "/dl/";
        cfg.name = "b";
        cfg.files = &files;
        cfg.post = log.Hook();
        cfg.clock = [] { return DWORD(0x60000000); };
        CTransferThread w(cfg);
        ASSERT_TRUE(w.Start());
        for (auto& b : blocks)
            ASSERT_TRUE(Push(w, b));
        // The worker holds what it took before the stall; the rest waits
        // and is taken together.
        release = true;
        w.Stop();

        EXPECT_TRUE(w.HasFailed());
        EXPECT_EQ(log.Notices(), std::vector<LPARAM>{NoticeOf(c.notice)});
        uint64_t kept = 0, vidBytes = 64, audBytes = 64;
        for (size_t i = 0; i < c.frames; ++i)
            vidBytes += video[i].size();
        for (size_t i = 0; i < c.audio; ++i)
            audBytes += audio[i].size();
        kept = vidBytes + audBytes - 128;
        EXPECT_EQ(w.BytesWritten(), kept);
        for (WPARAM kib : log.Progress())
            EXPECT_LE(kib, kept >> 10);
        CRecordingReader r;
        ASSERT_EQ(files.OpenPart("/dl/b", &r), OpenResult::Ok);
        EXPECT_EQ(ReadFrames(r), std::vector<std::vector<BYTE>>(video.begin(), video.begin() + long(c.frames)));
        EXPECT_EQ(ReadAudio(r), std::vector<std::vector<BYTE>>(audio.begin(), audio.begin() + long(c.audio)));
        const size_t trailer = r.IsClosedPart() ? 64 : 0;
        EXPECT_EQ(files.Get("/dl/b.vid").size(), vidBytes + trailer);
        EXPECT_EQ(files.Get("/dl/b.aud").size(), audBytes + trailer);
    }
}

// The real file layer joins runs that follow each other into one call. When
// that call comes back short (here the file size limit), it must still say
// exactly which run did not fit and how much of it went out.
TEST(TransferBatch, JoinedWritesReportTheFirstRunThatDidNotFit)
{
    TempDir dir;
    const std::string path = dir.path() + "/runs.vid";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {10000, 10000};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(10);
        IRecordingFileLayer& layer = PosixRecordingFileLayer();
        const int fd = layer.Create(path);
        if (fd < 0)
            _exit(11);
        std::vector<BYTE> a(3000, 0xA1), b(4000, 0xB2), c(2500, 0xC3), d(1000, 0xD4);
        struct iovec iov[5] = {{a.data(), 192}, {a.data() + 192, a.size() - 192}, {b.data(), b.size()},
                               {c.data(), c.size()}, {d.data(), d.size()}};
        // Three runs fit (9500 bytes); the fourth crosses the limit.
        IRecordingFileLayer::WriteRun runs[4] = {{iov, 2, 0}, {iov + 2, 1, 3000}, {iov + 3, 1, 7000},
                                                 {iov + 4, 1, 9500}};
        ssize_t result = 0;
        const size_t done = layer.WriteRuns(fd, runs, 4, &result);
        if (done != 3)
            _exit(20 + int(done));
        if (result != 500)
            _exit(30);
        // All three whole runs are in the file, unchanged.
        std::vector<BYTE> back(9500);
        if (::pread(fd, back.data(), back.size(), 0) != 9500)
            _exit(40);
        if (!std::equal(a.begin(), a.end(), back.begin()) || !std::equal(b.begin(), b.end(), back.begin() + 3000) ||
            !std::equal(c.begin(), c.end(), back.begin() + 7000))
            _exit(41);
        // Runs that all fit go out whole.
        ssize_t none = 0;
        IRecordingFileLayer::WriteRun small[2] = {{iov + 4, 1, 0}, {iov + 4, 1, 1000}};
        if (layer.WriteRuns(fd, small, 2, &none) != 2)
            _exit(50);
        layer.Close(fd);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
