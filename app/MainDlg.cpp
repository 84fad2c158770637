#include "app/MainDlg.h"

#include <cstring>

#include "app/RemovableMedia.h"
#include "platform/sys/File.h"
#include "platform/sys/Trace.h"
#include "platform/win/MsgBox.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT kMainDialogId = 103;
constexpr UINT kBmpLeftBand = 1501, kBmpRightBand = 1502, kBmpBottomBand = 1503, kBmpTopBand = 1504,
               kBmpCentre = 1595;

} // namespace

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CWnd* parent) : CDialog(kMainDialogId, parent)
{
    m_startup = ReadStartupFile();
    m_zone = ComputeZoneOffset();
}

CMainDlg::~CMainDlg()
{
    Shutdown();
}

BOOL CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    m_bRunFromRemovable = IsOnRemovableMedia(ProgramFilePath(), SysfsRoot()) ? 1 : 0;

    m_hResLib = LoadResourceLibrary("RzuRes");
    if (!m_hResLib)
        TRACE("RzuRes.dll not found.\n");
    LoadSkin();

    LocalSettingsDefaults defaults;
    defaults.folderName = m_startup.folderName;
    defaults.dateFormat = m_startup.dateFormat;
    defaults.drawMode = m_startup.drawMode;
    ReadLocalSettings(&m_settings, defaults);
    BuildLocalSettingsCopy(m_settings, m_bRunFromRemovable, &m_settingsCopy);

    // The folder warning comes before anything else is shown or logged.
    MakeFolders();

    m_log.SetLocation(m_settings.Location);
    m_log.SetRunFromRemovable(m_bRunFromRemovable);
    m_log.SetLogDirOk(m_bLogDirOk);
    m_log.SetZoneOffset(m_zone);
    WriteClientLog(184, 1, 1, 0, nullptr, nullptr);

    SetWindowText(m_startup.title);
    SetWindowPos(nullptr, 0, 0, kMainWidth, kMainHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    CenterWindow();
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
    if (SetupDbPending())
        return;
    CLocalSetupDlg dlg(this, this, &m_settingsCopy, m_settings.Opacity[4]);
    m_pLocalSetupDlg = &dlg;
    RunLocalSetupModalHook(&dlg);
    const INT_PTR result = dlg.DoModal();
    m_pLocalSetupDlg = nullptr;
    if (result == IDOK)
        ApplyLocalSetup();
    else
        BuildLocalSettingsCopy(m_settings, m_bRunFromRemovable, &m_settingsCopy);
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

void CMainDlg::LoadSkin()
{
    CResourceSwitch use(m_hResLib);
    m_bmpTop.LoadBitmap(kBmpTopBand);
    m_bmpLeft.LoadBitmap(kBmpLeftBand);
    m_bmpRight.LoadBitmap(kBmpRightBand);
    m_bmpBottom.LoadBitmap(kBmpBottomBand);
    m_bmpCentre.LoadBitmap(kBmpCentre);
}

void CMainDlg::OnPaint()
{
    CPaintDC dc(this);
    DrawSkinBitmap(&dc, m_bmpTop, 0, 0, kMainWidth, kVideoArea.top, FALSE, 0);
    DrawSkinBitmap(&dc, m_bmpLeft, 0, kVideoArea.top, kVideoArea.left, kVideoArea.bottom, FALSE, 0);
    DrawSkinBitmap(&dc, m_bmpRight, kVideoArea.right, kVideoArea.top, kMainWidth, kVideoArea.bottom, FALSE, 0);
    DrawSkinBitmap(&dc, m_bmpBottom, 0, kVideoArea.bottom, kMainWidth, kMainHeight, FALSE, 0);
    DrawSkinBitmap(&dc, m_bmpCentre, kVideoArea.left, kVideoArea.top, kVideoArea.right, kVideoArea.bottom, TRUE, 0);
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
    WriteClientLog(184, 1, 2, 0, nullptr, nullptr);
    m_bmpTop.DeleteObject();
    m_bmpLeft.DeleteObject();
    m_bmpRight.DeleteObject();
    m_bmpBottom.DeleteObject();
    m_bmpCentre.DeleteObject();
    FreeResourceLibrary(m_hResLib);
    m_hResLib = nullptr;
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
