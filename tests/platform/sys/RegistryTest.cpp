/*
 * Tests a Win32-style registry kept in a text configuration file inside the configuration folder.
 * Before each test the fixture points that folder at a fresh temporary one, and its Create helper
 * creates or opens a key below the prefix under HKEY_CURRENT_USER. The tests cover creating and
 * opening keys, values keeping type and bytes, size handling when the buffer is short or missing,
 * how text gains its terminating zero, a damaged entry in the file, and several threads writing at
 * once.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "platform/sys/Registry.h"
#include "tests/support/TempDir.h"

namespace {

// Every key the tests make lies below this path under HKEY_CURRENT_USER.
const char kPrefix[] = "Software\\Vondrel\\RZ7300M\\LocalSetup\\";

class RegistryTest : public ::testing::Test {
protected:
    // Runs before each test, so RegistryFilePath and every key resolve into this test's own
    // folder.
    void SetUp() override { m_tmp.UseAsConfigDir(); }

    // Uses EXPECT_EQ because gtest's ASSERT macros cannot be used in a function that returns a
    // value; on failure the null key is returned.
    HKEY Create(const std::string& sub, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (kPrefix + sub).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    rztest::TempDir m_tmp;
};

} // namespace

TEST_F(RegistryTest, FileFollowsTheConfigFolder)
{
    // The whole store is one .conf file in the configuration folder.
    EXPECT_EQ(RegistryFilePath(), m_tmp.file("RZ7300M.conf"));
    HKEY key = Create("DrawMode");
    RegCloseKey(key);
    // Creating a key is enough to write the file.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_tmp.file("RZ7300M.conf"))));
}

TEST_F(RegistryTest, CreateOpenAndCloseKeys)
{
    HKEY missing = nullptr;
    // A fresh folder has no keys yet.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vondrel\\RZ7300M\\LocalSetup\\DrawMode", 0, KEY_READ,
                           &missing),
              ERROR_FILE_NOT_FOUND);

    DWORD disposition = 0;
    HKEY key = Create("DrawMode", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close of the same handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // An empty key exists afterwards, and so do the keys above it.
    key = Create("DrawMode", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // Both the created key and an ancestor three levels up open, so creation made the whole chain.
    for (const char* path : {"Software\\Vondrel\\RZ7300M\\LocalSetup\\DrawMode", "Software\\Vondrel"}) {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &opened), ERROR_SUCCESS) << path;
        RegCloseKey(opened);
    }
    // A sub key below an open key.
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vondrel\\RZ7300M", 0, KEY_READ, &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    // A relative path resolves from an opened key just as from a root.
    EXPECT_EQ(RegOpenKeyEx(parent, "LocalSetup\\DrawMode", 0, KEY_READ, &child), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, ValuesKeepTypeAndBytes)
{
    HKEY key = Create("Mixed");
    // The top byte is 0x80, so the bytes must come back exactly as stored and not be reinterpreted
    // as a number.
    const BYTE dword[4] = {0x2A, 0x01, 0x00, 0x80};
    const BYTE binary[3] = {0x00, 0xFF, 0x10};
    ASSERT_EQ(RegSetValueEx(key, "Number", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, binary, 3), ERROR_SUCCESS);
    // A name with a slash, a backslash and a percent sign must survive storage in the text file.
    ASSERT_EQ(RegSetValueEx(key, "Odd/Name\\%", 0, REG_BINARY, binary, 1), ERROR_SUCCESS);
    RegCloseKey(key);

    // Reading through a new handle checks that the values outlived the handle that wrote them.
    key = Create("Mixed");
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"Number", REG_DWORD, {0x2A, 0x01, 0x00, 0x80}},
        {"Blob", REG_BINARY, {0x00, 0xFF, 0x10}},
        {"Odd/Name\\%", REG_BINARY, {0x00}},
    };
    for (const Case& c : cases) {
        BYTE buf[16] = {};
        // size carries the buffer's 16 bytes in and the value's length out.
        DWORD size = sizeof buf;
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.bytes) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingValueAndSmallBuffer)
{
    HKEY key = Create("Deinterlace\\01");
    BYTE one = 0x77;
    DWORD size = 1;
    // A missing value leaves the caller's byte untouched.
    EXPECT_EQ(RegQueryValueEx(key, "01", nullptr, nullptr, &one, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(one, 0x77);

    DWORD v = 5;
    ASSERT_EQ(RegSetValueEx(key, "01", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    size = 1;
    DWORD type = 0;
    // One byte is too small for 4: the call returns ERROR_MORE_DATA, reports the 4 bytes needed
    // and writes nothing.
    EXPECT_EQ(RegQueryValueEx(key, "01", nullptr, &type, &one, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(one, 0x77);  // untouched

    // With no buffer the call reports the size it needs.
    size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "01", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    // The size query also reports the type.
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TextWrittenWithoutItsZeroReadsBackTheSame)
{
    HKEY key = Create("Location");
    // The longest text that fits the 260-byte buffer with its zero, a path, characters a text file
    // might treat specially, UTF-8, bytes that are not UTF-8, and empty text.
    const std::string texts[] = {
        std::string(259, 'x'),
        "/home/u/RZ7300M",
        "  spaces, commas; = and \"quotes\"  ",
        "Kamera \xC3\xBC\xE2\x82\xAC",  // UTF-8
        "\xE9t\xE9",                    // Latin-1 bytes, not UTF-8
        "",
    };
    for (const std::string& t : texts) {
        ASSERT_EQ(RegSetValueEx(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(t.data()),
                                static_cast<DWORD>(t.size())),
                  ERROR_SUCCESS);
        char buf[260];
        // Filled with 'Z' so a read that left out the zero would run on into the filler and fail
        // the comparison.
        std::memset(buf, 'Z', sizeof buf);
        DWORD size = sizeof buf;
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueEx(key, "Location", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        // The size counts the added zero: the 259-character text reports 260, the empty one 1.
        EXPECT_EQ(size, t.size() + 1);
        EXPECT_EQ(std::string(buf), t);
    }
    // 260 characters do not fit a 260-byte buffer with the zero.
    std::string tooLong(260, 'y');
    RegSetValueEx(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.data()), 260);
    char buf[260];
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "Location", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_MORE_DATA);
    // The size needed, including the zero, is 261.
    EXPECT_EQ(size, 261u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileEntryCountsAsMissing)
{
    HKEY key = Create("SaveFormat");
    DWORD v = 1;
    RegSetValueEx(key, "SaveFormat", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(key);
    {
        QFile f(QString::fromStdString(RegistryFilePath()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        // Breaks the stored number so that entry can no longer be read as a DWORD.
        text.replace("dword:00000001", "dword:zz");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Opened again after the edit so the value is read from the changed file.
    key = Create("SaveFormat");
    BYTE buf[4];
    DWORD size = 4;
    // An unreadable entry reads as missing, not as an error or a wrong number.
    EXPECT_EQ(RegQueryValueEx(key, "SaveFormat", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersKeepEveryValue)
{
    std::vector<std::thread> threads;
    // Four threads each write ten keys, 00 to 39, each holding t * 100 + i; thread 2's fourth key
    // is 23 and holds 203, so a value lost or crossed between writers shows below.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                char sub[32];
                std::snprintf(sub, sizeof sub, "CameraName\\%02d", t * 10 + i);
                HKEY key = Create(sub);
                DWORD v = static_cast<DWORD>(t * 100 + i);
                RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
                RegCloseKey(key);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Checked only after every thread has joined, through new handles.
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            char sub[32];
            std::snprintf(sub, sizeof sub, "CameraName\\%02d", t * 10 + i);
            HKEY key = Create(sub);
            DWORD v = 0;
            DWORD size = 4;
            EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(v, static_cast<DWORD>(t * 100 + i));
            RegCloseKey(key);
        }
    }
}
