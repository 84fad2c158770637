// libFuzzer entry: arbitrary bytes as the start-up file "ClientR7M.bin".
// Parsing the bytes as read from the file (up to the fifth carriage return)
// gives what parsing all of them gives, and every field keeps its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "app/StartupFile.h"

namespace {

std::string g_path;

void RemoveFile()
{
    std::remove(g_path.c_str());
}

bool Bounded(const CString& s)
{
    return s.GetLength() >= 1 && s.GetLength() <= 259;
}

bool Same(const StartupFile& a, const StartupFile& b)
{
    return a.title == b.title && a.folderName == b.folderName && a.dateFormat == b.dateFormat &&
           a.drawMode == b.drawMode && a.passwordSaveAllowed == b.passwordSaveAllowed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // Memory-backed when the machine has it: a file is rewritten per input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = base + "/rz_fuzz_startup.XXXXXX";
    char* tmpl = name.data();
    const int fd = ::mkstemp(tmpl);
    if (fd < 0)
        std::abort();
    std::fclose(fdopen(fd, "wb"));
    g_path = tmpl;
    std::atexit(RemoveFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes pick the user's language id.
    if (size < 2)
        return 0;
    const unsigned langId = data[0] | data[1] << 8;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const StartupFile whole = ParseStartupFile(bytes, langId);
    if (!Bounded(whole.title) || !Bounded(whole.folderName) || !Bounded(whole.drawMode) ||
        whole.passwordSaveAllowed > 1)
        std::abort();
    const CString order = DateOrderText(DateOrderOfLanguage(langId));
    if (whole.dateFormat != "YYYY-MM-DD" && whole.dateFormat != order)
        std::abort();

    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::string read;
    if (!ReadStartupBytes(g_path, &read) || read.size() > kStartupReadCap || read.size() > bytes.size() ||
        bytes.compare(0, read.size(), read) != 0)
        std::abort();
    if (bytes.size() <= kStartupReadCap && !Same(ParseStartupFile(read, langId), whole))
        std::abort();
    return 0;
}
