/*
 * Puts a QLineEdit over the edit window's widget so that the window-message flow drives a Qt text
 * field. KeyFilter watches the field and its host: it keeps the field sized to the host, turns
 * each key press into WM_KEYDOWN and, when the key makes one, WM_CHAR, each walked through
 * PreTranslateMessage before the window gets it, and passes focus changes on as WM_SETFOCUS and
 * WM_KILLFOCUS. DefWindowProc carries out the editing, clipboard and length-limit handling on the
 * field, while clipboard paste, drops and the context menu's Paste all go through
 * InsertOutsideText and CanInsertText. m_strText mirrors the field's text on each change and is
 * pushed back by OnWindowTextSet; since handlers can destroy the window, the handle is looked up
 * again after each send.
 */
#include "platform/win/Edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>

// The field itself: its context menu and drops go through the window.
class CEdit::Line : public QLineEdit {
public:
    Line(CEdit* owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {}
    CEdit* m_owner;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // Held by QPointer so that if the menu is destroyed during exec the later delete sees
        // null.
        QPointer<QMenu> menu = createStandardContextMenu();
        const HWND self = m_owner ? m_owner->GetSafeHwnd() : nullptr;
        for (QAction* a : menu->actions()) {
            UINT message = 0;
            if (a->objectName() == QLatin1String("edit-paste"))
                message = WM_PASTE;
            else if (a->objectName() == QLatin1String("edit-cut"))
                message = WM_CUT;
            if (!message)
                continue;
            // Paste and Cut are rewired to send WM_PASTE and WM_CUT to the window by its handle,
            // so the window's handling, the length limit and CanInsertText apply; the other
            // actions keep their own behaviour.
            a->disconnect(SIGNAL(triggered(bool)));
            QObject::connect(a, &QAction::triggered, menu, [self, message] { ::SendMessage(self, message, 0, 0); });
        }
        menu->exec(e->globalPos());
        delete menu;
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // A drag whose text CanInsertText refuses is turned away on entry, so it is never offered
        // a drop.
        if (!m_owner || !e->mimeData()->hasText() ||
            !m_owner->CanInsertText(CString(e->mimeData()->text().toUtf8().toStdString()))) {
            e->ignore();
            return;
        }
        QLineEdit::dragEnterEvent(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        if (!m_owner || !e->mimeData()->hasText()) {
            e->ignore();
            return;
        }
        // Text moved within the field changes neither its length nor its
        // characters: the field moves it itself.
        if (e->source() == this && e->dropAction() == Qt::MoveAction) {
            QLineEdit::dropEvent(e);
            return;
        }
        // Anything else goes in as a paste would, at the drop point.
        const int at = cursorPositionAt(e->position().toPoint());
        // Clearing the selection makes the drop go in at the drop point instead of replacing the
        // selected text.
        deselect();
        setCursorPosition(at);
        if (m_owner->InsertOutsideText(e->mimeData()->text()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
};

class CEdit::KeyFilter : public QObject {
public:
    explicit KeyFilter(CEdit* owner) : m_owner(owner) {}
    CEdit* m_owner;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Each resize of the host keeps the field covering its whole client area.
        if (watched == m_owner->GetWidget() && e->type() == QEvent::Resize) {
            if (m_owner->m_pLine)
                m_owner->m_pLine->setGeometry(m_owner->GetWidget()->rect());
            return false;
        }
        // A field half-way through its destruction is no longer a Line.
        auto* line = dynamic_cast<Line*>(watched);
        // ~CEdit clears the field's owner, so events for a field whose CEdit is gone are passed on
        // untouched.
        if (!line || line->m_owner != m_owner)
            return false;
        if (e->type() == QEvent::KeyPress)
            return m_owner->HandleKeyPress(static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::ShortcutOverride) {
            // Every key of the field goes through HandleKeyPress, also the
            // ones a window shortcut would take.
            e->accept();
            return true;
        }
        // Focus events are reported to the window and still left to the field.
        if (e->type() == QEvent::FocusIn)
            ::SendMessage(m_owner->GetSafeHwnd(), WM_SETFOCUS, 0, 0);
        else if (e->type() == QEvent::FocusOut)
            ::SendMessage(m_owner->GetSafeHwnd(), WM_KILLFOCUS, 0, 0);
        return false;
    }
};

CEdit::CEdit() = default;

CEdit::~CEdit()
{
    // The filter is removed from both objects before it is deleted, and the field's owner is
    // cleared because the field can outlive this object as a child of its host.
    if (m_pLine)
        m_pLine->removeEventFilter(m_pFilter);
    if (GetWidget())
        GetWidget()->removeEventFilter(m_pFilter);
    delete m_pFilter;
    m_pFilter = nullptr;
    if (m_pLine)
        static_cast<Line*>(m_pLine.data())->m_owner = nullptr;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, "EDIT", "", style | WS_CHILD, rect, parent, id);
}

void CEdit::PreSubclassWindow()
{
    QWidget* host = GetWidget();
    auto* line = new Line(this, host);
    m_pLine = line;
    m_pFilter = new KeyFilter(this);
    line->setGeometry(host->rect());
    line->setFrame(false);
    // Text set on the window before the field existed is carried into it.
    line->setText(QString::fromUtf8(m_strText.GetString()));
    if (m_dwStyle & ES_PASSWORD)
        line->setEchoMode(QLineEdit::Password);
    if (m_dwStyle & ES_READONLY)
        line->setReadOnly(true);
    line->setAcceptDrops(true);
    line->installEventFilter(m_pFilter);
    host->installEventFilter(m_pFilter);
    host->setFocusProxy(line);
    line->show();
    if (CFont* font = GetFont())
        if (font->GetHandle())
            line->setFont(QFontFromLogFont(font->GetHandle()->lf));
    const HWND self = GetSafeHwnd();
    // The lambda keeps the handle, not this, and looks the window up each time, so a change after
    // the window is destroyed does nothing.
    QObject::connect(line, &QLineEdit::textChanged, line, [self] {
        if (auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(self)))
            edit->TextChanged();
    });
    CWnd::PreSubclassWindow();
}

void CEdit::TextChanged()
{
    // While m_bSyncing is set, changes neither update m_strText nor send EN_CHANGE.
    if (!m_pLine || m_bSyncing)
        return;
    m_strText = m_pLine->text().toUtf8().toStdString();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CEdit::OnWindowTextSet()
{
    if (!m_pLine)
        return;
    // Text set by the program is not cut to the limit, as with the
    // system's edit control: the limit holds for what the user enters.
    const QString text = QString::fromUtf8(m_strText.GetString());
    // setText only runs when the text differs, so an unchanged text sends no EN_CHANGE.
    if (m_pLine->text() != text)
        m_pLine->setText(text);
}

void CEdit::SetLimitText(UINT max) { m_nLimit = max; }

int CEdit::RoomLeft() const
{
    // A limit of 0 means no limit.
    if (!m_pLine || m_nLimit == 0)
        return 0x7FFFFFFF;
    // Selected text counts as room because typing replaces it: limit 10, 8 characters with 3
    // selected leaves 10 - 5 = 5.
    const int used = static_cast<int>(m_pLine->text().size() - m_pLine->selectedText().size());
    return std::max(0, static_cast<int>(m_nLimit) - used);
}

UINT CEdit::GetLimitText() const { return m_nLimit; }

void CEdit::SetSel(int start, int end, BOOL)
{
    if (!m_pLine)
        return;
    // A negative start clears the selection and leaves the cursor.
    if (start < 0) {
        m_pLine->deselect();
        return;
    }
    const int len = m_pLine->text().size();
    // An end below zero or past the text is clamped to its length: SetSel(2, -1) on "hello"
    // selects "llo".
    if (end < 0 || end > len)
        end = len;
    start = std::min(start, len);
    m_pLine->setSelection(start, end - start);
}

void CEdit::GetSel(int& start, int& end) const
{
    start = end = 0;
    if (!m_pLine)
        return;
    if (m_pLine->hasSelectedText()) {
        start = m_pLine->selectionStart();
        end = start + m_pLine->selectedText().size();
    } else {
        start = end = m_pLine->cursorPosition();
    }
}

void CEdit::ReplaceSel(LPCSTR text, BOOL)
{
    // ReplaceSel inserts at the cursor without the limit or CanInsertText.
    if (m_pLine)
        m_pLine->insert(QString::fromUtf8(text ? text : ""));
}

std::u16string CEdit::GetTextUtf16() const { return m_pLine ? m_pLine->text().toStdU16String() : std::u16string(); }

void CEdit::SetTextUtf16(const std::u16string& text)
{
    const QString q = QString::fromStdU16String(text);
    m_strText = q.toUtf8().toStdString();
    if (m_pLine && m_pLine->text() != q)
        m_pLine->setText(q);
}

void CEdit::SetPasswordChar(char ch)
{
    // Only zero or nonzero matters: any nonzero character turns on password echo and the character
    // itself is not shown.
    if (m_pLine)
        m_pLine->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
}

void CEdit::SetColours(COLORREF text, COLORREF background)
{
    if (!m_pLine)
        return;
    QPalette pal = m_pLine->palette();
    pal.setColor(QPalette::Text, QColorFromColorRef(text));
    pal.setColor(QPalette::Base, QColorFromColorRef(background));
    m_pLine->setPalette(pal);
    m_pLine->setAutoFillBackground(true);
}

BOOL CEdit::CanInsertText(const CString&) { return TRUE; }

BOOL CEdit::InsertOutsideText(const QString& text)
{
    // Empty text counts as refused, so an empty clipboard or drop inserts nothing.
    if (text.isEmpty() || !CanInsertText(CString(text.toUtf8().toStdString())))
        return FALSE;
    InsertText(text);
    return TRUE;
}

void CEdit::InsertText(const QString& text)
{
    if (!m_pLine || m_pLine->isReadOnly())
        return;
    // One line: a pasted text ends at its first line break.
    QString one = text;
    // "ab\r\ncd" is cut to "ab".
    const int nl = one.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (nl >= 0)
        one.truncate(nl);
    // What does not fit under the limit is left out.
    one.truncate(RoomLeft());
    m_pLine->insert(one);
}

bool CEdit::HandleKeyPress(QKeyEvent* e)
{
    const HWND self = GetSafeHwnd();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    UINT vk = 0;
    const int key = e->key();
    // Letters map to their capital codes and digits to their character codes, whatever the shift
    // state.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = static_cast<UINT>('A' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = static_cast<UINT>('0' + (key - Qt::Key_0));
    else {
        switch (key) {
        case Qt::Key_Backspace: vk = VK_BACK; break;
        case Qt::Key_Tab: vk = VK_TAB; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = VK_RETURN; break;
        case Qt::Key_Escape: vk = VK_ESCAPE; break;
        case Qt::Key_Space: vk = VK_SPACE; break;
        case Qt::Key_Left: vk = VK_LEFT; break;
        case Qt::Key_Right: vk = VK_RIGHT; break;
        case Qt::Key_Up: vk = VK_UP; break;
        case Qt::Key_Down: vk = VK_DOWN; break;
        case Qt::Key_Home: vk = VK_HOME; break;
        case Qt::Key_End: vk = VK_END; break;
        case Qt::Key_Delete: vk = VK_DELETE; break;
        case Qt::Key_Insert: vk = VK_INSERT; break;
        case Qt::Key_F4: vk = VK_F4; break;
        default: vk = 0xE5; break; // a key without a code of its own
        }
    }
    MSG msg;
    msg.hwnd = self;
    msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    msg.wParam = vk;
    // Repeat count 1 in the low bits, bit 29 set when Alt is held, bit 30 set on auto-repeat.
    msg.lParam = 1 | (alt ? (1 << 29) : 0) | (e->isAutoRepeat() ? (1 << 30) : 0);
    // A PreTranslateMessage along the chain, such as a dialog's Enter or Escape, can eat the key;
    // the field then never sees it.
    if (CWnd::WalkPreTranslate(this, &msg))
        return true;
    if (CWnd::FromHandle(self) != this)
        return true;
    // Set again only when WM_KEYDOWN reaches the default handler, so a window that handles the key
    // itself stops the field's movement and the clipboard keys.
    m_bKeyDefault = false;
    SendMessage(msg.message, msg.wParam, msg.lParam);
    if (CWnd::FromHandle(self) != this)
        return true;
    const bool keyDefault = m_bKeyDefault;
    // Alt combinations never reach the field and make no character.
    if (alt)
        return true;

    // The character the key makes, as the system would post it.
    UINT ch = 0;
    // Ctrl with a letter makes control codes 1-26, e.g. Ctrl+C gives 3, which WM_CHAR turns into a
    // copy; Ctrl+Backspace gives 0x7F, a word delete.
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z)
        ch = static_cast<UINT>(key - Qt::Key_A + 1);
    else if (ctrl && key == Qt::Key_Backspace)
        ch = 0x7F;
    else if (key == Qt::Key_Backspace)
        ch = 0x08;
    else if (!ctrl && !e->text().isEmpty() && e->text().at(0).unicode() >= 0x20 && key != Qt::Key_Delete)
        ch = e->text().at(0).unicode();
    if (ch) {
        MSG chMsg = msg;
        chMsg.message = WM_CHAR;
        chMsg.wParam = ch;
        chMsg.lParam = 1;
        // The character also walks PreTranslateMessage; the key is consumed either way, so the
        // field never inserts it itself.
        if (!CWnd::WalkPreTranslate(this, &chMsg) && CWnd::FromHandle(self) == this)
            SendMessage(WM_CHAR, ch, 1);
        return true;
    }
    if (!keyDefault)
        return true;
    // The keys of the clipboard without a character: Shift+Insert pastes,
    // Shift+Delete cuts, Ctrl+Insert copies.
    if (e->matches(QKeySequence::Paste)) {
        SendMessage(WM_PASTE);
        return true;
    }
    if (e->matches(QKeySequence::Cut)) {
        SendMessage(WM_CUT);
        return true;
    }
    if (e->matches(QKeySequence::Copy)) {
        SendMessage(WM_COPY);
        return true;
    }
    // Moving and deleting: the field does it.
    return false;
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // Tells HandleKeyPress that the key reached the default handling.
        m_bKeyDefault = true;
        return 0;
    case WM_CHAR: {
        if (!m_pLine)
            return 0;
        const UINT ch = static_cast<UINT>(wParam);
        switch (ch) {
        // The control codes of Ctrl+A, C, V, X and Z: select all, copy, paste, cut, undo.
        case 0x01: m_pLine->selectAll(); break;
        case 0x03: SendMessage(WM_COPY); break;
        case 0x16: SendMessage(WM_PASTE); break;
        case 0x18: SendMessage(WM_CUT); break;
        case 0x1A: m_pLine->undo(); break;
        case 0x08: if (!m_pLine->isReadOnly()) m_pLine->backspace(); break;
        // Selects back to the start of the previous word and deletes it.
        case 0x7F: if (!m_pLine->isReadOnly()) m_pLine->cursorWordBackward(true), m_pLine->del(); break;
        default:
            if (ch >= 0x20 && !m_pLine->isReadOnly()) {
                // At the limit the character is dropped and the parent is told with EN_MAXTEXT.
                if (RoomLeft() > 0) {
                    m_pLine->insert(QString(QChar(static_cast<char16_t>(ch))));
                } else if (CWnd* parent = GetParent()) {
                    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_MAXTEXT),
                                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
                }
            }
            break;
        }
        return 0;
    }
    case WM_PASTE:
        // Clipboard text goes through InsertOutsideText, so it is cut to one line and to the limit
        // and CanInsertText may refuse it.
        InsertOutsideText(QApplication::clipboard()->text());
        return 0;
    case WM_SETFOCUS:
        // As the system's edit does: the parent hears that the field has
        // taken the focus.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_SETFOCUS),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
        return 0;
    case WM_CUT:
        if (m_pLine && m_pLine->echoMode() == QLineEdit::Normal)
            m_pLine->cut();
        return 0;
    case WM_COPY:
        // A password field never gives its text away.
        if (m_pLine && m_pLine->echoMode() == QLineEdit::Normal)
            m_pLine->copy();
        return 0;
    case WM_CLEAR:
        if (m_pLine)
            m_pLine->del();
        return 0;
    case WM_SETFONT: {
        // The base handler stores the font first; the field then takes the same font.
        const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        auto font = reinterpret_cast<HFONT>(wParam);
        if (m_pLine && font)
            m_pLine->setFont(QFontFromLogFont(font->lf));
        return r;
    }
    case WM_ERASEBKGND:
    case WM_PAINT:
        // The field paints itself; the host draws nothing under it.
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
