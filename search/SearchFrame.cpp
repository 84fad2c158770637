/*
 * Holds what the two search windows share: a map of view pages keyed by dialog number, helpers
 * that skin the frame's buttons, draw centred text in the page area, let the whole client area
 * drag the window, and fill report lists. Pages enter through Place, usually from the make
 * callback given to ShowOrMake. The placed page clears its slot itself through DeleteOnDestroy.
 * View, Current, InSlots and CloseOthers all read slots through View, so with watching on, a page
 * whose widget is gone reads as absent in each of them. CSearchMenuColumn routes a range of button
 * ids to one virtual OnButton.
 */
#include "search/SearchFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/ListCtrl.h"
#include "search/LogRecords.h"
#include "ui/SkinDraw.h"
#include "ui/SkinListCtrl.h"

namespace {

constexpr UINT IDB_FRAME_CLOSE = 1651;
constexpr UINT IDB_FRAME_TAB_FIRST = 2160;
constexpr UINT IDB_FRAME_OK_CANCEL = 2260;
constexpr UINT IDS_FRAME_OK = 5541;  // Cancel is the next
constexpr COLORREF kAreaTextColour = 0xD7D700;

}  // namespace

// ---- view slots ----

CSearchViewSlots::CSearchViewSlots(const UINT* order, size_t count, bool watchWidgets)
    : m_order(order), m_count(count), m_watch(watchWidgets)
{
}

// Returns null both for a dialog number never placed and for a slot that its page has cleared.
CSkinDialog* CSearchViewSlots::View(UINT dialogId) const
{
    auto it = m_views.find(dialogId);
    if (it == m_views.end() || !it->second)
        return nullptr;
    if (!m_watch)
        return it->second;
    // While a page is being made (its own OnInitDialog) it has no watched
    // widget yet and counts as there.
    auto w = m_widgets.find(dialogId);
    return w == m_widgets.end() || !w->second.isNull() ? it->second : nullptr;
}

// Walks the order given to the constructor, so when two views are live the one listed earlier
// wins.
CSkinDialog* CSearchViewSlots::Current() const
{
    for (size_t i = 0; i < m_count; ++i)
        if (CSkinDialog* page = View(m_order[i]))
            return page;
    return nullptr;
}

bool CSearchViewSlots::InSlots(CWnd* page, const UINT* ids, size_t count) const
{
    // Needed because View returns null for empty slots, so a null page would otherwise match any
    // empty slot.
    if (!page)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (View(ids[i]) == page)
            return true;
    return false;
}

void CSearchViewSlots::CloseOthers(CWnd* keep)
{
    // Only dialog numbers listed in the order are visited. Each page is looked up just before it
    // is destroyed, because destroying one clears its own slot.
    for (size_t i = 0; i < m_count; ++i) {
        CSkinDialog* page = View(m_order[i]);
        if (page && page != keep)
            page->DestroyWindow();
    }
}

CSkinDialog* CSearchViewSlots::Place(UINT dialogId, CSkinDialog* page, CWnd* parent)
{
    if (!page)
        return nullptr;
    // operator[] makes the slot if it is missing. std::map keeps the node's address fixed, which
    // the reference given to DeleteOnDestroy relies on.
    CSkinDialog*& slot = m_views[dialogId];
    slot = page;
    // The watch left by an earlier page of this number is dropped, so View does not hide the new
    // page while it is being created.
    if (m_watch)
        m_widgets.erase(dialogId);
    page->DeleteOnDestroy(&slot);
    // On failure the slot is cleared and the page freed here, so the caller must not use or delete
    // `page` afterwards.
    if (!page->Create(dialogId, parent)) {
        slot = nullptr;
        delete page;
        return nullptr;
    }
    if (m_watch)
        m_widgets[dialogId] = page->GetWidget();
    return page;
}

CSkinDialog* CSearchViewSlots::ShowOrMake(UINT dialogId, const std::function<CSkinDialog*()>& make)
{
    CSkinDialog* page = View(dialogId);
    // make is expected to call Place itself; if it returns null, nothing is shown.
    if (!page)
        page = make();
    if (page)
        page->ShowWindow(SW_SHOW);
    return page;
}

// ---- the window's skin ----

void SkinSearchFrameButtons(CSkinButton (&tabs)[4], const int (&lefts)[4], CSkinCaptionButton& ok,
                            CSkinCaptionButton& cancel, CSkinButton& close)
{
    for (int i = 0; i < 4; ++i) {
        // Tab i takes the i-th bitmap counted from IDB_FRAME_TAB_FIRST and a 71 by 65 box at
        // lefts[i], one pixel from the top.
        tabs[i].LoadBitmap(IDB_FRAME_TAB_FIRST + i);
        tabs[i].MoveWindow(lefts[i], 1, 71, 65);
    }
    static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
    CSkinCaptionButton* captions[2] = {&ok, &cancel};
    for (int i = 0; i < 2; ++i) {
        CSkinCaptionButton& b = *captions[i];
        b.LoadBitmap(IDB_FRAME_OK_CANCEL);
        b.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
        // Copies the whole four-entry array, so m_crText must hold at least four COLORREFs.
        std::memcpy(b.m_crText, colours, sizeof colours);
        b.SetCaption(0, CString(AfxLoadResString(IDS_FRAME_OK + i).c_str()), TRUE);
        // OK sits at x 400 and Cancel at 501 (400 + 101). Each is 97 wide, leaving a 4-pixel gap;
        // OK is then hidden.
        b.MoveWindow(400 + 101 * i, 516, 97, 22);
    }
    ok.ShowWindow(SW_HIDE);
    close.LoadBitmap(IDB_FRAME_CLOSE);
    close.MoveWindow(580, 12, 26, 26);
}

