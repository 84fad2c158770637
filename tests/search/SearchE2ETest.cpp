// The remote search window with every page it joins, against the test
// recorder over loopback: a logged-in session, the window and its pages as
// real widgets on the offscreen platform, and the recorder's record of what
// the client sent. The recorder's calendar is the test's own, and "today" is
// fixed, so the pages open where the test expects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/PlayTimelinePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "tests/search/SearchE2EFixture.h"

namespace {

using rzsim::FaultMode;
using rzsim::SimConfig;
using searchtest::At;

// Packs each word as four big-endian bytes, in the order given. For example, {0x33333333,
// 0x44444444} gives eight bytes, which is the form the event test compares against the session's
// two play-time words.
std::vector<BYTE> Be32s(std::initializer_list<DWORD> words)
{
    std::vector<BYTE> out;
    for (DWORD w : words) {
        BYTE b[4];
        StoreBE32(b, w);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// A 24-byte range record as the wire has it: the kinds are one byte at 4.
std::vector<BYTE> Range(DWORD mask, BYTE kinds, DWORD a, DWORD b, DWORD start, DWORD end)
{
    // Six words make 24 bytes. The second word is zero, and its first byte is then overwritten
    // with `kinds`, so bytes 5 to 7 stay zero. For example, Range(0xFFFF, 0x3F, 0, 0, t, 0) begins
    // 00 00 FF FF 3F 00 00 00.
    std::vector<BYTE> out = Be32s({mask, 0, a, b, start, end});
    out[4] = kinds;
    return out;
}

// The main window as the search window sees it, on 2025-06-15.
struct MainStandIn : searchtest::MainStandInBase {
    // Counts the calls the search window makes to InvalidatePlayArea.
    int invalidates = 0;

    // Search and backup rights and 16 channels are always granted. The session flag and the
    // recorder flag follow `session`, which stays null until LogIn sets it, so before login both
    // read as absent. "Today" comes from the base's {2025, 5, 14}: month and day count from 0, so
    // that is 2025-06-15.
    SearchRightsFacts SearchRights() override
    {
        SearchRightsFacts f;
        f.session = session != nullptr;
        f.newModel = FALSE;
        f.searchRight = f.backupRight = TRUE;
        f.newRecorder = session ? session->IsNewRecorder() : FALSE;
        f.channels = 16;
        return f;
    }
    void InvalidatePlayArea() override { ++invalidates; }
};

// The recorder's recordings: two days of segments in June 2025 and four
// events on the 15th.
rzsim::SimCalendarConfig TestCalendar()
{
    // A custom calendar, so the recorder replies with exactly these segments and events.
    rzsim::SimCalendarConfig c;
    c.custom = true;
    // Both June segments fall on the 10th and the other falls on May 20. This gives the calendar
    // test its single June day and its May and June month flags.
    c.segments = {
        {0x1, 0x04, At(2025, 6, 10, 1, 0, 0), At(2025, 6, 10, 3, 0, 0)},
        {0x2, 0x02, At(2025, 6, 10, 13, 0, 0), At(2025, 6, 10, 14, 0, 0)},
        {0x1, 0x01, At(2025, 5, 20, 8, 0, 0), At(2025, 5, 20, 9, 0, 0)},
    };
    // The second fields 1, 2, 2 and 4 give the per-filter row counts that the event list test
    // expects: one, two and one. The third event (03:00 to 03:01, words 0x33333333 and 0x44444444)
    // is the one that test plays.
    c.events = {
        {0x1, 1, 0x0A0A0A0A, 0x0B0B0B0B, At(2025, 6, 15, 1, 0, 0), At(2025, 6, 15, 1, 0, 30)},
        {0x1, 2, 0x11111111, 0x22222222, At(2025, 6, 15, 2, 0, 0), At(2025, 6, 15, 2, 0, 30)},
        {0x5, 2, 0x33333333, 0x44444444, At(2025, 6, 15, 3, 0, 0), At(2025, 6, 15, 3, 1, 0)},
        {0x2, 4, 0x55555555, 0x66666666, At(2025, 6, 15, 4, 0, 0), At(2025, 6, 15, 4, 0, 10)},
    };
    return c;
}

class SearchE2E : public searchtest::SearchWindowE2E<MainStandIn> {
protected:
    // The fault is passed through to the recorder, so the fault test can reuse this login for each
    // case.
    void Login(FaultMode fault = FaultMode::None)
    {
        SimConfig c;
        c.encodeVideo = false;
        c.fps = 5;
        c.calendar = TestCalendar();
        c.fault = fault;
        LogIn(c, "search");
    }
    // Menu buttons are numbered as the tests use them. On the Search tab, for example, 1 is event
    // search, 2 is the calendar and 3 is channels.
    void ClickMenu(SearchTab tab, int button) { Click(dlg->Menu(tab)->Button(button)); }
    // The payload of the nth message of `code` the recorder got.
    std::vector<BYTE> Sent(uint16_t code, size_t nth = 0)
    {
        // The third argument is a count of earlier messages of that code to skip: 0 waits for the
        // first, and RoundTrip passes the count taken before sending.
        auto m = sim->WaitFor(code, rztest::kEventWaitMs, nth);
        // A missing message yields {1, 2, 3}, which no expected payload here equals. That makes a
        // request that never came fail both the comparisons and the `empty()` checks, instead of
        // passing as an empty payload.
        return m ? std::vector<BYTE>(m->payload.begin(), m->payload.end()) : std::vector<BYTE>{1, 2, 3};
    }
    SavedSearch Saved() const
    {
        // The session's saved search is a 20-byte record. Decoding it exposes the fields the tests
        // check: saved, kind, time, fromLog, logKind and mask.
        BYTE r[20];
        session->SearchStore().Record(r);
        SavedSearch s;
        DecodeSavedSearch(r, sizeof r, &s);
        return s;
    }
    // Calendar, then a click on 2025-06-10, then its timeline.
    CPlayTimelinePage* CalendarToTimeline()
    {
        // Search menu button 2 opens the calendar, which first asks the recorder for its months.
        ClickMenu(SearchTab::Search, 2);
        auto* calendar = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
        if (!calendar)
            return nullptr;
        EXPECT_EQ(calendar->Year(), 2025);
        // Month() counts from 0, so 5 is June.
        EXPECT_EQ(calendar->Month(), 5) << "the latest month with recordings";
        // m_days is indexed from 0, so index 9 is the 10th. That is the day holding both June
        // segments.
        Click(calendar->m_days[9]);
        return WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE);
    }
};

}  // namespace

TEST_F(SearchE2E, CalendarThenTimelineThenPlayAndTheReopenedWindowAsksNothing)
{
    using namespace ToRecorder;
    Login();
    Open();
    // With nothing saved yet, the window opens on the date and time page.
    EXPECT_NE(dlg->View(IDD_PLAY_DATE_TIME), nullptr) << "nothing saved: the date and time page";

    ClickMenu(SearchTab::Search, 2);
    auto* calendar = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
    ASSERT_NE(calendar, nullptr);
    // The month request carries no payload. The fallback in Sent makes a request that never
    // arrived fail this check.
    EXPECT_TRUE(Sent(PLAY_INFO_MONTH_REQ).empty());
    EXPECT_EQ(calendar->Year(), 2025);
    EXPECT_EQ(calendar->Month(), 5);
    // The month's days as the recorder has them: the 10th only.
    EXPECT_EQ(calendar->Model().length, 30);
    for (int d = 0; d < 30; ++d)
        EXPECT_EQ(calendar->Model().dayHas[d], d == 9) << "day " << d + 1;
    // monthHas counts from 0 as well: 4 is May (the May 20 segment), 5 is June and 6 is July,
    // which has nothing.
    EXPECT_TRUE(calendar->Model().monthHas[4] && calendar->Model().monthHas[5]);
    EXPECT_FALSE(calendar->Model().monthHas[6]);
    Shot("search_e2e_calendar");

    Click(calendar->m_days[9]);
    // The wire form is a big-endian 32-bit year (2025 = 0x07E9), then the month counted from 1
    // (6), the day (10) and two zero bytes. This differs from the calendar's own month index of 5.
    EXPECT_EQ(Sent(PLAY_INFO_DAY_REQ), (std::vector<BYTE>{0, 0, 0x07, 0xE9, 6, 10, 0, 0}));
    auto* timeline = WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE);
    ASSERT_NE(timeline, nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_EQ(dlg->Segments().size(), 48u);
    // Channel 1's motion segment (01:00-03:00) covers columns 125-149 of row 0.
    const QImage chart = Picture(timeline->Chart());
    const QImage bar = ResLoadBitmap(uitest::Bundle(), 1765).convertToFormat(QImage::Format_RGB32);
    // The expected colour is taken from the middle of bundled bitmap 1765, so the check follows
    // the resource art rather than a fixed RGB value.
    const QRgb colour = bar.pixel(bar.width() / 2, bar.height() / 2);
    EXPECT_EQ(chart.pixel(126 - 113, 80 - 70), colour);
    EXPECT_EQ(chart.pixel(148 - 113, 80 - 70), colour);
    // Column 152 lies past column 149, where the 03:00 end of the segment falls.
    EXPECT_NE(chart.pixel(152 - 113, 80 - 70), colour);
    Shot("search_e2e_timeline");

    // Columns 125 to 149 for 01:00 to 03:00 imply 12 px an hour from column 113 at 00:00. Window x
    // 257 is 144 px into the chart, which is 144 / 12 = 12, or 12:00. That is the time the Play
    // request must carry.
    wintest::Click(timeline->Chart().GetWidget(), QPoint(257 - 113, 150 - 70));
    wintest::Pump(10);
    Click(timeline->m_btnPlay);
    const DWORD t = At(2025, 6, 10, 12, 0, 0);
    // A timeline play sends mask 0xFFFF, kinds 0, the chosen start time and an end of 0.
    EXPECT_EQ(Sent(PLAY_ON_REQ), Range(0xFFFF, 0, 0, 0, t, 0));
    const SavedSearch saved = Saved();
    EXPECT_EQ(saved.saved, 1);
    // The saved kind records which page played: 2 here for the timeline, 1 in the event test and 0
    // for the date and time page.
    EXPECT_EQ(saved.kind, 2);
    EXPECT_EQ(saved.time, t);
    // A successful Play closes the search window.
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));

    // The request counts are taken before reopening. The reopened window must restore day 9 and 12
    // * 3600 = 43200 seconds from what it kept, without asking the recorder again.
    const size_t months = sim->Count(PLAY_INFO_MONTH_REQ), days = sim->Count(PLAY_INFO_DAY_REQ);
    Open();
    auto* again = WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE, rztest::kEventWaitMs);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Day(), 9);
    EXPECT_EQ(again->ChosenTime(), 12 * 3600);
    // RoundTrip makes sure everything the session sent has reached the recorder before the counts
    // are compared. Without it, a late request could go unseen.
    ASSERT_TRUE(searchtest::RoundTrip(session.get(), sim.get()));
    EXPECT_EQ(sim->Count(PLAY_INFO_MONTH_REQ), months);
    EXPECT_EQ(sim->Count(PLAY_INFO_DAY_REQ), days);
}

