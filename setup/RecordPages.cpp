/*
 * Implements four recording setup pages (Copy Cam, general record settings, per-camera presets and
 * auto-delete) and the factory functions that create them. Every page follows the same order:
 * DoDataExchange rebuilds m_rc from the frame and binds the child controls, then InitControls lays
 * them out and fills them from Image(). User events arrive through OnCommand, slider or popup
 * callbacks, and go to recpages model functions that change the image and report which rows or
 * labels need redrawing. Copy Cam leaves by asking the frame for a record kind page, which
 * destroys it. The preset page saves typed values when an edit loses focus, when the camera
 * changes and when the page closes.
 */
#include "setup/RecordPages.h"

#include <QEvent>
#include <QLineEdit>

#include <cstdio>

#include "setup/RecordKindPages.h"
#include "setup/RemoteSetupDlg.h"
#include "ui/MessageDlg.h"
#include "ui/SkinDraw.h"

using namespace recpages;

namespace {

// Background bitmaps handed to the CSetupPage constructor; the general and preset pages share
// IDB_ROWS_PAGE.
constexpr UINT IDB_COPY_PAGE = 1721, IDB_ROWS_PAGE = 1751, IDB_AUTO_DELETE_PAGE = 1723;
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDB_RADIO_ON = 2340, IDB_RADIO_OFF = 2341, IDB_RADIO_MASK = 2342;
constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr UINT IDB_CELL_FIRST = 2573; // 2573-2575 left, body, right; 2576-2578 the same, fourth column
constexpr UINT IDB_CAMERA_BUTTON = 2084;
constexpr UINT IDB_TRACK = 1695, IDB_TRACK_ON = 1696;
constexpr UINT IDS_CAMERA = 5152;
// The 16 source radios use ids 1040 to 1055, so OnCommand gets the row back as id -
// IDC_RADIO_FIRST.
constexpr int IDC_RADIO_FIRST = 1040;
// The four preset edits use ids 530 to 533, one for each slot s.
constexpr int IDC_PRESET_EDIT = 530;
// The 16 camera buttons use ids 550 to 565; OnCommand gets the camera back as id -
// IDC_PRESET_CAMERA.
constexpr int IDC_PRESET_CAMERA = 550;

// Appends a two-digit number counted from 1 to the IDS_CAMERA text, so i = 0 ends in "01" and i =
// 15 ends in "16"; snprintf cuts the result to 299 characters.
std::string CameraName(const PageContext& ctx, int i)
{
    char text[300];
    std::snprintf(text, sizeof text, "%s%02d", ctx.Text(IDS_CAMERA).c_str(), i + 1);
    return text;
}

// A function-local static, so the hook exists on first use; it stays empty until
// SetCopyWarningHook is called.
CopyWarningHook& WarningHook()
{
    static CopyWarningHook hook;
    return hook;
}

// One cell of name/value bars: left edge, body stretched, right edge.
void DrawCell(CDC* dc, CBitmap* pieces, int x0, int x1, int x2, int x3, int top, int bottom)
{
    // Uses x0 to x1 for the left piece, x1 to x2 for the stretched body and x2 to x3 for the right
    // piece; pieces must point at three consecutive bitmaps.
    DrawSkinBitmap(dc, pieces[0].GetHandle(), x0, top, x1, bottom, TRUE, 0);
    DrawSkinBitmap(dc, pieces[1].GetHandle(), x1, top, x2, bottom, TRUE, 0);
    DrawSkinBitmap(dc, pieces[2].GetHandle(), x2, top, x3, bottom, TRUE, 0);
}

} // namespace

// Passing an empty hook turns it off, because ShowCopyWarning tests the hook before calling it.
void SetCopyWarningHook(CopyWarningHook hook) { WarningHook() = std::move(hook); }

// ---------------------------------------------------------------------------
// Copy Cam

CCopyCamPage::CCopyCamPage(CRemoteSetupDlg* frame, int kind, int profile)
    : CSetupPage(frame, 1056, IDB_COPY_PAGE), m_nKind(kind), m_nProfile(profile)
{
}

