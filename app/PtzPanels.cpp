/*
 * Builds three skinned popup panels for camera pan/tilt/zoom control: a pan/zoom panel, a preset
 * keypad and a dome menu. Their buttons are laid out from the placement tables below, and their
 * clicks are forwarded to PtzPanels. PtzPanels owns the panels as raw pointers and creates them on
 * demand. It places them relative to the main window's client area, corrects each panel's moves
 * against the video area through WM_WINDOWPOSCHANGING, and destroys them through Destroy, which
 * clears the pointer first. Camera requests go out through the owner's session window, and most
 * actions do nothing while that session is null. Calls from other threads, and closes asked for
 * inside a panel's own handler, are queued by PtzPoster and run later on the UI thread.
 */
#include "app/PtzPanels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "platform/sys/TsanHandOff.h"

namespace {

// Pan/zoom panel.
constexpr UINT IDB_PANZOOM_BACKGROUND = 1730;
// The pan/zoom panel's size, handed to SetTemplate and used by Snap as the window's cx and cy.
constexpr int kPanZoomW = 147, kPanZoomH = 171;
// A control ID, the bitmap it loads, and its position and size in panel client pixels.
// OnInitDialog and DoDataExchange index these tables by each dialog's button enum, so table order
// must follow enum order.
struct ButtonPlace {
    int id;
    UINT bitmap;
    int x, y, w, h;
};
// In the order of CPanZoomDlg's button enum.
constexpr ButtonPlace kPanZoomButtons[CPanZoomDlg::kButtons] = {
    {444, 1557, 5, 6, 41, 41},   {445, 1558, 100, 6, 41, 41}, {446, 1559, 119, 143, 22, 22},
    {440, 1560, 60, 47, 29, 29}, {443, 1561, 98, 85, 29, 29}, {442, 1563, 21, 85, 29, 29},
    {441, 1562, 60, 124, 29, 29}, {447, 1731, 52, 78, 44, 44}, {448, 1732, 52, 78, 44, 44},
};

// Preset keypad.
constexpr UINT IDB_KEYPAD_BACKGROUND = 1821;
// The keypad's size; its close button sits at x 296 with width 22, inside this width.
constexpr int kKeypadW = 320, kKeypadH = 200;
// The one bitmap shared by the six text buttons, which differ only by the caption drawn on them.
constexpr UINT IDB_KEYPAD_TEXT_BUTTON = 2232;
// In the order of CPresetKeypadDlg's button enum: Preset, Learn, Dome, Set,
// Call, OK, X, "1"-"9", "0", Tour.
constexpr ButtonPlace kKeypadButtons[CPresetKeypadDlg::kButtons] = {
    {550, IDB_KEYPAD_TEXT_BUTTON, 6, 25, 100, 26},    {551, IDB_KEYPAD_TEXT_BUTTON, 110, 25, 100, 26},
    {552, IDB_KEYPAD_TEXT_BUTTON, 215, 26, 100, 26},  {553, IDB_KEYPAD_TEXT_BUTTON, 162, 60, 100, 26},
    {554, IDB_KEYPAD_TEXT_BUTTON, 58, 60, 100, 26},   {555, IDB_KEYPAD_TEXT_BUTTON, 210, 170, 100, 26},
    {556, 1822, 296, 2, 22, 22},   {570, 1830, 110, 95, 30, 26},  {571, 1831, 145, 95, 30, 26},
    {572, 1832, 180, 95, 30, 26},  {573, 1833, 215, 95, 30, 26},  {574, 1834, 75, 124, 30, 26},
    {575, 1835, 110, 124, 30, 26}, {576, 1836, 145, 124, 30, 26}, {577, 1837, 180, 124, 30, 26},
    {578, 1838, 215, 124, 30, 26}, {579, 1839, 75, 95, 30, 26},   {580, 1840, 250, 124, 30, 26},
};
// String resource IDs for the captions of kPreset through kOk, indexed by button enum.
// OnInitDialog reads them only for i <= kOk, hence six entries.
constexpr UINT kKeypadCaptions[6] = {5760, 5761, 5831, 5686, 5762, 5541};
// Where OnEraseBkgnd draws the entered number and RepaintNumber invalidates; both must use this
// same rectangle.
const CRect kNumberRect(110, 173, 160, 193);

// Dome menu.
constexpr UINT IDB_DOME_BACKGROUND = 1737;
// The dome menu's size; with width 54 it is the narrowest panel.
constexpr int kDomeW = 54, kDomeH = 171;
// In the order kSel, kPrev, kClose; the IDs match the ON_BN_CLICKED entries of CDomeMenuDlg.
constexpr ButtonPlace kDomeButtons[CDomeMenuDlg::kButtons] = {
    {357, 1739, 9, 34, 39, 39}, {358, 1740, 9, 78, 39, 39}, {359, 1741, 9, 122, 39, 39}};

// The dome's own codes.
constexpr int kDomeMenuOpen = 13, kMenuEnter = 14, kMenuEscape = 15, kDomeMenuClose = 16;
// Pixels within which SnapToVideoArea pulls a panel onto a video edge or beside the pan/zoom
// panel.
constexpr int kSnapDistance = 20;

} // namespace

