/*
 * Builds, lays out, paints and routes the results of the two search popups. LayoutListPopup,
 * LayoutTimePopup, PopupFrameRects and PopupPosition are pure geometry that the popups compute
 * once in their constructors, then reuse to place child labels in OnInitDialog and to paint in
 * OnEraseBkgnd. CSearchPopups creates each popup with itself as the ISearchPopupOwner, so a list
 * choice or a closing time popup calls back into it. It hands the result to the asking page's
 * ISearchPopupClient only while that page's widget still exists. Opening either popup first
 * destroys any open one.
 */
#include "search/SearchPopups.h"

#include <algorithm>

#include <QWidget>

#include "platform/sys/Resource.h"
#include "ui/SkinDraw.h"
#include "ui/SkinMessages.h"

namespace {
constexpr int kRowPitch = 21;
constexpr UINT kFrameFirst = 1710;
constexpr UINT kRowFirst = 1654;
constexpr UINT kLabelBody = 1700;
constexpr COLORREF kGrey = 0x969696;
constexpr COLORREF kText = 0x783C3C;
constexpr COLORREF kHover = 0xE6D200;
constexpr int kSliderMax[3] = {23, 59, 59};

// Splits one row strip at x0..x3 into left, middle and right pieces of one row pitch in height,
// starting at `top`.
PopupRowPieces Pieces(int x0, int x1, int x2, int x3, int top)
{
    return {CRect(x0, top, x1, top + kRowPitch), CRect(x1, top, x2, top + kRowPitch),
            CRect(x2, top, x3, top + kRowPitch)};
}

// Only the middle piece is stretched to its rectangle; the two end pieces are drawn unstretched.
void DrawPieces(CDC* dc, CBitmap (&row)[3], const PopupRowPieces& p)
{
    DrawSkinBitmap(dc, row[0].GetHandle(), p.left.left, p.left.top, p.left.right, p.left.bottom, FALSE, 0);
    DrawSkinBitmap(dc, row[1].GetHandle(), p.middle.left, p.middle.top, p.middle.right, p.middle.bottom, TRUE, 0);
    DrawSkinBitmap(dc, row[2].GetHandle(), p.right.left, p.right.top, p.right.right, p.right.bottom, FALSE, 0);
}

// The nine rectangles come from PopupFrameRects, so frame[i] must be loaded in that same order,
// which LoadSkin keeps by loading consecutive ids from kFrameFirst.
void DrawFrame(CDC* dc, CBitmap (&frame)[9], int width, int height)
{
    CRect rc[9];
    PopupFrameRects(width, height, rc);
    for (int i = 0; i < 9; ++i) {
        // Corners as they are, edges and centre stretched.
        const bool corner = i == 0 || i == 2 || i == 6 || i == 8;
        DrawSkinBitmap(dc, frame[i].GetHandle(), rc[i].left, rc[i].top, rc[i].right, rc[i].bottom, corner ? FALSE : TRUE,
                       0);
    }
}

// Loads the nine frame bitmaps from kFrameFirst on and the three row pieces from kRowFirst on;
// callers do this inside a CResourceSwitch so the ids resolve in the owner's resource library.
void LoadSkin(CBitmap (&frame)[9], CBitmap (&row)[3])
{
    for (int i = 0; i < 9; ++i)
        frame[i].LoadBitmap(kFrameFirst + i);
    for (int i = 0; i < 3; ++i)
        row[i].LoadBitmap(kRowFirst + i);
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------

ListPopupLayout LayoutListPopup(int count, int width, bool grid)
{
    ListPopupLayout l;
    // Counts outside 0..kMaxItems are clamped, so `labels` and `rows` never hold more entries than
    // there are item controls.
    l.count = std::clamp(count, 0, ListPopupRequest::kMaxItems);
    l.width = width;
    // A grid puts four items per row: 5 items give 5/4+1 = 2 rows, a height of 42. A plain list
    // gives one row per item.
    l.height = grid ? (l.count / 4 + 1) * kRowPitch : l.count * kRowPitch;
    for (int i = 0; i < l.count; ++i) {
        if (grid) {
            // Grid example with width 213: column width a = 50, so item 5 (column 1, row 1) has x
            // = 51, its label spans 64..98 at y 30..44, and its row pieces split at 56, 61, 100
            // and 106.
            const int a = (width - 13) / 4, c = i % 4, r = i / 4;
            const int x = c * (a + 1);
            l.labels.emplace_back(x + 13, r * kRowPitch + 9, x + 13 + (a - 16), r * kRowPitch + 9 + 14);
            l.rows.push_back(Pieces(x + 5, x + 10, x + a - 1, x + a + 5, r * kRowPitch + 5));
        } else {
            // List example with width 200: item 2's label spans x 50..175 and y 51..65, and its
            // row strip runs from 5 to 195 across the whole width.
            l.labels.emplace_back(width / 4, 9 + kRowPitch * i, width / 4 + width * 5 / 8, 9 + kRowPitch * i + 14);
            l.rows.push_back(Pieces(5, 10, width - 11, width - 5, 5 + kRowPitch * i));
        }
    }
    return l;
}

TimePopupLayout LayoutTimePopup(int count, int width)
{
    TimePopupLayout l;
    // The name, value and slider positions are fixed; `width` only moves the right end of each
    // slider cell.
    l.count = std::clamp(count, 0, TimePopupRequest::kMaxSliders);
    l.width = width;
    l.height = l.count * kRowPitch;
    for (int i = 0; i < l.count; ++i) {
        const int y = 9 + kRowPitch * i;
        l.names[i] = CRect(18, y, 18 + 44, y + 14);
        l.values[i] = CRect(313, y, 313 + 32, y + 14);
        l.sliders[i] = CRect(110, 10 + kRowPitch * i, 110 + 190, 10 + kRowPitch * i + 9);
        l.nameCells[i] = Pieces(5, 10, 65, 71, 5 + kRowPitch * i);
        l.sliderCells[i] = Pieces(73, 78, width - 11, width - 5, 5 + kRowPitch * i);
    }
    return l;
}

// The frame surrounds an item area of w x h with a 5-pixel border above and below, so the window
// is h + 10 tall. For w = 200 and h = 42, the bottom-left corner is at 0..5 by 47..52.
void PopupFrameRects(int w, int h, CRect (&out)[9])
{
    out[0] = CRect(0, 0, 5, 5);
    out[1] = CRect(5, 0, w - 5, 5);
    out[2] = CRect(w - 5, 0, w, 5);
    out[3] = CRect(0, 5, 5, h + 5);
    out[4] = CRect(5, 5, w - 5, h + 5);
    out[5] = CRect(w - 5, 5, w, h + 5);
    out[6] = CRect(0, h + 5, 5, h + 10);
    out[7] = CRect(5, h + 5, w - 5, h + 10);
    out[8] = CRect(w - 5, h + 5, w, h + 10);
}

// Example: a label at left 100 with anchorX 20 and width 200 puts the popup's left at 20 + 100 -
// 100 + 1 = 21.
CPoint PopupPosition(const CRect& label, int anchorX, int anchorY, int width)
{
    return CPoint(anchorX + label.left - width / 2 + 1, anchorY + label.top + 1);
}

// `alive` follows the page's widget and turns null once that widget is destroyed. A null page
// leaves it null, so Alive() is false from the start.
PopupTarget::PopupTarget(CWnd* p, ISearchPopupClient* c)
    : page(p), client(c), alive(p ? p->GetWidget() : nullptr)
{
}

// ---- List popup -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CSearchListPopup, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_CONTROL_RANGE(STN_CLICKED, 790, 790 + ListPopupRequest::kMaxItems - 1, OnItem)
END_MESSAGE_MAP()

CSearchListPopup::CSearchListPopup(ISearchPopupOwner* owner, const PopupTarget& target, int field,
                                   const ListPopupRequest& request, int firstChoosable, BOOL grid, UINT dialogId)
    : CSkinDialog(dialogId, nullptr), m_pOwner(owner), m_target(target), m_nField(field),
      m_request(request), m_nFirstChoosable(firstChoosable), m_bGrid(grid)
{
    // Anything past the labels the popup has is cut off.
    if (m_request.items.size() > static_cast<size_t>(ListPopupRequest::kMaxItems))
        m_request.items.resize(ListPopupRequest::kMaxItems);
    // The layout is built from the already trimmed item list, and the dialog template gets the
    // frame's extra 10 pixels of height.
    m_layout = LayoutListPopup(static_cast<int>(m_request.items.size()), m_request.nWidth, grid != FALSE);
    const CPoint at = PopupPosition(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_layout.width);
    SetTemplate(WS_POPUP, CRect(at.x, at.y, at.x + m_layout.width, at.y + m_layout.height + 10));
}

CSearchListPopup::~CSearchListPopup() = default;

void CSearchListPopup::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // All kMaxItems controls are bound whether or not they are used; only the first m_layout.count
    // get text, a place and SW_SHOW.
    for (int i = 0; i < ListPopupRequest::kMaxItems; ++i)
        DDX_Control(dx, 790 + i, m_items[i], WS_CHILD);
}

BOOL CSearchListPopup::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The switch covers only bitmap loading and label setup; a null owner passes nullptr to
        // it.
        CResourceSwitch res(m_pOwner ? m_pOwner->PopupResources() : nullptr);
        LoadSkin(m_frame, m_row);
        for (int i = 0; i < m_layout.count; ++i) {
            CSkinStatic& label = m_items[i];
            // Items before m_nFirstChoosable are shown in kGrey for both colours, and OnItem
            // ignores clicks on them.
            const bool grey = i < m_nFirstChoosable;
            label.SetBitmap(0, kLabelBody);
            label.SetStyle(grey ? kGrey : kHover, grey ? kGrey : kText, 0, 0, TRUE, 9, "Arial Bold");
            label.SetNotify(TRUE);
            label.SetText(m_request.items[i]);
            const CRect& r = m_layout.labels[i];
            label.MoveWindow(r.left, r.top, r.Width(), r.Height());
            label.ShowWindow(SW_SHOW);
        }
    }
    // Repeats the constructor's placement so the created window ends up at the computed position
    // and size.
    const CPoint at = PopupPosition(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_layout.width);
    MoveWindow(at.x, at.y, m_layout.width, m_layout.height + 10);
    ApplyOpacity(255);
    return TRUE;
}

