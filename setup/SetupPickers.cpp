/*
 * Three popup pickers for the setup pages: a list of items, up to three time sliders and a number
 * box. Each shares one base that loads the skin bitmaps and draws a nine-piece frame, and each is
 * built from a request whose anchor point inside a page label sets where the popup opens. The
 * constructor works out the place and sets the window template, then OnInitDialog builds and
 * places the controls. Results go back to the frame together with the page serial and code given
 * at construction: a list pick on a label click, times when the window is finally destroyed, and a
 * number when its box loses the focus or the picker goes away.
 */
#include "setup/SetupPickers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT IDB_CELL_FIRST = 1654;  // 1654-1656: left cap, middle, right cap
constexpr UINT IDB_FRAME_FIRST = 1710; // 1710-1718: the nine frame pieces
constexpr UINT IDB_TIME_TRACK = 1695, IDB_TIME_TRACK_ON = 1696;
constexpr int IDC_POPUP_LABEL = 790;
constexpr int IDC_TIME_SLIDER = 510;
constexpr int IDC_TIME_VALUE = 793;
constexpr int IDC_NUMBER_EDIT = 530;
// String resources naming the time rows, by row index; the row count is clamped to 3, so the index
// stays inside this array.
const UINT kTimeRowNames[3] = {5350, 5351, 5341};

// The caps are drawn at their own size and only the middle piece is stretched, so a cell of any
// width keeps its ends.
void DrawCell(CDC* dc, const CBitmap (&cell)[3], const CRect (&pieces)[3])
{
    DrawSkinBitmap(dc, cell[0].GetHandle(), pieces[0].left, pieces[0].top, pieces[0].right, pieces[0].bottom, FALSE, 0);
    DrawSkinBitmap(dc, cell[1].GetHandle(), pieces[1].left, pieces[1].top, pieces[1].right, pieces[1].bottom, TRUE, 0);
    DrawSkinBitmap(dc, cell[2].GetHandle(), pieces[2].left, pieces[2].top, pieces[2].right, pieces[2].bottom, FALSE, 0);
}

// The usable area of the screen that holds `point` (the primary screen's
// when none does).
CRect ScreenAreaAt(CPoint point)
{
    const QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return CRect(0, 0, 1024, 768);
    const QRect a = screen->availableGeometry();
    // Built from width and height, because QRect::right() is one less than left plus width, while
    // CRect's right edge is exclusive.
    return CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
}

// Reports the number picker's value when its box loses the focus.
class FocusWatch : public QObject {
public:
    explicit FocusWatch(CSetupNumberPopup* popup) : m_popup(popup) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && m_popup)
            m_popup->Report();
        // The event is passed on, so the box still handles its own focus change.
        return QObject::eventFilter(watched, event);
    }
    CSetupNumberPopup* m_popup;
};

} // namespace

// Centres a popup of `width` on the anchor point inside the label, one pixel below and right of
// it. Example: label.left 100, anchorX 40, width 200 gives x = 100 + 40 - 100 + 1 = 41.
CPoint PopupOrigin(const CRect& label, int anchorX, int anchorY, int width)
{
    return CPoint(label.left + anchorX - width / 2 + 1, label.top + anchorY + 1);
}

// The height is capped at the screen's height, and a popup that would run past the bottom is
// lifted but never above the top. Example: screen 0-768, origin.y 700, fullHeight 300 gives height
// 300; 1000 > 768, so y = max(0, 468) = 468.
ListPopupPlace PlaceListPopup(CPoint origin, int fullHeight, const CRect& screen)
{
    ListPopupPlace place{origin, std::min(fullHeight, std::max(screen.Height(), 0))};
    if (place.origin.y + place.height > screen.bottom)
        place.origin.y = std::max(static_cast<int>(screen.top), static_cast<int>(screen.bottom) - place.height);
    return place;
}

