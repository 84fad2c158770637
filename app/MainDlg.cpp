#include "app/MainDlg.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QImage>
#include <QScreen>

#include "app/RemovableMedia.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/VideoWnd.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/File.h"
#include "platform/sys/Trace.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/MsgBox.h"
#include "session/SessionWnd.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT kMainDialogId = 103;
constexpr UINT kLogoMaxBytes = 1u << 20;

// The program's version (there is no version resource on Linux).
constexpr WORD kProgramVersion[4] = {1, 0, 0, 0};

} // namespace

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_TIMER()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_FIRST, IDC_CHANNEL_LAST, OnChannelButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_SPLIT_FIRST, IDC_SPLIT_LAST, OnSplitButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_PLAY_FIRST, IDC_PLAY_LAST, OnPlayButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_RELAY_FIRST, IDC_RELAY_LAST, OnRelayButton)
    ON_BN_CLICKED(IDC_CONNECT, OnConnect)
    ON_BN_CLICKED(IDC_RSEARCH, OpenRemoteSearch)
    ON_BN_CLICKED(IDC_RSETUP, OnRemoteSetup)
    ON_BN_CLICKED(IDC_LSEARCH, OnLocalSearch)
    ON_BN_CLICKED(IDC_LSETUP, OnLocalSetup)
    ON_BN_CLICKED(IDC_QUIT, OnQuit)
    ON_BN_CLICKED(IDC_FIRMUP, OnFirmUp)
    ON_BN_CLICKED(IDC_VERINFO, OnVerInfo)
    ON_BN_CLICKED(IDC_SYSOFF, OnSysOff)
    ON_BN_CLICKED(IDC_TOGDOWN, OnTogDown)
    ON_BN_CLICKED(IDC_TOGUP, OnTogUp)
    ON_BN_CLICKED(IDC_SSAVE, OnScreenSave)
    ON_BN_CLICKED(IDC_SLOAD, OnScreenLoad)
    ON_BN_CLICKED(IDC_SAVE, OnSaveButton)
    ON_BN_CLICKED(IDC_LOAD, OnLoadButton)
    ON_BN_CLICKED(IDC_MIN, OnMin)
    ON_BN_CLICKED(IDC_FULL, OnFullScreen)
    ON_BN_CLICKED(IDC_LIVE, OnLive)
    ON_BN_CLICKED(IDC_OSD, OnOsd)
    ON_BN_CLICKED(IDC_ARRANGE, OnArrange)
    ON_BN_CLICKED(IDC_AUDIO, OnAudio)
    ON_BN_CLICKED(IDC_SOUND, OnSound)
    ON_BN_CLICKED(IDC_SELAUDIO, OnSelAudio)
    ON_BN_CLICKED(IDC_MIKE, OnMike)
    ON_BN_CLICKED(IDC_PAN, OnPtzPan)
    ON_BN_CLICKED(IDC_ZOOM, OnPtzZoom)
    ON_MESSAGE(WM_NOTICE, OnNoticeMessage)
    ON_MESSAGE(WM_OPEN_REMOTE_SETUP, OnOpenRemoteSetup)
    ON_MESSAGE(WM_CONNECTION_LOST, OnConnectionLost)
    ON_MESSAGE(WM_MAIN_SESSION_LOST, OnSessionLost)
    ON_MESSAGE(WM_MAIN_SESSION_NOTICE, OnSessionNotice)
    ON_MESSAGE(WM_MAIN_SESSION_END_NOTICE, OnSessionEndNotice)
    ON_MESSAGE(WM_TRANS_START, OnTransStart)
    ON_MESSAGE(WM_TRANS_PROGRESS, OnTransProgress)
    ON_MESSAGE(WM_TRANS_END, OnTransEnd)
    ON_MESSAGE(WM_START_LOCAL_PLAYER, OnStartLocalPlayer)
    ON_MESSAGE(WM_PLAY_TOOLBAR_SEARCH, OnPlayToolbarSearch)
    ON_MESSAGE(WM_ALARM_POPUP, OnAlarmPopup)
    ON_MESSAGE(WM_CREATE_PLAY_CLOCK, OnCreatePlayClock)
    ON_MESSAGE(WM_SHOW_NOT_RECORDER, OnShowNotRecorder)
    ON_MESSAGE(WM_MAIN_LOGIN_TIMER, OnLoginTimerMessage)
    ON_MESSAGE(WM_MAIN_HOST_BUTTONS, OnHostButtons)
    ON_MESSAGE(WM_SKIN_SLIDER_BEGIN, OnSliderBegin)
    ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
    ON_MESSAGE(WM_SKIN_SLIDER_END, OnSliderEnd)
    ON_MESSAGE(WM_MIKE_START, OnMikeStart)
    ON_MESSAGE(WM_MIKE_STOP, OnMikeStop)
    ON_MESSAGE(WM_DIGITAL_PAN, OnDigitalPan)
    ON_MESSAGE(WM_PTZ_PRESET, OnPtzPreset)
    ON_MESSAGE(WM_SHOW_PLAY_TOOLBAR, OnShowPlayToolbar)
    ON_MESSAGE(WM_CLOSE_PLAY_TOOLBAR, OnClosePlayToolbar)
    ON_MESSAGE(WM_LOAD_SCREEN_POS, OnLoadScreenPosMessage)
    ON_MESSAGE(WM_EXITSIZEMOVE, OnExitSizeMove)
    ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CWnd* parent)
    : CDialog(kMainDialogId, parent), m_pPendingPlay(std::make_unique<localsearch::PendingPlayRequest>())
{
    m_startup = ReadStartupFile();
    m_zone = ComputeZoneOffset();
    for (const MainButtonDef& def : MainButtonTable()) {
        (void)def;
        m_buttons.push_back(std::make_unique<CSkinButton>());
    }
}

