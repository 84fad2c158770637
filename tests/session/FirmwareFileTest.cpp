// Firmware files: the build time, the judging of one file and the scan of a
// real Upgrade folder, each as a table of cases.
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "session/FirmwareFile.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<BYTE>;

// 2014-03-05 10:20:30 as recorder seconds.
constexpr DWORD kMar2014 = 1394014830;
// Used as the recorder's Boot version. It is below kMar2014, so the 2014 text headers are newer,
// while the 2011 one is not.
constexpr DWORD kOldBoot = 1342177280;  // mid-2012

// The recorder's seven module names, indexed by type. Boot is at kOldBoot and every other module
// at 150, so an image version of 200 is newer, 150 is equal and 100 is older. `sixRows` picks the
// six-row table over the five-row one.
FwRecorderModules Recorder(bool sixRows = true)
{
    FwRecorderModules r;
    const char* names[] = {"Boot", "Kernel", "Rootfs", "App", "Front", "Web", "Logo"};
    for (size_t i = 0; i < std::size(names); ++i)
        std::strncpy(r.names[i], names[i], kFwNameSize);
    r.versions[0] = kOldBoot;
    for (size_t i = 1; i < std::size(names); ++i)
        r.versions[i] = 150;
    r.sixRows = sixRows;
    return r;
}

// Writes the text without a terminator at `at`, first growing the buffer with zeros if the text
// would run past its end.
void Put(Bytes& b, size_t at, const std::string& text)
{
    if (b.size() < at + text.size())
        b.resize(at + text.size(), 0);
    std::memcpy(b.data() + at, text.data(), text.size());
}

// "VBoot" at 3 (name "Boot" in bytes 4-14) with a build time at `timeAt`.
Bytes TextHeader3(const std::string& time = "(Mar 05 2014 - 10:20:30)", size_t timeAt = 20, size_t size = 400)
{
    // Byte 0x11 fills everything except bytes 0-14 and the time text. The final resize cuts off
    // any time text that would run past `size`.
    Bytes b(size, 0x11);
    Put(b, 0, std::string("\x01\x02\x03VBoot", 8) + std::string(7, '\0'));
    Put(b, timeAt, time);
    b.resize(size);
    return b;
}

Bytes TextHeader67(const std::string& time = "(Mar 05 2014 - 10:20:30)", size_t timeAt = 90, size_t size = 400)
{
    Bytes b(size, 0x22);
    // The marker starts at 64, which puts "V" at 67 and "Boot" at 68-71, with zeros up to 77. The
    // body is 0x22.
    Put(b, 64, std::string("xyzVBoot", 8) + std::string(6, '\0'));
    Put(b, timeAt, time);
    b.resize(size);
    return b;
}

// Builds a 64-byte header: the big-endian version at byte 8, the name at byte 32 and zeros
// elsewhere.
Bytes ImageHeader(const std::string& name, DWORD version)
{
    Bytes h(64, 0);
    StoreBE32(h.data() + 8, version);
    Put(h, 32, name);
    return h;
}

// The header comes first and the rest is padded with 0x5A up to `size`; a size under 64 cuts into
// the header itself.
Bytes ImageFirst(const std::string& name, DWORD version, size_t size = 1000)
{
    Bytes b = ImageHeader(name, version);
    b.resize(size, 0x5A);
    return b;
}

// The header occupies the last 64 bytes. The body before it starts with four fixed bytes and is
// 0x6B after them.
Bytes ImageTrailer(const std::string& name, DWORD version, size_t size = 1000)
{
    Bytes b(size - 64, 0x6B);
    b[0] = 0x19;
    b[1] = 0x04;
    b[2] = 0x00;
    b[3] = 0xEA;
    const Bytes h = ImageHeader(name, version);
    b.insert(b.end(), h.begin(), h.end());
    return b;
}

// Gives the judge the same parts the scan reads: up to kFwHeadSize bytes from the start,
// zero-filled when the file is shorter, and the last kFwTailSize bytes only when the file holds
// that many, or else zeros.
FwJudgement Judge(const Bytes& file, const FwRecorderModules& rec = Recorder())
{
    BYTE head[kFwHeadSize] = {};
    BYTE tail[kFwTailSize] = {};
    if (!file.empty())
        std::memcpy(head, file.data(), std::min(file.size(), kFwHeadSize));
    if (file.size() >= kFwTailSize)
        std::memcpy(tail, file.data() + file.size() - kFwTailSize, kFwTailSize);
    return JudgeFirmwareFile(head, tail, file.size(), rec);
}

