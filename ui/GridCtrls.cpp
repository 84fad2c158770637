#include "ui/GridCtrls.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QRubberBand>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sys/Trace.h"
#include "ui/SkinDraw.h"

namespace {

// What shows where no bitmap is loaded: the video background.
constexpr COLORREF kGridBackground = 0x969696;

// A bottom-up 24-bit picture (blue, green, red) turned top-down and cut to
// the client's size without smoothing: client pixel (x, y) shows picture
// column x * w / cw and row y * h / ch (integer divisions), the same cut as
// a cell's source rectangle.
QImage FlipToClient(const BYTE* bgr, int w, int h, int cw, int ch)
{
    QImage img(cw, ch, QImage::Format_RGB32);
    std::vector<int> cols(static_cast<size_t>(cw));
    for (int x = 0; x < cw; ++x)
        cols[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(x) * w / cw) * 3;
    const size_t stride = static_cast<size_t>(w) * 3;
    for (int y = 0; y < ch; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * h / ch);
        const BYTE* row = bgr + static_cast<size_t>(h - 1 - sy) * stride;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < cw; ++x) {
            const BYTE* px = row + cols[static_cast<size_t>(x)];
            dst[x] = 0xFF000000u | (QRgb(px[2]) << 16) | (QRgb(px[1]) << 8) | px[0];
        }
    }
    return img;
}

// Copies `rc` of a bitmap onto the same rectangle of the DC.
void CopyCell(CDC* dc, CBitmap* bitmap, const RECT& rc)
{
    if (!bitmap->GetSafeHandle())
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(bitmap);
    dc->SetStretchBltMode(COLORONCOLOR);
    dc->StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, rc.left, rc.top, rc.Width(), rc.Height(),
                   SRCCOPY);
    mem.SelectObject(old);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared cell list

CGridCtrlBase::~CGridCtrlBase() = default; // the band is a child of the widget

void CGridCtrlBase::SetGrid(BYTE* values, size_t size)
{
    m_pGrid = values;
    m_writer = nullptr;
    m_nGridSize = values ? size : 0;
}

void CGridCtrlBase::SetGridWriter(CellWriter writer, size_t size)
{
    m_pGrid = nullptr;
    m_writer = std::move(writer);
    m_nGridSize = m_writer ? size : 0;
}

void CGridCtrlBase::AddCell(int left, int top, int right, int bottom)
{
    m_cells.push_back(std::make_unique<CGridCell>(RECT(left, top, right, bottom), 0));
}

BOOL CGridCtrlBase::RemoveAllCells()
{
    CancelTrack();
    m_cells.clear();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return TRUE;
}

long long CGridCtrlBase::Checked(long long index) const
{
    if ((!m_pGrid && !m_writer) || index < 0 || static_cast<unsigned long long>(index) >= m_nGridSize)
        return -1;
    return index;
}

BOOL CGridCtrlBase::WriteCell(CGridCell* cell, BYTE nValue)
{
    if (!cell)
        return FALSE;
    const long long at = CellAddress(cell->m_rcCell);
    if (at < 0) {
        TRACE("WriteCell... cell (%d, %d) lies outside its %zu values\n", cell->m_rcCell.left, cell->m_rcCell.top,
              m_nGridSize);
        return FALSE;
    }
    if (m_writer)
        m_writer(static_cast<size_t>(at), nValue);
    else
        m_pGrid[at] = nValue;
    return TRUE;
}

