// What a page hands the search window when a value label is clicked: the
// items of a value list or the starting values of the time sliders, and
// where the label is on the screen. In-process values; nothing is sent.
#pragma once

#include <vector>

#include "platform/sys/CString.h"
#include "platform/sys/Geometry.h"

struct ListPopupRequest {
    static constexpr int kMaxItems = 39;  // labels the list has
    std::vector<CString> items;           // more than kMaxItems are cut
    CRect rcLabel;                        // the label, screen coordinates
    int nAnchorX = 0;
    int nAnchorY = 0;
    int nWidth = 0;
};

struct TimePopupRequest {
    static constexpr int kMaxSliders = 3;
    int nCount = 3;                       // sliders shown, cut to 1..3
    int nValue[kMaxSliders] = {};         // hour, minute, second
    CRect rcLabel;
    int nAnchorX = 0;
    int nAnchorY = 0;
    int nWidth = 0;
};
