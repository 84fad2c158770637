/*
 * Saves and restores the live view's tile arrangement for the main window. SaveScreenPos and
 * LoadScreenPos each need live video and a writable Log folder before any dialog opens. Each runs
 * a modal dialog, then looks up the live video again, because it may have gone meanwhile. Both
 * open a CScreenPosFile on the same path below Location. CurrentScreenPos takes a snapshot of the
 * split, page and 16 tile channels, and ScreenPosPageCounts gives ChooseScreenPos what it needs to
 * check that a record fits.
 */
#include "app/ScreenPosCommands.h"

#include <QFileInfo>

#include "app/MainDlg.h"
#include "app/ScreenPosListDlg.h"
#include "media/VideoWnd.h"
#include "platform/sys/Trace.h"
#include "ui/NameInputDlg.h"

namespace {

constexpr UINT IDS_SCREEN_POS_LABEL = 6311;
constexpr int kLabelMaxChars = 100;

// Not owned: SetScreenPosHooks keeps the caller's pointer, so the struct must outlive every later
// command that may call it; null means no hooks.
const ScreenPosHooks* g_hooks = nullptr;

std::string Location(CMainDlg& main) { return main.Settings().Location.GetString(); }

bool LogFolderUsable(CMainDlg& main)
{
    // A missing folder, a plain file named Log, or a read-only folder each stop both commands
    // before any dialog opens.
    const QFileInfo log(QString::fromStdString(Location(main) + "/Log"));
    return log.isDir() && log.isWritable();
}

// Both commands act on live video only.
CVideoWnd* LiveVideo(CMainDlg& main)
{
    CVideoWnd* video = main.VideoWindow();
    // Only view kind 1 passes; any other kind, or no video window at all, gives null.
    return video && video->GetViewKind() == 1 ? video : nullptr;
}

} // namespace

void SetScreenPosHooks(const ScreenPosHooks* hooks) { g_hooks = hooks; }

ScreenPosRecord CurrentScreenPos(CVideoWnd& video, const std::string& label)
{
    ScreenPosRecord r;
    r.label = label;
    int code = 0;
    video.GetSplitState(&code, nullptr);
    r.split = DWORD(code);
    r.page = DWORD(video.GetPage());
    // Tile positions 0..15 each get their channel, so the record's map must hold at least 16
    // entries.
    for (int t = 0; t < 16; ++t)
        r.map[std::size_t(t)] = DWORD(video.GetTileChannel(t));
    return r;
}

std::array<UINT, kScreenPosSplitCodes> ScreenPosPageCounts(const CVideoWnd& video)
{
    std::array<UINT, kScreenPosSplitCodes> counts{};
    for (int code = 0; code < kScreenPosSplitCodes; ++code)
        counts[std::size_t(code)] = video.GetPageCount(code);
    return counts;
}

void SaveScreenPos(CMainDlg& main)
{
    CVideoWnd* video = LiveVideo(main);
    if (!video || !LogFolderUsable(main))
        return;
    CString prompt;
    main.LoadResString(&prompt, IDS_SCREEN_POS_LABEL);
    std::string label;
    {
        CNameInputDlg dlg(&main, &main, main.Settings().Opacity[0], prompt.GetString(), 0);
        if (g_hooks && g_hooks->onNameDialog)
            g_hooks->onNameDialog(dlg);
        // The typed text counts whichever way the dialog closed.
        dlg.DoModal();
        // The dialog is scoped so it is destroyed before the file is touched; GetName keeps at
        // most kLabelMaxChars characters.
        label = dlg.GetName(kLabelMaxChars).GetString();
    }
    // The live view may have gone while the dialog was open.
    video = LiveVideo(main);
    if (!video)
        return;
    CScreenPosFile file(ScreenPosPath(Location(main)));
    if (!file.Write(CurrentScreenPos(*video, label), std::time(nullptr), main.Settings().DateFormat))
        TRACE("SaveScreenPos... not written\n");
}

bool LoadScreenPos(CMainDlg& main, bool automatic)
{
    CVideoWnd* video = LiveVideo(main);
    if (!video || !LogFolderUsable(main))
        return false;
    CScreenPosFile file(ScreenPosPath(Location(main)));
    // The automatic load keeps index 0; S-Load replaces it with the row the list dialog returned.
    int index = 0;
    if (!automatic) {
        std::vector<ScreenPosRecord> records;
        file.Read(&records);
        CScreenPosListDlg dlg(&main, 255, std::move(records), &file, main.ResourceLibrary());
        if (g_hooks && g_hooks->onListDialog)
            g_hooks->onListDialog(dlg);
        if (dlg.DoModal() != IDOK)
            return false;
        index = dlg.GetSelectedIndex();
        video = LiveVideo(main);
        if (!video)
            return false;
    }
    // A fresh read: the list may have deleted records.
    ScreenPosRecord r;
    if (!ChooseScreenPos(file, automatic, index, ScreenPosPageCounts(*video), &r))
        return false;
    // The same apply as the load at live start: layout, newest record,
    // live mask and buttons.
    return main.ApplyScreenPos(r) == TRUE;
}
