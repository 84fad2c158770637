/*
 * Checks how the startup file is read and parsed. ReadStartupBytes takes the raw bytes from one
 * path. ParseStartupFile splits them into up to five lines: title, folder, date line, draw mode
 * and password-save switch. It is also given a language id, and DateOrderOfLanguage turns that id
 * into 0 for year first, 1 for month first or 2 for day first. ReadStartupFileFrom tries the first
 * path, then the second, then falls back to defaults, and LangIdOfLocale supplies the id for a
 * QLocale.
 */
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>

#include <gtest/gtest.h>

#include "app/StartupFile.h"
#include "tests/support/TempDir.h"

TEST(StartupFile, CrLfAndCrAloneReadTheSame)
{
    // The third line "X" only asks for the language's date order, and 1041 is year first, so the
    // format is YYYY-MM-DD; "pass_save=no" sets passwordSaveAllowed to 0.
    const StartupFile a = ParseStartupFile("My DVR\r\nStore\r\nX\r\nrgb\r\npass_save=no", 1041);
    const StartupFile b = ParseStartupFile("My DVR\rStore\rX\rrgb\rpass_save=no\r", 1041);
    for (const StartupFile* f : {&a, &b}) {
        EXPECT_EQ(f->title, "My DVR");
        EXPECT_EQ(f->folderName, "Store");
        EXPECT_EQ(f->dateFormat, "YYYY-MM-DD");
        EXPECT_EQ(f->drawMode, "rgb");
        EXPECT_EQ(f->passwordSaveAllowed, 0);
    }
}

TEST(StartupFile, MissingLinesKeepTheirDefaults)
{
    // With only two lines the date stays YYYY-MM-DD, the draw mode YUV and password saving
    // allowed.
    const StartupFile f = ParseStartupFile("Title\rFolder", 1033);
    EXPECT_EQ(f.title, "Title");
    EXPECT_EQ(f.folderName, "Folder");
    EXPECT_EQ(f.dateFormat, "YYYY-MM-DD");
    EXPECT_EQ(f.drawMode, "YUV");
    EXPECT_EQ(f.passwordSaveAllowed, 1);
    // The fifth line must match exactly, letter case included.
    EXPECT_EQ(ParseStartupFile("a\rb\rc\rd\rpass_save=NO", 1033).passwordSaveAllowed, 1);
}

TEST(StartupFile, LongLinesAreCutAndDoNotSpillIntoTheNext)
{
    const std::string longLine(400, 'x');
    // The 400-character title keeps 259 characters, and the rest is dropped rather than taken as
    // the folder line.
    const StartupFile f = ParseStartupFile(longLine + "\rFolder", 1033);
    EXPECT_EQ(f.title.GetLength(), 259);
    EXPECT_EQ(f.folderName, "Folder");
}

TEST(StartupFile, FirstPathWinsThenSecondThenDefaults)
{
    rztest::TempDir dir;
    {
        std::ofstream(dir.file("second.bin")) << "Second\r";
    }
    // When the first path is missing, the second path's title is used; when both are missing,
    // found is false and the title is the default.
    EXPECT_EQ(ReadStartupFileFrom(dir.file("missing.bin"), dir.file("second.bin")).title, "Second");
    const StartupFile none = ReadStartupFileFrom(dir.file("a"), dir.file("b"));
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.title, "RZ7300M");
}

TEST(StartupFile, AnyThirdLineSelectsTheLanguagesDateOrder)
{
    // 1033 is month first and 1031 day first; an empty third line keeps the year-first format
    // whatever the language.
    EXPECT_EQ(ParseStartupFile("a\rb\rwhatever", 1033).dateFormat, "MM-DD-YYYY");
    EXPECT_EQ(ParseStartupFile("a\rb\rwhatever", 1031).dateFormat, "DD-MM-YYYY");
    EXPECT_EQ(ParseStartupFile("a\rb\r", 1033).dateFormat, "YYYY-MM-DD");
}

