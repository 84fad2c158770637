/*
 * Shows tooltips through one event filter installed on each tool's widget. On a QEvent::ToolTip
 * the filter finds the tool whose window owns the widget and gets its text from TipTextFor: either
 * the stored text or, for callback tools, the parent's answer to a WM_NOTIFY. It then escapes the
 * text as HTML, wraps it to the maximum width and shows it with QToolTip for the auto-pop time.
 * Tools are kept by window handle and resolved through CWnd::FromHandle each time, so a destroyed
 * tool window no longer matches. Create must come before AddTool, because Create makes the filter
 * that AddTool installs.
 */
#include "platform/win/ToolTip.h"

#include <algorithm>
#include <cstring>

#include <QEvent>
#include <QHelpEvent>
#include <QObject>
#include <QToolTip>
#include <QWidget>

class CToolTipCtrl::Filter : public QObject {
public:
    explicit Filter(CToolTipCtrl* owner) : m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Every other event passes through untouched by returning false.
        if (e->type() != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        CWnd* tool = nullptr;
        // Every registered handle is resolved again on each tooltip event; if several tools share
        // a widget, the last match wins.
        for (const Tool& t : m_owner->m_tools) {
            CWnd* w = CWnd::FromHandle(t.hwnd);
            if (w && w->GetWidget() == widget)
                tool = w;
        }
        if (!tool)
            return false;
        const CString text = m_owner->TipTextFor(tool);
        // The event is consumed and any visible tip hidden, so neither a stale tip nor Qt's own
        // tooltip for the widget appears while the text is empty or the control is inactive.
        if (text.IsEmpty()) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        // Escaping makes characters such as < and & show literally instead of being read as rich
        // text.
        QString shown = QString::fromUtf8(text.GetString()).toHtmlEscaped();
        // With a maximum width of 200 the text is wrapped in a div limited to 200px; the default
        // of -1 leaves it unwrapped.
        if (m_owner->m_nMaxWidth > 0)
            shown = QStringLiteral("<div style=\"max-width:%1px\">%2</div>").arg(m_owner->m_nMaxWidth).arg(shown);
        // The auto-pop value is the tip's display time in milliseconds; the initial delay stored
        // by SetDelayTime is not used on this path.
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), shown, widget, QRect(), m_owner->m_nAutoPop);
        return true;
    }

private:
    CToolTipCtrl* m_owner;
};

CToolTipCtrl::CToolTipCtrl() = default;

// Removes the filter from tool widgets that still exist before m_filter is destroyed with the
// object; tools whose windows are gone are skipped by FromHandle.
CToolTipCtrl::~CToolTipCtrl()
{
    for (const Tool& t : m_tools)
        if (CWnd* w = CWnd::FromHandle(t.hwnd))
            if (w->GetWidget() && m_filter)
                w->GetWidget()->removeEventFilter(m_filter.get());
}

// Parent and style are ignored; a second Create keeps the existing filter.
BOOL CToolTipCtrl::Create(CWnd*, DWORD)
{
    if (!m_filter)
        m_filter = std::make_unique<Filter>(this);
    m_bCreated = true;
    return TRUE;
}

CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd)
{
    for (Tool& t : m_tools)
        if (t.hwnd == hwnd)
            return &t;
    return nullptr;
}

const CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd) const
{
    return const_cast<CToolTipCtrl*>(this)->Find(hwnd);
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, LPCSTR text)
{
    if (!m_bCreated || !tool || !tool->GetWidget())
        return FALSE;
    // The callback marker is recognised by its pointer value, not by string contents.
    const bool callback = text == LPSTR_TEXTCALLBACK;
    // Re-adding a known tool only updates its text and mode, so the filter is not installed twice.
    if (Tool* t = Find(tool->GetSafeHwnd())) {
        t->callback = callback;
        t->text = callback || !text ? "" : text;
        return TRUE;
    }
    m_tools.push_back(Tool{tool->GetSafeHwnd(), callback, callback || !text ? CString() : CString(text)});
    tool->GetWidget()->installEventFilter(m_filter.get());
    return TRUE;
}

// Removing also takes the filter off the widget, so a later AddTool installs it again.
void CToolTipCtrl::DelTool(CWnd* tool)
{
    if (!tool)
        return;
    const HWND h = tool->GetSafeHwnd();
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(), [h](const Tool& t) { return t.hwnd == h; }),
                  m_tools.end());
    if (tool->GetWidget() && m_filter)
        tool->GetWidget()->removeEventFilter(m_filter.get());
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* tool)
{
    if (!tool)
        return;
    if (Tool* t = Find(tool->GetSafeHwnd())) {
        t->callback = text == LPSTR_TEXTCALLBACK;
        t->text = t->callback || !text ? "" : text;
    }
}

int CToolTipCtrl::SetMaxTipWidth(int width)
{
    const int previous = m_nMaxWidth;
    m_nMaxWidth = width;
    return previous;
}

void CToolTipCtrl::SetDelayTime(DWORD which, int milliseconds)
{
    if (which == TTDT_AUTOMATIC) {
        // As the system does: the initial delay is the value, the tip stays
        // ten times as long.
        m_nInitial = milliseconds;
        // For example, 400 ms gives an initial delay of 400 and an auto-pop of 4000.
        m_nAutoPop = milliseconds * 10;
    } else if (which == TTDT_INITIAL) {
        m_nInitial = milliseconds;
    } else if (which == TTDT_AUTOPOP) {
        m_nAutoPop = milliseconds;
    }
}

int CToolTipCtrl::GetDelayTime(DWORD which) const
{
    // TTDT_RESHOW and every other selector read back the initial delay.
    return which == TTDT_AUTOPOP ? m_nAutoPop : m_nInitial;
}

CString CToolTipCtrl::TipTextFor(CWnd* tool) const
{
    // An inactive control reports empty text, which the filter turns into a hidden tip.
    if (!m_bActive || !tool)
        return CString();
    const Tool* t = Find(tool->GetSafeHwnd());
    if (!t)
        return CString();
    if (!t->callback)
        return t->text;
    CWnd* parent = tool->GetParent();
    if (!parent)
        return CString();
    NMTTDISPINFO info;
    // idFrom carries the tool's handle value while wParam carries its control ID.
    info.hdr.hwndFrom = tool->GetSafeHwnd();
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool->GetSafeHwnd());
    info.hdr.code = TTN_NEEDTEXT;
    info.uFlags = TTF_IDISHWND;
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(tool->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
    // A parent's text is taken up to 79 characters, the size of the
    // record's own buffer, whichever way it answered.
    const char* s = info.lpszText ? info.lpszText : info.szText;
    // The terminator is forced in case the parent filled all 80 bytes, so strnlen and the copy
    // stop inside the buffer even when s points at szText.
    info.szText[sizeof info.szText - 1] = '\0';
    const size_t n = strnlen(s, sizeof info.szText - 1);
    return CString(std::string(s, n).c_str());
}
