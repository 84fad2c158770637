#include "session/ConnectDlg.h"

#include <cstring>
#include <ctime>

#include "platform/sys/Trace.h"
#include "ui/MessageDlg.h"
#include "ui/SkinDraw.h"

namespace {
constexpr COLORREF kCaptionColours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0x9C9C9C};
constexpr COLORREF kTextColour = 0x783C3C;
constexpr UINT IDB_CONNECT_LABEL_FIRST = 2001;  // 2001-2005, top to bottom
constexpr UINT IDB_CONNECT_MODIFY = 2010;
constexpr UINT IDB_CONNECT_BOOK = 2014;
constexpr UINT IDS_CONNECT_MODIFY = 5543;
constexpr UINT IDS_CONNECT_DEFAULT = 5495;
// Label texts, top to bottom: address, port, user id, password, description.
constexpr UINT kLabelTexts[5] = {5497, 5540, 5486, 5487, 5881};

void SkinCaption(CSkinCaptionButton& button, UINT bitmap, UINT textId)
{
    button.LoadBitmap(bitmap);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, kCaptionColours, sizeof kCaptionColours);
    button.SetCaption(0, CString(AfxLoadResString(textId)), TRUE);
}

DWORD TimeNow() { return static_cast<DWORD>(std::time(nullptr)); }

std::string EditText(const CEdit& edit)
{
    CString text;
    edit.GetWindowText(text);
    return text.GetString();
}
} // namespace

BEGIN_MESSAGE_MAP(CConnectDlg, CSkinDialog)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_CONNECT_DEFAULT, OnDefault)
ON_BN_CLICKED(IDC_CONNECT_MODIFY, OnModify)
ON_BN_CLICKED(IDC_CONNECT_BOOK, OnAddressBook)
ON_CONTROL(EN_CHANGE, IDC_CONNECT_ADDRESS, OnAddressChange)
ON_CONTROL(EN_CHANGE, IDC_CONNECT_PORT, OnPortChange)
END_MESSAGE_MAP()

CConnectDlg::CConnectDlg(CWnd* parent, BYTE alpha, BYTE mode, ConnectDlgContext context)
    : CSkinDialog(IDD_CONNECT, parent), m_nAlpha(alpha), m_nMode(mode), m_ctx(std::move(context))
{
    if (!m_ctx.now)
        m_ctx.now = TimeNow;
    m_rcLabels[0] = CRect(14, 24, 120, 39);
    m_rcLabels[1] = CRect(14, 47, 120, 62);
    m_rcLabels[2] = CRect(14, 70, 120, 85);
    m_rcLabels[3] = CRect(14, 93, 120, 108);
    m_rcLabels[4] = CRect(14, 116, 120, 131);
}

CConnectDlg::~CConnectDlg() = default;

void CConnectDlg::DoDataExchange(CDataExchange* dx)
{
    const DWORD edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    DDX_Control(dx, IDC_CONNECT_ADDRESS, m_editAddress, edit);
    DDX_Control(dx, IDC_CONNECT_PORT, m_editPort, edit);
    DDX_Control(dx, IDC_CONNECT_USERID, m_editUserId, edit);
    DDX_Control(dx, IDC_CONNECT_PASSWORD, m_editPassword, edit | ES_PASSWORD);
    DDX_Control(dx, IDC_CONNECT_DESCRIPTION, m_editDescription, edit);
    DDX_Control(dx, IDC_CONNECT_BOOK, m_btnBook);
    DDX_Control(dx, IDC_CONNECT_MODIFY, m_btnModify);
    DDX_Control(dx, IDC_CONNECT_DEFAULT, m_btnDefault);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CConnectDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_ctx.resLib ? m_ctx.resLib : AfxGetResourceHandle());
        LoadBackground(IDB_CONNECT_BACKGROUND);
        for (int i = 0; i < 5; ++i)
            m_bmpLabels[i].LoadBitmap(IDB_CONNECT_LABEL_FIRST + static_cast<UINT>(i));
        SkinCaption(m_btnOk, IDB_STOCK_BUTTON, IDS_STOCK_OK);
        SkinCaption(m_btnCancel, IDB_STOCK_BUTTON, IDS_STOCK_CANCEL);
        SkinCaption(m_btnModify, IDB_CONNECT_MODIFY, IDS_CONNECT_MODIFY);
        SkinCaption(m_btnDefault, IDB_CONNECT_MODIFY, IDS_CONNECT_DEFAULT);
        m_btnBook.LoadBitmap(IDB_CONNECT_BOOK);
    }
    SetWindowPos(nullptr, 0, 0, kConnectDlgWidth, kConnectDlgHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    m_btnOk.MoveWindow(138, 148, 100, 27);
    m_btnCancel.MoveWindow(244, 148, 100, 27);
    m_btnBook.MoveWindow(327, 20, 17, 23);
    m_btnModify.MoveWindow(246, 41, 100, 27);
    m_btnDefault.MoveWindow(246, 41, 100, 27);
    struct Place {
        CSkinEditBase* edit;
        CRect rect;
        int limit;
    } edits[] = {
        {&m_editAddress, CRect(130, 23, 282, 39), kAddressEditChars},
        {&m_editPort, CRect(130, 46, 237, 62), kPortEditChars},
        {&m_editUserId, CRect(130, 69, 340, 85), kUserIdEditChars},
        {&m_editPassword, CRect(130, 93, 340, 109), kPasswordEditChars},
        {&m_editDescription, CRect(130, 116, 340, 132), kDescriptionEditChars},
    };
    for (const Place& p : edits) {
        p.edit->MoveWindow(p.rect.left, p.rect.top, p.rect.Width(), p.rect.Height());
        p.edit->SetLimitText(static_cast<UINT>(p.limit));
        p.edit->SetColours(kTextColour, 0xFFFFFF);
        p.edit->SetTextColor(kTextColour);
    }

    InitConnectDlg(&m_state, m_ctx.passwordSaveAllowed, m_ctx.logFolderOk, m_ctx.location);
    m_btnBook.EnableButton(TRUE);
    ShowState();
    ApplyOpacity(m_nAlpha);
    m_editAddress.SetFocus();
    return FALSE;  // the focus is in the address edit
}

