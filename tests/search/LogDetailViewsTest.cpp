/*
 * Drives the log detail page and the motion-region and schedule views as real windows on a
 * FakeLogHost. It checks their lists, grids and buttons, and what they ask the host to open,
 * select or grab. Each test sets sink.records first and then opens a view with an origin, a record
 * index and a sub-kind, because the view reads the record while it is being created. Press clicks
 * a skin button and pumps messages, so its handler has run before the test looks at the host.
 */
#include <gtest/gtest.h>

#include <map>

#include "search/LogDetailPage.h"
#include "search/LogRegionViews.h"
#include "tests/search/LogViewTestHost.h"
#include "tests/support/Screenshot.h"

using namespace logtest;

namespace {

constexpr DWORD kT = 1362373567; // 2013-03-04 05:06:07

// Makes a kind-4 record with the sub-kind bit set and time kT, then overwrites chosen bytes of the
// copy.
LogCopy Operation(DWORD number, int subBit, DWORD channel, const std::map<size_t, BYTE>& bytes)
{
    LogCopy c = Copy({number, 256, 0x04, 1u << subBit, kT, channel, "setup", "admin"});
    for (const auto& [at, v] : bytes)
        c.bytes[at] = v;
    return c;
}

class LogViewsTest : public uitest::UiTest {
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
        p->ShowWindow(SW_SHOW);
        wintest::Pump(10);
        return p;
    }
    void Close()
    {
        if (view)
            view->DestroyWindow();
        // Flushing runs the destroyed view's queued delete, so no old view outlives the next Open.
        wintest::FlushDeletes();
        view = nullptr;
    }
    static void Press(CSkinCaptionButton& b)
    {
        wintest::Click(b.GetWidget(), QPoint(40, 10));
        wintest::Pump(5);
    }

    FakeLogHost sink;
    CSkinDialog* view = nullptr;
};

// A record changing camera 5's motion area (sub-kind 17, record kind 2):
// every cell on before, none after.
LogCopy MotionRecord(BYTE afterFirstByte = 0)
{
    // Byte 88 = 2 makes this a motion-area record. Bytes 93 to 105 hold the before cells, and byte
    // 124 starts the after cells.
    std::map<size_t, BYTE> b{{88, 2}};
    for (size_t i = 0; i < 13; ++i)
        b[93 + i] = 0xFF;
    b[124] = afterFirstByte;
    return Operation(31, 17, 5, b);
}

// Counts the cells whose value is 1, which is the value a set motion bit gives.
int CellsOn(const CMotionGridCtrl& g)
{
    int n = 0;
    for (int i = 0; i < g.GetCellCount(); ++i)
        n += g.GetCell(i)->m_nValue == 1;
    return n;
}

// The value of a schedule cell (cells are added hour by hour, days across).
int Hour(const CScheduleGridCtrl& g, int day, int hour)
{
    // With index hour × 7 + day, day 1 hour 7 is cell 50.
    return g.GetCell(hour * 7 + day)->m_nValue;
}

} // namespace

TEST_F(LogViewsTest, DetailPageShowsTheRecordAndRegionOnlyForAChangedMotionArea)
{
    // The third changes its motion settings but not its area.
    sink.records = {Operation(30, 14, 0, {{92, 0}, {124, 5}}), MotionRecord(), Operation(32, 17, 5, {{88, 2}})};
    // Index 0 is the sub-kind 14 record: a summary, an empty row and the change of resolution from
    // D1 to 960H.
    auto* page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromAll, 0, 14);
    ASSERT_EQ(page->m_list.GetItemCount(), 3);
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "00030");
    EXPECT_EQ(page->m_list.GetItemText(0, 2), (" " + Res(5680)).c_str());
    EXPECT_EQ(page->m_list.GetItemText(1, 0), "");
    EXPECT_EQ(page->m_list.GetItemText(2, 1), (" " + Res(6221)).c_str());
    EXPECT_EQ(page->m_list.GetItemText(2, 2), " D1 --> 960H");
    EXPECT_EQ(page->m_list.GetColumnWidth(1), 250);
    EXPECT_FALSE(page->m_btnRegion.IsWindowVisible());
    rztest::SaveScreenshot(page->GetWidget(), "log_detail_page");

    // Index 1 is the motion record whose area changes, so Region shows, and pressing it asks the
    // host to open the region view.
    page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromOperation, 1, 17);
    ASSERT_TRUE(page->m_btnRegion.IsWindowVisible());
    Press(page->m_btnRegion);
    ASSERT_EQ(sink.opened.size(), 1u);
    EXPECT_EQ(sink.opened[0], (Opened{"region", 1, 1, 17}));
    page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromOperation, 2, 17);
    EXPECT_FALSE(page->m_btnRegion.IsWindowVisible());
}

