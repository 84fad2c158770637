/*
 * Runs the log list pages, one class for all seven LogPage kinds, together with the setup helpers
 * that the log and information pages share. OnInitDialog switches in the log resources, takes the
 * reply on the All page and sets up the buttons the page has. It then fills the list and restores
 * the selection. FillList keeps m_nRowRecord, the record index of each list row. Selection,
 * printing and the detail and schedule pages all go through that map. Details and Play start
 * disabled and follow the selected row through OnItemChanged.
 */
#include "search/LogListPage.h"

#include <algorithm>
#include <cstring>

#include <QPrinter>

#include "platform/sys/Trace.h"

// ---------------------------------------------------------------------------
// Shared by the log and information pages

PrinterProvider ILogViewHost::LogPrinter()
{
    return DefaultPrinter;
}

LogTextLoader ResourceTexts(HINSTANCE module)
{
    // Each call loads the text by id from the captured module, so texts come from the module
    // handed in here, not from whatever is switched in later.
    return [module](UINT id) { return CString(ResLoadString(module, id).c_str()); };
}

void SetupLogButton(CSkinCaptionButton& button, UINT caption, int left)
{
    // Places the button on the bottom strip, at y 396 and 97 by 22, from the given left edge. The
    // caption loads from the resource module switched in at the time.
    button.LoadBitmap(IDB_LOG_BUTTON);
    button.MoveWindow(left, 396, 97, 22);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, kLogButtonColours, sizeof kLogButtonColours);
    button.SetCaption(0, CString(AfxLoadResString(caption).c_str()), TRUE);
}

void SetupReportList(CSkinListCtrl& list, int columns, int height)
{
    list.SetListStyle(columns, kLogTextColour, TRUE, 9, CString("Arial Bold"));
    list.MoveWindow(2, 2, 399, height);
}

// ---------------------------------------------------------------------------
// The list pages

BEGIN_MESSAGE_MAP(CLogListPage, CSkinDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_LOG_PRINT, OnPrint)
ON_BN_CLICKED(IDC_LOG_BUTTON_481, OnButton481)
ON_BN_CLICKED(IDC_LOG_BUTTON_482, OnButton482)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LOG_LIST, OnItemChanged)
END_MESSAGE_MAP()

namespace {

constexpr UINT kCaptionPrint = 5604;
constexpr UINT kCaptionDetails = 5892;
constexpr UINT kCaptionPlay = 5563;
constexpr int kKindOperation = 2;

} // namespace

CLogListPage::CLogListPage(ILogViewHost* host, LogPage page)
    : CSkinDialog(DialogId(page), nullptr), m_pHost(host), m_page(page)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CLogListPage::~CLogListPage() = default;

UINT CLogListPage::DialogId(LogPage page)
{
    switch (page) {
    case LogPage::All: return IDD_LOG_ALL;
    case LogPage::Operation: return IDD_LOG_OPERATION;
    case LogPage::Event: return IDD_LOG_EVENT;
    case LogPage::Power: return IDD_LOG_POWER;
    case LogPage::Client: return IDD_LOG_CLIENT;
    case LogPage::Record: return IDD_LOG_RECORD;
    case LogPage::Archive: return IDD_LOG_ARCHIVE;
    }
    // Any value outside the seven pages falls back to the All dialog.
    return IDD_LOG_ALL;
}

bool CLogListPage::HasDetails() const
{
    return m_page == LogPage::All || m_page == LogPage::Operation || m_page == LogPage::Archive;
}

bool CLogListPage::HasPlay() const
{
    return m_page == LogPage::All || m_page == LogPage::Event;
}

void CLogListPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                    LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_LOG_PRINT, m_btnPrint);
    // The All page carries both buttons, Details on 481 and Play on 482. The other pages carry at
    // most one, on 482, and OnButton482 routes by page the same way.
    if (m_page == LogPage::All) {
        DDX_Control(dx, IDC_LOG_BUTTON_481, m_btnDetails);
        DDX_Control(dx, IDC_LOG_BUTTON_482, m_btnPlay);
    } else if (HasDetails()) {
        DDX_Control(dx, IDC_LOG_BUTTON_482, m_btnDetails);
    } else if (HasPlay()) {
        DDX_Control(dx, IDC_LOG_BUTTON_482, m_btnPlay);
    }
}

