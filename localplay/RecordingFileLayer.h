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
