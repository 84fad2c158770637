// The Date/Time view of the local search window: a date and a start time,
// and Play plays every downloaded recording from that moment (or moves a
// running local playback there).
#pragma once

#include "localplay/LocalPlayList.h"
#include "search/DateFields.h"
#include "search/SearchPopups.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

namespace localsearch {

class CLocalSearchDlg;
class ILocalSearchHost;

// Moves a running local playback to `time`: every node plays from its own
// start again; the node that holds `time` (seeked to it), or else the next
// one showing a visible channel, becomes the jump target. False when the
// player or its list is missing or empty, or no node qualifies.
bool MoveRunningPlayback(ILocalSearchHost* host, DWORD time);

class CLocalDateTimePage : public CSkinDialog, public ISearchPopupClient {
public:
    CLocalDateTimePage(CLocalSearchDlg* owner, int year, int month, int day);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnListChosen(int field, int index) override;
    void OnTimeChosen(int field, int hour, int minute, int second) override;
    const DateSel& Chosen() const { return m_sel; }
    void OnPlay();

    CSkinCaptionButton m_btnPlay;  // 482
    CSkinStatic m_labels[6];       // 790-795
    DECLARE_MESSAGE_MAP()

protected:
    void ShowDate();
    void OnDateField(UINT id);
    void OnTimeField();
    void OnMouseMove(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }

    CLocalSearchDlg* m_pOwner;
    DateSel m_sel;
    int m_nDateFormat = 0;
};

} // namespace localsearch
