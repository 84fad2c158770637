// Whether the program runs from removable media (a USB stick, a memory
// card): then it makes no folders, writes no settings or log, and opens the
// local search over the medium's recordings.
#pragma once

#include <string>

// TRUE when the file at `path` lies on a block device whose `removable`
// flag in sysfs (below `sysRoot`, normally "/sys") is 1. A partition takes
// the flag of the disk that holds it. A fixed disk, a device sysfs does not
// know, a file on a network or virtual file system (no block device), or a
// path that cannot be examined give FALSE: the normal mode.
bool IsOnRemovableMedia(const std::string& path, const std::string& sysRoot);
// The same for the block device major:minor.
bool IsBlockDeviceRemovable(unsigned major, unsigned minor, const std::string& sysRoot);

// Where the main window looks for sysfs: "/sys" unless a test has pointed it
// at a tree of its own.
std::string SysfsRoot();
void SetSysfsRoot(const std::string& root);

// The path of the running program file ("" when it cannot be told).
std::string ProgramFilePath();
