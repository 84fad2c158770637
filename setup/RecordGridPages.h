// The record pages that edit cell grids: the motion regions of each camera
// over its live picture, the read-only week of schedule profiles, and the
// schedule profile page that defines profiles 1-8 and paints them onto the
// week. What they load and write lives in RecordGridModel.
#pragma once

#include "setup/SetupPage.h"
#include "ui/GridCtrls.h"

struct SetupPageEntry;

constexpr int IDC_SETUP_GRID = 437;
constexpr UINT_PTR kMotionRefreshTimer = 21083;
constexpr UINT kMotionRefreshMs = 100;
constexpr int kProfilePageWidth = 816;
constexpr int kProfilePageHeight = 437;

class CMotionRegionPage : public CSetupPage {
public:
    explicit CMotionRegionPage(CRemoteSetupDlg* frame);
    ~CMotionRegionPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Leave() override;

    // Shows camera n (0-15): its picture and its cells, each byte written
    // back as 0 or 1.
    void SelectCamera(int n);
    int Camera() const { return m_nCamera; }

    CMotionGridCtrl m_grid;
    CSkinCaptionButton m_btnCheckAll;
    CSkinCaptionButton m_btnClearAll;
    CSkinCaptionButton m_btnBack;
    CSkinCaptionButton m_btnCamera[16];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void InitGrid();
    void Grab();
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();

    int m_nChannels = 16;
    int m_nCamera = 0;
};

class CRecordSchedulePage : public CSetupPage {
public:
    explicit CRecordSchedulePage(CRemoteSetupDlg* frame);
    ~CRecordSchedulePage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    bool HasGrid() const { return m_bGrid; }

    CScheduleGridCtrl m_grid;
    CSkinCaptionButton m_btnProfiles;
    CSkinStatic m_dayLabels[7];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    void ShowGrid();
    void OnDestroy();

    bool m_bGrid = false;
};

class CScheduleProfilePage : public CSetupPage {
public:
    explicit CScheduleProfilePage(CRemoteSetupDlg* frame);
    ~CScheduleProfilePage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;

    void SelectProfile(int n);
    int Profile() const { return m_grid.m_nProfile; }
    bool HasGrid() const { return m_bGrid; }
    // Label i is control 790 + i.
    CSkinStatic& Label(int i) { return m_labels[i]; }

    CScheduleGridCtrl m_grid;
    CSkinCaptionButton m_btnFill;
    CSkinCaptionButton m_btnBack;
    CSkinCheckBox m_radios[9];

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void ShowGrid();
    void UpdateSummary(int profile);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnNcHitTest(CPoint point);
    void OnDestroy();

    CSkinStatic m_labels[33];
    bool m_bGrid = false;
};

// The registry's makers.
CSetupPage* MakeMotionRegionPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeRecordSchedulePage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeScheduleProfilePage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
