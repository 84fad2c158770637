// The Log view of the local search window: the client's own log, newest
// first, in a five-column list, and Print.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/PrintJob.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

namespace localsearch {

class CLocalSearchDlg;

constexpr int IDC_LOCAL_LOG_LIST = 914;
constexpr int IDC_LOCAL_LOG_PRINT = 480;
constexpr size_t kLocalLogRecordSize = 184;
constexpr size_t kLocalLogSlots = 2500;

using LocalLogRecord = std::array<BYTE, kLocalLogRecordSize>;

// The records of a client log file as read (`length` bytes), oldest first:
// whole 184-byte slots only, at most 2500, in ring order when the file says
// it has wrapped (a next slot above 2499 counts as 0).
std::vector<LocalLogRecord> TakeClientLog(const BYTE* bytes, size_t length);

// The five cells of a record at ring position `position` (0 the oldest).
// Text ids come back resolved through `text`.
std::array<std::string, 5> LocalLogRow(const LocalLogRecord& record, int position, int dateFormat);

// The print layout of the local log.
PrintLayout LocalLogPrintLayout();

class CLocalLogPage : public CSkinDialog {
public:
    explicit CLocalLogPage(CLocalSearchDlg* owner);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The list's rows as the printer gets them.
    std::vector<PrintRow> PrintRows() const;
    // Prints on the provider's printer; TRUE when a document was printed.
    BOOL Print(const PrinterProvider& provider);
    void SetPrinterProvider(PrinterProvider provider) { m_provider = std::move(provider); }

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnPrint;
    DECLARE_MESSAGE_MAP()

protected:
    void OnPrint() { Print(m_provider); }
    void OnClose() { DestroyWindow(); }

    CLocalSearchDlg* m_pOwner;
    PrinterProvider m_provider;  // the default printer unless a test sets one
};

} // namespace localsearch
