/*
 * Builds three setup pages for the remote setup dialog: a basic page of value rows with a size
 * Yes/No pair and an initialize command, a client account page that edits per-user names,
 * passwords, groups, rights, log-out choices and an archive password, and a per-user live channel
 * page. Each page reads and writes its settings through the SetupImage returned by Image(). On the
 * account pages, the gates from GatesFor choose the layout, and AccountAllows decides what the
 * logged-in account may change. Clicking a value label asks the frame for a list or number popup,
 * tagged with a code that comes back in OnListChosen or OnNumberEntered. The account page and the
 * live channel page switch to each other through the frame, which destroys the page that asked.
 */
#include "setup/SystemAccountPages.h"

#include <QLineEdit>

#include <cstdio>

#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

using namespace setupdb;

namespace {

// Bitmap resource ids for the row bands, page backgrounds, on/off and command buttons, and the
// check box images.
constexpr UINT IDB_ROWS_PAGE = 1751, IDB_ROW_BAND = 2360, IDB_PAGE = 1721;
constexpr UINT IDB_ON = 2136, IDB_OFF = 2137, IDB_PAGE_BUTTON = 2258, IDB_WIDE_BUTTON = 2259;
constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr int IDC_SIZE_YES = 550, IDC_SIZE_NO = 570, IDC_INITIALIZE = 482;
constexpr int IDC_TAB_FIRST = 470, IDC_LIVE_CH = 480, IDC_ADD = 482, IDC_CHANGE = 483;

// The basic page's value labels by row code, and its captions.
constexpr int kBasicValueIds[kBasicRows] = {795, 796, 797, 798, 799, 801};
// Pixel widths of the value labels, indexed by row code like kBasicValueIds.
constexpr int kBasicValueWidths[kBasicRows] = {150, 150, 150, 150, 200, 150};
// Popup list widths per row code, handed to RequestFor when a value label is clicked.
constexpr int kBasicListWidths[kBasicRows] = {160, 166, 100, 60, 280, 180};
// One caption more than there are value rows; caption i sits at y = 9 + 23 * i, so the seventh (i
// = 6) lands at 147, beside the Yes/No buttons at 144.
constexpr int kBasicCaptionIds[7] = {790, 791, 792, 793, 794, 800, 802};
constexpr UINT kBasicCaptionTexts[7] = {5480, 5385, 5481, 6130, 5483, 5484, 6084};

void Show(CWnd& w, bool show) { w.ShowWindow(show ? SW_SHOW : SW_HIDE); }

// Returns the control's current text; the pages use it mainly to test whether a label is empty.
std::string WindowText(CWnd& w)
{
    CString t;
    w.GetWindowText(t);
    return t.GetString();
}

} // namespace

// ---------------------------------------------------------------------------
// Basic page

CBasicPage::CBasicPage(CRemoteSetupDlg* frame, const SystemSessionView& view)
    : CSetupPage(frame, 172, IDB_ROWS_PAGE), m_view(view)
{
}

// True only when the frame's flag equals 1 exactly; any other value counts as not mixed.
bool CBasicPage::Mixed() const { return m_pFrame->m_bMixedChannels == 1; }

// Captions and value labels are bound with a visible child style; the three buttons keep their
// default binding.
void CBasicPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int i = 0; i < 7; ++i)
        DDX_Control(dx, kBasicCaptionIds[i], m_captions[i], WS_CHILD | WS_VISIBLE);
    for (int c = 0; c < kBasicRows; ++c)
        DDX_Control(dx, kBasicValueIds[c], m_values[c], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SIZE_YES, m_btnYes);
    DDX_Control(dx, IDC_SIZE_NO, m_btnNo);
    DDX_Control(dx, IDC_INITIALIZE, m_btnInitialize);
}

// Reads the current values with LoadBasic, then lays the rows out on a 23 px pitch: captions at x
// = 10, values at x = 190 with per-row widths. A stored size of 0 selects Yes; any other size
// selects No, and the No button's caption shows that size through SizeText.
void CBasicPage::InitControls()
{
    m_bmpRow.LoadBitmap(IDB_ROW_BAND);
    SetupImage image = Image();
    const BasicState s = LoadBasic(image, m_view, m_ctx);
    for (int i = 0; i < 7; ++i) {
        StyleCaptionLabel(m_captions[i]);
        m_captions[i].SetText(m_ctx.Text(kBasicCaptionTexts[i]).c_str());
        m_captions[i].MoveWindow(10, 9 + 23 * i, 140, 14);
    }
    for (int c = 0; c < kBasicRows; ++c) {
        StyleValueLabel(m_values[c], true);
        m_values[c].SetNotify(TRUE);
        m_values[c].SetText(s.value[c].c_str());
        m_values[c].MoveWindow(190, 8 + 23 * c, kBasicValueWidths[c], 14);
    }
    StyleOnOffButton(m_btnYes, IDB_ON, m_ctx.Text(6083));
    StyleOnOffButton(m_btnNo, IDB_OFF, SizeText(m_ctx, s.sizeK));
    m_btnYes.MoveWindow(175, 144, 100, 17);
    m_btnNo.MoveWindow(285, 144, 100, 17);
    m_btnYes.SetState(s.sizeK == 0 ? 1 : 0);
    m_btnNo.SetState(s.sizeK == 0 ? 0 : 1);
    StyleCommandButton(m_btnInitialize, IDB_WIDE_BUTTON, 5090);
    m_btnInitialize.MoveWindow(241, 396, 160, 22);
}