TEST_F(SearchE2E, EventSearchThenListThenPlayAndTheReopenedListSelectsThatRow)
{
    using namespace ToRecorder;
    Login();
    Open();
    ClickMenu(SearchTab::Search, 1);
    auto* search = WaitView<CEventSearchPage>(IDD_EVENT_SEARCH);
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    Shot("search_e2e_event_search");
    Click(search->m_btnSearch);
    // Event search defaults to the whole of "today": 2025-06-15 from 00:00:00 to 23:59:59, with
    // mask 0xFFFF and all kinds 0x3F.
    EXPECT_EQ(Sent(INTERVAL_INFO_REQ),
              Range(0x0000FFFF, 0x3F, 0, 0, At(2025, 6, 15, 0, 0, 0), At(2025, 6, 15, 23, 59, 59)));

    auto* list = WaitView<CPlayEventListPage>(IDD_PLAY_EVENT_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    // Rows of each filter: alarm 1, motion 2, audio 1.
    const int rows[3] = {1, 2, 1};
    for (int f = 2; f >= 0; --f) {
        Click(list->m_btnFilter[f], QPoint(20, 10));
        EXPECT_EQ(list->m_list.GetItemCount(), rows[f]) << "filter " << f;
    }
    Click(list->m_btnFilter[1], QPoint(20, 10));
    // The point is 3 px into the second row (index 1). Among the motion rows that is the 03:00
    // event, as the Play request below confirms with its words.
    const int y = list->m_list.HeaderHeight() + list->m_list.RowHeight() + 3;
    wintest::Click(list->m_list.GetWidget(), QPoint(30, y));
    ASSERT_EQ(list->SelectedRow(), 1);
    Shot("search_e2e_event_list");
    Click(list->m_btnPlay);
    // The event's own words and times are sent, with mask 0xFFFF and kinds 0x04 rather than the
    // event's 0x5.
    EXPECT_EQ(Sent(PLAY_EVENT_REQ), Range(0xFFFF, 0x04, 0x33333333, 0x44444444, At(2025, 6, 15, 3, 0, 0),
                                           At(2025, 6, 15, 3, 1, 0)));
    EXPECT_EQ(Saved().kind, 1);
    BYTE words[8];
    // After an event play, the session holds the event's two words as the play's absolute time, in
    // big-endian order.
    session->GetPlayAbsTime(words);
    EXPECT_EQ(std::vector<BYTE>(words, words + 8), Be32s({0x33333333, 0x44444444}));
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));

    const size_t searches = sim->Count(INTERVAL_INFO_REQ);
    Open();
    auto* again = WaitView<CPlayEventListPage>(IDD_PLAY_EVENT_LIST, rztest::kEventWaitMs);
    ASSERT_NE(again, nullptr);
    // The reopened list restores both the motion filter and row 1, and RoundTrip then proves no
    // new search went out.
    EXPECT_EQ(again->Filter(), kEventMotion);
    EXPECT_EQ(again->SelectedRow(), 1);
    ASSERT_TRUE(searchtest::RoundTrip(session.get(), sim.get()));
    EXPECT_EQ(sim->Count(INTERVAL_INFO_REQ), searches);
}