// m_rc is rebuilt on every exchange, and its page member is then set to this page's own m_ctx.
void CCopyCamPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    m_rc = RecordContextOf(m_pFrame, m_ctx);
    m_rc.page = &m_ctx;
    // Two groups: the sources are one set of radios, the targets start the
    // next group, so checking a source clears only the other sources.
    for (int i = 0; i < 16; ++i)
        DDX_Control(dx, IDC_RADIO_FIRST + i, m_radios[i], WS_CHILD | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
    for (int i = 0; i < 16; ++i)
        DDX_Control(dx, IDC_SETUP_ROW_CHECK + i, m_targets[i], WS_CHILD | BS_AUTOCHECKBOX | (i == 0 ? WS_GROUP : 0));
    // Labels 0 to 15 name the sources and 16 to 31 name the targets, matching the index 16 * side
    // + i used in InitControls.
    for (int i = 0; i < 32; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD | (i == 0 ? WS_GROUP : 0));
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnSave, WS_CHILD | WS_VISIBLE);
    // The Cancel button uses the literal id 483, and OnCommand tests the same literal.
    DDX_Control(dx, 483, m_btnCancel, WS_CHILD | WS_VISIBLE);
}

// Rows are 23 pixels apart starting at y 7, so row 15 sits at y 352. Rows at or beyond m_rc.Rows()
// are hidden, so with 8 rows only radios, checkboxes and labels 0 to 7 show.
void CCopyCamPage::InitControls()
{
    for (int i = 0; i < 16; ++i) {
        const int y = 7 + 23 * i;
        const int show = i < m_rc.Rows() ? SW_SHOW : SW_HIDE;
        m_radios[i].SetBitmaps(IDB_RADIO_OFF, IDB_RADIO_ON, IDB_RADIO_OFF, IDB_RADIO_OFF, IDB_RADIO_OFF, IDB_RADIO_MASK,
                               0, 0, 0);
        m_radios[i].MoveWindow(46, y, 15, 15);
        m_radios[i].ShowWindow(show);
        m_targets[i].SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                                IDB_CHECK_MASK, 0, 0, 0);
        m_targets[i].MoveWindow(226, y, 15, 15);
        m_targets[i].ShowWindow(show);
        for (int side = 0; side < 2; ++side) {
            CSkinStatic& l = m_labels[16 * side + i];
            const COLORREF colour = side == 0 ? 0x785A5A : 0x783C3C;
            l.SetStyle(colour, colour, 0, 0, TRUE, 9, "Arial Bold");
            l.SetText(CameraName(m_ctx, i).c_str());
            // Labels sit 2 pixels below their radio or checkbox, at y 9 + 23 * i against 7 + 23 *
            // i.
            l.MoveWindow(side == 0 ? 68 : 248, 9 + 23 * i, 70, 14);
            l.ShowWindow(show);
        }
    }
    // Checked without the group's posted clears: the others start unchecked,
    // and a clear still under way could undo the user's first choice.
    m_radios[0].m_bChecked = 1;
    m_radios[0].Invalidate();
    // Save and Cancel sit side by side at x 204 and 304, each 97 wide, leaving a 3 pixel gap.
    StyleCommandButton(m_btnSave, IDB_PAGE_BUTTON, 6125);
    m_btnSave.MoveWindow(204, 396, 97, 22);
    StyleCommandButton(m_btnCancel, IDB_PAGE_BUTTON, 5542);
    m_btnCancel.MoveWindow(304, 396, 97, 22);
}

// Only visible rows are scanned, and the first checked radio wins. If none is checked, row 0 is
// the source.
int CCopyCamPage::Source() const
{
    for (int i = 0; i < m_rc.Rows(); ++i)
        if (m_radios[i].Check())
            return i;
    return 0;
}

// For kind 0, the profile just copied into is shown only after a save; otherwise profile 0 is
// shown. Kind 1 always returns to tab 0. Any other kind calls nothing, so this page stays shown.
void CCopyCamPage::ReturnToKindPage(bool saved)
{
    switch (m_nKind) {
    case 0: m_pFrame->ShowRecordKind0Page(saved ? m_nProfile : 0); break;
    case 1: m_pFrame->ShowRecordKind1Page(0); break;
    case 2: m_pFrame->ShowRecordKind2Page(); break;
    case 4: m_pFrame->ShowRecordKind4Page(); break;
    case 5: m_pFrame->ShowRecordKind5Page(); break;
    default: break;
    }
}

