#include "search/BackupSize.h"

#include <algorithm>
#include <climits>

#include "localplay/TransferThread.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "ui/NameInputDlg.h"

BackupSizeText FormatBackupSize(DWORD sizeKByte)
{
    BackupSizeText t;
    if (sizeKByte < 1024) {
        t.shownSize = static_cast<int>(sizeKByte);
        t.sizeUnit = 0;
        t.text.Format("%d KByte", t.shownSize);
    } else {
        // Whole MiB, cut rather than rounded: 2047 KByte is 1 MByte.
        t.shownSize = static_cast<int>(sizeKByte >> 10);
        t.sizeUnit = 1;
        t.text.Format("%d MByte", t.shownSize);
    }
    return t;
}

void CBackupSize::Open(BOOL calculateEnabled)
{
    m_bSizePending = FALSE;
    m_pPage->SetSizeText(CString());
    m_pPage->EnableCalculate(calculateEnabled);
    m_pPage->EnableBackup(FALSE);
}

void CBackupSize::PeriodChanged(BOOL calculateEnabled) { Open(calculateEnabled); }

void CBackupSize::Calculate()
{
    m_pPage->ClosePopups();
    RangeRecord r;
    if (!m_pPage->BuildBackupRequest(FALSE, &r))
        return;
    BYTE payload[RangeRecord::kSize];
    EncodeRangeRecord(r, payload);
    if (!m_pHost->SendSizeRequest(payload))
        return;
    TRACE("Send... TRANS_ON_REQ...\n");
    m_bSizePending = TRUE;
    m_pPage->EnableCalculate(FALSE);
    m_pHost->SetBackupBusy(TRUE);
}

void CBackupSize::ShowBackupSize(DWORD sizeKByte)
{
    // An answer for a period the user has since changed (the timeline's
    // marks move while it is on its way) would size the wrong period.
    if (!m_bSizePending) {
        TRACE("ShowBackupSize... %u KByte for another period: ignored\n", static_cast<unsigned>(sizeKByte));
        return;
    }
    m_bSizePending = FALSE;
    m_nBackupKByte = sizeKByte;
    const BackupSizeText t = FormatBackupSize(sizeKByte);
    m_nShownSize = t.shownSize;
    m_nSizeUnit = t.sizeUnit;
    const int64_t sizeMB = static_cast<int64_t>(sizeKByte >> 10);

    int freeMB = 0, totalMB = 0;
    if (!m_pHost->GetLocationDiskSpace(&freeMB, &totalMB))
        freeMB = totalMB = 0;
    // In 64 bits: a size of several TByte never wraps into "enough space".
    const int64_t left = static_cast<int64_t>(freeMB) - sizeMB;
    if (left >= kBackupReserveMByte) {
        m_pPage->SetSizeText(t.text);
        if (sizeKByte != 0) {
            m_pPage->EnableCalculate(FALSE);
            m_pPage->EnableBackup(m_pHost->IsDownloadRunning() ? FALSE : TRUE);
        } else {
            m_pPage->EnableCalculate(TRUE);
            m_pPage->EnableBackup(FALSE);
        }
        return;
    }
    m_pHost->SetShortfall(static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX)));
    if (m_pHost->HasSession())
        m_pHost->SetTransInfo(static_cast<int>(sizeMB), freeMB - static_cast<int>(kBackupReserveMByte));
    m_pHost->PostNotice(kNoticeBackupNoSpace);
    m_pPage->SetSizeText(CString());
    m_pPage->EnableCalculate(TRUE);
    m_pPage->EnableBackup(FALSE);
}

BOOL CBackupSize::Backup()
{
    m_pPage->ClosePopups();
    // Never a second download beside a running one.
    if (m_pHost->IsDownloadRunning()) {
        TRACE("Backup... a download is running\n");
        m_pPage->EnableBackup(FALSE);
        return TRUE;
    }
    RangeRecord r;
    if (m_pPage->BuildBackupRequest(TRUE, &r) && m_pHost->HasSession()) {
        CString name;
        if (!m_pHost->AskBackupName(&name)) {
            // Closed under the dialog: no file is made for a download that
            // cannot start, and nothing here may be touched any more.
            TRACE("Backup... the page, the window or the connection went during the name dialog\n");
            return FALSE;
        }
        // The writer keeps what reached the disk; it must exist, with its
        // first part open, before the recorder is asked for anything.
        std::shared_ptr<ITransferWriter> writer = m_pHost->OpenDownloadWriter(name.GetString(), m_nBackupKByte);
        if (!writer) {
            m_pPage->EnableBackup(FALSE);
            return TRUE;
        }
        BYTE payload[RangeRecord::kSize];
        EncodeRangeRecord(r, payload);
        m_pPage->TraceDataRequest(r);
        if (!m_pHost->StartDownload(std::move(writer), payload)) {
            m_pPage->EnableBackup(FALSE);
            return TRUE;
        }
    }
    m_pHost->Pause(m_pPage->BackupPauseMs());
    m_pHost->CloseSearchWindow();
    return TRUE;
}

std::shared_ptr<ITransferWriter> OpenBackupWriter(HWND mainWnd, const std::string& location, const std::string& name,
                                                  DWORD sizeKByte)
{
    TransferConfig c;
    c.mainWnd = mainWnd;
    c.folder = location + "/Download/";
    c.name = name;
    c.fileSizeKiB = sizeKByte;
    auto writer = std::make_shared<CTransferThread>(std::move(c));
    // Start has posted the notice when the part could not be opened.
    if (!writer->Start())
        return nullptr;
    return writer;
}

CString RunBackupNameDialog(CWnd* owner, CWnd* mainWnd, BYTE alpha, HINSTANCE resources)
{
    CResourceSwitch res(resources);
    const std::string prompt = AfxLoadResString(IDS_BACKUP_NAME_PROMPT);
    CNameInputDlg dlg(owner, mainWnd, alpha, prompt.c_str(), 0);
    // Escape gives an empty name: the files then take the time's name.
    if (dlg.DoModal() != IDOK)
        return CString();
    return dlg.GetName(kBackupNameChars);
}
