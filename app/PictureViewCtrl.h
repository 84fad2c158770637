// A picture control: loads a saved picture (JPEG, BMP or TIFF, told apart
// by their first bytes) and shows it stretched over itself without
// smoothing. The open dialog's preview and the image window use it.
#pragma once

#include <string>

#include <QImage>

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"

class CPictureViewCtrl : public CStatic {
public:
    CPictureViewCtrl();
    ~CPictureViewCtrl() override;

    // Loads `path` and repaints: TRUE with a picture, else the control shows
    // none and its size is 0 x 0. An empty path clears it.
    BOOL Load(const std::string& path);
    // Repaints the control with its picture.
    void Paint();
    // `bitmap` over (left, top)-(right, bottom) of `dc`: stretched without
    // smoothing, or copied 1:1 from its top-left corner. Nothing without a
    // bitmap.
    static void DrawBitmap(CDC* dc, CBitmap* bitmap, int left, int top, int right, int bottom, BOOL stretch);
    // The picture of `path` into `out`; FALSE (and a null picture) for a
    // file that cannot be opened or is not a whole picture of the three
    // formats.
    static BOOL LoadPicture(const std::string& path, QImage* out);

    int GetPictureWidth() const { return m_nWidth; }
    int GetPictureHeight() const { return m_nHeight; }
    CBitmap* GetBitmap() { return m_bitmap.GetSafeHandle() ? &m_bitmap : nullptr; }

    int m_nWidth = 0;
    int m_nHeight = 0;
    CBitmap m_bitmap;
    int m_nBitsPerPixel = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
};
