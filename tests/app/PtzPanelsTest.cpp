// The PTZ panels end to end: real panels on the skinned buttons, pressed
// with real mouse events, a session logged in to the test recorder, and the
// recorder's decoded list of PTZ requests checked against what was pressed.
// The main window is a stand-in owner that places the video area.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "app/PtzPanels.h"
#include "platform/sys/Resource.h"
#include "platform/win/Afx.h"
#include "session/Commands.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tests/support/TestPaths.h"

namespace {

using rzsim::RecorderSim;
using rzsim::SimConfig;
using rzsim::SimPtzEvent;

// Returns the shared resource bundle. SetUp checks it is loaded and installs it as the MFC
// resource handle for each test, and TearDown restores the handle that was there before.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// The main window as the panels see it: client area (100, 100)-(1028, 868)
// on screen, the video area inside it.
class StandInOwner : public IPtzOwner {
public:
    CWnd* MainWnd() override { return &wnd; }
    CSessionWnd* Session() override { return session; }
    BYTE PanelOpacity() override { return 200; }
    // The same rectangle SetUp gives the owner window, so panel positions worked out against it
    // match where the window actually is.
    CRect MainClientOnScreen() override { return CRect(100, 100, 1028, 868); }
    // Always succeeds and hands back `video`. The placement checks in
    // PanelsAreSnappedAndTheDomeMenuDocksBesideThePanel depend on this (110, 160)-(1010, 760) area
    // lying inside the client rectangle.
    BOOL GetVideoAreaOnScreen(CRect* area) override
    {
        *area = video;
        return TRUE;
    }
    // False until Login stores the session pointer.
    BOOL IsLiveOn() override { return session && session->IsLiveOn(); }
    // Records only the last values the panels report. The -1 defaults show that the call never
    // came; ChannelReplyEnablesOrDisablesTheArrows expects 1 and 0 after opening in pan mode.
    void SetPtzButtons(int pan, int zoom) override
    {
        panState = pan;
        zoomState = zoom;
    }
    CDialog wnd;
    CSessionWnd* session = nullptr;
    CRect video{110, 160, 1010, 760};
    int panState = -1;
    int zoomState = -1;
};

class TilesWindow : public FakeVideoWindow {
public:
    // A fixed visible-tile mask with the low four bits set, whatever the session asks.
    WORD GetVisibleTiles() override { return 0x000F; }
};

class PtzPanelsE2E : public ::testing::Test {
protected:
    // The resource handle is saved before it is replaced, so TearDown can put it back.
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        m_savedRes = AfxGetResourceHandle();
        AfxSetResourceHandle(Bundle());
        owner.wnd.SetTemplate(WS_POPUP, CRect(100, 100, 1028, 868));
        ASSERT_TRUE(owner.wnd.Create(0, nullptr));
        owner.wnd.ShowWindow(SW_SHOW);
    }
    // Teardown runs in a fixed order. The session drops its panel pointer before its window goes,
    // so nothing reaches panels that are being freed. The panels are released before the session
    // they point at through the owner. The simulator stops only after the session has closed.
    // Deferred deletions are flushed while the test bundle is still the resource handle.
    void TearDown() override
    {
        if (session) {
            session->SetPtzPanels(nullptr);
            session->DestroyWindow();
        }
        panels.reset();
        session.reset();
        if (sim)
            sim->Stop();
        owner.wnd.DestroyWindow();
        wintest::FlushDeletes();
        AfxSetResourceHandle(m_savedRes);
    }
    // Overrides the caller's config with no video encoding at 5 fps. It connects over loopback to
    // the simulator's port and waits for live video. Only then does it hand the session to the
    // owner, build the panels and attach them, because the panels read the session through the
    // owner.
    void Login(SimConfig c = {})
    {
        c.encodeVideo = false;
        c.fps = 5;
        sim = std::make_unique<RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&host);
        session->SetConnectTimeout(3000);
        session->SetVideoWindow(&video);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "ptz");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(wintest::WaitFor([&] { return session->IsLiveOn() == TRUE; }, rztest::kEventWaitMs));
        owner.session = session.get();
        panels = std::make_unique<PtzPanels>(&owner);
        session->SetPtzPanels(panels.get());
    }
    // Opens the pan/zoom panel and waits for the PTZ channel's reply.
    void Open(int mode = 0)
    {
        panels->ShowPtzPanel(mode);
        ASSERT_NE(panels->PanZoom(), nullptr);
        ASSERT_TRUE(wintest::WaitFor([&] { return session->PtzAck() != 0; }, rztest::kEventWaitMs));
        wintest::Pump(30);
    }
    // Presses at the button's centre with the left button down. Release pumps so the click handler
    // has run before the next press.
    static void Press(CWnd& button)
    {
        QWidget* w = button.GetWidget();
        wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(w->width() / 2, w->height() / 2), Qt::LeftButton,
                       Qt::LeftButton);
    }
    static void Release(CWnd& button)
    {
        QWidget* w = button.GetWidget();
        wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(w->width() / 2, w->height() / 2), Qt::LeftButton,
                       Qt::NoButton);
        wintest::Pump(5);
    }
    static void Click(CWnd& button)
    {
        Press(button);
        Release(button);
    }
    // Only valid while the keypad is open, because Keypad() is dereferenced unchecked.
    CSkinCaptionButton& Key(int index) { return panels->Keypad()->m_btn[index]; }
    // Opens the keypad with the panel's preset button.
    void OpenKeypad()
    {
        // Chooses the preset button for the current mode: the zoom one when m_nPtzMode is nonzero,
        // otherwise the pan one.
        CPanZoomDlg* p = panels->PanZoom();
        Click(p->m_btn[p->m_nPtzMode ? CPanZoomDlg::kPresetZoom : CPanZoomDlg::kPresetPan]);
        ASSERT_NE(panels->Keypad(), nullptr);
    }
    void Digits(const std::string& digits)
    {
        // '0' maps to kDigit0; '1' to '9' map to kDigit1 plus an offset, so "234" presses
        // kDigit1+1, +2, then +3. This relies on the digit indices running on from kDigit1.
        for (char d : digits)
            Click(Key(d == '0' ? CPresetKeypadDlg::kDigit0 : CPresetKeypadDlg::kDigit1 + (d - '1')));
    }
    std::vector<SimPtzEvent> Events(size_t count)
    {
        // The wait's result is ignored on purpose: if fewer events come, the comparison in the
        // caller fails and shows the list that did arrive.
        wintest::WaitFor([&] { return sim->PtzEvents().size() >= count; }, rztest::kEventWaitMs);
        // A message of no command behind anything more (the recorder only
        // notes it): once it is read, so is all sent before it.
        const size_t marks = sim->Count(500);
        EXPECT_TRUE(session->SendMessage(500, nullptr, 0));
        EXPECT_TRUE(sim->WaitFor(500, rztest::kEventWaitMs, marks));
        return sim->PtzEvents();
    }

    StandInOwner owner;
    FakeSessionHost host;
    TilesWindow video;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
    std::unique_ptr<PtzPanels> panels;
    HINSTANCE m_savedRes = nullptr;
};

