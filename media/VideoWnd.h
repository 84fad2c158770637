// The video window: up to 16 channel tiles in 15 split layouts, the masks
// that decide what each tile shows, the channels' frame buffers, and the
// drawing of pictures, blank, video-loss and covert tiles with their
// on-screen texts.
//
// Threads: the UI thread owns the window and does every layout change and
// all painting of the widget. Decoder threads write a channel's frame buffer
// under its tile lock and call DrawChannel, which draws the tile into an
// image (GDI path) or marks the channel's planes for upload (OpenGL path) and
// posts an update; they never touch the widget and never wait for the UI
// thread.
#pragma once

#include "platform/win/ClientMessages.h"
#include <array>
#include <functional>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <vector>

#include "media/VideoLayout.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Sync.h"
#include "platform/win/Wnd.h"

class QPainter;
class QWidget;
class CVideoCanvas;
class CVideoGlCanvas;
class CLayoutToolbarDlg;
class CDigitalZoomDlg;
class CPipViewDlg;
class CDragImageWidget;
class CSnapshotThread;
struct SnapshotFrame;
struct SnapshotRequest;

constexpr UINT IDD_VIDEO_WND = 104;
constexpr UINT_PTR TIMER_FRAME_RATE = 21026;
constexpr UINT kFrameRatePeriodMs = 2000;
constexpr COLORREF kVideoBackground = 0x969696;
constexpr int kFormatDirectDraw = 512;
constexpr int kFormatGdi = 256;
constexpr UINT kWatermarkAlarmText = 6062;
constexpr UINT kSnapshotNameTitle = 6063;
constexpr COLORREF kDragPen = 0x505096;
constexpr COLORREF kTileFramePen = 0x969696;
// WM_VIDEO_TILE_UPDATE's wParam for a layout set on another thread.
constexpr WPARAM kLayoutFollows = 1;

// One monitor of the full-screen table: the layout of a MONITORINFOEX
// record (size field, monitor rectangle, work area, flags, device name).
struct MonitorRecord {
    DWORD cbSize = 0;
    RECT rcMonitor{0, 0, 0, 0};
    RECT rcWork{0, 0, 0, 0};
    DWORD dwFlags = 0;
    char szDevice[32] = {};
};
static_assert(sizeof(MonitorRecord) == 72, "a monitor record is 72 bytes");
constexpr int kMonitorCount = 4;

// A channel's picture copied out of the window with the size and layout it
// had at that moment.
struct VideoPictureCopy {
    int width = 0, height = 0;
    bool yuv = false;  // planar YUV 4:2:0; else bottom-up BGR24
    std::vector<BYTE> bytes;
};

// Settings the snapshot capture takes from the main window.
struct SnapshotSettings {
    int dateFormat = 0;   // 0 y-m-d, 1 m-d-y, 2 d-m-y, others: no time text
    int saveFormat = 0;   // 0 JPEG, 1 BMP, others TIFF
    std::string savedFolder;
    bool savedFolderOk = true;
};

// A picture copy as an image of width x height, stretched without
// smoothing; a null image when the copy does not hold its size.
QImage PictureCopyToImage(const VideoPictureCopy& copy, int width, int height);

// The time text of a snapshot: the frame time as UTC in the date format.
std::string SnapshotTimeText(long long seconds, int dateFormat);

// What the window needs to know of the session and the main window to decide
// what a tile shows. The default is "no session".
struct VideoSessionState {
    bool session = false;
    bool liveOn = false;
    bool remotePlayOn = false;
    WORD liveMask = 0;          // channels in video loss (live)
    WORD livePermitted = 0xFFFF;  // channels the account may watch live
    WORD liveChannels = 0;      // channels below the recorder's channel count (live)
    WORD camInfoLoss = 0;       // channels the recorder's camera record marks as lost
    int ptzAck = 0;
    int ptzChannel = -1;
    bool ptzPanelOpen = false;  // the session's pan/zoom panel is open
    int speed = 0;              // remote play speed as the play clock shows it
    bool channelSelect = false; // the recorder takes a channel subset for remote play
    bool liveBlocked = false;
};

