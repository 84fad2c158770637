// The Load button's dialogs with real files written by the snapshot writers:
// the open dialog's preview and size text, the image window's size and
// picture, files that do not load, and the command's guards in the real
// main window.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "app/ImageViewDlg.h"
#include "app/PreviewFileDlg.h"
#include "media/ImageWriter.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"

using wintest::Pump;
using wintest::WaitFor;
namespace fs = std::filesystem;

namespace {

// A Saved folder of real pictures: the three snapshot formats of one
// 800 x 600 picture, a small BMP, a BMP in a folder named like a TIFF, and
// files that must not load.
struct SavedFolder {
    explicit SavedFolder(const std::string& root) : saved(root + "/Saved")
    {
        fs::create_directories(saved + "/old.tif");
        const QImage big = imgtest::Pattern(800, 600);
        EXPECT_TRUE(CImageWriter::WriteBmp(big, saved + "/s"));
        EXPECT_TRUE(CImageWriter::WriteJpeg(big, saved + "/s"));
        EXPECT_TRUE(CImageWriter::WriteTiff(big, saved + "/s"));
        EXPECT_TRUE(CImageWriter::WriteBmp(imgtest::Pattern(64, 48), saved + "/small"));
        EXPECT_TRUE(CImageWriter::WriteBmp(imgtest::Pattern(32, 16), saved + "/old.tif/in"));
        for (const char* ext : {".jpg", ".bmp", ".tif"}) {
            std::vector<std::uint8_t> bytes = imgtest::ReadAll(saved + "/s" + ext);
            bytes.resize(bytes.size() / 2);
            imgtest::WriteAll(saved + "/cut" + ext, bytes);
        }
        imgtest::WriteAll(saved + "/text.jpg", {'h', 'e', 'l', 'l', 'o'});
        // A TIFF that claims 100,000 x 100,000 pixels (only its first row
        // is there).
        TIFF* t = TIFFOpen((saved + "/huge.tif").c_str(), "w");
        EXPECT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
        std::vector<std::uint8_t> row(100000, 0x80);
        TIFFWriteScanline(t, row.data(), 0, 0);
        TIFFClose(t);
    }
    std::string File(const std::string& name) const { return saved + "/" + name; }
    std::string saved;
};

// The colour at (x, y) of `shown`, a picture of `source` stretched to
// `shown`'s size, lies within `tolerance` of the source pixel it came from
// (red and green: the pattern's smooth ramps; its blue squares have edges
// that a one-pixel sampling difference would cross).
void ExpectStretchedFrom(const QImage& shown, const QImage& source, int tolerance, const std::string& what)
{
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    for (int i = 1; i < 8; ++i) {
        const int x = shown.width() * i / 8, y = shown.height() * (8 - i) / 8;
        const QRgb got = shown.pixel(x, y);
        const QRgb want = src.pixel(x * src.width() / shown.width(), y * src.height() / shown.height());
        EXPECT_NEAR(qRed(got), qRed(want), tolerance + 2) << what << " at " << x << "," << y;
        EXPECT_NEAR(qGreen(got), qGreen(want), tolerance + 2) << what << " at " << x << "," << y;
    }
}

// `path`'s row in the dialog's file list, once the list shows it.
QModelIndex FindRow(QTreeView* view, const std::string& path)
{
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    QModelIndex row;
    WaitFor(
        [&] {
            QAbstractItemModel* m = view->model();
            for (int r = 0; m && r < m->rowCount(view->rootIndex()); ++r) {
                const QModelIndex i = m->index(r, 0, view->rootIndex());
                if (i.data().toString() == name) {
                    row = i;
                    return true;
                }
            }
            return false;
        },
        rztest::kEventWaitMs);
    return row;
}

bool Selected(QFileDialog* d, const std::string& path)
{
    const QStringList files = d->selectedFiles();
    return !files.isEmpty() && QFileInfo(files.constFirst()) == QFileInfo(QString::fromStdString(path));
}

// A click on `path`'s row in the dialog's file list. The list sorts and
// lays itself out while the folder loads, so a click that found another
// row is made again.
bool ClickFile(QFileDialog* d, const std::string& path)
{
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return false;
    for (int attempt = 0; attempt < 20 && !Selected(d, path); ++attempt) {
        const QModelIndex row = FindRow(view, path);
        if (!row.isValid())
            return false;
        view->scrollTo(row);
        Pump(20);
        wintest::Click(view->viewport(), view->visualRect(row).center());
        Pump(20);
    }
    return Selected(d, path);
}

// The dialog's Open button, pressed.
void PressOpen(QFileDialog* d)
{
    auto* box = d->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* open = box->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    open->click();
}

} // namespace

