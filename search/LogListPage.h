// The seven log list pages of the search window's Log tab: All, Operation,
// Event, Power, Client, Record and Archive. One class does the work; the
// seven named classes only fix which list it is. Each page lists the
// window's record copies that it admits, last record first, prints them,
// and, where the page has the buttons, opens a record's detail or grid view
// or plays from an event record.
#pragma once

#include <vector>

#include "search/LogViewHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

constexpr UINT IDD_LOG_ALL = 232;
constexpr UINT IDD_LOG_OPERATION = 233;
constexpr UINT IDD_LOG_EVENT = 234;
constexpr UINT IDD_LOG_POWER = 235;
constexpr UINT IDD_LOG_CLIENT = 236;
constexpr UINT IDD_LOG_RECORD = 237;
constexpr UINT IDD_LOG_ARCHIVE = 238;
constexpr UINT IDC_LOG_LIST = 914;
constexpr UINT IDC_LOG_PRINT = 480;
constexpr UINT IDC_LOG_BUTTON_481 = 481;
constexpr UINT IDC_LOG_BUTTON_482 = 482;

// The shared look of the log views.
constexpr UINT IDB_LOG_BACKGROUND = 1751;
constexpr UINT IDB_LOG_BUTTON = 2258;
constexpr COLORREF kLogTextColour = 0x783C3C;
// The caption colours of the page buttons: normal, on, hover, disabled.
constexpr COLORREF kLogButtonColours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};

// A page button: strip 2258, 97 x 22 at (left, 396), bold caption centred.
void SetupLogButton(CSkinCaptionButton& button, UINT caption, int left);
// The list of a log or information page: bold skin face, 0x783C3C.
void SetupReportList(CSkinListCtrl& list, int columns, int height);

class CLogListPage : public CSkinDialog {
public:
    CLogListPage(ILogViewHost* host, LogPage page);
    ~CLogListPage() override;

    static UINT DialogId(LogPage page);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    LogPage Page() const { return m_page; }
    bool HasDetails() const;
    bool HasPlay() const;
    int GetRowCount() const { return static_cast<int>(m_nRowRecord.size()); }

    // Print (480): every row of the list, in list order, on the host's
    // printer. TRUE when a document was printed.
    BOOL OnPrint();
    void OnDetails();
    void OnPlay();

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnPrint;
    CSkinCaptionButton m_btnDetails; // 481 on All, 482 on Operation and Archive
    CSkinCaptionButton m_btnPlay;    // 482 on All and Event
    int m_nSelRecord = -1;
    int m_nSelSubKind = -1;
    // For each row, in row order, the index of its record in the window's list.
    std::vector<int> m_nRowRecord;

    DECLARE_MESSAGE_MAP()

protected:
    void OnButton481();
    void OnButton482();
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnClose() { DestroyWindow(); }

    void TakeReply();
    void FillList();
    void RestoreSelection();
    const LogCopy* SelectedRecord() const;
    int Origin() const;

    ILogViewHost* m_pHost;
    LogPage m_page;
    LogTextLoader m_text;
};

class CLogAllPage : public CLogListPage {
public:
    explicit CLogAllPage(ILogViewHost* host) : CLogListPage(host, LogPage::All) {}
};
class CLogOperationPage : public CLogListPage {
public:
    explicit CLogOperationPage(ILogViewHost* host) : CLogListPage(host, LogPage::Operation) {}
};
class CLogEventPage : public CLogListPage {
public:
    explicit CLogEventPage(ILogViewHost* host) : CLogListPage(host, LogPage::Event) {}
};
class CLogPowerPage : public CLogListPage {
public:
    explicit CLogPowerPage(ILogViewHost* host) : CLogListPage(host, LogPage::Power) {}
};
class CLogClientPage : public CLogListPage {
public:
    explicit CLogClientPage(ILogViewHost* host) : CLogListPage(host, LogPage::Client) {}
};
class CLogRecordPage : public CLogListPage {
public:
    explicit CLogRecordPage(ILogViewHost* host) : CLogListPage(host, LogPage::Record) {}
};
class CLogArchivePage : public CLogListPage {
public:
    explicit CLogArchivePage(ILogViewHost* host) : CLogListPage(host, LogPage::Archive) {}
};
