// The backup size code behind the day timeline page. The timeline speaks
// IBackupSizeComponent (a period and its generation); CBackupSize speaks
// IBackupPage (a request record, a label and two buttons). This bridge holds
// one CBackupSize for whichever timeline last asked and hands its answers
// back with the generation they belong to, so a size for marks that have
// moved since Calculate is dropped by the page as well as here.
#pragma once

#include "search/BackupPeriod.h"
#include "search/BackupSize.h"

class CBackupTimelineSize : public IBackupSizeComponent, private IBackupPage {
public:
    explicit CBackupTimelineSize(IBackupHost* host) : m_size(this, host) {}

    // IBackupSizeComponent
    void RequestBackupSize(IBackupPeriodPage* page, const RangeRecord& period, unsigned generation) override;
    void StartBackup(IBackupPeriodPage* page, const RangeRecord& period) override;
    void BackupPeriodChanged(IBackupPeriodPage* page, unsigned generation) override;

    // The size reply, for the timeline page on screen (null when none): a
    // page that did not ask, or asked for another period, gets nothing.
    void ShowBackupSize(IBackupPeriodPage* page, DWORD sizeKByte);
    // A new timeline page opens: nothing pending belongs to it.
    void Forget();

    const CBackupSize& Size() const { return m_size; }

private:
    // IBackupPage: the outputs are gathered, then handed to the page at once.
    BOOL BuildBackupRequest(BOOL forData, RangeRecord* out) override;
    void SetSizeText(const CString& text) override { m_text = text; }
    void EnableCalculate(BOOL enable) override { m_bCalculate = enable; }
    void EnableBackup(BOOL enable) override { m_bBackup = enable; }
    void ClosePopups() override {}
    void Flush(DWORD sizeKByte);

    CBackupSize m_size;
    IBackupPeriodPage* m_pPage = nullptr;
    RangeRecord m_period{};
    unsigned m_nGeneration = 0;
    CString m_text;
    BOOL m_bCalculate = TRUE;
    BOOL m_bBackup = FALSE;
};
