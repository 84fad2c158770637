// The six skinned edits: white field, text in the owner's colour, and a
// filter on the characters typed. Pasted or dropped text passes the same
// filter as a whole: a text holding one character the edit would drop is
// refused, so that nothing pasted can carry what could not be typed (for
// the file-name edit: a path separator).
#pragma once

#include "platform/win/Edit.h"

class CSkinEditBase : public CEdit {
public:
    CSkinEditBase();
    ~CSkinEditBase() override;
    void SetTextColor(COLORREF colour);
    BOOL CanInsertText(const CString& text) override;
    // Whether a typed character (a WM_CHAR code) goes into the edit.
    virtual bool Accepts(UINT ch) const { (void)ch; return true; }

    CBrush m_brush;
    COLORREF m_crText = 0x783C3C;

    DECLARE_MESSAGE_MAP()

protected:
    void PreSubclassWindow() override;
    void OnChar(UINT ch, UINT repeat, UINT flags);
};

// Letters, digits, blank, - . / @ _ and backspace.
class CSkinNameEdit : public CSkinEditBase {
public:
    static bool NameAccepts(UINT ch);
    bool Accepts(UINT ch) const override { return NameAccepts(ch); }
};

// The name set and ! # $ ~.
class CSkinPasswordEdit : public CSkinNameEdit {
public:
    static bool PasswordAccepts(UINT ch);
    bool Accepts(UINT ch) const override { return PasswordAccepts(ch); }
};

// Digits and backspace.
class CSkinDigitEdit : public CSkinEditBase {
public:
    static bool DigitAccepts(UINT ch);
    bool Accepts(UINT ch) const override { return DigitAccepts(ch); }
};

// Everything but the nine characters a file name cannot hold: " * / : < > ? \ |
class CSkinFileNameEdit : public CSkinEditBase {
public:
    static bool FileNameAccepts(UINT ch);
    bool Accepts(UINT ch) const override { return FileNameAccepts(ch); }
};

// No filter.
class CSkinEdit : public CSkinEditBase {};

// The name set, and while m_bDbcs is 1 also every character beyond ASCII
// (taken alternately as the lead and the trail byte of a pair).
class CSkinDbcsEdit : public CSkinEditBase {
public:
    bool Accepts(UINT ch) const override { return CSkinNameEdit::NameAccepts(ch) || (m_bDbcs == 1 && ch >= 0x80); }

    BYTE m_bDbcs = 0;
    int m_bLeadPending = 0;
    int m_nLeadByte = 0;
    int m_nTrailByte = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags);
};