CMainDlg::~CMainDlg()
{
    Shutdown();
}

void CMainDlg::DoDataExchange(CDataExchange* dx)
{
    const auto& table = MainButtonTable();
    for (size_t i = 0; i < table.size(); ++i)
        DDX_Control(dx, static_cast<int>(table[i].id), *m_buttons[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_POS_SLIDER, m_posSlider, WS_CHILD);
    DDX_Control(dx, IDC_VOLUME_SLIDER, m_volumeSlider, WS_CHILD | WS_VISIBLE);
}

BOOL CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Inside its own DoModal the window's handlers run one loop deep.
    m_release.SetBaseDepth(ModalDepth());

    m_bRunFromRemovable = IsOnRemovableMedia(ProgramFilePath(), SysfsRoot()) ? 1 : 0;

    m_screenSaver.Inhibit();
    m_pPtzPanels = std::make_unique<PtzPanels>(this);

    // A sound output device exists when SDL's audio starts.
    if (SoundSystemAcquire()) {
        m_bWaveOut = 1;
        SoundSystemRelease();
    }

    m_pDecoderApi = LoadHi264Module();
    if (!m_pDecoderApi)
        TRACE("hi_h264.dll not found.\n");
    m_hResLib = LoadResourceLibrary("RzuRes");
    if (!m_hResLib)
        TRACE("RzuRes.dll not found.\n");

    m_pVolumeMixer = CreateVolumeMixer();
    // What could not be read is not put back at exit (-1, 0xFF: nothing).
    if (!m_pVolumeMixer->ReadVolume(&m_nSavedVolume))
        m_nSavedVolume = -1;
    if (!m_pVolumeMixer->ReadMute(&m_bSavedMute))
        m_bSavedMute = kMuteNotRead;
    m_pVolumeMixer->SetMute(0);
    m_bMuted = 0;

    {
        CResourceSwitch use(m_hResLib);
        LoadSkinBitmaps();
        CreateSkinControls();
    }

    CreateVideoWindow();

    LocalSettingsDefaults defaults;
    defaults.folderName = m_startup.folderName;
    defaults.dateFormat = m_startup.dateFormat;
    defaults.drawMode = m_startup.drawMode;
    ReadLocalSettings(&m_settings, defaults);
    BuildLocalSettingsCopy(m_settings, m_bRunFromRemovable, &m_settingsCopy);

    // The folder warning comes before anything else is shown or logged.
    MakeFolders();

    if (m_pVideo) {
        m_pVideo->SetDirectDraw(m_settings.DrawMode == 0 ? TRUE : FALSE);
        m_pVideo->SetSplitMode(14);
    }
    SetButtonState(SplitButtonOf(14), 1);
    if (CSkinButton* live = Button(IDC_LIVE)) {
        live->EnableButton(FALSE);
        live->SetState(3);
    }
    for (UINT id : {UINT(IDC_RSEARCH), UINT(IDC_RSETUP), UINT(1074), UINT(1075), UINT(1076), UINT(1077)})
        SetButtonState(id, 0);

    std::memcpy(m_fileVersion, kProgramVersion, sizeof m_fileVersion);
    m_pClock = new CDigitalClockCtrl(this, 0);
    m_nAudioChannel = -1;
    m_nLastAudioMask = 0;
    m_bAppActive = 0;
    // The application's activation as the alarm pop-up reads it.
    if (QWidget* w = GetWidget())
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, w,
                         [this](Qt::ApplicationState s) { m_bAppActive = s == Qt::ApplicationActive ? 1 : 0; });
    m_rcPlayInfo = kPlayInfoRect;

    m_log.SetLocation(m_settings.Location);
    m_log.SetRunFromRemovable(m_bRunFromRemovable);
    m_log.SetLogDirOk(m_bLogDirOk);
    m_log.SetZoneOffset(m_zone);
    WriteClientLog(184, 1, 1, 0, nullptr, nullptr);

    SetWindowText(m_startup.title);
    PostMessage(WM_START_LOCAL_PLAYER, 0, 0);

    m_bSystemRow = 0;
    if (CSkinButton* b = Button(IDC_TOGDOWN))
        b->EnableButton(TRUE);
    if (CSkinButton* b = Button(IDC_TOGUP))
        b->EnableButton(FALSE);

    SetWindowPos(nullptr, 0, 0, kMainWidth, kMainHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    CenterWindow();
    if (CSkinButton* max = Button(IDC_MAX))
        max->ShowButton(FALSE);

    OnConnect();
    return TRUE;
}

