// Dialogs: CDialog modeless (Create) and modal (DoModal, a nested event
// loop), control exchange, and the dialog key handling. Dialogs have no
// native title bar; they place and size themselves in code, in pixels.
#pragma once

#include <optional>

#include "platform/win/Wnd.h"

class QEventLoop;

// Where a dialog resource number puts its window before OnInitDialog moves
// it: window style (WS_CHILD for pages, else a pop-up) and rectangle.
// Unregistered numbers give a pop-up at (0, 0, 100, 100).
void RegisterDialogTemplate(UINT templateId, DWORD style, const CRect& rect);

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds `control` to control `id` of the dialog: the control window is made
// as a child of the dialog with that id and `style` (and the control's
// PreSubclassWindow runs), at an empty rectangle that the owner then moves.
void DDX_Control(CDataExchange* dx, int id, CWnd& control, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);
// Moves the text of control `id` into `value` (saving) or back.
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
    ~CDialog() override;

    using CWnd::Create;
    // Modeless: makes the window (child or pop-up as the template says) and
    // runs OnInitDialog. The window shows when the template has WS_VISIBLE,
    // else the caller shows it.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Modal: makes the window, runs OnInitDialog, shows it and runs a nested
    // event loop until EndDialog; destroys the window and returns the
    // EndDialog code (-1 when the window could not be made).
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL DestroyWindow() override;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Standard keys: Enter presses OK (unless control IDOK is disabled),
    // Escape presses Cancel. With the key filter on, Enter and Escape go to
    // the window like any key (nothing closes) and Alt+F4 is swallowed.
    BOOL PreTranslateMessage(MSG* msg) override;
    void SetDialogKeyFilter(BOOL on) { m_bKeyFilter = on != FALSE; }
    BOOL GetDialogKeyFilter() const { return m_bKeyFilter ? TRUE : FALSE; }
    // The shared filter, for classes that write their own PreTranslateMessage:
    // TRUE when the message is to be eaten, FALSE to pass it on, and no
    // answer for messages the filter leaves to standard handling.
    static std::optional<BOOL> FilterDialogKeys(const MSG* msg);

    // Overrides the template's placement for this dialog.
    void SetTemplate(DWORD style, const CRect& rect);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL IsModal() const { return m_bModal ? TRUE : FALSE; }
    // Ends every modal loop (dialogs, Qt dialogs, message boxes), innermost
    // first, with this result. A quit that comes from outside (Ctrl+C, a polite kill) must not wait for
    // the operator to close whatever modal window happens to be open.
    static void EndAllModal(int result);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    bool CreateDialogWindow(bool modal);
    bool AcceptsPostedMessages() const override { return !(m_bModal && m_bEnded); }

    int m_nModalResult = -1;
    bool m_bEnded = false;
    bool m_bModal = false;
    bool m_bKeyFilter = false;
    QEventLoop* m_pLoop = nullptr;
    std::optional<DWORD> m_templateStyle;
    std::optional<CRect> m_templateRect;
};
