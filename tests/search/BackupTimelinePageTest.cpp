#include <gtest/gtest.h>

#include "tests/search/PageHostFake.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"

using pagetest::OpenPage;

namespace {

class BackupTimelineTest : public pagetest::PageTest {
protected:
    CBackupTimelinePage* Open(int year = 2025, int month = 5, int day = 14)
    {
        page = OpenPage<CBackupTimelinePage>(host, IDD_BACKUP_TIMELINE, fake.get(), year, month, day);
        return page;
    }
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        wintest::FlushDeletes();
        PageTest::TearDown();
    }
    CString Text(UINT id) const
    {
        CString t;
        page->m_labels[id - 790].GetWindowText(t);
        return t;
    }
    void Key(int key) { wintest::Key(page->GetWidget(), key); }
    // A press and release at page column x on the chart.
    void ClickChart(int x) { wintest::Click(page->m_chart.GetWidget(), QPoint(x - 113, 100)); }
    void Mark(int mark) { wintest::Click((mark ? page->m_checkEnd : page->m_checkStart).GetWidget(), QPoint(7, 7)); }
    CBackupTimelinePage* page = nullptr;
};

}  // namespace

TEST_F(BackupTimelineTest, MarksNeverCross)
{
    Open();
    EXPECT_EQ(Text(816), "00 : 00 : 00");
    EXPECT_EQ(Text(818), "23 : 59 : 59");
    EXPECT_EQ(Text(815), "2025 - 06 - 15");
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnUnused.IsWindowVisible());
    EXPECT_EQ(page->m_checkStart.Check(), 1);
    EXPECT_EQ(page->m_labels[810 - 790].GetWidget()->toolTip(), "Alarm");

    // Start at 12:00 by a click at column 257.
    ClickChart(257);
    EXPECT_EQ(page->StartSeconds(), 12 * 3600);
    EXPECT_EQ(Text(816), "12 : 00 : 00");
    Mark(1);
    EXPECT_EQ(page->CurrentMark(), 1);
    EXPECT_EQ(page->m_checkStart.Check(), 0);
    ClickChart(200);  // left of the start: refused
    EXPECT_EQ(page->EndSeconds(), 86399);
    ClickChart(300);
    EXPECT_EQ(page->EndSeconds(), (300 - 113) * 300);
    ClickChart(257);  // the start's own column: the end meets the start
    EXPECT_EQ(page->EndSeconds(), 12 * 3600);
    Mark(0);
    ClickChart(258);  // right of the end: refused
    EXPECT_EQ(page->StartSeconds(), 12 * 3600);

    struct Step {
        int mark, key;  // key 0: the time popup with `h:m:s`
        int h, m, s;
        int start, end;
    } steps[] = {
        {1, 0, 23, 55, 0, 43200, 86100},
        {1, Qt::Key_Right, 0, 0, 0, 43200, 86400},  // 24:00:00 can be reached
        {1, Qt::Key_Right, 0, 0, 0, 43200, 86400},  // and not passed
        {1, 0, 11, 0, 0, 43200, 86400},             // end before the start: refused
        {1, 0, 12, 0, 0, 43200, 43200},             // end on the start: taken
        {0, 0, 12, 0, 0, 43200, 43200},             // the start unchanged: refused
        {0, Qt::Key_Right, 0, 0, 0, 43200, 43200},  // the start cannot pass the end
        {0, Qt::Key_Left, 0, 0, 0, 42900, 43200},
        {1, Qt::Key_Left, 0, 0, 0, 42900, 42900},   // the end comes down to the start
        {1, Qt::Key_Left, 0, 0, 0, 42900, 42900},   // and not below it
        {1, 0, 23, 59, 59, 42900, 86399},
        {1, Qt::Key_Right, 0, 0, 0, 42900, 86399},  // 23:59:59 + 300 s passes midnight: stays
    };
    for (const Step& s : steps) {
        Mark(s.mark);
        if (s.key)
            Key(s.key);
        else
            page->OnTimeChosen(s.mark ? 3 : 1, s.h, s.m, s.s);
        EXPECT_EQ(page->StartSeconds(), s.start) << s.h << ":" << s.m << " key " << s.key;
        EXPECT_EQ(page->EndSeconds(), s.end) << s.h << ":" << s.m << " key " << s.key;
    }
}

