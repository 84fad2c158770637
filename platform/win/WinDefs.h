// Window, message, drawing and dialog constants and records with the numbers
// the client's code is written against.
#pragma once

#include <cstdint>

#include "platform/sys/Geometry.h"
#include "platform/sys/WinTypes.h"

// A window handle. It is a registry number, not a pointer: a stale handle is
// recognised as stale and never dereferenced.
struct WndHandleTag;
using HWND = WndHandleTag*;
// A device-context handle: maps back to its CDC.
struct DcHandleTag;
using HDC = DcHandleTag*;
// A cursor handle: one of the standard shapes.
struct CursorHandleTag;
using HCURSOR = CursorHandleTag*;

using RECT = CRect;
using POINT = CPoint;
using SIZE = CSize;
using LPRECT = CRect*;
using LPCRECT = const CRect*;
using LPPOINT = CPoint*;
using INT_PTR = std::intptr_t;
using LPCTSTR = const char*;
using LPTSTR = char*;

constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// The short cast sign-extends the low word, so a packed x of 0xFFFB comes back as -5 and positions
// left of or above the screen origin survive.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>((l >> 16) & 0xFFFF); }
// The wheel delta sits in the high word as a signed value, so MAKEWPARAM(flags, -120) reads back
// as -120.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>((w >> 16) & 0xFFFF); }
// Only the low 16 bits are kept; LoadCursor treats any pointer above 0xFFFF as a name and not an
// ID.
inline LPCSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id & 0xFFFF)); }

// Messages.
constexpr UINT WM_NULL = 0x0000;
// CWnd sends creation-less messages itself: WM_SIZE and WM_MOVE come from ReportGeometry, and
// WM_DESTROY and WM_NCDESTROY from DestroyWindow.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
// The default handler destroys the window; the widget's closeEvent turns any Qt close into this
// message.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
// Sent before a top-level window moves or resizes, with a WINDOWPOS the handler may edit; child
// windows do not get it.
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
// The lParam is an NMHDR at the start of a larger record; OnNotify matches handlers on its code
// and idFrom.
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCDESTROY = 0x0082;
// The answer decides how a mouse message is handled: HTCLIENT passes it on, HTCAPTION starts a
// drag and HTTRANSPARENT hands it to the widget below.
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// Alt combinations arrive as WM_SYSKEYDOWN and WM_SYSKEYUP; Alt+F4 is the case the default handler
// acts on.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Sent to the window that loses the mouse, also when a caption drag ends.
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
// Sent once per TrackMouseEvent request; the tracking flag clears when it fires.
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;

// Edit controls.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_MAXTEXT = 0x0501;

// Button messages, states and notifications.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT BST_PUSHED = 4;
constexpr UINT BST_FOCUS = 8;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT STN_CLICKED = 0;
constexpr UINT STN_DBLCLK = 1;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Child windows become plain Qt child widgets; every other window becomes a frameless top-level
// widget.
constexpr DWORD WS_CHILD = 0x40000000;
// WS_VISIBLE and WS_DISABLED are never kept in the stored style: GetStyle reads them back from the
// widget's hidden and enabled state.
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
// Marks the first control of a radio group for GetNextDlgGroupItem, which counts groups in
// creation order.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Maps to Qt's stay-on-top window flag; changing it goes through SetWindowPos with the topmost
// sentinels.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
// SetLayeredWindowAttributes refuses windows without this bit, and clearing it resets opacity and
// the colour-key mask.
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD BS_PUSHBUTTON = 0x00;
constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
constexpr DWORD BS_CHECKBOX = 0x02;
constexpr DWORD BS_AUTOCHECKBOX = 0x03;
constexpr DWORD BS_RADIOBUTTON = 0x04;
constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
constexpr DWORD BS_OWNERDRAW = 0x0B;
constexpr DWORD BS_TYPEMASK = 0x0F;
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_NOTIFY = 0x100;

// GetWindowLong / SetWindowLong indexes.
constexpr int GWL_STYLE = -16;
// GetWindowLong and SetWindowLong answer only these three indexes and give 0 for others.
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;

