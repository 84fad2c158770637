/*
 * Builds the setup pages the frame shows: CSetupPage gives every page its background, placement
 * and picker requests, and CTablePage lays out a PageSpec's rows as captions, On/Off button pairs
 * and value labels. Rows load from the frame's image in DoDataExchange, so the bound controls
 * match the rows the version shows, and InitControls then styles and places them through ShowRows.
 * OnCommand routes clicks to the tabs, the check buttons, the command button or a row. On/Off rows
 * write at once; list rows open the frame's picker and write when OnListChosen receives the chosen
 * item, spreading over checked rows on per-channel pages with check boxes.
 */
#include "setup/SetupPage.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr UINT IDB_VALUE_LABEL = 1700;
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDB_ON = 2136, IDB_OFF = 2137;

} // namespace

namespace {

// Normal, on, hover and disabled caption colours: the chosen tab's caption
// is green, where a command button lights up yellow.
constexpr COLORREF kCommandColours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
constexpr COLORREF kTabColours[4] = {0xFFFFFF, 0x0DB861, 0x0DB861, 0xB2AEAB};

// The four colours are copied as one block over the button's m_crText array, in the order normal,
// on, hover, disabled.
void StyleCaptionButton(CSkinCaptionButton& button, UINT bitmap, UINT text, const COLORREF (&colours)[4])
{
    button.LoadBitmap(bitmap);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, colours, sizeof colours);
    button.SetCaption(0, CString(AfxLoadResString(text)), TRUE);
}

} // namespace

void StyleCommandButton(CSkinCaptionButton& button, UINT bitmap, UINT text)
{
    StyleCaptionButton(button, bitmap, text, kCommandColours);
}

void StyleTabButton(CSkinCaptionButton& button, UINT bitmap, UINT text)
{
    StyleCaptionButton(button, bitmap, text, kTabColours);
}

void StyleCaptionLabel(CSkinStatic& label) { label.SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold"); }

void StyleValueLabel(CSkinStatic& label, bool hoverEdge)
{
    label.SetBitmap(0, IDB_VALUE_LABEL);
    // Value labels that open a picker get a hover colour; unit labels use the plain style.
    if (hoverEdge)
        label.SetStyle(0xE6D200, 0x783C3C, 0, 1, TRUE, 9, "Arial Bold");
    else
        label.SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
}

void StyleOnOffButton(CSkinCaptionButton& button, UINT bitmap, const std::string& text)
{
    button.LoadBitmap(bitmap);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    button.SetCaption(38, CString(text.c_str()), FALSE);
    // The chosen button is drawn on the dark "on" face: its caption in white.
    button.m_crText[1] = 0xFFFFFF;
}

// ---------------------------------------------------------------------------
// The page body

BEGIN_MESSAGE_MAP(CSetupPage, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CSetupPage::CSetupPage(CRemoteSetupDlg* frame, UINT dialogId, UINT background)
    : CSkinDialog(dialogId, frame), m_pFrame(frame), m_nBackground(background)
{
    SetTemplate(WS_CHILD, kSetupPageRect);
}

CSetupPage::~CSetupPage() = default;

BOOL CSetupPage::CreatePage(const PageContext& ctx, unsigned serial)
{
    // The context and serial are stored before Create because InitControls, reached from
    // OnInitDialog during Create, reads m_ctx.
    m_ctx = ctx;
    m_nSerial = serial;
    return Create(m_nIDTemplate, m_pFrame);
}

setupdb::SetupImage CSetupPage::Image() const { return m_pFrame->Image(); }

BOOL CSetupPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The background and every control bitmap load from the frame's resource library only
        // inside this block.
        CResourceSwitch res(m_pFrame->Resources());
        LoadBackground(m_nBackground);
        InitControls();
    }
    MoveWindow(kSetupPageRect.left, kSetupPageRect.top, kSetupPageRect.Width(), kSetupPageRect.Height());
    return TRUE;
}

BOOL CSetupPage::OnEraseBkgnd(CDC* dc)
{
    // The background is drawn in full and the row bars painted over it; returning TRUE stops the
    // default erase.
    DrawSkinBitmap(dc, m_bmpBackground.GetHandle(), 0, 0, kSetupPageRect.Width(), kSetupPageRect.Height(), TRUE, 0);
    DrawBars(dc);
    return TRUE;
}

