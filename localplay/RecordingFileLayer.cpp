#include "localplay/RecordingFileLayer.h"

#include <cerrno>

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
};

} // namespace

IRecordingFileLayer& PosixRecordingFileLayer()
{
    static CPosixRecordingFileLayer layer;
    return layer;
}
