// The main window's connection and feature commands, the rights and state
// checks in front of each feature, and the messages the session and the
// other windows post to it.
#include <cstring>
#include <string.h>

#include <QWidget>

#include "app/MainDlg.h"
#include "app/ImageViewDlg.h"
#include "session/ConnectDlg.h"
#include "media/VideoWnd.h"
#include "platform/sys/Trace.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/MsgBox.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

std::unique_ptr<IVolumeMixer> (*g_mixerFactory)() = nullptr;
IMainWindows g_noWindows;
IMainWindows* g_windows = &g_noWindows;

// Bounded copy into a fixed field, always terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

void SetVolumeMixerFactory(std::unique_ptr<IVolumeMixer> (*factory)())
{
    g_mixerFactory = factory;
}

std::unique_ptr<IVolumeMixer> CreateVolumeMixer()
{
    std::unique_ptr<IVolumeMixer> mixer = g_mixerFactory ? g_mixerFactory() : nullptr;
    return mixer ? std::move(mixer) : std::make_unique<CNoVolumeMixer>();
}

void SetMainWindows(IMainWindows* windows)
{
    g_windows = windows ? windows : &g_noWindows;
}

IMainWindows& MainWindows()
{
    return *g_windows;
}

// ---- connect and disconnect ------------------------------------------------------

void CMainDlg::OnConnect()
{
    if (m_bRunFromRemovable || m_bConnectDialogOpen.load())
        return;
    if (m_pSession) {
        if (!m_pSession->IsConnecting()) {
            m_dwOperatorEndedSerial = m_dwSessionSerial;
            Disconnect();
        }
        return;
    }
    ConnectRequest request;
    m_bConnectDialogOpen = 1;
    const BOOL ok = MainWindows().RunConnectDialog(this, &request);
    m_bConnectDialogOpen = 0;
    if (ok && !m_bShutDown)
        ConnectWith(request);
    WipeText(&request.password);
}

BOOL CMainDlg::ConnectWith(const ConnectRequest& request)
{
    if (m_pSession || m_bShutDown)
        return FALSE;
    // The connection brings its own owner of the video window, which the
    // local player's decoders would still be drawing through: local play
    // ends first.
    StopLocalPlayback(0);
    m_dwSessionSerial = ++m_dwNextSerial;
    if (m_dwSessionSerial == 0)
        m_dwSessionSerial = ++m_dwNextSerial;
    m_pSessionHost = std::make_unique<CSessionHostProxy>(this, m_dwSessionSerial);
    m_pSession = std::make_unique<CSessionWnd>(m_pSessionHost.get());
    m_pLive = std::make_unique<CLiveStream>(m_pSession.get(), m_pVideo.get(), m_pDecoderApi, this);
    m_pVideoOwner = std::make_unique<CMainVideoOwner>(this, m_pLive.get());
    m_pSession->SetPtzPanels(m_pPtzPanels.get());
    if (m_pVideo) {
        m_pVideo->SetOwner(m_pVideoOwner.get());
        m_pSession->SetVideoWindow(m_pLive->VideoWindowAdapter());
    }
    m_pSession->SetLiveSink(m_pLive.get());
    m_pSession->SetPlaySink(m_pLive.get());
    // The session's fields are fixed in size: every copy is cut to fit and
    // terminated.
    CopyField(m_pSession->m_szIP, request.address);
    m_pSession->m_nPort = request.port;
    CopyField(m_pSession->m_szUserID, request.userId);
    CopyField(m_pSession->m_szPassword, request.password);
    CopyField(m_pSession->m_szSite, request.description);
    m_dwLastLiveMask = 0;
    m_pSession->SetLoginTimeout(m_nLoginTimeoutMs);
    return m_pSession->Connect();
}

void CMainDlg::CloseModalWindows()
{
    EndModalLoops(m_release.BaseDepth(), IDCANCEL);
}

