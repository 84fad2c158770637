/*
 * Shows message boxes on a QMessageBox. The message-box type picks the icon, the buttons and the
 * default and escape buttons. The box runs through ExecModalDialog, and the button that was
 * clicked is mapped back to an ID result. Calls from any thread but the application's thread are
 * refused. While a test hook is set, the hook answers instead and no widget is built.
 */
#include "platform/win/MsgBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <vector>

#include "platform/sys/CString.h"
#include "platform/sys/Trace.h"
#include "platform/win/Wnd.h"
#include "platform/win/ModalLoops.h"

namespace {
// Empty until SetMessageBoxHook stores a function; an empty std::function tests false, so setting
// an empty hook brings the real boxes back.
MessageBoxHook g_hook;
}

void SetMessageBoxHook(MessageBoxHook hook) { g_hook = std::move(hook); }

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A missing QCoreApplication counts as the wrong thread too, so a box asked for before the
    // application exists also returns 0.
    if (!app || QThread::currentThread() != app->thread()) {
        TRACE("MessageBox from a worker thread refused; post to a window instead\n");
        return 0;
    }
    QString title = caption ? QString::fromUtf8(caption) : QCoreApplication::applicationName();
    // The caption is used first, then the application name, and only when both are empty does the
    // fixed title apply.
    if (title.isEmpty())
        title = QStringLiteral("RZ7300M");
    // The hook's return value goes straight back to the caller unchecked, and the title it gets is
    // already resolved; a null text arrives as an empty string.
    if (g_hook)
        return g_hook(text ? text : "", title.toUtf8().constData(), type);

    CWnd* ownerWnd = CWnd::FromHandle(owner);
    // A null or stale owner handle gives no CWnd, so the box becomes a parentless top-level widget
    // instead of sitting over the owner's widget.
    QMessageBox box(ownerWnd ? ownerWnd->GetWidget() : nullptr);
    box.setObjectName(QStringLiteral("RzMessageBox"));
    box.setWindowTitle(title);
    box.setText(QString::fromUtf8(text ? text : ""));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Each entry pairs a Qt button with the ID returned for it; the order of the list sets which
    // entry is the default (index 0 or 1).
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // MB_DEFBUTTON2 only takes effect when a second button exists: MB_YESNO|MB_DEFBUTTON2 makes No
    // the default, while MB_OK|MB_DEFBUTTON2 keeps OK at index 0.
    const size_t def = (type & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[def].button);
    // Escape answers Cancel where there is one, and OK on a box with only OK;
    // a Yes/No box has no escape.
    for (const Choice& c : choices)
        if (c.result == IDCANCEL)
            box.setEscapeButton(c.button);
    // With a single button, Escape answers that button; this also covers the default case for
    // unlisted types.
    if (choices.size() == 1)
        box.setEscapeButton(choices[0].button);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Blocks until the box closes; clickedButton stays null if it closed without a button, so
    // standardButton gives NoButton and no choice matches.
    ExecModalDialog(box);
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices)
        if (c.button == clicked)
            return c.result;
    // Closed without a button: Cancel where offered, else the only button.
    for (const Choice& c : choices)
        if (c.result == IDCANCEL)
            return IDCANCEL;
    // A Yes/No box closed with no click and no Cancel answers IDNO; a one-button box answers its
    // only ID.
    return choices.size() == 1 ? choices[0].result : IDNO;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) { return MessageBox(nullptr, text, nullptr, type); }

int AfxMessageBox(UINT stringId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(stringId);
    return AfxMessageBox(text.GetString(), type, helpId);
}
