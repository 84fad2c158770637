// Messages the skinned controls send to their parents. Their numbers are
// fixed: the windows built from the controls match on them.
#pragma once

#include "platform/sys/WinTypes.h"

// Sent (not posted) by CSkinButton: wParam = the button's handle, lParam 0
// when the left button goes down on it, 1 when it goes up. Press-and-hold
// panels act on it.
constexpr UINT WM_SKIN_BUTTON_PRESS = 0xBD0;
// Posted by a radio CSkinCheckBox to the other members of its group when it
// becomes checked; no parameters.
constexpr UINT WM_SKIN_RADIO_CLEAR = 0x500;
// Posted by CSkinSliderCtrl to its parent: wParam = the slider's control id,
// lParam = its position after the change.
constexpr UINT WM_SKIN_SLIDER_BEGIN = 0xD60;
constexpr UINT WM_SKIN_SLIDER_MOVE = 0xD61;
constexpr UINT WM_SKIN_SLIDER_END = 0xD62;
