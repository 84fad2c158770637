// The grid pages end to end: the main window's RSetup against the test
// recorder in-process, the motion region, record schedule and schedule
// profile pages driven with real clicks and drags, and the image the
// recorder stores compared with the one it served.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/RecordGridPages.h"
#include "setup/SetupPages.h"
#include "tests/setup/SetupE2EFixture.h"
#include "tests/support/Screenshot.h"

using rzsim::SimConfig;
using setuptest::Click;
using setuptest::MenuButton;
using wintest::Pump;

namespace {

// Adds nothing to the shared main window fixture; it only groups these tests under one name.
class GridPagesE2E : public setuptest::MainWindowE2E {};

struct GridCase {
    const char* name;
    // Runs on the setup dialog and performs the clicks and drags for one case.
    std::function<void(CRemoteSetupDlg*)> edit;
    // The offsets the edit sets and their values (those already holding the
    // value are left out of the comparison).
    std::function<std::map<size_t, uint8_t>(const std::vector<uint8_t>& served)> expect;
};

// Both helpers return null if the current page is not of the expected type.
CMotionRegionPage* Motion(CRemoteSetupDlg* f) { return dynamic_cast<CMotionRegionPage*>(f->CurrentPage()); }
CScheduleProfilePage* Profiles(CRemoteSetupDlg* f)
{
    return dynamic_cast<CScheduleProfilePage*>(f->CurrentPage());
}
void Drag(CWnd& w, QPoint from, QPoint to)
{
    QWidget* q = w.GetWidget();
    // Press, move and release go to the same widget, with the left button held during the move, so
    // the page sees one drag from `from` to `to`.
    wintest::Mouse(q, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// The schedule profile page, reached from the Rec menu's schedule page.
void OpenProfiles(CRemoteSetupDlg* f)
{
    // Opens the schedule page through the main window's menu (button 1, id 454); the cast on the
    // next line assumes that page is now current.
    MenuButton(f, 1, 454);
    Click(dynamic_cast<CRecordSchedulePage*>(f->CurrentPage())->m_btnProfiles);
    // Gives the event loop time to show the profile page before Profiles reads CurrentPage.
    Pump(10);
}

} // namespace

TEST_F(GridPagesE2E, EachGridEditChangesExactlyItsBytes)
{
    const std::vector<GridCase> cases = {
        {"motion",
         [](CRemoteSetupDlg* f) {
             f->ShowMotionRegionPage();
             CMotionRegionPage* p = Motion(f);
             // One click toggles one cell, and the drag toggles three more, so the expectation
             // flips whatever value the served image held at those offsets.
             Click(p->m_grid, QPoint(5, 5));                    // camera 1, row 0, column 0
             Drag(p->m_grid, QPoint(3, 70), QPoint(90, 80));    // row 2, columns 0-2
             Click(p->m_btnCamera[15]);
             Click(p->m_btnCheckAll);
         },
         [](const auto& s) {
             std::map<size_t, uint8_t> m;
             // Row 2 with columns 0 to 2 lands at 768 + 22 to 768 + 24, which puts rows 11 bytes
             // apart.
             for (size_t at : {768u, 768u + 22, 768u + 23, 768u + 24})
                 m[at] = s[at] == 1 ? 0 : 1;
             // Check All on the camera at index 15 sets its 99 bytes to 1, at 768 + 99 * 15 = 2253
             // up to 2351.
             for (size_t i = 0; i < 99; ++i)
                 m[768 + 99 * 15 + i] = 1;
             return m;
         }},
        {"profile slot, day and hour",
         [](CRemoteSetupDlg* f) {
             OpenProfiles(f);
             CScheduleProfilePage* p = Profiles(f);
             Click(p->m_radios[4]);
             Click(p->Label(29 + 2));
             Click(*f->ListPopup()->Label(2));
             Click(p->Label(3));                 // Wednesday
             Click(*p, QPoint(30, 399));         // hour 23
         },
         [](const auto&) {
             std::map<size_t, uint8_t> m{{10530, 0}, {10536, 2}};
             // Days are 24 bytes apart from 2384, so the Wednesday click (day 3) sets 2384 + 72 to
             // 2384 + 95 to profile 4.
             for (size_t h = 0; h < 24; ++h)
                 m[2384 + 24 * 3 + h] = 4;
             for (size_t d = 0; d < 7; ++d)
                 m[2384 + 24 * d + 23] = 4;
             return m;
         }},
        {"profile 5 over the week",
         [](CRemoteSetupDlg* f) {
             OpenProfiles(f);
             CScheduleProfilePage* p = Profiles(f);
             Click(p->m_radios[5]);
             Click(p->m_btnFill);
         },
         [](const auto&) {
             std::map<size_t, uint8_t> m;
             // Fill writes profile 5 over all 7 * 24 = 168 hour bytes from 2384.
             for (size_t i = 0; i < 168; ++i)
                 m[2384 + i] = 5;
             return m;
         }},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own run name, so every case's screenshots and output stay apart.
        RunEditCase(SimConfig{}, std::string("grid_pages_e2e_") + c.name, c.edit, c.expect);
        // A fatal failure in one case ends the test, so the later cases never start from that
        // state.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(GridPagesE2E, OpeningTheGridPagesWithoutEditsSendsBackWhatCame)
{
    Start(SimConfig{});
    RunFrame([](CRemoteSetupDlg* f) {
        f->ShowMotionRegionPage();
        // Clicking every camera button in turn only changes which camera is shown; the test
        // expects no byte to change.
        for (int cam = 0; cam < 16; ++cam)
            Click(Motion(f)->m_btnCamera[cam]);
        OpenProfiles(f);
        Click(Profiles(f)->m_btnBack);
        Click(f->m_btnOk);
    });
    // The image is compared only after the recorder has received the update request and the
    // session has stopped waiting on the database.
    ASSERT_TRUE(m_sim->WaitFor(kDbUpdateReq, rztest::kEventWaitMs).has_value());
    ASSERT_TRUE(wintest::WaitFor([&] { return !m_dlg->Session()->IsDbPending(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_sim->SetupImage(), m_served) << "the served image holds no value the opening steps rewrite";
}
