// The frame the remote and local search windows share: the view slots with
// their bookkeeping (one page a dialog number, cleared when the page goes),
// the window's skin (tabs, OK and Cancel, close), the background text of the
// page area, dragging by any point of the window, the side menu's slot and
// the report lists of the log and information pages. What differs between
// the two windows (the remote one's busy flag and reply buffer, how pages
// are made, which pages a list operation serves) stays with each window.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include <QPointer>
#include <QWidget>

#include "platform/sys/Resource.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CListCtrl;

constexpr int kSearchFrameWidth = 618;
constexpr int kSearchFrameHeight = 546;

// The views of a search window, one slot a dialog number. A page placed in
// its slot clears the slot itself when its window goes (DeleteOnDestroy), so
// the map's nodes never move and the object is neither copied nor moved.
class CSearchViewSlots {
public:
    // `order`: every view's dialog number, as CloseOthers and Current walk
    // them. With `watchWidgets` a page whose widget has gone counts as gone
    // even before its slot is cleared.
    CSearchViewSlots(const UINT* order, size_t count, bool watchWidgets);
    CSearchViewSlots(const CSearchViewSlots&) = delete;
    CSearchViewSlots& operator=(const CSearchViewSlots&) = delete;

    CSkinDialog* View(UINT dialogId) const;
    // The first view of the order that is there (null when none).
    CSkinDialog* Current() const;
    // `page` is the one in any of these slots.
    bool InSlots(CWnd* page, const UINT* ids, size_t count) const;
    bool InSlot(CWnd* page, UINT dialogId) const { return InSlots(page, &dialogId, 1); }
    // Destroys every view but `keep`.
    void CloseOthers(CWnd* keep);
    // Puts a new page in its slot and creates it as a child of `parent`; on
    // failure the page is deleted, the slot cleared and null returned.
    CSkinDialog* Place(UINT dialogId, CSkinDialog* page, CWnd* parent);
    // The view when there, else what `make` returns (which places it);
    // shown either way.
    CSkinDialog* ShowOrMake(UINT dialogId, const std::function<CSkinDialog*()>& make);

private:
    const UINT* m_order;
    size_t m_count;
    bool m_watch;
    std::map<UINT, CSkinDialog*> m_views;
    std::map<UINT, QPointer<QWidget>> m_widgets;
};

// The side menu of a tab in its slot: made by `make` when missing (the slot
// is cleared when it goes), then shown.
template <class Menu, class Make>
void ShowSearchMenu(Menu*& slot, CWnd* parent, Make make)
{
    if (!slot) {
        Menu* menu = make();
        if (!menu)
            return;
        slot = menu;
        menu->DeleteOnDestroy(&slot);
        if (!menu->Create(menu->m_nIDTemplate, parent)) {
            slot = nullptr;
            delete menu;
            return;
        }
    }
    if (slot)
        slot->ShowWindow(SW_SHOW);
}

// The window's buttons: the four tabs at `lefts`, OK (hidden) and Cancel at
// the foot, close at the top right. Call with the resources switched.
void SkinSearchFrameButtons(CSkinButton (&tabs)[4], const int (&lefts)[4], CSkinCaptionButton& ok,
                            CSkinCaptionButton& cancel, CSkinButton& close);

// Text `textId` centred in the page area, as the background shows it.
void DrawSearchAreaText(CDC* dc, HINSTANCE resources, UINT textId);

// The window is dragged by any point of it that Windows calls client area:
// TRUE where the hit test `hit` of screen `point` turns into a caption.
BOOL SearchFrameDrags(CWnd* window, CPoint point, LRESULT hit);

// The report list of a log or information page: coloured, grid lines, full
// rows, and `count` (at most `maxColumns`) columns of `widths`.
void ApplySearchListColumns(CListCtrl* list, int count, const int* widths, int maxColumns);
// Column 0 starts a row, another column fills the last row's cell; a text
// longer than 127 characters is cut at the 127th.
void ApplySearchListCell(CListCtrl* list, int column, const char* text);

// ---- side menus ----

constexpr UINT IDC_SEARCH_MENU_FIRST = 450;  // 450-456
constexpr int kSearchMenuMaxButtons = 7;

// One button of a menu: its caption text and top edge.
struct SearchMenuButton {
    UINT caption;
    int top;
};

// A side menu: a column of up to seven caption buttons left of the page
// area; a click on button i reaches OnButton(i).
class CSearchMenuColumn : public CSkinDialog {
public:
    CSearchMenuColumn(UINT dialogId, int buttonCount);
    void DoDataExchange(CDataExchange* dx) override;

    // Every button to state 0, button i to 1.
    void Press(int index);
    int ButtonCount() const { return m_nButtons; }
    // The button in state 1, or -1.
    int PressedButton() const;

    CSkinCaptionButton m_buttons[kSearchMenuMaxButtons];
    DECLARE_MESSAGE_MAP()

protected:
    virtual void OnButton(int index) = 0;
    void OnButtonRange(UINT id) { OnButton(static_cast<int>(id - IDC_SEARCH_MENU_FIRST)); }
    void OnClose() { DestroyWindow(); }
    // The menu's background (resources switched by the caller).
    void LoadMenuBackground();
    // Button `index` as a caption button of `layout` (resources switched).
    void SkinCaptionButton(int index, const SearchMenuButton& layout);
    // The menu's place left of the page area.
    void PlaceMenu() { MoveWindow(14, 74, 174, 430); }

private:
    int m_nButtons;
};
