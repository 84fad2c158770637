/*
 * Runs the modeless progress window of a download, at most one per host, kept in the slot that
 * TransferDlgSlot returns. OnTransStart replaces any window already in the slot and sets the bar's
 * range to the total KiB. OnTransProgress moves the bar, and OnTransEnd destroys and deletes the
 * window. Each of the three does nothing without a host or slot. Stop forwards to the host, and
 * each move of the window is kept inside the host's video area.
 */
#include "ui/TransferProgressDlg.h"

#include "ui/SkinResources.h"

namespace {
constexpr UINT IDB_TRANSFER_BACKGROUND = 1634;
constexpr UINT IDB_TRANSFER_BAR_BACK = 1635;
constexpr UINT IDB_TRANSFER_BAR = 1636;
constexpr UINT IDB_TRANSFER_STOP = 1625;
} // namespace

BEGIN_MESSAGE_MAP(CTransferProgressDlg, CSkinDialog)
ON_BN_CLICKED(IDC_TRANSFER_STOP, OnStop)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
END_MESSAGE_MAP()

CTransferProgressDlg::CTransferProgressDlg(ITransferHost* host, CWnd* mainWnd)
    : CSkinDialog(IDD_TRANSFER_PROGRESS, mainWnd), m_pHost(host), m_pMainDlg(mainWnd)
{
}

CTransferProgressDlg::~CTransferProgressDlg() = default;

void CTransferProgressDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_TRANSFER_STOP, m_btnStop);
    DDX_Control(dx, IDC_TRANSFER_PROGRESS, m_progress, WS_CHILD | WS_VISIBLE);
}

BOOL CTransferProgressDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // Only the four bitmap loads run while this CResourceSwitch is in scope, using the skin
        // resources of the main window.
        CResourceSwitch res(SkinResourcesOf(m_pMainDlg));
        LoadBackground(IDB_TRANSFER_BACKGROUND);
        m_progress.SetBkBitmap(IDB_TRANSFER_BAR_BACK, 3);
        m_progress.SetBarBitmap(IDB_TRANSFER_BAR);
        m_btnStop.LoadBitmap(IDB_TRANSFER_STOP);
    }
    // The window is 354 by 40. The bar spans x 20 to 300 and the 28-pixel button x 320 to 348,
    // leaving 6 pixels at the right. The bar's height comes from m_bmBackground rather than a
    // fixed number.
    SetWindowPos(nullptr, 0, 0, 354, 40, SWP_NOMOVE | SWP_NOZORDER);
    m_progress.ShowPercent(TRUE, 0x00FEFE);
    m_progress.MoveWindow(20, 11, 280, m_progress.m_bmBackground.bmHeight);
    m_btnStop.MoveWindow(320, 6, 28, 28);
    CenterWindow();
    ApplyOpacity(kTransferDlgAlpha);
    return TRUE;
}

BOOL CTransferProgressDlg::PreTranslateMessage(MSG* msg)
{
    // Alt+F4 is swallowed; Enter and Escape are no dialog keys here.
    if (msg && msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    // Returning FALSE here skips CSkinDialog's handling of these two keys.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    return CSkinDialog::PreTranslateMessage(msg);
}

void CTransferProgressDlg::OnStop()
{
    if (m_pHost && m_pHost->TransferDlgSlot())
        m_pHost->StopDownload();
}

// The edges are checked left, top, right, bottom, so a window wider than the area ends flush with
// the right edge. Example: with an area of 0 to 1000 and cx 354, x 630 gives 630+354+20 = 1004 >
// 1000, so x becomes 646.
CPoint CTransferProgressDlg::KeepInArea(int x, int y, int cx, int cy, const CRect& area)
{
    if (x < area.left + 20)
        x = area.left;
    if (y < area.top + 20)
        y = area.top;
    if (x + cx + 20 > area.right)
        x = area.right - cx;
    if (y + cy + 20 > area.bottom)
        y = area.bottom - cy;
    return CPoint(x, y);
}

LRESULT CTransferProgressDlg::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    CRect area;
    // Without a host or video area the move passes unchanged. Only x and y are ever changed, never
    // the size.
    if (wp && m_pHost && m_pHost->GetVideoAreaOnScreen(&area)) {
        const CPoint p = KeepInArea(wp->x, wp->y, wp->cx, wp->cy, area);
        wp->x = p.x;
        wp->y = p.y;
    }
    return 0;
}

void CTransferProgressDlg::OnTransStart(ITransferHost* host, CWnd* mainWnd, WPARAM totalKiB)
{
    CTransferProgressDlg** slot = host ? host->TransferDlgSlot() : nullptr;
    if (!slot)
        return;
    // The slot is cleared before the old window is destroyed and deleted, so it never holds a
    // deleted pointer.
    if (*slot) {
        CTransferProgressDlg* old = *slot;
        *slot = nullptr;
        old->DestroyWindow();
        delete old;
    }
    auto* dlg = new CTransferProgressDlg(host, mainWnd);
    // If creation fails the slot stays null, so progress messages are ignored until the next
    // start.
    if (!dlg->Create(IDD_TRANSFER_PROGRESS, mainWnd)) {
        delete dlg;
        return;
    }
    *slot = dlg;
    dlg->ShowWindow(SW_SHOW);
    // Sizes beyond the control's range are held at its top.
    const int total = totalKiB > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(totalKiB);
    dlg->m_progress.SetRange(0, total, TRUE);
    dlg->m_progress.SetPos(0);
}

void CTransferProgressDlg::OnTransProgress(ITransferHost* host, WPARAM writtenKiB)
{
    CTransferProgressDlg** slot = host ? host->TransferDlgSlot() : nullptr;
    if (!slot || !*slot)
        return;
    (*slot)->m_progress.SetPos(writtenKiB > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(writtenKiB));
}

void CTransferProgressDlg::OnTransEnd(ITransferHost* host)
{
    CTransferProgressDlg** slot = host ? host->TransferDlgSlot() : nullptr;
    if (!slot || !*slot)
        return;
    CTransferProgressDlg* dlg = *slot;
    *slot = nullptr;
    dlg->m_progress.DestroyWindow();
    dlg->DestroyWindow();
    delete dlg;
}
