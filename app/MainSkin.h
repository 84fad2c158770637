// The main window's skin as data: which bitmap each control shows, where it
// sits and how it starts; the background bands; the tooltip texts; the
// monitor table and where the floating panels go. Pure functions, so the
// layout can be checked against its table without a window.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "platform/win/Gdi.h"

// Control ids of the main window.
enum MainControlId : UINT {
    IDC_CHANNEL_FIRST = 300,  // 300-315 channels 1-16
    IDC_CHANNEL_LAST = 315,
    IDC_SPLIT_FIRST = 320,  // 320-328
    IDC_SPLIT_LAST = 328,
    IDC_FULL = 329,
    IDC_PLAY_FIRST = 340,  // 340-347
    IDC_PLAY_FREEZE = 343,
    IDC_PLAY_RECORD = 344,
    IDC_PLAY_STOP = 345,
    IDC_PLAY_LAST = 347,
    IDC_PAN = 355,
    IDC_ZOOM = 356,
    IDC_CONNECT = 360,
    IDC_RSEARCH = 361,
    IDC_RSETUP = 362,
    IDC_LSEARCH = 363,
    IDC_LSETUP = 364,
    IDC_QUIT = 365,
    IDC_SOUND = 366,
    IDC_SELAUDIO = 368,
    IDC_LIVE = 369,
    IDC_OSD = 370,
    IDC_ARRANGE = 371,
    IDC_SAVE = 372,
    IDC_LOAD = 373,
    IDC_FIRMUP = 374,
    IDC_VERINFO = 375,
    IDC_MIKE = 376,
    IDC_MIN = 377,
    IDC_MAX = 378,
    IDC_AUDIO = 379,
    IDC_SSAVE = 393,
    IDC_SLOAD = 394,
    IDC_POS_SLIDER = 420,
    IDC_VOLUME_SLIDER = 421,
    IDC_TOGDOWN = 1070,
    IDC_TOGUP = 1071,
    IDC_SYSOFF = 1072,
    IDC_RELAY_FIRST = 1074,
    IDC_RELAY_LAST = 1077,
};

// The split code each split button stands for, in button order.
constexpr std::array<int, 9> kSplitCodes = {0, 1, 2, 3, 5, 6, 7, 13, 14};
// The button of a split code; 0 when no button has it.
UINT SplitButtonOf(int code);

// One skinned button of the main window.
struct MainButtonDef {
    UINT id;
    UINT bitmap;  // 0: none
    CRect rect;   // client coordinates at 928 x 712
    bool visible;
    bool enabled;
};

// Every button in the order the skin creates them.
const std::vector<MainButtonDef>& MainButtonTable();
const MainButtonDef* FindMainButton(UINT id);

// The two sliders.
struct MainSliderDef {
    UINT id;
    UINT channel, channelActive, thumb, thumbActive;  // 0: none
    CRect rect;
    bool visible;
    int rangeMin, rangeMax, pos;
};
const MainSliderDef& PositionSliderDef();
const MainSliderDef& VolumeSliderDef();

// Background bitmaps (index of m_skinBitmaps) and their rectangles.
enum SkinBand { kBandTop, kBandLeft, kBandRight, kBandBottom, kBandTopSystem, kBandCentre, kBandLogo, kSkinBitmapCount };
constexpr std::array<UINT, 6> kSkinBandBitmaps = {1504, 1501, 1502, 1503, 1505, 1595};
constexpr UINT kPlayBarBitmap = 1584;
constexpr UINT kMinButtonBitmap = 1573;
// top, left, right, bottom, centre, logo.
constexpr std::array<CRect, 6> kSkinRects = {CRect(0, 0, 928, 67),   CRect(0, 67, 54, 661),
                                             CRect(874, 67, 928, 661), CRect(0, 661, 928, 727),
                                             CRect(54, 67, 874, 661), CRect(691, 15, 928, 67)};
constexpr CRect kPlayInfoRect(251, 668, 678, 682);

// What the tooltip texts depend on.
struct TipFacts {
    bool session = false;
    bool loggedIn = false;
    bool recording = false;
};
// The tooltip of control `id`, at most 79 characters (cut at a character
// boundary); empty for a control without one.
std::string MainToolTipText(UINT id, const TipFacts& facts, const std::function<std::string(UINT)>& text);

// Top-left corners (main window client coordinates) of the playback
// sub-toolbar and the pan/zoom panel, from their client sizes and the main
// window's.
CPoint PlayToolbarOrigin(CSize toolbar, CSize main);
CPoint PanZoomPanelOrigin(CSize main);
