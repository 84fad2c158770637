// The row pages of the local setup window: window opacities and audio buffer
// sizes (a slider per row, with the ticked-rows rule) and the local camera
// names (an edit per row). Every change goes into the working copy at once.
#pragma once

#include "app/LocalSetupDlg.h"
#include "ui/SkinCheckBox.h"
#include "ui/SkinEdit.h"
#include "ui/SkinSliderCtrl.h"

constexpr int IDC_LOCAL_CHECK_ALL = 480;
constexpr int IDC_LOCAL_CLEAR_ALL = 481;
constexpr int IDC_LOCAL_ROW_CHECK = 490;   // + row
constexpr int IDC_LOCAL_SLIDER = 510;      // + row
constexpr int IDC_LOCAL_CAMERA_EDIT = 530; // + row
constexpr int kCameraNameChars = 30;

// What differs between the two slider pages.
struct SliderPageLayout {
    UINT dialogId;
    UINT background;
    int rows;
    int labelWidth;
    int sliderX;
    int valueX;
    int rangeMin;
    int rangeMax;
    int keptMin;  // a move below this sets the slider to it
    const UINT* rowTexts;
};

// The pure rule of a slider move: `values` are the copy's row values,
// `ticked` the rows' check boxes. Row m takes v (raised to keptMin); when m
// is ticked, every other ticked row takes it too. Returns the value set.
int ApplySliderMove(BYTE* values, const bool* ticked, int rows, int m, int v, int keptMin);

class CLocalSliderPage : public CSkinDialog {
public:
    CLocalSliderPage(CLocalSetupDlg* frame, const SliderPageLayout& layout, BYTE* values);
    ~CLocalSliderPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    LRESULT OnSliderMove(WPARAM wParam, LPARAM lParam);
    void CheckAllRows();
    void UncheckAllRows();

    static constexpr int kMaxRows = 9;
    CSkinCaptionButton m_btnCheckAll;
    CSkinCaptionButton m_btnClearAll;
    CSkinCheckBox m_checks[kMaxRows];
    CSkinStatic m_rowLabels[kMaxRows];
    CSkinSliderCtrl m_sliders[kMaxRows];
    CSkinStatic m_valueLabels[kMaxRows];
    CLocalSetupDlg* m_pFrame;
    SliderPageLayout m_layout;
    BYTE* m_pValues;

    DECLARE_MESSAGE_MAP()

protected:
    void OnClose() { DestroyWindow(); }
    void SetValueLabel(int row, int value);
};

class CLocalOpacityPage : public CLocalSliderPage {
public:
    explicit CLocalOpacityPage(CLocalSetupDlg* frame);
};

class CLocalAudioBufPage : public CLocalSliderPage {
public:
    explicit CLocalAudioBufPage(CLocalSetupDlg* frame);
};

// The camera name edit: the whole text of the edit, typed or pasted, stays
// within 30 characters.
class CLocalCameraNamePage : public CSkinDialog {
public:
    explicit CLocalCameraNamePage(CLocalSetupDlg* frame);
    ~CLocalCameraNamePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnNameChanged(UINT id);

    CSkinEditBase m_edits[kLocalChannels];
    CSkinStatic m_labels[kLocalChannels];
    CLocalSetupDlg* m_pFrame;
    bool m_bLoading = false;

    DECLARE_MESSAGE_MAP()

protected:
    void OnClose() { DestroyWindow(); }
};