void CConnectDlg::ShowState()
{
    m_bShowing = true;
    m_editAddress.SetWindowText(m_state.address.c_str());
    m_editPort.SetWindowText(m_state.port.c_str());
    m_editPort.EnableWindow(m_state.PortEditEnabled() ? TRUE : FALSE);
    m_editUserId.SetWindowText(m_state.userId.c_str());
    m_editPassword.SetWindowText(m_state.password.c_str());
    m_editDescription.SetWindowText(m_state.description.c_str());
    m_btnModify.ShowWindow(m_state.ModifyShown() ? SW_SHOW : SW_HIDE);
    m_btnDefault.ShowWindow(m_state.DefaultShown() ? SW_SHOW : SW_HIDE);
    m_bShowing = false;
    if (m_state.focusPort) {
        m_state.focusPort = false;
        m_editPort.SetFocus();
    }
    if (m_state.focusAddress) {
        m_state.focusAddress = false;
        m_editAddress.SetFocus();
    }
}

void CConnectDlg::ReadControls()
{
    m_state.address = EditText(m_editAddress);
    m_state.port = EditText(m_editPort);
    m_state.userId = EditText(m_editUserId);
    WipeText(&m_state.password);
    m_state.password = EditText(m_editPassword);
    m_state.description = EditText(m_editDescription);
}

void CConnectDlg::OnPaint()
{
    CPaintDC dc(this);
    LOGFONT base{};
    LOGFONT lf{};
    CFont* windowFont = GetFont();
    if (windowFont)
        windowFont->GetLogFont(&base);
    MakeSkinFont(windowFont ? &base : nullptr, &lf, 9);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0xFFFFFF);
    CResourceSwitch res(m_ctx.resLib ? m_ctx.resLib : AfxGetResourceHandle());
    for (int i = 0; i < 5; ++i) {
        CRect r = m_rcLabels[i];
        DrawSkinBitmap(&dc, m_bmpLabels[i].GetHandle(), r.left, r.top, r.right, r.bottom, TRUE, 0);
        dc.DrawText(CString(AfxLoadResString(kLabelTexts[i])), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SelectObject(old);
}

void CConnectDlg::OnAddressChange()
{
    if (m_bShowing)
        return;
    m_state.address = EditText(m_editAddress);
    const bool hadDescription = !m_state.description.empty();
    ConnectAddressEdited(&m_state, m_state.address);
    if (hadDescription && m_state.description.empty()) {
        m_bShowing = true;
        m_editDescription.SetWindowText("");
        m_bShowing = false;
    }
}

void CConnectDlg::OnPortChange()
{
    if (m_bShowing)
        return;
    const bool hadDescription = !m_state.description.empty();
    ConnectPortEdited(&m_state, EditText(m_editPort));
    if (hadDescription && m_state.description.empty()) {
        m_bShowing = true;
        m_editDescription.SetWindowText("");
        m_bShowing = false;
    }
}

void CConnectDlg::OnDefault()
{
    ReadControls();
    ConnectDefaultPort(&m_state);
    ShowState();
}

void CConnectDlg::OnModify()
{
    ReadControls();
    ConnectModifyPort(&m_state);
    ShowState();
}

void CConnectDlg::OnAddressBook()
{
    if (!CanOpenAddressBook(m_state))
        return;
    ReadControls();
    CAddressBookDlg book(m_pParentWnd, 255, m_ctx.location, m_ctx.passwordSaveAllowed, m_ctx.resLib,
                         m_ctx.messageAlpha);
    book.SetFileDialogs(m_ctx.fileDialogs);
    ShowWindow(SW_HIDE);
    m_pBook = &book;
    const INT_PTR result = book.DoModal();
    m_pBook = nullptr;
    ShowWindow(SW_SHOW);
    if (result == IDOK) {
        ConnectApplyBookChoice(&m_state, book.Choice());
        ShowState();
    }
}

void CConnectDlg::OnOK()
{
    ReadControls();
    ConnectOkResult r = ConnectOk(&m_state, m_ctx.now(), m_ctx.resolve);
    if (r.log == LogResult::Full)
        ShowBookFull();
    switch (r.outcome) {
    case ConnectOkResult::BadPort:
    case ConnectOkResult::AddressTooLong:
        ShowState();
        return;
    case ConnectOkResult::MissingField:
        return;
    case ConnectOkResult::Accepted:
        break;
    }
    m_request = r.request;
    ShowState();  // the address edit shows what is handed over
    CSkinDialog::OnOK();
}

void CConnectDlg::ShowBookFull()
{
    CResourceSwitch res(m_ctx.resLib ? m_ctx.resLib : AfxGetResourceHandle());
    CMessageDlg box(this, m_ctx.messageAlpha, m_ctx.resLib);
    box.m_nLines = 3;
    for (int i = 0; i < 3; ++i)
        box.SetLine(i, kBookFullLines[i], CMessageDlg::MeasureLine(this, kBookFullLines[i]));
    box.m_nButtons = MESSAGE_OK_ONLY;
    box.DoModal();
}

void CConnectDlg::OnCancel()
{
    WipeText(&m_state.password);
    CSkinDialog::OnCancel();
}