void CSetupPage::OnLButtonDown(UINT, CPoint)
{
    // A press on the bare page closes an open picker and changes nothing.
    m_pFrame->ClosePopups();
    Default();
}

SetupListRequest CSetupPage::RequestFor(CSkinStatic& label, std::vector<std::string> items, int width) const
{
    SetupListRequest r;
    label.GetWindowRect(&r.rcLabel);
    // The picker is anchored at the point where the label was clicked, and the label's screen
    // rectangle goes with it.
    r.nAnchorX = label.m_ptClick.x;
    r.nAnchorY = label.m_ptClick.y;
    r.nWidth = width;
    // Lists longer than kListPopupMaxItems are cut to that many, so nCount never exceeds it.
    if (items.size() > static_cast<size_t>(kListPopupMaxItems))
        items.resize(kListPopupMaxItems);
    r.nCount = static_cast<int>(items.size());
    r.items = std::move(items);
    return r;
}

// ---------------------------------------------------------------------------
// Table pages

CTablePage::CTablePage(CRemoteSetupDlg* frame, const PageSpec& spec)
    : CSetupPage(frame, spec.dialogId, spec.background), m_spec(spec)
{
}

CTablePage::~CTablePage() = default;

std::vector<std::string> CTablePage::ItemsOf(const RowSpec& spec) const
{
    return spec.items ? spec.items(m_ctx, spec) : std::vector<std::string>();
}

void CTablePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    const bool tabs = !m_spec.tabs.empty();
    if (tabs) {
        // Every row can be of any kind on some tab: the controls of both
        // kinds exist, each tab shows its own.
        m_nTab = 0;
        // A page with tabs always opens on tab 0, whose table becomes the rows loaded below.
        m_spec.rows = m_spec.tabs[0].rows;
        // At most four tabs get buttons, ids 470 to 473.
        for (size_t k = 0; k < m_spec.tabs.size() && k < 4; ++k)
            DDX_Control(dx, 470 + static_cast<int>(k), m_tabs[k]);
    }
    // The rows are loaded before the window exists: loading writes nothing,
    // and the controls are made for the rows the version shows.
    m_rows = LoadRows(m_spec, Image(), m_ctx);
    // Only sixteen rows have controls, so the list is capped there.
    if (m_rows.size() > static_cast<size_t>(kSetupMaxRows))
        m_rows.resize(kSetupMaxRows);
    if (m_spec.checkRows) {
        DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnCheckAll);
        DDX_Control(dx, IDC_SETUP_CLEAR_ALL, m_btnClearAll);
    }
    if (m_spec.commandText)
        DDX_Control(dx, IDC_SETUP_COMMAND, m_btnCommand);
    // With tabs, all sixteen rows are bound with the standard ids and both kinds of control,
    // whatever this tab holds; without tabs, only the loaded rows, each with its own ids.
    const size_t count = tabs ? static_cast<size_t>(kSetupMaxRows) : m_rows.size();
    for (size_t r = 0; r < count; ++r) {
        const RowState* row = r < m_rows.size() ? &m_rows[r] : nullptr;
        const RowSpec* spec = row ? &m_spec.rows[static_cast<size_t>(row->spec)] : nullptr;
        const int i = static_cast<int>(r);
        if (m_spec.checkRows)
            DDX_Control(dx, IDC_SETUP_ROW_CHECK + i, m_checks[r], WS_CHILD | BS_AUTOCHECKBOX);
        DDX_Control(dx, row && !tabs ? row->captionId : IDC_SETUP_CAPTION + i, m_captions[r], WS_CHILD);
        if (tabs || spec->kind == RowKind::OnOff) {
            DDX_Control(dx, row && !tabs ? row->onId : IDC_SETUP_ON + i, m_on[r], WS_CHILD);
            DDX_Control(dx, row && !tabs ? row->offId : IDC_SETUP_OFF + i, m_off[r], WS_CHILD);
        }
        if (tabs || spec->kind != RowKind::OnOff)
            DDX_Control(dx, row && !tabs ? row->valueId : IDC_SETUP_VALUE + i, m_values[r], WS_CHILD);
        // A unit label takes the id right after its value label.
        if (!tabs && spec->unitText)
            DDX_Control(dx, row->valueId + 1, m_units[r], WS_CHILD);
    }
}

