// The main window's saved screen positions: S-Save stores the live view's
// arrangement under a typed label, S-Load lists the stored ones and applies
// the chosen one, and at each live start the newest is applied by itself.
// The records live in <Location>/Log/ScreenePosInfo.log (media/ScreenPos).
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "media/ScreenPos.h"

class CMainDlg;
class CNameInputDlg;
class CScreenPosListDlg;
class CVideoWnd;

// Called with each dialog just before it runs modally (tests drive the
// dialogs from here). Null removes them.
struct ScreenPosHooks {
    std::function<void(CNameInputDlg&)> onNameDialog;
    std::function<void(CScreenPosListDlg&)> onListDialog;
};
void SetScreenPosHooks(const ScreenPosHooks* hooks);

// The arrangement the video window shows: split code, page and the channel
// of each tile position.
ScreenPosRecord CurrentScreenPos(CVideoWnd& video, const std::string& label);

// The page counts of split codes 0..14 as the video window has them.
std::array<UINT, kScreenPosSplitCodes> ScreenPosPageCounts(const CVideoWnd& video);

// S-Save: asks for a label (the name dialog, at most 100 characters kept;
// an empty one becomes the date and time) and stores the arrangement.
// Nothing without a usable Log folder or while live video is not shown.
void SaveScreenPos(CMainDlg& main);

// S-Load (automatic false: the list dialog chooses) and the load at live
// start (automatic true: the newest record). A record is applied only when
// it fits the video window; it is then written again as the newest, the
// recorder is sent the new live mask and the buttons follow. Returns
// whether a record was applied.
bool LoadScreenPos(CMainDlg& main, bool automatic);
