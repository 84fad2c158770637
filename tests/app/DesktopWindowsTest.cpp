// Every window of the program as a desktop shows it. A child of this test
// program runs under Xvfb on Qt's xcb platform (the platform of a Linux
// desktop), opens each top-level window, panel, pop-up and dialog through the
// program's own commands, with no resource library made current by the test,
// and checks what the X server shows against Qt's own rendering of the same
// window. A window fails when it asked for bitmaps or texts while no resource
// library was current, when it shows as one flat colour, or when the screen
// differs from its rendering. The X screenshots are kept in the screenshot
// folder as desktop_NN_<window>.png (and the rendering beside a differing
// one), for a person to look at.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include "app/ImageViewDlg.h"
#include "app/LocalSetupDlg.h"
#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/PtzPanels.h"
#include "app/RemovableMedia.h"
#include "app/ScreenPosListDlg.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/FullScreenPanels.h"
#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "platform/sys/TsanHandOff.h"
#include "search/BackupDateTimePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/AddressBookDlg.h"
#include "session/ConnectDlg.h"
#include "session/FirmwareDlg.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/support/Screenshot.h"
#include "tests/support/XvfbChild.h"
#include "ui/MessageDlg.h"
#include "ui/NameInputDlg.h"
#include "ui/PasswordInputDlg.h"

namespace {

using wintest::WaitFor;

// A pixel counts as differing when a channel is further apart than this; the
// window differs when more than kDifferingShare of its pixels do.
constexpr int kPixelTolerance = 48;
constexpr double kDifferingShare = 0.005;
// A window whose commonest colour covers more than this is one flat colour.
constexpr double kFlatShare = 0.97;
constexpr int kShowMs = rztest::kEventWaitMs;

template <class T> T* WndOf(QWidget* w) { return w ? dynamic_cast<T*>(CWnd::FromWidget(w)) : nullptr; }

// Finds the modal window of class T once it shows.
template <class T> std::function<QWidget*()> Modal()
{
    return [] {
        QWidget* w = QApplication::activeModalWidget();
        return WndOf<T>(w) ? w : nullptr;
    };
}

std::function<QWidget*()> Shown(std::function<CWnd*()> wnd)
{
    return [wnd] {
        CWnd* w = wnd();
        return w && w->GetWidget() && w->GetWidget()->isVisible() ? w->GetWidget() : nullptr;
    };
}

void ClickWnd(CWnd* w)
{
    ASSERT_NE(w, nullptr);
    QWidget* widget = w->GetWidget();
    wintest::Click(widget, QPoint(widget->width() / 2, widget->height() / 2));
}

void End(QWidget* w, int result)
{
    auto* dlg = WndOf<CDialog>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->EndDialog(result);
}

std::string FileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::string Listing(const std::string& folder)
{
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        out += e.path().filename().string() + " ";
    return out;
}

// What one window showed, and what was wrong with it.
struct Shot {
    std::string name;
    std::vector<std::string> faults;
};

class Camera {
public:
    // Checks `w` as shown: waits until the X server shows what Qt renders
    // (or kShowMs pass), then judges it. `video`: the window is a picture of
    // the video, which may be one colour.
    void Take(const std::string& name, QWidget* w, bool video = false)
    {
        Shot shot{name, {}};
        QImage shown, rendered;
        QRegion compared;
        double differing = 1;
        const bool exposed = WaitFor(
            [&] {
                QWidget* top = w->window();
                if (!w->isVisible() || !top->windowHandle() || !top->windowHandle()->isExposed())
                    return false;
                Look(w, &shown, &rendered, &compared, &differing);
                return differing <= kDifferingShare;
            },
            kShowMs);
        if (!exposed && shown.isNull())
            shot.faults.push_back("never showed on the screen");
        if (!shown.isNull()) {
            if (differing > kDifferingShare)
                shot.faults.push_back("the screen differs from the rendering in " + Percent(differing) +
                                      " of its pixels");
            const double flat = FlatShare(shown, compared);
            if (!video && flat > kFlatShare)
                shot.faults.push_back("shows one flat colour over " + Percent(flat));
        }
        const ResourceMisses misses = AfxResourceMisses();
        if (misses.bitmaps != m_seen.bitmaps || misses.texts != m_seen.texts)
            shot.faults.push_back("asked for " + std::to_string(misses.bitmaps - m_seen.bitmaps) + " bitmaps and " +
                                  std::to_string(misses.texts - m_seen.texts) +
                                  " texts with no resource library current (since the last window)");
        m_seen = misses;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "desktop_%02d_", ++m_serial);
        rztest::SaveImage(shown, prefix + FileName(name));
        if (differing > kDifferingShare && !rendered.isNull())
            rztest::SaveImage(rendered, prefix + FileName(name) + "_rendered");
        shots.push_back(shot);
    }

