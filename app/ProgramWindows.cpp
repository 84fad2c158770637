#include "app/ProgramWindows.h"

#include "app/ImageViewDlg.h"
#include "app/MainDlg.h"
#include "app/ScreenPosCommands.h"
#include "session/ConnectDlg.h"

BOOL CProgramWindows::RunConnectDialog(CWnd* parent, ConnectRequest* request)
{
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main || !request)
        return FALSE;
    // The connect dialog takes the first opacity setting.
    CConnectDlg dlg(parent, main->Settings().Opacity[0], 0, main->ConnectContext());
    if (dlg.DoModal() != IDOK)
        return FALSE;
    *request = dlg.Request();
    return TRUE;
}

void CProgramWindows::LoadImage(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        RunImageLoad(*main);
}

void CProgramWindows::SaveScreenPosition(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        SaveScreenPos(*main);
}

void CProgramWindows::LoadScreenPosition(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        LoadScreenPos(*main, false);
}

void CProgramWindows::LoadNewestScreenPosition(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        LoadScreenPos(*main, true);
}

std::unique_ptr<IVolumeMixer> MakeSpeakerMixer()
{
    auto mixer = std::make_unique<CVolumeMixer>();
    if (!mixer->IsOpen())
        return std::make_unique<CNoVolumeMixer>();
    return mixer;
}
