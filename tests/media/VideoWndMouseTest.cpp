// The video window's mouse through real events on its widget: dragging a
// tile onto another swaps them, presses that start no drag, the move
// threshold, the PTZ click, the dome-menu guard, the double click between
// one tile and the layout before with its stream request, and the tile
// frame outlines.
#include <gtest/gtest.h>

#include "tests/media/MediaTestUtil.h"
#include "tests/media/VideoWndTestOwner.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"

using namespace mediatest;

namespace {

// Fixture with 16 channels added on an 800x600 area, so before any drag each tile shows its own
// channel and Identity() is the starting map.
class VideoWndMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.wnd = &wnd;
        ASSERT_TRUE(wnd.Create(nullptr));
        wnd.SetVideoArea(0, 0, 800, 600, 1, kVideoBackground);
        wnd.SetViewKind(1);
        for (int c = 0; c < 16; ++c)
            wnd.AddChannel(c);
        wnd.ApplyLayout();
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        wintest::FlushDeletes();
    }
    // Midpoint of a tile's rect, in whole pixels; every press aims here so it lands well inside
    // the tile and clear of the border.
    QPoint Centre(int position) const
    {
        const CRect r = wnd.GetTileRect(position);
        return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    void Press(QPoint at)
    {
        // A real press reports the left button both as the changing button and as held, so both
        // are passed.
        wintest::Mouse(wnd.GetWidget(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    // A move reports no changing button but the left button still held, which is how a drag looks
    // to the widget.
    void Move(QPoint at) { wintest::Mouse(wnd.GetWidget(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint at)
    {
        wintest::Mouse(wnd.GetWidget(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Follows the order a real double click arrives in: press, release, then the second press
    // delivered as MouseButtonDblClick, then its release.
    void DoubleClick(QPoint at)
    {
        Press(at);
        Release(at);
        wintest::Mouse(wnd.GetWidget(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Release(at);
    }
    // The channel shown in each of the 16 tiles, in tile order.
    std::vector<int> Map() const
    {
        std::vector<int> m;
        for (int t = 0; t < 16; ++t)
            m.push_back(wnd.GetTileChannel(t));
        return m;
    }
    static std::vector<int> Identity()
    {
        std::vector<int> m;
        for (int t = 0; t < 16; ++t)
            m.push_back(t);
        return m;
    }
    // Puts the owner in a live session; the PTZ channel stays -1 unless one is given.
    void Live(int ptzChannel = -1)
    {
        VideoSessionState s;
        s.session = true;
        s.liveOn = true;
        s.ptzChannel = ptzChannel;
        owner.SetState(s);
    }

    StandInOwner owner;
    CVideoWnd wnd{&owner};
};

}  // namespace

// The press alone starts the drag, with tile 0 as the dragged tile, a pointing-hand cursor and a
// drag image inset one pixel on every side, so its width and height are each 2 less than the
// tile's.
TEST_F(VideoWndMouse, DraggingATileOntoAnotherSwapsThem)
{
    Press(Centre(0));
    EXPECT_TRUE(wnd.IsDragging());
    EXPECT_EQ(wnd.GetDragTile(), 0);
    EXPECT_EQ(CursorShapeOf(::GetCursor()), static_cast<int>(Qt::PointingHandCursor));
    ASSERT_NE(wnd.DragImageWidget(), nullptr);
    const CRect r0 = wnd.GetTileRect(0);
    EXPECT_EQ(wnd.DragImageWidget()->size(), QSize(r0.Width() - 2, r0.Height() - 2));
    // The image follows the pointer.
    const QPoint to = Centre(5);
    Move(to);
    // The image starts at the tile's origin plus one and moves by the pointer's offset since the
    // press; e.g. if tile 5's centre lies 200 right and 150 below tile 0's, the image's top-left
    // moves from (r0.left+1, r0.top+1) by (200, 150).
    EXPECT_EQ(wnd.DragImageWidget()->pos(), QPoint(r0.left + 1 + to.x() - Centre(0).x(), r0.top + 1 + to.y() - Centre(0).y()));
    rztest::SaveScreenshot(wnd.GetWidget(), "video_drag_image");
    Release(to);
    // Release ends the drag: the flag, the image and the mouse capture are all gone.
    EXPECT_FALSE(wnd.IsDragging());
    EXPECT_EQ(wnd.DragImageWidget(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    std::vector<int> expected = Identity();
    std::swap(expected[0], expected[5]);
    // Dropping tile 0 on tile 5 swaps only those two entries of the map.
    EXPECT_EQ(Map(), expected);
    EXPECT_TRUE(wnd.HasMoved());
    // And back, by dragging the other way.
    Press(Centre(0));
    Move(Centre(5));
    Release(Centre(5));
    EXPECT_EQ(Map(), Identity());
}

TEST_F(VideoWndMouse, PressesThatStartNoDragAndDropsThatChangeNothing)
{
    // A channel that is not enabled: the "no" cursor and no drag.
    wnd.SetChannelMask(0xFFFF & ~(1u << 3), FALSE);
    // The mask 0xFFF7 clears only bit 3, so pressing channel 3's tile shows the forbidden cursor
    // and leaves the drag tile at -1.
    Press(Centre(3));
    EXPECT_FALSE(wnd.IsDragging());
    EXPECT_EQ(wnd.GetDragTile(), -1);
    EXPECT_EQ(CursorShapeOf(::GetCursor()), static_cast<int>(Qt::ForbiddenCursor));
    Release(Centre(3));
    // A press on the border between tiles.
    const CRect r0 = wnd.GetTileRect(0);
    // A CRect's right edge lies just outside the tile, on the border, where a press starts no
    // drag.
    Press(QPoint(r0.right, r0.top + 10));
    EXPECT_FALSE(wnd.IsDragging());
    Release(QPoint(r0.right, r0.top + 10));
    // A drop on a disabled tile changes no tile.
    Press(Centre(0));
    // A drop onto disabled tile 3 is refused, so the map stays as it was.
    Move(Centre(3));
    Release(Centre(3));
    EXPECT_EQ(Map(), Identity());
    // In the one-tile layout nothing can be dragged.
    wnd.SetSplitMode(0);
    Press(Centre(0));
    EXPECT_FALSE(wnd.IsDragging());
    EXPECT_EQ(wnd.GetDragTile(), -1);
    Release(Centre(0));
}

TEST_F(VideoWndMouse, TwoPixelsIsNoMoveThreeIs)
{
    const QPoint p = Centre(6);
    const struct {
        int dx, dy;
        bool moved;
    } cases[] = {{2, 2, false}, {-2, 2, false}, {3, 0, true}, {0, -3, true}};
    for (const auto& c : cases) {
        const bool expectMoved = c.moved;
        Press(p);
        Move(p + QPoint(c.dx, c.dy));
        Release(p + QPoint(c.dx, c.dy));
        // HasMoved returns a BOOL, so it is compared with FALSE to get a bool.
        EXPECT_EQ(wnd.HasMoved() != FALSE, expectMoved) << c.dx << "," << c.dy;
        // A 3-pixel offset stays inside tile 6, so even a counted move drops on the same tile and
        // the map stays the identity.
        EXPECT_EQ(Map(), Identity());
    }
}

TEST_F(VideoWndMouse, APlainClickSelectsThePtzChannelOnlyWhileThePanelIsOpenAndTheChannelDiffers)
{
    // Channel 3 is the PTZ channel, and the PTZ panel starts closed.
    Live(3);
    Press(Centre(2));
    Release(Centre(2));
    EXPECT_TRUE(owner.ptzRequests.empty()) << "panel closed";
    owner.ptzPanel = true;
    Press(Centre(3));
    Release(Centre(3));
    EXPECT_TRUE(owner.ptzRequests.empty()) << "already the PTZ channel";
    Press(Centre(2));
    Release(Centre(2));
    // Only the third click, with the panel open and a channel other than 3, requests PTZ channel
    // 2.
    EXPECT_EQ(owner.ptzRequests, std::vector<int>{2});
    // A drag is no click.
    Press(Centre(4));
    Move(Centre(7));
    Release(Centre(7));
    // The drag from tile 4 to 7 swaps them but sends no PTZ request.
    EXPECT_EQ(owner.ptzRequests, std::vector<int>{2});
    // Without live view, no PTZ.
    owner.SetState({});
    // Puts the map back to the identity after the drag's swap.
    wnd.ResetTileMap();
    Press(Centre(9));
    Release(Centre(9));
    // With the default state (no session, no live view) the click sends nothing.
    EXPECT_EQ(owner.ptzRequests, std::vector<int>{2});
}

TEST_F(VideoWndMouse, TheDomeMenuGuardIgnoresPressReleaseAndDoubleClick)
{
    // While the dome menu is up, every press, move, release and double click below is ignored.
    owner.domeMenu = true;
    Press(Centre(0));
    EXPECT_FALSE(wnd.IsDragging());
    Move(Centre(5));
    Release(Centre(5));
    DoubleClick(Centre(5));
    EXPECT_EQ(Map(), Identity());
    // Code 14 is the 16-tile layout the window starts in, so no switch to single view (code 0)
    // happened.
    EXPECT_EQ(wnd.GetSplit(), 14);
    EXPECT_FALSE(wnd.IsSingleView());
    EXPECT_TRUE(owner.liveRequests.empty());
}

TEST_F(VideoWndMouse, DoubleClickShowsOneChannelAndTheNextRestoresTheLayoutWithItsLiveRequest)
{
    Live();
    // A double click on tile 5 switches to code 0 with channel 5 selected and sends one live
    // request for that channel alone, mask 1<<5 (0x20).
    DoubleClick(Centre(5));
    EXPECT_EQ(wnd.GetSplit(), 0);
    EXPECT_TRUE(wnd.IsSingleView());
    EXPECT_EQ(owner.selected, std::vector<int>{5});
    ASSERT_EQ(owner.liveRequests.size(), 1u);
    EXPECT_EQ(owner.liveRequests.back(), 1u << 5);
    EXPECT_FALSE(wnd.IsDragging());

    // The next double click, on any tile, brings back code 14 page 0, marks split 14 and requests
    // live video for all 16 channels (0xFFFF).
    DoubleClick(Centre(0));
    EXPECT_EQ(wnd.GetSplit(), 14);
    EXPECT_EQ(wnd.GetPage(), 0);
    EXPECT_EQ(wnd.GetLayoutSel(), 14);
    EXPECT_FALSE(wnd.IsSingleView());
    EXPECT_EQ(owner.markedSplit, 14);
    ASSERT_EQ(owner.liveRequests.size(), 2u);
    EXPECT_EQ(owner.liveRequests.back(), 0xFFFF);

    // A 4-tile layout on page 2 comes back on page 2.
    wnd.SetSplitModePage(1, 2);
    DoubleClick(Centre(9));
    EXPECT_EQ(owner.selected.back(), 9);
    DoubleClick(Centre(0));
    EXPECT_EQ(wnd.GetSplit(), 1);
    EXPECT_EQ(wnd.GetPage(), 2);
    EXPECT_EQ(owner.liveRequests.back(), 0x0F00);

    // Remote play with a channel subset refreshes the play channels instead.
    VideoSessionState s;
    s.session = true;
    s.remotePlayOn = true;
    s.channelSelect = true;
    owner.SetState(s);
    // Here the double click refreshes the play channels once and adds no live request, so the
    // count stays at the 4 from the two earlier pairs.
    DoubleClick(Centre(8));
    EXPECT_EQ(owner.playRefreshes, 1);
    EXPECT_EQ(owner.liveRequests.size(), 4u);
}

TEST_F(VideoWndMouse, TileFrameOutlinesFollowTheLayoutGrid)
{
    const struct {
        int code;
        size_t count;
        int index;
        CRect rect;
    } cases[] = {
        {0, 1, 0, CRect(1, 1, 800, 600)},
        {1, 4, 0, CRect(1, 1, 401, 301)},
        {1, 4, 3, CRect(400, 300, 800, 600)},
        {2, 6, 0, CRect(1, 1, 533, 401)},
        {5, 8, 0, CRect(1, 1, 601, 451)},
        {13, 13, 6, CRect(200, 150, 601, 451)},
        {14, 16, 15, CRect(600, 450, 800, 600)},
    };
    for (const auto& c : cases) {
        // Each row gives a split code, its number of frames and one frame; e.g. code 1 quarters
        // 800x600, tile 0's frame (1,1,401,301) and tile 3's (400,300,800,600) share the grid
        // lines at x 400 and y 300, and outer frames start one pixel in.
        wnd.SetSplitMode(c.code);
        const std::vector<CRect> frames = wnd.TileFrameRects();
        ASSERT_EQ(frames.size(), c.count) << c.code;
        EXPECT_EQ(frames[c.index], c.rect) << c.code << " tile " << c.index;
    }
    wnd.SetSplitMode(1);
    wnd.RedrawTileFrames();
    const QImage screen = wnd.ScreenImage();
    // After the redraw the pixel at (400,100), on the line between tiles 0 and 1 of code 1, is the
    // frame grey 0x969696.
    EXPECT_EQ(screen.pixelColor(400, 100), QColor(0x96, 0x96, 0x96));
}
