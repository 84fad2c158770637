/*
 * Implements dialog creation, modal loops and data exchange on top of CWnd and Qt. A process-wide
 * map keyed by template number gives each dialog a default style and rectangle, and SetTemplate
 * values on a dialog override it. CreateDialogWindow builds the window hidden from these and runs
 * OnInitDialog through WM_INITDIALOG. DoModal registers with the modal-loop scope, shows the
 * window application-modal and runs a QEventLoop until EndDialog or DestroyWindow exits it, then
 * destroys the window. Because handlers may destroy the dialog at any step, the window is looked
 * up again by its handle after each call that can run other code.
 */
#include "platform/win/Dialog.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QEventLoop>
#include <QWidget>

#include "platform/sys/Trace.h"
#include "platform/win/ModalLoops.h"

namespace {
struct TemplateInfo {
    DWORD style;
    CRect rect;
};
std::map<UINT, TemplateInfo>& Templates()
{
    // A function-local static is built on first use, so registrations made from other static
    // initialisers find it constructed.
    static std::map<UINT, TemplateInfo> templates;
    return templates;
}
} // namespace

void RegisterDialogTemplate(UINT templateId, DWORD style, const CRect& rect)
{
    // Registering a number again replaces its earlier placement.
    Templates()[templateId] = TemplateInfo{style, rect};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control, DWORD style)
{
    // A control that already has a window is left alone, so repeated UpdateData calls never make
    // it twice.
    if (!dx || !dx->m_pDlgWnd || control.GetSafeHwnd())
        return;
    if (dx->m_pDlgWnd->GetDlgItem(id)) {
        TRACE("DDX_Control: control %d already has a window of another object\n", id);
        return;
    }
    // Made at an empty rectangle with no class name; the owner moves it afterwards.
    control.CreateEx(0, nullptr, "", style | WS_CHILD, CRect(0, 0, 0, 0), dx->m_pDlgWnd, static_cast<UINT>(id));
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    if (!dx || !dx->m_pDlgWnd)
        return;
    CWnd* c = dx->m_pDlgWnd->GetDlgItem(id);
    // A missing control leaves value unchanged when saving.
    if (!c)
        return;
    if (dx->m_bSaveAndValidate)
        c->GetWindowText(value);
    else
        c->SetWindowText(value);
}

void CDialog::EndAllModal(int result)
{
    EndModalLoops(0, result);
}

CDialog::~CDialog()
{
    // If the object goes away while its modal loop still runs, the loop is told to exit with the
    // current result.
    ForgetModalLoops(this);
    if (m_pLoop)
        m_pLoop->exit(m_nModalResult);
}

void CDialog::SetTemplate(DWORD style, const CRect& rect)
{
    m_templateStyle = style;
    m_templateRect = rect;
}