// ---------------------------------------------------------------- pan/zoom panel

BEGIN_MESSAGE_MAP(CPanZoomDlg, CSkinDialog)
ON_BN_CLICKED(444, OnPanButton)
ON_BN_CLICKED(445, OnZoomButton)
ON_BN_CLICKED(446, OnCloseButton)
ON_MESSAGE(WM_SKIN_BUTTON_PRESS, OnSkinButtonPress)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
END_MESSAGE_MAP()

CPanZoomDlg::CPanZoomDlg(PtzPanels* panels, CWnd* owner, BYTE alpha)
    : CSkinDialog(IDD_PAN_ZOOM, owner), m_nAlpha(alpha), m_pPanels(panels)
{
    SetTemplate(WS_POPUP, CRect(0, 0, kPanZoomW, kPanZoomH));
}

CPanZoomDlg::~CPanZoomDlg() = default;

void CPanZoomDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Binds each button member to its control by the table's ID, in enum order.
    for (int i = 0; i < kButtons; ++i)
        DDX_Control(dx, kPanZoomButtons[i].id, m_btn[i]);
}

BOOL CPanZoomDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The resource switch lasts only for this block, so only the bitmap loads run with the
        // skin library current.
        CResourceSwitch res(m_pPanels->Resources());
        LoadBackground(IDB_PANZOOM_BACKGROUND);
        for (int i = 0; i < kButtons; ++i) {
            const ButtonPlace& b = kPanZoomButtons[i];
            m_btn[i].LoadBitmap(b.bitmap);
            m_btn[i].MoveWindow(b.x, b.y, b.w, b.h);
        }
    }
    // The arrows wait for the PTZ channel's reply.
    for (int i : {kUp, kDown, kLeft, kRight})
        m_btn[i].EnableButton(FALSE);
    // m_nPtzMode is still 0 here, so the pan preset button shows until ShowPtzPanel calls SetMode.
    ApplyPresetVisibility();
    ApplyOpacity(m_nAlpha);
    return TRUE;
}

// Exactly one preset button is visible: kPresetPan in pan mode (0), kPresetZoom in zoom mode. Both
// share handling in OnSkinButtonPress and SetPresetState.
void CPanZoomDlg::ApplyPresetVisibility()
{
    m_btn[kPresetPan].ShowButton(m_nPtzMode == 0);
    m_btn[kPresetZoom].ShowButton(m_nPtzMode != 0);
}

void CPanZoomDlg::SetMode(int mode)
{
    // Any nonzero mode becomes 1; SetMode(5) selects zoom. The current mode's button gets state 1
    // and the other gets 0.
    m_nPtzMode = mode ? 1 : 0;
    m_btn[kPan].SetState(m_nPtzMode == 0 ? 1 : 0);
    m_btn[kZoom].SetState(m_nPtzMode == 1 ? 1 : 0);
    ApplyPresetVisibility();
    Invalidate(TRUE);
}

void CPanZoomDlg::EnableMoves(BOOL enable)
{
    // The preset buttons are switched with the arrows here, although OnInitDialog disables only
    // the arrows.
    for (int i : {kUp, kDown, kLeft, kRight, kPresetPan, kPresetZoom})
        m_btn[i].EnableButton(enable);
}

void CPanZoomDlg::SetPresetState(int state)
{
    m_btn[kPresetPan].SetState(state);
    m_btn[kPresetZoom].SetState(state);
}

// In zoom mode OnPanCommand switches the panel to pan. In pan mode OnModeCommand would see
// matching modes and close the panels, so the call is skipped.
void CPanZoomDlg::OnPanButton()
{
    // Pan while in pan mode leaves things as they are.
    if (m_nPtzMode != 0)
        m_pPanels->OnPanCommand();
}

