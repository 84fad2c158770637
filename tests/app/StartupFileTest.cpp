#include <fstream>

#include <gtest/gtest.h>

#include "app/StartupFile.h"
#include "tests/support/TempDir.h"

TEST(StartupFile, CrLfAndCrAloneReadTheSame)
{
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
    EXPECT_EQ(ReadStartupFileFrom(dir.file("missing.bin"), dir.file("second.bin")).title, "Second");
    const StartupFile none = ReadStartupFileFrom(dir.file("a"), dir.file("b"));
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.title, "RZ7300M");
}

TEST(StartupFile, AnyThirdLineSelectsTheLanguagesDateOrder)
{
    EXPECT_EQ(ParseStartupFile("a\rb\rwhatever", 1033).dateFormat, "MM-DD-YYYY");
    EXPECT_EQ(ParseStartupFile("a\rb\rwhatever", 1031).dateFormat, "DD-MM-YYYY");
    EXPECT_EQ(ParseStartupFile("a\rb\r", 1033).dateFormat, "YYYY-MM-DD");
}

TEST(StartupFile, DateOrderOfLanguages)
{
    struct Case {
        unsigned lang;
        int order;
    } cases[] = {{1041, 0}, {2052, 0}, {7177, 0}, {1033, 1}, {13321, 1}, {1031, 2}, {2057, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DateOrderOfLanguage(c.lang), c.order) << c.lang;
}
