/*
 * Emulates a GDI-style drawing layer on Qt: colours, reference-counted handle objects (brushes,
 * pens, fonts, bitmaps, regions), C++ wrappers that own or borrow those handles, and a device
 * context that paints into a QImage through QPainter. Handles are counted with GdiAddRef and
 * GdiRelease, and stock objects are never freed. A CDC keeps one reference to each object selected
 * into it. Selecting a bitmap into a memory DC makes that bitmap's image the drawing target. Every
 * drawing call opens a painter through BeginPaint, which applies the device clip and the origin
 * offset. Paint and client DCs borrow a window's paint surface or a private scratch image.
 */
#include "platform/win/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "platform/win/Wnd.h"

// ---------------------------------------------------------------------------
// Colours

QColor QColorFromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The alpha channel is dropped, because a COLORREF only carries red, green and blue.
COLORREF ColorRefFromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// A fixed palette stands in for the system colours, so results never depend on the desktop theme;
// an index not listed here gives black.
COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Handles

GdiObject::~GdiObject()
{
    // The wrapper's handle is cleared before the wrapper is deleted, so the wrapper's destructor
    // finds no handle and cannot release this object a second time while it is being destroyed.
    if (wrapper) {
        wrapper->m_hObject = nullptr;
        delete wrapper;
    }
}

// Relaxed ordering is enough here, because taking a reference only needs the increment itself to
// be atomic.
void GdiAddRef(HGDIOBJ object)
{
    if (object)
        object->refs.fetch_add(1, std::memory_order_relaxed);
}

void GdiRelease(HGDIOBJ object)
{
    // Stock objects live in function statics inside GetStockObject and must outlive every user, so
    // releasing one does nothing.
    if (!object || object->stock)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference;
    // acq_rel makes the other holders' earlier writes visible before the delete.
    if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

// Drops only the caller's reference. An object still selected into a DC stays alive, because
// Select holds a reference of its own.
BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    GdiRelease(object);
    return TRUE;
}

// Builds a non-owning wrapper the first time a handle is asked for and caches it on the handle, so
// later calls return the same pointer. ~GdiObject frees it together with the handle.
template <class T, class H> T* GdiWrapperFromHandle(H handle)
{
    if (!handle)
        return nullptr;
    if (!handle->wrapper) {
        T* w = new T;
        w->m_hObject = handle;
        w->m_bOwns = false;
        handle->wrapper = w;
    }
    return static_cast<T*>(handle->wrapper);
}

// Zero-fills and then copies at most LF_FACESIZE-1 bytes, so the name is always terminated; a null
// source leaves an empty face.
static void CopyFace(char (&dst)[LF_FACESIZE], const char* src)
{
    std::memset(dst, 0, sizeof dst);
    if (src)
        std::strncpy(dst, src, LF_FACESIZE - 1);
}

