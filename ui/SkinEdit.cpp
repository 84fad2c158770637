/*
 * Filters what the skinned edits take in. OnChar passes a WM_CHAR code on to the default handler
 * only when the virtual Accepts allows it. CanInsertText applies the same test to a pasted text up
 * to its first line break. The colours go to the platform edit through SetColours, both at
 * subclassing and whenever the text colour changes.
 */
#include "ui/SkinEdit.h"

#include <QString>

BEGIN_MESSAGE_MAP(CSkinEditBase, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

CSkinEditBase::CSkinEditBase() { m_brush.CreateSolidBrush(0xFFFFFF); }

CSkinEditBase::~CSkinEditBase() = default;

void CSkinEditBase::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    SetColours(m_crText, 0xFFFFFF);
}

void CSkinEditBase::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    SetColours(m_crText, 0xFFFFFF);
}

BOOL CSkinEditBase::CanInsertText(const CString& text)
{
    // The text is decoded as UTF-8. Any character below 0x20 is refused, even when Accepts would
    // allow it. For "ab\r\nx" only a and b are checked, so the text passes.
    const QString s = QString::fromUtf8(text.GetString());
    for (QChar c : s) {
        // Line breaks end a pasted text; they are not part of what goes in.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        if (c.unicode() < 0x20 || !Accepts(c.unicode()))
            return FALSE;
    }
    return TRUE;
}

void CSkinEditBase::OnChar(UINT ch, UINT, UINT)
{
    if (Accepts(ch))
        Default();
}

bool CSkinNameEdit::NameAccepts(UINT ch)
{
    // Backspace (0x08) and 0x7F are kept so that editing keys still reach the edit.
    return ch == 0x08 || ch == 0x20 || ch == 0x2D || ch == 0x2E || ch == 0x2F || (ch >= 0x30 && ch <= 0x39) ||
           ch == 0x40 || (ch >= 0x41 && ch <= 0x5A) || ch == 0x5F || (ch >= 0x61 && ch <= 0x7A) || ch == 0x7F;
}

bool CSkinPasswordEdit::PasswordAccepts(UINT ch)
{
    return NameAccepts(ch) || ch == 0x21 || ch == 0x23 || ch == 0x24 || ch == 0x7E;
}

bool CSkinDigitEdit::DigitAccepts(UINT ch) { return ch == 0x08 || (ch >= 0x30 && ch <= 0x39) || ch == 0x7F; }

bool CSkinFileNameEdit::FileNameAccepts(UINT ch)
{
    // Control codes such as backspace pass here when typed, but CanInsertText still refuses them
    // in a paste.
    switch (ch) {
    case 0x22:
    case 0x2A:
    case 0x2F:
    case 0x3A:
    case 0x3C:
    case 0x3E:
    case 0x3F:
    case 0x5C:
    case 0x7C: return false;
    default: return true;
    }
}

BEGIN_MESSAGE_MAP(CSkinDbcsEdit, CSkinEditBase)
ON_WM_CHAR()
END_MESSAGE_MAP()

void CSkinDbcsEdit::OnChar(UINT ch, UINT, UINT)
{
    // Bytes from 0x80 up alternate between lead and trail and always go through. Any other
    // character resets the pairing, so the next high byte counts as a lead.
    if (ch >= 0x80 && m_bDbcs == 1) {
        if (m_bLeadPending == 0) {
            m_nLeadByte = static_cast<int>(ch);
            m_bLeadPending = 1;
        } else {
            m_nTrailByte = static_cast<int>(ch);
            m_bLeadPending = 0;
        }
        Default();
        return;
    }
    m_bLeadPending = 0;
    if (CSkinNameEdit::NameAccepts(ch))
        Default();
}
