/*
 * Shows the address book in a skinned window and turns its clicks into calls on
 * AddressBookDlgState, which holds the list, the selection and the button states. Each handler
 * changes that state through the Book* functions, updates the list rows it touched, then calls
 * ShowState to copy the flags onto the widgets. Import and Export get their paths from the
 * IBookFileDialogs in m_pFiles, and Import's duplicate questions come back to this window through
 * IBookQuestions. The book is read in OnInitDialog and written back at most once, when the window
 * is destroyed.
 */
#include "session/AddressBookDlg.h"

#include <cstdio>
#include <cstring>

#include <QFileDialog>

#include "platform/sys/Trace.h"
#include "session/SessionHost.h"
#include "ui/MessageDlg.h"
#include "platform/win/ModalLoops.h"

namespace {
constexpr COLORREF kCaptionColours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0x9C9C9C};
constexpr COLORREF kTextColour = 0x783C3C;
constexpr UINT IDS_BOOK_SAVE = 5016;
constexpr UINT IDS_BOOK_EDIT = 5241;
constexpr UINT IDS_BOOK_DELETE = 5242;
constexpr UINT IDS_BOOK_IMPORT = 6110;
constexpr UINT IDS_BOOK_EXPORT = 6111;
constexpr UINT IDS_BOOK_REPLACE_ALL = 6112;
constexpr UINT IDS_BOOK_REPLACE_ONE = 6113;

// Loads the stock bitmap, the bold caption font, the four caption colours and the caption text;
// OnInitDialog calls it inside a CResourceSwitch, so the bitmap and text are looked up in the
// resource library when one is given.
void SkinBookButton(CSkinCaptionButton& button, UINT textId)
{
    button.LoadBitmap(IDB_STOCK_BUTTON);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, kCaptionColours, sizeof kCaptionColours);
    button.SetCaption(0, CString(AfxLoadResString(textId)), TRUE);
}

