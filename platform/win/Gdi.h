// Drawing: GDI objects (bitmaps, fonts, pens, brushes, regions) and the
// device context CDC over QPainter. Every DC draws into a QImage: a memory
// DC into its selected bitmap, a paint DC into the window's surface, which
// the window then presents. Each operation opens its own painter, so any
// number of DCs may share images without painter conflicts.
#pragma once

#include <atomic>

#include <QFont>
#include <QImage>
#include <QRegion>

#include "platform/sys/CString.h"
#include "platform/win/WinDefs.h"

class CGdiObject;

// The data behind a GDI handle. Reference counted: a DC that has an object
// selected, or a window that holds a font, keeps it alive after its owning
// C++ object has deleted it.
struct GdiObject {
    enum class Kind { Bitmap, Font, Pen, Brush, Region };
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject();
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const Kind kind;
    std::atomic<int> refs{1};
    bool stock = false;
    CGdiObject* wrapper = nullptr; // non-owning C++ object made by FromHandle
};
struct GdiBitmap : GdiObject {
    GdiBitmap() : GdiObject(Kind::Bitmap) {}
    QImage image;      // Format_RGB32
    bool mono = false; // a monochrome bitmap: pixels are black or white only
};
struct GdiFont : GdiObject {
    GdiFont() : GdiObject(Kind::Font) {}
    LOGFONT lf{};
    QFont font;
};
struct GdiPen : GdiObject {
    GdiPen() : GdiObject(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};
struct GdiBrush : GdiObject {
    GdiBrush() : GdiObject(Kind::Brush) {}
    bool hollow = false;
    COLORREF colour = 0xFFFFFF;
};
struct GdiRegion : GdiObject {
    GdiRegion() : GdiObject(Kind::Region) {}
    QRegion region;
};

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiBitmap*;
using HFONT = GdiFont*;
using HPEN = GdiPen*;
using HBRUSH = GdiBrush*;
using HRGN = GdiRegion*;

void GdiAddRef(HGDIOBJ object);
void GdiRelease(HGDIOBJ object);

HGDIOBJ GetStockObject(int index);
// Drops the caller's reference; stock objects are never freed.
BOOL DeleteObject(HGDIOBJ object);
// Copies a LOGFONT (for a font) or a BITMAP (for a bitmap) into `out`.
// Returns the bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int size, void* out);

QColor QColorFromColorRef(COLORREF colour);
COLORREF ColorRefFromQColor(const QColor& colour);
// The Qt font a LOGFONT stands for. "Arial" and "Arial Bold" are drawn with
// Liberation Sans (bold for "Arial Bold"), which has the same metrics.
QFont QFontFromLogFont(const LOGFONT& lf);

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // Takes ownership of one reference of `object`.
    BOOL Attach(HGDIOBJ object);
    // Gives up ownership; the caller now owns the reference.
    HGDIOBJ Detach();
    BOOL DeleteObject();

    HGDIOBJ m_hObject = nullptr;

protected:
    bool m_bOwns = true;
    friend struct GdiObject;
    template <class T, class H> friend T* GdiWrapperFromHandle(H handle);
};

class CDC;

class CBitmap : public CGdiObject {
public:
    // Loads bitmap `id` through the current resource handle.
    BOOL LoadBitmap(UINT id);
    // Reads an image file (BMP and the other formats Qt reads).
    BOOL LoadFromFile(const char* path);
    BOOL CreateFromImage(const QImage& image);
    // A colour bitmap of the given size, black.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // bitsPerPixel 1 makes a monochrome bitmap (masks); `bits` may be null.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int GetBitmap(BITMAP* out) const;
    CSize GetSize() const;
    HBITMAP GetHandle() const { return static_cast<HBITMAP>(m_hObject); }
    operator HBITMAP() const { return GetHandle(); }
    // The pixels, for presentation and tests; null when empty.
    const QImage* GetImage() const;
    QImage* GetImageForWrite();
    // A non-owning wrapper that lives as long as the handle.
    static CBitmap* FromHandle(HBITMAP handle);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lf);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCSTR face);
    // Size in tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointTenths, LPCSTR face, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* out) const;
    HFONT GetHandle() const { return static_cast<HFONT>(m_hObject); }
    operator HFONT() const { return GetHandle(); }
    static CFont* FromHandle(HFONT handle);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    HPEN GetHandle() const { return static_cast<HPEN>(m_hObject); }
    operator HPEN() const { return GetHandle(); }
    static CPen* FromHandle(HPEN handle);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    HBRUSH GetHandle() const { return static_cast<HBRUSH>(m_hObject); }
    operator HBRUSH() const { return GetHandle(); }
    static CBrush* FromHandle(HBRUSH handle);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(LPCRECT rect);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    void SetRectRgn(int left, int top, int right, int bottom);
    // Combines a and b into this region (which must exist). Returns the
    // region kind (NULLREGION, SIMPLEREGION, COMPLEXREGION) or RGN_ERROR.
    int CombineRgn(CRgn* a, CRgn* b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(CPoint p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT rect) const;
    HRGN GetHandle() const { return static_cast<HRGN>(m_hObject); }
    operator HRGN() const { return GetHandle(); }
    const QRegion* GetRegion() const;
};

