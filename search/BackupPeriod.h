// How a backup page and the backup size-and-start code meet. The page
// chooses a period and owns its size label, Calculate and Backup; the size
// code asks the recorder for the size, answers with the label's text and the
// button states, and starts the download. Every change of the period bumps
// a generation, so a size reply for a period the user has since moved is
// recognised and dropped.
#pragma once

#include "platform/sys/WinTypes.h"
#include "search/PlaybackRecords.h"

class IBackupPeriodPage {
public:
    virtual ~IBackupPeriodPage() = default;
    // The chosen period as its request record (the window's channels, kinds
    // 0x3F, start and end). FALSE when it has no recorder time.
    virtual BOOL BackupPeriod(RangeRecord* out) = 0;
    virtual unsigned PeriodGeneration() const = 0;
    // A size reply for the period of `generation`: the KByte, the size
    // label's text and the two buttons. A reply for an older generation
    // changes nothing (Backup stays disabled, the label empty) and gives FALSE.
    virtual BOOL ShowBackupSize(unsigned generation, DWORD kbyte, const char* text, BOOL enableCalculate,
                                BOOL enableBackup) = 0;
};

class IBackupSizeComponent {
public:
    virtual ~IBackupSizeComponent() = default;
    // Calculate: asks for the size of `period`; the answer goes back through
    // page->ShowBackupSize with this generation.
    virtual void RequestBackupSize(IBackupPeriodPage* page, const RangeRecord& period, unsigned generation) = 0;
    // Backup: downloads `period`.
    virtual void StartBackup(IBackupPeriodPage* page, const RangeRecord& period) = 0;
    // The page's period moved on to `generation`.
    virtual void BackupPeriodChanged(IBackupPeriodPage* page, unsigned generation) = 0;
};
