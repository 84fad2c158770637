/*
 * Maps an OS version record to a code: 7 for a failed query or an unknown platform, 0 to 2 for
 * kPlatformNt, and 3 to 6 for kPlatform9x, chosen by major, minor and csdVersion[1].
 */
#include "app/OsVersion.h"

int GetOsVersionCode(const OsVersionInfo& info)
{
    if (!info.queryOk)
        return 7;
    if (info.platformId == kPlatformNt) {
        if (info.major == 5 && info.minor == 0)
            return 1;
        if (info.major == 5 && info.minor == 1)
            return 2;
        return 0;
    }
    if (info.platformId == kPlatform9x) {
        if (info.major != 4)
            return 3;
        if (info.minor == 10)
            return info.csdVersion[1] == 'A' ? 5 : 4;
        if (info.minor == 90)
            return 6;
        return 3;
    }
    return 7;
}

int GetOsVersion()
{
    return GetOsVersionCode(OsVersionInfo{});
}
