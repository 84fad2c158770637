// The connect dialog: address, port, user id, password and description of
// the recorder to connect to, pre-filled from the last server (never the
// password), with the address book behind ">". OK hands a ConnectRequest to
// the main window; the dialog itself opens no socket. The logic lives in
// ConnectDlgState; this class shows it.
#pragma once

#include <functional>
#include <string>

#include "platform/sys/Resource.h"
#include "session/AddressBookDlg.h"
#include "session/ConnectDlgState.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinEdit.h"

constexpr UINT IDD_CONNECT = 105;
constexpr int IDC_CONNECT_ADDRESS = 380;
constexpr int IDC_CONNECT_USERID = 381;
constexpr int IDC_CONNECT_PASSWORD = 382;
constexpr int IDC_CONNECT_PORT = 383;
constexpr int IDC_CONNECT_DESCRIPTION = 384;
constexpr int IDC_CONNECT_DEFAULT = 385;
constexpr int IDC_CONNECT_MODIFY = 386;
constexpr int IDC_CONNECT_BOOK = 993;
constexpr UINT IDB_CONNECT_BACKGROUND = 2000;
constexpr int kConnectDlgWidth = 356;
constexpr int kConnectDlgHeight = 182;

// What the main window tells the dialog about itself.
struct ConnectDlgContext {
    BOOL passwordSaveAllowed = TRUE;  // FALSE with "pass_save=no" in the start-up file
    BOOL logFolderOk = FALSE;         // the Log folder under the storage location is usable
    std::string location;             // the storage location
    HINSTANCE resLib = nullptr;       // the resource bundle (null: the current one)
    BYTE messageAlpha = 255;          // Opacity\09, for the notice boxes
    HostResolver resolve = ResolveHostIPv4;
    // Seconds since 1970 for the book's last-use times.
    std::function<DWORD()> now;
    IBookFileDialogs* fileDialogs = nullptr;  // null: Qt's file dialog
};

class CConnectDlg : public CSkinDialog {
public:
    // `mode` is always 0 (the full form).
    CConnectDlg(CWnd* parent, BYTE alpha, BYTE mode, ConnectDlgContext context);
    ~CConnectDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // After IDOK: what the new session connects with (the address resolved
    // when it was a host name).
    const ConnectRequest& Request() const { return m_request; }
    const ConnectDlgState& State() const { return m_state; }
    // The address book's window while it runs (tests).
    CAddressBookDlg* RunningBook() const { return m_pBook; }

    CSkinNameEdit m_editAddress;
    CSkinNameEdit m_editPort;
    CSkinNameEdit m_editUserId;
    CSkinNameEdit m_editPassword;  // masked
    CSkinEdit m_editDescription;
    CSkinButton m_btnBook;
    CSkinCaptionButton m_btnModify, m_btnDefault, m_btnOk, m_btnCancel;
    CBitmap m_bmpLabels[5];
    CRect m_rcLabels[5];
    BYTE m_nAlpha;
    BYTE m_nMode;

    DECLARE_MESSAGE_MAP()

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnPaint();
    void OnDefault();
    void OnModify();
    void OnAddressBook();
    void OnAddressChange();
    void OnPortChange();

    // Puts the state's texts and port state into the controls.
    void ShowState();
    // Reads the edits into the state (the password too).
    void ReadControls();
    void ShowBookFull();

    ConnectDlgContext m_ctx;
    ConnectDlgState m_state;
    ConnectRequest m_request;
    CAddressBookDlg* m_pBook = nullptr;
    // The controls are being set from the state: their change notices are
    // the dialog's own and already in the state.
    bool m_bShowing = false;
};
