// The size and start rules shared by the backup pages, with a fake page and
// a fake window around them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/BackupSize.h"

namespace {

struct FakePage : IBackupPage {
    BOOL haveRequest = TRUE;
    RangeRecord request;
    CString label = "stale";
    int calculate = -1, backup = -1;
    int popupCloses = 0;
    DWORD pauseMs = 50;

    BOOL BuildBackupRequest(BOOL forData, RangeRecord* out) override
    {
        if (!haveRequest)
            return FALSE;
        *out = request;
        if (forData)
            out->kinds = 0x3F;
        return TRUE;
    }
    void SetSizeText(const CString& text) override { label = text; }
    void EnableCalculate(BOOL enable) override { calculate = enable; }
    void EnableBackup(BOOL enable) override { backup = enable; }
    void ClosePopups() override { ++popupCloses; }
    DWORD BackupPauseMs() override { return pauseMs; }
};

struct NullWriter : ITransferWriter {
    bool PushBlock(const DWORD*, const BYTE*, size_t, const std::atomic<bool>*) override { return true; }
    DWORD QueueCount() const override { return 2; }
    bool HasFailed() const override { return false; }
    void Stop() override {}
};

struct FakeHost : IBackupHost {
    BOOL busy = FALSE, session = TRUE, running = FALSE, diskKnown = TRUE, openFails = FALSE;
    int freeMB = 10000;
    int shortfall = 0;
    int transInfo[2] = {0, 0};
    std::vector<LPARAM> notices;
    std::vector<std::vector<BYTE>> sizeRequests, dataRequests;
    CString typedName = "night";
    // Runs while the name dialog is open; `goesOn` is what the host then
    // finds (FALSE: the page, the window or the connection went).
    std::function<void()> duringDialog;
    BOOL goesOn = TRUE;
    std::vector<std::pair<std::string, DWORD>> writers;
    std::vector<DWORD> pauses;
    int closes = 0;

    BOOL BackupBusy() override { return busy; }
    void SetBackupBusy(BOOL b) override { busy = b; }
    BOOL HasSession() override { return session; }
    BOOL SendSizeRequest(const BYTE (&range)[RangeRecord::kSize]) override
    {
        sizeRequests.emplace_back(range, range + RangeRecord::kSize);
        return session;
    }
    BOOL IsDownloadRunning() override { return running; }
    BOOL GetLocationDiskSpace(int* f, int* t) override
    {
        if (!diskKnown)
            return FALSE;
        *f = freeMB;
        *t = INT_MAX;
        return TRUE;
    }
    void SetShortfall(int mb) override { shortfall = mb; }
    void SetTransInfo(int a, int b) override
    {
        transInfo[0] = a;
        transInfo[1] = b;
    }
    void PostNotice(LPARAM l) override { notices.push_back(l); }
    BOOL AskBackupName(CString* name) override
    {
        if (duringDialog)
            duringDialog();
        *name = typedName;
        return goesOn;
    }
    std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string& name, DWORD kbyte) override
    {
        writers.emplace_back(name, kbyte);
        return openFails ? nullptr : std::make_shared<NullWriter>();
    }
    BOOL StartDownload(std::shared_ptr<ITransferWriter> w, const BYTE (&range)[RangeRecord::kSize]) override
    {
        if (!w)
            return FALSE;
        dataRequests.emplace_back(range, range + RangeRecord::kSize);
        running = TRUE;
        return TRUE;
    }
    void Pause(DWORD ms) override { pauses.push_back(ms); }
    void CloseSearchWindow() override { ++closes; }
};

class BackupSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.request.mask = 0x0000000F;
        page.request.kinds = 0x10;
        page.request.start = 1000;
        page.request.end = 2000;
        size.Open(TRUE);
    }
    FakePage page;
    FakeHost host;
    CBackupSize size{&page, &host};
};

}  // namespace

