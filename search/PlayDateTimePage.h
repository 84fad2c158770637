// The Search menu's first page: a date and a start time, and Play asks the
// recorder to play the chosen channels from that moment.
#pragma once

#include "search/DateFields.h"
#include "search/SearchPageHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class IPlayDateTimeHost : public virtual ISearchPageHost {
public:
    // Sends the play request and, with a session, saves the search, marks the
    // play pending, repaints the main window's playback strip and closes the
    // search window.
    virtual void DateTimeStartPlay(const PagePlayRequest& request) = 0;
};

constexpr UINT IDD_PLAY_DATETIME = 224;

class CPlayDateTimePage : public CSkinDialog, public ISearchPopupClient {
public:
    explicit CPlayDateTimePage(IPlayDateTimeHost* host);
    ~CPlayDateTimePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The popups' results, passed on by the window.
    void OnListChosen(int field, int index) override;
    void OnTimeChosen(int field, int hour, int minute, int second) override;

    const DateSel& Chosen() const { return m_sel; }

    CSkinCaptionButton m_btnPlay;  // 482
    CSkinStatic m_labels[6];       // 790-795

    DECLARE_MESSAGE_MAP()

protected:
    void ShowDate();
    void OnDateField(UINT id);
    void OnTimeField();
    void OnPlay();
    void OnMouseMove(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }

    IPlayDateTimeHost* m_pHost;
    DateSel m_sel;
    int m_nDateFormat = 0;
};