// Compares byte by byte without regard to ASCII case; the cast to unsigned char keeps tolower
// defined for bytes above 127.
static bool SameFace(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

QFont QFontFromLogFont(const LOGFONT& lf)
{
    // One extra zero byte keeps the name terminated even when lfFaceName fills all of its bytes
    // without a terminator.
    char faceBuf[LF_FACESIZE + 1] = {};
    std::memcpy(faceBuf, lf.lfFaceName, LF_FACESIZE);
    std::string face(faceBuf);
    bool boldFace = false;
    // Faces in this list are mapped to Liberation Sans, and so is an empty face. "Arial Bold" also
    // forces a bold weight further down.
    if (SameFace(face, "Arial Bold")) {
        face = "Liberation Sans";
        boldFace = true;
    } else if (face.empty() || SameFace(face, "Arial") || SameFace(face, "MS Sans Serif") ||
               SameFace(face, "MS Shell Dlg") || SameFace(face, "System")) {
        face = "Liberation Sans";
    }
    QFont font(QString::fromStdString(face));
    // A weight of 0 or less means the default of 400; any other weight is clamped to 100–900, so
    // FW_BOLD (700) stays 700 and 1000 becomes 900.
    int weight = lf.lfWeight <= 0 ? 400 : std::clamp<int>(lf.lfWeight, 100, 900);
    if (boldFace && weight < 700)
        weight = 700;
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setKerning(false);
    // A negative height gives the character height in pixels, so it is used directly.
    if (lf.lfHeight < 0) {
        font.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A positive height is the whole cell; scale the character size so
        // that ascent plus descent comes out at that height.
        font.setPixelSize(lf.lfHeight);
        // The font is measured at the requested size first. For example, lfHeight 16 with a
        // measured cell of 19 gives round(16·16/19) = 13 pixels; a zero cell keeps the first size.
        const int cell = QFontMetrics(font).height();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * double(lf.lfHeight) / cell))));
    } else {
        // A height of zero picks a default size of 12 pixels.
        font.setPixelSize(12);
    }
    // Any other quality value keeps Qt's default antialiasing strategy.
    if (lf.lfQuality == ANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::PreferAntialias);
    else if (lf.lfQuality == NONANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

static HFONT MakeFont(const LOGFONT& lf)
{
    // The LOGFONT is kept next to the QFont, so GetObject and GetTextMetrics can report exactly
    // what the caller asked for.
    auto* f = new GdiFont;
    f->lf = lf;
    f->font = QFontFromLogFont(lf);
    return f;
}

// Each stock object is built once in a function-local static, so every call with the same index
// returns the same handle. The stock flag makes GdiRelease ignore it. An unknown index gives
// nullptr.
HGDIOBJ GetStockObject(int index)
{
    auto stockBrush = [](COLORREF c, bool hollow) {
        auto* b = new GdiBrush;
        b->colour = c;
        b->hollow = hollow;
        b->stock = true;
        return b;
    };
    auto stockPen = [](COLORREF c, int style) {
        auto* p = new GdiPen;
        p->colour = c;
        p->style = style;
        p->stock = true;
        return p;
    };
    auto stockFont = [](LONG height, LONG weight) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = DEFAULT_CHARSET;
        CopyFace(lf.lfFaceName, "Arial");
        HFONT f = MakeFont(lf);
        f->stock = true;
        return f;
    };
    switch (index) {
    case WHITE_BRUSH: { static HBRUSH b = stockBrush(RGB(255, 255, 255), false); return b; }
    case LTGRAY_BRUSH: { static HBRUSH b = stockBrush(RGB(192, 192, 192), false); return b; }
    case GRAY_BRUSH: { static HBRUSH b = stockBrush(RGB(128, 128, 128), false); return b; }
    case DKGRAY_BRUSH: { static HBRUSH b = stockBrush(RGB(64, 64, 64), false); return b; }
    case BLACK_BRUSH: { static HBRUSH b = stockBrush(RGB(0, 0, 0), false); return b; }
    case NULL_BRUSH: { static HBRUSH b = stockBrush(0, true); return b; }
    case WHITE_PEN: { static HPEN p = stockPen(RGB(255, 255, 255), PS_SOLID); return p; }
    case BLACK_PEN: { static HPEN p = stockPen(RGB(0, 0, 0), PS_SOLID); return p; }
    case NULL_PEN: { static HPEN p = stockPen(0, PS_NULL); return p; }
    // Both stock fonts ask for "Arial", which QFontFromLogFont maps to Liberation Sans; only
    // height and weight differ.
    case SYSTEM_FONT: { static HFONT f = stockFont(-13, FW_BOLD); return f; }
    case DEFAULT_GUI_FONT: { static HFONT f = stockFont(-11, FW_NORMAL); return f; }
    default: return nullptr;
    }
}

