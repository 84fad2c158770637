// The main window: the hub that owns the local settings, the client log, the
// resource library, the video window and the session of the open
// connection; it draws the client's frame from the skin, connects and
// disconnects, opens the feature windows and drives live view. Every thread
// reports to it by posted messages.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ClientLog.h"
#include "app/FirmUp.h"
#include "app/LocalSettings.h"
#include "app/LocalSetupDlg.h"
#include "app/MainServices.h"
#include "app/MainSkin.h"
#include "app/NoticeBox.h"
#include "app/MainDlgVideoOwner.h"
#include "app/PtzPanels.h"
#include "app/ScreenSaver.h"
#include "app/StartupFile.h"
#include "media/Hi264Api.h"
#include "media/ScreenPos.h"
#include "media/SnapshotThread.h"
#include "platform/sys/Resource.h"
#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"
#include "platform/win/ModalRelease.h"
#include "platform/win/ToolTip.h"
#include "session/SessionHost.h"
#include "session/SessionLive.h"
#include "ui/DigitalClockCtrl.h"
#include "ui/SkinButton.h"
#include "ui/SkinResources.h"
#include "ui/SkinSliderCtrl.h"
#include "ui/SkinToolTipCtrl.h"
#include "ui/TimeConv.h"
#include "ui/TransferProgressDlg.h"

class CSessionWnd;
class CVideoWnd;
class CMotionGridCtrl;
namespace localsearch {
struct PendingPlayRequest;
}

// Main window size and the video area inside the skin's bands.
constexpr int kMainWidth = 928;
constexpr int kMainHeight = 712;
constexpr CRect kVideoArea(54, 67, 874, 661);

constexpr UINT_PTR TIMER_SAVE_POLL = 21027;
// The saved mute state when the mixer could not read it.
constexpr BYTE kMuteNotRead = 0xFF;
constexpr int kStartVolume = 40000;

class CMainDlg;
struct ConnectDlgContext;
struct VideoPictureCopy;

// The PlayControl code of a play button (340-347) in a view (2 remote play:
// `state` the session's play state; 3 local play: `state` the player's play
// mode), 0 when the button does nothing then.
int PlayButtonCode(int viewKind, UINT button, BOOL paused, int state);
// A channel's picture for a motion grid: bottom-up BGR24 without the top 8
// rows. False when the size does not fit the grid (1920 x 1088 after the
// cut) or the bytes do not hold it.
bool CutChannelPicture(const VideoPictureCopy& picture, std::vector<BYTE>* out, int* width, int* height);

// The changes of the main window's buttons and layout a session posts.
enum HostButton : WPARAM {
    kHostConnect,
    kHostAudioIndicator,
    kHostEnableLive,
    kHostLiveState,
    kHostShowMike,
    kHostMikeState,
    kHostRecordState,
    kHostUpperRelays,
    kHostRelayStates,
    kHostClosePassword,
    kHostEnablePlay,
    kHostPlayState,
    kHostPlayLayout,
    kHostRestoreIdle,
    kHostLiveButtons,
};