TEST_F(SearchE2E, DateAndTimePlayWithTheTimePopupOpenSendsTheSliderTime)
{
    Login();
    Open();
    auto* page = WaitView<CPlayDateTimePage>(IDD_PLAY_DATE_TIME);
    ASSERT_NE(page, nullptr);
    // Clicking label 5 opens the time popup that is then read from the window's popups.
    Click(page->m_labels[5], QPoint(5, 5));
    CSearchTimePopup* popup = dlg->Popups().Time();
    ASSERT_NE(popup, nullptr);
    wintest::Pump(20);
    // Dragging to x 400, past the slider's end, drives slider 0 to its top value, 23.
    Press(popup->m_sliders[0], QPoint(5, 4));
    Drag(popup->m_sliders[0], QPoint(400, 4));
    Release(popup->m_sliders[0], QPoint(400, 4));
    wintest::Pump(20);
    ASSERT_EQ(popup->Result(0), 23);
    Shot("search_e2e_date_time_popup");
    rztest::SaveScreenshot(popup->GetWidget(), "search_e2e_time_popup");
    Click(page->m_btnPlay);
    // The start is today's date at the popup's hour, 23:00:00, with kinds 0x3F and an end of 0.
    EXPECT_EQ(Sent(ToRecorder::PLAY_ON_REQ), Range(0xFFFF, 0x3F, 0, 0, At(2025, 6, 15, 23, 0, 0), 0));
    EXPECT_EQ(Saved().kind, 0);
    EXPECT_TRUE(wintest::WaitFor([&] { return Closed(); }));
}

