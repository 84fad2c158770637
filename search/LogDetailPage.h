// The detail page of an operation record: the record's row, an empty row and
// the rows of its detail data (what a setup change changed, or what an
// archive run stored). Region opens the motion grid view of a changed
// motion area; Prev goes back to the list it came from, with the record
// selected again.
#pragma once

#include "search/LogViewHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

constexpr UINT IDD_LOG_DETAIL = 997;

class CLogDetailPage : public CSkinDialog {
public:
    // origin: kLogFromAll, kLogFromOperation or kLogFromArchive; record: the
    // index in the window's records (checked); subKind: the list's sub-kind.
    CLogDetailPage(ILogViewHost* host, int origin, int record, int subKind);
    ~CLogDetailPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnRegion();
    void OnPrev();

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnRegion; // 480
    CSkinCaptionButton m_btnPrev;   // 482
    int m_nOrigin;
    int m_nRecord;
    int m_nSubKind;

    DECLARE_MESSAGE_MAP()

protected:
    void FillDetail();
    void OnClose() { DestroyWindow(); }
    const LogCopy* Record() const;

    ILogViewHost* m_pHost;
};