// Draws one band per 23 px row, each spanning the 19 px above y from x = 2 to 402; y runs 24, 47,
// ..., 162, which gives seven bands, one per caption.
void CBasicPage::DrawBars(CDC* dc)
{
    for (int y = 24; y <= 162; y += 23)
        DrawSkinBitmap(dc, m_bmpRow.GetHandle(), 2, y - 19, 402, y, TRUE, 0);
}

// Only button clicks are handled here; the value labels send them because InitControls turns on
// their notify flag. A click on a value label maps to its row code by its position in
// kBasicValueIds.
BOOL CBasicPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    for (int c = 0; c < kBasicRows; ++c)
        if (id == kBasicValueIds[c]) {
            OnValue(c);
            return TRUE;
        }
    if (id == IDC_SIZE_YES)
        OnYes();
    else if (id == IDC_SIZE_NO)
        OnNo();
    else if (id == IDC_INITIALIZE)
        OnInitialize();
    else
        return CSetupPage::OnCommand(wParam, lParam);
    return TRUE;
}

// An empty value label opens no popup. The row code travels with the request and comes back as the
// code in OnListChosen.
void CBasicPage::OnValue(int code)
{
    if (WindowText(m_values[code]).empty())
        return;
    m_pFrame->ShowListPopup(this, code,
                            RequestFor(m_values[code], BasicItems(m_view, m_ctx, Mixed(), code), kBasicListWidths[code]),
                            FALSE);
}

void CBasicPage::OnListChosen(int code, int index)
{
    SetupImage image = Image();
    std::string label;
    // ChooseBasic writes the choice into the image and yields the new label; the label is applied
    // only when the code is a valid row index.
    if (ChooseBasic(image, m_view, m_ctx, Mixed(), code, index, &label) && code >= 0 && code < kBasicRows)
        m_values[code].SetText(label.c_str());
}

// Yes means a size of 0. It closes any open popup, stores 0, and blanks the No button's caption.
void CBasicPage::OnYes()
{
    m_pFrame->ClosePopups();
    m_btnYes.SetState(1);
    m_btnNo.SetState(0);
    SetupImage image = Image();
    image.Set(basic_size_k, 0);
    m_btnNo.SetCaption(38, CString(""), FALSE);
    m_btnNo.Invalidate();
}

// Only the buttons change here. The image keeps its size until OnNumberEntered receives a value;
// the popup starts from the stored size and allows 1 to 99999.
void CBasicPage::OnNo()
{
    m_btnYes.SetState(0);
    m_btnNo.SetState(1);
    SetupListRequest r;
    m_btnNo.GetWindowRect(&r.rcLabel);
    // Under the point where the button was pressed, as for a label.
    r.nAnchorX = m_btnNo.m_ptDown.x;
    r.nAnchorY = m_btnNo.m_ptDown.y;
    r.nWidth = 100;
    r.items = {std::to_string(Image().Get(basic_size_k))};
    r.nCount = 1;
    m_pFrame->ShowNumberPopup(this, 0, r, 1, 99999);
}

// Values outside the popup's 1 to 99999 range are ignored. For example, entering 512 stores
// basic_size_k = 512, puts SizeText(512) on the No caption, and clears Yes.
void CBasicPage::OnNumberEntered(int, int value)
{
    if (value < 1 || value > 99999)
        return;
    SetupImage image = Image();
    image.Set(basic_size_k, static_cast<DWORD>(value));
    m_btnNo.SetCaption(38, CString(SizeText(m_ctx, static_cast<DWORD>(value)).c_str()), FALSE);
    m_btnNo.Invalidate();
    m_btnYes.SetState(0);
}

void CBasicPage::OnInitialize()
{
    // The main window asks first; on OK the recorder resets its setup and
    // the frame ends as Cancel does, so the edited image is never sent.
    // The frame sends it: the question comes up over the frame.
    m_pFrame->Host().PostNotice(m_pFrame, 16, 0);
}

// ---------------------------------------------------------------------------
// Client account page

CClientAccountPage::CClientAccountPage(CRemoteSetupDlg* frame, const SystemSessionView& view)
    : CSetupPage(frame, 175, 1684), m_view(view)
{
    // m_edits[0] is the name edit (530) and m_edits[1..4] are the digit edits 531 to 534. The
    // loops over the first three cover the name and the two password edits; 533 and 534 serve the
    // archive password.
    m_edits[0] = &m_editName;
    for (int i = 0; i < 4; ++i)
        m_edits[i + 1] = &m_editDigits[i];
}