// Each item gets a three-piece cell 21 pixels high and a label inset inside it; cell tops step by
// kPopupRowHeight from y 5, while label tops step by 21 from y 9.
SetupListLayout LayOutListPopup(int count, int width, bool fourColumns)
{
    SetupListLayout out;
    count = std::clamp(count, 0, kListPopupMaxItems);
    // Four columns round up: 9 items make 3 rows.
    out.rows = fourColumns ? (count + 3) / 4 : count;
    out.bodyHeight = kPopupRowHeight * out.rows;
    const int w = width;
    // Column width for four columns. Example: w 213 gives c 50, and column 2 has x0 = 51 * 2 + 5 =
    // 107, cells at 107-112, 112-151 and 151-157, and a label from 115, 34 wide.
    const int c = (w - 13) / 4;
    for (int i = 0; i < count; ++i) {
        SetupListLayout::Item item;
        if (!fourColumns) {
            const int t = 5 + kPopupRowHeight * i;
            item.cell[0] = CRect(5, t, 10, t + 21);
            item.cell[1] = CRect(10, t, w - 11, t + 21);
            item.cell[2] = CRect(w - 11, t, w - 5, t + 21);
            item.label = CRect(w / 4, 9 + 21 * i, w / 4 + w * 5 / 8, 9 + 21 * i + 14);
        } else {
            const int col = i % 4, row = i / 4;
            const int x0 = (c + 1) * col + 5, t = 5 + kPopupRowHeight * row;
            item.cell[0] = CRect(x0, t, x0 + 5, t + 21);
            item.cell[1] = CRect(x0 + 5, t, x0 + c - 6, t + 21);
            item.cell[2] = CRect(x0 + c - 6, t, x0 + c, t + 21);
            const int lx = (c + 1) * col + 13;
            item.label = CRect(lx, 9 + 21 * row, lx + c - 16, 9 + 21 * row + 14);
        }
        out.items.push_back(item);
    }
    return out;
}

// Reads leading spaces and tabs, one optional sign, then digits up to the first non-digit;
// anything after that is ignored. No digits at all gives 0, so "" and "-" give 0, "  12abc" gives
// 12 and "-99999999999" clamps to the int minimum.
long long ParseSaturatingDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr long long kMax = std::numeric_limits<int>::max();
    constexpr long long kMin = std::numeric_limits<int>::min();
    long long v = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // v stops just past 2^31, so it stays far below the long long limit however many digits
        // follow.
        if (v <= -kMin) // stop growing once past either end
            v = v * 10 + (text[i] - '0');
    }
    if (!digits)
        return 0;
    v = negative ? -v : v;
    return std::clamp(v, kMin, kMax);
}

// Out of range, the value falls back to the last accepted one, or to min when nothing has been
// accepted yet, and the text is always the value's plain decimal form. Example: range 1-60, last
// 7: "75" gives 7 and "7"; "007" is accepted as 7 with text "7".
NumberStep StepNumberBox(const std::string& text, int min, int max, std::optional<int> lastAccepted)
{
    const long long v = ParseSaturatingDecimal(text);
    NumberStep step;
    step.accepted = v >= min && v <= max;
    step.value = step.accepted ? static_cast<int>(v) : lastAccepted.value_or(min);
    step.text = std::to_string(step.value);
    return step;
}

// ---------------------------------------------------------------------------
// What the three share

CSetupPopupBase::CSetupPopupBase(CRemoteSetupDlg* frame, UINT dialogId, unsigned pageSerial, int code, int width)
    : CSkinDialog(dialogId, frame), m_pFrame(frame), m_nPageSerial(pageSerial), m_nCode(code), m_nWidth(width)
{
}

BOOL CSetupPopupBase::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The pickers keep the usual dialog keys: Enter and Escape end them.
    SetDialogKeyFilter(FALSE);
    SetEscapeCancels(TRUE);
    // While this switch lives, bitmaps load from the frame's resources.
    CResourceSwitch res(m_pFrame->Resources());
    for (int i = 0; i < 9; ++i)
        m_bmpFrame[i].LoadBitmap(IDB_FRAME_FIRST + i);
    for (int i = 0; i < 3; ++i)
        m_bmpCell[i].LoadBitmap(IDB_CELL_FIRST + i);
    return TRUE;
}