void CPanZoomDlg::OnZoomButton()
{
    // The mirror of OnPanButton: only a switch from pan to zoom is forwarded.
    if (m_nPtzMode != 1)
        m_pPanels->OnZoomCommand();
}

// OnModeCommand sees the current mode and calls ClosePtzPanels. Without a session it returns
// first, and the panel stays open.
void CPanZoomDlg::OnCloseButton()
{
    // The command of the current mode closes the panels.
    if (m_nPtzMode == 1)
        m_pPanels->OnZoomCommand();
    else
        m_pPanels->OnPanCommand();
}

// wParam is the pressed button's window handle, and a nonzero lParam means released. Direction
// codes are 0 up, 1 down, 2 left, 3 right and 4 preset. They are found by handle, not enum index,
// which orders kRight before kLeft; the right arrow therefore gives 3.
LRESULT CPanZoomDlg::OnSkinButtonPress(WPARAM wParam, LPARAM lParam)
{
    const HWND button = reinterpret_cast<HWND>(wParam);
    int direction = -1;
    if (button == m_btn[kUp].GetSafeHwnd())
        direction = 0;
    else if (button == m_btn[kDown].GetSafeHwnd())
        direction = 1;
    else if (button == m_btn[kLeft].GetSafeHwnd())
        direction = 2;
    else if (button == m_btn[kRight].GetSafeHwnd())
        direction = 3;
    else if (button == m_btn[kPresetPan].GetSafeHwnd() || button == m_btn[kPresetZoom].GetSafeHwnd())
        direction = 4;
    // Pan, zoom and close leave -1 and are ignored here; their clicks arrive through
    // ON_BN_CLICKED.
    if (direction >= 0)
        m_pPanels->OnDigitalPan(lParam ? TRUE : FALSE, direction);
    return 0;
}

LRESULT CPanZoomDlg::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    // Snap rewrites x and y in the WINDOWPOS before the move takes effect, so drags and Place
    // calls both land snapped.
    m_pPanels->Snap(this, reinterpret_cast<WINDOWPOS*>(lParam));
    return 0;
}

// ---------------------------------------------------------------- preset keypad

BEGIN_MESSAGE_MAP(CPresetKeypadDlg, CSkinDialog)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
END_MESSAGE_MAP()

CPresetKeypadDlg::CPresetKeypadDlg(PtzPanels* panels, CWnd* owner, BYTE alpha)
    : CSkinDialog(IDD_PRESET_KEYPAD, owner), m_nAlpha(alpha), m_pPanels(panels)
{
    SetTemplate(WS_POPUP, CRect(0, 0, kKeypadW, kKeypadH));
}

CPresetKeypadDlg::~CPresetKeypadDlg() = default;

void CPresetKeypadDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < kButtons; ++i)
        DDX_Control(dx, kKeypadButtons[i].id, m_btn[i]);
}

BOOL CPresetKeypadDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pPanels->Resources());
        LoadBackground(IDB_KEYPAD_BACKGROUND);
        // Four text colours copied as a block into each caption button's m_crText, which must hold
        // at least sizeof colours bytes.
        const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
        for (int i = 0; i < kButtons; ++i) {
            const ButtonPlace& b = kKeypadButtons[i];
            m_btn[i].LoadBitmap(b.bitmap);
            m_btn[i].MoveWindow(b.x, b.y, b.w, b.h);
            // Only the six text buttons, kPreset through kOk, get font, colours and caption; the
            // digits, Tour and close stay bitmap-only.
            if (i <= kOk) {
                m_btn[i].SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
                std::memcpy(m_btn[i].m_crText, colours, sizeof colours);
                m_btn[i].SetCaption(0, CString(AfxLoadResString(kKeypadCaptions[i])), TRUE);
            }
        }
    }
    // The Dome button is enabled unconditionally; OnDome itself checks the preset right.
    m_btn[kDome].EnableButton(TRUE);
    // A negative height asks GDI for a character height of 20 rather than a cell height;
    // OnEraseBkgnd selects this font.
    m_numberFont.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
    // Starts in preset mode with number 0; ShowPresetKeypad then calls SetMode with the caller's
    // mode.
    OnPreset();
    ApplyOpacity(m_nAlpha);
    return TRUE;
}