// Binds 25 labels (790 to 814), password-style edits 531 to 534, and nine auto check boxes (490 to
// 498), all hidden until a layout shows them.
void CClientAccountPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int t = 0; t < 3; ++t)
        DDX_Control(dx, IDC_TAB_FIRST + t, m_btnTab[t]);
    DDX_Control(dx, IDC_LIVE_CH, m_btnLiveCh);
    DDX_Control(dx, IDC_ADD, m_btnAdd);
    DDX_Control(dx, IDC_CHANGE, m_btnChange);
    for (int i = 0; i < 25; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD);
    DDX_Control(dx, 530, m_editName, WS_CHILD);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, 531 + i, m_editDigits[i], WS_CHILD | ES_PASSWORD);
    for (int i = 0; i < 9; ++i)
        DDX_Control(dx, 490 + i, m_boxes[i], WS_CHILD | BS_AUTOCHECKBOX);
}

// With tabs, the background follows the current tab; otherwise it follows the layout index. Both
// m_nTab and m_gates.layout must lie in 0..2. The frame's resource switch is held for the load.
void CClientAccountPage::LoadPageBackground()
{
    static const UINT tabbed[3] = {1842, 1844, 1845};
    static const UINT layouts[3] = {1684, 1685, 1687};
    CResourceSwitch res(m_pFrame->Resources());
    LoadBackground(m_gates.tabs ? tabbed[m_nTab] : layouts[m_gates.layout]);
}

void CClientAccountPage::InitControls()
{
    // The gates depend on whether a session exists, the database version and the product minor,
    // and they fix the layout, tabs, user count and optional rows for the whole page.
    m_gates = GatesFor(m_view.hasSession, m_ctx.dbMajor, m_ctx.dbMinor, m_view.productMinor);
    // When the low byte of arg1 is 1, arg2 names the user to keep selected; InitTable then skips
    // its default choice.
    m_bFromLive = static_cast<BYTE>(m_ctx.arg1 & 0xFF);
    if (m_bFromLive == 1)
        m_nSelUser = m_ctx.arg2;
    // Every control starts hidden; InitSlots, InitTable or OnTab then shows the ones the chosen
    // layout uses.
    for (CSkinEditBase* e : m_edits) {
        e->SetTextColor(0x783C3C);
        e->SetLimitText(8);
        e->ShowWindow(SW_HIDE);
    }
    for (int i = 0; i < 25; ++i) {
        StyleCaptionLabel(m_labels[i]);
        m_labels[i].ShowWindow(SW_HIDE);
    }
    for (CSkinCheckBox& b : m_boxes) {
        b.SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                     IDB_CHECK_MASK, 0, 0, 0);
        b.ShowWindow(SW_HIDE);
    }
    static const UINT strips[3] = {2252, 2253, 2254};
    static const UINT tabTexts[3] = {5861, 5930, 5931};
    for (int t = 0; t < 3; ++t) {
        StyleTabButton(m_btnTab[t], strips[t], tabTexts[t]);
        m_btnTab[t].MoveWindow(2 + 133 * t, 0, 133, 24);
        m_btnTab[t].ShowWindow(SW_HIDE);
    }
    StyleCommandButton(m_btnLiveCh, IDB_PAGE_BUTTON, 6086);
    m_btnLiveCh.MoveWindow(2, 396, 97, 22);
    StyleCommandButton(m_btnAdd, IDB_PAGE_BUTTON, 5240);
    m_btnAdd.MoveWindow(304, 396, 97, 22);
    StyleCommandButton(m_btnChange, IDB_PAGE_BUTTON, 5929);
    // Add and Change share one spot; OnTab shows Add only on tab 0 and Change only on tab 2.
    m_btnChange.MoveWindow(304, 396, 97, 22);
    m_btnLiveCh.ShowWindow(SW_HIDE);
    m_btnChange.ShowWindow(SW_HIDE);
    // Add stays disabled until OnPasswordEdit finds the entries acceptable.
    m_btnAdd.EnableButton(FALSE);
    // Layouts 0 and 1 show one row per user slot; layout 2 shows one selected user with its full
    // details.
    if (m_gates.layout < 2)
        InitSlots();
    else
        InitTable();
    LoadPageBackground();
    if (m_gates.tabs)
        OnTab(0);
}

