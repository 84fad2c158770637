// The video window's mouse, keys and full screen: tile drag and swap, the
// double click between one tile and the layout before, the full-screen
// switch with its three panels, and the tile frame outlines.
#include <algorithm>
#include <cstring>

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "media/FullScreenPanels.h"
#include "media/VideoWnd.h"
#include "platform/sys/Trace.h"

namespace {
// Builds an opaque QColor from the red, green and blue bytes of a COLORREF; the drag pen and the
// tile frame pen both go through it.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

// The drag image: a picture of the pressed tile that follows the pointer
// over the tiles. Its black pixels are transparent (the mask colour).
class CDragImageWidget : public QWidget {
public:
    CDragImageWidget(QWidget* parent, const QImage& image) : QWidget(parent), m_image(image)
    {
        // The widget sits under the pointer for the whole drag, so it lets mouse events through to
        // the video window, which keeps getting the moves and the release.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(image.size());
        // With MaskOutColor the mask clears every pixel equal to pure black, and the rest of the
        // image stays visible.
        const QImage mask = image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskOutColor);
        setMask(QBitmap::fromImage(mask));
    }
    const QImage& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

QWidget* CVideoWnd::DragImageWidget() const { return m_pDragImage; }

CRect CVideoWnd::GetVideoArea() const
{
    // The method is const but entering the lock changes the critical section, hence the
    // const_cast.
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
    return m_rcArea;
}

// ---------------------------------------------------------------- hit test and drag

int CVideoWnd::HitUsableTile(CPoint point) const
{
    // Scans tiles 0 to 15 in index order and returns the first one that is visible, shows a valid
    // and enabled channel, and has a rectangle holding the point. Where rectangles overlap the
    // lowest index wins, and -1 means no usable tile.
    const WORD visible = m_wVisibleTiles.load();
    const WORD enabled = m_wEnabledMask.load();
    for (int t = 0; t < 16; ++t) {
        const int c = GetTileChannel(t);
        if (!(visible & (1u << t)) || !ValidChannel(c) || !(enabled & (1u << c)))
            continue;
        if (GetTileRect(t).PtInRect(point))
            return t;
    }
    return -1;
}

bool CVideoWnd::UpdateMoved(CPoint point)
{
    m_ptCurrent = point;
    // A move counts only past 2 pixels on either axis. From a press at (100,100), (102,101) is
    // still a click and (103,100) is a move. m_bMoved stays TRUE until the next press clears it.
    if (std::abs(point.x - m_ptPress.x) > 2 || std::abs(point.y - m_ptPress.y) > 2)
        m_bMoved = TRUE;
    return m_bMoved;
}

void CVideoWnd::OnLButtonDown(UINT, CPoint point)
{
    // Cleared first so that a refused press leaves no tile for OnLButtonUp and OnLButtonDblClk,
    // which both read it.
    m_nDragTile = -1;
    // There is no drag in the one-tile layout (split code 0), nor while the dome menu is open.
    if (m_nSplit.load() == 0)
        return;
    if (Owner()->DomeMenuOpen())
        return;
    m_ptPress = m_ptCurrent = point;
    m_bMoved = FALSE;
    m_nDragTile = HitUsableTile(point);
    if (m_nDragTile < 0) {
        ::SetCursor(m_hCursorNo);
        return;
    }
    ::SetCursor(m_hCursorHand);
    m_bDragging = TRUE;
    // Capture keeps the moves and the release coming to this window even when the pointer leaves
    // it.
    SetCapture();

    CRect shrunk = GetTileRect(m_nDragTile);
    // The drag image is the tile less one pixel on each side.
    shrunk.DeflateRect(1, 1);
    const int w = shrunk.Width(), h = shrunk.Height();
    QWidget* host = GetWidget();
    // A tile too small to shrink, or no widget to host the image, undoes the drag and the capture.
    // m_nDragTile keeps the hit tile, so a double click can still use it.
    if (w <= 0 || h <= 0 || !host) {
        m_bDragging = FALSE;
        ReleaseCapture();
        return;
    }
    m_sizeDrag = CSize(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    // White shows wherever the canvas copy is not drawn, which is the whole inside when the image
    // is 2 pixels or less across.
    image.fill(Qt::white);
    {
        const QImage screen = GrabCanvas();
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The w×h canvas region under the shrunk rectangle is squeezed, without smoothing, into
        // the (w-2)×(h-2) inside of the image at (1,1).
        if (w > 2 && h > 2)
            p.drawImage(QRect(1, 1, w - 2, h - 2), screen, QRect(shrunk.left, shrunk.top, w, h));
        QPen pen(FromColorRef(kDragPen));
        // The 4-pixel pen is centred on the edge of (0,0)-(w-1,h-1), so its outer half is clipped
        // and about 2 pixels of frame show inside the image.
        pen.setWidth(4);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    }
    // m_csDrag guards m_pDragImage against OnMouseMove and EndDrag. A widget left from an earlier
    // press is deleted before the new one is made.
    CSingleLock lock(&m_csDrag);
    delete m_pDragImage;
    m_pDragImage = new CDragImageWidget(host, image);
    m_ptDragImage = shrunk.TopLeft();
    // The pointer's offset inside the image keeps the grip the same while it moves. A press at
    // (130,80) with the shrunk tile at (101,61) gives (29,19), and a move to (200,150) then puts
    // the image at (171,131).
    m_ptDragOffset = CPoint(point.x - shrunk.left, point.y - shrunk.top);
    m_pDragImage->move(m_ptDragImage.x, m_ptDragImage.y);
    m_pDragImage->raise();
    m_pDragImage->show();
}

void CVideoWnd::OnMouseMove(UINT, CPoint point)
{
    // The move threshold is tracked on every move, whether or not a drag is running.
    UpdateMoved(point);
    if (m_bDragging) {
        ::SetCursor(m_hCursorHand);
        m_ptDragImage = CPoint(point.x - m_ptDragOffset.x, point.y - m_ptDragOffset.y);
        CSingleLock lock(&m_csDrag);
        if (m_pDragImage)
            m_pDragImage->move(m_ptDragImage.x, m_ptDragImage.y);
        return;
    }
    // Outside a drag in full screen, a zone the size of the toolbar, centred on the bottom edge,
    // brings the toolbar up. With a 1920×1080 area and a 600×60 toolbar the zone is
    // (660,1020)-(1260,1080), measured from the area's origin. The posted message reaches
    // OnVideoMouseMove.
    if (m_bFullScreen) {
        const CRect area = GetVideoArea();
        const int W = area.Width(), H = area.Height();
        const int TW = m_rcToolbar.Width(), TH = m_rcToolbar.Height();
        const CRect zone((W - TW) / 2, H - TH, (W - TW) / 2 + TW, H);
        if (zone.PtInRect(point))
            PostMessage(WM_VIDEO_MOUSEMOVE, 1, 0);
    }
}

// Clears the drag flag and the capture. The image widget is hidden at once and deleted later from
// the event loop. m_nDragTile keeps its value.
void CVideoWnd::EndDrag()
{
    m_ptDragImage = CPoint(0, 0);
    m_bDragging = FALSE;
    CSingleLock lock(&m_csDrag);
    ReleaseCapture();
    if (m_pDragImage) {
        m_pDragImage->hide();
        m_pDragImage->deleteLater();
        m_pDragImage = nullptr;
    }
}

void CVideoWnd::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bDragging)
        return;
    if (Owner()->DomeMenuOpen())
        return;
    UpdateMoved(point);
    // Where the image was released: from the pointer, not the last move.
    const CPoint image(point.x - m_ptDragOffset.x, point.y - m_ptDragOffset.y);
    EndDrag();
    // The drop point is the centre of the image: an image at (171,131) of 198×118 drops at
    // (270,190).
    const CPoint drop(image.x + m_sizeDrag.cx / 2, image.y + m_sizeDrag.cy / 2);
    const int target = HitUsableTile(drop);
    if (target >= 0 && m_nDragTile >= 0) {
        if (target != m_nDragTile) {
            // All sixteen tile locks are held, taken in index order, while the two map entries are
            // exchanged. No holder of a tile lock sees one entry swapped and the other not.
            for (int c = 0; c < 16; ++c)
                EnterCriticalSection(&m_csTile[c]);
            const UINT a = m_nTileMap[static_cast<size_t>(m_nDragTile)].load();
            m_nTileMap[static_cast<size_t>(m_nDragTile)] = m_nTileMap[static_cast<size_t>(target)].load();
            m_nTileMap[static_cast<size_t>(target)] = a;
            for (int c = 0; c < 16; ++c)
                LeaveCriticalSection(&m_csTile[c]);
        } else {
            // Releasing on the pressed tile is a click. During a live session with the PTZ panel
            // open, it moves PTZ control to that tile's channel unless that channel already has
            // it.
            const VideoSessionState s = Owner()->SessionState();
            const int channel = GetTileChannel(target);
            if (s.session && s.liveOn && Owner()->PtzPanelOpen() && channel != s.ptzChannel)
                Owner()->SelectPtzChannel(channel);
        }
    }
    // Only a drag past the threshold repaints the window and redraws the tile frames.
    if (m_bMoved) {
        Repaint(FALSE);
        RedrawTileFrames();
    }
}

