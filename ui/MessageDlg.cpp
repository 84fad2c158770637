/*
 * Builds the skinned message box and the OK/Cancel button look that the stock dialogs share. The
 * caller fills lines with SetLine, sets m_nLines and m_nButtons, and then runs the dialog.
 * OnInitDialog hides the unused labels, gives each used line its bitmap and rectangle from
 * LineRect, and places the buttons for the chosen mode. All loading happens inside a
 * CResourceSwitch on the library passed to the constructor.
 */
#include "ui/MessageDlg.h"

#include <cstring>

#include "platform/sys/TextCodec.h"
#include "ui/SkinDraw.h"

namespace {
constexpr UINT IDB_MESSAGE_BACKGROUND = 1640;
constexpr UINT IDB_MESSAGE_LINE_TOP = 1641;
constexpr UINT IDB_MESSAGE_LINE_MIDDLE = 1642;
constexpr UINT IDB_MESSAGE_LINE_BOTTOM = 1643;
} // namespace

void SkinStockButton(CSkinCaptionButton& button, UINT textId)
{
    button.LoadBitmap(IDB_STOCK_BUTTON);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    // One text colour per button frame. CSkinCaptionButton picks the colour with the same index as
    // the frame it draws.
    const COLORREF colours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0xA6A6A6};
    std::memcpy(button.m_crText, colours, sizeof colours);
    // Offset 0 and centred: the caption fills the whole button face.
    button.SetCaption(0, CString(AfxLoadResString(textId)), TRUE);
}

CMessageDlg::CMessageDlg(CWnd* parent, BYTE alpha, HINSTANCE resLib)
    : CSkinDialog(IDD_MESSAGE_DLG, parent), m_nAlpha(alpha), m_hResLib(resLib)
{
    SetEscapeCancels(TRUE);
}

CMessageDlg::~CMessageDlg() = default;

int CMessageDlg::MeasureLine(CWnd* window, const char* text)
{
    if (!text)
        return 0;
    CClientDC dc(window);
    // Without a window no font is selected, and the text is measured in whatever font the DC
    // already holds.
    CFont* old = window ? dc.SelectObject(window->GetFont()) : nullptr;
    const CSize extent = dc.GetTextExtent(CString(text));
    if (old)
        dc.SelectObject(old);
    // Adds 20% and truncates. For example, an extent of 150 gives a width of 180.
    return static_cast<int>(extent.cx * 1.2);
}

void CMessageDlg::SetLine(int index, const char* text, int width)
{
    // An index outside 0-2 is ignored, so neither the text nor the width changes.
    if (index < 0 || index > 2)
        return;
    // Cut between characters, never inside one.
    const std::string line = CutUtf8(text ? text : "", sizeof m_szText[index] - 1);
    std::memcpy(m_szText[index], line.data(), line.size());
    m_szText[index][line.size()] = '\0';
    m_nWidth[index] = width;
}

CRect CMessageDlg::LineRect(int index) const
{
    // Tops by line count (row) and line index (column). One line sits at 45, two lines at 22 and
    // 45, three lines at 22, 45 and 68.
    static const int tops[3][3] = {{45, 0, 0}, {22, 45, 0}, {22, 45, 68}};
    // Gives an empty rectangle for an index past the current line count.
    if (index < 0 || index >= m_nLines || m_nLines > 3)
        return CRect();
    // The extra width is a tenth of the first line's width, and every line gets the same amount.
    const int margin = m_nWidth[0] / 10;
    // Centres on 409 pixels. For example, with widths of 200 the line starts at (409-200)/2 = 104
    // and spans to 104+200+20 = 324.
    const int x = (409 - m_nWidth[index]) / 2;
    const int top = tops[m_nLines - 1][index];
    return CRect(x, top, x + m_nWidth[index] + margin, top + 20);
}

void CMessageDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDC_MESSAGE_LINE1, m_lines[0], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_MESSAGE_LINE2, m_lines[1], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_MESSAGE_LINE3, m_lines[2], WS_CHILD | WS_VISIBLE);
}

BOOL CMessageDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Stays active for the whole function, so the bitmaps and the stock button strings all come
    // from m_hResLib.
    CResourceSwitch res(m_hResLib);
    LoadBackground(IDB_MESSAGE_BACKGROUND);
    // A line count outside 0-3 becomes 0, which hides every label.
    if (m_nLines < 0 || m_nLines > 3)
        m_nLines = 0;
    static const UINT bitmaps[3][3] = {{IDB_MESSAGE_LINE_MIDDLE, 0, 0},
                                       {IDB_MESSAGE_LINE_TOP, IDB_MESSAGE_LINE_MIDDLE, 0},
                                       {IDB_MESSAGE_LINE_TOP, IDB_MESSAGE_LINE_MIDDLE, IDB_MESSAGE_LINE_BOTTOM}};
    for (int i = 0; i < 3; ++i) {
        CSkinStatic& label = m_lines[i];
        if (i >= m_nLines) {
            label.ShowWindow(SW_HIDE);
            continue;
        }
        label.SetStyle(0xFFFFFF, 0xFFFFFF, 0, 0, TRUE, 9, "Arial Bold");
        label.SetText(m_szText[i]);
        // A single line gets the middle bitmap. With two lines the second line also uses the
        // middle bitmap. Only the third line of three uses the bottom bitmap.
        label.SetBitmap(0, bitmaps[m_nLines - 1][i]);
        const CRect place = LineRect(i);
        label.MoveWindow(&place);
    }
    SkinStockButton(m_btnOk, IDS_STOCK_OK);
    SkinStockButton(m_btnCancel, IDS_STOCK_CANCEL);
    if (m_nButtons == MESSAGE_OK_ONLY) {
        // A lone button is centred: (408-100)/2 = 154.
        m_btnOk.MoveWindow(154, 103, 100, 27);
        m_btnCancel.ShowWindow(SW_HIDE);
    } else if (m_nButtons == MESSAGE_CANCEL_ONLY) {
        m_btnCancel.MoveWindow(154, 103, 100, 27);
        m_btnOk.ShowWindow(SW_HIDE);
    } else {
        m_btnOk.MoveWindow(110, 103, 100, 27);
        m_btnCancel.MoveWindow(208, 103, 100, 27);
    }
    // Fixes the size and keeps the box above other windows. The position is left to CenterWindow.
    SetWindowPos(&wndTopMost, 0, 0, kMessageDlgWidth, kMessageDlgHeight, SWP_NOMOVE);
    CenterWindow();
    ApplyOpacity(m_nAlpha);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // Returns TRUE, so the dialog's default focus handling applies.
    return TRUE;
}
