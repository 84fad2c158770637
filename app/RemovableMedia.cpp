#include "app/RemovableMedia.h"

#include <climits>
#include <fstream>
#include <mutex>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The first character of a sysfs flag file: '1' or '0'; 0 when unreadable.
char ReadFlag(const std::string& file)
{
    std::ifstream in(file);
    char c = 0;
    if (!(in >> c))
        return 0;
    return c;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool IsBlockDeviceRemovable(unsigned maj, unsigned min, const std::string& sysRoot)
{
    // Network and virtual file systems (NFS, tmpfs, overlay, FUSE) sit on
    // anonymous devices of major 0, which no block device stands for.
    if (maj == 0)
        return false;
    const std::string dev = sysRoot + "/dev/block/" + std::to_string(maj) + ":" + std::to_string(min);
    if (!Exists(dev))
        return false;
    // A whole disk has the flag itself; a partition's directory lies inside
    // its disk's one (the link resolves there, so ".." is the disk).
    if (Exists(dev + "/partition"))
        return ReadFlag(dev + "/../removable") == '1';
    return ReadFlag(dev + "/removable") == '1';
}

bool IsOnRemovableMedia(const std::string& path, const std::string& sysRoot)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    return IsBlockDeviceRemovable(major(st.st_dev), minor(st.st_dev), sysRoot);
}

namespace {

std::mutex g_sysfsMutex;
std::string g_sysfsRoot = "/sys";

} // namespace

std::string SysfsRoot()
{
    std::lock_guard<std::mutex> lock(g_sysfsMutex);
    return g_sysfsRoot;
}

void SetSysfsRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_sysfsMutex);
    g_sysfsRoot = root;
}

std::string ProgramFilePath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}
