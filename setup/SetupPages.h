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

// Titles: the code units a row shows and the write of an edited one.
std::u16string TitleUnits(const setupdb::SetupImage& image, int unicodeTitles, UINT channel);
// FALSE when a UTF-16 title would pass 63 units, or a Latin-1 one 31
// characters or a character Latin-1 has not (nothing is written then).
BOOL StoreTitle(setupdb::SetupImage& image, int unicodeTitles, UINT channel, const std::u16string& units);

class CCameraNamePage : public CSetupPage {
public:
    CCameraNamePage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CSkinDbcsEdit m_edits[kSetupMaxRows];
    CSkinStatic m_captions[kSetupMaxRows];
    std::u16string m_strLast[kSetupMaxRows];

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

// The e-mail texts: the name characters, letters in capitals, at most 120
// characters typed, pasted or dropped. A stored text is shown whole.
class CMailTextEdit : public CSkinNameEdit {
public:
    BOOL InsertOutsideText(const QString& text) override;

    DECLARE_MESSAGE_MAP()

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags);
};

// A mail text as the edit shows it, and the write of an edited one (FALSE
// for a character Latin-1 cannot hold; nothing is written then).
std::string MailText(const setupdb::SetupImage& image, UINT i);
BOOL StoreMailText(setupdb::SetupImage& image, UINT i, const std::string& utf8);
// The test mail: image bytes 3512-4027 as they stand, or empty when the
// image does not hold them.
std::vector<BYTE> TestMailPayload(const setupdb::SetupImage& image);

class CEmailSetupPage : public CSetupPage {
public:
    CEmailSetupPage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;

    CMailTextEdit m_edits[4];
    CSkinStatic m_labels[6]; // 790-795; 795 the mode
    CSkinCaptionButton m_btnChange;
    CSkinCaptionButton m_btnTestMail;
    std::string m_strLast[4];

protected:
    void InitControls() override;
    std::vector<std::string> ModeItems() const;
    bool m_bLoading = false;
};

// hh : mm : ss of three stored bytes, each at least two digits.
std::string MailTimeText(BYTE h, BYTE m, BYTE s);

class CEmailSchedulePage : public CSetupPage {
public:
    CEmailSchedulePage(CRemoteSetupDlg* frame);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnTimeChosen(int code, int h, int m, int s) override;

    CSkinStatic m_labels[7]; // 790-796
    CSkinCaptionButton m_btnPrev;

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point);
    std::vector<std::string> Weekdays() const;
    CBitmap m_bmpBars[2];
};