// Runs one modal Qt file dialog and puts the first selected file into *path; FALSE on cancel, with
// no selection or with an empty path. Save mode accepts a new name, open mode only an existing
// file.
BOOL RunFileDialog(CWnd* owner, const std::string& folder, bool save, std::string* path)
{
    QFileDialog dialog(owner ? owner->GetWidget() : nullptr);
    // Qt's own dialog: the same on every desktop, and one that tests drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("(*.log)"));
    dialog.setDirectory(QString::fromStdString(folder));
    dialog.setWindowTitle(save ? QStringLiteral("Export") : QStringLiteral("Import"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;
    *path = dialog.selectedFiles().constFirst().toStdString();
    return path->empty() ? FALSE : TRUE;
}
} // namespace

BOOL CBookFileDialogs::AskOpenPath(CWnd* owner, const std::string& folder, std::string* path)
{
    return RunFileDialog(owner, folder, false, path);
}

BOOL CBookFileDialogs::AskSavePath(CWnd* owner, const std::string& folder, std::string* path)
{
    return RunFileDialog(owner, folder, true, path);
}

// A function-local static, built on first use and shared by every book window not given other
// dialogs through SetFileDialogs.
CBookFileDialogs& CBookFileDialogs::Default()
{
    static CBookFileDialogs dialogs;
    return dialogs;
}

// WM_BOOK_LOAD_NOTICE arrives from the PostMessage at the end of OnInitDialog.
BEGIN_MESSAGE_MAP(CAddressBookDlg, CSkinDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BOOK_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_BOOK_DELETE, OnDelete)
ON_BN_CLICKED(IDC_BOOK_EDIT, OnEdit)
ON_BN_CLICKED(IDC_BOOK_SAVE, OnSave)
ON_BN_CLICKED(IDC_BOOK_IMPORT, OnImport)
ON_BN_CLICKED(IDC_BOOK_EXPORT, OnExport)
ON_MESSAGE(WM_BOOK_LOAD_NOTICE, OnLoadNotice)
END_MESSAGE_MAP()

CAddressBookDlg::CAddressBookDlg(CWnd* parent, BYTE alpha, const std::string& location, BOOL passwordSaveAllowed,
                                 HINSTANCE resLib, BYTE messageAlpha)
    : CSkinDialog(IDD_ADDRESS_BOOK, parent), m_nAlpha(alpha), m_strLocation(location),
      m_strBookPath(BookPath(location)), m_hResLib(resLib), m_nMessageAlpha(messageAlpha),
      m_pFiles(&CBookFileDialogs::Default())
{
    // Only the flag is stored here; the book itself is read in OnInitDialog from m_strBookPath.
    m_state.bPasswordSaveAllowed = passwordSaveAllowed;
}

CAddressBookDlg::~CAddressBookDlg() = default;

void CAddressBookDlg::DoDataExchange(CDataExchange* dx)
{
    // Single selection keeps one highlighted row to match m_nSelected; the list has no header, so
    // FillList gives its columns empty titles.
    DDX_Control(dx, IDC_BOOK_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_BOOK_DELETE, m_btnDelete);
    DDX_Control(dx, IDC_BOOK_EDIT, m_btnEdit);
    DDX_Control(dx, IDC_BOOK_SAVE, m_btnSave);
    DDX_Control(dx, IDC_BOOK_IMPORT, m_btnImport);
    DDX_Control(dx, IDC_BOOK_EXPORT, m_btnExport);
    DDX_Control(dx, IDC_BOOK_DESCRIPTION, m_editDescription, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);
}

BOOL CAddressBookDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // Bitmaps and captions come from the resource library when one was given, else from the
        // current module; the switch lasts only for this block.
        CResourceSwitch res(m_hResLib ? m_hResLib : AfxGetResourceHandle());
        LoadBackground(IDB_BOOK_BACKGROUND);
        SkinBookButton(m_btnOk, IDS_STOCK_OK);
        SkinBookButton(m_btnCancel, IDS_STOCK_CANCEL);
        SkinBookButton(m_btnDelete, IDS_BOOK_DELETE);
        SkinBookButton(m_btnEdit, IDS_BOOK_EDIT);
        SkinBookButton(m_btnSave, IDS_BOOK_SAVE);
        SkinBookButton(m_btnImport, IDS_BOOK_IMPORT);
        SkinBookButton(m_btnExport, IDS_BOOK_EXPORT);
    }
    SetWindowPos(nullptr, 0, 0, kBookDlgWidth, kBookDlgHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    m_list.MoveWindow(10, 12, 414, 370);
    m_btnDelete.MoveWindow(13, 391, 100, 27);
    m_btnEdit.MoveWindow(113, 391, 100, 27);
    // Save sits exactly over Edit: ShowState shows one of the two, chosen by editShown.
    m_btnSave.MoveWindow(113, 391, 100, 27);
    m_editDescription.MoveWindow(219, 393, 196, 22);
    m_editDescription.SetColours(kTextColour, 0xFFFFFF);
    m_editDescription.SetTextColor(kTextColour);
    // At most 259, one less than the 260-byte description field, which keeps its terminating zero.
    m_editDescription.SetLimitText(ServerEntry::kDescriptionSize - 1);
    m_btnImport.MoveWindow(13, 424, 100, 27);
    m_btnExport.MoveWindow(113, 424, 100, 27);
    m_btnOk.MoveWindow(228, 424, 100, 27);
    m_btnCancel.MoveWindow(327, 424, 100, 27);

    // The state must be loaded before FillList reads the entries and ShowState reads the flags.
    m_loadStatus = InitAddressBookDlg(&m_state, m_strBookPath);
    FillList();
    ShowState();
    ApplyOpacity(m_nAlpha);
    // Posted rather than shown here, so the notice is handled after OnInitDialog returns; a book
    // that could not be read, or was not a book, is shown empty and is not saved back.
    if (!m_state.book.MayReplaceBookFile())
        PostMessage(WM_BOOK_LOAD_NOTICE);
    return TRUE;
}

