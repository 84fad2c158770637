// The daylight-saving page and the time server page. Their logic lives in
// TimePagesModel.h; these classes only lay out the controls and pass the
// answers on. The time server page's clock asks a time server on a worker
// thread and never waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "setup/SetupPage.h"
#include "setup/TimePagesModel.h"
#include "ui/SkinEdit.h"

struct SetupPageEntry;

// The PC clock the pages read (seconds since 1970 UTC); tests put their own.
using TimePagesClock = int64_t (*)();
void SetTimePagesClock(TimePagesClock clock);
int64_t TimePagesNow();
// The local-time year of the PC clock.
int TimePagesLocalYear();

// The deadlines of the time server page's query (tests shorten them).
void SetTimeQueryLimits(const timepages::TimeQueryLimits& limits);
// Queries still running on their workers (tests wait for none before they
// end).
int RunningTimeQueries();

// The session's daylight-saving table, copied under its record lock; empty
// without a session.
std::vector<BYTE> SessionDstTable(CRemoteSetupDlg* frame);

class CDstSetupPage : public CSetupPage {
public:
    explicit CDstSetupPage(CRemoteSetupDlg* frame);
    ~CDstSetupPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnTimeChosen(int code, int h, int m, int s) override;
    void Leave() override;

    const timepages::DstPageModel& Model() const { return *m_model; }
    CSkinStatic& Value(int id) { return m_values[id - 795]; }

    CSkinStatic m_captions[5]; // 790-794
    CSkinStatic m_values[10];  // 795-804
    CSkinCaptionButton m_btnByWeek, m_btnByDate;

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    // A close sent to the page itself leaves through the hook too.
    void OnClose();
    void ShowRule();
    void OpenChooser(int code, int labelId);

    std::optional<timepages::DstPageModel> m_model;
};

class CNtpSetupPage : public CSetupPage {
public:
    explicit CNtpSetupPage(CRemoteSetupDlg* frame);
    ~CNtpSetupPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnNtpTab();
    void OnCityTab();

    bool NewLayout() const { return m_bNewLayout; }
    bool CityTab() const { return m_bCityTab; }
    int City() const { return m_nCity; }
    // Queries started so far by this page.
    int Queries() const { return m_nQueries; }
    CSkinStatic& Label(int id) { return m_labels[id - 790]; }

    CSkinCaptionButton m_btnTab[2];
    CSkinStatic m_labels[7]; // 790-796
    CSkinEdit m_edit;        // 530
    CSkinDigitEdit m_ip[4];  // 990-993

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void ShowServer();
    void ShowServerControls(bool shown);
    void ShowCity();
    void Synchronise();
    void SetLabel(int id, const std::string& text);
    void OnHostChange();
    void OnIpChange();
    bool ClockVisible() const { return !m_bNewLayout || m_bCityTab; }

public:
    // The worker's answer, on the UI thread.
    void OnTimeAnswer(unsigned query, const timepages::TimeResult& result);

protected:
    timepages::NtpTexts m_texts;
    bool m_bNewLayout = false;
    bool m_bSntp = false;
    bool m_bCityTab = false;
    bool m_bLoading = false;
    int m_nCity = 0;
    int m_nQueries = 0;
    unsigned m_nQuery = 0; // the query whose answer the page waits for, 0 none
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_bSynced = false;
    int64_t m_tBase = 0;
    int64_t m_tShown = 0;
    int64_t m_nSyncMs = 0; // steady clock at synchronisation
    int64_t m_nLastElapsed = 0;
    std::string m_strHost;
    CBitmap m_bmpBack[3];
    CBitmap m_bmpOld;
    CBitmap m_bmpMap;
    CBitmap m_bmpCity[23];
};

CSetupPage* MakeDstSetupPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeNtpSetupPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);

// The map's strip of city c (1-23), or an empty rectangle.
CRect CityStrip(int city);
