// A scratch folder for the fuzz programs that write their input to files:
// memory-backed where the machine has it (the files are rewritten for every
// input, and a disk's journal made the writing most of an input's cost), and
// removed when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzzfolder {

// A new folder named after `name`, ending in '/'; aborts when none can be made.
inline std::string Make(const char* name)
{
    static std::string made;
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + "_XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    made = tmpl;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return tmpl + "/";
}

} // namespace fuzzfolder
