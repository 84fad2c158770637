// The month calendar page: which days of a year hold recordings, from the
// recorder's year list; a day click asks for that day's segments. One page
// serves the playback search (day request 263, a click forgets the saved
// search) and the backup search (day request 291); local playback draws the
// same model. What the page needs of its window comes through
// ICalendarPageHost, so it has no socket and no session of its own.
#pragma once

#include <vector>

#include "platform/sys/Resource.h"
#include "search/CalendarModel.h"
#include "search/SearchPopupRequests.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class ICalendarPageHost {
public:
    virtual ~ICalendarPageHost() = default;
    virtual HINSTANCE CalendarResources() = 0;
    // The window's year list (its bytes outlive the page's use of them).
    virtual void CalendarYearRecords(const BYTE** data, size_t* size) = 0;
    virtual int CalendarPcYear() = 0;
    virtual BOOL CalendarBusy() = 0;
    virtual void CalendarClosePopups() = 0;
    // The year list: four columns, every row choosable; the choice comes
    // back through OnYearChosen.
    virtual void CalendarOpenYearList(CWnd* page, int field, const ListPopupRequest& request) = 0;
    // Drops the day list and the reply buffer, sends the request with this
    // code and payload and sets the busy flag.
    virtual void CalendarRequestDay(int code, const BYTE (&payload)[DayRequest::kSize]) = 0;
    virtual void CalendarClearSavedSearch() = 0;
    // No year holds recordings: notice category 4, detail 0.
    virtual void CalendarNoRecordings() = 0;
};

struct CalendarPageConfig {
    int dayRequestCode = kPlayInfoDayReq;
    bool dayClickClearsSavedSearch = true;
    UINT background = 1752;
    BYTE openDayMask = 0xFF;  // see CalendarModel::openDayMask
};

constexpr UINT IDD_PLAY_CALENDAR = 226;
constexpr UINT kCalendarYearLabel = 799;
constexpr UINT kCalendarFirstMonth = 890;
constexpr UINT kCalendarFirstDay = 840;

class CPlayCalendarPage : public CSkinDialog {
public:
    CPlayCalendarPage(ICalendarPageHost* host, const CalendarPageConfig& config = {});
    ~CPlayCalendarPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The year list's choice, passed on by the window.
    void OnYearChosen(int field, int row);

    const CalendarModel& Model() const { return m_model; }
    // Read by the window when the day's reply arrives.
    int Year() const { return m_model.year; }
    int Month() const { return m_model.month; }
    int Day() const { return m_model.day; }

    CSkinStatic m_labels[10];         // 790-799
    CSkinTextButton m_months[12];     // 890-901
    CSkinTextButton m_days[31];       // 840-870

    DECLARE_MESSAGE_MAP()

protected:
    void ShowModel();
    void OnMonthButton(UINT id);
    void OnDayButton(UINT id);
    void OnYearLabel();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }

    ICalendarPageHost* m_pHost;
    CalendarPageConfig m_config;
    CalendarModel m_model;
    std::vector<BYTE> m_records;
    CString m_yearTexts[kSearchYearCount];
};