// The number is drawn while the background is erased, so RepaintNumber's invalidate with erase
// redraws it. A number of 0 means nothing entered, and no text is drawn. Returning TRUE marks the
// background as erased.
BOOL CPresetKeypadDlg::OnEraseBkgnd(CDC* dc)
{
    CSkinDialog::OnEraseBkgnd(dc);
    if (m_nKeypadNumber > 0) {
        char text[16];
        // OnDigit keeps the number below 1000, so it fits the buffer.
        std::snprintf(text, sizeof text, "%d", m_nKeypadNumber);
        CFont* old = dc->SelectObject(&m_numberFont);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0x505050);
        CRect r = kNumberRect;
        dc->DrawText(CString(text), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Restores the previous font so the DC is not left holding m_numberFont.
        if (old)
            dc->SelectObject(old);
    }
    return TRUE;
}

void CPresetKeypadDlg::RepaintNumber()
{
    CRect r = kNumberRect;
    InvalidateRect(&r, TRUE);
}

// BN_CLICKED is routed by control ID. IDs 570–578 give digits 1–9 (id - 569, so 570 gives 1), 579
// is "0" passed as 10, and 580 is Tour. Other notifications and unknown IDs go to the base class.
BOOL CPresetKeypadDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CSkinDialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    switch (id) {
    case 550:
        OnPreset();
        return TRUE;
    case 551:
        OnLearn();
        return TRUE;
    case 552:
        OnDome();
        return TRUE;
    case 553:
        OnSet();
        return TRUE;
    case 554:
        OnCall();
        return TRUE;
    case 555:
        OnOk();
        return TRUE;
    case 556:
        // The close is deferred because this handler is still running inside the dialog.
        m_pPanels->CloseLater(this);
        return TRUE;
    case 579:
        OnDigit(10);
        return TRUE;
    case 580:
        OnTour();
        return TRUE;
    default:
        if (id >= 570 && id <= 578) {
            OnDigit(id - 569);
            return TRUE;
        }
        return CSkinDialog::OnCommand(wParam, lParam);
    }
}

void CPresetKeypadDlg::SetMode(int mode)
{
    // Any nonzero mode selects learn.
    if (mode)
        OnLearn();
    else
        OnPreset();
}

void CPresetKeypadDlg::OnPreset()
{
    // Preset mode (0) with the Call action (1). Digit 0 and Tour are shown here, which only this
    // mode uses.
    m_nKeypadMode = 0;
    m_nKeypadAction = 1;
    m_nKeypadNumber = 0;
    m_btn[kPreset].SetState(1);
    m_btn[kLearn].SetState(0);
    m_btn[kSet].SetState(0);
    m_btn[kCall].SetState(1);
    m_btn[kTour].SetState(0);
    m_btn[kDigit0].ShowButton(TRUE);
    m_btn[kTour].ShowButton(TRUE);
    RepaintNumber();
}

void CPresetKeypadDlg::OnLearn()
{
    // Learn mode hides 0 and Tour; OnDigit then keeps a single digit, so numbers run 1–9.
    m_nKeypadMode = 1;
    m_nKeypadAction = 1;
    m_nKeypadNumber = 0;
    m_btn[kPreset].SetState(0);
    m_btn[kLearn].SetState(1);
    m_btn[kSet].SetState(0);
    m_btn[kCall].SetState(1);
    m_btn[kDigit0].ShowButton(FALSE);
    m_btn[kTour].ShowButton(FALSE);
    RepaintNumber();
}

void CPresetKeypadDlg::OnSet()
{
    // Without the session's preset right, Set does nothing and the action stays as it was.
    if (!m_pPanels->HasPresetRight())
        return;
    m_nKeypadAction = 0;
    m_nKeypadNumber = 0;
    m_btn[kSet].SetState(1);
    m_btn[kCall].SetState(0);
    m_btn[kTour].ShowButton(FALSE);
    RepaintNumber();
}

void CPresetKeypadDlg::OnCall()
{
    m_nKeypadAction = 1;
    m_nKeypadNumber = 0;
    m_btn[kSet].SetState(0);
    m_btn[kCall].SetState(1);
    m_btn[kTour].SetState(0);
    // Tour comes back only in preset mode, since OnSet hid it.
    m_btn[kTour].ShowButton(m_nKeypadMode == 0);
    RepaintNumber();
}

void CPresetKeypadDlg::OnTour()
{
    // Toggles between Tour (2) and Call (1), clearing the number on each toggle.
    m_nKeypadNumber = 0;
    if (m_nKeypadAction == 2) {
        m_nKeypadAction = 1;
        m_btn[kTour].SetState(0);
    } else {
        m_nKeypadAction = 2;
        m_btn[kTour].SetState(1);
    }
    RepaintNumber();
}

