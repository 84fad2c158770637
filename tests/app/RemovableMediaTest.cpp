/*
 * Checks the removable-media lookup against a fake sysfs tree built in a temporary folder. Each
 * disk directory carries a removable flag, partitions sit inside their disk's directory, and
 * dev/block/M:m symlinks point at either one. The first test asks for device numbers of disks,
 * partitions, unknown numbers and major 0. The second test stats a real file and gives a fake disk
 * that file's own device numbers.
 */
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/RemovableMedia.h"
#include "platform/sys/File.h"
#include "tests/support/TempDir.h"

namespace rztest {

// A small sysfs tree: disks live under devices/, and dev/block/M:m links to
// a disk or to a partition inside its disk, as the kernel lays them out.
class FakeSysfs {
public:
    void AddDisk(const std::string& name, unsigned maj, unsigned min, char removable)
    {
        const std::string dir = "devices/pci0/block/" + name;
        MakeDir(dir);
        // The flag is one character plus a newline, so '1' is written as "1\n".
        Write(dir + "/removable", std::string(1, removable) + "\n");
        Link(dir, maj, min);
    }
    void AddPartition(const std::string& disk, const std::string& name, unsigned maj, unsigned min)
    {
        const std::string dir = "devices/pci0/block/" + disk + "/" + name;
        MakeDir(dir);
        // The cases expect a partition to answer with its parent disk's flag: 8:17, inside sdb,
        // gives sdb's '1'.
        Write(dir + "/partition", "1\n");
        Link(dir, maj, min);
    }
    const std::string& root() const { return m_dir.path(); }

private:
    // A failed ASSERT here leaves only this helper, not the whole test.
    void MakeDir(const std::string& rel) { ASSERT_TRUE(CreateFolderTree((root() + "/" + rel).c_str())); }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root() + "/" + rel) << text; }
    void Link(const std::string& rel, unsigned maj, unsigned min)
    {
        MakeDir("dev/block");
        const std::string at = root() + "/dev/block/" + std::to_string(maj) + ":" + std::to_string(min);
        // The link sits two levels below the root, so 8:1 points to
        // ../../devices/pci0/block/sda/sda1.
        ASSERT_EQ(::symlink(("../../" + rel).c_str(), at.c_str()), 0);
    }
    TempDir m_dir;
};

} // namespace rztest

TEST(RemovableMedia, RemovableFlagOfTheDiskHoldingTheDevice)
{
    rztest::FakeSysfs sys;
    sys.AddDisk("sda", 8, 0, '0');
    sys.AddPartition("sda", "sda1", 8, 1);
    sys.AddDisk("sdb", 8, 16, '1');
    sys.AddPartition("sdb", "sdb1", 8, 17);
    sys.AddDisk("mmcblk0", 179, 0, '1');
    struct Case {
        unsigned maj, min;
        bool removable;
    };
    const Case cases[] = {
        {8, 0, false},   // fixed disk
        {8, 1, false},   // partition of a fixed disk
        {8, 16, true},   // stick, whole
        {8, 17, true},   // partition of a stick
        {179, 0, true},  // memory card
        {8, 33, false},  // a device sysfs does not know
        {0, 42, false},  // network or virtual file system
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBlockDeviceRemovable(c.maj, c.min, sys.root()), c.removable) << c.maj << ":" << c.min;
    // A root with no tree under it gives false.
    EXPECT_FALSE(IsBlockDeviceRemovable(8, 16, sys.root() + "/missing"));
}

TEST(RemovableMedia, AFileTakesTheFlagOfItsOwnDevice)
{
    rztest::TempDir dir;
    const std::string file = dir.file("program");
    std::ofstream(file) << "x";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_FALSE(IsOnRemovableMedia(dir.file("no such file"), "/sys"));
    EXPECT_FALSE(IsOnRemovableMedia("", "/sys"));
    // A file on major 0 has no block device to place in a fake tree, so the true case cannot run.
    if (major(st.st_dev) == 0)
        GTEST_SKIP() << "the temporary folder is on a virtual file system";
    rztest::FakeSysfs removable;
    // Both trees reuse the file's device numbers and differ only in the flag.
    removable.AddDisk("sdz", major(st.st_dev), minor(st.st_dev), '1');
    EXPECT_TRUE(IsOnRemovableMedia(file, removable.root()));
    rztest::FakeSysfs fixed;
    fixed.AddDisk("sdz", major(st.st_dev), minor(st.st_dev), '0');
    EXPECT_FALSE(IsOnRemovableMedia(file, fixed.root()));
}
