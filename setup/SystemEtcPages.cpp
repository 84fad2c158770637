/*
 * Builds the ETC, smart and alarm timer pages out of skin controls, and MakeSystemEtcPage also
 * creates the PTZ setup, PTZ controller and PTZ limit pages. InitControls lays out the labels and
 * sets their text from the setup image through the syspages functions. A click on a value label
 * opens the frame's list or number popup under a code. The frame answers through OnListChosen or
 * OnNumberEntered with the same code, and the page hands the answer to the model and sets the
 * labels again when it reports a change.
 */
#include "setup/SystemEtcPages.h"

#include <cstdio>

#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

using namespace syspages;

namespace {

constexpr UINT IDB_ROWS_PAGE = 1751, IDB_ROW = 2360;
constexpr UINT IDB_EDGE_LEFT = 2573, IDB_BODY = 2574, IDB_EDGE_RIGHT = 2575;
constexpr UINT IDB_ON = 2136, IDB_OFF = 2137;
constexpr UINT IDB_LEVEL_TRACK = 1697, IDB_LEVEL_ON = 1698;
constexpr UINT IDB_ALARM_TABS[2] = {2250, 2251};
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDS_ON = 5344, IDS_OFF = 5340, IDS_PREV = 5583;

// Sets the text even when the label is hidden, so it is current when the label is shown again.
void ShowLabel(CSkinStatic& label, const std::string& text, bool shown)
{
    label.SetText(text.c_str());
    label.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// An empty label text marks a row with nothing to pick; the OnRowValue handlers use this.
std::string LabelText(CSkinStatic& label)
{
    CString text;
    label.GetWindowText(text);
    return std::string(text.GetString());
}

} // namespace

// ---------------------------------------------------------------------------
// ETC

CEtcPage::CEtcPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 184, IDB_ROWS_PAGE) {}

// The four labels take consecutive ids from IDC_SETUP_CAPTION: even indexes are captions, odd ones
// are clickable values.
void CEtcPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD | WS_VISIBLE);
}

// Only the value labels get SetNotify, so clicks on them reach OnCommand as BN_CLICKED.
void CEtcPage::InitControls()
{
    m_bmpEdge[0].LoadBitmap(IDB_EDGE_LEFT);
    m_bmpBody.LoadBitmap(IDB_BODY);
    m_bmpEdge[1].LoadBitmap(IDB_EDGE_RIGHT);
    const setupdb::SetupImage image = Image();
    const struct {
        int x, y, w;
    } at[4] = {{6, 9, 105}, {190, 8, 210}, {6, 32, 105}, {190, 31, 210}};
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0)
            StyleCaptionLabel(m_labels[i]);
        else {
            StyleValueLabel(m_labels[i], true);
            m_labels[i].SetNotify(TRUE);
        }
        m_labels[i].MoveWindow(at[i].x, at[i].y, at[i].w, 14);
    }
    m_labels[0].SetText(m_ctx.Text(6229).c_str());
    m_labels[1].SetText(EtcValueText(m_ctx, image.Get(setupdb::etc_value)).c_str());
    m_labels[2].SetText(m_ctx.Text(5835).c_str());
    m_labels[3].SetText(EtcOnOffText(m_ctx, image.Get(setupdb::etc_onoff)).c_str());
}

// Two rows with bottoms at 24 and 47, each split into a caption box and a value box. Each box is a
// 4-pixel left edge, a stretched body and a 4-pixel right edge. Example: the box 2..114 on the
// first row covers y 5..24.
void CEtcPage::DrawBars(CDC* dc)
{
    for (int y : {24, 47})
        for (const auto& [left, right] : {std::pair{2, 114}, std::pair{118, 402}}) {
            DrawSkinBitmap(dc, m_bmpEdge[0].GetHandle(), left, y - 19, left + 4, y, FALSE, 0);
            DrawSkinBitmap(dc, m_bmpBody.GetHandle(), left + 4, y - 19, right - 4, y, TRUE, 0);
            DrawSkinBitmap(dc, m_bmpEdge[1].GetHandle(), right - 4, y - 19, right, y, FALSE, 0);
        }
}

