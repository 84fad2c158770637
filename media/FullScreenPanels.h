// The three panels of full screen: the layout toolbar at the bottom centre
// of the monitor, the picture-in-picture view in a corner, and the digital
// zoom rectangle inside that view. The video window creates them when it
// goes full screen and destroys them when it leaves. Everything here runs
// on the UI thread; the view copies its picture from the video window on a
// UI timer rather than painting from a worker.
#pragma once

#include <QImage>

#include "platform/win/Wnd.h"
#include "ui/SkinButton.h"

class CVideoWnd;

constexpr UINT IDD_LAYOUT_TOOLBAR = 107;
constexpr UINT IDD_DIGITAL_ZOOM = 10046;
constexpr UINT IDD_PIP_VIEW = 10047;
constexpr UINT_PTR TIMER_TOOLBAR_SHOW = 21028;
constexpr UINT_PTR TIMER_TOOLBAR_HIDE = 21029;
constexpr UINT kToolbarShowMs = 100;
constexpr UINT kToolbarHideMs = 4000;
constexpr UINT_PTR TIMER_PIP_REFRESH = 1;
constexpr UINT kPipRefreshMs = 33;
constexpr int kToolbarWidth = 399;
constexpr int kToolbarHeight = 44;
constexpr BYTE kPanelAlpha = 150;
constexpr int kPipFrame = 9;
constexpr int kZoomSteps = 9;
constexpr COLORREF kZoomFramePen = 0x0000FF;

// The command ids of the toolbar: 400..408 the nine layouts, 409 ESC, 410 Zoom.
constexpr int kToolbarFirstId = 400;
constexpr int kToolbarEscId = 409;
constexpr int kToolbarZoomId = 410;

class CLayoutToolbarDlg : public CWnd {
public:
    explicit CLayoutToolbarDlg(CVideoWnd* owner);
    ~CLayoutToolbarDlg() override;

    // Creates the hidden tool window (owned by the video window) with its
    // buttons, and starts the show timer.
    BOOL Create();
    using CWnd::Create;
    // Bottom-centred on the monitor, top-most, with the given alpha and the
    // magenta key. It shows when the show timer fires.
    void PlaceOnMonitor(const CRect& monitor, BYTE alpha);
    // 1: show and restart the hide timer; 0: hide.
    void ShowToolbar(BOOL show);
    void EnableZoom(BOOL enable);
    CSkinButton* Button(int id);
    // The tooltip text of a button id (empty for other ids).
    static std::string TooltipText(int id);

protected:
    DECLARE_MESSAGE_MAP()
    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CVideoWnd* m_pOwner;
    CSkinButton m_buttons[11];  // 410, 409, 408 ... 400
    QImage m_left, m_middle, m_right;
};

class CPipViewDlg;

class CDigitalZoomDlg : public CWnd {
public:
    explicit CDigitalZoomDlg(CVideoWnd* owner);
    // A child of the view, hidden; sizes from the view's picture area,
    // centred on the view.
    BOOL Create(CPipViewDlg* view);
    using CWnd::Create;

    // Moves the rectangle so its centre is at the view's client point, kept
    // inside the picture area.
    void CenterOn(int x, int y);
    // Moves left and top of r (client coordinates of the view) so that r lies
    // inside the picture area; true when it moved.
    bool ClampToPicture(CRect* r) const;
    // The wheel: delta > 0 a smaller rectangle, < 0 a larger one.
    void Wheel(int delta);
    int GetZoomStep() const { return m_nZoomStep; }
    CSize GetZoomSize(int step) const;
    CSize GetSize() const { return CSize(m_nWidth, m_nHeight); }
    CPoint GetCentre() const { return m_ptCentre; }
    BOOL HasZoomFocus() const { return m_bZoomFocus; }
    // Takes the keyboard focus and draws the red frame (an activating
    // position change does the same).
    void TakeFocus();
    // The rectangle in the view's client coordinates.
    CRect RectInView() const;

protected:
    DECLARE_MESSAGE_MAP()
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);

private:
    void MoveTo(int left, int top);
    void Changed();

    CVideoWnd* m_pOwner;
    CPipViewDlg* m_pView = nullptr;
    int m_nWidth = 1, m_nHeight = 1;
    int m_nZoomStep = 3;
    CPoint m_ptCentre{0, 0};
    BOOL m_bZoomFocus = TRUE;
    QImage m_background;
    CSize m_sizes[kZoomSteps];
    bool m_bDrag = false;
    CPoint m_ptGrab{0, 0};
};

class CPipViewDlg : public CWnd {
public:
    explicit CPipViewDlg(CVideoWnd* owner);
    ~CPipViewDlg() override;

    void SetMonitorRect(const CRect& monitor);
    BOOL Create();
    using CWnd::Create;
    void SetCorner(int corner);
    // The picture area (w - 18) x (h - 18), never below 1 x 1.
    CSize PictureSize() const;
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    CRect WindowRectOnScreen() const { return m_rcWindow; }

    BYTE m_bPipDraw = 0;
    BYTE m_bPipShown = 0;

    // One refresh pass: the picture of the lowest visible channel (channel 0
    // when none) into the picture area. Returns the channel drawn, -1 when
    // nothing was drawn.
    int RefreshPicture();
    const QImage& Picture() const { return m_picture; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);

private:
    CVideoWnd* m_pOwner;
    CRect m_rcMonitor{0, 0, 0, 0};
    int m_nWidth = 0, m_nHeight = 0;
    CRect m_rcWindow{0, 0, 0, 0};
    QImage m_frame[8];
    QImage m_picture;
};
