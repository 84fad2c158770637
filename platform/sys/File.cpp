/*
 * Carries out the POSIX side of the file helpers: folder trees made one mkdir at a time, a binary
 * file held exclusively through flock plus a process-wide set of device and inode pairs,
 * positioned reads and writes, and file system space queries. Errors from errno go through one
 * mapping to Win32-style codes, with access denied as the fallback. OpenAlways and Close share the
 * set under g_openMutex, so the set check, the lock and the entry change happen together;
 * OpenForReading touches neither.
 */
#include "platform/sys/File.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// EWOULDBLOCK is what a non-blocking flock reports while another open file description holds the
// lock, hence the sharing violation; any errno not listed reads as access denied.
LONG ErrorFromErrno(int e)
{
    switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files this process holds open through CBinaryFile, by device and inode.
// flock already keeps a second open file description out, also within one
// process; the set keeps the rule where flock is only emulated (some network
// file systems turn it into per-process record locks).
std::mutex g_openMutex;
// A function-local static built on first use; it is only read or changed with g_openMutex held.
std::set<std::pair<std::uint64_t, std::uint64_t>>& OpenFiles()
{
    static std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    return files;
}

} // namespace

int SHCreateDirectoryEx(void*, const char* path, void*)
{
    // Only absolute paths are accepted, so the walk below can always start after the leading '/'.
    if (!path || path[0] != '/')
        return ERROR_BAD_PATHNAME;
    std::string full(path);
    // Trailing slashes are removed but "/" itself stays, so stat below finds the root and reports
    // it as already existing.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();

    struct stat st {};
    if (::stat(full.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;

    // Make each missing folder from the top down.
    size_t pos = 1;
    while (true) {
        size_t slash = full.find('/', pos);
        std::string part = full.substr(0, slash);
        // Doubled slashes give a prefix that ends in '/', and that prefix is skipped: for "/a//b"
        // the prefixes are "/a", "/a/" (skipped) and "/a//b".
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), 0777) != 0) {
                int e = errno;
                // A folder that is already there, or was made in the meantime, is fine; only
                // something other than a folder in the way fails.
                if (e != EEXIST)
                    return ErrorFromErrno(e);
                if (!IsFolder(part))
                    return slash == std::string::npos ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND;
            }
        }
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return ERROR_SUCCESS;
}

BOOL CreateFolderTree(const char* path)
{
    int r = SHCreateDirectoryEx(nullptr, path, nullptr);
    // A folder that already exists counts as success here.
    return (r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS) ? TRUE : FALSE;
}

CBinaryFile::~CBinaryFile()
{
    Close();
}

// Opens `path` with `flags` when it is a regular file: its descriptor and
// identity, or -1 and the error to report.
int CBinaryFile::OpenRegular(const char* path, int flags, struct stat* st, LONG* code) const
{
    // An object holds one descriptor at a time, so a second open without Close fails.
    if (IsOpen()) {
        *code = ERROR_INVALID_HANDLE;
        return -1;
    }
    if (!path || !*path) {
        *code = ERROR_PATH_NOT_FOUND;
        return -1;
    }
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes started later.
    const int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        *code = ErrorFromErrno(errno);
        return -1;
    }
    // Folders, devices and pipes are refused after opening, using the descriptor's own stat so the
    // file checked is the one opened.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *code = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

BOOL CBinaryFile::OpenAlways(const char* path, LONG* error)
{
    auto fail = [error](LONG code) {
        if (error)
            *error = code;
        return FALSE;
    };
    struct stat st {};
    LONG code = ERROR_SUCCESS;
    const int fd = OpenRegular(path, O_RDWR | O_CREAT, &st, &code);
    if (fd < 0)
        return fail(code);
    // Device and inode identify the file itself, so two paths that name it reach the same entry.
    auto id = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    {
        // The set check, the flock and the insert run under one lock, so two threads cannot both
        // get past the check before either inserts.
        std::lock_guard<std::mutex> lock(g_openMutex);
        if (OpenFiles().count(id)) {
            ::close(fd);
            return fail(ERROR_SHARING_VIOLATION);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return fail(ERROR_SHARING_VIOLATION);
        }
        OpenFiles().insert(id);
    }
    m_fd = fd;
    m_dev = id.first;
    m_ino = id.second;
    if (error)
        *error = ERROR_SUCCESS;
    return TRUE;
}