void CClientAccountPage::InitSlots()
{
    const SetupImage image = Image();
    // captionIds holds five ids, so UserCount must not exceed five for this layout.
    const int slotCount = UserCount(m_gates);
    m_nLoginUser = m_view.loginIndex;
    static const int captionIds[5] = {790, 791, 797, 798, 799};
    for (int s = 0; s < slotCount; ++s) {
        CSkinStatic& caption = Label(captionIds[s]);
        caption.SetText((m_ctx.Text(5485) + " " + std::to_string(s + 1)).c_str());
        caption.MoveWindow(20, 9 + 23 * s, 110, 14);
        caption.ShowWindow(SW_SHOW);
        CSkinStatic& value = Label(SlotValueId(s));
        StyleValueLabel(value, true);
        value.SetNotify(TRUE);
        value.SetText(UserName(image, m_gates, s).c_str());
        value.MoveWindow(154, 8 + 23 * s, 230, 14);
        value.ShowWindow(SW_SHOW);
    }
    // Layout 1 moves the edit rows down by two rows: their y values are 98, 121, 144 for layout 0
    // and 144, 167, 190 for layout 1.
    const int shift = m_gates.layout == 1 ? 46 : 0;
    for (int i = 0; i < 3; ++i) {
        CSkinStatic& caption = Label(792 + i);
        caption.SetText(m_ctx.Text(5486 + static_cast<UINT>(i)).c_str());
        caption.MoveWindow(20, 101 + shift + 23 * i, 110, 14);
        caption.ShowWindow(SW_SHOW);
        m_edits[i]->MoveWindow(154, 98 + shift + 23 * i, 230, 17);
        m_edits[i]->ShowWindow(SW_SHOW);
        // The edits stay disabled until a name action is chosen in OnListChosen.
        m_edits[i]->EnableWindow(FALSE);
    }
}

void CClientAccountPage::InitTable()
{
    const bool tabbed = m_gates.tabs;
    // Without tabs the whole form moves up one 23 px row, since the tab strip takes no space.
    const int up = tabbed ? 0 : 23;
    m_nLoginUser = m_view.loginIndex;
    if (m_bFromLive != 1)
        m_nSelUser = m_nLoginUser >= 0 ? m_nLoginUser : 0;
    struct Caption {
        int id;
        int y;
        UINT text;
        bool shifts;
    };
    const Caption captions[7] = {{790, 32, 5852, true},  {791, 55, 5701, true},  {792, 78, 5853, true},
                                 {793, 101, 5486, false}, {794, 124, 5487, false}, {795, 147, 5488, false},
                                 {796, 170, 5854, false}};
    for (const Caption& c : captions) {
        Label(c.id).SetText(m_ctx.Text(c.text).c_str());
        // The rights caption sits lower without the tabs; the first three
        // move up into the tabs' room.
        const int y = c.id == 796 ? (tabbed ? 170 : 193) : c.y - (c.shifts ? up : 0);
        Label(c.id).MoveWindow(20, y, 110, 14);
    }
    for (int i = 0; i < 3; ++i) {
        CSkinStatic& v = Label(797 + i);
        StyleValueLabel(v, true);
        v.SetNotify(TRUE);
        // The value rows land at y = 31, 54, 77 with tabs and at 8, 31, 54 without; the edits
        // below them do not shift.
        v.MoveWindow(154, 31 + 23 * i - up, 230, 14);
        m_edits[i]->MoveWindow(154, 98 + 23 * i, 230, 17);
        m_edits[i]->EnableWindow(FALSE);
    }
    for (int n = 0; n < 7; ++n) {
        const AccountRightRow& r = kRightRows[n];
        // The right boxes run from y = 168 on a 23 px pitch, and box 498 at 329 forms the eighth
        // row, 168 + 23 * 7.
        Box(r.box).MoveWindow(154, 168 + 23 * n, 15, 15);
        Label(r.caption).SetText(m_ctx.Text(r.text).c_str());
        Label(r.caption).MoveWindow(194, 169 + 23 * n, 160, 14);
    }
    Box(498).MoveWindow(154, 329, 15, 15);
    Label(814).SetText(m_ctx.Text(5763).c_str());
    Label(814).MoveWindow(194, 330, 160, 14);
    Label(800).SetText(m_ctx.Text(tabbed ? 5026 : 5855).c_str());
    // Auto log-out and archive rows.
    Label(808).SetText(m_ctx.Text(5928).c_str());
    // The tab 1 and tab 2 rows reuse the tab 0 coordinates, because only one tab is visible at a
    // time.
    Label(808).MoveWindow(20, 32, 110, 14);
    Label(809).SetText(m_ctx.Text(5603).c_str());
    Label(809).MoveWindow(20, 55, 110, 14);
    for (int i = 0; i < 2; ++i) {
        CSkinStatic& v = Label(810 + i);
        StyleValueLabel(v, true);
        v.SetNotify(TRUE);
        v.MoveWindow(154, 31 + 23 * i, 230, 14);
    }
    Label(812).SetText(m_ctx.Text(5487).c_str());
    Label(812).MoveWindow(20, 32, 110, 14);
    Label(813).SetText(m_ctx.Text(5488).c_str());
    Label(813).MoveWindow(20, 55, 110, 14);
    Edit(533).MoveWindow(154, 29, 230, 17);
    Edit(534).MoveWindow(154, 52, 230, 17);
    // The user list built here backs the user popup; its indexes map popup choices back to user
    // numbers.
    m_userList = SelectableUsers(m_gates, m_nLoginUser);
    ShowUser();
    if (!tabbed) {
        // One view: the account rows only.
        for (int id = 790; id <= 807; ++id)
            Show(Label(id), id != 800);
        for (int i = 0; i < 3; ++i)
            Show(*m_edits[i], true);
        for (const AccountRightRow& r : kRightRows)
            Show(Box(r.box), true);
        Show(Box(498), m_gates.userFlagRow);
        Show(Label(814), m_gates.userFlagRow);
        Show(m_btnAdd, true);
    } else {
        m_btnChange.EnableButton(FALSE);
        // Only login user 0 may open tab 2, matching the refusal in OnTab.
        m_btnTab[2].EnableButton(m_nLoginUser == 0 ? TRUE : FALSE);
    }
}

