// The address book window: the recorders this client connected to, newest
// first. Pick one for the connect dialog, delete entries, edit a
// description, import another book and export this one. The list logic
// lives in AddressBookDlgState; this class shows it and asks the questions.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/Resource.h"
#include "session/AddressBook.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinEdit.h"
#include "ui/SkinListCtrl.h"

constexpr UINT IDD_ADDRESS_BOOK = 992;
constexpr int IDC_BOOK_LIST = 914;
constexpr int IDC_BOOK_DELETE = 480;
constexpr int IDC_BOOK_EDIT = 481;
constexpr int IDC_BOOK_SAVE = 482;
constexpr int IDC_BOOK_IMPORT = 483;
constexpr int IDC_BOOK_EXPORT = 484;
constexpr int IDC_BOOK_DESCRIPTION = 530;
constexpr UINT IDB_BOOK_BACKGROUND = 2015;
constexpr int kBookDlgWidth = 433;
constexpr int kBookDlgHeight = 457;

// Notices the book adds to its own texts.
constexpr UINT IDS_BOOK_UNREADABLE = 9003;
constexpr UINT IDS_BOOK_IMPORT_REFUSED = 9004;
constexpr UINT IDS_BOOK_IMPORT_DROPPED = 9005;  // "%d addresses were not imported: the book is full"

// The open and save dialogs of Import and Export. The real one is Qt's own
// (not the desktop's) file dialog, so that tests find and drive it.
class IBookFileDialogs {
public:
    virtual ~IBookFileDialogs() = default;
    // A book file to read or to write, starting in `folder`, with the filter
    // "(*.log)". FALSE when the user cancelled.
    virtual BOOL AskOpenPath(CWnd* owner, const std::string& folder, std::string* path) = 0;
    virtual BOOL AskSavePath(CWnd* owner, const std::string& folder, std::string* path) = 0;
};

class CBookFileDialogs : public IBookFileDialogs {
public:
    BOOL AskOpenPath(CWnd* owner, const std::string& folder, std::string* path) override;
    BOOL AskSavePath(CWnd* owner, const std::string& folder, std::string* path) override;
    // The one the book uses unless it is given another.
    static CBookFileDialogs& Default();
};

class CAddressBookDlg : public CSkinDialog, private IBookQuestions {
public:
    // The book file is <location>/Log/ConnectInfoEx.log. `messageAlpha` is
    // the opacity of the question and notice boxes (Opacity\09).
    CAddressBookDlg(CWnd* parent, BYTE alpha, const std::string& location, BOOL passwordSaveAllowed,
                    HINSTANCE resLib, BYTE messageAlpha);
    ~CAddressBookDlg() override;

    void SetFileDialogs(IBookFileDialogs* dialogs) { m_pFiles = dialogs ? dialogs : &CBookFileDialogs::Default(); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL DestroyWindow() override;

    // Fills the list from the book (column setup included).
    void FillList();
    // Column 0 adds a row at the end; column n > 0 sets that column of the
    // last row. Texts are kept to 259 bytes.
    void SetListRowText(int column, const char* text);

    // After IDOK: the chosen entry (chosen is false when none was).
    const BookChoice& Choice() const { return m_choice; }
    const AddressBookDlgState& State() const { return m_state; }
    // The lines of the last box the book showed (tests).
    const std::vector<std::string>& LastMessage() const { return m_lastMessage; }

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnOk, m_btnCancel, m_btnDelete, m_btnEdit, m_btnSave, m_btnImport, m_btnExport;
    CSkinEdit m_editDescription;
    BYTE m_nAlpha;

    DECLARE_MESSAGE_MAP()

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnDelete();
    void OnEdit();
    void OnSave();
    void OnImport();
    void OnExport();
    LRESULT OnLoadNotice(WPARAM, LPARAM);

    // The enabled and shown states of the buttons and the editor from the
    // book state, and the focus it asks for.
    void ShowState();
    // One line (or up to three) in the skinned box; TRUE for OK.
    BOOL Ask(const char* const* lines, int count, int buttons);
    // A text of the resource library, whatever module is current.
    std::string Text(UINT id) const;

    BOOL AskReplaceAll() override;
    BOOL AskReplaceOne(const std::string& addressLower, int port) override;

    AddressBookDlgState m_state;
    BookFileStatus m_loadStatus = BookFileStatus::Ok;
    BookChoice m_choice;
    std::string m_strLocation;
    std::string m_strBookPath;
    HINSTANCE m_hResLib;
    BYTE m_nMessageAlpha;
    IBookFileDialogs* m_pFiles;
    bool m_bSaved = false;
    std::vector<std::string> m_lastMessage;
};
