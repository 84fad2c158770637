// The backup pages through real widgets (offscreen): date and time, event
// list and calendar, with a fake search window behind them.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/BackupCalendarPage.h"
#include "search/BackupDateTimePage.h"
#include "search/BackupEventPage.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

namespace {

struct NullWriter : ITransferWriter {
    bool PushBlock(const DWORD*, const BYTE*, size_t, const std::atomic<bool>*) override { return true; }
    DWORD QueueCount() const override { return 2; }
    bool HasFailed() const override { return false; }
    void Stop() override {}
};

struct PageHost : IBackupPageHost {
    BOOL busy = FALSE;
    int dateFormat = 0;
    DWORD channelMask = 0xFFFF;
    std::time_t now = 0;
    BOOL preset = FALSE;
    DWORD presetFrom = 0, presetTo = 0;
    std::vector<BYTE> events;
    int popupCloses = 0, eventSearches = 0, savedResets = 0, closes = 0;
    struct List {
        int field;
        ListPopupRequest request;
        BOOL grid;
    };
    std::vector<List> lists;
    std::vector<std::pair<int, TimePopupRequest>> times;
    std::vector<std::vector<BYTE>> sizeRequests, dataRequests;
    std::vector<LPARAM> notices;

    HINSTANCE BackupResources() override { return uitest::Bundle(); }
    DWORD BackupChannelMask() override { return channelMask; }
    int BackupDateFormat() override { return dateFormat; }
    void BackupClosePopups() override { ++popupCloses; }
    void BackupOpenList(CWnd*, ISearchPopupClient*, int field, const ListPopupRequest& r, BOOL grid) override
    {
        lists.push_back({field, r, grid});
    }
    void BackupOpenTime(CWnd*, ISearchPopupClient*, int field, const TimePopupRequest& r) override
    {
        times.emplace_back(field, r);
    }
    BOOL BackupPresetSection(DWORD* from, DWORD* to) override
    {
        *from = presetFrom;
        *to = presetTo;
        return preset;
    }
    std::time_t BackupNow() override { return now; }
    void BackupEventRecords(const BYTE** data, size_t* size) override
    {
        *data = events.data();
        *size = events.size();
    }
    void BackupOpenEventSearch() override { ++eventSearches; }
    void BackupResetSavedEventIndex(DWORD) override { ++savedResets; }

    BOOL BackupBusy() override { return busy; }
    void SetBackupBusy(BOOL b) override { busy = b; }
    BOOL HasSession() override { return TRUE; }
    BOOL SendSizeRequest(const BYTE (&range)[RangeRecord::kSize]) override
    {
        sizeRequests.emplace_back(range, range + RangeRecord::kSize);
        return TRUE;
    }
    BOOL IsDownloadRunning() override { return FALSE; }
    BOOL GetLocationDiskSpace(int* f, int* t) override
    {
        *f = *t = 50000;
        return TRUE;
    }
    void SetShortfall(int) override {}
    void SetTransInfo(int, int) override {}
    void PostNotice(LPARAM l) override { notices.push_back(l); }
    BOOL AskBackupName(CString* name) override
    {
        *name = "night";
        return TRUE;
    }
    std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string&, DWORD) override
    {
        return std::make_shared<NullWriter>();
    }
    BOOL StartDownload(std::shared_ptr<ITransferWriter>, const BYTE (&range)[RangeRecord::kSize]) override
    {
        dataRequests.emplace_back(range, range + RangeRecord::kSize);
        return TRUE;
    }
    void Pause(DWORD) override {}
    void CloseSearchWindow() override { ++closes; }

    void AddEvent(DWORD mask, BYTE kind, DWORD start, DWORD end)
    {
        std::array<BYTE, 24> r{};
        StoreBE32(&r[0], mask);
        r[4] = kind;
        StoreBE32(&r[16], start);
        StoreBE32(&r[20], end);
        events.insert(events.end(), r.begin(), r.end());
    }
};

template <class Page>
class PageTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.MoveWindow(50, 50, 618, 546);
    }
    Page* Open(UINT idd)
    {
        page = new Page(&sink);
        page->DeleteOnDestroy(&page);
        EXPECT_TRUE(page->Create(idd, &host));
        page->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        return page;
    }
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        UiTest::TearDown();
    }
    void ClickButton(CWnd& w) { wintest::Click(w.GetWidget(), QPoint(10, 10)); }
    PageHost sink;
    Page* page = nullptr;
};

using DateTimePageTest = PageTest<CBackupDateTimePage>;
using EventPageTest = PageTest<CBackupEventPage>;

