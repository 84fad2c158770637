#include "search/BackupTimelineSize.h"

BOOL CBackupTimelineSize::BuildBackupRequest(BOOL, RangeRecord* out)
{
    if (!m_pPage || !out)
        return FALSE;
    *out = m_period;
    return TRUE;
}

void CBackupTimelineSize::RequestBackupSize(IBackupPeriodPage* page, const RangeRecord& period, unsigned generation)
{
    if (!page)
        return;
    if (page != m_pPage)
        m_size.PeriodChanged(TRUE);
    m_pPage = page;
    m_period = period;
    m_nGeneration = generation;
    m_size.Calculate();
    // A request that did not go out leaves Calculate usable again.
    if (!m_size.SizePending())
        page->ShowBackupSize(generation, 0, "", TRUE, FALSE);
}

void CBackupTimelineSize::StartBackup(IBackupPeriodPage* page, const RangeRecord& period)
{
    if (!page)
        return;
    m_pPage = page;
    m_period = period;
    m_nGeneration = page->PeriodGeneration();
    // Backup keeps the label and Calculate as they are; only a refusal
    // changes the Backup button.
    m_bBackup = TRUE;
    // The page may be gone once the name dialog is over.
    if (!m_size.Backup())
        return;
    if (!m_bBackup)
        page->ShowBackupSize(m_nGeneration, m_size.BackupKByte(), m_text.GetString(), m_bCalculate, FALSE);
}

void CBackupTimelineSize::BackupPeriodChanged(IBackupPeriodPage* page, unsigned generation)
{
    if (page != m_pPage)
        return;
    m_nGeneration = generation;
    // The page has emptied its label and set its buttons itself; an answer
    // still on its way no longer counts.
    m_size.PeriodChanged(TRUE);
}

void CBackupTimelineSize::ShowBackupSize(IBackupPeriodPage* page, DWORD sizeKByte)
{
    // A page that did not ask (or has gone and been replaced) gets nothing.
    if (!page || page != m_pPage)
        return;
    const BOOL pending = m_size.SizePending();
    // A reply for a period that moved since Calculate is traced and ignored
    // inside CBackupSize.
    m_size.ShowBackupSize(sizeKByte);
    if (pending)
        Flush(sizeKByte);
}

void CBackupTimelineSize::Flush(DWORD sizeKByte)
{
    if (m_pPage)
        m_pPage->ShowBackupSize(m_nGeneration, sizeKByte, m_text.GetString(), m_bCalculate, m_bBackup);
}

void CBackupTimelineSize::Forget()
{
    m_size.PeriodChanged(TRUE);
    m_pPage = nullptr;
    m_nGeneration = 0;
    m_text.Empty();
}
