// The playback day timeline: one day's recordings as 16 channel rows over
// the chart, a chosen time picked on it (click, arrows or the time popup),
// and Play from that moment. The chart itself (geometry, zoom, scroll, the
// XOR cursor and band) is CTimelineChart; this page holds the labels, the
// legend and the buttons, and starts the play through its window.
#pragma once

#include "search/SearchPopups.h"
#include "search/TimelineChart.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class CRemoteSearchDlg;

constexpr UINT IDC_TIMELINE_CHART = 900;
constexpr UINT IDC_TIMELINE_DATE = 815;
constexpr UINT IDC_TIMELINE_TIME = 816;
constexpr UINT IDC_TIMELINE_PLAY = 482;
constexpr UINT IDC_TIMELINE_PREV = 483;

// The date label's text in the date order (month 0-11, day 0-30).
CString TimelineDateText(int year, int month, int day, int dateFormat);

// The 24 bytes of PLAY_ON_REQ for a chosen moment: the mask, kinds 0, the
// start, end 0. FALSE when the moment has no recorder time (nothing is sent).
BOOL BuildTimelinePlay(DWORD mask, int year, int month, int day, int seconds, BYTE (&out)[24], DWORD* start);

class CPlayTimelinePage : public CSkinDialog, public ITimelineChartHost, public ISearchPopupClient {
public:
    // Month 0-11, day 0-30.
    CPlayTimelinePage(CRemoteSearchDlg* owner, int year, int month, int day);
    ~CPlayTimelinePage() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    int ChosenTime() const { return m_chart.ChosenTime(); }
    CTimelineChart& Chart() { return m_chart; }
    int Year() const { return m_nYear; }
    int Month() const { return m_nMonth; }
    int Day() const { return m_nDay; }

    // ISearchPopupClient: the time popup's result.
    void OnTimeChosen(int field, int hour, int minute, int second) override;
    // ITimelineChartHost
    void OnChartPopupsClose() override;
    void OnChartClick(int seconds) override;
    void OnChartViewChanged() override;

    void OnPlay();
    void OnPrev();
    // Left (-1) or right (+1) arrow.
    void StepTime(int direction);

    CSkinStatic m_labels[27];   // 790-816
    CSkinStatic m_scale[10];    // 820-829
    CSkinCaptionButton m_btnPlay;
    CSkinCaptionButton m_btnPrev;

    DECLARE_MESSAGE_MAP()

protected:
    void SetChosen(int seconds);
    void UpdateScale();
    void OnDateLabel();
    void OnTimeLabel();
    void OnClose() { DestroyWindow(); }

    CRemoteSearchDlg* m_pOwner;
    int m_nYear, m_nMonth, m_nDay;
    CTimelineChart m_chart{this, 402};
    CBitmap m_bmpChart;
    CBitmap m_bmpSegments[6];
};
