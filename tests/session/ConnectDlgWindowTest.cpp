// The connect dialog and the address book as a user drives them: real
// widgets, real keys and clicks, the real Qt file dialog, offscreen.
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Registry.h"
#include "session/AddressBookDlg.h"
#include "session/ConnectDlg.h"
#include "tests/session/BookTestFiles.h"
#include "ui/MessageDlg.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestHost.h"

using namespace uitest;

namespace {

using booktest::ReadAll;
using booktest::ReadBook;
using booktest::WriteAll;
using booktest::Entry;

BOOL Resolve(const std::string& name, std::string* dotted)
{
    if (name != "nvr.example")
        return FALSE;
    *dotted = "10.9.8.7";
    return TRUE;
}

template <class Dlg> INT_PTR RunWith(Dlg& dlg, std::function<void(Dlg&)> inside)
{
    QTimer::singleShot(0, [&] {
        // WaitFor's result is ignored, so the body runs even if the dialog never appeared in time;
        // its expectations then fail instead of the test hanging before DoModal's loop gets a body
        // to run.
        wintest::WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs);
        inside(dlg);
    });
    // DoModal blocks in its own event loop, and the zero-delay shot queued above fires inside that
    // loop. The body must therefore end the dialog itself; every body here ends with an OK or
    // Cancel click, which is what lets DoModal return its result.
    return dlg.DoModal();
}

// Each character goes in as a separate key event with Key_unknown and the character as its text.
// The edit's own handling then applies, including its length limit, so text is cut exactly as a
// user's typing would be.
void TypeInto(CEdit& edit, const QString& text)
{
    edit.GetLineEdit()->setFocus();
    for (QChar c : text)
        wintest::Key(edit.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
}

// Select-all followed by one Backspace empties the edit whatever it held, an already empty edit
// included, before the new text is typed.
void ClearAndType(CEdit& edit, const QString& text)
{
    edit.GetLineEdit()->selectAll();
    wintest::Key(edit.GetLineEdit(), Qt::Key_Backspace);
    TypeInto(edit, text);
}

// The click lands 5 pixels in from the button's top-left corner rather than at its centre.
void ClickButton(CWnd& button) { wintest::Click(button.GetWidget(), QPoint(5, 5)); }

// A visible top-level widget of `size` other than `except`.
QWidget* FindTopLevel(QSize size, QWidget* except)
{
    // The message box is recognised only by its fixed kMessageDlgWidth by kMessageDlgHeight size.
    // The owner is skipped in case it shares that size, and the first match in topLevelWidgets
    // order wins; with no match the result is null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && w->size() == size)
            return w;
    return nullptr;
}

// Later, answers the next skinned message box: OK or Cancel; `seen` counts
// the boxes answered.
void AnswerBoxes(int* seen, bool ok, QWidget* owner, int max = 1000)
{
    // The function reschedules itself every 10 ms, so it can answer boxes that open inside a modal
    // loop the test body is blocked in. `seen` is shared by pointer, so the caller's counter must
    // outlive every pending shot.
    QTimer::singleShot(10, [=] {
        // The check also runs on entry, so a call made with *seen already at max answers nothing
        // and schedules nothing.
        if (*seen >= max)
            return;
        QWidget* box = FindTopLevel(QSize(kMessageDlgWidth, kMessageDlgHeight), owner);
        if (box) {
            ++*seen;
            // Only the first box answered is saved as a screenshot.
            if (*seen == 1)
                rztest::SaveScreenshot(box, "dialog_book_question");
            // OK sits at (110, 103) beside Cancel and at (154, 103) alone.
            const QPoint at = ok ? QPoint(160, 116) : QPoint(290, 116);
            // If nothing but the box itself is under the point, Escape is sent to the box instead
            // of a click.
            QWidget* button = box->childAt(at);
            if (button && button != box)
                wintest::Click(button, button->mapFrom(box, at));
            else
                wintest::Key(box, Qt::Key_Escape);
            // After the max-th answer no further shot is queued, so any later box is not answered
            // from here.
            if (*seen >= max)
                return;
        }
        // While no box is found and fewer than max have been answered, polling goes on for as long
        // as the event loop runs.
        AnswerBoxes(seen, ok, owner, max);
    });
}

// Later, picks `path` in the Qt file dialog that Import or Export opens.
void PickInFileDialog(const std::string& path, std::string* folderSeen)
{
    // The function polls every 10 ms for a visible QFileDialog and records the folder it opened
    // in. It then selects `path` and accepts, just as a user picking the file would. Until such a
    // dialog shows up it keeps rescheduling itself, so it must be armed before the click that
    // opens it.
    QTimer::singleShot(10, [=] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) {
                *folderSeen = fd->directory().absolutePath().toStdString();
                fd->selectFile(QString::fromStdString(path));
                // Accepting ends the file dialog's own modal loop, which hands control back to the
                // Import or Export handler with the selected path.
                static_cast<QDialog*>(fd)->accept();
                return;
            }
        PickInFileDialog(path, folderSeen);
    });
}