// Only fonts and bitmaps are described. Any other kind, or a buffer smaller than the structure,
// returns 0 and leaves out untouched.
int GetObject(HGDIOBJ object, int size, void* out)
{
    if (!object || !out)
        return 0;
    if (object->kind == GdiObject::Kind::Font && size >= static_cast<int>(sizeof(LOGFONT))) {
        std::memcpy(out, &static_cast<HFONT>(object)->lf, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    if (object->kind == GdiObject::Kind::Bitmap && size >= static_cast<int>(sizeof(BITMAP))) {
        const auto* b = static_cast<HBITMAP>(object);
        BITMAP bm;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->mono ? 1 : 32;
        // Mono rows are padded to 16 bits, as CreateBitmap reads them. A width of 20 gives
        // ((20+15)/16)·2 = 4 bytes; a colour row of 20 pixels gives 80 bytes.
        bm.bmWidthBytes = b->mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        *static_cast<BITMAP*>(out) = bm;
        return sizeof(BITMAP);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// C++ objects

CGdiObject::~CGdiObject()
{
    // Only an owning wrapper releases its handle; wrappers made by FromHandle are created with
    // m_bOwns false.
    if (m_bOwns && m_hObject)
        GdiRelease(m_hObject);
}

// Fails if a handle is already held. Otherwise it takes over one of the caller's references, which
// the destructor or DeleteObject later releases.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    m_bOwns = true;
    return TRUE;
}

// The reference goes to the caller unreleased; m_bOwns is left as it was.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

// Releases the handle only when this wrapper owns it, then marks the wrapper as owning, ready for
// the next Create call.
BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    HGDIOBJ h = Detach();
    if (m_bOwns)
        GdiRelease(h);
    m_bOwns = true;
    return TRUE;
}

BOOL CBitmap::CreateFromImage(const QImage& image)
{
    if (m_hObject || image.isNull())
        return FALSE;
    auto* b = new GdiBitmap;
    // Every bitmap is stored as RGB32, so the blit, pixel and mono conversion code can rely on a
    // single format.
    b->image = image.convertToFormat(QImage::Format_RGB32);
    m_hObject = b;
    m_bOwns = true;
    return TRUE;
}

// A null image from the resource loader makes CreateFromImage return FALSE.
BOOL CBitmap::LoadBitmap(UINT id) { return CreateFromImage(AfxLoadResBitmap(id)); }

BOOL CBitmap::LoadFromFile(const char* path)
{
    if (!path)
        return FALSE;
    return CreateFromImage(QImage(QString::fromUtf8(path)));
}

// The DC argument is not used; the new bitmap is black RGB32 at the given size.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (m_hObject || width <= 0 || height <= 0)
        return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    image.fill(Qt::black);
    auto* b = new GdiBitmap;
    b->image = std::move(image);
    m_hObject = b;
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (m_hObject || width <= 0 || height <= 0)
        return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    image.fill(Qt::black);
    auto* b = new GdiBitmap;
    // The mono flag only changes how GetObject reports the bitmap and how blits convert colours;
    // the pixels themselves are still RGB32.
    b->mono = bitsPerPixel == 1;
    if (bits && b->mono) {
        // Rows of 1-bit pixels padded to 16 bits, 1 = white.
        const auto* p = static_cast<const BYTE*>(bits);
        // Bit 7 of each byte is the leftmost pixel, and rows are padded to whole 16-bit words: a
        // width of 10 needs 2 bytes per row, a width of 17 needs 4.
        const int stride = ((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (p[y * stride + x / 8] & (0x80 >> (x % 8)))
                    image.setPixel(x, y, 0xFFFFFFFF);
    } else if (bits && bitsPerPixel == 32) {
        const auto* p = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, 0xFF000000u | (p[y * width + x] & 0xFFFFFFu));
    }
    b->image = std::move(image);
    m_hObject = b;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* out) const { return GetObject(m_hObject, sizeof(BITMAP), out); }

// Without a handle the size is empty.
CSize CBitmap::GetSize() const
{
    const QImage* img = GetImage();
    return img ? CSize(img->width(), img->height()) : CSize();
}

// Points into the shared handle's image, so writes through GetImageForWrite reach every wrapper
// and DC that holds the same handle. The pointer is valid only while the handle lives.
const QImage* CBitmap::GetImage() const { return m_hObject ? &static_cast<HBITMAP>(m_hObject)->image : nullptr; }
QImage* CBitmap::GetImageForWrite() { return m_hObject ? &static_cast<HBITMAP>(m_hObject)->image : nullptr; }
CBitmap* CBitmap::FromHandle(HBITMAP handle) { return GdiWrapperFromHandle<CBitmap>(handle); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lf)
{
    if (m_hObject || !lf)
        return FALSE;
    m_hObject = MakeFont(*lf);
    m_bOwns = true;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR face)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    CopyFace(lf.lfFaceName, face);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointTenths, LPCSTR face, CDC*)
{
    LOGFONT lf{};
    // Converts tenths of a point to pixels at 96 dpi: 120 (12 pt) gives 120·96/720 = 16, stored as
    // -16 so that it is treated as character height. abs makes a negative input give the same
    // result.
    lf.lfHeight = -std::abs(pointTenths * 96 / 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    CopyFace(lf.lfFaceName, face);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* out) const { return GetObject(m_hObject, sizeof(LOGFONT), out); }
CFont* CFont::FromHandle(HFONT handle) { return GdiWrapperFromHandle<CFont>(handle); }

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    if (m_hObject)
        return FALSE;
    auto* p = new GdiPen;
    p->style = style;
    // A width below 1 is stored as 1, so a zero-width pen draws one pixel wide.
    p->width = width < 1 ? 1 : width;
    p->colour = colour;
    m_hObject = p;
    m_bOwns = true;
    return TRUE;
}

CPen* CPen::FromHandle(HPEN handle) { return GdiWrapperFromHandle<CPen>(handle); }

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    if (m_hObject)
        return FALSE;
    auto* b = new GdiBrush;
    b->colour = colour;
    m_hObject = b;
    m_bOwns = true;
    return TRUE;
}

CBrush* CBrush::FromHandle(HBRUSH handle) { return GdiWrapperFromHandle<CBrush>(handle); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    if (m_hObject)
        return FALSE;
    auto* r = new GdiRegion;
    // An empty or inverted rectangle still succeeds, with an empty region.
    if (right > left && bottom > top)
        r->region = QRegion(left, top, right - left, bottom - top);
    m_hObject = r;
    m_bOwns = true;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom)
{
    if (m_hObject)
        return FALSE;
    auto* r = new GdiRegion;
    if (right > left && bottom > top)
        r->region = QRegion(left, top, right - left, bottom - top, QRegion::Ellipse);
    m_hObject = r;
    m_bOwns = true;
    return TRUE;
}

// Replaces the region in place; nothing happens when no region has been created.
void CRgn::SetRectRgn(int left, int top, int right, int bottom)
{
    if (!m_hObject)
        return;
    static_cast<HRGN>(m_hObject)->region =
        (right > left && bottom > top) ? QRegion(left, top, right - left, bottom - top) : QRegion();
}