TEST_F(SearchE2E, LogListPlayFromAnEventRecordAndTheLogComesBackWithoutARequest)
{
    using namespace ToRecorder;
    Login();
    Open();
    // The Log tab opens the All page. This sends one LOG_INFO_REQ, which carries no payload.
    Click(dlg->TabButton(SearchTab::Log));
    auto* all = WaitView<CLogListPage>(IDD_LOG_ALL);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(Sent(LOG_INFO_REQ).empty());
    EXPECT_FALSE(dlg->IsBusy());
    // The session's store keeps all 120 records. The list may show fewer rows, because each row
    // maps to a record through m_nRowRecord.
    ASSERT_EQ(dlg->m_logRecords.size(), 120u);
    EXPECT_EQ(session->SearchStore().KeptLogItems().size(), 120u);
    const int rows = all->GetRowCount();
    EXPECT_GT(rows, 100);
    EXPECT_EQ(all->m_list.GetItemCount(), rows);
    // Rows are newest first, so row 0 is record number 120.
    EXPECT_EQ(all->m_list.GetItemText(0, 0), "00120") << "the last record first";
    Shot("search_e2e_log_all");

    // The first event record the list shows whose Play is allowed.
    int row = -1;
    // This looks for an event-kind row (kind index 4) whose lowest sub-kind bit in bits 0 to 4 is
    // at most 2. The assert on the Play button below checks that this choice enables Play.
    for (int r = 0; r < rows && row < 0; ++r) {
        const LogCopy& rec = dlg->m_logRecords[static_cast<size_t>(all->m_nRowRecord[static_cast<size_t>(r)])];
        if (LogKindIndex(rec.Kind()) == 4 && LowestBit(rec.SubKind(), 0, 4) <= 2)
            row = r;
    }
    ASSERT_GE(row, 0);
    // The row is selected through the list state rather than a click. m_nSelRecord then names the
    // selected record.
    all->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    wintest::Pump(10);
    ASSERT_TRUE(all->m_btnPlay.IsButtonEnabled());
    const LogCopy record = dlg->m_logRecords[static_cast<size_t>(all->m_nSelRecord)];
    Click(all->m_btnPlay);
    // A play from the log puts the record's channel in the first word, followed by three zero
    // words, the record's time and an end of 0. The saved search still keeps mask 0xFFFF.
    EXPECT_EQ(Sent(PLAY_ON_REQ), Be32s({record.Channel(), 0, 0, 0, record.Time(), 0}));
    const SavedSearch saved = Saved();
    EXPECT_EQ(saved.saved, 1);
    EXPECT_EQ(saved.fromLog, 1);
    EXPECT_EQ(saved.logKind, 0);
    EXPECT_EQ(saved.time, record.Time());
    EXPECT_EQ(saved.mask, 0xFFFFu);
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));

    Open();
    auto* again = WaitView<CLogListPage>(IDD_LOG_ALL, rztest::kEventWaitMs);
    ASSERT_NE(again, nullptr) << "a play from the log reopens the log";
    EXPECT_EQ(again->GetRowCount(), rows);
    ASSERT_TRUE(searchtest::RoundTrip(session.get(), sim.get()));
    // Reopening shows the same rows from the kept log, so the count of log requests stays at one.
    EXPECT_EQ(sim->Count(LOG_INFO_REQ), 1u);

    // The Search menu forgets a search that came from the log.
    Click(dlg->TabButton(SearchTab::Search));
    // Switching to the Search tab clears the saved search that came from the log.
    EXPECT_EQ(Saved().saved, 0);
}