class IVideoOwner {
public:
    virtual ~IVideoOwner() = default;
    // Any thread; must not wait for the UI thread.
    virtual VideoSessionState SessionState() { return {}; }
    // The local camera name of a channel (empty: none).
    virtual std::string CameraName(int channel) { (void)channel; return {}; }
    virtual bool HasSoundOutput() { return true; }
    // The running local player's speed step as its speed mark shows it (0
    // without one).
    virtual int LocalPlaySpeed() { return 0; }
    // The PTZ channel becomes `channel` (its reply forgotten when it
    // changes) and PTZ_CHANNEL_REQ goes out for it; also to ask again for
    // the current one.
    virtual void SelectPtzChannel(int channel) { (void)channel; }
    // UI thread: the resource library that the window and its full-screen
    // panels make current while they load their marks, bitmaps and texts.
    virtual HINSTANCE Resources() { return AfxGetResourceHandle(); }

    // ---- main window and session, UI thread -------------------------------
    // The main window's split command (its buttons follow). False: not
    // handled, the video window applies the split code itself.
    virtual bool SelectSplitMode(int code) { (void)code; return false; }
    // The main window's channel selection: shows the channel alone. False:
    // not handled, the video window shows it itself.
    virtual bool SelectChannel(int channel) { (void)channel; return false; }
    // After a double click back from one tile: split buttons to the restored
    // code (state 1), the others and the 16 channel buttons to state 0.
    virtual void MarkSplitButtons(int code) { (void)code; }
    // The PTZ panels: whether the pan/zoom panel is open and whether its dome
    // menu is open.
    virtual bool PtzPanelOpen() { return false; }
    virtual bool DomeMenuOpen() { return false; }
    // A paused local player keeps its channels' last pictures on screen.
    virtual bool LocalPlayPaused() { return false; }
    // The stream request after the visible channels changed: LIVE_REQ with
    // the mask (live), or the remote play channels refreshed.
    virtual void SendLiveRequest(WORD visibleMask) { (void)visibleMask; }
    virtual void RefreshPlayChannels() {}
    // The playback restart marks (remote play restart or local channel
    // change) when the visible mask differs from the last one played.
    virtual void VisibleMaskChanged(WORD visibleMask) { (void)visibleMask; }
    // Full screen ended: the main window shows itself again.
    virtual void FullScreenLeft() {}
    // The main window's centre (screen coordinates) and the index of its own
    // screen, for choosing a monitor.
    virtual bool MainWindowCentre(CPoint* centre) { (void)centre; return false; }

    // ---- snapshots ------------------------------------------------------------
    virtual SnapshotSettings GetSnapshotSettings() { return {}; }
    // The modal name dialog (title string 6063, at most 100 characters);
    // Cancel gives the empty name.
    virtual std::string AskSnapshotName() { return {}; }
    // Takes a started writer into the main window's save slot of its
    // channel. False: the video window keeps it itself.
    virtual bool StoreSnapshot(int channel, std::unique_ptr<CSnapshotThread>& writer)
    {
        (void)channel;
        (void)writer;
        return false;
    }
};

class CVideoWnd : public CWnd {
public:
    explicit CVideoWnd(IVideoOwner* owner = nullptr);
    ~CVideoWnd() override;

    // Creates the window hidden as a child of parent (or top-level without
    // one), then InitDrawing. UI thread.
    BOOL Create(CWnd* parent);
    using CWnd::Create;
    BOOL DestroyWindow() override;
    void SetOwner(IVideoOwner* owner) { m_pOwner.store(owner ? owner : &m_defaultOwner); }

    // ---- layout ---------------------------------------------------------
    void SetVideoArea(int left, int top, int right, int bottom, int border, COLORREF background);
    void SetChannelCount(int count);
    int GetChannelCount() const { return m_nChannelCount.load(); }
    BOOL SetSplitMode(int code);
    // Split code and page from outside (a saved screen position): checked,
    // FALSE and nothing changed when out of range.
    BOOL SetSplitModePage(int code, int page);
    BOOL ShowSingleChannel(int channel);
    void ApplyLayout();
    void GetSplitState(int* code, WORD* visibleTiles) const;
    int GetPage() const { return m_nPage.load(); }
    int GetSplit() const { return m_nSplit.load(); }
    UINT GetPageCount(int code) const;
    void SetPageCounts(const std::array<UINT, vlayout::kSplitCodes>& counts);
    int GetLayoutSel() const { return m_nLayoutSel.load(); }
    void SetLayoutSel(int code) { m_nLayoutSel = code; }
    int GetTileChannel(int position) const;
    // A map from outside: FALSE (identity kept) unless a permutation of 0..15.
    BOOL SetTileMap(const UINT map[16]);
    void ResetTileMap();
    int FindTileOfChannel(int channel) const;
    void SetHoldPage(BOOL hold) { m_bHoldPage = hold ? 1 : 0; }
    CRect GetTileRect(int position) const;
    BOOL IsSingleView() const { return m_bSingleView.load(); }
    void SetSingleView(BOOL single) { m_bSingleView = single ? 1 : 0; }