void CVideoWnd::OnLButtonDblClk(UINT, CPoint)
{
    IVideoOwner* owner = Owner();
    if (owner->DomeMenuOpen())
        return;
    // From a layout of several tiles, the double click opens the tile hit by its first press. The
    // split and the page are saved for the way back.
    if (!m_bSingleView.load()) {
        if (m_nDragTile >= 0 && m_nDragTile <= 15 && m_nSplit.load() > 0) {
            m_nSavedSplit = m_nSplit.load();
            m_nSavedPage = m_nPage.load();
            const int channel = GetTileChannel(m_nDragTile);
            // The owner gets the first chance to select the channel; when it returns false the
            // window shows the channel alone itself.
            if (!owner->SelectChannel(channel))
                ShowSingleChannel(channel);
            m_bSingleView = 1;
            if (m_bDragging)
                EndDrag();
        }
        // The toolbar's zoom button is enabled even when no tile was hit.
        if (m_pLayoutToolbar)
            m_pLayoutToolbar->EnableZoom(TRUE);
    } else {
        {
            CSingleLock lock(&m_csWindow);
            // The saved layout comes back with its page clamped to that layout's page count,
            // counted as at least 1. A saved page 3 in a layout of 2 pages comes back as page 1.
            const int pages = static_cast<int>(std::max<UINT>(m_nPageCount[static_cast<size_t>(m_nSavedSplit)], 1));
            m_nSplit = m_nSavedSplit;
            m_nPage = std::clamp(m_nSavedPage, 0, pages - 1);
            m_nLayoutSel = m_nSavedSplit;
        }
        owner->MarkSplitButtons(m_nSavedSplit);
        m_bSingleView = 0;
        ApplyLayout();
        // The zoom view belongs only to the one-tile view, so it is hidden on the way back.
        HidePip();
        if (m_pLayoutToolbar)
            m_pLayoutToolbar->EnableZoom(FALSE);
    }
    // Either way the visible channels changed. In a session the owner requests live streams or
    // refreshes the play channels for the new mask, and in every case it is told the mask.
    const VideoSessionState s = owner->SessionState();
    const WORD mask = GetVisibleChannelMask();
    if (s.session) {
        if (s.liveOn)
            owner->SendLiveRequest(mask);
        else if (s.channelSelect && s.remotePlayOn)
            owner->RefreshPlayChannels();
    }
    SetHoldPage(FALSE);
    owner->VisibleMaskChanged(mask);
    // When live video is blocked, this thread waits 100 ms and then repaints everything.
    if (s.liveOn && s.liveBlocked) {
        QThread::msleep(100);
        Repaint(TRUE);
    }
}

