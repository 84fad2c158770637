// The main window: the hub that owns the local settings, the client log and
// the resource library, and draws the client's frame from the skin.
#pragma once

#include "app/ClientLog.h"
#include "app/LocalSettings.h"
#include "app/LocalSetupDlg.h"
#include "app/StartupFile.h"
#include "platform/sys/Resource.h"
#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"
#include "ui/TimeConv.h"

// Main window size and the video area inside the skin's bands.
constexpr int kMainWidth = 928;
constexpr int kMainHeight = 712;
constexpr CRect kVideoArea(54, 67, 874, 661);

class CMainDlg : public CDialog, public ILocalSetupHost {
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
    const StartupFile& Startup() const { return m_startup; }
    HINSTANCE ResourceLibrary() const { return m_hResLib; }
    BOOL FoldersOk() const { return m_bUpgradeDirOk && m_bLogDirOk && m_bSavedDirOk && m_bDownloadDirOk; }

    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
    // The video display window, once there is one.
    CWnd* m_pVideoWnd = nullptr;
    LRESULT OnNcHitTest(CPoint point);
    // The video window's view kind: 0 while it shows nothing (and while
    // there is no video window).
    virtual int VideoViewKind() { return 0; }
    // Deletes the video window and makes it again as at start-up, with the
    // drawing path of the current DrawMode.
    virtual void RebuildVideoWindow() {}
    // Whether the session awaits a setup database: the local setup does
    // not open then.
    virtual BOOL SetupDbPending() { return FALSE; }

private:
    void MakeFolders();
    void LoadSkin();
    void Shutdown();

    StartupFile m_startup;
    ZoneOffset m_zone;
    LocalSettings m_settings;
    LocalSettingsCopy m_settingsCopy{};
    CRITICAL_SECTION m_csSettings;
    CLocalSetupDlg* m_pLocalSetupDlg = nullptr;
    ClientLog m_log;
    HINSTANCE m_hResLib = nullptr;
    BYTE m_bRunFromRemovable = 0;
    BYTE m_bUpgradeDirOk = 0, m_bLogDirOk = 0, m_bSavedDirOk = 0, m_bDownloadDirOk = 0;
    bool m_bShutDown = false;
    // Frame bands: top (feature row), left, right, bottom, and the centre.
    CBitmap m_bmpTop, m_bmpLeft, m_bmpRight, m_bmpBottom, m_bmpCentre;
};