void CMainDlg::RetireConnection(IVideoOwner* videoOwner)
{
    // The objects of the connection that ended are stopped but not freed
    // here: a window or a caller of DoModal still on the stack may hold
    // them. They go once every modal loop above this window has returned.
    m_release.Retire(m_firmUp.TakeWindow(m_pSession.get()));
    if (m_pVideo)
        m_pVideo->SetOwner(videoOwner);
    m_release.Retire(std::move(m_pVideoOwner));
    m_release.Retire(std::move(m_pLive));
    m_release.Retire(std::move(m_pSession));
    m_release.Retire(std::move(m_pSessionHost));
    m_dwSessionSerial = 0;
}

void CMainDlg::Disconnect()
{
    KillTimer(TIMER_LOGIN_TIMEOUT);
    // Every window opened over this one closes with the connection, except
    // a notice box and the wrong-recorder box: they stay until answered, so
    // the operator learns why the connection ended.
    EndUnkeptModalLoops(m_release.BaseDepth(), IDCANCEL);
    // The connection's owner of the video window goes below; no decoder of
    // local play may be drawing through it then.
    StopLocalPlayback(0);
    if (m_pSession) {
        if (m_pSession->IsRemotePlayOn())
            PostMessage(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
        // The progress window belongs to the main window; it goes with the
        // connection so nothing points into a deleted session.
        CTransferProgressDlg::OnTransEnd(this);
        // A held arrow is stopped before BYE, and no panel outlives the
        // connection.
        ClosePtzPanelsNow();
        m_pSession->SetPtzPanels(nullptr);
        m_pSession->DestroyWindow();
    }
    RetireConnection(&m_idleVideoOwner);
    SetPtzButtons(0, 0);
    SetButtonState(IDC_MIKE, 0);
    if (CSkinButton* live = Button(IDC_LIVE)) {
        live->EnableButton(FALSE);
        live->SetState(3);
    }
    for (UINT id : {UINT(IDC_RSEARCH), UINT(IDC_RSETUP), UINT(1074), UINT(1075), UINT(1076), UINT(1077)})
        SetButtonState(id, 0);
    SetButtonState(IDC_CONNECT, 0);
    SetButtonState(IDC_PLAY_FREEZE, 0);
    m_nAudioChannel = -1;
    m_dwLastLiveMask = 0;
    DeletePlayClock();
    if (m_pVideo)
        m_pVideo->Repaint(TRUE);
}

void CMainDlg::DeletePlayClock()
{
    // A pacing thread may be writing the clock: it is taken out of their
    // reach before it is destroyed (its thread is joined outside the lock).
    CDigitalClockCtrl* clock = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_playClockLock);
        clock = m_pPlayClock;
        m_pPlayClock = nullptr;
    }
    if (clock) {
        clock->DestroyWindow();
        delete clock;
    }
}

