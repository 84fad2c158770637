// The skinned push buttons. CSkinButton shows one frame of a bitmap strip
// chosen by its state, follows the mouse with a hover frame and tells its
// parent synchronously when the left button goes down and up (press-and-hold
// panels). CSkinTextButton adds a text and three coloured marks (calendar
// day cells); CSkinCaptionButton a caption in its own font with one colour
// per state (the OK, Cancel and command buttons of the dialogs).
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Gdi.h"
#include "ui/SkinMessages.h"
#include "ui/SkinToolTipCtrl.h"

class CSkinButton : public CButton {
public:
    CSkinButton();
    ~CSkinButton() override;

    // Loads the state strip; when the window exists it takes the bitmap's
    // size, keeping its top-left corner. TRUE when the bitmap loaded.
    BOOL LoadBitmap(UINT id);
    // Ignored while the button is disabled.
    void SetState(int state);
    // TRUE: state 0, hand cursor; FALSE: state 3, "no" cursor.
    void EnableButton(BOOL enable);
    void ShowButton(BOOL show);
    // A text shows it as the tooltip; null switches the tooltip off.
    void SetTooltipText(const char* text);

    int GetSkinState() const { return m_nState; }
    BOOL IsButtonEnabled() const { return m_bEnabled; }
    // The strip frame the current state draws.
    virtual int FrameForState() const;

    CBitmap m_bitmap;
    CSkinToolTipCtrl m_toolTip;
    HBITMAP m_hBitmap = nullptr;
    HCURSOR m_hHandCursor = nullptr;
    HCURSOR m_hNoCursor = nullptr;
    BOOL m_bNoCursor = FALSE;
    BOOL m_bEnabled = TRUE;
    int m_nState = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    BOOL OnEraseBkgnd(CDC* dc);
    // Whether a client point lies where the button sets its cursor: its
    // rectangle extended by 100 pixels to the right and to the bottom.
    BOOL InCursorArea(CPoint point) const;
    void RequestLeave();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    virtual void PaintFace(CDC* dc);
};

class CSkinTextButton : public CSkinButton {
public:
    CSkinTextButton();
    ~CSkinTextButton() override;

    // Arial at the skin's height for `points`; `face` is not used.
    void SetTextFont(int points, int weight, const char* face);
    void SetText(const CString& text) { m_strText = text; Invalidate(); }
    int FrameForState() const override;
    COLORREF ColourForState() const;

    CFont m_font;
    int m_nFontHeight = 0;
    CString m_strText;
    COLORREF m_crNormal = 0x783C3C;
    COLORREF m_crOn = 0xEFAE00;
    COLORREF m_crHover = 0xEFAE00;
    BYTE m_bMarks = 0;
    BYTE m_bMark1 = 0, m_bMark2 = 0, m_bMark3 = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void PaintFace(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
};

class CSkinCaptionButton : public CSkinButton {
public:
    CSkinCaptionButton();
    ~CSkinCaptionButton() override;

    void SetCaptionFont(int points, int width, int weight, const char* face);
    void SetCaption(int leftOffset, const CString& text, BOOL centre);
    int FrameForState() const override;
    COLORREF ColourForState() const;

    CFont m_font;
    int m_nFontHeight = 0;
    CString m_strCaption;
    int m_nLeftOffset = 0;
    BOOL m_bCentre = TRUE;
    // Colours for state 0 (and 4-7), 1, 2, 3.
    COLORREF m_crText[4] = {0x785A5A, 0x785A5A, 0x785A5A, 0xADADAD};
    CPoint m_ptDown;

    DECLARE_MESSAGE_MAP()

protected:
    void PaintFace(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT, CPoint) { Default(); }
};
