// The video window's layout and drawing decisions as plain data: split codes,
// tile rectangles, pages, visible tiles, what a tile shows, and the on-screen
// texts and marks of a tile. No window, lock or thread here; CVideoWnd
// applies these.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sys/Geometry.h"
#include "platform/sys/TextCodec.h"
#include "platform/sys/WinTypes.h"

namespace vlayout {

constexpr int kChannels = 16;
constexpr int kSplitCodes = 15;

// One tile of a layout: rows r0..r1 and columns c0..c1 of the grid.
struct Cell {
    int r0, r1, c0, c1;
};

// Tiles per page of a split code (0 for a code out of range).
int TilesOf(int code);
// Grid size (1..4) of a split code.
int GridOf(int code);
// Cell `index` of a split code's layout.
Cell CellOf(int code, int index);
// Cell index used by tile position t (0..15) of code on page.
int CellIndexOf(int code, int position, int page);

// Tile rectangle of a cell for a W x H area with border b.
CRect CellRect(int code, int cellIndex, int width, int height, int border);

// Page counts for codes 0..14 by channel count (a count above 16 leaves
// `counts` alone).
void PageCounts(int channelCount, std::array<UINT, kSplitCodes>& counts);

// The visible tile positions of code on page for a channel count.
WORD VisibleTiles(int code, int page, int channelCount);

// Tile positions drawn by a full repaint of code on page, and the cells left
// free on a last page that does not fill its layout (drawn blank).
struct PagePlan {
    std::vector<int> positions;
    std::vector<int> blankCells;
};
PagePlan PlanPage(int code, int page);

// A tile map from outside (a saved screen position): valid when it is a
// permutation of 0..15.
bool IsPermutation(const UINT map[kChannels]);

// What a tile shows.
enum class TileContent { Picture, Blank, VideoLoss, Covert };

struct TileInputs {
    bool visible = false;     // the position is on the current page
    bool inSecond = false;    // channel in the second mask
    bool session = false;     // a session exists
    bool liveOn = false;
    bool remotePlayOn = false;
    bool covert = false;      // the window's covert flag of the channel
    bool livePermitted = true;  // the account's live permission byte is 1
    bool inNew = false;       // the channel has had a picture since the stream started
    bool inLiveMask = false;  // the session's video-loss mask
};
TileContent DecideTile(const TileInputs& in);

// The picture may be drawn at all: a covert channel is hidden during live
// view and remote play, a channel without live permission during live view.
bool PictureAllowed(const TileInputs& in);

// The PTZ channel among the shown ones: `current` while a visible tile shows
// it without video loss, else the first visible tile's channel without video
// loss; -1 when there is none.
int ChoosePtzChannel(int current, WORD visibleTiles, const int tileChannel[kChannels], WORD videoLoss);
// The PTZ channel after a layout change: asked for again while the first
// tile position is shown with a picture (unless the current one has left
// the screen), else the first visible tile's channel without video loss; -1
// when there is none.
int PtzChannelForLayout(int current, WORD visibleTiles, const int tileChannel[kChannels], WORD videoLoss);

// On-screen texts and marks of one tile.
struct OsdText {
    std::string text;
    int x = 0, y = 0;
    COLORREF colour = 0;
};
struct OsdMark {
    UINT maskId = 0, imageId = 0;  // skin bitmaps: mask (AND) and image (OR)
    int x = 0, y = 0;
    int srcX = 0;  // first source column drawn
};
struct OsdInputs {
    int osdMode = 0;         // 0 texts and marks, 1 tag only, 2 nothing
    int viewKind = 0;        // 1 live, 2 remote play, 3 local play
    int tileWidth = 0, tileHeight = 0;
    int osdFontHeight = -17;
    std::string tag, caption;
    COLORREF tagColour = 0, captionColour = 0;
    bool soundOutput = true;
    int audioMark = -1;      // -1 none, 0 selected audio channel, 1 has audio
    int audioMarkX = 157;
    bool audioMarkTop = false;
    bool ptzShown = false;   // the session has a PTZ acknowledgement for this channel
    int ptzAck = 0;
    int ptzMarkX = 100;
    int speed = 0;
    int speedMarkX = 117;
    bool speedMarkTop = false;
    int watermark = -1;
    int watermarkMarkX = 0;
};
struct OsdPlan {
    std::vector<OsdText> texts;
    std::vector<OsdMark> marks;
    bool watermarkAlarm = false;  // string 6062 centred in red
};
OsdPlan PlanOsd(const OsdInputs& in);

// Video-loss text of a channel (0-based) by OSD mode; empty in mode 2.
std::string VideoLossText(int channel, int osdMode);

// Frame rate shown in the caption from the frames counted in two seconds.
int FrameRateFromCount(int frames);

// Shown width in the tag: 352 -> 360, 704 -> 720, 176 -> 180.
int ShownWidth(int width);
// Tag text by OSD mode (0: name and resolution, 1: name, 2: empty).
std::string TagText(const std::string& name, int width, int height, int osdMode);
// Caption by view kind: "LIVE  nn", "R-PLAY  nn", "L-PLAY  nn"; empty otherwise.
std::string CaptionText(int viewKind, int frameRate);

// Cuts a UTF-8 text to at most maxBytes bytes without splitting a character.
using ::CutUtf8;
// Drops the last UTF-8 character (nothing for an empty text).
void DropLastUtf8Char(std::string& text);

}  // namespace vlayout
