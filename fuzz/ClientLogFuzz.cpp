// libFuzzer entry: arbitrary bytes as the client log file. The reader must
// stay inside the file whatever its header says, and a record written over
// a damaged file must land and read back as the newest one. (A wrapped ring
// needs a file of 2500 slots, too slow to read per input; the unit tests
// read full rings.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ClientLog.h"
#include "platform/sys/File.h"

namespace {

std::string g_dir;
std::string g_logPath;

void RemoveFolder()
{
    std::remove(g_logPath.c_str());
    ::rmdir((g_dir + "/Log").c_str());
    ::rmdir(g_dir.c_str());
}

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // Memory-backed when the machine has it: a file is rewritten per input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = base + "/rz_fuzz_clientlog.XXXXXX";
    char* tmpl = name.data();
    if (!::mkdtemp(tmpl))
        std::abort();
    g_dir = tmpl;
    if (::mkdir((g_dir + "/Log").c_str(), 0700) != 0)
        std::abort();
    g_logPath = ClientLogPath(g_dir.c_str()).GetString();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes as a recorder's log reply record.
    LogRecord reply;
    DecodeLogRecordBigEndian(data, size, &reply);

    if (!WriteWholeFile(g_logPath, data, size))
        std::abort();
    std::vector<LogRecord> records;
    if (ReadClientLogFile(g_logPath.c_str(), &records) && records.size() > kClientLogSlots)
        std::abort();

    // The writer never trusts a damaged header for an offset, so its record
    // is always the newest one read back.
    ClientLog log;
    log.SetLocation(g_dir.c_str());
    log.SetLogDirOk(TRUE);
    char name[32];
    char text[128];
    std::memset(name, 'n', sizeof name);
    std::memset(text, 't', sizeof text);
    if (size >= 1)
        name[0] = static_cast<char>(data[0]);
    if (!log.WriteClientLog(184, 2, 4, 0, name, text))
        std::abort();
    if (!ReadClientLogFile(g_logPath.c_str(), &records) || records.empty())
        std::abort();
    const LogRecord& last = records.back();
    if (last.kind != 2 || last.subKind != 4 || last.size != 184 || last.channelMask != 0 ||
        std::memcmp(last.text, text, sizeof text) != 0)
        std::abort();
    return 0;
}