// All 16 checkboxes are read, hidden rows included, and CopyCam decides how to use them.
void CCopyCamPage::OnSaveButton()
{
    std::array<bool, 16> targets{};
    for (int i = 0; i < 16; ++i)
        targets[static_cast<size_t>(i)] = m_targets[i].Check() != 0;
    setupdb::SetupImage image = Image();
    // NoTarget leaves the page as it is without a message. Refused shows the warning and keeps the
    // page. Copied leaves the page, so no member may be used after ReturnToKindPage.
    switch (CopyCam(image, m_rc, m_nKind, m_nProfile, Source(), targets)) {
    case CopyResult::NoTarget: return;
    case CopyResult::Refused: ShowCopyWarning(); return;
    case CopyResult::Copied: ReturnToKindPage(true); return; // destroys this page
    }
}

void CCopyCamPage::OnCancelButton() { ReturnToKindPage(false); }

// Shows a two-line, OK-only modal box. The host records it as the open message box only while
// DoModal runs.
void CCopyCamPage::ShowCopyWarning()
{
    IRemoteSetupHost& host = m_pFrame->Host();
    CMessageDlg box(m_pFrame, host.MessageBoxOpacity(), host.Resources());
    const std::string lines[2] = {m_ctx.Text(6126), m_ctx.Text(6127)};
    box.m_nLines = 2;
    for (int i = 0; i < 2; ++i)
        box.SetLine(i, lines[i].c_str(), CMessageDlg::MeasureLine(this, lines[i].c_str()));
    box.m_nButtons = MESSAGE_OK_ONLY;
    host.SetOpenMessageBox(&box);
    // The hook receives the box after it is filled in and registered, and before it is shown.
    if (WarningHook())
        WarningHook()(&box);
    box.DoModal();
    host.SetOpenMessageBox(nullptr);
}

// Only BN_CLICKED is handled here, for Save, Cancel and the 16 radios; everything else goes to the
// base class.
BOOL CCopyCamPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_SETUP_COMMAND) {
        OnSaveButton();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == 483) {
        OnCancelButton();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_RADIO_FIRST && id < IDC_RADIO_FIRST + 16) {
        // The group clears its other radios by posted messages; Save may come
        // before they arrive, so they are cleared here at once.
        for (int i = 0; i < 16; ++i)
            if (i != id - IDC_RADIO_FIRST)
                m_radios[i].SendMessage(WM_SKIN_RADIO_CLEAR, 0, 0);
        // The radio click is consumed here and does not reach CSetupPage::OnCommand.
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// General record page

CRecordGeneralPage::CRecordGeneralPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 10037, IDB_ROWS_PAGE) {}

// The 28 labels form pairs per row. OnCommand treats odd offsets from IDC_SETUP_CAPTION as value
// clicks for row offset / 2.
void CRecordGeneralPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    m_rc = RecordContextOf(m_pFrame, m_ctx);
    m_rc.page = &m_ctx;
    for (int i = 0; i < 28; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD);
}

// GeneralSlot gives each row its display position, or a negative value to hide the row. Slots are
// 23 pixels apart, so slot 2 puts its name at y 55.
void CRecordGeneralPage::InitControls()
{
    for (int i = 0; i < 3; ++i)
        m_bmpCell[i].LoadBitmap(IDB_CELL_FIRST + static_cast<UINT>(i));
    const setupdb::SetupImage image = Image();
    for (int r = 0; r < kGeneralRows; ++r) {
        const int slot = GeneralSlot(m_rc, r);
        CSkinStatic& name = Name(r);
        CSkinStatic& value = Value(r);
        name.SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
        name.SetText(GeneralName(m_rc, r).c_str());
        StyleValueLabel(value, true);
        value.SetNotify(TRUE);
        value.SetText(GeneralValueText(image, m_rc, r).c_str());
        if (slot >= 0) {
            name.MoveWindow(6, 9 + 23 * slot, 246, 14);
            value.MoveWindow(290, 8 + 23 * slot, 110, 14);
        }
        name.ShowWindow(slot >= 0 ? SW_SHOW : SW_HIDE);
        value.ShowWindow(slot >= 0 ? SW_SHOW : SW_HIDE);
    }
}

