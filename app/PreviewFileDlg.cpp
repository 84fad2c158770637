#include "app/PreviewFileDlg.h"

#include <cstdio>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include "platform/win/ModalLoops.h"

BEGIN_MESSAGE_MAP(CPreviewGroupBox, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CPreviewGroupBox::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // An etched frame: a shadow line with a light one inside it.
    dc.Draw3dRect(&rc, 0x808080, 0xFFFFFF);
    rc.DeflateRect(1, 1);
    dc.Draw3dRect(&rc, 0xFFFFFF, 0x808080);
}

CPreviewFileDlg::CPreviewFileDlg(const std::string& folder, CWnd* parent)
    : m_dialog(std::make_unique<QFileDialog>(parent ? parent->GetWidget() : nullptr))
{
    QFileDialog& d = *m_dialog;
    // Qt's own dialog: it takes the preview pane, and tests can drive it.
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setNameFilter(QStringLiteral("JPEG files(*.jpg), BMP files(*.bmp), TIFF files(*.tif) (*.jpg *.bmp *.tif)"));
    d.setDirectory(QString::fromStdString(folder));
    d.setWindowTitle(QStringLiteral("Open"));
    MakePane();
    d.resize(kPreviewPaneWidth + 40, kPreviewPaneHeight + 380);
    // A click moves the current file; typing a name selects without moving
    // it. Either way the pane follows what is selected.
    QObject::connect(&d, &QFileDialog::currentChanged, &d, [this](const QString& path) { OnFileNameChange(path); });
    if (auto* view = d.findChild<QAbstractItemView*>(QStringLiteral("listView")); view && view->selectionModel())
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &d, [this] {
            const QStringList chosen = m_dialog->selectedFiles();
            OnFileNameChange(chosen.isEmpty() ? QString() : chosen.constFirst());
        });
    QObject::connect(&d, &QFileDialog::directoryEntered, &d, [this](const QString&) { OnFolderChange(); });
}

CPreviewFileDlg::~CPreviewFileDlg()
{
    // The pane's windows go before the dialog that holds their widgets.
    m_sizeText.DestroyWindow();
    m_preview.DestroyWindow();
    m_groupBox.DestroyWindow();
    m_pane.DestroyWindow();
}

void CPreviewFileDlg::MakePane()
{
    // The pane is made on its own and then put under the file list.
    if (!m_pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kPreviewPaneWidth, kPreviewPaneHeight), nullptr, 0))
        return;
    m_groupBox.Create("", WS_CHILD | WS_VISIBLE, CRect(128, 30, 128 + 400, 30 + 280), &m_pane, IDC_PREVIEW_GROUP);
    m_preview.Create("", WS_CHILD | WS_VISIBLE, CRect(148, 50, 148 + 360, 50 + 240), &m_pane, IDC_PREVIEW_PICTURE);
    m_sizeText.Create("", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(248, 10, 248 + 160, 10 + 19), &m_pane,
                      IDC_PREVIEW_SIZE_TEXT);
    QWidget* pane = m_pane.GetWidget();
    pane->setParent(m_dialog.get(), Qt::Widget);
    pane->setFixedSize(kPreviewPaneWidth, kPreviewPaneHeight);
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout()))
        grid->addWidget(pane, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
    pane->show();
}

INT_PTR CPreviewFileDlg::DoModal()
{
    m_strPath.clear();
    if (ExecModalDialog(*m_dialog) != QDialog::Accepted || m_dialog->selectedFiles().isEmpty())
        return IDCANCEL;
    m_strPath = m_dialog->selectedFiles().constFirst().toStdString();
    return m_strPath.empty() ? IDCANCEL : IDOK;
}

void CPreviewFileDlg::OnFileNameChange(const QString& path)
{
    // A folder or anything else that is not a picture clears the pane.
    const std::string file = QFileInfo(path).isFile() ? path.toStdString() : std::string();
    // Both signals of one click bring the same file: it is read once.
    if (!file.empty() && file == m_strShown)
        return;
    m_strShown = file;
    if (m_preview.Load(file)) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d x %d)", m_preview.m_nWidth, m_preview.m_nHeight);
        m_sizeText.SetWindowText(text);
    } else {
        m_sizeText.SetWindowText("");
    }
    m_sizeText.Invalidate();
}

void CPreviewFileDlg::OnFolderChange()
{
    m_strShown.clear();
    m_preview.Load(std::string());
    m_sizeText.SetWindowText("");
    m_sizeText.Invalidate();
}

CString CPreviewFileDlg::GetSizeText() const
{
    CString text;
    m_sizeText.GetWindowText(text);
    return text;
}
