// The modeless progress window of a running download: a progress bar and a
// Stop button, kept inside the video area and snapped to its edges.
#pragma once

#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinProgressCtrl.h"
#include "ui/TransferMessages.h"

constexpr UINT IDD_TRANSFER_PROGRESS = 110;
constexpr int IDC_TRANSFER_STOP = 913;
constexpr int IDC_TRANSFER_PROGRESS = 422;
constexpr BYTE kTransferDlgAlpha = 200;

class CTransferProgressDlg;

// What the progress window needs of the main window and its session.
class ITransferHost {
public:
    virtual ~ITransferHost() = default;
    // Where the session keeps its progress window; null without a session.
    virtual CTransferProgressDlg** TransferDlgSlot() = 0;
    // Stops the session's download (nothing without a session).
    virtual void StopDownload() = 0;
    // The video area in screen coordinates; FALSE without a video window.
    virtual BOOL GetVideoAreaOnScreen(CRect* area) = 0;
};

class CTransferProgressDlg : public CSkinDialog {
public:
    CTransferProgressDlg(ITransferHost* host, CWnd* mainWnd);
    ~CTransferProgressDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The place a move to (x, y) of a window cx x cy ends at inside `area`:
    // within 20 pixels of an edge it snaps onto it, and it never leaves.
    static CPoint KeepInArea(int x, int y, int cx, int cy, const CRect& area);

    // The main window's handlers of the download messages.
    static void OnTransStart(ITransferHost* host, CWnd* mainWnd, WPARAM totalKiB);
    static void OnTransProgress(ITransferHost* host, WPARAM writtenKiB);
    static void OnTransEnd(ITransferHost* host);

    CSkinButton m_btnStop;
    CSkinProgressCtrl m_progress;
    ITransferHost* m_pHost;
    CWnd* m_pMainDlg;

    DECLARE_MESSAGE_MAP()

protected:
    void OnStop();
    LRESULT OnWindowPosChanging(WPARAM, LPARAM lParam);
};
