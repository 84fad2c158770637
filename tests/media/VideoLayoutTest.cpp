// The video window's layout and drawing decisions as tables.
#include <algorithm>

#include <gtest/gtest.h>

#include "media/VideoLayout.h"

using namespace vlayout;

// The expected rectangles show each tile inset by twice the border from the area's edge and by one
// border from each division line. With code 14 on a 4 x 4 grid, 1200 / 4 gives 300-pixel columns,
// so the first tile runs 4..298 and the second 302..598. CellIndexOf turns a channel position into
// a cell before CellRect is asked.
TEST(VideoLayout, TileRectanglesOf1200x960WithBorder2)
{
    EXPECT_EQ(CellRect(14, CellIndexOf(14, 0, 0), 1200, 960, 2), CRect(4, 4, 298, 238));
    EXPECT_EQ(CellRect(14, CellIndexOf(14, 1, 0), 1200, 960, 2), CRect(302, 4, 598, 238));
    EXPECT_EQ(CellRect(14, CellIndexOf(14, 15, 0), 1200, 960, 2), CRect(902, 722, 1196, 956));
    EXPECT_EQ(CellRect(6, CellIndexOf(6, 0, 0), 1200, 960, 2), CRect(4, 4, 398, 318));
    // A spanning tile: code 2 position 0 covers two of the three columns.
    EXPECT_EQ(CellRect(2, 0, 1200, 960, 2), CRect(4, 4, 798, 638));
    // One tile: the whole area inside twice the border.
    EXPECT_EQ(CellRect(0, 0, 1200, 960, 2), CRect(4, 4, 1196, 956));
}

// The second division line is twice the integer third (2 x 333 = 666), not 2 x 1001 / 3 rounded
// down (667); likewise 2 x 252 = 504 on the vertical.
TEST(VideoLayout, ThreeByThreeDivisionLinesUseIntegerThirds)
{
    // W = 1001, H = 757, b = 3: lines at x 333 and 666, y 252 and 504.
    const CRect r0 = CellRect(6, 0, 1001, 757, 3);
    const CRect r4 = CellRect(6, 4, 1001, 757, 3);
    const CRect r8 = CellRect(6, 8, 1001, 757, 3);
    EXPECT_EQ(r0.right, 333 - 3);
    EXPECT_EQ(r4, CRect(333 + 3, 252 + 3, 666 - 3, 504 - 3));
    // The last cell ends twice the border short of the area, as the outer edge does in the 1200 x
    // 960 case.
    EXPECT_EQ(r8, CRect(666 + 3, 504 + 3, 1001 - 6, 757 - 6));
}

// Code 6 has nine cells, so page 0 shows positions 0..8 (0x01FF), and the last page is filled back
// from position 16 - 9 = 7 (0xFF80). Positions 7 and 8 appear on both pages, at cells 7 and 8 on
// page 0 and at cells 0 and 1 on page 1.
TEST(VideoLayout, Code6SecondPageShowsPositions7To15FromTheTopLeft)
{
    EXPECT_EQ(VisibleTiles(6, 1, 16), 0xFF80);
    EXPECT_EQ(CellIndexOf(6, 7, 1), 0);
    EXPECT_EQ(CellIndexOf(6, 8, 1), 1);
    EXPECT_EQ(CellIndexOf(6, 7, 0), 7);
    EXPECT_EQ(CellIndexOf(6, 15, 1), 8);
    EXPECT_EQ(VisibleTiles(6, 0, 16), 0x01FF);
}

