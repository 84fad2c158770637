// The two grid views of an operation record, read-only, each with a Before
// and an After button and Prev: a camera's motion area over its current
// picture (refreshed every 100 ms), and the week's record schedule (on/off
// hours or profile numbers). The grids are decoded once when a view opens;
// Before and After only switch between them.
#pragma once

#include <array>

#include "search/LogViewHost.h"
#include "ui/GridCtrls.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

constexpr UINT IDD_LOG_SCHEDULE = 1000;
constexpr UINT IDD_LOG_MOTION_REGION = 1001;
constexpr UINT IDC_LOG_GRID = 437;
constexpr UINT IDC_LOG_BEFORE = 480;
constexpr UINT IDC_LOG_AFTER = 481;
constexpr UINT IDC_LOG_PREV = 482;
constexpr UINT IDC_LOG_FIRST_DAY = 790;
constexpr UINT_PTR REGION_TIMER = 21083;
constexpr UINT kRegionRefreshMs = 100;

class CLogMotionRegionPage : public CSkinDialog {
public:
    CLogMotionRegionPage(ILogViewHost* host, int origin, int record, int subKind);
    ~CLogMotionRegionPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnBefore();
    void OnAfter();
    void OnPrev();

    CMotionGridCtrl m_grid;
    CSkinCaptionButton m_btnBefore, m_btnAfter, m_btnPrev;
    int m_nOrigin, m_nRecord, m_nSubKind;
    int m_nView = 0; // 0 before, 1 after
    int m_nCamera = 0;
    std::array<BYTE, 99> m_before{};
    std::array<BYTE, 99> m_after{};

    DECLARE_MESSAGE_MAP()

protected:
    void Show(int view);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();

    ILogViewHost* m_pHost;
};

class CLogSchedulePage : public CSkinDialog {
public:
    // mode 0: on/off schedule (sub-kind 15); 1: profile schedule (20).
    CLogSchedulePage(ILogViewHost* host, int origin, int record, int mode);
    ~CLogSchedulePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnBefore();
    void OnAfter();
    void OnPrev();

    CScheduleGridCtrl m_grid;
    CSkinCaptionButton m_btnBefore, m_btnAfter, m_btnPrev;
    CSkinStatic m_dayLabels[7];
    int m_nOrigin, m_nRecord, m_nMode;
    int m_nView = 0;
    // day x 24 + hour
    std::array<BYTE, 168> m_before{};
    std::array<BYTE, 168> m_after{};
    std::array<BYTE, 168> m_shown{};

    DECLARE_MESSAGE_MAP()

protected:
    void Show(int view);
    void OnClose() { DestroyWindow(); }
    void OnDestroy();

    ILogViewHost* m_pHost;
};
