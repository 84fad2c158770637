// The remote search window as the main window runs it (RSearch, modal, over
// the connected session and the test recorder): the date and time choices
// of the backup page, the time popup at the end of the day on the playback
// timeline, and the backup timeline's marks, each checked in what the
// recorder receives.
#include <functional>
#include <optional>

#include <QTimer>

#include "platform/sys/ByteOrder.h"
#include "search/BackupDateTimePage.h"
#include "search/BackupTimelinePage.h"
#include "search/PlayCalendarPage.h"
#include "search/PlayTimelinePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/TestTime.h"
#include "ui/TimeConv.h"

using wintest::Pump;
using wintest::WaitFor;

namespace {

DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

DWORD Recorder(UserTime t) { return static_cast<DWORD>(GetUsertimeToTime_t(&t)); }

class RemoteSearchMainTest : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        MainWindowEnv::SetUp();
        // Recordings of two channels on 2025-06-10.
        StartRecorder(2, [](rzsim::SimConfig& c) {
            c.encodeVideo = false;
            c.fps = 5;
            c.calendar.custom = true;
            c.calendar.segments = {{0x1, 0x04, At(2025, 6, 10, 1, 0, 0), At(2025, 6, 10, 3, 0, 0)},
                                   {0x2, 0x02, At(2025, 6, 10, 13, 0, 0), At(2025, 6, 10, 14, 0, 0)}};
        });
        if (HasFatalFailure())
            return;
        Open();
        // A notice box is cancelled once it shows (the recorder has nothing
        // to play after the day's end: its refusal's box would offer to
        // search again).
        m_dlg->NoticeBox().m_modalHook = [](CWnd* box) {
            QTimer::singleShot(0, [box] {
                WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                static_cast<CDialog*>(box)->EndDialog(IDCANCEL);
            });
        };
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    void TearDown() override
    {
        m_windows.m_remoteSearchHook = nullptr;
        MainWindowEnv::TearDown();
    }
    // Presses RSearch; `drive` runs inside the window's modal loop. Returns
    // when the window has closed.
    void RemoteSearch(std::function<void(CRemoteSearchDlg&)> drive)
    {
        EXPECT_TRUE(DriveModal(m_windows.m_remoteSearchHook, drive, [&] { ClickButton(IDC_RSEARCH); }));
        Pump(30);
    }
    template <class T> static T* WaitView(CRemoteSearchDlg& dlg, UINT id)
    {
        WaitFor([&] { return dynamic_cast<T*>(dlg.View(id)) != nullptr; }, rztest::kEventWaitMs);
        Pump(20);
        return dynamic_cast<T*>(dlg.View(id));
    }
    static void Press(CWnd& w) { wintest::Click(w.GetWidget(), QPoint(6, 6)); }
    // The start and end words of the nth range request of `code`.
    std::optional<std::pair<DWORD, DWORD>> Range(uint16_t code, size_t nth = 0)
    {
        auto m = m_sim->WaitFor(code, rztest::kEventWaitMs, nth);
        if (!m || m->payload.size() != 24)
            return std::nullopt;
        return std::make_pair(LoadBE32(&m->payload[16]), LoadBE32(&m->payload[20]));
    }
};

} // namespace

// A day pulled into a shorter month is compared after the pull: the end
// cannot come before the start, and Calculate asks for the period as shown.
TEST_F(RemoteSearchMainTest, BackupDateAndTimeNeverSendsAnEndBeforeItsStart)
{
    RemoteSearch([&](CRemoteSearchDlg& dlg) {
        Press(dlg.TabButton(SearchTab::Backup));
        auto* page = WaitView<CBackupDateTimePage>(dlg, IDD_BACKUP_DATE_TIME);
        ASSERT_NE(page, nullptr);
        // 2023-02-28 10:00 to 2023-03-31 09:00 (the order of the choices
        // keeps the start before the end whatever today is).
        page->OnListChosen(0, 23);
        page->OnListChosen(1, 1);
        page->OnListChosen(2, 27);
        page->OnTimeChosen(3, 10, 0, 0);
        page->OnListChosen(5, 2);
        page->OnListChosen(4, 23);
        page->OnListChosen(6, 30);
        page->OnTimeChosen(7, 9, 0, 0);
        // February as the end month would end at 2023-02-28 09:00.
        page->OnListChosen(5, 1);
        EXPECT_EQ(page->Period().end.month, 2);
        EXPECT_EQ(page->Period().end.day, 30);
        Press(page->m_btnCalculate);
        const auto range = Range(ToRecorder::TRANS_ON_REQ);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->first, Recorder({2023, 1, 27, 10, 0, 0}));
        EXPECT_EQ(range->second, Recorder({2023, 2, 30, 9, 0, 0}));
    });
}

