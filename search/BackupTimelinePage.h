// The backup day timeline (1021): one day's recordings on the day chart with
// a start mark and an end mark; the period between them is sized and
// downloaded by the backup size code. The marks never cross, and the end can
// reach 24:00:00, which stands for the next midnight.
#pragma once

#include "search/BackupPeriod.h"
#include "search/SearchPageHost.h"
#include "search/TimelineChart.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckBox.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class IBackupTimelineHost : public virtual ISearchPageHost {
public:
    // The window's day list (its bytes outlive the page's use of them).
    virtual void BackupTimelineSegments(const BYTE** data, size_t* size) = 0;
    // Prev: the backup calendar again (an existing one shown, busy cleared).
    // The page closes itself afterwards.
    virtual void BackupTimelinePrev() = 0;
    // The size and start code; null while there is none.
    virtual IBackupSizeComponent* BackupSizeComponent() = 0;
};

constexpr UINT IDD_BACKUP_TIMELINE = 1021;
constexpr UINT kBackupChartId = 1030;
constexpr COLORREF kStartMarkColour = 0xFFFF00;
constexpr COLORREF kEndMarkColour = 0x00FFFF;

// The chart with the backup page's drawing: the empty chart only between
// the marks, the marks drawn up to the right edge itself, and no press while
// the window waits for the recorder.
class CBackupTimelineChart : public CTimelineChart {
public:
    CBackupTimelineChart(ITimelineChartHost* host, ISearchPageHost* page) : CTimelineChart(host, 401), m_pPage(page) {}
    void SetMarks(int start, int end);
    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    ISearchPageHost* m_pPage;
};

class CBackupTimelinePage : public CSkinDialog, public ISearchPopupClient, public ITimelineChartHost,
                            public IBackupPeriodPage {
public:
    CBackupTimelinePage(IBackupTimelineHost* host, int year, int month, int day);
    ~CBackupTimelinePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnTimeChosen(int field, int hour, int minute, int second) override;

    // ITimelineChartHost
    void OnChartPopupsClose() override;
    void OnChartClick(int seconds) override;
    void OnChartViewChanged() override;

    // IBackupPeriodPage
    BOOL BackupPeriod(RangeRecord* out) override;
    unsigned PeriodGeneration() const override { return m_nGeneration; }
    BOOL ShowBackupSize(unsigned generation, DWORD kbyte, const char* text, BOOL enableCalculate,
                        BOOL enableBackup) override;

    int StartSeconds() const { return m_nStart; }
    int EndSeconds() const { return m_nEnd; }
    int CurrentMark() const { return m_nCurrent; }
    const TimelineGeometry& Geometry() const { return m_chart.Geometry(); }
    // Moves the current mark by one pixel's seconds (direction -1 or 1).
    BOOL StepMark(int direction);

    DWORD m_nBackupKByte = 0;
    int m_nShownSize = 0;
    int m_nSizeUnit = 0;

    CSkinStatic m_labels[40];          // 790-829
    CSkinCheckBox m_checkStart;        // 490
    CSkinCheckBox m_checkEnd;          // 491
    CSkinCaptionButton m_btnCalculate; // 480
    CSkinCaptionButton m_btnUnused;    // 481
    CSkinCaptionButton m_btnBackup;    // 482
    CSkinCaptionButton m_btnPrev;      // 483
    CBackupTimelineChart m_chart;

    DECLARE_MESSAGE_MAP()

protected:
    CSkinStatic& Label(UINT id) { return m_labels[id - 790]; }
    void SetMark(int mark, int seconds);
    void ChooseMark(int mark);
    void ShowScale();
    void OnCheckStart() { ChooseMark(0); }
    void OnCheckEnd() { ChooseMark(1); }
    void OnTimeLabel(UINT id);
    void OnOtherLabel(UINT id);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnCalculate();
    void OnBackup();
    void OnPrev();
    void OnClose() { DestroyWindow(); }

    IBackupTimelineHost* m_pHost;
    int m_nYear, m_nMonth, m_nDay;
    int m_nStart = 0;                 // seconds of the day, 0..86,400
    int m_nEnd = 23 * 3600 + 59 * 60 + 59;
    int m_nCurrent = 0;               // 0 the start mark, 1 the end mark
    unsigned m_nGeneration = 0;

public:
    CBitmap m_bmpChart;
    CBitmap m_bmpSegments[6];
};
