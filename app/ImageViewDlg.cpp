/*
 * Runs the Load command as two modal dialogs in turn: a chooser over <Location>/Saved/, then a
 * viewer. The viewer loads the chosen file into a bitmap, sizes itself to the picture plus fixed
 * margins, and paints the bitmap as its whole background. Optional hooks reach each dialog before
 * it runs, and a flag records while the chooser is up.
 */
#include "app/ImageViewDlg.h"

#include <QFileInfo>
#include <QWidget>

#include "app/MainDlg.h"
#include "app/PreviewFileDlg.h"

namespace {
// Only the pointer is stored, so the hooks it points to must stay alive while Load runs.
const ImageLoadHooks* g_hooks = nullptr;
// UI thread only.
bool g_chooserOpen = false;
} // namespace

BEGIN_MESSAGE_MAP(CImageViewDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CImageViewDlg::CImageViewDlg(CWnd* parent, std::string path) : CDialog(IDD_IMAGE_VIEW, parent), m_strPath(std::move(path))
{
}

BOOL CImageViewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* w = GetWidget()) {
        // A window with a title bar of the desktop's: it is moved and closed
        // like any picture window.
        w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        w->setWindowTitle(QFileInfo(QString::fromStdString(m_strPath)).fileName());
    }
    // Where the dialog template puts it: at the owner's top-left corner.
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd()) {
        CPoint origin(0, 0);
        m_pParentWnd->ClientToScreen(&origin);
        SetWindowPos(nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // LoadImage must come before the resize, because the size is read from m_nWidth and m_nHeight.
    // A failed load leaves both 0, so the window becomes 44 by 76 until the posted close arrives.
    LoadImage();
    SetWindowPos(nullptr, 0, 0, m_nWidth + kImageViewExtraWidth, m_nHeight + kImageViewExtraHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
}

BOOL CImageViewDlg::LoadImage()
{
    QImage picture;
    // Any earlier picture is freed first, so a failed reload never shows it.
    m_bitmap.DeleteObject();
    if (CPictureViewCtrl::LoadPicture(m_strPath, &picture) && m_bitmap.CreateFromImage(picture)) {
        m_nWidth = picture.width();
        m_nHeight = picture.height();
        return TRUE;
    }
    m_bitmap.DeleteObject();
    m_nWidth = m_nHeight = 0;
    PostMessage(WM_CLOSE);
    return FALSE;
}

BOOL CImageViewDlg::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    if (!m_bitmap.GetSafeHandle()) {
        dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    // The bitmap is stretched over the whole client rectangle, whatever its aspect.
    CPictureViewCtrl::DrawBitmap(dc, &m_bitmap, rc.left, rc.top, rc.right, rc.bottom, TRUE);
    return TRUE;
}

void SetImageLoadHooks(const ImageLoadHooks* hooks) { g_hooks = hooks; }

BOOL IsImageChooserOpen() { return g_chooserOpen ? TRUE : FALSE; }

void RunImageLoad(CMainDlg& main)
{
    const std::string saved = std::string(main.Settings().Location.GetString()) + "/Saved/";
    const QFileInfo folder(QString::fromStdString(saved));
    if (!folder.isDir() || !folder.isReadable())
        return;
    if (main.IsDbRequestPending())
        return;
    std::string path;
    {
        CPreviewFileDlg chooser(saved, &main);
        // The flag is set only around DoModal and cleared before the result is checked, so every
        // return path leaves it false.
        g_chooserOpen = true;
        if (g_hooks && g_hooks->onChooser)
            g_hooks->onChooser(chooser);
        const INT_PTR result = chooser.DoModal();
        g_chooserOpen = false;
        if (result != IDOK)
            return;
        // The path is copied out inside the block, so the chooser is destroyed before the viewer
        // opens.
        path = chooser.GetPathName();
    }
    CImageViewDlg viewer(&main, path);
    if (g_hooks && g_hooks->onViewer)
        g_hooks->onViewer(viewer);
    viewer.DoModal();
}
