// Windows: CWnd over a QWidget, message maps, posting and sending of
// messages, timers, capture, cursors and layered windows.
//
// Threads: only the UI thread touches a window. PostMessage (and the window
// handle itself) may be used from any thread; everything else is for the UI
// thread, and SendMessage from another thread is refused.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include <QRegion>

#include "platform/sys/CString.h"
#include "platform/win/Gdi.h"
#include "platform/win/WinDefs.h"

class QWidget;
class CWnd;
class CWndWidget;

// ---------------------------------------------------------------------------
// Message maps

using AFX_MSG_THUNK = LRESULT (*)(CWnd* wnd, WPARAM wParam, LPARAM lParam, UINT id);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // message number; WM_COMMAND / WM_NOTIFY for control entries
    UINT nCode;    // notification code of a control entry
    UINT nID;      // first control id of a control entry
    UINT nLastID;  // last control id of a control entry
    AFX_MSG_THUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                        \
public:                                              \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static_assert(sizeof(ThisClass) > 0);                                         \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                      \
    {0, 0, 0, 0, nullptr}};                                                                    \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                        \
    }

// A handler thunk: unpacks (wParam, lParam) into the handler's arguments.
#define RZ_MSG_THUNK(...)                                                              \
    [](CWnd* wnd_, WPARAM wParam_, LPARAM lParam_, UINT id_) -> LRESULT {              \
        (void)wParam_;                                                                 \
        (void)lParam_;                                                                 \
        (void)id_;                                                                     \
        ThisClass* self_ = static_cast<ThisClass*>(wnd_);                              \
        __VA_ARGS__                                                                    \
    }
#define RZ_MSG_POINT CPoint(GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_))

#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, RZ_MSG_THUNK(self_->OnPaint(); return 0;)},
#define ON_WM_ERASEBKGND() \
    {WM_ERASEBKGND, 0, 0, 0, RZ_MSG_THUNK(return self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam_)));)},
#define RZ_ON_MOUSE(msg, fn) {msg, 0, 0, 0, RZ_MSG_THUNK(self_->fn(static_cast<UINT>(wParam_), RZ_MSG_POINT); return 0;)},
#define ON_WM_LBUTTONDOWN() RZ_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() RZ_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() RZ_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() RZ_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() RZ_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() RZ_ON_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MOUSEMOVE() RZ_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSELEAVE() {WM_MOUSELEAVE, 0, 0, 0, RZ_MSG_THUNK(self_->OnMouseLeave(); return 0;)},
#define ON_WM_MOUSEWHEEL()                                                                                     \
    {WM_MOUSEWHEEL, 0, 0, 0,                                                                                   \
     RZ_MSG_THUNK(return self_->OnMouseWheel(LOWORD(wParam_), GET_WHEEL_DELTA_WPARAM(wParam_), RZ_MSG_POINT);)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, RZ_MSG_THUNK(self_->OnTimer(static_cast<UINT_PTR>(wParam_)); return 0;)},
#define RZ_ON_KEY(msg, fn)                                                                                     \
    {msg, 0, 0, 0,                                                                                             \
     RZ_MSG_THUNK(self_->fn(static_cast<UINT>(wParam_), static_cast<UINT>(lParam_ & 0xFFFF),                   \
                            static_cast<UINT>((lParam_ >> 16) & 0xFFFF)); return 0;)},
#define ON_WM_KEYDOWN() RZ_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() RZ_ON_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() RZ_ON_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() RZ_ON_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, RZ_MSG_THUNK(self_->OnClose(); return 0;)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, RZ_MSG_THUNK(self_->OnDestroy(); return 0;)},
#define ON_WM_SIZE() \
    {WM_SIZE, 0, 0, 0, RZ_MSG_THUNK(self_->OnSize(static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)); return 0;)},
#define ON_WM_MOVE() {WM_MOVE, 0, 0, 0, RZ_MSG_THUNK(self_->OnMove(GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)); return 0;)},
#define ON_WM_SHOWWINDOW() \
    {WM_SHOWWINDOW, 0, 0, 0, RZ_MSG_THUNK(self_->OnShowWindow(static_cast<BOOL>(wParam_), static_cast<UINT>(lParam_)); return 0;)},