TEST(StartupFile, DateOrderOfLanguages)
{
    // The whole rule: these eight ids year first, these five month first,
    // every other id day first.
    for (unsigned id : {1028u, 1038u, 1041u, 1042u, 1045u, 2052u, 3084u, 7177u})
        EXPECT_EQ(DateOrderOfLanguage(id), 0) << id;
    for (unsigned id : {1033u, 6154u, 9225u, 12297u, 13321u})
        EXPECT_EQ(DateOrderOfLanguage(id), 1) << id;
    for (unsigned id : {0u, 1031u, 1036u, 2057u, 3076u, 4096u, 4100u, 5124u, 10249u, 16393u, 65535u})
        EXPECT_EQ(DateOrderOfLanguage(id), 2) << id;
}

TEST(StartupFile, LocalesGiveTheirOwnLanguageIds)
{
    struct Case {
        const char* locale;
        unsigned id;
        int order;
    };
    // One language's locales can map to ids of different orders: fr_CA gives 3084, year first,
    // while fr_FR gives 1036, day first; "C" is taken as 1033.
    const Case cases[] = {
        {"zh_TW", 1028, 0}, {"zh_CN", 2052, 0}, {"zh_HK", 3076, 2}, {"zh_SG", 4100, 2},
        {"zh_MO", 5124, 2}, {"hu_HU", 1038, 0}, {"ja_JP", 1041, 0}, {"ko_KR", 1042, 0},
        {"pl_PL", 1045, 0}, {"fr_CA", 3084, 0}, {"fr_FR", 1036, 2}, {"fr_BE", 2060, 2},
        {"en_ZA", 7177, 0}, {"en_US", 1033, 1}, {"en_BZ", 10249, 2}, {"en_ZW", 12297, 1},
        {"en_PH", 13321, 1}, {"en_GB", 2057, 2}, {"en_CA", 4105, 2}, {"en_IN", 16393, 2},
        {"en_NG", 4096, 2}, {"es_PA", 6154, 1}, {"es_ES", 3082, 2}, {"es_US", 21514, 2},
        {"es_MX", 2058, 2}, {"de_DE", 1031, 2}, {"C", 1033, 1},
    };
    for (const Case& c : cases) {
        const unsigned id = LangIdOfLocale(QLocale(c.locale));
        EXPECT_EQ(id, c.id) << c.locale;
        EXPECT_EQ(DateOrderOfLanguage(id), c.order) << c.locale;
    }
}

TEST(StartupFile, OnlyARegularFileIsReadAndOnlyUpToItsFifthLine)
{
    rztest::TempDir dir;
    {
        std::ofstream(dir.file("seven.bin")) << "1\r2\r3\r4\r5\r6\r7\r";
        std::ofstream(dir.file("second.bin")) << "Second\r";
    }
    std::string bytes;
    ASSERT_TRUE(ReadStartupBytes(dir.file("seven.bin"), &bytes));
    // Reading stops after the fifth carriage return, so lines six and seven never come back.
    EXPECT_EQ(bytes, "1\r2\r3\r4\r5\r");

    // A huge file without carriage returns is read up to the cap only.
    const std::string huge = dir.file("huge.bin");
    {
        std::ofstream f(huge);
    }
    // This makes a one-gigabyte file with no carriage return, of which only kStartupReadCap bytes
    // come back.
    ASSERT_EQ(::truncate(huge.c_str(), 1LL << 30), 0);
    ASSERT_TRUE(ReadStartupBytes(huge, &bytes));
    EXPECT_EQ(bytes.size(), kStartupReadCap);

    // An endless device, through a link or not, and a FIFO with no writer
    // are not read: the second place is used.
    const std::string link = dir.file("zero.bin");
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    const std::string fifo = dir.file("fifo.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link to /dev/zero, the FIFO, /dev/zero itself and a directory each fail ReadStartupBytes,
    // so ReadStartupFileFrom falls through to second.bin.
    for (const std::string& first : {link, fifo, std::string("/dev/zero"), dir.path()}) {
        EXPECT_FALSE(ReadStartupBytes(first, &bytes)) << first;
        EXPECT_EQ(ReadStartupFileFrom(first, dir.file("second.bin")).title, "Second") << first;
    }
}
