// The log views over the test recorder's log records: every kind and
// sub-kind, with detail data, as the recorder would send them.
#include <gtest/gtest.h>

#include "search/LogDetailPage.h"
#include "search/LogListPage.h"
#include "search/LogRegionViews.h"
#include "tests/search/LogViewTestHost.h"
#include "tools/recorder-sim/RecorderSim.h"

using namespace logtest;

namespace {

class LogFixtureTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.MoveWindow(0, 0, 618, 546);
    }
    void TearDown() override
    {
        Close();
        UiTest::TearDown();
    }
    template <class T, class... A> T* Open(UINT id, A... args)
    {
        Close();
        auto* p = new T(&sink, args...);
        p->DeleteOnDestroy(reinterpret_cast<T**>(&view));
        view = p;
        EXPECT_TRUE(p->Create(id, &host));
        wintest::Pump(5);
        return p;
    }
    void Close()
    {
        if (view)
            view->DestroyWindow();
        wintest::FlushDeletes();
        view = nullptr;
    }
    FakeLogHost sink;
    CSkinDialog* view = nullptr;
};

} // namespace

TEST_F(LogFixtureTest, EveryOperationRecordOpensAViewWithItsDetails)
{
    const std::vector<uint8_t> reply = rzsim::BuildLogRecords(256, 120);
    sink.reply.assign(reply.begin(), reply.end());
    auto* all = Open<CLogListPage>(IDD_LOG_ALL, LogPage::All);
    ASSERT_EQ(sink.records.size(), 120u);
    // Three archive records are hidden from the first account.
    ASSERT_EQ(all->GetRowCount(), 117);
    EXPECT_EQ(all->m_list.GetItemText(0, 0), "00120");

    // Walk the first round of kinds (records 1-44) as a user would: select
    // each row, press Details where it is enabled, and look at the view.
    std::vector<Opened> views;
    for (int row = all->GetRowCount() - 1; row >= 0; --row) {
        const int index = all->m_nRowRecord[static_cast<size_t>(row)];
        if (index >= 44)
            continue;
        all->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (!all->m_btnDetails.IsButtonEnabled())
            continue;
        sink.opened.clear();
        all->OnDetails();
        ASSERT_EQ(sink.opened.size(), 1u) << index;
        views.push_back(sink.opened[0]);
    }
    // Sub-kinds 4, 13-22 of the first round (9 is hidden here).
    ASSERT_EQ(views.size(), 11u);
    for (const Opened& v : views) {
        const LogCopy& r = sink.records[static_cast<size_t>(v.b)];
        const int sub = LogSubKindIndex(r.SubKind());
        if (v.what == "schedule") {
            EXPECT_TRUE(sub == 15 || sub == 20);
            auto* page = Open<CLogSchedulePage>(IDD_LOG_SCHEDULE, v.a, v.b, v.c);
            ASSERT_EQ(page->m_grid.GetCellCount(), 168);
            EXPECT_NE(page->m_before, page->m_after) << sub;
            continue;
        }
        ASSERT_EQ(v.what, "detail");
        auto* page = Open<CLogDetailPage>(IDD_LOG_DETAIL, v.a, v.b, v.c);
        if (sub == 21) {
            EXPECT_EQ(page->m_list.GetItemCount(), 2);
            continue;
        }
        EXPECT_GT(page->m_list.GetItemCount(), 2) << "sub-kind " << sub;
    }

    // The archive record on the Archive list, with its detail rows.
    sink.selection = 18; // the first round's archive record
    auto* archive = Open<CLogListPage>(IDD_LOG_ARCHIVE, LogPage::Archive);
    ASSERT_TRUE(archive->m_btnDetails.IsButtonEnabled());
    sink.opened.clear();
    archive->OnDetails();
    ASSERT_EQ(sink.opened.size(), 1u);
    EXPECT_EQ(sink.opened[0], (Opened{"detail", 2, 17, 9}));
    auto* detail = Open<CLogDetailPage>(IDD_LOG_DETAIL, 2, 17, 9);
    ASSERT_EQ(detail->m_list.GetItemCount(), 2 + 6);
    EXPECT_EQ(detail->m_list.GetItemText(4, 2), " 2013-03-04 05:06:07");
}

TEST_F(LogFixtureTest, RecordsOf184BytesKeepOnlyTheirOwnBytes)
{
    const std::vector<uint8_t> reply = rzsim::BuildLogRecords(184, 50);
    sink.reply.assign(reply.begin(), reply.end());
    Open<CLogListPage>(IDD_LOG_ALL, LogPage::All);
    ASSERT_EQ(sink.records.size(), 50u);
    for (const LogCopy& r : sink.records)
        for (size_t i = 184; i < LOG_COPY_SIZE; ++i)
            ASSERT_EQ(r.bytes[i], 0) << r.Number() << " byte " << i;
    // Sub-kind 4 keeps its changed pages at 184-188: nothing of them came.
    const int changedPages = 3 + 5 + 4;
    ASSERT_EQ(LogSubKindIndex(sink.records[changedPages].SubKind()), 4);
    auto* detail = Open<CLogDetailPage>(IDD_LOG_DETAIL, 0, changedPages, 4);
    EXPECT_EQ(detail->m_list.GetItemCount(), 2);
}