    // ---- masks --------------------------------------------------------------
    WORD GetChannelMask() const { return m_wEnabledMask.load(); }
    BOOL SetChannelMask(DWORD mask, BOOL resetMap);
    void SetSecondMask(WORD mask) { m_wSecondMask = mask; }
    WORD GetSecondMask() const { return m_wSecondMask.load(); }
    WORD GetNewMask() const { return m_wNewMask.load(); }
    void ClearNewMask() { m_wNewMask = 0; }
    void AddChannel(int channel);
    WORD GetVisibleChannelMask();
    BOOL IsChannelOnPage(int channel, WORD mask) const;
    BOOL IsChannelCovert(int channel) const;
    void SetChannelCovert(int channel, BOOL covert);
    int GetViewKind() const { return m_nViewKind.load(); }
    // UI thread: the resource library the window and its panels load from.
    HINSTANCE Resources() const { return Owner()->Resources(); }
    void SetViewKind(int kind) { m_nViewKind = kind; }

    // ---- per channel (decoder threads hold the channel's tile lock) ----------
    CRITICAL_SECTION* TileLock(int channel);
    CRITICAL_SECTION* WindowLock() { return &m_csWindow; }
    void SetPictureSize(int channel, int width, int height);
    CSize GetPictureSize(int channel) const;
    void SetFrameTime(int channel, DWORD seconds);
    DWORD GetFrameTime(int channel) const;
    BYTE* GetFrameBuffer(int channel);
    size_t GetFrameBufferSize(int channel) const;
    // width x height x 3 bytes (x 3 / 2 for YUV), zeroed. FALSE for a bad size.
    BOOL AllocFrameBuffer(int channel, int width, int height, BOOL yuv);
    void FreeFrameBuffer(int channel);
    // The buffer's planar picture to bottom-up BGR in place (GDI path).
    BOOL ConvertToRgb(int channel, int width, int height);
    int GetSnapshotChromaOrder() const { return m_nSnapChroma.load(); }
    void SetSnapshotChromaOrder(int order) { m_nSnapChroma = order; }

    // ---- drawing ------------------------------------------------------------
    void InitDrawing(int channelCount);
    // TRUE when the OpenGL path can be used on this display.
    static bool ProbeOpenGl();
    BOOL SetDirectDraw(BOOL on);
    BOOL IsDirectDraw() const { return m_bDirectDraw.load(); }
    BOOL IsDirectDrawUsable() const { return m_bDirectDrawUsable; }
    int GetFormatCode() const { return m_nFormatCode.load(); }
    void SetOsdFont(int points, int weight, const char* face);
    void GetOsdFontInfo(int* points, int* weight, std::string* face) const;
    int GetOsdFontHeight() const { return m_nOsdFontHeight; }
    int GetOsdMode() const { return m_nOsdMode.load(); }
    void SetOsdMode(int mode);
    void SetChannelCaption(int channel, const char* tag, const char* caption, int tagLen, int captionLen,
                           COLORREF tagColour, COLORREF captionColour);
    void SetAudioMark(int channel, int state, int x, BOOL top);
    int GetAudioMark(int channel) const;
    // The tile's texts as last set.
    std::string GetTag(int channel);
    std::string GetCaption(int channel);
    void SetWatermarkMarkX(int x) { m_nWatermarkMarkX = x; }
    void SetWatermark(int channel, int state);
    void DrawChannel(int channel);
    void DrawBlankTile(int channel);
    void DrawVideoLossTile(int channel);
    void DrawCovertTile(int channel);
    void BlankTilesNotIn(WORD mask);
    // Invalidates the whole window (a full repaint of the page). Any thread.
    void Repaint(BOOL erase = TRUE);
    // The tile decision for position t (what PaintTiles draws there).
    vlayout::TileContent TileContentAt(int position);
    // Tile inputs of a channel shown at position t.
    vlayout::TileInputs TileInputsFor(int position);
    // The texts and marks a picture of the channel gets now, at the size of
    // the tile that shows it.
    vlayout::OsdPlan OsdPlanFor(int channel);