BOOL CEtcPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Only the two value labels, at offsets 1 and 3, are handled here.
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_SETUP_CAPTION + 1 || id == IDC_SETUP_CAPTION + 3)) {
        OnRowValue(id);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// The number popup opens with the stored value as its text and a 0..99 range; EnterEtcValue then
// pins the answer to 1..60.
void CEtcPage::OnRowValue(int id)
{
    CSkinStatic& label = m_labels[id - IDC_SETUP_CAPTION];
    if (LabelText(label).empty())
        return;
    if (id == IDC_SETUP_CAPTION + 1) {
        char stored[16];
        std::snprintf(stored, sizeof stored, "%u", static_cast<unsigned>(Image().Get(setupdb::etc_value)));
        m_pFrame->ShowNumberPopup(this, 2, RequestFor(label, {stored}, 100), 0, 99);
    } else {
        m_pFrame->ShowListPopup(this, 4, RequestFor(label, EtcOnOffItems(m_ctx), 160), FALSE);
    }
}

// Code 2 is the one OnRowValue gives the number popup.
void CEtcPage::OnNumberEntered(int code, int value)
{
    if (code != 2)
        return;
    setupdb::SetupImage image = Image();
    if (EnterEtcValue(image, value))
        m_labels[1].SetText(EtcValueText(m_ctx, image.Get(setupdb::etc_value)).c_str());
}

// Code 4 is the one OnRowValue gives the on/off list.
void CEtcPage::OnListChosen(int code, int index)
{
    if (code != 4)
        return;
    setupdb::SetupImage image = Image();
    if (ChooseEtcOnOff(image, index))
        m_labels[3].SetText(EtcOnOffText(m_ctx, image.Get(setupdb::etc_onoff)).c_str());
}

// ---------------------------------------------------------------------------
// Smart

BEGIN_MESSAGE_MAP(CSmartPage, CSetupPage)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CSmartPage::CSmartPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 999, IDB_ROWS_PAGE) {}

void CSmartPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 2; ++i) {
        DDX_Control(dx, IDC_SETUP_ON + i, m_on[i], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_SETUP_OFF + i, m_off[i], WS_CHILD | WS_VISIBLE);
    }
    DDX_Control(dx, IDC_SETUP_SLIDER, m_slider, WS_CHILD | WS_VISIBLE);
}

// A stored byte other than 1 shows the Off button pressed. The level slider runs 0..99 and its
// label sits to the right of the middle row.
void CSmartPage::InitControls()
{
    m_bmpRow.LoadBitmap(IDB_ROW);
    const setupdb::SetupImage image = Image();
    const UINT captions[3] = {5837, 5870, 5391};
    const int y[3] = {9, 32, 55};
    for (int i = 0; i < 3; ++i) {
        CSkinStatic& label = m_labels[i == 0 ? 0 : i == 1 ? 1 : 2];
        StyleCaptionLabel(label);
        label.SetText(m_ctx.Text(captions[i]).c_str());
        label.MoveWindow(8, y[i], 124, 14);
    }
    const BYTE on[2] = {image.Get(setupdb::smart_on), image.Get(setupdb::smart_opt)};
    for (int i = 0; i < 2; ++i) {
        StyleOnOffButton(m_on[i], IDB_ON, m_ctx.Text(IDS_ON));
        StyleOnOffButton(m_off[i], IDB_OFF, m_ctx.Text(IDS_OFF));
        m_on[i].MoveWindow(160, i == 0 ? 6 : 52, 100, 17);
        m_off[i].MoveWindow(261, i == 0 ? 6 : 52, 100, 17);
        m_on[i].SetState(on[i] == 1 ? 1 : 0);
        m_off[i].SetState(on[i] == 1 ? 0 : 1);
    }
    m_slider.EnableFocusRect(TRUE, FALSE);
    m_slider.SetMargin(0, 0, 0, 0);
    m_slider.SetChannelBitmaps(IDB_LEVEL_TRACK, IDB_LEVEL_ON, FALSE, 0xFF000000, 0, 0);
    m_slider.SetRange(0, 99);
    m_slider.SetPos(image.Get(setupdb::smart_level));
    m_slider.MoveWindow(160, 33, 150, 9);
    StyleValueLabel(m_labels[3], false);
    m_labels[3].MoveWindow(335, 31, 52, 14);
    m_labels[3].SetText(SmartLevelText(m_ctx, image.Get(setupdb::smart_level)).c_str());
}

