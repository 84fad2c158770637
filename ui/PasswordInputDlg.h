// The password prompt before a system command, and the name prompt (screen
// layout, snapshot and backup names). Both draw a label bitmap with a text
// beside one edit, with OK and Cancel.
#pragma once

#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinEdit.h"

constexpr UINT IDD_PASSWORD_INPUT = 112;
constexpr UINT IDD_NAME_INPUT = 1028;
constexpr int IDC_INPUT_EDIT = 382;

// The look and layout the two prompts share.
class CInputDlgBase : public CSkinDialog {
public:
    CInputDlgBase(UINT templateId, CWnd* parent, BYTE alpha) : CSkinDialog(templateId, parent), m_nAlpha(alpha)
    {
        SetEscapeCancels(TRUE);
    }

    CSkinCaptionButton m_btnOk;
    CSkinCaptionButton m_btnCancel;
    CRect m_rcWindow{0, 0, 356, 86};
    CBitmap m_bmpLabel;
    CRect m_rcLabel{14, 22, 120, 37};
    BYTE m_nAlpha;

    DECLARE_MESSAGE_MAP()

protected:
    // Skins the window, the buttons and `edit`.
    void InitCommon(CEdit& edit, COLORREF textColour);
    void OnPaint();
    virtual CString LabelText() const = 0;
};

class CPasswordInputDlg : public CInputDlgBase {
public:
    CPasswordInputDlg(CWnd* mainWnd, BYTE alpha);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The password edit takes the name characters, at most 8 of them.
    CSkinNameEdit m_editPassword;
    CString m_strPassword;
    CWnd* m_pMainDlg;
    CString m_strLabel;

protected:
    CString LabelText() const override;
};