// Builds an expected request event with its first field false. kStop, with that field true and
// zeros, is what every arrow release is expected to add after its request.
SimPtzEvent Req(int code, int value = 0) { return SimPtzEvent{false, code, value}; }
const SimPtzEvent kStop{true, 0, 0};

// `name` becomes the instantiated test's suffix through the naming lambda at the end of the table.
struct Sequence {
    const char* name;
    std::function<void(PtzPanelsE2E&)> run;
    std::vector<SimPtzEvent> expected;
};

// The using-declarations make the fixture's protected helpers public. The table's lambdas receive
// the fixture as PtzPanelsE2E&, downcast it and call these helpers from outside the class.
class PtzPanelSequences : public PtzPanelsE2E, public ::testing::WithParamInterface<Sequence> {
public:
    using PtzPanelsE2E::Click;
    using PtzPanelsE2E::Digits;
    using PtzPanelsE2E::Key;
    using PtzPanelsE2E::OpenKeypad;
    using PtzPanelsE2E::Press;
    using PtzPanelsE2E::Release;
    using PtzPanelsE2E::panels;
    using PtzPanelsE2E::sim;
};

TEST_P(PtzPanelSequences, ReachTheRecorderInOrder)
{
    Login();
    Open();
    GetParam().run(*this);
    // The expected list's length is also how many events Events waits for.
    EXPECT_EQ(Events(GetParam().expected.size()), GetParam().expected);
    // Every request the simulator decoded must have parsed without a protocol error.
    EXPECT_TRUE(sim->RequestProtocolErrors().empty());
}

