/*
 * Shows the events of the host's event reply one kind at a time and lets the user size and
 * download a chosen event through CBackupSize. OnInitDialog builds the event items from the host's
 * records and channel mask, styles the controls and shows the first kind that has events. Kind
 * buttons and list selections are ignored while the host reports a backup busy. CBackupSize calls
 * back into the page for its request record, size label and button states, so every kind switch or
 * row change goes through PeriodChanged to empty the label and drop any size answer still on its
 * way.
 */
#include "search/BackupEventPage.h"

#include <algorithm>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "ui/TimeConv.h"

BEGIN_MESSAGE_MAP(CBackupEventPage, CSkinDialog)
ON_WM_CLOSE()
ON_CONTROL_RANGE(BN_CLICKED, IDC_BACKUP_KIND_ALARM, IDC_BACKUP_KIND_ALARM + 2, OnKindButton)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BACKUP_EVENT_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_BACKUP_CALCULATE, OnCalculate)
ON_BN_CLICKED(IDC_BACKUP_PREV, OnPrev)
ON_BN_CLICKED(IDC_BACKUP_START, OnBackup)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kValue = 0x783C3C;
constexpr UINT kValueLabelBitmap = 1700;
constexpr UINT kPageButtonBitmap = 2258;
constexpr COLORREF kButtonColours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
constexpr COLORREF kKindColours[4] = {0xFFFFFF, 0x0DB861, 0x0DB861, 0xB2AEAB};
constexpr UINT kKindBitmaps[3] = {2252, 2253, 2254};
constexpr UINT kKindTexts[3] = {5130, 5131, 5030};
constexpr int kKinds[3] = {kEventKindAlarm, kEventKindMotion, kEventKindAudio};
constexpr int kColumnWidths[5] = {180, 180, 334, 0, 0};

// The four colours are copied into the button's text colours in order, and the caption text is
// loaded from the string resource textId.
void StyleButton(CSkinCaptionButton& b, UINT bitmap, const COLORREF (&colours)[4], UINT textId)
{
    b.LoadBitmap(bitmap);
    b.SetCaptionFont(9, 0, 700, "Arial Bold");
    std::copy(std::begin(colours), std::end(colours), b.m_crText);
    b.SetCaption(0, CString(AfxLoadResString(textId).c_str()), TRUE);
}

// Maps an event kind to its button index, for example kEventKindMotion to 1. A kind that is not
// one of the three falls back to slot 0, the alarm button.
int KindSlot(int kind)
{
    for (int i = 0; i < 3; ++i)
        if (kKinds[i] == kind)
            return i;
    return 0;
}

}  // namespace

// ---- the page ------------------------------------------------------------------

CBackupEventPage::CBackupEventPage(IBackupPageHost* host)
    : CSkinDialog(IDD_BACKUP_EVENT_LIST, nullptr), m_pHost(host), m_size(this, host)
{
    // This is the same child rectangle, 403 by 417 at (197, 83), that OnInitDialog moves the page
    // to at its end.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CBackupEventPage::~CBackupEventPage() = default;

void CBackupEventPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; ++i)
        DDX_Control(dx, IDC_BACKUP_KIND_ALARM + i, m_btnKinds[i]);
    DDX_Control(dx, IDC_BACKUP_EVENT_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                    LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_BACKUP_CALCULATE, m_btnCalculate);
    DDX_Control(dx, IDC_BACKUP_PREV, m_btnPrev);
    DDX_Control(dx, IDC_BACKUP_START, m_btnBackup);
    DDX_Control(dx, IDC_BACKUP_EVENT_SIZE, m_sizeLabel, WS_CHILD | WS_VISIBLE);
}

