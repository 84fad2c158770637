/*
 * Checks the pure arithmetic of the day timeline: zooming, scrolling and stepping a view within 0
 * to 86400 seconds, mapping x to time, and formatting labels. It also covers clipping recorder
 * segments to one calendar day and placing them as pixel spans. The default geometry draws 288
 * pixels from x = 113 at 300 s a pixel, so XToTime(257) = (257 - 113) * 300 = 43200.
 * LayoutSegments reads 24-byte day-reply records, clips each, picks a row per channel and a bar
 * kind, and hands each bar to a callback.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/TimelineGeometry.h"
#include "tests/support/TestTime.h"

namespace {

// Recorder time of wall-clock fields (month 1-12).
DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

TimelineGeometry View(int start, int end, int spp)
{
    TimelineGeometry g;
    g.viewStart = start;
    g.viewEnd = end;
    g.secondsPerPixel = spp;
    return g;
}

}  // namespace

TEST(TimelineGeometry, ZoomScrollAndSteps)
{
    // At full view x = 150 and 250 map to 11100 and 41100 s, and 30000 / 288 rounds down to 104 s
    // a pixel. A 1-pixel band widens to 288 s from its start when dragged rightwards, or back from
    // its end when dragged leftwards. Zooming out doubles the span about its centre, 43144 ± 288,
    // and is clamped at the day's ends.
    struct Case {
        const char* what;
        int start, end, spp;
        char op;  // 'z' zoom in (a, b), 'o' zoom out, 's' scroll (a = delta)
        int a, b;
        int wantStart, wantEnd, wantSpp;
    } cases[] = {
        {"100 px band at full view", 0, 86400, 300, 'z', 150, 250, 11100, 41100, 104},
        {"band dragged leftwards", 0, 86400, 300, 'z', 250, 150, 11100, 41100, 104},
        {"1 px band at 2 s a pixel", 40000, 40576, 2, 'z', 200, 201, 40174, 40462, 1},
        {"1 px band leftwards", 40000, 40576, 2, 'z', 201, 200, 39888, 40176, 1},
        {"rightwards past the end", 85824, 86400, 2, 'z', 300, 320, 86112, 86400, 1},
        {"leftwards past the start", 0, 576, 2, 'z', 120, 113, 0, 288, 1},
        {"band 432-575 s gives 576 s", 0, 17280, 60, 'z', 113, 121, 0, 576, 2},
        {"no zoom at the narrowest", 1000, 1288, 1, 'z', 120, 200, 1000, 1288, 1},
        {"zoom out a 288 s view", 43000, 43288, 1, 'o', 0, 0, 42856, 43432, 2},
        {"zoom out at the start", 0, 576, 2, 'o', 0, 0, 0, 1152, 4},
        {"zoom out at the end", 85000, 86400, 5, 'o', 0, 0, 83600, 86400, 9},
        {"zoom out at full view", 0, 86400, 300, 'o', 0, 0, 0, 86400, 300},
        {"scroll later", 1000, 1288, 1, 's', 120, 0, 1001, 1289, 1},
        {"scroll earlier", 1000, 1288, 1, 's', -120, 0, 999, 1287, 1},
        {"scroll past the end", 86000, 86398, 4, 's', 1, 0, 86002, 86400, 4},
        {"scroll past the start", 2, 578, 2, 's', 0, 0, 0, 576, 2},
    };
    // A wheel delta of 120 moves the view by one pixel's worth of seconds and keeps its width. A
    // view pushed past either end is shifted back inside the day, as in 86002 to 86400.
    for (const Case& c : cases) {
        TimelineGeometry g = View(c.start, c.end, c.spp);
        if (c.op == 'z')
            g.ZoomIn(c.a, c.b);
        else if (c.op == 'o')
            g.ZoomOut();
        else
            g.Scroll(c.a);
        EXPECT_EQ(g.viewStart, c.wantStart) << c.what;
        EXPECT_EQ(g.viewEnd, c.wantEnd) << c.what;
        EXPECT_EQ(g.secondsPerPixel, c.wantSpp) << c.what;
    }
}

TEST(TimelineGeometry, ClicksAndArrows)
{
    TimelineGeometry g;
    // An x right of the 288 drawn pixels clamps to 288 * 300 = 86400, and an x left of 113 clamps
    // to 0. Steps stay within 0 to 86400.
    EXPECT_EQ(g.XToTime(257), 43200);  // 12:00:00
    EXPECT_EQ(g.XToTime(50), 0);
    EXPECT_EQ(g.XToTime(500), 288 * 300);
    EXPECT_EQ(g.StepTime(86340, +1), 86400);
    EXPECT_EQ(g.StepTime(120, -1), 0);
    EXPECT_EQ(TimelineTimeText(86400), "24 : 00 : 00");
    EXPECT_EQ(TimelineTimeText(14 * 3600 + 5 * 60 + 30), "14 : 05 : 30");
    TimelineGeometry z = View(42856, 43432, 2);
    // Label 0 is the view start, 42856 s = 11:54:16. Label 1 lies a quarter of the span in: 21600
    // s prints as 6 at full view, 144 s as 0:2:24, and 4320 s as 1:12.
    EXPECT_EQ(TimelineScaleText(z, 0), "11:54:16");
    EXPECT_EQ(TimelineScaleText(g, 1), "6");
    EXPECT_EQ(TimelineScaleText(View(0, 576, 2), 1), "0:2:24");
    EXPECT_EQ(TimelineScaleText(View(0, 17280, 60), 1), "1:12");
}

TEST(TimelineGeometry, SegmentsAreClippedByFullDate)
{
    // The day is given as year, zero-based month and zero-based day, so (2009, 2, 6) is 7 March
    // 2009. Segments clip to 0 to 86399 s of that day, and the full date must match. A start after
    // its end draws nothing.
    struct Case {
        const char* what;
        DWORD start, end;
        bool drawn;
        int s, e;
    } cases[] = {
        {"from the previous evening", At(2009, 3, 6, 23, 0, 0), At(2009, 3, 7, 1, 30, 0), true, 0, 5400},
        {"into the next morning", At(2009, 3, 7, 22, 0, 0), At(2009, 3, 8, 2, 0, 0), true, 79200, 86399},
        {"same day of another month", At(2009, 4, 7, 1, 0, 0), At(2009, 4, 7, 2, 0, 0), false, 0, 0},
        {"same day of another year", At(2010, 3, 7, 1, 0, 0), At(2010, 3, 7, 2, 0, 0), false, 0, 0},
        {"across the whole day", At(2009, 2, 28, 0, 0, 0), At(2009, 3, 9, 0, 0, 0), true, 0, 86399},
        {"start after end", At(2009, 3, 7, 5, 0, 0), At(2009, 3, 7, 4, 0, 0), false, 0, 0},
        {"negative times count as the epoch", 0x80000000u, 0xFFFFFFFFu, false, 0, 0},
    };
    for (const Case& c : cases) {
        int s = -1, e = -1;
        EXPECT_EQ(bool(ClipSegmentToDay(c.start, c.end, 2009, 2, 6, &s, &e)), c.drawn) << c.what;
        if (c.drawn) {
            EXPECT_EQ(s, c.s) << c.what;
            EXPECT_EQ(e, c.e) << c.what;
        }
    }
    int s, e;
    // A start with the top bit set counts as the epoch, so on 1 January 1970 it clips to second 0.
    EXPECT_TRUE(ClipSegmentToDay(0x80000000u, 5, 1970, 0, 0, &s, &e));
    EXPECT_EQ(s, 0);
}

TEST(TimelineGeometry, SegmentPlacement)
{
    // The kind is the highest set bit among the low six: 0x06 gives 2, 0xFF gives 5, and 0xC0 or 0
    // give -1, meaning no bar.
    EXPECT_EQ(SegmentKindBit(0x06), 2);
    EXPECT_EQ(SegmentKindBit(0xFF), 5);
    EXPECT_EQ(SegmentKindBit(0x01), 0);
    EXPECT_EQ(SegmentKindBit(0xC0), -1);
    EXPECT_EQ(SegmentKindBit(0), -1);

    TimelineGeometry g;
    int last = 0;
    SegmentSpan sp;
    // 3000 s lies 3000 / 300 = 10 pixels in, at 123, and a 10 s segment still gets one pixel.
    ASSERT_TRUE(PlaceSegment(g, 3000, 3010, &last, &sp));  // 10 s: one pixel
    EXPECT_EQ(sp.x1, 123);
    EXPECT_EQ(sp.x2, 124);
    // Two bars of one row ending at 150 and starting at 151 touch.
    last = 0;
    // 37 * 300 s ends at 113 + 37 = 150. The next bar would start at 113 + 38 = 151, but it is
    // drawn from 150 because last holds the previous end.
    ASSERT_TRUE(PlaceSegment(g, 0, 37 * 300, &last, &sp));
    EXPECT_EQ(sp.x2, 150);
    ASSERT_TRUE(PlaceSegment(g, 38 * 300, 50 * 300, &last, &sp));
    EXPECT_EQ(sp.x1, 150);
    // Past the view's end: to the right edge, which is a parameter.
    last = 0;
    // The view is 3600 to 4752 s at 4 s a pixel. A start before it draws from 113, and 4000 s
    // lands (4000 - 3600) / 4 = 100 pixels in, at 213.
    TimelineGeometry z = View(3600, 3600 + 288 * 4, 4);
    ASSERT_TRUE(PlaceSegment(z, 3000, 90000, &last, &sp));
    EXPECT_EQ(sp.x1, 113);
    EXPECT_EQ(sp.x2, 402);
    z.right = 401;
    last = 0;
    ASSERT_TRUE(PlaceSegment(z, 4000, 90000, &last, &sp));
    EXPECT_EQ(sp.x1, 213);
    EXPECT_EQ(sp.x2, 401);
    // Wholly before or after the view: nothing, not a sliver at the edge.
    last = 0;
    EXPECT_FALSE(PlaceSegment(z, 3000, 3500, &last, &sp));
    EXPECT_FALSE(PlaceSegment(z, 5000, 6000, &last, &sp));
}

TEST(TimelineGeometry, LayoutFromADayReply)
{
    std::vector<BYTE> reply(3 * 24 + 7, 0);  // ragged tail left unread
    // Records are 24 bytes: a big-endian channel mask at 0, kind bits at 4, start at 16 and end at
    // 20. Mask 5 yields rows 0 and 2, and 0 to 3600 s spans 113 to 125. A channel mask of 0x1
    // leaves only row 0.
    auto rec = [&](int i, DWORD mask, BYTE kinds, DWORD s, DWORD e) {
        StoreBE32(&reply[i * 24], mask);
        reply[i * 24 + 4] = kinds;
        StoreBE32(&reply[i * 24 + 16], s);
        StoreBE32(&reply[i * 24 + 20], e);
    };
    rec(0, 0x00000005, 0x06, At(2009, 3, 7, 0, 0, 0), At(2009, 3, 7, 1, 0, 0));
    rec(1, 0xFFFF0000, 0x02, At(2009, 3, 7, 2, 0, 0), At(2009, 3, 7, 3, 0, 0));  // no real channel
    rec(2, 0x00000002, 0x00, At(2009, 3, 7, 2, 0, 0), At(2009, 3, 7, 3, 0, 0));  // no kind
    TimelineGeometry g;
    std::vector<SegmentBar> bars;
    LayoutSegments(g, reply.data(), reply.size(), 2009, 2, 6, 0xFFFFFFFF, [&](const SegmentBar& b) { bars.push_back(b); });
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].row, 0);
    EXPECT_EQ(bars[1].row, 2);
    EXPECT_EQ(bars[0].kind, 2);
    EXPECT_EQ(bars[0].span.x1, 113);
    EXPECT_EQ(bars[0].span.x2, 125);
    bars.clear();
    LayoutSegments(g, reply.data(), reply.size(), 2009, 2, 6, 0x1, [&](const SegmentBar& b) { bars.push_back(b); });
    EXPECT_EQ(bars.size(), 1u);
}
