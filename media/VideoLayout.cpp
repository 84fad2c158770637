/*
 * Turns a split code (0..14) into grid geometry and paging, and decides what each tile shows and
 * which on-screen texts and marks it carries. Everything is a pure function of its arguments.
 * kLayouts is the single table behind tile counts, grid sizes and cells, and CellRect turns a cell
 * into pixels with Line. VisibleTiles, PlanPage and CellIndexOf have to agree on which positions a
 * page holds. Code 6 is special in all three: it shows positions 0..8 on page 0 and positions
 * 7..15 on any later page.
 */
#include "media/VideoLayout.h"

#include <cstdio>

namespace vlayout {

namespace {

// C builds a one-cell tile and S builds a tile spanning rows r0..r1 and columns c0..c1, in Cell's
// field order.
constexpr Cell C(int r, int c) { return {r, r, c, c}; }
constexpr Cell S(int r0, int r1, int c0, int c1) { return {r0, r1, c0, c1}; }

// cells are listed in tile order; entries past `tiles` stay zeroed and are never read, because
// CellOf checks the index.
struct Layout {
    int grid;
    int tiles;
    Cell cells[16];
};

// Split codes 0..14: grid and the cell of each tile of a page.
constexpr Layout kLayouts[kSplitCodes] = {
    {1, 1, {C(0, 0)}},
    {2, 4, {C(0, 0), C(0, 1), C(1, 0), C(1, 1)}},
    {3, 6, {S(0, 1, 0, 1), C(0, 2), C(1, 2), C(2, 0), C(2, 1), C(2, 2)}},
    {4, 7, {S(0, 1, 0, 1), S(0, 1, 2, 3), S(2, 3, 0, 1), C(2, 2), C(2, 3), C(3, 2), C(3, 3)}},
    {4, 7, {S(0, 1, 0, 1), S(0, 1, 2, 3), C(2, 0), C(3, 0), S(2, 3, 1, 2), C(2, 3), C(3, 3)}},
    {4, 8, {S(0, 2, 0, 2), C(0, 3), C(1, 3), C(2, 3), C(3, 0), C(3, 1), C(3, 2), C(3, 3)}},
    {3, 9, {C(0, 0), C(0, 1), C(0, 2), C(1, 0), C(1, 1), C(1, 2), C(2, 0), C(2, 1), C(2, 2)}},
    {4, 10, {S(0, 1, 0, 1), S(0, 1, 2, 3), C(2, 0), C(2, 1), C(2, 2), C(2, 3), C(3, 0), C(3, 1), C(3, 2), C(3, 3)}},
    {4, 10, {S(0, 1, 0, 1), C(0, 2), C(0, 3), C(1, 2), C(1, 3), C(2, 0), C(2, 1), C(3, 0), C(3, 1), S(2, 3, 2, 3)}},
    {4, 10, {C(0, 0), C(0, 1), C(0, 2), C(0, 3), S(1, 2, 0, 1), S(1, 2, 2, 3), C(3, 0), C(3, 1), C(3, 2), C(3, 3)}},
    {4, 10, {C(0, 0), C(0, 1), C(1, 0), C(1, 1), S(0, 1, 2, 3), C(2, 0), C(3, 0), S(2, 3, 1, 2), C(2, 3), C(3, 3)}},
    {4, 13, {S(0, 1, 0, 1), C(0, 2), C(0, 3), C(1, 2), C(1, 3), C(2, 0), C(2, 1), C(2, 2), C(2, 3), C(3, 0), C(3, 1),
             C(3, 2), C(3, 3)}},
    {4, 13, {C(0, 0), C(0, 1), C(0, 2), C(0, 3), S(1, 2, 0, 1), C(1, 2), C(1, 3), C(2, 2), C(2, 3), C(3, 0), C(3, 1),
             C(3, 2), C(3, 3)}},
    {4, 13, {C(0, 0), C(0, 1), C(0, 2), C(0, 3), C(1, 0), C(2, 0), S(1, 2, 1, 2), C(1, 3), C(2, 3), C(3, 0), C(3, 1),
             C(3, 2), C(3, 3)}},
    {4, 16, {C(0, 0), C(0, 1), C(0, 2), C(0, 3), C(1, 0), C(1, 1), C(1, 2), C(1, 3), C(2, 0), C(2, 1), C(2, 2), C(2, 3),
             C(3, 0), C(3, 1), C(3, 2), C(3, 3)}},
};

bool ValidCode(int code) { return code >= 0 && code < kSplitCodes; }

// Division line i (1-based) of an n-grid over a length.
int Line(int n, int i, int length)
{
    // Returns the offset of division line i. For a 3-grid over 100 the lines fall at 33 and 66;
    // for a 4-grid over 100 they fall at 25, 50 and 75. A 2-grid has only one line, so i is
    // ignored. The outer right and bottom edges come from the full length in CellRect, so the
    // rounding remainder goes to the last row or column.
    switch (n) {
    case 2:
        return length >> 1;
    case 3:
        return i * (length / 3);
    case 4:
        return i * (length >> 2);
    default:
        return length;
    }
}

}  // namespace

int TilesOf(int code) { return ValidCode(code) ? kLayouts[code].tiles : 0; }
int GridOf(int code) { return ValidCode(code) ? kLayouts[code].grid : 1; }

Cell CellOf(int code, int index)
{
    // Bad input falls back to the single top-left cell rather than failing.
    if (!ValidCode(code) || index < 0 || index >= kLayouts[code].tiles)
        return {0, 0, 0, 0};
    return kLayouts[code].cells[index];
}

int CellIndexOf(int code, int position, int page)
{
    if (!ValidCode(code) || position < 0 || position >= kChannels)
        return 0;
    // Code 6 draws nine tiles from sixteen positions over two pages that overlap on positions 7
    // and 8. Positions 9..15 always use cells 2..8 (position 12 gives cell 5). Positions 7 and 8
    // use cells 7 and 8 on page 0 and cells 0 and 1 on a later page.
    if (code == 6) {
        if (position >= 9)
            return position - 7;
        if (position == 7 || position == 8)
            return page == 0 ? position : position - 7;
        return position;
    }
    // Other codes repeat the layout on each page, so with 4 tiles position 6 uses cell 2.
    return position % kLayouts[code].tiles;
}

CRect CellRect(int code, int cellIndex, int width, int height, int border)
{
    const Cell c = CellOf(code, cellIndex);
    const int n = GridOf(code);
    const int b = border;
    CRect r;
    // Edges on the area's boundary are inset by 2b, and inner edges sit b away from their division
    // line, so tiles are 2b apart inside as well. With code 1, width 800 and b = 2, the left tile
    // spans 4..398 and the right one spans 402..796.
    r.left = c.c0 == 0 ? 2 * b : Line(n, c.c0, width) + b;
    r.right = c.c1 == n - 1 ? width - 2 * b : Line(n, c.c1 + 1, width) - b;
    r.top = c.r0 == 0 ? 2 * b : Line(n, c.r0, height) + b;
    r.bottom = c.r1 == n - 1 ? height - 2 * b : Line(n, c.r1 + 1, height) - b;
    return r;
}

void PageCounts(int channelCount, std::array<UINT, kSplitCodes>& counts)
{
    if (channelCount > 16)
        return;
    // Counts are chosen by bracket (up to 4, up to 8, up to 16 channels), not by the exact count.
    // Code 0 gets one page per channel of the bracket, and a code with more tiles than the bracket
    // holds gets 0 pages.
    if (channelCount <= 4)
        counts = {4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    else if (channelCount <= 8)
        counts = {8, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    else
        counts = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
}

WORD VisibleTiles(int code, int page, int channelCount)
{
    unsigned bits = 0;
    auto set = [&bits](int pos) {
        if (pos >= 0 && pos < kChannels)
            bits |= 1u << pos;
    };
    // Codes 0, 1, 5, 6 and 14 ignore channelCount. The mixed layouts stop at it, so code 2 (6
    // tiles) on page 2 with 16 channels covers positions 12..15, giving 0xF000. The set lambda
    // also drops positions outside 0..15.
    switch (code) {
    case 0:
        set(page);
        break;
    case 1:
        for (int d = 0; d < 4; ++d)
            set(4 * page + d);
        break;
    case 5:
        for (int d = 0; d < 8; ++d)
            set(8 * page + d);
        break;
    case 6:
        // Page 0 sets positions 0..8; any later page sets 7..15, the same split CellIndexOf uses.
        for (int d = 0; d < 9; ++d)
            set(page == 0 ? d : 7 + d);
        break;
    case 14:
        bits = 0xFFFF;
        break;
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: {
        const int k = kLayouts[code].tiles;
        for (int d = 0; d < k; ++d)
            if (k * page + d < channelCount)
                set(k * page + d);
        break;
    }
    default:
        break;
    }
    return static_cast<WORD>(bits);
}

PagePlan PlanPage(int code, int page)
{
    PagePlan plan;
    if (!ValidCode(code) || page < 0)
        return plan;
    if (code == 0) {
        if (page < kChannels)
            plan.positions.push_back(page);
        return plan;
    }
    if (code == 14) {
        for (int t = 0; t < kChannels; ++t)
            plan.positions.push_back(t);
        return plan;
    }
    if (code == 6) {
        const int first = page == 0 ? 0 : 7;
        for (int t = first; t < first + 9; ++t)
            plan.positions.push_back(t);
        return plan;
    }
    // Unlike VisibleTiles, the channel count plays no part here. Positions past 15 turn into blank
    // cells instead, so code 2 page 2 draws positions 12..15 and blanks cells 4 and 5.
    const int k = kLayouts[code].tiles;
    for (int d = 0; d < k; ++d) {
        const int t = k * page + d;
        if (t < kChannels)
            plan.positions.push_back(t);
        else
            plan.blankCells.push_back(d);
    }
    return plan;
}

bool IsPermutation(const UINT map[kChannels])
{
    // Each entry must be below 16 and not seen before. Sixteen distinct entries then fill all 16
    // bits.
    unsigned seen = 0;
    for (int i = 0; i < kChannels; ++i) {
        if (map[i] >= static_cast<UINT>(kChannels) || (seen & (1u << map[i])))
            return false;
        seen |= 1u << map[i];
    }
    return seen == 0xFFFF;
}

TileContent DecideTile(const TileInputs& in)
{
    // Only a visible position whose channel is in the second mask can show a picture. The rest
    // show at most video loss or the covert tile.
    if (in.visible && in.inSecond) {
        if (in.session && (in.liveOn || in.remotePlayOn)) {
            if (in.covert)
                return TileContent::Covert;
            // Live view without permission hides the picture unless remote play is also on.
            if (in.liveOn && !in.livePermitted && !in.remotePlayOn)
                return TileContent::Covert;
            if (in.inNew)
                return TileContent::Picture;
            // A channel with no picture yet during live view shows video loss if the session flags
            // it, and otherwise stays blank.
            if (in.liveOn && in.inLiveMask)
                return TileContent::VideoLoss;
            return TileContent::Blank;
        }
        return in.inNew ? TileContent::Picture : TileContent::Blank;
    }
    if (!in.session)
        return TileContent::Blank;
    if (in.liveOn) {
        if (in.inLiveMask)
            return TileContent::VideoLoss;
        return in.covert ? TileContent::Covert : TileContent::Blank;
    }
    if (in.remotePlayOn)
        return in.covert ? TileContent::Covert : TileContent::Blank;
    return TileContent::Blank;
}

bool PictureAllowed(const TileInputs& in)
{
    // Repeats the two hiding rules of DecideTile's first branch, without looking at visibility or
    // whether a picture has arrived.
    if (!in.session || !(in.liveOn || in.remotePlayOn))
        return true;
    if (in.covert)
        return false;
    return !(in.liveOn && !in.livePermitted && !in.remotePlayOn);
}

int ChoosePtzChannel(int current, WORD visibleTiles, const int tileChannel[kChannels], WORD videoLoss)
{
    // A channel is usable when it is in range and its bit in videoLoss is clear.
    auto usable = [&](int channel) { return channel >= 0 && channel < kChannels && !((videoLoss >> channel) & 1u); };
    // The tile map decides which channels are on screen: the kept channel
    // must be shown in some visible tile, wherever that tile is.
    for (int pos = 0; pos < kChannels; ++pos)
        if (((visibleTiles >> pos) & 1u) && tileChannel[pos] == current && usable(current))
            return current;
    // The fallback is the channel of the lowest visible position that is usable; a channel shown
    // at several positions is found at its first one.
    for (int pos = 0; pos < kChannels; ++pos)
        if (((visibleTiles >> pos) & 1u) && usable(tileChannel[pos]))
            return tileChannel[pos];
    return -1;
}

int PtzChannelForLayout(int current, WORD visibleTiles, const int tileChannel[kChannels], WORD videoLoss)
{
    const int first = tileChannel[0];
    // When position 0 is hidden or its channel has video loss, current becomes -1. That can never
    // pass the keeping loop, so the fallback decides.
    const bool firstShown = (visibleTiles & 1u) && first >= 0 && first < kChannels && !((videoLoss >> first) & 1u);
    // Without the first position on screen the first usable tile takes over,
    // as on a later page.
    return ChoosePtzChannel(firstShown ? current : -1, visibleTiles, tileChannel, videoLoss);
}

OsdPlan PlanOsd(const OsdInputs& in)
{
    OsdPlan plan;
    const int h = in.tileHeight;
    // Mode 1 draws only the tag at (7, 3); mode 2 draws nothing. watermarkAlarm below is set in
    // every mode.
    if (in.osdMode == 0 || in.osdMode == 1) {
        if (!in.tag.empty())
            plan.texts.push_back({in.tag, 7, 3, in.tagColour});
        if (in.osdMode == 0) {
            if (!in.caption.empty())
                plan.texts.push_back({in.caption, 7, h + in.osdFontHeight - 5, in.captionColour});
            // Marks without their own top option share a row 18 pixels above the tile's bottom.
            const int markY = h - 18;
            if (in.soundOutput && in.audioMark >= 0 && in.audioMark <= 1) {
                const UINT base = in.audioMark == 0 ? 1610 : 1612;
                // Each mark is a pair of consecutive bitmap ids: the mask first, then the image.
                plan.marks.push_back({base, base + 1, in.audioMarkX, in.audioMarkTop ? 3 : markY, 0});
            }
            if (in.viewKind == 1 && in.ptzShown && (in.ptzAck == 1 || in.ptzAck == 2)) {
                const UINT base = in.ptzAck == 2 ? 1733 : 1735;
                plan.marks.push_back({base, base + 1, in.ptzMarkX, markY, 0});
            }
            // Speed marks need a tile wider than 190 pixels and appear only in the two play view
            // kinds.
            if ((in.viewKind == 2 || in.viewKind == 3) && in.tileWidth > 190) {
                const int x = in.speedMarkX;
                const int y = in.speedMarkTop ? 3 : markY;
                const int s = in.speed;
                if (s == 0) {
                    plan.marks.push_back({1600, 1601, x, y, 0});
                } else if (s == 1) {
                    plan.marks.push_back({1602, 1603, x, y, 0});
                } else if (s >= 2 && s <= 6) {
                    // Speeds 2..6 repeat the forward mark once per step, 7 pixels apart and cut
                    // from source column 5. Speed 3 puts marks at x+5, x+12 and x+19. Negative
                    // speeds do the same with the reverse mark and column 4.
                    for (int k = 0; k < s; ++k)
                        plan.marks.push_back({1602, 1603, x + 5 + 7 * k, y, 5});
                } else if (s == -1) {
                    plan.marks.push_back({1606, 1607, x, y, 0});
                } else if (s <= -2 && s >= -6) {
                    for (int k = 0; k < -s; ++k)
                        plan.marks.push_back({1606, 1607, x + 4 + 7 * k, y, 4});
                } else if (s == 10) {
                    plan.marks.push_back({2291, 2292, x + 4, y, 4});
                } else if (s == 11) {
                    plan.marks.push_back({2293, 2294, x + 4, y, 4});
                }
            }
            if (in.viewKind == 3 && in.watermark >= 0 && in.watermark <= 2) {
                const UINT base = in.watermark == 0 ? 2305 : 2303;
                plan.marks.push_back({base, base + 1, in.watermarkMarkX, markY, 0});
            }
        }
    }
    plan.watermarkAlarm = in.viewKind == 3 && in.watermark == 2;
    return plan;
}

std::string VideoLossText(int channel, int osdMode)
{
    char text[32];
    // The channel number is shown 1-based, so channel 2 in mode 0 reads "CH3  Video Loss".
    if (osdMode == 0)
        std::snprintf(text, sizeof text, "CH%d  Video Loss", channel + 1);
    else if (osdMode == 1)
        std::snprintf(text, sizeof text, "CH%d", channel + 1);
    else
        return {};
    return text;
}

// Halves the two-second count and rounds half up, so 29 and 30 frames both give 15.
int FrameRateFromCount(int frames) { return static_cast<int>((frames + 1) * 0.5); }

int ShownWidth(int width)
{
    switch (width) {
    case 352:
        return 360;
    case 704:
        return 720;
    case 176:
        return 180;
    default:
        return width;
    }
}

// Mode 1 returns the name as it is. In mode 0 the text is limited by the 300-byte buffer, and 704
// x 576 reads "<name> 720x576".
std::string TagText(const std::string& name, int width, int height, int osdMode)
{
    if (osdMode == 1)
        return name;
    if (osdMode != 0)
        return {};
    char text[300];
    const int w = ShownWidth(width);
    // The resolution names are checked on the shown width, so a width mapped by ShownWidth is
    // compared after mapping.
    if (w == 1920)
        std::snprintf(text, sizeof text, "%s 1080P", name.c_str());
    else if (w == 1280)
        std::snprintf(text, sizeof text, "%s 720P", name.c_str());
    else if (w == 944 || w == 960)
        std::snprintf(text, sizeof text, "%s 960H", name.c_str());
    else
        std::snprintf(text, sizeof text, "%s %dx%d", name.c_str(), w, height);
    return text;
}

std::string CaptionText(int viewKind, int frameRate)
{
    const char* format = nullptr;
    switch (viewKind) {
    case 1:
        format = "LIVE  %02d";
        break;
    case 2:
        format = "R-PLAY  %02d";
        break;
    case 3:
        format = "L-PLAY  %02d";
        break;
    default:
        return {};
    }
    char text[32];
    // %02d pads to two digits, so 7 frames in live view reads "LIVE  07".
    std::snprintf(text, sizeof text, format, frameRate);
    return text;
}

void DropLastUtf8Char(std::string& text)
{
    if (text.empty())
        return;
    size_t n = text.size() - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last character
    // and cuts there. For "aé" (61 C3 A9) the walk stops at index 1, leaving "a". A one-byte text
    // ends empty.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
}

}  // namespace vlayout
