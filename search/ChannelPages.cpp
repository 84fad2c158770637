/*
 * Shows up to 16 channel rows, each with a check box, a name label and an On/Off pair whose
 * pressed button mirrors one bit of the host's channel mask. Pressing On or Off goes through
 * Switch. Switch reads the check boxes, computes the new mask with ChannelRowsSwitched, hands it
 * to the host and then redraws from the host's mask, so the page keeps no copy of it. OnInitDialog
 * sets the row count that Switch and ShowStates rely on. Check All and Return All only tick check
 * boxes and never change the mask.
 */
#include "search/ChannelPages.h"

#include <algorithm>

#include "search/PageLook.h"

// OnOn and OnOff subtract 550 or 570 from the button id to get the row, so these ranges must match
// the ids bound in DoDataExchange.
BEGIN_MESSAGE_MAP(CChannelPage, CSkinDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(480, OnCheckAll)
ON_BN_CLICKED(481, OnReturnAll)
ON_CONTROL_RANGE(BN_CLICKED, 550, 565, OnOn)
ON_CONTROL_RANGE(BN_CLICKED, 570, 585, OnOff)
END_MESSAGE_MAP()

namespace {
constexpr UINT kBackground = 1721;
constexpr UINT kOnStrip = 2136;
constexpr UINT kOffStrip = 2137;
}  // namespace

// Example: count 4, row 1, checked {T,T,F,T}, on TRUE, mask 0 sets rows 0, 1 and 3, giving 11.
// With row 1 unchecked, only bit 1 is set, giving 2.
DWORD ChannelRowsSwitched(DWORD mask, int count, int row, const bool checked[16], BOOL on)
{
    // The clamp keeps the shifts inside a DWORD and the indexes inside `checked`. A count of 0 or
    // less rejects every row, so the mask comes back unchanged.
    count = std::clamp(count, 0, 16);
    if (row < 0 || row >= count)
        return mask;
    for (int i = 0; i < count; ++i) {
        // Rows other than the pressed one change only when both they and the pressed row are
        // checked.
        if (i != row && !(checked[row] && checked[i]))
            continue;
        if (on)
            mask |= 1u << i;
        else
            mask &= ~(1u << i);
    }
    return mask;
}

CChannelPage::CChannelPage(IChannelPageHost* host, UINT dialogId, int labelX)
    : CSkinDialog(dialogId, nullptr), m_pHost(host), m_nLabelX(labelX)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CChannelPage::~CChannelPage() = default;

void CChannelPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Check box, name, On and Off of row r are bound to ids 490+r, 790+r, 550+r and 570+r.
    for (int r = 0; r < 16; ++r) {
        DDX_Control(dx, 490 + r, m_checks[r], WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
        DDX_Control(dx, 790 + r, m_names[r], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, 550 + r, m_on[r]);
        DDX_Control(dx, 570 + r, m_off[r]);
    }
    DDX_Control(dx, 480, m_btnAll);
    DDX_Control(dx, 481, m_btnNone);
}

BOOL CChannelPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Without a host, all 16 rows show. ShowStates then reads mask 0, so every row shows Off.
    m_nCount = m_pHost ? std::clamp(m_pHost->ChannelPageCount(), 0, 16) : 16;
    {
        // The block limits the resource switch to the loading of the background, bitmaps and
        // strings. It ends before ShowStates runs.
        CResourceSwitch res(m_pHost ? m_pHost->PageResources() : nullptr);
        LoadBackground(kBackground);
        const CString name(AfxLoadResString(5152).c_str());
        const CString onText(AfxLoadResString(5344).c_str());
        const CString offText(AfxLoadResString(5340).c_str());
        for (int r = 0; r < 16; ++r) {
            m_checks[r].SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
            // Rows are 23 pixels apart, so row 15 sits 345 pixels below row 0.
            m_checks[r].MoveWindow(6, 7 + 23 * r, 15, 15);
            m_names[r].SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
            CString t;
            t.Format("%s%02d", name.GetString(), r + 1);
            m_names[r].SetText(t);
            m_names[r].MoveWindow(m_nLabelX, 9 + 23 * r, 60, 14);
            CSkinCaptionButton* pair[2] = {&m_on[r], &m_off[r]};
            for (int k = 0; k < 2; ++k) {
                CSkinCaptionButton& b = *pair[k];
                b.LoadBitmap(k == 0 ? kOnStrip : kOffStrip);
                b.SetCaptionFont(9, 0, 700, "Arial Bold");
                // The skin's selected face is dark blue: its caption is white.
                b.m_crText[1] = 0xFFFFFF;
                b.SetCaption(38, k == 0 ? onText : offText, FALSE);
                b.MoveWindow(k == 0 ? 135 : 236, 6 + 23 * r, 100, 17);
            }
            // All 16 rows are built and placed, but rows at or past m_nCount are hidden.
            const int show = r < m_nCount ? SW_SHOW : SW_HIDE;
            m_checks[r].ShowWindow(show);
            m_names[r].ShowWindow(show);
            m_on[r].ShowWindow(show);
            m_off[r].ShowWindow(show);
        }
        SetUpPageCaptionButton(m_btnAll, 2, 396, 5640);
        SetUpPageCaptionButton(m_btnNone, 103, 396, 5641);
    }
    ShowStates();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CChannelPage::ShowStates()
{
    const DWORD mask = m_pHost ? m_pHost->PageChannelMask() : 0;
    for (int r = 0; r < m_nCount; ++r) {
        // A set bit presses On and releases Off; a clear bit does the reverse.
        const bool on = (mask >> r) & 1u;
        m_on[r].SetState(on ? 1 : 0);
        m_off[r].SetState(on ? 0 : 1);
    }
}

void CChannelPage::Switch(int row, BOOL on)
{
    if (!m_pHost || row < 0 || row >= m_nCount)
        return;
    // Rows at or past the count stay false, so they never join a group switch.
    bool checked[16] = {};
    for (int r = 0; r < m_nCount; ++r)
        checked[r] = m_checks[r].Check() != 0;
    // The mask is read again from the host on each press, so changes made elsewhere are kept.
    m_pHost->ChannelPageSetMask(ChannelRowsSwitched(m_pHost->PageChannelMask(), m_nCount, row, checked, on));
    ShowStates();
}

void CChannelPage::OnCheckAll()
{
    for (int r = 0; r < m_nCount; ++r)
        m_checks[r].SetCheck(1);
}

void CChannelPage::OnReturnAll()
{
    for (int r = 0; r < m_nCount; ++r)
        m_checks[r].SetCheck(0);
}
