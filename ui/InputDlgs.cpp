/*
 * Builds the two skinned one-edit prompts, a password prompt and a name prompt, on a shared base.
 * Each OnInitDialog first runs the skin dialog's own setup, then calls InitCommon while a
 * CResourceSwitch points resource loading at the main dialog's skin library, because the
 * background, label bitmap and button captions are all loaded there. InitCommon ends by giving the
 * edit the focus, so both OnInitDialog overrides return FALSE. OnPaint draws whatever LabelText
 * returns, so each prompt must have its label text ready before the first paint.
 */
#include <cstring>

#include <QString>

#include "platform/sys/Resource.h"
#include "platform/sys/TextCodec.h"
#include "ui/MessageDlg.h"
#include "ui/NameInputDlg.h"
#include "ui/PasswordInputDlg.h"
#include "ui/SkinDraw.h"
#include "ui/SkinResources.h"

namespace {
constexpr UINT IDB_INPUT_BACKGROUND = 2013;
constexpr UINT IDB_INPUT_LABEL = 2004;
constexpr UINT IDS_PASSWORD_LABEL = 5487;
} // namespace

BEGIN_MESSAGE_MAP(CInputDlgBase, CSkinDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CInputDlgBase::InitCommon(CEdit& edit, COLORREF textColour)
{
    // Every bitmap and string loaded here comes from the resource library that is current, so
    // callers wrap this call in a CResourceSwitch.
    LoadBackground(IDB_INPUT_BACKGROUND);
    // Releases any bitmap from an earlier call so that LoadBitmap can attach the new one.
    m_bmpLabel.DeleteObject();
    m_bmpLabel.LoadBitmap(IDB_INPUT_LABEL);
    // Sets the size to the fixed 356 x 86 of m_rcWindow and keeps the position. CenterWindow then
    // centres it using that size.
    SetWindowPos(nullptr, 0, 0, m_rcWindow.Width(), m_rcWindow.Height(), SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    SkinStockButton(m_btnOk, IDS_STOCK_OK);
    SkinStockButton(m_btnCancel, IDS_STOCK_CANCEL);
    // These are the default places, side by side. CNameInputDlg moves the buttons again after this
    // call.
    m_btnOk.MoveWindow(138, 52, 100, 27);
    m_btnCancel.MoveWindow(244, 52, 100, 27);
    edit.SetWindowText("");
    edit.MoveWindow(130, 21, 210, 17);
    edit.SetColours(textColour, 0xFFFFFF);
    // Only skinned edits take the text colour this way as well. A plain CEdit gets only
    // SetColours.
    if (auto* skinned = dynamic_cast<CSkinEditBase*>(&edit))
        skinned->SetTextColor(textColour);
    ApplyOpacity(m_nAlpha);
    // The focus is set here, which is why both OnInitDialog overrides return FALSE.
    edit.SetFocus();
}

void CInputDlgBase::OnPaint()
{
    CPaintDC dc(this);
    DrawSkinBitmap(&dc, m_bmpLabel.GetHandle(), m_rcLabel.left, m_rcLabel.top, m_rcLabel.right, m_rcLabel.bottom,
                   TRUE, 0);
    LOGFONT base{};
    LOGFONT lf{};
    CFont* windowFont = GetFont();
    if (windowFont)
        windowFont->GetLogFont(&base);
    // With no window font, MakeSkinFont gets null and has to build the 9-point font from its own
    // defaults.
    MakeSkinFont(windowFont ? &base : nullptr, &lf, 9);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0xFFFFFF);
    CRect label = m_rcLabel;
    dc.DrawText(LabelText(), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Selects the old font back before `font` goes out of scope, so the DC never holds a deleted
    // font.
    dc.SelectObject(old);
}

CPasswordInputDlg::CPasswordInputDlg(CWnd* mainWnd, BYTE alpha)
    : CInputDlgBase(IDD_PASSWORD_INPUT, mainWnd, alpha), m_pMainDlg(mainWnd)
{
}

void CPasswordInputDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_INPUT_EDIT, m_editPassword, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, IDC_INPUT_EDIT, m_strPassword);
}

BOOL CPasswordInputDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Up to 8 characters can be typed. The edit's own filtering decides which characters are
    // accepted.
    m_editPassword.SetLimitText(8);
    {
        CResourceSwitch res(SkinResourcesOf(m_pMainDlg));
        InitCommon(m_editPassword, 0x783C3C);
        // Painting comes later, with no library current: the label is kept.
        m_strLabel = CString(AfxLoadResString(IDS_PASSWORD_LABEL));
    }
    // Clears any earlier value. The typed password is read back only by DDX_Text when the data is
    // saved.
    m_strPassword.Empty();
    return FALSE; // the focus is in the edit
}

CString CPasswordInputDlg::LabelText() const { return m_strLabel; }

CNameInputDlg::CNameInputDlg(CWnd* parent, CWnd* mainWnd, BYTE alpha, const char* label, int showCancel)
    : CInputDlgBase(IDD_NAME_INPUT, parent, alpha), m_pMainDlg(mainWnd), m_bShowCancel(showCancel)
{
    // Cuts at a UTF-8 character boundary so the label fits m_szLabel with its terminator. A null
    // label becomes an empty one.
    const std::string text = CutUtf8(label ? label : "", sizeof m_szLabel - 1);
    std::memcpy(m_szLabel, text.data(), text.size());
    m_szLabel[text.size()] = '\0';
}

void CNameInputDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_INPUT_EDIT, m_editName, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, IDC_INPUT_EDIT, m_strName);
}

BOOL CNameInputDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(SkinResourcesOf(m_pMainDlg));
        InitCommon(m_editName, 0x783C3C);
    }
    // With Cancel shown, OK moves 4 pixels right of the default 138. Without Cancel, OK takes
    // Cancel's place at 244.
    if (m_bShowCancel) {
        m_btnOk.MoveWindow(142, 52, 100, 27);
        m_btnCancel.MoveWindow(244, 52, 100, 27);
        m_btnCancel.ShowWindow(SW_SHOW);
    } else {
        m_btnOk.MoveWindow(244, 52, 100, 27);
        m_btnCancel.ShowWindow(SW_HIDE);
    }
    return FALSE;
}

// Callers take the name whatever the answer, so it is kept on Cancel too.
void CNameInputDlg::OnOK() { CSkinDialog::OnOK(); }

void CNameInputDlg::OnCancel()
{
    // Saves the edit into m_strName before closing, so GetName also returns the typed text after
    // Cancel.
    UpdateData(TRUE);
    CSkinDialog::OnCancel();
}

CString CNameInputDlg::GetName(int maxChars) const
{
    // Counts QString (UTF-16) units, not bytes, so a multibyte name is never cut inside a
    // character. A negative maxChars becomes 0 and gives an empty name.
    const QString name = QString::fromUtf8(m_strName.GetString()).left(std::max(0, maxChars));
    return CString(name.toUtf8().toStdString());
}
