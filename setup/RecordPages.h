// The record pages that are not kind pages: Copy Cam, the general record
// page, the preset page (kind 1's fourth tab) and the auto-delete page.
// Each loads and writes through the widget-free functions of
// RecordPagesModel.h.
#pragma once

#include <QPointer>

#include <functional>

#include "setup/RecordPagesModel.h"
#include "setup/SetupPage.h"
#include "ui/SkinEdit.h"
#include "ui/SkinSliderCtrl.h"

struct SetupPageEntry;
class CMessageDlg;

class CCopyCamPage : public CSetupPage {
public:
    CCopyCamPage(CRemoteSetupDlg* frame, int kind, int profile);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSaveButton();
    void OnCancelButton();
    // The first checked source radio below the channel count, else 0.
    int Source() const;

    int Kind() const { return m_nKind; }
    int Profile() const { return m_nProfile; }

    CSkinCheckBox m_radios[16];
    CSkinCheckBox m_targets[16];
    CSkinStatic m_labels[32];
    CSkinCaptionButton m_btnSave, m_btnCancel;

protected:
    void InitControls() override;
    void ShowCopyWarning();
    void ReturnToKindPage(bool saved);

    int m_nKind;
    int m_nProfile;
    recpages::RecordContext m_rc;
};

// Called with the warning box just before it runs modally, so tests can
// look at it and close it.
using CopyWarningHook = std::function<void(CMessageDlg* box)>;
void SetCopyWarningHook(CopyWarningHook hook);

class CRecordGeneralPage : public CSetupPage {
public:
    explicit CRecordGeneralPage(CRemoteSetupDlg* frame);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void OnNumberEntered(int code, int value) override;
    void OnValueLabel(int row);

    CSkinStatic& Name(int row) { return m_labels[2 * row]; }
    CSkinStatic& Value(int row) { return m_labels[2 * row + 1]; }
    CSkinStatic m_labels[28];

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    void Refresh(int row);

    recpages::RecordContext m_rc;
    CBitmap m_bmpCell[3];
};

// The preset page, the fourth tab of record kind 1. Its untabbed twin
// (CPresetPage, dialog 998) is never shown, so only this one is built.
class CPresetTabbedPage : public CSetupPage {
public:
    explicit CPresetTabbedPage(CRemoteSetupDlg* frame);
    ~CPresetTabbedPage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;
    void Leave() override;
    void SelectCamera(int c);
    void OnValueEdited(int s);

    int Camera() const { return m_nCamera; }
    CSkinStatic& Label(int code) { return m_labels[code]; } // 790 + code
    CSkinCaptionButton m_btnTab[4];
    CSkinCaptionButton m_btnCamera[16];
    CSkinStatic m_labels[15];
    CSkinDigitEdit m_edits[4];

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;

    // A close sent to the page itself keeps a value being typed, as leaving
    // the page does.
    void OnClose();
    // Stops the focus watches from calling the page.
    void DetachFocusWatches();

    recpages::RecordContext m_rc;
    int m_nCamera = 0;
    std::string m_strShown[4];
    CBitmap m_bmpCell[6];
    // Owned by the edits: gone with them.
    QPointer<QObject> m_pFocusWatch[4];

    DECLARE_MESSAGE_MAP()
};

class CAutoDeletePage : public CSetupPage {
public:
    explicit CAutoDeletePage(CRemoteSetupDlg* frame);

    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);

    CSkinSliderCtrl m_slider;
    CSkinStatic m_label;

    DECLARE_MESSAGE_MAP()

protected:
    void InitControls() override;
    recpages::RecordContext m_rc;
};

CSetupPage* MakeCopyCamPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeRecordGeneralPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakePresetPage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
CSetupPage* MakeAutoDeletePage(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
