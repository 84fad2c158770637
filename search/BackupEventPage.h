// The backup event list: the events the event search found, one kind at a
// time (alarm, motion, audio); a chosen event's period is sized and
// downloaded through CBackupSize. The events are read into BackupEventList,
// a plain struct the page only shows.
#pragma once

#include <vector>

#include "search/BackupPageHost.h"
#include "search/BackupSize.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"
#include "ui/SkinStatic.h"

constexpr UINT IDD_BACKUP_EVENT_LIST = 229;
constexpr UINT kBackupEventBackground = 1759;
constexpr UINT IDC_BACKUP_KIND_ALARM = 470;  // 470-472: alarm, motion, audio
constexpr UINT IDC_BACKUP_EVENT_LIST = 914;
constexpr UINT IDC_BACKUP_EVENT_SIZE = 790;

// Event kinds as the reply gives them.
constexpr int kEventKindAlarm = 1;
constexpr int kEventKindMotion = 2;
constexpr int kEventKindAudio = 4;

struct BackupEventItem {
    DWORD mask = 0;
    DWORD kind = 0;
    int index = -1;  // within its kind, in reply order; -1 for another kind
    DWORD start = 0;
    DWORD end = 0;
};

struct BackupEventList {
    static constexpr size_t kMaxItems = 100000;
    std::vector<BackupEventItem> items;
    int alarmCount = 0, motionCount = 0, audioCount = 0;

    // The 24-byte event records whose channels meet `channelMask`, at most
    // kMaxItems of them; a ragged tail is never read.
    void Load(const BYTE* data, size_t size, DWORD channelMask);
    // The kind the page opens on: the first with events (alarm, motion,
    // audio), alarm when there are none.
    int FirstKind() const;
    // The event of `kind` shown in `row`, or null.
    const BackupEventItem* Find(int kind, int row) const;
};

// One list row: start, end ("%04d-%02d-%02d %02d:%02d:%02d" in the date
// order, a negative time as 0) and the channels ("%02d " each).
CString BackupEventChannels(DWORD mask);

class CBackupEventPage : public CSkinDialog, public IBackupPage, public IBackupSizeTarget {
public:
    explicit CBackupEventPage(IBackupPageHost* host);
    ~CBackupEventPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void ShowBackupSize(DWORD sizeKByte) override { m_size.ShowBackupSize(sizeKByte); }

    // IBackupPage
    BOOL BuildBackupRequest(BOOL forData, RangeRecord* out) override;
    void SetSizeText(const CString& text) override;
    void EnableCalculate(BOOL enable) override;
    void EnableBackup(BOOL enable) override;
    void ClosePopups() override {}
    // Only a yield between the request and the window's close.
    DWORD BackupPauseMs() override { return 0; }

    int ShownKind() const { return m_nShownKind; }
    int SelectedRow() const { return m_nSelectedRow; }
    const BackupEventList& Events() const { return m_events; }
    const CBackupSize& Size() const { return m_size; }

    CSkinCaptionButton m_btnKinds[3];  // 470-472
    CSkinListCtrl m_list;              // 914
    CSkinCaptionButton m_btnCalculate, m_btnPrev, m_btnBackup;
    CSkinStatic m_sizeLabel;           // 790

    DECLARE_MESSAGE_MAP()

protected:
    void ShowKind(int kind);
    void OnKindButton(UINT id);
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnCalculate() { m_size.Calculate(); }
    void OnBackup() { m_size.Backup(); }
    void OnPrev();
    void OnClose() { DestroyWindow(); }

    IBackupPageHost* m_pHost;
    CBackupSize m_size;
    BackupEventList m_events;
    int m_nShownKind = kEventKindAlarm;
    int m_nSelectedRow = -1;
    int m_nDateFormat = 0;
};