void CMainDlg::MakeFolders()
{
    m_bUpgradeDirOk = m_bLogDirOk = m_bSavedDirOk = 0;
    m_bDownloadDirOk = 0;
    if (m_bRunFromRemovable) {
        m_bDownloadDirOk = 1;
        return;
    }
    // A folder counts as usable only when it exists afterwards; the features
    // that need it stay off otherwise.
    BYTE* flags[] = {&m_bUpgradeDirOk, &m_bLogDirOk, &m_bSavedDirOk, &m_bDownloadDirOk};
    const char* names[] = {"/Upgrade/", "/Log/", "/Saved/", "/Download/"};
    for (int i = 0; i < 4; ++i)
        *flags[i] = CreateFolderTree(m_settings.Location + names[i]) ? 1 : 0;
    if (!FoldersOk())
        MessageBox("Run as administrator!   ", "Folder creation error...", MB_ICONWARNING);
}

void CMainDlg::OnLocalSetup()
{
    // The button shows that its window is up; a setup database awaited
    // keeps the window shut and the button as it was.
    SetButtonState(IDC_LSETUP, 1);
    if (SetupDbPending()) {
        SetButtonState(IDC_LSETUP, 0);
        return;
    }
    CLocalSetupDlg dlg(this, this, &m_settingsCopy, m_settings.Opacity[4]);
    m_pLocalSetupDlg = &dlg;
    RunLocalSetupModalHook(&dlg);
    const INT_PTR result = dlg.DoModal();
    m_pLocalSetupDlg = nullptr;
    if (result == IDOK)
        ApplyLocalSetup();
    else
        BuildLocalSettingsCopy(m_settings, m_bRunFromRemovable, &m_settingsCopy);
    SetButtonState(IDC_LSETUP, 0);
}

int CMainDlg::VideoViewKind()
{
    return m_pVideo ? m_pVideo->GetViewKind() : 0;
}

void CMainDlg::RebuildVideoWindow()
{
    // Only while the window shows nothing; a local player whose reader has
    // ended still holds decoders drawing into this window.
    StopLocalPlayback(0);
    MainWindows().DropLocalPlayback(this);
    std::unique_ptr<CVideoWnd> old;
    {
        // The look at the window and the swap are one step under the
        // stream's window lock: a live or play start on the receive thread
        // sets its view kind and makes its decoders under that lock, so it
        // either came first and the window stays, or it waits and starts on
        // the new window. Nothing here waits for a worker.
        std::optional<CSingleLock> streams;
        if (m_pLive)
            streams.emplace(m_pLive->WindowLock());
        // A stream started after the local setup looked: its decoders draw
        // into this window, so the new method waits for the next start.
        if (m_pVideo && m_pVideo->GetViewKind() != 0)
            return;
        // As at start-up: the drawing method of DrawMode and sixteen tiles,
        // set before a stream that waits can make its pictures there.
        std::unique_ptr<CVideoWnd> fresh = MakeVideoWindow();
        if (fresh) {
            fresh->SetDirectDraw(m_settings.DrawMode == 0 ? TRUE : FALSE);
            fresh->SetSplitMode(14);
        }
        {
            CSingleLock video(&m_csVideo);
            old = std::move(m_pVideo);
            m_pVideo = std::move(fresh);
            m_pVideoWnd = m_pVideo.get();
        }
        // The connection goes on with the new window before the old one goes.
        if (m_pLive)
            m_pLive->SetVideoWindow(m_pVideo.get());
        MarkSplitButtons(14);
    }
    if (old) {
        old->SetOwner(nullptr);
        old->DestroyWindow();
        old.reset();
    }
}

BOOL CMainDlg::SetupDbPending()
{
    return IsDbRequestPending();
}

void CMainDlg::ApplyLocalSetup()
{
    if (m_settingsCopy.DrawMode != m_settings.DrawMode) {
        m_settings.DrawMode = m_settingsCopy.DrawMode;
        // A login under way when the window opened may have started live
        // meanwhile: then the new method waits for the next start rather
        // than cutting the stream.
        if (VideoViewKind() == 0)
            RebuildVideoWindow();
    }
    const bool locationChanged =
        TakeLocalSettingsCopy(&m_settings, m_settingsCopy, m_bRunFromRemovable, &m_csSettings);
    if (m_bRunFromRemovable)
        return;
    if (locationChanged) {
        // FirmUp, S-Save, snapshots and local search read these flags; the
        // log writes below the new folder from its next record on.
        MakeFolders();
        m_log.SetLocation(m_settings.Location);
        m_log.SetLogDirOk(m_bLogDirOk);
    }
    if (!WriteLocalSettings(m_settings)) {
        TRACE("local settings could not be stored\n");
        ShowLocalSetupMessage(this, this, IDS_LOCAL_NOT_SAVED);
        return;
    }
    WriteClientLog(184, 8, 1, 0, nullptr, nullptr);
}

