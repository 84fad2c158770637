// The image window of the Load button: one saved picture, stretched without
// smoothing over a window 44 pixels wider and 76 taller than the picture. A
// file that does not load closes the window at once.
#pragma once

#include <functional>
#include <string>

#include "app/PictureViewCtrl.h"
#include "platform/win/Dialog.h"

class CMainDlg;
class CPreviewFileDlg;

constexpr UINT IDD_IMAGE_VIEW = 106;
constexpr int kImageViewExtraWidth = 44;
constexpr int kImageViewExtraHeight = 76;

class CImageViewDlg : public CDialog {
public:
    CImageViewDlg(CWnd* parent, std::string path);

    BOOL OnInitDialog() override;
    // Loads the picture; on failure the window closes itself.
    BOOL LoadImage();

    CBitmap m_bitmap;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::string m_strPath;

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
};

// Called with each dialog of the Load command just before it runs modally
// (tests drive them from here). Null removes them.
struct ImageLoadHooks {
    std::function<void(CPreviewFileDlg&)> onChooser;
    std::function<void(CImageViewDlg&)> onViewer;
};
void SetImageLoadHooks(const ImageLoadHooks* hooks);

// The Load command: the open dialog in <Location>/Saved/, then the image
// window for the chosen file. Nothing without a usable Saved folder or
// while the session awaits a setup database.
void RunImageLoad(CMainDlg& main);

// Whether the Load command's open dialog is up (the alarm pop-up does not
// raise the main window over it).
BOOL IsImageChooserOpen();
