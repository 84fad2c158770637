/*
 * Implements one record page class that serves kinds 0, 1, 2, 4 and 5; the kKinds table holds what
 * differs between them in tab captions and the command button. The page keeps m_fields, which
 * holds the kind and, for kind 0, the profile 0-3, and m_rc, a RecordContext rebuilt from the page
 * context and the frame's flags in DoDataExchange. Each tab switch, slider move, on/off press and
 * resolution choice takes a fresh image, passes it with m_fields and m_rc to the recpages
 * functions, and redraws the rows those functions return. The 16 fixed rows are shown or hidden
 * per tab by ShowRow, driven by the view ViewRow builds.
 */
#include "setup/RecordKindPages.h"

#include <cstdio>

#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

using namespace recpages;

namespace {

constexpr UINT IDB_KIND_PAGE = 1720, IDB_DAYS_PAGE = 1722;
constexpr UINT IDB_TRACK = 1695, IDB_TRACK_ON = 1696, IDB_SENS_ON = 1661;
constexpr UINT IDB_TAB_FIRST = 2255, IDB_TAB_MIDDLE = 2256, IDB_TAB_LAST = 2257;
constexpr UINT IDB_PROFILE_TABS[3] = {2252, 2253, 2254};
constexpr UINT IDB_PREV = 2213, IDB_NEXT = 2214;
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr UINT IDB_ON = 2136, IDB_OFF = 2137;
constexpr UINT IDS_CAMERA = 5152, IDS_NORMAL = 5208;

// What sets the kinds apart.
struct KindRow {
    // Kind number as used by Kind() and MakeRecordKindPage.
    int kind;
    UINT rateTab;   // caption of tab 471
    UINT fourthTab; // caption of tab 473, 0: none
    UINT command;   // caption of button 482, 0: none
};
constexpr KindRow kKinds[] = {
    {0, 5683, 0, 0}, {1, 5683, 5760, 6160}, {2, 5683, 5684, 5685}, {4, 5683, 5684, 0}, {5, 5687, 6314, 0},
};

const KindRow& KindOf(int kind)
{
    for (const KindRow& k : kKinds)
        if (k.kind == kind)
            return k;
    // A kind with no row, such as 3 or 7, gets kKinds[2], the row of kind 2.
    return kKinds[2];
}

} // namespace

RecordContext RecordContextOf(const CRemoteSetupDlg* frame, const PageContext& ctx)
{
    // The page context fields are copied first. When frame is null, the four frame-based members
    // keep RecordContext's defaults. page is not set here; DoDataExchange sets it afterwards.
    RecordContext rc;
    rc.channels = ctx.channels;
    rc.recType = ctx.recType;
    rc.dbMajor = ctx.dbMajor;
    rc.dbMinor = ctx.dbMinor;
    if (frame) {
        rc.all960H = frame->m_bAll960H;
        rc.mixedChannels = frame->m_bMixedChannels;
        rc.hideRecordRow = frame->m_bHideRecordRow;
        for (int i = 0; i < 16; ++i)
            rc.analog[static_cast<size_t>(i)] = frame->m_bAnalogChannel[i];
    }
    return rc;
}

BEGIN_MESSAGE_MAP(CRecordKindPage, CSetupPage)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CRecordKindPage::CRecordKindPage(CRemoteSetupDlg* frame, int kind, UINT dialogId, int arg)
    : CSetupPage(frame, dialogId, IDB_KIND_PAGE)
{
    m_fields.kind = kind;
    // The argument is the profile for kind 0, with anything outside 0-3 becoming 0 (so 5 gives 0),
    // and the initial tab for kind 1. Other kinds ignore it.
    if (kind == 0)
        m_fields.profile = arg >= 0 && arg < 4 ? arg : 0;
    m_nInitialTab = kind == 1 ? arg : 0;
}

CRecordKindPage::~CRecordKindPage() = default;

void CRecordKindPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // m_rc is rebuilt on each DoDataExchange, so the frame flags are read at that moment. page
    // points at this page's own m_ctx and is valid only as long as the page.
    m_rc = RecordContextOf(m_pFrame, m_ctx);
    m_rc.page = &m_ctx;
    // Only Tabs() tab buttons are bound. Kind 0 binds prev/next buttons and a profile caption; the
    // other kinds bind check-all and clear-all.
    for (int t = 0; t < Tabs(); ++t)
        DDX_Control(dx, IDC_KIND_TAB + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    if (Kind() == 0) {
        DDX_Control(dx, IDC_KIND_PREV, m_btnPrev, WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_KIND_NEXT, m_btnNext, WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_KIND_PROFILE, m_profileCaption, WS_CHILD | WS_VISIBLE);
    } else {
        DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnCheckAll, WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_SETUP_CLEAR_ALL, m_btnClearAll, WS_CHILD | WS_VISIBLE);
    }
    // Only kinds with a command caption, 1 and 2 in kKinds, bind the command button, and it is
    // bound hidden; InitControls decides whether it shows.
    if (KindOf(Kind()).command)
        DDX_Control(dx, IDC_SETUP_COMMAND, m_btnCommand, WS_CHILD);
    DDX_Control(dx, IDC_KIND_COPY_CAM, m_btnCopyCam, WS_CHILD | WS_VISIBLE);
    // All 16 rows are bound hidden; ShowRow sets their visibility for each tab.
    for (int i = 0; i < 16; ++i) {
        DDX_Control(dx, IDC_SETUP_ROW_CHECK + i, m_checks[i], WS_CHILD | BS_AUTOCHECKBOX);
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_captions[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_SLIDER + i, m_sliders[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_VALUE + i, m_sliderValues[i], WS_CHILD);
        DDX_Control(dx, IDC_KIND_RES + i, m_resValues[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_ON + i, m_on[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_OFF + i, m_off[i], WS_CHILD);
    }
}

void CRecordKindPage::InitControls()
{
    const KindRow& k = KindOf(Kind());
    m_nAudioRows = AudioRows(m_ctx.channels, m_ctx.recType);
    if (Kind() == 5)
        m_bmpDays.LoadBitmap(IDB_DAYS_PAGE);
    // The negative height asks for character height rather than cell height. This font is used
    // only by DrawBars for the days captions.
    m_fontDays.CreateFont(-SkinFontHeight(9), 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0,
                          "Arial Bold");
    if (Kind() == 0) {
        // Kind 0 has three 133-pixel tabs. The other kinds have four 100-pixel tabs, so tab 3 sits
        // at x 302.
        for (int t = 0; t < 3; ++t) {
            StyleTabButton(m_btnTab[t], IDB_PROFILE_TABS[t], t == 0 ? 5682 : t == 1 ? 5683 : 5030);
            m_btnTab[t].MoveWindow(2 + 133 * t, 0, 133, 24);
        }
        m_btnPrev.LoadBitmap(IDB_PREV);
        m_btnPrev.MoveWindow(4, 396, 30, 22);
        m_btnNext.LoadBitmap(IDB_NEXT);
        m_btnNext.MoveWindow(200, 396, 30, 22);
        m_profileCaption.SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
        m_profileCaption.MoveWindow(42, 401, 150, 17);
        SetProfileCaption();
        StyleCommandButton(m_btnCopyCam, IDB_PAGE_BUTTON, 6124);
        m_btnCopyCam.MoveWindow(234, 396, 97, 22);
    } else {
        const UINT bitmaps[4] = {IDB_TAB_FIRST, IDB_TAB_MIDDLE, IDB_TAB_MIDDLE, IDB_TAB_LAST};
        const UINT texts[4] = {5682, k.rateTab, 5030, k.fourthTab};
        for (int t = 0; t < 4; ++t) {
            StyleTabButton(m_btnTab[t], bitmaps[t], texts[t]);
            m_btnTab[t].MoveWindow(2 + 100 * t, 0, 100, 24);
        }
        StyleCommandButton(m_btnCheckAll, IDB_PAGE_BUTTON, 5640);
        m_btnCheckAll.MoveWindow(2, 396, 97, 22);
        StyleCommandButton(m_btnClearAll, IDB_PAGE_BUTTON, 5641);
        m_btnClearAll.MoveWindow(103, 396, 97, 22);
        StyleCommandButton(m_btnCopyCam, IDB_PAGE_BUTTON, 6124);
        m_btnCopyCam.MoveWindow(204, 396, 97, 22);
        if (k.command) {
            StyleCommandButton(m_btnCommand, IDB_PAGE_BUTTON, k.command);
            m_btnCommand.MoveWindow(304, 396, 97, 22);
            // More leads to the alarm timer page, which older databases lack.
            m_btnCommand.ShowWindow(Kind() != 1 || MoreShown(m_rc) ? SW_SHOW : SW_HIDE);
        }
    }
    // Row r is offset 23r down, so row 15's slider sits at y 33 + 345 = 378.
    for (int i = 0; i < 16; ++i) {
        const int y = 23 * i;
        CSkinCheckBox& check = m_checks[i];
        check.SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                         IDB_CHECK_MASK, 0, 0, 0);
        check.MoveWindow(6, 30 + y, 15, 15);
        m_captions[i].SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
        char caption[300];
        // A row caption is the camera text followed by the two-digit row number, so row 0 shows
        // the camera text followed by "01".
        std::snprintf(caption, sizeof caption, "%s%02d", m_ctx.Text(IDS_CAMERA).c_str(), i + 1);
        m_captions[i].SetText(caption);
        m_captions[i].MoveWindow(28, 32 + y, 50, 14);
        CSkinSliderCtrl& s = m_sliders[i];
        s.EnableFocusRect(TRUE, FALSE);
        s.SetMargin(0, 0, 0, 0);
        s.MoveWindow(103, 33 + y, 190, 9);
        StyleValueLabel(m_sliderValues[i], false);
        m_sliderValues[i].MoveWindow(315, 31 + y, 72, 14);
        StyleValueLabel(m_resValues[i], false);
        m_resValues[i].MoveWindow(315, 31 + y, 72, 14);
        // The on/off pair shares row space with the slider (x 103-293); which of them shows
        // depends on the row view.
        StyleOnOffButton(m_on[i], IDB_ON, m_ctx.Text(5344));
        StyleOnOffButton(m_off[i], IDB_OFF, m_ctx.Text(5340));
        m_on[i].MoveWindow(135, 29 + y, 100, 17);
        m_off[i].MoveWindow(236, 29 + y, 100, 17);
    }
    // ShowTab refuses a disabled resolution tab as well, so neither a click nor FirstTab's choice
    // can open it.
    if (!ResolutionTabEnabled(Kind(), m_rc))
        m_btnTab[0].EnableButton(FALSE);
    ShowTab(FirstTab(Kind(), m_nInitialTab, m_rc));
}

void CRecordKindPage::SetProfileCaption()
{
    char text[300];
    // The profile is shown one-based: profile 0 reads ": 1 profile".
    std::snprintf(text, sizeof text, "%s : %d profile", m_ctx.Text(IDS_NORMAL).c_str(), m_fields.profile + 1);
    m_profileCaption.ShowWindow(SW_HIDE);
    m_profileCaption.SetText(text);
    m_profileCaption.ShowWindow(SW_SHOW);
}

std::array<bool, 16> CRecordKindPage::CheckedRows() const
{
    // A row counts as checked when its box's Check() is non-zero. The actions pass this set of
    // rows to recpages as the rows a change may spread to.
    std::array<bool, 16> out{};
    for (int i = 0; i < 16; ++i)
        out[static_cast<size_t>(i)] = m_checks[i].Check() != 0;
    return out;
}

void CRecordKindPage::ShowRow(int r, const KindRowView& v)
{
    m_checks[r].EnableWindow(v.checkEnabled ? TRUE : FALSE);
    m_checks[r].ShowWindow(v.shown ? SW_SHOW : SW_HIDE);
    m_captions[r].ShowWindow(v.shown ? SW_SHOW : SW_HIDE);

    CSkinSliderCtrl& s = m_sliders[r];
    if (v.sliderShown) {
        // The fourth tab uses IDB_SENS_ON for the filled track; other tabs use IDB_TRACK_ON.
        s.SetChannelBitmaps(IDB_TRACK, m_nTab == kTabFourth ? IDB_SENS_ON : IDB_TRACK_ON, FALSE, 0xFF000000, 0, 0);
        s.SetRange(0, v.sliderMax, FALSE);
        s.SetPos(v.slider);
        // Both the slider's own m_bEnabled flag and the window's enabled state are set, and they
        // always agree.
        s.m_bEnabled = v.sliderEnabled ? TRUE : FALSE;
        s.EnableWindow(v.sliderEnabled ? TRUE : FALSE);
        s.Invalidate();
        // Slider text is set only when the slider shows, so a hidden row keeps its old text until
        // it is shown again.
        m_sliderValues[r].SetText(v.sliderText.c_str());
    }
    s.ShowWindow(v.sliderShown ? SW_SHOW : SW_HIDE);
    m_sliderValues[r].ShowWindow(v.sliderShown ? SW_SHOW : SW_HIDE);

    if (v.resShown) {
        // When shown, the resolution label is restyled as clickable and moved to x 165, away from
        // the x 315 position InitControls gave it.
        StyleValueLabel(m_resValues[r], true);
        m_resValues[r].SetNotify(TRUE);
        m_resValues[r].SetText(v.resText.c_str());
        m_resValues[r].MoveWindow(165, 31 + 23 * r, 180, 14);
    }
    m_resValues[r].ShowWindow(v.resShown ? SW_SHOW : SW_HIDE);

    if (v.onOffShown) {
        m_on[r].EnableButton(TRUE);
        m_off[r].EnableButton(TRUE);
        m_on[r].SetState(v.on == 1 ? 1 : 0);
        m_off[r].SetState(v.on == 1 ? 0 : 1);
        // The states are set while both buttons are enabled, and only then are they disabled.
        // OnRowOnOff checks m_on[r]'s enabled state to refuse presses.
        if (!v.onOffEnabled) {
            m_on[r].EnableButton(FALSE);
            m_off[r].EnableButton(FALSE);
        }
    }
    m_on[r].ShowWindow(v.onOffShown ? SW_SHOW : SW_HIDE);
    m_off[r].ShowWindow(v.onOffShown ? SW_SHOW : SW_HIDE);
}

void CRecordKindPage::ShowTab(int tab)
{
    // Kind 1's fourth tab is never shown here, because OnCommand opens the preset page for it.
    // Out-of-range tabs leave the current tab in place.
    if (tab < 0 || tab >= Tabs() || (tab == kTabFourth && Kind() == 1))
        return;
    if (tab == kTabResolution && !ResolutionTabEnabled(Kind(), m_rc))
        return;
    // Tabs load their slider and label bitmaps from the resource library.
    CResourceSwitch res(m_pFrame->Resources());
    m_nTab = tab;
    for (int t = 0; t < Tabs(); ++t)
        if (t != kTabFourth || Kind() != 1)
            m_btnTab[t].SetState(t == tab ? 1 : 0);
    // Any open picker is closed before the rows change.
    m_pFrame->ClosePopups();

    setupdb::SetupImage image = Image();
    // OpenTab runs before any row is read, so ViewRow sees whatever OpenTab left in the image.
    OpenTab(image, m_fields, m_rc, tab);
    // Checks are cleared on every tab switch and profile change, so a spread never carries over
    // rows from before.
    UncheckAllRows();
    // On kind 5's fourth tab, every row gets an empty view and only row 0's slider and value label
    // come back, reused as a 0-90 days slider.
    const bool days = Kind() == 5 && tab == kTabFourth;
    for (int r = 0; r < 16; ++r)
        ShowRow(r, days ? KindRowView{} : ViewRow(image, m_fields, m_rc, tab, r));
    if (Kind() == 5) {
        m_btnCheckAll.ShowWindow(days ? SW_HIDE : SW_SHOW);
        m_btnClearAll.ShowWindow(days ? SW_HIDE : SW_SHOW);
        if (days) {
            CSkinSliderCtrl& s = m_sliders[0];
            s.SetChannelBitmaps(IDB_TRACK, IDB_TRACK_ON, FALSE, 0xFF000000, 0, 0);
            s.SetRange(0, 90, FALSE);
            const int d = DaysPosition(image, m_fields);
            s.SetPos(d);
            s.m_bEnabled = TRUE;
            s.EnableWindow(TRUE);
            s.MoveWindow(103, 33, 190, 9);
            s.ShowWindow(SW_SHOW);
            m_sliderValues[0].SetText(DaysText(m_rc, d).c_str());
            m_sliderValues[0].MoveWindow(315, 31, 72, 14);
            m_sliderValues[0].ShowWindow(SW_SHOW);
        }
        // The background depends on the tab.
        Invalidate(TRUE);
    }
}

void CRecordKindPage::DrawBars(CDC* dc)
{
    // Nothing is drawn except on kind 5's fourth tab, and only when its bitmap loaded.
    if (Kind() != 5 || m_nTab != kTabFourth || !m_bmpDays.GetHandle())
        return;
    DrawSkinBitmap(dc, m_bmpDays.GetHandle(), 0, 0, kSetupPageRect.Width(), kSetupPageRect.Height(), TRUE, 0);
    CFont* old = dc->SelectObject(&m_fontDays);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xC3C300);
    // The two captions are centred across the full 403-pixel width, in bands at y 180-200 and y
    // 205-225.
    CRect first(0, 180, 403, 200), second(0, 205, 403, 225);
    dc->DrawText(CString(m_ctx.Text(5884).c_str()), &first, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->DrawText(CString(m_ctx.Text(5885).c_str()), &second, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

void CRecordKindPage::CheckAllRows()
{
    // Only the first m_rc.Rows() rows are considered. Rows that CheckAll does not mark keep their
    // current check rather than being cleared.
    const std::array<bool, 16> marks = CheckAll(Image(), m_fields, m_rc, m_nTab);
    for (int i = 0; i < m_rc.Rows(); ++i)
        if (marks[static_cast<size_t>(i)])
            m_checks[i].SetCheck(BST_CHECKED);
}

void CRecordKindPage::UncheckAllRows()
{
    for (CSkinCheckBox& c : m_checks)
        c.SetCheck(BST_UNCHECKED);
}

void CRecordKindPage::OnRowValue(int r)
{
    // Only resolution-tab rows within Rows() open a chooser. The row number goes as the popup code
    // and returns as `code` in OnListChosen.
    if (m_nTab != kTabResolution || r < 0 || r >= m_rc.Rows())
        return;
    m_pFrame->ShowListPopup(this, r, RequestFor(m_resValues[r], ResolutionItems(m_rc, r), 100), FALSE);
}

void CRecordKindPage::OnListChosen(int code, int index)
{
    if (m_nTab != kTabResolution)
        return;
    setupdb::SetupImage image = Image();
    // For each row ChooseResolution returns, the label is re-read from the image through ViewRow,
    // so it shows the stored value rather than the chosen item's text.
    for (int i : ChooseResolution(image, m_fields, m_rc, CheckedRows(), code, index))
        m_resValues[i].SetText(ViewRow(image, m_fields, m_rc, m_nTab, i).resText.c_str());
}

void CRecordKindPage::OnRowOnOff(int r, bool on)
{
    // A press on a disabled pair, or on a row outside 0-15, is ignored.
    if (r < 0 || r >= 16 || !m_on[r].IsButtonEnabled())
        return;
    setupdb::SetupImage image = Image();
    // For each row PressOnOff returns, both buttons are reset from the stored value: on == 1
    // presses On, and anything else presses Off.
    for (int i : PressOnOff(image, m_fields, m_rc, CheckedRows(), m_nTab, r, on)) {
        const KindRowView v = ViewRow(image, m_fields, m_rc, m_nTab, i);
        m_on[i].SetState(v.on == 1 ? 1 : 0);
        m_off[i].SetState(v.on == 1 ? 0 : 1);
    }
    m_pFrame->ClosePopups();
}

LRESULT CRecordKindPage::OnSliderMove(WPARAM wParam, LPARAM)
{
    // wParam carries the slider's control id, so row 4's slider gives r = 4.
    const int r = static_cast<int>(wParam) - IDC_SETUP_SLIDER;
    if (r < 0 || r >= 16)
        return 0;
    // The position now, not the one the message carried: moves queue up.
    const int pos = m_sliders[r].GetPos();
    setupdb::SetupImage image = Image();
    const SliderResult res = MoveSlider(image, m_fields, m_rc, CheckedRows(), m_nTab, r, pos);
    // On kind 5, MoveSlider still writes the image, but only the fourth tab's row-0 slider and
    // text are redrawn; other tabs redraw nothing.
    if (Kind() == 5) {
        if (m_nTab == kTabFourth) {
            m_sliders[0].SetPos(res.position);
            m_sliderValues[0].SetText(DaysText(m_rc, res.position).c_str());
        }
        return 0;
    }
    for (int i : res.rows) {
        m_sliders[i].SetPos(res.position);
        if (m_nTab == kTabRate) {
            m_sliderValues[i].SetText(RateText(m_rc, res.position).c_str());
            // A positive rate enables the row's check box; moving back to 0 does not disable it
            // here.
            if (res.position > 0)
                m_checks[i].EnableWindow(TRUE);
        } else {
            m_sliderValues[i].SetText(SensText(m_rc, res.position).c_str());
        }
    }
    return 0;
}

void CRecordKindPage::OnPrevProfile()
{
    // Profiles wrap around, 0 to 3 here and 3 to 0 in OnNextProfile. ShowTab(m_nTab) then reloads
    // the rows for the new profile.
    m_fields.profile = m_fields.profile - 1 < 0 ? 3 : m_fields.profile - 1;
    SetProfileCaption();
    ShowTab(m_nTab);
}

void CRecordKindPage::OnNextProfile()
{
    m_fields.profile = m_fields.profile + 1 > 3 ? 0 : m_fields.profile + 1;
    SetProfileCaption();
    ShowTab(m_nTab);
}

BOOL CRecordKindPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    // Tab ids beyond Tabs() are not taken here and fall through to the other checks.
    if (id >= IDC_KIND_TAB && id < IDC_KIND_TAB + Tabs()) {
        const int tab = id - IDC_KIND_TAB;
        if (tab == kTabFourth && Kind() == 1)
            m_pFrame->ShowPresetPage(); // destroys this page
        else
            ShowTab(tab);
        return TRUE;
    }
    switch (id) {
    case IDC_SETUP_CHECK_ALL:
        if (Kind() != 0)
            CheckAllRows();
        return TRUE;
    case IDC_SETUP_CLEAR_ALL:
        if (Kind() != 0)
            UncheckAllRows();
        return TRUE;
    case IDC_SETUP_COMMAND:
        // Kind 2 opens the motion region page, and kind 1 opens the alarm timer page only when
        // MoreShown allows it; for other kinds the button does nothing.
        if (Kind() == 2)
            m_pFrame->ShowMotionRegionPage();
        else if (Kind() == 1 && MoreShown(m_rc))
            m_pFrame->ShowAlarmTimerPage();
        return TRUE;
    // The copy page gets the profile only for kind 0, and 0 for other kinds.
    case IDC_KIND_COPY_CAM: m_pFrame->ShowCopyCamPage(Kind(), Kind() == 0 ? m_fields.profile : 0); return TRUE;
    case IDC_KIND_PREV:
        if (Kind() == 0)
            OnPrevProfile();
        return TRUE;
    case IDC_KIND_NEXT:
        if (Kind() == 0)
            OnNextProfile();
        return TRUE;
    default: break;
    }
    // The on, off and resolution ranges are tested after the switch, each covering 16 consecutive
    // ids.
    if (id >= IDC_SETUP_ON && id < IDC_SETUP_ON + 16) {
        OnRowOnOff(id - IDC_SETUP_ON, true);
        return TRUE;
    }
    if (id >= IDC_SETUP_OFF && id < IDC_SETUP_OFF + 16) {
        OnRowOnOff(id - IDC_SETUP_OFF, false);
        return TRUE;
    }
    if (id >= IDC_KIND_RES && id < IDC_KIND_RES + 16) {
        OnRowValue(id - IDC_KIND_RES);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

CSetupPage* MakeRecordKindPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx)
{
    // Entries not listed return nullptr. ctx.arg1 is passed through as the constructor's arg,
    // which is read as a profile for kind 0 and as a tab for kind 1.
    int kind = 2;
    switch (entry.id) {
    case SetupPageId::RecordKind0: kind = 0; break;
    case SetupPageId::RecordKind1: kind = 1; break;
    case SetupPageId::RecordKind2: kind = 2; break;
    case SetupPageId::RecordKind4: kind = 4; break;
    case SetupPageId::RecordKind5: kind = 5; break;
    default: return nullptr;
    }
    return new CRecordKindPage(frame, kind, entry.dialogId, ctx.arg1);
}
