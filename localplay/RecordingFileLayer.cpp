#include "localplay/RecordingFileLayer.h"

#include <array>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CPosixRecordingFileLayer : public IRecordingFileLayer {
public:
    int Create(const std::string& path) override
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return -errno;
        // It tells readers the part is still being written. A reader that
        // looked at the new, still empty file in between holds its shared
        // lock only for as long as it takes to find the file too short.
        for (int tries = 0;; ++tries) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return fd;
            int err = errno;
            if ((err == EWOULDBLOCK || err == EINTR) && tries < 200) {
                ::usleep(1000);
                continue;
            }
            ::close(fd);
            ::unlink(path.c_str());
            return -err;
        }
    }

    bool Exists(const std::string& path) override
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        for (;;) {
            ssize_t n = ::pwritev(file, iov, count, static_cast<off_t>(offset));
            if (n >= 0)
                return n;
            if (errno != EINTR)
                return -errno;
        }
    }

    // Runs that follow each other in the file go out in one pwritev (up to
    // IOV_MAX buffers): a download's small blocks would otherwise cost one
    // system call each. Should one come back short, the rest is written run
    // by run, so that the caller learns exactly which block did not fit.
    size_t WriteRuns(int file, const WriteRun* runs, size_t n, ssize_t* result) override
    {
        size_t i = 0;
        while (i < n) {
            size_t j = i;
            int buffers = 0;
            size_t want = 0;
            uint64_t next = runs[i].offset;
            while (j < n && runs[j].offset == next && buffers + runs[j].count <= IOV_MAX) {
                for (int k = 0; k < runs[j].count; ++k) {
                    m_iov[static_cast<size_t>(buffers) + static_cast<size_t>(k)] = runs[j].iov[k];
                    next += runs[j].iov[k].iov_len;
                    want += runs[j].iov[k].iov_len;
                }
                buffers += runs[j].count;
                ++j;
            }
            if (j == i) {
                // A run of more buffers than one call takes.
                j = i + 1;
            } else if (j > i + 1) {
                const ssize_t got = WriteAt(file, m_iov.data(), buffers, runs[i].offset);
                if (got == static_cast<ssize_t>(want)) {
                    i = j;
                    continue;
                }
            }
            const size_t done = IRecordingFileLayer::WriteRuns(file, runs + i, j - i, result);
            if (done < j - i)
                return i + done;
            i = j;
        }
        return n;
    }

    int Truncate(int file, uint64_t size) override
    {
        for (;;) {
            if (::ftruncate(file, static_cast<off_t>(size)) == 0)
                return 0;
            if (errno != EINTR)
                return -errno;
        }
    }

    int DataSync(int file) override
    {
        for (;;) {
            if (::fdatasync(file) == 0)
                return 0;
            if (errno != EINTR)
                return -errno;
        }
    }

    int SyncFolder(const std::string& folder) override
    {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -errno;
        int rc = 0;
        while (::fsync(fd) != 0) {
            if (errno != EINTR) {
                rc = -errno;
                break;
            }
        }
        ::close(fd);
        return rc;
    }

    void Close(int file) override
    {
        if (file >= 0)
            ::close(file);
    }

    void Remove(const std::string& path) override { ::unlink(path.c_str()); }

private:
    // The joined buffers, one list for each writing thread.
    static thread_local std::array<struct iovec, IOV_MAX> m_iov;
};

thread_local std::array<struct iovec, IOV_MAX> CPosixRecordingFileLayer::m_iov;

} // namespace

IRecordingFileLayer& PosixRecordingFileLayer()
{
    static CPosixRecordingFileLayer layer;
    return layer;
}