void CMainDlg::GetCameraName(int channel, char* out)
{
    if (!out)
        return;
    std::memset(out, 0, kLocalTextSize);
    if (channel < 0 || channel >= kLocalChannels)
        return;
    CSingleLock lock(&m_csSettings);
    std::memcpy(out, m_settings.CameraNameCopy[channel], kLocalTextSize);
}

void CMainDlg::LoadSkinBitmaps()
{
    m_skinBitmaps[kBandCentre].LoadBitmap(1595);
    // The logo is any picture file beside the program or in the current
    // folder; a missing or broken file leaves no logo.
    const std::string exeDir = std::filesystem::path(ProgramFilePath()).parent_path().string();
    for (const std::string& path : {exeDir + "/LogoR7M.bmp", std::string("LogoR7M.bmp")}) {
        QImage logo;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > 0 && size <= kLogoMaxBytes && logo.load(QString::fromStdString(path))) {
            m_skinBitmaps[kBandLogo].CreateFromImage(logo.convertToFormat(QImage::Format_RGB32));
            break;
        }
    }
    m_skinBitmaps[kBandTop].LoadBitmap(1504);
    m_skinBitmaps[kBandLeft].LoadBitmap(1501);
    m_skinBitmaps[kBandRight].LoadBitmap(1502);
    m_skinBitmaps[kBandBottom].LoadBitmap(1503);
    m_skinBitmaps[kBandTopSystem].LoadBitmap(1505);
    m_rcSkin = kSkinRects;
    m_playBarBitmap.LoadBitmap(kPlayBarBitmap);
}

void CMainDlg::CreateSkinControls()
{
    m_toolTip.Create(this, 0);
    const auto& table = MainButtonTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const MainButtonDef& def = table[i];
        CSkinButton& b = *m_buttons[i];
        if (def.bitmap)
            b.LoadBitmap(def.bitmap);
        b.MoveWindow(def.rect.left, def.rect.top, def.rect.Width(), def.rect.Height(), TRUE);
        if (def.id != IDC_MAX)
            m_toolTip.AddWindowTool(&b, LPSTR_TEXTCALLBACK);
        if (!def.enabled)
            b.EnableButton(FALSE);
        if (!def.visible)
            b.ShowButton(FALSE);
    }

    const MainSliderDef& pos = PositionSliderDef();
    m_posSlider.SetChannelBitmaps(pos.channel, pos.channelActive, FALSE, 0xFF000000, 0, 0);
    m_posSlider.SetThumbBitmaps(pos.thumb, pos.thumbActive, TRUE, 0xFF000000, 0, 0);
    m_posSlider.EnableFocusRect(TRUE, FALSE);
    m_posSlider.SetRange(pos.rangeMin, pos.rangeMax, FALSE);
    m_posSlider.SetPos(pos.pos);
    m_posSlider.SetMargin(0, 0, 0, 0);
    m_posSlider.MoveWindow(pos.rect.left, pos.rect.top, pos.rect.Width(), pos.rect.Height(), TRUE);
    m_posSlider.ShowWindow(SW_HIDE);

    const MainSliderDef& vol = VolumeSliderDef();
    m_volumeSlider.SetChannelBitmaps(vol.channel, vol.channelActive, FALSE, 0xFF000000, 0, 0);
    m_volumeSlider.EnableFocusRect(TRUE, FALSE);
    m_volumeSlider.SetRange(vol.rangeMin, vol.rangeMax, FALSE);
    m_volumeSlider.SetPos(vol.pos);
    m_volumeSlider.SetMargin(0, 0, 0, 0);
    m_volumeSlider.MoveWindow(vol.rect.left, vol.rect.top, vol.rect.Width(), vol.rect.Height(), TRUE);
    m_toolTip.AddWindowTool(&m_volumeSlider, LPSTR_TEXTCALLBACK);
    m_nVolume = kStartVolume;
    if (m_pVolumeMixer)
        m_pVolumeMixer->SetVolume(kStartVolume);
    m_bControlsMade = true;
}

void CMainDlg::CreateVideoWindow()
{
    if (m_pVideo) {
        m_pVideo->SetFocus();
        return;
    }
    m_pVideo = MakeVideoWindow();
    m_pVideoWnd = m_pVideo.get();
}

std::unique_ptr<CVideoWnd> CMainDlg::MakeVideoWindow()
{
    // The owner comes first: the window loads its marks through it.
    auto wnd = std::make_unique<CVideoWnd>(m_pVideoOwner ? static_cast<IVideoOwner*>(m_pVideoOwner.get())
                                                         : &m_idleVideoOwner);
    if (!wnd->Create(this))
        return nullptr;
    wnd->SetOsdFont(13, 700, "Arial");
    wnd->SetVideoArea(kVideoArea.left, kVideoArea.top, kVideoArea.right, kVideoArea.bottom, 1, kVideoBackground);
    wnd->ShowWindow(SW_SHOW);
    return wnd;
}

