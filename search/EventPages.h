// The event pages of the remote search window: the event search page (1026)
// asks the recorder for the events between two moments, and the playback
// event list (225) shows them by kind and plays one.
#pragma once

#include "search/DateFields.h"
#include "search/EventList.h"
#include "search/SearchPageHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class IEventPagesHost : public virtual ISearchPageHost {
public:
    // The search: when the saved search is marked saved it is cleared with
    // its saved lists; then INTERVAL_INFO_REQ goes out with this record and
    // the window is busy.
    virtual void EventSearchRequest(const RangeRecord& range) = 0;
    // The window's list of event records (its bytes outlive the page's use).
    virtual void EventListRecords(const BYTE** data, size_t* size) = 0;
    virtual SavedSearch EventSavedSearch() = 0;
    virtual void EventSetSavedEventIndex(DWORD index) = 0;
    // The video window's play table: cleared, then an event play with this
    // filter and row and no entries.
    virtual void EventSetPlayTable(int filter, int row) = 0;
    // The recorder's words of the event played, kept by the session.
    virtual void EventKeepPlayAbsTime(const BYTE (&wordA)[4], const BYTE (&wordB)[4]) = 0;
    // As IPlayDateTimeHost::DateTimeStartPlay.
    virtual void EventStartPlay(const PagePlayRequest& request) = 0;
    // Nothing to play: the main window's playback strip is repainted and the
    // search window closes without a request.
    virtual void EventCloseWindow() = 0;
    // Prev of the list: the event search page again.
    virtual void EventListPrev() = 0;
};

constexpr UINT IDD_EVENT_SEARCH = 1026;
constexpr UINT IDD_PLAY_EVENT_LIST = 225;

// Which side and part a field of the event search page is: 0-2 the start's
// date labels, 4-6 the end's; 3 and 7 the times.
class CEventSearchPage : public CSkinDialog, public ISearchPopupClient {
public:
    explicit CEventSearchPage(IEventPagesHost* host);
    ~CEventSearchPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnListChosen(int field, int index) override;
    void OnTimeChosen(int field, int hour, int minute, int second) override;

    const DateSel& Start() const { return m_start; }
    const DateSel& End() const { return m_end; }

    CSkinStatic m_labels[14];        // 790-803
    CSkinCaptionButton m_btnSearch;  // 482

    DECLARE_MESSAGE_MAP()

protected:
    void ShowDates();
    void ShowTimes();
    void OnDateField(UINT id);
    void OnTimeField(UINT id);
    void OnSearch();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }
    // Whether the start lies strictly before the end.
    static bool Ordered(const DateSel& start, const DateSel& end);

    IEventPagesHost* m_pHost;
    DateSel m_start, m_end;
    int m_nDateFormat = 0;
};

class CPlayEventListPage : public CSkinDialog {
public:
    explicit CPlayEventListPage(IEventPagesHost* host);
    ~CPlayEventListPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int Filter() const { return m_nFilter; }
    int SelectedRow() const { return m_nSelected; }
    const EventItems& Items() const { return m_items; }
    void SetFilter(int filter);

    CSkinCaptionButton m_btnFilter[3];  // 470-472
    CEventListCtrl m_list;              // 914
    CSkinCaptionButton m_btnPrev;       // 481
    CSkinCaptionButton m_btnPlay;       // 482

    DECLARE_MESSAGE_MAP()

protected:
    void FillList();
    void SelectRow(int row);
    void OnFilterButton(UINT id);
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnPrev();
    void OnPlay();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnClose() { DestroyWindow(); }

    IEventPagesHost* m_pHost;
    EventItems m_items;
    int m_nFilter = kEventAlarm;
    int m_nSelected = -1;
    int m_nDateFormat = 0;
};
