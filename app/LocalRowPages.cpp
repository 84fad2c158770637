/*
 * Builds the slider pages (opacity and audio buffer) and the camera name page of the local setup
 * window. Both slider pages share CLocalSliderPage, which a SliderPageLayout configures with its
 * row count, positions, range, kept minimum and row texts. Each row's slider writes straight into
 * the frame's copy of the settings through m_pValues, and ApplySliderMove spreads a move to every
 * ticked row when the moved row is itself ticked. The camera name page writes each edit's text
 * into the copy's name field as it changes, skipping the changes its own loading causes. Each page
 * is a child dialog placed at kLocalPageRect, and each loads its resources from the host's
 * library.
 */
#include "app/LocalRowPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QLineEdit>

namespace {

constexpr UINT IDB_ROW_BUTTON = 2258;
constexpr UINT IDB_CHECK_NORMAL = 1693, IDB_CHECK_DOWN = 1692, IDB_CHECK_MASK = 1694;
constexpr UINT IDB_SLIDER_CHANNEL = 1697, IDB_SLIDER_FILLED = 1698;
constexpr UINT IDB_VALUE_LABEL = 1700;
constexpr UINT IDB_CAMERA_BACKGROUND = 1657;
constexpr UINT IDS_CAMERA_LABEL = 5152;

// One string resource per row, in row order.
const UINT kOpacityTexts[kOpacityEntries] = {5388, 5001, 5002, 5003, 5004, 5389, 5007, 5390, 5391};
const UINT kAudioTexts[kAudioBufEntries] = {5392, 5393, 5394};

const SliderPageLayout kOpacityLayout = {IDD_LOCAL_OPACITY_PAGE, 1743, kOpacityEntries, 150, 188, 348, 100, 255, 100,
                                         kOpacityTexts};
const SliderPageLayout kAudioLayout = {IDD_LOCAL_AUDIO_BUF_PAGE, 1744, kAudioBufEntries, 130, 178, 338, 0, 64,
                                       kAudioBufMin, kAudioTexts};

void StyleRowLabel(CSkinStatic& label)
{
    // Both the slider rows and the camera names use this one label style.
    label.SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
}

HINSTANCE Resources(CLocalSetupDlg* frame)
{
    // With no host the resource switch is given null.
    return frame->Host() ? frame->Host()->LocalSetupResources() : nullptr;
}

} // namespace

int ApplySliderMove(BYTE* values, const bool* ticked, int rows, int m, int v, int keptMin)
{
    // Bad input writes nothing and returns the value unchanged.
    if (!values || !ticked || m < 0 || m >= rows)
        return v;
    if (v < keptMin)
        v = keptMin;
    // Row m always takes the value; other rows take it only when both m and they are ticked.
    // Example: three rows ticked {yes, no, yes}, m = 0, v = 50, keptMin = 100: v rises to 100,
    // rows 0 and 2 become 100, row 1 keeps its value, and 100 is returned.
    for (int k = 0; k < rows; ++k)
        if (k == m || (ticked[m] && ticked[k]))
            values[k] = static_cast<BYTE>(v);
    return v;
}

// ---------------------------------------------------------------------------
// Slider pages

BEGIN_MESSAGE_MAP(CLocalSliderPage, CSkinDialog)
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
ON_BN_CLICKED(IDC_LOCAL_CHECK_ALL, CheckAllRows)
ON_BN_CLICKED(IDC_LOCAL_CLEAR_ALL, UncheckAllRows)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalSliderPage::CLocalSliderPage(CLocalSetupDlg* frame, const SliderPageLayout& layout, BYTE* values)
    : CSkinDialog(layout.dialogId, frame), m_pFrame(frame), m_layout(layout), m_pValues(values)
{
    // Made as a child window at the page rectangle, the same as the camera name page.
    SetTemplate(WS_CHILD, kLocalPageRect);
}

CLocalSliderPage::~CLocalSliderPage() = default;

CLocalOpacityPage::CLocalOpacityPage(CLocalSetupDlg* frame)
    : CLocalSliderPage(frame, kOpacityLayout, frame->Copy()->Opacity)
{
}

CLocalAudioBufPage::CLocalAudioBufPage(CLocalSetupDlg* frame)
    : CLocalSliderPage(frame, kAudioLayout, frame->Copy()->AudioBuf)
{
}

void CLocalSliderPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCAL_CHECK_ALL, m_btnCheckAll);
    DDX_Control(dx, IDC_LOCAL_CLEAR_ALL, m_btnClearAll);
    // Row labels take ids from 790 and value labels follow right after them: with three rows,
    // labels are 790 to 792 and values 793 to 795.
    for (int k = 0; k < m_layout.rows; ++k) {
        DDX_Control(dx, IDC_LOCAL_ROW_CHECK + k, m_checks[k], WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
        DDX_Control(dx, 790 + k, m_rowLabels[k], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_LOCAL_SLIDER + k, m_sliders[k]);
        DDX_Control(dx, 790 + m_layout.rows + k, m_valueLabels[k], WS_CHILD | WS_VISIBLE);
    }
}

void CLocalSliderPage::SetValueLabel(int row, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    m_valueLabels[row].SetText(text);
}

BOOL CLocalSliderPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    CResourceSwitch res(Resources(m_pFrame));
    LoadBackground(m_layout.background);
    static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
    struct {
        CSkinCaptionButton* button;
        UINT text;
        int x;
    } buttons[2] = {{&m_btnCheckAll, 5640, 2}, {&m_btnClearAll, 5641, 103}};
    for (auto& b : buttons) {
        b.button->LoadBitmap(IDB_ROW_BUTTON);
        b.button->SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
        // The four caption colours are copied whole into each button.
        std::memcpy(b.button->m_crText, colours, sizeof colours);
        b.button->SetCaption(0, CString(AfxLoadResString(b.text)), TRUE);
        b.button->MoveWindow(b.x, 396, 97, 22);
    }
    for (int k = 0; k < m_layout.rows; ++k) {
        CSkinCheckBox& check = m_checks[k];
        check.SetBitmaps(IDB_CHECK_NORMAL, IDB_CHECK_DOWN, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL, IDB_CHECK_NORMAL,
                         IDB_CHECK_MASK, 0, 0, 0);
        // Rows sit 23 pixels apart, with checks, labels, sliders and values offset within a row.
        check.MoveWindow(6, 7 + 23 * k, 15, 15);
        // Every row starts unticked, so at first a move changes only its own row.
        check.SetCheck(BST_UNCHECKED);

        StyleRowLabel(m_rowLabels[k]);
        m_rowLabels[k].SetText(CString(AfxLoadResString(m_layout.rowTexts[k])));
        m_rowLabels[k].MoveWindow(28, 9 + 23 * k, m_layout.labelWidth, 14);

        CSkinSliderCtrl& slider = m_sliders[k];
        slider.SetChannelBitmaps(IDB_SLIDER_CHANNEL, IDB_SLIDER_FILLED, FALSE);
        slider.EnableFocusRect(TRUE);
        slider.SetMargin(0, 0, 0, 0);
        slider.MoveWindow(m_layout.sliderX, 10 + 23 * k, 150, 9);
        slider.SetRange(m_layout.rangeMin, m_layout.rangeMax);
        // A stored value outside the range shows clamped; the copy keeps it
        // until the slider moves.
        slider.SetPos(m_pValues[k]);

        m_valueLabels[k].SetBitmap(0, IDB_VALUE_LABEL);
        m_valueLabels[k].SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
        m_valueLabels[k].MoveWindow(m_layout.valueX, 8 + 23 * k, 50, 14);
        // The label shows the slider's position after clamping, not the stored value.
        SetValueLabel(k, slider.GetPos());
    }
    MoveWindow(kLocalPageRect.left, kLocalPageRect.top, kLocalPageRect.Width(), kLocalPageRect.Height());
    return TRUE;
}

LRESULT CLocalSliderPage::OnSliderMove(WPARAM wParam, LPARAM)
{
    // The slider's id arrives in wParam; an id outside this page's rows is ignored.
    const int m = static_cast<int>(wParam) - IDC_LOCAL_SLIDER;
    if (m < 0 || m >= m_layout.rows)
        return 0;
    bool ticked[kMaxRows] = {};
    for (int k = 0; k < m_layout.rows; ++k)
        ticked[k] = m_checks[k].Check() != 0;
    const int read = m_sliders[m].GetPos();
    const int v = ApplySliderMove(m_pValues, ticked, m_layout.rows, m, read, m_layout.keptMin);
    // The slider is set back only when ApplySliderMove raised the value to the kept minimum.
    if (v != read)
        m_sliders[m].SetPos(v);
    // The widgets follow the same rule as the values: other ticked rows' sliders move to v, and
    // each changed row's label is rewritten.
    for (int k = 0; k < m_layout.rows; ++k) {
        if (k != m && !(ticked[m] && ticked[k]))
            continue;
        if (k != m)
            m_sliders[k].SetPos(v);
        SetValueLabel(k, v);
    }
    return 0;
}