// h is the inner height, so the whole frame is h + 10 tall: 5-pixel corners drawn at their own
// size, with the edges and centre stretched between them.
void CSetupPopupBase::DrawFrame(CDC* dc, int h)
{
    const int w = m_nWidth;
    struct Piece {
        int l, t, r, b;
        BOOL stretch;
    };
    const Piece pieces[9] = {
        {0, 0, 5, 5, FALSE},          {5, 0, w - 5, 5, TRUE},         {w - 5, 0, w, 5, FALSE},
        {0, 5, 5, h + 5, TRUE},       {5, 5, w - 5, h + 5, TRUE},     {w - 5, 5, w, h + 5, TRUE},
        {0, h + 5, 5, h + 10, FALSE}, {5, h + 5, w - 5, h + 10, TRUE}, {w - 5, h + 5, w, h + 10, FALSE},
    };
    for (int i = 0; i < 9; ++i)
        DrawSkinBitmap(dc, m_bmpFrame[i].GetHandle(), pieces[i].l, pieces[i].t, pieces[i].r, pieces[i].b,
                       pieces[i].stretch, 0);
}

LRESULT CSetupPopupBase::OnNcHitTest(CPoint)
{
    // A picker does not move: a press on its border is a press.
    return Default();
}

// ---------------------------------------------------------------------------
// List picker

BEGIN_MESSAGE_MAP(CSetupListPopup, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_MOUSEWHEEL()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CSetupListPopup::CSetupListPopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code,
                                 const SetupListRequest& request, BOOL fourColumns)
    : CSetupPopupBase(frame, IDD_SETUP_LIST_POPUP, pageSerial, code, request.nWidth), m_request(request),
      m_bFourColumns(fourColumns)
{
    // The items are what the request holds, at most 100 of them.
    const int n = std::clamp(std::min(request.nCount, static_cast<int>(request.items.size())), 0, kListPopupMaxItems);
    // The item list and nCount are trimmed to agree, so every label index below Count has its
    // text.
    m_request.items.resize(static_cast<size_t>(n));
    m_request.nCount = n;
    m_layout = LayOutListPopup(n, m_nWidth, fourColumns != FALSE);
    m_labels = std::make_unique<CSkinStatic[]>(static_cast<size_t>(std::max(n, 1)));
    const CPoint at = PopupOrigin(request.rcLabel, request.nAnchorX, request.nAnchorY, m_nWidth);
    // The anchor point itself, not the popup's corner, picks the screen the popup is fitted to.
    const CPoint press(request.rcLabel.left + request.nAnchorX, request.rcLabel.top + request.nAnchorY);
    // The 10 is the frame's 5-pixel top and bottom borders.
    m_place = PlaceListPopup(at, m_layout.bodyHeight + 10, ScreenAreaAt(press));
    SetTemplate(WS_POPUP, CRect(m_place.origin, CSize(m_nWidth, m_place.height)));
}

CSetupListPopup::~CSetupListPopup() = default;

void CSetupListPopup::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < Count(); ++i)
        DDX_Control(dx, IDC_POPUP_LABEL + i, m_labels[static_cast<size_t>(i)], WS_CHILD);
}