// A region made of exactly one rectangle counts as SIMPLEREGION.
static int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::CombineRgn(CRgn* a, CRgn* b, int mode)
{
    if (!m_hObject || !a || !a->m_hObject)
        return RGN_ERROR;
    // Both operands are copied before the result is written, so this region may also be a or b.
    const QRegion ra = static_cast<HRGN>(a->m_hObject)->region;
    // RGN_COPY needs no second region; every other mode fails without one.
    if (mode != RGN_COPY && (!b || !b->m_hObject))
        return RGN_ERROR;
    const QRegion rb = mode == RGN_COPY ? QRegion() : static_cast<HRGN>(b->m_hObject)->region;
    QRegion& out = static_cast<HRGN>(m_hObject)->region;
    switch (mode) {
    case RGN_AND: out = ra.intersected(rb); break;
    case RGN_OR: out = ra.united(rb); break;
    case RGN_XOR: out = ra.xored(rb); break;
    case RGN_DIFF: out = ra.subtracted(rb); break;
    case RGN_COPY: out = ra; break;
    default: return RGN_ERROR;
    }
    return RegionKind(out);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    // Without a handle, no point is inside.
    return m_hObject && static_cast<HRGN>(m_hObject)->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int CRgn::GetRgnBox(LPRECT rect) const
{
    if (!m_hObject || !rect)
        return RGN_ERROR;
    const QRegion& r = static_cast<HRGN>(m_hObject)->region;
    const QRect b = r.boundingRect();
    *rect = r.isEmpty() ? CRect() : CRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
    return RegionKind(r);
}

const QRegion* CRgn::GetRegion() const { return m_hObject ? &static_cast<HRGN>(m_hObject)->region : nullptr; }

// ---------------------------------------------------------------------------
// CDC

CDC::CDC() : m_hDC(reinterpret_cast<HDC>(this)) {}

// Releases the references held for every selected object.
CDC::~CDC() { DeleteDC(); }

// A CDC's handle is its own address, so only handles produced by a CDC can be turned back into
// one.
CDC* CDC::FromHandle(HDC hdc) { return reinterpret_cast<CDC*>(hdc); }

// The image is borrowed and the DC is not a memory DC, so SelectObject(CBitmap*) returns nullptr
// on it.
BOOL CDC::AttachImage(QImage* image)
{
    if (!image)
        return FALSE;
    m_memory = false;
    m_target = image;
    return TRUE;
}

// A memory DC keeps its target here, because that target belongs to the selected bitmap.
void CDC::DetachImage()
{
    if (!m_memory)
        m_target = nullptr;
}

void CDC::SetTarget(QImage* image) { m_target = image; }

// The reference DC is not used; the DC is reset and then accepts bitmaps.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    DeleteDC();
    m_memory = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    // Drops the reference that Select took for each object still selected.
    for (HGDIOBJ* slot : {reinterpret_cast<HGDIOBJ*>(&m_bitmap), reinterpret_cast<HGDIOBJ*>(&m_font),
                          reinterpret_cast<HGDIOBJ*>(&m_pen), reinterpret_cast<HGDIOBJ*>(&m_brush)}) {
        if (*slot)
            GdiRelease(*slot);
        *slot = nullptr;
    }
    // The wrapper pointers are cleared along with the handles, so none of them refers to an object
    // that is no longer selected.
    m_bitmapObj = m_fontObj = m_penObj = m_brushObj = nullptr;
    m_target = nullptr;
    m_memory = false;
    return TRUE;
}

void CDC::SetDeviceClip(const QRegion& clip)
{
    m_clip = clip;
    m_hasClip = true;
}

// An object of the wrong kind returns nullptr and leaves the selection as it was. The new handle
// gains its reference before the old one is released, so reselecting the same object cannot drop
// its count to zero. Passing nullptr clears the slot.
template <class T, class H> T* CDC::Select(T* object, H& slot, CGdiObject*& wrapperSlot, GdiObject::Kind kind)
{
    H handle = object ? static_cast<H>(object->m_hObject) : nullptr;
    if (handle && handle->kind != kind)
        return nullptr;
    CGdiObject* previous = wrapperSlot;
    GdiAddRef(handle);
    if (slot)
        GdiRelease(slot);
    slot = handle;
    wrapperSlot = handle ? object : nullptr;
    return static_cast<T*>(previous);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Only memory DCs take bitmaps; any other DC keeps its borrowed target.
    if (!m_memory)
        return nullptr;
    CBitmap* previous = Select(bitmap, m_bitmap, m_bitmapObj, GdiObject::Kind::Bitmap);
    // The drawing target follows the selected bitmap, and deselecting it leaves the DC without a
    // target.
    m_target = m_bitmap ? &m_bitmap->image : nullptr;
    return previous;
}

