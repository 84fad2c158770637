/*
 * Builds window objects on top of Qt widgets. Each CWnd owns a CWndWidget that turns Qt paint,
 * mouse, key, timer, focus and close events into messages. Those messages go through SendMessage,
 * WindowProc and the message-map lookup in OnWndMsg, then on to DefWindowProc. Windows are known
 * by handles from a mutex-guarded registry of never-reused numbers; PostMessage queues an event
 * under that lock from any thread, while creating, sending and destroying happen only on the UI
 * thread. Any handler may destroy its window, so callers keep the handle and check
 * FromHandle(self) again after each send, and a dispatch-depth count tells destruction whether a
 * widget may still be on the stack.
 */
#include "platform/win/Wnd.h"

#include "platform/sys/TsanHandOff.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"
#include "platform/win/MsgBox.h"

// ---------------------------------------------------------------------------
// Handle registry. A handle is a number that is never reused, so a stale
// handle finds nothing. Posting looks the window up and queues its event
// under the registry lock; the UI thread removes a window from the registry
// under the same lock before its widget goes away.

namespace {

// The widget is kept beside the CWnd so PostMessage can queue to it under the lock without calling
// into the window object.
struct RegEntry {
    CWnd* wnd;
    QWidget* widget;
};

std::mutex g_regMutex;
std::unordered_map<std::uintptr_t, RegEntry> g_registry;
// Handles start past 0x10000 and grow by 4, so the first is 0x10004. No handle is null, and
// because the counter only grows, a destroyed window's number is never handed out again.
std::uintptr_t g_nextHandle = 0x10000;

std::uintptr_t HandleValue(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

HWND RegisterWindow(CWnd* wnd, QWidget* widget)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    g_nextHandle += 4;
    g_registry[g_nextHandle] = RegEntry{wnd, widget};
    return reinterpret_cast<HWND>(g_nextHandle);
}

// Once erased, FromHandle, IsWindow and PostMessage all fail for this handle; an event already
// queued is dropped on arrival because the widget's owner no longer has that handle.
void UnregisterWindow(HWND h)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    g_registry.erase(HandleValue(h));
}

