// The value list and time popups of the search pages: small frameless
// windows next to the clicked label. A list reports the chosen row; the time
// popup has no OK button and reports its sliders whenever it goes, for any
// reason, so closing it commits. Who owns them and where results go are
// parameters: the remote search window and the local search window each
// hold a CSearchPopups, and a result reaches a page only while the page's
// window still exists.
#pragma once

#include <vector>

#include <QPointer>

#include "platform/sys/Resource.h"
#include "search/SearchPopupRequests.h"
#include "ui/SkinDialog.h"
#include "ui/SkinSliderCtrl.h"
#include "ui/SkinStatic.h"

class QWidget;

// ---- Geometry -------------------------------------------------------------

struct PopupRowPieces {
    CRect left, middle, right;
};

struct ListPopupLayout {
    int width = 0;
    int height = 0;                  // item area; the window is height + 10
    int count = 0;                   // items shown, 0..39
    std::vector<CRect> labels;       // one a shown item
    std::vector<PopupRowPieces> rows;
};
ListPopupLayout LayoutListPopup(int count, int width, bool grid);

struct TimePopupLayout {
    int width = 0;
    int height = 0;
    int count = 0;                   // sliders shown, 0..3
    CRect names[3], values[3], sliders[3];
    PopupRowPieces nameCells[3], sliderCells[3];
};
TimePopupLayout LayoutTimePopup(int count, int width);

// The nine frame pieces (bitmaps 1710-1718 in this order) for an item area
// of width x height.
void PopupFrameRects(int width, int height, CRect (&out)[9]);
// Where the popup's top-left corner goes: its middle on the label's left
// edge, one pixel below the label's top.
CPoint PopupPosition(const CRect& label, int anchorX, int anchorY, int width);

// ---- Routing ----------------------------------------------------------------

// What a page does with a popup's result.
class ISearchPopupClient {
public:
    virtual ~ISearchPopupClient() = default;
    virtual void OnListChosen(int field, int index) { (void)field, (void)index; }
    virtual void OnTimeChosen(int field, int hour, int minute, int second)
    {
        (void)field, (void)hour, (void)minute, (void)second;
    }
};

// The page that asked: the result goes there only while its window lives.
struct PopupTarget {
    CWnd* page = nullptr;
    ISearchPopupClient* client = nullptr;
    QPointer<QWidget> alive;
    PopupTarget() = default;
    PopupTarget(CWnd* p, ISearchPopupClient* c);
    bool Alive() const { return page && client && !alive.isNull(); }
};

class ISearchPopupOwner {
public:
    virtual ~ISearchPopupOwner() = default;
    virtual HINSTANCE PopupResources() = 0;
    virtual void OnListPopupChosen(const PopupTarget& target, int field, int index) = 0;
    virtual void OnTimePopupChosen(const PopupTarget& target, int field, int hour, int minute, int second) = 0;
};

constexpr UINT IDD_SEARCH_LIST_POPUP = 241;
constexpr UINT IDD_SEARCH_TIME_POPUP = 242;

class CSearchListPopup : public CSkinDialog {
public:
    CSearchListPopup(ISearchPopupOwner* owner, const PopupTarget& target, int field, const ListPopupRequest& request,
                     int firstChoosable, BOOL grid, UINT dialogId = IDD_SEARCH_LIST_POPUP);
    ~CSearchListPopup() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    const ListPopupLayout& Layout() const { return m_layout; }

    CSkinStatic m_items[ListPopupRequest::kMaxItems];  // 790-828
    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnItem(UINT id);
    void OnClose() { DestroyWindow(); }

    ISearchPopupOwner* m_pOwner;
    PopupTarget m_target;
    int m_nField;
    ListPopupRequest m_request;
    int m_nFirstChoosable;
    BOOL m_bGrid;
    ListPopupLayout m_layout;
    CBitmap m_frame[9], m_row[3];
};

class CSearchTimePopup : public CSkinDialog {
public:
    CSearchTimePopup(ISearchPopupOwner* owner, const PopupTarget& target, int field, const TimePopupRequest& request,
                     UINT dialogId = IDD_SEARCH_TIME_POPUP);
    ~CSearchTimePopup() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    const TimePopupLayout& Layout() const { return m_layout; }
    int Result(int i) const { return m_nResult[i]; }

    CSkinStatic m_names[3];    // 790-792
    CSkinStatic m_values[3];   // 793-795
    CSkinSliderCtrl m_sliders[3];  // 510-512
    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnSliderMove(WPARAM id, LPARAM);
    void OnClose() { DestroyWindow(); }
    // Reports the sliders, then goes.
    void PostNcDestroy() override;

    ISearchPopupOwner* m_pOwner;
    PopupTarget m_target;
    int m_nField;
    TimePopupRequest m_request;
    int m_nResult[3] = {};
    TimePopupLayout m_layout;
    CBitmap m_frame[9], m_row[3];
};

// The popups of one window: at most one exists; opening one destroys both
// first (an open time popup commits then). Results reach the page that
// asked while it lives, and are dropped otherwise. Each window gives the
// dialog ids its popups are made as.
class CSearchPopups : public ISearchPopupOwner {
public:
    CSearchPopups(CWnd* window, HINSTANCE resources, UINT listDialog = IDD_SEARCH_LIST_POPUP,
                  UINT timeDialog = IDD_SEARCH_TIME_POPUP);
    ~CSearchPopups() override;
    BOOL OpenList(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                  int firstChoosable, BOOL grid);
    BOOL OpenTime(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& request);
    void Close();
    CSearchListPopup* List() const { return m_pList; }
    CSearchTimePopup* Time() const { return m_pTime; }

    HINSTANCE PopupResources() override { return m_hResources; }
    void OnListPopupChosen(const PopupTarget& target, int field, int index) override;
    void OnTimePopupChosen(const PopupTarget& target, int field, int hour, int minute, int second) override;

private:
    CWnd* m_pWindow;
    HINSTANCE m_hResources;
    UINT m_nListDialog, m_nTimeDialog;
    CSearchListPopup* m_pList = nullptr;
    CSearchTimePopup* m_pTime = nullptr;
};
