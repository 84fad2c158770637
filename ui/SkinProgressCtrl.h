// The bitmap progress bar: a three-part background, a three-part bar and an
// optional percent text.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"

class CSkinProgressCtrl : public CStatic {
public:
    CSkinProgressCtrl();
    ~CSkinProgressCtrl() override;

    // Also resets the position to 0 and the text to "0 %".
    void SetRange(int min, int max, BOOL redraw = TRUE);
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    void ShowPercent(BOOL show, COLORREF colour) { m_bShowPercent = show; m_crPercent = colour; }
    // A strip always has three parts; `parts` is accepted for the callers.
    BOOL SetBkBitmap(UINT id, int parts = 3);
    BOOL SetBarBitmap(UINT id);
    // Right end of the bar's middle part for the current position (the
    // left edge of the range is the left cap's width).
    int BarMiddleRight() const;

    int m_nMax = 0;
    int m_nMin = 0;
    int m_nPos = 0;
    CBitmap m_bmpBackground;
    CBitmap m_bmpBar;
    BITMAP m_bmBackground{};
    BOOL m_bShowPercent = FALSE;
    COLORREF m_crPercent = 0x783C3C;
    CString m_strPercent = "0.00%";
    float m_fPercent = 0;
    int m_nParts = 3;

    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
};