void CTablePage::InitControls()
{
    if (m_spec.bar)
        m_bmpBar.LoadBitmap(m_spec.bar);
    if (m_spec.checkRows) {
        StyleCommandButton(m_btnCheckAll, IDB_PAGE_BUTTON, 5640);
        m_btnCheckAll.MoveWindow(2, 396, 97, 22);
        StyleCommandButton(m_btnClearAll, IDB_PAGE_BUTTON, 5641);
        m_btnClearAll.MoveWindow(103, 396, 97, 22);
    }
    if (m_spec.commandText) {
        StyleCommandButton(m_btnCommand, m_spec.commandBitmap, m_spec.commandText);
        m_btnCommand.MoveWindow(m_spec.commandX, 396, m_spec.commandW, 22);
    }
    const int tabs = static_cast<int>(std::min<size_t>(m_spec.tabs.size(), 4));
    for (int k = 0; k < tabs; ++k) {
        // With three tabs, k = 0, 1 and 2 take strips 0, 1 and 2; a lone tab takes the first
        // strip.
        const UINT strip = m_spec.tabBitmaps[k == 0 ? 0 : k == tabs - 1 ? 2 : 1];
        StyleTabButton(m_tabs[k], strip, m_spec.tabs[static_cast<size_t>(k)].caption);
        m_tabs[k].MoveWindow(2 + m_spec.tabWidth * k, 0, m_spec.tabWidth, 24);
        m_tabs[k].SetState(k == m_nTab ? 1 : 0);
    }
    // The first tab's onOpen runs on the image before the rows are reloaded from that same image,
    // so the shown values include what it writes.
    if (tabs && m_spec.tabs[0].onOpen) {
        setupdb::SetupImage image = Image();
        m_spec.tabs[0].onOpen(image, m_ctx);
        m_rows = LoadRows(m_spec, image, m_ctx);
    }
    ShowRows();
}

void CTablePage::ShowRows()
{
    const bool tabs = !m_spec.tabs.empty();
    const size_t count = tabs ? static_cast<size_t>(kSetupMaxRows) : m_rows.size();
    for (size_t r = 0; r < count; ++r) {
        // r can pass m_rows.size() only on pages with tabs, where count is sixteen.
        if (r >= m_rows.size()) {
            // A row this tab does not have.
            for (CWnd* w : std::initializer_list<CWnd*>{&m_captions[r], &m_on[r], &m_off[r], &m_values[r]})
                w->ShowWindow(SW_HIDE);
            if (m_spec.checkRows)
                m_checks[r].ShowWindow(SW_HIDE);
            continue;
        }
        const RowState& row = m_rows[r];
        const RowSpec& spec = m_spec.rows[static_cast<size_t>(row.spec)];
        // Slot 3 with top 0 gives y = 69, putting the caption at 78, the value label at 77 and the
        // On/Off buttons at 75.
        const int y = m_spec.top + kSetupRowPitch * row.slot;
        const int show = row.shown ? SW_SHOW : SW_HIDE;
        if (m_spec.checkRows) {
            CSkinCheckBox& check = m_checks[r];
            check.SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                             IDB_CHECK_MASK, 0, 0, 0);
            // Every call resets the check marks, so a tab change starts with no row checked.
            check.SetCheck(BST_UNCHECKED);
            check.MoveWindow(6, 7 + y, 15, 15);
            check.ShowWindow(show);
        }
        StyleCaptionLabel(m_captions[r]);
        m_captions[r].SetText(row.caption.c_str());
        m_captions[r].MoveWindow(m_spec.captionX, 9 + y, spec.captionWidth ? spec.captionWidth : m_spec.captionW, 14);
        m_captions[r].ShowWindow(show);
        if (spec.kind == RowKind::OnOff) {
            StyleOnOffButton(m_on[r], IDB_ON, m_ctx.Text(spec.onText));
            StyleOnOffButton(m_off[r], IDB_OFF, m_ctx.Text(spec.offText));
            m_on[r].MoveWindow(m_spec.onX, 6 + y, 100, 17);
            m_off[r].MoveWindow(m_spec.offX, 6 + y, 100, 17);
            // Any stored value but 1 shows Off pressed.
            m_on[r].SetState(row.on == 1 ? 1 : 0);
            m_off[r].SetState(row.on == 1 ? 0 : 1);
            m_on[r].ShowWindow(show);
            m_off[r].ShowWindow(show);
            // With tabs the same row index may have held the other kind of row before, so that
            // kind's controls are hidden.
            if (tabs)
                m_values[r].ShowWindow(SW_HIDE);
        } else {
            StyleValueLabel(m_values[r], true);
            m_values[r].SetNotify(TRUE);
            m_values[r].SetText(row.value.c_str());
            m_values[r].MoveWindow(m_spec.valueX, 8 + y, m_spec.valueW, 14);
            m_values[r].ShowWindow(show);
            if (tabs) {
                m_on[r].ShowWindow(SW_HIDE);
                m_off[r].ShowWindow(SW_HIDE);
            }
        }
        if (!tabs && spec.unitText) {
            StyleValueLabel(m_units[r], false);
            m_units[r].SetText(m_ctx.Text(spec.unitText).c_str());
            m_units[r].MoveWindow(m_spec.unitX, 8 + y, 40, 14);
            m_units[r].ShowWindow(show);
        }
    }
}

