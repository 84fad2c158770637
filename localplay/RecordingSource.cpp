/*
 * Implements the two byte sources and the process-wide read observer. The file source opens
 * read-only, takes a non-blocking shared flock, and fixes the size from fstat at open. Its reads
 * clamp to that size, report the clamped range to the observer, then loop over pread until the
 * count is met or a read comes up short. The memory source clamps the same way and copies from a
 * span it borrows.
 */
#include "localplay/RecordingSource.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<IRecordingReadObserver*> g_observer{nullptr};
} // namespace

void SetRecordingReadObserver(IRecordingReadObserver* observer)
{
    g_observer.store(observer);
}

CFileRecordingSource::~CFileRecordingSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CFileRecordingSource::Status CFileRecordingSource::Open(const std::string& path)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Failed;
    // While a writer holds an exclusive lock, flock fails with EWOULDBLOCK and the open reports
    // Locked. Any other flock error is Failed, and the descriptor is closed either way.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        bool locked = errno == EWOULDBLOCK;
        ::close(fd);
        return locked ? Status::Locked : Status::Failed;
    }
    struct stat st {};
    // Only a regular file is accepted; a directory or a device fails here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Failed;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_path = path;
    return Status::Ok;
}

size_t CFileRecordingSource::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
    if (m_fd < 0 || offset >= m_size)
        return 0;
    // For example, size 100, offset 90 and count 20 read 10 bytes.
    if (count > m_size - offset)
        count = static_cast<size_t>(m_size - offset);
    // The observer gets the clamped count before the read, even if pread then returns fewer bytes.
    if (IRecordingReadObserver* o = g_observer.load())
        o->OnRead(m_path, offset, count);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(offset + done));
        // EINTR is retried. A zero return or any other error stops the loop and returns the bytes
        // so far, so ReadExact fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t CMemoryRecordingSource::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
    if (!m_data || offset >= m_size)
        return 0;
    if (count > m_size - offset)
        count = static_cast<size_t>(m_size - offset);
    // An empty read may come with no buffer at all.
    if (count > 0)
        std::memcpy(buffer, m_data + offset, count);
    return count;
}