// Registered once through a function-local static, so the posting threads and the UI thread agree
// on one event type.
QEvent::Type MessageEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The target handle travels with the event so the receiving widget can check that it still belongs
// to that window.
struct MessageEvent : QEvent {
    MessageEvent(HWND h, UINT m, WPARAM w, LPARAM l) : QEvent(MessageEventType()), hwnd(h), message(m), wParam(w), lParam(l) {}
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The headless platform has no window manager: stacking, activation and
// grabs are skipped there rather than warned about.
bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// False when no application exists, which refuses calls made before it is created as well as calls
// from worker threads.
bool OnUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// UI-thread state.
int g_dispatchDepth = 0;        // our widget event handlers on the stack
// The window whose HandleMouse is running; SetCursor applies a shape to it first, and it is
// restored after the message.
HWND g_capture = nullptr;       // window holding the mouse capture
HWND g_cursorWindow = nullptr;  // window whose mouse message is being handled
// A fallback for GetFocus when Qt's focus widget is not inside any window.
HWND g_lastFocus = nullptr;
HCURSOR g_cursor = nullptr;
QPoint g_cursorPos;
// Set by every mouse event; GetCursorPos uses it instead of QCursor::pos on the offscreen
// platform.
bool g_haveCursorPos = false;

// One frame per WindowProc call, so Default can find the message this window is handling now.
struct MsgFrame {
    CWnd* wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<MsgFrame> g_msgStack; // messages being handled, innermost last

// Raises the depth for the scope of a handler and lowers it on every exit path.
struct DispatchScope {
    DispatchScope() { ++g_dispatchDepth; }
    ~DispatchScope() { --g_dispatchDepth; }
};

UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Qt key codes for A to Z and 0 to 9 equal their ASCII values, which are also the virtual-key
// codes, so they pass through unchanged; keys not listed give 0.
UINT VirtualKeyOf(const QKeyEvent* e)
{
    const int k = e->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return static_cast<UINT>(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Unknown IDs, including the arrow's, fall back to the arrow shape.
Qt::CursorShape ShapeOfCursorId(std::uintptr_t id)
{
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The widget that carries a window: turns Qt events into messages.

class CWndWidget : public QWidget {
public:
    // Mouse tracking makes moves without a pressed button arrive as WM_MOUSEMOVE; click focus
    // keeps Tab from moving focus into the widget.
    CWndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_owner(owner)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }

    // Set to null by DestroyQuietly, so a widget waiting for deleteLater ignores its remaining
    // events.
    CWnd* m_owner;
    // The backing image keeps earlier pixels outside the dirty region, so each paint only redraws
    // what was invalidated.
    QImage m_surface;
    // Caption-drag state: the pointer and widget positions at press time; the window moves by the
    // pointer's offset from there.
    bool m_dragging = false;
    QPoint m_dragStartGlobal;
    QPoint m_dragStartPos;

protected:
    bool event(QEvent* e) override
    {
        // Pairs with the TsanHandOff done in PostMessage for the event object.
        TsanTakeOver(e);
        if (e->type() == MessageEventType()) {
            auto* m = static_cast<MessageEvent*>(e);
            // A posted message is delivered only if the widget still belongs to the window it was
            // posted to; it is consumed either way, so QWidget never sees the custom type.
            if (m_owner && m_owner->GetSafeHwnd() == m->hwnd && m_owner->AcceptsPostedMessages()) {
                DispatchScope scope;
                m_owner->SendMessage(m->message, m->wParam, m->lParam);
            }
            return true;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        CWnd* w = m_owner;
        if (!w || width() <= 0 || height() <= 0)
            return;
        DispatchScope scope;
        const bool keyed = (w->m_layeredFlags & LWA_COLORKEY) && (w->m_dwExStyle & WS_EX_LAYERED);
        QRegion region = e->region();
        // A new size makes a fresh transparent image with none of the old content, so the whole
        // rect is repainted whatever the dirty region.
        if (m_surface.size() != size()) {
            m_surface = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            m_surface.fill(Qt::transparent);
            region = QRegion(rect());
        }
        if (keyed)
            region = QRegion(rect()); // the key mask is made from the whole picture
        {
            // Source mode clears the dirty area to transparent, so old pixels do not show where a
            // child window paints nothing over its erase.
            QPainter clear(&m_surface);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.setClipRegion(region);
            clear.fillRect(rect(), Qt::transparent);
        }
        // While this state is set, GetPaintTarget hands the surface and region to drawing code
        // running inside WM_PAINT.
        w->m_bPainting = true;
        w->m_paintSurface = &m_surface;
        w->m_paintRegion = region;
        // The painted area stops counting as invalid, so UpdateWindow has nothing left to do for
        // it.
        w->m_invalid = w->m_invalid.subtracted(region);
        {
            CDC dc;
            dc.AttachImage(&m_surface);
            dc.SetDeviceClip(region);
            w->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
            // m_owner is checked again because the erase handler may destroy the window and null
            // it.
            if (m_owner)
                m_owner->SendMessage(WM_PAINT, 0, 0);
            dc.DetachImage();
        }
        if (m_owner) {
            m_owner->m_bPainting = false;
            m_owner->m_paintSurface = nullptr;
        }
        {
            // Only the dirty region is copied to the screen; the rest is left as Qt already shows
            // it.
            QPainter p(this);
            p.setClipRegion(region);
            p.drawImage(0, 0, m_surface);
        }
        // The mask is rebuilt from the finished picture, after the screen copy.
        if (m_owner && keyed)
            m_owner->UpdateLayeredMask(m_surface);
    }

    void HandleMouse(QMouseEvent* e, UINT message)
    {
        CWnd* w = m_owner;
        if (!w || !message) {
            e->ignore();
            return;
        }
        DispatchScope scope;
        const QPoint global = e->globalPosition().toPoint();
        g_cursorPos = global;
        g_haveCursorPos = true;
        const HWND self = w->GetSafeHwnd();
        if (m_dragging) {
            if (message == WM_MOUSEMOVE) {
                // For example, a window at (100,50) whose drag began with the pointer at (300,200)
                // goes to (110,45) when the pointer reaches (310,195).
                const QPoint to = m_dragStartPos + (global - m_dragStartGlobal);
                WINDOWPOS wp;
                wp.hwnd = self;
                wp.x = to.x();
                wp.y = to.y();
                wp.cx = width();
                wp.cy = height();
                wp.flags = SWP_NOSIZE | SWP_NOZORDER;
                w->SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
                // The handler may have destroyed the window, so nothing more is done with it.
                if (CWnd::FromHandle(self) != w) {
                    e->accept();
                    return;
                }
                // The move uses the handler's edited values, which lets it snap or clamp the drag.
                move(wp.x, wp.y);
                w->ReportGeometry();
            } else if (message == WM_LBUTTONUP) {
                m_dragging = false;
                // As the system's move loop ends: the window loses the
                // mouse it held for the move, then hears the move is over.
                w->SendMessage(WM_CAPTURECHANGED, 0, 0);
                if (CWnd::FromHandle(self) == w)
                    w->SendMessage(WM_EXITSIZEMOVE, 0, 0);
            }
            e->accept();
            return;
        }
        const QPoint local = e->position().toPoint();
        // Saved and restored because a handler can run a nested loop that handles other windows'
        // mouse messages.
        const HWND savedCursorWindow = g_cursorWindow;
        g_cursorWindow = self;
        LRESULT hit = HTCLIENT;
        const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
                          message == WM_RBUTTONDBLCLK;
        // The hit test is skipped while a window holds the capture and for button releases, which
        // keep HTCLIENT.
        if (!g_capture && (down || message == WM_MOUSEMOVE))
            hit = w->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
        // An ignored Qt mouse event goes on to the parent widget, which handles it as its own.
        if (hit == HTTRANSPARENT) {
            g_cursorWindow = savedCursorWindow;
            e->ignore(); // the window below (the parent) gets it
            return;
        }
        // lParam holds the hit code in the low word and the mouse message in the high word, as
        // WM_SETCURSOR handlers expect.
        if (m_owner && (down || message == WM_MOUSEMOVE))
            m_owner->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(self), MAKELPARAM(static_cast<int>(hit), message));
        if (hit == HTCAPTION && message == WM_LBUTTONDOWN && m_owner) {
            // The caption drags the window: here every point that answers
            // HTCAPTION does.
            m_dragging = true;
            m_dragStartGlobal = global;
            m_dragStartPos = pos();
        } else if (hit == HTCLIENT && m_owner) {
            MSG msg;
            msg.hwnd = self;
            msg.message = message;
            msg.wParam = KeyFlags(e->buttons(), e->modifiers());
            msg.lParam = MAKELPARAM(local.x(), local.y());
            msg.pt = CPoint(global.x(), global.y());
            if (!CWnd::WalkPreTranslate(m_owner, &msg)) {
                if (CWnd* target = CWnd::FromHandle(self))
                    target->SendMessage(msg.message, msg.wParam, msg.lParam);
            }
        }
        g_cursorWindow = savedCursorWindow;
        e->accept();
    }

    // Middle and extra buttons give 0, which HandleMouse ignores.
    static UINT ButtonMessage(Qt::MouseButton b, UINT left, UINT right)
    {
        return b == Qt::LeftButton ? left : b == Qt::RightButton ? right : 0;
    }
    void mousePressEvent(QMouseEvent* e) override { HandleMouse(e, ButtonMessage(e->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN)); }
    void mouseReleaseEvent(QMouseEvent* e) override { HandleMouse(e, ButtonMessage(e->button(), WM_LBUTTONUP, WM_RBUTTONUP)); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        HandleMouse(e, ButtonMessage(e->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK));
    }
    void mouseMoveEvent(QMouseEvent* e) override { HandleMouse(e, WM_MOUSEMOVE); }

    void wheelEvent(QWheelEvent* e) override
    {
        if (!m_owner) {
            e->ignore();
            return;
        }
        DispatchScope scope;
        const QPoint g = e->globalPosition().toPoint();
        const int delta = e->angleDelta().y();
        // For example, one notch forward with Ctrl held gives MAKEWPARAM(MK_CONTROL, 120): the
        // flags in the low word, the delta in the high.
        m_owner->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(KeyFlags(e->buttons(), e->modifiers())), delta),
                             MAKELPARAM(g.x(), g.y()));
        e->accept();
    }

    void HandleKey(QKeyEvent* e, bool press)
    {
        CWnd* w = m_owner;
        if (!w)
            return;
        DispatchScope scope;
        const HWND self = w->GetSafeHwnd();
        const bool alt = e->modifiers() & Qt::AltModifier;
        const UINT vk = VirtualKeyOf(e);
        MSG msg;
        msg.hwnd = self;
        msg.message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = vk;
        // Repeat count 1, bit 29 for Alt, bit 30 for auto-repeat, bit 31 for release; releasing
        // Alt+F4 gives 1|(1<<29)|(1u<<31).
        msg.lParam = 1 | (alt ? (1 << 29) : 0) | (e->isAutoRepeat() ? (1 << 30) : 0) | (press ? 0 : (1u << 31));
        // A key with no virtual code sends no key message, though its character can still follow.
        if (vk && !CWnd::WalkPreTranslate(w, &msg)) {
            if (CWnd* target = CWnd::FromHandle(self))
                target->SendMessage(msg.message, msg.wParam, msg.lParam);
        } else if (vk) {
            e->accept();
            return; // eaten: no character follows
        }
        // Only the first UTF-16 unit of the typed text is sent, and Alt combinations produce no
        // character.
        if (press && !alt && !e->text().isEmpty()) {
            MSG ch;
            ch.hwnd = self;
            ch.message = WM_CHAR;
            ch.wParam = e->text().at(0).unicode();
            ch.lParam = 1;
            if (CWnd* target = CWnd::FromHandle(self))
                if (!CWnd::WalkPreTranslate(target, &ch))
                    if (CWnd* again = CWnd::FromHandle(self))
                        again->SendMessage(ch.message, ch.wParam, ch.lParam);
        }
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override { HandleKey(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { HandleKey(e, false); }

    // Qt's timer ID is mapped back to the window's own ID in DeliverTimer.
    void timerEvent(QTimerEvent* e) override
    {
        if (!m_owner)
            return;
        DispatchScope scope;
        m_owner->DeliverTimer(e->timerId());
    }

    void closeEvent(QCloseEvent* e) override
    {
        // Qt never closes the widget itself; whether the window goes is decided by WM_CLOSE, whose
        // default handler destroys it.
        e->ignore();
        CWnd* w = m_owner;
        if (!w)
            return;
        DispatchScope scope;
        const HWND self = w->GetSafeHwnd();
        // Closes started by code, not the window manager, skip the key filter and go straight to
        // WM_CLOSE.
        if (e->spontaneous()) {
            // A close from the window manager is Alt+F4 or its button: it
            // goes through the same key filter as the keystroke.
            MSG msg;
            msg.hwnd = self;
            msg.message = WM_SYSKEYDOWN;
            msg.wParam = VK_F4;
            msg.lParam = 1 | (1 << 29);
            if (CWnd::WalkPreTranslate(w, &msg))
                return;
        }
        if (CWnd* target = CWnd::FromHandle(self))
            target->SendMessage(WM_CLOSE, 0, 0);
    }

    // ReportGeometry compares with the last size and position, so repeated Qt events without a
    // real change send nothing.
    void moveEvent(QMoveEvent*) override
    {
        if (m_owner) {
            DispatchScope scope;
            m_owner->ReportGeometry();
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (m_owner) {
            DispatchScope scope;
            m_owner->ReportGeometry();
        }
    }
    void leaveEvent(QEvent*) override
    {
        // One-shot, like the tracking it mirrors: the flag is cleared before the send, so a
        // handler wanting another leave must track again.
        if (m_owner && m_owner->m_bTrackLeave) {
            DispatchScope scope;
            m_owner->m_bTrackLeave = false;
            m_owner->SendMessage(WM_MOUSELEAVE, 0, 0);
        }
    }
    void focusInEvent(QFocusEvent*) override
    {
        if (m_owner) {
            DispatchScope scope;
            g_lastFocus = m_owner->GetSafeHwnd();
            m_owner->SendMessage(WM_SETFOCUS, 0, 0);
        }
    }
    void focusOutEvent(QFocusEvent*) override
    {
        if (m_owner) {
            DispatchScope scope;
            m_owner->SendMessage(WM_KILLFOCUS, 0, 0);
        }
    }
};

// Walks up from any widget, so a plain Qt widget placed inside a window maps to that window;
// FromWidget, by contrast, accepts only the host widget itself.
static CWnd* OwnerOfWidget(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<CWndWidget*>(w))
            return host->m_owner;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Free functions

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return FALSE;
    // Lookup and postEvent happen under the same lock that UnregisterWindow takes, and
    // DestroyQuietly unregisters before deleting the widget, so the widget found here still exists
    // when the event is posted. Qt takes ownership of the posted event.
    std::lock_guard<std::mutex> lock(g_regMutex);
    auto it = g_registry.find(HandleValue(window));
    if (it == g_registry.end() || !it->second.widget)
        return FALSE;
    auto* event = new MessageEvent(window, message, wParam, lParam);
    TsanHandOff(event);
    QCoreApplication::postEvent(it->second.widget, event);
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null or stale handle sends nothing and gives 0.
    CWnd* w = CWnd::FromHandle(window);
    return w ? w->SendMessage(message, wParam, lParam) : 0;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_regMutex);
    return g_registry.count(HandleValue(window)) ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void*)
{
    CWnd* w = CWnd::FromHandle(window);
    return w ? w->SetTimer(id, milliseconds) : 0;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    CWnd* w = CWnd::FromHandle(window);
    return w ? w->KillTimer(id) : FALSE;
}

LONG GetWindowLong(HWND window, int index)
{
    CWnd* w = CWnd::FromHandle(window);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->GetStyle());
    case GWL_EXSTYLE: return static_cast<LONG>(w->GetExStyle());
    case GWL_ID: return w->GetDlgCtrlID();
    default: return 0;
    }
}

LONG SetWindowLong(HWND window, int index, LONG value)
{
    CWnd* w = CWnd::FromHandle(window);
    if (!w)
        return 0;
    // The old value is read first, so the return value reflects the state before the change.
    const LONG previous = GetWindowLong(window, index);
    const DWORD v = static_cast<DWORD>(value);
    if (index == GWL_STYLE) {
        // Visible and disabled bits are stripped because they live in the widget; this call does
        // not show, hide, enable or disable it.
        w->m_dwStyle = v & ~(WS_VISIBLE | WS_DISABLED);
    } else if (index == GWL_EXSTYLE) {
        // Bits set now but absent from the new value are removed, and new ones added, so a change
        // of the topmost bit reaches the widget. For example, 0x88 set to 0x08 removes 0x80 and
        // adds nothing.
        w->ModifyStyleEx(w->m_dwExStyle & ~v, v & ~w->m_dwExStyle);
        if (!(v & WS_EX_LAYERED) && w->m_pWidget) {
            // No longer layered: fully opaque, no holes.
            w->m_layeredFlags = 0;
            w->m_hasLayeredMask = false;
            w->m_pWidget->setWindowOpacity(1.0);
            w->m_layeredMask = QRegion();
            if (w->m_hRegion)
                w->m_pWidget->setMask(w->m_hRegion->region);
            else
                w->m_pWidget->clearMask();
        }
    } else if (index == GWL_ID) {
        w->m_nID = v;
    }
    return previous;
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags)
{
    CWnd* w = CWnd::FromHandle(window);
    if (!w || !w->m_pWidget || !(w->m_dwExStyle & WS_EX_LAYERED) || (w->m_dwStyle & WS_CHILD))
        return FALSE;
    // Only the 24 colour bits are kept, so any high byte in the key is ignored.
    w->m_layeredKey = key & 0xFFFFFF;
    w->m_layeredAlpha = alpha;
    w->m_layeredFlags = flags;
    w->m_pWidget->setWindowOpacity((flags & LWA_ALPHA) ? alpha / 255.0 : 1.0);
    // Turning the colour key off removes the mask at once and falls back to the window region, if
    // one is set.
    if (!(flags & LWA_COLORKEY) && w->m_hasLayeredMask) {
        w->m_hasLayeredMask = false;
        w->m_layeredMask = QRegion();
        if (w->m_hRegion)
            w->m_pWidget->setMask(w->m_hRegion->region);
        else
            w->m_pWidget->clearMask();
    }
    w->Invalidate(FALSE); // the next paint cuts the holes
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track)
        return FALSE;
    CWnd* w = CWnd::FromHandle(track->hwndTrack);
    if (!w)
        return FALSE;
    if (track->dwFlags & TME_LEAVE)
        w->m_bTrackLeave = !(track->dwFlags & TME_CANCEL);
    return TRUE;
}

HCURSOR LoadCursor(void*, LPCSTR name)
{
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id > 0xFFFF)
        return nullptr;
    // The handle is the Qt shape plus one, so Qt::ArrowCursor (0) becomes handle 1 and not null;
    // IDs outside the 16-bit range give null.
    return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(ShapeOfCursorId(id)) + 1);
}

