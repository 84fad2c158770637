// The Info tab's two views: the system information page (what the login
// told us of the recorder and the connection) and the status page (the
// recorder's answer to the status request: disk sizes, each channel's
// recording state, and the disks of recorders that report them). Both are
// read-only lists of three columns; what they need of the search window
// comes through IInfoPageHost.
#pragma once

#include "platform/sys/Resource.h"
#include "search/InfoPages.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

constexpr UINT IDD_SYSTEM_INFO = 239;
constexpr UINT IDD_STATUS_INFO = 240;
constexpr UINT IDC_INFO_LIST = 915;

class IInfoPageHost {
public:
    virtual ~IInfoPageHost() = default;
    virtual HINSTANCE InfoResources() = 0;
    virtual BOOL InfoHasSession() = 0;
    // The reply buffer with its fill count, and emptying it (status page).
    virtual void InfoReplyBytes(const BYTE** data, size_t* size) = 0;
    virtual void InfoClearReply() = 0;
    // The recorder's channel count (channel_num of the login record).
    virtual int InfoChannelCount() = 0;
    // The connection's address, port and site and the login record; FALSE
    // without a session. The record stays valid while the session lives.
    virtual BOOL InfoSystemSource(SystemInfoSource* source) = 0;
    // The window's list operations, as for the log views (LogViewHost.h).
    virtual void SetInfoListColumns(CWnd* page, CListCtrl* list, int count, const int* widths) = 0;
    virtual void SetInfoListCell(CWnd* page, CListCtrl* list, int column, const char* text) = 0;
};

// What the two pages share: background 1751, list 915 of three columns.
class CInfoPageBase : public CSkinDialog {
public:
    CInfoPageBase(UINT templateId, IInfoPageHost* host);
    ~CInfoPageBase() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CSkinListCtrl m_list;

    DECLARE_MESSAGE_MAP()

protected:
    // Called with the resource module switched in (the status page takes
    // its reply there).
    virtual void TakeReply() {}
    virtual void FillList() = 0;
    void ShowRows(const std::array<int, 3>& widths, const std::vector<InfoRowTexts>& rows);
    void OnClose() { DestroyWindow(); }

    IInfoPageHost* m_pHost;
};

class CSystemInfoPage : public CInfoPageBase {
public:
    explicit CSystemInfoPage(IInfoPageHost* host) : CInfoPageBase(IDD_SYSTEM_INFO, host) {}

protected:
    void FillList() override;
};

class CStatusInfoPage : public CInfoPageBase {
public:
    explicit CStatusInfoPage(IInfoPageHost* host) : CInfoPageBase(IDD_STATUS_INFO, host) {}

    // The reply as it was taken when the page opened (host order).
    StatusInfo m_status;
    BYTE m_bDiskPart = 0;

protected:
    void TakeReply() override;
    void FillList() override;
};