void CTablePage::SelectTab(int k)
{
    // Out-of-range tabs and the current tab are ignored, so a repeated click does not rerun
    // onOpen.
    if (k < 0 || k >= static_cast<int>(std::min<size_t>(m_spec.tabs.size(), 4)) || k == m_nTab)
        return;
    m_pFrame->ClosePopups();
    m_nTab = k;
    for (int t = 0; t < static_cast<int>(std::min<size_t>(m_spec.tabs.size(), 4)); ++t)
        m_tabs[t].SetState(t == k ? 1 : 0);
    const TabSpec& tab = m_spec.tabs[static_cast<size_t>(k)];
    // The tab's table replaces m_spec.rows before loading, since every RowState's spec indexes
    // that table.
    m_spec.rows = tab.rows;
    setupdb::SetupImage image = Image();
    if (tab.onOpen)
        tab.onOpen(image, m_ctx);
    m_rows = LoadRows(m_spec, image, m_ctx);
    if (m_rows.size() > static_cast<size_t>(kSetupMaxRows))
        m_rows.resize(kSetupMaxRows);
    {
        CResourceSwitch res(m_pFrame->Resources());
        ShowRows(); // clears the check marks too
    }
    // The repaint redraws the bars, which follow the new rows' slots.
    Invalidate();
}

void CTablePage::DrawBars(CDC* dc)
{
    if (!m_bmpBar.GetHandle())
        return;
    for (const RowState& row : m_rows)
        if (row.shown || m_spec.perChannel) {
            const int y = m_spec.top + kSetupRowPitch * row.slot;
            DrawSkinBitmap(dc, m_bmpBar.GetHandle(), 2, 5 + y, 402, 24 + y, TRUE, 0);
        }
}

BOOL CTablePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Only button clicks are handled here, checked in order: tabs, the two check buttons, the
    // command button, then rows.
    if (code != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id >= 470 && id < 470 + static_cast<int>(std::min<size_t>(m_spec.tabs.size(), 4))) {
        SelectTab(id - 470);
        return TRUE;
    }
    if (m_spec.checkRows && id == IDC_SETUP_CHECK_ALL) {
        CheckAllRows();
        return TRUE;
    }
    if (m_spec.checkRows && id == IDC_SETUP_CLEAR_ALL) {
        UncheckAllRows();
        return TRUE;
    }
    if (m_spec.commandText && id == IDC_SETUP_COMMAND) {
        OnCommandButton(); // may destroy this page
        return TRUE;
    }
    // Rows that are not shown take no clicks.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const RowState& row = m_rows[r];
        const RowSpec& spec = m_spec.rows[static_cast<size_t>(row.spec)];
        if (!row.shown)
            continue;
        if (spec.kind == RowKind::OnOff && (id == row.onId || id == row.offId)) {
            OnRowOn(static_cast<int>(r), id == row.onId);
            return TRUE;
        }
        if (spec.kind != RowKind::OnOff && id == row.valueId) {
            OnRowValue(static_cast<int>(r)); // a link destroys this page
            return TRUE;
        }
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CTablePage::OnCommandButton()
{
    if (m_spec.commandPage != SetupPageId::None)
        m_pFrame->ShowPage(m_spec.commandPage); // destroys this page
}