void CVideoWnd::OnRButtonUp(UINT, CPoint)
{
    if (m_bFullScreen)
        LeaveFullScreen();
}

void CVideoWnd::OnKeyUp(UINT key, UINT, UINT)
{
    if (key == VK_RETURN || key == VK_ESCAPE)
        LeaveFullScreen();
}

void CVideoWnd::OnClose()
{
    // Close requests never end full screen's window; outside it the window
    // closes as any other.
    if (m_bFullScreen)
        return;
    Default();
}

BOOL CVideoWnd::PreTranslateMessage(MSG* msg)
{
    if (!msg)
        return FALSE;
    // LeaveFullScreen returns at once outside full screen, so the key is sent on to its window in
    // either mode.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Never a dialog key: handled here and dispatched to its window, so
        // the dialog around the video window neither closes nor presses OK.
        LeaveFullScreen();
        if (CWnd* target = CWnd::FromHandle(msg->hwnd))
            target->SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    // Alt+F4 is swallowed in every mode, so it never closes the window.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- tile frames

std::vector<CRect> CVideoWnd::TileFrameRects() const
{
    // A tile spans grid columns c0 to c1 and rows r0 to r1, both inclusive, on an n×n grid.
    struct Span {
        int c0, c1, r0, r1;
    };
    const int code = m_nSplit.load();
    int n = 4;
    std::vector<Span> tiles;
    // The lambda reads n when it is called, so each case sets n before calling it.
    auto singles = [&](int rows0, int rows1) {
        for (int r = rows0; r <= rows1; ++r)
            for (int c = 0; c < n; ++c)
                tiles.push_back({c, c, r, r});
    };
    // Split codes: 0 one tile; 1 a 2×2 grid; 2 a 3×3 grid with a 2×2 tile at the top left and five
    // singles; 3 a 4×4 grid with three 2×2 tiles and four singles; 5 a 3×3 tile and seven singles;
    // 6 a 3×3 grid; 7 two 2×2 tiles over eight singles; 13 a centre 2×2 tile ringed by twelve
    // singles; 14 a 4×4 grid. Any other code has no frames.
    switch (code) {
    case 0: n = 1; tiles = {{0, 0, 0, 0}}; break;
    case 1: n = 2; singles(0, 1); break;
    case 2: n = 3; tiles = {{0, 1, 0, 1}, {2, 2, 0, 0}, {2, 2, 1, 1}, {0, 0, 2, 2}, {1, 1, 2, 2}, {2, 2, 2, 2}}; break;
    case 3: tiles = {{0, 1, 0, 1}, {2, 3, 0, 1}, {0, 1, 2, 3}, {2, 2, 2, 2}, {3, 3, 2, 2}, {2, 2, 3, 3}, {3, 3, 3, 3}}; break;
    case 5:
        tiles = {{0, 2, 0, 2}, {3, 3, 0, 0}, {3, 3, 1, 1}, {3, 3, 2, 2}, {0, 0, 3, 3}, {1, 1, 3, 3}, {2, 2, 3, 3}, {3, 3, 3, 3}};
        break;
    case 6: n = 3; singles(0, 2); break;
    case 7: tiles = {{0, 1, 0, 1}, {2, 3, 0, 1}}; singles(2, 3); break;
    case 13:
        singles(0, 0);
        tiles.push_back({0, 0, 1, 1});
        tiles.push_back({0, 0, 2, 2});
        tiles.push_back({1, 2, 1, 2});
        tiles.push_back({3, 3, 1, 1});
        tiles.push_back({3, 3, 2, 2});
        singles(3, 3);
        break;
    case 14: singles(0, 3); break;
    default: return {};
    }
    const CRect area = GetVideoArea();
    int b;
    {
        CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
        b = m_nBorder;
    }
    const int W = area.Width(), H = area.Height();
    const int cw = W / n, ch = H / n;
    std::vector<CRect> out;
    for (const Span& s : tiles) {
        CRect r;
        // Outer edges sit 2b-1 inside the area and inner edges sit b beside the grid line, and the
        // remainder of the division goes to the last row and column. W=800, n=2 and b=2 give
        // cw=400, column 0 from 3 to 400 and column 1 from 401 to 798.
        r.left = s.c0 == 0 ? 2 * b - 1 : s.c0 * cw + b - 1;
        r.right = s.c1 == n - 1 ? W + 2 - 2 * b : (s.c1 + 1) * cw - b + 2;
        r.top = s.r0 == 0 ? 2 * b - 1 : s.r0 * ch + b - 1;
        r.bottom = s.r1 == n - 1 ? H + 2 - 2 * b : (s.r1 + 1) * ch - b + 2;
        out.push_back(r);
    }
    return out;
}

void CVideoWnd::RedrawTileFrames()
{
    const std::vector<CRect> frames = TileFrameRects();
    // With direct drawing, nothing is painted into the canvas here; the window repaints instead.
    if (m_bDirectDraw.load()) {
        Repaint(FALSE);
        return;
    }
    {
        CSingleLock lock(&m_csScreen);
        QPainter p(&m_screen);
        QPen pen(FromColorRef(kTileFramePen));
        pen.setWidth(2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A GDI rectangle covers left..right-1; the pen straddles the edge.
        for (const CRect& r : frames)
            p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    }
    // A 32768-pixel square covers the whole window, whatever its size.
    PostUpdate(CRect(0, 0, 1 << 15, 1 << 15));
}

// ---------------------------------------------------------------- monitors

void CVideoWnd::GetMonitorTable(MonitorRecord out[kMonitorCount]) const
{
    // Copies the whole table of kMonitorCount records; a null pointer is ignored.
    if (out)
        std::memcpy(out, m_monitors, sizeof m_monitors);
}

void CVideoWnd::SetMonitorTable(const MonitorRecord in[kMonitorCount])
{
    if (in)
        std::memcpy(m_monitors, in, sizeof m_monitors);
}

void CVideoWnd::RefreshMonitorTable()
{
    // The table starts zeroed, so slots past the screen count keep cbSize 0. MonitorForPoint and
    // EnterFullScreen treat that as no monitor.
    MonitorRecord table[kMonitorCount]{};
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < kMonitorCount && i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        const QRect a = screens[i]->availableGeometry();
        MonitorRecord& m = table[i];
        m.cbSize = sizeof(MonitorRecord);
        // Qt gives an origin and a size, and the records keep exclusive right and bottom edges. A
        // 1920-wide screen at x=0 has right 1920.
        m.rcMonitor = CRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
        m.rcWork = CRect(a.x(), a.y(), a.x() + a.width(), a.y() + a.height());
        m.dwFlags = screens[i] == QGuiApplication::primaryScreen() ? 1u : 0u;
        // At most 31 bytes of the name are copied into the zeroed record.
        const QByteArray name = screens[i]->name().toUtf8().left(31);
        std::memcpy(m.szDevice, name.constData(), static_cast<size_t>(name.size()));
    }
    SetMonitorTable(table);
}

int CVideoWnd::MonitorForPoint(CPoint point, int fallback) const
{
    // The first monitor whose work area holds the point wins; the full monitor rectangle is not
    // used. Otherwise the fallback is clamped into range, so -1 gives 0.
    for (int i = 0; i < kMonitorCount; ++i) {
        const CRect work(m_monitors[i].rcWork);
        if (m_monitors[i].cbSize && work.PtInRect(point))
            return i;
    }
    return std::clamp(fallback, 0, kMonitorCount - 1);
}

// ---------------------------------------------------------------- full screen

BOOL CVideoWnd::EnterFullScreen(int monitor)
{
    if (m_bFullScreen)
        return FALSE;
    if (monitor < 0 || monitor >= kMonitorCount)
        return FALSE;
    // Screens come and go: the table is read now, so an unplugged monitor is
    // never used.
    RefreshMonitorTable();
    const CRect target(m_monitors[monitor].rcMonitor);
    if (!m_monitors[monitor].cbSize || target.IsRectEmpty())
        return FALSE;
    QWidget* host = GetWidget();
    if (!host)
        return FALSE;
    // The windowed area is kept so that LeaveFullScreen can restore it.
    m_rcSavedArea = GetVideoArea();
    int border;
    {
        CSingleLock lock(&m_csWindow);
        border = m_nBorder;
    }
    // From a child of the main window to a frameless top-level window over
    // the monitor. The OpenGL canvas gets a new context and uploads again.
    host->hide();
    ModifyStyle(WS_CHILD, WS_POPUP);
    host->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);

    m_pLayoutToolbar = new CLayoutToolbarDlg(this);
    if (m_pLayoutToolbar->Create()) {
        m_pLayoutToolbar->MoveWindow(0, 0, kToolbarWidth, kToolbarHeight, TRUE);
        m_pLayoutToolbar->ShowWindow(SW_SHOWNOACTIVATE);
        CRect rc;
        m_pLayoutToolbar->GetClientRect(&rc);
        // The toolbar's client rectangle, with origin 0,0, gives the size that OnMouseMove uses
        // for its show zone.
        SetToolbarRect(rc.left, rc.top, rc.right, rc.bottom);
        m_pLayoutToolbar->PlaceOnMonitor(target, kPanelAlpha);
    }
    SetVideoArea(target.left, target.top, target.right, target.bottom, border, kVideoBackground);
    // The widget is moved to the screen under the monitor's centre before its geometry is set.
    if (QScreen* screen = QGuiApplication::screenAt(QPoint(target.left + target.Width() / 2,
                                                          target.top + target.Height() / 2)))
        host->setScreen(screen);
    host->setGeometry(target.left, target.top, target.Width(), target.Height());
    host->show();
    host->raise();
    // The view and the zoom rectangle are made only when missing. DestroyPanels clears both
    // pointers, so each full-screen entry makes new ones. The view starts hidden with its drawing
    // flags off.
    if (!m_pPipView) {
        m_pPipView = new CPipViewDlg(this);
        m_pPipView->SetMonitorRect(target);
        if (m_pPipView->Create())
            m_pPipView->SetCorner(2);
        m_pPipView->ShowWindow(SW_HIDE);
        m_pPipView->m_bPipDraw = 0;
        m_pPipView->m_bPipShown = 0;
    }
    if (!m_pDigitalZoom) {
        m_pDigitalZoom = new CDigitalZoomDlg(this);
        m_pDigitalZoom->Create(m_pPipView);
        m_pDigitalZoom->ShowWindow(SW_HIDE);
    }
    // Zoom is offered only in the one-tile layout.
    if (m_pLayoutToolbar)
        m_pLayoutToolbar->EnableZoom(m_nSplit.load() == 0 ? TRUE : FALSE);
    m_bFullScreen = TRUE;
    SetFocus();
    return TRUE;
}

