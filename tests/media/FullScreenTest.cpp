// Full screen on a two-screen offscreen display: the monitor table, the
// move to a monitor and back, the keys and clicks that leave, the toolbar
// and its commands, the digital zoom and the picture-in-picture view. The
// display's screens are fixed when the application starts, so the outer
// test runs the inner ones in a child process with two screens configured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QGuiApplication>
#include <QScreen>

#include "media/FullScreenPanels.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/VideoWndTestOwner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestHost.h"

using namespace mediatest;

namespace {

bool InTwoScreenChild() { return std::getenv("RZ_FULLSCREEN_TWO_SCREENS") != nullptr; }

// A flat BGR picture, as the drawing path leaves a decoded frame.
void FlatPicture(CVideoWnd& wnd, int channel, QColor colour, int w = 64, int h = 48)
{
    CSingleLock lock(wnd.TileLock(channel));
    wnd.SetPictureSize(channel, w, h);
    ASSERT_TRUE(wnd.AllocFrameBuffer(channel, w, h, FALSE));
    BYTE* f = wnd.GetFrameBuffer(channel);
    for (int i = 0; i < w * h; ++i) {
        f[i * 3] = static_cast<BYTE>(colour.blue());
        f[i * 3 + 1] = static_cast<BYTE>(colour.green());
        f[i * 3 + 2] = static_cast<BYTE>(colour.red());
    }
}

class FullScreen : public uitest::UiTest {
protected:
    void SetUp() override
    {
        if (!InTwoScreenChild())
            GTEST_SKIP() << "runs in the two-screen child process";
        uitest::UiTest::SetUp();
        owner.wnd = &wnd;
        ASSERT_TRUE(wnd.Create(&host));
        wnd.SetVideoArea(10, 20, 410, 320, 1, kVideoBackground);
        wnd.SetViewKind(1);
        for (int c = 0; c < 16; ++c)
            wnd.AddChannel(c);
    }
    void TearDown() override
    {
        if (!InTwoScreenChild())
            return;
        wnd.DestroyWindow();
        uitest::UiTest::TearDown();
    }
    QRect HostGeometry() const { return wnd.GetWidget()->geometry(); }
    void ExpectRestored()
    {
        EXPECT_FALSE(wnd.IsFullScreen());
        EXPECT_EQ(wnd.GetVideoArea(), CRect(10, 20, 410, 320));
        EXPECT_EQ(wnd.GetWidget()->parentWidget(), host.GetWidget());
        EXPECT_EQ(HostGeometry(), QRect(10, 20, 400, 300));
        EXPECT_EQ(wnd.GetLayoutToolbar(), nullptr);
        EXPECT_EQ(wnd.GetPipView(), nullptr);
        EXPECT_EQ(wnd.GetDigitalZoom(), nullptr);
        EXPECT_TRUE(wnd.GetStyle() & WS_CHILD);
    }

    StandInOwner owner;
    CVideoWnd wnd{&owner};
};

}  // namespace

TEST(FullScreenTwoScreens, RunsInAChildProcessWithTwoScreens)
{
    if (InTwoScreenChild())
        GTEST_SKIP() << "this is the child";
    rztest::TempDir dir;
    const std::string config = dir.file("screens.json");
    std::ofstream(config) << R"({"screens":[)"
                             R"({"name":"mon0","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
                             R"({"name":"mon1","x":1920,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1})"
                             R"(]})";
    const rztest::ChildResult r = rztest::RunChild(
        rztest::SelfPath(), {"--gtest_filter=FullScreen.*"},
        {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {"RZ_FULLSCREEN_TWO_SCREENS", "1"}}, 600000);
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
}

