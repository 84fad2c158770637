// The backup page by date and time: a start and an end, each a date picked
// from value lists and a time picked on the time popup, then Calculate and
// Backup (CBackupSize). The period's rules live in BackupPeriod, a plain
// struct the page only shows.
#pragma once

#include <ctime>

#include "search/BackupPageHost.h"
#include "search/BackupSize.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"
#include "ui/TimeConv.h"

constexpr UINT IDD_BACKUP_DATETIME = 228;
constexpr UINT kBackupDateTimeBackground = 1758;
constexpr UINT IDC_BACKUP_FIRST_LABEL = 790;
constexpr UINT IDC_BACKUP_START_DATE = 796;  // 796-798
constexpr UINT IDC_BACKUP_START_TIME = 799;
constexpr UINT IDC_BACKUP_END_DATE = 800;    // 800-802
constexpr UINT IDC_BACKUP_END_TIME = 803;
constexpr UINT IDC_BACKUP_DT_SIZE = 804;

// Popup codes: 0-2 the start group's date labels, 3 its time, 4-6 and 7
// the end group's.
struct BackupPeriod {
    UserTime start;  // month 0-11, day 0-30
    UserTime end;

    // Both dates today (the PC's local date, kept within the years the
    // lists offer), from 00:00:00 to 23:59:59.
    void SetToday(std::time_t now);
    // A marked section's start and end; a time of 2^31 or more keeps what
    // the field had.
    void SetPreset(DWORD from, DWORD to);
    // Which part (0 year, 1 month, 2 day) the label at position 0-2 of a
    // group shows in the date order.
    static int DatePart(int position, int dateFormat);
    // A value list's choice. FALSE, nothing changed, when the start would no
    // longer lie before the end (or the code or index is not one of the
    // lists'). *dayClamped: the group's day was cut to its month's length.
    BOOL ChooseListValue(int code, int index, int dateFormat, bool* dayClamped);
    // The time popup's choice (code 3 start, any other the end); FALSE,
    // nothing changed, when the start would no longer lie before the end.
    BOOL ChooseTime(int code, int hour, int minute, int second);
    bool StartBeforeEnd() const;
};

class CBackupDateTimePage : public CSkinDialog,
                            public IBackupPage,
                            public ISearchPopupClient,
                            public IBackupSizeTarget {
public:
    explicit CBackupDateTimePage(IBackupPageHost* host);
    ~CBackupDateTimePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The size reply, from the search window.
    void ShowBackupSize(DWORD sizeKByte) override { m_size.ShowBackupSize(sizeKByte); }
    // The popups' choices, routed by the search window.
    void OnListChosen(int field, int index) override;
    void OnTimeChosen(int field, int hour, int minute, int second) override;

    // IBackupPage
    BOOL BuildBackupRequest(BOOL forData, RangeRecord* out) override;
    void SetSizeText(const CString& text) override;
    void EnableCalculate(BOOL enable) override;
    void EnableBackup(BOOL enable) override;
    void ClosePopups() override;
    void TraceDataRequest(const RangeRecord& request) override;

    const BackupPeriod& Period() const { return m_period; }
    const CBackupSize& Size() const { return m_size; }

    CSkinStatic m_labels[15];  // 790-804
    CSkinCaptionButton m_btnCalculate;
    CSkinCaptionButton m_btnBackup;

    DECLARE_MESSAGE_MAP()

protected:
    void OnDateLabel(UINT id);
    void OnTimeLabel(UINT id);
    void OnSizeLabel();
    void OnCalculate() { m_size.Calculate(); }
    void OnBackup() { m_size.Backup(); }
    void OnMouseMove(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }
    void WriteDateLabels(int group);
    void WriteTimeLabels();
    CSkinStatic& Label(UINT id) { return m_labels[id - IDC_BACKUP_FIRST_LABEL]; }

    IBackupPageHost* m_pHost;
    CBackupSize m_size;
    BackupPeriod m_period;
    int m_nDateFormat = 0;
};
