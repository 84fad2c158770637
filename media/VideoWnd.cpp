/*
 * Runs a 16-channel video wall window. It keeps a frame buffer, captions and marks per channel, a
 * tile-to-channel map, and the split code, page and visible-tile mask. Each visible tile is drawn
 * in one of two ways: into an off-screen RGB32 screen image that CVideoCanvas shows, or through
 * CVideoGlCanvas textures. Decoder threads fill a buffer under its tile lock, can convert YUV
 * 4:2:0 to bottom-up BGR with ConvertToRgb, and then call DrawChannel. Repaint requests from
 * worker threads are merged into one rectangle and delivered to the UI thread by
 * WM_VIDEO_TILE_UPDATE. Where locks nest here, they are taken tile lock first, then window lock,
 * then screen lock.
 */
#include "media/VideoWnd.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QThread>

#include "media/FullScreenPanels.h"
#include "media/PictureStretch.h"
#include "media/SnapshotThread.h"
#include "media/VideoCanvas.h"
#include "media/Yuv420ToRgb24.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"

using vlayout::TileContent;

namespace {

// Splits a COLORREF into its red, green and blue bytes; the resulting colour is opaque.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Looks for the file beside the executable first, then in the current directory. It returns a null
// image when neither loads. A found image is converted to RGB32, the screen image's format.
QImage LoadLooseBitmap(const char* name)
{
    const QString file = QString::fromLatin1(name);
    for (const QString& dir : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        QImage img(QDir(dir).filePath(file));
        if (!img.isNull())
            return img.convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

// The mark pairs: mask id, image id.
constexpr UINT kMarkPairs[][2] = {{1600, 1601}, {1602, 1603}, {1604, 1605}, {1606, 1607}, {1610, 1611},
                                  {1612, 1613}, {1733, 1734}, {1735, 1736}, {2291, 2292}, {2293, 2294},
                                  {2303, 2304}, {2305, 2306}};

}  // namespace

// Besides the window's own timer, mouse, key and close messages, WM_VIDEO_TILE_UPDATE carries both
// merged repaint requests from workers and the deferred layout follow-up (kLayoutFollows).
BEGIN_MESSAGE_MAP(CVideoWnd, CWnd)
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_KEYUP()
ON_WM_CLOSE()
ON_MESSAGE(WM_LAYOUT_COMMAND, OnLayoutCommand)
ON_MESSAGE(WM_VIDEO_MOUSEMOVE, OnVideoMouseMove)
ON_MESSAGE(WM_VIDEO_TILE_UPDATE, OnTileUpdate)
END_MESSAGE_MAP()

CVideoWnd::CVideoWnd(IVideoOwner* owner) : m_pOwner(owner ? owner : &m_defaultOwner)
{
    // Starts with the identity tile map, where tile t shows channel t, and with no covert
    // channels. The page counts assume all 16 channels until SetChannelCount.
    for (int i = 0; i < 16; ++i) {
        m_nTileMap[static_cast<size_t>(i)] = static_cast<UINT>(i);
        m_bCovert[static_cast<size_t>(i)] = 0;
    }
    vlayout::PageCounts(16, m_nPageCount);
    m_fontOsd = QFont(QStringLiteral("Liberation Sans"));
    m_fontOsd.setPixelSize(17);
    m_fontOsd.setWeight(QFont::Bold);
    m_hCursorHand = ::LoadCursor(nullptr, IDC_HAND);
    m_hCursorNo = ::LoadCursor(nullptr, IDC_NO);
}

CVideoWnd::~CVideoWnd()
{
    // DestroyWindow goes first so the frame timer stops and every channel's buffers are freed
    // before the remaining lists are cleared.
    DestroyWindow();
    m_panelGraveyard.clear();
    FreeKeptSnapshots();
    FreeFileList();
    ClearPlayTable();
}

BOOL CVideoWnd::Create(CWnd* parent)
{
    // The window is a child when it has a parent and a popup otherwise. The 800x600 rectangle
    // holds only until SetVideoArea moves the window.
    const DWORD style = parent ? WS_CHILD : WS_POPUP;
    if (!CWnd::Create(nullptr, "", style, CRect(0, 0, 800, 600), parent, IDD_VIDEO_WND))
        return FALSE;
    // Needs the window: it sets a timer on it and creates the canvas on its widget.
    InitDrawing(16);
    return TRUE;
}

BOOL CVideoWnd::DestroyWindow()
{
    // Once the handle is gone this returns FALSE and touches nothing, so the destructor's call
    // after an explicit one does nothing.
    if (!GetSafeHwnd())
        return FALSE;
    LeaveFullScreen();
    if (m_bDragging)
        EndDrag();
    KillTimer(TIMER_FRAME_RATE);
    // Each channel's buffers are dropped under its own tile lock, so a decoder thread still
    // holding that lock finishes its frame first.
    for (int c = 0; c < 16; ++c) {
        CSingleLock lock(&m_csTile[c]);
        FreeFrameBuffer(c);
        m_ch[c].scratch.reset();
        m_ch[c].scratchSize = 0;
        m_ch[c].tile = QImage();
    }
    // The canvases are children of the window's widget and go with it.
    m_pCanvas = nullptr;
    m_pGlCanvas = nullptr;
    return CWnd::DestroyWindow();
}

// ---------------------------------------------------------------- layout

void CVideoWnd::SetVideoArea(int left, int top, int right, int bottom, int border, COLORREF background)
{
    // An inverted rectangle gives a zero width or height, not a negative one.
    const int w = std::max(0, right - left);
    const int h = std::max(0, bottom - top);
    {
        CSingleLock lock(&m_csWindow);
        m_rcArea = CRect(left, top, right, bottom);
        m_nBorder = std::max(0, border);
        m_crBackground = background;
        // Every split code's 16 tile rectangles are precomputed for the new size. Only code 6 uses
        // the current page here; the other codes use page 0.
        for (int code = 0; code < vlayout::kSplitCodes; ++code)
            for (int t = 0; t < 16; ++t)
                m_rcTile[code][t] = vlayout::CellRect(code, vlayout::CellIndexOf(code, t, code == 6 ? m_nPage.load() : 0),
                                                      w, h, m_nBorder);
        // This takes m_csWindow again while it is already held. Win32 critical sections are
        // recursive, so the nested lock goes through.
        UpdateCode6Rects();
    }
    MoveWindow(left, top, w, h, TRUE);
    ShowWindow(SW_SHOW);
    if (QWidget* canvas = Canvas())
        canvas->setGeometry(0, 0, w, h);
    {
        CSingleLock lock(&m_csScreen);
        // At least 1x1, so the screen image is never null even for an empty area. It starts filled
        // with the background colour.
        m_screen = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
        m_screen.fill(FromColorRef(background));
    }
    // Marks the whole screen image for rebuilding at the next paint.
    Repaint(TRUE);
}

void CVideoWnd::UpdateCode6Rects()
{
    CSingleLock lock(&m_csWindow);
    const int w = m_rcArea.Width();
    const int h = m_rcArea.Height();
    const int page = m_nPage.load();
    // Of code 6, only tiles 7 and 8 change place with the page. ApplyLayoutLocked calls this after
    // every layout change so they follow m_nPage.
    for (int t = 7; t <= 8; ++t)
        m_rcTile[6][t] = vlayout::CellRect(6, vlayout::CellIndexOf(6, t, page), w, h, m_nBorder);
}

void CVideoWnd::SetChannelCount(int count)
{
    CSingleLock lock(&m_csWindow);
    m_nChannelCount = count;
    // Recomputes each code's page count for the new channel count. The current layout is not
    // reapplied here.
    vlayout::PageCounts(count, m_nPageCount);
}

UINT CVideoWnd::GetPageCount(int code) const
{
    if (code < 0 || code >= vlayout::kSplitCodes)
        return 0;
    // The lock wrapper needs a non-const section, hence the const_cast in a const query.
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
    return m_nPageCount[static_cast<size_t>(code)];
}

void CVideoWnd::SetPageCounts(const std::array<UINT, vlayout::kSplitCodes>& counts)
{
    CSingleLock lock(&m_csWindow);
    m_nPageCount = counts;
}

void CVideoWnd::AdvancePage()
{
    // A code without pages (count 0) still shows page 0: wrap at one page.
    const int count = static_cast<int>(std::max<UINT>(m_nPageCount[static_cast<size_t>(m_nSplit.load())], 1));
    // Takes no lock itself; every caller in this file holds m_csWindow. For example, with count 4
    // and page 3, next is 4, which wraps to 0.
    const int next = m_nPage.load() + 1;
    m_nPage = next >= count ? 0 : next;
}

void CVideoWnd::ApplyLayout()
{
    {
        // The public entry: the visible mask is recomputed under the lock, and the panel and
        // pan/zoom follow-up runs after the lock is released.
        CSingleLock lock(&m_csWindow);
        ApplyLayoutLocked();
    }
    AfterLayout();
}

void CVideoWnd::AfterLayout()
{
    // The zoom panels belong to the UI thread; a layout set by the session's
    // threads (a stream starting or stopping) has them follow from there,
    // unless the window has gone by then.
    if (QWidget* host = GetWidget()) {
        // On the UI thread the panels follow at once. From any other thread a kLayoutFollows
        // message is posted, and OnTileUpdate runs LayoutPanelsFollow when it arrives.
        if (QThread::currentThread() == host->thread())
            LayoutPanelsFollow();
        else
            ::PostMessage(GetSafeHwnd(), WM_VIDEO_TILE_UPDATE, kLayoutFollows, 0);
    }
    // With the pan/zoom panel open in live view, the arrows keep steering a
    // camera that is on screen.
    const VideoSessionState s = Owner()->SessionState();
    // Only with a session, live view on and the pan/zoom panel open is the steered channel checked
    // against the new layout.
    if (!s.session || !s.liveOn || !s.ptzPanelOpen)
        return;
    int tiles[16];
    for (int t = 0; t < 16; ++t)
        tiles[t] = GetTileChannel(t);
    // The helper sees the current pan/zoom channel, the visible tiles, the tile map and the live
    // mask. A negative result leaves the selection as it is.
    const int channel = vlayout::PtzChannelForLayout(s.ptzChannel, m_wVisibleTiles.load(), tiles, s.liveMask);
    if (channel >= 0)
        Owner()->SelectPtzChannel(channel);
}

void CVideoWnd::LayoutPanelsFollow()
{
    // Zoom and picture-in-picture belong to the one-tile view only.
    const bool single = m_nSplit.load() == 0;
    if (!single)
        HidePip();
    // The toolbar may not exist; zoom is enabled only in the one-tile view.
    if (m_pLayoutToolbar)
        m_pLayoutToolbar->EnableZoom(single ? TRUE : FALSE);
}

void CVideoWnd::ApplyLayoutLocked()
{
    // The caller must hold m_csWindow. The visible tile mask follows from split code, page and
    // channel count, and Repaint can be posted from any thread.
    m_wVisibleTiles = vlayout::VisibleTiles(m_nSplit.load(), m_nPage.load(), m_nChannelCount.load());
    UpdateCode6Rects();
    Repaint(TRUE);
}

WORD CVideoWnd::ReachableChannels() const
{
    // A recorder may list in LIVE_CHANNEL_INFO only the channels of the last
    // request. Were paging and the channel buttons kept to those, a 4-tile
    // view could never leave its first four channels.
    WORD reachable = m_wEnabledMask.load();
    // Only view kind 1 with live view on widens the set. For example, enabled 0x000F, live 0x00FF,
    // permitted 0x00F0 and channel 5 covert give others 0x00D0 and a result of 0x00DF.
    if (m_nViewKind.load() != 1)
        return reachable;
    const VideoSessionState s = Owner()->SessionState();
    if (!s.liveOn)
        return reachable;
    WORD others = static_cast<WORD>(s.liveChannels & s.livePermitted);
    for (int c = 0; c < 16; ++c)
        if (IsChannelCovert(c))
            others = static_cast<WORD>(others & ~(1u << c));
    return static_cast<WORD>(reachable | others);
}

BOOL CVideoWnd::SearchEnabledPage(WORD reachable)
{
    // With no enabled channel the page is left alone and FALSE is returned.
    if (m_wEnabledMask.load() == 0)
        return FALSE;
    // shown is a tile mask: each reachable channel is translated through the tile map to the tile
    // that shows it.
    WORD shown = 0;
    for (int c = 0; c < 16; ++c) {
        if (!(reachable & (1u << c)))
            continue;
        const int t = FindTileOfChannel(c);
        if (t >= 0)
            shown = static_cast<WORD>(shown | (1u << t));
    }
    int advances = 0;
    // Steps page by page until some visible tile shows a reachable channel. An empty shown mask
    // runs to the cap.
    while (!(m_wVisibleTiles.load() & shown)) {
        // Seventeen steps are more than the 16 possible pages. The search then settles on page 0
        // and still returns TRUE.
        if (++advances > 17) {
            m_nPage = 0;
            ApplyLayoutLocked();
            break;
        }
        AdvancePage();
        ApplyLayoutLocked();
    }
    return TRUE;
}

BOOL CVideoWnd::SetSplitMode(int code)
{
    if (code < 0 || code >= vlayout::kSplitCodes)
        return FALSE;
    // Asked before the window lock: the session's state has locks of its own.
    const WORD reachable = ReachableChannels();
    BOOL shown;
    {
        CSingleLock lock(&m_csWindow);
        // A new code starts on page 0. Repeating the current code moves to the next page, unless
        // m_bHoldPage is set (ShowSingleChannel sets it), in which case the current page is
        // reapplied.
        if (code != m_nSplit.load()) {
            m_nSplit = code;
            m_nPage = 0;
        } else if (!m_bHoldPage.load()) {
            AdvancePage();
        }
        ApplyLayoutLocked();
        shown = SearchEnabledPage(reachable);
    }
    // Once for the page the search settled on, not for each page it passed.
    AfterLayout();
    return shown;
}

BOOL CVideoWnd::SetSplitModePage(int code, int page)
{
    // Values from a saved file: only a known code and an existing page.
    if (code < 0 || code >= vlayout::kSplitCodes)
        return FALSE;
    const WORD reachable = ReachableChannels();
    BOOL shown;
    {
        CSingleLock lock(&m_csWindow);
        // A code with a page count of 0 still has page 0, so only page 0 is accepted for it. A
        // rejected page returns before anything changes.
        const int pages = static_cast<int>(std::max<UINT>(m_nPageCount[static_cast<size_t>(code)], 1));
        if (page < 0 || page >= pages)
            return FALSE;
        m_nSplit = code;
        m_nPage = page;
        ApplyLayoutLocked();
        shown = SearchEnabledPage(reachable);
    }
    AfterLayout();
    return shown;
}

BOOL CVideoWnd::ShowSingleChannel(int channel)
{
    // The channel must be in range, reachable and present in the tile map.
    if (!ValidChannel(channel) || !(ReachableChannels() & (1u << channel)))
        return FALSE;
    const int t = FindTileOfChannel(channel);
    if (t < 0)
        return FALSE;
    // A paused local play keeps the pictures it has (no new ones come).
    const bool keepSecond = Owner()->LocalPlayPaused();
    {
        CSingleLock lock(&m_csWindow);
        m_nSplit = 0;
        // The page is set to the tile's position and the visible mask to that one tile directly,
        // without going through VisibleTiles.
        m_nPage = t;
        m_wVisibleTiles = static_cast<WORD>(1u << t);
        m_nLayoutSel = 0;
        if (!keepSecond)
            m_wSecondMask = 0;
        // With the page held, a following SetSplitMode(0) reapplies this page instead of
        // advancing.
        m_bHoldPage = 1;
    }
    // With the pan/zoom panel open in live view, steering moves to the channel just shown. No
    // AfterLayout runs here.
    const VideoSessionState s = Owner()->SessionState();
    if (s.session && s.liveOn && s.ptzPanelOpen && channel != s.ptzChannel)
        Owner()->SelectPtzChannel(channel);
    Repaint(TRUE);
    return TRUE;
}

void CVideoWnd::GetSplitState(int* code, WORD* visibleTiles) const
{
    // Each output pointer may be null and is then skipped. The two values are read separately from
    // atomics.
    if (code)
        *code = m_nSplit.load();
    if (visibleTiles)
        *visibleTiles = m_wVisibleTiles.load();
}

int CVideoWnd::GetTileChannel(int position) const
{
    // Returns -1 for a position outside 0..15.
    if (position < 0 || position >= 16)
        return -1;
    return static_cast<int>(m_nTileMap[static_cast<size_t>(position)].load());
}

BOOL CVideoWnd::SetTileMap(const UINT map[16])
{
    // The map must be a permutation, so each channel has exactly one tile afterwards and
    // FindTileOfChannel finds it.
    if (!map || !vlayout::IsPermutation(map)) {
        TRACE("tile map rejected: not a permutation of the 16 channels\n");
        return FALSE;
    }
    // All 16 tile locks are taken in channel order, so no channel is mid-draw while tiles change
    // owners. ResetTileMap uses the same order.
    for (int c = 0; c < 16; ++c)
        EnterCriticalSection(&m_csTile[c]);
    for (int t = 0; t < 16; ++t)
        m_nTileMap[static_cast<size_t>(t)] = map[t];
    for (int c = 0; c < 16; ++c)
        LeaveCriticalSection(&m_csTile[c]);
    Repaint(TRUE);
    return TRUE;
}

void CVideoWnd::ResetTileMap()
{
    for (int c = 0; c < 16; ++c)
        EnterCriticalSection(&m_csTile[c]);
    for (int t = 0; t < 16; ++t)
        m_nTileMap[static_cast<size_t>(t)] = static_cast<UINT>(t);
    for (int c = 0; c < 16; ++c)
        LeaveCriticalSection(&m_csTile[c]);
    Repaint(TRUE);
}

int CVideoWnd::FindTileOfChannel(int channel) const
{
    // A linear search; it returns -1 when no tile holds the channel.
    for (int t = 0; t < 16; ++t)
        if (static_cast<int>(m_nTileMap[static_cast<size_t>(t)].load()) == channel)
            return t;
    return -1;
}

CRect CVideoWnd::GetTileRect(int position) const
{
    if (position < 0 || position >= 16)
        return {};
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
    // Uses the rectangle for the current split code.
    return m_rcTile[m_nSplit.load()][position];
}

// ---------------------------------------------------------------- masks

BOOL CVideoWnd::SetChannelMask(DWORD mask, BOOL resetMap)
{
    // The upper 16 bits of the mask are dropped.
    const WORD m = static_cast<WORD>(mask & 0xFFFF);
    const WORD old = m_wEnabledMask.exchange(m);
    // The second mask starts out equal to the enabled mask.
    m_wSecondMask = m;
    // The map goes back to identity only when all channels are cleared and the caller asks for it.
    if (resetMap && m == 0)
        ResetTileMap();
    // Reports whether the enabled set changed.
    return old != m;
}

void CVideoWnd::AddChannel(int channel)
{
    if (!ValidChannel(channel))
        return;
    const WORD bit = static_cast<WORD>(1u << channel);
    // Each of the three fetch_or calls is atomic on its own; the three masks are not updated
    // together.
    m_wEnabledMask.fetch_or(bit);
    m_wSecondMask.fetch_or(bit);
    m_wNewMask.fetch_or(bit);
}

WORD CVideoWnd::GetVisibleChannelMask()
{
    CSingleLock lock(&m_csWindow);
    const WORD visible = m_wVisibleTiles.load();
    WORD mask = 0;
    // Turns the visible tile mask into a channel mask. For example, visible 0x0003 with tile 0
    // showing channel 5 and tile 1 showing channel 2 gives 0x0024.
    for (int c = 0; c < 16; ++c) {
        const int t = FindTileOfChannel(c);
        if (t >= 0 && (visible & (1u << t)))
            mask = static_cast<WORD>(mask | (1u << c));
    }
    return mask;
}

BOOL CVideoWnd::IsChannelOnPage(int channel, WORD mask) const
{
    if (!ValidChannel(channel) || !(mask & (1u << channel)))
        return FALSE;
    const int code = m_nSplit.load();
    // Under code 14, any mapped channel counts as being on the page.
    if (code == 14) {
        return FindTileOfChannel(channel) >= 0;
    }
    // Otherwise the page covers tiles page*k through page*k+k-1, capped at 16. For example, 4
    // tiles on page 2 means tiles 8..11.
    const int k = vlayout::TilesOf(code);
    const int first = m_nPage.load() * k;
    for (int t = first; t < first + k && t < 16; ++t)
        if (t >= 0 && static_cast<int>(m_nTileMap[static_cast<size_t>(t)].load()) == channel)
            return TRUE;
    return FALSE;
}

BOOL CVideoWnd::IsChannelCovert(int channel) const
{
    // && binds tighter than ?:, so an invalid channel gives FALSE before the array is read.
    return ValidChannel(channel) && m_bCovert[static_cast<size_t>(channel)].load() ? TRUE : FALSE;
}

void CVideoWnd::SetChannelCovert(int channel, BOOL covert)
{
    if (ValidChannel(channel))
        m_bCovert[static_cast<size_t>(channel)] = covert ? 1 : 0;
}

// ---------------------------------------------------------------- per channel

CRITICAL_SECTION* CVideoWnd::TileLock(int channel) { return ValidChannel(channel) ? &m_csTile[channel] : nullptr; }

void CVideoWnd::SetPictureSize(int channel, int width, int height)
{
    if (!ValidChannel(channel))
        return;
    // Only the size is stored; the buffer is not reallocated here.
    CSingleLock lock(&m_csTile[channel]);
    m_ch[channel].width = width;
    m_ch[channel].height = height;
}

CSize CVideoWnd::GetPictureSize(int channel) const
{
    if (!ValidChannel(channel))
        return {};
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csTile[channel]));
    return {m_ch[channel].width, m_ch[channel].height};
}