CFont* CDC::SelectObject(CFont* font) { return Select(font, m_font, m_fontObj, GdiObject::Kind::Font); }
CPen* CDC::SelectObject(CPen* pen) { return Select(pen, m_pen, m_penObj, GdiObject::Kind::Pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return Select(brush, m_brush, m_brushObj, GdiObject::Kind::Brush); }

// Goes through FromHandle, so the wrapper kept in the slot belongs to the stock handle. An index
// that gives no object, or a bitmap, selects nothing.
CGdiObject* CDC::SelectStockObject(int index)
{
    HGDIOBJ h = GetStockObject(index);
    if (!h)
        return nullptr;
    switch (h->kind) {
    case GdiObject::Kind::Font: return SelectObject(CFont::FromHandle(static_cast<HFONT>(h)));
    case GdiObject::Kind::Pen: return SelectObject(CPen::FromHandle(static_cast<HPEN>(h)));
    case GdiObject::Kind::Brush: return SelectObject(CBrush::FromHandle(static_cast<HBRUSH>(h)));
    default: return nullptr;
    }
}

CFont* CDC::GetCurrentFont() const
{
    // With no font selected, the stock default GUI font is reported.
    return CFont::FromHandle(m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(m_bitmap); }

// std::exchange returns the previous value, as each Set call here must.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_textColour, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_bkColour, c); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
int CDC::SetStretchBltMode(int mode) { return std::exchange(m_stretchMode, mode); }

CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(m_windowOrg, CPoint(x, y)); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(m_viewportOrg, CPoint(x, y)); }

// Returns false when there is no target image or painting cannot start. The device clip is set
// before the translation, so it stays in device pixels. A logical point lands at logical +
// viewport origin - window origin: with a window origin of (10,0), logical x 10 draws at device x
// 0.
bool CDC::BeginPaint(QPainter& p) const
{
    if (!m_target || m_target->isNull())
        return false;
    if (!p.begin(m_target))
        return false;
    if (m_hasClip)
        p.setClipRegion(m_clip);
    p.translate(m_viewportOrg.x - m_windowOrg.x, m_viewportOrg.y - m_windowOrg.y);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    return true;
}

// Works in device pixels and then converts back to logical coordinates by subtracting the same
// offset that BeginPaint applies.
int CDC::GetClipBox(LPRECT rect) const
{
    if (!rect)
        return RGN_ERROR;
    QRect box = m_target ? m_target->rect() : QRect();
    if (m_hasClip)
        box = box.intersected(m_clip.boundingRect());
    const int ox = m_viewportOrg.x - m_windowOrg.x, oy = m_viewportOrg.y - m_windowOrg.y;
    if (box.isEmpty()) {
        *rect = CRect();
        return NULLREGION;
    }
    *rect = CRect(box.left() - ox, box.top() - oy, box.left() + box.width() - ox, box.top() + box.height() - oy);
    return SIMPLEREGION;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    const int ox = m_viewportOrg.x - m_windowOrg.x, oy = m_viewportOrg.y - m_windowOrg.y;
    // The rectangle is shifted into device pixels because m_clip is applied before the painter's
    // translation. A negative extent is clamped to 0, giving an empty clip and NULLREGION.
    QRegion r(left + ox, top + oy, std::max(0, right - left), std::max(0, bottom - top));
    m_clip = m_hasClip ? m_clip.intersected(r) : r;
    m_hasClip = true;
    return RegionKind(m_clip);
}

// Any other raster operation copies the source over the destination.
static QPainter::CompositionMode ModeForRop(DWORD rop)
{
    switch (rop) {
    case SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    default: return QPainter::CompositionMode_Source;
    }
}

// Colour conversions between monochrome and colour bitmaps, as blits do
// them: into a mono bitmap the source's background colour becomes white and
// every other colour black; out of a mono bitmap white becomes the
// destination's background colour and black its text colour.
static QImage ConvertForBlt(QImage piece, const CDC* src, const CDC* dst, bool srcMono, bool dstMono)
{
    if (dstMono && !srcMono) {
        // Alpha is masked off both sides of the comparison, so only an exact RGB match with the
        // source's background colour becomes white.
        const QRgb key = QColorFromColorRef(src->GetBkColor()).rgb() & 0xFFFFFF;
        QImage out(piece.size(), QImage::Format_RGB32);
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x)
                out.setPixel(x, y, (piece.pixel(x, y) & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000);
        return out;
    }
    if (srcMono && !dstMono) {
        const QRgb white = QColorFromColorRef(dst->GetBkColor()).rgb();
        const QRgb black = QColorFromColorRef(dst->GetTextColor()).rgb();
        QImage out(piece.size(), QImage::Format_RGB32);
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x)
                out.setPixel(x, y, (piece.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? white : black);
        return out;
    }
    return piece;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    if (width <= 0 || height <= 0)
        return TRUE;
    // These operations need no source and only fill the destination rectangle.
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
        QPainter p;
        if (!BeginPaint(p))
            return FALSE;
        if (rop == DSTINVERT) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            // RasterOp_NotDestination inverts the destination and ignores the source colour, so
            // the white fill only marks the area.
            p.fillRect(QRect(x, y, width, height), Qt::white);
        } else {
            p.fillRect(QRect(x, y, width, height), rop == BLACKNESS ? Qt::black : Qt::white);
        }
        return TRUE;
    }
    if (!src || !src->m_target || src->m_target->isNull())
        return FALSE;
    // The source rectangle is moved into the source image's device pixels and clipped to the
    // image. For example, a wanted rectangle at x -5 with width 20 becomes x 0, width 15, and is
    // drawn 5 pixels further right.
    const int sox = src->m_viewportOrg.x - src->m_windowOrg.x, soy = src->m_viewportOrg.y - src->m_windowOrg.y;
    const QRect want(xSrc + sox, ySrc + soy, width, height);
    const QRect have = want.intersected(src->m_target->rect());
    if (have.isEmpty())
        return TRUE; // nothing of the source lies there: nothing is drawn
    // A side counts as mono only when its target really is the selected mono bitmap's image.
    const bool srcMono = src->m_bitmap && src->m_bitmap->mono && src->m_target == &src->m_bitmap->image;
    const bool dstMono = m_bitmap && m_bitmap->mono && m_target == &m_bitmap->image;
    QImage piece = ConvertForBlt(src->m_target->copy(have), src, this, srcMono, dstMono);
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    p.setCompositionMode(ModeForRop(rop));
    p.drawImage(QPoint(x + have.x() - want.x(), y + have.y() - want.y()), piece);
    return TRUE;
}