void CGridCtrlBase::SetCellsWithRect(const RECT& rc, int value)
{
    for (auto& cell : m_cells) {
        if (cell->m_rcCell == rc) {
            cell->m_nValue = value;
            WriteCell(cell.get(), static_cast<BYTE>(value & 0xFF));
        }
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGridCtrlBase::SetAllCells(int value)
{
    for (auto& cell : m_cells) {
        cell->m_nValue = value;
        WriteCell(cell.get(), static_cast<BYTE>(value & 0xFF));
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

CGridCell* CGridCtrlBase::CellAt(CPoint p) const
{
    for (const auto& cell : m_cells) {
        const RECT& rc = cell->m_rcCell;
        if (p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom)
            return cell.get();
    }
    return nullptr;
}

std::vector<CGridCell*> CGridCtrlBase::CellsTouching(const RECT& band) const
{
    std::vector<CGridCell*> out;
    for (const auto& cell : m_cells) {
        const RECT& rc = cell->m_rcCell;
        const int l = std::max(rc.left, band.left), r = std::min(rc.right, band.right);
        const int t = std::max(rc.top, band.top), b = std::min(rc.bottom, band.bottom);
        if (l < r && t < b)
            out.push_back(cell.get());
    }
    return out;
}

namespace {
// The band between two points, both included.
QRect BandRect(CPoint a, CPoint b)
{
    return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}
} // namespace

void CGridCtrlBase::BeginTrack(CPoint p)
{
    m_bTracking = true;
    m_bMoved = false;
    m_ptAnchor = p;
    SetCapture();
}

void CGridCtrlBase::MoveTrack(CPoint p)
{
    if (!m_bTracking)
        return;
    if (p.x != m_ptAnchor.x || p.y != m_ptAnchor.y)
        m_bMoved = true;
    if (!m_bMoved || !GetWidget())
        return;
    if (!m_pBand)
        m_pBand = new QRubberBand(QRubberBand::Rectangle, GetWidget());
    m_pBand->setGeometry(BandRect(m_ptAnchor, p));
    m_pBand->show();
}

void CGridCtrlBase::CancelTrack()
{
    if (m_bTracking && GetCapture() == this)
        ReleaseCapture();
    m_bTracking = false;
    m_bMoved = false;
    if (m_pBand)
        m_pBand->hide();
}

void CGridCtrlBase::EndTrack(CPoint p)
{
    if (!m_bTracking)
        return;
    const bool moved = m_bMoved || p.x != m_ptAnchor.x || p.y != m_ptAnchor.y;
    const CPoint anchor = m_ptAnchor;
    CancelTrack();
    if (moved) {
        const QRect q = BandRect(anchor, p);
        OnBandCells(CellsTouching(RECT(q.left(), q.top(), q.right() + 1, q.bottom() + 1)));
    } else {
        OnClickCell(CellAt(anchor));
    }
}

void CGridCtrlBase::OnMouseMove(UINT, CPoint point)
{
    MoveTrack(point);
    Default();
}

// ---------------------------------------------------------------------------
// Motion grid

BEGIN_MESSAGE_MAP(CMotionGridCtrl, CGridCtrlBase)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CMotionGridCtrl::CMotionGridCtrl() : m_pPicture(kPictureBytes), m_pTinted(kPictureBytes) {}

CMotionGridCtrl::~CMotionGridCtrl() = default;

void CMotionGridCtrl::LoadBitmaps(HINSTANCE hRes)
{
    CResourceSwitch use(hRes);
    m_bmpGrid.DeleteObject();
    m_bmpOn.DeleteObject();
    m_bmpGrid.LoadBitmap(2320);
    m_bmpOn.LoadBitmap(2321);
}

void CMotionGridCtrl::TintCopy(BYTE* dst, const BYTE* src, size_t size)
{
    size_t i = 0;
#if defined(__SSE2__)
    // 48 bytes are 16 whole pixels: three registers whose byte lanes fall on
    // blue, green and red in a fixed pattern. Blue loses 80 and greens and
    // reds gain 80, each saturating at the byte's ends.
    alignas(16) BYTE sub[48] = {}, add[48] = {};
    for (int k = 0; k < 48; ++k)
        (k % 3 == 0 ? sub : add)[k] = 80;
    const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(sub));
    const __m128i s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(sub + 16));
    const __m128i s2 = _mm_load_si128(reinterpret_cast<const __m128i*>(sub + 32));
    const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(add));
    const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(add + 16));
    const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(add + 32));
    for (; i + 48 <= size; i += 48) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(_mm_subs_epu8(x0, s0), a0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), _mm_adds_epu8(_mm_subs_epu8(x1, s1), a1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 32), _mm_adds_epu8(_mm_subs_epu8(x2, s2), a2));
    }
