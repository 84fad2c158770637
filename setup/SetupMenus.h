// The four side menus of the setup frame, one class over four tables: each
// button's caption and the page it opens, the hidden buttons and the order
// on screen. A new menu marks its first button and opens its page.
#pragma once

#include <vector>

#include "setup/SetupModel.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CRemoteSetupDlg;

struct MenuButtonSpec {
    int id;          // 450 and up
    UINT caption;
    SetupPageId page; // None: hidden
    int arg1;
};

struct MenuSpec {
    const char* name; // its class name: the four menus share CSetupMenu
    UINT dialogId;
    int firstButton;              // the button a new menu presses
    std::vector<MenuButtonSpec> buttons; // in screen order; hidden ones anywhere
};

// Display, Rec, System, Event.
const MenuSpec& SetupMenuSpec(int menu);

class CSetupMenu : public CSkinDialog {
public:
    CSetupMenu(CRemoteSetupDlg* frame, int menu);
    ~CSetupMenu() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Press(int id);

    int MenuIndex() const { return m_nMenu; }
    // The button of id `id`, or null.
    CSkinCaptionButton* Button(int id);
    CSkinCaptionButton m_buttons[10];

    DECLARE_MESSAGE_MAP()

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }

    CRemoteSetupDlg* m_pFrame;
    int m_nMenu;
    const MenuSpec& m_spec;
};