void CVideoWnd::DestroyPanels()
{
    // The zoom rectangle, the view, then the toolbar. A toolbar button may
    // be the one whose command led here, so the objects go later, from the
    // event loop; their windows go now.
    CWnd* panels[3] = {m_pDigitalZoom, m_pPipView, m_pLayoutToolbar};
    // The members are cleared before any window is destroyed, so none of them points at a
    // destroyed panel.
    m_pDigitalZoom = nullptr;
    m_pPipView = nullptr;
    m_pLayoutToolbar = nullptr;
    for (CWnd* p : panels) {
        if (!p)
            continue;
        p->DestroyWindow();
        m_panelGraveyard.emplace_back(p);
    }
    // The list is emptied by a queued call on the widget; without a widget the objects stay in it.
    if (QWidget* host = GetWidget())
        QMetaObject::invokeMethod(
            host, [this] { m_panelGraveyard.clear(); }, Qt::QueuedConnection);
}

void CVideoWnd::LeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    // A running drag is ended first, so its capture and image do not outlast full screen.
    if (m_bDragging)
        EndDrag();
    DestroyPanels();
    QWidget* host = GetWidget();
    CWnd* parent = GetParent();
    if (host) {
        host->hide();
        if (parent && parent->GetWidget())
            host->setParent(parent->GetWidget(), Qt::Widget);
        else
            host->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    }
    if (parent)
        ModifyStyle(WS_POPUP, WS_CHILD);
    // The saved area comes back with a border of 1, not the border used in full screen.
    SetVideoArea(m_rcSavedArea.left, m_rcSavedArea.top, m_rcSavedArea.right, m_rcSavedArea.bottom, 1,
                 kVideoBackground);
    if (host) {
        host->setGeometry(m_rcSavedArea.left, m_rcSavedArea.top, m_rcSavedArea.Width(), m_rcSavedArea.Height());
        host->show();
    }
    m_bFullScreen = FALSE;
    // Runs after the flag is cleared, so the zoom selection goes off and resets to the whole
    // picture.
    UpdateZoomSelection();
    Owner()->FullScreenLeft();
}