TEST_F(FullScreen, TheMonitorTableFollowsTheScreensAndBadIndexesAreRefused)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    wnd.RefreshMonitorTable();
    MonitorRecord table[kMonitorCount];
    wnd.GetMonitorTable(table);
    EXPECT_EQ(table[0].cbSize, 72u);
    EXPECT_EQ(CRect(table[0].rcMonitor), CRect(0, 0, 1920, 1080));
    EXPECT_EQ(CRect(table[1].rcMonitor), CRect(1920, 0, 3200, 1024));
    EXPECT_EQ(table[2].cbSize, 0u);
    EXPECT_EQ(CRect(table[3].rcMonitor), CRect(0, 0, 0, 0));
    EXPECT_EQ(wnd.MonitorForPoint(CPoint(2000, 500), 0), 1);
    EXPECT_EQ(wnd.MonitorForPoint(CPoint(-500, -500), 0), 0);  // on no monitor: the fallback

    for (int bad : {-1, 2, 3, 4})
        EXPECT_FALSE(wnd.EnterFullScreen(bad)) << bad;
    EXPECT_FALSE(wnd.IsFullScreen());
    // A stale table is not trusted: Full reads the screens again.
    MonitorRecord stale[kMonitorCount]{};
    stale[2].cbSize = 72;
    stale[2].rcMonitor = CRect(5000, 0, 6000, 800);
    wnd.SetMonitorTable(stale);
    EXPECT_FALSE(wnd.EnterFullScreen(2));
}