CSkinButton* CMainDlg::Button(UINT id)
{
    const auto& table = MainButtonTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return m_buttons[i].get();
    return nullptr;
}

void CMainDlg::SetButtonState(UINT id, int state)
{
    if (CSkinButton* b = Button(id))
        b->SetState(state);
}

BOOL CMainDlg::OnEraseBkgnd(CDC* dc)
{
    if (!dc)
        return TRUE;
    const CBitmap& top = m_skinBitmaps[m_bSystemRow == 1 ? kBandTopSystem : kBandTop];
    auto draw = [&](const CBitmap& bmp, const CRect& r, BOOL stretch) {
        DrawSkinBitmap(dc, static_cast<HBITMAP>(bmp.GetSafeHandle()), r.left, r.top, r.right, r.bottom, stretch, 0);
    };
    draw(top, m_rcSkin[0], FALSE);
    draw(m_skinBitmaps[kBandLeft], m_rcSkin[1], FALSE);
    draw(m_skinBitmaps[kBandRight], m_rcSkin[2], FALSE);
    draw(m_skinBitmaps[kBandBottom], m_rcSkin[3], FALSE);
    // The video window covers the centre whenever it exists; stretching the
    // centre under it on each of its frame updates would cost the UI thread
    // a full-area scale per frame.
    if (!m_pVideo || !m_pVideo->IsWindowVisible())
        draw(m_skinBitmaps[kBandCentre], m_rcSkin[4], TRUE);
    draw(m_skinBitmaps[kBandLogo], m_rcSkin[5], FALSE);
    // The play bar while something plays back, and while a local player
    // whose reader has ended is still there to be stopped.
    if ((m_pSession && m_pSession->IsRemotePlayOn()) || MainWindows().LocalPlayerExists())
        draw(m_playBarBitmap, m_rcPlayInfo, FALSE);
    return TRUE;
}

// The mouse held for a move of the window is let go: the video window is
// drawn again over whatever the move left.
LRESULT CMainDlg::OnCaptureChanged(WPARAM, LPARAM)
{
    if (m_pVideo)
        m_pVideo->Repaint(TRUE);
    return 0;
}

void CMainDlg::OnPaint()
{
    CPaintDC dc(this);
    OnEraseBkgnd(&dc);
}

LRESULT CMainDlg::OnNcHitTest(CPoint point)
{
    // The whole window body drags the window: it has no caption bar.
    const LRESULT hit = CDialog::OnNcHitTest(point);
    CPoint client = point;
    ScreenToClient(&client);
    if (hit == HTCLIENT && CRect(0, 0, kMainWidth, kMainHeight).PtInRect(client))
        return HTCAPTION;
    return hit;
}

BOOL CMainDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_NEEDTEXT) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        if (!(info->uFlags & TTF_IDISHWND))
            return TRUE;
        TipFacts facts;
        if (m_pSession) {
            facts.session = true;
            facts.loggedIn = m_pSession->IsLoggedIn() != FALSE;
            CSingleLock lock(m_pSession->RecordLock());
            facts.recording = m_pSession->Records().m_bRecording == 1;
        }
        const std::string text = MainToolTipText(static_cast<UINT>(wParam), facts,
                                                 [this](UINT id) { return ResLoadString(m_hResLib, id); });
        std::memset(info->szText, 0, sizeof info->szText);
        std::memcpy(info->szText, text.data(), std::min(text.size(), sizeof info->szText - 1));
        info->lpszText = nullptr;
        if (result)
            *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CMainDlg::PlaceFloatingPanels()
{
    CRect client;
    GetClientRect(&client);
    // The playback sub-toolbar is its own window's: it takes PlayToolbarOrigin.
    MainWindows().PlacePlayToolbar(this);
    if (m_pSession && m_pPtzPanels)
        if (CPanZoomDlg* panel = m_pPtzPanels->PanZoom()) {
            CPoint at = PanZoomPanelOrigin(CSize(client.Width(), client.Height()));
            ClientToScreen(&at);
            panel->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
}

LRESULT CMainDlg::OnExitSizeMove(WPARAM, LPARAM)
{
    PlaceFloatingPanels();
    return 0;
}

void CMainDlg::MakeSkinFont(LOGFONT* out, int points)
{
    if (!m_pVideoWnd || !out)
        return;
    LOGFONT base{};
    if (CFont* font = m_pVideoWnd->GetFont(); font && font->GetSafeHandle())
        font->GetLogFont(&base);
    ::MakeSkinFont(&base, out, points);
}

BOOL CMainDlg::GetLocationDiskSpace(int* freeMB, int* totalMB)
{
    return ::GetLocationDiskSpace(m_settings.Location, freeMB, totalMB);
}

BOOL CMainDlg::MatchFileName(const char* name, const char* path) const
{
    return ::MatchFileName(name, path);
}

BOOL CMainDlg::DestroyWindow()
{
    Shutdown();
    return CDialog::DestroyWindow();
}

void CMainDlg::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    // Whatever way the window goes, nothing may outlive it.
    StopAll();
    m_release.ReleaseNow();
    m_pPtzPanels.reset();
    if (m_pClock) {
        m_pClock->DestroyWindow();
        delete m_pClock;
        m_pClock = nullptr;
    }
    for (CBitmap& b : m_skinBitmaps)
        b.DeleteObject();
    m_playBarBitmap.DeleteObject();
    WriteClientLog(184, 1, 2, 0, nullptr, nullptr);
    FreeResourceLibrary(m_hResLib);
    m_hResLib = nullptr;
    FreeHi264Module(m_pDecoderApi);
    m_pDecoderApi = nullptr;
    m_screenSaver.Release();
    if (m_pVolumeMixer) {
        // Only a state read at start-up is put back: a failed reading would
        // otherwise silence the PC at exit.
        if (m_nSavedVolume >= 0)
            m_pVolumeMixer->SetVolume(m_nSavedVolume);
        if (m_bSavedMute != kMuteNotRead)
            m_pVolumeMixer->SetMute(m_bSavedMute);
        m_pVolumeMixer.reset();
    }
}