CString LabelText(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return s;
}

}  // namespace

// ---- the period's rules, without widgets ------------------------------------------

TEST(BackupPeriod, ListAndTimeChoices)
{
    BackupPeriod p;
    p.start = {2024, 0, 30, 0, 0, 0};   // 31 January 2024
    p.end = {2024, 5, 9, 12, 0, 0};     // 10 June
    bool clamped = false;
    // DateFormat 0: the start group's second label is the month. February
    // of a leap year cuts the day to 29.
    EXPECT_TRUE(p.ChooseListValue(1, 1, 0, &clamped));
    EXPECT_TRUE(clamped);
    EXPECT_EQ(p.start.month, 1);
    EXPECT_EQ(p.start.day, 28);
    // The start may not reach the end: a start year after the end's is undone.
    EXPECT_FALSE(p.ChooseListValue(0, 25, 0, &clamped));
    EXPECT_EQ(p.start.year, 2024);
    // DateFormat 1 reads month, day, year; 2, and any other value, day,
    // month, year.
    const int parts1[3] = {1, 2, 0}, parts2[3] = {2, 1, 0};
    for (int pos = 0; pos < 3; ++pos) {
        EXPECT_EQ(BackupPeriod::DatePart(pos, 1), parts1[pos]);
        EXPECT_EQ(BackupPeriod::DatePart(pos, 2), parts2[pos]);
        EXPECT_EQ(BackupPeriod::DatePart(pos, 7), parts2[pos]);
        EXPECT_EQ(BackupPeriod::DatePart(pos, -1), parts2[pos]);
    }
    // End group, DateFormat 2: its first label is the day.
    EXPECT_TRUE(p.ChooseListValue(4, 4, 2, &clamped));
    EXPECT_EQ(p.end.day, 4);
    // Codes and indexes outside the lists change nothing.
    EXPECT_FALSE(p.ChooseListValue(3, 0, 0, &clamped));
    EXPECT_FALSE(p.ChooseListValue(5, 12, 0, &clamped));
    EXPECT_FALSE(p.ChooseListValue(0, -1, 0, &clamped));

    // The day comes into a shorter month before the ends are compared: 28
    // February 10:00 to 31 March 09:00, then February as the end month
    // would end at 28 February 09:00, before the start, so it is refused.
    BackupPeriod m;
    m.start = {2023, 1, 27, 10, 0, 0};
    m.end = {2023, 2, 30, 9, 0, 0};
    EXPECT_FALSE(m.ChooseListValue(5, 1, 0, &clamped));
    EXPECT_FALSE(clamped);
    EXPECT_EQ(m.end.month, 2);
    EXPECT_EQ(m.end.day, 30);
    EXPECT_TRUE(m.StartBeforeEnd());
    // At 11:00 the same choice is taken, the day pulled to the 28th.
    m.end.hour = 11;
    EXPECT_TRUE(m.ChooseListValue(5, 1, 0, &clamped));
    EXPECT_TRUE(clamped);
    EXPECT_EQ(m.end.month, 1);
    EXPECT_EQ(m.end.day, 27);
    EXPECT_TRUE(m.StartBeforeEnd());

    // Same day: an end time before the start time is undone.
    BackupPeriod d;
    d.start = {2025, 3, 3, 10, 0, 0};
    d.end = {2025, 3, 3, 11, 0, 0};
    EXPECT_FALSE(d.ChooseTime(7, 9, 59, 59));
    EXPECT_EQ(d.end.hour, 11);
    EXPECT_FALSE(d.ChooseTime(3, 11, 0, 0));
    EXPECT_TRUE(d.ChooseTime(3, 10, 59, 59));
    EXPECT_EQ(d.start.minute, 59);
}

TEST(BackupPeriod, TodayAndPresets)
{
    BackupPeriod p;
    p.SetToday(rztest::LocalTime(2025, 7, 14, 15, 30, 0));
    EXPECT_EQ(p.start.year, 2025);
    EXPECT_EQ(p.start.month, 6);
    EXPECT_EQ(p.start.day, 13);
    EXPECT_EQ(p.start.hour, 0);
    EXPECT_EQ(p.end.hour, 23);
    EXPECT_EQ(p.end.second, 59);
    // A marked section: 2025-07-01 08:09:10 to 2025-07-02 00:00:00 (split
    // as recorder times); a time of 2^31 or more keeps today's.
    p.SetPreset(1751357350u, 0x80000000u);
    EXPECT_EQ(p.start.month, 6);
    EXPECT_EQ(p.start.day, 0);
    EXPECT_EQ(p.start.hour, 8);
    EXPECT_EQ(p.start.second, 10);
    EXPECT_EQ(p.end.day, 13);
    EXPECT_EQ(p.end.hour, 23);
}