// Each test gets a fresh temporary directory that serves as the config directory, and the address
// book and registry file are read back from there once a dialog has closed.
class ConnectWindowTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_tmp.UseAsConfigDir();
        // The export test expects the file dialog to open in this Log folder. mkdir fails the
        // setup if the folder already exists.
        ASSERT_EQ(mkdir(m_tmp.file("Log").c_str(), 0755), 0);
    }
    // `now` always returns 1700000000, so the last_use written for a connection can be checked
    // exactly. Resolving goes through Resolve above, and passwordSave is FALSE only for the
    // pass_save=no test.
    ConnectDlgContext Context(BOOL passwordSave = TRUE)
    {
        ConnectDlgContext c;
        c.passwordSaveAllowed = passwordSave;
        c.logFolderOk = TRUE;
        c.location = m_tmp.path();
        c.resLib = Bundle();
        c.resolve = Resolve;
        c.now = [] { return DWORD{1700000000}; };
        return c;
    }
    std::string Book() const { return BookPath(m_tmp.path()); }
    // The whole book file is overwritten with the bytes BuildBookBytes makes from `entries`.
    void WriteBook(const std::vector<ServerEntry>& entries) { WriteAll(Book(), BuildBookBytes(entries)); }

    rztest::TempDir m_tmp;
};

} // namespace

