// The record kind pages: one page class for kinds 0, 1, 2, 4 and 5, driven
// by a per-kind table (tabs, command button, Copy Cam arguments) and by the
// widget-free functions of RecordPagesModel.h. Kind 0 shows the four normal
// profiles, one at a time, between Prev and Next.
#pragma once

#include <array>

#include "setup/RecordPagesModel.h"
#include "setup/SetupPage.h"
#include "ui/SkinSliderCtrl.h"

struct SetupPageEntry;

// The record pages' view of the frame's flags and the page's load context.
recpages::RecordContext RecordContextOf(const CRemoteSetupDlg* frame, const PageContext& ctx);

constexpr int IDC_KIND_TAB = 470;
constexpr int IDC_KIND_COPY_CAM = 483;
constexpr int IDC_KIND_PREV = 484;
constexpr int IDC_KIND_NEXT = 485;
constexpr int IDC_KIND_PROFILE = 838;
constexpr int IDC_KIND_RES = 822;

class CRecordKindPage : public CSetupPage {
public:
    // kind 0: arg is the normal profile; kind 1: the initial tab.
    CRecordKindPage(CRemoteSetupDlg* frame, int kind, UINT dialogId, int arg);
    ~CRecordKindPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;

    void ShowTab(int tab);
    void CheckAllRows();
    void UncheckAllRows();
    void OnRowValue(int r);
    void OnRowOnOff(int r, bool on);
    void OnPrevProfile();
    void OnNextProfile();
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);

    int Kind() const { return m_fields.kind; }
    int Tab() const { return m_nTab; }
    int Profile() const { return m_fields.profile; }
    int AudioRowCount() const { return m_nAudioRows; }
    std::array<bool, 16> CheckedRows() const;

    CSkinCaptionButton m_btnTab[4];
    CSkinCaptionButton m_btnCheckAll, m_btnClearAll, m_btnCommand, m_btnCopyCam;
    CSkinButton m_btnPrev, m_btnNext;
    CSkinStatic m_profileCaption;
    CSkinCheckBox m_checks[16];
    CSkinStatic m_captions[16];
    CSkinSliderCtrl m_sliders[16];
    CSkinStatic m_sliderValues[16];
    CSkinStatic m_resValues[16];
    CSkinCaptionButton m_on[16], m_off[16];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    int Tabs() const { return Kind() == 0 ? 3 : 4; }
    void ShowRow(int r, const recpages::KindRowView& v);
    void SetProfileCaption();

    recpages::KindFields m_fields;
    recpages::RecordContext m_rc;
    int m_nTab = 0;
    int m_nAudioRows = 0;
    int m_nInitialTab = 0;
    CBitmap m_bmpDays;
    CFont m_fontDays;
};

CSetupPage* MakeRecordKindPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
