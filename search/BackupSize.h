// Size and start of a backup, shared by the three backup pages (date and
// time, event list, day timeline). Each page chooses a period; this
// component asks the recorder for its size (Calculate), shows the answer
// against the free disk space (ShowBackupSize) and starts the download
// (Backup): name, writer with its first part open, then the session.
//
// The page offers its request record, its size label and its two buttons
// through IBackupPage; the search window offers the session, the disk and
// the name dialog through IBackupHost. Everything here runs on the UI
// thread, so it is tested with a fake page and a fake host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/CString.h"
#include "platform/sys/Resource.h"
#include "platform/sys/WinTypes.h"
#include "platform/win/WinDefs.h"
#include "search/PlaybackRecords.h"
#include "session/SessionHost.h"

class CWnd;

// Commands of the backup requests.
constexpr UINT kTransOnReq = 99;
constexpr UINT kTransDataReq = 294;
// Control ids of the two buttons on every backup page.
constexpr UINT IDC_BACKUP_CALCULATE = 480;
constexpr UINT IDC_BACKUP_PREV = 481;
constexpr UINT IDC_BACKUP_START = 482;
// Texts: the name prompt, the two buttons' captions.
constexpr UINT IDS_BACKUP_NAME_PROMPT = 6063;
constexpr UINT IDS_BACKUP_CALCULATE = 5582;
constexpr UINT IDS_BACKUP_PREV = 5583;
constexpr UINT IDS_BACKUP_START = 5585;
// Not enough free space: notice category 13, detail 0.
constexpr LPARAM kNoticeBackupNoSpace = 0xD0000;
// Space that must stay free after a download, MByte.
constexpr int64_t kBackupReserveMByte = 100;
// Longest backup name, in characters.
constexpr int kBackupNameChars = 100;

// A backup page as the component sees it.
class IBackupPage {
public:
    virtual ~IBackupPage() = default;
    // The page's request for Calculate (forData FALSE) or Backup (TRUE);
    // FALSE when it has none (the event list without a chosen event).
    virtual BOOL BuildBackupRequest(BOOL forData, RangeRecord* out) = 0;
    virtual void SetSizeText(const CString& text) = 0;
    virtual void EnableCalculate(BOOL enable) = 0;
    virtual void EnableBackup(BOOL enable) = 0;
    // The window's value list and time popups (nothing on the event list).
    virtual void ClosePopups() = 0;
    // Pause between the data request and the window's close.
    virtual DWORD BackupPauseMs() { return 50; }
    // The page's trace line of the data request.
    virtual void TraceDataRequest(const RangeRecord& request) { (void)request; }
};

// What a backup page needs of the search window, and through it of the
// session and the main window.
class IBackupHost {
public:
    virtual ~IBackupHost() = default;
    virtual BOOL BackupBusy() = 0;
    virtual void SetBackupBusy(BOOL busy) = 0;
    virtual BOOL HasSession() = 0;
    // TRANS_ON_REQ with the 24-byte record, through the session.
    virtual BOOL SendSizeRequest(const BYTE (&range)[RangeRecord::kSize]) = 0;
    // A download is running (the session's running flag or its writer).
    virtual BOOL IsDownloadRunning() = 0;
    // The main window's free and total MByte of the storage drive; FALSE
    // (and nothing written) when it cannot tell or the drive is optical.
    virtual BOOL GetLocationDiskSpace(int* freeMB, int* totalMB) = 0;
    virtual void SetShortfall(int mbyte) = 0;
    // The session's two sizes for the notice box (MByte).
    virtual void SetTransInfo(int first, int second) = 0;
    // WM_NOTICE to the main window, the search window as sender.
    virtual void PostNotice(LPARAM lParam) = 0;
    // The name dialog 1028 (an empty name when it was left with Escape).
    // Its loop lets everything else run: FALSE when, once it is over, the
    // backup can no longer start because the page that asked, the window or
    // the connection has gone meanwhile. The page, and the CBackupSize in
    // it, may have been freed then.
    virtual BOOL AskBackupName(CString* name) = 0;
    // The download writer with its first part open, or null (it has told
    // the user why).
    virtual std::shared_ptr<ITransferWriter> OpenDownloadWriter(const std::string& name, DWORD sizeKByte) = 0;
    // The session's start: the writer becomes its own, TRANS_DATA_REQ goes
    // out. FALSE when it did not start.
    virtual BOOL StartDownload(std::shared_ptr<ITransferWriter> writer, const BYTE (&range)[RangeRecord::kSize]) = 0;
    virtual void Pause(DWORD ms) = 0;
    // WM_CLOSE to the search window.
    virtual void CloseSearchWindow() = 0;
};

// The page that shows a size reply (the search window calls the open one).
class IBackupSizeTarget {
public:
    virtual ~IBackupSizeTarget() = default;
    virtual void ShowBackupSize(DWORD sizeKByte) = 0;
};

// "%d KByte" below 1024 KByte, else "%d MByte" of the whole MiB.
struct BackupSizeText {
    int shownSize = 0;
    int sizeUnit = 0;  // 0 KByte, 1 MByte
    CString text;
};
BackupSizeText FormatBackupSize(DWORD sizeKByte);

class CBackupSize {
public:
    CBackupSize(IBackupPage* page, IBackupHost* host) : m_pPage(page), m_pHost(host) {}

    // The page has opened: label empty, Backup disabled, Calculate as given
    // (enabled on the date and time and timeline pages, not on the event list).
    void Open(BOOL calculateEnabled);
    // Any chooser, mark or row of the page changed the period: label emptied,
    // Calculate as given, Backup disabled, and an answer still on its way
    // no longer counts.
    void PeriodChanged(BOOL calculateEnabled);
    void Calculate();
    void ShowBackupSize(DWORD sizeKByte);
    // FALSE when the page may have gone while the name dialog was open: the
    // caller then touches nothing of it (nor of this object).
    BOOL Backup();

    DWORD BackupKByte() const { return m_nBackupKByte; }
    int ShownSize() const { return m_nShownSize; }
    int SizeUnit() const { return m_nSizeUnit; }
    BOOL SizePending() const { return m_bSizePending; }

private:
    IBackupPage* m_pPage;
    IBackupHost* m_pHost;
    DWORD m_nBackupKByte = 0;
    int m_nShownSize = 0;
    int m_nSizeUnit = 0;
    // Calculate asked and the period has not changed since.
    BOOL m_bSizePending = FALSE;
};

// The real parts of a backup host: the writer in <location>/Download/ that
// reports to the main window, and the name dialog.
std::shared_ptr<ITransferWriter> OpenBackupWriter(HWND mainWnd, const std::string& location, const std::string& name,
                                                  DWORD sizeKByte);
CString RunBackupNameDialog(CWnd* owner, CWnd* mainWnd, BYTE alpha, HINSTANCE resources);
