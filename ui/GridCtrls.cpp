#include "ui/GridCtrls.h"

#include <algorithm>
#include <cstring>

#include <QImage>

#include "platform/sys/Trace.h"
#include "ui/SkinDraw.h"

namespace {

// What shows where no bitmap is loaded: the video background.
constexpr COLORREF kGridBackground = 0x969696;

// A bottom-up 24-bit picture (blue, green, red) as a top-down image.
QImage ImageFromBottomUp(const BYTE* bgr, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const BYTE* src = bgr + static_cast<size_t>(height - 1 - y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3)
            dst[x] = qRgb(src[2], src[1], src[0]);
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

void CGridCtrlBase::SetGrid(BYTE* values, size_t size)
{
    m_pGrid = values;
    m_nGridSize = values ? size : 0;
}

void CGridCtrlBase::AddCell(int left, int top, int right, int bottom)
{
    m_cells.push_back(std::make_unique<CGridCell>(RECT(left, top, right, bottom), 0));
}

BOOL CGridCtrlBase::RemoveAllCells()
{
    m_cells.clear();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return TRUE;
}

long long CGridCtrlBase::Checked(long long index) const
{
    if (!m_pGrid || index < 0 || static_cast<unsigned long long>(index) >= m_nGridSize)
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

// ---------------------------------------------------------------------------
// Motion grid

BEGIN_MESSAGE_MAP(CMotionGridCtrl, CGridCtrlBase)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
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

void CMotionGridCtrl::Tint(BYTE* bgr, size_t size)
{
    for (size_t i = 0; i + 2 < size; i += 3) {
        bgr[i] = static_cast<BYTE>(std::max(0, bgr[i] - 80));
        bgr[i + 1] = static_cast<BYTE>(std::min(255, bgr[i + 1] + 80));
        bgr[i + 2] = static_cast<BYTE>(std::min(255, bgr[i + 2] + 80));
    }
}

BOOL CMotionGridCtrl::SetPicture(void* pOwner, const BYTE* pPixels, BYTE nFlag, int nWidth, int nHeight)
{
    // The buffers hold the largest picture a decoder gives; anything larger
    // would be written past them.
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxPictureWidth || nHeight > kMaxPictureHeight) {
        TRACE("SetPicture... %d x %d refused\n", nWidth, nHeight);
        return FALSE;
    }
    m_pOwner = pOwner;
    m_nFlag = nFlag;
    const size_t bytes = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3;
    m_nPicWidth = nWidth;
    m_nPicHeight = nHeight;
    std::memcpy(m_pPicture.data(), pPixels, bytes);
    std::memcpy(m_pTinted.data(), m_pPicture.data(), bytes);
    Tint(m_pTinted.data(), bytes);
    // Made once per picture, so a repaint only copies.
    m_bmpPicture.DeleteObject();
    m_bmpTinted.DeleteObject();
    m_bmpPicture.CreateFromImage(ImageFromBottomUp(m_pPicture.data(), nWidth, nHeight));
    m_bmpTinted.CreateFromImage(ImageFromBottomUp(m_pTinted.data(), nWidth, nHeight));
    return TRUE;
}

long long CMotionGridCtrl::CellAddress(const RECT& rc) const
{
    const long long index = (static_cast<long long>(m_nCamera) * 9 + rc.top / 32) * 11 + rc.left / 33;
    return Checked(index);
}

void CMotionGridCtrl::SetCellOn(const RECT& rc)
{
    SetCellsWithRect(rc, 1);
}

void CMotionGridCtrl::SetCellOff(const RECT& rc)
{
    SetCellsWithRect(rc, 0);
}

void CMotionGridCtrl::OnPaint()
{
    // The paint DC draws into the window's off-screen surface, which is shown
    // whole when the paint ends: the ten refreshes a second do not flicker.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kGridBackground);

    const bool picture = m_bHasPicture == 1 && m_bmpPicture.GetSafeHandle() && m_nPicWidth > 0 && m_nPicHeight > 0;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    dc.SetStretchBltMode(COLORONCOLOR);
    if (picture) {
        CBitmap* old = mem.SelectObject(&m_bmpPicture);
        dc.StretchBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, m_nPicWidth, m_nPicHeight, SRCCOPY);
        mem.SelectObject(old);
    } else {
        DrawSkinBitmap(&dc, m_bmpGrid, client.left, client.top, client.right, client.bottom, FALSE, 0);
    }

    const int cw = std::max(1, client.Width());
    const int ch = std::max(1, client.Height());
    CBrush black(RGB(0, 0, 0));
    for (const auto& cell : m_cells) {
        const RECT& rc = cell->m_rcCell;
        if (cell->m_nValue == 1) {
            if (picture) {
                // The cell's part of the tinted picture, scaled to the cell.
                const int sl = rc.left * m_nPicWidth / cw;
                const int st = rc.top * m_nPicHeight / ch;
                const int sr = rc.right * m_nPicWidth / cw;
                const int sb = rc.bottom * m_nPicHeight / ch;
                CBitmap* old = mem.SelectObject(&m_bmpTinted);
                dc.StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, sl, st, sr - sl, sb - st, SRCCOPY);
                mem.SelectObject(old);
            } else {
                CopyCell(&dc, &m_bmpOn, rc);
            }
        }
    }
    // A one-pixel black frame just outside each cell: neighbouring frames
    // make the grid lines. They go on after every cell's face, so no face
    // covers a neighbour's frame and the lines stay even.
    for (const auto& cell : m_cells) {
        const RECT& rc = cell->m_rcCell;
        const RECT frame(rc.left - 1, rc.top - 1, rc.right + 1, rc.bottom + 1);
        dc.FrameRect(&frame, &black);
    }
}

void CMotionGridCtrl::OnLButtonDown(UINT, CPoint)
{
    if (m_bReadOnly == 1)
        return;
    // Editing belongs to the record setup page, which is not built yet.
    Invalidate(FALSE);
    Default();
}

void CMotionGridCtrl::OnLButtonUp(UINT, CPoint)
{
    if (m_bReadOnly == 1)
        return;
    Invalidate(FALSE);
    Default();
}

// ---------------------------------------------------------------------------
// Schedule grid

BEGIN_MESSAGE_MAP(CScheduleGridCtrl, CGridCtrlBase)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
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

void CScheduleGridCtrl::SetCellValue(const RECT& rc, int nValue)
{
    SetCellsWithRect(rc, nValue);
}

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

void CScheduleGridCtrl::OnLButtonDown(UINT, CPoint)
{
    if (m_bReadOnly == 1)
        return;
    Invalidate(FALSE);
    Default();
}

void CScheduleGridCtrl::OnLButtonUp(UINT, CPoint)
{
    if (m_bReadOnly == 1)
        return;
    Invalidate(FALSE);
    Default();
}