BOOL CSearchListPopup::OnEraseBkgnd(CDC* dc)
{
    DrawFrame(dc, m_frame, m_layout.width, m_layout.height);
    for (const PopupRowPieces& p : m_layout.rows)
        DrawPieces(dc, m_row, p);
    return TRUE;
}

void CSearchListPopup::OnItem(UINT id)
{
    // Control ids 790.. map straight to item indexes; clicks below m_nFirstChoosable or past the
    // shown items do nothing.
    const int index = static_cast<int>(id) - 790;
    if (index < m_nFirstChoosable || index >= m_layout.count)
        return;
    // The popup goes before the page hears of the choice, so a page that
    // opens another popup in answer finds this one gone.
    ISearchPopupOwner* owner = m_pOwner;
    // Owner, target and field are copied to locals before DestroyWindow, so the callback does not
    // read this popup's members once it is destroyed.
    const PopupTarget target = m_target;
    const int field = m_nField;
    DestroyWindow();
    if (owner)
        owner->OnListPopupChosen(target, field, index);
}

// ---- Time popup -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CSearchTimePopup, CSkinDialog)
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_MESSAGE(WM_SKIN_SLIDER_MOVE, OnSliderMove)
END_MESSAGE_MAP()

CSearchTimePopup::CSearchTimePopup(ISearchPopupOwner* owner, const PopupTarget& target, int field,
                                   const TimePopupRequest& request, UINT dialogId)
    : CSkinDialog(dialogId, nullptr), m_pOwner(owner), m_target(target), m_nField(field),
      m_request(request)
{
    // The count is clamped here so the layout and OnSliderMove agree on how many sliders exist.
    m_request.nCount = std::clamp(m_request.nCount, 0, TimePopupRequest::kMaxSliders);
    // The results start as the request's values, even one a slider cannot
    // show (24:00:00 on a timeline): a popup closed untouched hands the
    // page back the time it had, and only a moved slider changes its value.
    for (int i = 0; i < 3; ++i)
        m_nResult[i] = m_request.nValue[i];
    m_layout = LayoutTimePopup(m_request.nCount, m_request.nWidth);
    const CPoint at = PopupPosition(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_layout.width);
    SetTemplate(WS_POPUP, CRect(at.x, at.y, at.x + m_layout.width, at.y + m_layout.height + 10));
}

