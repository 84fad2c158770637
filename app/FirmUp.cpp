#include "app/FirmUp.h"

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionHost.h"
#include "session/SessionWnd.h"

CFirmUp::~CFirmUp()
{
    // A window still here was never run; nothing of it is in flight.
    m_window.reset();
}

FirmUpOutcome CFirmUp::OnFirmUp(const FirmUpContext& ctx)
{
    CSessionWnd* session = ctx.session;
    if (!ctx.upgradeFolderUsable || !session || !session->IsLoggedIn() || session->IsDbPending())
        return FirmUpOutcome::NotAllowed;
    if (m_window) {
        // A window that runs or has a window of its own is open. One that
        // was built but never ran is left from a (11, x) notice the box
        // dropped while another box was open: it is replaced, or FirmUp
        // would stay refused for the rest of the login.
        if (m_bRunning || m_window->GetSafeHwnd())
            return FirmUpOutcome::NotAllowed;
        session->SetFirmwareWindow(nullptr);
        m_window.reset();
    }
    BOOL right = FALSE;
    {
        CSingleLock lock(session->RecordLock());
        right = session->GetRights().HasRight(kRightSetup);
    }
    if (!right) {
        if (ctx.postToMain)
            ctx.postToMain(WM_NOTICE, 0, (15 << 16) | 0);
        return FirmUpOutcome::NoRight;
    }
    m_window = std::make_unique<CFwUpgradeDlg>(ctx.mainWnd, session, ctx.alpha, ctx.resLib, ctx.postToMain);
    session->SetFirmwareWindow(m_window->FirmwareWindow());
    const int taken = m_window->ScanUpgradeFolder(ctx.upgradeFolder);
    const LPARAM notice = (11 << 16) | (taken > 0 ? 0 : 1);
    if (ctx.postToMain)
        ctx.postToMain(WM_NOTICE, reinterpret_cast<WPARAM>(static_cast<CWnd*>(m_window.get())), notice);
    return taken > 0 ? FirmUpOutcome::FilesFound : FirmUpOutcome::NoFile;
}

void CFirmUp::RunWindow()
{
    if (!m_window || m_bRunning || m_window->GetSafeHwnd())
        return;
    m_bRunning = true;
    m_window->DoModal();
    m_bRunning = false;
}

void CFirmUp::DeleteWindow(CSessionWnd* session)
{
    if (m_bRunning)
        return;
    if (session)
        session->SetFirmwareWindow(nullptr);
    m_window.reset();
}

std::unique_ptr<CFwUpgradeDlg> CFirmUp::TakeWindow(CSessionWnd* session)
{
    if (session && m_window)
        session->SetFirmwareWindow(nullptr);
    return std::move(m_window);
}

BOOL SendRebootReq(CSessionWnd* session)
{
    if (!session || !session->IsLoggedIn())
        return FALSE;
    return session->SendMessage(ToRecorder::REBOOT_REQ, nullptr, 0);
}
