/*
 * Implements the shared skinned dialog: a background bitmap stretched in OnEraseBkgnd, a top-level
 * body that drags like a caption, and Escape as Cancel on request. DeleteOnDestroy sets
 * m_bAutoDelete, after which OnOK and OnCancel destroy a modeless page instead of ending it.
 * PostNcDestroy then runs the owner callback before deleting the object.
 */
#include "ui/SkinDialog.h"

#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CSkinDialog::~CSkinDialog() = default;

BOOL CSkinDialog::OnInitDialog()
{
    SetDialogKeyFilter(TRUE);
    return CDialog::OnInitDialog();
}

BOOL CSkinDialog::LoadBackground(UINT id)
{
    // The old bitmap is freed first, so after a failed load no background is left and erasing
    // falls back to Default.
    m_bmpBackground.DeleteObject();
    const BOOL ok = m_bmpBackground.LoadBitmap(id);
    if (GetSafeHwnd())
        Invalidate(TRUE);
    return ok;
}

BOOL CSkinDialog::LoadBackground(UINT id, const CRect& rect)
{
    const BOOL ok = LoadBackground(id);
    // The window moves even when the bitmap failed to load.
    if (GetSafeHwnd())
        MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
    return ok;
}

BOOL CSkinDialog::ApplyOpacity(BYTE alpha) { return SetWindowAlpha(GetSafeHwnd(), alpha); }

BOOL CSkinDialog::PreTranslateMessage(MSG* msg)
{
    // Escape is caught before the base pre-translation sees it. The command carries the Cancel
    // control's handle, or 0 when there is no such control.
    if (msg && m_bEscapeCancels && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? reinterpret_cast<LPARAM>(cancel->GetSafeHwnd()) : 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CSkinDialog::OnEraseBkgnd(CDC* dc)
{
    if (!m_bmpBackground.GetSafeHandle())
        return static_cast<BOOL>(Default());
    CRect rc;
    GetClientRect(&rc);
    DrawSkinBitmap(dc, m_bmpBackground.GetHandle(), rc.left, rc.top, rc.right, rc.bottom, TRUE, 0);
    return TRUE;
}

LRESULT CSkinDialog::OnNcHitTest(CPoint point)
{
    // No caption bar: the whole body drags a top-level dialog. Controls
    // answer their own hit tests, so a press on one never drags.
    const LRESULT hit = Default();
    if (hit == HTCLIENT && !(GetStyle() & WS_CHILD))
        return HTCAPTION;
    (void)point;
    return hit;
}

void CSkinDialog::OnOK()
{
    // Modal dialogs and pages without auto-delete end the normal way; only modeless self-deleting
    // pages destroy their window.
    if (IsModal() || !m_bAutoDelete)
        CDialog::OnOK();
    else
        DestroyWindow();
}

void CSkinDialog::OnCancel()
{
    if (IsModal() || !m_bAutoDelete)
        CDialog::OnCancel();
    else
        DestroyWindow();
}

void CSkinDialog::PostNcDestroy()
{
    if (!m_bAutoDelete)
        return;
    if (m_clearOwner)
        m_clearOwner();
    delete this;
}
