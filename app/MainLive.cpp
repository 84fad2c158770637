// The main window's live-view controls: split and channel buttons with the
// live channel mask, the selected audio channel, Sound and the volume, OSD,
// Arrange, Live, Audio and the live freeze.
#include <algorithm>

#include "app/AudioChannel.h"
#include "app/MainDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include "media/VideoWnd.h"
#include "platform/sys/ByteOrder.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

void CMainDlg::SendLiveMask()
{
    if (!m_pSession || !m_pVideo)
        return;
    if (!m_pSession->IsLiveOn()) {
        // A recorder that plays channel subsets plays the shown ones only:
        // a layout that shows more asks for them.
        if (m_pSession->ChannelSelect() && m_pSession->IsRemotePlayOn())
            m_pSession->RefreshPlayChannels();
        return;
    }
    const DWORD mask = m_pVideo->GetVisibleChannelMask();
    BYTE payload[4];
    WriteBE32(payload, sizeof payload, 0, mask);
    m_pSession->SendMessage(ToRecorder::LIVE_REQ, payload, sizeof payload);
    m_dwLastLiveMask = mask;
}

void CMainDlg::SetChannelButtonsForPage()
{
    for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
        SetButtonState(id, 0);
    if (!m_pVideo)
        return;
    int code = -1;
    m_pVideo->GetSplitState(&code, nullptr);
    if (code == 0) {
        const int channel = m_pVideo->GetTileChannel(m_pVideo->GetPage());
        if (channel >= 0 && channel < 16)
            SetButtonState(IDC_CHANNEL_FIRST + channel, 1);
    }
}

void CMainDlg::OnSplitButton(UINT id)
{
    SetSplitMode(kSplitCodes[id - IDC_SPLIT_FIRST]);
}

void CMainDlg::OnChannelButton(UINT id)
{
    SelectChannel(static_cast<int>(id - IDC_CHANNEL_FIRST), 0);
}

bool CMainDlg::LayoutHeld() const
{
    // While the dome's own menu is open the arrows steer that menu: the
    // layout stays as it is.
    return m_pPtzPanels && m_pPtzPanels->IsDomeMenuOpen();
}

void CMainDlg::SetSplitMode(int split)
{
    if (LayoutHeld())
        return;
    BOOL pageChanged = FALSE;
    if (m_pVideo) {
        m_pVideo->SetSingleView(FALSE);
        // A paused local play keeps its second channels.
        ILocalPlayerControl* player = MainWindows().LocalPlayer();
        if (!player || player->PlayMode() != 4)
            m_pVideo->SetSecondMask(0);
        const int pageBefore = m_pVideo->GetPage();
        m_pVideo->SetSplitMode(split);
        pageChanged = m_pVideo->GetPage() != pageBefore;
        m_pVideo->SetHoldPage(FALSE);
        m_pVideo->SetLayoutSel(split);
        // A layout chosen here starts without zoom, also the one-tile one.
        m_pVideo->HideZoomView();
    }
    for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
        SetButtonState(id, 0);
    SendLiveMask();
    if (const UINT button = SplitButtonOf(split))
        SetButtonState(button, 1);
    for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
        SetButtonState(id, 0);
    if (split == 0 && pageChanged)
        SetChannelButtonsForPage();
    RefreshAudioChannel(1);
    AfterLayoutChange();
    // A frozen live picture is drawn again for the new layout; the repaint
    // is queued rather than waited for.
    if (m_pSession && m_pSession->IsLiveOn() && m_pSession->IsLiveBlocked() && m_pVideo)
        m_pVideo->Repaint(TRUE);
}

void CMainDlg::SelectChannel(int channel, BYTE keep)
{
    if (channel < 0 || channel > 15 || LayoutHeld())
        return;
    if (!keep && m_pVideo)
        m_pVideo->SetSingleView(FALSE);
    if (m_pVideo && m_pVideo->ShowSingleChannel(channel)) {
        for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
            SetButtonState(id, 0);
        SetButtonState(IDC_CHANNEL_FIRST + channel, 1);
    }
    SendLiveMask();
    if (CurrentAudioMask() & (1u << channel))
        m_nAudioChannel = channel;
    AfterLayoutChange();
    if (m_pSession && m_pSession->IsLiveOn() && m_pSession->IsLiveBlocked() && m_pVideo)
        m_pVideo->Repaint(TRUE);
}

DWORD CMainDlg::CurrentAudioMask() const
{
    // During local play the active entry's channels carry the sound.
    if (ILocalPlayerControl* player = MainWindows().LocalPlayer())
        if (const DWORD mask = player->AudioMask())
            return mask & 0xFFFF;
    return m_pSession ? static_cast<DWORD>(m_pSession->AudioMask()) & 0xFFFF : 0;
}

