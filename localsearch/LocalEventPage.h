// The Event view of the local search window: the alarm, motion and audio
// segments of every downloaded recording, one list per kind with the newest
// event first, and Play, which starts local playback of the chosen segment
// (handing the video window the whole list of that kind so that playback can
// go on from event to event) or moves a running one to it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "search/EventList.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

namespace localsearch {

class CLocalSearchDlg;

constexpr int IDC_LOCAL_EVENT_ALARM = 470;  // 470-472: alarm, motion, audio
constexpr int IDC_LOCAL_EVENT_LIST = 914;
constexpr int IDC_LOCAL_EVENT_PLAY = 482;

// One listed event segment. `index` counts the items of its kind from 0 in
// list order and is also where its recording name sits in that kind's name
// table.
struct LocalEventItem {
    static constexpr size_t kSize = 16;
    DWORD kind = 0;  // 1 alarm, 2 motion, 4 audio
    DWORD index = 0;
    DWORD start = 0;
    DWORD end = 0;
    // The 16 bytes the video window's play table keeps: the four words in
    // order, little-endian.
    void Encode(BYTE (&out)[kSize]) const;
};

// The lists of one scan of the Download folder.
struct LocalEventLists {
    std::vector<LocalEventItem> items;
    // The recording name of each item, by kind (alarm, motion, audio) and
    // the item's index.
    std::array<std::vector<std::string>, 3> names;
    // Items found past the cap and left out.
    size_t dropped = 0;

    int Count(int kind) const;
    const std::vector<std::string>* Names(int kind) const;
    // The item of `kind` whose index is `index`, null when none.
    const LocalEventItem* Find(int kind, int index) const;
};

// Every segment of kind 1, 2 or 4 whose start is before its end, of the
// tagged recordings of `folder` (with its trailing '/') ordered by signed
// earliest start (equal starts keep name order), segments in file order. At
// most kMaxLocalItems items; further ones are dropped and traced. Parts that
// do not open are skipped.
LocalEventLists ScanLocalEvents(const std::string& folder);

class CLocalEventPage : public CSkinDialog {
public:
    explicit CLocalEventPage(CLocalSearchDlg* owner);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    const LocalEventLists& Lists() const { return m_lists; }
    int Filter() const { return m_nFilter; }
    // The selected item's index within the kind shown, -1 for none.
    int Selected() const { return m_nSelected; }
    void SetFilter(int filter);
    void OnPlay();

    CSkinCaptionButton m_btnFilter[3];  // 470-472
    CEventListCtrl m_list;              // 914
    CSkinCaptionButton m_btnPlay;       // 482
    DECLARE_MESSAGE_MAP()

protected:
    void FillList();
    void SelectRow(int row);
    void OnFilterButton(UINT id);
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnClose() { DestroyWindow(); }
    // Moves the running playback to the node of `item`; false when none
    // runs.
    bool JumpRunningPlayback(const LocalEventItem& item, const std::string& name);

    CLocalSearchDlg* m_pOwner;
    LocalEventLists m_lists;
    int m_nFilter = kEventAlarm;
    int m_nSelected = -1;
    int m_nDateFormat = 0;
};

} // namespace localsearch
