// The backup event list: the events the event search found, one kind at a
// time (alarm, motion, audio); a chosen event's period is sized and
// downloaded through CBackupSize. The events are read and shown by the
// event list routines the playback event list uses (EventList.h).
#pragma once

#include <vector>

#include "search/BackupPageHost.h"
#include "search/BackupSize.h"
#include "search/EventList.h"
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
constexpr int kEventKindAlarm = kEventAlarm;
constexpr int kEventKindMotion = kEventMotion;
constexpr int kEventKindAudio = kEventAudio;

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
    const EventItems& Events() const { return m_events; }
    const CBackupSize& Size() const { return m_size; }

    CSkinCaptionButton m_btnKinds[3];  // 470-472
    CEventListCtrl m_list;             // 914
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
    EventItems m_events;
    int m_nShownKind = kEventKindAlarm;
    int m_nSelectedRow = -1;
    int m_nDateFormat = 0;
};

// The backup event list page (dialog 229) under its other name.
using CBackupEventListPage = CBackupEventPage;