void Write(const std::string& path, const Bytes& b) { fwtest::WriteFile(path, b); }

} // namespace

TEST(FirmwareBuildTime, TableOfTexts)
{
    struct Case {
        const char* text;
        bool ok;
        DWORD time;
    };
    // The dates accepted here run from 1970 through 2105. The day must exist (Feb 29 only in a
    // leap year), hours run 0-23, and minutes and seconds 0-59.
    const Case cases[] = {
        {"(Feb 03 2011 - 14:05:09)", true, 1296741909},
        {"xx(Feb  3 2011 - 14:05:09)", true, 1296741909},  // a day written " 3"
        {"(Feb 29 2012 - 00:00:00)", true, 1330473600},
        {"(Jan 01 1970 - 00:00:00)", true, 0},
        {"(Dec 31 2105 - 23:59:59)", true, 4291747199u},
        {"(feb 03 2011 - 14:05:09)", false, 0},  // month names are case-sensitive
        {"(Feb 00 2011 - 14:05:09)", false, 0},
        {"(Jan 32 2011 - 14:05:09)", false, 0},
        {"(Feb 30 2012 - 14:05:09)", false, 0},
        {"(Feb 29 2011 - 14:05:09)", false, 0},
        {"(Feb 03 2011 - 24:05:09)", false, 0},
        {"(Feb 03 2011 - 14:60:09)", false, 0},
        {"(Feb 03 2011 - 14:05:60)", false, 0},
        {"(Dec 31 1969 - 23:59:59)", false, 0},
        {"(Jan 01 2106 - 00:00:00)", false, 0},
        {"(Feb 03 2011 - 14:05:0x)", false, 0},
        {"(Feb 03 2011 - 14:05: )", false, 0},
        {"(Feb 03 2011 - 14:05:0", false, 0},  // the second runs past the window
        {"no parenthesis", false, 0},
    };
    for (const Case& c : cases) {
        // Seeded with 7, so a parse that wrote nothing cannot pass the 1970 case, whose expected
        // time is 0; `t` is checked only on success.
        DWORD t = 7;
        const BOOL ok = ParseBuildTime(reinterpret_cast<const BYTE*>(c.text), std::strlen(c.text), &t);
        EXPECT_EQ(ok != FALSE, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t, c.time) << c.text;
        }
    }
    // A zero inside the window does not end the search for "(".
    Bytes withZero(8, 0);
    Put(withZero, 8, "(Feb 03 2011 - 14:05:09)");
    DWORD t = 0;
    EXPECT_TRUE(ParseBuildTime(withZero.data(), withZero.size(), &t));
    EXPECT_EQ(t, 1296741909u);
}

