#include "app/MainDlgVideoOwner.h"

#include "app/MainDlg.h"
#include "app/MainSkin.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "ui/NameInputDlg.h"

namespace {

constexpr UINT kSnapshotNameChars = 100;

} // namespace

VideoSessionState CMainVideoOwner::SessionState()
{
    return m_live ? m_live->SessionState() : VideoSessionState{};
}

std::string CMainVideoOwner::CameraName(int channel)
{
    return m_live ? m_live->CameraName(channel) : m_main->CameraName(channel);
}

bool CMainVideoOwner::HasSoundOutput()
{
    return m_main->WaveOut() != 0;
}

int CMainVideoOwner::LocalPlaySpeed()
{
    ILocalPlayerControl* player = MainWindows().LocalPlayer();
    return player ? player->SpeedStep() : 0;
}

bool CMainVideoOwner::LocalPlayPaused()
{
    ILocalPlayerControl* player = MainWindows().LocalPlayer();
    return player && player->PlayMode() == 4;
}

HINSTANCE CMainVideoOwner::Resources() { return m_main->ResourceLibrary(); }

bool CMainVideoOwner::SelectSplitMode(int code)
{
    m_main->SetSplitMode(code);
    return true;
}

bool CMainVideoOwner::SelectChannel(int channel)
{
    // The double click keeps the single view it is about to set.
    m_main->SelectChannel(channel, 1);
    return true;
}

void CMainVideoOwner::MarkSplitButtons(int code)
{
    for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
        m_main->SetButtonState(id, 0);
    if (const UINT button = SplitButtonOf(code))
        m_main->SetButtonState(button, 1);
    for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
        m_main->SetButtonState(id, 0);
}

bool CMainVideoOwner::PtzPanelOpen()
{
    return m_main->m_pPtzPanels && m_main->m_pPtzPanels->PanZoom() != nullptr;
}

bool CMainVideoOwner::DomeMenuOpen()
{
    return m_main->m_pPtzPanels && m_main->m_pPtzPanels->IsDomeMenuOpen();
}

void CMainVideoOwner::SelectPtzChannel(int channel)
{
    // Through the connection's own stream: layouts change on the session's
    // threads too, where the main window's members are not read.
    if (m_live)
        m_live->SelectPtzChannel(channel);
}

void CMainVideoOwner::SendLiveRequest(WORD visibleMask)
{
    (void)visibleMask;
    m_main->SendLiveMask();
}

void CMainVideoOwner::RefreshPlayChannels()
{
    if (CSessionWnd* session = m_main->m_pSession.get())
        session->RefreshPlayChannels();
}

void CMainVideoOwner::VisibleMaskChanged(WORD visibleMask)
{
    m_main->PlayChannelsChanged(visibleMask);
}

void CMainVideoOwner::FullScreenLeft()
{
    m_main->ShowWindow(SW_SHOW);
}

bool CMainVideoOwner::MainWindowCentre(CPoint* centre)
{
    if (!centre)
        return false;
    CRect client;
    m_main->GetClientRect(&client);
    *centre = CPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    m_main->ClientToScreen(centre);
    return true;
}

SnapshotSettings CMainVideoOwner::GetSnapshotSettings()
{
    const LocalSettings& s = m_main->Settings();
    SnapshotSettings out;
    out.dateFormat = s.DateFormat;
    out.saveFormat = s.SaveFormat;
    out.savedFolder = std::string(s.Location) + "/Saved/";
    out.savedFolderOk = m_main->m_bSavedDirOk != 0;
    return out;
}

std::string CMainVideoOwner::AskSnapshotName()
{
    CString label;
    m_main->LoadResString(&label, kSnapshotNameTitle);
    // OK alone, where S-Save's name dialog has it.
    CNameInputDlg dlg(m_main, m_main, m_main->Settings().Opacity[0], label, 0);
    if (m_main->m_nameModalHook)
        m_main->m_nameModalHook(&dlg);
    // Cancel gives the automatic names.
    if (dlg.DoModal() != IDOK)
        return {};
    return std::string(dlg.GetName(kSnapshotNameChars));
}

bool CMainVideoOwner::StoreSnapshot(int channel, std::unique_ptr<CSnapshotThread>& writer)
{
    if (channel < 0 || channel > 15 || !writer)
        return false;
    auto& slot = m_main->m_pSnapshot[static_cast<size_t>(channel)];
    // Save stays disabled until every slot is free, so a slot still held
    // here is an earlier writer that has not been polled yet: wait for it.
    if (slot)
        slot->DestroyWindow();
    slot = std::move(writer);
    return true;
}
