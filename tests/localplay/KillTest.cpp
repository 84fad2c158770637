// A child process writing a real download is killed with SIGKILL at chosen
// points; the parent then reads the files it left. Only whole frames come
// back, identical to what was pushed.
#include <csignal>
#include <cstdio>
#include <filesystem>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/localplay/DownloadFixture.h"
#include "tests/support/TempDir.h"

using namespace rec;
using namespace rztest;

namespace {

// The real file system, but the process dies at write number `killAt` of
// the kind that `match` picks, after writing `keep` bytes of it.
class KillingFileLayer : public IRecordingFileLayer {
public:
    // Gets the file's path and the total byte count of one write; only writes for which it returns
    // true count toward killAt.
    std::function<bool(const std::string&, size_t)> match;
    // Counts matched writes from 1, so with 0 the kill never fires and every write goes through.
    int killAt = 0;
    // Bytes of the fatal write that reach the file first, taken from the iovecs in order; with 0
    // nothing of that write lands.
    size_t keep = 0;

    int Create(const std::string& path) override
    {
        // Each descriptor's path is kept so that WriteAt can test the file's name, which it is not
        // given.
        int fd = m_real.Create(path);
        if (fd >= 0)
            m_paths[fd] = path;
        return fd;
    }
    bool Exists(const std::string& path) override { return m_real.Exists(path); }
    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        // The match sees the whole size of one write across all its iovecs, so a frame's header
        // and data written together count as one write.
        size_t want = 0;
        for (int i = 0; i < count; ++i)
            want += iov[i].iov_len;
        // Because of the short-circuit, writes that fail the match never advance m_seen.
        if (match(m_paths[file], want) && ++m_seen == killAt) {
            size_t done = 0;
            // The partial write goes straight to pwrite, around m_real. If it falls short, the
            // child exits with 3 instead of being killed, and the parent's SIGKILL check then
            // fails.
            for (int i = 0; i < count && done < keep; ++i) {
                size_t n = std::min(iov[i].iov_len, keep - done);
                if (::pwrite(file, iov[i].iov_base, n, off_t(offset + done)) != ssize_t(n))
                    _exit(3);
                done += n;
            }
            ::raise(SIGKILL);
        }
        // Every write that is not the fatal one reaches the real layer unchanged.
        return m_real.WriteAt(file, iov, count, offset);
    }
    int Truncate(int file, uint64_t size) override { return m_real.Truncate(file, size); }
    int DataSync(int file) override { return m_real.DataSync(file); }
    int SyncFolder(const std::string& folder) override { return m_real.SyncFolder(folder); }
    void Close(int file) override { m_real.Close(file); }
    void Remove(const std::string& path) override { m_real.Remove(path); }

private:
    IRecordingFileLayer& m_real = PosixRecordingFileLayer();
    std::map<int, std::string> m_paths;
    // Counts matched writes across all files, not per file.
    int m_seen = 0;
};

// 12 frames of distinct seconds (each indexed), 600 bytes of video each,
// audio after every second frame; the part splits after the 5th frame.
std::vector<std::vector<BYTE>> Stream(std::vector<std::vector<BYTE>>* video)
{
    // The reader returns video without the back link, so the expected frames in `video` are stored
    // that way, while `all` keeps the blocks as pushed.
    std::vector<std::vector<BYTE>> all;
    for (DWORD i = 0; i < 12; ++i) {
        auto v = MakeVideoBlock(500 + i, i < 7 ? 1 : 2, 0, 408, 0, 0, i);
        video->push_back(WithoutBackLink(v));
        all.push_back(v);
        // Odd i puts an audio block after frames 2, 4, …, 12, which makes six audio blocks among
        // the 12 frames.
        if (i % 2)
            all.push_back(MakeAudioBlock(500 + i, 0x1, i));
    }
    return all;
}

} // namespace