// Blends with the image's alpha, with no raster operation and no mono conversion; source is
// clipped to the image first.
BOOL CDC::DrawImageOver(int x, int y, const QImage& image, const QRect& source)
{
    const QRect have = source.intersected(image.rect());
    if (have.isEmpty())
        return TRUE;
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(x + have.x() - source.x(), y + have.y() - source.y()), image, have);
    return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop)
{
    // Zero sizes succeed without drawing; negative sizes, which would mirror the image, return
    // FALSE.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0; // mirroring is not offered
    if (!src || !src->m_target || src->m_target->isNull())
        return FALSE;
    const int sox = src->m_viewportOrg.x - src->m_windowOrg.x, soy = src->m_viewportOrg.y - src->m_windowOrg.y;
    const QRect want(xSrc + sox, ySrc + soy, srcWidth, srcHeight);
    const QRect have = want.intersected(src->m_target->rect());
    if (have.isEmpty())
        return TRUE;
    const bool srcMono = src->m_bitmap && src->m_bitmap->mono && src->m_target == &src->m_bitmap->image;
    const bool dstMono = m_bitmap && m_bitmap->mono && m_target == &m_bitmap->image;
    QImage piece = ConvertForBlt(src->m_target->copy(have), src, this, srcMono, dstMono);
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    p.setCompositionMode(ModeForRop(rop));
    // Smooth scaling is used only in HALFTONE mode.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == HALFTONE);
    if (have == want) {
        p.drawImage(QRect(x, y, width, height), piece);
    } else {
        // Only part of the source exists: it lands where it would have.
        const double sx = double(width) / srcWidth, sy = double(height) / srcHeight;
        p.drawImage(QRectF(x + (have.x() - want.x()) * sx, y + (have.y() - want.y()) * sy, have.width() * sx,
                           have.height() * sy),
                    piece);
    }
    return TRUE;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour)
{
    if (rect)
        FillSolidRect(rect->left, rect->top, rect->Width(), rect->Height(), colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    // The background colour is changed as a side effect; Draw3dRect saves and restores it.
    m_bkColour = colour;
    // Negative extents are normalised: x 10 with cx -4 becomes x 6 with cx 4.
    if (cx < 0) {
        x += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
    }
    if (cx == 0 || cy == 0)
        return;
    QPainter p;
    if (BeginPaint(p))
        p.fillRect(QRect(x, y, cx, cy), QColorFromColorRef(colour));
}

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    // A hollow brush or an empty rectangle draws nothing; only the brush's colour is used.
    if (!rect || !brush || !brush->GetHandle() || brush->GetHandle()->hollow || rect->IsRectEmpty())
        return;
    QPainter p;
    if (BeginPaint(p))
        p.fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()),
                   QColorFromColorRef(brush->GetHandle()->colour));
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush || !brush->GetHandle() || brush->GetHandle()->hollow || rect->IsRectEmpty())
        return;
    QPainter p;
    if (!BeginPaint(p))
        return;
    const QColor c = QColorFromColorRef(brush->GetHandle()->colour);
    const int w = rect->Width(), h = rect->Height();
    // A one-pixel frame just inside the rectangle; the right and bottom lines sit at right-1 and
    // bottom-1.
    p.fillRect(QRect(rect->left, rect->top, w, 1), c);
    p.fillRect(QRect(rect->left, rect->bottom - 1, w, 1), c);
    p.fillRect(QRect(rect->left, rect->top, 1, h), c);
    p.fillRect(QRect(rect->right - 1, rect->top, 1, h), c);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (!rect)
        return;
    const COLORREF saved = m_bkColour;
    const int x = rect->left, y = rect->top, cx = rect->Width(), cy = rect->Height();
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
    m_bkColour = saved;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return TRUE;
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    // With nothing selected, a white brush and a black pen are used.
    const GdiBrush* brush = m_brush ? m_brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const GdiPen* pen = m_pen ? m_pen : static_cast<HPEN>(GetStockObject(BLACK_PEN));
    const QRect r(left, top, right - left, bottom - top);
    if (!brush->hollow)
        p.fillRect(r, QColorFromColorRef(brush->colour));
    if (pen->style != PS_NULL) {
        // The pen width is capped at the rectangle's size, and all four edges are drawn inside the
        // rectangle, never outside it.
        const int w = std::min({pen->width, r.width(), r.height()});
        const QColor c = QColorFromColorRef(pen->colour);
        p.fillRect(QRect(left, top, r.width(), w), c);
        p.fillRect(QRect(left, bottom - w, r.width(), w), c);
        p.fillRect(QRect(left, top, w, r.height()), c);
        p.fillRect(QRect(right - w, top, w, r.height()), c);
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return TRUE;
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    const GdiBrush* brush = m_brush ? m_brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const GdiPen* pen = m_pen ? m_pen : static_cast<HPEN>(GetStockObject(BLACK_PEN));
    // A null pen counts as width 0, so no outline is drawn and the ellipse is not inset.
    const int w = pen->style == PS_NULL ? 0 : pen->width;
    p.setBrush(brush->hollow ? QBrush(Qt::NoBrush) : QBrush(QColorFromColorRef(brush->colour)));
    p.setPen(w ? QPen(QColorFromColorRef(pen->colour), w) : QPen(Qt::NoPen));
    // The outline stays inside the bounding rectangle.
    p.drawEllipse(QRectF(left + w / 2.0, top + w / 2.0, right - left - w, bottom - top - w));
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_current, CPoint(x, y)); }