    // ---- mouse, full screen and panels ----------------------------------------
    BOOL EnterFullScreen(int monitor);
    void LeaveFullScreen();
    BOOL IsFullScreen() const { return m_bFullScreen; }
    void ToggleZoom();
    // Hides the digital zoom and the picture-in-picture view (their shown
    // flags cleared). UI thread.
    void HideZoomView() { HidePip(); }
    void GetMonitorTable(MonitorRecord out[kMonitorCount]) const;
    void SetMonitorTable(const MonitorRecord in[kMonitorCount]);
    // The table from the screens present now (at most 4, the rest zero).
    void RefreshMonitorTable();
    // The monitor whose work area holds the point; the screen at `fallback`
    // (a screen index) when none does.
    int MonitorForPoint(CPoint point, int fallback) const;
    void SetToolbarRect(int left, int top, int right, int bottom) { m_rcToolbar = CRect(left, top, right, bottom); }
    CRect GetToolbarRect() const { return m_rcToolbar; }
    void RedrawTileFrames();
    // The tile outlines RedrawTileFrames draws for the current layout.
    std::vector<CRect> TileFrameRects() const;
    CLayoutToolbarDlg* GetLayoutToolbar() const { return m_pLayoutToolbar; }
    CDigitalZoomDlg* GetDigitalZoom() const { return m_pDigitalZoom; }
    CPipViewDlg* GetPipView() const { return m_pPipView; }
    CRect GetSavedArea() const { return m_rcSavedArea; }
    CRect GetVideoArea() const;
    int GetDragTile() const { return m_nDragTile; }
    BOOL IsDragging() const { return m_bDragging; }
    BOOL HasMoved() const { return m_bMoved; }
    QWidget* DragImageWidget() const;
    // The part of the shown picture the digital zoom selects, as fractions of
    // the picture (x, y, w, h); false when no zoom is shown.
    bool GetZoomSelection(double out[4]) const;
    // Takes the selection from the zoom rectangle (UI thread; the drawing
    // threads read the copy).
    void UpdateZoomSelection();

    // A channel's picture with its size and layout, copied under the tile
    // lock in one call. False (nothing copied) without a frame buffer or
    // when the buffer does not hold the picture's size.
    bool CopyPicture(int channel, VideoPictureCopy* out);
    // Whether the channel's picture may be shown now (not covert, permitted);
    // else its tile shows the covert picture.
    bool IsChannelPictureAllowed(int channel);
    QImage CovertPicture() const { return m_vdoLoss; }

    // ---- snapshots and lists ----------------------------------------------------
    // Captures every shown, enabled channel and starts one writer each.
    // Returns the number of writers started.
    int SaveSnapshots();
    // The writers the window keeps itself when the owner takes none.
    CSnapshotThread* GetKeptSnapshot(int channel) const;
    void FreeKeptSnapshots();
    // The local play list and the event play table the playback pages keep
    // here.
    struct PlayListNode {
        PlayListNode* prev = nullptr;
        PlayListNode* next = nullptr;
        std::vector<BYTE> item;
    };
    PlayListNode* m_pPlayListHead = nullptr;
    PlayListNode* m_pPlayListTail = nullptr;
    void FreeFileList();
    static constexpr size_t kEventPlayItems = 100000;
    struct EventPlayTable {
        BYTE flag = 0;
        DWORD first = 0, second = 0;
        DWORD count = 0;
        // Items are 32 bytes (remote) or 16 bytes (local), owned by the table.
        std::vector<std::unique_ptr<BYTE[]>> items = std::vector<std::unique_ptr<BYTE[]>>(kEventPlayItems);
    };
    EventPlayTable m_eventPlay;
    void ClearPlayTable();

