// The single-line edit control. Typed characters reach the window as
// WM_CHAR before they are inserted, so a derived class filters them in its
// handler; paste, cut and copy (keys, context menu) go through WM_PASTE,
// WM_CUT and WM_COPY, and pasted or dropped text goes in through
// InsertOutsideText, within the limit, once CanInsertText has taken it.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <string>

#include "platform/win/Wnd.h"

class CEdit : public CWnd {
public:
    CEdit();
    ~CEdit() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Maximum number of characters the user can enter; 0 = no limit.
    void SetLimitText(UINT max);
    void LimitText(UINT max) { SetLimitText(max); }
    UINT GetLimitText() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
    void SetPasswordChar(char ch);
    // The text as UTF-16 code units, exactly as the field holds them. The
    // window text is UTF-8, which cannot carry a lone half of a surrogate
    // pair; these can. Setting raises EN_CHANGE as SetWindowText does.
    std::u16string GetTextUtf16() const;
    void SetTextUtf16(const std::u16string& text);
    // Text and background colours of the field.
    void SetColours(COLORREF text, COLORREF background);
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The Qt field (tests, platform code).
    QLineEdit* GetLineEdit() const { return m_pLine.data(); }

    // Whether text from outside (a paste, a drop) may go in. The default
    // takes everything.
    virtual BOOL CanInsertText(const CString& text);
    // Puts pasted or dropped text in place of the selection (a drop has
    // placed the caret at its point first): its first line, what fits under
    // the limit, when CanInsertText takes it. FALSE when nothing went in.
    virtual BOOL InsertOutsideText(const QString& text);

protected:
    void PreSubclassWindow() override;
    void OnWindowTextSet() override;

private:
    class Line;
    class KeyFilter;
    friend class Line;
    friend class KeyFilter;
    // A key press on the field: the dialog's key handling, WM_KEYDOWN and
    // WM_CHAR. TRUE when the field must not see the key itself.
    bool HandleKeyPress(class QKeyEvent* e);
    void InsertText(const QString& text);
    // Characters the user may still enter in place of the selection.
    int RoomLeft() const;
    void TextChanged();

    // The field goes with the window's widget.
    QPointer<QLineEdit> m_pLine;
    KeyFilter* m_pFilter = nullptr;
    UINT m_nLimit = 0;
    bool m_bSyncing = false;
    bool m_bKeyDefault = false;
};
