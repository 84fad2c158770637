// The PTZ receiver, limit and controller pages.
#include <cstdio>

#include "setup/RemoteSetupDlg.h"
#include "setup/SystemEtcPages.h"

using namespace syspages;

namespace {

constexpr UINT IDB_KIND_PAGE = 1720, IDB_CONTROLLER_PAGE = 1722;
constexpr UINT IDB_TRACK = 1695, IDB_TRACK_ON = 1696;
constexpr UINT IDB_WIDE_TABS[3] = {2252, 2253, 2254};
constexpr UINT IDB_LIMIT_TABS[4] = {2255, 2256, 2256, 2257};
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr UINT IDS_CAMERA = 5152, IDS_CHECK_ALL = 5640, IDS_CLEAR_ALL = 5641, IDS_NEXT = 5584, IDS_PREV = 5583;

void StyleRowCheck(CSkinCheckBox& check, int i)
{
    check.SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                     IDB_CHECK_MASK, 0, 0, 0);
    check.SetCheck(BST_UNCHECKED);
    check.MoveWindow(6, 30 + 23 * i, 15, 15);
}

// StyleRowCaption: The caption is the camera text plus a two-digit row number counted from 1. Row
// 0 ends in "01" and row 15 in "16". snprintf cuts the text off at 299 characters rather than
// overrunning the buffer.
void StyleRowCaption(const PageContext& ctx, CSkinStatic& caption, int i)
{
    StyleCaptionLabel(caption);
    char text[300];
    std::snprintf(text, sizeof text, "%s%02d", ctx.Text(IDS_CAMERA).c_str(), i + 1);
    caption.SetText(text);
    caption.MoveWindow(28, 32 + 23 * i, 50, 14);
}

// StyleRowSlider: The slider runs from 0 to max; this page passes 255 and the limit page passes
// 10. Its top is 3 pixels below the row's check box, which keeps it level with the caption.
void StyleRowSlider(CSkinSliderCtrl& s, int i, int max)
{
    s.EnableFocusRect(TRUE, FALSE);
    s.SetMargin(0, 0, 0, 0);
    s.SetChannelBitmaps(IDB_TRACK, IDB_TRACK_ON, FALSE, 0xFF000000, 0, 0);
    s.SetRange(0, max);
    s.MoveWindow(103, 33 + 23 * i, 190, 9);
}

std::string Number(int v)
{
    // Sixteen bytes hold any 32-bit int in decimal, sign included.
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    return text;
}

// The checked-rows rule over a page's check boxes.
std::vector<int> CheckedTargets(CSkinCheckBox* checks, int rows, int r)
{
    // CheckedTargets: Reads the first rows check boxes into flags. RowsToWrite then decides from
    // those flags and the touched row r which rows a change goes to. checks must have at least
    // rows elements.
    std::vector<bool> checked(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        checked[static_cast<size_t>(i)] = checks[i].Check() != 0;
    return RowsToWrite(checked, r, rows);
}

} // namespace

// ---------------------------------------------------------------------------
// PTZ receivers and controller

BEGIN_MESSAGE_MAP(CPtzSetupPage, CSetupPage)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CPtzSetupPage::CPtzSetupPage(CRemoteSetupDlg* frame, bool controller)
    : CSetupPage(frame, controller ? 181 : 180, controller ? IDB_CONTROLLER_PAGE : IDB_KIND_PAGE),
      m_bController(controller), m_fields(controller ? ControllerFields() : ReceiverFields())
{
}