// Returns without drawing until InitControls has loaded the cell bitmaps. Each visible slot gets a
// name cell from x 2 to 257 and a value cell from x 261 to 402; slot 0 spans y 5 to 24.
void CRecordGeneralPage::DrawBars(CDC* dc)
{
    if (!m_bmpCell[0].GetHandle())
        return;
    for (int r = 0; r < kGeneralRows; ++r) {
        const int slot = GeneralSlot(m_rc, r);
        if (slot < 0)
            continue;
        const int top = 5 + 23 * slot, bottom = 24 + 23 * slot;
        DrawCell(dc, m_bmpCell, 2, 6, 253, 257, top, bottom);
        DrawCell(dc, m_bmpCell, 261, 265, 398, 402, top, bottom);
    }
}

// Rows outside 0 to kGeneralRows - 1 are ignored; the text is read again from the current image.
void CRecordGeneralPage::Refresh(int row)
{
    if (row >= 0 && row < kGeneralRows)
        Value(row).SetText(GeneralValueText(Image(), m_rc, row).c_str());
}

// Hidden rows and empty value labels open no popup. Number rows get a number popup limited to 0 to
// 99; the others get a list. GeneralCode(row) links the answer back through OnListChosen or
// OnNumberEntered.
void CRecordGeneralPage::OnValueLabel(int row)
{
    if (GeneralSlot(m_rc, row) < 0)
        return;
    CString text;
    Value(row).GetWindowText(text);
    if (text.IsEmpty())
        return;
    const setupdb::SetupImage image = Image();
    const SetupListRequest request = RequestFor(Value(row), GeneralItems(image, m_rc, row), GeneralWidth(row));
    if (GeneralIsNumber(row))
        m_pFrame->ShowNumberPopup(this, GeneralCode(row), request, 0, 99);
    else
        m_pFrame->ShowListPopup(this, GeneralCode(row), request, FALSE);
}

// The model applies the choice and returns every row whose text may have changed, and each of
// those rows is redrawn.
void CRecordGeneralPage::OnListChosen(int code, int index)
{
    setupdb::SetupImage image = Image();
    for (int row : GeneralListChosen(image, m_rc, code, index))
        Refresh(row);
}

void CRecordGeneralPage::OnNumberEntered(int code, int value)
{
    setupdb::SetupImage image = Image();
    for (int row : GeneralNumberEntered(image, m_rc, code, value)) {
        if (row == 6) {
            // What was entered, not the standard's clamp of opening.
            const int v = image.Get(setupdb::nonalarm_fps);
            // For example, a stored value of 25 is shown as "25 FPS", while 0 shows text 6166
            // instead.
            char text[32];
            std::snprintf(text, sizeof text, "%d FPS", v);
            Value(row).SetText(v == 0 ? m_ctx.Text(6166).c_str() : text);
        } else {
            Refresh(row);
        }
    }
}

// Only odd offsets from 1 to 27 count, so IDC_SETUP_CAPTION + 1 opens row 0 and + 27 opens row 13.
BOOL CRecordGeneralPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_SETUP_CAPTION + 1 && id < IDC_SETUP_CAPTION + 28 &&
        (id - IDC_SETUP_CAPTION) % 2 == 1) {
        OnValueLabel((id - IDC_SETUP_CAPTION) / 2);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Preset page

namespace {

// Commits a slot's value when its edit loses the keyboard focus.
class PresetFocusWatch : public QObject {
public:
    // m_page is a plain pointer. DetachFocusWatches sets it to null, so a FocusOut arriving after
    // the page has left does nothing.
    PresetFocusWatch(CPresetTabbedPage* page, int slot) : m_page(page), m_slot(slot) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && m_page)
            m_page->OnValueEdited(m_slot);
        // The event always passes on, so the edit still handles its own focus change.
        return QObject::eventFilter(watched, event);
    }
    CPresetTabbedPage* m_page;
    int m_slot;
};

} // namespace

// Sends WM_CLOSE to OnClose so typed values are saved before the window goes.
BEGIN_MESSAGE_MAP(CPresetTabbedPage, CSetupPage)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CPresetTabbedPage::CPresetTabbedPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 1063, IDB_ROWS_PAGE) {}

CPresetTabbedPage::~CPresetTabbedPage() { DetachFocusWatches(); }