BOOL CBinaryFile::OpenForReading(const char* path, LONG* error)
{
    struct stat st {};
    LONG code = ERROR_SUCCESS;
    const int fd = OpenRegular(path, O_RDONLY, &st, &code);
    if (error)
        *error = code;
    if (fd < 0)
        return FALSE;
    // Not entered among the files held: m_dev and m_ino stay 0, an identity
    // no file has (no file system hands out inode 0), so Close finds nothing
    // of this open to drop and a writer's entry stays.
    m_fd = fd;
    return TRUE;
}

BOOL CBinaryFile::ReadAt(std::uint64_t offset, void* buffer, DWORD count, DWORD* done)
{
    if (done)
        *done = 0;
    // A null buffer is allowed only with a zero count.
    if (!IsOpen() || (!buffer && count))
        return FALSE;
    auto* p = static_cast<char*>(buffer);
    DWORD total = 0;
    while (total < count) {
        // pread may return fewer bytes than asked, so the loop goes on from the next offset until
        // the count is reached or the file ends.
        ssize_t n = ::pread(m_fd, p + total, count - total, static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // On an error *done stays 0, even when some bytes were already read.
            return FALSE;
        }
        // At end of file the short count is returned with TRUE.
        if (n == 0)
            break;
        total += static_cast<DWORD>(n);
    }
    if (done)
        *done = total;
    return TRUE;
}

BOOL CBinaryFile::WriteAt(std::uint64_t offset, const void* buffer, DWORD count)
{
    if (!IsOpen() || (!buffer && count))
        return FALSE;
    const auto* p = static_cast<const char*>(buffer);
    DWORD total = 0;
    while (total < count) {
        ssize_t n = ::pwrite(m_fd, p + total, count - total, static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        // A write that makes no progress would loop forever, so it counts as a failure.
        if (n == 0)
            return FALSE;
        total += static_cast<DWORD>(n);
    }
    return TRUE;
}

BOOL CBinaryFile::GetSize(std::uint64_t* size) const
{
    if (!IsOpen() || !size)
        return FALSE;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return FALSE;
    *size = static_cast<std::uint64_t>(st.st_size);
    return TRUE;
}

void CBinaryFile::Close()
{
    if (!IsOpen())
        return;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // Erasing the entry and closing the descriptor under the same lock means a new OpenAlways
        // never finds the entry gone while the flock is still held, which would give a false
        // sharing violation.
        OpenFiles().erase(std::make_pair(m_dev, m_ino));
        // Closing the descriptor drops the flock.
        ::close(m_fd);
    }
    m_fd = -1;
    // Back to the zero identity, the same state OpenForReading leaves.
    m_dev = m_ino = 0;
}

BOOL QueryDiskSpace(const char* path, DiskSpace* out)
{
    if (!path || !*path || !out)
        return FALSE;
    std::string p(path);
    // Walk up to the nearest folder that exists.
    struct stat st {};
    // Each missing path is cut back to its parent: "/data/new/file" tries "/data/new", then
    // "/data"; a relative name without '/' falls back to ".".
    while (::stat(p.c_str(), &st) != 0) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            p.assign(1, '.');
        else if (slash == 0)
            p.assign(1, '/');
        else
            p.erase(slash);
        // The root and the current folder are the last resort; if even they cannot be found, there
        // is nothing to measure.
        if (p == "/" || p == ".") {
            if (::stat(p.c_str(), &st) != 0)
                return FALSE;
            break;
        }
    }

    struct statvfs vfs {};
    if (::statvfs(p.c_str(), &vfs) != 0)
        return FALSE;
    struct statfs fs {};
    bool optical = false;
    // A failing statfs only leaves the optical flag false; the sizes still come from statvfs.
    if (::statfs(p.c_str(), &fs) == 0) {
        constexpr unsigned long kIso9660Magic = 0x9660;
        constexpr unsigned long kUdfMagic = 0x15013346;
        auto type = static_cast<unsigned long>(fs.f_type);
        optical = type == kIso9660Magic || type == kUdfMagic;
    }
    // f_frsize is the unit the block counts use; a file system that leaves it zero falls back to
    // f_bsize.
    std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    out->totalBytes = unit * static_cast<std::uint64_t>(vfs.f_blocks);
    // f_bavail leaves out the blocks reserved for the superuser, so this is the space an ordinary
    // user can fill.
    out->freeBytes = unit * static_cast<std::uint64_t>(vfs.f_bavail);
    out->readOnly = (vfs.f_flag & ST_RDONLY) != 0;
    out->opticalMedium = optical;
    return TRUE;
}
