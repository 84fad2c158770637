// The PTZ panels of the main window: the pan/zoom panel (arrows held down
// move the camera), the preset keypad (presets, learn, tours, the dome's own
// menu) and the dome menu. Frameless tool windows over the video area,
// dragged by their background and snapped to the video area's edges.
//
// PtzPanels is the main window's UI-side object that opens, places and
// closes them; the session keeps the PTZ state and sends every request. The
// session reaches this object only through IPtzPanels, whose calls post to
// the UI thread.
#pragma once

#include <QObject>

#include <atomic>
#include <memory>

#include "session/SessionHost.h"
#include "session/SessionWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinResources.h"

// What the panels need of the main window.
class IPtzOwner {
public:
    virtual ~IPtzOwner() = default;
    virtual CWnd* MainWnd() = 0;
    // Null while not connected.
    virtual CSessionWnd* Session() = 0;
    // The panels' opacity setting.
    virtual BYTE PanelOpacity() { return 255; }
    // The main window's client rectangle and the video area, in screen
    // coordinates.
    virtual CRect MainClientOnScreen() = 0;
    virtual BOOL GetVideoAreaOnScreen(CRect* area) = 0;
    virtual BOOL IsLiveOn() = 0;
    // The main window's Pan and Zoom buttons.
    virtual void SetPtzButtons(int panState, int zoomState)
    {
        (void)panState;
        (void)zoomState;
    }
};

class PtzPanels;
class PtzPoster;

constexpr UINT IDD_PAN_ZOOM = 111;
constexpr UINT IDD_PRESET_KEYPAD = 991;
constexpr UINT IDD_DOME_MENU = 994;

class CPanZoomDlg : public CSkinDialog {
public:
    CPanZoomDlg(PtzPanels* panels, CWnd* owner, BYTE alpha);
    ~CPanZoomDlg() override;

    void SetMode(int mode);
    // The PTZ channel's reply: arrows and preset buttons on or off.
    void EnableMoves(BOOL enable);
    void SetPresetState(int state);

    enum { kPan, kZoom, kClose, kUp, kRight, kLeft, kDown, kPresetPan, kPresetZoom, kButtons };
    CSkinButton m_btn[kButtons];
    int m_nPtzMode = 0;
    BYTE m_nAlpha;
    BYTE m_bDomeMenuOpen = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPanButton();
    void OnZoomButton();
    void OnCloseButton();
    LRESULT OnSkinButtonPress(WPARAM wParam, LPARAM lParam);
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);
    void ApplyPresetVisibility();

    PtzPanels* m_pPanels;
};

class CPresetKeypadDlg : public CSkinDialog {
public:
    CPresetKeypadDlg(PtzPanels* panels, CWnd* owner, BYTE alpha);
    ~CPresetKeypadDlg() override;

    void SetMode(int mode);  // 0 preset, 1 learn: as the Preset and Learn buttons

    enum { kPreset, kLearn, kDome, kSet, kCall, kOk, kClose, kDigit1, kDigit0 = kDigit1 + 9, kTour, kButtons };
    CSkinCaptionButton m_btn[kButtons];
    int m_nKeypadMode = 0;
    int m_nKeypadAction = 1;
    int m_nKeypadNumber = 0;
    BYTE m_nAlpha;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);
    void OnPreset();
    void OnLearn();
    void OnSet();
    void OnCall();
    void OnTour();
    void OnDigit(int value);
    void OnOk();
    void OnDome();
    void RepaintNumber();

    PtzPanels* m_pPanels;
    CFont m_numberFont;
};

class CDomeMenuDlg : public CSkinDialog {
public:
    CDomeMenuDlg(PtzPanels* panels, CWnd* owner, BYTE alpha);
    ~CDomeMenuDlg() override;

    enum { kSel, kPrev, kClose, kButtons };
    CSkinButton m_btn[kButtons];
    BYTE m_nAlpha;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSel();
    void OnPrev();
    void OnCloseButton();
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);

    PtzPanels* m_pPanels;
};

// The owner registers it with the session (SetPtzPanels) and unregisters
// it before it is deleted.
class PtzPanels : public IPtzPanels {
public:
    explicit PtzPanels(IPtzOwner* owner);
    ~PtzPanels() override;
    PtzPanels(const PtzPanels&) = delete;
    PtzPanels& operator=(const PtzPanels&) = delete;

    // The main window's Pan (mode 0) and Zoom (1) commands: opens the panel
    // in that mode, switches it, or closes the panels when it is already in
    // that mode.
    void OnPanCommand() { OnModeCommand(0); }
    void OnZoomCommand() { OnModeCommand(1); }
    void ShowPtzPanel(int mode);
    void ClosePtzPanels();
    void ShowPresetKeypad(int mode);
    void ClosePresetKeypad();
    void ShowDomeMenu();
    void CloseDomeMenu();
    void OnPtzRelease(int flag);
    // WM_DIGITAL_PAN (released, direction 0-4) and WM_PTZ_PRESET (key, number).
    void OnDigitalPan(BOOL released, int direction);
    void OnPtzPreset(int key, int number);

    // The panel is moving to (x, y) with size (cx, cy): where it may go.
    // `panZoom` is the pan/zoom panel's rectangle for the dome menu (null
    // for the other panels).
    static CPoint SnapToVideoArea(int x, int y, int cx, int cy, const CRect& video, const CRect* panZoom);
    void Snap(CWnd* panel, WINDOWPOS* wp);

    BOOL IsDomeMenuOpen() const { return m_pPanZoomDlg && m_pPanZoomDlg->m_bDomeMenuOpen; }
    CPanZoomDlg* PanZoom() const { return m_pPanZoomDlg; }
    CPresetKeypadDlg* Keypad() const { return m_pKeypadDlg; }
    CDomeMenuDlg* DomeMenu() const { return m_pDomeMenuDlg; }
    CSessionWnd* Session() const { return m_pOwner->Session(); }
    // The resource library, which each panel makes current while it loads.
    HINSTANCE Resources() const { return SkinResourcesOf(m_pOwner->MainWnd()); }
    BOOL HasPresetRight() const;

    // Hides a panel and closes it once its handler has returned.
    void CloseLater(CWnd* panel);

    // IPtzPanels: from any thread, acted on by the UI thread.
    void PostPtzAck(BOOL hasPtz, BOOL keypadMode) override;
    void PostPresetButtonState(int state) override;
    void PostClosePanels() override;

private:
    void OnModeCommand(int mode);
    void Place(CWnd* panel, int x, int y);
    template <class T> void Destroy(T*& panel);

    IPtzOwner* m_pOwner;
    CPanZoomDlg* m_pPanZoomDlg = nullptr;
    CPresetKeypadDlg* m_pKeypadDlg = nullptr;
    CDomeMenuDlg* m_pDomeMenuDlg = nullptr;
    // Lives on the UI thread: posted calls run there, and die with it.
    std::unique_ptr<PtzPoster> m_poster;
    // Counts the pan/zoom panel's openings: a close posted for an earlier
    // opening leaves a panel opened since alone.
    std::atomic<unsigned> m_nOpenings{0};
};
