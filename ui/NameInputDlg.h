#pragma once

#include "ui/PasswordInputDlg.h"

class CNameInputDlg : public CInputDlgBase {
public:
    // `label` is kept up to 259 bytes. With showCancel 0 only OK shows.
    CNameInputDlg(CWnd* parent, CWnd* mainWnd, BYTE alpha, const char* label, int showCancel);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The typed name, whatever DoModal returned; at most `maxChars`
    // characters of it.
    CString GetName(int maxChars) const;

    // A file name: none of the characters a file name cannot hold.
    CSkinFileNameEdit m_editName;
    CString m_strName;
    CWnd* m_pMainDlg;
    int m_bShowCancel;
    char m_szLabel[260] = {};

protected:
    CString LabelText() const override { return CString(m_szLabel); }
    void OnOK() override;
    void OnCancel() override;
};
