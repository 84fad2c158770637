// A backup from the date and time page, end to end: real widgets, the real
// session against the test recorder over loopback, the real writer into a
// temporary folder, and the files read back through the reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "localplay/RecordingReader.h"
#include "localplay/TransferThread.h"
#include "platform/sys/ByteOrder.h"
#include "search/BackupDateTimePage.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/search/SearchE2EFixture.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace {

using namespace std::chrono_literals;

// The search window as the session sees it: the size answer is kept for
// the test, which hands it to the page on the UI thread as the window would.
struct SizeWindow : IRemoteSearchWindow {
    void PostClose(BOOL) override {}
    void PostCloseSubWindow() override {}
    void PostMessage(UINT, WPARAM, LPARAM) override {}
    void PostBackupSize(DWORD kbyte) override
    {
        // size is stored before answered, and both are sequentially consistent atomics. So the
        // test thread that sees answered also sees this size.
        size = kbyte;
        answered = true;
    }
    std::atomic<DWORD> size{0};
    std::atomic<bool> answered{false};
};

// The search window as the page sees it, over the real session.
struct SessionPageHost : IBackupPageHost {
    // The test fills these after log-in. HasSession reports whether session is set, and the
    // request and download calls dereference it.
    CSessionWnd* session = nullptr;
    FakeSessionHost* main = nullptr;
    std::string folder;
    std::time_t now = 0;
    BOOL busy = FALSE;
    int closes = 0;
    std::shared_ptr<CTransferThread> writer;

    HINSTANCE BackupResources() override { return uitest::Bundle(); }
    // This is the two lowest channels, matching the simulator's two channels. It comes back as the
    // mask of the data request.
    DWORD BackupChannelMask() override { return 0x3; }
    int BackupDateFormat() override { return 0; }
    void BackupClosePopups() override {}
    void BackupOpenList(CWnd*, ISearchPopupClient*, int, const ListPopupRequest&, BOOL) override {}
    void BackupOpenTime(CWnd*, ISearchPopupClient*, int, const TimePopupRequest&) override {}
    std::time_t BackupNow() override { return now; }

    BOOL BackupBusy() override { return busy; }
    void SetBackupBusy(BOOL b) override { busy = b; }
    BOOL HasSession() override { return session != nullptr; }
    BOOL SendSizeRequest(const BYTE (&range)[RangeRecord::kSize]) override
    {
        return session->SendSearchRequest(ToRecorder::TRANS_ON_REQ, range, RangeRecord::kSize);
    }
    // A download counts as running while the session still streams or still holds a transfer
    // writer.
    BOOL IsDownloadRunning() override { return session->IsDownloadOn() || session->HasTransferWriter(); }
    BOOL GetLocationDiskSpace(int* f, int* t) override
    {
        *f = *t = 100000;
        return TRUE;
    }
    void SetShortfall(int) override {}
    void SetTransInfo(int a, int b) override { session->SetTransInfo(a, b); }
    void PostNotice(LPARAM l) override { main->PostToMain(WM_NOTICE, 0, l); }
    // The slash in this name must come out of the file name: the part is expected as
    // evening_..run.idx.
    BOOL AskBackupName(CString* name) override
    {
        *name = "evening/..run";
        return TRUE;
    }
    // The writer is kept so the test can read its parts, completion and byte count after the
    // transfer.
    std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string& name, DWORD kbyte) override
    {
        writer = searchtest::StartWriter(folder + "/", name, kbyte, main);
        return writer;
    }
    BOOL StartDownload(std::shared_ptr<ITransferWriter> w, const BYTE (&range)[RangeRecord::kSize]) override
    {
        return session->StartDownload(std::move(w), range, RangeRecord::kSize);
    }
    // Pause really sleeps, since a real session answers on another thread.
    void Pause(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void CloseSearchWindow() override { ++closes; }
};

class BackupDownloadE2E : public uitest::UiTest {
protected:
    // The page goes first. The session is detached from window before it is destroyed, and the
    // simulator stops last.
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        if (session) {
            session->SetSearchWindow(nullptr);
            session->DestroyWindow();
        }
        session.reset();
        if (sim)
            sim->Stop();
        UiTest::TearDown();
    }
    rztest::TempDir dir;
    FakeSessionHost main;
    SizeWindow window;
    SessionPageHost sink;
    std::unique_ptr<rzsim::RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    CBackupDateTimePage* page = nullptr;
};

template <typename Pred>
bool PumpUntil(Pred pred, int timeoutMs = rztest::kEventWaitMs)
{
    // This pumps the UI loop in 5 ms steps until pred holds or the timeout passes. pred is tested
    // once more after the deadline, so an answer that came in during the last pump still counts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        wintest::Pump(5);
    }
    return pred();
}

}  // namespace