void CMainDlg::PlayChannelsChanged(DWORD shown)
{
    if (m_pSession && m_pSession->IsRemotePlayOn()) {
        // Stepping backward or restarting forward from a pause, the played
        // pictures of a new set of channels start from key frames.
        const int state = m_pSession->PlayState();
        if ((state == 1 || state == 7) && shown != m_nLastPlayMask.load())
            m_pSession->MarkPlayRestart();
        m_nLastPlayMask = shown;
        return;
    }
    AfterLayoutChange();
}

void CMainDlg::AfterLayoutChange()
{
    ILocalPlayerControl* player = MainWindows().LocalPlayer();
    if (!player)
        return;
    if (player->IsAudioRunning())
        player->StopAudio();
    if (m_pSession && m_pSession->IsRemotePlayOn())
        return;
    const int mode = player->PlayMode();
    if (m_pVideo && (mode == 3 || mode == 4 || mode == 11)) {
        const DWORD shown = m_pVideo->GetVisibleChannelMask();
        if (shown != m_nLastLocalMask) {
            player->SetChannelChange();
            m_nLastLocalMask = shown;
        }
    }
}

bool CMainDlg::AudioChannelOnPage(int channel) const
{
    if (!m_pVideo)
        return false;
    return m_pVideo->IsChannelOnPage(channel, m_pVideo->GetVisibleChannelMask()) != FALSE;
}

void CMainDlg::RefreshAudioChannel(BYTE force)
{
    const DWORD m = CurrentAudioMask();
    if (!force && m == m_nLastAudioMask.load())
        return;
    int channel = m_nAudioChannel.load();
    MoveAudioChannel(&channel, m, [this](int c) { return AudioChannelOnPage(c); }, false);
    m_nAudioChannel = channel;
    m_nLastAudioMask = m;
}

// From the session's receive thread with every live audio block, and from
// the pacing thread with every played one: only a new mask moves the
// selection, so a channel chosen with SelAudio stays chosen while a page
// without it is shown. The video window's page is read through its own
// locks, and the window itself under m_csVideo, as the UI thread may be
// replacing it.
void CMainDlg::UpdateAudioChannel(DWORD audioMask)
{
    const DWORD m = audioMask & 0xFFFF;
    if (m == m_nLastAudioMask.load())
        return;
    CSingleLock video(&m_csVideo);
    ChangeSelectedChannel(m_nAudioChannel, [&](int* channel) {
        MoveAudioChannel(channel, m, [this](int c) { return AudioChannelOnPage(c); }, false);
        return 0;
    });
    m_nLastAudioMask = m;
}

// From the decoder and pacing threads, for every sound block.
int CMainDlg::GetAudioChannelSlot(DWORD audioMask)
{
    return ChangeSelectedChannel(m_nAudioChannel, [&](int* channel) { return AudioChannelSlot(channel, audioMask); });
}

int CMainDlg::GetChannelViewState(int channel)
{
    if (!m_pSession && !MainWindows().LocalPlayer())
        return -1;
    return ChannelAudioState(channel, m_nAudioChannel.load(), CurrentAudioMask());
}

void CMainDlg::OnSelAudio()
{
    const DWORD m = CurrentAudioMask();
    if (!m)
        return;
    int channel = m_nAudioChannel.load();
    MoveAudioChannel(&channel, m, [this](int c) { return AudioChannelOnPage(c); }, true);
    m_nAudioChannel = channel;
}

void CMainDlg::OnSound()
{
    if (!m_bMuted.load()) {
        m_volumeSlider.EnableWindow(FALSE);
        m_volumeSlider.Invalidate();
        SetButtonState(IDC_SOUND, 4);
        if (m_pVolumeMixer)
            m_pVolumeMixer->SetMute(1);
        m_bMuted = 1;
    } else {
        m_volumeSlider.EnableWindow(TRUE);
        m_volumeSlider.Invalidate();
        SetButtonState(IDC_SOUND, 0);
        if (m_pVolumeMixer)
            m_pVolumeMixer->SetMute(0);
        m_bMuted = 0;
    }
}

void CMainDlg::SetVolume(int volume)
{
    volume = std::clamp(volume, 0, 0xFFFF);
    m_volumeSlider.SetPos(volume);
    m_nVolume = volume;
    if (m_pVolumeMixer)
        m_pVolumeMixer->SetVolume(volume);
}

void CMainDlg::OnLive()
{
    // Live waits while a playback has the video window.
    if (!m_pSession || MainWindows().LocalPlayer() || m_pSession->IsRemotePlayOn())
        return;
    if (m_pSession->IsLiveOn())
        m_pSession->StopLive();
    else
        m_pSession->StartLive();
}

void CMainDlg::OnAudio()
{
    if (!m_pSession || (!m_pSession->IsLiveOn() && !m_pSession->IsRemotePlayOn()))
        return;
    if (m_pSession->AudioFlag())
        m_pSession->SendFn_AudioOffReq();
    else
        m_pSession->SendFn_AudioOnReq();
}