CSearchTimePopup::~CSearchTimePopup() = default;

void CSearchTimePopup::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; ++i) {
        DDX_Control(dx, 790 + i, m_names[i], WS_CHILD);
        DDX_Control(dx, 793 + i, m_values[i], WS_CHILD);
        DDX_Control(dx, 510 + i, m_sliders[i], WS_CHILD);
    }
}

BOOL CSearchTimePopup::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pOwner ? m_pOwner->PopupResources() : nullptr);
        LoadSkin(m_frame, m_row);
        // String resource ids for the three slider names, taken in hour, minute, second order.
        static const UINT kNames[3] = {5350, 5351, 5341};
        for (int i = 0; i < m_layout.count; ++i) {
            for (CSkinStatic* label : {&m_names[i], &m_values[i]}) {
                label->SetBitmap(0, kLabelBody);
                label->SetStyle(kText, kText, 0, 0, TRUE, 9, "Arial Bold");
            }
            m_names[i].SetText(AfxLoadResString(kNames[i]).c_str());
            CString v;
            v.Format("%d", m_nResult[i]);
            m_values[i].SetText(v);
            CSkinSliderCtrl& s = m_sliders[i];
            s.SetChannelBitmaps(1695, 1696, FALSE);
            s.EnableFocusRect(TRUE);
            s.SetMargin(0, 0, 0, 0);
            // Ranges are 0-23, 0-59 and 0-59. The starting position is the unclamped result, which
            // stays in m_nResult until the slider moves.
            s.SetRange(0, kSliderMax[i]);
            s.SetPos(m_nResult[i]);
            const CRect& n = m_layout.names[i];
            const CRect& val = m_layout.values[i];
            const CRect& sl = m_layout.sliders[i];
            m_names[i].MoveWindow(n.left, n.top, n.Width(), n.Height());
            m_values[i].MoveWindow(val.left, val.top, val.Width(), val.Height());
            s.MoveWindow(sl.left, sl.top, sl.Width(), sl.Height());
            m_names[i].ShowWindow(SW_SHOW);
            m_values[i].ShowWindow(SW_SHOW);
            s.ShowWindow(SW_SHOW);
        }
    }
    const CPoint at = PopupPosition(m_request.rcLabel, m_request.nAnchorX, m_request.nAnchorY, m_layout.width);
    MoveWindow(at.x, at.y, m_layout.width, m_layout.height + 10);
    ApplyOpacity(255);
    return TRUE;
}