void DrawSearchAreaText(CDC* dc, HINSTANCE resources, UINT textId)
{
    // The switch is held for the whole function, so it also covers the string load at the end.
    CResourceSwitch res(resources);
    LOGFONT base{};
    std::strcpy(base.lfFaceName, "Arial");
    LOGFONT lf{};
    MakeSkinFont(&base, &lf, 11);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kAreaTextColour);
    // The page area runs from x 194 to 603 and y 78 to 501. DT_VCENTER only takes effect with
    // DT_SINGLELINE, so the text is centred both ways.
    CRect rc(194, 78, 603, 501);
    dc->DrawText(CString(AfxLoadResString(textId).c_str()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font is selected back before `font` is destroyed at scope end, so the DC is not left
    // holding it.
    dc->SelectObject(old);
}

BOOL SearchFrameDrags(CWnd* window, CPoint point, LRESULT hit)
{
    CPoint client = point;
    window->ScreenToClient(&client);
    // The point arrives in screen coordinates, hence the conversion. For example, client (700, 10)
    // lies outside the 618 by 546 frame and gives FALSE.
    return hit == HTCLIENT && CRect(0, 0, kSearchFrameWidth, kSearchFrameHeight).PtInRect(client);
}

// ---- report lists ----

void ApplySearchListColumns(CListCtrl* list, int count, const int* widths, int maxColumns)
{
    if (!list)
        return;
    // Only a skinned list gets the text colour.
    if (auto* skin = dynamic_cast<CSkinListCtrl*>(list))
        skin->SetTextColor(0x783C3C);
    // The flags are OR'd into the current style so other extended flags survive.
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    // For example, count 9 with maxColumns 7 inserts 7 columns; `widths` must have that many
    // entries.
    for (int i = 0; i < count && i < maxColumns; ++i)
        list->InsertColumn(i, "", LVCFMT_LEFT, widths[i]);
}

void ApplySearchListCell(CListCtrl* list, int column, const char* text)
{
    if (!list)
        return;
    // A cell holds 127 characters, as the recorder's 128-byte texts do (one
    // byte a character there); a longer text is cut where a character ends.
    const std::string cell = CutLogCell(CString(text ? text : "")).str();
    // A non-zero column with an empty list is dropped.
    if (column == 0)
        list->InsertItem(list->GetItemCount(), cell.c_str());
    else if (list->GetItemCount() > 0)
        list->SetItemText(list->GetItemCount() - 1, column, cell.c_str());
}

// ---- side menus ----

namespace {

constexpr UINT IDB_MENU_BACKGROUND = 1652;
constexpr UINT IDB_MENU_BUTTON = 2030;

}  // namespace

// Clicks on ids 450 to 456 all reach OnButtonRange, which subtracts the first id to get the index.
BEGIN_MESSAGE_MAP(CSearchMenuColumn, CSkinDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_SEARCH_MENU_FIRST, IDC_SEARCH_MENU_FIRST + kSearchMenuMaxButtons - 1, OnButtonRange)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CSearchMenuColumn::CSearchMenuColumn(UINT dialogId, int buttonCount)
    : CSkinDialog(dialogId, nullptr), m_nButtons(std::clamp(buttonCount, 0, kSearchMenuMaxButtons))
{
    // The constructor clamps the button count to 0 to 7, so m_buttons is never indexed past its
    // end. The box here matches the one PlaceMenu moves to.
    SetTemplate(WS_CHILD, CRect(14, 74, 14 + 174, 74 + 430));
}

void CSearchMenuColumn::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Only the first ButtonCount buttons are tied to their control ids.
    for (int i = 0; i < ButtonCount(); ++i)
        DDX_Control(dx, IDC_SEARCH_MENU_FIRST + i, m_buttons[i]);
}

void CSearchMenuColumn::Press(int index)
{
    // Every button is reset first, so at most one is in state 1. An index out of range, such as
    // -1, just clears them all.
    for (int i = 0; i < ButtonCount(); ++i)
        m_buttons[i].SetState(0);
    if (index >= 0 && index < ButtonCount())
        m_buttons[index].SetState(1);
}

int CSearchMenuColumn::PressedButton() const
{
    // Returns the lowest index in state 1.
    for (int i = 0; i < ButtonCount(); ++i)
        if (m_buttons[i].GetSkinState() == 1)
            return i;
    return -1;
}

void CSearchMenuColumn::LoadMenuBackground() { LoadBackground(IDB_MENU_BACKGROUND); }

void CSearchMenuColumn::SkinCaptionButton(int index, const SearchMenuButton& layout)
{
    static const COLORREF colours[4] = {0xFBF1D8, 0xF1EB62, 0xF1EB62, 0xFBF1D8};
    CSkinCaptionButton& b = m_buttons[index];
    b.LoadBitmap(IDB_MENU_BUTTON);
    b.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(b.m_crText, colours, sizeof colours);
    b.SetCaption(34, CString(AfxLoadResString(layout.caption).c_str()), FALSE);
    // Each button is 2 pixels in and 35 high. With Top(i) = 40i + 1, neighbouring buttons leave a
    // 5-pixel gap.
    b.MoveWindow(2, layout.top, 170, 35);
}