TEST_F(BackupDownloadE2E, DateAndTimePageSizesAndDownloadsADay)
{
    rzsim::SimConfig c;
    c.channels = 2;
    c.fps = 5;
    c.clipFrames = 5;
    // Recorded on 14 July 2025 from 10:00 by the recorder's clock.
    c.download.rangeBase = static_cast<uint32_t>(rztest::UtcTime(2025, 7, 14, 10, 0, 0));
    // A fatal assertion inside the helper only leaves the helper, so HasFatalFailure ends the test
    // here.
    searchtest::StartAndLogIn(c, &main, "backup", &sim, &session);
    if (HasFatalFailure())
        return;
    session->SetSearchWindow(&window);

    sink.session = session.get();
    sink.main = &main;
    sink.folder = dir.path();
    // The PC clock reads 18:00 that day, so the page opens on 14 July from 00:00:00 to 23:59:59.
    sink.now = rztest::LocalTime(2025, 7, 14, 18, 0, 0);
    host.MoveWindow(50, 50, 618, 546);
    page = new CBackupDateTimePage(&sink);
    page->DeleteOnDestroy(&page);
    ASSERT_TRUE(page->Create(IDD_BACKUP_DATETIME, &host));
    page->ShowWindow(SW_SHOW);
    wintest::Pump(20);

    // Calculate sends the size request over the real session. The loop waits until the recorder's
    // answer reaches window.
    wintest::Click(page->m_btnCalculate.GetWidget(), QPoint(10, 10));
    ASSERT_TRUE(PumpUntil([&] { return window.answered.load(); }));
    // The test plays the search window on the UI thread. It clears busy and hands the page the
    // size, which fills label 14 and enables Backup.
    sink.busy = FALSE;
    page->ShowBackupSize(window.size);
    wintest::Pump(20);
    const BackupSizeText shown = FormatBackupSize(window.size);
    CString label;
    page->m_labels[14].GetWindowText(label);
    EXPECT_EQ(label, shown.text);
    ASSERT_TRUE(page->m_btnBackup.IsButtonEnabled());

    // Backup opens the writer, starts the download and closes the search window once. WM_TRANS_END
    // posted to the main host marks the end.
    wintest::Click(page->m_btnBackup.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(sink.closes, 1);
    ASSERT_TRUE(sink.writer);
    ASSERT_TRUE(main.WaitForPost(WM_TRANS_END, rztest::kEventWaitMs));
    EXPECT_EQ(main.Count(WM_TRANS_START), 1u);

    // The request carried the day from 00:00:00 to 23:59:59.
    auto req = sim->WaitFor(ToRecorder::TRANS_DATA_REQ, 0);
    ASSERT_TRUE(req);
    ASSERT_EQ(req->payload.size(), 24u);
    // UserTime counts month and day from zero, so month 6, day 13 is 14 July. The payload holds
    // the mask big-endian at 0, the kinds at 4 (0x3F for all), and the start and end at 16 and 20.
    UserTime s{2025, 6, 13, 0, 0, 0}, e{2025, 6, 13, 23, 59, 59};
    EXPECT_EQ(LoadBE32(&req->payload[0]), 0x3u);
    EXPECT_EQ(req->payload[4], 0x3F);
    EXPECT_EQ(LoadBE32(&req->payload[16]), static_cast<DWORD>(GetUsertimeToTime_t(&s)));
    EXPECT_EQ(LoadBE32(&req->payload[20]), static_cast<DWORD>(GetUsertimeToTime_t(&e)));

    // The name was made safe for a file name; every block reached the files.
    ASSERT_TRUE(sink.writer->Completed());
    const std::vector<std::string> parts = sink.writer->PartPaths();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], dir.path() + "/evening_..run.idx");
    size_t video = 0;
    // This counts the video blocks the simulator sent: 2 channels × 5 frames a second × 14 seconds
    // gives 140.
    for (const rzsim::SimSentBlock& b : sim->DownloadBlocks())
        video += b.video ? 1 : 0;
    rec::CRecordingReader reader;
    ASSERT_EQ(reader.Open(parts[0]), rec::OpenResult::Ok);
    EXPECT_TRUE(reader.IsClosedPart());
    EXPECT_EQ(reader.Segments().size(), 3u);
    EXPECT_EQ(video, 2u * 5 * 14);
    // The bytes written must equal the simulator's own total for both channels and every kind over
    // all time.
    EXPECT_EQ(sink.writer->BytesWritten(), sim->DownloadStreamBytes({0x3, 0x3F, 0, 0xFFFFFFFF}));
}
