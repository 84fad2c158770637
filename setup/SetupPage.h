// The setup pages' shared body. A page is a child dialog of the frame laid
// over its page area; it is made by the frame's registry, reads its rows
// from the image when it opens and writes a field the moment a value is
// chosen. CTablePage shows a PageSpec: most pages are nothing but a table.
#pragma once

#include <memory>
#include <vector>

#include "setup/SetupModel.h"
#include "setup/SetupPickers.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckBox.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class CRemoteSetupDlg;

class CSetupPage : public CSkinDialog {
public:
    CSetupPage(CRemoteSetupDlg* frame, UINT dialogId, UINT background);
    ~CSetupPage() override;

    // Makes the window as a child of the frame with the page's context.
    BOOL CreatePage(const PageContext& ctx, unsigned serial);
    unsigned Serial() const { return m_nSerial; }
    const PageContext& Context() const { return m_ctx; }

    // Answers routed by the frame; only ever called on the page shown.
    virtual void OnListChosen(int code, int index) { (void)code, (void)index; }
    virtual void OnTimeChosen(int code, int h, int m, int s) { (void)code, (void)h, (void)m, (void)s; }
    virtual void OnNumberEntered(int code, int value) { (void)code, (void)value; }
    virtual void OnRecorderTime(DWORD recorderTime) { (void)recorderTime; }
    // Run by the frame before the page is destroyed, on every path, and on
    // OK before the image is converted for sending.
    virtual void Leave() {}

    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

protected:
    // Controls and texts, with the resource library current.
    virtual void InitControls() {}
    BOOL OnEraseBkgnd(CDC* dc);
    virtual void DrawBars(CDC* dc) { (void)dc; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }
    // A list picker request for `label` (its screen rectangle and the point
    // where it was pressed).
    SetupListRequest RequestFor(CSkinStatic& label, std::vector<std::string> items, int width) const;
    setupdb::SetupImage Image() const;

    CRemoteSetupDlg* m_pFrame;
    UINT m_nBackground;
    PageContext m_ctx;
    unsigned m_nSerial = 0;
};

// Caption colours of the command buttons of every page.
void StyleCommandButton(CSkinCaptionButton& button, UINT bitmap, UINT text);
// A tab of a page: the command button's strip and font, the tab colours.
void StyleTabButton(CSkinCaptionButton& button, UINT bitmap, UINT text);
void StyleCaptionLabel(CSkinStatic& label);
void StyleValueLabel(CSkinStatic& label, bool hoverEdge);
void StyleOnOffButton(CSkinCaptionButton& button, UINT bitmap, const std::string& text);

// A page that is a table of rows.
class CTablePage : public CSetupPage {
public:
    CTablePage(CRemoteSetupDlg* frame, const PageSpec& spec);
    ~CTablePage() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListChosen(int code, int index) override;

    const PageSpec& Spec() const { return m_spec; }
    const std::vector<RowState>& Rows() const { return m_rows; }
    // Controls of loaded row r (in the order LoadRows gives), for tests.
    CSkinCheckBox& Check(int r) { return m_checks[r]; }
    CSkinCaptionButton& On(int r) { return m_on[r]; }
    CSkinCaptionButton& Off(int r) { return m_off[r]; }
    CSkinStatic& Value(int r) { return m_values[r]; }
    CSkinStatic& Caption(int r) { return m_captions[r]; }
    CSkinCaptionButton m_btnCheckAll;
    CSkinCaptionButton m_btnClearAll;
    CSkinCaptionButton m_btnCommand;

    void CheckAllRows();
    void UncheckAllRows();
    // Pages with tabs: shows tab k (rows loaded again, check marks cleared,
    // the tab's opening writes made).
    void SelectTab(int k);
    int Tab() const { return m_nTab; }
    CSkinCaptionButton& TabButton(int k) { return m_tabs[k]; }
    void OnRowOn(int r, bool on);
    void OnRowValue(int r);

protected:
    void InitControls() override;
    void DrawBars(CDC* dc) override;
    // The page's own command button (482); the default opens the page the
    // table names.
    virtual void OnCommandButton();
    std::vector<int> TargetRows(int r);
    std::vector<std::string> ItemsOf(const RowSpec& spec) const;

    PageSpec m_spec;
    std::vector<RowState> m_rows;
    CSkinCheckBox m_checks[kSetupMaxRows];
    CSkinStatic m_captions[kSetupMaxRows];
    CSkinStatic m_values[kSetupMaxRows];
    CSkinCaptionButton m_on[kSetupMaxRows];
    CSkinCaptionButton m_off[kSetupMaxRows];
    CSkinStatic m_units[kSetupMaxRows];
    CSkinCaptionButton m_tabs[4];
    int m_nTab = -1;
    CBitmap m_bmpBar;
    // Styles, places and shows the controls of the loaded rows.
    void ShowRows();
};