// The main window as one connection's session sees it: everything goes to
// the main window, with the connection's lost and notice messages tagged by
// its serial.
class CSessionHostProxy : public ISessionHost {
public:
    CSessionHostProxy(CMainDlg* main, DWORD serial) : m_main(main), m_serial(serial) {}
    void PostToMain(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetLoginTimer(UINT elapseMs) override;
    void KillLoginTimer() override;
    void WriteClientLog(int kind, int subKind, const char* name, const char* text) override;
    void SetConnectButtonState(int state) override;
    void SetAudioIndicatorState(int state) override;
    void EnableLiveButton(BOOL enable) override;
    void SetLiveButtonState(int state) override;
    void ShowMikeButton(BOOL show) override;
    void SetMikeButtonState(int state) override;
    void SetRecordButtonState(int state) override;
    void EnableUpperRelayButtons(BOOL enable) override;
    void UpdateRelayButtons(const BYTE status[4]) override;
    void ClosePasswordDialog() override;
    BOOL IsLocalPlayerOpen() override;
    BOOL IsDownloadFolderUsable() override;
    BYTE* SetupDbImage() override;
    BOOL IsRemoteSetupOpen() override;
    BOOL IsSoundOn() override;
    // Remote playback's buttons, layout and channels.
    void EnablePlayButtons(BOOL enable) override;
    void SetPlayButtonState(int button, int state) override;
    void ShowPlayLayout(int channels) override;
    void RestoreIdleLayout() override;
    void ShowLiveButtons(int split, BOOL stopped) override;
    void SetPlayShownChannels(DWORD mask) override;
    void SetSelectedAudioChannel(int channel) override;

private:
    CMainDlg* m_main;
    DWORD m_serial;
};

class CMainDlg : public CDialog,
                 public ILiveHost,
                 public INoticeHost,
                 public ITransferHost,
                 public IClockOwner,
                 public ILocalSetupHost,
                 public IPtzOwner,
                 public ISkinResources {
    friend class CMainVideoOwner;

public:
    explicit CMainDlg(CWnd* parent = nullptr);
    ~CMainDlg() override;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;

    // One client log record (size 184).
    void WriteClientLog(int size, int kind, int subKind, int channel, const char* name, const char* text);
    // Local calendar fields to recorder time.
    std::int32_t GetUsertimeToTime_t(const UserTime* in) const { return ::GetUsertimeToTime_t(in); }
    void LoadResString(CString* out, UINT id);
    void LoadResStringPadded(CString* out, UINT id);

    // The skin's bold face at `points`, from the video window's font; `out`
    // stays as it was while there is no video window.
    void MakeSkinFont(LOGFONT* out, int points);
    // Free and total megabytes where Location lies; FALSE (outputs left
    // alone) on an optical disc or a read-only mount.
    BOOL GetLocationDiskSpace(int* freeMB, int* totalMB);
    // TRUE when the file part of `path` less its four-character extension is
    // `name`.
    BOOL MatchFileName(const char* name, const char* path) const;

    // "LSetup": runs the local setup window over the working copy; OK
    // applies it, any other way out rebuilds the copy from the settings.
    void OnLocalSetup();
    // The OK path: DrawMode (the video window is rebuilt once, and only
    // while it shows nothing), the other values, the folders of a new
    // Location and the client log's place, then the registry and the
    // "settings saved" record, or a box when the settings were not stored.
    void ApplyLocalSetup();

    // Copies camera name `channel` (zero-padded 260 bytes) under the
    // settings lock, which the OK path holds while it changes the names.
    void GetCameraName(int channel, char* out);
    CRITICAL_SECTION* SettingsLock() { return &m_csSettings; }

    HINSTANCE LocalSetupResources() override { return m_hResLib; }
    int LocalSetupViewKind() override { return VideoViewKind(); }
    BOOL LocalSetupFromRemovable() override { return m_bRunFromRemovable; }
    BYTE LocalSetupBoxOpacity() override { return m_settings.Opacity[8]; }

    const LocalSettings& Settings() const { return m_settings; }
    const LocalSettingsCopy& SettingsCopy() const { return m_settingsCopy; }
    CLocalSetupDlg* LocalSetupDlg() const { return m_pLocalSetupDlg; }
    BOOL RunsFromRemovable() const { return m_bRunFromRemovable; }
    BOOL DownloadDirOk() const { return m_bDownloadDirOk; }
    BOOL LogDirOk() const { return m_bLogDirOk; }
    const StartupFile& Startup() const { return m_startup; }
    HINSTANCE ResourceLibrary() const { return m_hResLib; }
    BOOL FoldersOk() const { return m_bUpgradeDirOk && m_bLogDirOk && m_bSavedDirOk && m_bDownloadDirOk; }

    // ---- connection and feature commands ----------------------------------
    void OnConnect();
    // Starts a session with what the connect dialog gave.
    BOOL ConnectWith(const ConnectRequest& request);
    void Disconnect() override;
    // Quit: stops every activity, then the modal loop ends.
    void StopAll();
    void OnQuit();
    // Quit from outside (Ctrl+C, a polite kill): whatever modal window is
    // open closes without waiting for the operator.
    void QuitFromOutside();
    void OpenRemoteSearch(int preset, DWORD from, DWORD to);
    void OnRemoteSetup();
    void OnLocalSearch();
    void OnFirmUp();
    // What the connect dialog needs of the main window.
    ConnectDlgContext ConnectContext() const;
    void OnVerInfo();
    void OnSysOff();
    void OnTogDown();
    void OnTogUp();
    void ToggleRelay(int relay);
    void OnScreenSave();

    // ---- live-view controls -------------------------------------------------
    void SetSplitMode(int split);
    void SelectChannel(int channel, BYTE keep);
    // UpdateAudioChannel with its force flag (the layout changes call it).
    void RefreshAudioChannel(BYTE force);
    void OnSelAudio();
    void OnSound();
    void OnLive();
    void OnAudio();
    void OnOsd();
    void OnArrange();
    void OnFreeze();
    void OnFullScreen();
    void SetVolume(int volume);
    // How long a login may stay unanswered (tests shorten it).
    void SetLoginTimeout(UINT ms) { m_nLoginTimeoutMs = ms; }
    // The channel mask last sent by the live controls (0: none yet).
    DWORD LastLiveMask() const { return m_dwLastLiveMask; }

    // ---- state, for the windows around it and for tests ----------------------
    CSessionWnd* Session() const { return m_pSession.get(); }
    // Objects of ended connections still waiting for the modal loops.
    size_t RetiredObjects() const { return m_release.Pending(); }
    CVideoWnd* VideoWindow() const { return m_pVideo.get(); }
    CLiveStream* Live() const { return m_pLive.get(); }
    CSkinButton* Button(UINT id);
    CSkinSliderCtrl& VolumeSlider() { return m_volumeSlider; }
    CSkinSliderCtrl& PositionSlider() { return m_posSlider; }
    CToolTipCtrl& ToolTip() { return m_toolTip; }
    BOOL IsSystemRow() const { return m_bSystemRow; }
    BOOL IsMuted() const { return m_bMuted.load(); }
    int Volume() const { return m_nVolume; }
    int AudioChannel() const { return m_nAudioChannel.load(); }
    void SetAudioChannel(int channel) { m_nAudioChannel = channel; }
    BOOL DecoderLoaded() const { return m_pDecoderApi != nullptr; }
    BOOL WaveOut() const { return m_bWaveOut; }
    CNoticeBox& NoticeBox() { return m_notice; }
    // The current connection's serial; 0 while there is none.
    DWORD SessionSerial() const { return m_dwSessionSerial; }
    CTransferProgressDlg* TransferDlg() const { return m_pTransferDlg; }
    CDigitalClockCtrl* Clock() const { return m_pClock; }
    CDigitalClockCtrl* PlayClock() const { return m_pPlayClock; }
    // Fills the monitor table from the screens the system reports.
    void PlaceFloatingPanels();

    // ---- PTZ, microphone, playback controls, snapshots -----------------------
    PtzPanels* Ptz() const { return m_pPtzPanels.get(); }
    // Stop (345) in the playback views.
    void OnStopPlay();
    // Ends local playback (flag as the local search pages pass it); the
    // selected audio channel goes back to none in any case.
    void StopLocalPlayback(int flag);
    // ---- local playback's reach into the window (UI thread unless noted) ----
    // Any thread: the decoder module's table, null without one.
    const Hi264Api* DecoderApiTable() const { return m_pDecoderApi; }
    // Play buttons 341, 342, 343 and 347: `on` to state 1, the others to 0.
    void SetLocalPlayButtons(int on);
    // Playback begins (the play buttons enabled, the position slider shown)
    // or ends (341-343 off and disabled with the others, the slider hidden).
    void ShowLocalPlayControls(BOOL enable);
    // The nine split buttons off, the one of `code` on, the channel buttons
    // off.
    void MarkSplitButtons(int code);
    void ClearLastLocalMask() { m_nLastLocalMask = 0; }
    // The play bar strip is drawn again (playback began or ended).
    void InvalidatePlayInfo();
    // The local search window's pending play request: it outlives the
    // window, so the next local search reopens the page that played.
    localsearch::PendingPlayRequest& PendingPlay() { return *m_pPendingPlay; }
    void ClearPlayRequest();
    // Copies the channel's current picture, without its top 8 rows, into a
    // motion grid (bottom-up BGR24); FALSE when the channel is not shown or
    // the picture does not fit the grid.
    BOOL GrabChannelPicture(CMotionGridCtrl* view, int channel);
    // The snapshot writer of a channel's save slot (null when free).
    CSnapshotThread* SnapshotSlot(int channel) const
    {
        return channel >= 0 && channel < 16 ? m_pSnapshot[static_cast<size_t>(channel)].get() : nullptr;
    }

    // Called with the snapshot name dialog just before it runs modally
    // (tests answer it there).
    std::function<void(CWnd*)> m_nameModalHook;

    // ---- saved screen positions ----------------------------------------------
    // automatic 1 (live start): the newest record; 0 (S-Load): the list
    // window chooses (MainWindows().LoadScreenPosition).
    void LoadScreenPos(BYTE automatic);
    // The stored records, newest first; 0 when there are none.
    int ReadScreenPosFile(std::vector<ScreenPosRecord>* out) const;
    // Saves a record as the newest (only with a usable Log folder).
    BOOL WriteScreenPos(ScreenPosRecord record);
    // Applies a checked record to the video window, saves it as the newest,
    // sends the shown channels and updates the buttons. FALSE (nothing
    // changed) when the record does not fit the video window.
    BOOL ApplyScreenPos(const ScreenPosRecord& record);
    std::string ScreenPosFilePath() const;

    // ---- what a connection's host proxy asks of the window -----------------------
    void PostToMain(UINT message, WPARAM wParam, LPARAM lParam);
    void SetLoginTimer(UINT elapseMs);
    void KillLoginTimer();
    void WriteClientLog(int kind, int subKind, const char* name, const char* text);
    virtual BOOL IsLocalPlayerOpen() { return MainWindows().LocalPlayer() ? TRUE : FALSE; }
    BOOL IsDownloadFolderUsable() { return m_bDownloadDirOk; }
    BYTE* SetupDbImage() { return m_setupDb.data(); }
    BOOL IsRemoteSetupOpen() { return m_bRemoteSetupOpen.load(); }
    BOOL IsSoundOn() { return m_bMuted.load() ? FALSE : TRUE; }
    void SetPlayShownChannels(DWORD mask);
    void SetSelectedAudioChannel(int channel);
    // A change of the main window's buttons or layout posted from a session
    // thread; `serial` is its connection's.
    virtual void PostHostButton(DWORD serial, WPARAM kind, LPARAM value);
    // The play buttons but Record on or off (UI thread).
    void EnablePlayButtonsNow(BOOL enable);

    // ---- ILiveHost ---------------------------------------------------------------
    std::unique_ptr<IAudioOutput> CreateAudioOutput(BOOL live) override;
    void UpdateAudioChannel(DWORD audioMask) override;
    void ForgetAudioMask() override { m_nLastAudioMask = 0; }
    int GetAudioChannelSlot(DWORD audioMask) override;
    int GetChannelViewState(int channel) override;
    std::string CameraName(int channel) override;
    void SetRecorderTime(DWORD seconds) override;
    void SetPlayClockTime(DWORD seconds) override;
    DWORD PlayClockTime() override;

    // ---- INoticeHost -------------------------------------------------------------
    BOOL IsLoggedIn() override;
    BOOL HasRight(int row) override;
    BOOL HasSavedSearch() override;
    void ClearSavedSearch() override;
    void GetTransInfo(int out[2]) override;
    void ZeroTransInfo() override;
    int ShortfallMByte() override { return m_nShortfallMByte; }
    // The MByte a download lacks, as the backup size check last worked it
    // out; the notice of a full storage drive shows it.
    void SetShortfallMByte(int mbyte) { m_nShortfallMByte = mbyte; }
    void GetFileVersion(int out[4]) override;
    void OpenRemoteSearch() override { OpenRemoteSearch(0, 0, 0); }
    void SendDbUpdateReq() override;
    void SendRebootReq() override;
    void SendDbInitReq() override;
    BOOL IsDbRequestPending() override;
    void RunFirmwareWindow() override;
    void DeleteFirmwareWindow() override;
    void ToggleRelay() override { ToggleRelay(m_nRelayIndex); }
    void PostNotice(int category, int code) override;
    BOOL IsLoginPassword(const CString& typed) override;
    BYTE Opacity(int index) override;
    HINSTANCE ResourceLibrary() override { return m_hResLib; }
    CWnd* MainWindow() override { return this; }

    // ---- IPtzOwner -------------------------------------------------------------------
    CWnd* MainWnd() override { return this; }
    CSessionWnd* Session() override { return m_pSession.get(); }
    BYTE PanelOpacity() override { return m_settings.Opacity[5]; }
    CRect MainClientOnScreen() override;
    BOOL IsLiveOn() override;
    void SetPtzButtons(int panState, int zoomState) override;

    // ---- ITransferHost -------------------------------------------------------------
    CTransferProgressDlg** TransferDlgSlot() override { return &m_pTransferDlg; }
    void StopDownload() override;
    BOOL GetVideoAreaOnScreen(CRect* area) override;

    // ---- ISkinResources: the library the windows it opens load from -------------------
    HINSTANCE SkinResources() override { return m_hResLib; }

    // ---- IClockOwner -----------------------------------------------------------------
    CWnd* ClockWindow() override { return this; }
    HINSTANCE ClockResources() override { return m_hResLib; }
    int ClockViewKind() override;
    int ClockDateFormat() override { return m_settings.DateFormat; }
    int ClockHourSystem() override { return m_settings.HourSystem; }

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    LRESULT OnNcHitTest(CPoint point);
    void OnTimer(UINT_PTR id);
    void OnCancel() override {}
    void OnOK() override {}

    // Posted-message handlers.
    LRESULT OnNoticeMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnOpenRemoteSetup(WPARAM, LPARAM);
    LRESULT OnConnectionLost(WPARAM, LPARAM);
    LRESULT OnSessionLost(WPARAM serial, LPARAM);
    LRESULT OnSessionNotice(WPARAM serial, LPARAM lParam);
    LRESULT OnSessionEndNotice(WPARAM serial, LPARAM lParam);
    // A notice of connection `serial`; `ends`: it says why that connection
    // ended.
    LRESULT TakeSessionNotice(DWORD serial, LPARAM lParam, bool ends);
    LRESULT OnTransStart(WPARAM wParam, LPARAM);
    LRESULT OnTransProgress(WPARAM wParam, LPARAM);
    LRESULT OnTransEnd(WPARAM, LPARAM);
    LRESULT OnStartLocalPlayer(WPARAM, LPARAM);
    LRESULT OnPlayToolbarSearch(WPARAM, LPARAM);
    LRESULT OnAlarmPopup(WPARAM, LPARAM);
    LRESULT OnCreatePlayClock(WPARAM, LPARAM);
    LRESULT OnShowNotRecorder(WPARAM, LPARAM);
    LRESULT OnLoginTimerMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnHostButtons(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderBegin(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnMikeStart(WPARAM, LPARAM);
    LRESULT OnMikeStop(WPARAM, LPARAM);
    LRESULT OnDigitalPan(WPARAM wParam, LPARAM lParam);
    LRESULT OnPtzPreset(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowPlayToolbar(WPARAM wParam, LPARAM);
    LRESULT OnClosePlayToolbar(WPARAM, LPARAM);
    LRESULT OnLoadScreenPosMessage(WPARAM serial, LPARAM);
    LRESULT OnExitSizeMove(WPARAM, LPARAM);
    LRESULT OnCaptureChanged(WPARAM, LPARAM);

    void OnChannelButton(UINT id);
    void OnSplitButton(UINT id);
    void OnRelayButton(UINT id);
    void OnPlayButton(UINT id);
    void OnMin();
    void OnSaveButton();
    void OnLoadButton();
    void OnScreenLoad();
    void OnPtzPan();
    void OnPtzZoom();
    void OnMike();

    // The video display window, once there is one. Replaced on the UI thread
    // only, under m_csVideo, which the session's threads hold while they
    // read it.
    std::unique_ptr<CVideoWnd> m_pVideo;
    CWnd* m_pVideoWnd = nullptr;
    CRITICAL_SECTION m_csVideo;

    // The video window's view kind: 0 while it shows nothing (and while
    // there is no video window).
    virtual int VideoViewKind();
    // Deletes the video window and makes it again as at start-up, with the
    // drawing path of the current DrawMode.
    virtual void RebuildVideoWindow();
    // Whether the session awaits a setup database: the local setup does
    // not open then.
    virtual BOOL SetupDbPending();
    // The alarm pop-up's raise of the main window over other programs.
    virtual void BringToFront();

private:
    void MakeFolders();
    void LoadSkinBitmaps();
    void CreateSkinControls();
    void CreateVideoWindow();
    std::unique_ptr<CVideoWnd> MakeVideoWindow();
    void Shutdown();
    // Sends the shown channels to the recorder while live is on.
    void SendLiveMask();
    void DeletePlayClock();
    void SetChannelButtonsForPage();
    DWORD CurrentAudioMask() const;
    bool AudioChannelOnPage(int channel) const;
    BOOL HasSessionRight(int row);
    void SetButtonState(UINT id, int state);
    // Steps every layout change ends with: the local player's sound stops
    // and, when the shown channels changed, it restarts its channels.
    void AfterLayoutChange();
    // The video window's double click changed the shown channels: remote
    // play marks its restart, local play restarts its channels.
    void PlayChannelsChanged(DWORD shown);
    bool LayoutHeld() const;
    void PollSnapshots();
    void ClosePtzPanelsNow();
    // Ends the modal loops of every window opened over this one.
    void CloseModalWindows();
    // Hands the stopped connection's objects to m_release; the video window
    // gets `videoOwner`.
    void RetireConnection(IVideoOwner* videoOwner);

    StartupFile m_startup;
    ZoneOffset m_zone;
    LocalSettings m_settings;
    LocalSettingsCopy m_settingsCopy{};
    CRITICAL_SECTION m_csSettings;
    CLocalSetupDlg* m_pLocalSetupDlg = nullptr;
    ClientLog m_log;
    HINSTANCE m_hResLib = nullptr;
    const Hi264Api* m_pDecoderApi = nullptr;
    std::unique_ptr<IVolumeMixer> m_pVolumeMixer;
    int m_nSavedVolume = -1;
    BYTE m_bSavedMute = 0;
    std::atomic<BYTE> m_bMuted{0};
    int m_nVolume = kStartVolume;
    BYTE m_bWaveOut = 0;
    BYTE m_bRunFromRemovable = 0;
    BYTE m_bUpgradeDirOk = 0, m_bLogDirOk = 0, m_bSavedDirOk = 0, m_bDownloadDirOk = 0;
    BYTE m_bSystemRow = 0;
    int m_bAppActive = 0;
    int m_nRelayIndex = 0;
    WORD m_fileVersion[4] = {};
    bool m_bShutDown = false;
    bool m_bControlsMade = false;

    // Skin.
    std::array<CBitmap, kSkinBitmapCount> m_skinBitmaps;
    CBitmap m_playBarBitmap;
    std::array<CRect, 6> m_rcSkin = kSkinRects;
    CRect m_rcPlayInfo = kPlayInfoRect;
    std::vector<std::unique_ptr<CSkinButton>> m_buttons;
    CSkinSliderCtrl m_posSlider;
    CSkinSliderCtrl m_volumeSlider;
    CSkinToolTipCtrl m_toolTip;

    // What a lost connection or Quit stopped, until the modal loops that
    // may still reach it have returned (Shutdown empties it).
    CModalRelease m_release;

    // Session and live view.
    std::unique_ptr<CSessionHostProxy> m_pSessionHost;
    std::unique_ptr<CSessionWnd> m_pSession;
    int m_nShortfallMByte = 0;
    // Serial of the current connection; 0 while there is none.
    DWORD m_dwSessionSerial = 0;
    DWORD m_dwNextSerial = 0;
    // Serial of the last connection the operator ended with Connect; 0 none.
    DWORD m_dwOperatorEndedSerial = 0;
    std::unique_ptr<CLiveStream> m_pLive;
    std::unique_ptr<CMainVideoOwner> m_pVideoOwner;
    // The owner while there is no connection.
    CMainVideoOwner m_idleVideoOwner{this, nullptr};
    std::unique_ptr<PtzPanels> m_pPtzPanels;
    std::array<std::unique_ptr<CSnapshotThread>, 16> m_pSnapshot;
    DWORD m_nLastLocalMask = 0;
    std::unique_ptr<localsearch::PendingPlayRequest> m_pPendingPlay;
    // A local search window runs (the LSearch button or the sub-toolbar's).
    bool m_bLocalSearchOpen = false;
    // The remote search window runs.
    bool m_bRemoteSearchOpen = false;
    std::atomic<DWORD> m_nLastPlayMask{0};
    std::atomic<int> m_nAudioChannel{-1};
    std::atomic<DWORD> m_nLastAudioMask{0};
    DWORD m_dwLastLiveMask = 0;
    UINT m_nLoginTimeoutMs = kLoginTimeoutMs;
    DWORD m_dwLastMikeRequest = 0;
    std::vector<BYTE> m_setupDb = std::vector<BYTE>(kSetupDbImageSize);
    std::atomic<BYTE> m_bRemoteSetupOpen{0};
    std::atomic<BYTE> m_bConnectDialogOpen{0};

    // Windows of their own.
    CNoticeBox m_notice{*this};
    CTransferProgressDlg* m_pTransferDlg = nullptr;
    CDigitalClockCtrl* m_pClock = nullptr;
    // Created and deleted on the UI thread, written by the remote-play
    // pacing threads: both under m_playClockLock.
    CDigitalClockCtrl* m_pPlayClock = nullptr;
    std::mutex m_playClockLock;
    CScreenSaverInhibit m_screenSaver;
    CFirmUp m_firmUp;
};