LRESULT CMainDlg::OnCreatePlayClock(WPARAM serial, LPARAM)
{
    // The play clock belongs to a connection's playback; it goes with it,
    // and a play of a connection that has ended makes none.
    if (m_pSession && serial == m_dwSessionSerial && !m_pPlayClock) {
        auto* clock = new CDigitalClockCtrl(this, 1);
        // It starts at the position asked for, not at 1970, until the first
        // picture is handed on.
        if (m_pSession->IsRemotePlayOn())
            clock->m_nClockTime.store(static_cast<std::int32_t>(m_pSession->PlayTime()), std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(m_playClockLock);
        m_pPlayClock = clock;
    }
    return 0;
}

void CMainDlg::StopAll()
{
    // The boxes go with the program: no notice waits for them.
    m_notice.Stop();
    CloseModalWindows();
    StopLocalPlayback(0);
    if (m_pSession) {
        if (m_pSession->IsLiveOn())
            m_pSession->StopLive();
        if (m_pSession->IsRemotePlayOn())
            m_pSession->StopRemotePlay();
        if (m_pSession->IsDownloadOn())
            m_pSession->StopDownload();
        if (m_pSession->IsAudioListenOn())
            m_pSession->StopAudioListen();
        ClosePtzPanelsNow();
        m_pSession->SetPtzPanels(nullptr);
        // The teardown does not wait on a connect in progress: it aborts
        // it, so Quit never freezes the window for the connect time-out.
        m_pSession->DestroyWindow();
    }
    DeletePlayClock();
    KillTimer(TIMER_LOGIN_TIMEOUT);
    CTransferProgressDlg::OnTransEnd(this);
    MainWindows().ClosePlayToolbar(this);
    // The video window goes below: nothing the stopped player posted may
    // reach it.
    MainWindows().DropLocalPlayback(this);
    RetireConnection(nullptr);
    // Snapshot writers own their frame copies; they finish before the
    // window that started them goes.
    for (auto& slot : m_pSnapshot)
        if (slot) {
            slot->DestroyWindow();
            slot.reset();
        }
    KillTimer(TIMER_SAVE_POLL);
    if (m_pVideo) {
        m_pVideo->DestroyWindow();
        m_release.Retire(std::move(m_pVideo));
        m_pVideoWnd = nullptr;
    }
}

void CMainDlg::OnQuit()
{
    StopAll();
    EndDialog(IDOK);
}

void CMainDlg::QuitFromOutside()
{
    // The connect dialog opens at start and any other modal window may be
    // open: each runs its own loop, which would hold the quit until the
    // operator closed it.
    CDialog::EndAllModal(IDCANCEL);
    OnQuit();
}

// ---- rights ------------------------------------------------------------------------

BOOL CMainDlg::IsLoggedIn()
{
    return m_pSession && m_pSession->IsLoggedIn() ? TRUE : FALSE;
}

BOOL CMainDlg::HasSessionRight(int row)
{
    if (!IsLoggedIn())
        return FALSE;
    CSingleLock lock(m_pSession->RecordLock());
    // An account the recorder's table does not hold has no rights.
    return m_pSession->GetRights().IsMatched() && m_pSession->GetRights().HasRight(row) ? TRUE : FALSE;
}

BOOL CMainDlg::HasRight(int row)
{
    return HasSessionRight(row);
}

// ---- what the notice box reads of the session ---------------------------------------

BOOL CMainDlg::HasSavedSearch()
{
    if (!m_pSession)
        return FALSE;
    // Byte 0 of the record says a search was saved behind the last play.
    BYTE record[CSearchStore::kRecordSize] = {};
    m_pSession->SearchStore().Record(record);
    return record[0] ? TRUE : FALSE;
}

void CMainDlg::ClearSavedSearch()
{
    // Cancel on "nothing found, search again?": nothing of the old search
    // is kept for the next window.
    if (m_pSession)
        m_pSession->ClearSearchStore();
}

void CMainDlg::GetTransInfo(int out[2])
{
    out[0] = out[1] = 0;
    if (m_pSession)
        m_pSession->GetTransInfo(out);
}

void CMainDlg::ZeroTransInfo()
{
    if (m_pSession)
        m_pSession->ZeroTransInfo();
}

BOOL CMainDlg::IsDbRequestPending()
{
    return m_pSession && m_pSession->IsDbPending() ? TRUE : FALSE;
}

// ---- feature commands ------------------------------------------------------------

void CMainDlg::OpenRemoteSearch(int preset, DWORD from, DWORD to)
{
    // One remote search window at a time: its own notices (nothing found,
    // search again?) must not open a second one inside it.
    if (m_bRemoteSearchOpen || !IsLoggedIn())
        return;
    const RecorderInfo& hello = m_pSession->Hello();
    const BOOL search = HasSessionRight(2), backup = HasSessionRight(3);
    if (hello.product_major_ver == 0) {
        if (hello.account != 0 && hello.account != 2) {
            PostNotice(15, 0);
            return;
        }
    } else if (hello.product_major_ver == 1 && hello.product_minor_ver == 0) {
        if (!search) {
            PostNotice(15, 0);
            return;
        }
    } else {
        if (!search && !backup) {
            PostNotice(15, 0);
            return;
        }
        // A running download keeps the backup-only account out.
        if (!search && m_pSession->IsDownloadOn())
            return;
    }
    if (hello.product_major_ver != 0 && m_pSession->IsDbPending())
        return;
    m_bRemoteSearchOpen = true;
    MainWindows().RunRemoteSearch(this, hello.product_major_ver != 0 ? preset : 0, from, to);
    m_bRemoteSearchOpen = false;
}

void CMainDlg::OnRemoteSetup()
{
    if (!IsLoggedIn())
        return;
    const RecorderInfo& hello = m_pSession->Hello();
    const BOOL allowed = hello.product_major_ver == 0 ? hello.account == 0 : HasSessionRight(1);
    if (!allowed) {
        PostNotice(15, 0);
        return;
    }
    if (!m_pSession->IsDbPending())
        m_pSession->SendFn_DBInfoReq();
}

LRESULT CMainDlg::OnOpenRemoteSetup(WPARAM, LPARAM)
{
    // The image being edited is the frame's until it ends.
    if (m_bRemoteSetupOpen.load())
        return 0;
    if (!IsLoggedIn()) {
        // Nothing opens on it: the image, which may hold passwords, goes,
        // and the request is answered, or nothing that waits for it could
        // run again on this connection.
        explicit_bzero(m_setupDb.data(), m_setupDb.size());
        if (m_pSession)
            m_pSession->ClearDbPending();
        return 0;
    }
    m_bRemoteSetupOpen = 1;
    // The run does the rest: the update on OK, the request no longer
    // pending otherwise, the image wiped either way, the session asked for
    // again once the frame has ended.
    MainWindows().RunRemoteSetup(this, m_setupDb.data());
    m_bRemoteSetupOpen = 0;
    return 0;
}

void CMainDlg::OnLocalSearch()
{
    if (!m_bDownloadDirOk || IsDbRequestPending() || m_bLocalSearchOpen)
        return;
    m_bLocalSearchOpen = true;
    SetButtonState(IDC_LSEARCH, 1);
    MainWindows().RunLocalSearch(this);
    SetButtonState(IDC_LSEARCH, 0);
    m_bLocalSearchOpen = false;
}

LRESULT CMainDlg::OnStartLocalPlayer(WPARAM, LPARAM)
{
    if (m_bRunFromRemovable)
        OnLocalSearch();
    return 0;
}

LRESULT CMainDlg::OnPlayToolbarSearch(WPARAM, LPARAM)
{
    // The sub-toolbar's button: a play from the window destroys the bar, so
    // the window runs from here and not from the bar's handler.
    if (m_bRunFromRemovable || m_bLocalSearchOpen || m_bShutDown)
        return 0;
    m_bLocalSearchOpen = true;
    MainWindows().RunLocalBookmarks(this);
    m_bLocalSearchOpen = false;
    return 0;
}

void CMainDlg::OnFirmUp()
{
    if (!m_bUpgradeDirOk || !IsLoggedIn() || m_pSession->IsDbPending())
        return;
    if (!HasSessionRight(1)) {
        PostNotice(15, 0);
        return;
    }
    FirmUpContext ctx;
    ctx.session = m_pSession.get();
    ctx.mainWnd = this;
    ctx.upgradeFolder = std::string(m_settings.Location) + "/Upgrade";
    ctx.upgradeFolderUsable = m_bUpgradeDirOk;
    ctx.alpha = m_settings.Opacity[6];
    ctx.resLib = m_hResLib;
    const HWND self = GetSafeHwnd();
    ctx.postToMain = [self](UINT message, WPARAM wParam, LPARAM lParam) { ::PostMessage(self, message, wParam, lParam); };
    m_firmUp.OnFirmUp(ctx);
}

void CMainDlg::RunFirmwareWindow()
{
    if (IsLoggedIn())
        m_firmUp.RunWindow();
}

void CMainDlg::DeleteFirmwareWindow()
{
    m_firmUp.DeleteWindow(m_pSession.get());
}

ConnectDlgContext CMainDlg::ConnectContext() const
{
    ConnectDlgContext ctx;
    ctx.passwordSaveAllowed = m_startup.passwordSaveAllowed ? TRUE : FALSE;
    ctx.logFolderOk = m_bLogDirOk;
    ctx.location = m_settings.Location;
    ctx.resLib = m_hResLib;
    ctx.messageAlpha = m_settings.Opacity[8];
    return ctx;
}

void CMainDlg::OnVerInfo()
{
    PostNotice(19, 0);
}

void CMainDlg::OnSysOff()
{
    if (m_pSession)
        PostNotice(20, 0);
}

void CMainDlg::OnTogDown()
{
    if (m_bSystemRow)
        return;
    if (CSkinButton* b = Button(IDC_TOGDOWN))
        b->EnableButton(FALSE);
    if (CSkinButton* b = Button(IDC_TOGUP))
        b->EnableButton(TRUE);
    for (UINT id : {361u, 362u, 363u, 364u, 355u, 356u, 393u, 394u, 374u})
        if (CSkinButton* b = Button(id))
            b->ShowButton(FALSE);
    for (UINT id : {1072u, 1074u, 1075u, 1076u, 1077u})
        if (CSkinButton* b = Button(id))
            b->ShowButton(TRUE);
    m_bSystemRow = 1;
    const CRect band(0, 0, kMainWidth, 67);
    InvalidateRect(&band, TRUE);
}

void CMainDlg::OnTogUp()
{
    if (!m_bSystemRow)
        return;
    if (CSkinButton* b = Button(IDC_TOGDOWN))
        b->EnableButton(TRUE);
    if (CSkinButton* b = Button(IDC_TOGUP))
        b->EnableButton(FALSE);
    for (UINT id : {361u, 362u, 363u, 364u, 355u, 356u, 393u, 394u, 374u})
        if (CSkinButton* b = Button(id))
            b->ShowButton(TRUE);
    for (UINT id : {1072u, 1074u, 1075u, 1076u, 1077u})
        if (CSkinButton* b = Button(id))
            b->ShowButton(FALSE);
    m_bSystemRow = 0;
    const CRect band(0, 0, kMainWidth, 67);
    InvalidateRect(&band, TRUE);
}

void CMainDlg::OnRelayButton(UINT id)
{
    m_nRelayIndex = static_cast<int>(id - IDC_RELAY_FIRST);
    ToggleRelay(m_nRelayIndex);
}

void CMainDlg::ToggleRelay(int relay)
{
    if (!m_pSession || relay < 0 || relay > 3)
        return;
    BYTE states[4] = {};
    m_pSession->GetRelayStates(states);
    const BYTE s = states[relay];
    if (s == 0)
        return;
    m_pSession->SetRelayCommand(relay, s == 1 ? 2 : 1);
    m_pSession->SendFn_SetDBUpdatableEx();
}

void CMainDlg::OnScreenSave()
{
    if (!m_bLogDirOk || !m_pVideo || m_pVideo->GetViewKind() != 1)
        return;
    MainWindows().SaveScreenPosition(this);
}

void CMainDlg::OnScreenLoad()
{
    LoadScreenPos(0);
}

void CMainDlg::OnLoadButton()
{
    // The pictures come from the Saved folder; a setup request in flight
    // keeps every window that could change what it works on shut.
    if (!m_bSavedDirOk || IsDbRequestPending())
        return;
    MainWindows().LoadImage(this);
}

void CMainDlg::OnMin()
{
    ShowWindow(SW_SHOWMINIMIZED);
}

// ---- notices -------------------------------------------------------------------------

void CMainDlg::PostNotice(int category, int code)
{
    PostMessage(WM_NOTICE, 0, (static_cast<LPARAM>(category) << 16) | (code & 0xFFFF));
}

LRESULT CMainDlg::OnNoticeMessage(WPARAM wParam, LPARAM lParam)
{
    return m_notice.OnNotice(wParam, lParam);
}

void CMainDlg::GetFileVersion(int out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_fileVersion[i];
}

void CMainDlg::SendDbUpdateReq()
{
    if (IsLoggedIn())
        m_pSession->SendFn_DBUpdateReq();
}

void CMainDlg::SendRebootReq()
{
    if (IsLoggedIn())
        ::SendRebootReq(m_pSession.get());
}

void CMainDlg::SendDbInitReq()
{
    if (IsLoggedIn())
        m_pSession->SendFn_DBInitReq();
}

BOOL CMainDlg::IsLoginPassword(const CString& typed)
{
    if (!m_pSession)
        return FALSE;
    const std::string t = typed.GetString();
    const char* p = m_pSession->m_szPassword;
    const size_t n = strnlen(p, sizeof m_pSession->m_szPassword);
    if (t.size() != n)
        return FALSE;
    unsigned diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(t[i]) ^ static_cast<unsigned char>(p[i]);
    return diff == 0 ? TRUE : FALSE;
}

BYTE CMainDlg::Opacity(int index)
{
    return index >= 0 && index < kOpacityEntries ? m_settings.Opacity[index] : 255;
}

// ---- posted messages ---------------------------------------------------------------

LRESULT CMainDlg::OnConnectionLost(WPARAM, LPARAM)
{
    Disconnect();
    return 0;
}

// A connection that has already been replaced must not end its successor.
LRESULT CMainDlg::OnSessionLost(WPARAM serial, LPARAM)
{
    if (serial == m_dwSessionSerial)
        Disconnect();
    return 0;
}

// Notices of an ended connection still show while no other connection has
// started; once one has, they are dropped (a late "disconnected" would end
// the new connection).
LRESULT CMainDlg::TakeSessionNotice(DWORD serial, LPARAM lParam, bool ends)
{
    if (serial != m_dwSessionSerial && m_pSession)
        return 0;
    // The operator who ended a connection needs no notice that it ended.
    if (serial == m_dwOperatorEndedSerial)
        return 0;
    const auto value = static_cast<DWORD>(lParam);
    m_notice.ShowNotice(nullptr, static_cast<int>(value >> 16), static_cast<int>(value & 0xFFFF), ends ? serial : 0);
    return 0;
}

LRESULT CMainDlg::OnSessionNotice(WPARAM serial, LPARAM lParam)
{
    // The session's notices of categories 0-3 are all ends: a connect that
    // failed, a connection closed, the recorder's BYE.
    const int category = static_cast<int>(static_cast<DWORD>(lParam) >> 16);
    return TakeSessionNotice(static_cast<DWORD>(serial), lParam, category <= 3);
}

LRESULT CMainDlg::OnSessionEndNotice(WPARAM serial, LPARAM lParam)
{
    return TakeSessionNotice(static_cast<DWORD>(serial), lParam, true);
}

LRESULT CMainDlg::OnTransStart(WPARAM wParam, LPARAM)
{
    if (m_pSession)
        CTransferProgressDlg::OnTransStart(this, this, wParam);
    return 0;
}

LRESULT CMainDlg::OnTransProgress(WPARAM wParam, LPARAM)
{
    CTransferProgressDlg::OnTransProgress(this, wParam);
    return 0;
}

LRESULT CMainDlg::OnTransEnd(WPARAM, LPARAM)
{
    CTransferProgressDlg::OnTransEnd(this);
    return 0;
}

LRESULT CMainDlg::OnAlarmPopup(WPARAM, LPARAM)
{
    if (m_settings.MaxAlarm == 0)
        return 0;
    if (QWidget* w = GetWidget(); w && w->isMinimized()) {
        ShowWindow(SW_RESTORE);
        return 0;
    }
    // A window of its own in front, or the full-screen picture, stays as it
    // is: raising the main window over it would hide it.
    if (m_notice.IsBoxOpen() || m_notice.IsPasswordOpen() || m_bLocalSearchOpen || m_pLocalSetupDlg ||
        IsImageChooserOpen() || m_firmUp.Window() || m_bRemoteSearchOpen || m_bRemoteSetupOpen.load() ||
        (m_pVideo && m_pVideo->IsFullScreen()) || m_bAppActive)
        return 0;
    BringToFront();
    return 0;
}

void CMainDlg::BringToFront()
{
    if (QWidget* w = GetWidget()) {
        // The window manager may refuse; that is acceptable.
        w->raise();
        w->activateWindow();
    }
}

LRESULT CMainDlg::OnShowNotRecorder(WPARAM, LPARAM)
{
    // It says why the connection ends: the disconnect notice posted behind
    // it waits until it is answered.
    CNoticeBox::COtherBox other(m_notice);
    CKeptModalLoop keep;
    MessageBox("Not RZ7300M!", "", MB_OK);
    return 0;
}

void CMainDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_LOGIN_TIMEOUT) {
        KillTimer(TIMER_LOGIN_TIMEOUT);
        PostToMain(WM_MAIN_SESSION_END_NOTICE, m_dwSessionSerial, (1 << 16) | 4);
        Disconnect();
    } else if (id == TIMER_SAVE_POLL) {
        PollSnapshots();
    }
}
