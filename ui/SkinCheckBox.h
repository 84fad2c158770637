// The one skinned class for check boxes, radio buttons and bitmap push
// buttons that keep no check: up to six looks and a shape mask, its own
// checked state (BM_SETCHECK / BM_GETCHECK), and radio groups cleared
// through WM_SKIN_RADIO_CLEAR.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"
#include "ui/SkinMessages.h"

class CSkinCheckBox : public CButton {
public:
    CSkinCheckBox();
    ~CSkinCheckBox() override;

    // Ids of the current resource module; 0 = none, except that a disabled
    // id 0 takes the normal look. drawMode 0 at size (and the control takes
    // the mask's size), 1 stretched, 2 tiled.
    BOOL SetBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask, short drawMode,
                    short border, short focusMargin);
    int Check() const { return m_bChecked; }

    BYTE m_bChecked = 0;
    int m_nKind = 0; // 2 check box, 4 radio button, 0 neither
    BYTE m_bHover = 0;
    BYTE m_bMouseDown = 0;
    CBitmap m_bmpNormal, m_bmpDown, m_bmpDisabled, m_bmpMask, m_bmpOver, m_bmpFocus;
    short m_nFocusMargin = 0;
    COLORREF m_crText;
    HRGN m_hRegion = nullptr;
    int m_bBorder = 0;
    short m_nDrawMode = 1;

    // The shape of a mask: every non-white pixel. Empty for an all-white
    // mask.
    static QRegion RegionFromMask(const QImage& mask);

    DECLARE_MESSAGE_MAP()

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void DrawLook(CDC* dc, CBitmap& look, const CRect& rc, bool fillWhenEmpty);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnKillFocus(CWnd*);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnSetCheck(WPARAM wParam, LPARAM);
    LRESULT OnGetCheck(WPARAM, LPARAM) { return m_bChecked; }
    LRESULT OnRadioClear(WPARAM, LPARAM);
    bool IsOverSelf(CPoint client) const;
};