TEST(ImagePreview, ShowsTheSelectedPictureWithItsSizeAndClearsOnAnotherFolder)
{
    rztest::TempDir dir;
    const SavedFolder files(dir.path());
    CPreviewFileDlg dlg(files.saved + "/", nullptr);
    QFileDialog* d = dlg.Dialog();
    EXPECT_FALSE(d->testOption(QFileDialog::DontUseNativeDialog) == false);
    EXPECT_EQ(QDir(d->directory()).absolutePath().toStdString(), fs::canonical(files.saved).string());
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }, rztest::kEventWaitMs));
        auto select = [&](const std::string& path) { EXPECT_TRUE(ClickFile(d, path)) << path; };
        // Each selection shows its own size; a file cut short clears it.
        // The order never repeats a text, so each wait sees a change.
        const struct {
            const char* file;
            const char* text;
        } cases[] = {{"s.jpg", "(800 x 600)"}, {"small.bmp", "(64 x 48)"}, {"s.tif", "(800 x 600)"},
                     {"cut.jpg", ""},          {"s.bmp", "(800 x 600)"}, {"huge.tif", ""},
                     {"small.bmp", "(64 x 48)"}, {"cut.bmp", ""},      {"s.bmp", "(800 x 600)"}};
        for (const auto& c : cases) {
            select(files.File(c.file));
            EXPECT_TRUE(WaitFor([&] { return dlg.GetSizeText() == CString(c.text); }, rztest::kEventWaitMs))
                << c.file << ": " << dlg.GetSizeText().GetString();
        }
        // The 800 x 600 picture scaled into the 360 x 240 preview.
        EXPECT_EQ(dlg.m_preview.GetWidget()->size(), QSize(360, 240));
        CRect at;
        dlg.m_preview.GetWindowRect(&at);
        dlg.m_pane.ScreenToClient(&at);
        EXPECT_EQ(at, CRect(148, 50, 508, 290));
        EXPECT_EQ(dlg.m_pane.GetWidget()->size(), QSize(656, 340));
        Pump(50);
        ExpectStretchedFrom(dlg.m_preview.GetWidget()->grab().toImage(), imgtest::Pattern(800, 600), 0, "preview");
        rztest::SaveScreenshot(d, "image_preview_dialog");

        // Another folder: the pane is empty again.
        d->setDirectory(QString::fromStdString(files.File("old.tif")));
        EXPECT_TRUE(WaitFor([&] { return dlg.GetSizeText().IsEmpty(); }, rztest::kEventWaitMs));
        EXPECT_EQ(dlg.m_preview.GetBitmap(), nullptr);
        // Told apart by its bytes: a BMP in a folder named like a TIFF.
        EXPECT_TRUE(ClickFile(d, files.File("old.tif/in.bmp")));
        EXPECT_TRUE(WaitFor([&] { return dlg.GetSizeText() == CString("(32 x 16)"); }, rztest::kEventWaitMs));
        ran = true;
        PressOpen(d);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(fs::path(dlg.GetPathName()), fs::path(files.File("old.tif/in.bmp")));
}