// ---- date and time page ------------------------------------------------------------

TEST_F(DateTimePageTest, OpensOnTodayAndChoosesThroughThePopups)
{
    sink.now = rztest::LocalTime(2024, 1, 31, 9, 0, 0);
    sink.dateFormat = 1;
    sink.channelMask = 0x0000000F;
    Open(IDD_BACKUP_DATETIME);
    // Month, day, year; times from 00:00:00 to 23:59:59.
    EXPECT_EQ(LabelText(page->m_labels[6]), "01.");
    EXPECT_EQ(LabelText(page->m_labels[7]), "31.");
    EXPECT_EQ(LabelText(page->m_labels[8]), "2024.");
    EXPECT_EQ(LabelText(page->m_labels[9]), "00 : 00 : 00");
    EXPECT_EQ(LabelText(page->m_labels[13]), "23 : 59 : 59");
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());

    // The first label opens the month list.
    wintest::Click(page->m_labels[6].GetWidget(), QPoint(5, 5));
    ASSERT_EQ(sink.lists.size(), 1u);
    EXPECT_EQ(sink.lists[0].field, 0);
    EXPECT_EQ(sink.lists[0].request.items.size(), 12u);
    EXPECT_EQ(sink.lists[0].request.nWidth, 50);
    EXPECT_FALSE(sink.lists[0].grid);
    // The end is moved on a month, then February as the start month cuts
    // the start day to 29 and rewrites the start group's day label.
    page->OnListChosen(4, 2);
    page->OnListChosen(0, 1);
    EXPECT_EQ(LabelText(page->m_labels[6]), "02.");
    EXPECT_EQ(LabelText(page->m_labels[7]), "29.");
    // The day list then holds 29 days.
    wintest::Click(page->m_labels[7].GetWidget(), QPoint(5, 5));
    ASSERT_EQ(sink.lists.size(), 2u);
    EXPECT_EQ(sink.lists[1].request.items.size(), 29u);
    // The end time's popup starts from its values.
    wintest::Click(page->m_labels[13].GetWidget(), QPoint(5, 5));
    ASSERT_EQ(sink.times.size(), 1u);
    EXPECT_EQ(sink.times[0].first, 7);
    EXPECT_EQ(sink.times[0].second.nValue[0], 23);
    EXPECT_EQ(sink.times[0].second.nWidth, 358);

    // While a size is being calculated the labels do nothing.
    sink.busy = TRUE;
    wintest::Click(page->m_labels[6].GetWidget(), QPoint(5, 5));
    wintest::Click(page->m_labels[9].GetWidget(), QPoint(5, 5));
    EXPECT_EQ(sink.lists.size(), 2u);
    EXPECT_EQ(sink.times.size(), 1u);
    sink.busy = FALSE;

    // Calculate: the window's channels, every kind, the two times.
    ClickButton(page->m_btnCalculate);
    ASSERT_EQ(sink.sizeRequests.size(), 1u);
    const std::vector<BYTE>& r = sink.sizeRequests[0];
    EXPECT_EQ(LoadBE32(&r[0]), 0x0Fu);
    EXPECT_EQ(r[4], 0x3F);
    UserTime s{2024, 1, 28, 0, 0, 0}, e{2024, 2, 30, 23, 59, 59};
    EXPECT_EQ(LoadBE32(&r[16]), static_cast<DWORD>(GetUsertimeToTime_t(&s)));
    EXPECT_EQ(LoadBE32(&r[20]), static_cast<DWORD>(GetUsertimeToTime_t(&e)));
    EXPECT_FALSE(page->m_btnCalculate.IsButtonEnabled());
    page->ShowBackupSize(1572863);
    wintest::Pump(20);
    EXPECT_EQ(LabelText(page->m_labels[14]), "1535 MByte");
    EXPECT_TRUE(page->m_btnBackup.IsButtonEnabled());
    rztest::SaveScreenshot(page->GetWidget(), "backup_datetime");

    // A new choice empties the size and turns Backup off again.
    page->OnTimeChosen(3, 1, 2, 3);
    EXPECT_EQ(LabelText(page->m_labels[9]), "01 : 02 : 03");
    EXPECT_EQ(LabelText(page->m_labels[14]), "");
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());

    // Backup: the data request, then the window closes.
    ClickButton(page->m_btnCalculate);
    page->ShowBackupSize(100);
    ClickButton(page->m_btnBackup);
    ASSERT_EQ(sink.dataRequests.size(), 1u);
    EXPECT_EQ(sink.dataRequests[0][4], 0x3F);
    EXPECT_EQ(sink.closes, 1);
}