BOOL CDC::LineTo(int x, int y)
{
    // The current point moves even when nothing is drawn.
    const CPoint from = m_current;
    m_current = CPoint(x, y);
    const GdiPen* pen = m_pen ? m_pen : static_cast<HPEN>(GetStockObject(BLACK_PEN));
    if (pen->style == PS_NULL || from == m_current)
        return TRUE;
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    // Widths 0 and 1 both become Qt's cosmetic pen, one pixel wide at any transform.
    QPen qpen(QColorFromColorRef(pen->colour), pen->width > 1 ? pen->width : 0);
    qpen.setCapStyle(Qt::FlatCap);
    if (pen->style == PS_DASH)
        qpen.setStyle(Qt::DashLine);
    else if (pen->style == PS_DOT)
        qpen.setStyle(Qt::DotLine);
    p.setPen(qpen);
    // A flat cap leaves the end point out, as a line here must.
    p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
    return TRUE;
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    if (!rect || rect->IsRectEmpty())
        return;
    QPainter p;
    if (!BeginPaint(p))
        return;
    // A dotted XOR outline: drawing it twice restores the pixels.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Lights every other pixel from the left edge. The bottom row is skipped when it is the same
    // row as the top, because a second XOR on one pixel would undo the first.
    for (int x = rect->left; x < rect->right; ++x) {
        if ((x - rect->left) % 2 == 0) {
            p.fillRect(QRect(x, rect->top, 1, 1), Qt::white);
            if (rect->bottom - 1 != rect->top)
                p.fillRect(QRect(x, rect->bottom - 1, 1, 1), Qt::white);
        }
    }
    // The side columns leave out the top and bottom rows, which the loop above has already drawn.
    for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
        if ((y - rect->top) % 2 == 0) {
            p.fillRect(QRect(rect->left, y, 1, 1), Qt::white);
            if (rect->right - 1 != rect->left)
                p.fillRect(QRect(rect->right - 1, y, 1, 1), Qt::white);
        }
    }
}

COLORREF CDC::GetPixel(int x, int y) const
{
    // There is no painter here, so the logical-to-device offset is applied by hand; no target, or
    // a point outside the image, gives 0xFFFFFFFF.
    if (!m_target)
        return 0xFFFFFFFF;
    const QPoint d(x + m_viewportOrg.x - m_windowOrg.x, y + m_viewportOrg.y - m_windowOrg.y);
    if (!m_target->rect().contains(d))
        return 0xFFFFFFFF;
    return ColorRefFromQColor(QColor::fromRgb(m_target->pixel(d)));
}

// Returns the colour that was asked for, not the colour the pixel ends up with.
COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    QPainter p;
    if (!BeginPaint(p))
        return 0xFFFFFFFF;
    p.fillRect(QRect(x, y, 1, 1), QColorFromColorRef(colour));
    return colour;
}

QFont CDC::CurrentQFont() const
{
    return m_font ? m_font->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))->font;
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count)
{
    // Null or empty text draws nothing and succeeds.
    if (!text || count <= 0)
        return TRUE;
    const QString s = QString::fromUtf8(text, count);
    const QFont font = CurrentQFont();
    const QFontMetrics fm(font);
    QPainter p;
    if (!BeginPaint(p))
        return FALSE;
    // y is the top of the text: the opaque box is one line high, and the baseline is placed at y
    // plus the ascent.
    if (m_bkMode == OPAQUE)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), QColorFromColorRef(m_bkColour));
    p.setFont(font);
    p.setPen(QColorFromColorRef(m_textColour));
    p.drawText(QPoint(x, y + fm.ascent()), s);
    return TRUE;
}