void CVideoWnd::HidePip()
{
    if (!m_pPipView)
        return;
    if (m_pDigitalZoom)
        m_pDigitalZoom->ShowWindow(SW_HIDE);
    m_pPipView->ShowWindow(SW_HIDE);
    m_pPipView->m_bPipDraw = 0;
    m_pPipView->m_bPipShown = 0;
    UpdateZoomSelection();
}

void CVideoWnd::ToggleZoom()
{
    // Zoom toggles only in full screen, in the one-tile layout, and with a view present.
    if (!m_bFullScreen || m_nSplit.load() != 0 || !m_pPipView)
        return;
    if (m_pPipView->m_bPipShown) {
        HidePip();
    } else {
        m_pPipView->ShowWindow(SW_SHOWNOACTIVATE);
        m_pPipView->m_bPipDraw = 1;
        m_pPipView->m_bPipShown = 1;
        if (m_pDigitalZoom) {
            m_pDigitalZoom->ShowWindow(SW_SHOW);
            m_pDigitalZoom->TakeFocus();
        }
    }
    UpdateZoomSelection();
}

LRESULT CVideoWnd::OnLayoutCommand(WPARAM wParam, LPARAM)
{
    // Toolbar ids 400 to 408 map in order to these split codes: id 404 gives code 5.
    static constexpr int kCodes[9] = {0, 1, 2, 3, 5, 6, 7, 13, 14};
    const int id = static_cast<int>(wParam);
    if (id >= 400 && id <= 408) {
        const int code = kCodes[id - 400];
        // The owner applies the layout first; when it returns false the window sets the split
        // itself.
        if (!Owner()->SelectSplitMode(code)) {
            SetSplitMode(code);
            m_nLayoutSel = code;
        }
        // Leaving the one-tile layout hides the zoom and the view.
        if (m_nSplit.load() != 0)
            HidePip();
        if (m_pLayoutToolbar)
            m_pLayoutToolbar->EnableZoom(m_nSplit.load() == 0 ? TRUE : FALSE);
        return 0;
    }
    if (id == kToolbarZoomId) {
        ToggleZoom();
        return 0;
    }
    // Any other command id ends full screen.
    LeaveFullScreen();
    return 0;
}

