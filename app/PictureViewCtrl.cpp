/*
 * Loads a picture file into a QImage, turns it into the control's bitmap and paints that bitmap
 * stretched over the client area. Load drops the old bitmap, records the size, then asks for a
 * repaint; OnPaint passes the bitmap to DrawBitmap.
 */
#include "app/PictureViewCtrl.h"

#include "media/ImageLoad.h"

BEGIN_MESSAGE_MAP(CPictureViewCtrl, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CPictureViewCtrl::CPictureViewCtrl() = default;
CPictureViewCtrl::~CPictureViewCtrl() = default;

BOOL CPictureViewCtrl::LoadPicture(const std::string& path, QImage* out)
{
    *out = QImage();
    if (path.empty())
        return FALSE;
    return LoadImageFile(path, out) ? TRUE : FALSE;
}

BOOL CPictureViewCtrl::Load(const std::string& path)
{
    m_bitmap.DeleteObject();
    QImage picture;
    // Width and height are set only when both the read and the bitmap succeed; otherwise the
    // bitmap is dropped again and all three fields go to 0.
    if (LoadPicture(path, &picture) && m_bitmap.CreateFromImage(picture)) {
        m_nWidth = picture.width();
        m_nHeight = picture.height();
        m_nBitsPerPixel = 24;
    } else {
        m_bitmap.DeleteObject();
        m_nWidth = m_nHeight = m_nBitsPerPixel = 0;
    }
    Paint();
    return m_bitmap.GetSafeHandle() ? TRUE : FALSE;
}

void CPictureViewCtrl::Paint()
{
    // Load may run before the control has a window; then nothing is invalidated and the first
    // paint shows the bitmap.
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CPictureViewCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    DrawBitmap(&dc, GetBitmap(), rc.left, rc.top, rc.right, rc.bottom, TRUE);
}

void CPictureViewCtrl::DrawBitmap(CDC* dc, CBitmap* bitmap, int left, int top, int right, int bottom, BOOL stretch)
{
    if (!dc || !bitmap || !bitmap->GetSafeHandle())
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    // The bitmap must be selected into the memory DC to serve as a source, and the old object goes
    // back before the DC is deleted.
    CBitmap* old = memory.SelectObject(bitmap);
    const CSize size = bitmap->GetSize();
    if (stretch) {
        // A 720 x 480 picture over a 360 x 240 client area is halved each way; COLORONCOLOR drops
        // rows and columns rather than blending them.
        dc->SetStretchBltMode(COLORONCOLOR);
        dc->StretchBlt(left, top, right - left, bottom - top, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
    } else {
        dc->BitBlt(left, top, right - left, bottom - top, &memory, 0, 0, SRCCOPY);
    }
    memory.SelectObject(old);
    memory.DeleteDC();
}