    // Runs `open`, which shows the window `find` finds (a modal one: `open`
    // returns once it has closed); takes its picture as soon as it shows,
    // then runs `inside` with it.
    void Through(const std::string& name, const std::function<QWidget*()>& find, const std::function<void()>& open,
                 const std::function<void(QWidget*)>& inside = {}, bool video = false)
    {
        bool done = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* w = find();
            if (!w || !w->isVisible())
                return;
            timer.stop();
            Take(name, w, video);
            const bool failedBefore = ::testing::Test::HasFailure();
            if (inside)
                inside(w);
            // A step that failed half way leaves no modal window behind.
            if (!failedBefore && ::testing::Test::HasFailure() && QApplication::activeModalWidget() == w)
                End(w, IDCANCEL);
            done = true;
        });
        timer.start(20);
        open();
        if (!WaitFor([&] { return done; }, kShowMs * 2))
            shots.push_back({name, {"never opened"}});
        timer.stop();
    }

    std::vector<Shot> shots;

private:
    static std::string Percent(double share)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f %%", share * 100);
        return text;
    }

    // The screen and the rendering of `w`, over the part of it that no other
    // top-level window covers (and that its mask leaves).
    static void Look(QWidget* w, QImage* shown, QImage* rendered, QRegion* compared, double* differing)
    {
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        QScreen* screen = w->window()->screen();
        *shown = screen->grabWindow(0, global.x(), global.y(), global.width(), global.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);
        // A child is rendered within its window: what lies beneath it shows
        // through where it blends.
        QWidget* top = w->window();
        *rendered = top->grab(QRect(w->mapTo(top, QPoint(0, 0)), w->size()))
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
        QRegion region(QRect(QPoint(0, 0), w->size()));
        region &= QRect(screen->geometry().topLeft() - global.topLeft(), screen->geometry().size());
        if (!w->window()->mask().isEmpty() && w->isWindow())
            region &= w->window()->mask();
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (!other->isVisible() || other == w->window() || other->isAncestorOf(w))
                continue;
            bool beneath = false;
            for (QWidget* up = w->window()->parentWidget(); up && !beneath; up = up->parentWidget())
                beneath = up->window() == other;
            if (!beneath)
                region -= QRect(other->mapToGlobal(QPoint(0, 0)) - global.topLeft(), other->size());
        }
        *compared = region;
        long total = 0, off = 0;
        if (shown->size() == rendered->size()) {
            for (const QRect& r : region) {
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    const auto* a = reinterpret_cast<const QRgb*>(shown->constScanLine(y));
                    const auto* b = reinterpret_cast<const QRgb*>(rendered->constScanLine(y));
                    for (int x = r.left(); x <= r.right(); ++x) {
                        ++total;
                        if (std::abs(qRed(a[x]) - qRed(b[x])) > kPixelTolerance ||
                            std::abs(qGreen(a[x]) - qGreen(b[x])) > kPixelTolerance ||
                            std::abs(qBlue(a[x]) - qBlue(b[x])) > kPixelTolerance)
                            ++off;
                    }
                }
            }
        }
        *differing = total ? static_cast<double>(off) / static_cast<double>(total) : 1.0;
    }

    static double FlatShare(const QImage& image, const QRegion& region)
    {
        std::map<QRgb, long> counts;
        long total = 0;
        for (const QRect& r : region)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = r.left(); x <= r.right(); ++x, ++total)
                    ++counts[line[x] & 0xFFFFFF];
            }
        long most = 0;
        for (const auto& [colour, n] : counts)
            most = std::max(most, n);
        return total ? static_cast<double>(most) / static_cast<double>(total) : 1.0;
    }

    ResourceMisses m_seen = AfxResourceMisses();
    int m_serial = 0;
};

