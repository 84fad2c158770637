// The three pickers of the setup frame: a list, a time (hours, minutes,
// seconds on sliders) and a number. Each is a frameless top-level tool window
// of the frame, placed centred under the point where the user pressed the
// label, and reports to the frame, which hands the answer to the page that
// asked only while that page is still the one shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "ui/SkinDialog.h"
#include "ui/SkinEdit.h"
#include "ui/SkinSliderCtrl.h"
#include "ui/SkinStatic.h"

class CRemoteSetupDlg;

constexpr UINT IDD_SETUP_LIST_POPUP = 189;
constexpr UINT IDD_SETUP_TIME_POPUP = 190;
constexpr UINT IDD_SETUP_NUMBER_POPUP = 1025;

constexpr int kListPopupMaxItems = 100;
constexpr int kPopupRowHeight = 21;

struct SetupListRequest {
    int nCount = 0;
    std::vector<std::string> items;
    CRect rcLabel;
    int nAnchorX = 0;
    int nAnchorY = 0;
    int nWidth = 0;
};

struct SetupTimeRequest {
    int nCount = 3;
    int nValue[3] = {0, 0, 0};
    CRect rcLabel;
    int nAnchorX = 0;
    int nAnchorY = 0;
    int nWidth = 358;
};

// Top-left corner in screen coordinates: centred under the press point, one
// pixel below it. Nothing moves it back onto the screen.
CPoint PopupOrigin(const CRect& label, int anchorX, int anchorY, int width);

// Where a list picker of `fullHeight` pixels opened at `origin` goes on the
// screen area `screen`, and how much of it shows. A list that fits below
// the press point stays there; a longer one moves up until its bottom meets
// the screen's, and one taller than the screen is cut to it and scrolls:
// an item beyond the screen's edge could never be chosen.
struct ListPopupPlace {
    CPoint origin;
    int height;
};
ListPopupPlace PlaceListPopup(CPoint origin, int fullHeight, const CRect& screen);

// The list picker's layout: the rows of its body, and per item its cell
// pieces (left cap, middle, right cap) and label rectangle.
struct SetupListLayout {
    int rows = 0;
    int bodyHeight = 0;
    struct Item {
        CRect cell[3];
        CRect label;
    };
    std::vector<Item> items;
};
SetupListLayout LayOutListPopup(int count, int width, bool fourColumns);

// The number picker's reading of its box: a signed decimal that saturates
// instead of overflowing; a text that is no number reads as 0.
long long ParseSaturatingDecimal(const std::string& text);

// One change of the number box: the value it now holds and the text it must
// show. A value in range is accepted; any other gives the last accepted
// value, or the minimum when none was accepted since the picker opened.
struct NumberStep {
    int value;
    std::string text;
    bool accepted;
};
NumberStep StepNumberBox(const std::string& text, int min, int max, std::optional<int> lastAccepted);

class CSetupPopupBase : public CSkinDialog {
public:
    CSetupPopupBase(CRemoteSetupDlg* frame, UINT dialogId, unsigned pageSerial, int code, int width);
    unsigned PageSerial() const { return m_nPageSerial; }
    int Code() const { return m_nCode; }

protected:
    BOOL OnInitDialog() override;
    void DrawFrame(CDC* dc, int height);
    LRESULT OnNcHitTest(CPoint point);

    CRemoteSetupDlg* m_pFrame;
    unsigned m_nPageSerial;
    int m_nCode;
    int m_nWidth;
    CBitmap m_bmpFrame[9];
    CBitmap m_bmpCell[3];
};

class CSetupListPopup : public CSetupPopupBase {
public:
    CSetupListPopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code, const SetupListRequest& request,
                    BOOL fourColumns);
    ~CSetupListPopup() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int Count() const { return static_cast<int>(m_request.items.size()); }
    CSkinStatic* Label(int i) { return i >= 0 && i < Count() ? &m_labels[static_cast<size_t>(i)] : nullptr; }
    int ScrollOffset() const { return m_nScroll; }

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnClose() { DestroyWindow(); }
    void PlaceLabels();

    SetupListRequest m_request;
    BOOL m_bFourColumns;
    SetupListLayout m_layout;
    std::unique_ptr<CSkinStatic[]> m_labels;
    ListPopupPlace m_place{};
    int m_nScroll = 0;
    // Wheel turns of less than a notch (touchpads, fine wheels) add up
    // until they make a row.
    int m_nWheelRest = 0;
};

class CSetupTimePopup : public CSetupPopupBase {
public:
    CSetupTimePopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code, const SetupTimeRequest& request);
    ~CSetupTimePopup() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);

    int Value(int i) const { return m_nResult[i]; }
    CSkinSliderCtrl m_sliders[3];
    CSkinStatic m_names[3];
    CSkinStatic m_values[3];

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnClose() { DestroyWindow(); }
    // Whatever ends the picker, its values go to the page that opened it.
    void PostNcDestroy() override;

    SetupTimeRequest m_request;
    int m_nResult[3] = {0, 0, 0};
};

class CSetupNumberPopup : public CSetupPopupBase {
public:
    CSetupNumberPopup(CRemoteSetupDlg* frame, unsigned pageSerial, int code, const SetupListRequest& request,
                      int min, int max);
    ~CSetupNumberPopup() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnEditChange();
    // The box lost the keyboard focus: the value goes to the page.
    void Report();

    int Value() const { return m_nValue; }
    CSkinNameEdit m_edit;

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnDestroy();

    SetupListRequest m_request;
    int m_nMin, m_nMax;
    int m_nValue = 0;
    std::optional<int> m_lastAccepted;
    bool m_bRewriting = false;
    class QObject* m_pFocusWatch = nullptr;
};