// The popup's answer goes to the mark whose label opened it.
TEST_F(BackupTimelineTest, ThePopupsAnswerGoesToTheMarkThatOpenedIt)
{
    Open();
    page->OnTimeChosen(1, 8, 0, 0);
    page->OnTimeChosen(3, 20, 0, 0);
    // The start's popup, then End chosen while it is open: closing it
    // hands the start's own time back to the start, and the end keeps its
    // time.
    wintest::Click(page->m_labels[816 - 790].GetWidget(), QPoint(6, 6));
    ASSERT_NE(fake->popups->Time(), nullptr);
    Mark(1);
    EXPECT_EQ(page->CurrentMark(), 1);
    fake->popups->Close();
    wintest::FlushDeletes();
    EXPECT_EQ(page->StartSeconds(), 8 * 3600);
    EXPECT_EQ(page->EndSeconds(), 20 * 3600);
    EXPECT_EQ(Text(818), "20 : 00 : 00");
    // A late answer for the start lands on the start even so.
    page->OnTimeChosen(1, 9, 30, 0);
    EXPECT_EQ(page->StartSeconds(), 9 * 3600 + 30 * 60);
    EXPECT_EQ(page->EndSeconds(), 20 * 3600);

    // An end at 24:00:00 survives its popup opened and closed untouched.
    Mark(1);
    page->OnTimeChosen(3, 23, 55, 0);
    Key(Qt::Key_Right);
    ASSERT_EQ(page->EndSeconds(), 86400);
    wintest::Click(page->m_labels[818 - 790].GetWidget(), QPoint(6, 6));
    ASSERT_NE(fake->popups->Time(), nullptr);
    fake->popups->Close();
    wintest::FlushDeletes();
    EXPECT_EQ(page->EndSeconds(), 86400);
    EXPECT_EQ(Text(818), "24 : 00 : 00");
}

