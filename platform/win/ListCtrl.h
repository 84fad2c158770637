// The report-view list control: columns, rows of texts, selection and focus
// states, a header, scrolling by wheel, keys and scroll bars. A scroll bar
// shows along the right edge while rows run past the bottom, and along the
// bottom while the columns run past the right edge; LVS_EX_FLATSB draws them
// flat. With LVS_OWNERDRAWFIXED each visible row is painted by DrawItem.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/Wnd.h"

using DWORD_PTR = std::uintptr_t;

constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr DWORD LVS_EX_FLATSB = 0x0100;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;
constexpr int LVCFMT_LEFT = 0;
constexpr UINT ODT_LISTVIEW = 102;
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
    LPARAM lParam = 0;
};

class CListCtrl : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int InsertColumn(int index, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int index);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int index) const;
    BOOL SetColumnWidth(int index, int width);

    int InsertItem(int index, LPCSTR text);
    BOOL SetItemText(int item, int subItem, LPCSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL GetItem(LVITEM* item) const;
    BOOL GetItemRect(int item, LPRECT rect, int code) const;
    int GetNextItem(int start, int flags) const;
    int GetSelectionMark() const { return m_nSelectionMark; }
    int GetSelectedCount() const;
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return m_dwExStyleList; }
    BOOL EnsureVisible(int item, BOOL partialOk);
    int GetTopIndex() const { return m_nTop; }
    // Pixels the columns are scrolled to the left.
    int GetScrollX() const { return m_nLeft; }
    int GetCountPerPage() const;
    int HitTest(CPoint point) const;
    // Row height in pixels (from the font unless set).
    int RowHeight() const;
    int HeaderHeight() const;
    // Owner-drawn lists paint each visible row here.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);

    // Where the scroll bars are (client coordinates); an empty rectangle
    // for a bar not shown. The rows and the header lie in the rest.
    struct ScrollBars {
        CRect view;
        CRect vertical;
        CRect horizontal;
    };
    ScrollBars GetScrollBars() const;
    static constexpr int kScrollBarSize = 16;

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    struct Column {
        CString heading;
        int width;
    };
    struct Row {
        std::vector<CString> texts;
        UINT state = 0;
        DWORD_PTR data = 0;
    };
    void Paint();
    void PaintScrollBar(CDC& dc, const CRect& bar, bool vertical);
    // The thumb of a bar, and the trough it moves in.
    CRect ScrollThumb(const CRect& bar, bool vertical, CRect* trough = nullptr) const;
    // A press on a bar: the arrows step, the trough pages, the thumb drags.
    void PressScrollBar(CPoint point, const ScrollBars& bars);
    void DragScrollThumb(CPoint point);
    void ScrollTo(int top, int left);
    int TotalColumnWidth() const;
    void SelectOnly(int item, CPoint point);
    void Notify(UINT code, int item, UINT newState = 0, UINT oldState = 0, CPoint point = CPoint());
    bool HasFocusNow() const;

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    int m_nTop = 0;
    int m_nLeft = 0;
    // The thumb being dragged: 0 none, 1 vertical, 2 horizontal; and where
    // in the thumb it was taken.
    int m_nDragBar = 0;
    int m_nDragGrip = 0;
    int m_nSelectionMark = -1;
    DWORD m_dwExStyleList = 0;
};
