// The size code behind the day timeline: which page an answer reaches, with
// which generation, and what a refused request or a refused Backup leaves.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "search/BackupTimelineSize.h"

namespace {

struct PeriodPage : IBackupPeriodPage {
    unsigned generation = 0;
    struct Shown {
        unsigned generation;
        DWORD kbyte;
        std::string text;
        BOOL calculate, backup;
    };
    std::vector<Shown> shown;

    BOOL BackupPeriod(RangeRecord* out) override
    {
        *out = RangeRecord{};
        return TRUE;
    }
    unsigned PeriodGeneration() const override { return generation; }
    BOOL ShowBackupSize(unsigned g, DWORD kbyte, const char* text, BOOL calculate, BOOL backup) override
    {
        shown.push_back({g, kbyte, text ? text : "", calculate, backup});
        return g == generation;
    }
};

struct Host : IBackupHost {
    BOOL sendOk = TRUE, running = FALSE, openFails = FALSE;
    int sizeRequests = 0, starts = 0, closes = 0;
    BOOL busy = FALSE;

    BOOL BackupBusy() override { return busy; }
    void SetBackupBusy(BOOL b) override { busy = b; }
    BOOL HasSession() override { return TRUE; }
    BOOL SendSizeRequest(const BYTE (&)[RangeRecord::kSize]) override
    {
        ++sizeRequests;
        return sendOk;
    }
    BOOL IsDownloadRunning() override { return running; }
    BOOL GetLocationDiskSpace(int* f, int* t) override
    {
        *f = 10000;
        *t = INT_MAX;
        return TRUE;
    }
    void SetShortfall(int) override {}
    void SetTransInfo(int, int) override {}
    void PostNotice(LPARAM) override {}
    BOOL AskBackupName(CString* name) override
    {
        *name = "n";
        return TRUE;
    }
    std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string&, DWORD) override { return nullptr; }
    BOOL StartDownload(std::shared_ptr<ITransferWriter>, const BYTE (&)[RangeRecord::kSize]) override
    {
        ++starts;
        return TRUE;
    }
    void Pause(DWORD) override {}
    void CloseSearchWindow() override { ++closes; }
};

}  // namespace

TEST(BackupTimelineSize, TheAnswerReachesOnlyThePageThatAskedForItsPeriod)
{
    Host host;
    CBackupTimelineSize size(&host);
    PeriodPage asked, other;
    asked.generation = 3;

    size.RequestBackupSize(&asked, RangeRecord{}, 3);
    EXPECT_EQ(host.sizeRequests, 1);
    EXPECT_TRUE(host.busy);
    // Another timeline on screen (the asking one has gone): nothing.
    size.ShowBackupSize(&other, 2048);
    EXPECT_TRUE(other.shown.empty());
    EXPECT_TRUE(asked.shown.empty());

    size.ShowBackupSize(&asked, 2048);
    ASSERT_EQ(asked.shown.size(), 1u);
    EXPECT_EQ(asked.shown[0].generation, 3u);
    EXPECT_EQ(asked.shown[0].text, "2 MByte");
    EXPECT_FALSE(asked.shown[0].calculate);
    EXPECT_TRUE(asked.shown[0].backup);

    // Asked again, then the marks moved: the late answer changes nothing.
    size.RequestBackupSize(&asked, RangeRecord{}, 3);
    asked.generation = 4;
    size.BackupPeriodChanged(&asked, 4);
    size.ShowBackupSize(&asked, 4096);
    EXPECT_EQ(asked.shown.size(), 1u);

    // A new page forgets what the old one asked.
    size.RequestBackupSize(&asked, RangeRecord{}, 4);
    size.Forget();
    size.ShowBackupSize(&asked, 4096);
    EXPECT_EQ(asked.shown.size(), 1u);
}

TEST(BackupTimelineSize, RefusedRequestsAndBackupsLeaveTheButtonsUsable)
{
    Host host;
    CBackupTimelineSize size(&host);
    PeriodPage page;
    page.generation = 1;

    // The request did not go out: Calculate again, Backup off, not busy.
    host.sendOk = FALSE;
    size.RequestBackupSize(&page, RangeRecord{}, 1);
    ASSERT_EQ(page.shown.size(), 1u);
    EXPECT_TRUE(page.shown[0].calculate);
    EXPECT_FALSE(page.shown[0].backup);
    EXPECT_FALSE(host.busy);

    // A download is running: Backup goes off, nothing starts, the window stays.
    host.running = TRUE;
    size.StartBackup(&page, RangeRecord{});
    ASSERT_EQ(page.shown.size(), 2u);
    EXPECT_FALSE(page.shown[1].backup);
    EXPECT_EQ(host.starts, 0);
    EXPECT_EQ(host.closes, 0);

    // The writer could not open its first part: the same.
    host.running = FALSE;
    size.StartBackup(&page, RangeRecord{});
    ASSERT_EQ(page.shown.size(), 3u);
    EXPECT_FALSE(page.shown[2].backup);
    EXPECT_EQ(host.starts, 0);
    EXPECT_EQ(host.closes, 0);
}
