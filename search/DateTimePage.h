// The body the date and time pages share. The Search menu's page of the
// remote search window and the Date/Time page of the local search window are
// one page: the two headings, three date labels in the date order, the time
// label, the value-list and time popups, the day pulled back into its month,
// and Play. What differs is what the two windows answer (their popups,
// resources, date order, whether Play is open), the look of the date labels,
// the field the time popup is opened with, and what Play does with the
// chosen moment: those are the hooks and the look below.
//
// The backup page by date and time has two dates and times that must stay in
// order, its own date order rule, Calculate, Backup and a size label, so it
// keeps its own body; it shares the date texts and value lists (DateFields),
// the look (PageLook) and the time popup's request.
#pragma once

#include <cstdint>

#include "search/DateFields.h"
#include "search/SearchPopups.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

constexpr UINT IDC_DATETIME_PLAY = 482;
constexpr UINT IDC_DATETIME_FIRST_LABEL = 790;  // 790-795
constexpr UINT IDC_DATETIME_DATE = 792;         // 792-794
constexpr UINT IDC_DATETIME_TIME = 795;

// The time popup's request for a time label: the three fields on the shown
// time, under the label, 358 wide.
TimePopupRequest TimeLabelRequest(int hour, int minute, int second, const CWnd& label);

class CDateTimePage : public CSkinDialog, public ISearchPopupClient {
public:
    // How the two pages' date labels and time popup differ.
    struct Look {
        int dateWidth = 70;
        // The date labels light up under the mouse.
        bool dateHover = true;
        // The field the time popup is opened with.
        int timeField = 0;
    };

    ~CDateTimePage() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The popups' results, passed on by the window.
    void OnListChosen(int field, int index) override;
    void OnTimeChosen(int field, int hour, int minute, int second) override;

    const DateSel& Chosen() const { return m_sel; }
    void OnPlay();

    CSkinCaptionButton m_btnPlay;  // 482
    CSkinStatic m_labels[6];       // 790-795

    DECLARE_MESSAGE_MAP()

protected:
    // Month 0-11, day 0-30; the date is pulled into the years the lists
    // offer and the day into its month.
    CDateTimePage(UINT dialogId, const Look& look, int year, int month, int day);

    // What the page's window answers.
    virtual HINSTANCE DateTimeResources() = 0;
    virtual int DateTimeDateFormat() = 0;
    virtual BOOL DateTimePlayEnabled() = 0;
    virtual void DateTimeClosePopups() = 0;
    virtual void DateTimeOpenListPopup(int field, const ListPopupRequest& request, BOOL grid) = 0;
    virtual void DateTimeOpenTimePopup(int field, const TimePopupRequest& request) = 0;
    // Play, once the popups have handed over their values: FALSE stops here.
    virtual BOOL DateTimePlayAllowed() = 0;
    // Play of the chosen moment (`t` its recorder time, negative when the
    // moment has none) and of `chosen` itself.
    virtual void DateTimePlay(std::int32_t t, const DateSel& chosen) = 0;

    void ShowDate();
    void OnDateField(UINT id);
    void OnTimeField();
    void OnMouseMove(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }

    Look m_look;
    DateSel m_sel;
    int m_nDateFormat = 0;
};