// Removes mnemonic markers: "&&" becomes "&", "&x" becomes "x", and a trailing "&" is kept. For
// example, "Save &As" gives "Save As" and "A&&B" gives "A&B".
static QString StripPrefixes(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&');
            else if (i + 1 >= s.size())
                out += QLatin1Char('&');
            ++i;
            if (i < s.size() && s[i] != QLatin1Char('&'))
                out += s[i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// Greedy wrapping at spaces: a word wider than width stays whole on a line of its own, and an
// empty input gives one empty line.
static QStringList WrapLine(const QString& line, const QFontMetrics& fm, int width)
{
    QStringList out;
    QString current;
    for (const QString& word : line.split(QLatin1Char(' '))) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (!current.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            out << current;
            current = word;
        } else {
            current = candidate;
        }
    }
    out << current;
    return out;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect)
        return 0;
    // A negative count means the text is read up to its terminating zero.
    QString s = count < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, count);
    if (!(format & DT_NOPREFIX))
        s = StripPrefixes(s);
    // Carriage returns are removed, so CRLF breaks lines the same way LF does.
    s.remove(QLatin1Char('\r'));
    const QFont font = CurrentQFont();
    const QFontMetrics fm(font);
    QStringList lines;
    if (format & DT_SINGLELINE) {
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << s;
    } else {
        for (const QString& line : s.split(QLatin1Char('\n'))) {
            if (format & DT_WORDBREAK)
                lines << WrapLine(line, fm, rect->Width());
            else
                lines << line;
        }
    }
    // An ellipsis is added only when there is a single line; several lines are left as they are.
    if ((format & DT_END_ELLIPSIS) && lines.size() == 1)
        lines[0] = fm.elidedText(lines[0], Qt::ElideRight, rect->Width());
    const int lineHeight = fm.height();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Measures without drawing: left and top stay, right and bottom are set to fit the widest line
    // and all the lines, and the total height is returned.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    // Vertical placement applies to a single line only; several lines start
    // at the top.
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = (rect->top + rect->bottom - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    QPainter p;
    if (!BeginPaint(p))
        return 0;
    // The rectangle is in logical coordinates and is intersected with any device clip set in
    // BeginPaint.
    if (!(format & DT_NOCLIP))
        p.setClipRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), Qt::IntersectClip);
    p.setFont(font);
    p.setPen(QColorFromColorRef(m_textColour));
    int y = top;
    for (const QString& line : lines) {
        const int w = fm.horizontalAdvance(line);
        // Alignment is worked out per line, so each wrapped line is centred or right-aligned on
        // its own.
        int x = rect->left;
        if (format & DT_CENTER)
            x = (rect->left + rect->right - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        if (m_bkMode == OPAQUE)
            p.fillRect(QRect(x, y, w, lineHeight), QColorFromColorRef(m_bkColour));
        p.drawText(QPoint(x, y + fm.ascent()), line);
        y += lineHeight;
    }
    // The full height of all lines is returned even when clipping hides part of them.
    return total;
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

// The height is one line's height even for null or empty text.
CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    const QFontMetrics fm(CurrentQFont());
    if (!text || count <= 0)
        return CSize(0, fm.height());
    return CSize(fm.horizontalAdvance(QString::fromUtf8(text, count)), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return FALSE;
    const QFont font = CurrentQFont();
    const QFontMetrics fm(font);
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    // Internal leading is approximated as line height minus pixel size, clamped at 0; fonts made
    // here always have a pixel size set.
    tm->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    tm->tmExternalLeading = fm.leading();
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    // The weight comes from the LOGFONT the font was made from, with 0 and the stock fallback both
    // reported as FW_NORMAL.
    tm->tmWeight = m_font ? (m_font->lf.lfWeight ? m_font->lf.lfWeight : FW_NORMAL) : FW_NORMAL;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Window DCs

CPaintDC::CPaintDC(CWnd* wnd) : m_pWnd(wnd)
{
    QImage* surface = nullptr;
    QRegion region;
    // When the window gives no paint target, the DC has no target, so every drawing call fails or
    // draws nothing.
    if (wnd && wnd->GetPaintTarget(&surface, &region)) {
        AttachImage(surface);
        SetDeviceClip(region);
    }
}

// Only the borrowed surface is dropped here; the base destructor then releases whatever is still
// selected.
CPaintDC::~CPaintDC() { DetachImage(); }

// Draws into a private 1×1 black image that the DC owns, so text measurement works while drawing
// goes into that image.
CClientDC::CClientDC(CWnd* wnd) : m_pWnd(wnd), m_scratch(1, 1, QImage::Format_RGB32)
{
    m_scratch.fill(Qt::black);
    AttachImage(&m_scratch);
}

CClientDC::~CClientDC() { DetachImage(); }