int CursorShapeOf(HCURSOR cursor)
{
    // A null handle means no cursor and maps to the blank shape.
    return cursor ? static_cast<int>(reinterpret_cast<std::uintptr_t>(cursor) - 1) : static_cast<int>(Qt::BlankCursor);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = g_cursor;
    g_cursor = cursor;
    // The window handling the current mouse message is preferred, then the capture holder; with
    // neither, only the stored handle changes.
    CWnd* target = CWnd::FromHandle(g_cursorWindow);
    if (!target)
        target = CWnd::FromHandle(g_capture);
    if (target && target->GetWidget()) {
        const auto shape = static_cast<Qt::CursorShape>(CursorShapeOf(cursor));
        // The shape is set only when it differs, so handlers that set the same cursor on every
        // move do not keep resetting it.
        if (target->GetWidget()->cursor().shape() != shape)
            target->GetWidget()->setCursor(shape);
    }
    return previous;
}

HCURSOR GetCursor() { return g_cursor; }

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    // Without a real pointer (offscreen), the last mouse event tells where
    // the mouse is.
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    const QPoint p = (offscreen && g_haveCursorPos) ? g_cursorPos : QCursor::pos();
    *point = CPoint(p.x(), p.y());
    return TRUE;
}

BOOL ReleaseCapture()
{
    CWnd* w = CWnd::FromHandle(g_capture);
    if (w && w->GetWidget() && QWidget::mouseGrabber() == w->GetWidget())
        w->GetWidget()->releaseMouse();
    // Cleared before the notice, so a WM_CAPTURECHANGED handler already sees no capture.
    g_capture = nullptr;
    // The window that held the mouse is told it has lost it.
    if (w)
        w->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// A capture left by a destroyed window reads as none.
HWND GetCapture() { return CWnd::FromHandle(g_capture) ? g_capture : nullptr; }

HWND GetFocus()
{
    CWnd* w = CWnd::GetFocus();
    return w ? w->GetSafeHwnd() : nullptr;
}

HWND WindowFromPoint(POINT screenPoint)
{
    CWnd* w = CWnd::WindowFromPoint(screenPoint);
    return w ? w->GetSafeHwnd() : nullptr;
}

// ---------------------------------------------------------------------------
// CWnd

const CWnd CWnd::wndTop;
// These sentinels are only compared by address in SetWindowPos and are never created as windows.
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

CWnd::CWnd() = default;

// Destroying the object tears down the window without sending WM_DESTROY or WM_NCDESTROY.
CWnd::~CWnd() { DestroyQuietly(); }

CWnd* CWnd::FromHandle(HWND window)
{
    // A null handle returns at once without taking the lock.
    if (!window)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_regMutex);
    auto it = g_registry.find(HandleValue(window));
    return it == g_registry.end() ? nullptr : it->second.wnd;
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    const auto* host = dynamic_cast<const CWndWidget*>(widget);
    return host ? host->m_owner : nullptr;
}

