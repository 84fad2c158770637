// The firmware upgrade window: six rows of check box, module name, progress
// bar and status, the status area, and Start / Stop / Close. It only draws
// the engine's state and hands the engine its clicks and messages; the
// engine decides, sends through the session and runs the upload thread.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/Resource.h"
#include "session/FirmwareUpgrade.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckBox.h"
#include "ui/SkinDialog.h"
#include "ui/SkinProgressCtrl.h"
#include "ui/SkinStatic.h"

class CSessionWnd;

constexpr UINT IDD_FW_UPGRADE = 109;
constexpr int kFwDlgWidth = 398;
constexpr int kFwDlgHeight = 222;
constexpr int IDC_FW_START = 910;
constexpr int IDC_FW_STOP = 911;
constexpr int IDC_FW_CLOSE = 912;
constexpr int IDC_FW_CHECK0 = 490;
constexpr int IDC_FW_NAME0 = 790;
constexpr int IDC_FW_PROGRESS0 = 796;
constexpr int IDC_FW_STATUS0 = 802;

constexpr UINT IDB_FW_BACKGROUND = 1646;
constexpr UINT IDB_FW_STATUS = 2011;
constexpr UINT IDB_FW_BUTTON = 2012;
constexpr UINT IDB_FW_PROGRESS_BACK = 1644;
constexpr UINT IDB_FW_PROGRESS_BAR = 1645;
constexpr UINT IDB_FW_CHECKED = 1692;
constexpr UINT IDB_FW_UNCHECKED = 1693;
constexpr UINT IDB_FW_CHECK_MASK = 1694;
constexpr UINT IDB_FW_LABEL = 1700;
constexpr UINT IDS_FW_ROW0 = 5180;  // module names, one per row
constexpr UINT IDS_FW_CLOSE = 5188;
constexpr UINT IDS_FW_START = 5420;
constexpr UINT IDS_FW_STOP = 5027;

class CFwUpgradeDlg : public CSkinDialog {
public:
    // `session` must be logged in; its recorder's modules are copied here.
    // `postToMain` posts to the main window (the restart question).
    CFwUpgradeDlg(CWnd* mainWnd, CSessionWnd* session, BYTE alpha, HINSTANCE resLib, FwPoster postToMain);
    ~CFwUpgradeDlg() override;

    // Picks the files of <folder>: the number taken.
    int ScanUpgradeFolder(const std::string& folder);
    const FwScanResult& Scan() const { return m_scan; }
    // What the session posts to and calls (register it with
    // CSessionWnd::SetFirmwareWindow while the window exists).
    IFirmwareWindow* FirmwareWindow() { return &m_link; }
    const FwUpgradeState& State() const { return m_engine.State(); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Ends a running upload first (events keep running while it ends).
    BOOL DestroyWindow() override;

    CSkinCaptionButton m_btnStart;
    CSkinCaptionButton m_btnClose;
    CSkinCaptionButton m_btnStop;
    CSkinCheckBox m_checks[kFwMaxRows];
    CSkinProgressCtrl m_progress[kFwMaxRows];
    CSkinStatic m_names[kFwMaxRows];
    CSkinStatic m_status[kFwMaxRows];
    CBitmap m_bmpStatus;
    CRect m_rcStatus{19, 155, 361, 177};

    DECLARE_MESSAGE_MAP()

protected:
    void OnStart();
    void OnStop();
    void OnCloseButton();
    void OnClose();
    void OnCancel() override;
    void OnOK() override {}
    void OnCheckClicked(UINT id);
    BOOL OnEraseBkgnd(CDC* dc);
    // Ends the upload (events keep running), then the window.
    void CloseWindow(bool escape);
    // Brings every control in line with the engine's state; only what
    // changed is touched, so progress posts stay cheap.
    void Refresh(bool force = false);
    void DrawStatus(CDC* dc);

private:
    class Link : public IFirmwareWindow {
    public:
        explicit Link(CFwUpgradeDlg* dlg) : m_dlg(dlg) {}
        void PostClose() override;
        void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
        void EndUpload() override;

    private:
        CFwUpgradeDlg* m_dlg;
    };

    FwRecorderModules m_recorder;
    FwScanResult m_scan;
    CFwUpgradeEngine m_engine;
    Link m_link{this};
    BYTE m_nAlpha;
    HINSTANCE m_hResLib;
    bool m_bClosed = false;
    // What the controls show now.
    FwUpgradeState m_shown;
    bool m_bShownValid = false;
};
