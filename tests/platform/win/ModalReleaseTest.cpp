#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/ModalRelease.h"
#include "tests/platform/win/RunningDialog.h"
#include "tests/platform/win/WinTestUtil.h"

using namespace wintest;

namespace {

// Says when it goes.
struct Tracked {
    explicit Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
    ~Tracked() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};


} // namespace

TEST(ModalRelease, DeletionWaitsUntilTheLoopsAndTheirCallersHaveReturned)
{
    // An object retired from inside two nested modal loops (a Qt dialog over
    // a dialog) is whole for both callers of the loops, and goes afterwards,
    // in the order it was retired.
    std::vector<int> gone;
    CModalRelease release;
    auto first = std::make_unique<Tracked>(&gone, 1);
    Tracked* held = first.get();
    int heldAfterInner = 0, heldAfterOuter = 0;
    size_t depthInside = 0;
    RunningDialog outer;
    outer.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
    outer.onShown = [&] {
        QDialog inner;
        QTimer::singleShot(0, [&] {
            depthInside = ModalDepth();
            release.Retire(std::move(first));
            release.Retire(std::make_unique<Tracked>(&gone, 2));
            EndModalLoops(0, IDCANCEL);
            Pump(30);
            // Ended and hidden, but not returned yet: nothing goes.
            EXPECT_TRUE(gone.empty());
        });
        EXPECT_EQ(ExecModalDialog(inner), QDialog::Rejected);
        heldAfterInner = held->id;
        Pump(30);
        EXPECT_TRUE(gone.empty());
    };
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    heldAfterOuter = held->id;
    EXPECT_EQ(depthInside, 2u);
    EXPECT_EQ(heldAfterInner, 1);
    EXPECT_EQ(heldAfterOuter, 1);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(release.Pending(), 2u);
    ASSERT_TRUE(WaitFor([&] { return release.Pending() == 0; }, rztest::kEventWaitMs));
    EXPECT_EQ(gone, (std::vector<int>{1, 2}));
    EXPECT_EQ(ModalDepth(), 0u);
}

TEST(ModalRelease, AtTheBaseDepthTheEventLoopDeletesAndTheOwnerGoingDeletesTheRest)
{
    std::vector<int> gone;
    {
        CModalRelease release;
        release.Retire(std::make_unique<Tracked>(&gone, 1));
        // Not inside the caller's own frame: it may still use the object.
        EXPECT_TRUE(gone.empty());
        ASSERT_TRUE(WaitFor([&] { return !gone.empty(); }, rztest::kEventWaitMs));

        // An owner one loop deep (a window inside its own DoModal) keeps
        // its objects while its loop runs.
        release.SetBaseDepth(1);
        RunningDialog owner;
        owner.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
        owner.onShown = [&] {
            release.Retire(std::make_unique<Tracked>(&gone, 2));
            EXPECT_TRUE(WaitFor([&] { return gone.size() == 2; }, rztest::kEventWaitMs));
            RunningDialog above;
            above.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
            above.onShown = [&] {
                release.Retire(std::make_unique<Tracked>(&gone, 3));
                Pump(30);
                EXPECT_EQ(gone.size(), 2u);
                above.EndDialog(IDOK);
            };
            above.DoModal();
            EXPECT_TRUE(WaitFor([&] { return gone.size() == 3; }, rztest::kEventWaitMs));
            release.Retire(std::make_unique<Tracked>(&gone, 4));
            owner.EndDialog(IDOK);
        };
        owner.DoModal();
        EXPECT_EQ(gone.size(), 3u);
    }
    // The owner went with one still waiting: it went too, and no queued
    // check reaches the dead owner.
    EXPECT_EQ(gone, (std::vector<int>{1, 2, 3, 4}));
    Pump(30);
}
