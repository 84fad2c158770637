// The tooltip to which a window adds its child controls as tools.
#pragma once

#include "platform/win/ToolTip.h"

class CSkinToolTipCtrl : public CToolTipCtrl {
public:
    // With LPSTR_TEXTCALLBACK the control's parent is asked for the text
    // (TTN_NEEDTEXT) each time the tip is about to show.
    BOOL AddWindowTool(CWnd* control, LPSTR text) { return AddTool(control, text); }
};