#define ON_WM_NCHITTEST() {WM_NCHITTEST, 0, 0, 0, RZ_MSG_THUNK(return self_->OnNcHitTest(RZ_MSG_POINT);)},
#define ON_WM_SETCURSOR()                                                                                       \
    {WM_SETCURSOR, 0, 0, 0,                                                                                     \
     RZ_MSG_THUNK(return self_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), LOWORD(lParam_), \
                                            HIWORD(lParam_));)},
#define ON_WM_SETFOCUS() \
    {WM_SETFOCUS, 0, 0, 0, RZ_MSG_THUNK(self_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return 0;)},
#define ON_WM_KILLFOCUS() \
    {WM_KILLFOCUS, 0, 0, 0, RZ_MSG_THUNK(self_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))); return 0;)},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, RZ_MSG_THUNK(return self_->OnGetDlgCode();)},
// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn) {static_cast<UINT>(msg), 0, 0, 0, RZ_MSG_THUNK(return self_->fn(wParam_, lParam_);)},
// void fn() for a control's notification
#define ON_CONTROL(code, id, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), RZ_MSG_THUNK(self_->fn(); return 0;)},
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// void fn(UINT id) for a range of controls
#define ON_CONTROL_RANGE(code, first, last, fn)                                        \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), \
     RZ_MSG_THUNK(self_->fn(id_); return 0;)},
#define ON_COMMAND_RANGE(first, last, fn) ON_CONTROL_RANGE(0, first, last, fn)
// void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn)                                                             \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),      \
     RZ_MSG_THUNK(LRESULT r_ = 0; self_->fn(reinterpret_cast<NMHDR*>(lParam_), &r_); return r_;)},

// ---------------------------------------------------------------------------
// Free functions over handles

// Thread-safe. The message is queued and handled on the UI thread in posting
// order. Posting to a destroyed (or never created) window is dropped and
// returns FALSE.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// UI thread only: calls the window's handler and returns its result. A stale
// handle, or a call from another thread, returns 0 and does nothing.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void* unused);
BOOL KillTimer(HWND window, UINT_PTR id);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
// Needs WS_EX_LAYERED. LWA_ALPHA sets the window's opacity; LWA_COLORKEY
// makes the pixels of `key` holes in the window after each paint.
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
HCURSOR LoadCursor(void* instance, LPCSTR name);
// Sets the cursor of the window whose mouse message is being handled (or of
// the window holding the capture). Returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(LPPOINT point);
BOOL ReleaseCapture();
HWND GetCapture();
HWND GetFocus();
HWND WindowFromPoint(POINT screenPoint);

// The Qt cursor shape a handle stands for (tests, platform code).
int CursorShapeOf(HCURSOR cursor);

