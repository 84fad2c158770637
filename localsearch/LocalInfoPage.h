// The Info view of the local search window: the client's own version in a
// one-row list.
#pragma once

#include <string>

#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

namespace localsearch {

class CLocalSearchDlg;

constexpr int IDC_LOCAL_INFO_LIST = 915;

// " %d.%d.%d.%d" of the four parts.
std::string VersionText(const WORD (&parts)[4]);
// The version this program was built as.
void BuildVersion(WORD (&parts)[4]);

class CLocalInfoPage : public CSkinDialog {
public:
    explicit CLocalInfoPage(CLocalSearchDlg* owner);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CSkinListCtrl m_list;
    DECLARE_MESSAGE_MAP()

protected:
    void OnClose() { DestroyWindow(); }
    CLocalSearchDlg* m_pOwner;
};

} // namespace localsearch
