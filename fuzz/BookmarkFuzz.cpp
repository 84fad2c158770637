// libFuzzer entry for the bookmark file: the input is the file. The slot a
// new bookmark takes, the page's reading, dropping of gone recordings,
// rewriting and list texts all run over it.
// Built with RZ_BOOKMARK_SEEDS it writes a seed corpus into the folder given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/FuzzFolder.h"
#include "localplay/Bookmarks.h"
#include "tests/localplay/PlayFixture.h"

namespace {

[[maybe_unused]] std::string Folder()
{
    static std::string folder = [] {
        std::string f = fuzzfolder::Make("rz_fuzz_bookmarks");
        rztest::WriteAll(f + "kept.vid", {1});
        return f;
    }();
    return folder;
}

} // namespace

#if !defined(RZ_BOOKMARK_SEEDS)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace localplay;
    static const std::string file = Folder() + "BookMarkInfo.log";
    // The input as the file, written straight from where it is.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || (size > 0 && ::write(fd, data, size) != ssize_t(size)) || ::close(fd) != 0)
        std::abort();
    int slot = FindFreeBookmarkSlot(file);
    if (slot < kSlotError || slot >= int(kBookmarkCount))
        std::abort();
    size_t count = 0;
    BookmarkTable t = ReadBookmarks(file, &count);
    if (count > kBookmarkCount)
        std::abort();
    volatile size_t sink = 0;
    int order = -1;
    for (const auto& r : t) {
        if (r.name.size() >= kBookmarkTextSize || r.path.size() >= kBookmarkTextSize)
            std::abort();
        // One date order a record, each in turn: five texts of each of 64
        // records were a fifth of an input's cost.
        sink = sink + BookmarkTimeText(r.time, order).size();
        order = order == 3 ? -1 : order + 1;
        sink = sink + BookmarkRecordingName(r.path).size();
    }
    DropMissingBookmarks(&t, Folder());
    RewriteBookmarks(file, t);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || size_t(st.st_size) != size)
        std::abort();
    return 0;
}

#else

int main(int argc, char** argv)
{
    using namespace localplay;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    const size_t counts[] = {1, 10, 64};
    for (size_t n : counts) {
        std::vector<BYTE> bytes(n * kBookmarkRecordSize);
        for (size_t i = 0; i < n; ++i) {
            BookmarkRecord r;
            r.inUse = i % 4 == 3 ? 0 : 1;
            r.time = DWORD(1236434709 + i);
            r.name = "mark " + std::to_string(i);
            r.path = i % 2 ? "/dl/kept.vid" : "C:\\dl\\gone.vid";
            r.Encode(&bytes[i * kBookmarkRecordSize]);
        }
        rztest::WriteAll(out + "/bookmarks" + std::to_string(n), bytes);
    }
    return 0;
}

#endif