TEST_F(LogViewsTest, DetailPageOfAUtf16TitleAndOfAMissingRecord)
{
    // "Tür" before, "東京" after, big-endian units.
    LogCopy r = Operation(40, 22, 0, {{40, 0x00}, {41, 'T'}, {42, 0x00}, {43, 0xFC}, {44, 0x00}, {45, 'r'},
                                      {104, 0x67}, {105, 0x71}, {106, 0x4E}, {107, 0xAC}, {168, 3}});
    sink.records = {r};
    auto* page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromAll, 0, 22);
    EXPECT_EQ(page->m_list.GetColumnWidth(2), 360);
    ASSERT_EQ(page->m_list.GetItemCount(), 4);
    EXPECT_EQ(page->m_list.GetItemText(0, 2), " Cam03 Name");
    EXPECT_EQ(page->m_list.GetItemText(2, 2), " T\xC3\xBCr");
    EXPECT_EQ(page->m_list.GetItemText(3, 2), " \xE6\x9D\xB1\xE4\xBA\xAC");

    // An index beyond the window's records shows nothing and reads nothing.
    page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromAll, 5, 22);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    page->OnPrev();
    EXPECT_EQ(sink.selection, -1);
    page = Open<CLogDetailPage>(IDD_LOG_DETAIL, kLogFromAll, -1, 22);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
}

TEST_F(LogViewsTest, PrevGoesBackToTheListItCameFromWithTheRecordSelected)
{
    sink.records = {Operation(50, 15, 0, {}), Operation(51, 9, 0, {})};
    struct Case {
        int origin;
        Opened want; // what "none" means: nothing
    } cases[] = {{kLogFromAll, {"request"}}, {kLogFromOperation, {"page", 3}}, {kLogFromArchive, {"page", 6}}, {7, {}}};
    // Each origin sends Prev to a different list. Origin 7 matches none and opens nothing, yet the
    // selection is still set to the record's number.
    for (const Case& c : cases) {
        sink.opened.clear();
        sink.selection = -1;
        auto* page = Open<CLogDetailPage>(IDD_LOG_DETAIL, c.origin, 1, 9);
        Press(page->m_btnPrev);
        EXPECT_EQ(sink.selection, 51) << c.origin;
        if (c.want.what.empty())
            EXPECT_TRUE(sink.opened.empty()) << c.origin;
        else
            EXPECT_EQ(sink.opened, (std::vector<Opened>{c.want})) << c.origin;

        sink.opened.clear();
        sink.selection = -1;
        auto* schedule = Open<CLogSchedulePage>(IDD_LOG_SCHEDULE, c.origin, 0, 0);
        Press(schedule->m_btnPrev);
        EXPECT_EQ(sink.selection, 50) << c.origin;
        // The schedule view only returns to All and Operation.
        if (c.origin == kLogFromAll || c.origin == kLogFromOperation)
            EXPECT_EQ(sink.opened, (std::vector<Opened>{c.want})) << c.origin;
        else
            EXPECT_TRUE(sink.opened.empty()) << c.origin;
    }
}

TEST_F(LogViewsTest, MotionViewSwitchesValuesOfOneSetOfCellsAndRefreshesThePicture)
{
    sink.records = {MotionRecord()};
    auto* page = Open<CLogMotionRegionPage>(IDD_LOG_MOTION_REGION, kLogFromAll, 0, 17);
    CMotionGridCtrl& grid = page->m_grid;
    ASSERT_EQ(grid.GetCellCount(), 99);
    // The view opens on the after cells, which are all off here.
    EXPECT_EQ(page->m_nView, 1);
    EXPECT_EQ(CellsOn(grid), 0);
    EXPECT_EQ(page->m_btnAfter.GetSkinState(), 1);
    EXPECT_EQ(page->m_btnBefore.GetSkinState(), 0);
    EXPECT_TRUE(grid.m_bReadOnly);
    // Twenty switches must still leave 99 cells, so switching changes cell values rather than
    // adding cells.
    for (int i = 0; i < 10; ++i) {
        Press(page->m_btnBefore);
        Press(page->m_btnAfter);
    }
    Press(page->m_btnBefore);
    EXPECT_EQ(grid.GetCellCount(), 99);
    // The five bits of byte 12 beyond cell 98 add nothing.
    EXPECT_EQ(CellsOn(grid), 99);
    EXPECT_EQ(page->m_btnBefore.GetSkinState(), 1);

    // Camera 5 (channel word 5) is asked for every 100 ms.
    ASSERT_FALSE(sink.grabs.empty());
    // Channel word 5 asks for camera index 4.
    EXPECT_EQ(sink.grabs.front(), 4);
    const size_t before = sink.grabs.size();
    EXPECT_TRUE(wintest::WaitFor([&] { return sink.grabs.size() >= before + 3; }, rztest::kEventWaitMs));
    EXPECT_EQ(sink.grabs.back(), 4);

    Press(page->m_btnPrev);
    ASSERT_EQ(sink.opened.size(), 1u);
    EXPECT_EQ(sink.opened[0], (Opened{"detail", 0, 0, 17}));

    // Once the view is gone, nothing asks for pictures any more.
    Close();
    const size_t after = sink.grabs.size();
    // The grabs come by a timer, so no event marks one that does not come:
    // the pause gives a timer left running the chance to show.
    wintest::Pump(250);
    EXPECT_EQ(sink.grabs.size(), after);
}

