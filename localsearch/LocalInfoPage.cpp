/*
 * Shows the program's version as a single two-column row. The first cell holds the caption from a
 * string resource with its leading blanks removed, and the second holds the host's four version
 * numbers formatted by VersionText.
 */
#include "localsearch/LocalInfoPage.h"

#include <cstdio>

#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"

namespace localsearch {

namespace {
constexpr UINT IDB_PAGE = 1751;
constexpr UINT IDS_VERSION = 5410;
}

std::string VersionText(const WORD (&parts)[4])
{
    char text[64];
    // Four numbers joined by dots after one leading blank. Each WORD has at most five digits, so
    // the text fits the 64-byte buffer.
    std::snprintf(text, sizeof text, " %d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

void BuildVersion(WORD (&parts)[4])
{
    // The four values come from RZ_VERSION_PARTS, each narrowed to WORD.
    static constexpr int kParts[4] = {RZ_VERSION_PARTS};
    for (int i = 0; i < 4; ++i)
        parts[i] = static_cast<WORD>(kParts[i]);
}

BEGIN_MESSAGE_MAP(CLocalInfoPage, CSkinDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalInfoPage::CLocalInfoPage(CLocalSearchDlg* owner) : CSkinDialog(IDD_LOCAL_INFO, nullptr), m_pOwner(owner)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

void CLocalInfoPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCAL_INFO_LIST, m_list,
                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER);
}

BOOL CLocalInfoPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pOwner->Host()->Resources());
        LoadBackground(IDB_PAGE);
        m_list.SetListStyle(5, 0x783C3C, TRUE, 9, CString("Arial Bold"));
    }
    m_list.MoveWindow(2, 2, 399, 413);
    // Two visible columns; the remaining ones get width 0.
    const int widths[6] = {130, 160, 0, 0, 0, 0};
    m_pOwner->SetInfoListColumns(this, &m_list, 2, widths);
    // Zero-filled before FileVersion is asked for the four numbers.
    WORD parts[4] = {};
    m_pOwner->Host()->FileVersion(parts);
    std::string name = AfxLoadResString(IDS_VERSION);
    // Shown without its leading blank.
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    m_pOwner->SetInfoListCell(this, &m_list, 0, name.c_str());
    m_pOwner->SetInfoListCell(this, &m_list, 1, VersionText(parts).c_str());
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

} // namespace localsearch