TEST(FirmwareJudge, TableOfFiles)
{
    struct Case {
        const char* what;
        Bytes file;
        FwVerdict verdict;
        int type;
        int slot;
        DWORD version;
    };
    // Type, slot and version are compared only for the Candidate, NoRow and NotNewer verdicts; for
    // the other verdicts the table's values go unchecked.
    std::vector<Case> cases = {
        {"VBoot at 3", TextHeader3(), FwVerdict::Candidate, 0, 0, kMar2014},
        {"VBoot at 67", TextHeader67(), FwVerdict::Candidate, 0, 0, kMar2014},
        {"image first", ImageFirst("App", 200), FwVerdict::Candidate, 3, 1, 200},
        {"image trailer", ImageTrailer("Front", 200), FwVerdict::Candidate, 4, 2, 200},
        {"type 2 on six rows is row 3", ImageFirst("Rootfs", 200), FwVerdict::Candidate, 2, 3, 200},
        {"equal to the recorder's", ImageFirst("App", 150), FwVerdict::NotNewer, 3, 1, 150},
        {"type 1 has no row", ImageFirst("Kernel", 900), FwVerdict::NoRow, 1, -1, 900},
        {"unknown image name", ImageFirst("Other", 900), FwVerdict::Foreign, -1, -1, 0},
        {"empty image name", ImageFirst("", 900), FwVerdict::Foreign, -1, -1, 0},
        {"text header of another module", [] {
             Bytes b = TextHeader3();
             // Overwrites the name field from byte 4 with "Bootx", so the text names a module the
             // recorder does not have.
             Put(b, 4, "Bootx");
             return b;
         }(), FwVerdict::Foreign, 0, -1, 0},
        {"month feb", TextHeader3("(feb 05 2014 - 10:20:30)"), FwVerdict::Damaged, 0, 0, 0},
        {"day 0", TextHeader3("(Mar 00 2014 - 10:20:30)"), FwVerdict::Damaged, 0, 0, 0},
        {"no build time", TextHeader3("no time here"), FwVerdict::Damaged, 0, 0, 0},
        // "(" in the last 20 bytes of the window: the fields would lie outside.
        {"time past the window", TextHeader3("(Mar 05 2014 - 10:20:30)", 240), FwVerdict::Damaged, 0, 0, 0},
        {"time past the 67 window", TextHeader67("(Mar 05 2014 - 10:20:30)", 236), FwVerdict::Damaged, 0, 0, 0},
        {"old text header", TextHeader3("(Mar 05 2011 - 10:20:30)"), FwVerdict::NotNewer, 0, 0, 1299320430},
        {"file of 0 bytes", Bytes{}, FwVerdict::Foreign, -1, -1, 0},
        {"name in bytes 32-39 of a 40-byte file", [] {
             // A 40-byte file holds the name at 32-39 but ends long before the header would, and
             // it is not taken.
             Bytes b = ImageHeader("App", 900);
             b.resize(40);
             return b;
         }(), FwVerdict::Foreign, -1, -1, 0},
        {"63 bytes", ImageFirst("App", 900, 63), FwVerdict::Foreign, -1, -1, 0},
        {"64 bytes", ImageFirst("App", 900, 64), FwVerdict::Foreign, -1, -1, 0},
        {"65 bytes", ImageFirst("App", 900, 65), FwVerdict::Candidate, 3, 1, 900},
    };
    for (const Case& c : cases) {
        const FwJudgement j = Judge(c.file);
        EXPECT_EQ(j.verdict, c.verdict) << c.what << ": " << j.reason;
        if (c.verdict == FwVerdict::Candidate || c.verdict == FwVerdict::NoRow ||
            c.verdict == FwVerdict::NotNewer) {
            EXPECT_EQ(j.type, c.type) << c.what;
            EXPECT_EQ(j.slot, c.slot) << c.what;
            EXPECT_EQ(j.version, c.version) << c.what;
        }
    }
}

