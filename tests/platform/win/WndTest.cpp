/*
 * Tests the window layer that gives Win32-style windows Qt widgets: message maps chained through a
 * base class, posts from other threads, timers, child controls and their geometry, clicks, caption
 * drags, capture and mouse-leave tracking, and cursors. Each fixture test gets a visible 200 by
 * 150 popup at screen (100, 100) holding a TestWnd. Its handlers only record what arrived, in
 * public vectors and counters that the tests compare. Real Qt events are sent to the widgets with
 * the helpers from WinTestUtil.h, so each path runs from the Qt event through the window's
 * dispatch to the mapped handler.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <QCursor>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"

using namespace wintest;

namespace {

// These are private message numbers above WM_USER, so no system message reaches these handlers.
// The base maps the first and third, the derived class the first and second.
constexpr UINT WM_TEST_VALUE = WM_USER + 1;
constexpr UINT WM_TEST_SEQ = WM_USER + 2;
constexpr UINT WM_TEST_BASEONLY = WM_USER + 3;

// This is the base of TestWnd. Its map answers WM_TEST_BASEONLY with wParam + 1 and logs each base
// handler it runs in calls, so a test can tell that the base's WM_TEST_VALUE handler was bypassed.
class BaseWnd : public CWnd {
public:
    std::vector<UINT> calls;
    LRESULT OnBaseOnly(WPARAM w, LPARAM) { calls.push_back(WM_TEST_BASEONLY); return static_cast<LRESULT>(w) + 1; }
    LRESULT OnValue(WPARAM, LPARAM) { calls.push_back(1); return 1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_MESSAGE(WM_TEST_BASEONLY, OnBaseOnly)
ON_MESSAGE(WM_TEST_VALUE, OnValue)
END_MESSAGE_MAP()

class TestWnd : public BaseWnd {
public:
    std::vector<WPARAM> seq;
    std::vector<std::thread::id> seqThreads;
    std::vector<UINT_PTR> timers;
    std::vector<int> clicked;
    std::vector<CPoint> downs;
    int leaves = 0;
    int exitMoves = 0;
    LRESULT hitTest = HTCLIENT;

    // It returns wParam * 10 + lParam, so (4, 2) gives 42 and (1, 3) gives 13. The base's OnValue,
    // which always returns 1, can never produce these values.
    LRESULT OnValue(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w * 10 + l); } // replaces the base's
    // Each posted sequence number is recorded with the id of the thread that ran the handler, so a
    // test can check both the order and that handlers run on the UI thread.
    LRESULT OnSeq(WPARAM w, LPARAM)
    {
        seq.push_back(w);
        seqThreads.push_back(std::this_thread::get_id());
        return 0;
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    void OnClicked(UINT id) { clicked.push_back(static_cast<int>(id)); }
    void OnLButtonDown(UINT, CPoint p) { downs.push_back(p); }
    void OnMouseLeave() { ++leaves; }
    // HTCLIENT defers to the default hit test. Any other value a test sets, such as HTCAPTION, is
    // reported for every point, which turns the whole window into that area.
    LRESULT OnNcHitTest(CPoint p) { return hitTest == HTCLIENT ? CWnd::OnNcHitTest(p) : hitTest; }
    LRESULT OnExitSizeMove(WPARAM, LPARAM) { ++exitMoves; moveEnds.push_back(WM_EXITSIZEMOVE); return 0; }
    // lParam carries the handle of the window that takes the mouse, or null when capture is
    // released to nobody. Both this handler and OnExitSizeMove append to moveEnds, so their
    // relative order can be checked.
    LRESULT OnCaptureChanged(WPARAM, LPARAM next)
    {
        moveEnds.push_back(WM_CAPTURECHANGED);
        captureTakers.push_back(reinterpret_cast<HWND>(next));
        return 0;
    }
    std::vector<UINT> moveEnds;
    std::vector<HWND> captureTakers;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestWnd, BaseWnd)
ON_MESSAGE(WM_TEST_VALUE, OnValue)
ON_MESSAGE(WM_TEST_SEQ, OnSeq)
ON_WM_TIMER()
ON_CONTROL_RANGE(BN_CLICKED, 100, 199, OnClicked)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSELEAVE()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_EXITSIZEMOVE, OnExitSizeMove)
ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

struct WndFixture : ::testing::Test {
    TestWnd wnd;
    // The window is created with no parent at screen rect (100, 100)-(300, 250). Its client origin
    // is (100, 100), and the child and drag coordinates in the tests follow from that.
    void SetUp() override { ASSERT_TRUE(wnd.Create(nullptr, "test", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 250), nullptr, 0)); }
    void TearDown() override
    {
        wnd.DestroyWindow();
        // The window is destroyed first and then the deferred deletes are flushed. This stops
        // widgets released during destruction from living on into the next test.
        FlushDeletes();
    }
};

} // namespace

TEST_F(WndFixture, MessageMapPicksTheMostDerivedHandlerAndFallsBackToTheBase)
{
    EXPECT_EQ(wnd.SendMessage(WM_TEST_VALUE, 4, 2), 42);          // derived entry wins
    EXPECT_EQ(wnd.SendMessage(WM_TEST_BASEONLY, 6, 0), 7);        // only the base maps it
    EXPECT_EQ(wnd.calls, std::vector<UINT>{WM_TEST_BASEONLY});    // the base's WM_TEST_VALUE never ran
    // A message that matches no map entry goes to default processing, which answers 0.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 50, 1, 1), 0);            // unmapped: default processing
    // The raw API call, given only the handle, reaches the same map through the handle-to-object
    // lookup that the next line checks.
    EXPECT_EQ(::SendMessage(wnd.GetSafeHwnd(), WM_TEST_VALUE, 1, 3), 13);
    EXPECT_EQ(CWnd::FromHandle(wnd.GetSafeHwnd()), &wnd);
}

TEST_F(WndFixture, PostsFromWorkerThreadsArriveOnTheUiThreadInOrder)
{
    const HWND h = wnd.GetSafeHwnd();
    constexpr int kCount = 500;
    std::atomic<int> refusedSends{0};
    // The worker posts all 500 messages before the UI thread pumps anything, so the order seen
    // shows the queue keeps post order across threads.
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(::PostMessage(h, WM_TEST_SEQ, static_cast<WPARAM>(i), 0));
        // Sending from a worker is refused rather than racing the UI thread.
        if (::SendMessage(h, WM_TEST_VALUE, 1, 1) == 0)
            ++refusedSends;
    });
    worker.join();
    // The posted messages wait in the queue until WaitFor runs the event loop on this thread.
    ASSERT_TRUE(WaitFor([&] { return wnd.seq.size() == kCount; }));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(wnd.seq[i], static_cast<WPARAM>(i));
    for (const auto& id : wnd.seqThreads)
        ASSERT_EQ(id, std::this_thread::get_id());
    // A send dispatched to OnValue would have returned 1 * 10 + 1 = 11, so a result of 0 means the
    // worker's send never ran the handler.
    EXPECT_EQ(refusedSends.load(), 1);
}

TEST(Wnd, PostingToADestroyedWindowIsDroppedSafely)
{
    auto* wnd = new TestWnd;
    ASSERT_TRUE(wnd->Create(nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    const HWND h = wnd->GetSafeHwnd();
    ASSERT_TRUE(::PostMessage(h, WM_TEST_SEQ, 1, 0)); // queued, then the window goes
    delete wnd;
    Pump(30); // the queued message must not reach the deleted object
    EXPECT_FALSE(IsWindow(h));
    // Once the window is gone, the handle maps to no object, and post, send and timer calls on it
    // fail instead of dispatching.
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    EXPECT_FALSE(::PostMessage(h, WM_TEST_SEQ, 2, 0));
    EXPECT_EQ(::SendMessage(h, WM_TEST_VALUE, 1, 1), 0);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);

    // A stale handle is never confused with a later window.
    TestWnd other;
    ASSERT_TRUE(other.Create(nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // A window created after the destruction gets a different handle, so the old value cannot
    // address it.
    EXPECT_NE(other.GetSafeHwnd(), h);
    other.DestroyWindow();
    EXPECT_EQ(other.GetSafeHwnd(), nullptr);
}

TEST_F(WndFixture, TimersFireWithTheirIdsAndStopWhenKilled)
{
    // SetTimer returns the id it was given, here 7 and 9, both at 15 ms.
    EXPECT_EQ(wnd.SetTimer(7, 15), 7u);
    EXPECT_EQ(wnd.SetTimer(9, 15), 9u);
    auto count = [&](UINT_PTR id) { return std::count(wnd.timers.begin(), wnd.timers.end(), id); };
    // Two ticks of each timer show that both repeat rather than fire once.
    ASSERT_TRUE(WaitFor([&] { return count(7) >= 2 && count(9) >= 2; }));
    EXPECT_TRUE(wnd.KillTimer(7));
    // A second kill of the same id finds no timer and returns false.
    EXPECT_FALSE(wnd.KillTimer(7));
    // The pump runs before counting, so a tick of 7 that was already queued is included in the
    // baseline rather than seen as a later one.
    Pump(5);
    const auto sevens = count(7);
    const auto nines = count(9);
    // Three more ticks of 9 give timer 7 time in which it would have fired had the kill not
    // stopped it.
    ASSERT_TRUE(WaitFor([&] { return count(9) >= nines + 3; }));
    EXPECT_EQ(count(7), sevens);
    for (UINT_PTR id : wnd.timers)
        EXPECT_TRUE(id == 7 || id == 9);
}

TEST_F(WndFixture, ChildrenAreFoundByIdAndGoWithTheirParent)
{
    CButton a, b;
    CStatic label;
    ASSERT_TRUE(a.Create("A", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 30), &wnd, 101));
    ASSERT_TRUE(b.Create("B", WS_VISIBLE | BS_PUSHBUTTON, CRect(70, 10, 120, 30), &wnd, 102));
    ASSERT_TRUE(label.Create("label", WS_VISIBLE, CRect(10, 40, 120, 60), &wnd, 103));
    EXPECT_EQ(wnd.GetDlgItem(101), &a);
    EXPECT_EQ(wnd.GetDlgItem(103), &label);
    EXPECT_EQ(wnd.GetDlgItem(104), nullptr);
    EXPECT_EQ(b.GetDlgCtrlID(), 102);
    EXPECT_EQ(b.GetParent(), &wnd);

    CRect rc;
    b.GetWindowRect(&rc);
    // Button b sits at (70, 10) inside a client that starts at screen (100, 100), so it lands at
    // (170, 110)-(220, 130). Client point (5, 5) maps to (175, 115).
    EXPECT_EQ(rc, CRect(170, 110, 220, 130)); // parent at (100, 100)
    CPoint p(5, 5);
    b.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(175, 115));
    // MoveWindow makes the button 20 by 20. The client rect is always reported from origin (0, 0),
    // whatever the position.
    b.MoveWindow(0, 0, 20, 20);
    b.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 20, 20));
    b.ShowWindow(SW_HIDE);
    EXPECT_FALSE(b.IsWindowVisible());
    EXPECT_TRUE(a.IsWindowVisible());
    // Disabling a window both changes IsWindowEnabled and sets WS_DISABLED in the style bits.
    a.EnableWindow(FALSE);
    EXPECT_FALSE(a.IsWindowEnabled());
    EXPECT_TRUE(a.GetStyle() & WS_DISABLED);

    // Destroying the parent takes its children with it: their handles become null and their parent
    // link is dropped, while the C++ objects live on until the test ends.
    wnd.DestroyWindow();
    EXPECT_EQ(a.GetSafeHwnd(), nullptr);
    EXPECT_EQ(label.GetSafeHwnd(), nullptr);
    EXPECT_EQ(a.GetParent(), nullptr);
}

TEST_F(WndFixture, ARealClickOnAButtonReachesTheParentButADraggedOffPressDoesNot)
{
    CButton button;
    ASSERT_TRUE(button.Create("Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 30), &wnd, 150));
    QWidget* w = button.GetWidget();
    // A press and release inside the button send BN_CLICKED with id 150 to the parent, and the 100
    // to 199 range entry routes it to OnClicked. Afterwards no window holds the mouse capture.
    Click(w, QPoint(5, 5));
    EXPECT_EQ(wnd.clicked, std::vector<int>{150});
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Pressed, dragged off and released outside: no click.
    Mouse(w, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    // Moving to x = 80, past the button's 50-pixel width, clears the pushed state while the left
    // button is still down.
    Mouse(w, QEvent::MouseMove, QPoint(80, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(button.GetState() & BST_PUSHED);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(80, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(wnd.clicked.size(), 1u);

    // A label without SS_NOTIFY lets the press through to its parent.
    CStatic label;
    ASSERT_TRUE(label.Create("x", WS_VISIBLE, CRect(20, 50, 80, 70), &wnd, 160));
    Mouse(label.GetWidget(), QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
    Mouse(label.GetWidget(), QEvent::MouseButtonRelease, QPoint(3, 4), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(wnd.downs.size(), 1u);
    // The press at (3, 4) inside a label placed at (20, 50) reaches the parent's OnLButtonDown as
    // (23, 54), in the parent's client coordinates.
    EXPECT_EQ(wnd.downs[0], CPoint(23, 54));
}

TEST_F(WndFixture, CaptionHitTestDragsTheWindowByTheMouse)
{
    // Every point of the window reports the caption, so a left press starts a move. The move
    // follows the global mouse position, which is why only the global points change below.
    wnd.hitTest = HTCAPTION;
    QWidget* w = wnd.GetWidget();
    // The global position goes from (110, 110) to (140, 130), a move of (30, 20). The window's top
    // left therefore goes from (100, 100) to (130, 120), keeping its 200 by 150 size.
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton, QPoint(110, 110));
    Mouse(w, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton, QPoint(125, 118));
    Mouse(w, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton, QPoint(140, 130));
    Mouse(w, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton, QPoint(140, 130));
    CRect rc;
    wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(130, 120, 330, 270));
    EXPECT_EQ(wnd.exitMoves, 1);
    // As the system's move loop ends: the mouse it held is let go, then the
    // move is over.
    EXPECT_EQ(wnd.moveEnds, (std::vector<UINT>{WM_CAPTURECHANGED, WM_EXITSIZEMOVE}));
    EXPECT_TRUE(wnd.downs.empty()); // the caption press is not a client press

    // Back in the client area, a click reaches OnLButtonDown and leaves the window where the drag
    // put it.
    wnd.hitTest = HTCLIENT;
    Click(w, QPoint(10, 10));
    EXPECT_EQ(wnd.downs.size(), 1u);
    wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(130, 120));
}

TEST_F(WndFixture, TheWindowThatLosesTheMouseIsTold)
{
    TestWnd other;
    ASSERT_TRUE(other.Create(nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(400, 100, 500, 200), nullptr, 0));
    // wnd takes the mouse and then other takes it from wnd. Only wnd is told, and it is given
    // other's handle as the new holder.
    wnd.SetCapture();
    other.SetCapture();
    EXPECT_EQ(wnd.captureTakers, std::vector<HWND>{other.GetSafeHwnd()});
    // Releasing while other holds the mouse tells other, with a null taker.
    ReleaseCapture();
    EXPECT_EQ(other.captureTakers, std::vector<HWND>{nullptr});
    ReleaseCapture();
    EXPECT_EQ(other.captureTakers.size(), 1u) << "nothing held, nothing lost";
    other.DestroyWindow();
}

TEST_F(WndFixture, MouseLeaveArrivesOnceWhenTracked)
{
    // A Qt leave event alone produces no WM_MOUSELEAVE until the window asks for one with
    // TrackMouseEvent.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(wnd.GetWidget(), &leave);
    EXPECT_EQ(wnd.leaves, 0); // not asked for

    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = wnd.GetSafeHwnd();
    ASSERT_TRUE(TrackMouseEvent(&track));
    // Tracking ends with the first leave, so two leave events give one call.
    QCoreApplication::sendEvent(wnd.GetWidget(), &leave);
    QCoreApplication::sendEvent(wnd.GetWidget(), &leave);
    EXPECT_EQ(wnd.leaves, 1);

    // Tracking is started again and then cancelled with TME_CANCEL, so the next leave event gives
    // no call.
    ASSERT_TRUE(TrackMouseEvent(&track));
    track.dwFlags = TME_LEAVE | TME_CANCEL;
    ASSERT_TRUE(TrackMouseEvent(&track));
    QCoreApplication::sendEvent(wnd.GetWidget(), &leave);
    EXPECT_EQ(wnd.leaves, 1);
}

TEST_F(WndFixture, SetCursorAppliesToTheWindowUnderTheMouse)
{
    // The default WM_SETCURSOR of the window under the mouse sets the arrow.
    CButton button;
    ASSERT_TRUE(button.Create("b", WS_VISIBLE, CRect(0, 0, 40, 20), &wnd, 170));
    // The button's widget starts with a wait cursor. A mouse move over it runs the default
    // WM_SETCURSOR, which replaces that cursor with the arrow.
    button.GetWidget()->setCursor(Qt::WaitCursor);
    Mouse(button.GetWidget(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(button.GetWidget()->cursor().shape(), Qt::ArrowCursor);
    // Stock cursor handles from LoadCursor map to the matching Qt shapes.
    EXPECT_EQ(CursorShapeOf(LoadCursor(nullptr, IDC_HAND)), Qt::PointingHandCursor);
    EXPECT_EQ(CursorShapeOf(LoadCursor(nullptr, IDC_NO)), Qt::ForbiddenCursor);
}
