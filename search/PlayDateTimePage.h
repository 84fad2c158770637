// The Search menu's first page: a date and a start time, and Play asks the
// recorder to play the chosen channels from that moment. The page body is
// the one the local Date/Time page shares (CDateTimePage).
#pragma once

#include "search/DateTimePage.h"
#include "search/SearchPageHost.h"

class IPlayDateTimeHost : public virtual ISearchPageHost {
public:
    // Sends the play request and, with a session, saves the search, marks the
    // play pending, repaints the main window's playback strip and closes the
    // search window.
    virtual void DateTimeStartPlay(const PagePlayRequest& request) = 0;
};

constexpr UINT IDD_PLAY_DATETIME = 224;

class CPlayDateTimePage : public CDateTimePage {
public:
    explicit CPlayDateTimePage(IPlayDateTimeHost* host);
    ~CPlayDateTimePage() override;

protected:
    CPlayDateTimePage(IPlayDateTimeHost* host, const DateSel& today);

    HINSTANCE DateTimeResources() override;
    int DateTimeDateFormat() override;
    BOOL DateTimePlayEnabled() override;
    void DateTimeClosePopups() override;
    void DateTimeOpenListPopup(int field, const ListPopupRequest& request, BOOL grid) override;
    void DateTimeOpenTimePopup(int field, const TimePopupRequest& request) override;
    BOOL DateTimePlayAllowed() override;
    void DateTimePlay(std::int32_t t, const DateSel& chosen) override;

    IPlayDateTimeHost* m_pHost;
};