// A login whose id the recorder's rights records never named is not the
// recorder's first account: its log lists hide what other accounts do not
// see, the record log among it.
TEST_F(SearchE2E, ALoginTheRightsNeverNamedSeesTheLogOfAnotherAccount)
{
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "never named");
        // Each pass starts with a fresh recorder and session, so the rights state of the first
        // pass cannot carry over.
        Disconnect();
        SimConfig c;
        c.encodeVideo = false;
        c.fps = 5;
        c.calendar = TestCalendar();
        if (!named)
            c.pushes = rzsim::push::Default & ~rzsim::push::RightChange;
        LogIn(c, "search");
        ASSERT_FALSE(HasFatalFailure());
        if (named) {
            ASSERT_TRUE(wintest::WaitFor(
                [&] {
                    // Rights are read under the session's record lock.
                    CSingleLock lock(session->RecordLock());
                    return session->GetRights().IsMatched() != FALSE;
                },
                rztest::kEventWaitMs));
        }
        Open();
        Click(dlg->TabButton(SearchTab::Log));
        auto* all = WaitView<CLogListPage>(IDD_LOG_ALL);
        ASSERT_NE(all, nullptr);
        size_t recordRows = 0;
        for (int index : all->m_nRowRecord)
            recordRows += LogKindIndex(dlg->m_logRecords[static_cast<size_t>(index)].Kind()) == 1;
        EXPECT_EQ(recordRows > 0, named);
        // Log menu button 2 is the record page, as in the screenshot test's names.
        ClickMenu(SearchTab::Log, 2);
        auto* records = WaitView<CLogListPage>(IDD_LOG_RECORD);
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->GetRowCount() > 0, named);
    }
}

TEST_F(SearchE2E, AnEmptyLogReplyShowsAnEmptyListAndTheWindowStays)
{
    // The recorder's log has nothing: an ACK of no bytes, marked last.
    SimConfig c;
    c.encodeVideo = false;
    c.fps = 5;
    c.calendar = TestCalendar();
    // Zero log records makes the recorder answer the log request with an empty final reply.
    c.requests.logRecords = 0;
    LogIn(c, "search");
    Open();
    Click(dlg->TabButton(SearchTab::Log));
    auto* all = WaitView<CLogListPage>(IDD_LOG_ALL);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetRowCount(), 0);
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(session->IsLoggedIn());

    // System information nobody asked for is let go.
    ASSERT_TRUE(sim->Send(FromRecorder::SYSTEM_INFO_ACK, std::vector<uint8_t>(40, 7), true));
    wintest::Pump(300);
    EXPECT_TRUE(dlg->ReplyBytes().empty());
    EXPECT_FALSE(Closed());
}

