// The day timeline of the local search window: one day of the downloaded
// recordings as 16 channel rows over 24 hours (the chart of the playback
// timeline), a chosen time, Play and Prev.
#pragma once

#include <vector>

#include "localsearch/LocalCalendar.h"
#include "search/SearchPopups.h"
#include "search/TimelineChart.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

namespace localsearch {

class CLocalSearchDlg;

// The chart's records of a day list: one per node, the kind as its bar
// (kinds 0-5; a larger kind draws as a plain recording).
std::vector<BYTE> TimelineRecords(const std::vector<DaySegmentNode>& nodes);

class CLocalTimelinePage : public CSkinDialog, public ITimelineChartHost, public ISearchPopupClient {
public:
    CLocalTimelinePage(CLocalSearchDlg* owner, int year, int month, int day, std::vector<DaySegmentNode> nodes);
    ~CLocalTimelinePage() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnTimeChosen(int field, int hour, int minute, int second) override;
    void OnChartPopupsClose() override;
    void OnChartClick(int seconds) override { SetChosen(seconds); }
    void OnChartViewChanged() override { UpdateScale(); }

    int ChosenTime() const { return m_chart.ChosenTime(); }
    const std::vector<DaySegmentNode>& Nodes() const { return m_nodes; }
    void OnPlay();
    void OnPrev();

    CSkinStatic m_labels[27];  // 790-816
    CSkinStatic m_scale[10];   // 820-829
    CSkinCaptionButton m_btnPlay, m_btnPrev;
    DECLARE_MESSAGE_MAP()

protected:
    void SetChosen(int seconds);
    void UpdateScale();
    void OnTimeLabel();
    void OnDateLabel();
    void OnClose() { DestroyWindow(); }

    CLocalSearchDlg* m_pOwner;
    int m_nYear, m_nMonth, m_nDay;
    std::vector<DaySegmentNode> m_nodes;
    std::vector<BYTE> m_records;
    CTimelineChart m_chart{this, 402};
    CBitmap m_bmpChart;
    CBitmap m_bmpSegments[6];
};

} // namespace localsearch
