// The display and event pages: their tables, and the few pages that are not
// tables (the camera titles, the event output grid and flags).
#pragma once

#include "setup/SetupPage.h"
#include "ui/SkinEdit.h"

// The table of a page, for its context (the tables of pages whose rows
// depend on the page argument are made for it). Null for pages that are
// not tables.
const PageSpec* TableSpecFor(SetupPageId id, const PageContext& ctx);

// Item lists shared by pages.
std::vector<std::string> DurationItems(const PageContext& ctx, bool withUnit);

// Titles: the text a row shows and the write of an edited one.
std::string TitleText(const setupdb::SetupImage& image, int unicodeTitles, UINT channel);
// FALSE when a UTF-16 title would pass 63 units (nothing is written then).
BOOL StoreTitle(setupdb::SetupImage& image, int unicodeTitles, UINT channel, const std::string& utf8);
// Code units of a UTF-8 text in UTF-16.
size_t Utf16Units(const std::string& utf8);

class CCameraNamePage : public CSetupPage {
public:
    CCameraNamePage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CSkinDbcsEdit m_edits[kSetupMaxRows];
    CSkinStatic m_captions[kSetupMaxRows];
    std::string m_strLast[kSetupMaxRows];

protected:
    void InitControls() override;
    void OnTitleChange(int r);
    bool m_bLoading = false;
};

class CEventChannelBitsPage : public CSetupPage {
public:
    CEventChannelBitsPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CSkinCheckBox& Box(int column, int channel) { return m_boxes[column][channel]; }
    CSkinCaptionButton m_btnPrev;

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    CSkinCheckBox m_boxes[4][kSetupMaxRows];
    CSkinStatic m_labels[21];
    CBitmap m_bmpBar;
};

class CEventChannelFlagPage : public CSetupPage {
public:
    CEventChannelFlagPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CSkinStatic& Flag(int channel) { return m_labels[16 + channel]; }
    CSkinCaptionButton m_btnPrev;

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    CSkinStatic m_labels[34];
    CBitmap m_bmpBar;
};
