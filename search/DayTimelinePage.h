// The body the day timelines share. The playback timeline of the remote
// search window and the local timeline of the local search window are one
// page: the 16 channel rows over the chart, the legend, the date, the chosen
// time (click, arrows or the time popup), the hour scale, Play and Prev. What
// differs is what the two windows answer (their popups, resources, date
// order), what the chart draws, where the chosen time starts, whether Play is
// open, and what Play and Prev do: those are the hooks below.
//
// The backup timeline has two marks, check boxes and other buttons, and its
// own chart drawing, so it is a page of its own; it shares the labels, the
// legend, the hour scale, the bitmaps and the arrow keys through the free
// functions here.
#pragma once

#include "search/SearchPopups.h"
#include "search/TimelineChart.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

constexpr UINT IDC_TIMELINE_CHART = 900;
constexpr UINT IDC_TIMELINE_DATE = 815;
constexpr UINT IDC_TIMELINE_TIME = 816;
constexpr UINT IDC_TIMELINE_PLAY = 482;
constexpr UINT IDC_TIMELINE_PREV = 483;

// The date label's text in the date order (month 0-11, day 0-30).
CString TimelineDateText(int year, int month, int day, int dateFormat);

// Left (-1) or right (+1) for an arrow key press, else 0.
int TimelineArrowKey(const MSG* msg);

// The labels every day chart page has, by id: `from790` holds 790-814 (the
// two headings with `heading0` and `heading1`, the channel heading, the 16
// row labels and the legend icons with their tooltips), `from820` holds
// 820-829 (the four hour labels and the legend names).
void SetUpDayChartLabels(CSkinStatic* from790, CSkinStatic* from820, UINT heading0, UINT heading1);
// A clickable label on the value body that does not light up under the
// mouse (the date, the backup size), 14 high.
void SetUpDateLabel(CSkinStatic& l, int x, int y, int w);
// The four hour labels for the chart's view; each is hidden while its text
// changes.
void ShowHourScale(CSkinStatic* hourLabels, const TimelineGeometry& geometry);
// Loads the empty chart and the six bars from the current resource module
// and gives them, with the page's background, to the chart.
void LoadDayChartBitmaps(CTimelineChart& chart, HBITMAP pageBackground, CBitmap& empty, CBitmap (&bars)[6]);

class CDayTimelinePage : public CSkinDialog, public ITimelineChartHost, public ISearchPopupClient {
public:
    ~CDayTimelinePage() override;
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

    virtual void OnPlay() = 0;
    virtual void OnPrev() = 0;
    // Left (-1) or right (+1) arrow.
    void StepTime(int direction);

    CSkinStatic m_labels[27];   // 790-816
    CSkinStatic m_scale[10];    // 820-829
    CSkinCaptionButton m_btnPlay;
    CSkinCaptionButton m_btnPrev;

    DECLARE_MESSAGE_MAP()

protected:
    // Month 0-11, day 0-30.
    CDayTimelinePage(UINT dialogId, int year, int month, int day);

    // What the page's window answers.
    virtual HINSTANCE TimelineResources() = 0;
    virtual int TimelineDateFormat() = 0;
    virtual void TimelineClosePopups() = 0;
    virtual void TimelineOpenTimePopup(const TimePopupRequest& request) = 0;
    // What the page shows as it opens, once its controls exist: the day's
    // records for the chart (the chart copies them) and the
    // channel mask they are drawn through, the chosen time, and whether Play
    // may be pressed.
    struct Opening {
        const BYTE* records = nullptr;
        size_t size = 0;
        DWORD channelMask = 0xFFFFFFFF;
        int chosen = 0;
        BOOL playEnabled = TRUE;
    };
    virtual Opening TimelineOpening() = 0;

    // The page background, the empty chart and the bars, from the current
    // resource module, handed to the chart.
    void LoadBitmaps();
    void SetChosen(int seconds);
    void UpdateScale();
    void OnDateLabel() { TimelineClosePopups(); }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimeLabel();
    void OnClose() { DestroyWindow(); }

    int m_nYear, m_nMonth, m_nDay;
    CTimelineChart m_chart{this, 402};
    CBitmap m_bmpChart;
    CBitmap m_bmpSegments[6];
};