BOOL CLogListPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const HINSTANCE res = m_pHost ? m_pHost->LogResources() : nullptr;
    // m_text is set before FillList and kept for later row texts and for printing.
    m_text = ResourceTexts(res);
    {
        CResourceSwitch use(res);
        LoadBackground(IDB_LOG_BACKGROUND);
        SetupReportList(m_list, LOG_COLUMNS, 389);
        // Only the All page reads the search window's reply; the other pages show the records
        // already held.
        if (m_page == LogPage::All)
            TakeReply();
        SetupLogButton(m_btnPrint, kCaptionPrint, 2);
        if (HasDetails()) {
            // Details sits at 205 beside Play on the All page, and at 304, Play's place, on the
            // others.
            SetupLogButton(m_btnDetails, kCaptionDetails, m_page == LogPage::All ? 205 : 304);
            m_btnDetails.EnableButton(FALSE);
        }
        if (HasPlay()) {
            SetupLogButton(m_btnPlay, kCaptionPlay, 304);
            m_btnPlay.EnableButton(FALSE);
        }
        // The Event page lists the session's kept copies: after a play the
        // window's own list may be gone.
        if (m_page == LogPage::Event && m_pHost && m_pHost->LogHasSession()) {
            std::vector<LogCopy> kept = m_pHost->LogKeptCopies();
            if (kept.size() > LOG_MAX_RECORDS)
                kept.resize(LOG_MAX_RECORDS);
            // This replaces the window's records, so the other pages and the detail views see the
            // same truncated copy.
            m_pHost->LogRecords() = std::move(kept);
        }
    }
    FillList();
    if (HasDetails())
        RestoreSelection();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CLogListPage::TakeReply()
{
    if (!m_pHost)
        return;
    std::vector<LogCopy>& records = m_pHost->LogRecords();
    // Records are cleared first, so without a session, or with an empty reply, the list shows
    // nothing.
    records.clear();
    if (m_pHost->LogHasSession()) {
        // After a play the kept copies are used. A fresh reply is parsed and kept for that later
        // return.
        if (m_pHost->LogComesBackAfterPlay()) {
            records = m_pHost->LogKeptCopies();
            if (records.size() > LOG_MAX_RECORDS)
                records.resize(LOG_MAX_RECORDS);
        } else {
            const BYTE* data = nullptr;
            size_t size = 0;
            m_pHost->LogReplyBytes(&data, &size);
            if (data && size) {
                records = TakeLogReply(data, size);
                m_pHost->LogKeepCopies(records);
                TRACE("log reply: %zu bytes, %zu records\n", size, records.size());
            }
        }
    }
    // The reply is emptied in every case once a host exists.
    m_pHost->LogClearReply();
}

void CLogListPage::FillList()
{
    // The row map is emptied first, so a page without a host has no rows to select or print.
    m_nRowRecord.clear();
    if (!m_pHost)
        return;
    m_pHost->SetLogListColumns(this, &m_list, LOG_COLUMNS, LOG_LIST_COLUMN_WIDTHS.data());
    const LogList list = MakeLogList(m_pHost->LogRecords(), m_page, m_pHost->LogLoginKind(),
                                     m_pHost->LogDateFormat(), m_text);
    for (const LogRowTexts& row : list.rows)
        for (int c = 0; c < LOG_COLUMNS; ++c)
            m_pHost->SetLogListCell(this, &m_list, c, row[static_cast<size_t>(c)].GetString());
    m_nRowRecord = list.rowRecord;
}

void CLogListPage::RestoreSelection()
{
    if (!m_pHost)
        return;
    // Finds the row of the record last selected by number; -1 leaves the list as it is.
    const int row = FindLogSelectionRow(m_pHost->LogRecords(), m_nRowRecord, m_pHost->LogSelection());
    if (row < 0)
        return;
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The record the detail view showed comes back as the list's first row.
    m_list.EnsureVisible(row, FALSE);
    m_list.ScrollRowToTop(row);
}

const LogCopy* CLogListPage::SelectedRecord() const
{
    if (!m_pHost || m_nSelRecord < 0)
        return nullptr;
    const std::vector<LogCopy>& records = m_pHost->LogRecords();
    return static_cast<size_t>(m_nSelRecord) < records.size() ? &records[static_cast<size_t>(m_nSelRecord)]
                                                               : nullptr;
}

