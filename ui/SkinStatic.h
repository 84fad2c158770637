// A text label on a stretched background bitmap, with a hover colour and an
// optional right-edge bitmap shown under the mouse (the rows and clickable
// labels of the setup pages). The font is always the skin's bold face.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"

class CSkinStatic : public CStatic {
public:
    CSkinStatic();
    ~CSkinStatic() override;

    // `ignored` is not used; the face and weight given are replaced by the
    // skin's bold face: only the height survives.
    void SetStyle(COLORREF hover, COLORREF normal, int ignored, BYTE edgeOnHover, BOOL bold, int points,
                  const CString& face);
    // index 0 the body (stretched), 1 the right edge (its left 9 columns).
    BOOL SetBitmap(int index, UINT id);
    void SetText(const char* text);
    // Whether the label reports clicks to its parent (STN_CLICKED) and so
    // gets the mouse at all.
    void SetNotify(BOOL notify);

    COLORREF m_crHover;
    COLORREF m_crNormal;
    LOGFONT m_logFont{};
    CFont m_font;
    CBitmap m_bitmaps[2];
    HBITMAP m_hBody = nullptr, m_hEdge = nullptr;
    BOOL m_bHover = FALSE;
    CPoint m_ptClick;
    BYTE m_bEdgeOnHover = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void PreSubclassWindow() override;
    void RebuildFont();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
};