TEST_F(BackupSizeTest, CalculateSendsTheRecordAndWaits)
{
    EXPECT_EQ(page.label, "");
    EXPECT_EQ(page.calculate, TRUE);
    EXPECT_EQ(page.backup, FALSE);
    size.Calculate();
    ASSERT_EQ(host.sizeRequests.size(), 1u);
    const std::vector<BYTE>& r = host.sizeRequests[0];
    EXPECT_EQ(LoadBE32(&r[0]), 0x0Fu);
    EXPECT_EQ(r[4], 0x10);
    EXPECT_EQ(LoadBE32(&r[16]), 1000u);
    EXPECT_EQ(LoadBE32(&r[20]), 2000u);
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 5, r.begin() + 16), std::vector<BYTE>(11, 0));
    EXPECT_EQ(page.popupCloses, 1);
    EXPECT_EQ(page.calculate, FALSE);
    EXPECT_TRUE(host.busy);

    // Without a request (the event list with no event) nothing happens.
    FakePage empty;
    empty.haveRequest = FALSE;
    CBackupSize other(&empty, &host);
    other.Open(FALSE);
    host.busy = FALSE;
    other.Calculate();
    EXPECT_EQ(host.sizeRequests.size(), 1u);
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(empty.calculate, FALSE);
}

TEST_F(BackupSizeTest, SizeRepliesAgainstFreeSpace)
{
    struct Case {
        DWORD kbyte;
        int freeMB;
        BOOL running;
        const char* label;
        int shown, unit;
        int calculate, backup;
        bool notice;
    } cases[] = {
        {0, 1000, FALSE, "0 KByte", 0, 0, TRUE, FALSE, false},
        {1023, 1000, FALSE, "1023 KByte", 1023, 0, FALSE, TRUE, false},
        {1024, 1000, FALSE, "1 MByte", 1, 1, FALSE, TRUE, false},
        {2047, 1000, FALSE, "1 MByte", 1, 1, FALSE, TRUE, false},
        {1572863, 2000, FALSE, "1535 MByte", 1535, 1, FALSE, TRUE, false},
        // Free minus size exactly 100 MByte passes, 99 does not.
        {500 << 10, 600, FALSE, "500 MByte", 500, 1, FALSE, TRUE, false},
        {500 << 10, 599, FALSE, "", 500, 1, TRUE, FALSE, true},
        // A running download keeps Backup off.
        {4096, 1000, TRUE, "4 MByte", 4, 1, FALSE, FALSE, false},
        // The largest size the recorder can give, and the most free space.
        {0xFFFFFFFFu, 5000, FALSE, "", 4194303, 1, TRUE, FALSE, true},
        {0xFFFFFFFFu, INT_MAX, FALSE, "4194303 MByte", 4194303, 1, FALSE, TRUE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kbyte);
        host = FakeHost{};
        host.freeMB = k.freeMB;
        host.running = k.running;
        size.Open(TRUE);
        size.Calculate();
        size.ShowBackupSize(k.kbyte);
        EXPECT_EQ(page.label, k.label);
        EXPECT_EQ(size.BackupKByte(), k.kbyte);
        EXPECT_EQ(size.ShownSize(), k.shown);
        EXPECT_EQ(size.SizeUnit(), k.unit);
        EXPECT_EQ(page.calculate, k.calculate);
        EXPECT_EQ(page.backup, k.backup);
        EXPECT_EQ(host.notices, k.notice ? std::vector<LPARAM>{kNoticeBackupNoSpace} : std::vector<LPARAM>{});
    }
    // The shortfall and the two sizes of the 99 case.
    host = FakeHost{};
    host.freeMB = 599;
    size.Calculate();
    size.ShowBackupSize(500 << 10);
    EXPECT_EQ(host.shortfall, 99);
    EXPECT_EQ(host.transInfo[0], 500);
    EXPECT_EQ(host.transInfo[1], 499);
    // An optical drive (no space known) always gives the notice; without a
    // session the sizes stay.
    host = FakeHost{};
    host.diskKnown = FALSE;
    host.transInfo[0] = 7;
    size.Calculate();
    host.session = FALSE;
    size.ShowBackupSize(10);
    EXPECT_EQ(host.notices, std::vector<LPARAM>{kNoticeBackupNoSpace});
    EXPECT_EQ(host.shortfall, 0);
    EXPECT_EQ(host.transInfo[0], 7);
}