void CLocalSliderPage::CheckAllRows()
{
    // Only the ticks change; no value moves until a slider does.
    for (int k = 0; k < m_layout.rows; ++k)
        m_checks[k].SendMessage(BM_SETCHECK, BST_CHECKED);
}

void CLocalSliderPage::UncheckAllRows()
{
    for (int k = 0; k < m_layout.rows; ++k)
        m_checks[k].SendMessage(BM_SETCHECK, BST_UNCHECKED);
}

// ---------------------------------------------------------------------------
// Camera names

BEGIN_MESSAGE_MAP(CLocalCameraNamePage, CSkinDialog)
ON_CONTROL_RANGE(EN_CHANGE, IDC_LOCAL_CAMERA_EDIT, IDC_LOCAL_CAMERA_EDIT + kLocalChannels - 1, OnNameChanged)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalCameraNamePage::CLocalCameraNamePage(CLocalSetupDlg* frame)
    : CSkinDialog(IDD_LOCAL_CAMERA_NAME_PAGE, frame), m_pFrame(frame)
{
    SetTemplate(WS_CHILD, kLocalPageRect);
}

CLocalCameraNamePage::~CLocalCameraNamePage() = default;

void CLocalCameraNamePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < kLocalChannels; ++i) {
        DDX_Control(dx, IDC_LOCAL_CAMERA_EDIT + i, m_edits[i]);
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    }
}

BOOL CLocalCameraNamePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    CResourceSwitch res(Resources(m_pFrame));
    LoadBackground(IDB_CAMERA_BACKGROUND);
    const CString prefix(AfxLoadResString(IDS_CAMERA_LABEL));
    // SetWindowText below raises change notices, and OnNameChanged skips them while this flag is
    // set, so loading writes nothing back.
    m_bLoading = true;
    for (int i = 0; i < kLocalChannels; ++i) {
        CSkinEditBase& edit = m_edits[i];
        // The limit holds for typed and pasted text alike.
        edit.SetLimitText(kCameraNameChars);
        edit.MoveWindow(87, 6 + 23 * i, 278, 17);
        edit.SetTextColor(0x783C3C);
        char name[kLocalTextSize];
        // The stored field is copied and its last byte forced to zero, so a field without a
        // terminator still shows at most kLocalTextSize - 1 characters.
        std::memcpy(name, m_pFrame->Copy()->CameraName[i], sizeof name);
        name[kLocalTextSize - 1] = '\0';
        edit.SetWindowText(name);
        // A longer name stored earlier is shown whole: the field's own limit
        // is set after the text and never below it, so it cuts nothing.
        if (QLineEdit* line = edit.GetLineEdit())
            line->setMaxLength(std::max<int>(kCameraNameChars, static_cast<int>(line->text().size())));

        char label[300];
        // The label is the prefix string followed by a two-digit number from 1: channel index 0
        // shows 01, index 11 shows 12.
        std::snprintf(label, sizeof label, "%s%02d", prefix.GetString(), i + 1);
        StyleRowLabel(m_labels[i]);
        m_labels[i].SetText(label);
        m_labels[i].MoveWindow(9, 9 + 23 * i, 50, 14);
    }
    m_bLoading = false;
    MoveWindow(kLocalPageRect.left, kLocalPageRect.top, kLocalPageRect.Width(), kLocalPageRect.Height());
    return TRUE;
}

void CLocalCameraNamePage::OnNameChanged(UINT id)
{
    const int i = static_cast<int>(id) - IDC_LOCAL_CAMERA_EDIT;
    // Notices during loading, and ids outside the channel range, are ignored.
    if (m_bLoading || i < 0 || i >= kLocalChannels)
        return;
    CString text;
    m_edits[i].GetWindowText(text);
    // Thirty characters of UTF-8 always fit the field; the cut is only a
    // guard, made between characters.
    size_t n = std::min<size_t>(text.GetLength(), kLocalTextSize - 1);
    const char* s = text.GetString();
    // If the cut lands on a UTF-8 continuation byte (top bits 10), n steps back to that
    // character's lead byte, so a partly cut character is dropped whole.
    while (n > 0 && n < static_cast<size_t>(text.GetLength()) && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    char* field = m_pFrame->Copy()->CameraName[i];
    // The field is zeroed before the copy, so the stored name always ends in a zero byte.
    std::memset(field, 0, kLocalTextSize);
    std::memcpy(field, s, n);
}