void CVideoWnd::SetFrameTime(int channel, DWORD seconds)
{
    if (ValidChannel(channel))
        m_ch[channel].frameTime = seconds;
}

DWORD CVideoWnd::GetFrameTime(int channel) const { return ValidChannel(channel) ? m_ch[channel].frameTime.load() : 0; }

// AllocFrameBuffer, FreeFrameBuffer and ConvertToRgb replace this pointer under the tile lock, so
// the pointer holds only while TileLock(channel) is held.
BYTE* CVideoWnd::GetFrameBuffer(int channel) { return ValidChannel(channel) ? m_ch[channel].frame.get() : nullptr; }

size_t CVideoWnd::GetFrameBufferSize(int channel) const { return ValidChannel(channel) ? m_ch[channel].frameSize : 0; }

BOOL CVideoWnd::AllocFrameBuffer(int channel, int width, int height, BOOL yuv)
{
    if (!ValidChannel(channel))
        return FALSE;
    CSingleLock lock(&m_csTile[channel]);
    // Sizes outside 1..8192 free the buffer and fail.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        FreeFrameBuffer(channel);
        return FALSE;
    }
    // Three bytes per pixel for BGR, halved for YUV 4:2:0. For example, 704x576 needs 1,216,512
    // bytes, or 608,256 with yuv.
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (yuv)
        size >>= 1;
    Channel& ch = m_ch[channel];
    // A restart at the same size (the next key frame after a gap or a new
    // stream generation) clears the buffer it has: freeing megabytes and
    // mapping them again costs a page fault for every 4 KiB.
    if (ch.frame && ch.frameSize == size) {
        // The existing buffer is zeroed and kept; FreeFrameBuffer relocks the same recursive
        // section.
        std::memset(ch.frame.get(), 0, size);
        ch.planesDirty = false;
        return TRUE;
    }
    FreeFrameBuffer(channel);
    // The allocation is nothrow and zero-initialised. On failure the buffer stays empty with size
    // 0, as FreeFrameBuffer left it.
    ch.frame.reset(new (std::nothrow) BYTE[size]());
    if (!ch.frame)
        return FALSE;
    ch.frameSize = size;
    ch.planesDirty = false;
    return TRUE;
}

