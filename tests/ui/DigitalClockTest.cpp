// The digital clocks: the digits of each hour system, the cells of each date
// order, the time they take from the producers, and their redraw timer.
#include <thread>

#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"
#include "ui/DigitalClockCtrl.h"

using namespace uitest;

namespace {
// Stands in for the clock's owner: every query returns a field the test may change between calls,
// and the resources come from Bundle().
struct FakeOwner : IClockOwner {
    CWnd* window = nullptr;
    int viewKind = 0, dateFormat = 0, hourSystem = 1;
    CWnd* ClockWindow() override { return window; }
    HINSTANCE ClockResources() override { return Bundle(); }
    int ClockViewKind() override { return viewKind; }
    int ClockDateFormat() override { return dateFormat; }
    int ClockHourSystem() override { return hourSystem; }
};

std::tm At(int y, int mo, int d, int h, int mi, int s) { return rztest::TmFields(y, mo, d, h, mi, s); }

// Frame numbers of the cells on one strip, in the order Cells() lists them, so a whole row of
// digits compares as one vector.
std::vector<int> Frames(const std::vector<CDigitalClockCtrl::Cell>& cells, int strip)
{
    std::vector<int> out;
    for (const auto& c : cells)
        if (c.strip == strip)
            out.push_back(c.frame);
    return out;
}
} // namespace

TEST(DigitalClock, HourSystemsFollowTheTable)
{
    FakeOwner owner; // no window: the clock computes without drawing
    CDigitalClockCtrl clock(&owner, 0);
    clock.SetDigits(At(2009, 3, 7, 0, 5, 9), 1);
    // At 00:05:09 strip 0 is frame 13, then the hour, minute and second digit pairs with frame 12
    // between them.
    EXPECT_EQ(Frames(clock.Cells(), 0), (std::vector<int>{13, 0, 0, 12, 0, 5, 12, 0, 9}));
    // With hourSystem 1, hours 0-11 take indicator 10 and 12-23 take 11; the hour shows mod 12
    // with 0 as 12, and a one-digit hour's tens cell is frame 13, so 13:00 gives 11, 13, 1 and
    // 23:00 gives 11, 1, 1.
    struct Case {
        int hour;
        int indicator, tens, units;
    } cases[] = {{0, 10, 1, 2}, {5, 10, 13, 5}, {10, 10, 1, 0}, {11, 10, 1, 1}, {12, 11, 1, 2},
                 {13, 11, 13, 1}, {19, 11, 13, 7}, {21, 11, 13, 9}, {23, 11, 1, 1}};
    for (const Case& c : cases) {
        clock.SetDigits(At(2009, 3, 7, c.hour, 0, 0), 0);
        EXPECT_EQ(clock.m_nHourIndicator, c.indicator) << c.hour;
        EXPECT_EQ(clock.m_timeDigits[0], c.tens) << c.hour;
        EXPECT_EQ(clock.m_timeDigits[1], c.units) << c.hour;
    }
}

TEST(DigitalClock, DateOrdersAndThePlayClockCells)
{
    FakeOwner owner;
    CDigitalClockCtrl pc(&owner, 0);
    pc.SetDigits(At(2009, 3, 7, 13, 4, 5), 0);
    // Strip 1 holds 2009-03-07 with frame 10 between fields: year, month, day for format 0; month,
    // day, year for 1; day, month, year for 2. Formats 3 and -1 leave it empty.
    struct Case {
        int format;
        std::vector<int> date;
    } cases[] = {{0, {2, 0, 0, 9, 10, 0, 3, 10, 0, 7}}, {1, {0, 3, 10, 0, 7, 10, 2, 0, 0, 9}},
                 {2, {0, 7, 10, 0, 3, 10, 2, 0, 0, 9}}, {3, {}}, {-1, {}}};
    for (const Case& c : cases) {
        // Cells() asks the owner for the order each time, so changing dateFormat after a single
        // SetDigits reorders the same digits.
        owner.dateFormat = c.format;
        EXPECT_EQ(Frames(pc.Cells(), 1), c.date) << c.format;
    }
    // Play clock: indicator cell 0/1/2, a blank tens digit is frame 11, and
    // the date cells sit at their own left edges.
    CDigitalClockCtrl play(&owner, 1);
    owner.dateFormat = 2;
    owner.hourSystem = 0;
    play.SetDigits(At(2009, 3, 7, 13, 4, 5), 0);
    auto cells = play.Cells();
    EXPECT_EQ(Frames(cells, 4), std::vector<int>{1});
    // 13:04:05 puts frame 1 on strip 4 and the hour as a blank tens cell and 1, then minutes and
    // seconds with frame 10 between the pairs.
    EXPECT_EQ(Frames(cells, 2), (std::vector<int>{11, 1, 10, 0, 4, 10, 0, 5}));
    EXPECT_EQ(Frames(cells, 3), (std::vector<int>{0, 7, 10, 0, 3, 10, 2, 0, 0, 9}));
    // The last cell's rectangle is fixed, 7 by 9 pixels, even though this owner has no window.
    EXPECT_EQ(cells.back().rect, CRect(659, 670, 666, 679));
    owner.hourSystem = 1;
    play.SetDigits(At(2009, 3, 7, 0, 5, 9), 1);
    EXPECT_EQ(Frames(play.Cells(), 4), std::vector<int>{2});
}

