// libFuzzer entry: arbitrary bytes as ScreenePosInfo.log. Reading stays
// inside the 100 slots whatever the header says, only checked records are
// offered for applying; or, as the input's last byte chooses, a save (and a
// rewrite after a delete) over the file lands inside the ring and reads back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "media/ScreenPos.h"

namespace {

std::string g_dir;
std::string g_path;

constexpr std::array<UINT, kScreenPosSplitCodes> kPages16 = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};

void RemoveFolder()
{
    std::remove(g_path.c_str());
    ::rmdir((g_dir + "/Log").c_str());
    ::rmdir(g_dir.c_str());
}

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::size_t FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::size_t(st.st_size) : 0;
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
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteWholeFile(g_path, data, size))
        std::abort();
    CScreenPosFile file(g_path);
    std::vector<ScreenPosRecord> records;
    // The input's last byte names what this input does: the low seven bits
    // up to 100 a choice, above that a save. Both each input read the file
    // four times, a third of an input's cost each; coverage finds both.
    const int last = size ? int(data[size - 1]) : 0;
    const bool save = (last & 0x7F) > int(kScreenPosSlots);
    const std::size_t limit = size > kScreenPosFileMax ? size : kScreenPosFileMax;

    if (!save) {
        if (file.Read(&records) > int(kScreenPosSlots) || records.size() > kScreenPosSlots)
            std::abort();
        for (const ScreenPosRecord& r : records)
            if (r.label.empty() || r.label.size() > kScreenPosLabelBytes)
                std::abort();
        // Each choice reads the file afresh: the newest as at live start,
        // or as after the list dialog's OK the record at an index (the
        // first, the last and one past the end among them).
        ScreenPosRecord chosen;
        const int count = int(records.size());
        const bool automatic = last & 0x80;
        if (ChooseScreenPos(file, automatic, (last & 0x7F) % (count + 1), kPages16, &chosen) &&
            !ScreenPosApplicable(chosen, kPages16))
            std::abort();
        return 0;
    }

    // A save lands inside the ring and is found again.
    ScreenPosRecord mine;
    mine.label = "fuzz \xC3\xA9";
    mine.split = 14;
    std::iota(mine.map.begin(), mine.map.end(), 0u);
    if (!file.Write(mine, 0x7FFFFFFF, 0))
        std::abort();
    if (FileSize(g_path) > limit)
        std::abort();
    if (file.Read(&records) > int(kScreenPosSlots) || records.size() > kScreenPosSlots)
        std::abort();
    bool found = false;
    for (const ScreenPosRecord& r : records) {
        if (r.label.empty() || r.label.size() > kScreenPosLabelBytes)
            std::abort();
        found = found || (SameScreenPosLabel(r.label, "FUZZ \xC3\x89") && r.split == 14);
    }
    if (!found)
        std::abort();

    // A delete of the first row rewrites inside the ring too.
    RemoveScreenPosAt(records, 0);
    if (!file.Rewrite(records) || FileSize(g_path) > limit)
        std::abort();
    return 0;
}