TEST_F(BackupTimelineTest, PeriodEndingAtMidnightAndAStaleSizeReply)
{
    fake->channelMask = 0x00000013;
    Open(2024, 1, 28);  // 29 February 2024
    page->OnTimeChosen(1, 22, 30, 0);
    Mark(1);
    page->OnTimeChosen(3, 23, 55, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(818), "24 : 00 : 00");
    RangeRecord period;
    ASSERT_TRUE(page->BackupPeriod(&period));
    EXPECT_EQ(period.mask, 0x13u);
    EXPECT_EQ(period.kinds, 0x3F);
    EXPECT_EQ(period.start, DWORD(rztest::UtcTime(2024, 2, 29, 22, 30, 0)));
    EXPECT_EQ(period.end, DWORD(rztest::UtcTime(2024, 3, 1, 0, 0, 0)));

    wintest::Click(page->m_btnCalculate.GetWidget(), QPoint(10, 10));
    ASSERT_EQ(fake->size.requests.size(), 1u);
    EXPECT_EQ(fake->size.requests[0].first.end, period.end);
    const unsigned asked = fake->size.requests[0].second;
    EXPECT_FALSE(page->m_btnCalculate.IsButtonEnabled());
    fake->busy = true;  // the size code marks the window busy

    // While the size is out: a press on the chart is ignored, the arrows,
    // the check boxes and the popup still move the marks.
    ClickChart(150);
    EXPECT_EQ(page->EndSeconds(), 86400);
    Key(Qt::Key_Left);
    EXPECT_EQ(page->EndSeconds(), 86100);
    EXPECT_EQ(page->PeriodGeneration(), asked + 1);
    EXPECT_EQ(fake->size.changes.back(), asked + 1);
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    wintest::Click(page->m_btnPrev.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(fake->prevs, 0);

    // The reply for the period before the move changes nothing.
    fake->busy = false;
    EXPECT_FALSE(page->ShowBackupSize(asked, 2048, "2 MByte", FALSE, TRUE));
    EXPECT_EQ(Text(819), "");
    EXPECT_FALSE(page->m_btnBackup.IsButtonEnabled());
    EXPECT_TRUE(page->m_btnCalculate.IsButtonEnabled());
    EXPECT_EQ(page->m_nBackupKByte, 0u);

    wintest::Click(page->m_btnCalculate.GetWidget(), QPoint(10, 10));
    ASSERT_EQ(fake->size.requests.size(), 2u);
    EXPECT_TRUE(page->ShowBackupSize(fake->size.requests[1].second, 2047, "1 MByte", FALSE, TRUE));
    EXPECT_EQ(Text(819), "1 MByte");
    EXPECT_EQ(page->m_nShownSize, 1);
    EXPECT_EQ(page->m_nSizeUnit, 1);
    EXPECT_TRUE(page->m_btnBackup.IsButtonEnabled());
    rztest::SaveScreenshot(page->GetWidget(), "search_backup_timeline");
    wintest::Click(page->m_btnBackup.GetWidget(), QPoint(10, 10));
    ASSERT_EQ(fake->size.backups.size(), 1u);
    EXPECT_EQ(fake->size.backups[0].start, period.start);

    wintest::Click(page->m_btnPrev.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(fake->prevs, 1);
    wintest::Pump(20);
    wintest::FlushDeletes();
    EXPECT_TRUE(fake->popupCloses > 0);
    page = nullptr;  // closed itself
}

TEST_F(BackupTimelineTest, BandBetweenTheMarksAndMarksOutsideTheView)
{
    // A segment on channel 1 from 09:00 to 12:00.
    fake->AddRecord(0x1, 0x04, 0, 0, DWORD(rztest::UtcTime(2025, 6, 15, 9, 0, 0)),
                    DWORD(rztest::UtcTime(2025, 6, 15, 12, 0, 0)));
    Open();
    page->OnTimeChosen(1, 6, 0, 0);
    Mark(1);
    page->OnTimeChosen(3, 18, 0, 0);
    wintest::Pump(20);
    QImage shot = page->GetWidget()->grab().toImage();
    QImage chart = page->m_chart.GetWidget()->grab().toImage();
    rztest::SaveImage(shot, "search_backup_timeline_marks");
    const QImage* empty = CBitmap::FromHandle(page->m_bmpChart.GetHandle())->GetImage();
    ASSERT_NE(empty, nullptr);
    // Row 8's lane (no segment): inside the band the empty chart shows,
    // outside it the page.
    const int y = 76 + 18 * 8 + 2 - 70;
    const int inBand = 113 + 15 * 12 + 5 - 113, beforeBand = 113 + 3 * 12 - 113;
    EXPECT_EQ(chart.pixel(inBand, y), empty->pixel(inBand, y));
    EXPECT_NE(chart.pixel(beforeBand, y), empty->pixel(beforeBand, y));

    // Zoom into 10:00-11:00: both marks lie outside, the band fills the chart.
    CWnd& c = page->m_chart;
    uitest::UiTest::Press(c, QPoint(233 - 113, 200));
    uitest::UiTest::Drag(c, QPoint(245 - 113, 200));
    uitest::UiTest::Release(c, QPoint(245 - 113, 200));
    EXPECT_EQ(page->Geometry().viewStart, 36000);
    EXPECT_EQ(page->Geometry().viewEnd, 39600);
    EXPECT_EQ(Text(820), "10");
    wintest::Pump(20);
    chart = page->m_chart.GetWidget()->grab().toImage();
    for (int x : {0, 100, 287})
        EXPECT_EQ(chart.pixel(x, y), empty->pixel(x, y)) << x;
    // A right click zooms back out.
    wintest::Mouse(c.GetWidget(), QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
    EXPECT_GT(page->Geometry().viewEnd - page->Geometry().viewStart, 3600);
}