TEST(DigitalClock, PlayClockStoresZeroBackForANegativeTime)
{
    FakeOwner owner;
    CDigitalClockCtrl play(&owner, 1);
    play.m_nClockTime = -5;
    // Tick clamps a negative time to 0 and the play clock writes that 0 back; the cells then read
    // it as UTC, 00:00:00 on 1970-01-01, in any local zone.
    play.Tick();
    EXPECT_EQ(play.m_nClockTime.load(), 0);
    EXPECT_EQ(Frames(play.Cells(), 2), (std::vector<int>{0, 0, 10, 0, 0, 10, 0, 0}));
    EXPECT_EQ(Frames(play.Cells(), 3), (std::vector<int>{1, 9, 7, 0, 10, 0, 1, 10, 0, 1}));
}

TEST(DigitalClock, PcClockShowsThePicturesTimeOnlyWhileVideoIsShown)
{
    FakeOwner owner;
    CDigitalClockCtrl pc(&owner, 0);
    pc.m_nClockTime = 1236431045; // 2009-03-07 13:04:05 UTC
    owner.viewKind = 1;
    pc.Tick();
    EXPECT_EQ(Frames(pc.Cells(), 1), (std::vector<int>{2, 0, 0, 9, 10, 0, 3, 10, 0, 7}));
    pc.m_nClockTime = -7;
    pc.Tick();
    EXPECT_EQ(pc.m_dateDigits[0], 1) << "a negative time counts as 0";
    EXPECT_EQ(pc.m_nClockTime.load(), -7) << "the PC clock does not store it back";
    owner.viewKind = 0;
    pc.Tick();
    // With viewKind 0 the PC clock shows the current local time, so only the year is compared, its
    // four digits weighted 1000, 100, 10 and 1.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(pc.m_dateDigits[0] * 1000 + pc.m_dateDigits[1] * 100 + pc.m_dateDigits[2] * 10 + pc.m_dateDigits[3],
              local.tm_year + 1900);
}

TEST_F(UiTest, ClockRedrawsOnTheUiThreadAndStopsOnDestroy)
{
    host.MoveWindow(0, 0, 928, 712);
    FakeOwner owner;
    owner.window = &host;
    owner.viewKind = 1;
    owner.dateFormat = 0;
    auto* pc = new CDigitalClockCtrl(&owner, 0);
    auto* play = new CDigitalClockCtrl(&owner, 1);
    ASSERT_NE(pc->GetSafeHwnd(), nullptr);
    // A producer thread writes the time; the next redraw shows it.
    std::thread producer([pc, play] {
        pc->m_nClockTime = 1236431045;
        play->m_nClockTime = 1236431045;
    });
    producer.join();
    EXPECT_TRUE(wintest::WaitFor([&] { return pc->m_dateDigits[3] == 9 && play->m_dateDigits[3] == 9; }, rztest::kEventWaitMs));
    // The clock lets the mouse through to the main window.
    EXPECT_EQ(pc->SendMessage(WM_NCHITTEST), HTTRANSPARENT);
    QImage shot = host.GetWidget()->grab().toImage();
    // The 680 by 50 band at (20, 660) is saved at twice its size.
    rztest::SaveImage(shot.copy(20, 660, 680, 50).scaled(1360, 100), "controls_clocks");
    const HWND h = pc->GetSafeHwnd();
    pc->DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    delete pc;
    play->DestroyWindow();
    delete play;
    // A clock destroyed right after it was made.
    auto* quick = new CDigitalClockCtrl(&owner, 1);
    quick->DestroyWindow();
    delete quick;
    // Processing events for 150 ms after the deletes gives any timer message still queued for a
    // destroyed clock the chance to arrive.
    wintest::Pump(150);
}
