/*
 * Checks the local settings store against a registry kept in each test's own configuration folder.
 * ReadLocalSettings fills LocalSettings from keys under one prefix, creates every key, and falls
 * back to defaults shaped by start-up texts when a value is missing or out of range.
 * WriteLocalSettings stores the settings back with fixed registry types and sizes.
 * BuildLocalSettingsCopy flattens them into fixed-size fields, and ApplyLocalSettingsCopy takes an
 * edited copy back, writes it and logs it in a client log that moves with a new Location. Free
 * helpers for disk space, file name matching and summing item heads are tested on their own.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ClientLog.h"
#include "app/LocalSettings.h"
#include "platform/sys/File.h"
#include "platform/sys/Registry.h"
#include "tests/support/TempDir.h"

namespace {

// Every key the tests open or plant sits below this prefix under HKEY_CURRENT_USER, so it has to
// match the prefix the settings code reads or planted values would go unseen.
const std::string kPrefix = "Software\\Vondrel\\RZ7300M\\LocalSetup\\";

class LocalSettingsTest : public ::testing::Test {
protected:
    // Each test gets its own temporary configuration folder, so values one test plants or writes
    // do not reach the next.
    void SetUp() override { m_tmp.UseAsConfigDir(); }

    // Creates the key if needed and stores one raw value of any type and size, so tests can plant
    // values the writer never produces. A failing ASSERT_EQ here leaves only this helper; gtest
    // still marks the test failed.
    static void Set(const std::string& key, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (kPrefix + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &h, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    // The DWORD keys hold one 4-byte value named like the key itself.
    static void SetDword(const std::string& key, DWORD v) { Set(key, key.c_str(), REG_DWORD, &v, 4); }
    // Per-channel keys such as Opacity\\01 hold one REG_BINARY byte named by its two-digit number.
    static void SetByte(const std::string& key, const char* name, BYTE v) { Set(key, name, REG_BINARY, &v, 1); }
    static void SetText(const std::string& key, const char* name, const std::string& t)
    {
        // The size is the text length without a terminating zero, so 260 'x' characters store 260
        // bytes and the reader has to cope with an unterminated REG_SZ.
        Set(key, name, REG_SZ, t.data(), static_cast<DWORD>(t.size()));
    }

    // Starts from a default-constructed LocalSettings and lets ReadLocalSettings fill it; an empty
    // LocalSettingsDefaults gives the fallbacks the first test checks.
    static LocalSettings Read(const LocalSettingsDefaults& d = {})
    {
        LocalSettings s;
        ReadLocalSettings(&s, d);
        return s;
    }

    rztest::TempDir m_tmp;
};

// Lists every key the reader is expected to create: 7 scalar keys, 9 Opacity, 3 AudioBuf and 16
// each of Deinterlace and CameraName, 51 in all, numbered with two digits from 01.
std::vector<std::string> AllKeys()
{
    std::vector<std::string> keys = {"DrawMode", "DateFormat", "SaveFormat", "Location",
                                     "HourSystem", "Watermark", "MaxAlarm"};
    char k[32];
    for (int i = 1; i <= 9; ++i) {
        std::snprintf(k, sizeof k, "Opacity\\%02d", i);
        keys.push_back(k);
    }
    for (int i = 1; i <= 3; ++i) {
        std::snprintf(k, sizeof k, "AudioBuf\\%02d", i);
        keys.push_back(k);
    }
    for (int i = 1; i <= 16; ++i) {
        std::snprintf(k, sizeof k, "Deinterlace\\%02d", i);
        keys.push_back(k);
        std::snprintf(k, sizeof k, "CameraName\\%02d", i);
        keys.push_back(k);
    }
    return keys;
}

} // namespace

// With nothing stored, each field takes its fallback: zeros, HourSystem 1, Opacity 255, AudioBuf
// 2, empty names and a Location under HOME. Afterwards every key from AllKeys must open.
TEST_F(LocalSettingsTest, EmptyRegistryGivesDefaultsAndCreatesEveryKey)
{
    LocalSettings s = Read();
    EXPECT_EQ(s.DrawMode, 0);
    EXPECT_EQ(s.DrawModeInUse, 0);
    EXPECT_EQ(s.DateFormat, 0);
    EXPECT_EQ(s.SaveFormat, 0);
    EXPECT_EQ(s.MaxAlarm, 0);
    // The default Location is $HOME followed by the default folder name, so this check needs HOME
    // to be set.
    EXPECT_EQ(s.Location, CString(std::string(std::getenv("HOME")) + "/RZ7300M"));
    EXPECT_EQ(s.HourSystem, 1);
    EXPECT_EQ(s.Watermark, 0);
    for (BYTE o : s.Opacity)
        EXPECT_EQ(o, 255);
    for (BYTE a : s.AudioBuf)
        EXPECT_EQ(a, 2);
    for (int i = 0; i < kLocalChannels; ++i) {
        EXPECT_EQ(s.Deinterlace[i], 0);
        EXPECT_TRUE(s.CameraName[i].IsEmpty());
        // CameraNameCopy mirrors CameraName as a zero-terminated char array, so an empty name
        // leaves a zero first byte.
        EXPECT_EQ(s.CameraNameCopy[i][0], 0);
    }
    for (const std::string& key : AllKeys()) {
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (kPrefix + key).c_str(), 0, KEY_READ, &h), ERROR_SUCCESS) << key;
        RegCloseKey(h);
    }
}

// Start-up texts only choose the defaults. drawMode matches RGB in any case but not with a
// trailing space. dateFormat maps mm-dd-yyyy to 1, dd-mm-yyyy to 2 and anything else to 0.
// folderName replaces the folder under HOME.
TEST_F(LocalSettingsTest, StartupTextsShapeTheDefaults)
{
    struct Case {
        const char* drawMode;
        const char* dateFormat;
        int drawExpected;
        int dateExpected;
    };
    const Case cases[] = {
        {"rgb", "mm-dd-yyyy", 1, 1},
        {"RgB", "DD-MM-YYYY", 1, 2},
        {"YUV", "YYYY-MM-DD", 0, 0},
        {"RGB ", "anything", 0, 0},
    };
    for (const Case& c : cases) {
        LocalSettingsDefaults d;
        d.drawMode = c.drawMode;
        d.dateFormat = c.dateFormat;
        d.folderName = "Elsewhere";
        LocalSettings s = Read(d);
        EXPECT_EQ(s.DrawMode, c.drawExpected) << c.drawMode;
        EXPECT_EQ(s.DateFormat, c.dateExpected) << c.dateFormat;
        EXPECT_EQ(s.Location, CString(std::string(std::getenv("HOME")) + "/Elsewhere"));
    }
    // A stored value wins over the start-up text.
    SetDword("DrawMode", 0);
    // The RGB text alone would give 1, yet the stored 0 is read.
    LocalSettingsDefaults rgb;
    rgb.drawMode = "RGB";
    EXPECT_EQ(Read(rgb).DrawMode, 0);
}

TEST_F(LocalSettingsTest, WrittenValuesReadBack)
{
    LocalSettings s = Read();
    s.DrawMode = 1;
    s.DateFormat = 2;
    s.SaveFormat = 9;
    s.MaxAlarm = 1;
    s.Location = CString(std::string("/") + std::string(258, 'L'));  // 259 characters
    s.Opacity[3] = 100;
    s.AudioBuf[2] = 64;
    s.Deinterlace[15] = 1;
    s.HourSystem = 0;
    s.Watermark = 1;
    s.CameraName[0] = "Entrance, north; \"A\"";
    s.CameraName[15] = "Hof \xC3\xBC";
    // Every field is written once here; without a successful write, reading back would prove
    // nothing.
    ASSERT_TRUE(WriteLocalSettings(s));

    LocalSettings r = Read();
    EXPECT_EQ(r.DrawMode, 1);
    // After reading, DrawModeInUse equals the stored DrawMode, so it follows the written 1.
    EXPECT_EQ(r.DrawModeInUse, 1);
    EXPECT_EQ(r.DateFormat, 2);
    EXPECT_EQ(r.SaveFormat, 9);
    EXPECT_EQ(r.MaxAlarm, 1);
    EXPECT_EQ(r.Location, s.Location);
    EXPECT_EQ(r.Opacity[3], 100);
    EXPECT_EQ(r.AudioBuf[2], 64);
    EXPECT_EQ(r.Deinterlace[15], 1);
    EXPECT_EQ(r.HourSystem, 0);
    EXPECT_EQ(r.Watermark, 1);
    EXPECT_EQ(r.CameraName[0], s.CameraName[0]);
    EXPECT_EQ(r.CameraName[15], s.CameraName[15]);
    // The non-ASCII name comes back byte for byte, both in the CString and in its char-array copy.
    EXPECT_STREQ(r.CameraNameCopy[15], "Hof \xC3\xBC");

    // Stored with the registry's types and sizes.
    struct Stored {
        std::string key;
        const char* name;
        DWORD type;
        DWORD size;
    };
    const Stored stored[] = {
        {"DrawMode", "DrawMode", REG_DWORD, 4},
        {"Opacity\\04", "04", REG_BINARY, 1},
        {"Deinterlace\\16", "16", REG_BINARY, 1},
        {"Location", "Location", REG_SZ, 260},  // 259 characters and the zero a reader gets
    };
    // Type and size are queried with a null data buffer, so only that information is compared;
    // Opacity\\04, for example, holds Opacity[3] as one binary byte.
    for (const Stored& st : stored) {
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (kPrefix + st.key).c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
        DWORD type = 0;
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueEx(h, st.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, st.type) << st.key;
        EXPECT_EQ(size, st.size) << st.key;
        RegCloseKey(h);
    }
}

// Planted values outside each field's range fall back. The bounds shown: DrawMode 0 to 1,
// DateFormat 0 to 2, HourSystem and Watermark 0 to 1, Opacity from 100, AudioBuf 2 to 64,
// Deinterlace one byte of 0 or 1, Location under 260 characters. A 300-character CameraName is
// dropped; SaveFormat and MaxAlarm keep any value.
TEST_F(LocalSettingsTest, OutOfRangeValuesTakeTheirDefaults)
{
    SetDword("DrawMode", 2);
    SetDword("DateFormat", 3);
    SetDword("SaveFormat", 7);              // any value is a format (TIFF)
    SetDword("MaxAlarm", 0xFFFFFFFB);       // any value
    SetDword("HourSystem", 5);
    SetDword("Watermark", 0xFFFFFFFF);
    SetByte("Opacity\\01", "01", 99);
    SetByte("Opacity\\02", "02", 100);
    SetByte("AudioBuf\\01", "01", 1);
    SetByte("AudioBuf\\02", "02", 65);
    SetByte("AudioBuf\\03", "03", 64);
    DWORD wide = 1;
    Set("Deinterlace\\01", "01", REG_DWORD, &wide, 4);  // longer than one byte
    SetByte("Deinterlace\\02", "02", 2);
    SetByte("Deinterlace\\03", "03", 1);
    SetText("Location", "Location", std::string(260, 'x'));  // too long
    SetText("CameraName\\01", "01", std::string(300, 'c'));   // too long

    LocalSettingsDefaults d;
    d.drawMode = "RGB";
    LocalSettings s = Read(d);
    EXPECT_EQ(s.DrawMode, 1);  // the start-up default
    EXPECT_EQ(s.DateFormat, 0);
    EXPECT_EQ(s.SaveFormat, 7);
    // MaxAlarm is signed, so 0xFFFFFFFB reads as -5.
    EXPECT_EQ(s.MaxAlarm, -5);
    EXPECT_EQ(s.HourSystem, 1);
    EXPECT_EQ(s.Watermark, 0);
    EXPECT_EQ(s.Opacity[0], 255);
    // 100 is kept while 99 falls back, so 100 is the lowest opacity accepted.
    EXPECT_EQ(s.Opacity[1], 100);
    EXPECT_EQ(s.AudioBuf[0], 2);
    EXPECT_EQ(s.AudioBuf[1], 2);
    // 64 is kept, while 65 and 1 both fall back to 2.
    EXPECT_EQ(s.AudioBuf[2], 64);
    EXPECT_EQ(s.Deinterlace[0], 0);
    EXPECT_EQ(s.Deinterlace[1], 0);
    EXPECT_EQ(s.Deinterlace[2], 1);
    EXPECT_EQ(s.Location, DefaultLocation("RZ7300M"));
    EXPECT_TRUE(s.CameraName[0].IsEmpty());

    // An empty Location would put the client's folders at the root.
    SetText("Location", "Location", "");
    EXPECT_EQ(Read().Location, DefaultLocation("RZ7300M"));
}

// The copy holds the settings in fixed char fields, with an all-zero Location when built for
// removable media. Applying it back returns TRUE only when the draw mode changed, and writes the
// registry only when the copy is not from removable media.
TEST_F(LocalSettingsTest, CopyIsBuiltAndAppliedBack)
{
    rztest::TempDir storage;
    // The client log writes below Location/Log, so that folder must exist before the log is marked
    // usable.
    ASSERT_TRUE(CreateFolderTree((storage.path() + "/Log").c_str()));
    ClientLog log;
    log.SetLocation(storage.path().c_str());
    log.SetLogDirOk(TRUE);

    LocalSettings s = Read();
    s.Location = storage.path().c_str();
    s.CameraName[2] = "Gate";
    LocalSettingsCopy c;
    BuildLocalSettingsCopy(s, FALSE, &c);
    EXPECT_EQ(c.DrawMode, 0);
    EXPECT_EQ(c.Opacity[8], 255);
    EXPECT_EQ(c.AudioBuf[0], 2);
    EXPECT_EQ(c.HourSystem, 1);
    EXPECT_STREQ(c.Location, storage.path().c_str());
    EXPECT_STREQ(c.CameraName[2], "Gate");

    LocalSettingsCopy removableCopy;
    BuildLocalSettingsCopy(s, TRUE, &removableCopy);
    // The whole field is checked, not just its first byte, so no old path is left behind the
    // terminator.
    EXPECT_TRUE(std::all_of(removableCopy.Location, removableCopy.Location + kLocalTextSize,
                            [](char ch) { return ch == 0; }));

    // Only the date order changes: no rebuild of the video window.
    c.DateFormat = 1;
    std::memset(c.CameraName[2], 0, kLocalTextSize);
    std::memset(c.CameraName[3], 'n', kLocalTextSize);  // fills the field, no zero
    EXPECT_FALSE(ApplyLocalSettingsCopy(&s, c, FALSE, &log));
    EXPECT_EQ(s.DateFormat, 1);
    EXPECT_TRUE(s.CameraName[2].IsEmpty());
    // An unterminated field is cut to kLocalTextSize - 1 characters, and the char copy gets its
    // zero in the last byte.
    EXPECT_EQ(s.CameraName[3].GetLength(), kLocalTextSize - 1);
    EXPECT_EQ(s.CameraNameCopy[3][kLocalTextSize - 1], 0);
    EXPECT_EQ(Read().DateFormat, 1);  // written to the registry
    std::vector<LogRecord> records;
    ASSERT_TRUE(log.ReadRecords(&records));
    ASSERT_EQ(records.size(), 1u);
    // Applying wrote one record of kind 8, sub-kind 1, the saved record the later tests count.
    EXPECT_EQ(records[0].kind, 8u);
    EXPECT_EQ(records[0].subKind, 1u);

    // The draw mode changes.
    c.DrawMode = 1;
    // A DrawMode change asks the caller to rebuild the video window, hence TRUE.
    EXPECT_TRUE(ApplyLocalSettingsCopy(&s, c, FALSE, &log));
    EXPECT_EQ(s.DrawMode, 1);

    // From removable media: Location is kept and nothing is written.
    LocalSettingsCopy r = c;
    std::strcpy(r.Location, "/media/stick");
    r.HourSystem = 0;
    EXPECT_FALSE(ApplyLocalSettingsCopy(&s, r, TRUE, &log));
    // The Location stays the old storage path although the copy names another. HourSystem applies
    // in memory only, since the registry still reads 1.
    EXPECT_EQ(s.Location, CString(storage.path().c_str()));
    EXPECT_EQ(s.HourSystem, 0);
    EXPECT_EQ(Read().HourSystem, 1);
    ASSERT_TRUE(log.ReadRecords(&records));
    // The three applies have left two records.
    EXPECT_EQ(records.size(), 2u);
}

// Applying a copy with a new Location points the client log at it. The old file keeps only the
// record written before, and the new one gets the saved record and every later one.
TEST_F(LocalSettingsTest, ClientLogFollowsANewLocation)
{
    rztest::TempDir oldPlace;
    rztest::TempDir newPlace;
    for (const rztest::TempDir* d : {&oldPlace, &newPlace})
        ASSERT_TRUE(CreateFolderTree((d->path() + "/Log").c_str()));
    ClientLog log;
    log.SetLocation(oldPlace.path().c_str());
    log.SetLogDirOk(TRUE);
    ASSERT_TRUE(log.WriteClientLog(184, 1, 1, 0, nullptr, nullptr));

    LocalSettings s = Read();
    s.Location = oldPlace.path().c_str();
    LocalSettingsCopy c;
    BuildLocalSettingsCopy(s, FALSE, &c);
    // The whole field is zeroed first, so strcpy leaves no bytes of the old path after the new
    // terminator.
    std::memset(c.Location, 0, sizeof c.Location);
    std::strcpy(c.Location, newPlace.path().c_str());
    ApplyLocalSettingsCopy(&s, c, FALSE, &log);
    // The "settings saved" record and any later one land in the new folder.
    ASSERT_TRUE(log.WriteClientLog(184, 8, 2, 0, nullptr, nullptr));

    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadClientLogFile((oldPlace.path() + "/Log/rz7300m.log").c_str(), &records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 1u);
    ASSERT_TRUE(ReadClientLogFile((newPlace.path() + "/Log/rz7300m.log").c_str(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, 8u);
    EXPECT_EQ(records[0].subKind, 1u);
    EXPECT_EQ(records[1].subKind, 2u);
}

// A folder that does not exist yet still gives figures, with free space no larger than the total;
// an empty path fails.
TEST_F(LocalSettingsTest, DiskSpaceOfTheLocation)
{
    int freeMB = -1;
    int totalMB = -1;
    ASSERT_TRUE(GetLocationDiskSpace(CString(m_tmp.file("not/yet/made").c_str()), &freeMB, &totalMB));
    EXPECT_GE(freeMB, 0);
    EXPECT_GT(totalMB, 0);
    EXPECT_LE(freeMB, totalMB);
    EXPECT_FALSE(GetLocationDiskSpace(CString(""), &freeMB, &totalMB));
    // A read-only mount, where the machine has one, is refused.
    DiskSpace d;
    // Runs only where /proc/sys is reported read-only, so machines without such a mount still
    // pass.
    if (QueryDiskSpace("/proc/sys", &d) && d.readOnly) {
        EXPECT_FALSE(GetLocationDiskSpace(CString("/proc/sys"), &freeMB, &totalMB));
    }
}

// The name must equal the path's last part, after the last / or \\, with the extension removed.
// Case counts and a prefix is not enough. A bare file name with no folder matches, and a null path
// never does.
TEST(LocalHelpers, MatchFileName)
{
    struct Case {
        const char* name;
        const char* path;
        BOOL match;
    };
    const Case cases[] = {
        {"CH01_20090304", "/home/u/RZ7300M/Download/CH01_20090304.idx", TRUE},
        {"CH01_20090304", "D:\\Download\\CH01_20090304.dat", TRUE},
        {"CH01_20090304", "/x\\y/CH01_20090304.idx", TRUE},
        {"ch01_20090304", "/d/CH01_20090304.idx", FALSE},  // case counts
        {"CH01", "/d/CH01_20090304.idx", FALSE},
        {"CH01_20090304", "CH01_20090304.idx", TRUE},      // no folder at all
        {"", "/d/.idx", TRUE},
        {"", "/d/ab", FALSE},                              // shorter than an extension
        {"x", nullptr, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileName(c.name, c.path), c.match) << c.name << " " << (c.path ? c.path : "null");
}

TEST(LocalHelpers, SumChunkHeadsWalksItemsOfTheRecordingFormat)
{
    // Each item is (first byte AND 7) x 2 + 2 bytes; the first bytes of the
    // items that start below the length are summed.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int length;  // -1: the whole buffer
        std::int32_t sum;
    };
    const Case cases[] = {
        {"empty", {}, -1, 0},
        {"one item of 4 bytes", {0x01, 0x77, 0x77, 0x77}, -1, 0x01},
        // 0x08: 2 bytes, 0x10: 2 bytes, 0x03: 8 bytes, running past the end.
        {"short items, the last one cut", {0x08, 0xAA, 0x10, 0xBB, 0x03, 0xCC}, -1, 0x08 + 0x10 + 0x03},
        {"length stops the walk before an item", {0x08, 0xAA, 0x10, 0xBB, 0x03, 0xCC}, 4, 0x08 + 0x10},
        {"an item starting just below the length counts", {0x08, 0xAA, 0x10, 0xBB, 0x03, 0xCC}, 5,
         0x08 + 0x10 + 0x03},
        // 0xFF: 16 bytes (the 0x80 bytes inside it are skipped), then 0x09.
        {"longest item",
         {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x09},
         -1,
         0xFF + 0x09},
        // A start code is no boundary: 0x00 at 0 and 2 (2 bytes each), then
        // 0x67 at 4 (16 bytes).
        {"start codes are plain items", {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1F}, -1, 0x67},
        {"negative length", {0x01, 0x02}, -4, 0},
        {"zero length", {0x01, 0x02}, 0, 0},
    };
    for (const Case& c : cases) {
        // -1 stands for the whole buffer. An empty case passes a null pointer with length 0 and
        // must sum to 0.
        int length = c.length == -1 ? static_cast<int>(c.data.size()) : c.length;
        EXPECT_EQ(SumChunkHeads(c.data.empty() ? nullptr : c.data.data(), length), c.sum) << c.what;
    }
    // Many items: the sum goes past 16 bits without trouble.
    std::vector<std::uint8_t> many;
    // 0xF8 AND 7 is 0, so each pair is one 2-byte item with head 0xF8; 1000 of them sum to 248000,
    // past 65535.
    for (int i = 0; i < 1000; ++i)
        many.insert(many.end(), {0xF8, 0x11});
    EXPECT_EQ(SumChunkHeads(many.data(), static_cast<int>(many.size())), 1000 * 0xF8);
}