TEST_F(ConnectWindowTest, TypedServerGivesTheRequestAndStoresNoPassword)
{
    // The 230 given here is the layered alpha that is checked inside the body.
    CConnectDlg dlg(&host, 230, 0, Context());
    const INT_PTR result = RunWith<CConnectDlg>(dlg, [](CConnectDlg& d) {
        EXPECT_EQ(d.GetWidget()->size(), QSize(kConnectDlgWidth, kConnectDlgHeight));
        EXPECT_EQ(d.GetLayeredAlpha(), 230);
        // The body drags the window; a press on an edit does not.
        QWidget* w = d.GetWidget();
        const QPoint before = w->pos();
        // Pressing at (60,140) and releasing at (80,150) is a move of (20,10), so the window must
        // shift by exactly that much.
        wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(60, 140), Qt::LeftButton, Qt::LeftButton);
        wintest::Mouse(w, QEvent::MouseMove, QPoint(80, 150), Qt::NoButton, Qt::LeftButton, w->mapToGlobal(QPoint(80, 150)));
        wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(80, 150), Qt::LeftButton, Qt::NoButton,
                       before + QPoint(80, 150));
        EXPECT_EQ(w->pos(), before + QPoint(20, 10));
        // A fresh registry: the default port, Modify shown, the port edit off.
        EXPECT_TRUE(d.m_btnModify.IsWindowVisible());
        EXPECT_FALSE(d.m_btnDefault.IsWindowVisible());
        EXPECT_FALSE(d.m_editPort.IsWindowEnabled());
        EXPECT_EQ(d.m_editPassword.GetLineEdit()->echoMode(), QLineEdit::Password);
        // The address edit accepts at most 127 characters.
        EXPECT_EQ(d.m_editAddress.GetLimitText(), 127u);
        TypeInto(d.m_editAddress, QStringLiteral("127.0.0.1"));
        ClickButton(d.m_btnModify);
        EXPECT_TRUE(d.m_editPort.IsWindowEnabled());
        EXPECT_TRUE(d.m_btnDefault.IsWindowVisible());
        TypeInto(d.m_editPort, QStringLiteral("2001x99"));  // five characters: "2001x"
        // Only eight characters of operator-long survive, leaving "operator", and the
        // ten-character password is likewise cut to "pw123456".
        TypeInto(d.m_editUserId, QStringLiteral("operator-long"));
        TypeInto(d.m_editPassword, QStringLiteral("pw12345678"));
        TypeInto(d.m_editDescription, QStringLiteral("Front gate"));
        // The display shows eight echo characters, all equal to the first one, so no typed
        // character appears in clear.
        EXPECT_EQ(d.m_editPassword.GetLineEdit()->displayText(), QString(8, d.m_editPassword.GetLineEdit()->displayText().at(0)));
        rztest::SaveScreenshot(d.GetWidget(), "dialog_connect");
        ClickButton(d.m_btnOk);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.Request().address, "127.0.0.1");
    // The port edit held "2001x", yet the request carries 2001.
    EXPECT_EQ(dlg.Request().port, 2001);
    EXPECT_EQ(dlg.Request().userId, "operator");
    EXPECT_EQ(dlg.Request().password, "pw123456");
    EXPECT_EQ(dlg.Request().description, "Front gate");
    // The registry and the book keep the server but never the password.
    const std::vector<BYTE> reg = ReadAll(RegistryFilePath());
    const std::string regText(reg.begin(), reg.end());
    EXPECT_EQ(regText.find("pw123456"), std::string::npos);
    const std::vector<BYTE> book = ReadAll(Book());
    EXPECT_EQ(std::string(book.begin(), book.end()).find("pw123456"), std::string::npos);
    const std::vector<ServerEntry> entries = ReadBook(Book());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "127.0.0.1");
    EXPECT_EQ(entries[0].port, 2001);
    // last_use is exactly the fixed clock value from Context.
    EXPECT_EQ(entries[0].last_use, 1700000000u);

    // Opened again: the last server, the typed port, an empty password.
    CConnectDlg again(&host, 255, 0, Context());
    RunWith<CConnectDlg>(again, [](CConnectDlg& d) {
        EXPECT_EQ(d.m_editAddress.GetLineEdit()->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(d.m_editPort.GetLineEdit()->text(), QStringLiteral("2001"));
        // The port edit stays enabled because a non-default port was saved.
        EXPECT_TRUE(d.m_editPort.IsWindowEnabled());
        EXPECT_EQ(d.m_editUserId.GetLineEdit()->text(), QStringLiteral("operator"));
        EXPECT_TRUE(d.m_editPassword.GetLineEdit()->text().isEmpty());
        EXPECT_EQ(d.m_editDescription.GetLineEdit()->text(), QStringLiteral("Front gate"));
        ClickButton(d.m_btnCancel);
    });
}