class DesktopWindowsChild : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        if (!rztest::IsXvfbChild())
            GTEST_SKIP() << "runs under Xvfb, started by DesktopWindows.EveryWindowShowsItsSkinOnAnXDesktop";
        MainWindowEnv::SetUp();
    }
    void TearDown() override
    {
        if (!rztest::IsXvfbChild())
            return;
        // Each window's verdict, also when a step failed half way.
        for (const Shot& s : m_camera.shots) {
            std::string line = s.name + ": " + (s.faults.empty() ? "shows its skin" : "");
            for (size_t i = 0; i < s.faults.size(); ++i)
                line += (i ? "; " : "") + s.faults[i];
            std::printf("%s\n", line.c_str());
        }
        MainWindowEnv::TearDown();
    }
    void Click(UINT id)
    {
        ASSERT_NE(m_dlg->Button(id), nullptr);
        ClickWnd(m_dlg->Button(id));
        wintest::Pump(10);
    }
    static void Type(CWnd* edit, const char* text)
    {
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(text);
    }

    Camera m_camera;
    bool m_bNoticeStep = false;
};

} // namespace

TEST(DesktopWindows, EveryWindowShowsItsSkinOnAnXDesktop)
{
#if defined(RZ_UNDER_TSAN)
    // It checks looks, not threads, and under ThreadSanitizer it costs
    // minutes; the address sanitizer build runs it.
    GTEST_SKIP() << "not in the ThreadSanitizer build";
#endif
    // A failure shows the child's output: the verdict of each window.
    rztest::RunXvfbChild("DesktopWindowsChild.*");
}

