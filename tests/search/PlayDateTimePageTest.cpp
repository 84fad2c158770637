/*
 * Tests the date-time play page against the FakeWindow host. Labels 2 to 4 show the year, month
 * and day in the order the date format picks, and label 5 shows the time. Clicking a label opens a
 * real list or time popup through the fake. The tests cover pulling the day back into a shorter
 * month, clamping the clock's year into 2000–2037, the bytes of the play request, and a running
 * local player disabling play.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/search/PageHostFake.h"
#include "tests/support/Screenshot.h"

using pagetest::FakeWindow;
using pagetest::OpenPage;

namespace {

class PlayDateTimePageTest : public pagetest::PageTest {
protected:
    // Opens the page with the fake as its host; the page deletes itself when its window goes.
    CPlayDateTimePage* Open()
    {
        page = OpenPage<CPlayDateTimePage>(host, IDD_PLAY_DATETIME, fake.get());
        return page;
    }
    CString Text(int i) const
    {
        CString t;
        page->m_labels[i].GetWindowText(t);
        return t;
    }
    // Clicks a date label and then row `row` of the list it opens.
    void Pick(int label, int row)
    {
        // Opens the label's list through the fake, clicks the given row of the real popup, and
        // then flushes deletes because the popup removes itself once a row is chosen.
        wintest::Click(page->m_labels[label].GetWidget(), QPoint(5, 5));
        CSearchListPopup* list = fake->popups->List();
        ASSERT_NE(list, nullptr);
        wintest::Click(list->m_items[row].GetWidget(), QPoint(5, 5));
        wintest::FlushDeletes();
    }
    CPlayDateTimePage* page = nullptr;
};

}  // namespace

TEST_F(PlayDateTimePageTest, DayIsPulledBackIntoTheChosenMonth)
{
    // Month and day count from zero, so month 0 and day 10 show as "01." and "11.".
    fake->todayYear = 2023;
    fake->todayMonth = 0;
    fake->todayDay = 10;
    Open();
    EXPECT_EQ(Text(2), "2023.");
    EXPECT_EQ(Text(3), "01.");
    EXPECT_EQ(Text(4), "11.");
    EXPECT_EQ(Text(5), "00 : 00 : 00");
    // The list for January has 31 rows, and row 30 is the 31st.
    Pick(4, 30);  // day 31
    EXPECT_EQ(page->Chosen().day, 30);
    ASSERT_EQ(fake->lists.back().items.size(), 31u);
    EXPECT_EQ(fake->lists.back().nWidth, 180);
    // February 2023 has 28 days, so the chosen day index 30 is pulled down to 27 and the label
    // shows "28.".
    Pick(3, 1);  // February 2023
    EXPECT_EQ(page->Chosen().month, 1);
    EXPECT_EQ(page->Chosen().day, 27);
    EXPECT_EQ(Text(4), "28.");
    // The third list opened is the year list: 38 rows, from 2000 to 2037.
    Pick(2, 24);  // 2024 is a leap year, but clamping only pulls down
    EXPECT_EQ(page->Chosen().year, 2024);
    EXPECT_EQ(page->Chosen().day, 27);
    EXPECT_EQ(fake->lists[2].items.size(), 38u);
    EXPECT_EQ(fake->lists[2].nWidth, 210);
    rztest::SaveScreenshot(page->GetWidget(), "search_datetime_page");
}

TEST_F(PlayDateTimePageTest, DateOrderPicksWhatEachLabelShows)
{
    struct Case {
        int order;
        const char* texts[3];
        size_t firstListSize;
        int firstWidth;
    } cases[] = {
        {0, {"2025.", "06.", "15."}, 38, 210},
        {1, {"06.", "15.", "2025."}, 12, 50},
        {2, {"15.", "06.", "2025."}, 30, 180},
        {7, {"15.", "06.", "2025."}, 0, 0},  // shown day first, but no list
    };
    for (const Case& c : cases) {
        fake->dateFormat = c.order;
        // Clearing the lists and destroying the page in each round makes every case start from a
        // freshly opened page.
        fake->lists.clear();
        Open();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Text(2 + i), c.texts[i]) << c.order;
        wintest::Click(page->m_labels[2].GetWidget(), QPoint(5, 5));
        if (c.firstListSize == 0) {
            EXPECT_TRUE(fake->lists.empty());
        } else {
            ASSERT_EQ(fake->lists.size(), 1u) << c.order;
            EXPECT_EQ(fake->lists[0].items.size(), c.firstListSize) << c.order;
            EXPECT_EQ(fake->lists[0].nWidth, c.firstWidth) << c.order;
        }
        fake->popups->Close();
        page->DestroyWindow();
        wintest::FlushDeletes();
    }
}

TEST_F(PlayDateTimePageTest, PlaySendsTheTimeTheOpenPopupShows)
{
    fake->channelMask = 0x0000000F;
    Open();
    // Field 0 is the year list, so index 9 is 2009; fields 1 and 2 are the month and day, both
    // zero-based.
    page->OnListChosen(0, 9);   // 2009
    page->OnListChosen(1, 2);   // March
    page->OnListChosen(2, 6);   // the 7th
    wintest::Click(page->m_labels[5].GetWidget(), QPoint(5, 5));
    CSearchTimePopup* t = fake->popups->Time();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(fake->times[0].nWidth, 358);
    wintest::Pump(20);
    uitest::UiTest::Press(t->m_sliders[0], QPoint(5, 4));
    // Dragging the first slider far to the right sets the hour to its maximum, 23.
    uitest::UiTest::Drag(t->m_sliders[0], QPoint(400, 4));
    uitest::UiTest::Release(t->m_sliders[0], QPoint(400, 4));
    wintest::Pump(20);
    ASSERT_EQ(t->Result(0), 23);

    wintest::Click(page->m_btnPlay.GetWidget(), QPoint(10, 10));
    wintest::FlushDeletes();
    ASSERT_EQ(fake->plays.size(), 1u);
    const PagePlayRequest& p = fake->plays[0];
    EXPECT_EQ(p.code, ToRecorder::PLAY_ON_REQ);
    BYTE wire[24];
    EncodeRangeRecord(p.range, wire);
    // The mask 0x0F fills bytes 0–3 and the kinds byte 0x3F follows; bytes 8–15 and 20–23 stay
    // zero.
    const BYTE head[8] = {0, 0, 0, 0x0F, 0x3F, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wire, head, 8));
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(wire[i], 0) << i;
    for (int i = 20; i < 24; ++i)
        EXPECT_EQ(wire[i], 0) << i;
    UserTime back;
    // The start time converts back to zero-based month 2 and day 6 of 2009, at hour 23.
    GetTime_tToUsertime(static_cast<std::int32_t>(p.range.start), &back);
    EXPECT_EQ(back.year, 2009);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 6);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 0);
    // Play also saves the search with kind 0, the same start time and the channel mask.
    EXPECT_EQ(p.saved.saved, 1);
    EXPECT_EQ(p.saved.kind, 0);
    EXPECT_EQ(p.saved.time, p.range.start);
    EXPECT_EQ(p.saved.mask, 0x0000000Fu);
    EXPECT_EQ(page->m_labels[5].GetWindowTextLength(), 12);
}

TEST_F(PlayDateTimePageTest, ClockOutsideTheYearsAndALocalPlayer)
{
    struct Case {
        int pcYear, month, day;
        int year, shownMonth, shownDay;
    } cases[] = {
        {2044, 1, 28, 2037, 1, 27},  // 29 February 2044 has no twin in 2037
        {1995, 6, 3, 2000, 6, 3},
        {2031, 11, 30, 2031, 11, 30},
    };
    for (const Case& c : cases) {
        fake->todayYear = c.pcYear;
        fake->todayMonth = c.month;
        fake->todayDay = c.day;
        CPlayDateTimePage p(fake.get());
        EXPECT_EQ(p.Chosen().year, c.year) << c.pcYear;
        EXPECT_EQ(p.Chosen().month, c.shownMonth) << c.pcYear;
        EXPECT_EQ(p.Chosen().day, c.shownDay) << c.pcYear;
    }

    fake->localPlay = true;
    fake->todayYear = 2025;
    Open();
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    // Sending the button's command straight to the page, without a click, still produces no play
    // request.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(482, BN_CLICKED), 0);
    EXPECT_TRUE(fake->plays.empty());
}
