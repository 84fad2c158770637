// The bitmap slider: a channel whose part below the thumb can come from an
// "active" bitmap, and an optional thumb (with its own look while dragged),
// either drawn through a transparent colour. Changes reach the parent as
// three posted messages (begin, move, end) carrying the control id and the
// position.
#pragma once

#include <QImage>

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"
#include "ui/SkinMessages.h"

// The key argument that takes the transparent colour from a pixel of the
// bitmap itself (keyX, keyY).
constexpr COLORREF SKIN_KEY_FROM_PIXEL = 0xFF000000;

class CSkinSliderCtrl : public CStatic {
public:
    CSkinSliderCtrl();
    ~CSkinSliderCtrl() override;

    void SetRangeMax(int max, BOOL redraw = FALSE);
    void SetRangeMin(int min, BOOL redraw = FALSE);
    void SetRange(int min, int max, BOOL redraw = FALSE);
    // Clamps to the range (max first, then min); posts nothing.
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    void SetMargin(int left, int top, int right, int bottom);
    void EnableFocusRect(BOOL enable = TRUE, BOOL redraw = FALSE);
    BOOL SetChannelBitmaps(UINT channel, UINT active, BOOL transparent, COLORREF key = SKIN_KEY_FROM_PIXEL,
                           int keyX = 0, int keyY = 0);
    BOOL SetThumbBitmaps(UINT thumb, UINT active, BOOL transparent, COLORREF key = SKIN_KEY_FROM_PIXEL,
                         int keyX = 0, int keyY = 0);

    // The thumb centre for a position, and the position for a thumb centre,
    // along the slider's axis.
    int PixelFromPos(int pos) const;
    int PosFromPixel(int pixel) const;

    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    CRect m_rcClient;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nThumbWidth = 0, m_nThumbHeight = 0;
    int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;
    int m_nDragOffset = 0;
    BOOL m_bVertical = FALSE;
    BOOL m_bActiveChannel = FALSE;
    BOOL m_bActiveThumb = FALSE;
    BOOL m_bTransparentChannel = FALSE;
    BOOL m_bTransparentThumb = FALSE;
    BOOL m_bThumbSet = FALSE;
    BOOL m_bChannelSet = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bFocusRectDrawn = FALSE;
    BOOL m_bDrawFocusRect = TRUE;
    BOOL m_bEnabled = TRUE;

    DECLARE_MESSAGE_MAP()

protected:
    // One look: the bitmap as loaded and, when drawn transparently, a copy
    // whose transparent pixels have no alpha.
    struct Look {
        CBitmap bitmap;
        QImage keyed;
        void Clear()
        {
            bitmap.DeleteObject();
            keyed = QImage();
        }
        bool Loaded() const { return bitmap.GetSafeHandle() != nullptr; }
    };
    static bool LoadLook(Look& look, UINT id, BOOL transparent, COLORREF key, int keyX, int keyY);
    void DrawPart(CDC* dc, Look& look, bool transparent, const CRect& dest, CPoint source);
    int AxisLength() const { return m_bVertical ? m_nHeight : m_nWidth; }
    int ThumbExtent() const { return m_bVertical ? m_nThumbHeight : m_nThumbWidth; }
    int LowMargin() const { return m_bVertical ? m_nMarginTop : m_nMarginLeft; }
    int HighMargin() const { return m_bVertical ? m_nMarginBottom : m_nMarginRight; }

    void PreSubclassWindow() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnSetFocus(CWnd*);
    void OnKillFocus(CWnd*);
    UINT OnGetDlgCode();
    void OnDestroy();
    void PostToParent(UINT message);

    Look m_channel, m_activeChannel, m_thumb, m_activeThumb;
};
