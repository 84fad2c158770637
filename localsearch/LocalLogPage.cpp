/*
 * Decodes the client's ring-buffer log file into fixed 184-byte records, turns each record into
 * five list cells, and shows them in the Log page and on paper. The local search window reads the
 * file into its buffer. OnInitDialog decodes that buffer with TakeClientLog, stores the records in
 * the window and empties the buffer, then fills the list newest first through the window's
 * slot-checked cell calls. PrintRows and Print rebuild the same cells from the stored records, so
 * the list and the printout both come from LocalLogRow.
 */
#include "localsearch/LocalLogPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QPrinter>

#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "search/LogRecords.h"

namespace localsearch {

namespace {
constexpr UINT IDB_PAGE = 1751;
constexpr UINT IDB_CAPTION_BUTTON = 2258;
constexpr UINT IDS_PRINT = 5604;
constexpr UINT IDS_TITLE = 5527;
constexpr COLORREF kTextColour = 0x783C3C;
constexpr size_t kHeader = 8;
// Layout of one 184-byte slot: kind bits at 8, sub-kind bits at 12, time at 16, then 128 bytes of
// text from 24 to 152 and 32 bytes of name from 152 to 184, which ends exactly at
// kLocalLogRecordSize.
constexpr size_t kOffKind = 8, kOffSubKind = 12, kOffTime = 16, kOffText = 24, kOffName = 152;
constexpr size_t kTextSize = 128, kNameSize = 32;
// The connection texts take numbers of their own: the numbers of the same
// place in the remote log name setup operations.
constexpr UINT IDS_CONNECTED = 9008, IDS_DISCONNECTED = 9009, IDS_CONNECTION_FAILED = 9010;

// Index of the lowest set bit among the first `count` bits, or -1 when none is set; higher bits
// are ignored. Example: 0b0110 with count 4 gives 1, while 0x10 with count 4 gives -1.
int LowestBit(DWORD bits, int count)
{
    for (int i = 0; i < count; ++i)
        if (bits & (1u << i))
            return i;
    return -1;
}

// A fixed field up to its first zero, never past its end.
std::string Field(const LocalLogRecord& r, size_t offset, size_t size)
{
    // strnlen stops at the first zero or after `size` bytes, so a field with no terminator yields
    // all `size` bytes; offset plus size must stay inside the record.
    const char* p = reinterpret_cast<const char*>(r.data() + offset);
    return std::string(p, strnlen(p, size));
}

// The resource text with one space in front, used for the kind cell.
std::string Padded(UINT id) { return " " + AfxLoadResString(id); }

} // namespace

std::vector<LocalLogRecord> TakeClientLog(const BYTE* bytes, size_t length)
{
    std::vector<LocalLogRecord> out;
    // A null pointer or fewer than 8 bytes leaves no header to read, so no records come back.
    if (!bytes || length < kHeader)
        return out;
    const DWORD wrapped = LoadLE32(bytes);
    DWORD next = LoadLE32(bytes + 4);
    // count is the number of whole slots present, capped at 2500. Example: 8 + 3*184 + 10 = 570
    // bytes give (570-8)/184 = 3.
    const size_t count = std::min(kLocalLogSlots, (length - kHeader) / kLocalLogRecordSize);
    if (next >= kLocalLogSlots)
        next = 0;
    // Only slots wholly inside the bytes read are copied.
    auto copy = [&](size_t slot) {
        const size_t at = kHeader + slot * kLocalLogRecordSize;
        if (slot >= count || at + kLocalLogRecordSize > length)
            return;
        LocalLogRecord r;
        std::memcpy(r.data(), bytes + at, kLocalLogRecordSize);
        out.push_back(r);
    };
    out.reserve(count);
    // A wrapped ring starts at slot next, the oldest, runs to slot 2499 and then round to next-1.
    // copy still skips slots at or beyond count, so a short file yields only the slots it holds,
    // in ring order. Example: next 2 and count 5 give slots 2, 3, 4, 0, 1.
    if (wrapped) {
        for (size_t s = next; s < kLocalLogSlots; ++s)
            copy(s);
        for (size_t s = 0; s < next; ++s)
            copy(s);
    } else {
        // An unwrapped log holds slots 0 to count-1 in writing order.
        for (size_t s = 0; s < count; ++s)
            copy(s);
    }
    return out;
}

std::array<std::string, 5> LocalLogRow(const LocalLogRecord& r, int position, int dateFormat)
{
    std::array<std::string, 5> cells;
    char number[16];
    // Positions are shown from 1 with four digits: position 0 becomes 0001, and position 2499
    // becomes 2500.
    std::snprintf(number, sizeof number, "%04d", position + 1);
    cells[0] = number;
    // The remote logs' time text: any order but 0 and 1 is day first.
    cells[1] = FormatLogTime(LoadLE32(r.data() + kOffTime), dateFormat).GetString();
    // Only the lowest of the four kind bits counts, so a record with several set is shown as the
    // lowest. With no bit set, kind is -1, the default case runs, and the kind cell stays empty.
    const int kind = LowestBit(LoadLE32(r.data() + kOffKind), 4);
    const DWORD sub = LoadLE32(r.data() + kOffSubKind);
    UINT text = 0;
    // Each case maps the lowest set sub-kind bit to a string id. A sub-kind with none of its bits
    // set leaves text at 0, and cell 2 stays empty.
    switch (kind) {
    case 0: {  // the client started or ended
        static constexpr UINT ids[2] = {5360, 5361};
        const int b = LowestBit(sub, 2);
        text = b >= 0 ? ids[b] : 0;
        break;
    }
    case 1: {  // a connection
        static constexpr UINT ids[3] = {IDS_CONNECTED, IDS_DISCONNECTED, IDS_CONNECTION_FAILED};
        const int b = LowestBit(sub, 3);
        text = b >= 0 ? ids[b] : 0;
        // Only connection records fill cells 3 and 4; the other kinds leave them empty.
        cells[3] = Field(r, kOffName, kNameSize);
        cells[4] = Field(r, kOffText, kTextSize);
        break;
    }
    case 2: {  // local playback
        static constexpr UINT ids[2] = {5365, 5366};
        const int b = LowestBit(sub, 2);
        text = b >= 0 ? ids[b] : 0;
        break;
    }
    case 3: {  // settings saved, snapshots saved
        static constexpr UINT ids[2] = {5004, 5368};
        const int b = LowestBit(sub, 2);
        text = b >= 0 ? ids[b] : 0;
        break;
    }
    default:
        break;
    }
    if (text)
        cells[2] = Padded(text);
    return cells;
}

PrintLayout LocalLogPrintLayout()
{
    PrintLayout l;
    l.documentName = "Local Log";
    l.title = CString(AfxLoadResString(IDS_TITLE).c_str());
    l.titleBox = RECT{3700, -900, 7700, -1400};
    // Six column edges bound the five printed columns, one per cell of LocalLogRow.
    l.columnEdges = {400, 1100, 3700, 6800, 8100, 10800};
    return l;
}

BEGIN_MESSAGE_MAP(CLocalLogPage, CSkinDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_LOCAL_LOG_PRINT, OnPrint)
END_MESSAGE_MAP()

CLocalLogPage::CLocalLogPage(CLocalSearchDlg* owner)
    : CSkinDialog(IDD_LOCAL_LOG, nullptr), m_pOwner(owner), m_provider(DefaultPrinter)
{
    // The child template's place and size, 403 by 417 at (197, 83), match the MoveWindow at the
    // end of OnInitDialog.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

void CLocalLogPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCAL_LOG_LIST, m_list,
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER);
    DDX_Control(dx, IDC_LOCAL_LOG_PRINT, m_btnPrint);
}