void CAddressBookDlg::FillList()
{
    const BOOL withUser = m_state.bPasswordSaveAllowed;
    const std::vector<int> widths = BookColumnWidths(withUser);
    // Columns are removed and rebuilt as well as rows, because Import calls this again and the
    // count depends on bPasswordSaveAllowed: four columns with the user id, else three.
    m_list.DeleteAllItems();
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    m_list.SetListStyle(static_cast<int>(widths.size()), kTextColour, TRUE, 9, CString("Arial Bold"));
    for (size_t i = 0; i < widths.size(); ++i)
        m_list.InsertColumn(static_cast<int>(i), "", LVCFMT_LEFT, widths[i]);
    m_list.SetTextColor(kTextColour);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Texts go in column order: column 0 adds the row and the others fill it, so with the user id
    // the address, port, user id and description land in columns 0 to 3.
    for (const ServerEntry& e : m_state.book.Entries()) {
        const std::vector<std::string> texts = BookRowTexts(e, withUser);
        for (size_t c = 0; c < texts.size(); ++c)
            SetListRowText(static_cast<int>(c), texts[c].c_str());
    }
}

void CAddressBookDlg::SetListRowText(int column, const char* text)
{
    // A null text counts as empty; CutText keeps at most 259 bytes without splitting a UTF-8
    // character. A column above 0 with no rows yet is ignored.
    const std::string cut = CutText(text ? text : "", 259);
    if (column == 0) {
        m_list.InsertItem(m_list.GetItemCount(), cut.c_str());
        return;
    }
    const int last = m_list.GetItemCount() - 1;
    if (last >= 0)
        m_list.SetItemText(last, column, cut.c_str());
}

void CAddressBookDlg::ShowState()
{
    m_btnOk.EnableButton(m_state.okEnabled ? TRUE : FALSE);
    m_btnDelete.EnableButton(m_state.deleteEnabled ? TRUE : FALSE);
    m_btnEdit.EnableButton(m_state.editEnabled ? TRUE : FALSE);
    m_btnEdit.ShowWindow(m_state.editShown ? SW_SHOW : SW_HIDE);
    m_btnSave.ShowWindow(m_state.editShown ? SW_HIDE : SW_SHOW);
    m_editDescription.SetWindowText(m_state.descriptionText.c_str());
    m_editDescription.EnableWindow(m_state.descriptionEnabled ? TRUE : FALSE);
    // Focus requests are one-shot: each flag is cleared before use so a later ShowState does not
    // move the focus again.
    if (m_state.focusDescription) {
        m_state.focusDescription = false;
        m_editDescription.SetFocus();
    }
    if (m_state.focusList) {
        m_state.focusList = false;
        m_list.SetFocus();
    }
}

void CAddressBookDlg::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only a row becoming selected and focused counts; deselecting does not.
    if (nm->uChanged != LVIF_STATE || nm->uNewState != (LVIS_SELECTED | LVIS_FOCUSED))
        return;
    // iItem is both the list row and the entry index, since FillList adds rows in entry order.
    BookSelectRow(&m_state, nm->iItem);
    ShowState();
}

