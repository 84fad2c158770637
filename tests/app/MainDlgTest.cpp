#include <cstdlib>
#include <vector>

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/MainDlg.h"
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
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.path().c_str(), 1);
        m_config.UseAsConfigDir();
    }
    void TearDown() override { setenv("HOME", m_savedHome.c_str(), 1); }

    rztest::TempDir m_home;
    rztest::TempDir m_config;
    std::string m_savedHome;
};

} // namespace

TEST_F(MainDlgTest, StartsWithItsFoldersLogAndSkinAndLogsItsExit)
{
    auto* dlg = new CMainDlg;
    ASSERT_TRUE(dlg->Create(103, nullptr));
    EXPECT_TRUE(dlg->FoldersOk());
    const QString root = QString::fromStdString(m_home.path()) + "/RZ7300M";
    for (const char* sub : {"Upgrade", "Log", "Saved", "Download"})
        EXPECT_TRUE(QDir(root + "/" + sub).exists()) << sub;
    CRect rc;
    dlg->GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), kMainWidth);
    EXPECT_EQ(rc.Height(), kMainHeight);
    EXPECT_NE(dlg->ResourceLibrary(), nullptr);

    CString padded;
    dlg->LoadResStringPadded(&padded, 5541);
    EXPECT_EQ(padded, " OK");

    rztest::SaveScreenshot(dlg->GetWidget(), "main_window_frame");
    // The skin's left band is drawn at the window's left edge, the video
    // area's grey in the middle.
    const QImage shot = dlg->GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(400, 300), QColor(0x96, 0x96, 0x96));

    const std::string logPath = (root + "/Log/rz7300m.log").toStdString();
    dlg->DestroyWindow();
    delete dlg;

    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadClientLogFile(logPath.c_str(), &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].subKind, 1u);
    EXPECT_EQ(records[1].subKind, 2u);
}