TEST_F(SearchE2E, EverySearchFaultClearsBusyAndTheNextRequestWorks)
{
    struct Case {
        FaultMode fault;
        // For SearchOversized and SearchNoEnd, the calendar is not expected to open.
        bool calendar;   // the faulty month reply still opens the calendar
        bool busyStays;  // no reply ever ends: busy until the window goes
    };
    const Case cases[] = {
        {FaultMode::SearchOversized, false, false}, {FaultMode::SearchRagged, true, false},
        {FaultMode::SearchEmptyAck, true, false},   {FaultMode::SearchNoEnd, false, true},
        {FaultMode::SearchBadValues, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rzsim::FaultModeName(c.fault).data());
        Disconnect();
        // `main` outlives each pass, so the notices from the previous fault are cleared first.
        main.notices.clear();
        Login(c.fault);
        Open();
        ClickMenu(SearchTab::Search, 2);
        // The month request must reach the recorder before each fault case is judged.
        ASSERT_TRUE(sim->WaitFor(ToRecorder::PLAY_INFO_MONTH_REQ, rztest::kEventWaitMs));
        if (c.calendar) {
            auto* calendar = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
            ASSERT_NE(calendar, nullptr);
            EXPECT_GE(calendar->Year(), 2000);
            EXPECT_LE(calendar->Year(), 2037);
        } else if (c.busyStays) {
            // For the reply that never ends, the test waits half a second and then checks that
            // busy still holds.
            wintest::Pump(500);
        } else {
            // The whole oversized reply is read (and dropped) before busy ends.
            EXPECT_TRUE(wintest::WaitFor([&] { return !dlg->IsBusy(); }, rztest::kEventWaitMs));
        }
        if (!c.calendar) {
            EXPECT_EQ(dlg->View(IDD_PLAY_CALENDAR), nullptr);
        }
        EXPECT_EQ(dlg->IsBusy() != FALSE, c.busyStays);
        if (c.fault == FaultMode::SearchEmptyAck) {
            // Only the empty acknowledgement case posts a notice to the main window, and it posts
            // exactly one.
            EXPECT_EQ(main.notices, std::vector<LPARAM>{0x40000}) << "no year holds recordings";
        }
        EXPECT_TRUE(session->IsLoggedIn());

        // The next request is answered well: a fresh window asks again.
        Open();
        // Open closes the faulted window first, so even a window stuck busy is replaced before the
        // calendar path runs again.
        auto* timeline = CalendarToTimeline();
        ASSERT_NE(timeline, nullptr);
        EXPECT_EQ(dlg->Segments().size(), 48u);
        EXPECT_FALSE(dlg->IsBusy());
    }
}