void CTablePage::CheckAllRows()
{
    // Only rows below the channel count are checked; the loaded row count also bounds the loop.
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (static_cast<int>(r) < m_ctx.channels)
            m_checks[r].SendMessage(BM_SETCHECK, BST_CHECKED);
}

void CTablePage::UncheckAllRows()
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (static_cast<int>(r) < m_ctx.channels)
            m_checks[r].SendMessage(BM_SETCHECK, BST_UNCHECKED);
}

std::vector<int> CTablePage::TargetRows(int r)
{
    // On pages without check boxes, or not per-channel, a change goes to its own row alone.
    if (!m_spec.checkRows || !m_spec.perChannel)
        return {r};
    std::vector<bool> checked(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        checked[i] = m_rows[i].shown && m_checks[i].Check() != 0;
    return RowsToWrite(checked, r, m_ctx.channels);
}

void CTablePage::OnRowOn(int r, bool on)
{
    setupdb::SetupImage image = Image();
    for (int t : TargetRows(r)) {
        // Each target row gets 1 or 0 and its buttons follow, so all checked rows show the same
        // choice.
        WriteRow(m_spec, image, m_rows[static_cast<size_t>(t)], on ? 1 : 0);
        m_on[t].SetState(on ? 1 : 0);
        m_off[t].SetState(on ? 0 : 1);
    }
    // A choice on a page ends whatever picker was open for it.
    m_pFrame->ClosePopups();
}

void CTablePage::OnRowValue(int r)
{
    const RowState& row = m_rows[static_cast<size_t>(r)];
    const RowSpec& spec = m_spec.rows[static_cast<size_t>(row.spec)];
    if (spec.kind == RowKind::Link) {
        // A link without a function, or one giving None, does nothing.
        const LinkTarget to = spec.link ? spec.link(m_ctx, spec) : LinkTarget{};
        if (to.page != SetupPageId::None)
            m_pFrame->ShowPage(to.page, to.arg1); // destroys this page
        return;
    }
    CString text;
    m_values[r].GetWindowText(text);
    // An empty label on a row marked emptyOpensNothing opens no picker, so its stored value stays
    // as read.
    if (spec.emptyOpensNothing && text.IsEmpty())
        return;
    // The code, the spec's own or else the row index, comes back in OnListChosen to find the row
    // again.
    const int code = spec.code >= 0 ? spec.code : r;
    m_pFrame->ShowListPopup(this, code, RequestFor(m_values[r], ItemsOf(spec), spec.width), FALSE);
}

void CTablePage::OnListChosen(int code, int index)
{
    int r = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const RowSpec& spec = m_spec.rows[static_cast<size_t>(m_rows[i].spec)];
        // The first List row whose code, or index when it has none, equals the one passed is
        // taken; a code with no such row writes nothing.
        if (spec.kind == RowKind::List && (spec.code >= 0 ? spec.code : static_cast<int>(i)) == code) {
            r = static_cast<int>(i);
            break;
        }
    }
    if (r < 0)
        return;
    const RowSpec& spec = m_spec.rows[static_cast<size_t>(m_rows[static_cast<size_t>(r)].spec)];
    const std::vector<std::string> items = ItemsOf(spec);
    // The items are built again here, and an index outside them writes nothing.
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    setupdb::SetupImage image = Image();
    // The stored value comes from the item index through the row's store function, or is the index
    // itself; each label then shows the item's text as is.
    const DWORD stored = StoredForItem(spec, index);
    for (int t : TargetRows(r)) {
        WriteRow(m_spec, image, m_rows[static_cast<size_t>(t)], stored);
        m_values[t].SetText(items[static_cast<size_t>(index)].c_str());
    }
}
