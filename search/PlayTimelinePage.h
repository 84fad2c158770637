// The playback day timeline: one day's recordings as 16 channel rows over
// the chart, a chosen time picked on it (click, arrows or the time popup),
// and Play from that moment. The page body is CDayTimelinePage; this page
// draws the window's day reply through its channel mask, starts at the saved
// search's time of day, and sends the play through its window.
#pragma once

#include "search/DayTimelinePage.h"

class CRemoteSearchDlg;

// The 24 bytes of PLAY_ON_REQ for a chosen moment: the mask, kinds 0, the
// start, end 0. FALSE when the moment has no recorder time (nothing is sent).
BOOL BuildTimelinePlay(DWORD mask, int year, int month, int day, int seconds, BYTE (&out)[24], DWORD* start);

class CPlayTimelinePage : public CDayTimelinePage {
public:
    // Month 0-11, day 0-30.
    CPlayTimelinePage(CRemoteSearchDlg* owner, int year, int month, int day);
    ~CPlayTimelinePage() override;

    void OnPlay() override;
    void OnPrev() override;

protected:
    HINSTANCE TimelineResources() override;
    int TimelineDateFormat() override;
    void TimelineClosePopups() override;
    void TimelineOpenTimePopup(const TimePopupRequest& request) override;
    Opening TimelineOpening() override;

    CRemoteSearchDlg* m_pOwner;
};