// A linear scan by pointer; after destruction the object is unregistered, so the answer is FALSE
// even while the object itself still exists.
BOOL CWnd::IsLiveWindowObject(const CWnd* wnd)
{
    if (!wnd)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_regMutex);
    for (const auto& entry : g_registry)
        if (entry.second.wnd == wnd)
            return TRUE;
    return FALSE;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// The base of every map chain: only the terminator entry, and no base map, which ends FindEntry's
// walk.
const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // A second Create, a call from another thread, a parent without a widget and a child without a
    // parent are all refused before anything is built.
    if (m_pWidget || !OnUiThread())
        return FALSE;
    const bool child = style & WS_CHILD;
    if (parent && !parent->m_pWidget)
        return FALSE;
    if (child && !parent)
        return FALSE;
    QWidget* parentWidget = parent ? parent->m_pWidget : nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (!child) {
        // A top-level window with a parent becomes a tool window owned by the parent's widget;
        // without one it is an independent window.
        flags = Qt::FramelessWindowHint | (parentWidget ? Qt::Tool : Qt::Window);
        if (exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
    }
    auto* host = new CWndWidget(this, parentWidget, flags);
    m_pWidget = host;
    m_pHost = host;
    m_dwStyle = style & ~(WS_VISIBLE | WS_DISABLED);
    m_dwExStyle = exStyle;
    m_nID = child ? id : 0;
    m_pParent = parent;
    m_strText = windowName ? windowName : "";
    m_bTrackLeave = false;
    // Impossible last values make the first ReportGeometry send both WM_SIZE and WM_MOVE.
    m_lastPos = CPoint(-1000000, -1000000);
    m_lastSize = CSize(-1, -1);
    if (parent)
        parent->m_children.push_back(this);
    // The handle is registered only after the fields are set, so lookups never find a half-built
    // window.
    m_hWnd.store(RegisterWindow(this, host), std::memory_order_release);
    if (!child)
        host->setWindowTitle(QString::fromUtf8(m_strText.GetString()));
    host->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    host->setEnabled(!(style & WS_DISABLED));
    // Controls take their parent's font, as a dialog's controls take the
    // dialog's font.
    if (parent && parent->m_hFont) {
        m_hFont = parent->m_hFont;
        // The shared font gets its own reference, released in DestroyQuietly.
        GdiAddRef(m_hFont);
    }
    const HWND self = m_hWnd;
    ReportGeometry();
    // The WM_SIZE or WM_MOVE handlers may destroy the window; creation then reports failure.
    if (FromHandle(self) != this)
        return FALSE;
    PreSubclassWindow();
    if (FromHandle(self) != this)
        return FALSE;
    // A visible window is shown without activation. An invisible one is hidden explicitly, so it
    // does not appear when its parent is shown.
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    else
        host->hide();
    return TRUE;
}