// Three full-width strips, 19 pixels tall, behind the three rows.
void CSmartPage::DrawBars(CDC* dc)
{
    for (int top : {5, 28, 51})
        DrawSkinBitmap(dc, m_bmpRow.GetHandle(), 2, top, 402, top + 19, TRUE, 0);
}

BOOL CSmartPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        // ON and ON + 1 stand for rows 0 and 1; the same holds for OFF.
        if (id == IDC_SETUP_ON || id == IDC_SETUP_ON + 1) {
            OnSmart(id - IDC_SETUP_ON, true);
            return TRUE;
        }
        if (id == IDC_SETUP_OFF || id == IDC_SETUP_OFF + 1) {
            OnSmart(id - IDC_SETUP_OFF, false);
            return TRUE;
        }
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// Exactly one button of the pair is pressed. Row 0 writes smart_on and row 1 writes smart_opt.
void CSmartPage::OnSmart(int row, bool on)
{
    m_on[row].SetState(on ? 1 : 0);
    m_off[row].SetState(on ? 0 : 1);
    setupdb::SetupImage image = Image();
    image.Set(row == 0 ? setupdb::smart_on : setupdb::smart_opt, on ? 1 : 0);
}

LRESULT CSmartPage::OnSliderMove(WPARAM wParam, LPARAM)
{
    // The slider's control id arrives in wParam; moves from any other slider are ignored.
    if (static_cast<int>(wParam) != IDC_SETUP_SLIDER)
        return 0;
    // The position now, not the one the message carried: moves queue up.
    const int level = std::clamp(m_slider.GetPos(), 0, 99);
    setupdb::SetupImage image = Image();
    image.Set(setupdb::smart_level, static_cast<setupdb::u8>(level));
    m_labels[3].SetText(SmartLevelText(m_ctx, level).c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// Alarm timer and key switch

BEGIN_MESSAGE_MAP(CAlarmTimerPage, CSetupPage)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CAlarmTimerPage::CAlarmTimerPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 1061, IDB_ROWS_PAGE) {}

void CAlarmTimerPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int t = 0; t < 2; ++t)
        DDX_Control(dx, IDC_SYS_TAB + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnPrev, WS_CHILD | WS_VISIBLE);
    // The labels are created without WS_VISIBLE; ShowTab and ShowLabels decide which ones appear.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD);
}

void CAlarmTimerPage::InitControls()
{
    // The snapshot is taken once here, and AlarmListItems and ChooseAlarm read only this copy
    // later.
    m_snap = SnapshotOf(m_pFrame->Host().Session());
    m_bmpRow.LoadBitmap(IDB_ROW);
    const UINT tabs[2] = {6167, 6168};
    for (int t = 0; t < 2; ++t) {
        StyleTabButton(m_btnTab[t], IDB_ALARM_TABS[t], tabs[t]);
        m_btnTab[t].MoveWindow(2 + 200 * t, 0, 200, 24);
    }
    for (int i = 0; i < 4; ++i) {
        const int y = i < 2 ? 36 : 59;
        if (i % 2 == 0) {
            StyleCaptionLabel(m_labels[i]);
            m_labels[i].MoveWindow(9, y + 1, 138, 14);
        } else {
            StyleValueLabel(m_labels[i], false);
            m_labels[i].SetNotify(TRUE);
            m_labels[i].MoveWindow(210, y, 160, 14);
        }
    }
    StyleCommandButton(m_btnPrev, IDB_PAGE_BUTTON, IDS_PREV);
    m_btnPrev.MoveWindow(304, 396, 97, 22);
    // Saved before the first tab is shown, so the restore values are the ones found on opening the
    // page.
    m_saved = SaveAlarmValues(Image());
    ShowTab(0);
}

void CAlarmTimerPage::DrawBars(CDC* dc)
{
    DrawSkinBitmap(dc, m_bmpRow.GetHandle(), 2, 33, 402, 52, TRUE, 0);
    // The second strip is drawn only while the current tab shows a second row.
    if (ViewAlarm(Image(), m_ctx, m_nTab).second)
        DrawSkinBitmap(dc, m_bmpRow.GetHandle(), 2, 56, 402, 75, TRUE, 0);
}

