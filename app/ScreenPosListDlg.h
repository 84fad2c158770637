// The list of saved screen positions behind S-Load: one row per label,
// newest first. OK returns the chosen row; Delete removes a position from
// the file at once.
#pragma once

#include <vector>

#include "media/ScreenPos.h"
#include "platform/sys/Resource.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

constexpr UINT IDD_SCREEN_POS_LIST = 1033;
constexpr int IDC_SCREEN_POS_LIST = 914;
constexpr int IDC_SCREEN_POS_DELETE = 480;
constexpr UINT IDB_SCREEN_POS_BACKGROUND = 2015;
constexpr UINT IDS_SCREEN_POS_DELETE = 5242;
constexpr int kScreenPosDlgWidth = 433;
constexpr int kScreenPosDlgHeight = 457;

class CScreenPosListDlg : public CSkinDialog {
public:
    // `records` is the dialog's own copy (newest first); `file` is where a
    // delete is written, null when the file may not be written.
    CScreenPosListDlg(CWnd* mainWnd, BYTE alpha, std::vector<ScreenPosRecord> records, CScreenPosFile* file,
                      HINSTANCE resLib);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // After IDOK: the row chosen (-1 when none).
    int GetSelectedIndex() const { return m_nSelected; }
    const std::vector<ScreenPosRecord>& Records() const { return m_records; }

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnOk, m_btnCancel, m_btnDelete;

    DECLARE_MESSAGE_MAP()

protected:
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnDelete();
    void ShowButtons(BOOL enable);

    std::vector<ScreenPosRecord> m_records;
    CScreenPosFile* m_pFile;
    HINSTANCE m_hResLib;
    BYTE m_nAlpha;
    int m_nSelected = -1;
};