void CVideoWnd::FreeFrameBuffer(int channel)
{
    if (!ValidChannel(channel))
        return;
    CSingleLock lock(&m_csTile[channel]);
    m_ch[channel].frame.reset();
    m_ch[channel].frameSize = 0;
    m_ch[channel].planesDirty = false;
}

BOOL CVideoWnd::ConvertToRgb(int channel, int width, int height)
{
    if (!ValidChannel(channel) || width <= 0 || height <= 0)
        return FALSE;
    CSingleLock lock(&m_csTile[channel]);
    Channel& ch = m_ch[channel];
    // The buffer must hold the full RGB size, so a buffer allocated with yuv TRUE (1.5 bytes per
    // pixel) is refused. The planes must sit in a buffer allocated at RGB size.
    const size_t rgb = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (!ch.frame || ch.frameSize < rgb)
        return FALSE;
    // The scratch buffer is the frame buffer's twin (same size), as the two
    // change places below.
    if (ch.scratchSize != ch.frameSize) {
        ch.scratch.reset(new (std::nothrow) BYTE[ch.frameSize]());
        ch.scratchSize = ch.scratch ? ch.frameSize : 0;
        if (!ch.scratch)
            return FALSE;
    }
    // The plane layout is Y of width*height bytes, then U, then V, each a quarter of that. For
    // 640x480, U starts at 307200 and V at 384000.
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const BYTE* y = ch.frame.get();
    const BYTE* u = y + luma;
    const BYTE* v = u + luma / 4;
    // A negative height reads the source bottom-up: the rows come out in the
    // bottom-up order of a DIB in one pass.
    Yuv420ToRgb24(ch.scratch.get(), width, y, u, v, width, width / 2, width, -height);
    // The converted picture becomes the frame buffer and the old planes the
    // next conversion's scratch: no second pass over a megabyte a frame.
    // Every reader of the frame buffer holds the tile lock held here.
    std::swap(ch.frame, ch.scratch);
    std::swap(ch.frameSize, ch.scratchSize);
    return TRUE;
}