// Presses and releases up, down, left, then right in turn. `t` is unused; only the panels are
// needed.
void Arrows(PtzPanelsE2E& t, PtzPanels& p)
{
    CPanZoomDlg* d = p.PanZoom();
    for (int i : {CPanZoomDlg::kUp, CPanZoomDlg::kDown, CPanZoomDlg::kLeft, CPanZoomDlg::kRight}) {
        PtzPanelSequences::Press(d->m_btn[i]);
        PtzPanelSequences::Release(d->m_btn[i]);
    }
    (void)t;
}

// In KeypadCallSetTourAndThreeDigits the last entry has the same code as the first. A Set or Tour
// choice therefore lasts for one OK only, and the reopened keypad calls again.
INSTANTIATE_TEST_SUITE_P(
    Table, PtzPanelSequences,
    ::testing::Values(
        Sequence{"ArrowsInPanMode", [](PtzPanelsE2E& t) { Arrows(t, *static_cast<PtzPanelSequences&>(t).panels); },
                 {Req(2), kStop, Req(3), kStop, Req(1), kStop, Req(0), kStop}},
        Sequence{"ArrowsInZoomMode",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     s.Click(s.panels->PanZoom()->m_btn[CPanZoomDlg::kZoom]);
                     ASSERT_EQ(s.panels->PanZoom()->m_nPtzMode, 1);
                     Arrows(t, *s.panels);
                 },
                 {Req(4), kStop, Req(5), kStop, Req(7), kStop, Req(6), kStop}},
        Sequence{"KeypadCallSetTourAndThreeDigits",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     s.OpenKeypad();
                     s.Digits("234");
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                     wintest::Pump(30);
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kSet));
                     s.Digits("5");
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                     wintest::Pump(30);
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kTour));
                     s.Digits("3");
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                     wintest::Pump(30);
                     s.OpenKeypad();
                     s.Digits("1300");  // a fourth digit pushes the first out
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                 },
                 {Req(9, 234), Req(8, 5), Req(17, 3), Req(9, 300)}},
        Sequence{"LearnSetThenClose",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kLearn));
                     s.Click(s.Key(CPresetKeypadDlg::kSet));
                     s.Digits("6");
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                     wintest::Pump(30);
                     EXPECT_EQ(s.panels->PanZoom()->m_btn[CPanZoomDlg::kPresetPan].GetSkinState(), 4);
                     s.Click(s.panels->PanZoom()->m_btn[CPanZoomDlg::kClose]);
                     // The close button destroys the pan/zoom panel, so the accessor turns null
                     // straight away.
                     EXPECT_EQ(s.panels->PanZoom(), nullptr);
                 },
                 {Req(10, 6), Req(11, 6)}},
        Sequence{"DomeAndItsMenu",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kDome));
                     wintest::Pump(30);
                     ASSERT_NE(s.panels->DomeMenu(), nullptr);
                     EXPECT_TRUE(s.panels->IsDomeMenuOpen());
                     CDomeMenuDlg* m = s.panels->DomeMenu();
                     s.Click(m->m_btn[CDomeMenuDlg::kSel]);
                     s.Click(m->m_btn[CDomeMenuDlg::kPrev]);
                     s.Click(m->m_btn[CDomeMenuDlg::kClose]);
                     wintest::Pump(30);
                     EXPECT_EQ(s.panels->DomeMenu(), nullptr);
                     EXPECT_FALSE(s.panels->IsDomeMenuOpen());
                 },
                 {Req(13), Req(14), Req(15), Req(16)}},
        Sequence{"NoPresetRight",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     // The recorder takes the preset right from every account.
                     s.sim->Send(rzsim::code::RIGHT_PRESET_CHANGE, std::vector<uint8_t>(rzsim::kRightPresetSize, 0));
                     // Waits until the rights change has reached the panels, so the refusals below
                     // come from the missing right and not from a race.
                     ASSERT_TRUE(wintest::WaitFor([&] { return !s.panels->HasPresetRight(); }, rztest::kEventWaitMs));
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kSet));  // refused: the action stays "call"
                     s.Digits("5");
                     s.Click(s.Key(CPresetKeypadDlg::kOk));
                     wintest::Pump(30);
                     s.OpenKeypad();
                     s.Click(s.Key(CPresetKeypadDlg::kDome));  // refused: nothing sent
                     wintest::Pump(30);
                     EXPECT_EQ(s.panels->DomeMenu(), nullptr);
                     s.Click(s.Key(CPresetKeypadDlg::kClose));
                 },
                 {Req(9, 5)}},
        Sequence{"CloseWithAnArrowHeld",
                 [](PtzPanelsE2E& t) {
                     auto& s = static_cast<PtzPanelSequences&>(t);
                     s.Press(s.panels->PanZoom()->m_btn[CPanZoomDlg::kRight]);
                     // Closing while an arrow is still held is expected to send that arrow's stop;
                     // the expected list has the request followed by kStop.
                     s.panels->ClosePtzPanels();
                 },
                 {Req(0), kStop}}),
    [](const ::testing::TestParamInfo<Sequence>& i) { return std::string(i.param.name); });

