/*
 * Builds and runs the three full-screen panels of the video window: a bottom-centred layout
 * toolbar, a picture-in-picture view, and a zoom rectangle that is a child of that view and can be
 * dragged and resized with the wheel. The toolbar shows 100 ms after creation, hides 4 s after
 * each show, and forwards clicks to its owner as WM_LAYOUT_COMMAND. The view takes its size from
 * SetMonitorRect before Create, and a 33 ms timer copies a channel's picture from the owner. The
 * zoom rectangle's nine sizes come from the view's picture area, and each move reports back
 * through UpdateZoomSelection.
 */
#include "media/FullScreenPanels.h"

#include <algorithm>

#include <QPainter>

#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "ui/SkinDraw.h"

namespace {

// COLORREF keeps red in the low byte, so kZoomFramePen 0x0000FF comes out as pure red.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// One toolbar button: command id, caption, bitmap resource number, left edge and width; the table
// index is also the index into m_buttons, which Button relies on.
struct ToolbarButton {
    int id;
    const char* text;
    UINT bitmap;
    int x, w;
};
// In creation order: Zoom, ESC, then 408 down to 400.
constexpr ToolbarButton kToolbarButtons[11] = {
    {410, "Zoom", 1541, 4, 38},  {409, "ESC", 1540, 357, 38}, {408, "16", 1518, 322, 35}, {407, "13", 1517, 287, 35},
    {406, "10", 1516, 252, 35},  {405, "9", 1515, 217, 35},   {404, "8", 1514, 182, 35},   {403, "7", 1513, 147, 35},
    {402, "6", 1512, 112, 35},   {401, "4", 1511, 77, 35},    {400, "1", 1510, 42, 35}};

// The factors of the nine zoom steps.
constexpr double kZoomFactor[kZoomSteps] = {1.0, 0.85, 0.72, 0.61, 0.52, 0.37, 0.31, 0.26, 0.22};

// A bitmap by number, or a flat stand-in of the given size when the
// resource library has none (any artwork of the same size serves).
QImage BitmapOr(UINT id, int w, int h, QColor fill)
{
    QImage img = AfxLoadResBitmap(id);
    if (!img.isNull())
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The fallback image is at least 1 x 1, so a zero or negative requested size still yields a
    // usable image.
    img = QImage(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// The resource library the panels make current while they load.
HINSTANCE PanelResources(CVideoWnd* owner)
{
    // Without an owner, the current resource handle is used.
    return owner ? owner->Resources() : AfxGetResourceHandle();
}

}  // namespace

// ============================================================ toolbar

BEGIN_MESSAGE_MAP(CLayoutToolbarDlg, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLayoutToolbarDlg::CLayoutToolbarDlg(CVideoWnd* owner) : m_pOwner(owner) {}

CLayoutToolbarDlg::~CLayoutToolbarDlg() { DestroyWindow(); }

BOOL CLayoutToolbarDlg::Create()
{
    if (!m_pOwner || !m_pOwner->GetSafeHwnd())
        return FALSE;
    // A tool window of the video window: it goes with it and never shows in
    // a task bar.
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, CRect(0, 0, kToolbarWidth, kToolbarHeight),
                  m_pOwner, IDD_LAYOUT_TOOLBAR))
        return FALSE;
    // The switch lasts until Create returns, so the backgrounds and the button bitmaps below all
    // load from the owner's resource library.
    CResourceSwitch res(PanelResources(m_pOwner));
    m_left = BitmapOr(1537, 4, kToolbarHeight, QColor(40, 40, 48));
    m_middle = BitmapOr(1538, 8, kToolbarHeight, QColor(40, 40, 48));
    m_right = BitmapOr(1539, 4, kToolbarHeight, QColor(40, 40, 48));
    for (const ToolbarButton& b : kToolbarButtons) {
        // The pointer difference is the table index, so m_buttons follows the table order: 410,
        // 409, then 408 down to 400.
        CSkinButton& button = m_buttons[&b - kToolbarButtons];
        if (!button.Create(b.text, WS_CHILD | WS_VISIBLE, CRect(b.x, 4, b.x + b.w, 40), this, static_cast<UINT>(b.id)))
            return FALSE;
        // When the bitmap loads, the button is set again to its table slot, 36 pixels high from y
        // = 4, which is the rectangle it was created with.
        if (button.LoadBitmap(b.bitmap))
            button.MoveWindow(b.x, 4, b.w, 36);
        const std::string tip = TooltipText(b.id);
        button.SetTooltipText(tip.c_str());
    }
    // The toolbar stays hidden for now; the one-shot show timer brings it up 100 ms later.
    SetTimer(TIMER_TOOLBAR_SHOW, kToolbarShowMs);
    return TRUE;
}

std::string CLayoutToolbarDlg::TooltipText(int id)
{
    // Ids 400, 401, 409 and 410 take their tips from string resources; 402..408 reuse their
    // captions.
    switch (id) {
    case 400: return AfxLoadResString(5010);
    case 401: return AfxLoadResString(5011);
    case 402: return "6";
    case 403: return "7";
    case 404: return "8";
    case 405: return "9";
    case 406: return "10";
    case 407: return "13";
    case 408: return "16";
    case 409: return AfxLoadResString(5583);
    case 410: return AfxLoadResString(6270);
    default: return {};
    }
}

CSkinButton* CLayoutToolbarDlg::Button(int id)
{
    for (size_t i = 0; i < 11; ++i)
        if (kToolbarButtons[i].id == id)
            return &m_buttons[i];
    return nullptr;
}

void CLayoutToolbarDlg::PlaceOnMonitor(const CRect& monitor, BYTE alpha)
{
    // The toolbar is hidden while it moves, and SWP_HIDEWINDOW keeps it hidden afterwards, so only
    // ShowToolbar makes it visible.
    ShowWindow(SW_HIDE);
    CRect rc;
    GetClientRect(&rc);
    // Example: a monitor from 0 to 1920 with the 399-pixel client width gives x = (1920 - 399) / 2
    // = 760; y puts the toolbar's bottom on the monitor's bottom.
    const int x = monitor.left + (monitor.Width() - rc.Width()) / 2;
    const int y = monitor.bottom - rc.Height();
    SetWindowPos(&wndTopMost, x, y, 0, 0, SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    SetWindowAlpha(GetSafeHwnd(), alpha);
}

void CLayoutToolbarDlg::ShowToolbar(BOOL show)
{
    if (show) {
        ShowWindow(SW_SHOWNOACTIVATE);
        // Setting the hide timer on every show restarts its 4-second count, because a timer with
        // an existing id is replaced.
        SetTimer(TIMER_TOOLBAR_HIDE, kToolbarHideMs);
    } else {
        ShowWindow(SW_HIDE);
    }
}

void CLayoutToolbarDlg::EnableZoom(BOOL enable)
{
    if (CSkinButton* zoom = Button(kToolbarZoomId))
        zoom->EnableButton(enable ? TRUE : FALSE);
}

void CLayoutToolbarDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_TOOLBAR_SHOW) {
        // Each timer is killed as it fires, so both act as one-shots.
        KillTimer(TIMER_TOOLBAR_SHOW);
        ShowToolbar(TRUE);
    } else if (id == TIMER_TOOLBAR_HIDE) {
        KillTimer(TIMER_TOOLBAR_HIDE);
        ShowToolbar(FALSE);
    }
}

