/*
 * Tests the play calendar page against a Host fake that supplies year records and records every
 * request. Each year record is a big-endian year followed by one flag byte for each month and day.
 * The page opens on the latest month that has recordings. Clicking a flagged day sends an 8-byte
 * day request with the configured code and marks the sink busy, which blocks further clicks. A
 * year list, a year with no record and a reply too short for one record are also covered.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/PlayCalendarPage.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinDraw.h"

namespace {

struct Host : ICalendarPageHost {
    std::vector<BYTE> years;
    int pcYear = 2025;
    bool busy = false;
    int closes = 0, clears = 0, notices = 0;
    std::vector<std::pair<int, std::array<BYTE, 8>>> sent;
    std::vector<ListPopupRequest> lists;

    HINSTANCE CalendarResources() override { return uitest::Bundle(); }
    void CalendarYearRecords(const BYTE** data, size_t* size) override
    {
        *data = years.data();
        *size = years.size();
    }
    int CalendarPcYear() override { return pcYear; }
    BOOL CalendarBusy() override { return busy; }
    void CalendarClosePopups() override { ++closes; }
    void CalendarOpenYearList(CWnd*, int, const ListPopupRequest& r) override { lists.push_back(r); }
    void CalendarRequestDay(int code, const BYTE (&payload)[8]) override
    {
        std::array<BYTE, 8> a;
        std::copy(payload, payload + 8, a.begin());
        sent.push_back({code, a});
        busy = true;
    }
    void CalendarClearSavedSearch() override { ++clears; }
    void CalendarNoRecordings() override { ++notices; }

    // Appends a zeroed record whose first four bytes hold the year big-endian, and returns that
    // record's index.
    size_t AddYear(int year)
    {
        years.resize(years.size() + YearRecord::kSize, 0);
        StoreBE32(years.data() + years.size() - YearRecord::kSize, static_cast<DWORD>(year));
        return years.size() / YearRecord::kSize - 1;
    }
    // Assumes 376-byte records: four year bytes and then 12 × 31 flags, with month and day counted
    // from zero. Mark(y, 5, 19) sets byte y*376 + 4 + 155 + 19, which is 20 June.
    void Mark(size_t rec, int month, int day) { years[rec * 376 + 4 + month * 31 + day] = 1; }
};

class PlayCalendarPageTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.MoveWindow(50, 50, 618, 546);
    }
    CPlayCalendarPage* Open(const CalendarPageConfig& config = {})
    {
        // DeleteOnDestroy(&page) also nulls `page` when the window goes, which
        // YearListAndNoRecordings checks. TearDown therefore destroys only a page that is still
        // open.
        page = new CPlayCalendarPage(&sink, config);
        page->DeleteOnDestroy(&page);
        EXPECT_TRUE(page->Create(IDD_PLAY_CALENDAR, &host));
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
    Host sink;
    CPlayCalendarPage* page = nullptr;
};

}  // namespace

TEST_F(PlayCalendarPageTest, OpensOnTheLatestMonthAndADayClickSendsItsRequest)
{
    // Flags 4 March, 7 June and 20 June (zero-based 2/3, 5/6 and 5/19). June is the latest flagged
    // month, so the page opens on month 5.
    const size_t y = sink.AddYear(2025);
    sink.Mark(y, 2, 3);
    sink.Mark(y, 5, 6);
    sink.Mark(y, 5, 19);
    Open();
    EXPECT_EQ(page->Year(), 2025);
    EXPECT_EQ(page->Month(), 5);
    for (int m = 0; m < 12; ++m) {
        // Month states: the shown month is 1, another month with recordings is 0, and a month
        // without recordings is 3 and disabled.
        EXPECT_EQ(page->m_months[m].GetSkinState(), m == 5 ? 1 : m == 2 ? 0 : 3) << m;
        EXPECT_EQ(page->m_months[m].IsButtonEnabled(), (m == 5 || m == 2) ? TRUE : FALSE) << m;
    }
    // June 2025 starts on a Sunday: 30 buttons from column 0.
    CRect rc;
    // m_days[6] is 7 June. Its left offset is 6 * 57 + 4 = 346 and its top is 107 from the page
    // edge.
    page->m_days[6].GetWindowRect(&rc);
    CRect pageRc;
    page->GetWindowRect(&pageRc);
    EXPECT_EQ(rc.left - pageRc.left, 6 * 57 + 4);
    EXPECT_EQ(rc.top - pageRc.top, 107);
    EXPECT_TRUE(page->m_days[29].IsWindowVisible());
    // June has 30 days, so the 31st button is hidden.
    EXPECT_FALSE(page->m_days[30].IsWindowVisible());
    // The flagged 7th shows state 1 and the unflagged 8th shows state 0.
    EXPECT_EQ(page->m_days[6].GetSkinState(), 1);
    EXPECT_EQ(page->m_days[7].GetSkinState(), 0);
    rztest::SaveScreenshot(page->GetWidget(), "search_calendar");

    // The month buttons' face: Arial 16 points, weight 400.
    LOGFONT lf{};
    ASSERT_TRUE(page->m_months[0].m_font.GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, SkinFontHeight(16));
    EXPECT_EQ(lf.lfWeight, 400);

    // A day without recordings sends nothing and is not the day; one with
    // them sends its 8 bytes.
    wintest::Click(page->m_days[7].GetWidget(), QPoint(10, 10));
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(page->Day(), 0);
    wintest::Click(page->m_days[19].GetWidget(), QPoint(10, 10));
    ASSERT_EQ(sink.sent.size(), 1u);
    // The payload carries 2025 big-endian as 0x07E9 in bytes 2–3, then month and day counted from
    // one. Zero-based month 5, day 19 therefore becomes 6, 20.
    EXPECT_EQ(sink.sent[0].first, 263);
    const std::array<BYTE, 8> want = {0, 0, 0x07, 0xE9, 6, 20, 0, 0};
    EXPECT_EQ(sink.sent[0].second, want);
    // With the default configuration a day request clears the saved search once, and the popups
    // are closed at least twice along the way.
    EXPECT_EQ(sink.clears, 1);
    EXPECT_GE(sink.closes, 2);
    // While the request is out, days and months ignore clicks, and the day
    // its reply opens on stays the one asked for.
    wintest::Click(page->m_days[6].GetWidget(), QPoint(10, 10));
    wintest::Click(page->m_months[2].GetWidget(), QPoint(10, 10));
    EXPECT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(page->Month(), 5);
    EXPECT_EQ(page->Day(), 19);
    // Once busy is cleared, a month click goes through and moves the shown state from June to
    // March.
    sink.busy = false;
    wintest::Click(page->m_months[2].GetWidget(), QPoint(10, 10));
    EXPECT_EQ(page->Month(), 2);
    EXPECT_EQ(page->m_months[2].GetSkinState(), 1);
    EXPECT_EQ(page->m_months[5].GetSkinState(), 0);
}

TEST_F(PlayCalendarPageTest, BackupCalendarSendsItsOwnCodeAndKeepsTheSavedSearch)
{
    sink.Mark(sink.AddYear(2031), 7, 3);
    // The clock year lies past the range, yet the page still lands on 2031, the only year with a
    // record.
    sink.pcYear = 2045;  // a clock past the range starts at 2037 and searches back
    Open({kTransInfoDayReq, false, 1752});
    EXPECT_EQ(page->Year(), 2031);
    wintest::Click(page->m_days[3].GetWidget(), QPoint(10, 10));
    ASSERT_EQ(sink.sent.size(), 1u);
    // This configuration sends code 291 instead of 263 and leaves the saved search alone, so
    // clears stays 0.
    EXPECT_EQ(sink.sent[0].first, 291);
    EXPECT_EQ(sink.clears, 0);
}

TEST_F(PlayCalendarPageTest, YearListAndNoRecordings)
{
    sink.Mark(sink.AddYear(2024), 1, 0);
    Open();
    wintest::Click(page->m_labels[9].GetWidget(), QPoint(5, 5));
    ASSERT_EQ(sink.lists.size(), 1u);
    // The list holds 38 years and item 24 is "2024", so it runs from 2000 to 2037.
    EXPECT_EQ(sink.lists[0].items.size(), 38u);
    EXPECT_EQ(sink.lists[0].nWidth, 210);
    EXPECT_EQ(sink.lists[0].items[24], "2024");
    // Item 5 of the year list is 2005, a year with no record, so every month is disabled.
    page->OnYearChosen(0, 5);  // 2005 has no record
    EXPECT_EQ(page->Year(), 2005);
    for (int m = 0; m < 12; ++m)
        EXPECT_FALSE(page->m_months[m].IsButtonEnabled());
    EXPECT_TRUE(page->m_days[30].IsWindowVisible());  // January's 31 days, none on
    wintest::Click(page->m_days[0].GetWidget(), QPoint(10, 10));
    EXPECT_TRUE(sink.sent.empty());
    page->DestroyWindow();
    wintest::FlushDeletes();
    EXPECT_EQ(page, nullptr);

    Host empty;
    // One hundred bytes cannot hold a whole record, so the page reports no recordings once and
    // hides every day button.
    empty.years.resize(100, 0xFF);  // not even one whole record
    CPlayCalendarPage* p = new CPlayCalendarPage(&empty);
    p->DeleteOnDestroy();
    ASSERT_TRUE(p->Create(IDD_PLAY_CALENDAR, &host));
    EXPECT_EQ(empty.notices, 1);
    for (int j = 0; j < 31; ++j)
        EXPECT_FALSE(p->m_days[j].IsWindowVisible());
    p->DestroyWindow();
    wintest::FlushDeletes();
}
