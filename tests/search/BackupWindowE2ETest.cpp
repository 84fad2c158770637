// The Backup menu of the running search window against the test recorder
// over loopback: the pages as real widgets on the offscreen platform, the
// size asked and shown through the window, the download written by the real
// writer into a temporary Location and read back through the reader. The
// recorder's catalogue is the test's own (a few seconds on 2025-06-10), so a
// backup of that day downloads exactly those recordings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "localplay/RecordingReader.h"
#include "localplay/TransferThread.h"
#include "platform/sys/ByteOrder.h"
#include "search/BackupEventPage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "tests/search/SearchE2EFixture.h"
#include "tests/support/TempDir.h"

namespace {

using rzsim::SimConfig;
using searchtest::At;

// The main window as the search window sees it, on 2025-06-10, with a
// Location in a temporary folder.
struct BackupMainStandIn : searchtest::MainStandInBase {
    FakeSessionHost* main = nullptr;
    std::string location;
    int freeMB = 100000;
    std::vector<int> shortfalls;
    std::shared_ptr<CTransferThread> writer;
    std::string askedName;

    BackupMainStandIn() { today[2] = 9; }
    SearchRightsFacts SearchRights() override
    {
        SearchRightsFacts f;
        f.session = session != nullptr;
        f.searchRight = f.backupRight = TRUE;
        f.downloadOn = session ? session->IsDownloadOn() : FALSE;
        f.channels = 2;
        return f;
    }
    void InvalidatePlayArea() override {}
    BOOL BackupDiskSpace(int* f, int* t) override
    {
        *f = freeMB;
        *t = 200000;
        return TRUE;
    }
    CString AskBackupName(CWnd*) override { return "night"; }
    std::shared_ptr<ITransferWriter> OpenBackupWriter(const std::string& name, DWORD kbyte) override
    {
        askedName = name;
        writer = searchtest::StartWriter(location + "/Download/", name, kbyte, main);
        return writer;
    }
    void SetBackupShortfall(int mbyte) override { shortfalls.push_back(mbyte); }
    void BackupPause(DWORD) override {}
};

// Five seconds of alarm recording on channel 1 at 01:00 and three of motion
// recording on channel 2 at 13:00 on 2025-06-10, an event in each.
rzsim::SimCalendarConfig TestCalendar()
{
    rzsim::SimCalendarConfig c;
    c.custom = true;
    c.segments = {
        {0x1, 0x02, At(2025, 6, 10, 1, 0, 0), At(2025, 6, 10, 1, 0, 4)},
        {0x2, 0x04, At(2025, 6, 10, 13, 0, 0), At(2025, 6, 10, 13, 0, 2)},
    };
    c.events = {
        {0x1, 1, 0x0A0A0A0A, 0x0B0B0B0B, At(2025, 6, 10, 1, 0, 0), At(2025, 6, 10, 1, 0, 2)},
        {0x2, 2, 0x11111111, 0x22222222, At(2025, 6, 10, 13, 0, 0), At(2025, 6, 10, 13, 0, 2)},
    };
    return c;
}

class BackupWindowE2E : public searchtest::SearchWindowE2E<BackupMainStandIn> {
protected:
    void TearDown() override
    {
        SearchWindowE2E::TearDown();
        // The writer's files live in `dir`: it ends before the folder goes.
        main.writer.reset();
    }
    void Login(const SimConfig* base = nullptr)
    {
        SimConfig c = base ? *base : SimConfig{};
        c.channels = 2;
        c.fps = 5;
        c.clipFrames = 5;
        c.calendar = TestCalendar();
        LogIn(c, "backup");
        if (HasFatalFailure())
            return;
        main.main = &sessionHost;
        main.location = dir.path();
        // The main window makes the Download folder inside Location.
        ASSERT_EQ(::mkdir((dir.path() + "/Download").c_str(), 0700), 0);
    }
    void ClickMenu(int button) { Click(dlg->Menu(SearchTab::Backup)->Button(button)); }
    bool WaitIdle(int ms = rztest::kEventWaitMs)
    {
        const bool idle = wintest::WaitFor([&] { return !dlg->IsBusy(); }, ms);
        wintest::Pump(20);
        return idle;
    }
    static CString Text(CWnd& w)
    {
        CString s;
        w.GetWindowText(s);
        return s;
    }
    // The download ran to its end: one WM_TRANS_END, the part closed, the
    // video frames in the file as many and as long as the recorder sent.
    void ExpectDownloadReadsBack(size_t segments)
    {
        ASSERT_TRUE(sessionHost.WaitForPost(WM_TRANS_END, rztest::kEventWaitMs));
        // A marker behind the stream (REC_ON_NACK, notice 0x50000): once its
        // notice is there, all before it has been handled.
        ASSERT_TRUE(sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1)));
        ASSERT_TRUE(sessionHost.WaitForNotice(0x50000));
        EXPECT_EQ(sessionHost.Count(WM_TRANS_END), 1u);
        EXPECT_EQ(sessionHost.Count(WM_TRANS_START), 1u);
        ASSERT_TRUE(main.writer);
        ASSERT_TRUE(main.writer->Completed());
        const std::vector<std::string> parts = main.writer->PartPaths();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0], dir.path() + "/Download/night.idx");

        std::vector<uint32_t> sent;
        for (const rzsim::SimSentBlock& b : sim->DownloadBlocks())
            if (b.video)
                sent.push_back(b.length);
        ASSERT_FALSE(sent.empty());
        rec::CRecordingReader reader;
        ASSERT_EQ(reader.Open(parts[0]), rec::OpenResult::Ok);
        EXPECT_TRUE(reader.IsClosedPart());
        EXPECT_EQ(reader.Segments().size(), segments);
        std::vector<uint32_t> read;
        rec::VidFrameHeader h{};
        std::vector<BYTE> data;
        for (uint64_t at = 64; at < reader.VideoEnd() && reader.ReadVideoFrame(at, &h, &data);
             at = rec::CRecordingReader::NextVideoOffset(at, h))
            read.push_back(static_cast<uint32_t>(rec::kVidFrameHeaderSize + data.size()));
        EXPECT_EQ(read, sent);
        EXPECT_EQ(main.writer->BytesWritten(), sim->DownloadStreamBytes({0x3, 0x3F, 0, 0xFFFFFFFF}));
    }

    rztest::TempDir dir;
};

}  // namespace

