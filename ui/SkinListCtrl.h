// The owner-drawn report list in the skin's bold face (address book, event,
// log and file lists, information pages, saved screen positions).
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/ListCtrl.h"

class CSkinListCtrl : public CListCtrl {
public:
    CSkinListCtrl();
    ~CSkinListCtrl() override;

    // The face, height and weight are recorded, but the list always draws
    // in the skin's bold face at -12.
    void SetListStyle(int columns, COLORREF colour, BOOL bold, int height, const CString& face);
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    // Whether a row is drawn in the selected look, from its state and
    // whether the list has the focus.
    bool DrawsSelected(UINT state, bool listHasFocus) const;
    // Scrolls so that `row` is the first one shown.
    void ScrollRowToTop(int row);

    COLORREF m_crText;
    CBrush m_brush;
    LOGFONT m_logFont{};
    CFont m_font;
    int m_nColumns = 0;

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void RebuildFont();
};