TEST_F(PtzPanelsE2E, ChannelReplyEnablesOrDisablesTheArrows)
{
    SimConfig c;
    c.requests.ptzMask = 0x0002;  // only channel 1 has PTZ
    Login(c);
    Open();
    // Only channel 0 is asked about on opening. That reply leaves PtzAck at 1 with the arrows
    // disabled; selecting channel 1 below brings PtzAck to 2 with them enabled.
    EXPECT_EQ(sim->PtzChannelRequests(), std::vector<int>{0});
    EXPECT_EQ(session->PtzAck(), 1);
    EXPECT_FALSE(panels->PanZoom()->m_btn[CPanZoomDlg::kUp].IsButtonEnabled());
    // A press on a disabled arrow sends nothing.
    Click(panels->PanZoom()->m_btn[CPanZoomDlg::kUp]);
    ASSERT_TRUE(session->SelectPtzChannel(1));
    ASSERT_TRUE(wintest::WaitFor([&] { return session->PtzAck() == 2; }, rztest::kEventWaitMs));
    wintest::Pump(30);
    EXPECT_TRUE(panels->PanZoom()->m_btn[CPanZoomDlg::kUp].IsButtonEnabled());
    // Neither the click on the disabled arrow nor the channel switch sent a PTZ event.
    EXPECT_TRUE(sim->PtzEvents().empty());
    rztest::SaveScreenshot(panels->PanZoom()->GetWidget(), "ptz_panzoom_panel");
    EXPECT_EQ(owner.panState, 1);
    EXPECT_EQ(owner.zoomState, 0);
}

TEST_F(PtzPanelsE2E, AnEmptyChannelReplyCountsAsNoPtz)
{
    SimConfig c;
    c.requests.emptyPtzAck = true;
    Login(c);
    Open(1);
    EXPECT_EQ(sim->PtzChannelRequests(), std::vector<int>{0});
    // Nothing follows the channel request, so an empty reply brings no retry.
    EXPECT_EQ(sim->Messages().back().code, ToRecorder::PTZ_CHANNEL_REQ);
    EXPECT_EQ(session->PtzAck(), 1);
    EXPECT_FALSE(panels->PanZoom()->m_btn[CPanZoomDlg::kRight].IsButtonEnabled());
}

