/*
 * Builds the two Info pages as child dialogs of the search window. OnInitDialog loads the skin and
 * the list with the host's resource module switched in, and lets the page take its reply there. It
 * then fills the list through the subclass's FillList. Each page turns its data into rows with the
 * InfoPages builders and writes them through ShowRows, which uses the host's list operations.
 * Without a host the list gets no columns and no rows.
 */
#include "search/InfoPagesDlg.h"

#include "search/LogListPage.h"

BEGIN_MESSAGE_MAP(CInfoPageBase, CSkinDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CInfoPageBase::CInfoPageBase(UINT templateId, IInfoPageHost* host) : CSkinDialog(templateId, nullptr), m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CInfoPageBase::~CInfoPageBase() = default;

void CInfoPageBase::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_INFO_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                    LVS_NOCOLUMNHEADER);
}

BOOL CInfoPageBase::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The module stays switched in only for this block; FillList below gets its texts through
        // ResourceTexts by module handle instead.
        CResourceSwitch use(m_pHost ? m_pHost->InfoResources() : nullptr);
        LoadBackground(IDB_LOG_BACKGROUND);
        SetupReportList(m_list, 3, 413);
        TakeReply();
    }
    FillList();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CInfoPageBase::ShowRows(const std::array<int, 3>& widths, const std::vector<InfoRowTexts>& rows)
{
    if (!m_pHost)
        return;
    m_pHost->SetInfoListColumns(this, &m_list, 3, widths.data());
    for (const InfoRowTexts& row : rows)
        for (int c = 0; c < 3; ++c)
            if (c == 0 || !row[static_cast<size_t>(c)].IsEmpty())
                m_pHost->SetInfoListCell(this, &m_list, c, row[static_cast<size_t>(c)].GetString());
}

void CSystemInfoPage::FillList()
{
    SystemInfoSource source;
    // The source is handed on only when a session exists and the host filled it; otherwise the
    // rows are made from a null source.
    const bool have = m_pHost && m_pHost->InfoHasSession() && m_pHost->InfoSystemSource(&source);
    ShowRows(SYSTEM_COLUMN_WIDTHS,
             MakeSystemRows(have ? &source : nullptr, ResourceTexts(m_pHost ? m_pHost->InfoResources() : nullptr)));
}

void CStatusInfoPage::TakeReply()
{
    const BYTE* data = nullptr;
    size_t size = 0;
    if (m_pHost)
        m_pHost->InfoReplyBytes(&data, &size);
    // The host empties its reply right after this, so the page works from its own m_status
    // afterwards. A null buffer counts as size 0.
    TakeStatusReply(data, data ? size : 0, &m_status, &m_bDiskPart);
    if (m_pHost)
        m_pHost->InfoClearReply();
}

void CStatusInfoPage::FillList()
{
    // -1 stands for no session.
    const int channels = m_pHost && m_pHost->InfoHasSession() ? m_pHost->InfoChannelCount() : -1;
    ShowRows(STATUS_COLUMN_WIDTHS, MakeStatusRows(m_status, m_bDiskPart, channels,
                                                  ResourceTexts(m_pHost ? m_pHost->InfoResources() : nullptr)));
}
