// The small system pages (ETC, smart, alarm timer and key switch) and the
// PTZ pages (receivers, their limits, the controller). Each reads its rows
// from the image when it opens and writes a field the moment a value is
// chosen, through the widget-free functions of SystemEtcModel.h.
#pragma once

#include <algorithm>

#include "setup/SetupPage.h"
#include "setup/SystemEtcModel.h"
#include "ui/SkinSliderCtrl.h"

struct SetupPageEntry;

// The first tab button of these pages.
constexpr int IDC_SYS_TAB = 470;

// A page with no tabs. Its DrawBars paints the page from the two edge bitmaps and the body bitmap.
// Values come back from the list and number pickers through the OnListChosen and OnNumberEntered
// overrides, each with the code the page gave its picker.
class CEtcPage : public CSetupPage {
public:
    explicit CEtcPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnNumberEntered(int code, int value) override;
    // Not an override; the page calls it for the row label whose id it is given.
    void OnRowValue(int id);

    CSkinStatic m_labels[4]; // 790-793

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    CBitmap m_bmpEdge[2];
    CBitmap m_bmpBody;
};

class CSmartPage : public CSetupPage {
public:
    explicit CSmartPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A plain message handler rather than an override, so the message map reaches it; the slider
    // sends its position in the WPARAM and LPARAM.
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    // Row is 0 or 1, picking the pair from m_on and m_off, which hold one button per row.
    void OnSmart(int row, bool on);

    CSkinStatic m_labels[4]; // 790-793
    CSkinCaptionButton m_on[2], m_off[2];
    CSkinSliderCtrl m_slider;

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    CBitmap m_bmpRow;
};

class CAlarmTimerPage : public CSetupPage {
public:
    explicit CAlarmTimerPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnNumberEntered(int code, int value) override;
    // Switches the two tab buttons and relabels the rows; m_nTab holds the current tab for Tab().
    void ShowTab(int tab);
    int Tab() const { return m_nTab; }

    CSkinCaptionButton m_btnTab[2];
    CSkinCaptionButton m_btnPrev;
    CSkinStatic m_labels[4]; // 790-793

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    void OnLButtonDown(UINT, CPoint) { Default(); } // the page closes no picker
    void ShowLabels();
    void OnRowValue(int id);

    // The page opens on the first tab.
    int m_nTab = 0;
    syspages::AlarmSaved m_saved;
    syspages::OptionSnapshot m_snap;
    CBitmap m_bmpRow;
};

// The PTZ receivers (three tabs) and the controller (the same tabs over one
// value, no row marks).
class CPtzSetupPage : public CSetupPage {
public:
    // The flag is fixed at construction and chooses between the receiver rows and the single
    // controller row.
    CPtzSetupPage(CRemoteSetupDlg* frame, bool controller);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    void ShowTab(int tab);
    void OnRowValue(int r);
    int Tab() const { return m_nTab; }
    bool IsController() const { return m_bController; }

    // The three tabs; the receivers and the controller use the same set.
    CSkinCaptionButton m_btnTab[3];
    CSkinCaptionButton m_btnCheckAll, m_btnClearAll, m_btnNext;
    // Sixteen of each row control, because no more rows are ever shown (see Rows).
    CSkinCheckBox m_checks[16];
    CSkinStatic m_captions[16];
    CSkinSliderCtrl m_sliders[16];
    CSkinStatic m_values[16];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    // The controller always has one row. The receivers get one row per channel, capped at the
    // array size: 8 channels give 8 rows, and 24 channels give 16.
    int Rows() const { return m_bController ? 1 : std::min(m_ctx.channels, 16); }
    std::vector<int> Targets(int r);
    void ShowRowValue(int r);

    bool m_bController;
    int m_nTab = 0;
    syspages::PtzFields m_fields;
    syspages::OptionSnapshot m_snap;
};

class CPtzLimitPage : public CSetupPage {
public:
    explicit CPtzLimitPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    void ShowTab(int tab);
    int Tab() const { return m_nTab; }

    // Four tabs, one more than the receiver page, with a back button in place of the next button.
    CSkinCaptionButton m_btnTab[4];
    CSkinCaptionButton m_btnCheckAll, m_btnClearAll, m_btnPrev;
    CSkinCheckBox m_checks[16];
    CSkinStatic m_captions[16];
    CSkinSliderCtrl m_sliders[16];
    CSkinStatic m_values[16];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    // Same cap as the receiver page: min(channels, 16), so the sixteen-entry control arrays are
    // never overrun.
    int Rows() const { return std::min(m_ctx.channels, 16); }

    int m_nTab = 0;
};

// Builds the page named by the entry and returns it as the base type.
CSetupPage* MakeSystemEtcPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