void CWnd::DestroyQuietly()
{
    if (!m_pWidget)
        return;
    // Children go first, detached from this parent so they do not edit the list being emptied
    // here.
    while (!m_children.empty()) {
        CWnd* c = m_children.back();
        m_children.pop_back();
        c->m_pParent = nullptr;
        c->DestroyQuietly();
    }
    const HWND self = m_hWnd.exchange(nullptr, std::memory_order_acq_rel);
    // Unregistered before anything else is torn down, so posts and handle lookups fail from here
    // on.
    UnregisterWindow(self);
    // The capture is dropped silently: no WM_CAPTURECHANGED is sent during quiet destruction.
    if (g_capture == self) {
        if (QWidget::mouseGrabber() == m_pWidget)
            m_pWidget->releaseMouse();
        g_capture = nullptr;
    }
    if (g_cursorWindow == self)
        g_cursorWindow = nullptr;
    for (const auto& t : m_timers)
        m_pWidget->killTimer(t.second);
    m_timers.clear();
    if (m_pParent) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_pParent = nullptr;
    }
    if (m_hFont)
        GdiRelease(m_hFont);
    m_hFont = nullptr;
    if (m_hRegion)
        GdiRelease(m_hRegion);
    m_hRegion = nullptr;
    m_layeredFlags = 0;
    m_hasLayeredMask = false;
    m_layeredMask = QRegion();
    m_invalid = QRegion();
    m_bTrackLeave = false;
    // Events still queued for the widget find no owner and do nothing.
    m_pHost->m_owner = nullptr;
    QWidget* widget = m_pWidget;
    m_pWidget = nullptr;
    m_pHost = nullptr;
    widget->hide();
    // A widget may be in the middle of one of its own event handlers (a
    // click that closes its window): then it goes once control is back in
    // the event loop.
    if (g_dispatchDepth > 0)
        widget->deleteLater();
    else
        delete widget;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_pWidget || m_bDestroying || !OnUiThread())
        return FALSE;
    // The flag stops re-entry, for example a WM_CLOSE sent from inside a WM_DESTROY handler.
    m_bDestroying = true;
    const HWND self = m_hWnd;
    // The parent hears WM_DESTROY before its children, which then each go through their own
    // DestroyWindow.
    SendMessage(WM_DESTROY, 0, 0);
    while (!m_children.empty()) {
        CWnd* c = m_children.back();
        m_children.pop_back();
        // A child already being destroyed refuses DestroyWindow and is torn down quietly instead.
        if (!c->DestroyWindow())
            c->DestroyQuietly();
    }
    // WM_NCDESTROY is skipped if a handler already destroyed the window.
    if (FromHandle(self) == this)
        SendMessage(WM_NCDESTROY, 0, 0);
    DestroyQuietly();
    m_bDestroying = false;
    // The object may no longer exist after this call, so nothing follows but the return.
    PostNcDestroy(); // may delete this
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!OnUiThread()) {
        TRACE("SendMessage 0x%x from a worker thread refused; post it instead\n", message);
        return 0;
    }
    // A destroyed window answers every message with 0.
    if (!m_pWidget)
        return 0;
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The frame lives on a stack of its own, not in the window, because a
    // handler may delete the window.
    g_msgStack.push_back(MsgFrame{this, message, wParam, lParam});
    // A message-map handler that answers stops the default handling; otherwise DefWindowProc
    // decides.
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    g_msgStack.pop_back();
    return result;
}

LRESULT CWnd::Default()
{
    // The innermost frame of this window wins; outside any handler Default gives 0.
    for (auto it = g_msgStack.rbegin(); it != g_msgStack.rend(); ++it)
        if (it->wnd == this)
            return DefWindowProc(it->message, it->wParam, it->lParam);
    return 0;
}

static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    // Maps are searched from the derived class to its bases, and the first match wins, so a
    // derived handler overrides a base one. A null pfn ends each map's entries.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != message)
                continue;
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                // For commands and notifications the code must match and the ID must fall in the
                // range: an entry for 100 to 105 matches control 103.
                if (e->nCode == code && id >= e->nID && id <= e->nLastID)
                    return e;
            } else {
                return e;
            }
        }
    }
    return nullptr;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (!OnNotify(wParam, lParam, &r))
            return FALSE;
        *result = r;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0);
    if (!e)
        return FALSE;
    *result = e->pfn(this, wParam, lParam, 0);
    return TRUE;
}

