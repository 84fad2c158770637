/*
 * Tests the event-list code behind the search pages: first the plain helpers (building and
 * counting EventItems, mapping saved filters, time and channel texts), then CPlayEventListPage and
 * CEventSearchPage as widgets driven through a PageHostFake. Records builds records in the wire
 * layout that both the helper tests and the fake's reply use. Each page fixture opens one page per
 * test and destroys it before deferred deletes are flushed and the base fixture tears down. A test
 * that reopens a page in a loop nulls the pointer so TearDown does not destroy it twice.
 */
#include <gtest/gtest.h>

#include "tests/search/PageHostFake.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"

using pagetest::OpenPage;

namespace {

// Builds one record per (mask, kind) pair through FakeWindow, with starts 100 seconds apart from
// 1700000000, each lasting 30 seconds. The two leading time fields are the start plus 0xA0000000
// and 0xB0000000, so every field of every record differs and can be checked on the wire.
std::vector<BYTE> Records(std::initializer_list<std::pair<DWORD, BYTE>> maskKinds)
{
    pagetest::FakeWindow w(nullptr);
    DWORD t = 1700000000;
    for (const auto& [mask, kind] : maskKinds) {
        w.AddRecord(mask, kind, 0xA0000000u + t, 0xB0000000u + t, t, t + 30);
        t += 100;
    }
    return w.records;
}

}  // namespace