void CClientAccountPage::ShowUser()
{
    const SetupImage image = Image();
    const int u = m_nSelUser;
    // Any user outside UserCount blanks every label and clears every box. For a known user,
    // slotNames is indexed by u, so the list must cover every known user.
    const bool known = u >= 0 && u < UserCount(m_gates);
    const std::vector<std::string> slotNames = UserSlotNames(m_ctx, m_gates.users);
    Label(797).SetText(known ? slotNames[static_cast<size_t>(u)].c_str() : "");
    Label(798).SetText(known ? UserName(image, m_gates, u).c_str() : "");
    Label(799).SetText(known ? ItemText(UserGroupChoices(m_ctx), UserGroup(image, u)).c_str() : "");
    for (const AccountRightRow& r : kRightRows)
        Box(r.box).SendMessage(BM_SETCHECK, known && UserRight(image, u, r.row) == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Box 490 mirrors right row 0 and is set apart from the kRightRows loop.
    Box(490).SendMessage(BM_SETCHECK, known && UserRight(image, u, 0) == 1 ? BST_CHECKED : BST_UNCHECKED);
    const std::vector<std::string> logout = LogoutChoices(m_ctx);
    Label(810).SetText(known ? ItemText(logout, UserLogout(image, u, 0)).c_str() : "");
    Label(811).SetText(known ? ItemText(logout, UserLogout(image, u, 1)).c_str() : "");
    if (m_gates.userFlagRow)
        Box(498).SendMessage(BM_SETCHECK, known && UserFlag(image, u) == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Switching users always clears and disables the name and password edits and disables Add.
    EmptyEdits(true);
}

void CClientAccountPage::OnTab(int tab)
{
    // Ignored without tabs or for an index out of range; tab 2 is refused unless login user 0 is
    // signed in.
    if (!m_gates.tabs || tab < 0 || tab > 2)
        return;
    if (tab == 2 && m_nLoginUser != 0)
        return;
    m_pFrame->ClosePopups();
    for (int t = 0; t < 3; ++t)
        m_btnTab[t].SetState(t == tab ? 1 : 0);
    for (CSkinCaptionButton& t : m_btnTab)
        t.ShowWindow(SW_SHOW);
    m_nTab = tab;
    // Tab 0 shows the account labels 790 to 807 except 800, plus 814 when the user flag row
    // applies. Tab 1 shows 808 to 811 and tab 2 shows 812 and 813.
    for (int id = 790; id <= 814; ++id) {
        bool shown = false;
        if (tab == 0)
            shown = (id <= 807 && id != 800) || (id == 814 && m_gates.userFlagRow);
        else if (tab == 1)
            shown = id >= 808 && id <= 811;
        else
            shown = id == 812 || id == 813;
        Show(Label(id), shown);
    }
    for (int j = 0; j < 9; ++j) {
        const int box = 490 + j;
        // Box 490 is never shown here, and box 498 appears only with the user flag row.
        Show(m_boxes[j], tab == 0 && box != 490 && (box != 498 || m_gates.userFlagRow));
    }
    for (int i = 0; i < 3; ++i)
        Show(*m_edits[i], tab == 0);
    Show(Edit(533), tab == 2);
    Show(Edit(534), tab == 2);
    Show(m_btnLiveCh, tab == 0 && m_gates.liveCh);
    Show(m_btnAdd, tab == 0);
    Show(m_btnChange, tab == 2);
    if (tab == 2)
        Edit(533).SetFocus();
    // The background is reloaded after m_nTab changes, because it depends on the tab.
    LoadPageBackground();
    Invalidate();
}

// Covers only the name and the two password edits; Add is disabled whether or not the edits are
// disabled.
void CClientAccountPage::EmptyEdits(bool disable)
{
    for (int i = 0; i < 3; ++i) {
        m_edits[i]->SetWindowText("");
        if (disable)
            m_edits[i]->EnableWindow(FALSE);
    }
    m_btnAdd.EnableButton(FALSE);
}

std::string CClientAccountPage::EditText(int id) { return WindowText(Edit(id)); }

// Selecting all the text lets the next keystroke replace the entry.
void CClientAccountPage::Focus(int editId)
{
    CSkinEditBase& e = Edit(editId);
    e.SetFocus();
    e.SetSel(0, -1);
}

BOOL CClientAccountPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Only the two password edits and the two archive edits trigger a recheck; any other change
    // notification is consumed here.
    if (code == EN_CHANGE) {
        if (id == 531 || id == 532)
            OnPasswordEdit();
        else if (id == 533 || id == 534)
            OnArchiveEdit();
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id >= IDC_TAB_FIRST && id < IDC_TAB_FIRST + 3) {
        OnTab(id - IDC_TAB_FIRST);
        return TRUE;
    }
    // The frame destroys this page during the switch, so the handler returns at once without
    // touching members.
    if (id == IDC_LIVE_CH) {
        if (m_gates.liveCh)
            m_pFrame->ShowAccountLiveChannelPage(m_nSelUser); // destroys this page
        return TRUE;
    }
    if (id == IDC_ADD) {
        OnAdd();
        return TRUE;
    }
    if (id == IDC_CHANGE) {
        OnChange();
        return TRUE;
    }
    if (id >= 490 && id <= 497) {
        OnRightBox(id);
        return TRUE;
    }
    if (id == 498) {
        OnUserFlagBox();
        return TRUE;
    }
    // This range holds both the slot value labels and the table value labels; OnRowValue sorts out
    // which one was clicked.
    if (id >= 795 && id <= 811) {
        OnRowValue(id);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CClientAccountPage::OnRowValue(int id)
{
    // actions[0] is offered for an empty name; actions[1] and actions[2] are offered for an
    // existing one. m_bNameSet records which menu was shown, so OnListChosen can read the chosen
    // index.
    const std::vector<std::string> actions = NameActionChoices(m_ctx);
    if (m_gates.layout < 2) {
        // Finds the slot whose value label was clicked; any other id is ignored.
        int s = -1;
        for (int j = 0; j < UserCount(m_gates); ++j)
            if (SlotValueId(j) == id)
                s = j;
        if (s < 0)
            return;
        EmptyEdits(true);
        // Account 0 every slot, account 1 the slots from 2 on, no other.
        if (!AccountAllows(m_gates, m_nLoginUser, AccountAction::Name, s))
            return;
        std::vector<std::string> items;
        if (WindowText(Label(id)).empty()) {
            items = {actions[0]};
            m_bNameSet = 0;
        } else {
            items = {actions[1], actions[2]};
            m_bNameSet = 1;
        }
        // The slot index serves as the popup code.
        m_pFrame->ShowListPopup(this, s, RequestFor(Label(id), items, 140), FALSE);
        return;
    }
    // In the table layout the popup codes are fixed: 0 picks a user, 1 the name, 2 the group, and
    // 3 and 4 the two log-out rows.
    const int u = m_nSelUser;
    switch (id) {
    case 797:
        if (WindowText(Label(id)).empty() || m_userList.empty())
            return;
        {
            const std::vector<std::string> names = UserSlotNames(m_ctx, m_gates.users);
            std::vector<std::string> items;
            for (int user : m_userList)
                items.push_back(names[static_cast<size_t>(user)]);
            m_pFrame->ShowListPopup(this, 0, RequestFor(Label(id), items, 150), FALSE);
        }
        return;
    case 798: {
        if (!AccountAllows(m_gates, m_nLoginUser, AccountAction::Name, u))
            return;
        EmptyEdits(true);
        std::vector<std::string> items;
        // With tabs the name menu offers only actions[1], so OnListChosen never deletes there.
        if (m_gates.tabs) {
            items = {actions[1]};
            m_bNameSet = 1;
        } else if (WindowText(Label(id)).empty()) {
            items = {actions[0]};
            m_bNameSet = 0;
        } else {
            items = {actions[1], actions[2]};
            m_bNameSet = 1;
        }
        m_pFrame->ShowListPopup(this, 1, RequestFor(Label(id), items, 140), FALSE);
        return;
    }
    case 799:
        if (WindowText(Label(id)).empty() || !AccountAllows(m_gates, m_nLoginUser, AccountAction::Group, u))
            return;
        m_pFrame->ShowListPopup(this, 2, RequestFor(Label(id), UserGroupChoices(m_ctx), 140), FALSE);
        return;
    case 810:
    case 811:
        if (WindowText(Label(id)).empty() || !AccountAllows(m_gates, m_nLoginUser, AccountAction::Logout, u))
            return;
        // Label 810 sends code 3 and label 811 sends code 4; OnListChosen subtracts 3 to get
        // log-out slot 0 or 1.
        m_pFrame->ShowListPopup(this, id == 810 ? 3 : 4, RequestFor(Label(id), LogoutChoices(m_ctx), 120), FALSE);
        return;
    default: return;
    }
}

void CClientAccountPage::OnListChosen(int code, int k)
{
    SetupImage image = Image();
    if (m_gates.layout < 2) {
        // The code is the slot index sent by OnRowValue; the permission is checked again because
        // the answer arrives later.
        const int s = code;
        if (s < 0 || s >= UserCount(m_gates) || !AccountAllows(m_gates, m_nLoginUser, AccountAction::Name, s))
            return;
        m_nSelUser = s;
        // Index 1 deletes only when the filled-name menu was shown. Index 0 enables the edits,
        // fills in the current name when one exists, and focuses the name edit.
        if (k == 1 && m_bNameSet == 1) {
            DeleteUser(image, m_gates, s);
            Label(SlotValueId(s)).SetText("");
        } else if (k == 0) {
            for (int i = 0; i < 3; ++i)
                m_edits[i]->EnableWindow(TRUE);
            if (m_bNameSet == 1)
                Edit(530).SetWindowText(UserName(image, m_gates, s).c_str());
            Focus(530);
        }
        return;
    }
    const int u = m_nSelUser;
    switch (code) {
    case 0:
        // k indexes m_userList, not user numbers; an index outside the list is ignored.
        if (k < 0 || static_cast<size_t>(k) >= m_userList.size())
            return;
        m_nSelUser = m_userList[static_cast<size_t>(k)];
        ShowUser();
        return;
    case 1:
        if (!AccountAllows(m_gates, m_nLoginUser, AccountAction::Name, u))
            return;
        if (k == 0) {
            for (int i = 0; i < 3; ++i)
                m_edits[i]->EnableWindow(TRUE);
            Edit(530).SetWindowText(WindowText(Label(798)).c_str());
            Focus(530);
        } else if (k == 1 && m_bNameSet == 1 && !m_gates.tabs) {
            DeleteUser(image, m_gates, u);
            Label(798).SetText("");
            Label(798).Invalidate();
        }
        return;
    case 2:
        // The label is indexed by k only after the setter reports success, and each label repeats
        // the choice the image now holds.
        if (AccountAllows(m_gates, m_nLoginUser, AccountAction::Group, u) && SetUserGroup(image, m_gates, u, k))
            Label(799).SetText(UserGroupChoices(m_ctx)[static_cast<size_t>(k)].c_str());
        return;
    case 3:
    case 4:
        if (AccountAllows(m_gates, m_nLoginUser, AccountAction::Logout, u) &&
            SetUserLogout(image, m_gates, u, code - 3, k))
            Label(code == 3 ? 810 : 811).SetText(LogoutChoices(m_ctx)[static_cast<size_t>(k)].c_str());
        return;
    default: return;
    }
}

// Add follows the name and both password entries under the session's password rule.
void CClientAccountPage::OnPasswordEdit()
{
    m_btnAdd.EnableButton(
        AddEnabled(m_gates, EditText(530), EditText(531), EditText(532), m_view.passwordRuleOn) ? TRUE : FALSE);
}

void CClientAccountPage::OnAdd()
{
    SetupImage image = Image();
    const int u = m_nSelUser;
    // ApplyAdd both checks the entries and writes the user into the image; on anything other than
    // Ok the image is left to its judgment and the page only moves focus.
    const AddCheck c =
        ApplyAdd(image, m_gates, m_nLoginUser, u, EditText(530), EditText(531), EditText(532), m_view.passwordRuleOn);
    if (c != AddCheck::Ok) {
        // The offending edit, its text selected, is the whole answer.
        Focus(c == AddCheck::Name || c == AddCheck::DuplicateName ? 530 : 531);
        return;
    }
    const std::string name = UserName(image, m_gates, u);
    // The new name goes to the slot label in the slot layouts and to label 798 in the table
    // layout.
    Label(m_gates.layout < 2 ? SlotValueId(u) : 798).SetText(name.c_str());
    EmptyEdits(true);
}

void CClientAccountPage::OnRightBox(int box)
{
    // An id missing from kRightRows leaves row at -1, so the change is refused and the box is
    // reset from row 0.
    int row = -1;
    for (const AccountRightRow& r : kRightRows)
        if (r.box == box)
            row = r.row;
    SetupImage image = Image();
    CSkinCheckBox& b = Box(box);
    const int u = m_nSelUser;
    if (row >= 0 && AccountAllows(m_gates, m_nLoginUser, AccountAction::Right, u) &&
        SetUserRight(image, m_gates, u, row, b.Check() != 0))
        return;
    // Refused: the box shows the stored byte again.
    b.SendMessage(BM_SETCHECK, UserRight(image, u, row < 0 ? 0 : row) == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Same pattern as OnRightBox: a refused change puts the box back to the stored flag.
void CClientAccountPage::OnUserFlagBox()
{
    SetupImage image = Image();
    CSkinCheckBox& b = Box(498);
    const int u = m_nSelUser;
    if (AccountAllows(m_gates, m_nLoginUser, AccountAction::UserFlag, u) &&
        SetUserFlag(image, m_gates, u, b.Check() != 0))
        return;
    b.SendMessage(BM_SETCHECK, UserFlag(image, u) == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CClientAccountPage::OnArchiveEdit()
{
    // Change follows the two archive entries.
    m_btnChange.EnableButton(ArchiveChangeEnabled(EditText(533), EditText(534)) ? TRUE : FALSE);
}

void CClientAccountPage::OnChange()
{
    SetupImage image = Image();
    // The archive password is stored under the logged-in user, not the selected one, and the
    // entries are cleared afterward.
    StoreArchivePassword(image, m_nLoginUser, EditText(533), EditText(534));
    Edit(533).SetWindowText("");
    Edit(534).SetWindowText("");
}

// Covers all five edits, the archive ones included.
void CClientAccountPage::Leave()
{
    // Nothing typed outlives the page.
    for (CSkinEditBase* e : m_edits)
        e->SetWindowText("");
}

// ---------------------------------------------------------------------------
// Account live channel page

PageSpec LiveChannelSpec(int user)
{
    // A per-channel page with check rows and a single on/off row whose bytes are the given user's
    // live channel table.
    PageSpec p;
    p.id = SetupPageId::AccountLiveChannel;
    p.dialogId = 1002;
    p.background = IDB_PAGE;
    p.perChannel = true;
    p.checkRows = true;
    p.captionX = 28;
    RowSpec r;
    r.kind = RowKind::OnOff;
    r.caption = 5152;
    // The user's 16 bytes; a user outside the table reads nothing.
    if (user >= 0 && user <= 26)
        r.byte = {user_live_ch.name, {user_live_ch.at.At(static_cast<u32>(user), 0), 16, 1}};
    else
        r.byte = {user_live_ch.name, {0, 0, 1}};
    p.rows.push_back(r);
    p.commandText = 5583;
    return p;
}

CAccountLiveChannelPage::CAccountLiveChannelPage(CRemoteSetupDlg* frame, const PageSpec& spec,
                                                 const SystemSessionView& view, int user)
    : CTablePage(frame, spec), m_nUser(user), m_nLoginUser(view.loginIndex)
{
}

void CAccountLiveChannelPage::InitControls()
{
    CTablePage::InitControls();
    // The gates are computed as if a session existed with product minor 1, whatever the view
    // holds.
    m_gates = GatesFor(true, m_ctx.dbMajor, m_ctx.dbMinor, 1);
    // Runs after the base InitControls so this caption replaces the one the base sets.
    m_btnCommand.SetCaption(0, CString(m_ctx.Text(5583).c_str()), TRUE);
}

BOOL CAccountLiveChannelPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CTablePage::OnCommand(wParam, lParam);
    const bool mayChange = AccountAllows(m_gates, m_nLoginUser, AccountAction::LiveChannels, m_nUser);
    // Check-all and clear-all work only for login users 0 and 1; for anyone else the click is
    // consumed and does nothing.
    if (id == IDC_SETUP_CHECK_ALL || id == IDC_SETUP_CLEAR_ALL) {
        if (m_nLoginUser == 0 || m_nLoginUser == 1)
            return CTablePage::OnCommand(wParam, lParam);
        return TRUE;
    }
    const bool on = id >= IDC_SETUP_ON && id < IDC_SETUP_ON + kSetupMaxRows;
    const bool off = id >= IDC_SETUP_OFF && id < IDC_SETUP_OFF + kSetupMaxRows;
    if (on || off) {
        // Without permission the click is consumed silently and no button changes state.
        if (!mayChange)
            return TRUE;
        const int r = id - (on ? IDC_SETUP_ON : IDC_SETUP_OFF);
        // Hidden rows count as unchecked. SetLiveChannels applies the change from row r and
        // returns the rows whose on/off buttons must follow.
        std::vector<bool> checked(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            checked[i] = m_rows[i].shown && m_checks[i].Check() != 0;
        SetupImage image = Image();
        for (int t : SetLiveChannels(image, m_gates, m_nLoginUser, m_nUser, checked, r, m_ctx.channels, on)) {
            m_on[t].SetState(on ? 1 : 0);
            m_off[t].SetState(on ? 0 : 1);
        }
        m_pFrame->ClosePopups();
        return TRUE;
    }
    return CTablePage::OnCommand(wParam, lParam);
}

void CAccountLiveChannelPage::OnCommandButton()
{
    // The 1 passed here is the value the account page's InitControls tests before restoring the
    // selected user.
    m_pFrame->ShowClientAccountPage(1, m_nUser); // destroys this page
}

// ---------------------------------------------------------------------------
// Makers

CSetupPage* MakeBasicPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    // Each maker takes a fresh snapshot of the host session, so a page sees the session as it was
    // when it was built.
    return new CBasicPage(frame, SnapshotSystemView(frame->Host().Session()));
}

CSetupPage* MakeClientAccountPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CClientAccountPage(frame, SnapshotSystemView(frame->Host().Session()));
}

CSetupPage* MakeAccountLiveChannelPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext& ctx)
{
    // ctx.arg1 serves as the user number for both the byte range in the spec and the page itself.
    return new CAccountLiveChannelPage(frame, LiveChannelSpec(ctx.arg1), SnapshotSystemView(frame->Host().Session()),
                                       ctx.arg1);
}