// wParam packs the control ID in the low word and the notification code in the high word; a click
// from control 1001 is wParam 1001 with code BN_CLICKED (0).
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), id);
    if (!e)
        return FALSE;
    e->pfn(this, wParam, lParam, id);
    return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header)
        return FALSE;
    // The ID comes from the header's idFrom, not from wParam.
    const UINT id = static_cast<UINT>(header->idFrom);
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, header->code, id);
    if (!e)
        return FALSE;
    *result = e->pfn(this, header->idFrom, lParam, id);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Top-level windows have the face colour; child windows are
        // transparent until they paint, so their parent shows through.
        if (!(m_dwStyle & WS_CHILD)) {
            // The top-level window is filled with the face colour only if wParam maps to a live
            // device context; either way the background counts as erased.
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
                CRect rc;
                GetClientRect(&rc);
                dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
            }
            return 1;
        }
        return 0;
    case WM_NCHITTEST: {
        CRect rc;
        GetWindowRect(&rc);
        // Any point inside the window rect counts as client area; windows wanting a caption or a
        // see-through area answer the hit test themselves.
        return rc.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR:
        // A child lets its parent choose the cursor first; only for the window under the mouse
        // does the arrow get set here.
        if ((m_dwStyle & WS_CHILD) && m_pParent && m_pParent->SendMessage(WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (reinterpret_cast<HWND>(wParam) == GetSafeHwnd()) {
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window through a posted WM_CLOSE, which is handled after the
        // key handling finishes.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            if (CWnd* top = GetTopLevelParent())
                top->PostMessage(WM_CLOSE);
        return 0;
    case WM_SETFONT: {
        auto font = reinterpret_cast<HFONT>(wParam);
        // The new font is referenced before the old one is released, so setting the same font
        // again cannot free it.
        GdiAddRef(font);
        if (m_hFont)
            GdiRelease(m_hFont);
        m_hFont = font;
        if (LOWORD(lParam))
            Invalidate();
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_hFont);
    case WM_MOUSEWHEEL:
        // Wheel messages that children leave unhandled bubble up to the parent.
        if ((m_dwStyle & WS_CHILD) && m_pParent)
            return m_pParent->SendMessage(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslate(CWnd* target, MSG* msg)
{
    // Handles, not pointers: a hook may destroy windows on the way.
    std::vector<HWND> chain;
    // The chain runs from the target up through child windows and includes the first top-level
    // window, so hooks are asked from the innermost window out to the top-level one.
    for (CWnd* w = target; w; w = w->m_pParent) {
        chain.push_back(w->GetSafeHwnd());
        if (!(w->m_dwStyle & WS_CHILD))
            break;
    }
    for (HWND h : chain) {
        CWnd* w = FromHandle(h);
        if (w && w->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds, void*)
{
    if (!m_pWidget || !OnUiThread())
        return 0;
    auto it = m_timers.find(id);
    // Setting an ID again restarts it with the new period instead of adding a second timer.
    if (it != m_timers.end()) {
        m_pWidget->killTimer(it->second);
        m_timers.erase(it);
    }
    // Periods are clamped to 10 ms and up; 0 becomes 10. Periods under 50 ms use a precise timer.
    const int ms = static_cast<int>(std::clamp<UINT>(milliseconds, 10, 0x7FFFFFFF));
    const int qtId = m_pWidget->startTimer(ms, ms < 50 ? Qt::PreciseTimer : Qt::CoarseTimer);
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    // Qt's startTimer gives 0 on failure. A timer set with ID 0 reports 1 but is still stored
    // under 0.
    return id ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end() || !m_pWidget)
        return FALSE;
    m_pWidget->killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

void CWnd::DeliverTimer(int qtTimerId)
{
    // The first entry with this Qt ID is delivered; a tick for a timer just killed finds none and
    // sends nothing.
    for (const auto& t : m_timers) {
        if (t.second == qtTimerId) {
            SendMessage(WM_TIMER, t.first, 0);
            return;
        }
    }
}

CWnd* CWnd::GetDlgItem(int id) const
{
    // Only direct children are searched, and the first with the ID wins.
    for (CWnd* c : m_children)
        if (c->m_nID == static_cast<UINT>(id))
            return c;
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    const CWnd* w = this;
    // A window that is not a child, or has no parent, is its own top-level parent.
    while ((w->m_dwStyle & WS_CHILD) && w->m_pParent)
        w = w->m_pParent;
    return const_cast<CWnd*>(w);
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const
{
    // A group runs from a control with WS_GROUP up to the next one, in
    // creation order.
    const auto& c = m_children;
    auto it = std::find(c.begin(), c.end(), control);
    if (it == c.end())
        return nullptr;
    size_t index = static_cast<size_t>(it - c.begin());
    size_t first = index;
    // The group start is the nearest control at or before this one with WS_GROUP, or the first
    // child; the end is the next WS_GROUP control after it.
    while (first > 0 && !(c[first]->m_dwStyle & WS_GROUP))
        --first;
    size_t last = index + 1;
    while (last < c.size() && !(c[last]->m_dwStyle & WS_GROUP))
        ++last;
    const size_t count = last - first;
    const size_t pos = index - first;
    // Children A(group), B, C, D(group): from C, first is 0 and last is 3, so count is 3 and pos
    // is 2. Next wraps to A; previous gives B.
    const size_t next = previous ? (pos + count - 1) % count : (pos + 1) % count;
    return c[first + next];
}

void CWnd::SetDlgItemText(int id, LPCSTR text)
{
    if (CWnd* c = GetDlgItem(id))
        c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    // The text is emptied first, so a missing control gives an empty string and 0.
    text.Empty();
    if (CWnd* c = GetDlgItem(id))
        c->GetWindowText(text);
    return text.GetLength();
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* c = GetDlgItem(id);
    return c ? static_cast<UINT>(c->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* c = GetDlgItem(id))
        c->SendMessage(BM_SETCHECK, check);
}

void CWnd::ReportGeometry()
{
    if (!m_pWidget)
        return;
    const QRect g = m_pWidget->geometry();
    const CPoint pos(g.x(), g.y());
    const CSize size(g.width(), g.height());
    const bool moved = pos != m_lastPos;
    const bool sized = size != m_lastSize;
    m_lastPos = pos;
    m_lastSize = size;
    const HWND self = m_hWnd;
    // WM_SIZE goes before WM_MOVE, and WM_MOVE is skipped if the size handler destroyed the
    // window.
    if (sized)
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
    if (moved && FromHandle(self) == this)
        SendMessage(WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (!m_pWidget)
        return;
    // Only top-level windows are asked through WM_WINDOWPOSCHANGING; children take the values as
    // given.
    if (!(m_dwStyle & WS_CHILD)) {
        WINDOWPOS wp;
        wp.hwnd = GetSafeHwnd();
        wp.x = x;
        wp.y = y;
        wp.cx = width;
        wp.cy = height;
        wp.flags = SWP_NOZORDER;
        const HWND self = wp.hwnd;
        SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (FromHandle(self) != this)
            return;
        x = wp.x;
        y = wp.y;
        width = wp.cx;
        height = wp.cy;
    }
    m_pWidget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    ReportGeometry();
    // Repainting is optional; without it the widget still repaints only where Qt decides.
    if (repaint)
        Invalidate();
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    if (rect)
        MoveWindow(rect->left, rect->top, rect->Width(), rect->Height(), repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!m_pWidget)
        return FALSE;
    // Like MoveWindow, only top-level windows hear of the change first, and only when the call
    // moves or sizes them; unchanged fields keep their current values.
    if (!(m_dwStyle & WS_CHILD) && (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        // Top-level windows hear of a new place before they take it.
        WINDOWPOS wp;
        wp.hwnd = GetSafeHwnd();
        wp.x = (flags & SWP_NOMOVE) ? m_pWidget->x() : x;
        wp.y = (flags & SWP_NOMOVE) ? m_pWidget->y() : y;
        wp.cx = (flags & SWP_NOSIZE) ? m_pWidget->width() : cx;
        wp.cy = (flags & SWP_NOSIZE) ? m_pWidget->height() : cy;
        wp.flags = flags;
        const HWND self = wp.hwnd;
        SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (FromHandle(self) != this)
            return FALSE;
        x = wp.x;
        y = wp.y;
        cx = wp.cx;
        cy = wp.cy;
    }
    QRect g = m_pWidget->geometry();
    if (!(flags & SWP_NOMOVE))
        g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE))
        g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    if (g != m_pWidget->geometry())
        m_pWidget->setGeometry(g);
    if (!(flags & SWP_NOZORDER) && insertAfter) {
        // Changing the stay-on-top flag of a visible top-level widget hides it in Qt, so it is
        // shown again. For children only the stored style bit changes.
        if (insertAfter == &wndTopMost || insertAfter == &wndNoTopMost) {
            const bool top = insertAfter == &wndTopMost;
            if (!(m_dwStyle & WS_CHILD) &&
                m_pWidget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
                const bool visible = m_pWidget->isVisible();
                m_pWidget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible)
                    m_pWidget->show();
            }
            m_dwExStyle = top ? (m_dwExStyle | WS_EX_TOPMOST) : (m_dwExStyle & ~WS_EX_TOPMOST);
        } else if (insertAfter == &wndTop) {
            m_pWidget->raise();
        } else if (insertAfter->m_pWidget && insertAfter->m_pWidget->parentWidget() == m_pWidget->parentWidget()) {
            m_pWidget->stackUnder(insertAfter->m_pWidget);
        }
    }
    const HWND self = m_hWnd;
    ReportGeometry();
    // A handler destroyed the window while its new geometry was reported; the call still counts as
    // done.
    if (FromHandle(self) != this)
        return TRUE;
    if (flags & SWP_SHOWWINDOW)
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    if (!(flags & SWP_NOREDRAW) && m_pWidget)
        m_pWidget->update();
    return TRUE;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect)
        return;
    *rect = m_pWidget ? CRect(0, 0, m_pWidget->width(), m_pWidget->height()) : CRect();
}

// A top-level widget's geometry is already in screen coordinates; a child is mapped to them.
void CWnd::GetWindowRect(LPRECT rect) const
{
    if (!rect)
        return;
    if (!m_pWidget) {
        *rect = CRect();
        return;
    }
    const QPoint o = m_pWidget->isWindow() ? m_pWidget->geometry().topLeft() : m_pWidget->mapToGlobal(QPoint(0, 0));
    *rect = CRect(o.x(), o.y(), o.x() + m_pWidget->width(), o.y() + m_pWidget->height());
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    if (!point || !m_pWidget)
        return;
    CRect rc;
    GetWindowRect(&rc);
    // Window and client origin are the same because windows have no frame: a window at (200,100)
    // turns client (10,5) into screen (210,105).
    point->Offset(rc.left, rc.top);
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    if (!rect || !m_pWidget)
        return;
    CRect rc;
    GetWindowRect(&rc);
    rect->OffsetRect(rc.left, rc.top);
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (!point || !m_pWidget)
        return;
    CRect rc;
    GetWindowRect(&rc);
    point->Offset(-rc.left, -rc.top);
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    if (!rect || !m_pWidget)
        return;
    CRect rc;
    GetWindowRect(&rc);
    rect->OffsetRect(-rc.left, -rc.top);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (!m_pWidget)
        return;
    CRect mine;
    GetWindowRect(&mine);
    CRect area;
    if (m_dwStyle & WS_CHILD) {
        if (!m_pParent)
            return;
        m_pParent->GetClientRect(&area);
    } else {
        // A top-level window centres over the alternate owner or its owner's top-level window if
        // that one is visible, and otherwise over the primary screen's usable area.
        CWnd* owner = alternateOwner ? alternateOwner : (m_pParent ? m_pParent->GetTopLevelParent() : nullptr);
        if (owner && owner->IsWindowVisible()) {
            owner->GetWindowRect(&area);
        } else {
            QScreen* screen = QGuiApplication::primaryScreen();
            const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            area = CRect(a.x(), a.y(), a.x() + a.width(), a.y() + a.height());
        }
    }
    // For example, a 400×300 window in a 1920×1080 area goes to (760,390).
    const int x = area.left + (area.Width() - mine.Width()) / 2;
    const int y = area.top + (area.Height() - mine.Height()) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ShowWindow(int command)
{
    if (!m_pWidget)
        return FALSE;
    // The result is the earlier state, read from the widget's own hidden flag, not from whether
    // its ancestors are on screen.
    const BOOL wasVisible = m_pWidget->isHidden() ? FALSE : TRUE;
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // Minimise and maximise skip WM_SHOWWINDOW.
        m_pWidget->showMinimized();
        return wasVisible;
    case SW_MAXIMIZE:
        m_pWidget->showMaximized();
        return wasVisible;
    case SW_RESTORE:
        if (m_pWidget->isMinimized() || m_pWidget->isMaximized()) {
            m_pWidget->showNormal();
            return wasVisible;
        }
        break;
    default:
        break;
    }
    const bool show = command != SW_HIDE;
    // Nothing is sent when the visibility would not change.
    if (show == static_cast<bool>(wasVisible))
        return wasVisible;
    const HWND self = m_hWnd;
    SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (FromHandle(self) != this || !m_pWidget)
        return wasVisible;
    m_pWidget->setVisible(show);
    // Only top-level windows are raised and activated, and not for the no-activate commands or on
    // the headless platform.
    if (show && m_pWidget->isWindow() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !Headless()) {
        m_pWidget->raise();
        m_pWidget->activateWindow();
    }
    return wasVisible;
}

void CWnd::HideOwnedPopups()
{
    // By handle, not by pointer: a window that loses the focus as it hides
    // may answer by destroying others of the list.
    std::vector<HWND> children;
    for (CWnd* c : m_children)
        children.push_back(c->GetSafeHwnd());
    for (HWND h : children) {
        CWnd* c = FromHandle(h);
        if (!c || !c->m_pWidget)
            continue;
        const bool popup = c->m_pWidget->isWindow();
        // Modal popups stay up; their own children are left alone too.
        if (popup && c->m_pWidget->isModal())
            continue;
        // Each child's popups are hidden before the child itself, and the child is looked up again
        // in case that destroyed it.
        c->HideOwnedPopups();
        if (popup && (c = FromHandle(h)) != nullptr)
            c->ShowWindow(SW_HIDE);
    }
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible() ? TRUE : FALSE; }

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_pWidget)
        return FALSE;
    // The result is the earlier disabled state. Disabling the window that holds the capture
    // releases it with notice.
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    m_pWidget->setEnabled(enable != FALSE);
    if (!enable && g_capture == GetSafeHwnd())
        ReleaseCapture();
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    // WA_ForceDisabled is set only on a widget disabled itself, so a child of a disabled parent
    // still reads as enabled.
    return m_pWidget && !m_pWidget->testAttribute(Qt::WA_ForceDisabled) ? TRUE : FALSE;
}

void CWnd::Invalidate(BOOL)
{
    if (!m_pWidget)
        return;
    // The erase flag is ignored; the whole client area becomes invalid.
    m_invalid = QRegion(m_pWidget->rect());
    m_pWidget->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    if (!m_pWidget)
        return;
    if (!rect) {
        Invalidate(erase);
        return;
    }
    const QRect r(rect->left, rect->top, rect->Width(), rect->Height());
    m_invalid += r;
    m_pWidget->update(r);
}

void CWnd::UpdateWindow()
{
    if (!m_pWidget || !m_pWidget->isVisible() || m_invalid.isEmpty())
        return;
    QWindow* window = m_pWidget->window()->windowHandle();
    // An exposed window repaints its invalid area at once; rendering with repaint only happens
    // when it is on screen.
    if (window && window->isExposed()) {
        m_pWidget->repaint(m_invalid);
    } else {
        // Not on screen yet (just shown, or no screen at all): paint now
        // anyway, so that the surface and a layered window's holes are
        // current when the caller goes on.
        QImage scratch(m_pWidget->size(), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        m_pWidget->render(&scratch, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags)
{
    if (!m_pWidget)
        return FALSE;
    if (flags & RDW_INVALIDATE) {
        // A region, if given, is used instead of the rect.
        if (region && region->GetRegion()) {
            m_invalid += *region->GetRegion();
            m_pWidget->update(*region->GetRegion());
        } else {
            InvalidateRect(rect, (flags & RDW_ERASE) != 0);
        }
    }
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

void CWnd::SetWindowText(LPCSTR text)
{
    m_strText = text ? text : "";
    if (!m_pWidget)
        return;
    // Only top-level windows carry the text as a title; the window is repainted after the text is
    // stored, then OnWindowTextSet is called.
    if (m_pWidget->isWindow())
        m_pWidget->setWindowTitle(QString::fromUtf8(m_strText.GetString()));
    Invalidate();
    OnWindowTextSet();
}

void CWnd::GetWindowText(CString& text) const { text = m_strText; }

int CWnd::GetWindowText(LPSTR buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    // Cut at a character boundary so the copy stays valid UTF-8.
    const std::string text = CutUtf8(m_strText.str(), static_cast<size_t>(size - 1));
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = '\0';
    // The count is in bytes, without the terminator.
    return static_cast<int>(text.size());
}

int CWnd::GetWindowTextLength() const { return m_strText.GetLength(); }

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // Going through WM_SETFONT lets a window's own handler take part, and shares the reference
    // counting of the default handler.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetHandle() : nullptr), redraw ? 1 : 0);
}

CFont* CWnd::GetFont() const
{
    auto* self = const_cast<CWnd*>(this);
    return CFont::FromHandle(reinterpret_cast<HFONT>(self->SendMessage(WM_GETFONT)));
}

DWORD CWnd::GetStyle() const
{
    DWORD s = m_dwStyle;
    if (m_pWidget && !m_pWidget->isHidden())
        s |= WS_VISIBLE;
    if (m_pWidget && !IsWindowEnabled())
        s |= WS_DISABLED;
    return s;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    const DWORD before = m_dwStyle;
    // Visible and disabled bits cannot be added here; the return value tells whether the stored
    // style changed.
    m_dwStyle = (m_dwStyle & ~remove) | (add & ~(WS_VISIBLE | WS_DISABLED));
    return before != m_dwStyle;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    const DWORD before = m_dwExStyle;
    m_dwExStyle = (m_dwExStyle & ~remove) | add;
    // A change of the topmost bit is applied to the widget through SetWindowPos.
    if (((before ^ m_dwExStyle) & WS_EX_TOPMOST) && m_pWidget)
        SetWindowPos((m_dwExStyle & WS_EX_TOPMOST) ? &wndTopMost : &wndNoTopMost, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return before != m_dwExStyle;
}

int CWnd::SetWindowRgn(HRGN region, BOOL redraw)
{
    if (!m_pWidget) {
        // The window takes ownership of the region: with no widget it is released at once, and a
        // replaced region is released too.
        GdiRelease(region);
        return 0;
    }
    if (m_hRegion && m_hRegion != region)
        GdiRelease(m_hRegion);
    m_hRegion = region;
    QRegion mask = region ? region->region : QRegion();
    // With a colour-key mask, the widget mask is the intersection of both; without a region the
    // key mask alone applies.
    if (m_hasLayeredMask)
        mask = region ? mask.intersected(m_layeredMask) : m_layeredMask;
    if (region || m_hasLayeredMask)
        m_pWidget->setMask(mask);
    else
        m_pWidget->clearMask();
    if (redraw)
        Invalidate();
    return 1;
}

void CWnd::UpdateLayeredMask(const QImage& surface)
{
    if (!m_pWidget)
        return;
    const QRgb key = 0xFF000000u | QColorFromColorRef(m_layeredKey).rgb();
    // The bitmap's set bits are the key-coloured pixels; the window keeps
    // everything else.
    const QRegion holes(QBitmap::fromImage(surface.createMaskFromColor(key, Qt::MaskOutColor)));
    const QRegion shape = QRegion(surface.rect()).subtracted(holes);
    // An unchanged shape is not set again, so repaints that leave the holes as they were cost no
    // new mask.
    if (m_hasLayeredMask && shape == m_layeredMask)
        return;
    m_layeredMask = shape;
    m_hasLayeredMask = true;
    m_pWidget->setMask(m_hRegion ? shape.intersected(m_hRegion->region) : shape);
}

BOOL CWnd::IsLayeredHole(CPoint p) const
{
    // Points outside the key mask are holes; without a mask nothing is.
    return m_hasLayeredMask && !m_layeredMask.contains(QPoint(p.x, p.y)) ? TRUE : FALSE;
}

bool CWnd::GetPaintTarget(QImage** surface, QRegion* region) const
{
    // Only valid inside the paint handler's WM_PAINT.
    if (!m_bPainting || !m_paintSurface)
        return false;
    *surface = m_paintSurface;
    *region = m_paintRegion;
    return true;
}

CWnd* CWnd::SetCapture()
{
    CWnd* previous = FromHandle(g_capture);
    // Only a grab the previous holder actually has is released, and the grab is taken only by a
    // visible widget off the headless platform.
    if (previous && previous != this && previous->m_pWidget && QWidget::mouseGrabber() == previous->m_pWidget)
        previous->m_pWidget->releaseMouse();
    g_capture = GetSafeHwnd();
    if (m_pWidget && m_pWidget->isVisible() && !Headless())
        m_pWidget->grabMouse();
    // The window losing the capture is told, with the new holder's handle in lParam.
    if (previous && previous != this)
        previous->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(GetSafeHwnd()));
    return previous;
}

CWnd* CWnd::GetCapture() { return FromHandle(g_capture); }

CWnd* CWnd::SetFocus()
{
    CWnd* previous = GetFocus();
    if (m_pWidget) {
        m_pWidget->setFocus(Qt::OtherFocusReason);
        // The handle is recorded even if Qt does not move focus yet, for example to a hidden
        // widget, so GetFocus still finds it.
        g_lastFocus = GetSafeHwnd();
    }
    return previous;
}

CWnd* CWnd::GetFocus()
{
    if (QWidget* w = QApplication::focusWidget())
        if (CWnd* owner = OwnerOfWidget(w))
            return owner;
    // Qt's focus widget is preferred; the recorded handle covers the times Qt has none in a
    // window.
    return FromHandle(g_lastFocus);
}

BOOL CWnd::BringWindowToTop()
{
    if (!m_pWidget)
        return FALSE;
    // On the headless platform top-level windows are not raised, but child widgets still are.
    if (!Headless() || !m_pWidget->isWindow())
        m_pWidget->raise();
    return TRUE;
}

BOOL CWnd::SetForegroundWindow()
{
    if (!m_pWidget)
        return FALSE;
    // On the headless platform this counts as done without activation.
    if (Headless())
        return TRUE;
    m_pWidget->raise();
    m_pWidget->activateWindow();
    return TRUE;
}

CWnd* CWnd::SetActiveWindow()
{
    CWnd* previous = OwnerOfWidget(QApplication::activeWindow());
    if (m_pWidget && !Headless())
        m_pWidget->activateWindow();
    return previous;
}

// The widget under the point is mapped to its window, so plain Qt widgets inside a window count as
// that window.
CWnd* CWnd::WindowFromPoint(POINT p) { return OwnerOfWidget(QApplication::widgetAt(p.x, p.y)); }

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) { return ::MessageBox(GetSafeHwnd(), text, caption, type); }