void CPresetKeypadDlg::OnDigit(int value)
{
    // "0" comes as 10 and adds a zero.
    const int digit = value == 10 ? 0 : value;
    // Learn: the digit replaces the number, so 0 clears it. Tour: only 1–4 are taken, anything
    // else clears. Otherwise digits append and the last three are kept: 12 then 3 gives 123, then
    // 4 gives 1234 % 1000 = 234.
    if (m_nKeypadMode == 1)
        m_nKeypadNumber = digit;
    else if (m_nKeypadAction == 2)
        m_nKeypadNumber = (digit >= 1 && digit <= 4) ? digit : 0;
    else if (m_nKeypadNumber == 0)
        m_nKeypadNumber = digit;
    else
        m_nKeypadNumber = (m_nKeypadNumber * 10 + digit) % 1000;
    RepaintNumber();
}

void CPresetKeypadDlg::OnOk()
{
    // With nothing entered, OK neither sends nor closes.
    if (m_nKeypadNumber == 0)
        return;
    if (CSessionWnd* session = m_pPanels->Session()) {
        int key = 0;
        // The key sent is 9 for Tour, 0 for Set and 1 for Call in preset mode; in learn mode it is
        // 4 for Call and 2 for Set. Call, 1, 2, OK in preset mode sends (1, 12).
        if (m_nKeypadMode == 0) {
            key = m_nKeypadAction == 2 ? 9 : m_nKeypadAction;
        } else if (m_nKeypadAction == 1) {
            key = 4;
        } else {
            // Learn set: the recorder stays in its keypad mode until the
            // session leaves it with this number.
            session->EnterKeypadMode(m_nKeypadNumber);
            key = 2;
        }
        m_pPanels->OnPtzPreset(key, m_nKeypadNumber);
    }
    // The keypad closes even when no session was there to send to.
    m_pPanels->CloseLater(this);
}

void CPresetKeypadDlg::OnDome()
{
    // Sends the dome's menu-open code, closes the keypad later, and then opens the dome menu and
    // flags it on the pan/zoom panel. That last step happens only when a session and a pan/zoom
    // panel both exist.
    if (!m_pPanels->HasPresetRight())
        return;
    if (CSessionWnd* session = m_pPanels->Session())
        session->SendFn_PtzDirect(kDomeMenuOpen);
    m_pPanels->CloseLater(this);
    if (m_pPanels->Session() && m_pPanels->PanZoom()) {
        m_pPanels->PanZoom()->m_bDomeMenuOpen = 1;
        m_pPanels->ShowDomeMenu();
    }
}

LRESULT CPresetKeypadDlg::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    m_pPanels->Snap(this, reinterpret_cast<WINDOWPOS*>(lParam));
    return 0;
}

// ---------------------------------------------------------------- dome menu

BEGIN_MESSAGE_MAP(CDomeMenuDlg, CSkinDialog)
ON_BN_CLICKED(357, OnSel)
ON_BN_CLICKED(358, OnPrev)
ON_BN_CLICKED(359, OnCloseButton)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
END_MESSAGE_MAP()

CDomeMenuDlg::CDomeMenuDlg(PtzPanels* panels, CWnd* owner, BYTE alpha)
    : CSkinDialog(IDD_DOME_MENU, owner), m_nAlpha(alpha), m_pPanels(panels)
{
    SetTemplate(WS_POPUP, CRect(0, 0, kDomeW, kDomeH));
}

CDomeMenuDlg::~CDomeMenuDlg() = default;

void CDomeMenuDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < kButtons; ++i)
        DDX_Control(dx, kDomeButtons[i].id, m_btn[i]);
}

// Loads skin and buttons like the other panels. If the pan/zoom panel is in zoom mode,
// OnPanCommand sees different modes and switches it to pan rather than closing.
BOOL CDomeMenuDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pPanels->Resources());
        LoadBackground(IDB_DOME_BACKGROUND);
        for (int i = 0; i < kButtons; ++i) {
            const ButtonPlace& b = kDomeButtons[i];
            m_btn[i].LoadBitmap(b.bitmap);
            m_btn[i].MoveWindow(b.x, b.y, b.w, b.h);
        }
    }
    ApplyOpacity(m_nAlpha);
    // The dome's menu is walked in pan mode.
    if (m_pPanels->PanZoom() && m_pPanels->PanZoom()->m_nPtzMode == 1)
        m_pPanels->OnPanCommand();
    return TRUE;
}

void CDomeMenuDlg::OnSel()
{
    // Without a session, Sel and Prev send nothing.
    if (CSessionWnd* session = m_pPanels->Session())
        session->SendFn_PtzDirect(kMenuEnter);
}