// Layered windows.
constexpr DWORD LWA_COLORKEY = 0x1;
// With this flag the alpha byte becomes window opacity, so alpha 128 gives about 0.50.
constexpr DWORD LWA_ALPHA = 0x2;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
// SW_MAXIMIZE and SW_SHOWMAXIMIZED share a value, so the single case in ShowWindow serves both.
constexpr int SW_MAXIMIZE = 3;
// Shows without raising or activating; SW_SHOWNA behaves the same in ShowWindow.
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
// Only restores a minimised or maximised window; otherwise it is handled like a plain show.
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
// When both SWP_NOMOVE and SWP_NOSIZE are set, a top-level window gets no WM_WINDOWPOSCHANGING.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// WM_SIZE kinds.
constexpr UINT SIZE_RESTORED = 0;
// ReportGeometry always sends SIZE_RESTORED, even for a maximised widget.
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// RedrawWindow.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
// Makes RedrawWindow paint the invalid area before it returns.
constexpr UINT RDW_UPDATENOW = 0x0100;

// Hit-test results.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
// Also the answer whenever the mouse is captured or the message is a button release, since those
// skip the hit test.
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;

// Mouse key flags in wParam.
constexpr UINT MK_LBUTTON = 0x0001;
// KeyFlags builds these from Qt's button and modifier state; left button with Shift gives 0x0005.
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
// One notch of a common wheel; Qt's angleDelta reports the same unit.
constexpr int WHEEL_DELTA = 120;

// Mouse-leave tracking.
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// Function keys are VK_F1 plus the key's offset from Qt::Key_F1, so F4 is 0x73 and F12 is 0x7B.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F12 = 0x7B;

// Dialog results and message-box types.
constexpr int IDOK = 1;
// Also the answer for a box closed without a click when it offers Cancel.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_RETRYCANCEL = 0x05;
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONERROR = 0x10;
// MB_ICONHAND and MB_ICONSTOP share the error value, so MsgBox's single case shows all three as
// Critical.
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = 0x40;
// MsgBox masks the type with this before picking the icon, so an unlisted icon value shows no
// icon.
constexpr UINT MB_ICONMASK = 0xF0;
// Ignored by MsgBox when the box has a single button.
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TOPMOST = 0x40000;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Stretch modes: COLORONCOLOR drops pixels (no smoothing); HALFTONE smooths.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Pens.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Regions.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

// System colours (GetSysColor indexes).
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
// The colour that DefWindowProc fills top-level backgrounds with on WM_ERASEBKGND.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;

// Owner-draw records.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
// The record for owner-drawn buttons: hDC is the paint target and rcItem the area to draw.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    std::uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// WM_WINDOWPOSCHANGING lParam: the proposed placement, which the handler
// may change (top-level windows: screen coordinates).
struct WINDOWPOS {
    // The window the placement is for.
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    // Handlers may overwrite x, y, cx and cy; the caller moves and sizes the widget to the edited
    // values.
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    // The SWP flags of the request; the caption drag sends SWP_NOSIZE|SWP_NOZORDER.
    UINT flags = 0;
};

// Notification header (WM_NOTIFY lParam).
struct NMHDR {
    HWND hwndFrom = nullptr;
    // Matched against a handler's ID range by OnNotify; the tooltip code stores the tool's handle
    // value here.
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// A queued input message as PreTranslateMessage sees it.
struct MSG {
    // The window the input is for; pre-translation hooks may change any field, and the changed
    // message is the one sent.
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    // Mouse messages carry client coordinates here; the screen position is in pt.
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

// Fonts: LOGFONT with the Win32 layout (60 bytes). lfHeight < 0 is the
// character height in pixels; > 0 the cell height.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_CHARSET = 1;
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
// With eight BYTE fields and a 32-byte name taking 40 bytes, the check passes only if the five
// LONGs take 20 bytes with no padding.
static_assert(sizeof(LOGFONT) == 60, "LOGFONT keeps its Win32 size");
using LPLOGFONT = LOGFONT*;

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    LPVOID bmBits = nullptr;
};

// Standard cursors (LoadCursor with a null instance).
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
// These IDs are the ones ShapeOfCursorId knows; LoadCursor turns each into the matching Qt cursor
// shape.
inline const LPCSTR IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCE(32514);
inline const LPCSTR IDC_CROSS = MAKEINTRESOURCE(32515);
inline const LPCSTR IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline const LPCSTR IDC_NO = MAKEINTRESOURCE(32648);
inline const LPCSTR IDC_HAND = MAKEINTRESOURCE(32649);

// Colours of the system palette the client asks for (GetSysColor).
COLORREF GetSysColor(int index);