TEST_F(DateTimePageTest, AMarkedSectionShowsInPlaceOfToday)
{
    sink.now = rztest::LocalTime(2024, 1, 31, 9, 0, 0);
    sink.preset = TRUE;
    sink.presetFrom = 1751357350u;  // 2025-07-01 08:09:10
    sink.presetTo = 1751443200u;    // 2025-07-02 08:00:00
    Open(IDD_BACKUP_DATETIME);
    EXPECT_EQ(LabelText(page->m_labels[6]), "2025.");
    EXPECT_EQ(LabelText(page->m_labels[7]), "07.");
    EXPECT_EQ(LabelText(page->m_labels[8]), "01.");
    EXPECT_EQ(LabelText(page->m_labels[9]), "08 : 09 : 10");
    EXPECT_EQ(LabelText(page->m_labels[12]), "02.");
    EXPECT_EQ(LabelText(page->m_labels[13]), "08 : 00 : 00");
}

TEST_F(DateTimePageTest, AnyOtherDateOrderPutsTheDayFirst)
{
    sink.now = rztest::LocalTime(2024, 1, 31, 9, 0, 0);
    sink.dateFormat = 7;
    Open(IDD_BACKUP_DATETIME);
    EXPECT_EQ(LabelText(page->m_labels[6]), "31.");
    EXPECT_EQ(LabelText(page->m_labels[7]), "01.");
    EXPECT_EQ(LabelText(page->m_labels[8]), "2024.");
    // The first label opens the day list, and a day chosen there is the day.
    wintest::Click(page->m_labels[6].GetWidget(), QPoint(5, 5));
    ASSERT_EQ(sink.lists.size(), 1u);
    EXPECT_EQ(sink.lists[0].request.items.size(), 31u);
    page->OnListChosen(0, 4);
    EXPECT_EQ(page->Period().start.day, 4);
    EXPECT_EQ(LabelText(page->m_labels[6]), "05.");
}

// ---- event list page ----------------------------------------------------------------

TEST_F(EventPageTest, ListsTheWindowsChannelsAndSizesTheChosenEvent)
{
    sink.channelMask = 0x3;
    sink.AddEvent(0x4, 1, 100, 200);               // another channel: not listed
    sink.AddEvent(0x1, 4, 1751357350u, 1751357410u);
    sink.AddEvent(0x3, 4, 1751360000u, 1751360100u);
    sink.AddEvent(0x2, 9, 300, 400);               // no kind of the page
    Open(IDD_BACKUP_EVENT_LIST);
    // Only audio events: the page opens on Audio.
    EXPECT_EQ(page->ShownKind(), kEventKindAudio);
    EXPECT_EQ(page->Events().items.size(), 3u);
    EXPECT_EQ(page->Events().alarmCount, 0);
    EXPECT_EQ(page->Events().audioCount, 2);
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "2025-07-01 08:09:10");
    EXPECT_EQ(page->m_list.GetItemText(1, 2), "01 02 ");
    EXPECT_EQ(page->m_btnKinds[2].GetSkinState(), 1);
    EXPECT_FALSE(page->m_btnCalculate.IsButtonEnabled());

    // Calculate without a row sends nothing.
    page->m_btnCalculate.EnableButton(TRUE);
    ClickButton(page->m_btnCalculate);
    EXPECT_TRUE(sink.sizeRequests.empty());

    page->m_list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(page->SelectedRow(), 1);
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    ClickButton(page->m_btnCalculate);
    ASSERT_EQ(sink.sizeRequests.size(), 1u);
    EXPECT_EQ(LoadBE32(&sink.sizeRequests[0][0]), 0x3u);
    EXPECT_EQ(sink.sizeRequests[0][4], 0x10);
    EXPECT_EQ(LoadBE32(&sink.sizeRequests[0][16]), 1751360000u);
    EXPECT_EQ(LoadBE32(&sink.sizeRequests[0][20]), 1751360100u);
    page->ShowBackupSize(2048);
    wintest::Pump(20);
    EXPECT_TRUE(page->m_btnBackup.IsButtonEnabled());
    rztest::SaveScreenshot(page->GetWidget(), "backup_event_list");

    // Another kind forgets the row: nothing of the audio event is sized there.
    sink.busy = FALSE;
    ClickButton(page->m_btnKinds[0]);
    EXPECT_EQ(page->ShownKind(), kEventKindAlarm);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_FALSE(page->m_btnCalculate.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());
    EXPECT_EQ(page->m_list.GetItemCount(), 0);

    // Back on Audio: Backup asks for every kind of the event's period.
    ClickButton(page->m_btnKinds[2]);
    page->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ClickButton(page->m_btnCalculate);
    page->ShowBackupSize(2048);
    ClickButton(page->m_btnBackup);
    ASSERT_EQ(sink.dataRequests.size(), 1u);
    EXPECT_EQ(sink.dataRequests[0][4], 0x00);
    EXPECT_EQ(LoadBE32(&sink.dataRequests[0][16]), 1751357350u);
    EXPECT_EQ(sink.closes, 1);

    ClickButton(page->m_btnPrev);
    EXPECT_EQ(sink.eventSearches, 1);
}