int CLogListPage::Origin() const
{
    return m_page == LogPage::Operation ? kLogFromOperation
           : m_page == LogPage::Archive ? kLogFromArchive
                                        : kLogFromAll;
}

void CLogListPage::OnItemChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Only a change to exactly selected-and-focused counts as a selection; any other state change
    // is treated as a loss of selection.
    const bool selected = nm->uChanged == LVIF_STATE && nm->uNewState == (LVIS_SELECTED | LVIS_FOCUSED);
    if (!selected) {
        // Only the Event page forgets its record when a row loses the
        // selection; the All page still plays the record selected last.
        if (m_page == LogPage::Event) {
            m_nSelRecord = -1;
            m_btnPlay.EnableButton(FALSE);
        }
        return;
    }
    if (nm->iItem < 0 || nm->iItem >= GetRowCount() || !m_pHost)
        return;
    // m_nSelRecord is an index into the host's records, not a list row.
    m_nSelRecord = m_nRowRecord[static_cast<size_t>(nm->iItem)];
    const LogCopy* record = SelectedRecord();
    if (!record)
        return;
    const LogSelection s = SelectLogRecord(m_page, *record, m_pHost->LogLocalPlayerOpen() != FALSE);
    if (HasDetails()) {
        m_btnDetails.EnableButton(s.details ? TRUE : FALSE);
        // m_nSelSubKind keeps its earlier value when the new row has no details, and the button is
        // disabled then.
        if (s.details)
            m_nSelSubKind = s.subKind;
    }
    // When keepPlay is set, the Play button stays as it was.
    if (HasPlay() && !s.keepPlay)
        m_btnPlay.EnableButton(s.play ? TRUE : FALSE);
}

void CLogListPage::OnButton481()
{
    if (m_page == LogPage::All)
        OnDetails();
}

void CLogListPage::OnButton482()
{
    if (m_page == LogPage::All || m_page == LogPage::Event)
        OnPlay();
    else if (HasDetails())
        OnDetails();
}

void CLogListPage::OnDetails()
{
    const LogCopy* record = SelectedRecord();
    if (!record || !HasDetails())
        return;
    const int sub = LogSubKindIndex(record->SubKind());
    // Schedule changes, sub-kinds 15 and 20, go to the schedule grid view with mode 0 for 15 and
    // mode 1 for 20, except from the Archive page.
    if (m_page != LogPage::Archive && LogKindIndex(record->Kind()) == kKindOperation && (sub == 15 || sub == 20)) {
        m_pHost->OpenLogSchedulePage(Origin(), m_nSelRecord, sub == 15 ? 0 : 1);
        return;
    }
    m_pHost->OpenLogDetailPage(Origin(), m_nSelRecord, m_nSelSubKind);
}

void CLogListPage::OnPlay()
{
    if (!m_pHost || !HasPlay())
        return;
    if (const LogCopy* record = SelectedRecord()) {
        TRACE("Send... PLAY_ON_REQ... from log record %u\n", static_cast<unsigned>(record->Number()));
        m_pHost->LogSendPlayRequest(MakeLogPlayRange(*record));
        // The search source is 0 from the All page and 1 from the Event page. LogPlayStarted below
        // runs even with no record selected.
        m_pHost->LogSavePlaySearch(m_page == LogPage::All ? 0 : 1, record->Time());
    }
    m_pHost->LogPlayStarted();
}

BOOL CLogListPage::OnPrint()
{
    if (!m_pHost)
        return FALSE;
    const std::vector<LogCopy>& records = m_pHost->LogRecords();
    const int dateFormat = m_pHost->LogDateFormat();
    std::vector<PrintRow> rows;
    rows.reserve(m_nRowRecord.size());
    for (int index : m_nRowRecord) {
        // Row map entries that no longer point into the records are skipped.
        if (index < 0 || static_cast<size_t>(index) >= records.size())
            continue;
        // Paper takes whole texts: a long one is clipped by its cell.
        rows.push_back(MakeLogRow(records[static_cast<size_t>(index)], m_page, dateFormat, m_text, true));
    }
    CPrintJob job(MakeLogPrintLayout(m_page, m_text), std::move(rows));
    // The job goes to the printer the host provides, which by default is DefaultPrinter.
    return job.Print(m_pHost->LogPrinter());
}
