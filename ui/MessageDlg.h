// The message box: up to three centred lines on the skin's box, with OK,
// Cancel or both. The caller fills the lines, their widths (text extent on
// its own window x 1.2), the line count and the button mode, then runs it.
#pragma once

#include "platform/sys/Resource.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

constexpr UINT IDD_MESSAGE_DLG = 108;
constexpr int IDC_MESSAGE_LINE1 = 790;
constexpr int IDC_MESSAGE_LINE2 = 791;
constexpr int IDC_MESSAGE_LINE3 = 792;
constexpr int kMessageDlgWidth = 408;
constexpr int kMessageDlgHeight = 136;

// Button modes.
constexpr int MESSAGE_OK_CANCEL = 0;
constexpr int MESSAGE_OK_ONLY = 1;
constexpr int MESSAGE_CANCEL_ONLY = 2;

// The look the stock dialogs share.
constexpr UINT IDB_STOCK_BUTTON = 2009;
constexpr UINT IDS_STOCK_OK = 5541;
constexpr UINT IDS_STOCK_CANCEL = 5542;
// Skins an OK or Cancel caption button of a stock dialog.
void SkinStockButton(CSkinCaptionButton& button, UINT textId);

class CMessageDlg : public CSkinDialog {
public:
    CMessageDlg(CWnd* parent, BYTE alpha, HINSTANCE resLib);
    ~CMessageDlg() override;

    // Width of a line as the caller measures it: its extent in `window`'s
    // font, times 1.2, truncated.
    static int MeasureLine(CWnd* window, const char* text);
    // Where line i (0-2) goes: the label rectangle for the current lines.
    CRect LineRect(int index) const;
    // Copies `text` into line `index` (at most 259 bytes, cut at a character
    // boundary) with its measured width.
    void SetLine(int index, const char* text, int width);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CSkinCaptionButton m_btnCancel;
    CSkinCaptionButton m_btnOk;
    CSkinStatic m_lines[3];
    char m_szText[3][260] = {};
    int m_nWidth[3] = {};
    int m_nLines = 0;
    int m_nButtons = 0;
    BYTE m_nAlpha;
    HINSTANCE m_hResLib;
};