TEST_F(BackupSizeTest, AReplyForAnOlderPeriodIsIgnored)
{
    size.Calculate();
    // The timeline's marks moved while the answer was on its way.
    size.PeriodChanged(TRUE);
    size.ShowBackupSize(4096);
    EXPECT_EQ(page.label, "");
    EXPECT_EQ(page.calculate, TRUE);
    EXPECT_EQ(page.backup, FALSE);
    EXPECT_EQ(size.BackupKByte(), 0u);
    // A reply nobody asked for on this page is ignored too.
    size.ShowBackupSize(4096);
    EXPECT_EQ(page.backup, FALSE);
    size.Calculate();
    size.ShowBackupSize(4096);
    EXPECT_EQ(page.backup, TRUE);
}

TEST_F(BackupSizeTest, BackupOpensTheWriterThenStartsAndClosesTheWindow)
{
    size.Calculate();
    size.ShowBackupSize(3000);
    host.typedName = CString(std::string(150, 'n').c_str());
    size.Backup();
    ASSERT_EQ(host.writers.size(), 1u);
    // The name as the dialog gave it (cut to 100 characters there).
    EXPECT_EQ(host.writers[0].second, 3000u);
    ASSERT_EQ(host.dataRequests.size(), 1u);
    EXPECT_EQ(host.dataRequests[0][4], 0x3F);
    EXPECT_EQ(LoadBE32(&host.dataRequests[0][16]), 1000u);
    EXPECT_EQ(host.pauses, std::vector<DWORD>{50});
    EXPECT_EQ(host.closes, 1);

    // While it runs, Backup does nothing at all.
    size.Backup();
    EXPECT_EQ(host.writers.size(), 1u);
    EXPECT_EQ(host.dataRequests.size(), 1u);
    EXPECT_EQ(host.closes, 1);
}

TEST_F(BackupSizeTest, BackupFailuresAndPagesWithoutAnEvent)
{
    // The first part cannot be opened: nothing is sent, the page stays.
    host.openFails = TRUE;
    page.backup = TRUE;
    size.Backup();
    EXPECT_EQ(host.writers.size(), 1u);
    EXPECT_TRUE(host.dataRequests.empty());
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(page.backup, FALSE);

    // No event chosen: the window closes without a request, without a pause.
    host = FakeHost{};
    page.haveRequest = FALSE;
    page.pauseMs = 0;
    size.Backup();
    EXPECT_TRUE(host.writers.empty());
    EXPECT_TRUE(host.dataRequests.empty());
    EXPECT_EQ(host.pauses, std::vector<DWORD>{0});
    EXPECT_EQ(host.closes, 1);

    // No session: no writer, the window closes.
    host = FakeHost{};
    host.session = FALSE;
    page.haveRequest = TRUE;
    size.Backup();
    EXPECT_TRUE(host.writers.empty());
    EXPECT_EQ(host.closes, 1);
}

// The page, and the size code in it, freed while the name dialog is open:
// Backup touches none of it afterwards, and opens no writer.
TEST_F(BackupSizeTest, APageFreedUnderTheNameDialogIsLeftAlone)
{
    auto owned = std::make_unique<CBackupSize>(&page, &host);
    owned->Open(TRUE);
    owned->Calculate();
    owned->ShowBackupSize(3000);
    host.duringDialog = [&] { owned.reset(); };
    host.goesOn = FALSE;
    CBackupSize* const raw = owned.get();
    page.backup = TRUE;
    EXPECT_FALSE(raw->Backup());
    EXPECT_EQ(owned, nullptr);
    EXPECT_TRUE(host.writers.empty());
    EXPECT_TRUE(host.dataRequests.empty());
    EXPECT_TRUE(host.pauses.empty());
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(page.backup, TRUE) << "the page is not touched";
}
