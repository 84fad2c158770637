// The basic page, the client account page and the account live channel
// page. Their logic lives in SystemAccountModel; these classes hold the
// controls and call it.
#pragma once

#include "setup/SetupPage.h"
#include "setup/SetupPages.h"
#include "setup/SystemAccountModel.h"
#include "ui/SkinEdit.h"

struct SetupPageEntry;

// Holds the basic page's captions, value labels and buttons. The handlers read and change the
// copied session view.
class CBasicPage : public CSetupPage {
public:
    CBasicPage(CRemoteSetupDlg* frame, const SystemSessionView& view);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnNumberEntered(int code, int value) override;

    // Value labels by row code 0-5.
    CSkinStatic& Value(int code) { return m_values[code]; }
    CSkinStatic m_captions[7];
    CSkinStatic m_values[kBasicRows];
    CSkinCaptionButton m_btnYes;
    CSkinCaptionButton m_btnNo;
    CSkinCaptionButton m_btnInitialize;

    void OnValue(int code);
    void OnYes();
    void OnNo();
    void OnInitialize();

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    bool Mixed() const;

    // A copy of the view passed to the constructor, kept for the page's lifetime.
    SystemSessionView m_view;
    CBitmap m_bmpRow;
};

class CClientAccountPage : public CSetupPage {
public:
    CClientAccountPage(CRemoteSetupDlg* frame, const SystemSessionView& view);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void Leave() override;

    const AccountGates& Gates() const { return m_gates; }
    int SelectedUser() const { return m_nSelUser; }
    int LoginUser() const { return m_nLoginUser; }
    int Tab() const { return m_nTab; }
    // Label 790 + i.
    CSkinStatic& Label(int id) { return m_labels[id - 790]; }
    // Edit 530 + i.
    CSkinEditBase& Edit(int id) { return *m_edits[id - 530]; }
    // Check box 490 + i, so ids 490..498 cover the nine boxes.
    CSkinCheckBox& Box(int id) { return m_boxes[id - 490]; }

    CSkinCaptionButton m_btnTab[3];
    CSkinCaptionButton m_btnLiveCh;
    CSkinCaptionButton m_btnAdd;
    CSkinCaptionButton m_btnChange;

    void OnTab(int tab);
    void OnRowValue(int id);
    void OnAdd();
    void OnChange();

protected:
    void InitControls() override;
    void InitSlots();
    void InitTable();
    void ShowUser();
    void EmptyEdits(bool disable);
    void OnPasswordEdit();
    void OnArchiveEdit();
    void OnRightBox(int box);
    void OnUserFlagBox();
    void Focus(int editId);
    std::string EditText(int id);
    // Slots 0 and 1 map to labels 795 and 796; slot 2 jumps to 800 and slot 3 to 801, skipping
    // 797..799.
    int SlotValueId(int s) const { return s < 2 ? 795 + s : 798 + s; }
    void LoadPageBackground();

    SystemSessionView m_view;
    AccountGates m_gates;
    int m_nTab = 0;
    int m_nSelUser = 0;
    // Stays -1 until something sets it.
    int m_nLoginUser = -1;
    BYTE m_bFromLive = 0;
    // Declared int despite its prefix.
    int m_bNameSet = 0;
    std::vector<int> m_userList;
    CSkinStatic m_labels[25];
    CMailTextEdit m_editName;
    CSkinDigitEdit m_editDigits[4];
    // All five start null, and Edit dereferences them, so each must be set before Edit is called
    // with its id.
    CSkinEditBase* m_edits[5] = {};
    CSkinCheckBox m_boxes[9];
};

// A table page for the single user given to the constructor, built from a PageSpec such as
// LiveChannelSpec(user) returns.
class CAccountLiveChannelPage : public CTablePage {
public:
    CAccountLiveChannelPage(CRemoteSetupDlg* frame, const PageSpec& spec, const SystemSessionView& view, int user);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int User() const { return m_nUser; }
    int LoginUser() const { return m_nLoginUser; }

protected:
    void InitControls() override;
    void OnCommandButton() override;

    int m_nUser;
    int m_nLoginUser;
    AccountGates m_gates;
};

// The live channel page's table for user `user`.
PageSpec LiveChannelSpec(int user);

// Registry makers.
CSetupPage* MakeBasicPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
// Same signature as MakeBasicPage, so all three makers fit one registry slot type.
CSetupPage* MakeClientAccountPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeAccountLiveChannelPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