// ---------------------------------------------------------------------------
// CWnd

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creation. WS_CHILD makes a child of `parent` placed in its client
    // coordinates; otherwise a frameless top-level window (owned by `parent`
    // when given) placed in screen coordinates. The class name is kept for
    // reference only.
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id);
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd.load(std::memory_order_acquire); }
    operator HWND() const { return GetSafeHwnd(); }
    // The window of a handle; null for a stale or unknown handle.
    static CWnd* FromHandle(HWND window);
    static CWnd* FromHandlePermanent(HWND window) { return FromHandle(window); }
    // The window whose own widget `widget` is; null for any other widget
    // (a control's inner field, a Qt dialog).
    static CWnd* FromWidget(const QWidget* widget);
    // Whether `wnd` is a window object with a live window, found without
    // touching the object: a pointer carried in a posted message may be
    // stale by the time the message is handled.
    static BOOL IsLiveWindowObject(const CWnd* wnd);

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();
    // Called for each keyboard and mouse message before it is handled, from
    // the window it is for up to its top-level window; TRUE eats it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    // Timers: WM_TIMER arrives with wParam = id. Setting an id again
    // restarts it with the new interval.
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Children.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    CWnd* GetParent() const { return m_pParent; }
    CWnd* GetTopLevelParent() const;
    CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const;
    void SetDlgItemText(int id, LPCSTR text);
    int GetDlgItemText(int id, CString& text) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);

    // Placement. Child windows are in parent client coordinates, top-level
    // windows in screen coordinates.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    static const CWnd wndTop;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // State.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // Hides the pop-up windows this window owns: every top-level window
    // below it in the window tree, whether its parent is this window, one
    // of its children or another of these pop-ups. A modal window among
    // them is left alone, with its own pop-ups: it runs a loop of its own,
    // and whoever ends that loop hides it.
    void HideOwnedPopups();
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr, UINT flags = RDW_INVALIDATE);
    void SetWindowText(LPCSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPSTR buffer, int size) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    // The window region (clicks and painting outside it do not reach the
    // window). The window takes the region; null removes it.
    int SetWindowRgn(HRGN region, BOOL redraw);

    // Input and activation.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL BringWindowToTop();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();
    static CWnd* WindowFromPoint(POINT screenPoint);
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

    // Platform and test access.
    QWidget* GetWidget() const { return m_pWidget; }
    // While the window paints: its surface and the area being repainted.
    bool GetPaintTarget(QImage** surface, QRegion* region) const;
    // Layered windows: whether the client point is a hole cut by the colour
    // key (after the last paint).
    BOOL IsLayeredHole(CPoint clientPoint) const;
    BYTE GetLayeredAlpha() const { return m_layeredAlpha; }

    std::atomic<HWND> m_hWnd{nullptr};

protected:
    // Called once the window exists, before it is first shown.
    virtual void PreSubclassWindow() {}
    // Called after SetWindowText has stored a new text (controls that show
    // their text in a widget of their own update it here).
    virtual void OnWindowTextSet() {}
    // Called last by DestroyWindow; a window that owns itself deletes itself
    // here.
    virtual void PostNcDestroy() {}
    // Whether a posted message is still delivered. A modal dialog that has
    // ended takes none: its window is as good as gone.
    virtual bool AcceptsPostedMessages() const { return true; }
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Handlers with their default processing, for message maps and for
    // derived handlers that pass a message on.
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnRButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnClose() { Default(); }
    void OnDestroy() { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    LRESULT OnNcHitTest(CPoint) { return Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }

    // Window bits kept for GetStyle / GetWindowLong.
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    UINT m_nID = 0;
    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children; // in creation order
    CString m_strText;

private:
    friend class CWndWidget;
    friend class CEdit;
    friend BOOL SetLayeredWindowAttributes(HWND, COLORREF, BYTE, DWORD);
    friend BOOL TrackMouseEvent(TRACKMOUSEEVENT*);
    friend LONG SetWindowLong(HWND, int, LONG);

    void DestroyQuietly();
    void ReportGeometry();
    void UpdateLayeredMask(const QImage& surface);
    void DeliverTimer(int qtTimerId);
    static BOOL WalkPreTranslate(CWnd* target, MSG* msg);

    QWidget* m_pWidget = nullptr;
    CWndWidget* m_pHost = nullptr;
    HFONT m_hFont = nullptr; // one reference held
    std::map<UINT_PTR, int> m_timers; // our id -> Qt timer id
    struct CurrentMsg {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{0, 0, 0};
    bool m_bTrackLeave = false;
    bool m_bDestroying = false;
    bool m_bPainting = false;
    QImage* m_paintSurface = nullptr;
    QRegion m_paintRegion;
    QRegion m_invalid;
    CPoint m_lastPos{-1000000, -1000000};
    CSize m_lastSize{-1, -1};
    COLORREF m_layeredKey = 0;
    BYTE m_layeredAlpha = 255;
    DWORD m_layeredFlags = 0;
    QRegion m_layeredMask;
    bool m_hasLayeredMask = false;
    HRGN m_hRegion = nullptr;
};
