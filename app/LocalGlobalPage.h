// The first page of the local setup window: drawing method, date order,
// snapshot format, hour system, watermark, alarm pop-up and storage folder.
// Six value labels open the frame's pick list; the folder row opens a folder
// chooser.
#pragma once

#include <functional>
#include <memory>

#include "app/LocalSetupDlg.h"

class QFileDialog;
class QWidget;

// Makes the folder chooser the page runs (owned by `owner`). The page sets
// its title, mode and start folder and runs it; tests hand in a dialog they
// drive. Null restores Qt's own non-native directory dialog.
using FolderDialogProvider = std::function<QFileDialog*(QWidget* owner)>;
void SetFolderDialogProvider(FolderDialogProvider provider);

// Where the chooser opens: `location` when it is a folder, else its nearest
// existing parent, else the home folder.
QString FolderChooserStart(const char* location);
// Whether a chosen path fits the storage folder field (259 bytes with the
// file system's encoding).
bool FolderPathFits(const QString& path);

class CLocalGlobalPage : public CSkinDialog {
public:
    explicit CLocalGlobalPage(CLocalSetupDlg* frame);
    ~CLocalGlobalPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnValueClicked(UINT id);
    void ApplyChoice(int field, int row);

    // The value label of a field (0-6), null for another.
    CSkinStatic* ValueLabel(int field);

    CSkinStatic m_labels[14];  // controls 790-803
    CLocalSetupDlg* m_pFrame;
    CBitmap m_bmpRowBar;
    // Choice groups: drawing method, date order, file format, hour system,
    // switch; three entries each, an empty text where a group has fewer.
    CString m_choices[5][3];

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnClose() { DestroyWindow(); }
    void ChooseFolder();
    // The text a field's value shows: an entry of its group, or empty for a
    // value outside the group.
    CString ValueText(int field) const;
};