TEST_F(BackupWindowE2E, DateAndTimeSizesThenBackupDownloadsTheDayIntoRecordingFiles)
{
    Login();
    Open();
    Click(dlg->TabButton(SearchTab::Backup));
    auto* page = WaitView<CBackupDateTimePage>(IDD_BACKUP_DATE_TIME);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());

    Click(page->m_btnCalculate);
    auto ask = sim->WaitFor(ToRecorder::TRANS_ON_REQ, rztest::kEventWaitMs, 0);
    ASSERT_TRUE(ask);
    ASSERT_EQ(ask->payload.size(), 24u);
    EXPECT_EQ(LoadBE32(&ask->payload[16]), At(2025, 6, 10, 0, 0, 0));
    EXPECT_EQ(LoadBE32(&ask->payload[20]), At(2025, 6, 10, 23, 59, 59));
    ASSERT_TRUE(wintest::WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() == TRUE; }, rztest::kEventWaitMs));
    EXPECT_FALSE(dlg->IsBusy());
    const DWORD kbyte = static_cast<DWORD>((sim->DownloadStreamBytes({0x3, 0x3F, 0, 0xFFFFFFFF}) + 1023) / 1024);
    EXPECT_EQ(page->Size().BackupKByte(), kbyte);
    EXPECT_EQ(Text(page->m_labels[14]), FormatBackupSize(kbyte).text);
    Shot("backup_e2e_date_time");

    Click(page->m_btnBackup);
    EXPECT_EQ(main.askedName, "night");
    EXPECT_TRUE(sim->WaitFor(ToRecorder::TRANS_DATA_REQ, rztest::kEventWaitMs, 0));
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));
    ExpectDownloadReadsBack(2);
    EXPECT_TRUE(main.notices.empty());
}