// Each case has its own folder and its own child. For example, "mid-frame header" lets two frame
// writes through and kills on the third after 100 bytes, so the reader must return exactly 2
// frames.
TEST(Kill, ChildKilledMidWriteLeavesWholeFrames)
{
    // The size floor keeps smaller .vid writes from counting as frame writes.
    auto frameWrite = [](const std::string& p, size_t n) { return p.ends_with(".vid") && n >= 192; };
    auto idxZeros = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n > 100000; };
    auto summary = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n == kIdxSummarySize; };
    auto entry = [](const std::string& p, size_t n) { return p.ends_with(".idx") && n == 8; };
    struct Case {
        const char* what;
        std::function<bool(const std::string&, size_t)> match;
        int killAt;
        size_t keep;
        size_t frames;  // whole frames the reader must return
    } cases[] = {
        {"mid-frame header", frameWrite, 3, 100, 2},
        {"mid-frame data", frameWrite, 4, 192 + 200, 3},
        {"before an entry", entry, 3, 0, 3},  // frame 3 on disk, its entry not
        {"half an entry", entry, 3, 4, 3},
        {"mid-close of the first part", summary, 1, 60, 5},
        {"opening the second part", idxZeros, 2, 5000, 5},
        {"just after the split", frameWrite, 6, 0, 5},
        {"second part, mid-frame", frameWrite, 8, 300, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string folder = dir.path() + "/";
        std::vector<std::vector<BYTE>> video;
        auto blocks = Stream(&video);
        // Forking means the SIGKILL ends only the child. The child leaves with _exit so that it
        // runs no test teardown or exit handlers of the parent's copy.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            KillingFileLayer files;
            files.match = c.match;
            files.killAt = c.killAt;
            files.keep = c.keep;
            TransferConfig config;
            config.folder = folder;
            config.name = "k";
            config.files = &files;
            config.post = [](UINT, WPARAM, LPARAM) {};
            config.splitThreshold = 4 * 600;
            CTransferThread w(config);
            if (!w.Start())
                _exit(2);
            for (auto& b : blocks)
                Push(w, b);
            w.Stop();
            // This is reached only if the kill never fired; the parent then sees a normal exit and
            // the case fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::vector<std::vector<BYTE>> got;
        // A part that does not exist fails to open and is skipped, so a kill before the split
        // leaves only "k" to read.
        for (const char* base : {"k", "k_001", "k_002"}) {
            CRecordingReader r;
            if (r.Open(folder + base + ".idx") != OpenResult::Ok)
                continue;
            for (auto& f : ReadFrames(r))
                got.push_back(f);
        }
        // The frames read back, across all parts, must be exactly the first c.frames pushed, in
        // order.
        EXPECT_EQ(got, std::vector<std::vector<BYTE>>(video.begin(), video.begin() + c.frames));
    }
}

// A real full disk: the child gets its own user and mount namespaces and a
// 4 MiB tmpfs as its Download folder, and checks what the writer left there
// (the files go with the namespace when the child ends).
TEST(Kill, RealFullDisk)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        uid_t uid = getuid();
        gid_t gid = getgid();
        auto put = [](const char* path, const std::string& text) {
            FILE* f = std::fopen(path, "w");
            bool ok = f && std::fputs(text.c_str(), f) >= 0;
            return (f && std::fclose(f) == 0) && ok;
        };
        // An unprivileged process must write "deny" to setgroups before gid_map. Mapping the
        // caller's ids to root lets the child mount, and private propagation keeps the tmpfs out
        // of the parent's view. Any failure exits with 77, which the parent turns into a skip.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=4m") != 0)
            _exit(77);
        std::vector<std::vector<BYTE>> video;
        PostLog log;
        TransferConfig config;
        config.folder = folder;
        config.name = "full";
        config.post = log.Hook();
        CTransferThread w(config);
        if (!w.Start())
            _exit(2);
        // 100 frames of 100 KiB of video, about 10 MiB, cannot fit in the 4 MiB tmpfs.
        for (DWORD i = 0; i < 100; ++i) {
            auto v = MakeVideoBlock(900 + i, 1, 0, 100 * 1024, 0, 0, i);
            video.push_back(WithoutBackLink(v));
            Push(w, v);
        }
        w.Stop();
        // The writer must have failed and posted the disk-full notice exactly once, with no other
        // notice.
        if (!w.HasFailed() || log.Notices() != std::vector<LPARAM>{NoticeOf(kNoticeDownloadDiskFull)})
            _exit(4);
        CRecordingReader r;
        if (r.Open(folder + "full.idx") != OpenResult::Ok)
            _exit(5);
        auto got = ReadFrames(r);
        // Some frames but not all must remain, and they must be a prefix of what was pushed.
        if (got.empty() || got.size() >= video.size() ||
            got != std::vector<std::vector<BYTE>>(video.begin(), video.begin() + got.size()))
            _exit(6);
        // Progress never claimed more than the frames that are there.
        uint64_t bytes = 0;
        for (auto& f : got)
            bytes += f.size();
        // Progress is counted in KiB, so each value is checked against the rounded-down KiB of the
        // frames actually read back.
        for (WPARAM kib : log.Progress())
            if (kib > bytes >> 10)
                _exit(7);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A signal means the child crashed, so only a normal exit is accepted, and its code then tells
    // skip, pass or which check failed.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "user and mount namespaces are not available here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