TEST_F(ConnectWindowTest, RefusalsKeepTheDialogOpen)
{
    CConnectDlg dlg(&host, 255, 0, Context());
    const INT_PTR result = RunWith<CConnectDlg>(dlg, [](CConnectDlg& d) {
        TypeInto(d.m_editAddress, QStringLiteral("nvr.example"));
        TypeInto(d.m_editUserId, QStringLiteral("admin"));
        ClickButton(d.m_btnModify);
        // 0 and 65535 are refused while 65534 below is accepted. After each refusal the port edit
        // is empty, so the next value is typed into a blank edit.
        for (const char* bad : {"0", "65535", "abc", ""}) {
            ClearAndType(d.m_editPort, QString::fromLatin1(bad));
            TypeInto(d.m_editPassword, QStringLiteral("x"));
            ClickButton(d.m_btnOk);
            EXPECT_TRUE(d.GetWidget()->isVisible()) << bad;
            EXPECT_TRUE(d.m_editPort.GetLineEdit()->text().isEmpty()) << bad;
        }
        // A good port but no password: nothing happens.
        TypeInto(d.m_editPort, QStringLiteral("65534"));
        // The password is cleared by setting the text directly, not with keys.
        d.m_editPassword.SetWindowText("");
        ClickButton(d.m_btnOk);
        EXPECT_TRUE(d.GetWidget()->isVisible());
        // Default: 2000 whatever the disabled edit showed.
        ClickButton(d.m_btnDefault);
        EXPECT_FALSE(d.m_editPort.IsWindowEnabled());
        TypeInto(d.m_editPassword, QStringLiteral("secret"));
        ClickButton(d.m_btnOk);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.Request().port, 2000);
    // The host name resolves for the session; the book keeps the name.
    EXPECT_EQ(dlg.Request().address, "10.9.8.7");
    ASSERT_EQ(ReadBook(Book()).size(), 1u);
    EXPECT_EQ(ReadBook(Book())[0].address, "nvr.example");
}

TEST_F(ConnectWindowTest, FullBookShowsTheNoticeAndStillConnects)
{
    std::vector<ServerEntry> full;
    for (int i = 0; i < kMaxBookEntries; ++i)
        full.push_back(Entry("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), 2000, 100 + i));
    WriteBook(full);
    // A byte snapshot taken before connecting lets the test prove the full book is left unchanged.
    const std::vector<BYTE> before = ReadAll(Book());
    CConnectDlg dlg(&host, 255, 0, Context());
    int boxes = 0;
    const INT_PTR result = RunWith<CConnectDlg>(dlg, [&](CConnectDlg& d) {
        TypeInto(d.m_editAddress, QStringLiteral("192.168.7.7"));
        TypeInto(d.m_editUserId, QStringLiteral("admin"));
        TypeInto(d.m_editPassword, QStringLiteral("secret"));
        // The answerer is armed before the click because the notice appears modally inside the OK
        // handler. The limit of 1 lets exactly one box be answered.
        AnswerBoxes(&boxes, true, d.GetWidget(), 1);
        ClickButton(d.m_btnOk);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(dlg.Request().address, "192.168.7.7");
    EXPECT_EQ(ReadAll(Book()), before);
}

TEST_F(ConnectWindowTest, BookChoiceFillsTheDialogAndAnAddressChangeDropsTheDescription)
{
    // Rows come out ordered by last use, newest first: 9, 7, 5. That is why row 0 is 10.1.1.9.
    WriteBook({Entry("10.1.1.5", 2000, 5, "viewer", "Old"), Entry("10.1.1.9", 2100, 9, "admin", "Warehouse"),
               Entry("10.1.1.7", 2000, 7, "guest", "Lobby")});
    CConnectDlg dlg(&host, 255, 0, Context());
    RunWith<CConnectDlg>(dlg, [&](CConnectDlg& d) {
        TypeInto(d.m_editPassword, QStringLiteral("secret"));
        // The Book click runs the address book modally, so the code that drives it is queued on a
        // timer before the click, the same way RunWith drives the outer dialog.
        QTimer::singleShot(0, [&] {
            wintest::WaitFor([&] { return d.RunningBook() && d.RunningBook()->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            CAddressBookDlg& book = *d.RunningBook();
            EXPECT_FALSE(d.GetWidget()->isVisible());  // the connect dialog hides meanwhile
            ASSERT_EQ(book.m_list.GetItemCount(), 3);
            EXPECT_STREQ(book.m_list.GetItemText(0, 0).GetString(), "10.1.1.9");
            rztest::SaveScreenshot(book.GetWidget(), "dialog_address_book");
            CRect row;
            book.m_list.GetItemRect(0, &row, LVIR_BOUNDS);
            // The click lands 20 px right of and 3 px below the row's top-left corner, inside the
            // first column.
            wintest::Click(book.m_list.GetWidget(), QPoint(row.left + 20, row.top + 3));
            EXPECT_TRUE(book.m_btnOk.IsButtonEnabled());
            ClickButton(book.m_btnOk);
        });
        ClickButton(d.m_btnBook);
        EXPECT_TRUE(d.GetWidget()->isVisible());
        EXPECT_EQ(d.m_editAddress.GetLineEdit()->text(), QStringLiteral("10.1.1.9"));
        EXPECT_EQ(d.m_editPort.GetLineEdit()->text(), QStringLiteral("2100"));
        EXPECT_TRUE(d.m_editPort.IsWindowEnabled());
        EXPECT_EQ(d.m_editUserId.GetLineEdit()->text(), QStringLiteral("admin"));
        // Choosing from the book empties the password that was typed before the book opened.
        EXPECT_TRUE(d.m_editPassword.GetLineEdit()->text().isEmpty());
        EXPECT_EQ(d.m_editDescription.GetLineEdit()->text(), QStringLiteral("Warehouse"));
        // Typing one more character changes the address, and that change empties the description
        // taken from the book.
        TypeInto(d.m_editAddress, QStringLiteral("0"));
        EXPECT_TRUE(d.m_editDescription.GetLineEdit()->text().isEmpty());
        ClickButton(d.m_btnCancel);
    });
}

// The book on its own: delete, edit, export and import through the Qt file
// dialog, the questions about duplicates, and the 2000 limit.
class BookWindowTest : public ConnectWindowTest {
protected:
    // The last message is read after DoModal returns and stored in m_lastMessage, so tests can
    // check it once the dialog is gone. It is cleared first so that each run leaves only its own
    // message.
    INT_PTR RunBook(std::function<void(CAddressBookDlg&)> inside, BOOL passwordSave = TRUE)
    {
        CAddressBookDlg book(&host, 255, m_tmp.path(), passwordSave, Bundle(), 230);
        m_lastMessage.clear();
        const INT_PTR r = RunWith<CAddressBookDlg>(book, [&](CAddressBookDlg& b) { inside(b); });
        m_lastMessage = book.LastMessage();
        return r;
    }
    static void SelectRow(CAddressBookDlg& b, int index)
    {
        CRect row;
        b.m_list.GetItemRect(index, &row, LVIR_BOUNDS);
        wintest::Click(b.m_list.GetWidget(), QPoint(row.left + 20, row.top + 3));
    }
    std::vector<std::string> m_lastMessage;
};

TEST_F(BookWindowTest, DeleteAndEditReachTheFileEvenAfterCancel)
{
    // The port-0 entry is neither listed (3 rows from 4 entries) nor written back; the file keeps
    // two entries after one delete.
    WriteBook({Entry("a.example", 2000, 5), Entry("b.example", 2000, 9), Entry("c.example", 2000, 7),
               Entry("skipped", 0, 99)});
    const INT_PTR r = RunBook([](CAddressBookDlg& b) {
        EXPECT_EQ(b.GetWidget()->size(), QSize(kBookDlgWidth, kBookDlgHeight));
        EXPECT_EQ(b.GetLayeredAlpha(), 255);
        EXPECT_FALSE(b.m_btnOk.IsButtonEnabled());
        EXPECT_FALSE(b.m_btnSave.IsWindowVisible());
        ASSERT_EQ(b.m_list.GetItemCount(), 3);
        EXPECT_EQ(b.m_list.GetColumnCount(), 4);
        // Row 0 holds b.example because its last use, 9, is the highest.
        SelectRow(b, 0);  // b.example
        ClickButton(b.m_btnDelete);
        // The row that took its place is shown selected.
        EXPECT_EQ(b.m_list.GetItemCount(), 2);
        // c.example moves up to index 0 and becomes the selection, which is why Edit then acts on
        // it.
        EXPECT_TRUE(b.m_list.GetItemState(0, LVIS_SELECTED));
        EXPECT_EQ(b.State().m_nSelected, 0);
        ClickButton(b.m_btnEdit);
        EXPECT_TRUE(b.m_btnSave.IsWindowVisible());
        EXPECT_TRUE(b.m_editDescription.IsWindowEnabled());
        TypeInto(b.m_editDescription, QStringLiteral("Loading bay"));
        ClickButton(b.m_btnSave);
        // With four columns, the description sits in column 3.
        EXPECT_STREQ(b.m_list.GetItemText(0, 3).GetString(), "Loading bay");
        EXPECT_FALSE(b.m_editDescription.IsWindowEnabled());
        // Edit, type, then another row: the typed text is dropped.
        ClickButton(b.m_btnEdit);
        TypeInto(b.m_editDescription, QStringLiteral(" dropped"));
        // Choosing another row ends the edit without saving " dropped".
        SelectRow(b, 1);
        EXPECT_FALSE(b.m_editDescription.IsWindowEnabled());
        ClickButton(b.m_btnCancel);
    });
    // Cancel only sets the result; the delete and the saved description were already in the file.
    EXPECT_EQ(r, IDCANCEL);
    const std::vector<ServerEntry> after = ReadBook(Book());
    ASSERT_EQ(after.size(), 2u);
    // The file order is c then a, by last use, with the port-0 entry gone.
    EXPECT_EQ(after[0].address, "c.example");
    EXPECT_EQ(after[0].description, "Loading bay");
    EXPECT_EQ(after[1].address, "a.example");
    EXPECT_EQ(after[1].description, "");
}

TEST_F(BookWindowTest, ExportThenImportThroughTheFileDialog)
{
    WriteBook({Entry("a.example", 2000, 5, "u1", "A"), Entry("b.example", 2000, 9, "u2", "B")});
    const std::string exported = m_tmp.file("Log/shared.log");
    std::string folder;
    RunBook([&](CAddressBookDlg& b) {
        PickInFileDialog(exported, &folder);
        ClickButton(b.m_btnExport);
        ClickButton(b.m_btnCancel);
    });
    EXPECT_EQ(folder, QDir(QString::fromStdString(m_tmp.file("Log"))).absolutePath().toStdString());
    // Export writes a byte-for-byte copy of the book.
    EXPECT_EQ(ReadAll(exported), ReadAll(Book()));

    // Another book with both duplicates (changed) and one new entry. The
    // replace-all question comes once; Cancel asks about each duplicate.
    WriteAll(exported, BuildBookBytes({Entry("A.EXAMPLE", 2000, 50, "x", "A2"), Entry("b.example", 2000, 60, "y", "B2"),
                                       Entry("c.example", 2001, 70, "z", "C")}));
    int boxes = 0;
    RunBook([&](CAddressBookDlg& b) {
        PickInFileDialog(exported, &folder);
        // A.EXAMPLE counts as a duplicate of a.example, so addresses are compared without regard
        // to case. That leaves c.example as the only new entry and gives three rows.
        AnswerBoxes(&boxes, false, b.GetWidget(), 3);
        ClickButton(b.m_btnImport);
        EXPECT_EQ(b.m_list.GetItemCount(), 3);
        // c.example comes first because its imported last use, 70, is the newest.
        EXPECT_STREQ(b.m_list.GetItemText(0, 0).GetString(), "c.example");
        // The rows were rebuilt: nothing is selected, so OK waits for a row.
        EXPECT_FALSE(b.m_btnOk.IsButtonEnabled());
        SelectRow(b, 0);
        ClickButton(b.m_btnOk);
    });
    EXPECT_EQ(boxes, 3);  // one replace-all question, then one for each duplicate
    std::vector<ServerEntry> after = ReadBook(Book());
    ASSERT_EQ(after.size(), 3u);
    // The file order is c (70), b (9), a (5), so index 1 is b.example with its old description.
    EXPECT_EQ(after[1].description, "B");  // kept: each question was cancelled

    boxes = 0;
    RunBook([&](CAddressBookDlg& b) {
        PickInFileDialog(exported, &folder);
        // One OK answer covers every duplicate, so no question is asked per entry.
        AnswerBoxes(&boxes, true, b.GetWidget(), 1);
        ClickButton(b.m_btnImport);
        ClickButton(b.m_btnCancel);
    });
    EXPECT_EQ(boxes, 1);
    after = ReadBook(Book());
    ASSERT_EQ(after.size(), 3u);
    // The imported last uses 70, 60 and 50 now set the order, together with the imported
    // descriptions.
    EXPECT_EQ(after[0].description, "C");
    EXPECT_EQ(after[1].description, "B2");
    EXPECT_EQ(after[2].description, "A2");
}

TEST_F(BookWindowTest, ImportStopsAtTheLimitAndRefusesForeignFiles)
{
    std::vector<ServerEntry> book;
    // 1990 entries already in the book plus 20 new ones is 10 over the 2000 limit, which matches
    // the 10 in the message.
    for (int i = 0; i < 1990; ++i)
        book.push_back(Entry("h" + std::to_string(i) + ".example", 2000, 1000 + i));
    WriteBook(book);
    std::vector<ServerEntry> more;
    for (int i = 0; i < 20; ++i)
        more.push_back(Entry("n" + std::to_string(i) + ".example", 2000, 5000 + i));
    const std::string import = m_tmp.file("more.log");
    WriteAll(import, BuildBookBytes(more));
    std::string folder;
    int boxes = 0;
    RunBook([&](CAddressBookDlg& b) {
        PickInFileDialog(import, &folder);
        AnswerBoxes(&boxes, true, b.GetWidget(), 1);
        ClickButton(b.m_btnImport);
        EXPECT_EQ(b.m_list.GetItemCount(), kMaxBookEntries);
        ClickButton(b.m_btnCancel);
    });
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(m_lastMessage.size(), 1u);
    EXPECT_EQ(m_lastMessage[0], "10 addresses were not imported: the book is full");
    EXPECT_EQ(ReadBook(Book()).size(), static_cast<size_t>(kMaxBookEntries));

    const std::string foreign = m_tmp.file("notes.log");
    // 600 bytes of 'x' do not form a book, so the import is refused and the list stays at the
    // limit.
    WriteAll(foreign, std::vector<BYTE>(600, 'x'));
    boxes = 0;
    RunBook([&](CAddressBookDlg& b) {
        PickInFileDialog(foreign, &folder);
        AnswerBoxes(&boxes, true, b.GetWidget(), 1);
        ClickButton(b.m_btnImport);
        EXPECT_EQ(b.m_list.GetItemCount(), kMaxBookEntries);
        ClickButton(b.m_btnCancel);
    });
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(m_lastMessage.size(), 1u);
    EXPECT_EQ(m_lastMessage[0], ResLoadString(Bundle(), IDS_BOOK_IMPORT_REFUSED));
}

TEST_F(BookWindowTest, AnUnreadableBookIsNotReplacedOnClose)
{
    std::vector<BYTE> damaged(2000, 0xAB);  // not a book: its first word is not 8200
    WriteAll(Book(), damaged);
    int boxes = 0;
    RunBook([&](CAddressBookDlg& b) {
        AnswerBoxes(&boxes, true, b.GetWidget(), 1);
        // The box comes up when the book opens, with no click, so the body waits for that answer
        // before it checks the list.
        wintest::WaitFor([&] { return boxes == 1; }, rztest::kEventWaitMs);
        EXPECT_EQ(b.m_list.GetItemCount(), 0);
        ClickButton(b.m_btnCancel);
    });
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(m_lastMessage.size(), 1u);
    EXPECT_EQ(m_lastMessage[0], ResLoadString(Bundle(), IDS_BOOK_UNREADABLE));
    // Closing leaves the damaged bytes on disk exactly as they were.
    EXPECT_EQ(ReadAll(Book()), damaged);
}

// "pass_save=no": the user id is neither pre-filled nor taken from the book,
// and the book has no user id column, so Save writes column 2.
TEST_F(ConnectWindowTest, WithoutPasswordSavingTheUserIdIsNeverFilledIn)
{
    // The registry is given ID=admin, so an empty user id edit shows the saved id being ignored
    // rather than simply missing.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kServerIPKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The array is zero-padded to 16 bytes after "admin", and all 16 bytes are stored.
    const BYTE id[16] = {'a', 'd', 'm', 'i', 'n'};
    RegSetValueEx(key, "ID", 0, REG_SZ, id, sizeof id);
    RegCloseKey(key);
    WriteBook({Entry("10.1.1.9", 2100, 9, "admin", "Warehouse")});
    CConnectDlg dlg(&host, 255, 0, Context(FALSE));
    RunWith<CConnectDlg>(dlg, [&](CConnectDlg& d) {
        EXPECT_TRUE(d.m_editUserId.GetLineEdit()->text().isEmpty());
        QTimer::singleShot(0, [&] {
            wintest::WaitFor([&] { return d.RunningBook() && d.RunningBook()->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            CAddressBookDlg& book = *d.RunningBook();
            // Without password saving the book shows one column fewer.
            EXPECT_EQ(book.m_list.GetColumnCount(), 3);
            CRect row;
            book.m_list.GetItemRect(0, &row, LVIR_BOUNDS);
            wintest::Click(book.m_list.GetWidget(), QPoint(row.left + 20, row.top + 3));
            ClickButton(book.m_btnEdit);
            ClearAndType(book.m_editDescription, QStringLiteral("Dock"));
            ClickButton(book.m_btnSave);
            EXPECT_STREQ(book.m_list.GetItemText(0, 2).GetString(), "Dock");
            ClickButton(book.m_btnOk);
        });
        ClickButton(d.m_btnBook);
        EXPECT_EQ(d.m_editAddress.GetLineEdit()->text(), QStringLiteral("10.1.1.9"));
        EXPECT_TRUE(d.m_editUserId.GetLineEdit()->text().isEmpty());
        EXPECT_EQ(d.m_editDescription.GetLineEdit()->text(), QStringLiteral("Dock"));
        ClickButton(d.m_btnCancel);
    });
    ASSERT_EQ(ReadBook(Book()).size(), 1u);
    EXPECT_EQ(ReadBook(Book())[0].description, "Dock");
}