BOOL CSetupListPopup::OnInitDialog()
{
    CSetupPopupBase::OnInitDialog();
    {
        CResourceSwitch res(m_pFrame->Resources());
        for (int i = 0; i < Count(); ++i) {
            CSkinStatic& label = m_labels[static_cast<size_t>(i)];
            label.SetBitmap(0, 1700);
            label.SetStyle(0xE6D200, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
            // Notify makes a label click arrive as STN_CLICKED in OnCommand.
            label.SetNotify(TRUE);
            label.SetText(m_request.items[static_cast<size_t>(i)].c_str());
            label.ShowWindow(SW_SHOW);
        }
    }
    PlaceLabels();
    // The window takes the fitted height, which may be shorter than the full list; the wheel
    // scrolls the rest into view.
    SetWindowPos(nullptr, m_place.origin.x, m_place.origin.y, m_nWidth, m_place.height, SWP_NOZORDER);
    ApplyOpacity(255);
    return TRUE;
}

void CSetupListPopup::PlaceLabels()
{
    for (int i = 0; i < Count(); ++i) {
        const CRect& r = m_layout.items[static_cast<size_t>(i)].label;
        m_labels[static_cast<size_t>(i)].MoveWindow(r.left, r.top - m_nScroll, r.Width(), r.Height());
    }
}

BOOL CSetupListPopup::OnEraseBkgnd(CDC* dc)
{
    // Only the visible inner height is framed; cells move up by the scroll offset, like the labels
    // in PlaceLabels.
    DrawFrame(dc, m_place.height - 10);
    for (const SetupListLayout::Item& item : m_layout.items) {
        CRect pieces[3];
        for (int k = 0; k < 3; ++k) {
            pieces[k] = item.cell[k];
            pieces[k].OffsetRect(0, -m_nScroll);
        }
        DrawCell(dc, m_bmpCell, pieces);
    }
    return TRUE;
}

BOOL CSetupListPopup::OnMouseWheel(UINT, short delta, CPoint)
{
    // The scroll range is the part of the list that does not fit; it is 0 when the list fits.
    const int most = std::max(0, m_layout.bodyHeight + 10 - m_place.height);
    m_nWheelRest += delta;
    // Each whole WHEEL_DELTA moves one row and the remainder is kept for the next turn. Division
    // truncates toward zero, so a delta of -180 gives -1 row and keeps -60 with the same sign. A
    // positive delta, wheel away, lowers the scroll offset.
    const int rows = m_nWheelRest / WHEEL_DELTA;
    m_nWheelRest -= rows * WHEEL_DELTA;
    const int want = m_nScroll - rows * kPopupRowHeight;
    const int to = std::clamp(want, 0, most);
    // Past either end nothing is kept for later: turning back moves at once.
    if (to != want)
        m_nWheelRest = 0;
    if (to != m_nScroll) {
        m_nScroll = to;
        PlaceLabels();
        Invalidate();
    }
    return TRUE;
}

BOOL CSetupListPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == STN_CLICKED && id >= IDC_POPUP_LABEL && id < IDC_POPUP_LABEL + Count()) {
        // The frame, serial and code are copied first, because the call below may destroy this
        // picker.
        CRemoteSetupDlg* frame = m_pFrame;
        const unsigned serial = m_nPageSerial;
        const int code = m_nCode;
        frame->OnListChosen(serial, code, id - IDC_POPUP_LABEL);
        // The page's answer may have closed the pickers already.
        if (frame->ListPopup() == this)
            DestroyWindow();
        return TRUE;
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Time picker

BEGIN_MESSAGE_MAP(CSetupTimePopup, CSkinDialog)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
ON_WM_NCHITTEST()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CSetupTimePopup::CSetupTimePopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code, const SetupTimeRequest& request)
    : CSetupPopupBase(frame, IDD_SETUP_TIME_POPUP, pageSerial, code, request.nWidth), m_request(request)
{
    // At most three rows, matching the three name, value and slider controls and kTimeRowNames.
    m_request.nCount = std::clamp(m_request.nCount, 0, 3);
    // The results start as the requested values, so a picker closed without moving a slider
    // reports those.
    for (int i = 0; i < 3; ++i)
        m_nResult[i] = m_request.nValue[i];
    const CPoint at = PopupOrigin(request.rcLabel, request.nAnchorX, request.nAnchorY, m_nWidth);
    SetTemplate(WS_POPUP, CRect(at, CSize(m_nWidth, kPopupRowHeight * m_request.nCount + 10)));
}

CSetupTimePopup::~CSetupTimePopup() = default;