TEST(FirmwareJudge, RequestBytesAndRowTables)
{
    const FwJudgement text = Judge(TextHeader3());
    ASSERT_EQ(text.verdict, FwVerdict::Candidate);
    // The expected text-header request: the build time big-endian at byte 4, type 0 at byte 16,
    // and the first 15 file bytes (the marker and its zero padding) from byte 21.
    Bytes expected(kFwRequestSize, 0);
    StoreBE32(expected.data() + 4, kMar2014);
    expected[16] = 0;
    std::memcpy(expected.data() + 21, TextHeader3().data(), 15);
    EXPECT_EQ(Bytes(text.request.begin(), text.request.end()), expected);

    const FwJudgement text67 = Judge(TextHeader67());
    // For the header at 67, the 15 bytes come from offset 64 and are followed by a zero.
    EXPECT_EQ(0, std::memcmp(text67.request.data() + 21, TextHeader67().data() + 64, 15));
    EXPECT_EQ(text67.request[21 + 15], 0);

    // Big-endian, 0xA1B2C3D4 puts 0xA1 at byte 4 and 0xD4 at byte 7; type 4 goes at byte 16 and
    // the padded name from byte 21.
    const FwJudgement image = Judge(ImageTrailer("Front", 0xA1B2C3D4));
    EXPECT_EQ(image.request[4], 0xA1);
    EXPECT_EQ(image.request[7], 0xD4);
    EXPECT_EQ(image.request[16], 4);
    EXPECT_EQ(0, std::memcmp(image.request.data() + 21, "Front\0\0\0", 8));

    // Five rows: 0 3 4 5 6; type 2 has no row there.
    const int six[] = {0, 3, 4, 2, 5, 6};
    const int five[] = {0, 3, 4, 5, 6};
    // On six rows, each row index maps to a type and back again; on five rows, index 5 maps to
    // nothing.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(GetIdxToType(k, true), six[k]);
        EXPECT_EQ(GetTypeToIdx(six[k], true), k);
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(GetTypeToIdx(five[k], false), k);
    EXPECT_EQ(GetIdxToType(5, false), -1);
    EXPECT_EQ(GetTypeToIdx(2, false), -1);
    EXPECT_EQ(GetTypeToIdx(1, true), -1);
    // With five rows, Rootfs (type 2) has no row, Kernel has none in either table, and Logo (type
    // 6) is on row 4.
    EXPECT_EQ(Judge(ImageFirst("Rootfs", 900), Recorder(false)).verdict, FwVerdict::NoRow);
    EXPECT_EQ(Judge(ImageFirst("Kernel", 900), Recorder(false)).verdict, FwVerdict::NoRow);
    EXPECT_EQ(Judge(ImageFirst("Logo", 900), Recorder(false)).slot, 4);

    // An empty FirmName entry names no module, even for an empty name field.
    FwRecorderModules rec = Recorder();
    // Empties the App entry, so no module has an empty name to match.
    std::memset(rec.names[3], 0, kFwNameSize);
    EXPECT_EQ(Judge(ImageFirst("", 900), rec).verdict, FwVerdict::Foreign);
    // An unterminated 32-byte name matches an unterminated entry, no further.
    std::memset(rec.names[3], 'A', kFwNameSize);
    // 32 'A's match the 32-'A' entry, while 31 'A's followed by a zero do not.
    EXPECT_EQ(Judge(ImageFirst(std::string(32, 'A'), 900), rec).verdict, FwVerdict::Candidate);
    EXPECT_EQ(Judge(ImageFirst(std::string(31, 'A'), 900), rec).verdict, FwVerdict::Foreign);
}

class FirmwareScan : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.file(name); }
    rztest::TempDir dir;
};

TEST_F(FirmwareScan, NewestWinsInEitherOrderAndCountsAreKept)
{
    struct Order {
        const char* first;
        const char* second;
    };
    // Runs both file orders, so the result cannot depend on which file the scan finds first.
    for (Order o : {Order{"a.bin", "b.bin"}, Order{"b.bin", "a.bin"}}) {
        rztest::TempDir d;
        Write(d.file(o.first), ImageFirst("App", 100));   // older than the recorder
        Write(d.file(o.second), ImageFirst("App", 200));  // newer
        Write(d.file("front1.bin"), ImageTrailer("Front", 300));
        Write(d.file("front2.bin"), ImageTrailer("Front", 300));  // equal: the first found stays
        Write(d.file("boot.txt"), TextHeader67());
        Write(d.file("broken.txt"), TextHeader3("(Feb 30 2014 - 10:20:30)"));
        Write(d.file("readme"), Bytes(500, 'x'));
        const FwScanResult r = ScanUpgradeFolder(d.path(), Recorder());
        // The taken files are App at 200, Front and the Boot header at 67. The only damaged one is
        // broken.txt, since Feb 30 does not exist; readme and App at 100 are neither taken nor
        // damaged.
        EXPECT_EQ(r.taken, 3);
        EXPECT_EQ(r.damaged, 1);
        EXPECT_TRUE(r.moduleSlots[1].chosen);
        EXPECT_EQ(r.moduleSlots[1].version, 200u);
        EXPECT_EQ(r.moduleSlots[1].path, d.file(o.second));
        EXPECT_TRUE(r.moduleSlots[2].chosen);
        EXPECT_TRUE(r.moduleSlots[0].chosen);
        EXPECT_EQ(r.moduleSlots[0].path, d.file("boot.txt"));
        // There is no Rootfs file, so row 3 stays unchosen.
        EXPECT_FALSE(r.moduleSlots[3].chosen);
    }
    // Both at 100, the recorder at 150: none.
    rztest::TempDir d;
    Write(d.file("x"), ImageFirst("App", 100));
    Write(d.file("y"), ImageFirst("App", 100));
    // Both files are equal and older than the recorder's 150, so nothing is taken.
    EXPECT_EQ(ScanUpgradeFolder(d.path(), Recorder()).taken, 0);
}