TEST_F(DesktopWindowsChild, EveryWindowAsTheProgramOpensIt)
{
    ASSERT_EQ(AfxGetResourceHandle(), nullptr) << "the test makes no resource library current";
    // Only this run's pictures.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(rztest::ScreenshotDir(), ec))
        if (e.path().filename().string().rfind("desktop_", 0) == 0)
            std::filesystem::remove(e.path(), ec);
    const std::string root = Root();
    std::filesystem::create_directories(root + "/Upgrade");
    {
        std::vector<BYTE> image(30000, 0x33);
        fwtest::StampImageHeader(image, "App", 0x60000000);
        fwtest::WriteFile(root + "/Upgrade/app.bin", image);
    }
    StartRecorder(16, [](rzsim::SimConfig& c) {
        c.fps = 5;
        // A download slow enough to be seen.
        c.download.bytesPerSecond = 20000;
    });
    // The program's connect dialog at start; the test's answer later.
    m_windows.realDialogOnce = true;
    m_windows.answer = false;
    Camera& cam = m_camera;

    // ---- idle: the connect dialog at start, with its address book --------
    m_dlg = new CMainDlg;
    cam.Through(
        "connect dialog", Modal<CConnectDlg>(), [&] { ASSERT_TRUE(m_dlg->Create(103, nullptr)); },
        [&](QWidget* w) {
            cam.Through("address book", Modal<CAddressBookDlg>(),
                        [&] { ClickWnd(WndOf<CConnectDlg>(w)->GetDlgItem(IDC_CONNECT_BOOK)); },
                        [](QWidget* b) { End(b, IDCANCEL); });
            End(w, IDCANCEL);
        });
    m_dlg->ShowWindow(SW_SHOW);
    // A notice nobody asked for (the end of a download, say) is answered
    // once it shows; the steps that look at a notice box take it first.
    m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
        if (m_bNoticeStep)
            return;
        QTimer::singleShot(0, [box] {
            WaitFor([box] { return box->GetSafeHwnd() && box->GetWidget()->isVisible(); }, kShowMs);
            if (auto* m = dynamic_cast<CMessageDlg*>(box))
                std::printf("notice: %s\n", m->m_nLines > 0 ? m->m_szText[0] : "");
            static_cast<CDialog*>(box)->EndDialog(IDOK);
        });
    };
    cam.Through("main window, idle", Shown([&] { return m_dlg; }), [] {});
    cam.Through("local setup", Modal<CLocalSetupDlg>(), [&] { Click(IDC_LSETUP); },
                [](QWidget* w) { End(w, IDCANCEL); });
    cam.Through("local search", Modal<localsearch::CLocalSearchDlg>(), [&] { Click(IDC_LSEARCH); },
                [](QWidget* w) { End(w, IDCANCEL); });
    m_bNoticeStep = true;
    cam.Through("notice box", Modal<CMessageDlg>(), [&] { Click(IDC_VERINFO); }, [](QWidget* w) { End(w, IDOK); });
    m_bNoticeStep = false;

    // ---- live -------------------------------------------------------------
    m_windows.answer = true;
    Click(IDC_CONNECT);
    ASSERT_NE(m_dlg->Session(), nullptr);
    CVideoWnd* video = m_dlg->VideoWindow();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session()->IsLiveOn() && video->GetNewMask() == 0xFFFF; }, rztest::kEventWaitMs));
    // A still picture, so that the screen and the rendering can agree.
    Click(IDC_PLAY_FREEZE);
    cam.Through("main window, live", Shown([&] { return m_dlg; }), [] {});

    PtzPanels* ptz = m_dlg->Ptz();
    cam.Through("pan and zoom panel", Shown([&] { return ptz->PanZoom(); }), [&] { Click(IDC_PAN); });
    ASSERT_NE(ptz->PanZoom(), nullptr);
    CSkinButton& preset = ptz->PanZoom()->m_btn[CPanZoomDlg::kPresetPan];
    ASSERT_TRUE(WaitFor([&] { return preset.IsButtonEnabled() != FALSE; }, kShowMs)) << "the PTZ channel reply";
    cam.Through("preset keypad", Shown([&] { return ptz->Keypad(); }), [&] { ClickWnd(&preset); });
    ASSERT_NE(ptz->Keypad(), nullptr);
    cam.Through("dome menu", Shown([&] { return ptz->DomeMenu(); }),
                [&] { ClickWnd(ptz->Keypad()->GetDlgItem(552)); });
    Click(IDC_PAN);
    ASSERT_TRUE(WaitFor([&] { return ptz->PanZoom() == nullptr && ptz->Keypad() == nullptr; }, kShowMs));

    // The name and password dialogs, and what the names are for.
    auto nameAndOk = [](const char* name) {
        return [name](QWidget* w) {
            auto* dlg = WndOf<CNameInputDlg>(w);
            Type(&dlg->m_editName, name);
            ClickWnd(&dlg->m_btnOk);
        };
    };
    cam.Through("snapshot name dialog", Modal<CNameInputDlg>(), [&] { Click(IDC_SAVE); }, nameAndOk("front"));
    const std::string snapshot = root + "/Saved/front_01.jpg";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(snapshot) && m_dlg->Button(IDC_SAVE)->IsButtonEnabled(); },
                        kShowMs))
        << snapshot << " among " << Listing(root + "/Saved");
    cam.Through("image viewer", Modal<CImageViewDlg>(), [&] {
        cam.Through(
            "image chooser",
            [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, [&] { Click(IDC_LOAD); },
            [&](QWidget* w) {
                auto* chooser = qobject_cast<QFileDialog*>(w);
                // The file's row clicked, once the folder has loaded, then Open.
                auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
                ASSERT_NE(view, nullptr);
                ASSERT_TRUE(WaitFor(
                    [&] {
                        QAbstractItemModel* m = view->model();
                        for (int r = 0; m && r < m->rowCount(view->rootIndex()); ++r) {
                            const QModelIndex i = m->index(r, 0, view->rootIndex());
                            if (i.data().toString() == QStringLiteral("front_01.jpg")) {
                                view->scrollTo(i);
                                wintest::Click(view->viewport(), view->visualRect(i).center());
                            }
                        }
                        return !chooser->selectedFiles().isEmpty();
                    },
                    kShowMs));
                auto* box = chooser->findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                box->button(QDialogButtonBox::Open)->click();
            });
    }, [](QWidget* w) { End(w, IDOK); }, true);
    cam.Through("screen position name dialog", Modal<CNameInputDlg>(), [&] { Click(IDC_SSAVE); }, nameAndOk("desk"));
    cam.Through("screen position list", Modal<CScreenPosListDlg>(), [&] { Click(IDC_SLOAD); },
                [](QWidget* w) { End(w, IDCANCEL); });
    Click(IDC_TOGDOWN);
    m_bNoticeStep = true;
    cam.Through("password dialog", Modal<CPasswordInputDlg>(), [&] { Click(IDC_SYSOFF); },
                [](QWidget* w) { End(w, IDCANCEL); });
    m_bNoticeStep = false;
    Click(IDC_TOGUP);

    // ---- remote search, each menu, and a backup with its progress ---------
    auto pageReady = [](CRemoteSearchDlg* s) {
        return WaitFor([s] { return !s->IsBusy() && s->CurrentView() && s->CurrentView()->GetWidget()->isVisible(); },
                       kShowMs);
    };
    cam.Through(
        "remote search, Search menu",
        [&] {
            QWidget* w = Modal<CRemoteSearchDlg>()();
            auto* s = WndOf<CRemoteSearchDlg>(w);
            return s && !s->IsBusy() && s->CurrentView() ? w : nullptr;
        },
        [&] { Click(IDC_RSEARCH); },
        [&](QWidget* w) {
            auto* s = WndOf<CRemoteSearchDlg>(w);
            const struct {
                SearchTab tab;
                int button;
                const char* name;
            } menus[] = {{SearchTab::Log, 0, "remote search, Log menu"},
                         {SearchTab::Info, 1, "remote search, Info menu (status)"},
                         {SearchTab::Backup, 0, "remote search, Backup menu"}};
            for (const auto& m : menus) {
                ClickWnd(&s->TabButton(m.tab));
                ASSERT_TRUE(WaitFor([&] { return s->Menu(m.tab) != nullptr; }, kShowMs)) << m.name;
                ClickWnd(&s->Menu(m.tab)->Button(m.button));
                ASSERT_TRUE(pageReady(s)) << m.name;
                cam.Take(m.name, w);
            }
            auto* page = dynamic_cast<CBackupDateTimePage*>(s->CurrentView());
            ASSERT_NE(page, nullptr);
            ClickWnd(&page->m_btnCalculate);
            ASSERT_TRUE(WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() != FALSE; }, kShowMs));
            cam.Through("backup name dialog", Modal<CNameInputDlg>(), [&] { ClickWnd(&page->m_btnBackup); },
                        nameAndOk("desk backup"));
        });
    cam.Through("progress window", Shown([&] { return m_dlg->TransferDlg(); }), [] {},
                [&](QWidget*) { ClickWnd(&m_dlg->TransferDlg()->m_btnStop); });
    ASSERT_TRUE(WaitFor([&] { return m_dlg->TransferDlg() == nullptr; }, kShowMs));

    // ---- remote setup, one page of each menu --------------------------------
    cam.Through(
        "remote setup", Modal<CRemoteSetupDlg>(), [&] { Click(IDC_RSETUP); },
        [&](QWidget* w) {
            auto* f = WndOf<CRemoteSetupDlg>(w);
            const char* names[4] = {"remote setup, Display menu", "remote setup, Rec menu", "remote setup, System menu",
                                    "remote setup, Event menu"};
            for (int m = 0; m < 4; ++m) {
                ClickWnd(&f->m_btnTop[m]);
                ASSERT_TRUE(WaitFor([&] { return f->Menu() != nullptr; }, kShowMs)) << names[m];
                ClickWnd(f->Menu()->Button(SetupMenuSpec(m).buttons.front().id));
                ASSERT_TRUE(WaitFor([&] { return f->CurrentPage() != nullptr; }, kShowMs)) << names[m];
                cam.Take(names[m], w);
            }
            End(w, IDCANCEL);
        });

    // ---- firmware -------------------------------------------------------------
    m_bNoticeStep = true;
    cam.Through("firmware window", Modal<CFwUpgradeDlg>(), [&] {
        cam.Through("firmware question", Modal<CMessageDlg>(), [&] { Click(IDC_FIRMUP); },
                    [](QWidget* w) { End(w, IDOK); });
    }, [](QWidget* w) { End(w, IDCANCEL); });
    m_bNoticeStep = false;

    // ---- full screen: its toolbar, picture-in-picture and zoom -------------
    // A still picture again (the windows since may have restarted live): on a
    // slow machine the screen is a frame behind a moving one.
    if (!m_dlg->Session()->IsLiveBlocked())
        Click(IDC_PLAY_FREEZE);
    ASSERT_TRUE(m_dlg->Session()->IsLiveBlocked());
    Click(IDC_SPLIT_FIRST);
    cam.Through("full-screen toolbar", Shown([&] { return video->GetLayoutToolbar(); }), [&] { Click(IDC_FULL); });
    cam.Through("full screen", Shown([&] { return video; }), [] {}, {}, true);
    ASSERT_NE(video->GetLayoutToolbar(), nullptr);
    cam.Through("picture-in-picture", Shown([&] { return video->GetPipView(); }),
                [&] { ClickWnd(video->GetLayoutToolbar()->Button(kToolbarZoomId)); }, {}, true);
    cam.Through("digital zoom", Shown([&] { return video->GetDigitalZoom(); }), [] {});
    video->GetLayoutToolbar()->ShowToolbar(TRUE);
    ClickWnd(video->GetLayoutToolbar()->Button(409));
    ASSERT_TRUE(WaitFor([&] { return !video->IsFullScreen(); }, kShowMs));
    cam.Through("main window, after full screen", Shown([&] { return m_dlg; }), [] {});

    Click(IDC_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() == nullptr; }, kShowMs));

    const auto failed = std::count_if(cam.shots.begin(), cam.shots.end(), [](const Shot& s) { return !s.faults.empty(); });
    EXPECT_EQ(failed, 0);
    EXPECT_GE(cam.shots.size(), 34u) << "a window of the table was left out";
}