void CAlarmTimerPage::ShowTab(int tab)
{
    if (tab < 0 || tab > 1)
        return;
    // Closing the popups first stops an answer meant for the old tab from arriving after m_nTab
    // has changed.
    m_pFrame->ClosePopups();
    for (CSkinStatic& l : m_labels)
        l.ShowWindow(SW_HIDE);
    m_nTab = tab;
    m_btnTab[tab].SetState(1);
    m_btnTab[1 - tab].SetState(0);
    ShowLabels();
}

void CAlarmTimerPage::ShowLabels()
{
    const AlarmView v = ViewAlarm(Image(), m_ctx, m_nTab);
    ShowLabel(m_labels[0], v.name1, true);
    ShowLabel(m_labels[1], v.value1, true);
    ShowLabel(m_labels[2], v.name2, v.second);
    ShowLabel(m_labels[3], v.value2, v.second);
    // The second row's strip comes and goes with it.
    Invalidate(TRUE);
}

BOOL CAlarmTimerPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Notifications other than clicks go straight to the base class.
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == IDC_SYS_TAB || id == IDC_SYS_TAB + 1) {
        ShowTab(id - IDC_SYS_TAB);
        return TRUE;
    }
    if (id == IDC_SETUP_COMMAND) {
        // Nothing may touch members after this call, so it returns at once.
        m_pFrame->ShowRecordKind1Page(0); // destroys this page
        return TRUE;
    }
    if (id == IDC_SETUP_CAPTION + 1 || id == IDC_SETUP_CAPTION + 3) {
        OnRowValue(id);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CAlarmTimerPage::OnRowValue(int id)
{
    CSkinStatic& label = m_labels[id - IDC_SETUP_CAPTION];
    // Row 1 always offers its list unless its label is empty; row 2 reacts only while that row is
    // shown.
    if (id == IDC_SETUP_CAPTION + 1) {
        if (LabelText(label).empty())
            return;
        m_pFrame->ShowListPopup(this, 0, RequestFor(label, AlarmListItems(m_ctx, m_snap, m_nTab, 0),
                                                    AlarmListWidth(m_nTab, 0)),
                                FALSE);
        return;
    }
    if (!ViewAlarm(Image(), m_ctx, m_nTab).second)
        return;
    if (m_nTab == 0) {
        char duration[16];
        std::snprintf(duration, sizeof duration, "%u",
                      static_cast<unsigned>(Image().Get(setupdb::alarm_timer_duration)));
        // The duration uses code 0 and the 1..999 range that EnterAlarmDuration keeps.
        m_pFrame->ShowNumberPopup(this, 0, RequestFor(label, {duration}, 100), 1, 999);
        return;
    }
    std::vector<std::string> inputs = AlarmListItems(m_ctx, m_snap, 1, 1);
    // Without a session there is no input to offer.
    if (!inputs.empty())
        m_pFrame->ShowListPopup(this, 1, RequestFor(label, std::move(inputs), AlarmListWidth(1, 1)), FALSE);
}

void CAlarmTimerPage::OnListChosen(int code, int index)
{
    setupdb::SetupImage image = Image();
    // The code and index are passed through unchecked; ChooseAlarm rejects any pair that doesn't
    // fit the current tab.
    if (ChooseAlarm(image, m_saved, m_snap, m_nTab, code, index))
        ShowLabels();
}

void CAlarmTimerPage::OnNumberEntered(int code, int value)
{
    setupdb::SetupImage image = Image();
    // Only a timer-tab duration is accepted; other codes leave the labels as they are.
    if (EnterAlarmDuration(image, m_nTab, code, value))
        ShowLabels();
}

// ---------------------------------------------------------------------------

CSetupPage* MakeSystemEtcPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext&)
{
    // The controller page is a CPtzSetupPage created with true. Any other entry id gives nullptr.
    switch (entry.id) {
    case SetupPageId::Etc: return new CEtcPage(frame);
    case SetupPageId::Smart: return new CSmartPage(frame);
    case SetupPageId::AlarmTimer: return new CAlarmTimerPage(frame);
    case SetupPageId::PtzSetup: return new CPtzSetupPage(frame, false);
    case SetupPageId::PtzController: return new CPtzSetupPage(frame, true);
    case SetupPageId::PtzLimit: return new CPtzLimitPage(frame);
    default: return nullptr;
    }
}