// 24:00:00 on the playback timeline survives the time popup, and Play asks
// for the next midnight.
TEST_F(RemoteSearchMainTest, TheEndOfTheDayOnTheTimelineSurvivesTheTimePopup)
{
    RemoteSearch([&](CRemoteSearchDlg& dlg) {
        Press(dlg.Menu(SearchTab::Search)->Button(2));
        auto* calendar = WaitView<CPlayCalendarPage>(dlg, IDD_PLAY_CALENDAR);
        ASSERT_NE(calendar, nullptr);
        ASSERT_EQ(calendar->Year(), 2025);
        ASSERT_EQ(calendar->Month(), 5);
        Press(calendar->m_days[9]);
        auto* timeline = WaitView<CPlayTimelinePage>(dlg, IDD_PLAY_TIMELINE);
        ASSERT_NE(timeline, nullptr);
        timeline->OnTimeChosen(1, 23, 55, 0);
        wintest::Key(timeline->Chart().GetWidget(), Qt::Key_Right);
        ASSERT_EQ(timeline->ChosenTime(), 86400);
        Press(timeline->m_labels[816 - 790]);
        ASSERT_NE(dlg.Popups().Time(), nullptr);
        dlg.ClosePopups();
        wintest::FlushDeletes();
        EXPECT_EQ(timeline->ChosenTime(), 86400);
        Press(timeline->m_btnPlay);
    });
    const auto range = Range(ToRecorder::PLAY_ON_REQ);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, Recorder({2025, 5, 9, 24, 0, 0}));
}

// The backup timeline's start popup, then End chosen while it is open: the
// popup's answer stays with the start, and the period asked for is the one
// the marks show.
TEST_F(RemoteSearchMainTest, TheBackupTimelinesPopupAnswersTheMarkThatOpenedIt)
{
    RemoteSearch([&](CRemoteSearchDlg& dlg) {
        Press(dlg.TabButton(SearchTab::Backup));
        ASSERT_NE(WaitView<CBackupDateTimePage>(dlg, IDD_BACKUP_DATE_TIME), nullptr);
        Press(dlg.Menu(SearchTab::Backup)->Button(2));
        auto* calendar = WaitView<CPlayCalendarPage>(dlg, IDD_BACKUP_CALENDAR);
        ASSERT_NE(calendar, nullptr);
        Press(calendar->m_days[9]);
        auto* page = WaitView<CBackupTimelinePage>(dlg, IDD_BACKUP_TIMELINE);
        ASSERT_NE(page, nullptr);
        page->OnTimeChosen(1, 8, 0, 0);
        page->OnTimeChosen(3, 20, 0, 0);
        Press(page->m_labels[816 - 790]);
        ASSERT_NE(dlg.Popups().Time(), nullptr);
        wintest::Click(page->m_checkEnd.GetWidget(), QPoint(7, 7));
        ASSERT_EQ(page->CurrentMark(), 1);
        dlg.ClosePopups();
        wintest::FlushDeletes();
        EXPECT_EQ(page->StartSeconds(), 8 * 3600);
        EXPECT_EQ(page->EndSeconds(), 20 * 3600);
        Press(page->m_btnCalculate);
        const auto range = Range(ToRecorder::TRANS_ON_REQ);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->first, Recorder({2025, 5, 9, 8, 0, 0}));
        EXPECT_EQ(range->second, Recorder({2025, 5, 9, 20, 0, 0}));
    });
}