void CSetupTimePopup::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < m_request.nCount; ++i) {
        DDX_Control(dx, IDC_POPUP_LABEL + i, m_names[i], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_TIME_VALUE + i, m_values[i], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_TIME_SLIDER + i, m_sliders[i]);
    }
}

BOOL CSetupTimePopup::OnInitDialog()
{
    CSetupPopupBase::OnInitDialog();
    {
        CResourceSwitch res(m_pFrame->Resources());
        for (int i = 0; i < m_request.nCount; ++i) {
            m_names[i].SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
            m_names[i].SetText(AfxLoadResString(kTimeRowNames[i]).c_str());
            m_names[i].MoveWindow(18, 9 + 21 * i, 44, 14);
            m_values[i].SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
            m_values[i].MoveWindow(313, 9 + 21 * i, 32, 14);
            CSkinSliderCtrl& s = m_sliders[i];
            s.SetChannelBitmaps(IDB_TIME_TRACK, IDB_TIME_TRACK_ON, FALSE, 0xFF000000, 0, 0);
            s.EnableFocusRect(TRUE, FALSE);
            s.SetMargin(0, 0, 0, 0);
            s.MoveWindow(110, 10 + 21 * i, 190, 9);
            // Row 0 runs 0-23; rows 1 and 2 run 0-59.
            s.SetRange(0, i == 0 ? 23 : 59, FALSE);
            s.SetPos(m_request.nValue[i]);
            char text[16];
            // The value label shows what the slider reports back after SetPos, not the number in
            // the request.
            std::snprintf(text, sizeof text, "%d", s.GetPos());
            m_values[i].SetText(text);
        }
    }
    const CPoint at = PopupOrigin(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_nWidth);
    SetWindowPos(nullptr, at.x, at.y, m_nWidth, kPopupRowHeight * m_request.nCount + 10, SWP_NOZORDER);
    ApplyOpacity(255);
    return TRUE;
}

BOOL CSetupTimePopup::OnEraseBkgnd(CDC* dc)
{
    const int w = m_nWidth;
    DrawFrame(dc, kPopupRowHeight * m_request.nCount);
    for (int i = 0; i < m_request.nCount; ++i) {
        const int t = 5 + kPopupRowHeight * i;
        // The name cell spans x 5-71 around the names at 18, and the slider cell spans 73 to w - 5
        // around the sliders at 110 and the values at 313.
        const CRect name[3] = {CRect(5, t, 10, t + 21), CRect(10, t, 65, t + 21), CRect(65, t, 71, t + 21)};
        const CRect slider[3] = {CRect(73, t, 78, t + 21), CRect(78, t, w - 11, t + 21), CRect(w - 11, t, w - 5, t + 21)};
        DrawCell(dc, m_bmpCell, name);
        DrawCell(dc, m_bmpCell, slider);
    }
    return TRUE;
}

LRESULT CSetupTimePopup::OnSliderMove(WPARAM wParam, LPARAM)
{
    // wParam carries the slider's control id; ids of rows outside the count are ignored.
    const int j = static_cast<int>(wParam) - IDC_TIME_SLIDER;
    if (j < 0 || j >= m_request.nCount)
        return 0;
    // The slider's position now, not the one the message carried.
    m_nResult[j] = m_sliders[j].GetPos();
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_nResult[j]);
    m_values[j].SetText(text);
    return 0;
}

// Runs however the window ends, Enter, Escape or close, so the frame always gets the three
// results.
void CSetupTimePopup::PostNcDestroy()
{
    // The frame closes pickers before it destroys pages, so the page that
    // opened this one still gets the values.
    m_pFrame->OnTimeChosen(m_nPageSerial, m_nCode, m_nResult[0], m_nResult[1], m_nResult[2]);
    CSkinDialog::PostNcDestroy();
}

// ---------------------------------------------------------------------------
// Number picker