BOOL CLayoutToolbarDlg::OnEraseBkgnd(CDC* dc)
{
    if (!dc)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    QImage face(std::max(1, rc.Width()), kToolbarHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&face);
        // Three-slice background: the 4-pixel left and right caps are copied as they are, and the
        // middle bitmap is stretched over the rest, so a 399-pixel toolbar gets a 391-pixel
        // middle.
        p.drawImage(QRect(0, 0, 4, kToolbarHeight), m_left, QRect(0, 0, 4, kToolbarHeight));
        p.drawImage(QRect(4, 0, std::max(0, rc.Width() - 8), kToolbarHeight), m_middle);
        p.drawImage(QRect(rc.Width() - 4, 0, 4, kToolbarHeight), m_right, QRect(0, 0, 4, kToolbarHeight));
    }
    dc->DrawImageOver(0, 0, face, face.rect());
    return TRUE;
}

void CLayoutToolbarDlg::OnPaint()
{
    // All drawing happens in OnEraseBkgnd and in the buttons; the paint DC only validates the
    // update region so that WM_PAINT stops repeating.
    CPaintDC dc(this);
}

BOOL CLayoutToolbarDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Only clicks on ids 400..410 go to the owner; anything else takes the default path.
    if (HIWORD(wParam) == BN_CLICKED && id >= kToolbarFirstId && id <= kToolbarZoomId) {
        // The owner may leave full screen and destroy this toolbar while it
        // handles the command; nothing of this object is used afterwards.
        m_pOwner->SendMessage(WM_LAYOUT_COMMAND, static_cast<WPARAM>(id), 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// ============================================================ picture-in-picture view

BEGIN_MESSAGE_MAP(CPipViewDlg, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPipViewDlg::CPipViewDlg(CVideoWnd* owner) : m_pOwner(owner) {}

CPipViewDlg::~CPipViewDlg() { DestroyWindow(); }

void CPipViewDlg::SetMonitorRect(const CRect& monitor)
{
    m_rcMonitor = monitor;
    // A quarter of the monitor each way: 1920 x 1080 gives a 480 x 270 view and, inside the
    // 9-pixel frame, a 462 x 252 picture. Create sizes the window from these values.
    m_nWidth = monitor.Width() / 4;
    m_nHeight = monitor.Height() / 4;
}

CSize CPipViewDlg::PictureSize() const
{
    return CSize(std::max(1, m_nWidth - 2 * kPipFrame), std::max(1, m_nHeight - 2 * kPipFrame));
}

BOOL CPipViewDlg::Create()
{
    if (!m_pOwner || !m_pOwner->GetSafeHwnd())
        return FALSE;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP,
                  CRect(0, 0, std::max(1, m_nWidth), std::max(1, m_nHeight)), m_pOwner, IDD_PIP_VIEW))
        return FALSE;
    CResourceSwitch res(PanelResources(m_pOwner));
    for (int i = 0; i < 8; ++i) {
        // Frame pieces 2730..2737 are in the order top-left, top, top-right, left, right,
        // bottom-left, bottom, bottom-right, matching the pieces array in OnEraseBkgnd.
        m_frame[i] = BitmapOr(static_cast<UINT>(2730 + i), kPipFrame, kPipFrame, QColor(70, 70, 80));
        // The view has no colour key: what the artwork leaves magenta
        // outside its rounded corners shows as black.
        for (int y = 0; y < m_frame[i].height(); ++y) {
            // Direct pixel access relies on the 32-bit format that BitmapOr returns in both of its
            // paths.
            auto* line = reinterpret_cast<QRgb*>(m_frame[i].scanLine(y));
            for (int x = 0; x < m_frame[i].width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = qRgb(0, 0, 0);
        }
    }
    const CSize pic = PictureSize();
    m_picture = QImage(pic.cx, pic.cy, QImage::Format_RGB32);
    m_picture.fill(Qt::black);
    // Drawing happens here, on the UI thread, from a copy the video window
    // makes under its locks: no worker paints a window.
    SetTimer(TIMER_PIP_REFRESH, kPipRefreshMs);
    return TRUE;
}

void CPipViewDlg::SetCorner(int corner)
{
    // Corners 1..4 are the monitor's top-left, top-right, bottom-left and bottom-right; any other
    // value puts the view at screen point (0, 0).
    int x = 0, y = 0;
    switch (corner) {
    case 1: x = m_rcMonitor.left; y = m_rcMonitor.top; break;
    case 2: x = m_rcMonitor.right - m_nWidth; y = m_rcMonitor.top; break;
    case 3: x = m_rcMonitor.left; y = m_rcMonitor.bottom - m_nHeight; break;
    case 4: x = m_rcMonitor.right - m_nWidth; y = m_rcMonitor.bottom - m_nHeight; break;
    default: break;
    }
    MoveWindow(x, y, m_nWidth, m_nHeight, TRUE);
    // Kept for WindowRectOnScreen; for this popup window, MoveWindow takes screen coordinates.
    m_rcWindow = CRect(x, y, x + m_nWidth, y + m_nHeight);
}

int CPipViewDlg::RefreshPicture()
{
    if (!m_pOwner || m_pOwner->GetViewKind() <= 0)
        return -1;
    const WORD visible = m_pOwner->GetVisibleChannelMask();
    int channel = 0;
    // The lowest set bit wins: mask 0x0024 picks channel 2, and an empty mask leaves channel 0.
    for (int c = 0; c < 16; ++c)
        if (visible & (1u << c)) {
            channel = c;
            break;
        }
    const CSize pic = PictureSize();
    QImage out;
    if (!m_pOwner->IsChannelPictureAllowed(channel)) {
        // A covert or forbidden channel shows what its tile shows.
        const QImage covert = m_pOwner->CovertPicture();
        out = QImage(pic.cx, pic.cy, QImage::Format_RGB32);
        out.fill(Qt::black);
        if (!covert.isNull()) {
            QPainter p(&out);
            p.drawImage(out.rect(), covert);
        }
    } else {
        VideoPictureCopy copy;
        if (!m_pOwner->CopyPicture(channel, &copy))
            return -1;  // no frame yet: the view keeps its last picture
        // The copy is scaled to the picture size; a null result keeps the previous picture.
        out = PictureCopyToImage(copy, pic.cx, pic.cy);
        if (out.isNull())
            return -1;
    }
    m_picture = out;
    CRect area(kPipFrame, kPipFrame, kPipFrame + pic.cx, kPipFrame + pic.cy);
    // Only the picture area is invalidated, without erasing, so the frame is not redrawn every 33
    // ms.
    InvalidateRect(&area, FALSE);
    return channel;
}

void CPipViewDlg::OnTimer(UINT_PTR id)
{
    // The timer keeps running while m_bPipDraw is zero and only skips the refresh.
    if (id == TIMER_PIP_REFRESH && m_bPipDraw)
        RefreshPicture();
}

BOOL CPipViewDlg::OnEraseBkgnd(CDC* dc)
{
    if (!dc)
        return TRUE;
    const int w = m_nWidth, h = m_nHeight, f = kPipFrame;
    QImage face(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::black);
    {
        QPainter p(&face);
        // The edge pieces w - 2f and h - 2f drop to zero or below for a view of 18 pixels or less;
        // such pieces are skipped below.
        const QRect pieces[8] = {QRect(0, 0, f, f),         QRect(f, 0, w - 2 * f, f),     QRect(w - f, 0, f, f),
                                 QRect(0, f, f, h - 2 * f), QRect(w - f, f, f, h - 2 * f), QRect(0, h - f, f, f),
                                 QRect(f, h - f, w - 2 * f, f), QRect(w - f, h - f, f, f)};
        for (int i = 0; i < 8; ++i) {
            // Corners are copied unscaled as f x f crops; the edges are stretched along their
            // side.
            const bool corner = i == 0 || i == 2 || i == 5 || i == 7;
            if (corner)
                p.drawImage(pieces[i].topLeft(), m_frame[i], QRect(0, 0, f, f));
            else if (pieces[i].width() > 0 && pieces[i].height() > 0)
                p.drawImage(pieces[i], m_frame[i]);
        }
    }
    dc->DrawImageOver(0, 0, face, face.rect());
    return TRUE;
}

void CPipViewDlg::OnPaint()
{
    CPaintDC dc(this);
    if (!m_picture.isNull())
        dc.DrawImageOver(kPipFrame, kPipFrame, m_picture, m_picture.rect());
}

void CPipViewDlg::OnLButtonDown(UINT, CPoint point)
{
    // The click point is in the view's client coordinates, which are what CenterOn expects;
    // CenterOn also shows the rectangle.
    if (CDigitalZoomDlg* zoom = m_pOwner ? m_pOwner->GetDigitalZoom() : nullptr) {
        zoom->CenterOn(point.x, point.y);
        zoom->TakeFocus();
    }
}

// ============================================================ digital zoom

BEGIN_MESSAGE_MAP(CDigitalZoomDlg, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CDigitalZoomDlg::CDigitalZoomDlg(CVideoWnd* owner) : m_pOwner(owner) {}

CSize CDigitalZoomDlg::GetZoomSize(int step) const
{
    // Out-of-range steps are clamped to 0..8.
    return m_sizes[std::clamp(step, 0, kZoomSteps - 1)];
}

BOOL CDigitalZoomDlg::Create(CPipViewDlg* view)
{
    if (!view || !view->GetSafeHwnd())
        return FALSE;
    m_pView = view;
    // The sizes never drop below 1 x 1, even for a view too small to have a
    // picture area.
    const int pw = view->Width() - 2 * kPipFrame;
    const int ph = view->Height() - 2 * kPipFrame;
    // Example: a 462 x 252 picture at the default step 3 (factor 0.61) gives 281 x 153, truncated
    // toward zero.
    for (int i = 0; i < kZoomSteps; ++i)
        m_sizes[i] = CSize(std::max(1, static_cast<int>(pw * kZoomFactor[i])),
                           std::max(1, static_cast<int>(ph * kZoomFactor[i])));
    m_nWidth = m_sizes[m_nZoomStep].cx;
    m_nHeight = m_sizes[m_nZoomStep].cy;
    {
        CResourceSwitch res(PanelResources(m_pOwner));
        m_background = BitmapOr(1595, m_nWidth, m_nHeight, QColor(200, 200, 200));
    }
    // WS_CHILD without WS_VISIBLE keeps the rectangle hidden until CenterOn shows it.
    if (!CreateEx(0, nullptr, "", WS_CHILD, CRect(0, 0, m_nWidth, m_nHeight), view, IDD_DIGITAL_ZOOM))
        return FALSE;
    const int cx = view->Width() / 2, cy = view->Height() / 2;
    // Centring goes through MoveTo, so the starting position is clamped like any other.
    MoveTo(cx - m_nWidth / 2, cy - m_nHeight / 2);
    const CRect r = RectInView();
    // The centre is taken from the actual rectangle after clamping, not from the requested one.
    m_ptCentre = CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    return TRUE;
}

CRect CDigitalZoomDlg::RectInView() const
{
    CRect r;
    GetWindowRect(&r);
    if (m_pView)
        m_pView->ScreenToClient(&r);
    return r;
}

bool CDigitalZoomDlg::ClampToPicture(CRect* r) const
{
    if (!m_pView || !r)
        return false;
    // The picture area runs from 9 to width - 9 across and from 9 to height - 9 down, in view
    // coordinates.
    const int L = kPipFrame, T = kPipFrame;
    const int R = m_pView->Width() - kPipFrame, B = m_pView->Height() - kPipFrame;
    const int w = r->Width(), h = r->Height();
    auto vertical = [&] {
        if (r->top < T)
            r->top = T;
        else if (r->bottom > B)
            r->top = B - h;
    };
    bool moved = false;
    // A horizontal overshoot fixes left and then checks the vertical side as well; otherwise only
    // the vertical side is checked. Example: with view width 480 and rectangle width 281 at left
    // 400, the rectangle overshoots R = 471, so left becomes 190.
    if (r->left < L) {
        r->left = L;
        vertical();
        moved = true;
    } else if (r->right > R) {
        r->left = R - w;
        vertical();
        moved = true;
    } else if (r->top < T) {
        r->top = T;
        moved = true;
    } else if (r->bottom > B) {
        r->top = B - h;
        moved = true;
    }
    // Right and bottom are rebuilt from the saved size, so clamping moves the rectangle without
    // resizing it.
    r->right = r->left + w;
    r->bottom = r->top + h;
    return moved;
}

void CDigitalZoomDlg::MoveTo(int left, int top)
{
    CRect r(left, top, left + m_nWidth, top + m_nHeight);
    ClampToPicture(&r);
    // For a child window, MoveWindow takes the parent's client coordinates, the same ones
    // ClampToPicture works in.
    MoveWindow(r.left, r.top, m_nWidth, m_nHeight, TRUE);
}

void CDigitalZoomDlg::Changed()
{
    const CRect r = RectInView();
    // The centre is refreshed before the owner is told, so UpdateZoomSelection sees the new
    // position.
    m_ptCentre = CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    if (m_pOwner)
        m_pOwner->UpdateZoomSelection();
}

void CDigitalZoomDlg::CenterOn(int x, int y)
{
    // The rectangle is hidden during the move and always shown afterwards, even if it was hidden
    // before.
    ShowWindow(SW_HIDE);
    MoveTo(x - (m_nWidth >> 1), y - (m_nHeight >> 1));
    ShowWindow(SW_SHOW);
    Changed();
}

void CDigitalZoomDlg::Wheel(int delta)
{
    int step = m_nZoomStep;
    // A positive delta moves to a higher step with a smaller factor, down to 0.22 of the picture
    // at step 8.
    if (delta > 0 && step < kZoomSteps - 1)
        ++step;
    else if (delta < 0 && step > 0)
        --step;
    if (step != m_nZoomStep) {
        m_nZoomStep = step;
        const BOOL shown = IsWindowVisible();
        m_nWidth = m_sizes[step].cx;
        m_nHeight = m_sizes[step].cy;
        ShowWindow(SW_HIDE);
        // The new size is placed around the stored centre and clamped; the centre is then read
        // again, because clamping can shift it.
        MoveTo(m_ptCentre.x - (m_nWidth >> 1), m_ptCentre.y - (m_nHeight >> 1));
        if (shown)
            ShowWindow(SW_SHOW);
        const CRect r = RectInView();
        m_ptCentre = CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    // The owner is told on every wheel turn, even when the step is already at an end.
    if (m_pOwner)
        m_pOwner->UpdateZoomSelection();
}

BOOL CDigitalZoomDlg::OnMouseWheel(UINT, short delta, CPoint)
{
    Wheel(delta);
    return TRUE;
}

void CDigitalZoomDlg::OnLButtonDown(UINT, CPoint point)
{
    TakeFocus();
    // Our own drag, so every position is clamped before the window moves.
    m_bDrag = true;
    m_ptGrab = point;
    // Capture keeps move and button-up messages arriving when the cursor leaves the rectangle.
    SetCapture();
}

void CDigitalZoomDlg::OnMouseMove(UINT, CPoint point)
{
    if (!m_bDrag)
        return;
    // At step 0 the rectangle covers the whole picture and stays put.
    if (m_nZoomStep == 0)
        return;
    const CRect r = RectInView();
    // point is relative to the window, which moved with the last step, so point minus the grab
    // point is the movement since then and the grab point stays under the cursor.
    MoveTo(r.left + point.x - m_ptGrab.x, r.top + point.y - m_ptGrab.y);
    Changed();
}

void CDigitalZoomDlg::OnLButtonUp(UINT, CPoint)
{
    if (!m_bDrag)
        return;
    m_bDrag = false;
    ReleaseCapture();
}

void CDigitalZoomDlg::TakeFocus()
{
    m_bZoomFocus = TRUE;
    // The flag is set before SetFocus, so the frame shows even when the focus is already here and
    // OnSetFocus does not run.
    SetFocus();
    Invalidate(FALSE);
}

void CDigitalZoomDlg::OnSetFocus(CWnd*)
{
    m_bZoomFocus = TRUE;
    Invalidate(FALSE);
}

void CDigitalZoomDlg::OnKillFocus(CWnd*)
{
    m_bZoomFocus = FALSE;
    Invalidate(FALSE);
}

BOOL CDigitalZoomDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CDigitalZoomDlg::OnPaint()
{
    CPaintDC dc(this);
    QImage face(std::max(1, m_nWidth), std::max(1, m_nHeight), QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so only the background and the frame are drawn over the
    // picture below.
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        // Drawn at alpha 150 so the picture under it stays visible.
        p.setOpacity(kPanelAlpha / 255.0);
        p.drawImage(face.rect(), m_background);
        p.setOpacity(1.0);
        if (m_bZoomFocus) {
            QPen pen(FromColorRef(kZoomFramePen));
            pen.setWidth(3);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The 3-pixel pen is centred 1.5 pixels in, so its stroke covers exactly the window's
            // outer 3 pixels on every side.
            p.drawRect(QRectF(1.5, 1.5, m_nWidth - 3.0, m_nHeight - 3.0));
        }
    }
    dc.DrawImageOver(0, 0, face, face.rect());
}
