// The Select Channel pages of the Search menu (981) and the Backup menu
// (980): one row a channel with its On and Off state in the window's channel
// mask. On or Off of a checked row acts on every checked row. The two pages
// share one body and differ only in the dialog number and where the channel
// names sit. Bits of channels the recorder does not have are never touched.
#pragma once

#include "search/SearchPageHost.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckBox.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class IChannelPageHost : public virtual ISearchPageHost {
public:
    // channel_num of the recorder, or 16 without a session.
    virtual int ChannelPageCount() = 0;
    // Takes effect at once; nothing is kept by the page.
    virtual void ChannelPageSetMask(DWORD mask) = 0;
};

constexpr UINT IDD_BACKUP_CHANNEL = 980;
constexpr UINT IDD_PLAY_CHANNEL = 981;

// The new mask after On (on = TRUE) or Off of row `row`: row i changes when
// it is the row pressed, or when both it and the pressed row are checked.
// Only rows below `count` change.
DWORD ChannelRowsSwitched(DWORD mask, int count, int row, const bool checked[16], BOOL on);

class CChannelPage : public CSkinDialog {
public:
    CChannelPage(IChannelPageHost* host, UINT dialogId, int labelX);
    ~CChannelPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int Count() const { return m_nCount; }

    CSkinCheckBox m_checks[16];     // 490-505
    CSkinStatic m_names[16];        // 790-805
    CSkinCaptionButton m_on[16];    // 550-565
    CSkinCaptionButton m_off[16];   // 570-585
    CSkinCaptionButton m_btnAll;    // 480
    CSkinCaptionButton m_btnNone;   // 481

    DECLARE_MESSAGE_MAP()

protected:
    void ShowStates();
    void Switch(int row, BOOL on);
    void OnOn(UINT id) { Switch(static_cast<int>(id) - 550, TRUE); }
    void OnOff(UINT id) { Switch(static_cast<int>(id) - 570, FALSE); }
    void OnCheckAll();
    void OnReturnAll();
    void OnClose() { DestroyWindow(); }

    IChannelPageHost* m_pHost;
    int m_nLabelX;
    int m_nCount = 16;
};

class CPlayChannelPage : public CChannelPage {
public:
    explicit CPlayChannelPage(IChannelPageHost* host) : CChannelPage(host, IDD_PLAY_CHANNEL, 28) {}
};

class CBackupChannelPage : public CChannelPage {
public:
    explicit CBackupChannelPage(IChannelPageHost* host) : CChannelPage(host, IDD_BACKUP_CHANNEL, 26) {}
};
