// The day timeline of the local search window: one day of the downloaded
// recordings as 16 channel rows over 24 hours, a chosen time, Play and Prev.
// The page body is the playback timeline's (CDayTimelinePage); this page
// draws its own day list, starts at the pending local play's time of day and
// plays through the local player.
#pragma once

#include <vector>

#include "localsearch/LocalCalendar.h"
#include "search/DayTimelinePage.h"

namespace localsearch {

class CLocalSearchDlg;

// The chart's records of a day list: one per node, the kind as its bar
// (kinds 0-5; a larger kind draws as a plain recording).
std::vector<BYTE> TimelineRecords(const std::vector<DaySegmentNode>& nodes);

class CLocalTimelinePage : public CDayTimelinePage {
public:
    CLocalTimelinePage(CLocalSearchDlg* owner, int year, int month, int day, std::vector<DaySegmentNode> nodes);
    ~CLocalTimelinePage() override;

    const std::vector<DaySegmentNode>& Nodes() const { return m_nodes; }
    void OnPlay() override;
    void OnPrev() override;

protected:
    HINSTANCE TimelineResources() override;
    int TimelineDateFormat() override;
    void TimelineClosePopups() override;
    void TimelineOpenTimePopup(const TimePopupRequest& request) override;
    Opening TimelineOpening() override;

    CLocalSearchDlg* m_pOwner;
    std::vector<DaySegmentNode> m_nodes;
    std::vector<BYTE> m_records;
};

} // namespace localsearch
