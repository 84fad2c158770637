// libFuzzer entry: arbitrary bytes as ScreenePosInfo.log. Reading stays
// inside the 100 slots whatever the header says, only checked records are
// offered for applying; a save (and a rewrite after a delete) over the file
// lands inside the ring and reads back. The input's last byte chooses which
// of these the input drives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/ScreenPos.h"

namespace {

std::string g_dir;
std::string g_path;
int g_fd = -1;  // the file, kept open for writing each input

constexpr std::array<UINT, kScreenPosSplitCodes> kPages16 = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};

void RemoveFolder()
{
    if (g_fd >= 0)
        ::close(g_fd);
    std::remove(g_path.c_str());
    ::rmdir((g_dir + "/Log").c_str());
    ::rmdir(g_dir.c_str());
}

// The input becomes the whole file, through one descriptor kept open.
bool WriteWholeFile(const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(g_fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return ::ftruncate(g_fd, off_t(size)) == 0;
}

void CheckLabel(const ScreenPosRecord& r)
{
    if (r.label.empty() || r.label.size() > kScreenPosLabelBytes)
        std::abort();
}

std::size_t FileSize()
{
    struct stat st {};
    return ::fstat(g_fd, &st) == 0 ? std::size_t(st.st_size) : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // Memory-backed when the machine has it: the file is rewritten per input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = base + "/rz_fuzz_screenpos.XXXXXX";
    if (!::mkdtemp(name.data()))
        std::abort();
    g_dir = name;
    if (::mkdir((g_dir + "/Log").c_str(), 0700) != 0)
        std::abort();
    g_path = ScreenPosPath(g_dir);
    g_fd = ::open(g_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g_fd < 0)
        std::abort();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteWholeFile(data, size))
        std::abort();
    CScreenPosFile file(g_path);
    std::vector<ScreenPosRecord> records;
    // The input's last byte names what this input does, each a whole
    // operation with its own read of the file: its low seven bits up to 100
    // a choice of that index (the top bit: the newest, as at live start),
    // then the list as its dialog reads it, then a save.
    const int last = size ? int(data[size - 1]) : 0;
    const int op = last & 0x7F;
    const std::size_t limit = size > kScreenPosFileMax ? size : kScreenPosFileMax;

    if (op <= int(kScreenPosSlots)) {
        // A choice reads the file afresh, as after the list dialog's OK; an
        // index past the records (one past the end among them) chooses
        // nothing, and what is chosen applies.
        ScreenPosRecord chosen;
        if (ChooseScreenPos(file, last & 0x80, op, kPages16, &chosen)) {
            CheckLabel(chosen);
            if (!ScreenPosApplicable(chosen, kPages16))
                std::abort();
        }
        return 0;
    }
    if (op < 114) {
        if (file.Read(&records) > int(kScreenPosSlots) || records.size() > kScreenPosSlots)
            std::abort();
        for (const ScreenPosRecord& r : records)
            CheckLabel(r);
        return 0;
    }

    // A save lands inside the ring and is found again.
    ScreenPosRecord mine;
    mine.label = "fuzz \xC3\xA9";
    mine.split = 14;
    std::iota(mine.map.begin(), mine.map.end(), 0u);
    if (!file.Write(mine, 0x7FFFFFFF, 0))
        std::abort();
    if (FileSize() > limit)
        std::abort();
    if (file.Read(&records) > int(kScreenPosSlots) || records.size() > kScreenPosSlots)
        std::abort();
    bool found = false;
    for (const ScreenPosRecord& r : records) {
        CheckLabel(r);
        found = found || (SameScreenPosLabel(r.label, "FUZZ \xC3\x89") && r.split == 14);
    }
    if (!found)
        std::abort();

    // A delete of the first row rewrites inside the ring too.
    RemoveScreenPosAt(records, 0);
    if (!file.Rewrite(records) || FileSize() > limit)
        std::abort();
    return 0;
}