TEST(EventItems, KeepsTheWindowsChannelsAndCountsEachKind)
{
    // kinds: alarm, motion (not our channel), motion, odd 3, audio, alarm, 0
    const std::vector<BYTE> r =
        Records({{0x1, 1}, {0x100, 2}, {0x3, 2}, {0x1, 3}, {0x2, 4}, {0x8001, 1}, {0x1, 0}});
    EventItems items;
    // With channels 0x00FF only the 0x100 motion record drops (0x8001 stays, sharing channel 1),
    // leaving 6 items. Kinds 3 and 0 are kept but get index -1, while alarm, motion and audio each
    // number their own items from 0.
    items.Build(r.data(), r.size() + 7, 0x00FF);  // a ragged tail is not read
    ASSERT_EQ(items.items.size(), 6u);
    EXPECT_EQ(items.alarmCount, 2);
    EXPECT_EQ(items.motionCount, 1);
    EXPECT_EQ(items.audioCount, 1);
    const int indexes[6] = {0, 0, -1, 0, 1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(items.items[size_t(i)].index, indexes[i]) << i;
    // The motion item outside the channels shifted no index.
    const EventItem* m = items.Find(kEventMotion, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mask, 0x3u);
    EXPECT_EQ(items.Find(kEventMotion, 1), nullptr);
    EXPECT_EQ(items.Find(kEventAlarm, -1), nullptr);

    // A reply of the buffer's whole size and one record more keeps 100,000.
    std::vector<BYTE> big(24 * (kMaxEventItems + 1), 0);
    // Each record gets mask byte 3 set to 1 and kind byte 4 set to 2 (motion), so all of them pass
    // the channel filter and only the cap limits the count.
    for (size_t i = 0; i < kMaxEventItems + 1; ++i) {
        big[i * 24 + 3] = 1;
        big[i * 24 + 4] = 2;
    }
    items.Build(big.data(), big.size(), 0xFFFF);
    EXPECT_EQ(items.items.size(), kMaxEventItems);
    EXPECT_EQ(items.motionCount, int(kMaxEventItems));
    // A null buffer gives no items even with a nonzero size.
    items.Build(nullptr, 48, 0xFFFF);
    EXPECT_TRUE(items.items.empty());
}

TEST(EventItems, FilterMappingAndRowTexts)
{
    // Saved values 0, 1 and 2 pick the filters 1, 2 and 4; any other saved value, large or
    // negative, falls back to 1.
    const std::pair<int, int> filters[] = {{0, 1}, {1, 2}, {2, 4}, {3, 1}, {255, 1}, {-1, 1}};
    for (auto [saved, filter] : filters)
        EXPECT_EQ(EventFilterFromSaved(saved), filter) << saved;
    EXPECT_EQ(SavedFromEventFilter(kEventAudio), 2);
    // The kind bits used in requests differ from the filter values: alarm 0x02, motion 0x04, audio
    // 0x10.
    EXPECT_EQ(EventKindBit(kEventAlarm), 0x02);
    EXPECT_EQ(EventKindBit(kEventMotion), 0x04);
    EXPECT_EQ(EventKindBit(kEventAudio), 0x10);

    // Order 0 is year-month-day, 1 month-day-year and 2 day-month-year; an unknown order gives an
    // empty string.
    const DWORD t = static_cast<DWORD>(rztest::UtcTime(2009, 3, 7, 14, 5, 30));
    struct Case {
        DWORD time;
        int order;
        const char* text;
    } cases[] = {
        {t, 0, "2009-03-07 14:05:30"},
        {t, 1, "03-07-2009 14:05:30"},
        {t, 2, "07-03-2009 14:05:30"},
        {t, 3, ""},
        {0x80000000u, 0, "1970-01-01 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatEventTime(c.time, c.order), c.text) << c.order;
    // Each set bit gives its one-based channel as two digits and a space: 0x8005 has bits 0, 2 and
    // 15, hence 01, 03 and 16.
    EXPECT_EQ(EventChannelsText(0x8005), "01 03 16 ");
    EXPECT_EQ(EventChannelsText(0), "");
}

namespace {

class EventListTest : public pagetest::PageTest {
protected:
    CPlayEventListPage* Open()
    {
        page = OpenPage<CPlayEventListPage>(host, IDD_PLAY_EVENT_LIST, fake.get());
        return page;
    }
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        wintest::FlushDeletes();
        PageTest::TearDown();
    }
    CPlayEventListPage* page = nullptr;
};

}  // namespace

TEST_F(EventListTest, OpensOnTheFirstKindAndPlaysTheSecondMotionEvent)
{
    // With channels 0x0F every record stays (0x8005 shares bits 0 and 2), giving three alarm rows
    // and two motion rows.
    fake->records = Records({{0x1, 1}, {0x8005, 2}, {0x1, 1}, {0x2, 2}, {0x4, 1}});
    fake->channelMask = 0x0000000F;
    Open();
    EXPECT_EQ(page->Filter(), kEventAlarm);
    EXPECT_EQ(page->m_btnFilter[0].GetSkinState(), 1);
    EXPECT_EQ(page->m_list.GetItemCount(), 3);
    EXPECT_EQ(page->SelectedRow(), 0);
    EXPECT_TRUE(page->m_btnPlay.IsButtonEnabled());
    // Column 0 is the start time in year-month-day order, here the first record's start of
    // 1700000000.
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "2023-11-14 22:13:20");
    rztest::SaveScreenshot(page->GetWidget(), "search_event_list");

    wintest::Click(page->m_btnFilter[1].GetWidget(), QPoint(20, 10));
    EXPECT_EQ(page->Filter(), kEventMotion);
    EXPECT_EQ(page->m_btnFilter[0].GetSkinState(), 0);
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    EXPECT_EQ(page->m_list.GetItemText(0, 2), "01 03 16 ");

    // The y lands 3 pixels into the second row below the header.
    const int y = page->m_list.HeaderHeight() + page->m_list.RowHeight() + 3;
    wintest::Click(page->m_list.GetWidget(), QPoint(30, y));
    EXPECT_EQ(page->SelectedRow(), 1);
    wintest::Click(page->m_btnPlay.GetWidget(), QPoint(10, 10));
    ASSERT_EQ(fake->plays.size(), 1u);
    const PagePlayRequest& p = fake->plays[0];
    EXPECT_EQ(p.code, ToRecorder::PLAY_EVENT_REQ);
    BYTE wire[24];
    EncodeRangeRecord(p.range, wire);
    // The second motion row is the fourth record, so its start is 1700000000 + 300. The wire range
    // takes the page's channel mask 0x0F rather than the record's 0x2, then the motion bit 0x04,
    // then the record's two leading fields and its start and end, all big-endian.
    const DWORD t = 1700000000 + 300;
    const BYTE want[24] = {0, 0, 0, 0x0F, 0x04, 0, 0, 0,
                           BYTE((0xA0000000u + t) >> 24), BYTE((0xA0000000u + t) >> 16), BYTE((0xA0000000u + t) >> 8),
                           BYTE(0xA0000000u + t), BYTE((0xB0000000u + t) >> 24), BYTE((0xB0000000u + t) >> 16),
                           BYTE((0xB0000000u + t) >> 8), BYTE(0xB0000000u + t), BYTE(t >> 24), BYTE(t >> 16),
                           BYTE(t >> 8), BYTE(t), BYTE((t + 30) >> 24), BYTE((t + 30) >> 16), BYTE((t + 30) >> 8),
                           BYTE(t + 30)};
    EXPECT_EQ(0, std::memcmp(wire, want, 24));
    EXPECT_EQ(p.saved.kind, 1);
    EXPECT_EQ(p.saved.eventFilter, 1);
    EXPECT_EQ(p.saved.eventIndex, 1u);
    EXPECT_EQ(p.saved.time, t);
    EXPECT_TRUE(p.copyKeptLists);
    ASSERT_EQ(fake->playTables.size(), 1u);
    EXPECT_EQ(fake->playTables[0], std::make_pair(kEventMotion, 1));
    // absTimes carries bytes 8 to 15 of that wire record, the two fields before the times.
    ASSERT_EQ(fake->absTimes.size(), 1u);
    EXPECT_EQ(0, std::memcmp(fake->absTimes[0].first.data(), want + 8, 4));
    EXPECT_EQ(0, std::memcmp(fake->absTimes[0].second.data(), want + 12, 4));
}

TEST_F(EventListTest, ReopenedListSelectsTheSavedRow)
{
    struct Case {
        std::vector<BYTE> records;
        SavedSearch saved;
        int filter, selected;
        DWORD indexAfter;
    };
    // motionRow1 saves motion row 1 with all 16 channels; the variants below change only the
    // index, the mask or the filter.
    SavedSearch motionRow1;
    motionRow1.saved = 1;
    motionRow1.kind = 1;
    motionRow1.eventFilter = 1;
    motionRow1.eventIndex = 1;
    motionRow1.mask = 0xFFFF;
    SavedSearch noSuchRow = motionRow1;
    noSuchRow.eventIndex = 7;
    SavedSearch otherMask = motionRow1;
    otherMask.mask = 0x3;
    SavedSearch oddFilter = motionRow1;
    oddFilter.eventFilter = 9;
    oddFilter.eventIndex = 0xFFFFFFFF;
    const std::vector<BYTE> mixed = Records({{0x1, 2}, {0x1, 1}, {0x1, 2}, {0x1, 4}});
    // Without a saved search the page opens on the first kind that has events (audio when only
    // audio exists) and selects its first row. With no records at all it shows alarm with nothing
    // selected.
    const std::vector<Case> cases = {
        {mixed, motionRow1, kEventMotion, 1, 1},
        {mixed, noSuchRow, kEventMotion, -1, 7},   // a saved index with no row selects nothing
        {mixed, otherMask, kEventMotion, 0, 0},    // other channels: the index starts over
        {mixed, oddFilter, kEventAlarm, -1, 0xFFFFFFFF},
        {Records({{0x1, 4}, {0x1, 4}}), SavedSearch{}, kEventAudio, 0, 0},
        {{}, SavedSearch{}, kEventAlarm, -1, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        fake->records = c.records;
        fake->saved = c.saved;
        Open();
        EXPECT_EQ(page->Filter(), c.filter) << i;
        EXPECT_EQ(page->SelectedRow(), c.selected) << i;
        EXPECT_EQ(fake->saved.eventIndex, c.indexAfter) << i;
        // A restored row past the first is also scrolled to the top of the list.
        if (c.selected > 0)
            EXPECT_EQ(page->m_list.GetTopIndex(), c.selected) << i;
        page->DestroyWindow();
        wintest::FlushDeletes();
        // Cleared so the next pass and TearDown do not destroy a page that is already gone.
        page = nullptr;
    }
}

TEST_F(EventListTest, PlayWithoutARowClosesWithoutSending)
{
    Open();
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    // With no rows, Play is sent as a command straight to the page. The page closes without a play
    // request but still hands one play table to the host.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(482, BN_CLICKED), 0);
    EXPECT_TRUE(fake->plays.empty());
    EXPECT_EQ(fake->closes, 1);
    EXPECT_EQ(fake->playTables.size(), 1u);
    // Busy: the kind buttons wait.
    fake->busy = true;
    wintest::Click(page->m_btnFilter[2].GetWidget(), QPoint(20, 10));
    EXPECT_EQ(page->Filter(), kEventAlarm);
    // Prev is not held back by busy.
    wintest::Click(page->m_btnPrev.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(fake->prevs, 1);
}

namespace {

class EventSearchTest : public pagetest::PageTest {
protected:
    CEventSearchPage* Open()
    {
        page = OpenPage<CEventSearchPage>(host, IDD_EVENT_SEARCH, fake.get());
        return page;
    }
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        wintest::FlushDeletes();
        PageTest::TearDown();
    }
    CString Text(int i) const
    {
        CString t;
        page->m_labels[i].GetWindowText(t);
        return t;
    }
    CEventSearchPage* page = nullptr;
};

}  // namespace

TEST_F(EventSearchTest, SearchSendsAllChannelsAndEveryKind)
{
    // The page's own mask is 0x3, yet the search asks for all 16 channels and the six kind bits
    // 0x3F.
    fake->channelMask = 0x3;
    fake->saved.saved = 1;
    Open();
    // The default range is the whole of the fake's today, 15 June 2025, from 00:00:00 to 23:59:59.
    EXPECT_EQ(Text(6), "2025.");
    EXPECT_EQ(Text(12), "15.");
    EXPECT_EQ(Text(9), "00 : 00 : 00");
    EXPECT_EQ(Text(13), "23 : 59 : 59");
    rztest::SaveScreenshot(page->GetWidget(), "search_event_search");
    wintest::Click(page->m_btnSearch.GetWidget(), QPoint(10, 10));
    ASSERT_EQ(fake->searches.size(), 1u);
    const RangeRecord& r = fake->searches[0];
    EXPECT_EQ(r.mask, 0x0000FFFFu);
    EXPECT_EQ(r.kinds, 0x3F);
    EXPECT_EQ(r.start, DWORD(rztest::UtcTime(2025, 6, 15, 0, 0, 0)));
    EXPECT_EQ(r.end, DWORD(rztest::UtcTime(2025, 6, 15, 23, 59, 59)));
    // Searching clears the saved flag that was set before the page opened.
    EXPECT_EQ(fake->saved.saved, 0);
    // Busy: the labels wait, Search does not.
    wintest::Click(page->m_labels[6].GetWidget(), QPoint(5, 5));
    wintest::Click(page->m_labels[13].GetWidget(), QPoint(5, 5));
    EXPECT_TRUE(fake->lists.empty());
    EXPECT_TRUE(fake->times.empty());
    wintest::Click(page->m_btnSearch.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(fake->searches.size(), 2u);
}

TEST_F(EventSearchTest, TheStartStaysBeforeTheEnd)
{
    // Month and day are zero-based, so today is 1 March 2024 and the start opens on 1 March
    // 00:00:00.
    fake->todayYear = 2024;
    fake->todayMonth = 2;  // March
    fake->todayDay = 0;
    Open();
    struct Step {
        int field, row;                  // list fields 0-2 / 4-6; 3 and 7 times (row = hour)
        int startMonth, startDay, endMonth, endDay, endHour;
    } steps[] = {
        {6, 29, 2, 0, 2, 29, 23},   // end day 30
        {5, 1, 2, 0, 2, 29, 23},    // end in February would fall before 1 March: refused
        {2, 30, 2, 0, 2, 29, 23},   // start day 31 is after the end: refused
        {7, 0, 2, 0, 2, 29, 0},     // end 00:59:59 is still after the start
        {3, 5, 2, 0, 2, 29, 0},     // start 05:00:00
        {1, 1, 1, 0, 2, 29, 0},     // start in February
        {2, 30, 1, 0, 2, 29, 0},    // no 31 in February 2024: the list has 29 rows
    };
    // Fields 3 and 7 take an hour row, with 0:0 for the start and 59:59 for the end; the others
    // take a list row. Each step checks the start and end left after the choice, and a refused
    // choice leaves both unchanged.
    for (const Step& s : steps) {
        if (s.field == 3 || s.field == 7)
            page->OnTimeChosen(s.field, s.row, s.field == 7 ? 59 : 0, s.field == 7 ? 59 : 0);
        else
            page->OnListChosen(s.field, s.row);
        EXPECT_EQ(page->Start().month, s.startMonth) << s.field << " " << s.row;
        EXPECT_EQ(page->Start().day, s.startDay) << s.field << " " << s.row;
        EXPECT_EQ(page->End().month, s.endMonth) << s.field << " " << s.row;
        EXPECT_EQ(page->End().day, s.endDay) << s.field << " " << s.row;
        EXPECT_EQ(page->End().hour, s.endHour) << s.field << " " << s.row;
    }
    // February 30 cannot happen: start day 30 of March, then February.
    page->OnTimeChosen(7, 23, 59, 59);
    page->OnListChosen(1, 2);
    page->OnListChosen(2, 29);
    page->OnListChosen(1, 1);
    // 29 February is the last day of February 2024, so the start day drops to index 28 and label 8
    // shows 29.
    EXPECT_EQ(page->Start().month, 1);
    EXPECT_EQ(page->Start().day, 28);
    EXPECT_EQ(Text(8), "29.");
    // An end time before the start keeps the old end.
    page->OnListChosen(6, 28);  // end 29 March
    page->OnListChosen(4, 24);  // end year 2024 (unchanged)
    page->OnListChosen(5, 1);   // end February 29
    // The end is now 29 February 23:59:59, so start 10:00 that day is taken. End 09:00 would fall
    // before it and leaves 23:59:59.
    page->OnTimeChosen(3, 10, 0, 0);
    page->OnTimeChosen(7, 9, 0, 0);
    EXPECT_EQ(page->End().month, 1);
    EXPECT_EQ(page->End().hour, 23);
    EXPECT_EQ(Text(13), "23 : 59 : 59");
}