void CMainDlg::WriteClientLog(int size, int kind, int subKind, int channel, const char* name, const char* text)
{
    m_log.WriteClientLog(size, kind, subKind, channel, name, text);
}

void CMainDlg::LoadResString(CString* out, UINT id)
{
    *out = ResLoadString(m_hResLib, id);
}

void CMainDlg::LoadResStringPadded(CString* out, UINT id)
{
    *out = CString(" ") + CString(ResLoadString(m_hResLib, id));
}

// ---- what a connection's host proxy asks of the window ---------------------------

void CMainDlg::PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

// The session's threads set and kill the timer; timers live on the UI
// thread, so both go there by message.
void CMainDlg::SetLoginTimer(UINT elapseMs)
{
    ::PostMessage(GetSafeHwnd(), WM_MAIN_LOGIN_TIMER, 1, static_cast<LPARAM>(elapseMs));
}

void CMainDlg::KillLoginTimer()
{
    ::PostMessage(GetSafeHwnd(), WM_MAIN_LOGIN_TIMER, 0, 0);
}

LRESULT CMainDlg::OnLoginTimerMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam && m_pSession)
        SetTimer(TIMER_LOGIN_TIMEOUT, static_cast<UINT>(lParam));
    else
        KillTimer(TIMER_LOGIN_TIMEOUT);
    return 0;
}

void CMainDlg::WriteClientLog(int kind, int subKind, const char* name, const char* text)
{
    m_log.WriteClientLog(184, kind, subKind, 0, name, text);
}

namespace {
// Whether a change posted by a connection that has ended still applies:
// queued before its end, it is taken after the main window went idle. It
// may only take the window further toward idle (a button off, play's layout
// undone); nothing it turns on applies, and once another connection has
// started nothing of it applies at all.
bool HostButtonTowardIdle(WPARAM kind, int value)
{
    switch (kind) {
    case kHostConnect:
    case kHostAudioIndicator:
    case kHostEnableLive:
    case kHostLiveState:
    case kHostShowMike:
    case kHostMikeState:
    case kHostRecordState:
    case kHostUpperRelays:
    case kHostEnablePlay:
        return value == 0;
    case kHostPlayState: return (value & 0xFF) == 0;
    case kHostClosePassword:
    case kHostRestoreIdle: return true;
    case kHostLiveButtons: return (value & 0x100) != 0;
    default: return false;
    }
}
} // namespace

// Called from the session's threads: the buttons change on the UI thread.
// The connection's serial rides above the change's kind.
void CMainDlg::PostHostButton(DWORD serial, WPARAM kind, LPARAM value)
{
    PostToMain(WM_MAIN_HOST_BUTTONS, (static_cast<WPARAM>(serial) << 8) | (kind & 0xFF), value);
}

void CMainDlg::SetPlayShownChannels(DWORD mask) { m_nLastPlayMask = mask; }
void CMainDlg::SetSelectedAudioChannel(int channel) { m_nAudioChannel = channel; }

