// The two standard controls the skinned controls build on: CButton (press,
// capture, BN_CLICKED on a release over it, check state, owner drawing) and
// CStatic (a text label; with SS_NOTIFY it reports clicks).
#pragma once

#include "platform/win/Wnd.h"

class CButton : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetCheck() const { return m_check; }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return const_cast<CButton*>(this)->SendMessage(BM_GETSTATE); }
    void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, pushed ? TRUE : FALSE); }
    UINT GetButtonStyle() const { return m_dwStyle & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);

    // Owner-drawn buttons (BS_OWNERDRAW) paint here, with the paint DC.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Clicked();
    void PaintStandard(CDC* dc);

    int m_check = 0;
    bool m_pushed = false;
    bool m_tracking = false;
    bool m_spaceDown = false;
};

class CStatic : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