BOOL CBackupEventPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The switch is held for the whole function, so the bitmaps and caption strings loaded below
    // come from the host's resources.
    CResourceSwitch res(m_pHost->BackupResources());
    m_nDateFormat = m_pHost->BackupDateFormat();
    const BYTE* data = nullptr;
    size_t size = 0;
    m_pHost->BackupEventRecords(&data, &size);
    // Only records of the host's channel mask are kept, and Find and the rows later read them from
    // here.
    m_events.Build(data, size, m_pHost->BackupChannelMask());

    LoadBackground(kBackupEventBackground);
    for (int i = 0; i < 3; ++i) {
        StyleButton(m_btnKinds[i], kKindBitmaps[i], kKindColours, kKindTexts[i]);
        // Three 133-pixel buttons sit side by side at x = 2, 135 and 268.
        m_btnKinds[i].MoveWindow(2 + 133 * i, 0, 133, 24);
    }
    m_list.SetListStyle(3, kValue, TRUE, 9, CString("Arial Bold"));
    m_list.SetTextColor(kValue);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.MoveWindow(2, 26, 399, 366);
    StyleButton(m_btnCalculate, kPageButtonBitmap, kButtonColours, IDS_BACKUP_CALCULATE);
    StyleButton(m_btnPrev, kPageButtonBitmap, kButtonColours, IDS_BACKUP_PREV);
    StyleButton(m_btnBackup, kPageButtonBitmap, kButtonColours, IDS_BACKUP_START);
    m_btnCalculate.MoveWindow(2, 396, 97, 22);
    m_btnPrev.MoveWindow(205, 396, 97, 22);
    m_btnBackup.MoveWindow(304, 396, 97, 22);
    m_sizeLabel.SetBitmap(0, kValueLabelBitmap);
    m_sizeLabel.SetStyle(kValue, kValue, 0, 0, TRUE, 9, "Arial Bold");
    m_sizeLabel.MoveWindow(103, 400, 97, 14);

    // Calculate stays disabled until OnItemChanged sees a row chosen.
    m_size.Open(FALSE);
    ShowKind(FirstEventFilter(m_events));
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CBackupEventPage::ShowKind(int kind)
{
    m_nShownKind = kind;
    const int slot = KindSlot(kind);
    for (int i = 0; i < 3; ++i)
        m_btnKinds[i].SetState(i == slot ? 1 : 0);
    SetListColumns(m_list, 3, kColumnWidths);
    // The saved search's event index is reset only when its channel mask differs from the current
    // one.
    m_pHost->BackupResetSavedEventIndex(m_pHost->BackupChannelMask());
    FillEventRows(m_list, m_events, kind, m_nDateFormat);
    // A row kept from another kind would size an event of that kind.
    m_nSelectedRow = -1;
    m_size.PeriodChanged(FALSE);
}

void CBackupEventPage::OnKindButton(UINT id)
{
    if (m_pHost->BackupBusy())
        return;
    // The offset from the first kind button is clamped to 0-2, so kKinds is never indexed out of
    // range.
    ShowKind(kKinds[std::clamp<int>(static_cast<int>(id - IDC_BACKUP_KIND_ALARM), 0, 2)]);
}

void CBackupEventPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    if (m_pHost->BackupBusy())
        return;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only a state change to exactly selected and focused counts as a choice. Any other change,
    // such as a deselection, disables Calculate.
    const bool chosen = nm->uChanged == LVIF_STATE && nm->uNewState == (LVIS_SELECTED | LVIS_FOCUSED);
    if (chosen)
        m_nSelectedRow = nm->iItem;
    m_size.PeriodChanged(chosen ? TRUE : FALSE);
}

void CBackupEventPage::OnPrev() { m_pHost->BackupOpenEventSearch(); }

BOOL CBackupEventPage::BuildBackupRequest(BOOL forData, RangeRecord* out)
{
    // With no chosen row (-1), Find gives null and the request is refused, so Calculate and Backup
    // send nothing.
    const EventItem* item = m_events.Find(m_nShownKind, m_nSelectedRow);
    if (!item)
        return FALSE;
    *out = RangeRecord{};
    out->mask = m_pHost->BackupChannelMask();
    // The size asks for the event's kind; the data for everything recorded then.
    out->kinds = forData ? 0 : static_cast<BYTE>(1u << m_nShownKind);
    out->start = item->start;
    out->end = item->end;
    return TRUE;
}

void CBackupEventPage::SetSizeText(const CString& text) { m_sizeLabel.SetText(text); }

void CBackupEventPage::EnableCalculate(BOOL enable) { m_btnCalculate.EnableButton(enable); }

void CBackupEventPage::EnableBackup(BOOL enable) { m_btnBackup.EnableButton(enable); }
