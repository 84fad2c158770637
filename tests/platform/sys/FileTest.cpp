/*
 * Tests the POSIX file helpers that follow Win32 calls and error codes: nested folder creation, a
 * binary file whose open locks it so that flock elsewhere fails, a read-only open that works
 * beside a writer, and a disk-space query. The lock is checked from another object, another thread
 * and forked children, whose exit codes carry results back to the parent. Each test works inside
 * its own temporary folder.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/sys/File.h"
#include "tests/support/TempDir.h"

namespace {

bool IsDir(const std::string& p)
{
    struct stat st {};
    // stat follows links, so a link to a folder also counts as one.
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs `fn` in a child process and returns its exit code.
template <typename Fn>
int InChild(Fn fn)
{
    // The child runs fn and leaves with _exit, skipping atexit handlers and static destructors it
    // inherited; the parent waits and returns -1 if the child did not exit normally.
    pid_t pid = ::fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit codes: 0 the lock was taken, 1 another holder has it, 2 the file could not be opened;
// LOCK_NB makes a held lock fail at once instead of blocking the child.
int ChildTriesLock(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return 2;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
}

} // namespace

TEST(Folders, NestedCreationAndItsResults)
{
    rztest::TempDir tmp;
    // The trailing slash must be accepted and name the same folder as a/b/c.
    std::string deep = tmp.file("a/b/c/");
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(IsDir(tmp.file("a/b/c")));
    // A second creation reports ERROR_ALREADY_EXISTS, while CreateFolderTree counts an existing
    // folder as success.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CreateFolderTree(deep.c_str()));

    // A file in the way, a relative path and an empty one are failures.
    int fd = ::open(tmp.file("plain").c_str(), O_CREAT | O_WRONLY, 0644);
    ::close(fd);
    // A plain file where the folder should be gives ERROR_FILE_EXISTS, and nothing can be made
    // below it.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, tmp.file("plain").c_str(), nullptr), ERROR_FILE_EXISTS);
    EXPECT_NE(SHCreateDirectoryEx(nullptr, tmp.file("plain/below").c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_FALSE(CreateFolderTree(tmp.file("plain/below").c_str()));
    // Only absolute paths are accepted.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, "relative/dir", nullptr), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST(Folders, UnwritableParentIsReportedAsFailure)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    rztest::TempDir tmp;
    ASSERT_TRUE(CreateFolderTree(tmp.file("ro").c_str()));
    ::chmod(tmp.file("ro").c_str(), 0555);
    // ro is unwritable, so making x below it fails with ERROR_ACCESS_DENIED before y is reached.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, tmp.file("ro/x/y").c_str(), nullptr), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CreateFolderTree(tmp.file("ro/x").c_str()));
    ::chmod(tmp.file("ro").c_str(), 0755);
}

TEST(BinaryFile, ReadWriteAtOffsetsAndSize)
{
    rztest::TempDir tmp;
    CBinaryFile f;
    ASSERT_TRUE(f.OpenAlways(tmp.file("data.bin").c_str()));
    // Starts at 99 so the check proves GetSize wrote 0 for the new empty file.
    std::uint64_t size = 99;
    ASSERT_TRUE(f.GetSize(&size));
    EXPECT_EQ(size, 0u);

    const char tail[] = "tail";
    ASSERT_TRUE(f.WriteAt(100, tail, 4));  // leaves a hole of zeros
    ASSERT_TRUE(f.WriteAt(0, "head", 4));
    ASSERT_TRUE(f.GetSize(&size));
    // The size is the end of the furthest write, 100 + 4, not the 8 bytes written.
    EXPECT_EQ(size, 104u);

    char buf[8] = {};
    DWORD got = 0;
    // Eight bytes asked at 98 get two hole zeros and the four tail bytes, 6 in all, and the call
    // still succeeds.
    ASSERT_TRUE(f.ReadAt(98, buf, 8, &got));
    EXPECT_EQ(got, 6u);  // short read at the end of the file
    EXPECT_EQ(std::memcmp(buf, "\0\0tail", 6), 0);
    // Past the end is a successful read of 0 bytes, not an error.
    ASSERT_TRUE(f.ReadAt(500, buf, 8, &got));
    EXPECT_EQ(got, 0u);
    f.Close();
    EXPECT_FALSE(f.ReadAt(0, buf, 4, &got));
    EXPECT_FALSE(f.WriteAt(0, buf, 4));

    // Opening again keeps what was written.
    ASSERT_TRUE(f.OpenAlways(tmp.file("data.bin").c_str()));
    ASSERT_TRUE(f.ReadAt(0, buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), "head");

    CBinaryFile missingFolder;
    LONG err = 0;
    // OpenAlways creates the file but not the missing folders above it.
    EXPECT_FALSE(missingFolder.OpenAlways(tmp.file("no/such/file").c_str(), &err));
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
}

TEST(BinaryFile, SecondOpenFailsInThisProcessAndAnother)
{
    rztest::TempDir tmp;
    std::string path = tmp.file("locked.bin");
    CBinaryFile first;
    ASSERT_TRUE(first.OpenAlways(path.c_str()));

    CBinaryFile second;
    LONG err = 0;
    EXPECT_FALSE(second.OpenAlways(path.c_str(), &err));
    // Even inside one process the second open is refused, with ERROR_SHARING_VIOLATION.
    EXPECT_EQ(err, ERROR_SHARING_VIOLATION);

    // Another thread fares no better.
    std::atomic<int> threadResult{-1};
    // threadResult starts at -1 so a thread that never stored a result cannot pass as FALSE.
    std::thread([&] {
        CBinaryFile f;
        threadResult = f.OpenAlways(path.c_str());
    }).join();
    EXPECT_EQ(threadResult.load(), FALSE);

    // Another process sees the lock.
    EXPECT_EQ(InChild([&] { return ChildTriesLock(path); }), 1);

    first.Close();
    // After Close another process can lock the file, and the object that failed before can now
    // open it.
    EXPECT_EQ(InChild([&] { return ChildTriesLock(path); }), 0);
    EXPECT_TRUE(second.OpenAlways(path.c_str()));
}

TEST(BinaryFile, FileLockedByAnotherProcessCannotBeOpened)
{
    rztest::TempDir tmp;
    std::string path = tmp.file("held.bin");
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    // The child takes the lock, tells the parent over one pipe and waits on the other, so the
    // parent's open runs only while the lock is surely held.
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ::flock(fd, LOCK_EX);
        char c = 'x';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);  // hold until told
        _exit(0);
    }
    char c = 0;
    // Blocks until the child reports it holds the lock.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    CBinaryFile f;
    EXPECT_FALSE(f.OpenAlways(path.c_str()));
    (void)!::write(toChild[1], &c, 1);
    ::waitpid(pid, nullptr, 0);
    // The child has exited, and its lock went with its descriptor.
    EXPECT_TRUE(f.OpenAlways(path.c_str()));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

TEST(BinaryFile, OpenForReadingSharesWithTheWriterAndCreatesNothing)
{
    rztest::TempDir tmp;
    const std::string path = tmp.file("shared.bin");
    CBinaryFile missing;
    LONG err = 0;
    EXPECT_FALSE(missing.OpenForReading(path.c_str(), &err));
    // A missing file gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);  // a read never makes the file
    // A folder cannot be opened for reading and gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(missing.OpenForReading(tmp.path().c_str(), &err));  // a folder
    EXPECT_EQ(err, ERROR_ACCESS_DENIED);

    CBinaryFile writer;
    ASSERT_TRUE(writer.OpenAlways(path.c_str()));
    ASSERT_TRUE(writer.WriteAt(0, "abcdef", 6));
    CBinaryFile reader;
    ASSERT_TRUE(reader.OpenForReading(path.c_str()));  // beside the writer
    std::uint64_t size = 0;
    ASSERT_TRUE(reader.GetSize(&size));
    EXPECT_EQ(size, 6u);
    char buf[8] = {};
    DWORD got = 0;
    // From offset 2 only 4 of the 8 bytes asked for exist.
    ASSERT_TRUE(reader.ReadAt(2, buf, 8, &got));
    EXPECT_EQ(std::string(buf, got), "cdef");
    // A read-only open refuses writes.
    EXPECT_FALSE(reader.WriteAt(0, "x", 1));

    // The reader's close leaves the writer holding the file.
    reader.Close();
    CBinaryFile second;
    EXPECT_FALSE(second.OpenAlways(path.c_str()));
    writer.Close();
    EXPECT_TRUE(second.OpenAlways(path.c_str()));
    // And a reader does not keep a writer out.
    second.Close();
    ASSERT_TRUE(reader.OpenForReading(path.c_str()));
    EXPECT_TRUE(writer.OpenAlways(path.c_str()));
}

TEST(DiskSpaceQuery, ReportsTheFileSystemOfTheNearestExistingFolder)
{
    rztest::TempDir tmp;
    DiskSpace here;
    DiskSpace notYet;
    ASSERT_TRUE(QueryDiskSpace(tmp.path().c_str(), &here));
    // A path whose folders do not exist yet is measured on the nearest existing folder above it,
    // here the temporary folder, so the totals match.
    ASSERT_TRUE(QueryDiskSpace(tmp.file("not/made/yet").c_str(), &notYet));
    EXPECT_GT(here.totalBytes, 0u);
    EXPECT_LE(here.freeBytes, here.totalBytes);
    EXPECT_EQ(here.totalBytes, notYet.totalBytes);
    EXPECT_FALSE(here.opticalMedium);
    // An empty path has no folder to fall back to and fails.
    EXPECT_FALSE(QueryDiskSpace("", &here));
}