    // ---- queries ------------------------------------------------------------
    CSize GetTileSize(int channel) const;
    // Prefixes "CHn " (camera name set, prefix wanted) and shortens the text
    // to the tile with "...". Bounded to 259 bytes, cut at UTF-8 characters.
    std::string FitCaption(int channel, int tileWidth, const std::string& text, BOOL noPrefix);
    int TextWidth(const std::string& text) const;
    int GetFrameRate(int channel) const;
    void CountFrame(int channel);
    // The timer's work: rates from the counts, counts to 0.
    void UpdateFrameRates();

    // The widget that shows the tiles (the canvas) and the picture shown.
    QWidget* Canvas() const;
    // A copy of the GDI path's screen picture (tests, grabs).
    QImage ScreenImage();
    // What the canvas shows now, on either path (UI thread).
    QImage GrabCanvas();
    // Measurements: called on the drawing thread after a channel's tile is
    // drawn (set before any stream starts).
    void SetTileDrawnHook(std::function<void(int channel)> hook) { m_tileDrawn = std::move(hook); }
    // Measurements without a display: frames stay planar as on the OpenGL
    // path, and nothing is uploaded.
    void UsePlanarFramesWithoutDisplay()
    {
        m_bDirectDraw = 1;
        m_nFormatCode = kFormatDirectDraw;
    }
    // Draws a blank, video-loss or covert picture over a tile: whole on the
    // image path; on the YUV path without its frame (12 pixels left, top and
    // right, 8 at the bottom). FALSE when there is nothing to draw.
    static bool DrawStillPicture(QPainter& p, const QRect& tile, const QImage& picture, bool withoutFrame);
    // Paint entry points of the canvases (UI thread).
    void PaintGdi(QWidget* canvas, const QRegion& region);
    void PaintGl(CVideoGlCanvas* canvas);

protected:
    DECLARE_MESSAGE_MAP()
    void OnTimer(UINT_PTR id);
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnClose();
    LRESULT OnLayoutCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnVideoMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileUpdate(WPARAM wParam, LPARAM lParam);

private:
    struct Channel {
        std::unique_ptr<BYTE[]> frame;
        size_t frameSize = 0;
        std::unique_ptr<BYTE[]> scratch;  // conversion buffer, kept between frames
        size_t scratchSize = 0;
        int width = 360;
        int height = 240;
        std::atomic<DWORD> frameTime{0};
        std::string tag, caption;
        COLORREF tagColour = 0xFFFF00, captionColour = 0xFFFF00;
        std::atomic<int> audioMark{-1};
        std::atomic<int> watermark{-1};
        QImage tile;            // the drawn tile (GDI path)
        bool planesDirty = false;  // new planes for the OpenGL path
        std::atomic<int> frameCount{0};
        std::atomic<int> frameRate{0};
    };

    bool ValidChannel(int c) const { return c >= 0 && c < 16; }
    void ApplyLayoutLocked();
    // What follows every layout change: the zoom panels and the PTZ channel.
    void AfterLayout();
    void LayoutPanelsFollow();
    // `reachable`: the channels a page may be chosen for (ReachableChannels).
    BOOL SearchEnabledPage(WORD reachable);
    // The enabled channels, and in live view every other channel the
    // recorder has that is neither covert nor barred to the account.
    WORD ReachableChannels() const;
    void AdvancePage();
    void UpdateCode6Rects();
    void PostUpdate(const CRect& rect);
    // Renders into the channel's tile image and copies it to the screen.
    void RenderPictureTile(int channel, int position, const CRect& rect);
    void RenderStillTile(int channel, const CRect& rect, vlayout::TileContent content);
    // A blank, video-loss or covert tile: drawn into its image on the image
    // path, repainted from the bitmap surfaces on the OpenGL path.
    void DrawStillTile(int channel, vlayout::TileContent content);
    void DrawOsd(QImage& image, int channel, const CRect& rect);
    vlayout::OsdInputs OsdInputsFor(int channel, const CRect& rect);
    void PaintTiles();
    void DrawTileToScreen(int position);
    void LoadBitmaps();
    QImage Sprite(UINT maskId, UINT imageId) const;

    int HitUsableTile(CPoint point) const;
    bool UpdateMoved(CPoint point);
    void EndDrag();
    void DestroyPanels();
    void HidePip();
    IVideoOwner* Owner() const { return m_pOwner.load(); }