TEST_F(LogViewsTest, MotionViewOverACameraPictureAndOutsideTheChannelRange)
{
    // A channel word outside 1-16 takes camera 1.
    LogCopy r = MotionRecord(0x0F);
    // Word 5 is the channel word, and 40 lies outside 1 to 16, so the first grab asks for index 0.
    r.SetWord(5, 40);
    // The after bytes 124 to 136 get 0x11, 0x22 or 0x44 by i mod 3, so some cells are on over the
    // picture.
    for (size_t i = 124; i < 137; ++i)
        r.bytes[i] = static_cast<BYTE>(0x11 << (i % 3));
    sink.records = {r};
    // A 352 x 288 picture: blue to red across, dark to light down.
    sink.pictureWidth = 352;
    sink.pictureHeight = 288;
    sink.picture.resize(352 * 288 * 3);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x) {
            BYTE* p = &sink.picture[(static_cast<size_t>(y) * 352 + x) * 3];
            p[0] = static_cast<BYTE>(255 - x * 255 / 351);
            p[1] = static_cast<BYTE>(y * 200 / 287);
            p[2] = static_cast<BYTE>(x * 255 / 351);
        }
    auto* page = Open<CLogMotionRegionPage>(IDD_LOG_MOTION_REGION, kLogFromAll, 0, 17);
    EXPECT_EQ(sink.grabs.front(), 0);
    EXPECT_EQ(page->m_grid.m_bHasPicture, 1);
    EXPECT_GT(CellsOn(page->m_grid), 0);
    rztest::SaveScreenshot(page->GetWidget(), "log_motion_view");
}

TEST_F(LogViewsTest, ScheduleViewInBothModes)
{
    // On/off: byte 88 holds hours 0-7 of day 0 before, byte 91 hours 0-7 of day 1.
    sink.records = {Operation(60, 15, 0, {{88, 0x01}, {91, 0x80}, {120, 0xFF}, {141, 0xFF}}),
                    Operation(61, 20, 0, {{40, 0x95}, {124, 0x21}, {207, 0x4F}})};
    auto* page = Open<CLogSchedulePage>(IDD_LOG_SCHEDULE, kLogFromAll, 0, 0);
    CScheduleGridCtrl& grid = page->m_grid;
    ASSERT_EQ(grid.GetCellCount(), 168);
    EXPECT_EQ(page->m_nView, 1);
    for (int h = 0; h < 8; ++h)
        EXPECT_EQ(Hour(grid, 0, h), 1) << h;
    EXPECT_EQ(Hour(grid, 0, 8), 0);
    EXPECT_EQ(page->m_shown[0], 1);
    // Before, only bit 0 of byte 88 is set for day 0.
    Press(page->m_btnBefore);
    EXPECT_EQ(Hour(grid, 0, 0), 1);
    for (int h = 1; h < 8; ++h)
        EXPECT_EQ(Hour(grid, 0, h), 0) << h;
    EXPECT_EQ(Hour(grid, 1, 0), 0);
    EXPECT_EQ(Hour(grid, 1, 7), 1); // byte 91 bit 7: day 1, hour 7
    EXPECT_EQ(page->m_btnBefore.GetSkinState(), 1);
    CString day;
    page->m_dayLabels[0].GetWindowText(day);
    EXPECT_EQ(day, Res(5426).c_str());
    Press(page->m_btnAfter);
    rztest::SaveScreenshot(page->GetWidget(), "log_schedule_onoff");

    // Profiles: 0x95 gives 5 at hour 0 and 9 at hour 1, shown as 8.
    page = Open<CLogSchedulePage>(IDD_LOG_SCHEDULE, kLogFromOperation, 1, 1);
    CScheduleGridCtrl& profiles = page->m_grid;
    // After, byte 124 = 0x21 gives hour 0 the value 1 and hour 1 the value 2.
    EXPECT_EQ(Hour(profiles, 0, 0), 1);
    EXPECT_EQ(Hour(profiles, 0, 1), 2);
    EXPECT_EQ(Hour(profiles, 6, 22), 8); // the last byte's low nibble 0xF, cut to 8
    EXPECT_EQ(Hour(profiles, 6, 23), 4);
    Press(page->m_btnBefore);
    EXPECT_EQ(Hour(profiles, 0, 0), 5);
    EXPECT_EQ(Hour(profiles, 0, 1), 8);
    // The cut applies to the stored before values, not only to the cells shown.
    EXPECT_EQ(page->m_before[1], 8);
    EXPECT_EQ(page->m_shown[1], 8);
    rztest::SaveScreenshot(page->GetWidget(), "log_schedule_profiles");

    // Without a session: the labels and buttons, no cells.
    sink.session = false;
    page = Open<CLogSchedulePage>(IDD_LOG_SCHEDULE, kLogFromAll, 1, 1);
    EXPECT_EQ(page->m_grid.GetCellCount(), 0);
    EXPECT_TRUE(page->m_dayLabels[6].IsWindowVisible());
    // Without a session the view switch does nothing, and m_nView stays 0.
    Press(page->m_btnBefore);
    EXPECT_EQ(page->m_nView, 0);
}