TEST_F(FullScreen, FullOnTheSecondMonitorCoversItAndEveryWayOutRestoresTheArea)
{
    enum Way { Esc, Enter, RightClick, EscButton, OtherCommand };
    for (Way way : {Esc, Enter, RightClick, EscButton, OtherCommand}) {
        SCOPED_TRACE(static_cast<int>(way));
        ASSERT_TRUE(wnd.EnterFullScreen(1));
        EXPECT_TRUE(wnd.IsFullScreen());
        EXPECT_EQ(HostGeometry(), QRect(1920, 0, 1280, 1024));
        EXPECT_EQ(wnd.GetVideoArea(), CRect(1920, 0, 3200, 1024));
        EXPECT_TRUE(wnd.GetWidget()->isWindow());
        EXPECT_TRUE(wnd.GetWidget()->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(wnd.GetSavedArea(), CRect(10, 20, 410, 320));
        // A second Full changes nothing.
        EXPECT_FALSE(wnd.EnterFullScreen(0));
        EXPECT_EQ(HostGeometry(), QRect(1920, 0, 1280, 1024));
        // The view: a quarter of the monitor in its top-right corner, hidden.
        ASSERT_NE(wnd.GetPipView(), nullptr);
        EXPECT_EQ(wnd.GetPipView()->WindowRectOnScreen(), CRect(2880, 0, 3200, 256));
        EXPECT_FALSE(wnd.GetPipView()->IsWindowVisible());
        switch (way) {
        case Esc: wintest::Key(wnd.GetWidget(), Qt::Key_Escape); break;
        case Enter: wintest::Key(wnd.GetWidget(), Qt::Key_Return); break;
        case RightClick:
            wintest::Mouse(wnd.GetWidget(), QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
            wintest::Mouse(wnd.GetWidget(), QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
            break;
        case EscButton: wintest::Click(wnd.GetLayoutToolbar()->Button(kToolbarEscId)->GetWidget(), QPoint(5, 5)); break;
        case OtherCommand: wnd.SendMessage(WM_LAYOUT_COMMAND, 777, 0); break;
        }
        wintest::FlushDeletes();
        ExpectRestored();
    }
    EXPECT_EQ(owner.fullScreenLeft, 5);
}

TEST_F(FullScreen, KeysAndCloseRequests)
{
    // Outside full screen Enter and Esc are not the host dialog's keys.
    wintest::Key(wnd.GetWidget(), Qt::Key_Return);
    wintest::Key(wnd.GetWidget(), Qt::Key_Escape);
    EXPECT_TRUE(host.Only(WM_COMMAND).empty());
    EXPECT_NE(host.GetSafeHwnd(), nullptr);
    EXPECT_NE(wnd.GetSafeHwnd(), nullptr);

    ASSERT_TRUE(wnd.EnterFullScreen(0));
    // Alt+F4 and a close from the window manager leave it alone.
    wintest::Key(wnd.GetWidget(), Qt::Key_F4, Qt::AltModifier);
    wnd.GetWidget()->close();
    wnd.SendMessage(WM_CLOSE);
    wintest::Pump(30);
    EXPECT_TRUE(wnd.IsFullScreen());
    EXPECT_NE(wnd.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(wnd.GetWidget()->isVisible());
    wnd.LeaveFullScreen();
    ExpectRestored();
    wnd.LeaveFullScreen();  // nothing when not in full screen
    ExpectRestored();
}

TEST_F(FullScreen, ToolbarSitsBottomCentreHidesAfterFourSecondsAndComesBackInItsZone)
{
    ASSERT_TRUE(wnd.EnterFullScreen(1));
    CLayoutToolbarDlg* bar = wnd.GetLayoutToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(wnd.GetToolbarRect(), CRect(0, 0, 399, 44));
    CRect rc;
    bar->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(1920 + (1280 - 399) / 2, 1024 - 44, 1920 + (1280 - 399) / 2 + 399, 1024));
    EXPECT_TRUE(bar->GetWidget()->isWindow());
    EXPECT_TRUE(bar->GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->GetWidget()->windowFlags() & Qt::Tool);
    EXPECT_EQ(bar->GetLayeredAlpha(), 150);
    EXPECT_EQ(bar->Button(400)->GetDlgCtrlID(), 400);
    EXPECT_EQ(CLayoutToolbarDlg::TooltipText(404), "8");
    EXPECT_EQ(CLayoutToolbarDlg::TooltipText(411), "");
    // Not yet shown; shown by the 100 ms timer.
    EXPECT_TRUE(WaitFor([&] { return bar->IsWindowVisible() != FALSE; }, rztest::kEventWaitMs));
    rztest::SaveScreenshot(bar->GetWidget(), "fullscreen_toolbar");
    // Zoom only in the one-tile layout.
    EXPECT_FALSE(bar->Button(kToolbarZoomId)->IsButtonEnabled());
    EXPECT_TRUE(WaitFor([&] { return !bar->IsWindowVisible(); }, rztest::kEventWaitMs));
    // A move outside the zone does nothing; inside brings it back. (The bar
    // comes by a timer, so no event marks one that does not come: the pause
    // only handles the move's events.)
    wintest::Mouse(wnd.GetWidget(), QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    wintest::Pump(30);
    EXPECT_FALSE(bar->IsWindowVisible());
    wintest::Mouse(wnd.GetWidget(), QEvent::MouseMove, QPoint(640, 1000), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(WaitFor([&] { return bar->IsWindowVisible() != FALSE; }, rztest::kEventWaitMs));
    wnd.LeaveFullScreen();
}

TEST_F(FullScreen, LayoutCommandsAsATable)
{
    ASSERT_TRUE(wnd.EnterFullScreen(0));
    const struct {
        int id, code;
    } cases[] = {{400, 0}, {401, 1}, {402, 2}, {403, 3}, {404, 5}, {405, 6}, {406, 7}, {407, 13}, {408, 14}};
    for (const auto& c : cases) {
        wintest::Click(wnd.GetLayoutToolbar()->Button(c.id)->GetWidget(), QPoint(5, 5));
        EXPECT_EQ(wnd.GetSplit(), c.code) << c.id;
        EXPECT_EQ(owner.splits.back(), c.code);
        EXPECT_EQ(wnd.GetLayoutToolbar()->Button(kToolbarZoomId)->IsButtonEnabled(), c.code == 0 ? TRUE : FALSE);
    }
    EXPECT_TRUE(wnd.IsFullScreen());
    // Zoom (410) only in the one-tile layout.
    wnd.SendMessage(WM_LAYOUT_COMMAND, 410, 0);
    EXPECT_EQ(wnd.GetPipView()->m_bPipShown, 0);
    wnd.SendMessage(WM_LAYOUT_COMMAND, 400, 0);
    wnd.SendMessage(WM_LAYOUT_COMMAND, 410, 0);
    EXPECT_EQ(wnd.GetPipView()->m_bPipShown, 1);
    EXPECT_EQ(wnd.GetPipView()->m_bPipDraw, 1);
    EXPECT_TRUE(wnd.GetPipView()->IsWindowVisible());
    EXPECT_TRUE(wnd.GetDigitalZoom()->IsWindowVisible());
    // Another layout hides them again.
    wnd.SendMessage(WM_LAYOUT_COMMAND, 401, 0);
    EXPECT_EQ(wnd.GetPipView()->m_bPipShown, 0);
    EXPECT_FALSE(wnd.GetPipView()->IsWindowVisible());
    wnd.SendMessage(WM_LAYOUT_COMMAND, 409, 0);
    EXPECT_FALSE(wnd.IsFullScreen());
}

TEST_F(FullScreen, ZoomSizesClampingAndTheWheel)
{
    ASSERT_TRUE(wnd.EnterFullScreen(0));
    CPipViewDlg* view = wnd.GetPipView();
    CDigitalZoomDlg* zoom = wnd.GetDigitalZoom();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(view->Width(), 480);
    EXPECT_EQ(view->Height(), 270);
    EXPECT_EQ(view->WindowRectOnScreen(), CRect(1440, 0, 1920, 270));
    const CSize expected[kZoomSteps] = {{462, 252}, {392, 214}, {332, 181}, {281, 153}, {240, 131},
                                        {170, 93},  {143, 78},  {120, 65},  {101, 55}};
    for (int i = 0; i < kZoomSteps; ++i)
        EXPECT_EQ(zoom->GetZoomSize(i), expected[i]) << i;
    EXPECT_EQ(zoom->GetZoomStep(), 3);
    EXPECT_EQ(zoom->GetSize(), CSize(281, 153));
    // Centred on the view.
    EXPECT_EQ(zoom->RectInView(), CRect(240 - 140, 135 - 76, 240 - 140 + 281, 135 - 76 + 153));

    // Clamping: each side brought back 9 pixels inside the view.
    const struct {
        CRect in, out;
        bool moved;
    } clamp[] = {
        {CRect(2, 2, 102, 52), CRect(9, 9, 109, 59), true},
        {CRect(400, 240, 500, 290), CRect(371, 211, 471, 261), true},
        {CRect(100, 1, 200, 51), CRect(100, 9, 200, 59), true},
        {CRect(100, 250, 200, 300), CRect(100, 211, 200, 261), true},
        {CRect(100, 100, 200, 150), CRect(100, 100, 200, 150), false},
    };
    for (const auto& c : clamp) {
        CRect r = c.in;
        EXPECT_EQ(zoom->ClampToPicture(&r), c.moved);
        EXPECT_EQ(r, c.out);
    }

    wnd.SendMessage(WM_LAYOUT_COMMAND, 400, 0);
    wnd.ToggleZoom();
    ASSERT_TRUE(zoom->IsWindowVisible());
    // A click near a corner centres it as far as it can.
    wintest::Click(view->GetWidget(), QPoint(470, 5));
    EXPECT_EQ(zoom->RectInView(), CRect(471 - 281, 9, 471, 9 + 153));
    EXPECT_TRUE(zoom->HasZoomFocus());
    // Our own drag: past the left edge it stops at the edge.
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseMove, QPoint(-400, 30), Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseButtonRelease, QPoint(-400, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(zoom->RectInView(), CRect(9, 29, 9 + 281, 29 + 153));

    // The video window shows only the part under the rectangle: a picture
    // red on its left half and blue on its right, zoomed at its right edge.
    {
        CSingleLock lock(wnd.TileLock(0));
        wnd.SetPictureSize(0, 64, 48);
        ASSERT_TRUE(wnd.AllocFrameBuffer(0, 64, 48, FALSE));
        BYTE* f = wnd.GetFrameBuffer(0);
        for (int i = 0; i < 64 * 48; ++i) {
            const bool right = i % 64 >= 32;
            f[i * 3] = right ? 255 : 0;
            f[i * 3 + 1] = 0;
            f[i * 3 + 2] = right ? 0 : 255;
        }
    }
    wnd.ShowSingleChannel(0);
    wnd.SetSecondMask(0xFFFF);  // the channels the recorder sends
    wintest::Click(view->GetWidget(), QPoint(470, 135));
    double part[4];
    ASSERT_TRUE(wnd.GetZoomSelection(part));
    EXPECT_NEAR(part[0] + part[2], 1.0, 1e-9);
    QImage zoomed = wnd.ScreenImage();
    // Unzoomed the halves meet at x 960; zoomed on the right 61 %, at about 340.
    EXPECT_EQ(zoomed.pixelColor(500, 540), QColor(0, 0, 255));
    rztest::SaveImage(zoomed, "fullscreen_zoomed_right_half");
    wintest::Click(view->GetWidget(), QPoint(10, 135));
    zoomed = wnd.ScreenImage();
    EXPECT_EQ(zoomed.pixelColor(1400, 540), QColor(255, 0, 0));  // zoomed on the left 61 %

    // The wheel: forward to step 8 and no further, back to step 0 and no further.
    for (int i = 0; i < 7; ++i)
        zoom->Wheel(120);
    EXPECT_EQ(zoom->GetZoomStep(), 8);
    EXPECT_EQ(zoom->GetSize(), CSize(101, 55));
    const CRect at8 = zoom->RectInView();
    zoom->Wheel(120);
    EXPECT_EQ(zoom->RectInView(), at8);
    zoom->Wheel(0);
    EXPECT_EQ(zoom->GetZoomStep(), 8);
    double sel[4];
    ASSERT_TRUE(wnd.GetZoomSelection(sel));
    EXPECT_NEAR(sel[2], 101.0 / 462, 1e-9);
    for (int i = 0; i < 9; ++i)
        zoom->Wheel(-120);
    EXPECT_EQ(zoom->GetZoomStep(), 0);
    EXPECT_EQ(zoom->RectInView(), CRect(9, 9, 471, 261));
    // At step 0 it cannot move.
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseMove, QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(zoom->GetWidget(), QEvent::MouseButtonRelease, QPoint(60, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(zoom->RectInView(), CRect(9, 9, 471, 261));
    wnd.LeaveFullScreen();
}

TEST_F(FullScreen, ATinyViewStillGivesZoomSizesOfAtLeastOnePixel)
{
    CPipViewDlg view(&wnd);
    view.SetMonitorRect(CRect(0, 0, 40, 40));  // a 10 x 10 view: no picture area
    ASSERT_TRUE(view.Create());
    EXPECT_EQ(view.PictureSize(), CSize(1, 1));
    CDigitalZoomDlg zoom(&wnd);
    ASSERT_TRUE(zoom.Create(&view));
    for (int i = 0; i < kZoomSteps; ++i)
        EXPECT_EQ(zoom.GetZoomSize(i), CSize(1, 1));
    zoom.Wheel(120);
    zoom.CenterOn(3, 3);
    double sel[4];
    EXPECT_FALSE(wnd.GetZoomSelection(sel));
    zoom.DestroyWindow();
    view.DestroyWindow();
}

TEST_F(FullScreen, PictureInPictureShowsTheLowestVisibleChannelAndCovertShowsCovert)
{
    const QColor colours[3] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200)};
    for (int c = 0; c < 3; ++c)
        FlatPicture(wnd, c, colours[c]);
    ASSERT_TRUE(wnd.EnterFullScreen(0));
    wnd.SendMessage(WM_LAYOUT_COMMAND, 400, 0);  // one tile: channel 0
    wnd.ShowSingleChannel(1);
    wnd.ToggleZoom();
    CPipViewDlg* view = wnd.GetPipView();
    ASSERT_TRUE(WaitFor([&] { return view->Picture().pixelColor(20, 20) == colours[1]; }, rztest::kEventWaitMs))
        << view->Picture().pixelColor(20, 20).name().toStdString();
    const QImage shot = view->GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 30), colours[1]);
    rztest::SaveScreenshot(view->GetWidget(), "fullscreen_pip_with_zoom");

    // A covert channel during live view shows the covert picture, never its own.
    VideoSessionState s;
    s.session = true;
    s.liveOn = true;
    owner.SetState(s);
    wnd.SetChannelCovert(1, TRUE);
    ASSERT_TRUE(WaitFor([&] { return view->Picture().pixelColor(20, 20) != colours[1]; }, rztest::kEventWaitMs));
    wnd.SetChannelCovert(1, FALSE);
    owner.SetState({});

    // Several visible channels: the lowest.
    wnd.ShowSingleChannel(2);
    EXPECT_EQ(view->RefreshPicture(), 2);
    const UINT map[16] = {2, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_TRUE(wnd.SetTileMap(map));
    wnd.SetSplitMode(1);
    EXPECT_EQ(view->RefreshPicture(), 0);
    EXPECT_EQ(view->Picture().pixelColor(20, 20), colours[0]);
    wnd.LeaveFullScreen();
}