TEST_F(FirmwareScan, OnlyRegularFilesAreOpenedAndTheScanNeverWaits)
{
    // A fifo opened for reading waits for a writer, and /dev/zero never ends. The dangling link
    // and the folder have nothing to read.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", Path("zero").c_str()), 0);
    ASSERT_EQ(::symlink(Path("missing").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    Write(Path("real.bin"), ImageFirst("App", 200));
    ASSERT_EQ(::symlink(Path("real.bin").c_str(), Path("link.bin").c_str()), 0);

    const auto start = std::chrono::steady_clock::now();
    const FwScanResult r = ScanUpgradeFolder(dir.path(), Recorder());
    // The whole scan finishes in under two seconds, so none of these entries held it up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The file and the link to it hold one version: one of them is taken.
    EXPECT_EQ(r.taken, 1);
    EXPECT_EQ(r.damaged, 0);
    EXPECT_TRUE(r.moduleSlots[1].chosen);
}

TEST_F(FirmwareScan, FilesOfTwoGigabytesAreRefusedAndPathsAreKeptWhole)
{
    // Sparse: costs no disk.
    Bytes header = ImageFirst("App", 200, 100);
    Write(Path("big.bin"), header);
    // Truncating grows the file to kFwMaxFileSize without writing the bytes.
    ASSERT_EQ(::truncate(Path("big.bin").c_str(), static_cast<off_t>(kFwMaxFileSize)), 0);
    // A long path (more than 260 bytes) is opened as it is.
    std::string deep = dir.path();
    // Eight levels of 41 bytes each add 328 bytes to the path.
    for (int i = 0; i < 8; ++i) {
        deep += "/" + std::string(40, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    Write(deep + "/front.bin", ImageTrailer("Front", 300));
    const FwScanResult big = ScanUpgradeFolder(dir.path(), Recorder());
    // The big file is counted as damaged, not taken.
    EXPECT_EQ(big.taken, 0);
    EXPECT_EQ(big.damaged, 1);
    const FwScanResult longPath = ScanUpgradeFolder(deep, Recorder());
    ASSERT_EQ(longPath.taken, 1);
    // The path is kept whole, even though it is longer than 260 bytes.
    EXPECT_GT(longPath.moduleSlots[2].path.size(), 260u);
    EXPECT_EQ(longPath.moduleSlots[2].path, deep + "/front.bin");
}

TEST_F(FirmwareScan, ReopenRefusesAFileThatChanged)
{
    Write(Path("app.bin"), ImageFirst("App", 200, 20000));
    const FwScanResult r = ScanUpgradeFolder(dir.path(), Recorder());
    ASSERT_TRUE(r.moduleSlots[1].chosen);
    FwFile file;
    // Reopening an unchanged file succeeds; the file is closed before the same object is reused.
    EXPECT_TRUE(ReopenForUpload(r.moduleSlots[1], Recorder(), &file));
    file.Close();

    // Cut to 10000 bytes, the file cannot be reopened, and the object is left closed.
    ASSERT_EQ(::truncate(Path("app.bin").c_str(), 10000), 0);
    EXPECT_FALSE(ReopenForUpload(r.moduleSlots[1], Recorder(), &file));
    EXPECT_FALSE(file.IsOpen());

    // Same size, another file in its place.
    Write(Path("app.bin"), ImageFirst("App", 200, 20000));
    const FwScanResult again = ScanUpgradeFolder(dir.path(), Recorder());
    // Unlinking and rewriting puts another 20000-byte file with version 201 at the same path,
    // while the scan's slot still names version 200.
    ASSERT_EQ(::unlink(Path("app.bin").c_str()), 0);
    Write(Path("app.bin"), ImageFirst("App", 201, 20000));
    EXPECT_FALSE(ReopenForUpload(again.moduleSlots[1], Recorder(), &file));
}