void CAddressBookDlg::OnDelete()
{
    // Read before the delete, which moves m_nSelected; the list row goes only when the state
    // dropped the entry, keeping rows and entries aligned.
    const int row = m_state.m_nSelected;
    if (!BookDeleteSelected(&m_state))
        return;
    m_list.DeleteItem(row);
    // The selection moved to the row that took the deleted one's place; show
    // it, so that OK returns the entry the user sees selected.
    if (m_state.m_nSelected >= 0)
        m_list.SetItemState(m_state.m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ShowState();
}

void CAddressBookDlg::OnEdit()
{
    if (BookBeginEdit(&m_state))
        ShowState();
}

void CAddressBookDlg::OnSave()
{
    if (m_state.m_nSelected < 0)
        return;
    CString text;
    m_editDescription.GetWindowText(text);
    if (!BookSaveEdit(&m_state, text.GetString()))
        return;
    const BOOL withUser = m_state.bPasswordSaveAllowed;
    // The description is column 3 with the user id column, else 2; the text is the one
    // BookSaveEdit stored, not the raw editor text.
    m_list.SetItemText(m_state.m_nSelected, BookDescriptionColumn(withUser), m_state.descriptionText.c_str());
    ShowState();
}

void CAddressBookDlg::OnImport()
{
    std::string path;
    // Both file dialogs start in the book's own Log folder.
    if (!m_pFiles->AskOpenPath(this, m_strLocation + "/Log/", &path))
        return;
    // While Import runs, this window answers its duplicate questions through AskReplaceAll and
    // AskReplaceOne.
    const ImportResult r = m_state.book.Import(path, *this);
    if (r.status == ImportResult::Imported) {
        // The rows are rebuilt, so nothing is selected any more.
        m_state.m_nSelected = -1;
        m_state.okEnabled = m_state.deleteEnabled = m_state.editEnabled = false;
        m_state.editShown = true;
        m_state.descriptionEnabled = false;
        m_state.descriptionText.clear();
        FillList();
        ShowState();
        if (r.dropped > 0) {
            char line[260];
            // The resource text is a format that takes the dropped count.
            std::snprintf(line, sizeof line, Text(IDS_BOOK_IMPORT_DROPPED).c_str(), r.dropped);
            const char* lines[1] = {line};
            Ask(lines, 1, MESSAGE_OK_ONLY);
        }
    } else if (r.status == ImportResult::Foreign) {
        // Only a foreign file gets a notice; SameName and Unreadable end without a box.
        const std::string text = Text(IDS_BOOK_IMPORT_REFUSED);
        const char* lines[1] = {text.c_str()};
        Ask(lines, 1, MESSAGE_OK_ONLY);
    }
}

void CAddressBookDlg::OnExport()
{
    std::string path;
    if (!m_pFiles->AskSavePath(this, m_strLocation + "/Log/", &path))
        return;
    // A failed export is only traced; the user sees no box.
    if (!m_state.book.Export(path))
        TRACE("Address book: export to %s failed\n", path.c_str());
}

LRESULT CAddressBookDlg::OnLoadNotice(WPARAM, LPARAM)
{
    const std::string text = Text(IDS_BOOK_UNREADABLE);
    const char* lines[1] = {text.c_str()};
    Ask(lines, 1, MESSAGE_OK_ONLY);
    return 0;
}

std::string CAddressBookDlg::Text(UINT id) const
{
    // Asked for long after the dialog loaded, with no library current.
    return ResLoadString(m_hResLib ? m_hResLib : AfxGetResourceHandle(), id);
}

BOOL CAddressBookDlg::Ask(const char* const* lines, int count, int buttons)
{
    CResourceSwitch res(m_hResLib ? m_hResLib : AfxGetResourceHandle());
    CMessageDlg box(this, m_nMessageAlpha, m_hResLib);
    box.m_nLines = count;
    m_lastMessage.assign(lines, lines + count);
    // m_lastMessage keeps every line passed, but the box is given at most three.
    for (int i = 0; i < count && i < 3; ++i)
        box.SetLine(i, lines[i], CMessageDlg::MeasureLine(this, lines[i]));
    box.m_nButtons = buttons;
    return box.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CAddressBookDlg::AskReplaceAll()
{
    const std::string text = Text(IDS_BOOK_REPLACE_ALL);
    const char* lines[1] = {text.c_str()};
    return Ask(lines, 1, MESSAGE_OK_CANCEL);
}

BOOL CAddressBookDlg::AskReplaceOne(const std::string& addressLower, int port)
{
    const std::string portText = std::to_string(port);
    const std::string text = Text(IDS_BOOK_REPLACE_ONE);
    // Three lines: the lower-cased address, the port in decimal, then the question text.
    const char* lines[3] = {addressLower.c_str(), portText.c_str(), text.c_str()};
    return Ask(lines, 3, MESSAGE_OK_CANCEL);
}

void CAddressBookDlg::OnOK()
{
    UpdateData(TRUE);
    // The choice comes from the state's selection; with nothing selected, chosen stays false.
    m_choice = BookChoose(m_state);
    CSkinDialog::OnOK();
}

void CAddressBookDlg::OnCancel()
{
    // Reset, so that Choice() after Cancel reports nothing chosen.
    m_choice = BookChoice();
    CSkinDialog::OnCancel();
}

BOOL CAddressBookDlg::DestroyWindow()
{
    // Deletions, descriptions and imports reach the file on Cancel too; a
    // book file that could not be read is left as it was.
    if (!m_bSaved && GetSafeHwnd()) {
        // Set before saving so a second DestroyWindow does not write the book again; GetSafeHwnd
        // skips a window that was never created.
        m_bSaved = true;
        if (!m_state.book.SaveBook(m_strBookPath))
            TRACE("Address book: the book file was not rewritten\n");
    }
    return CSkinDialog::DestroyWindow();
}
