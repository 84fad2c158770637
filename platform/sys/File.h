// Files and folders: nested folder creation, a small binary file that is
// opened without sharing, and the free space of the file system under a path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/WinError.h"
#include "platform/sys/WinTypes.h"

struct stat;

// Makes `path` and every missing folder above it ('/' separates folders; a
// trailing '/' is allowed). Returns ERROR_SUCCESS when the last folder was
// made, ERROR_ALREADY_EXISTS when it was already there, ERROR_FILE_EXISTS
// when a file stands in the way, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND or
// ERROR_BAD_PATHNAME (empty or relative path). No dialog is ever shown, so the
// result is never ERROR_CANCELLED: callers must test for success, not for
// "not cancelled".
int SHCreateDirectoryEx(void* hwnd, const char* path, void* security);

// TRUE when `path` is a folder afterwards (made now or already there).
BOOL CreateFolderTree(const char* path);

// A binary file opened for reading and writing, created when missing, and
// held exclusively: while one object has the file open, a second open of the
// same file fails, whether it comes from another thread of this process or
// from another process (which sees an flock(2) lock). Reads and writes take an
// explicit offset. Not copyable; closed by its destructor.
class CBinaryFile {
public:
    CBinaryFile() = default;
    ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    // Opens or creates `path`. FALSE (with the Win32-style code in
    // *error when given: ERROR_SHARING_VIOLATION while someone else holds it,
    // ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND) when it cannot be had.
    BOOL OpenAlways(const char* path, LONG* error = nullptr);
    // Opens an existing regular file for reading only, beside whoever holds
    // it (a reader takes no lock, so it neither waits for nor keeps out the
    // one writer) and without creating it. FALSE (ERROR_PATH_NOT_FOUND when
    // missing, ERROR_ACCESS_DENIED when not readable or not a regular file)
    // otherwise. WriteAt fails on a file opened so.
    BOOL OpenForReading(const char* path, LONG* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to `count` bytes at `offset`; *done gets the number read (short
    // at the end of the file). FALSE on an I/O error or when closed.
    BOOL ReadAt(std::uint64_t offset, void* buffer, DWORD count, DWORD* done);
    // Writes all `count` bytes at `offset`, growing the file as needed.
    BOOL WriteAt(std::uint64_t offset, const void* buffer, DWORD count);
    // The file's current size in bytes.
    BOOL GetSize(std::uint64_t* size) const;
    void Close();

private:
    int OpenRegular(const char* path, int flags, struct stat* st, LONG* code) const;

    int m_fd = -1;
    std::uint64_t m_dev = 0;
    std::uint64_t m_ino = 0;
};

// The file system that holds `path` (or, when `path` does not exist yet, its
// nearest existing parent folder).
struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // available to this user
    bool readOnly = false;        // mounted read-only
    bool opticalMedium = false;   // an ISO 9660 or UDF file system (a CD/DVD)
};
BOOL QueryDiskSpace(const char* path, DiskSpace* out);