TEST_F(SearchE2E, ScreenshotsOfEveryPageInTheRunningWindow)
{
    Login();
    Open();
    ASSERT_NE(WaitView<CPlayDateTimePage>(IDD_PLAY_DATE_TIME), nullptr);
    Shot("search_e2e_date_time");
    // Search menu button 3 opens the play channel page.
    ClickMenu(SearchTab::Search, 3);
    ASSERT_NE(WaitView<CPlayChannelPage>(IDD_PLAY_CHANNEL), nullptr);
    Shot("search_e2e_play_channels");

    Click(dlg->TabButton(SearchTab::Backup));
    ClickMenu(SearchTab::Backup, 3);
    ASSERT_NE(WaitView<CBackupChannelPage>(IDD_BACKUP_CHANNEL), nullptr);
    Shot("search_e2e_backup_channels");

    Click(dlg->TabButton(SearchTab::Log));
    auto* all = WaitView<CLogListPage>(IDD_LOG_ALL);
    ASSERT_NE(all, nullptr);
    // Each list page of the Log menu, and the detail view of an operation
    // record from the Operation page.
    static const char* kNames[] = {nullptr, "power", "record", "operation", "client", "event", "archive"};
    for (int button = 1; button <= 6; ++button) {
        // Hidden Log menu buttons are skipped, so only the pages this login can open are visited.
        if (!dlg->Menu(SearchTab::Log)->Button(button).IsWindowVisible())
            continue;
        ClickMenu(SearchTab::Log, button);
        auto* page = WaitView<CLogListPage>(static_cast<UINT>(LogPageDialog(button)), rztest::kEventWaitMs);
        ASSERT_NE(page, nullptr) << kNames[button];
        Shot((std::string("search_e2e_log_") + kNames[button]).c_str());
    }
    ClickMenu(SearchTab::Log, 3);
    auto* operation = WaitView<CLogListPage>(IDD_LOG_OPERATION);
    ASSERT_NE(operation, nullptr);
    // Rows are selected one at a time until Details is enabled for sub-kind 4. If no row matches,
    // the assert below fails on the last row's state.
    for (int r = 0; r < operation->GetRowCount(); ++r) {
        operation->m_list.SetItemState(r, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        wintest::Pump(5);
        if (operation->m_btnDetails.IsButtonEnabled() && operation->m_nSelSubKind == 4)
            break;
    }
    ASSERT_TRUE(operation->m_btnDetails.IsButtonEnabled());
    Click(operation->m_btnDetails);
    ASSERT_NE(WaitView<CLogDetailPage>(IDD_LOG_DETAIL), nullptr);
    Shot("search_e2e_log_detail");
    // A schedule change opens the schedule view instead.
    ClickMenu(SearchTab::Log, 3);
    operation = WaitView<CLogListPage>(IDD_LOG_OPERATION);
    ASSERT_NE(operation, nullptr);
    // The same scan is repeated for sub-kind 15, whose Details opens the schedule page instead.
    for (int r = 0; r < operation->GetRowCount(); ++r) {
        operation->m_list.SetItemState(r, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        wintest::Pump(5);
        if (operation->m_btnDetails.IsButtonEnabled() && operation->m_nSelSubKind == 15)
            break;
    }
    ASSERT_EQ(operation->m_nSelSubKind, 15);
    Click(operation->m_btnDetails);
    ASSERT_NE(WaitView<CLogSchedulePage>(IDD_LOG_SCHEDULE), nullptr);
    Shot("search_e2e_log_schedule");

    // The backup day timeline, as the backup calendar's day reply opens it;
    // Calculate asks the recorder for the marked period's size.
    Click(dlg->TabButton(SearchTab::Backup));
    const std::vector<uint8_t> day = sim->Calendar().DayRecords(2025, 6, 10);
    // The window's segments are set directly to the recorder's records for 2025-06-10, as a backup
    // day reply would.
    dlg->Segments().assign(day.begin(), day.end());
    // Month and day count from 0 here, so (2025, 5, 9) is June 10.
    dlg->OpenBackupTimelinePage(2025, 5, 9);
    auto* backup = WaitView<CBackupTimelinePage>(IDD_BACKUP_TIMELINE);
    ASSERT_NE(backup, nullptr);
    // Keep-alive messages are excluded, so periodic traffic cannot change the count.
    auto requests = [&] {
        size_t n = 0;
        for (const rzsim::SimMessage& m : sim->Messages())
            n += m.code != ToRecorder::KEEP_ALIVE;
        return n;
    };
    const size_t sent = requests();
    Click(backup->m_btnCalculate);
    ASSERT_TRUE(sim->WaitFor(ToRecorder::TRANS_ON_REQ, rztest::kEventWaitMs, 0));
    ASSERT_TRUE(wintest::WaitFor([&] { return !dlg->IsBusy(); }, rztest::kEventWaitMs));
    wintest::Pump(50);
    Shot("search_e2e_backup_timeline");
    // Calculate sends exactly one request, TRANS_ON_REQ, and busy ends once the recorder answers.
    EXPECT_EQ(requests(), sent + 1);

    Click(dlg->TabButton(SearchTab::Info));
    ASSERT_NE(WaitView<CSystemInfoPage>(IDD_SYSTEM_INFO), nullptr);
    Shot("search_e2e_system_info");
    ClickMenu(SearchTab::Info, 1);
    auto* status = WaitView<CStatusInfoPage>(IDD_STATUS_INFO);
    ASSERT_NE(status, nullptr);
    // These values come from the recorder's status reply, as shown on the status page.
    EXPECT_EQ(status->m_status.rec_channel_mask, 0x10Fu);
    EXPECT_EQ(status->m_status.disk_total_mb, 1907729u);
    Shot("search_e2e_status_info");
}

TEST_F(SearchE2E, ListsReplacedUnderOpenPagesLeaveThemWhole)
{
    using namespace FromRecorder;
    // The test answers the month requests itself: a reply nobody awaits is
    // dropped by the session, and these are to reach the window.
    SimConfig c;
    c.encodeVideo = false;
    c.fps = 5;
    c.calendar = TestCalendar();
    // With month requests left unanswered by the recorder, the test sends each month reply itself.
    c.unanswered = {ToRecorder::PLAY_INFO_MONTH_REQ};
    LogIn(c, "search");
    Open();
    const std::vector<uint8_t> years = sim->Calendar().YearRecords();
    // The test's month list is taken in 376-byte years. A one-year reply is the first 376 bytes,
    // and a two-year reply is 2 * 376 = 752.
    ASSERT_GE(years.size(), 376u);
    // Play from the day's timeline: the search is saved behind the play.
    ClickMenu(SearchTab::Search, 2);
    ASSERT_TRUE(sim->WaitFor(ToRecorder::PLAY_INFO_MONTH_REQ, rztest::kEventWaitMs));
    // The reply is flagged as last, so it ends the calendar's request.
    ASSERT_TRUE(sim->Send(PLAY_INFO_MONTH_ACK, years, true));
    auto* first = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
    ASSERT_NE(first, nullptr);
    Click(first->m_days[9]);
    auto* timeline = WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE);
    ASSERT_NE(timeline, nullptr);
    wintest::Click(timeline->Chart().GetWidget(), QPoint(257 - 113, 150 - 70));
    wintest::Pump(10);
    Click(timeline->m_btnPlay);
    ASSERT_TRUE(wintest::WaitFor([&] { return Closed(); }));

    // Reopened, the window replays the saved timeline; Calendar replays it
    // again while that timeline is open, replacing the window's lists.
    Open();
    timeline = WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE, rztest::kEventWaitMs);
    ASSERT_NE(timeline, nullptr);
    const QImage chart = Picture(timeline->Chart());
    // With the saved timeline open, Calendar replays that timeline. The chart must come out
    // identical, with no page left half-updated.
    ClickMenu(SearchTab::Search, 2);
    timeline = WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE, rztest::kEventWaitMs);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(Picture(timeline->Chart()), chart);

    // A day list nobody asked for (no calendar is open) changes nothing; the
    // month list asked for after it is taken and shows the calendar.
    const std::vector<BYTE> segments = dlg->Segments();
    const std::vector<uint8_t> oneYear(years.begin(), years.begin() + 376);
    ASSERT_TRUE(sim->Send(PLAY_INFO_DAY_ACK, sim->Calendar().DayRecords(2025, 5, 20), true));
    // Sending the request through the session makes it await the month reply, so the reply reaches
    // the window instead of being dropped.
    ASSERT_TRUE(session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, nullptr, 0));
    ASSERT_TRUE(sim->Send(PLAY_INFO_MONTH_ACK, oneYear, true));
    // 376 bytes means the one-year reply was taken in full.
    ASSERT_TRUE(wintest::WaitFor([&] { return dlg->YearRecords().size() == 376; }, rztest::kEventWaitMs));
    EXPECT_EQ(dlg->Segments(), segments);
    auto* calendar = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
    ASSERT_NE(calendar, nullptr);

    // A second month list while that calendar is open: its clicks read
    // what it opened with.
    std::vector<uint8_t> twoYears = oneYear;
    // Two copies of the year give 752 bytes, which is the size the next wait checks for.
    twoYears.insert(twoYears.end(), oneYear.begin(), oneYear.end());
    ASSERT_TRUE(session->SendSearchRequest(ToRecorder::PLAY_INFO_MONTH_REQ, nullptr, 0));
    ASSERT_TRUE(sim->Send(PLAY_INFO_MONTH_ACK, twoYears, true));
    ASSERT_TRUE(wintest::WaitFor([&] { return dlg->YearRecords().size() == 752; }, rztest::kEventWaitMs));
    calendar = WaitView<CPlayCalendarPage>(IDD_PLAY_CALENDAR);
    ASSERT_NE(calendar, nullptr);
    // The open calendar still opens the timeline for the 10th after its month list was replaced.
    Click(calendar->m_days[9]);
    ASSERT_NE(WaitView<CPlayTimelinePage>(IDD_PLAY_TIMELINE), nullptr);
}