TEST_F(PtzPanelsE2E, PanelsAreSnappedAndTheDomeMenuDocksBesideThePanel)
{
    Login();
    Open();
    // Placed at the client's right - 201, bottom - 222: inside the video area.
    CRect pz;
    panels->PanZoom()->GetWindowRect(&pz);
    // Right side: 827 plus the 147 width is 974, which is 36 short of the video's right edge of
    // 1010. That is more than 20, so x is kept. Top: 868 - 222 = 646, and 646 + 171 = 817 runs
    // past the bottom at 760, so the panel is pulled up to 589.
    EXPECT_EQ(pz.left, 1028 - 201);
    EXPECT_EQ(pz.top, 760 - 171);  // bottom - 222 is within 20 pixels of the video bottom
    OpenKeypad();
    CRect kp;
    panels->Keypad()->GetWindowRect(&kp);
    // The client's left of 100 lies 10 pixels outside the video area's left of 110, so it snaps to
    // 110.
    EXPECT_EQ(kp.left, 110);  // the client's left snaps to the video area's left edge
    EXPECT_EQ(kp.top, 760 - 200);  // bottom - 261 leaves it within 20 pixels of the bottom edge
    rztest::SaveScreenshot(panels->Keypad()->GetWidget(), "ptz_preset_keypad");
    Click(Key(CPresetKeypadDlg::kDome));
    wintest::Pump(30);
    ASSERT_NE(panels->DomeMenu(), nullptr);
    CRect dm;
    panels->DomeMenu()->GetWindowRect(&dm);
    // The dome menu takes the panel's top and sits flush against one of its sides.
    EXPECT_EQ(dm.top, pz.top);
    EXPECT_TRUE(dm.right == pz.left || dm.left == pz.right) << dm.left << " " << pz.left;
    rztest::SaveScreenshot(panels->DomeMenu()->GetWidget(), "ptz_dome_menu");

    // Our own drag: a press on the background and a move snap the panel.
    QWidget* w = panels->PanZoom()->GetWidget();
    const QPoint start(2, 160);
    // Press, move and release happen on the panel's own background, 160 pixels down its left edge.
    // The move carries the global position that drives the drag.
    wintest::Mouse(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, QPoint(pz.left + 2, pz.top + 160));
    wintest::Mouse(w, QEvent::MouseMove, start, Qt::NoButton, Qt::LeftButton, QPoint(pz.left + 2 - 300, pz.top + 160 - 300));
    wintest::Mouse(w, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton,
                   QPoint(pz.left + 2 - 300, pz.top + 160 - 300));
    CRect moved;
    panels->PanZoom()->GetWindowRect(&moved);
    // 827 - 300 = 527 and 589 - 300 = 289 are 417 and 129 away from the video's left and top
    // edges, both more than 20, so the move is exact with no snap.
    EXPECT_EQ(moved.left, pz.left - 300);
    EXPECT_EQ(moved.top, pz.top - 300);
}

struct SnapCase {
    int x, y;
    int ex, ey;
};

TEST(PtzSnap, WithinTwentyPixelsOfAnEdgeSticksToIt)
{
    // The video area runs from (100, 100) to (900, 700), and the panel size is 147 by 171.
    const CRect v(100, 100, 900, 700);
    const int cx = 147, cy = 171;
    const SnapCase cases[] = {
        {119, 300, 100, 300},            // 19 from the left edge
        {120, 300, 120, 300},            // 20: stays
        {300, 119, 300, 100},            // top
        {300, 120, 300, 120},
        {900 - cx - 19, 300, 900 - cx, 300},  // right
        {900 - cx - 20, 300, 900 - cx - 20, 300},
        {300, 700 - cy - 19, 300, 700 - cy},  // bottom
        {300, 700 - cy - 20, 300, 700 - cy - 20},
        {-50, -50, 100, 100},            // outside: inside again
    };
    // Each case fixes the threshold: 19 pixels away snaps and 20 stays, so only distances under 20
    // stick to an edge.
    for (const SnapCase& c : cases) {
        const CPoint p = PtzPanels::SnapToVideoArea(c.x, c.y, cx, cy, v, nullptr);
        EXPECT_EQ(p.x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.ey) << c.x << "," << c.y;
    }
    // The dome menu beside the panel at (500, 300)-(647, 471).
    const CRect panel(500, 300, 647, 471);
    const int mw = 54, mh = 171;
    // A menu placed at 500 - 54 - 19 = 427 is 19 from the panel's left, so it docks at 446 and
    // takes the panel's top of 300. At 20 away both coordinates are kept.
    EXPECT_EQ(PtzPanels::SnapToVideoArea(500 - mw - 19, 350, mw, mh, v, &panel), CPoint(500 - mw, 300));
    EXPECT_EQ(PtzPanels::SnapToVideoArea(500 - mw - 20, 350, mw, mh, v, &panel), CPoint(500 - mw - 20, 350));
    EXPECT_EQ(PtzPanels::SnapToVideoArea(647 + 19, 350, mw, mh, v, &panel), CPoint(647, 300));
    // Overlapping: to the side its centre is on.
    EXPECT_EQ(PtzPanels::SnapToVideoArea(600, 350, mw, mh, v, &panel), CPoint(647, 300));
    EXPECT_EQ(PtzPanels::SnapToVideoArea(510, 350, mw, mh, v, &panel), CPoint(500 - mw, 300));
    // No room on the right: the left side.
    const CRect right(860 - 147, 300, 860, 471);
    // The right side would put the menu at 860 to 914, beyond the video's right edge of 900, so it
    // docks left at 713 - 54 = 659.
    EXPECT_EQ(PtzPanels::SnapToVideoArea(840, 350, mw, mh, v, &right), CPoint(right.left - mw, 300));
}

} // namespace