// A QPointer becomes null once the parent line edit has deleted its watch, so only watches that
// still exist are changed; every slot is then cleared.
void CPresetTabbedPage::DetachFocusWatches()
{
    for (QPointer<QObject>& w : m_pFocusWatch) {
        if (w)
            static_cast<PresetFocusWatch*>(w.data())->m_page = nullptr;
        w = nullptr;
    }
}

// Leave must run before DestroyWindow, because it skips any edit that no longer has a window.
void CPresetTabbedPage::OnClose()
{
    Leave();
    DestroyWindow();
}

// Binds tabs 470 to 473, the 16 camera buttons, 15 labels numbered by code, and four tab-stop
// edits.
void CPresetTabbedPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    m_rc = RecordContextOf(m_pFrame, m_ctx);
    m_rc.page = &m_ctx;
    for (int t = 0; t < 4; ++t)
        DDX_Control(dx, IDC_KIND_TAB + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    for (int c = 0; c < 16; ++c)
        DDX_Control(dx, IDC_PRESET_CAMERA + c, m_btnCamera[c], WS_CHILD);
    for (int i = 0; i < 15; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int s = 0; s < 4; ++s)
        DDX_Control(dx, IDC_PRESET_EDIT + s, m_edits[s], WS_CHILD | WS_VISIBLE | WS_TABSTOP);
}

// Loads six cell bitmaps: the first three for normal cells and the next three for the edit column.
// Tab 3 is marked as the current tab.
void CPresetTabbedPage::InitControls()
{
    for (int i = 0; i < 6; ++i)
        m_bmpCell[i].LoadBitmap(IDB_CELL_FIRST + static_cast<UINT>(i));
    const UINT tabBitmaps[4] = {2255, 2256, 2256, 2257};
    const UINT tabTexts[4] = {5682, 5683, 5030, 5760};
    for (int t = 0; t < 4; ++t) {
        StyleTabButton(m_btnTab[t], tabBitmaps[t], tabTexts[t]);
        m_btnTab[t].MoveWindow(2 + 100 * t, 0, 100, 24);
    }
    m_btnTab[3].SetState(1);
    // Cameras fill two rows of eight, 49 pixels apart, so camera 9 sits at x 57, y 60; only the
    // first PresetCameraButtons buttons show.
    const int buttons = PresetCameraButtons(m_rc);
    for (int c = 0; c < 16; ++c) {
        CSkinCaptionButton& b = m_btnCamera[c];
        StyleCommandButton(b, IDB_CAMERA_BUTTON, 0);
        b.SetCaptionFont(8, 0, FW_BOLD, "Arial Bold");
        b.SetCaption(0, CString(CameraName(m_ctx, c).c_str()), TRUE);
        b.MoveWindow(c < 8 ? 8 + 49 * c : 8 + 49 * (c - 8), c < 8 ? 33 : 60, 45, 22);
        b.ShowWindow(c < buttons ? SW_SHOW : SW_HIDE);
    }
    // Slot s uses name label s, value labels 4 + s and 8 + s, and edit s. Label indexes equal the
    // codes given to PresetLabelText and the list popups.
    for (int s = 0; s < 4; ++s) {
        const int y = 102 + 23 * s;
        CSkinStatic& name = m_labels[s];
        name.SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
        name.SetText(m_ctx.Text(s == 0 ? 6161 : 6162).c_str());
        name.MoveWindow(6, y, 96, 14);
        StyleValueLabel(m_labels[4 + s], true);
        m_labels[4 + s].MoveWindow(114, y, 88, 14);
        StyleValueLabel(m_labels[8 + s], true);
        m_labels[8 + s].MoveWindow(216, y, 82, 14);
        m_edits[s].SetTextColor(0x783C3C);
        m_edits[s].MoveWindow(325, 100 + 23 * s, 70, 17);
        // A watch is added only when the edit has a line edit. Parenting the watch to the line
        // edit lets Qt delete it along with the edit.
        if (QLineEdit* line = m_edits[s].GetLineEdit()) {
            auto* watch = new PresetFocusWatch(this, s);
            watch->setParent(line);
            line->installEventFilter(watch);
            m_pFocusWatch[s] = watch;
        }
    }
    m_labels[12].ShowWindow(SW_HIDE); // code 12 has no label of its own
    m_labels[12].SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
    m_labels[12].SetText(m_ctx.Text(5489).c_str());
    m_labels[12].MoveWindow(6, 218, 130, 14);
    m_labels[12].ShowWindow(SW_SHOW);
    StyleValueLabel(m_labels[13], true);
    m_labels[13].MoveWindow(150, 218, 100, 14);
    StyleValueLabel(m_labels[14], true);
    m_labels[14].MoveWindow(276, 218, 120, 14);
    // Codes 4 to 14 notify on click, except 12, which is a plain caption.
    for (int code = 4; code < 15; ++code)
        if (code != 12)
            m_labels[code].SetNotify(TRUE);
    SelectCamera(0);
}