LRESULT CVideoWnd::OnVideoMouseMove(WPARAM wParam, LPARAM)
{
    // wParam chooses whether the toolbar shows; OnMouseMove posts 1.
    if (m_pLayoutToolbar)
        m_pLayoutToolbar->ShowToolbar(static_cast<BOOL>(wParam));
    SetFocus();
    return 0;
}

// ---------------------------------------------------------------- zoom selection

void CVideoWnd::UpdateZoomSelection()
{
    bool on = false;
    double sel[4] = {0, 0, 1, 1};
    if (m_bFullScreen && m_pPipView && m_pDigitalZoom && m_pPipView->m_bPipShown) {
        const CRect z = m_pDigitalZoom->RectInView();
        const int pw = m_pPipView->Width() - 2 * kPipFrame;
        const int ph = m_pPipView->Height() - 2 * kPipFrame;
        // A view too small for a picture area selects nothing: no division
        // by a zero width.
        if (pw > 0 && ph > 0) {
            // The zoom rectangle becomes fractions of the view's picture area, which is the view
            // less kPipFrame on each side. Width and height are clamped so the selection ends
            // inside. A 320×240 area, with the rectangle 80 and 60 pixels in and 160×120 in size,
            // gives {0.25, 0.25, 0.5, 0.5}.
            sel[0] = std::clamp(double(z.left - kPipFrame) / pw, 0.0, 1.0);
            sel[1] = std::clamp(double(z.top - kPipFrame) / ph, 0.0, 1.0);
            sel[2] = std::clamp(double(z.Width()) / pw, 0.0, 1.0 - sel[0]);
            sel[3] = std::clamp(double(z.Height()) / ph, 0.0, 1.0 - sel[1]);
            on = sel[2] > 0 && sel[3] > 0;
        }
    }
    {
        CSingleLock lock(&m_csWindow);
        std::copy(sel, sel + 4, m_zoomSel);
        m_bZoomOn = on;
    }
    Repaint(FALSE);
}

bool CVideoWnd::GetZoomSelection(double out[4]) const
{
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
    // With a null out or zoom off, returns false and leaves out untouched.
    if (!out || !m_bZoomOn)
        return false;
    std::copy(m_zoomSel, m_zoomSel + 4, out);
    return true;
}
