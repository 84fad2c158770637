#include "app/ScreenPosCommands.h"

#include <QFileInfo>

#include "app/MainDlg.h"
#include "app/MainSkin.h"
#include "app/ScreenPosListDlg.h"
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "ui/NameInputDlg.h"

namespace {

constexpr UINT IDS_SCREEN_POS_LABEL = 6311;
constexpr int kLabelMaxChars = 100;

const ScreenPosHooks* g_hooks = nullptr;

std::string Location(CMainDlg& main) { return main.Settings().Location.GetString(); }

bool LogFolderUsable(CMainDlg& main)
{
    const QFileInfo log(QString::fromStdString(Location(main) + "/Log"));
    return log.isDir() && log.isWritable();
}

// Both commands act on live video only.
CVideoWnd* LiveVideo(CMainDlg& main)
{
    CVideoWnd* video = main.VideoWindow();
    return video && video->GetViewKind() == 1 ? video : nullptr;
}

void SetButton(CMainDlg& main, UINT id, int state)
{
    if (CSkinButton* b = main.Button(id))
        b->SetState(state);
}

// The split and channel buttons as the layout now is; in single view the
// channel of the page is marked.
void ShowLayoutButtons(CMainDlg& main, CVideoWnd& video)
{
    int code = -1;
    video.GetSplitState(&code, nullptr);
    for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
        SetButton(main, id, 0);
    if (const UINT button = SplitButtonOf(code))
        SetButton(main, button, 1);
    for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
        SetButton(main, id, 0);
    if (code == 0) {
        const int channel = video.GetTileChannel(video.GetPage());
        if (channel >= 0 && channel < 16)
            SetButton(main, IDC_CHANNEL_FIRST + UINT(channel), 1);
    }
}

// The recorder streams what the new page shows.
void SendShownChannels(CMainDlg& main, CVideoWnd& video)
{
    CSessionWnd* session = main.Session();
    if (!session)
        return;
    if (session->IsLiveOn()) {
        BYTE payload[4];
        WriteBE32(payload, sizeof payload, 0, video.GetVisibleChannelMask());
        session->SendMessage(ToRecorder::LIVE_REQ, payload, sizeof payload);
    } else if (session->ChannelSelect() && session->IsRemotePlayOn()) {
        session->RefreshPlayChannels();
    }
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
        CResourceSwitch res(main.ResourceLibrary() ? main.ResourceLibrary() : AfxGetResourceHandle());
        CNameInputDlg dlg(&main, &main, main.Settings().Opacity[0], prompt.GetString(), 0);
        if (g_hooks && g_hooks->onNameDialog)
            g_hooks->onNameDialog(dlg);
        // The typed text counts whichever way the dialog closed.
        dlg.DoModal();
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
    UINT map[16];
    for (int t = 0; t < 16; ++t)
        map[t] = UINT(r.map[std::size_t(t)]);
    video->SetTileMap(map);
    video->SetSecondMask(0);
    video->SetSplitModePage(int(r.split), int(r.page));
    video->SetHoldPage(FALSE);
    // Applied means newest: the next live start comes back to it.
    if (!file.Write(r, std::time(nullptr), main.Settings().DateFormat))
        TRACE("LoadScreenPos... not written back\n");
    SendShownChannels(main, *video);
    ShowLayoutButtons(main, *video);
    main.RefreshAudioChannel(1);
    video->Repaint(TRUE);
    return true;
}