// The fourth column uses m_bmpCell + 3, its own three pieces. The bottom line is one row of three
// cells spanning y 215 to 234.
void CPresetTabbedPage::DrawBars(CDC* dc)
{
    if (!m_bmpCell[0].GetHandle())
        return;
    for (int s = 0; s < 4; ++s) {
        const int top = 99 + 23 * s, bottom = 118 + 23 * s;
        DrawCell(dc, m_bmpCell, 1, 5, 100, 104, top, bottom);
        DrawCell(dc, m_bmpCell, 108, 112, 201, 205, top, bottom);
        DrawCell(dc, m_bmpCell, 209, 213, 295, 299, top, bottom);
        DrawCell(dc, m_bmpCell + 3, 303, 307, 398, 402, top, bottom);
    }
    DrawCell(dc, m_bmpCell, 1, 5, 132, 136, 215, 234);
    DrawCell(dc, m_bmpCell, 140, 144, 256, 260, 215, 234);
    DrawCell(dc, m_bmpCell, 264, 268, 398, 402, 215, 234);
}

// An out-of-range camera is ignored. Each edit reads preset_value at index 4 * c + s, so camera 2,
// slot 1 reads index 9.
void CPresetTabbedPage::SelectCamera(int c)
{
    if (c < 0 || c >= 16)
        return;
    m_nCamera = c;
    const int buttons = PresetCameraButtons(m_rc);
    for (int i = 0; i < buttons; ++i)
        m_btnCamera[i].SetState(i == c ? 1 : 0);
    const setupdb::SetupImage image = Image();
    for (int code = 4; code < 15; ++code)
        if (code != 12)
            m_labels[code].SetText(PresetLabelText(image, m_rc, c, code).c_str());
    for (int s = 0; s < 4; ++s) {
        // m_strShown keeps the text as last shown, so later comparisons can tell that the user has
        // typed something.
        m_strShown[s] = std::to_string(image.Get(setupdb::preset_value, static_cast<setupdb::u32>(4 * c + s)));
        m_edits[s].SetWindowText(m_strShown[s].c_str());
    }
}

// The model parses and stores the text and returns the value it kept. The edit is rewritten only
// when that value's text differs, so "007" becomes "7" if 7 is kept.
void CPresetTabbedPage::OnValueEdited(int s)
{
    if (s < 0 || s > 3 || !m_edits[s].GetSafeHwnd())
        return;
    CString text;
    m_edits[s].GetWindowText(text);
    setupdb::SetupImage image = Image();
    const int v = PresetValueEdited(image, m_nCamera, s, text.GetString());
    m_strShown[s] = std::to_string(v);
    if (m_strShown[s] != text.GetString())
        m_edits[s].SetWindowText(m_strShown[s].c_str());
}

// Only edits whose text differs from m_strShown are saved. The watches are detached afterwards, so
// focus changes during teardown do not call back into the page.
void CPresetTabbedPage::Leave()
{
    // A value still being typed when the page goes is kept, as on focus loss.
    for (int s = 0; s < 4; ++s) {
        if (!m_edits[s].GetSafeHwnd())
            continue;
        CString text;
        m_edits[s].GetWindowText(text);
        if (m_strShown[s] != text.GetString())
            OnValueEdited(s);
    }
    DetachFocusWatches();
}

// PresetListChosen returns the label codes that changed, and each one is redrawn for the camera
// shown.
void CPresetTabbedPage::OnListChosen(int code, int index)
{
    setupdb::SetupImage image = Image();
    for (int changed : PresetListChosen(image, m_rc, m_nCamera, code, index))
        m_labels[changed].SetText(PresetLabelText(image, m_rc, m_nCamera, changed).c_str());
}