bool CDialog::CreateDialogWindow(bool modal)
{
    DWORD style = WS_POPUP;
    CRect rect(0, 0, 100, 100);
    auto it = Templates().find(m_nIDTemplate);
    if (it != Templates().end()) {
        style = it->second.style;
        rect = it->second.rect;
    }
    // Values set with SetTemplate win over the registered template.
    if (m_templateStyle)
        style = *m_templateStyle;
    if (m_templateRect)
        rect = *m_templateRect;
    // A modal dialog is always a pop-up, even when its template says WS_CHILD.
    if (modal)
        style = (style & ~WS_CHILD) | WS_POPUP;
    // Reset so that a reused object starts a fresh run; -1 stays the result unless EndDialog sets
    // another.
    m_bEnded = false;
    m_nModalResult = -1;
    // Created hidden whatever the template says; Create and DoModal decide on showing after
    // OnInitDialog has run.
    if (!CreateEx(0, "#32770", "", style & ~WS_VISIBLE, rect, m_pParentWnd, m_nIDTemplate))
        return false;
    const HWND self = GetSafeHwnd();
    SetFont(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), FALSE);
    SendMessage(WM_INITDIALOG, 0, 0);
    // OnInitDialog may destroy the window; the lookup by handle then no longer finds this object
    // and creation reports failure.
    return FromHandle(self) == this;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (GetSafeHwnd())
        return FALSE;
    m_nIDTemplate = templateId;
    if (parent)
        m_pParentWnd = parent;
    m_bModal = false;
    if (!CreateDialogWindow(false))
        return FALSE;
    // The style is worked out again with the same precedence as CreateDialogWindow, only to learn
    // whether WS_VISIBLE was asked for.
    DWORD style = m_templateStyle.value_or(0);
    if (!m_templateStyle) {
        auto it = Templates().find(m_nIDTemplate);
        if (it != Templates().end())
            style = it->second.style;
    }
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    if (GetSafeHwnd())
        return -1;
    m_bModal = true;
    // The scope lets EndAllModal end this dialog through EndDialog while its loop runs.
    CModalLoopScope scope(this, [this](int result) { EndDialog(result); });
    if (!CreateDialogWindow(true)) {
        m_bModal = false;
        // OnInitDialog may have ended the dialog, whose code is then returned; otherwise -1.
        return m_bEnded ? m_nModalResult : -1;
    }
    const HWND self = GetSafeHwnd();
    if (!m_bEnded) {
        GetWidget()->setWindowModality(Qt::ApplicationModal);
        ShowWindow(SW_SHOW);
        QEventLoop loop;
        m_pLoop = &loop;
        // Tested again because showing the window can run handlers that end the dialog, and an
        // exit asked before exec starts would not stop the loop.
        if (!m_bEnded)
            loop.exec(QEventLoop::DialogExec);
        m_pLoop = nullptr;
    }
    m_bModal = false;
    // The window is destroyed only if it still belongs to this object.
    if (FromHandle(self) == this)
        DestroyWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEnded = true;
    // Ended, the window leaves the screen at once, and the pop-ups it owns
    // with it: a modal window's loop returns only after the loops above it
    // have, and a box up there may wait for the operator (a kept notice when
    // the connection ends from outside) while the window is gone for good.
    // Hiding moves the keyboard focus, and what loses it may answer: the
    // window is reached by its handle again after each step.
    if (const HWND self = GetSafeHwnd()) {
        // The window is looked up again after hiding the pop-ups and after hiding itself, since
        // either step can run handlers that destroy it.
        HideOwnedPopups();
        if (FromHandle(self) != this)
            return;
        ShowWindow(SW_HIDE);
        if (FromHandle(self) != this)
            return;
    }
    if (m_pLoop)
        m_pLoop->exit(result);
}

BOOL CDialog::DestroyWindow()
{
    // A modal dialog destroyed from outside ends its loop.
    if (m_pLoop) {
        // Marks the dialog ended so DoModal does not destroy it again and AcceptsPostedMessages
        // turns posted messages away.
        m_bEnded = true;
        m_pLoop->exit(m_nModalResult);
    }
    return CWnd::DestroyWindow();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // The base UpdateData always returns TRUE; a DoDataExchange override decides nothing here, so
    // OK always ends the dialog.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

std::optional<BOOL> CDialog::FilterDialogKeys(const MSG* msg)
{
    if (!msg)
        return std::nullopt;
    // With the filter on, Enter and Escape answer FALSE so they go on as ordinary keys, and Alt+F4
    // answers TRUE and is eaten.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return std::nullopt;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (m_bKeyFilter) {
        // Only a definite answer from the filter ends the handling; no answer falls through to the
        // standard keys.
        if (auto answer = FilterDialogKeys(msg))
            return *answer;
    }
    if (msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN) {
            CWnd* ok = GetDlgItem(IDOK);
            // Without an OK control the command is still sent with lParam 0; a disabled OK means
            // Enter is eaten and nothing happens.
            if (!ok || ok->IsWindowEnabled())
                SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), ok ? reinterpret_cast<LPARAM>(ok->GetSafeHwnd()) : 0);
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            CWnd* cancel = GetDlgItem(IDCANCEL);
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        cancel ? reinterpret_cast<LPARAM>(cancel->GetSafeHwnd()) : 0);
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // CWnd's command handlers run first; only clicks they leave unhandled reach OnOK or OnCancel.
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        // Closing a dialog is its Cancel.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_ERASEBKGND:
        // Fills the whole client area in the button-face colour and answers 1, meaning the
        // background is erased.
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
            CRect rc;
            GetClientRect(&rc);
            dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        }
        return 1;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