// A device context.
class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Draws into an image that the caller owns (video tiles, tests). The
    // image must outlive the DC or be detached first.
    BOOL AttachImage(QImage* image);
    void DetachImage();
    // A memory DC: draws into the bitmap selected into it.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);

    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CGdiObject* SelectStockObject(int index);
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_stretchMode; }

    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    DWORD rop);

    // Fills with a colour; like the original it also makes it the
    // background colour.
    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    // Interior in the brush, outline in the pen, right and bottom exclusive.
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    // Draws to, but not including, the end point.
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    void DrawFocusRect(LPCRECT rect);
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF colour);

    // Text. (x, y) is the top-left corner of the text cell.
    BOOL TextOut(int x, int y, const CString& text);
    BOOL TextOut(int x, int y, LPCSTR text, int count);
    // Returns the height of the text drawn (or measured with DT_CALCRECT).
    int DrawText(const CString& text, LPRECT rect, UINT format);
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format);
    CSize GetTextExtent(const CString& text) const;
    CSize GetTextExtent(LPCSTR text, int count) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

    // Coordinates: device = logical - window origin + viewport origin.
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(CPoint p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const { return m_windowOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_viewportOrg; }
    // Bounds of the area drawing can reach, in logical coordinates.
    int GetClipBox(LPRECT rect) const;
    int IntersectClipRect(int left, int top, int right, int bottom);
    BOOL IsPrinting() const { return FALSE; }

    // Draws `source` of an image with alpha over what is there (keyed
    // bitmaps whose transparent pixels have alpha 0).
    BOOL DrawImageOver(int x, int y, const QImage& image, const QRect& source);

    // The image this DC draws into (null when none): for presentation,
    // readback and tests.
    QImage* GetSurface() const { return m_target; }
    // Platform use: restricts drawing to `clip` (device coordinates).
    void SetDeviceClip(const QRegion& clip);

protected:
    bool BeginPaint(class QPainter& painter) const;
    QFont CurrentQFont() const;
    void SetTarget(QImage* image);
    template <class T, class H> T* Select(T* object, H& slot, CGdiObject*& wrapperSlot, GdiObject::Kind kind);

    HDC m_hDC;
    QImage* m_target = nullptr;
    bool m_memory = false;
    HBITMAP m_bitmap = nullptr;
    HFONT m_font = nullptr;
    HPEN m_pen = nullptr;
    HBRUSH m_brush = nullptr;
    CGdiObject* m_bitmapObj = nullptr;
    CGdiObject* m_fontObj = nullptr;
    CGdiObject* m_penObj = nullptr;
    CGdiObject* m_brushObj = nullptr;
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    int m_stretchMode = BLACKONWHITE;
    CPoint m_windowOrg;
    CPoint m_viewportOrg;
    CPoint m_current;
    QRegion m_clip;
    bool m_hasClip = false;
};

class CWnd;

// The DC of a window's paint: draws into the window's surface within the
// area being repainted. Made outside a paint it draws nowhere.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    CWnd* m_pWnd;
};

// A DC of a window outside its paint. Drawing through it is not shown (the
// window repaints itself from its handlers); it serves for measuring text.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    CWnd* m_pWnd;

private:
    QImage m_scratch;
};