TEST_F(BackupWindowE2E, TooLittleSpaceGivesTheNoticeAndKeepsBackupDisabled)
{
    Login();
    Open();
    Click(dlg->TabButton(SearchTab::Backup));
    auto* page = WaitView<CBackupDateTimePage>(IDD_BACKUP_DATE_TIME);
    ASSERT_NE(page, nullptr);
    main.freeMB = 99;  // the size is below 1 MByte: 99 - 0 < 100
    Click(page->m_btnCalculate);
    ASSERT_TRUE(wintest::WaitFor([&] { return !main.notices.empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(main.notices, (std::vector<LPARAM>{kNoticeBackupNoSpace}));
    EXPECT_EQ(main.shortfalls, (std::vector<int>{99}));
    int info[2] = {};
    session->GetTransInfo(info);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], -1);
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    EXPECT_FALSE(dlg->IsBusy());
}

TEST_F(BackupWindowE2E, CalendarThenTimelineIgnoresAStaleSizeAndDownloadsTheMarkedPeriod)
{
    Login();
    Open();
    Click(dlg->TabButton(SearchTab::Backup));
    WaitView<CBackupDateTimePage>(IDD_BACKUP_DATE_TIME);
    ClickMenu(2);
    auto* calendar = WaitView<CBackupCalendarPage>(IDD_BACKUP_CALENDAR);
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(sim->WaitFor(ToRecorder::TRANS_INFO_MONTH_REQ, rztest::kEventWaitMs, 0));
    EXPECT_EQ(sim->Count(ToRecorder::PLAY_INFO_MONTH_REQ), 0u);
    EXPECT_EQ(calendar->Year(), 2025);
    EXPECT_EQ(calendar->Month(), 5);
    EXPECT_TRUE(calendar->Model().dayHas[9]);
    Shot("backup_e2e_calendar");

    // A refused (or empty) day reply: busy cleared, the calendar stays.
    dlg->SetBusy(TRUE);
    dlg->ReplyPort().PostSearchRefused(SearchReply::TransDay, FALSE);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dlg->View(IDD_BACKUP_CALENDAR), calendar);
    EXPECT_EQ(dlg->View(IDD_BACKUP_TIMELINE), nullptr);

    Click(calendar->m_days[9]);
    auto day = sim->WaitFor(ToRecorder::TRANS_INFO_DAY_REQ, rztest::kEventWaitMs, 0);
    ASSERT_TRUE(day);
    EXPECT_EQ(std::vector<BYTE>(day->payload.begin(), day->payload.end()),
              (std::vector<BYTE>{0, 0, 0x07, 0xE9, 6, 10, 0, 0}));
    auto* timeline = WaitView<CBackupTimelinePage>(IDD_BACKUP_TIMELINE);
    ASSERT_NE(timeline, nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_EQ(dlg->Segments().size(), 48u);
    EXPECT_EQ(dlg->View(IDD_BACKUP_CALENDAR), nullptr);

    // Calculate, then the end mark moves before the answer is taken in: the
    // answer sizes a period that is no longer chosen and is dropped.
    // (pressed and released without letting the event loop run in between)
    Press(timeline->m_btnCalculate, QPoint(6, 6));
    Release(timeline->m_btnCalculate, QPoint(6, 6));
    ASSERT_FALSE(timeline->m_btnCalculate.IsButtonEnabled());
    ASSERT_TRUE(timeline->StepMark(-1) || timeline->StepMark(1));
    ASSERT_TRUE(sim->WaitFor(ToRecorder::TRANS_ON_REQ, rztest::kEventWaitMs, 0));
    ASSERT_TRUE(WaitIdle());
    wintest::Pump(100);
    EXPECT_EQ(Text(timeline->m_labels[819 - 790]), CString());
    EXPECT_FALSE(timeline->m_btnBackup.IsButtonEnabled());
    EXPECT_TRUE(timeline->m_btnCalculate.IsButtonEnabled());

    Click(timeline->m_btnCalculate);
    ASSERT_TRUE(sim->WaitFor(ToRecorder::TRANS_ON_REQ, rztest::kEventWaitMs, 1));
    ASSERT_TRUE(wintest::WaitFor([&] { return timeline->m_btnBackup.IsButtonEnabled() == TRUE; }, rztest::kEventWaitMs));
    EXPECT_NE(Text(timeline->m_labels[819 - 790]), CString());
    EXPECT_EQ(Text(timeline->m_labels[819 - 790]), FormatBackupSize(timeline->m_nBackupKByte).text);
    Shot("backup_e2e_timeline");

    Click(timeline->m_btnBackup);
    ASSERT_TRUE(sim->WaitFor(ToRecorder::TRANS_DATA_REQ, rztest::kEventWaitMs, 0));
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));
    ExpectDownloadReadsBack(2);
}

TEST_F(BackupWindowE2E, EventListSizesTheChosenEvent)
{
    Login();
    Open();
    Click(dlg->TabButton(SearchTab::Backup));
    WaitView<CBackupDateTimePage>(IDD_BACKUP_DATE_TIME);
    ClickMenu(1);
    auto* search = WaitView<CEventSearchPage>(IDD_EVENT_SEARCH);
    ASSERT_NE(search, nullptr);
    Click(search->m_btnSearch);
    auto* list = WaitView<CBackupEventPage>(IDD_BACKUP_EVENT_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ShownKind(), kEventKindAlarm);
    ASSERT_EQ(list->m_list.GetItemCount(), 1);
    EXPECT_FALSE(list->m_btnCalculate.IsButtonEnabled());

    const int y = list->m_list.HeaderHeight() + 3;
    wintest::Click(list->m_list.GetWidget(), QPoint(30, y));
    wintest::Pump(20);
    ASSERT_EQ(list->SelectedRow(), 0);
    ASSERT_TRUE(list->m_btnCalculate.IsButtonEnabled());
    Click(list->m_btnCalculate);
    auto ask = sim->WaitFor(ToRecorder::TRANS_ON_REQ, rztest::kEventWaitMs, 0);
    ASSERT_TRUE(ask);
    EXPECT_EQ(LoadBE32(&ask->payload[16]), At(2025, 6, 10, 1, 0, 0));
    EXPECT_EQ(ask->payload[4], 0x02) << "the alarm recordings";
    ASSERT_TRUE(wintest::WaitFor([&] { return list->m_btnBackup.IsButtonEnabled() == TRUE; }, rztest::kEventWaitMs));
    EXPECT_EQ(Text(list->m_sizeLabel), FormatBackupSize(list->Size().BackupKByte()).text);
    Shot("backup_e2e_event_list");

    // Another kind: the chosen row goes, and with it Calculate and Backup.
    Click(list->m_btnKinds[1], QPoint(20, 10));
    EXPECT_EQ(list->ShownKind(), kEventKindMotion);
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_FALSE(list->m_btnCalculate.IsButtonEnabled());
    EXPECT_FALSE(list->m_btnBackup.IsButtonEnabled());
}
