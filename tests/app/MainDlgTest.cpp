/*
 * Tests the main window's start-up and its helper members, each against a fresh home folder, a
 * separate settings folder and an empty sysfs root that the fixture sets up. Start-up makes the
 * folder tree under HOME/RZ7300M, sizes the window, loads the resource library and writes a log
 * holding a start record and an exit record. A folder that cannot be made raises one message box
 * before anything is logged or shown, and a program on a device flagged removable makes no folders
 * at all. The last tests cover the skin font, disk space, file name matching and the help flag.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/MainDlg.h"
#include "app/RemovableMedia.h"
#include "platform/sys/File.h"
#include "platform/win/MsgBox.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"

namespace {

// Points HOME (the default storage location) and the settings at a fresh
// folder for one test.
class MainDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        // An unset HOME is saved as an empty string, so TearDown then sets HOME to "" rather than
        // removing it.
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
        // The settings go to their own folder, so nothing the window writes as settings lands
        // inside the storage root under HOME.
        m_config.UseAsConfigDir();
        // An empty sysfs knows no device: the normal mode, wherever the
        // test program lies.
        SetSysfsRoot(m_sysfs.path());
    }
    void TearDown() override
    {
        setenv("HOME", m_savedHome.c_str(), 1);
        SetSysfsRoot("/sys");
        // The hooks below capture test locals by reference, so the hook is cleared before those
        // locals are gone.
        SetMessageBoxHook(nullptr);
    }
    // The storage root that the window makes under HOME.
    std::string Root() const { return m_home.path() + "/RZ7300M"; }

    rztest::TempDir m_home;
    rztest::TempDir m_config;
    rztest::TempDir m_sysfs;
    std::string m_savedHome;
};

// The main window with a stand-in for its video window.
class MainDlgWithVideo : public CMainDlg {
public:
    // Sets the base window's video window pointer, which MakeSkinFont reads; nullptr means no
    // video window.
    void SetVideoWnd(CWnd* wnd) { m_pVideoWnd = wnd; }
};

} // namespace

TEST_F(MainDlgTest, StartsWithItsFoldersLogAndSkinAndLogsItsExit)
{
    auto* dlg = new CMainDlg;
    ASSERT_TRUE(dlg->Create(103, nullptr));
    EXPECT_TRUE(dlg->FoldersOk());
    const QString root = QString::fromStdString(m_home.path()) + "/RZ7300M";
    // Each of the four sub-folders must exist once Create returns.
    for (const char* sub : {"Upgrade", "Log", "Saved", "Download"})
        EXPECT_TRUE(QDir(root + "/" + sub).exists()) << sub;
    CRect rc;
    dlg->GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), kMainWidth);
    EXPECT_EQ(rc.Height(), kMainHeight);
    EXPECT_NE(dlg->ResourceLibrary(), nullptr);

    CString padded;
    // The string is expected back with one leading space, here " OK".
    dlg->LoadResStringPadded(&padded, 5541);
    EXPECT_EQ(padded, " OK");

    rztest::SaveScreenshot(dlg->GetWidget(), "main_window_frame");
    // The skin's left band is drawn at the window's left edge, the video
    // area's grey in the middle (the idle tiles' blank picture is grey too).
    const QImage shot = dlg->GetWidget()->grab().toImage();
    // A point in the middle of the client area must be grey (0x96 in each channel, within 8).
    const QColor mid = shot.pixelColor(400, 300);
    EXPECT_NEAR(mid.red(), 0x96, 8);
    EXPECT_NEAR(mid.green(), 0x96, 8);
    EXPECT_NEAR(mid.blue(), 0x96, 8);

    // The path is built before the window is deleted, because the log is read only after the exit
    // record has been written.
    const std::string logPath = (root + "/Log/rz7300m.log").toStdString();
    dlg->DestroyWindow();
    delete dlg;

    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadClientLogFile(logPath.c_str(), &records));
    // Exactly two records: the start record (kind 1, subKind 1) and the exit record (subKind 2).
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].subKind, 1u);
    EXPECT_EQ(records[1].subKind, 2u);
}

TEST_F(MainDlgTest, FolderWarningComesBeforeTheStartRecordAndThePlacedWindow)
{
    // Upgrade cannot be made (a file has its name); Log can.
    ASSERT_TRUE(CreateFolderTree((Root()).c_str()));
    // A plain file named Upgrade stops that folder from being made, while Log can still be made
    // beside it.
    std::ofstream(Root() + "/Upgrade") << "in the way";
    const std::string logPath = Root() + "/Log/rz7300m.log";

    auto* dlg = new CMainDlg;
    int boxes = 0;
    bool logExisted = true;
    bool wasVisible = true;
    // The hook notes whether the log existed and whether the window was visible while the box was
    // up, which proves the box came first.
    SetMessageBoxHook([&](const char* text, const char* caption, UINT) {
        ++boxes;
        EXPECT_STREQ(text, "Run as administrator!   ");
        EXPECT_STREQ(caption, "Folder creation error...");
        logExisted = ::access(logPath.c_str(), F_OK) == 0;
        wasVisible = dlg->IsWindowVisible();
        return IDOK;
    });
    ASSERT_TRUE(dlg->Create(103, nullptr));
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(logExisted);
    EXPECT_FALSE(wasVisible);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->FoldersOk());
    dlg->DestroyWindow();
    delete dlg;

    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadClientLogFile(logPath.c_str(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].subKind, 1u);
}

TEST_F(MainDlgTest, FromRemovableMediaNoFolderIsMadeAndNothingIsLogged)
{
    struct stat st {};
    ASSERT_EQ(::stat(ProgramFilePath().c_str(), &st), 0);
    // A device major number of 0 has no block device in sysfs to flag as removable, so the test is
    // skipped.
    if (major(st.st_dev) == 0)
        GTEST_SKIP() << "the test program is on a virtual file system";
    // The program's own device, flagged removable.
    const std::string dev = m_sysfs.path() + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                            std::to_string(minor(st.st_dev));
    ASSERT_TRUE(CreateFolderTree(dev.c_str()));
    std::ofstream(dev + "/removable") << "1\n";

    int boxes = 0;
    // Counts every box and answers IDOK; on removable media no box is expected.
    SetMessageBoxHook([&](const char*, const char*, UINT) { return ++boxes, IDOK; });
    auto* dlg = new CMainDlg;
    ASSERT_TRUE(dlg->Create(103, nullptr));
    EXPECT_TRUE(dlg->RunsFromRemovable());
    EXPECT_TRUE(dlg->DownloadDirOk());
    EXPECT_EQ(boxes, 0);
    dlg->DestroyWindow();
    delete dlg;
    // No storage root may have been made under HOME.
    EXPECT_FALSE(QDir(QString::fromStdString(Root())).exists());
}

TEST_F(MainDlgTest, MembersForTheDialogs)
{
    auto* dlg = new MainDlgWithVideo;
    ASSERT_TRUE(dlg->Create(103, nullptr));

    // No video window: the font record is left alone.
    dlg->SetVideoWnd(nullptr);
    LOGFONT lf{};
    lf.lfHeight = 5;
    dlg->MakeSkinFont(&lf, 9);
    EXPECT_EQ(lf.lfHeight, 5);

    CWnd video;
    // A child window with its own font stands in as the video window.
    ASSERT_TRUE(video.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), dlg, 104));
    LOGFONT videoFont{};
    videoFont.lfHeight = -17;
    videoFont.lfItalic = 1;
    videoFont.lfCharSet = 136;
    std::strcpy(videoFont.lfFaceName, "Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&videoFont));
    video.SetFont(&font, FALSE);
    dlg->SetVideoWnd(&video);
    dlg->MakeSkinFont(&lf, 9);
    // From the video font's height of -17 and the argument 9, the test expects -12, bold weight
    // 700, quality 4 and the "Arial Bold" face.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfQuality, 4);
    EXPECT_STREQ(lf.lfFaceName, "Arial Bold");
    EXPECT_EQ(lf.lfItalic, 1);  // the rest is the video window's font
    EXPECT_EQ(lf.lfCharSet, 136);
    dlg->SetVideoWnd(nullptr);

    int freeMB = -1;
    int totalMB = -1;
    EXPECT_TRUE(dlg->GetLocationDiskSpace(&freeMB, &totalMB));
    EXPECT_GE(freeMB, 0);
    EXPECT_LE(freeMB, totalMB);

    // A name matches the path's file name without its extension, with either slash as separator;
    // case counts.
    EXPECT_TRUE(dlg->MatchFileName("20090101_000000", "/home/u/RZ7300M/Download/20090101_000000.idx"));
    EXPECT_TRUE(dlg->MatchFileName("A", "D:\\Download\\A.vid"));
    EXPECT_FALSE(dlg->MatchFileName("a", "D:\\Download\\A.vid"));

    video.DestroyWindow();
    dlg->DestroyWindow();
    delete dlg;
}

TEST(CommandLine, HelpPrintsTheUsageInsteadOfOpeningTheWindow)
{
    char prog[] = "rz7300m";
    char help[] = "--help";
    char shortHelp[] = "-h";
    char other[] = "-platform";
    char* withHelp[] = {prog, help, nullptr};
    char* withShort[] = {prog, other, shortHelp, nullptr};
    char* without[] = {prog, other, nullptr};

    for (char** argv : {withHelp, withShort}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        // argv[2] is non-null only for the three-entry array, so argc is 3 there and 2 otherwise;
        // -h is found even after another option.
        EXPECT_TRUE(PrintUsageIfAsked(argv[2] ? 3 : 2, argv, out));
        std::rewind(out);
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
        EXPECT_STREQ(line, "Usage: rz7300m [--help]\n");
        std::fclose(out);
    }
    std::FILE* out = std::tmpfile();
    EXPECT_FALSE(PrintUsageIfAsked(2, without, out));
    EXPECT_FALSE(PrintUsageIfAsked(1, without, out));
    // Without a help flag nothing at all is written to the stream.
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
}