void CPtzSetupPage::DoDataExchange(CDataExchange* dx)
{
    // The controller page binds only one slider and one value label, and that label uses the
    // caption id. Only index 0 of m_sliders and m_values is live in that mode, so row loops must
    // stay within it.
    CSetupPage::DoDataExchange(dx);
    for (int t = 0; t < 3; ++t)
        DDX_Control(dx, IDC_SYS_TAB + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    if (m_bController) {
        DDX_Control(dx, IDC_SETUP_SLIDER, m_sliders[0], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_CAPTION, m_values[0], WS_CHILD);
        return;
    }
    DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnCheckAll, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_CLEAR_ALL, m_btnClearAll, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnNext, WS_CHILD | WS_VISIBLE);
    // Each row kind uses consecutive ids from its base. OnCommand and OnSliderMove get the row
    // back by subtracting that base.
    for (int i = 0; i < 16; ++i) {
        DDX_Control(dx, IDC_SETUP_ROW_CHECK + i, m_checks[i], WS_CHILD | BS_AUTOCHECKBOX);
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_captions[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_SLIDER + i, m_sliders[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_VALUE + i, m_values[i], WS_CHILD);
    }
}

void CPtzSetupPage::InitControls()
{
    // The session snapshot is taken once here. Labels and list choices read it later through
    // m_snap.
    m_snap = SnapshotOf(m_pFrame->Host().Session());
    // Only the first tab's caption differs between the controller and the receivers; the other two
    // are shared.
    const UINT tabs[3] = {m_bController ? 6228u : 5486u, 5711, 5712};
    for (int t = 0; t < 3; ++t) {
        StyleTabButton(m_btnTab[t], IDB_WIDE_TABS[t], tabs[t]);
        // The three 133-pixel tabs sit side by side at x 2, 135 and 268.
        m_btnTab[t].MoveWindow(2 + 133 * t, 0, 133, 24);
    }
    // The controller has no check-all, clear-all or next buttons, and none of them are bound in
    // that mode.
    if (!m_bController) {
        StyleCommandButton(m_btnCheckAll, IDB_PAGE_BUTTON, IDS_CHECK_ALL);
        m_btnCheckAll.MoveWindow(2, 396, 97, 22);
        StyleCommandButton(m_btnClearAll, IDB_PAGE_BUTTON, IDS_CLEAR_ALL);
        m_btnClearAll.MoveWindow(103, 396, 97, 22);
        StyleCommandButton(m_btnNext, IDB_PAGE_BUTTON, IDS_NEXT);
        m_btnNext.MoveWindow(304, 396, 97, 22);
    }
    for (int i = 0; i < Rows(); ++i) {
        if (!m_bController) {
            StyleRowCheck(m_checks[i], i);
            m_checks[i].ShowWindow(SW_SHOW);
            StyleRowCaption(m_ctx, m_captions[i], i);
            m_captions[i].ShowWindow(SW_SHOW);
        }
        StyleRowSlider(m_sliders[i], i, 255);
        StyleValueLabel(m_values[i], true);
        // SetNotify makes a click on the value label arrive as BN_CLICKED, which OnCommand routes
        // to OnRowValue.
        m_values[i].SetNotify(TRUE);
        m_values[i].ShowWindow(SW_SHOW);
    }
    ShowTab(kTabId);
}

void CPtzSetupPage::ShowTab(int tab)
{
    // ShowTab: An out-of-range tab is ignored and the current tab stays.
    if (tab < 0 || tab > 2)
        return;
    // The tabs load slider bitmaps from the resource library.
    CResourceSwitch res(m_pFrame->Resources());
    // An open list would otherwise report its choice to OnListChosen after m_nTab had already
    // changed.
    m_pFrame->ClosePopups();
    m_nTab = tab;
    for (int t = 0; t < 3; ++t)
        m_btnTab[t].SetState(t == tab ? 1 : 0);
    const setupdb::SetupImage image = Image();
    for (int r = 0; r < Rows(); ++r) {
        // Clearing the checks keeps a row selection from carrying over to another tab.
        if (!m_bController)
            m_checks[r].SetCheck(BST_UNCHECKED);
        CSkinSliderCtrl& s = m_sliders[r];
        // Only the id tab shows sliders, and it re-applies their bitmaps and 0..255 range each
        // time. The other tabs hide the sliders and widen the value label to 180 pixels from x 165
        // so it covers the slider area.
        if (tab == kTabId) {
            s.SetChannelBitmaps(IDB_TRACK, IDB_TRACK_ON, FALSE, 0xFF000000, 0, 0);
            s.SetRange(0, 255);
            s.SetPos(image.Get(*m_fields.id, static_cast<UINT>(r)));
            s.Invalidate();
            m_values[r].MoveWindow(315, 31 + 23 * r, 72, 14);
        } else {
            m_values[r].MoveWindow(165, 31 + 23 * r, 180, 14);
        }
        s.ShowWindow(tab == kTabId ? SW_SHOW : SW_HIDE);
        ShowRowValue(r);
    }
}

void CPtzSetupPage::ShowRowValue(int r)
{
    m_values[r].SetText(PtzLabel(Image(), m_fields, m_snap, m_ctx, m_nTab, static_cast<UINT>(r)).c_str());
}

std::vector<int> CPtzSetupPage::Targets(int r)
{
    // Targets: The controller's only row is 0, so every change goes there.
    if (m_bController)
        return {0};
    return CheckedTargets(m_checks, Rows(), r);
}

BOOL CPtzSetupPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Only clicks are handled here; every other notification goes to the base page.
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id >= IDC_SYS_TAB && id < IDC_SYS_TAB + 3) {
        ShowTab(id - IDC_SYS_TAB);
        return TRUE;
    }
    if (m_bController) {
        // The controller's value label was bound to the caption id, so a click on it opens the
        // list for row 0.
        if (id == IDC_SETUP_CAPTION) {
            OnRowValue(0);
            return TRUE;
        }
        return CSetupPage::OnCommand(wParam, lParam);
    }
    switch (id) {
    case IDC_SETUP_CHECK_ALL:
        for (int i = 0; i < Rows(); ++i)
            m_checks[i].SetCheck(BST_CHECKED);
        return TRUE;
    case IDC_SETUP_CLEAR_ALL:
        for (int i = 0; i < Rows(); ++i)
            m_checks[i].SetCheck(BST_UNCHECKED);
        return TRUE;
    // After the switch nothing may touch members, so it returns at once.
    case IDC_SETUP_COMMAND: m_pFrame->ShowPtzLimitPage(); return TRUE; // destroys this page
    default: break;
    }
    // A value label click maps to its row, so IDC_SETUP_VALUE + 3 opens row 3's list.
    if (id >= IDC_SETUP_VALUE && id < IDC_SETUP_VALUE + Rows()) {
        OnRowValue(id - IDC_SETUP_VALUE);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CPtzSetupPage::OnRowValue(int r)
{
    if (r < 0 || r >= Rows())
        return;
    // OnRowValue: The items depend on the current tab and the snapshot.
    PtzRequest req = PtzItems(Image(), m_fields, m_snap, m_ctx, m_nTab, static_cast<UINT>(r));
    // No session, or a protocol without baud rates: nothing to choose from.
    if (req.items.empty())
        return;
    // r is passed as the popup code, and OnListChosen receives it back to know which row the
    // choice belongs to.
    m_pFrame->ShowListPopup(this, r, RequestFor(m_values[r], std::move(req.items), req.width), FALSE);
}

void CPtzSetupPage::OnListChosen(int code, int index)
{
    if (code < 0 || code >= Rows())
        return;
    setupdb::SetupImage image = Image();
    // OnListChosen: ChoosePtz writes the choice for the target rows and returns the rows it
    // changed. Sliders are repositioned only on the id tab, because they are hidden on the others.
    for (int i : ChoosePtz(image, m_fields, m_snap, m_ctx, m_nTab, code, index, Targets(code))) {
        if (m_nTab == kTabId)
            m_sliders[i].SetPos(image.Get(*m_fields.id, static_cast<UINT>(i)));
        ShowRowValue(i);
    }
}

LRESULT CPtzSetupPage::OnSliderMove(WPARAM wParam, LPARAM)
{
    // OnSliderMove: wParam carries the slider's control id. Moves are ignored off the id tab,
    // where the sliders are hidden.
    const int r = static_cast<int>(wParam) - IDC_SETUP_SLIDER;
    if (r < 0 || r >= Rows() || m_nTab != kTabId)
        return 0;
    // The position now, not the one the message carried: moves queue up.
    const int pos = m_sliders[r].GetPos();
    setupdb::SetupImage image = Image();
    const std::vector<int> rows = Targets(r);
    MovePtzId(image, m_fields, rows, pos);
    // Every target row's slider is moved to the same position and its label is refreshed.
    for (int i : rows) {
        m_sliders[i].SetPos(pos);
        ShowRowValue(i);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// PTZ limits

BEGIN_MESSAGE_MAP(CPtzLimitPage, CSetupPage)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CPtzLimitPage::CPtzLimitPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 182, IDB_KIND_PAGE) {}

void CPtzLimitPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // Four tabs here; the prev button reuses the command id that the receiver page gives its next
    // button.
    for (int t = 0; t < 4; ++t)
        DDX_Control(dx, IDC_SYS_TAB + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnCheckAll, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_CLEAR_ALL, m_btnClearAll, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnPrev, WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 16; ++i) {
        DDX_Control(dx, IDC_SETUP_ROW_CHECK + i, m_checks[i], WS_CHILD | BS_AUTOCHECKBOX);
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_captions[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_SLIDER + i, m_sliders[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_VALUE + i, m_values[i], WS_CHILD);
    }
}

void CPtzLimitPage::InitControls()
{
    for (int t = 0; t < 4; ++t) {
        // The tab captions are the consecutive strings 5720 to 5723. The 100-pixel tabs sit at x
        // 2, 102, 202 and 302.
        StyleTabButton(m_btnTab[t], IDB_LIMIT_TABS[t], 5720 + static_cast<UINT>(t));
        m_btnTab[t].MoveWindow(2 + 100 * t, 0, 100, 24);
    }
    StyleCommandButton(m_btnCheckAll, IDB_PAGE_BUTTON, IDS_CHECK_ALL);
    m_btnCheckAll.MoveWindow(2, 396, 97, 22);
    StyleCommandButton(m_btnClearAll, IDB_PAGE_BUTTON, IDS_CLEAR_ALL);
    m_btnClearAll.MoveWindow(103, 396, 97, 22);
    StyleCommandButton(m_btnPrev, IDB_PAGE_BUTTON, IDS_PREV);
    m_btnPrev.MoveWindow(304, 396, 97, 22);
    for (int i = 0; i < Rows(); ++i) {
        StyleRowCheck(m_checks[i], i);
        StyleRowCaption(m_ctx, m_captions[i], i);
        StyleRowSlider(m_sliders[i], i, 10);
        StyleValueLabel(m_values[i], false);
        m_values[i].MoveWindow(315, 31 + 23 * i, 72, 14);
        for (CWnd* w : {static_cast<CWnd*>(&m_checks[i]), static_cast<CWnd*>(&m_captions[i]),
                        static_cast<CWnd*>(&m_sliders[i]), static_cast<CWnd*>(&m_values[i])})
            w->ShowWindow(SW_SHOW);
    }
    // The page always opens on tab 0.
    ShowTab(0);
}

void CPtzLimitPage::ShowTab(int tab)
{
    // ShowTab: An out-of-range tab is ignored. The tab picks the stored field through LimitField.
    if (tab < 0 || tab > 3)
        return;
    m_nTab = tab;
    for (int t = 0; t < 4; ++t)
        m_btnTab[t].SetState(t == tab ? 1 : 0);
    const setupdb::SetupImage image = Image();
    for (int r = 0; r < Rows(); ++r) {
        // A stored value above 9 shows 10 and stays until the slider moves.
        m_sliders[r].SetPos(LimitPosition(image.Get(LimitField(tab), static_cast<UINT>(r))));
        m_sliders[r].Invalidate();
        m_checks[r].SetCheck(BST_UNCHECKED);
        // The label shows the slider's position rather than the stored byte, so both read the same
        // after LimitPosition.
        m_values[r].SetText(Number(m_sliders[r].GetPos()).c_str());
    }
}

BOOL CPtzLimitPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    // There are no value-label clicks on this page; unhandled ids go to the base page.
    if (id >= IDC_SYS_TAB && id < IDC_SYS_TAB + 4) {
        ShowTab(id - IDC_SYS_TAB);
        return TRUE;
    }
    switch (id) {
    case IDC_SETUP_CHECK_ALL:
        for (int i = 0; i < Rows(); ++i)
            m_checks[i].SetCheck(BST_CHECKED);
        return TRUE;
    case IDC_SETUP_CLEAR_ALL:
        for (int i = 0; i < Rows(); ++i)
            m_checks[i].SetCheck(BST_UNCHECKED);
        return TRUE;
    case IDC_SETUP_COMMAND: m_pFrame->ShowPtzSetupPage(); return TRUE; // destroys this page
    default: break;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

LRESULT CPtzLimitPage::OnSliderMove(WPARAM wParam, LPARAM)
{
    const int r = static_cast<int>(wParam) - IDC_SETUP_SLIDER;
    // OnSliderMove: Unlike the PTZ page this works on every tab, because the sliders are never
    // hidden.
    if (r < 0 || r >= Rows())
        return 0;
    // The left end stands for 1: a limit is never set below it.
    const int pos = m_sliders[r].GetPos();
    setupdb::SetupImage image = Image();
    const std::vector<int> rows = CheckedTargets(m_checks, Rows(), r);
    // MoveLimit returns the value it settled on, which can differ from pos. The target rows show
    // v, not the raw position.
    const int v = MoveLimit(image, m_nTab, rows, pos);
    for (int i : rows) {
        m_sliders[i].SetPos(v);
        m_values[i].SetText(Number(v).c_str());
    }
    return 0;
}