// ---------------------------------------------------------------- drawing


void CVideoWnd::InitDrawing(int channelCount)
{
    // The timer drives the frame-rate counts. The still pictures and sprites are loaded before the
    // first paint.
    SetTimer(TIMER_FRAME_RATE, kFrameRatePeriodMs);
    LoadBitmaps();
    m_bDirectDrawUsable = ProbeOpenGl() ? 1 : 0;
    // Starts from the GDI state so that SetDirectDraw switches from a known mode.
    m_bDirectDraw = 0;
    m_nFormatCode = kFormatGdi;
    SetDirectDraw(m_bDirectDrawUsable);
    SetChannelCount(channelCount);
}

BOOL CVideoWnd::SetDirectDraw(BOOL on)
{
    // GL is used only if the probe succeeded, whatever is asked.
    const bool gl = on && m_bDirectDrawUsable;
    m_bDirectDraw = gl ? 1 : 0;
    m_nFormatCode = gl ? kFormatDirectDraw : kFormatGdi;
    QWidget* host = GetWidget();
    if (host) {
        // Switching modes deletes the other canvas and creates the new one on the host widget.
        // Asking for the same mode keeps the existing canvas. Without a host widget, only the
        // flags change.
        if (gl && !m_pGlCanvas) {
            delete m_pCanvas;
            m_pCanvas = nullptr;
            m_pGlCanvas = new CVideoGlCanvas(this, host);
        } else if (!gl && !m_pCanvas) {
            delete m_pGlCanvas;
            m_pGlCanvas = nullptr;
            m_pCanvas = new CVideoCanvas(this, host);
        }
        QWidget* canvas = Canvas();
        canvas->setGeometry(0, 0, host->width(), host->height());
        canvas->show();
    }
    Repaint(TRUE);
    // Reports whether the GL path is now in use.
    return gl ? TRUE : FALSE;
}