BEGIN_MESSAGE_MAP(CSetupNumberPopup, CSkinDialog)
ON_WM_ERASEBKGND()
ON_CONTROL(EN_CHANGE, IDC_NUMBER_EDIT, OnEditChange)
ON_WM_NCHITTEST()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSetupNumberPopup::CSetupNumberPopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code,
                                     const SetupListRequest& request, int min, int max)
    : CSetupPopupBase(frame, IDD_SETUP_NUMBER_POPUP, pageSerial, code, request.nWidth), m_request(request),
      m_nMin(min), m_nMax(max)
{
    const CPoint at = PopupOrigin(request.rcLabel, request.nAnchorX, request.nAnchorY, m_nWidth);
    SetTemplate(WS_POPUP, CRect(at, CSize(m_nWidth, kPopupRowHeight + 10)));
}

CSetupNumberPopup::~CSetupNumberPopup() = default;

void CSetupNumberPopup::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_NUMBER_EDIT, m_edit);
}

BOOL CSetupNumberPopup::OnInitDialog()
{
    CSetupPopupBase::OnInitDialog();
    m_edit.SetTextColor(0x783C3C);
    m_edit.MoveWindow(5, 5, m_nWidth - 10, kPopupRowHeight);
    // The first request item is the starting text, or empty when there are none.
    const std::string first = m_request.items.empty() ? std::string() : m_request.items[0];
    m_bRewriting = true;
    m_edit.SetWindowText(first.c_str());
    m_bRewriting = false;
    // A negative starting text gives 0; the starting value is not checked against min and max.
    m_nValue = static_cast<int>(std::max(0LL, ParseSaturatingDecimal(first)));
    if (QLineEdit* line = m_edit.GetLineEdit()) {
        // Parented to the line edit so Qt frees it with the box; the popup keeps the pointer so
        // OnDestroy can detach it.
        auto* watch = new FocusWatch(this);
        watch->setParent(line);
        line->installEventFilter(watch);
        m_pFocusWatch = watch;
    }
    const CPoint at = PopupOrigin(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_nWidth);
    SetWindowPos(nullptr, at.x, at.y, m_nWidth, kPopupRowHeight + 10, SWP_NOZORDER);
    ApplyOpacity(255);
    return TRUE;
}

// Every change is parsed again; a rejected entry is replaced with the fallback value and the caret
// goes to the end. Example: range 1-60, last accepted 7, "75" typed, so the box shows "7".
void CSetupNumberPopup::OnEditChange()
{
    // Rewriting the box raises another change: that one is ours.
    if (m_bRewriting)
        return;
    CString text;
    m_edit.GetWindowText(text);
    const NumberStep step = StepNumberBox(text.GetString(), m_nMin, m_nMax, m_lastAccepted);
    m_nValue = step.value;
    if (step.accepted)
        m_lastAccepted = step.value;
    if (step.text != text.GetString()) {
        m_bRewriting = true;
        m_edit.SetWindowText(step.text.c_str());
        m_edit.SetSel(static_cast<int>(step.text.size()), static_cast<int>(step.text.size()));
        m_bRewriting = false;
    }
}

void CSetupNumberPopup::Report()
{
    CString text;
    m_edit.GetWindowText(text);
    (void)text;
    // Sends the value kept by OnEditChange, not a fresh parse of the box.
    m_pFrame->OnNumberEntered(m_nPageSerial, m_nCode, m_nValue);
}

void CSetupNumberPopup::OnDestroy()
{
    // Going away takes the focus from the box: that is a report too.
    if (auto* watch = static_cast<FocusWatch*>(m_pFocusWatch)) {
        // Detached before reporting, so a focus loss during destruction cannot report a second
        // time; m_pFocusWatch is cleared so a later destroy does not report again.
        watch->m_popup = nullptr;
        Report();
    }
    m_pFocusWatch = nullptr;
    Default();
}

BOOL CSetupNumberPopup::OnEraseBkgnd(CDC* dc)
{
    // Only the frame is drawn; the edit box fills the single row.
    DrawFrame(dc, kPopupRowHeight);
    return TRUE;
}
