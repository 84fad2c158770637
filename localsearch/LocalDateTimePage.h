// The Date/Time view of the local search window: a date and a start time,
// and Play plays every downloaded recording from that moment (or moves a
// running local playback there). The page body is the remote search
// window's date and time page (CDateTimePage).
#pragma once

#include "localplay/LocalPlayList.h"
#include "search/DateTimePage.h"

namespace localsearch {

class CLocalSearchDlg;
class ILocalSearchHost;

// Moves a running local playback to `time`: every node plays from its own
// start again; the node that holds `time` (seeked to it), or else the next
// one showing a visible channel, becomes the jump target. False when the
// player or its list is missing or empty, or no node qualifies.
bool MoveRunningPlayback(ILocalSearchHost* host, DWORD time);

class CLocalDateTimePage : public CDateTimePage {
public:
    CLocalDateTimePage(CLocalSearchDlg* owner, int year, int month, int day);

protected:
    HINSTANCE DateTimeResources() override;
    int DateTimeDateFormat() override;
    BOOL DateTimePlayEnabled() override;
    void DateTimeClosePopups() override;
    void DateTimeOpenListPopup(int field, const ListPopupRequest& request, BOOL grid) override;
    void DateTimeOpenTimePopup(int field, const TimePopupRequest& request) override;
    BOOL DateTimePlayAllowed() override;
    void DateTimePlay(std::int32_t t, const DateSel& chosen) override;

    CLocalSearchDlg* m_pOwner;
};

} // namespace localsearch
