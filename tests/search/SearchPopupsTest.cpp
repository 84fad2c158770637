/*
 * Checks the search page's list and time popups in two layers. First come the pure geometry
 * functions that size list grids, time sliders, the nine-piece frame and the popup's position.
 * Then CSearchPopups is driven through a real host window. A recording client stores every
 * reported choice as an int vector, so each test can assert which results arrived and in what
 * order. The UI tests click or drag a popup's controls, then call FlushDeletes so pending
 * deletions run before checking that the popup is gone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "search/SearchPopups.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"

TEST(SearchPopupGeometry, ListAndTimeLayouts)
{
    // Each case gives the item count, popup width and grid flag, then the expected height and the
    // number of labels laid out. Heights step by 21 per row: ten grid rows give 210 and twelve
    // single-column items give 252. An empty list still keeps one 21-pixel row, while a negative
    // count gives nothing.
    struct Case {
        int count, width;
        bool grid;
        int height, shown;
    } cases[] = {
        {38, 210, true, 210, 38},  // 10 rows
        {28, 180, true, 168, 28},  // 8 rows, the last one empty
        {12, 50, false, 252, 12},
        {50, 210, true, 210, 39},  // cut to the labels there are
        {0, 210, true, 21, 0},
        {-3, 50, false, 0, 0},
    };
    for (const Case& c : cases) {
        const ListPopupLayout l = LayoutListPopup(c.count, c.width, c.grid);
        EXPECT_EQ(l.height, c.height) << c.count;
        EXPECT_EQ(l.count, c.shown) << c.count;
        EXPECT_EQ(l.labels.size(), size_t(c.shown));
    }
    // Grid item 5 of a 210-wide list: a = 49, column 1, row 1.
    const ListPopupLayout g = LayoutListPopup(38, 210, true);
    // Rows start 5 pixels down and are 21 high, so row 1 spans 26 to 47. The label sits 4 pixels
    // below the row top and is 14 high, 30 to 44, and the three cells share the row's height.
    EXPECT_EQ(g.labels[5], CRect(63, 30, 96, 44));
    EXPECT_EQ(g.rows[5].left, CRect(55, 26, 60, 47));
    EXPECT_EQ(g.rows[5].middle, CRect(60, 26, 98, 47));
    EXPECT_EQ(g.rows[5].right, CRect(98, 26, 104, 47));
    const ListPopupLayout one = LayoutListPopup(12, 50, false);
    // Single column: row 2 spans 5 + 2 * 21 = 47 to 68, and its label starts 4 pixels lower, at
    // 51.
    EXPECT_EQ(one.labels[2], CRect(12, 51, 43, 65));
    EXPECT_EQ(one.rows[2].right, CRect(39, 47, 45, 68));

    // Three sliders give 3 * 21 = 63. Slider 2 sits in row 2 (47 to 68), with its track at 52 to
    // 61.
    const TimePopupLayout t = LayoutTimePopup(7, 358);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.height, 63);
    EXPECT_EQ(t.sliders[2], CRect(110, 52, 300, 61));
    EXPECT_EQ(t.values[1], CRect(313, 30, 345, 44));
    EXPECT_EQ(t.sliderCells[0].right, CRect(347, 5, 353, 26));

    // A three-by-three set of rects with a 5-pixel border. For 210 by 210 the outer width stays
    // 210 while the height grows by 10 to 220, so the centre piece is 200 by 210.
    CRect f[9];
    PopupFrameRects(210, 210, f);
    EXPECT_EQ(f[4], CRect(5, 5, 205, 215));
    EXPECT_EQ(f[8], CRect(205, 215, 210, 220));
    // The popup lands 104 pixels left of the label's left edge and 1 pixel below its top: 500 -
    // 104 = 396 and 300 + 1 = 301. The window rect checked further down shows the same offset.
    EXPECT_EQ(PopupPosition(CRect(500, 300, 570, 314), 0, 0, 210), CPoint(396, 301));
}

namespace {

// Each callback is stored as an int vector: {field, index} for a list choice and {field, h, m, s}
// for a time.
struct Client : ISearchPopupClient {
    std::vector<std::vector<int>> got;
    void OnListChosen(int field, int index) override { got.push_back({field, index}); }
    void OnTimeChosen(int field, int h, int m, int s) override { got.push_back({field, h, m, s}); }
};

class SearchPopupsTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        page = new CWnd;
        ASSERT_TRUE(page->CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &host, 100));
    }
    void TearDown() override
    {
        // The popups are released while the page window they were opened for still exists.
        popups.reset();
        if (page)
            page->DestroyWindow();
        delete page;
        UiTest::TearDown();
    }
    // Builds n year labels from 2000 upward, under a 70-pixel-wide label at (400, 200), with a
    // 210-pixel popup width.
    ListPopupRequest Years(int n)
    {
        ListPopupRequest r;
        for (int i = 0; i < n; ++i) {
            CString s;
            s.Format("%d", 2000 + i);
            r.items.push_back(s);
        }
        r.rcLabel = CRect(400, 200, 470, 214);
        r.nWidth = 210;
        return r;
    }
    TimePopupRequest Time(int h, int m, int s)
    {
        TimePopupRequest r;
        r.nValue[0] = h;
        r.nValue[1] = m;
        r.nValue[2] = s;
        r.rcLabel = CRect(400, 200, 610, 214);
        r.nWidth = 358;
        return r;
    }
    Client client;
    CWnd* page = nullptr;
    std::unique_ptr<CSearchPopups> popups = std::make_unique<CSearchPopups>(&host, uitest::Bundle());
};

}  // namespace

TEST_F(SearchPopupsTest, ListPicksChoosableItemsOnly)
{
    // Fifty items are more than the grid holds, so only 39 are laid out, as in the geometry case.
    // The window rect is the label's corner moved by (-104, +1), 210 wide and 210 plus the
    // 10-pixel frame high.
    ASSERT_TRUE(popups->OpenList(page, &client, 2, Years(50), 3, TRUE));
    CSearchListPopup* list = popups->List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Layout().count, 39);
    EXPECT_TRUE(list->m_items[38].IsWindowVisible());
    CRect rc;
    list->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(296, 201, 506, 201 + 210 + 10));
    wintest::Pump(20);
    rztest::SaveScreenshot(list->GetWidget(), "search_list_popup");

    // A click on a grey item reports nothing and leaves the same popup open. A choosable item
    // reports field 2 and its index, and the popup is deleted once pending deletions run.
    wintest::Click(list->m_items[1].GetWidget(), QPoint(5, 5));  // grey
    EXPECT_TRUE(client.got.empty());
    EXPECT_EQ(popups->List(), list);
    wintest::Click(list->m_items[24].GetWidget(), QPoint(5, 5));
    wintest::FlushDeletes();
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0], (std::vector<int>{2, 24}));
    EXPECT_EQ(popups->List(), nullptr);
}

TEST_F(SearchPopupsTest, TimePopupCommitsWheneverItGoes)
{
    // Closed untouched: the starting values.
    ASSERT_TRUE(popups->OpenTime(page, &client, 1, Time(14, 5, 30)));
    popups->Close();
    wintest::FlushDeletes();
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0], (std::vector<int>{1, 14, 5, 30}));

    // The minute slider dragged to its end shows and reports 59.
    ASSERT_TRUE(popups->OpenTime(page, &client, 1, Time(3, 4, 5)));
    CSearchTimePopup* t = popups->Time();
    ASSERT_NE(t, nullptr);
    wintest::Pump(20);
    QWidget* slider = t->m_sliders[1].GetWidget();
    Press(t->m_sliders[1], QPoint(5, 4));
    Drag(t->m_sliders[1], QPoint(400, 4));
    Release(t->m_sliders[1], QPoint(400, 4));
    wintest::Pump(20);
    (void)slider;
    EXPECT_EQ(t->Result(1), 59);
    // The value box text follows the slider, giving two characters for 59.
    EXPECT_EQ(t->m_values[1].GetWindowTextLength(), 2);
    rztest::SaveScreenshot(t->GetWidget(), "search_time_popup");

    // Opening a list commits the time first, then shows the list.
    ASSERT_TRUE(popups->OpenList(page, &client, 0, Years(12), 0, FALSE));
    wintest::FlushDeletes();
    ASSERT_EQ(client.got.size(), 2u);
    EXPECT_EQ(client.got[1], (std::vector<int>{1, 3, 59, 5}));
    EXPECT_EQ(popups->Time(), nullptr);
    ASSERT_NE(popups->List(), nullptr);
    // The new list is single-column, so its height is twelve 21-pixel rows.
    EXPECT_EQ(popups->List()->Layout().height, 12 * 21);

    // 24:00:00, the end of a timeline's day, is beyond the hour slider: the
    // slider stands at its end, and closed untouched the popup reports the
    // time it was given, not 23:00:00.
    ASSERT_TRUE(popups->OpenTime(page, &client, 1, Time(24, 0, 0)));
    EXPECT_EQ(popups->Time()->m_sliders[0].GetPos(), 23);
    popups->Close();
    wintest::FlushDeletes();
    ASSERT_EQ(client.got.size(), 3u);
    EXPECT_EQ(client.got[2], (std::vector<int>{1, 24, 0, 0}));
}

TEST_F(SearchPopupsTest, ResultsForAPageThatWentAreDropped)
{
    ASSERT_TRUE(popups->OpenTime(page, &client, 1, Time(24, 0, 0)));
    // The page goes while its popup is open. Setting page to null keeps TearDown from destroying
    // and deleting it a second time.
    page->DestroyWindow();
    delete page;
    page = nullptr;
    wintest::FlushDeletes();
    popups->Close();  // reports into nothing
    wintest::FlushDeletes();
    EXPECT_TRUE(client.got.empty());
    EXPECT_EQ(popups->Time(), nullptr);
}
