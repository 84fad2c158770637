// The few file operations the download writer makes, behind one interface so
// that tests can run it over memory and make any call fail (a full disk, a
// short write, a failed sync) or stall.
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>
#include <sys/uio.h>

class IRecordingFileLayer {
public:
    virtual ~IRecordingFileLayer() = default;
    // Creates `path`, which must not exist yet, for writing, and holds it
    // with an exclusive lock (readers skip a locked part as in progress).
    // Returns a handle (>= 0) or -errno: -EEXIST when the file is there.
    virtual int Create(const std::string& path) = 0;
    // True when something is at `path`.
    virtual bool Exists(const std::string& path) = 0;
    // Writes the buffers at `offset`. Returns the number of bytes written
    // (possibly fewer than asked) or -errno.
    virtual ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) = 0;

    // Several writes to one file, in order: each run's buffers at its offset.
    // Returns how many runs were written whole; when that is fewer than `n`,
    // `*result` holds what WriteAt gave for the first run that was not (a
    // short count or -errno) and no later run was started. A layer may
    // join runs that follow each other in the file into fewer calls, as long
    // as it answers as the run-by-run writes below would.
    struct WriteRun {
        const struct iovec* iov;
        int count;
        uint64_t offset;
    };
    virtual size_t WriteRuns(int file, const WriteRun* runs, size_t n, ssize_t* result)
    {
        for (size_t i = 0; i < n; ++i) {
            size_t want = 0;
            for (int k = 0; k < runs[i].count; ++k)
                want += runs[i].iov[k].iov_len;
            const ssize_t r = WriteAt(file, runs[i].iov, runs[i].count, runs[i].offset);
            if (r != static_cast<ssize_t>(want)) {
                *result = r;
                return i;
            }
        }
        return n;
    }
    // 0 or -errno.
    virtual int Truncate(int file, uint64_t size) = 0;
    virtual int DataSync(int file) = 0;
    // fsync of the folder, so that new names survive a power loss.
    virtual int SyncFolder(const std::string& folder) = 0;
    // Releases the lock and the handle.
    virtual void Close(int file) = 0;
    virtual void Remove(const std::string& path) = 0;
};

// The real file system.
IRecordingFileLayer& PosixRecordingFileLayer();
