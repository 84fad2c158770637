/*
 * Shows one operation record's detail as a child page. OnInitDialog sets up the skin, the list and
 * the two buttons with the log resources switched in. FillDetail then looks the record up by index
 * in the host's records and writes MakeLogDetail's rows. The Region button starts hidden, and
 * FillDetail shows it only for a changed motion area. Region and Prev hand control back to the
 * host, which opens the next page.
 */
#include "search/LogDetailPage.h"

#include "platform/sys/Trace.h"
#include "search/LogDetail.h"
#include "search/LogListPage.h"

BEGIN_MESSAGE_MAP(CLogDetailPage, CSkinDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_LOG_PRINT, OnRegion)
ON_BN_CLICKED(IDC_LOG_BUTTON_482, OnPrev)
END_MESSAGE_MAP()

namespace {
constexpr UINT kCaptionRegion = 5685;
constexpr UINT kCaptionPrev = 5583;
} // namespace

CLogDetailPage::CLogDetailPage(ILogViewHost* host, int origin, int record, int subKind)
    : CSkinDialog(IDD_LOG_DETAIL, nullptr), m_nOrigin(origin), m_nRecord(record), m_nSubKind(subKind),
      m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CLogDetailPage::~CLogDetailPage() = default;

void CLogDetailPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                    LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_LOG_PRINT, m_btnRegion);
    DDX_Control(dx, IDC_LOG_BUTTON_482, m_btnPrev);
}

const LogCopy* CLogDetailPage::Record() const
{
    // The index is checked against the window's current records on each call, so a list that
    // shrank gives null rather than a record past its end.
    if (!m_pHost || m_nRecord < 0)
        return nullptr;
    const std::vector<LogCopy>& records = m_pHost->LogRecords();
    return static_cast<size_t>(m_nRecord) < records.size() ? &records[static_cast<size_t>(m_nRecord)] : nullptr;
}

BOOL CLogDetailPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch use(m_pHost ? m_pHost->LogResources() : nullptr);
        LoadBackground(IDB_LOG_BACKGROUND);
        SetupReportList(m_list, LOG_COLUMNS, 389);
        SetupLogButton(m_btnRegion, kCaptionRegion, 205);
        m_btnRegion.ShowButton(FALSE);
        SetupLogButton(m_btnPrev, kCaptionPrev, 304);
    }
    FillDetail();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CLogDetailPage::FillDetail()
{
    const LogCopy* record = Record();
    if (!record) {
        // The window's list changed under the view: nothing to show.
        TRACE("log detail... record %d of %zu\n", m_nRecord, m_pHost ? m_pHost->LogRecords().size() : size_t{0});
        if (m_pHost)
            m_pHost->SetLogListColumns(this, &m_list, LOG_COLUMNS, LogDetail{}.columnWidths.data());
        return;
    }
    const LogDetail detail =
        MakeLogDetail(*record, m_nSubKind, m_pHost->LogDateFormat(), ResourceTexts(m_pHost->LogResources()));
    m_pHost->SetLogListColumns(this, &m_list, LOG_COLUMNS, detail.columnWidths.data());
    for (const LogRowTexts& row : detail.rows)
        for (int c = 0; c < LOG_COLUMNS; ++c)
            if (c == 0 || !row[static_cast<size_t>(c)].IsEmpty())
                m_pHost->SetLogListCell(this, &m_list, c, row[static_cast<size_t>(c)].GetString());
    m_btnRegion.ShowButton(detail.showRegion ? TRUE : FALSE);
}

void CLogDetailPage::OnRegion()
{
    if (m_pHost)
        m_pHost->OpenLogMotionRegionPage(m_nOrigin, m_nRecord, m_nSubKind);
}

void CLogDetailPage::OnPrev()
{
    if (!m_pHost)
        return;
    // The selection is kept by record number, so the list page can find the record again in the
    // list it rebuilds.
    if (const LogCopy* record = Record())
        m_pHost->SetLogSelection(record->Number());
    switch (m_nOrigin) {
    // The All page comes back by asking for the log again; the Operation and Archive pages reopen
    // by page number.
    case kLogFromAll: m_pHost->SendLogInfoReq(); break;
    case kLogFromOperation: m_pHost->OpenLogPage(3); break;
    case kLogFromArchive: m_pHost->OpenLogPage(6); break;
    default: break;
    }
}