#endif
    for (; i + 2 < size; i += 3) {
        dst[i] = static_cast<BYTE>(src[i] > 80 ? src[i] - 80 : 0);
        dst[i + 1] = static_cast<BYTE>(src[i + 1] < 175 ? src[i + 1] + 80 : 255);
        dst[i + 2] = static_cast<BYTE>(src[i + 2] < 175 ? src[i + 2] + 80 : 255);
    }
    for (; i < size; ++i)
        dst[i] = src[i];
}

void CMotionGridCtrl::Tint(BYTE* bgr, size_t size) { TintCopy(bgr, bgr, size); }

BOOL CMotionGridCtrl::SetPicture(void* pOwner, const BYTE* pPixels, BYTE nFlag, int nWidth, int nHeight)
{
    // The buffers hold the largest picture a decoder gives; the bytes of
    // anything larger would be written past them.
    if (!pPixels || nWidth <= 0 || nHeight <= 0
        || static_cast<unsigned long long>(nWidth) * static_cast<unsigned long long>(nHeight) * 3 > kPictureBytes) {
        TRACE("SetPicture... %d x %d refused\n", nWidth, nHeight);
        return FALSE;
    }
    m_pOwner = pOwner;
    m_nFlag = nFlag;
    const size_t bytes = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3;
    m_nPicWidth = nWidth;
    m_nPicHeight = nHeight;
    std::memcpy(m_pPicture.data(), pPixels, bytes);
    TintCopy(m_pTinted.data(), m_pPicture.data(), bytes);
    // Turned into images at the next paint, outside the decoder's lock.
    m_bFlipPending = true;
    return TRUE;
}

long long CMotionGridCtrl::CellAddress(const RECT& rc) const
{
    const long long index = (static_cast<long long>(m_nCamera) * 9 + rc.top / 32) * 11 + rc.left / 33;
    return Checked(index);
}

void CMotionGridCtrl::SetCellOn(const RECT& rc) { SetCellsWithRect(rc, 1); }
void CMotionGridCtrl::SetCellOff(const RECT& rc) { SetCellsWithRect(rc, 0); }
void CMotionGridCtrl::SelectAll() { SetAllCells(1); }
void CMotionGridCtrl::ClearAll() { SetAllCells(0); }

void CMotionGridCtrl::PaintTo(QPainter& p, const QSize& client)
{
    const int cw = std::max(1, client.width());
    const int ch = std::max(1, client.height());
    const bool picture = m_bHasPicture == 1 && m_nPicWidth > 0 && m_nPicHeight > 0;
    if (picture && (m_bFlipPending || m_imgPicture.size() != QSize(cw, ch))) {
        // Once per delivery: both pictures top-down at the client's size, so
        // that a cell's part of either is the cell's own rectangle.
        m_imgPicture = FlipToClient(m_pPicture.data(), m_nPicWidth, m_nPicHeight, cw, ch);
        m_imgTinted = FlipToClient(m_pTinted.data(), m_nPicWidth, m_nPicHeight, cw, ch);
        m_bFlipPending = false;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(QRect(0, 0, cw, ch), QColorFromColorRef(kGridBackground));
    const QImage* gridImage = m_bmpGrid.GetImage();
    const QImage* onImage = m_bmpOn.GetImage();
    if (picture)
        p.drawImage(0, 0, m_imgPicture);
    else if (gridImage)
        p.drawImage(0, 0, *gridImage); // unscaled from its top-left corner
    for (const auto& cell : m_cells) {
        if (cell->m_nValue != 1)
            continue;
        const RECT& rc = cell->m_rcCell;
        const QRect r(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        if (picture)
            p.drawImage(r.topLeft(), m_imgTinted, r);
        else if (onImage)
            p.drawImage(r.topLeft(), *onImage, r);
    }
    // A one-pixel black frame just outside each cell: neighbouring frames
    // make the grid lines. They go on after every cell's face, so no face
    // covers a neighbour's frame and the lines stay even.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    for (const auto& cell : m_cells) {
        const RECT& rc = cell->m_rcCell;
        p.drawRect(QRect(rc.left - 1, rc.top - 1, rc.right - rc.left + 1, rc.bottom - rc.top + 1));
    }
}

void CMotionGridCtrl::OnPaint()
{
    // The paint draws into the window's off-screen surface, shown whole when
    // the paint ends: the ten refreshes a second do not flicker.
    CPaintDC dc(this);
    QImage* surface = dc.GetSurface();
    if (!surface)
        return;
    CRect client;
    GetClientRect(&client);
    QPainter p(surface);
    QImage* unused = nullptr;
    QRegion region;
    if (GetPaintTarget(&unused, &region))
        p.setClipRegion(region);
    PaintTo(p, QSize(client.Width(), client.Height()));
}

void CMotionGridCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (m_bReadOnly == 1)
        return;
    BeginTrack(point);
    Default();
}

void CMotionGridCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (m_bReadOnly == 1)
        return;
    EndTrack(point);
    Invalidate(FALSE);
    Default();
}

void CMotionGridCtrl::OnClickCell(CGridCell* cell)
{
    if (!cell)
        return;
    cell->m_nValue = cell->m_nValue == 1 ? 0 : 1;
    WriteCell(cell, static_cast<BYTE>(cell->m_nValue));
}

void CMotionGridCtrl::OnBandCells(const std::vector<CGridCell*>& cells)
{
    // A drag inverts every cell it touches, whatever their mix.
    for (CGridCell* cell : cells)
        OnClickCell(cell);
}

// ---------------------------------------------------------------------------
// Schedule grid

BEGIN_MESSAGE_MAP(CScheduleGridCtrl, CGridCtrlBase)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

void CScheduleGridCtrl::LoadBitmaps(HINSTANCE hRes, int bProfiles)
{
    m_bProfiles = bProfiles;
    CResourceSwitch use(hRes);
    for (CBitmap& b : m_bmpValue)
        b.DeleteObject();
    if (bProfiles) {
        for (int v = 0; v < kValues; ++v)
            m_bmpValue[v].LoadBitmap(static_cast<UINT>(1772 + v));
    } else {
        m_bmpValue[0].LoadBitmap(1771);
        m_bmpValue[1].LoadBitmap(1770);
    }
}

long long CScheduleGridCtrl::CellAddress(const RECT& rc) const
{
    const long long index = static_cast<long long>(rc.left / 50) * 24 + rc.top / 15;
    return Checked(index);
}

void CScheduleGridCtrl::SetCellValue(const RECT& rc, int nValue) { SetCellsWithRect(rc, nValue); }
void CScheduleGridCtrl::FillAll() { SetAllCells(m_bProfiles ? m_nProfile : 1); }
void CScheduleGridCtrl::ClearAll() { SetAllCells(0); }

void CScheduleGridCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kGridBackground);
    DrawSkinBitmap(&dc, m_bmpValue[0], client.left, client.top, client.right, client.bottom, FALSE, 0);
    // The bitmaps carry the grid lines: a cell is its value's bitmap, cut
    // to the cell. A value without a bitmap (above 8, or above 1 in plain
    // mode) draws nothing.
    for (const auto& cell : m_cells) {
        const int v = cell->m_nValue;
        if (v < 0 || v >= kValues)
            continue;
        CopyCell(&dc, &m_bmpValue[v], cell->m_rcCell);
    }
}

void CScheduleGridCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (m_bReadOnly == 1)
        return;
    BeginTrack(point);
    Default();
}

void CScheduleGridCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (m_bReadOnly == 1)
        return;
    EndTrack(point);
    Invalidate(FALSE);
    Default();
}

void CScheduleGridCtrl::OnClickCell(CGridCell* cell)
{
    if (!cell)
        return;
    cell->m_nValue = m_nProfile > 8 ? 0 : m_nProfile;
    WriteCell(cell, static_cast<BYTE>(cell->m_nValue & 0xFF));
}

void CScheduleGridCtrl::OnBandCells(const std::vector<CGridCell*>& cells)
{
    // A drag sets; it never toggles.
    for (CGridCell* cell : cells) {
        cell->m_nValue = m_nProfile;
        WriteCell(cell, static_cast<BYTE>(m_nProfile & 0xFF));
    }
}
