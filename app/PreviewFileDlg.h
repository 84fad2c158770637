// The open dialog of the main window's Load button: Qt's own (not the
// desktop's) file dialog in the Saved folder, with a preview pane below the
// file list that shows the selected picture in 360 x 240 and its size as
// "(w x h)".
#pragma once

#include <memory>
#include <string>

#include "app/PictureViewCtrl.h"
#include "platform/win/Controls.h"
#include "platform/win/Wnd.h"

class QFileDialog;
class QString;

constexpr int IDC_PREVIEW_SIZE_TEXT = 390;
constexpr int IDC_PREVIEW_GROUP = 391;
constexpr int IDC_PREVIEW_PICTURE = 392;
constexpr int kPreviewPaneWidth = 656;
constexpr int kPreviewPaneHeight = 340;

// The frame round the preview.
class CPreviewGroupBox : public CStatic {
public:
    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
};

class CPreviewFileDlg {
public:
    // Opens in `folder`; `parent` (may be null) owns the dialog.
    CPreviewFileDlg(const std::string& folder, CWnd* parent);
    ~CPreviewFileDlg();
    CPreviewFileDlg(const CPreviewFileDlg&) = delete;
    CPreviewFileDlg& operator=(const CPreviewFileDlg&) = delete;

    // IDOK with a file chosen, else IDCANCEL.
    INT_PTR DoModal();
    // The chosen file after IDOK.
    const std::string& GetPathName() const { return m_strPath; }

    // The selection moved to `path`: preview it, or clear the pane.
    void OnFileNameChange(const QString& path);
    // Another folder: the pane is cleared.
    void OnFolderChange();

    QFileDialog* Dialog() const { return m_dialog.get(); }
    CString GetSizeText() const;

    // Declared before the controls: the dialog holds their windows and
    // goes last.
    std::unique_ptr<QFileDialog> m_dialog;
    CWnd m_pane;
    CPreviewGroupBox m_groupBox;
    CPictureViewCtrl m_preview;
    CStatic m_sizeText;

private:
    void MakePane();

    std::string m_strPath;
    // The file the pane shows (empty: none).
    std::string m_strShown;
};