BOOL CSearchTimePopup::OnEraseBkgnd(CDC* dc)
{
    DrawFrame(dc, m_frame, m_layout.width, m_layout.height);
    for (int i = 0; i < m_layout.count; ++i) {
        DrawPieces(dc, m_row, m_layout.nameCells[i]);
        DrawPieces(dc, m_row, m_layout.sliderCells[i]);
    }
    return TRUE;
}

LRESULT CSearchTimePopup::OnSliderMove(WPARAM id, LPARAM)
{
    // WPARAM carries the slider's control id; 510..512 become indexes 0..2, and ids outside the
    // shown sliders are ignored.
    const int i = static_cast<int>(id) - 510;
    if (i < 0 || i >= m_layout.count)
        return 0;
    // Only here does a result change, and the value label is rewritten to match the slider.
    m_nResult[i] = m_sliders[i].GetPos();
    CString v;
    v.Format("%d", m_nResult[i]);
    m_values[i].SetText(v);
    return 0;
}

void CSearchTimePopup::PostNcDestroy()
{
    // Going is the commit: whatever closed the popup, the page gets the
    // sliders as they stand.
    if (m_pOwner)
        m_pOwner->OnTimePopupChosen(m_target, m_nField, m_nResult[0], m_nResult[1], m_nResult[2]);
    // The report comes before the base PostNcDestroy, while this popup's members are still
    // readable.
    CSkinDialog::PostNcDestroy();
}

// ---- The window's popups ----------------------------------------------------

CSearchPopups::CSearchPopups(CWnd* window, HINSTANCE resources, UINT listDialog, UINT timeDialog)
    : m_pWindow(window), m_hResources(resources), m_nListDialog(listDialog), m_nTimeDialog(timeDialog)
{
}

// Closing in the destructor makes an open time popup commit while this owner still exists.
CSearchPopups::~CSearchPopups() { Close(); }

void CSearchPopups::Close()
{
    // Destroying the time popup runs its PostNcDestroy, which reports the sliders and clears
    // m_pTime through OnTimePopupChosen.
    if (m_pTime)
        m_pTime->DestroyWindow();
    if (m_pList)
        m_pList->DestroyWindow();
}

BOOL CSearchPopups::OpenList(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                             int firstChoosable, BOOL grid)
{
    // Any open popup is destroyed first, so at most one popup exists per owner; an open time popup
    // commits before the new one appears.
    Close();
    auto* popup =
        new CSearchListPopup(this, PopupTarget(page, client), field, request, firstChoosable, grid, m_nListDialog);
    m_pList = popup;
    popup->DeleteOnDestroy(&m_pList);
    // On a failed Create the popup is deleted and the member cleared, and FALSE tells the page
    // nothing opened.
    if (!popup->Create(m_nListDialog, m_pWindow)) {
        delete popup;
        m_pList = nullptr;
        return FALSE;
    }
    popup->ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CSearchPopups::OpenTime(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& request)
{
    Close();
    auto* popup = new CSearchTimePopup(this, PopupTarget(page, client), field, request, m_nTimeDialog);
    m_pTime = popup;
    popup->DeleteOnDestroy(&m_pTime);
    if (!popup->Create(m_nTimeDialog, m_pWindow)) {
        // Never shown: nothing to report.
        m_pTime = nullptr;
        delete popup;
        return FALSE;
    }
    popup->ShowWindow(SW_SHOW);
    return TRUE;
}

void CSearchPopups::OnListPopupChosen(const PopupTarget& target, int field, int index)
{
    // A result whose page or client is gone, or whose widget is destroyed, is dropped silently.
    if (target.Alive())
        target.client->OnListChosen(field, index);
}

void CSearchPopups::OnTimePopupChosen(const PopupTarget& target, int field, int hour, int minute, int second)
{
    // The reporting popup is on its way out; a page that opens or closes
    // popups in answer must not reach it again.
    m_pTime = nullptr;
    if (target.Alive())
        target.client->OnTimeChosen(field, hour, minute, second);
}