void CMainDlg::OnOsd()
{
    if (!m_pVideo)
        return;
    m_pVideo->SetOsdMode((m_pVideo->GetOsdMode() + 1) % 3);
    m_pVideo->Repaint(FALSE);
}

void CMainDlg::OnArrange()
{
    if (!m_pVideo)
        return;
    m_pVideo->ResetTileMap();
    SendLiveMask();
    int code = -1;
    m_pVideo->GetSplitState(&code, nullptr);
    if (code == 0)
        SetChannelButtonsForPage();
    RefreshAudioChannel(1);
}

void CMainDlg::OnFreeze()
{
    if (!m_pSession)
        return;
    if (m_pSession->IsLiveBlocked()) {
        m_pSession->SetLiveBlocked(FALSE);
        SetButtonState(IDC_PLAY_FREEZE, 0);
    } else {
        m_pSession->BumpLiveGeneration();
        m_pSession->SetLiveBlocked(TRUE);
        SetButtonState(IDC_PLAY_FREEZE, 1);
    }
}

void CMainDlg::OnFullScreen()
{
    if (!m_pVideo)
        return;
    CRect client;
    GetClientRect(&client);
    CPoint centre((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    ClientToScreen(&centre);
    // The screens as they are now (one may have gone since the last Full);
    // a centre on none of them takes the main window's own screen.
    m_pVideo->RefreshMonitorTable();
    int own = 0;
    if (QWidget* w = GetWidget())
        own = std::max<int>(0, static_cast<int>(QGuiApplication::screens().indexOf(w->screen())));
    const int monitor = m_pVideo->MonitorForPoint(centre, own);
    m_pVideo->SetHoldPage(FALSE);
    m_pVideo->EnterFullScreen(monitor);
}

void CMainDlg::OnPtzPan()
{
    if (!m_pSession || !m_pSession->IsLiveOn() || !m_pPtzPanels)
        return;
    if (m_pSession->Hello().product_major_ver >= 1 && !HasSessionRight(4)) {
        ClosePtzPanelsNow();
        PostNotice(15, 0);
        return;
    }
    m_pPtzPanels->OnPanCommand();
}

void CMainDlg::OnPtzZoom()
{
    if (!m_pSession || !m_pSession->IsLiveOn() || !m_pPtzPanels)
        return;
    if (m_pSession->Hello().product_major_ver >= 1 && !HasSessionRight(4)) {
        ClosePtzPanelsNow();
        PostNotice(15, 0);
        return;
    }
    m_pPtzPanels->OnZoomCommand();
}

void CMainDlg::ClosePtzPanelsNow()
{
    if (!m_pPtzPanels)
        return;
    m_pPtzPanels->ClosePresetKeypad();
    m_pPtzPanels->CloseDomeMenu();
    m_pPtzPanels->ClosePtzPanels();
}

LRESULT CMainDlg::OnDigitalPan(WPARAM wParam, LPARAM lParam)
{
    if (m_pPtzPanels)
        m_pPtzPanels->OnDigitalPan(wParam ? TRUE : FALSE, static_cast<int>(lParam));
    return 0;
}

LRESULT CMainDlg::OnPtzPreset(WPARAM wParam, LPARAM lParam)
{
    if (m_pSession)
        m_pSession->SendFn_PtzPresetReq(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

BOOL CMainDlg::IsLiveOn()
{
    return m_pSession && m_pSession->IsLiveOn() ? TRUE : FALSE;
}

CRect CMainDlg::MainClientOnScreen()
{
    CRect client;
    GetClientRect(&client);
    CPoint topLeft(client.left, client.top);
    CPoint bottomRight(client.right, client.bottom);
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void CMainDlg::SetPtzButtons(int panState, int zoomState)
{
    SetButtonState(IDC_PAN, panState);
    SetButtonState(IDC_ZOOM, zoomState);
}

void CMainDlg::OnMike()
{
    if (!IsLoggedIn())
        return;
    if (m_pSession->Hello().account != 0) {
        PostNotice(15, 0);
        return;
    }
    if (m_pSession->IsAudioListenOn()) {
        m_pSession->StopAudioListen();
        return;
    }
    const DWORD now = GetTickCount();
    if (!MikeRequestAllowed(now, m_dwLastMikeRequest))
        return;
    // The session asks only while the sound is on, and remembers that it
    // asked: only the answer to this request opens the microphone.
    if (m_pSession->SendFn_AListenReq())
        m_dwLastMikeRequest = now;
}

// The session has started the microphone sender on the recorder's accept.
LRESULT CMainDlg::OnMikeStart(WPARAM, LPARAM)
{
    if (m_pSession && m_pSession->IsAudioListenOn())
        SetButtonState(IDC_MIKE, 1);
    return 0;
}

// The session has stopped the sender on a refusal.
LRESULT CMainDlg::OnMikeStop(WPARAM, LPARAM)
{
    if (m_pSession)
        SetButtonState(IDC_MIKE, 0);
    return 0;
}