    // Mouse and full screen (UI thread).
    CLayoutToolbarDlg* m_pLayoutToolbar = nullptr;
    CDigitalZoomDlg* m_pDigitalZoom = nullptr;
    CPipViewDlg* m_pPipView = nullptr;
    CRITICAL_SECTION m_csDrag;
    CPoint m_ptPress{0, 0};
    CPoint m_ptCurrent{0, 0};
    BOOL m_bMoved = FALSE;
    int m_nSavedSplit = 14, m_nSavedPage = 0;
    CRect m_rcSavedArea{0, 0, 0, 0};
    BOOL m_bFullScreen = FALSE;
    int m_nDragTile = -1;
    CPoint m_ptDragImage{0, 0};
    CPoint m_ptDragOffset{0, 0};
    BOOL m_bDragging = FALSE;
    HCURSOR m_hCursorHand = nullptr, m_hCursorNo = nullptr;
    CDragImageWidget* m_pDragImage = nullptr;
    CSize m_sizeDrag{0, 0};
    MonitorRecord m_monitors[kMonitorCount]{};
    CRect m_rcToolbar{0, 0, 0, 0};
    double m_zoomSel[4] = {0, 0, 1, 1};  // under m_csWindow
    bool m_bZoomOn = false;
    std::unique_ptr<CSnapshotThread> m_keptSnap[16];
    std::vector<std::unique_ptr<CWnd>> m_panelGraveyard;

    IVideoOwner m_defaultOwner;
    std::atomic<IVideoOwner*> m_pOwner;

    CRITICAL_SECTION m_csWindow;
    CRITICAL_SECTION m_csTile[16];
    CRITICAL_SECTION m_csScreen;  // the screen picture; innermost lock, held for copies only

    std::array<UINT, vlayout::kSplitCodes> m_nPageCount{};
    std::atomic<int> m_nLayoutSel{14};
    std::atomic<int> m_nViewKind{0};
    CRect m_rcArea{0, 0, 800, 600};
    int m_nBorder = 1;
    COLORREF m_crBackground = kVideoBackground;
    std::atomic<int> m_nChannelCount{16};
    std::atomic<int> m_nSplit{14};
    std::atomic<int> m_nPage{0};
    std::atomic<WORD> m_wVisibleTiles{0};
    std::atomic<WORD> m_wEnabledMask{0};
    std::atomic<WORD> m_wSecondMask{0};
    std::atomic<WORD> m_wNewMask{0};
    std::array<std::atomic<UINT>, 16> m_nTileMap;
    std::atomic<BYTE> m_bHoldPage{1};
    std::atomic<BYTE> m_bSingleView{0};
    CRect m_rcTile[vlayout::kSplitCodes][16];  // under m_csWindow
    std::atomic<int> m_nOsdMode{0};
    std::array<std::atomic<BYTE>, 16> m_bCovert;
    std::atomic<BYTE> m_bDirectDraw{0};
    BYTE m_bDirectDrawUsable = 0;
    std::atomic<int> m_nFormatCode{kFormatGdi};
    std::atomic<int> m_nSnapChroma{0};

    std::atomic<int> m_nAudioMarkX{157};
    std::atomic<BYTE> m_bAudioMarkTop{0};
    std::atomic<int> m_nWatermarkMarkX{0};
    QFont m_fontOsd;
    int m_nOsdPoints = 13;
    int m_nOsdWeight = 700;
    std::string m_strOsdFace = "Arial";
    int m_nOsdFontHeight = -17;

    QImage m_comMark, m_vdoLoss;  // blank, and video loss / covert pictures
    std::map<UINT, QImage> m_sprites;  // mark sprites by image id
    std::string m_strWatermarkAlarm;   // text 6062, fetched with the sprites

    Channel m_ch[16];
    QImage m_screen;  // GDI path: what the canvas shows, under m_csScreen
    std::atomic<bool> m_bRepaintAll{true};
    CVideoCanvas* m_pCanvas = nullptr;
    CVideoGlCanvas* m_pGlCanvas = nullptr;
    std::function<void(int)> m_tileDrawn;
    // Updates posted from other threads are merged: one queued call carries
    // every rectangle that arrived before the UI thread got to it.
    std::mutex m_updateLock;
    QRect m_pendingUpdate;
    std::atomic<bool> m_bUpdatePosted{false};
};