BOOL CLocalLogPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    {
        // The background, list style, button bitmap and print caption all load from the host's
        // resources while res lives; the block ends before the windows are moved.
        CResourceSwitch res(host->Resources());
        LoadBackground(IDB_PAGE);
        m_list.SetListStyle(5, kTextColour, TRUE, 9, CString("Arial Bold"));
        // The window keeps the records; its buffer is emptied once taken.
        m_pOwner->LogRecords() = TakeClientLog(m_pOwner->LogBuffer(), m_pOwner->LogBufLen());
        // With the length set to 0, decoding the buffer again before another ReadLocalLog gives no
        // records.
        m_pOwner->ClearLogBuffer();
        static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
        m_btnPrint.LoadBitmap(IDB_CAPTION_BUTTON);
        m_btnPrint.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
        // Copies the four colours over m_crText, which must have room for four COLORREFs.
        std::memcpy(m_btnPrint.m_crText, colours, sizeof colours);
        m_btnPrint.SetCaption(0, CString(AfxLoadResString(IDS_PRINT).c_str()), TRUE);
    }
    m_list.MoveWindow(2, 2, 399, 389);
    m_btnPrint.MoveWindow(2, 396, 97, 22);
    // The five visible columns total 534 pixels. The sixth width is 0, so the array matches the
    // fixed six-entry size the column helper takes.
    const int widths[6] = {40, 144, 120, 70, 160, 0};
    m_pOwner->SetLogListColumns(this, &m_list, 5, widths);
    const auto& records = m_pOwner->LogRecords();
    const int format = host->DateFormat();
    // Walking p downwards lists the newest record first while each keeps its ring number, so three
    // records appear as 0003, 0002, 0001.
    for (int p = static_cast<int>(records.size()) - 1; p >= 0; --p) {
        const auto cells = LocalLogRow(records[size_t(p)], p, format);
        for (int c = 0; c < 5; ++c)
            m_pOwner->SetLogListCell(this, &m_list, c, cells[size_t(c)].c_str());
    }
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

std::vector<PrintRow> CLocalLogPage::PrintRows() const
{
    std::vector<PrintRow> rows;
    const auto& records = m_pOwner->LogRecords();
    const int format = m_pOwner->Host()->DateFormat();
    // Same order and same cells as the list, so the printout matches the screen.
    for (int p = static_cast<int>(records.size()) - 1; p >= 0; --p) {
        const auto cells = LocalLogRow(records[size_t(p)], p, format);
        PrintRow row;
        for (int c = 0; c < 5; ++c)
            row[size_t(c)] = CString(cells[size_t(c)].c_str());
        rows.push_back(row);
    }
    return rows;
}

BOOL CLocalLogPage::Print(const PrinterProvider& provider)
{
    // The title and the kinds are texts of the library, which nobody made
    // current for a press of Print.
    CResourceSwitch res(m_pOwner->Host()->Resources());
    // The layout and rows are built inside the resource switch because both load strings.
    CPrintJob job(LocalLogPrintLayout(), PrintRows());
    return job.Print(provider);
}

} // namespace localsearch