LRESULT CMainDlg::OnHostButtons(WPARAM wParam, LPARAM lParam)
{
    const int value = static_cast<int>(lParam);
    const DWORD serial = static_cast<DWORD>(wParam >> 8);
    const WPARAM kind = wParam & 0xFF;
    if (serial != m_dwSessionSerial && (m_pSession || !HostButtonTowardIdle(kind, value)))
        return 0;
    switch (kind) {
    case kHostConnect: SetButtonState(IDC_CONNECT, value); break;
    case kHostAudioIndicator: SetButtonState(IDC_AUDIO, value); break;
    case kHostEnableLive:
        if (CSkinButton* b = Button(IDC_LIVE))
            b->EnableButton(value ? TRUE : FALSE);
        break;
    case kHostLiveState:
        SetButtonState(IDC_LIVE, value);
        // Live asked for: the fourth play button is the live freeze.
        if (value == 1)
            if (CSkinButton* b = Button(IDC_PLAY_FREEZE))
                b->EnableButton(TRUE);
        break;
    case kHostShowMike:
        if (CSkinButton* b = Button(IDC_MIKE))
            b->ShowButton(value ? TRUE : FALSE);
        break;
    case kHostMikeState: SetButtonState(IDC_MIKE, value); break;
    // The record button stays hidden: nothing ever shows it.
    case kHostRecordState: SetButtonState(IDC_PLAY_RECORD, value); break;
    case kHostUpperRelays:
        for (UINT id = 1075; id <= 1077; ++id)
            if (CSkinButton* b = Button(id))
                b->EnableButton(value ? TRUE : FALSE);
        break;
    case kHostRelayStates:
        for (int i = 0; i < 4; ++i) {
            const BYTE s = static_cast<BYTE>((static_cast<unsigned long>(lParam) >> (8 * i)) & 0xFF);
            SetButtonState(IDC_RELAY_FIRST + i, s == 0 ? 3 : s == 2 ? 1 : 0);
        }
        break;
    case kHostClosePassword: m_notice.ClosePasswordDialog(); break;
    case kHostEnablePlay: EnablePlayButtonsNow(value ? TRUE : FALSE); break;
    case kHostPlayState: SetButtonState(IDC_PLAY_FIRST + ((value >> 8) & 0xFF) - 1, value & 0xFF); break;
    case kHostPlayLayout:
        for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
            SetButtonState(id, 0);
        if (m_pVideo) {
            const LayoutRow row = LiveLayout(value);
            m_pVideo->SetPageCounts(row.pages);
            m_pVideo->SetSplitMode(row.split);
            m_pVideo->SetLayoutSel(row.split);
            if (const UINT button = SplitButtonOf(row.split))
                SetButtonState(button, 1);
        }
        break;
    case kHostRestoreIdle:
        // Play has ended: its toolbar and clock go, and the 16-tile layout
        // comes back (asking for live again when it is on).
        MainWindows().ClosePlayToolbar(this);
        DeletePlayClock();
        SetSplitMode(14);
        if (m_pVideo)
            m_pVideo->SetPageCounts(LiveLayout(16).pages);
        MarkSplitButtons(14);
        break;
    case kHostLiveButtons:
        for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
            SetButtonState(id, 0);
        if (const UINT button = SplitButtonOf(value & 0xFF))
            SetButtonState(button, 1);
        if (value & 0x100) {
            for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
                SetButtonState(id, 0);
            // Without live the fourth play button freezes nothing.
            if (CSkinButton* b = Button(IDC_PLAY_FREEZE))
                b->EnableButton(FALSE);
        }
        break;
    default: break;
    }
    return 0;
}

// ---- ILiveHost ----------------------------------------------------------------

std::unique_ptr<IAudioOutput> CMainDlg::CreateAudioOutput(BOOL live)
{
    if (!m_bWaveOut)
        return nullptr;
    return ::CreateAudioOutput(live ? AudioTiming::Live : AudioTiming::Remote,
                               m_settings.AudioBuf[live ? 0 : 1]);
}

// Decoder threads ask for every frame: they read the applied names under the
// settings lock, never the local setup's working copy, which the open window
// edits on the UI thread and which counts only after OK.
std::string CMainDlg::CameraName(int channel)
{
    char name[kLocalTextSize];
    GetCameraName(channel, name);
    return std::string(name, strnlen(name, sizeof name));
}

// From the receive thread: the PC clock shows the recorder's time during
// live view. The clock lives from start-up until every session is gone.
void CMainDlg::SetRecorderTime(DWORD seconds)
{
    if (CDigitalClockCtrl* clock = m_pClock)
        clock->m_nClockTime.store(static_cast<std::int32_t>(seconds), std::memory_order_relaxed);
}

// From the remote-play pacing threads: the play clock shows the recorder
// time of the picture handed on, and the PC clock the same.
void CMainDlg::SetPlayClockTime(DWORD seconds)
{
    {
        std::lock_guard<std::mutex> lock(m_playClockLock);
        if (m_pPlayClock)
            m_pPlayClock->m_nClockTime.store(static_cast<std::int32_t>(seconds), std::memory_order_relaxed);
    }
    SetRecorderTime(seconds);
}

DWORD CMainDlg::PlayClockTime()
{
    std::lock_guard<std::mutex> lock(m_playClockLock);
    return m_pPlayClock ? static_cast<DWORD>(m_pPlayClock->m_nClockTime.load(std::memory_order_relaxed)) : 0;
}

// ---- ITransferHost and IClockOwner ----------------------------------------------