void CDomeMenuDlg::OnPrev()
{
    if (CSessionWnd* session = m_pPanels->Session())
        session->SendFn_PtzDirect(kMenuEscape);
}

void CDomeMenuDlg::OnCloseButton()
{
    // Sends the menu-close code and clears the flag IsDomeMenuOpen reports, then closes the menu
    // after this handler returns.
    if (CSessionWnd* session = m_pPanels->Session())
        session->SendFn_PtzDirect(kDomeMenuClose);
    if (m_pPanels->PanZoom())
        m_pPanels->PanZoom()->m_bDomeMenuOpen = 0;
    m_pPanels->CloseLater(this);
}

LRESULT CDomeMenuDlg::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    m_pPanels->Snap(this, reinterpret_cast<WINDOWPOS*>(lParam));
    return 0;
}

// ---------------------------------------------------------------- PtzPanels

// Calls posted to the UI thread from any thread. The calls wait in a queue
// under a lock of ours and one bare event wakes the UI thread, so nothing a
// worker wrote reaches the UI thread through Qt's own locks alone.
class PtzPoster : public QObject {
public:
    // Queues the call under the lock and posts one wake event per call. The first event drains the
    // whole queue, so later events may find it empty.
    void Post(std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_calls.push_back(std::move(call));
        }
        auto* wake = new QEvent(Type());
        TsanHandOff(wake);
        QCoreApplication::postEvent(this, wake);
    }
    bool event(QEvent* e) override
    {
        TsanTakeOver(e);
        // Foreign event types go to QObject unchanged.
        if (e->type() != Type())
            return QObject::event(e);
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The queue is swapped out under the lock and run without it, so a call may Post again
            // without deadlock; that new call runs on the next event.
            calls.swap(m_calls);
        }
        for (auto& call : calls)
            call();
        return true;
    }

private:
    static QEvent::Type Type()
    {
        // Registered once through a function-local static, so Post and event compare against the
        // same type.
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::mutex m_lock;
    std::vector<std::function<void()>> m_calls;
};

PtzPanels::PtzPanels(IPtzOwner* owner) : m_pOwner(owner), m_poster(std::make_unique<PtzPoster>()) {}

// Closes in the same order as ClosePtzPanels: dome menu, keypad, pan/zoom panel.
PtzPanels::~PtzPanels()
{
    Destroy(m_pDomeMenuDlg);
    Destroy(m_pKeypadDlg);
    Destroy(m_pPanZoomDlg);
}

// The member is cleared before DestroyWindow, so code reached during destruction sees null. A null
// panel is a no-op.
template <class T> void PtzPanels::Destroy(T*& panel)
{
    T* p = panel;
    panel = nullptr;
    if (p) {
        p->DestroyWindow();
        delete p;
    }
}

// False while there is no session.
BOOL PtzPanels::HasPresetRight() const
{
    CSessionWnd* session = m_pOwner->Session();
    return session && session->HasPresetRight();
}

// If a pan/zoom rectangle p is given and overlaps the panel vertically, a panel left of p with a
// gap under 20 docks to p's left edge at p's top, and likewise on the right. A panel overlapping p
// horizontally moves to the side its centre lies on, or to the other side if that would leave the
// video area. The result is then pulled onto any video edge within 20. With v 0..800, cx 54 and x
// 740, 740 + 54 + 20 > 800 gives x 746.
CPoint PtzPanels::SnapToVideoArea(int x, int y, int cx, int cy, const CRect& v, const CRect* p)
{
    if (p && y + cy > p->top && y < p->bottom) {
        const int pl = p->left, pr = p->right;
        // With p.left 600, cx 54 and x 530, the gap is 600 - 54 - 530 = 16 < 20, so x becomes 546.
        if (x + cx < pl) {
            if (pl - cx - x < kSnapDistance) {
                x = pl - cx;
                y = p->top;
            }
        } else if (x > pr) {
            if (x - pr < kSnapDistance) {
                x = pr;
                y = p->top;
            }
        } else if (pl < x + cx && x < pr) {
            if (x + cx / 2 > pl + (pr - pl) / 2)
                x = pr + cx > v.right ? pl - cx : pr;
            else
                x = pl - cx < v.left ? pr : pl - cx;
            y = p->top;
        }
    }
    // These also pull back panels dragged past an edge. The right test runs after the left one, so
    // for a panel wider than the video the right edge wins.
    if (x < v.left + kSnapDistance)
        x = v.left;
    if (y < v.top + kSnapDistance)
        y = v.top;
    if (x + cx + kSnapDistance > v.right)
        x = v.right - cx;
    if (y + cy + kSnapDistance > v.bottom)
        y = v.bottom - cy;
    return CPoint(x, y);
}

