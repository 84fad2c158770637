// The four side menus of the remote search window: a column of caption
// buttons, each opening a result page or sending the request whose reply
// opens one. On opening a menu presses one button by itself; the Search and
// Log menus use the session's saved search to bring back the search behind
// the last remote play without asking the recorder again.
#pragma once

#include <vector>

#include "search/RemoteSearchDlg.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CSearchMenuBase : public CSearchMenuColumn {
public:
    CSearchMenuBase(CRemoteSearchDlg* owner, UINT dialogId, std::vector<SearchMenuButton> buttons);
    ~CSearchMenuBase() override;
    BOOL OnInitDialog() override;

    CSkinCaptionButton& Button(int index) { return m_buttons[index]; }

protected:
    // The menu's own start, after the buttons are set up.
    virtual void Start() = 0;
    CSessionWnd* Session() const { return m_pOwner->Session(); }

    CRemoteSearchDlg* m_pOwner;
    std::vector<SearchMenuButton> m_layout;
};

class CSearchMenu : public CSearchMenuBase {
public:
    explicit CSearchMenu(CRemoteSearchDlg* owner);
    DECLARE_MESSAGE_MAP()

protected:
    void Start() override;
    void OnButton(int index) override;
    void OnLButtonDown(UINT flags, CPoint point);
    void OnDateTime();
    void OnEvent();
    void OnCalendar();
};

class CBackupMenu : public CSearchMenuBase {
public:
    explicit CBackupMenu(CRemoteSearchDlg* owner);
    DECLARE_MESSAGE_MAP()

protected:
    void Start() override;
    void OnButton(int index) override;
    // Closing the Backup menu forgets the preset section.
    void OnBackupMenuClose();
};

class CLogMenu : public CSearchMenuBase {
public:
    explicit CLogMenu(CRemoteSearchDlg* owner);

protected:
    void Start() override;
    void OnButton(int index) override;
};

class CInfoMenu : public CSearchMenuBase {
public:
    explicit CInfoMenu(CRemoteSearchDlg* owner);

protected:
    void Start() override;
    void OnButton(int index) override;
};

// The menu of a tab (not yet created).
CSearchMenuBase* MakeSearchMenu(CRemoteSearchDlg* owner, SearchTab tab);

// The saved lists of a replayed search, copied by their stored counts, and
// the date a saved time falls on (a negative time counts as 0).
struct SavedReplay {
    std::vector<BYTE> years;
    std::vector<BYTE> segments;
    int year = 1970, month = 0, day = 0;  // month 0-11, day 0-30
};
SavedReplay ReplayOfSaved(const SavedSearch& saved, const std::vector<BYTE>& savedYears,
                          const std::vector<BYTE>& savedSegments);