void CMainDlg::StopDownload()
{
    if (m_pSession)
        m_pSession->StopDownload();
}

BOOL CMainDlg::GetVideoAreaOnScreen(CRect* area)
{
    if (!area)
        return FALSE;
    CRect r = kVideoArea;
    ClientToScreen(&r);
    *area = r;
    return TRUE;
}

int CMainDlg::ClockViewKind()
{
    return m_pVideo ? m_pVideo->GetViewKind() : 0;
}

// ---- one connection's host ---------------------------------------------------------

void CSessionHostProxy::PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONNECTION_LOST)
        m_main->PostToMain(WM_MAIN_SESSION_LOST, m_serial, lParam);
    else if (message == WM_NOTICE && wParam == 0)
        m_main->PostToMain(WM_MAIN_SESSION_NOTICE, m_serial, lParam);
    else if (message == WM_NOTICE && wParam == kNoticeEndsConnection)
        m_main->PostToMain(WM_MAIN_SESSION_END_NOTICE, m_serial, lParam);
    else if (message == WM_LOAD_SCREEN_POS || message == WM_CREATE_PLAY_CLOCK)
        m_main->PostToMain(message, m_serial, 0);
    else
        m_main->PostToMain(message, wParam, lParam);
}

void CSessionHostProxy::SetLoginTimer(UINT elapseMs) { m_main->SetLoginTimer(elapseMs); }
void CSessionHostProxy::KillLoginTimer() { m_main->KillLoginTimer(); }
void CSessionHostProxy::WriteClientLog(int kind, int subKind, const char* name, const char* text)
{
    m_main->WriteClientLog(kind, subKind, name, text);
}
void CSessionHostProxy::SetConnectButtonState(int state) { m_main->PostHostButton(m_serial, kHostConnect, state); }
void CSessionHostProxy::SetAudioIndicatorState(int state) { m_main->PostHostButton(m_serial, kHostAudioIndicator, state); }
void CSessionHostProxy::EnableLiveButton(BOOL enable) { m_main->PostHostButton(m_serial, kHostEnableLive, enable); }
void CSessionHostProxy::SetLiveButtonState(int state) { m_main->PostHostButton(m_serial, kHostLiveState, state); }
void CSessionHostProxy::ShowMikeButton(BOOL show) { m_main->PostHostButton(m_serial, kHostShowMike, show); }
void CSessionHostProxy::SetMikeButtonState(int state) { m_main->PostHostButton(m_serial, kHostMikeState, state); }
void CSessionHostProxy::SetRecordButtonState(int state) { m_main->PostHostButton(m_serial, kHostRecordState, state); }
void CSessionHostProxy::EnableUpperRelayButtons(BOOL enable) { m_main->PostHostButton(m_serial, kHostUpperRelays, enable); }
void CSessionHostProxy::UpdateRelayButtons(const BYTE status[4])
{
    LPARAM packed = 0;
    for (int i = 0; i < 4; ++i)
        packed |= static_cast<LPARAM>(status[i]) << (8 * i);
    m_main->PostHostButton(m_serial, kHostRelayStates, packed);
}
void CSessionHostProxy::ClosePasswordDialog() { m_main->PostHostButton(m_serial, kHostClosePassword, 0); }
BOOL CSessionHostProxy::IsLocalPlayerOpen() { return m_main->IsLocalPlayerOpen(); }
BOOL CSessionHostProxy::IsDownloadFolderUsable() { return m_main->IsDownloadFolderUsable(); }
BYTE* CSessionHostProxy::SetupDbImage() { return m_main->SetupDbImage(); }
BOOL CSessionHostProxy::IsRemoteSetupOpen() { return m_main->IsRemoteSetupOpen(); }
BOOL CSessionHostProxy::IsSoundOn() { return m_main->IsSoundOn(); }
void CSessionHostProxy::EnablePlayButtons(BOOL enable) { m_main->PostHostButton(m_serial, kHostEnablePlay, enable); }
void CSessionHostProxy::SetPlayButtonState(int button, int state)
{
    if (button >= 1 && button <= 8)
        m_main->PostHostButton(m_serial, kHostPlayState, (button << 8) | (state & 0xFF));
}
void CSessionHostProxy::ShowPlayLayout(int channels) { m_main->PostHostButton(m_serial, kHostPlayLayout, channels); }
void CSessionHostProxy::RestoreIdleLayout() { m_main->PostHostButton(m_serial, kHostRestoreIdle, 0); }
void CSessionHostProxy::ShowLiveButtons(int split, BOOL stopped)
{
    m_main->PostHostButton(m_serial, kHostLiveButtons, (split & 0xFF) | (stopped ? 0x100 : 0));
}
void CSessionHostProxy::SetPlayShownChannels(DWORD mask) { m_main->SetPlayShownChannels(mask); }
void CSessionHostProxy::SetSelectedAudioChannel(int channel) { m_main->SetSelectedAudioChannel(channel); }