void PtzPanels::Snap(CWnd* panel, WINDOWPOS* wp)
{
    CRect video;
    // With no WINDOWPOS or no video area, the move goes through unchanged.
    if (!wp || !m_pOwner->GetVideoAreaOnScreen(&video))
        return;
    CRect panZoom;
    const CRect* dock = nullptr;
    // Only the dome menu docks to the pan/zoom panel, and only while that panel has a window.
    if (panel == m_pDomeMenuDlg && m_pPanZoomDlg && m_pPanZoomDlg->GetSafeHwnd()) {
        m_pPanZoomDlg->GetWindowRect(&panZoom);
        dock = &panZoom;
    }
    const CPoint at = SnapToVideoArea(wp->x, wp->y, wp->cx, wp->cy, video, dock);
    wp->x = at.x;
    wp->y = at.y;
}

// The size is ignored through SWP_NOSIZE, and only the position changes.
void PtzPanels::Place(CWnd* panel, int x, int y)
{
    // Through WM_WINDOWPOSCHANGING, so the opener's placement snaps too.
    panel->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void PtzPanels::OnModeCommand(int mode)
{
    CSessionWnd* session = m_pOwner->Session();
    if (!session)
        return;
    // Asking for the mode already shown closes every panel; otherwise ShowPtzPanel opens or
    // switches.
    if (m_pPanZoomDlg && m_pPanZoomDlg->m_nPtzMode == mode)
        ClosePtzPanels();
    else
        ShowPtzPanel(mode);
}

void PtzPanels::ShowPtzPanel(int mode)
{
    CSessionWnd* session = m_pOwner->Session();
    if (!session)
        return;
    mode = mode ? 1 : 0;
    // Mode 1 gives SetPtzButtons(0, 1). Owner buttons and session change before the panel does.
    m_pOwner->SetPtzButtons(mode == 0 ? 1 : 0, mode == 1 ? 1 : 0);
    session->SetPtzMode(mode);
    if (m_pPanZoomDlg) {
        m_pPanZoomDlg->SetMode(mode);
        m_pPanZoomDlg->ShowWindow(SW_SHOW);
        m_pPanZoomDlg->SetFocus();
        return;
    }
    auto* dlg = new CPanZoomDlg(this, m_pOwner->MainWnd(), m_pOwner->PanelOpacity());
    {
        // On failure the dialog is deleted and m_pPanZoomDlg stays null.
        if (!dlg->Create(IDD_PAN_ZOOM, m_pOwner->MainWnd())) {
            delete dlg;
            return;
        }
    }
    m_pPanZoomDlg = dlg;
    // Counted only when a new panel is stored, so a PostClosePanels queued before this opening
    // skips it.
    ++m_nOpenings;
    const CRect client = m_pOwner->MainClientOnScreen();
    // Placed 201 left of and 222 above the client's bottom-right corner; Snap may still move it.
    Place(dlg, client.right - 201, client.bottom - 222);
    dlg->SetMode(mode);
    dlg->ShowWindow(SW_SHOW);
    session->OnPtzPanelOpened(mode);
}

void PtzPanels::ClosePtzPanels()
{
    m_pOwner->SetPtzButtons(0, 0);
    // The session stops a held arrow and leaves keypad mode first.
    if (CSessionWnd* session = m_pOwner->Session())
        session->ClosePtzPanels();
    // Dialogs are destroyed after the session has been told.
    Destroy(m_pDomeMenuDlg);
    Destroy(m_pKeypadDlg);
    Destroy(m_pPanZoomDlg);
}

void PtzPanels::ShowPresetKeypad(int mode)
{
    CSessionWnd* session = m_pOwner->Session();
    if (!session)
        return;
    // An open keypad is reused and only switched to the requested mode.
    if (m_pKeypadDlg) {
        m_pKeypadDlg->SetMode(mode);
        m_pKeypadDlg->ShowWindow(SW_SHOW);
        m_pKeypadDlg->SetFocus();
        return;
    }
    if (session->PtzKeypadMode()) {
        // The preset button ends the recorder's keypad mode instead.
        session->LeaveKeypadMode();
        if (m_pPanZoomDlg)
            m_pPanZoomDlg->SetPresetState(0);
        return;
    }
    auto* dlg = new CPresetKeypadDlg(this, m_pOwner->MainWnd(), m_pOwner->PanelOpacity());
    if (!dlg->Create(IDD_PRESET_KEYPAD, m_pOwner->MainWnd())) {
        delete dlg;
        return;
    }
    m_pKeypadDlg = dlg;
    dlg->SetMode(mode);
    const CRect client = m_pOwner->MainClientOnScreen();
    Place(dlg, client.left, client.bottom - 261);
    dlg->ShowWindow(SW_SHOW);
}

void PtzPanels::ClosePresetKeypad() { Destroy(m_pKeypadDlg); }

void PtzPanels::ShowDomeMenu()
{
    if (m_pDomeMenuDlg) {
        m_pDomeMenuDlg->ShowWindow(SW_SHOW);
        m_pDomeMenuDlg->SetFocus();
        return;
    }
    auto* dlg = new CDomeMenuDlg(this, m_pOwner->MainWnd(), m_pOwner->PanelOpacity());
    // The pointer is stored before Create, so any Snap during creation already treats this window
    // as the dome menu.
    m_pDomeMenuDlg = dlg;
    if (!dlg->Create(IDD_DOME_MENU, m_pOwner->MainWnd())) {
        m_pDomeMenuDlg = nullptr;
        delete dlg;
        return;
    }
    const CRect client = m_pOwner->MainClientOnScreen();
    // Dome x equals the pan/zoom panel's default x, so Snap sees overlap. The dome's centre (x +
    // 27) lies left of that panel's centre (x + 73), and the dome moves to its left side.
    Place(dlg, client.right - 201, client.bottom - 200);
    dlg->ShowWindow(SW_SHOW);
}

void PtzPanels::CloseDomeMenu() { Destroy(m_pDomeMenuDlg); }

void PtzPanels::OnPtzRelease(int flag)
{
    // Only flag 0 opens the keypad, in preset mode.
    if (flag == 0)
        ShowPresetKeypad(0);
}

void PtzPanels::OnDigitalPan(BOOL released, int direction)
{
    CSessionWnd* session = m_pOwner->Session();
    // Moves need a session, live video and an open pan/zoom panel.
    if (!session || !m_pOwner->IsLiveOn() || !m_pPanZoomDlg)
        return;
    // Arrows forward both press and release; the preset button (4) opens the keypad on press only.
    if (direction >= 0 && direction <= 3)
        session->SendFn_PtzMoveReq(released, direction);
    else if (direction == 4 && !released)
        OnPtzRelease(0);
}

void PtzPanels::OnPtzPreset(int key, int number)
{
    if (CSessionWnd* session = m_pOwner->Session())
        session->SendFn_PtzPresetReq(key, number);
}

void PtzPanels::CloseLater(CWnd* panel)
{
    // Hides now and destroys later. The posted call compares against the current pointers, so a
    // panel already destroyed or replaced is left alone, and a pan/zoom panel passed here is only
    // hidden.
    panel->ShowWindow(SW_HIDE);
    m_poster->Post([this, panel] {
        if (panel == m_pKeypadDlg)
            Destroy(m_pKeypadDlg);
        else if (panel == m_pDomeMenuDlg)
            Destroy(m_pDomeMenuDlg);
    });
}

void PtzPanels::PostPtzAck(BOOL hasPtz, BOOL keypadMode)
{
    // Runs on the UI thread and is dropped if the pan/zoom panel has closed meanwhile. hasPtz
    // switches arrows and presets, and keypadMode sets preset state 4.
    m_poster->Post([this, hasPtz, keypadMode] {
        if (!m_pPanZoomDlg)
            return;
        m_pPanZoomDlg->EnableMoves(hasPtz);
        if (keypadMode)
            m_pPanZoomDlg->SetPresetState(4);
    });
}

void PtzPanels::PostPresetButtonState(int state)
{
    m_poster->Post([this, state] {
        if (m_pPanZoomDlg)
            m_pPanZoomDlg->SetPresetState(state);
    });
}

// The count at posting is compared on the UI thread: posted at 3 and reopened to 4 means the close
// is skipped. Unlike ClosePtzPanels, it does not call the session.
void PtzPanels::PostClosePanels()
{
    const unsigned opening = m_nOpenings.load();
    m_poster->Post([this, opening] {
        if (opening != m_nOpenings.load())
            return;
        m_pOwner->SetPtzButtons(0, 0);
        Destroy(m_pDomeMenuDlg);
        Destroy(m_pKeypadDlg);
        Destroy(m_pPanZoomDlg);
    });
}