QWidget* CVideoWnd::Canvas() const
{
    // After SetDirectDraw only one of the two canvases exists.
    if (m_pGlCanvas)
        return m_pGlCanvas;
    return m_pCanvas;
}

void CVideoWnd::LoadBitmaps()
{
    // A missing file leaves a null image. DrawStillPicture then returns false, and the tile is
    // filled with a plain colour instead.
    m_comMark = LoadLooseBitmap("ComMark.bmp");
    m_vdoLoss = LoadLooseBitmap("VdoLoss.bmp");
    m_sprites.clear();
    // Fetched here, on the UI thread, so the decoder threads never look at
    // the handle while another window switches it.
    CResourceSwitch res(Owner()->Resources());
    m_strWatermarkAlarm = AfxLoadResString(kWatermarkAlarmText);
    // Only pairs whose mask and image both load at the same size are kept, keyed by image id.
    // DrawOsd skips any mark whose id is absent.
    for (const auto& pair : kMarkPairs) {
        QImage s = Sprite(pair[0], pair[1]);
        if (!s.isNull())
            m_sprites[pair[1]] = s;
    }
}

QImage CVideoWnd::Sprite(UINT maskId, UINT imageId) const
{
    // Mask ANDed, then image ORed: where the mask is white the tile shows
    // through; elsewhere the image's pixel.
    const QImage mask = AfxLoadResBitmap(maskId).convertToFormat(QImage::Format_RGB32);
    const QImage image = AfxLoadResBitmap(imageId).convertToFormat(QImage::Format_RGB32);
    if (mask.isNull() || image.isNull() || mask.size() != image.size())
        return {};
    QImage sprite(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        const auto* i = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        auto* o = reinterpret_cast<uint32_t*>(sprite.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            o[x] = (m[x] & 0xFFFFFF) == 0xFFFFFF ? 0u : (0xFF000000u | (i[x] & 0xFFFFFF));
    }
    return sprite;
}

void CVideoWnd::SetOsdFont(int points, int weight, const char* face)
{
    CSingleLock lock(&m_csWindow);
    m_nOsdPoints = points;
    m_nOsdWeight = weight;
    m_strOsdFace = face ? face : "";
    // Stored negative, in the manner of a GDI font height. For example, 12 points gives
    // -(15.96+0.5), truncated to -16, so the font is 16 px.
    m_nOsdFontHeight = -static_cast<int>(points * 1.33 + 0.5);
    QString family = QString::fromUtf8(m_strOsdFace.c_str());
    // Arial faces are drawn with Liberation Sans.
    if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 ||
        family.compare(QStringLiteral("Arial Bold"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Sans");
    m_fontOsd = QFont(family);
    m_fontOsd.setPixelSize(-m_nOsdFontHeight);
    // Weights of 700 and above are bold; everything else is normal.
    m_fontOsd.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
}

void CVideoWnd::GetOsdFontInfo(int* points, int* weight, std::string* face) const
{
    if (points)
        *points = static_cast<int>((m_nOsdFontHeight + 0.5) * -0.7518796992481203);
    if (weight)
        *weight = m_nOsdWeight;
    if (face)
        *face = m_strOsdFace;
}

void CVideoWnd::SetOsdMode(int mode)
{
    // Modes outside 0..2 are ignored.
    if (mode >= 0 && mode <= 2)
        m_nOsdMode = mode;
}

void CVideoWnd::SetChannelCaption(int channel, const char* tag, const char* caption, int tagLen, int captionLen,
                                  COLORREF tagColour, COLORREF captionColour)
{
    if (!ValidChannel(channel))
        return;
    // The texts live in 260-byte fields: longer ones are cut.
    tagLen = std::clamp(tagLen, 0, 259);
    captionLen = std::clamp(captionLen, 0, 259);
    CSingleLock lock(&m_csTile[channel]);
    Channel& ch = m_ch[channel];
    // A null pointer gives an empty string. Otherwise exactly len bytes are read, so the source
    // must hold at least that many.
    ch.tag.assign(tag ? tag : "", tag ? static_cast<size_t>(tagLen) : 0);
    ch.caption.assign(caption ? caption : "", caption ? static_cast<size_t>(captionLen) : 0);
    ch.tagColour = tagColour;
    ch.captionColour = captionColour;
}

void CVideoWnd::SetAudioMark(int channel, int state, int x, BOOL top)
{
    if (!ValidChannel(channel))
        return;
    // The x position and top flag are shared by all channels; the last call sets them.
    m_ch[channel].audioMark = state;
    m_nAudioMarkX = x;
    m_bAudioMarkTop = top ? 1 : 0;
}

int CVideoWnd::GetAudioMark(int channel) const { return ValidChannel(channel) ? m_ch[channel].audioMark.load() : -1; }

std::string CVideoWnd::GetTag(int channel)
{
    if (!ValidChannel(channel))
        return {};
    CSingleLock lock(&m_csTile[channel]);
    return m_ch[channel].tag;
}

std::string CVideoWnd::GetCaption(int channel)
{
    if (!ValidChannel(channel))
        return {};
    CSingleLock lock(&m_csTile[channel]);
    return m_ch[channel].caption;
}

void CVideoWnd::SetWatermark(int channel, int state)
{
    if (ValidChannel(channel))
        m_ch[channel].watermark = state;
}

vlayout::TileInputs CVideoWnd::TileInputsFor(int position)
{
    vlayout::TileInputs in;
    // A position outside 0..15 gives default inputs.
    const int c = GetTileChannel(position);
    if (!ValidChannel(c))
        return in;
    // The owner's state is read once, so all flags come from one snapshot.
    const VideoSessionState s = m_pOwner.load()->SessionState();
    const unsigned bit = 1u << c;
    in.visible = (m_wVisibleTiles.load() >> position) & 1;
    // Each mask is reduced to this channel's bit; the visible flag uses the tile's bit instead.
    in.inSecond = m_wSecondMask.load() & bit;
    in.session = s.session;
    in.liveOn = s.liveOn;
    in.remotePlayOn = s.remotePlayOn;
    in.covert = IsChannelCovert(c);
    in.livePermitted = s.livePermitted & bit;
    in.inNew = m_wNewMask.load() & bit;
    in.inLiveMask = s.liveMask & bit;
    return in;
}

TileContent CVideoWnd::TileContentAt(int position) { return vlayout::DecideTile(TileInputsFor(position)); }

vlayout::OsdInputs CVideoWnd::OsdInputsFor(int channel, const CRect& rect)
{
    const VideoSessionState s = m_pOwner.load()->SessionState();
    // Does no range check and reads the tag and caption strings, so callers pass a checked channel
    // and hold its tile lock.
    const Channel& ch = m_ch[channel];
    vlayout::OsdInputs in;
    in.osdMode = m_nOsdMode.load();
    in.viewKind = m_nViewKind.load();
    in.tileWidth = rect.Width();
    in.tileHeight = rect.Height();
    in.osdFontHeight = m_nOsdFontHeight;
    in.tag = ch.tag;
    in.caption = ch.caption;
    in.tagColour = ch.tagColour;
    in.captionColour = ch.captionColour;
    in.soundOutput = m_pOwner.load()->HasSoundOutput();
    in.audioMark = ch.audioMark.load();
    in.audioMarkX = m_nAudioMarkX.load();
    in.audioMarkTop = m_bAudioMarkTop.load();
    // The pan/zoom mark is shown only on the acknowledged pan/zoom channel.
    in.ptzShown = s.ptzAck != 0 && s.ptzChannel == channel;
    in.ptzAck = s.ptzAck;
    // Remote play's speed is the session's; local play's is the player's.
    in.speed = in.viewKind == 3 ? m_pOwner.load()->LocalPlaySpeed() : s.speed;
    in.watermark = ch.watermark.load();
    in.watermarkMarkX = m_nWatermarkMarkX.load();
    return in;
}

vlayout::OsdPlan CVideoWnd::OsdPlanFor(int channel)
{
    if (!ValidChannel(channel))
        return {};
    const int t = FindTileOfChannel(channel);
    if (t < 0)
        return {};
    // The tile rectangle is read before the tile lock is taken; planning then copies the texts
    // under that lock.
    const CRect rect = GetTileRect(t);
    CSingleLock lock(&m_csTile[channel]);
    return vlayout::PlanOsd(OsdInputsFor(channel, rect));
}

void CVideoWnd::DrawOsd(QImage& image, int channel, const CRect& rect)
{
    const vlayout::OsdPlan plan = vlayout::PlanOsd(OsdInputsFor(channel, rect));
    // With nothing planned, no painter is opened.
    if (plan.texts.empty() && plan.marks.empty() && !plan.watermarkAlarm)
        return;
    // The window lock guards m_fontOsd, the sprites and the alarm text against SetOsdFont and
    // LoadBitmaps.
    CSingleLock lock(&m_csWindow);
    QPainter p(&image);
    p.setFont(m_fontOsd);
    for (const auto& t : plan.texts) {
        p.setPen(FromColorRef(t.colour));
        // Each text may run from its origin to the image's right edge, with at least 1 px of
        // width.
        p.drawText(QRect(t.x, t.y, std::max(1, image.width() - t.x), std::max(1, image.height())),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(t.text.c_str()));
    }
    for (const auto& m : plan.marks) {
        auto it = m_sprites.find(m.imageId);
        // A mark whose source x lies past its sprite's width is skipped; otherwise the columns
        // left of srcX are cut off.
        if (it == m_sprites.end() || m.srcX >= it->second.width())
            continue;
        p.drawImage(QPoint(m.x, m.y), it->second, QRect(m.srcX, 0, it->second.width() - m.srcX, it->second.height()));
    }
    if (plan.watermarkAlarm) {
        // The height asked for is the character cell's (ascent + descent),
        // as a positive font height gives it; Qt's pixel size is the em.
        const int cell = std::max(1, image.width() / 8);
        QFont alarm(QStringLiteral("Liberation Sans"));
        alarm.setPixelSize(cell);
        alarm.setWeight(QFont::Bold);
        const int measured = QFontMetrics(alarm).height();
        if (measured > cell)
            alarm.setPixelSize(std::max(1, cell * cell / measured));
        p.setFont(alarm);
        p.setPen(QColor(255, 0, 0));
        p.drawText(image.rect(), Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromUtf8(m_strWatermarkAlarm.c_str()));
    }
}

void CVideoWnd::RenderPictureTile(int channel, int position, const CRect& rect)
{
    (void)position;
    if (rect.IsRectEmpty())
        return;
    CSingleLock tileLock(&m_csTile[channel]);
    Channel& ch = m_ch[channel];
    // A full BGR buffer of 3 bytes per pixel is needed, so a tile whose buffer still holds YUV
    // planes is left as it was.
    const size_t need = static_cast<size_t>(ch.width) * static_cast<size_t>(ch.height) * 3;
    if (!ch.frame || ch.frameSize < need || ch.width <= 0 || ch.height <= 0)
        return;
    // The tile image is reused while the rectangle's size stays the same.
    if (ch.tile.width() != rect.Width() || ch.tile.height() != rect.Height())
        ch.tile = QImage(rect.Width(), rect.Height(), QImage::Format_RGB32);
    QRect part;
    double sel[4];
    // Zoom applies only in the one-tile view. sel holds x, y, width and height as fractions: 0.25,
    // 0.25, 0.5, 0.5 on 704x576 gives QRect(176,144,352,288). Otherwise part stays a null QRect.
    if (m_nSplit.load() == 0 && GetZoomSelection(sel)) {
        // The digital zoom: only the part under the zoom rectangle, over the
        // whole tile.
        part = QRect(static_cast<int>(sel[0] * ch.width), static_cast<int>(sel[1] * ch.height),
                     std::max(1, static_cast<int>(sel[2] * ch.width)), std::max(1, static_cast<int>(sel[3] * ch.height)));
    }
    StretchBottomUpBgr(ch.frame.get(), ch.width, ch.height, ch.tile, part);
    DrawOsd(ch.tile, channel, rect);
    {
        CSingleLock screenLock(&m_csScreen);
        // The copy is clipped to the screen image. Rows are moved at 4 bytes per RGB32 pixel.
        const QRect target = QRect(rect.left, rect.top, rect.Width(), rect.Height()).intersected(m_screen.rect());
        for (int y = target.top(); y <= target.bottom(); ++y)
            std::memcpy(m_screen.scanLine(y) + target.left() * 4,
                        ch.tile.constScanLine(y - rect.top) + (target.left() - rect.left) * 4,
                        static_cast<size_t>(target.width()) * 4);
    }
    PostUpdate(rect);
}

void CVideoWnd::RenderStillTile(int channel, const CRect& rect, TileContent content)
{
    if (rect.IsRectEmpty())
        return;
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    // Blank uses ComMark; VideoLoss and Covert both use VdoLoss.
    const QImage& picture = content == TileContent::Blank ? m_comMark : m_vdoLoss;
    std::string text;
    // The loss text appears only when the owner reports camera-info loss for this channel.
    if (content == TileContent::VideoLoss && (m_pOwner.load()->SessionState().camInfoLoss & (1u << channel)))
        text = vlayout::VideoLossText(channel, m_nOsdMode.load());
    CSingleLock windowLock(&m_csWindow);
    CSingleLock screenLock(&m_csScreen);
    QPainter p(&m_screen);
    // Here withoutFrame is false, so the whole picture is stretched over the tile.
    if (!DrawStillPicture(p, r, picture, false)) {
        // Without its picture a covert or lost channel still must not keep
        // showing what was there: a plain tile instead.
        p.fillRect(r, content == TileContent::Blank ? FromColorRef(m_crBackground) : QColor(0, 0, 0));
    }
    if (!text.empty()) {
        p.setFont(m_fontOsd);
        p.setPen(QColor(0, 255, 0));
        p.drawText(r.adjusted(7, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromUtf8(text.c_str()));
    }
    p.end();
    PostUpdate(rect);
}

bool CVideoWnd::DrawStillPicture(QPainter& p, const QRect& tile, const QImage& picture, bool withoutFrame)
{
    if (picture.isNull() || tile.isEmpty())
        return false;
    if (!withoutFrame) {
        p.drawImage(tile, picture);
        return true;
    }
    // Crops 12 px from the left, top and right and 8 px from the bottom. For example, a 100x80
    // picture keeps (12,12) to (88,72).
    const QRect src(12, 12, picture.width() - 24, picture.height() - 20);
    // A picture too small to lose its frame shows nothing, as an empty
    // source rectangle is skipped.
    if (src.width() > 0 && src.height() > 0)
        p.drawImage(tile, picture, src);
    // Returns true even when the crop was empty, so the caller does not fill the tile.
    return true;
}

void CVideoWnd::DrawChannel(int channel)
{
    if (!ValidChannel(channel))
        return;
    const int t = FindTileOfChannel(channel);
    // Only a channel whose tile is visible and which is enabled is drawn.
    if (t < 0 || !((m_wVisibleTiles.load() >> t) & 1) || !(m_wEnabledMask.load() & (1u << channel)))
        return;
    // The same covert and permission rule as a full repaint: the picture of
    // a channel the user may not see is never drawn, not even for a moment.
    if (!vlayout::PictureAllowed(TileInputsFor(t))) {
        DrawCovertTile(channel);
        return;
    }
    const CRect rect = GetTileRect(t);
    // The GL path only marks the planes dirty. PaintGl uploads them on the UI thread at the next
    // paint.
    if (m_bDirectDraw.load()) {
        {
            CSingleLock lock(&m_csTile[channel]);
            m_ch[channel].planesDirty = true;
        }
        PostUpdate(rect);
    } else {
        RenderPictureTile(channel, t, rect);
    }
    // The callback runs for each drawn frame on either path, in the GL case before the tile is
    // actually painted.
    if (m_tileDrawn)
        m_tileDrawn(channel);
}

void CVideoWnd::DrawStillTile(int channel, TileContent content)
{
    const int t = FindTileOfChannel(channel);
    if (t < 0)
        return;
    // In GL mode the content argument is not used: PaintGl works out each tile's content itself.
    if (m_bDirectDraw.load())
        PostUpdate(GetTileRect(t));
    else
        RenderStillTile(channel, GetTileRect(t), content);
}

void CVideoWnd::DrawBlankTile(int channel) { DrawStillTile(channel, TileContent::Blank); }
void CVideoWnd::DrawVideoLossTile(int channel) { DrawStillTile(channel, TileContent::VideoLoss); }
void CVideoWnd::DrawCovertTile(int channel) { DrawStillTile(channel, TileContent::Covert); }

void CVideoWnd::BlankTilesNotIn(WORD mask)
{
    const WORD visible = m_wVisibleTiles.load();
    for (int t = 0; t < 16; ++t) {
        const int c = GetTileChannel(t);
        // Visible tiles whose channel is missing from the mask are drawn blank under that
        // channel's tile lock.
        if (ValidChannel(c) && !(mask & (1u << c)) && (visible & (1u << t))) {
            CSingleLock lock(&m_csTile[c]);
            DrawBlankTile(c);
        }
    }
}

void CVideoWnd::PostUpdate(const CRect& rect)
{
    // Decoder threads come here too. The canvas is swapped on the UI thread
    // when the drawing path changes, so a worker never reads it: it queues
    // the rectangle and posts to the window, and the UI thread finds the
    // canvas when the message arrives.
    QWidget* host = GetWidget();
    if (!host)
        return;
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    // On the UI thread the canvas is updated directly, without a message.
    if (QThread::currentThread() == host->thread()) {
        if (QWidget* canvas = Canvas())
            canvas->update(r);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_updateLock);
        // Rectangles merge into their bounding rectangle.
        m_pendingUpdate |= r;
    }
    // Only the first request since the last delivery posts a message; later ones ride on it.
    if (!m_bUpdatePosted.exchange(true))
        ::PostMessage(GetSafeHwnd(), WM_VIDEO_TILE_UPDATE, 0, 0);
}

LRESULT CVideoWnd::OnTileUpdate(WPARAM what, LPARAM)
{
    if (what == kLayoutFollows) {
        LayoutPanelsFollow();
        return 0;
    }
    // Cleared before the rectangles are taken: a rectangle added after this
    // point posts a message of its own.
    m_bUpdatePosted = false;
    QRect pending;
    {
        std::lock_guard<std::mutex> lock(m_updateLock);
        pending = m_pendingUpdate;
        m_pendingUpdate = QRect();
    }
    QWidget* canvas = Canvas();
    if (canvas && !pending.isEmpty())
        canvas->update(pending);
    return 0;
}

void CVideoWnd::Repaint(BOOL erase)
{
    (void)erase;
    // The flag makes the next GDI paint or ScreenImage rebuild every tile. The 32768-pixel square
    // covers any canvas and is clipped by update. erase is not used.
    m_bRepaintAll = true;
    PostUpdate(CRect(0, 0, 1 << 15, 1 << 15));
}

void CVideoWnd::DrawTileToScreen(int position)
{
    const int c = GetTileChannel(position);
    if (!ValidChannel(c))
        return;
    CSingleLock lock(&m_csTile[c]);
    const CRect rect = GetTileRect(position);
    TileContent content = TileContentAt(position);
    // A picture tile without a full BGR buffer is drawn blank. The tile lock held here is
    // re-entered by the render calls.
    if (content == TileContent::Picture) {
        const Channel& ch = m_ch[c];
        if (!ch.frame || ch.frameSize < static_cast<size_t>(ch.width) * ch.height * 3)
            content = TileContent::Blank;
        else {
            RenderPictureTile(c, position, rect);
            return;
        }
    }
    RenderStillTile(c, rect, content);
}

void CVideoWnd::PaintTiles()
{
    {
        CSingleLock lock(&m_csScreen);
        // The background is filled first, so borders and gaps show the background colour.
        m_screen.fill(FromColorRef(m_crBackground));
    }
    const int code = m_nSplit.load();
    const vlayout::PagePlan plan = vlayout::PlanPage(code, m_nPage.load());
    for (int t : plan.positions)
        DrawTileToScreen(t);
    // Cells without a tile on this page are drawn blank; channel 0 has no effect for Blank
    // content.
    for (int cell : plan.blankCells) {
        CRect r;
        {
            CSingleLock lock(&m_csWindow);
            r = vlayout::CellRect(code, cell, m_rcArea.Width(), m_rcArea.Height(), m_nBorder);
        }
        RenderStillTile(0, r, TileContent::Blank);
    }
}

void CVideoWnd::PaintGdi(QWidget* canvas, const QRegion& region)
{
    // exchange clears the flag, so one Repaint rebuilds the tiles only once.
    if (m_bRepaintAll.exchange(false))
        PaintTiles();
    QPainter p(canvas);
    CSingleLock lock(&m_csScreen);
    // Only the rectangles of the paint region are copied from the screen image.
    for (const QRect& r : region)
        p.drawImage(r.topLeft(), m_screen, r);
}

QImage CVideoWnd::ScreenImage()
{
    if (m_bRepaintAll.exchange(false))
        PaintTiles();
    CSingleLock lock(&m_csScreen);
    // A copy made under the screen lock, so the caller's image does not change with later frames.
    return m_screen.copy();
}

QImage CVideoWnd::GrabCanvas()
{
    // The GL path reads its framebuffer; the GDI path returns the rebuilt screen image.
    if (m_pGlCanvas)
        return m_pGlCanvas->grabFramebuffer();
    return ScreenImage();
}

void CVideoWnd::PaintGl(CVideoGlCanvas* canvas)
{
    // Every visible tile is drawn at each GL paint, so the rebuild flag is only cleared.
    m_bRepaintAll = false;
    const int code = m_nSplit.load();
    const vlayout::PagePlan plan = vlayout::PlanPage(code, m_nPage.load());
    struct Still {
        QRect rect;
        TileContent content;
        int channel;
    };
    std::vector<Still> stills;
    std::vector<std::pair<int, CRect>> pictures;
    for (int t : plan.positions) {
        const int c = GetTileChannel(t);
        if (!ValidChannel(c))
            continue;
        CSingleLock lock(&m_csTile[c]);
        const CRect rect = GetTileRect(t);
        TileContent content = TileContentAt(t);
        Channel& ch = m_ch[c];
        // The GL path uploads YUV planes, at 1.5 bytes per pixel: 704x576 needs 608,256 bytes.
        const size_t need = static_cast<size_t>(ch.width) * ch.height * 3 / 2;
        if (content == TileContent::Picture) {
            // Uploads only for a new frame, or when the channel has no texture yet.
            if (ch.frame && ch.frameSize >= need && (ch.planesDirty || !canvas->HasTexture(c))) {
                canvas->Upload(c, ch.frame.get(), ch.width, ch.height);
                ch.planesDirty = false;
            }
            // Without a texture the tile falls back to blank.
            if (canvas->HasTexture(c)) {
                QRectF part(0, 0, 1, 1);
                double sel[4];
                // The zoom fractions are passed as the picture part unchanged.
                if (code == 0 && GetZoomSelection(sel))
                    part = QRectF(sel[0], sel[1], sel[2], sel[3]);
                canvas->DrawPicture(c, QRect(rect.left, rect.top, rect.Width(), rect.Height()), part);
                pictures.emplace_back(c, rect);
                continue;
            }
            content = TileContent::Blank;
        }
        stills.push_back({QRect(rect.left, rect.top, rect.Width(), rect.Height()), content, c});
    }
    for (int cell : plan.blankCells) {
        CSingleLock lock(&m_csWindow);
        const CRect r = vlayout::CellRect(code, cell, m_rcArea.Width(), m_rcArea.Height(), m_nBorder);
        stills.push_back({QRect(r.left, r.top, r.Width(), r.Height()), TileContent::Blank, 0});
    }
    // Painted on the framebuffer the shader drew into, not on the widget: a
    // painter on the widget is redirected while the window is rendered into
    // an image (a grab, or a paint before the window is on screen), and the
    // texts, marks and still pictures then never reached the framebuffer,
    // which the screen went on showing without them.
    const qreal ratio = canvas->devicePixelRatioF();
    QOpenGLPaintDevice device(canvas->size() * ratio);
    device.setDevicePixelRatio(ratio);
    QPainter p(&device);
    for (const Still& s : stills) {
        const QImage& picture = s.content == TileContent::Blank ? m_comMark : m_vdoLoss;
        // Unlike the GDI path, still pictures here are drawn without their frame.
        if (!DrawStillPicture(p, s.rect, picture, true)) {
            p.fillRect(s.rect, s.content == TileContent::Blank ? FromColorRef(m_crBackground) : QColor(0, 0, 0));
        }
        if (s.content == TileContent::VideoLoss &&
            (m_pOwner.load()->SessionState().camInfoLoss & (1u << s.channel))) {
            const std::string text = vlayout::VideoLossText(s.channel, m_nOsdMode.load());
            if (!text.empty()) {
                p.setFont(m_fontOsd);
                p.setPen(QColor(0, 255, 0));
                p.drawText(s.rect.adjusted(7, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                           QString::fromUtf8(text.c_str()));
            }
        }
    }
    // The texts and marks over the pictures, drawn into a transparent layer
    // per tile so both paths share one OSD routine.
    for (const auto& [c, rect] : pictures) {
        // One transparent layer per picture tile; the tile lock is held while DrawOsd reads the
        // channel's texts.
        QImage layer(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            CSingleLock lock(&m_csTile[c]);
            DrawOsd(layer, c, rect);
        }
        p.drawImage(QPoint(rect.left, rect.top), layer);
    }
    p.end();
}

// ---------------------------------------------------------------- queries

CSize CVideoWnd::GetTileSize(int channel) const
{
    const int t = FindTileOfChannel(channel);
    // An unmapped channel gives an empty size.
    if (t < 0)
        return {};
    return GetTileRect(t).Size();
}

int CVideoWnd::TextWidth(const std::string& text) const
{
    // Measured with the OSD font under the window lock, as SetOsdFont replaces that font.
    CSingleLock lock(const_cast<CRITICAL_SECTION*>(&m_csWindow));
    return QFontMetrics(m_fontOsd).horizontalAdvance(QString::fromUtf8(text.c_str()));
}

std::string CVideoWnd::FitCaption(int channel, int tileWidth, const std::string& text, BOOL noPrefix)
{
    constexpr size_t kField = 259;  // a 260-byte field with its terminator
    std::string s = vlayout::CutUtf8(text, kField);
    // The 1-based prefix is added only when the owner has a camera name and noPrefix is FALSE. For
    // example, channel 2 becomes "CH3 ".
    if (!noPrefix && ValidChannel(channel) && !m_pOwner.load()->CameraName(channel).empty()) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "CH%d ", channel + 1);
        s = vlayout::CutUtf8(prefix + s, kField);
    }
    // 95 px of the tile width are kept free.
    const int room = tileWidth - 95;
    if (TextWidth(s) <= room)
        return s;
    // Drops whole UTF-8 characters from the end until the text fits the room; the ellipsis is
    // added after that.
    while (!s.empty() && TextWidth(s) > room)
        vlayout::DropLastUtf8Char(s);
    // Cut to 256 bytes, so the result with "..." stays within 259.
    return vlayout::CutUtf8(s, kField - 3) + "...";
}

int CVideoWnd::GetFrameRate(int channel) const { return ValidChannel(channel) ? m_ch[channel].frameRate.load() : 0; }

void CVideoWnd::CountFrame(int channel)
{
    if (ValidChannel(channel))
        m_ch[channel].frameCount.fetch_add(1);
}

void CVideoWnd::UpdateFrameRates()
{
    // Each tick turns the frames counted since the last tick into a rate. exchange restarts the
    // count without losing frames counted during the swap.
    for (auto& ch : m_ch)
        ch.frameRate = vlayout::FrameRateFromCount(ch.frameCount.exchange(0));
}

void CVideoWnd::OnTimer(UINT_PTR id)
{
    // Other timer ids go to the default handling.
    if (id == TIMER_FRAME_RATE)
        UpdateFrameRates();
    else
        Default();
}