// Each entry is the page count for one split code at the given channel count. With 16 channels,
// code 6 needs 2 pages for 9 cells and code 14 needs one; with 4 channels, codes past 1 get 0.
TEST(VideoLayout, PageCountsByChannelCount)
{
    std::array<UINT, kSplitCodes> c{};
    PageCounts(4, c);
    EXPECT_EQ(c, (std::array<UINT, kSplitCodes>{4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    PageCounts(8, c);
    EXPECT_EQ(c, (std::array<UINT, kSplitCodes>{8, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    PageCounts(16, c);
    EXPECT_EQ(c, (std::array<UINT, kSplitCodes>{16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
    // c[0] still holds 16 from the previous call, which shows the array was not rewritten.
    PageCounts(17, c);  // above 16: left alone
    EXPECT_EQ(c[0], 16u);
}

// Each row gives a code, a page and a channel count with the 16-bit position mask that page shows.
// Code 14 with only 4 channels still reports all 16 bits.
TEST(VideoLayout, VisibleTilesTable)
{
    struct Row {
        int code, page, channels;
        WORD visible;
    } rows[] = {
        {0, 5, 16, 1u << 5},   {1, 2, 16, 0x0F00},     {2, 1, 8, 0x00C0},  {2, 2, 16, 0xF000},
        {3, 2, 16, 0xC000},    {5, 1, 16, 0xFF00},     {7, 1, 16, 0xFC00}, {11, 1, 16, 0xE000},
        {14, 0, 4, 0xFFFF},    {13, 0, 16, 0x1FFF},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VisibleTiles(r.code, r.page, r.channels), r.visible) << "code " << r.code << " page " << r.page;
}

// PlanPage lists the positions a page shows and the cells left empty. On page 2 of code 2,
// positions 12..15 take cells 0..3 and cells 4 and 5 stay blank. Code 11's last page uses 3 of its
// 13 cells, so its 10 blanks start at cell 3.
TEST(VideoLayout, LastPagesLeaveTheirFreeCellsBlank)
{
    PagePlan p = PlanPage(2, 2);
    EXPECT_EQ(p.positions, (std::vector<int>{12, 13, 14, 15}));
    EXPECT_EQ(p.blankCells, (std::vector<int>{4, 5}));
    p = PlanPage(11, 1);
    EXPECT_EQ(p.positions, (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(p.blankCells.size(), 10u);
    EXPECT_EQ(p.blankCells.front(), 3);
    p = PlanPage(6, 1);
    EXPECT_EQ(p.positions.front(), 7);
    EXPECT_TRUE(p.blankCells.empty());
}

// The reversed map holds each of 0..15 once. A duplicate value fails the check, and so does a
// value outside 0..15.
TEST(VideoLayout, TileMapMustBeAPermutation)
{
    UINT map[16];
    for (UINT i = 0; i < 16; ++i)
        map[i] = 15 - i;
    EXPECT_TRUE(IsPermutation(map));
    map[3] = map[4];
    EXPECT_FALSE(IsPermutation(map));
    map[3] = 99;
    EXPECT_FALSE(IsPermutation(map));
}

// The rows show the rules the decision keeps. Covert wins over a picture while live or remote play
// is on. Live without permission counts as covert, while permission is ignored during remote play.
// A tile with no new picture shows video loss if its channel is in the live mask, and blank
// otherwise. PictureAllowed is false in exactly the Covert rows.
TEST(VideoLayout, TileDecisionTable)
{
    using T = TileContent;
    struct Row {
        TileInputs in;
        T expect;
        bool pictureAllowed;
    };
    // The parameters follow the field order; the last one fills inLiveMask.
    auto mk = [](bool visible, bool second, bool session, bool live, bool rplay, bool covert, bool permitted, bool isNew,
                 bool loss) {
        TileInputs i;
        i.visible = visible;
        i.inSecond = second;
        i.session = session;
        i.liveOn = live;
        i.remotePlayOn = rplay;
        i.covert = covert;
        i.livePermitted = permitted;
        i.inNew = isNew;
        i.inLiveMask = loss;
        return i;
    };
    const Row rows[] = {
        {mk(1, 1, 1, 1, 0, 0, 1, 1, 0), T::Picture, true},
        {mk(1, 1, 1, 1, 0, 1, 1, 1, 0), T::Covert, false},    // covert during live
        {mk(1, 1, 1, 0, 1, 1, 1, 1, 0), T::Covert, false},    // covert during remote play
        {mk(1, 1, 1, 1, 0, 0, 0, 1, 0), T::Covert, false},    // no live permission
        {mk(1, 1, 1, 0, 1, 0, 0, 1, 0), T::Picture, true},    // permission only matters for live
        {mk(1, 1, 1, 1, 0, 0, 1, 0, 1), T::VideoLoss, true},
        {mk(1, 1, 1, 1, 0, 0, 1, 0, 0), T::Blank, true},
        {mk(1, 1, 0, 0, 0, 1, 1, 1, 0), T::Picture, true},    // no session (local play): picture
        {mk(0, 1, 1, 1, 0, 0, 1, 1, 1), T::VideoLoss, true},  // hidden tile, live, lost
        {mk(0, 1, 1, 1, 0, 1, 1, 1, 0), T::Covert, false},
        {mk(1, 0, 1, 0, 1, 1, 1, 1, 0), T::Covert, false},
        {mk(1, 0, 0, 0, 0, 0, 1, 1, 0), T::Blank, true},
    };
    int i = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(DecideTile(r.in), r.expect) << "row " << i;
        EXPECT_EQ(PictureAllowed(r.in), r.pictureAllowed) << "row " << i;
        ++i;
    }
}

// In live view with OSD mode 0, the tag sits at (7, 3) and the caption 22 pixels above the tile's
// bottom. The marks sit 18 pixels above the bottom: the audio mark at audioMarkX and the PTZ mark
// at x 100 once ptzAck is 2.
TEST(VideoLayout, OsdTextsAndMarksByMode)
{
    OsdInputs in;
    in.viewKind = 1;
    in.tileWidth = 300;
    in.tileHeight = 240;
    in.tag = "CAM 720x480";
    in.caption = "LIVE  25";
    in.tagColour = RGB(0, 255, 0);
    in.captionColour = RGB(0, 255, 255);
    in.audioMark = 0;
    // The caption "LIVE  25" has 8 characters, and 8 x 10 + 45 gives the audio mark's x of 125.
    in.audioMarkX = 8 * 10 + 45;
    in.ptzShown = true;
    in.ptzAck = 2;

    OsdPlan p = PlanOsd(in);
    ASSERT_EQ(p.texts.size(), 2u);
    EXPECT_EQ(p.texts[0].x, 7);
    EXPECT_EQ(p.texts[0].y, 3);
    EXPECT_EQ(p.texts[1].y, 240 - 22);
    EXPECT_EQ(p.texts[1].colour, RGB(0, 255, 255));
    ASSERT_EQ(p.marks.size(), 2u);
    EXPECT_EQ(p.marks[0].imageId, 1611u);
    EXPECT_EQ(p.marks[0].x, 125);
    EXPECT_EQ(p.marks[0].y, 240 - 18);
    EXPECT_EQ(p.marks[1].imageId, 1734u);
    EXPECT_EQ(p.marks[1].x, 100);

    in.osdMode = 1;
    p = PlanOsd(in);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].text, "CAM 720x480");
    EXPECT_TRUE(p.marks.empty());

    in.osdMode = 2;
    p = PlanOsd(in);
    EXPECT_TRUE(p.texts.empty());
    EXPECT_TRUE(p.marks.empty());

    // The watermark alarm of local playback shows in every mode.
    in.viewKind = 3;
    // osdMode is still 2 here, the mode that hides everything else, yet the alarm stays set.
    in.watermark = 2;
    EXPECT_TRUE(PlanOsd(in).watermarkAlarm);
    in.osdMode = 0;
    in.watermarkMarkX = 160;
    p = PlanOsd(in);
    EXPECT_TRUE(p.watermarkAlarm);
    bool sawWatermark = false;
    for (const auto& m : p.marks)
        sawWatermark |= m.imageId == 2304u && m.x == 160;
    EXPECT_TRUE(sawWatermark);
}

// Remote play (view kind 2) draws a speed mark only on tiles at least 191 pixels wide. At width
// 190 nothing is drawn.
TEST(VideoLayout, SpeedMarkRepeatsAndNeedsAWideTile)
{
    OsdInputs in;
    in.viewKind = 2;
    in.tileWidth = 191;
    in.tileHeight = 200;
    in.speed = 3;
    OsdPlan p = PlanOsd(in);
    ASSERT_EQ(p.marks.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Speed 3 gives three arrows from x 122, each 7 pixels apart, each drawn from source
        // column 5. Speed -2 starts at 121 from column 4.
        EXPECT_EQ(p.marks[static_cast<size_t>(k)].x, 117 + 5 + 7 * k);
        EXPECT_EQ(p.marks[static_cast<size_t>(k)].srcX, 5);
    }
    in.speed = -2;
    p = PlanOsd(in);
    ASSERT_EQ(p.marks.size(), 2u);
    EXPECT_EQ(p.marks[1].x, 117 + 4 + 7);
    EXPECT_EQ(p.marks[1].imageId, 1607u);
    in.speed = 10;
    p = PlanOsd(in);
    ASSERT_EQ(p.marks.size(), 1u);
    EXPECT_EQ(p.marks[0].imageId, 2292u);
    in.tileWidth = 190;
    EXPECT_TRUE(PlanOsd(in).marks.empty());
}

// The third argument drops the resolution (1) or the whole tag (2). Sizes near a standard take its
// name, for example 704 x 480 becomes 720x480 and 944 x 480 becomes 960H. The channel index is
// shown counted from 1, and the caption rate is padded to two digits.
TEST(VideoLayout, TextsOfTheTile)
{
    EXPECT_EQ(TagText("CAM", 704, 480, 0), "CAM 720x480");
    EXPECT_EQ(TagText("CAM", 1920, 1088, 0), "CAM 1080P");
    EXPECT_EQ(TagText("CAM", 1280, 720, 0), "CAM 720P");
    EXPECT_EQ(TagText("CAM", 944, 480, 0), "CAM 960H");
    EXPECT_EQ(TagText("CAM", 176, 120, 0), "CAM 180x120");
    EXPECT_EQ(TagText("CAM", 704, 480, 1), "CAM");
    EXPECT_EQ(TagText("CAM", 704, 480, 2), "");
    EXPECT_EQ(TagText(std::string(400, 'x'), 704, 480, 0).size(), 299u);  // bounded by its buffer
    EXPECT_EQ(CaptionText(1, 25), "LIVE  25");
    EXPECT_EQ(CaptionText(2, 6), "R-PLAY  06");
    EXPECT_EQ(CaptionText(3, 7), "L-PLAY  07");
    EXPECT_EQ(CaptionText(0, 7), "");
    EXPECT_EQ(VideoLossText(4, 0), "CH5  Video Loss");
    EXPECT_EQ(VideoLossText(4, 1), "CH5");
    EXPECT_EQ(VideoLossText(4, 2), "");
}

// Each pair fits (count + 1) / 2 in integer division, for example 12 -> 6, 13 -> 7 and 50 -> 25.
TEST(VideoLayout, FrameRateRule)
{
    const int counts[] = {0, 1, 2, 3, 12, 13, 50};
    const int rates[] = {0, 1, 1, 2, 6, 7, 25};
    for (size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(FrameRateFromCount(counts[i]), rates[i]) << counts[i];
}

// The string is seven bytes long: two single bytes, then a two-byte and a three-byte character. A
// cut at 3 or 6 falls inside a character and backs off to its start.
TEST(VideoLayout, Utf8CutsNeverSplitACharacter)
{
    const std::string s = "ab\xC3\xA9\xE2\x82\xAC";  // a b e-acute euro
    EXPECT_EQ(CutUtf8(s, 3), "ab");
    EXPECT_EQ(CutUtf8(s, 4), "ab\xC3\xA9");
    EXPECT_EQ(CutUtf8(s, 6), "ab\xC3\xA9");
    EXPECT_EQ(CutUtf8(s, 100), s);
    std::string t = s;
    DropLastUtf8Char(t);
    EXPECT_EQ(t, "ab\xC3\xA9");
    DropLastUtf8Char(t);
    EXPECT_EQ(t, "ab");
    // An empty string stays empty rather than failing.
    std::string empty;
    DropLastUtf8Char(empty);
    EXPECT_TRUE(empty.empty());
}

// Each case's text names the rule it checks, and -1 means no channel on screen can take PTZ. In
// the lost-first-tiles case, loss 0x0030 rules out positions 4 and 5 of the page 0x00F0, which
// leaves 6.
TEST(VideoLayout, PtzChannelAfterALayoutChange)
{
    int identity[16];
    for (int i = 0; i < 16; ++i)
        identity[i] = i;
    int swapped[16];
    std::copy(identity, identity + 16, swapped);
    std::swap(swapped[0], swapped[9]);  // tile 0 shows channel 9
    const struct {
        const char* what;
        int current;
        WORD visible;
        const int* map;
        WORD loss;
        int expected;
    } cases[] = {
        {"first tile shown, current on screen: asked again", 6, 0xFFFF, identity, 0, 6},
        {"first tile shown, current left the screen", 6, 0x000F, identity, 0, 0},
        {"first tile shown, current in video loss", 2, 0x000F, identity, 0x0004, 0},
        {"a later page: its first tile takes over", 5, 0x00F0, identity, 0, 4},
        {"a later page whose first tiles are lost", 5, 0x00F0, identity, 0x0030, 6},
        {"first tile's camera lost: the first usable one", 0, 0x000F, identity, 0x0001, 1},
        {"through the tile map", 9, 0x0001, swapped, 0, 9},
        {"nothing usable on screen", 3, 0x0003, identity, 0x0003, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtzChannelForLayout(c.current, c.visible, c.map, c.loss), c.expected) << c.what;
}
