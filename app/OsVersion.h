// The start-up check of the system version, with its classes. Linux
// reports itself as an NT-platform version 6 system (class 0), so the
// program runs; the classifier is kept whole for what it decides.
#pragma once

// What the version query reports.
struct OsVersionInfo {
    bool queryOk = true;
    int platformId = 2;  // 1 the 9x platform, 2 the NT platform
    unsigned major = 6, minor = 0;
    char csdVersion[128] = {};
};

constexpr int kPlatform9x = 1;
constexpr int kPlatformNt = 2;

// 0-2 supported (0 NT 4 or lower, 6 and later, 5.2 and later 5.x; 1 NT 5.0;
// 2 NT 5.1); 3-6 the 9x family; 7 the query failed or the platform is
// another one. Classes 3 and above are refused.
int GetOsVersionCode(const OsVersionInfo& info);
// This system's class.
int GetOsVersion();