TEST(ImageView, ShowsThePictureStretchedOrClosesAtOnce)
{
    rztest::TempDir dir;
    const SavedFolder files(dir.path());
    const QImage big = imgtest::Pattern(800, 600);
    const struct {
        const char* file;
        bool loads;
        int width, height, tolerance;
    } cases[] = {
        {"s.bmp", true, 800, 600, 0},      {"s.jpg", true, 800, 600, 12}, {"s.tif", true, 800, 600, 1},
        {"old.tif/in.bmp", true, 32, 16, 0}, {"cut.jpg", false, 0, 0, 0}, {"cut.bmp", false, 0, 0, 0},
        {"cut.tif", false, 0, 0, 0},      {"huge.tif", false, 0, 0, 0},  {"text.jpg", false, 0, 0, 0},
        {"missing.bmp", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CImageViewDlg view(nullptr, files.File(c.file));
        bool shown = false;
        auto forced = std::make_shared<bool>(false);
        auto running = std::make_shared<bool>(true);
        if (!c.loads) {
            // It closes by itself; a window still open later is a fault.
            QTimer::singleShot(3000, [&view, forced, running] {
                if (*running) {
                    *forced = true;
                    view.EndDialog(IDOK);
                }
            });
        }
        QTimer::singleShot(0, [&] {
            if (!c.loads)
                return;
            ASSERT_TRUE(WaitFor([&] { return view.GetSafeHwnd() && view.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
            shown = true;
            EXPECT_EQ(view.GetWidget()->size(), QSize(c.width + 44, c.height + 76)) << c.file;
            Pump(30);
            const QImage source = c.width == 800 ? big : imgtest::Pattern(32, 16);
            ExpectStretchedFrom(view.GetWidget()->grab().toImage(), source, c.tolerance, c.file);
            if (std::string(c.file) == "s.tif")
                rztest::SaveScreenshot(view.GetWidget(), "image_view_dialog");
            // Closed like any window (its close button).
            view.GetWidget()->close();
        });
        const INT_PTR result = view.DoModal();
        *running = false;
        EXPECT_EQ(result, IDCANCEL) << c.file;
        EXPECT_FALSE(*forced) << c.file << " stayed open";
        EXPECT_EQ(shown, c.loads) << c.file;
        EXPECT_EQ(view.m_nWidth, c.width) << c.file;
    }
}

// A TIFF's opaque white shows as 254 after the alpha step, in the window.
TEST(ImageView, OpaqueTiffWhiteShowsAs254)
{
    rztest::TempDir dir;
    QImage white(8, 8, QImage::Format_BGR888);
    white.fill(Qt::white);
    ASSERT_TRUE(CImageWriter::WriteTiff(white, dir.file("w")));
    CImageViewDlg view(nullptr, dir.file("w.tif"));
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return view.GetSafeHwnd() && view.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
        Pump(30);
        const QImage shown = view.GetWidget()->grab().toImage();
        EXPECT_EQ(shown.pixel(20, 20) & 0xFFFFFF, 0xFEFEFEu);
        view.EndDialog(IDCANCEL);
    });
    view.DoModal();
}

namespace {
// The main window while the session awaits a setup database (or not).
class SetupPendingMain : public CMainDlg {
public:
    BOOL IsDbRequestPending() override { return pending ? TRUE : FALSE; }
    bool pending = false;
};

class ImageLoadCommand : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        SetImageLoadHooks(nullptr);
        MainWindowEnv::TearDown();
    }
};
} // namespace

TEST_F(ImageLoadCommand, LoadButtonOpensTheChooserInSavedThenTheViewer)
{
    auto* main = new SetupPendingMain;
    Open(main);
    const SavedFolder files(Root());
    int choosers = 0, viewers = 0;
    std::string startFolder, viewed;
    ImageLoadHooks hooks;
    hooks.onChooser = [&](CPreviewFileDlg& chooser) {
        ++choosers;
        EXPECT_TRUE(IsImageChooserOpen());
        startFolder = chooser.Dialog()->directory().absolutePath().toStdString();
        QTimer::singleShot(0, [&chooser, &files] {
            QFileDialog* d = chooser.Dialog();
            ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }, rztest::kEventWaitMs));
            EXPECT_TRUE(ClickFile(d, files.File("s.jpg")));
            WaitFor([&] { return chooser.GetSizeText() == CString("(800 x 600)"); }, rztest::kEventWaitMs);
            PressOpen(d);
        });
    };
    hooks.onViewer = [&](CImageViewDlg& view) {
        ++viewers;
        viewed = view.m_strPath;
        QTimer::singleShot(0, [&view] {
            ASSERT_TRUE(WaitFor([&] { return view.GetSafeHwnd() && view.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
            EXPECT_EQ(view.GetWidget()->size(), QSize(844, 676));
            view.EndDialog(IDCANCEL);
        });
    };
    SetImageLoadHooks(&hooks);
    ClickButton(IDC_LOAD);
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(viewers, 1);
    EXPECT_FALSE(IsImageChooserOpen());
    EXPECT_EQ(startFolder, fs::canonical(files.saved).string());
    EXPECT_EQ(fs::path(viewed), fs::path(files.File("s.jpg")));

    // Cancel in the chooser: no viewer.
    hooks.onChooser = [&](CPreviewFileDlg& chooser) {
        ++choosers;
        QTimer::singleShot(0, [&chooser] {
            ASSERT_TRUE(WaitFor([&] { return chooser.Dialog()->isVisible(); }, rztest::kEventWaitMs));
            chooser.Dialog()->reject();
        });
    };
    ClickButton(IDC_LOAD);
    EXPECT_EQ(choosers, 2);
    EXPECT_EQ(viewers, 1);

    // Nothing while the session awaits a setup database.
    main->pending = true;
    ClickButton(IDC_LOAD);
    EXPECT_EQ(choosers, 2);
    main->pending = false;

    // Without a Saved folder the button does nothing.
    fs::remove_all(files.saved);
    ClickButton(IDC_LOAD);
    EXPECT_EQ(choosers, 2);
}