BOOL CPresetTabbedPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    // Tabs 0 to 2 open the kind 1 page on the same tab; tab 3 is this page, so clicking it does
    // nothing.
    if (id >= IDC_KIND_TAB && id < IDC_KIND_TAB + 3) {
        m_pFrame->ShowRecordKind1Page(id - IDC_KIND_TAB); // destroys this page
        return TRUE;
    }
    if (id == IDC_KIND_TAB + 3)
        return TRUE;
    // Only visible camera buttons count, because the upper limit comes from PresetCameraButtons.
    if (id >= IDC_PRESET_CAMERA && id < IDC_PRESET_CAMERA + PresetCameraButtons(m_rc)) {
        // The value being typed belongs to the camera shown until now.
        for (int s = 0; s < 4; ++s) {
            CString text;
            m_edits[s].GetWindowText(text);
            if (m_strShown[s] != text.GetString())
                OnValueEdited(s);
        }
        SelectCamera(id - IDC_PRESET_CAMERA);
        return TRUE;
    }
    // An empty label opens no popup; otherwise a list popup 150 wide opens, tagged with the
    // label's code.
    const int code = id - IDC_SETUP_CAPTION;
    if (code >= 4 && code < 15 && code != 12) {
        CString text;
        m_labels[code].GetWindowText(text);
        if (text.IsEmpty())
            return TRUE;
        m_pFrame->ShowListPopup(this, code, RequestFor(m_labels[code], PresetItems(m_rc, code), 150), FALSE);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Auto-delete page

BEGIN_MESSAGE_MAP(CAutoDeletePage, CSetupPage)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CAutoDeletePage::CAutoDeletePage(CRemoteSetupDlg* frame) : CSetupPage(frame, 178, IDB_AUTO_DELETE_PAGE) {}

// The single slider and label are bound with fixed ids, and m_rc is prepared as on the other
// pages.
void CAutoDeletePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    m_rc = RecordContextOf(m_pFrame, m_ctx);
    m_rc.page = &m_ctx;
    DDX_Control(dx, IDC_SETUP_SLIDER, m_slider, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_CAPTION, m_label, WS_CHILD | WS_VISIBLE);
}

// The slider runs from 0 to 99. Its starting position comes from the image, and the label shows
// the matching text.
void CAutoDeletePage::InitControls()
{
    m_slider.EnableFocusRect(TRUE, FALSE);
    m_slider.MoveWindow(103, 10, 190, 9);
    m_slider.SetMargin(0, 0, 0, 0);
    m_slider.SetChannelBitmaps(IDB_TRACK, IDB_TRACK_ON, FALSE, 0xFF000000, 0, 0);
    m_slider.SetRange(0, 99, FALSE);
    const int pos = AutoDeletePosition(Image());
    m_slider.SetPos(pos);
    StyleValueLabel(m_label, false);
    m_label.MoveWindow(315, 8, 72, 14);
    m_label.SetText(AutoDeleteText(m_rc, pos).c_str());
}

// wParam carries the moving slider's id, and other sliders are ignored. The new position is
// written to the image, and the label is updated either way; the result is always 0.
LRESULT CAutoDeletePage::OnSliderMove(WPARAM wParam, LPARAM)
{
    if (static_cast<int>(wParam) != IDC_SETUP_SLIDER)
        return 0;
    const int pos = m_slider.GetPos();
    setupdb::SetupImage image = Image();
    AutoDeleteMoved(image, pos);
    m_label.SetText(AutoDeleteText(m_rc, pos).c_str());
    return 0;
}

// ---------------------------------------------------------------------------

CSetupPage* MakeCopyCamPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext& ctx)
{
    // ctx.arg1 becomes the kind and ctx.arg2 the profile, in the constructor's argument order.
    return new CCopyCamPage(frame, ctx.arg1, ctx.arg2);
}
CSetupPage* MakeRecordGeneralPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CRecordGeneralPage(frame);
}
CSetupPage* MakePresetPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CPresetTabbedPage(frame);
}
CSetupPage* MakeAutoDeletePage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CAutoDeletePage(frame);
}