TEST_F(EventPageTest, NoEventsAndBusyClicks)
{
    Open(IDD_BACKUP_EVENT_LIST);
    EXPECT_EQ(page->ShownKind(), kEventKindAlarm);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    sink.busy = TRUE;
    ClickButton(page->m_btnKinds[1]);
    EXPECT_EQ(page->ShownKind(), kEventKindAlarm);
    // Backup with no event closes the window without a request.
    sink.busy = FALSE;
    page->m_btnBackup.EnableButton(TRUE);
    ClickButton(page->m_btnBackup);
    EXPECT_TRUE(sink.dataRequests.empty());
    EXPECT_EQ(sink.closes, 1);
}

TEST(BackupEventList, HoldsAtMostItsLimitAndIgnoresARaggedTail)
{
    std::vector<BYTE> bytes((kMaxEventItems + 5) * 24 + 10, 0);
    for (size_t i = 0; i < kMaxEventItems + 5; ++i) {
        StoreBE32(&bytes[i * 24], 1);
        bytes[i * 24 + 4] = 2;
    }
    EventItems list;
    list.Build(bytes.data(), bytes.size(), 0xFFFF);
    EXPECT_EQ(list.items.size(), kMaxEventItems);
    EXPECT_EQ(list.motionCount, static_cast<int>(kMaxEventItems));
    EXPECT_EQ(FirstEventFilter(list), kEventKindMotion);
    EXPECT_NE(list.Find(kEventKindMotion, 99999), nullptr);
    EXPECT_EQ(list.Find(kEventKindMotion, 100000), nullptr);
    EXPECT_EQ(list.Find(kEventKindAlarm, 0), nullptr);
    EXPECT_EQ(list.Find(kEventKindMotion, -1), nullptr);
}

// ---- calendar -------------------------------------------------------------------

namespace {
struct CalendarHost : ICalendarPageHost {
    std::vector<BYTE> years;
    std::vector<int> codes;
    int clears = 0;
    HINSTANCE CalendarResources() override { return uitest::Bundle(); }
    void CalendarYearRecords(const BYTE** data, size_t* size) override
    {
        *data = years.data();
        *size = years.size();
    }
    int CalendarPcYear() override { return 2025; }
    BOOL CalendarBusy() override { return FALSE; }
    void CalendarClosePopups() override {}
    void CalendarOpenYearList(CWnd*, int, const ListPopupRequest&) override {}
    void CalendarRequestDay(int code, const BYTE (&)[DayRequest::kSize]) override { codes.push_back(code); }
    void CalendarClearSavedSearch() override { ++clears; }
    void CalendarNoRecordings() override {}
};
}  // namespace

class BackupCalendarTest : public uitest::UiTest {};

TEST_F(BackupCalendarTest, ADayAsksForTheBackupDayAndKeepsTheSavedSearch)
{
    CalendarHost sink;
    sink.years.assign(YearRecord::kSize, 0);
    StoreBE32(sink.years.data(), 2025);
    sink.years[4 + 5 * 31 + 6] = 1;  // 7 June
    CBackupCalendarPage* page = new CBackupCalendarPage(&sink);
    page->DeleteOnDestroy(&page);
    ASSERT_TRUE(page->CreatePage(&host));
    page->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    wintest::Click(page->m_days[6].GetWidget(), QPoint(10, 10));
    EXPECT_EQ(sink.codes, std::vector<int>{291});
    EXPECT_EQ(sink.clears, 0);
    rztest::SaveScreenshot(page->GetWidget(), "backup_calendar");
    page->DestroyWindow();
}
