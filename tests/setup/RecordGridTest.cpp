// The motion region, record schedule and schedule profile pages: their
// plain-data side as tables, and the pages in the setup frame with real
// widgets and real mouse events over an image made here, the camera
// pictures from a fake source.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "session/SessionWnd.h"
#include "setup/RecordGridModel.h"
#include "setup/RecordGridPages.h"
#include "setup/RemoteSetupDlg.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestPaths.h"

using namespace setupdb;
using namespace recgrid;

namespace {

HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

std::string BundleText(void*, UINT id) { return ResLoadString(Bundle(), id); }

PageContext Context()
{
    PageContext ctx;
    ctx.dbMajor = 3;
    ctx.dbMinor = 12;
    ctx.text = &BundleText;
    return ctx;
}

// A pattern everywhere, then plausible values in the grid fields.
std::vector<BYTE> MakeImage()
{
    std::vector<BYTE> image(kImageSize);
    std::mt19937 rng(11);
    for (BYTE& b : image)
        b = static_cast<BYTE>(rng() | 0x10);
    image[0] = 3, image[1] = 12;
    for (int cam = 0; cam < 16; ++cam)
        for (int i = 0; i < kMotionCells; ++i)
            image[MotionOffset(0, 0, 0) + kMotionCells * cam + i] = static_cast<BYTE>((i + cam) % 3 == 0);
    for (int d = 0; d < kDays; ++d)
        for (int h = 0; h < kHours; ++h)
            image[ScheduleOffset(d, h)] = static_cast<BYTE>((d + h) % 9);
    for (int p = 1; p <= 8; ++p) {
        BYTE* r = &image[10480 + 16 * (p - 1)];
        r[0] = 0, r[1] = static_cast<BYTE>(p % 2 ? 1 : 6), r[2] = 2, r[3] = 6;
        r[5] = static_cast<BYTE>(p % 4);
        for (int s = 0; s < 4; ++s)
            r[6 + s] = static_cast<BYTE>((p + s) % 4);
    }
    return image;
}

// Offsets whose byte differs.
std::map<UINT, BYTE> Changed(const std::vector<BYTE>& before, const std::vector<BYTE>& after)
{
    std::map<UINT, BYTE> out;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            out[static_cast<UINT>(i)] = after[i];
    return out;
}

// Camera n's picture: a flat colour per camera, bottom-up BGR.
class FakePictures : public IChannelPictureSource {
public:
    BOOL GrabChannelPicture(CMotionGridCtrl* grid, int channel) override
    {
        ++grabs;
        if (!grid || !withPicture[static_cast<size_t>(channel & 15)])
            return FALSE;
        const int w = 352, h = 240;
        std::vector<BYTE> pic(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < pic.size(); i += 3)
            pic[i] = 40, pic[i + 1] = 100, pic[i + 2] = static_cast<BYTE>(10 * channel);
        if (!grid->SetPicture(this, pic.data(), 0, w, h))
            return FALSE;
        grid->m_bHasPicture = 1;
        return TRUE;
    }
    int grabs = 0;
    std::array<bool, 16> withPicture{};
};

class GridHost : public IRemoteSetupHost {
public:
    CSessionWnd* Session() override { return session.get(); }
    std::span<BYTE> Image() override { return image; }
    HINSTANCE Resources() override { return resources; }
    BYTE Opacity() override { return 255; }
    void PostNotice(CWnd*, int, int) override {}
    CWnd* Owner() override { return nullptr; }
    SetupCaps Caps() override { return caps; }
    IChannelPictureSource* PictureSource() override { return &pictures; }
    std::vector<BYTE> image;
    SetupCaps caps;
    HINSTANCE resources = nullptr;
    NullSessionHost sessionHost;
    std::unique_ptr<CSessionWnd> session;
    FakePictures pictures;
};

void Click(CWnd& w, QPoint at = QPoint(5, 5)) { wintest::Click(w.GetWidget(), at); }
void Drag(CWnd& w, QPoint from, QPoint to)
{
    QWidget* q = w.GetWidget();
    wintest::Mouse(q, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(q, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class GridPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame's own copy of the bundle, loaded and freed like the main
        // window's.
        host.resources = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE);
        ASSERT_NE(host.resources, nullptr);
        m_saved = AfxGetResourceHandle();
        host.image = MakeImage();
        host.session = std::make_unique<CSessionWnd>(&host.sessionHost);
    }
    void TearDown() override
    {
        if (frame) {
            frame->DestroyWindow();
            delete frame;
        }
        wintest::FlushDeletes();
        AfxSetResourceHandle(m_saved);
        FreeResourceLibrary(host.resources);
    }
    void Open()
    {
        frame = new CRemoteSetupDlg(host);
        ASSERT_TRUE(frame->Create(IDD_REMOTE_SETUP, nullptr));
        frame->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        served = host.image; // the frame holds the image from here on
    }
    template <class Page> Page* Show(SetupPageId id)
    {
        frame->ShowPage(id);
        wintest::Pump(20);
        return dynamic_cast<Page*>(frame->CurrentPage());
    }

    GridHost host;
    std::vector<BYTE> served;
    CRemoteSetupDlg* frame = nullptr;
    HINSTANCE m_saved = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Tables

TEST(GridTables, CellAddresses)
{
    EXPECT_EQ(MotionByte(15, 8, 10), 1583);
    EXPECT_EQ(MotionOffset(15, 8, 10), 2351u);
    EXPECT_EQ(MotionOffset(0, 0, 0), 768u);
    EXPECT_EQ(ScheduleByte(3, 13), 85);
    EXPECT_EQ(ScheduleOffset(3, 13), 2469u);
    EXPECT_EQ(ScheduleOffset(6, 23), 2384u + 167u);
}

TEST(GridTables, HourBand)
{
    struct Case {
        int x, y, hour;
    } cases[] = {
        {11, 39, 0}, {63, 54, 0}, {30, 55, 1}, {30, 399, 23}, {30, 385, 23}, {30, 384, 22},
        {10, 200, -1}, {64, 200, -1}, {30, 38, -1}, {30, 400, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HourOfBand(c.x, c.y), c.hour) << c.x << "," << c.y;
}

TEST(GridTables, SlotChoicesAndSummaries)
{
    std::vector<BYTE> bytes(kImageSize, 0x33);
    SetupImage image(bytes);
    const PageContext ctx = Context();
    // Item 2 for slot 2 of profile 4: normal, level 2.
    ASSERT_TRUE(ChooseSlot(image, 4, 2, 2));
    EXPECT_EQ(bytes[10530], 0);
    EXPECT_EQ(bytes[10536], 2);

    struct Case {
        int slot, item;
        BYTE type;
    } types[] = {{0, 4, 1}, {0, 5, 2}, {0, 6, 4}, {0, 7, 5}, {0, 8, 6}, {1, 4, 1}, {1, 6, 4}, {1, 7, 6}, {3, 5, 2}};
    for (const Case& c : types) {
        ASSERT_TRUE(ChooseSlot(image, 2, c.slot, c.item));
        EXPECT_EQ(bytes[10480 + 16 + c.slot], c.type) << c.slot << "/" << c.item;
    }
    // Answers no chooser gives, and profile 0: nothing written.
    const std::vector<BYTE> before = bytes;
    EXPECT_FALSE(ChooseSlot(image, 2, 0, 9));
    EXPECT_FALSE(ChooseSlot(image, 2, 1, 8));
    EXPECT_FALSE(ChooseSlot(image, 2, 4, 0));
    EXPECT_FALSE(ChooseSlot(image, 0, 0, 1));
    EXPECT_FALSE(ChooseSlot(image, 9, 0, 1));
    EXPECT_EQ(bytes, before);

    // Summaries and byte 5: (types, levels) -> summary, byte 5.
    struct Summary {
        std::array<BYTE, 4> types, levels;
        const char* text;
        BYTE byte5;
    } summaries[] = {
        {{0, 1, 2, 6}, {0, 0, 0, 0}, "N1 + Al + M ", 0},
        {{6, 6, 6, 6}, {0, 0, 0, 0}, "None", 0x77},
        {{3, 0, 5, 4}, {0, 3, 0, 0}, "S + N4 + D + Au ", 3},
        {{0, 7, 0, 0xFF}, {9, 0, 1, 0}, "N2 ", 9}, // level 9 and type 7: no abbreviation
    };
    for (const Summary& s : summaries) {
        BYTE* r = &bytes[10480 + 16 * 6];
        for (int i = 0; i < 4; ++i)
            r[i] = s.types[i], r[6 + i] = s.levels[i];
        r[5] = 0x77;
        UpdateSummaryByte(image, 7);
        EXPECT_EQ(ProfileSummary(image, ctx, 7), s.text);
        EXPECT_EQ(r[5], s.byte5) << s.text;
    }
    EXPECT_EQ(ProfileSummary(image, ctx, 0), "N1 (Fixed)");

    // Slot labels: levels above 3 and types 3 and above 6 show nothing.
    BYTE* r = &bytes[10480 + 16 * 6];
    const BYTE t[4] = {0, 3, 7, 5}, l[4] = {4, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        r[i] = t[i], r[6 + i] = l[i];
    EXPECT_EQ(SlotText(image, ctx, 7, 0), "");
    EXPECT_EQ(SlotText(image, ctx, 7, 1), "");
    EXPECT_EQ(SlotText(image, ctx, 7, 2), "");
    EXPECT_EQ(SlotText(image, ctx, 7, 3), ctx.Text(5210));
    EXPECT_EQ(SlotText(image, ctx, 0, 0), ctx.Text(5208) + " 1");
    EXPECT_EQ(SlotText(image, ctx, 0, 2), ctx.Text(5243));
    EXPECT_EQ(SlotItems(ctx, 0).size(), 9u);
    EXPECT_EQ(SlotItems(ctx, 3).size(), 8u);
}

TEST(GridTables, OpeningStepsWriteOnlyTheirBytes)
{
    const std::vector<BYTE> served = MakeImage();
    std::vector<BYTE> bytes = served;
    bytes[MotionOffset(4, 2, 3)] = 2;
    bytes[MotionOffset(5, 0, 0)] = 7; // another camera: untouched
    bytes[ScheduleOffset(6, 23)] = 9;
    bytes[ScheduleOffset(0, 0)] = 0xFF;
    bytes[10480 + 16 * 2 + 5] = 0x55;
    const std::vector<BYTE> before = bytes;
    SetupImage image(bytes);

    const auto shown = ShowMotionCamera(image, 4);
    EXPECT_EQ(shown[11 * 2 + 3], 0);
    EXPECT_EQ(Changed(before, bytes), (std::map<UINT, BYTE>{{MotionOffset(4, 2, 3), 0}}));

    std::vector<BYTE> step = bytes;
    const auto week = ShowWeek(image);
    EXPECT_EQ(week[ScheduleByte(6, 23)], 8);
    EXPECT_EQ(Changed(step, bytes), (std::map<UINT, BYTE>{{ScheduleOffset(6, 23), 8}, {ScheduleOffset(0, 0), 8}}));

    step = bytes;
    AlignProfiles(image);
    // Profile 3's first normal slot is slot 0, level (3 + 0) % 4.
    EXPECT_EQ(Changed(step, bytes), (std::map<UINT, BYTE>{{10480 + 16 * 2 + 5, 3}}));

    // A short image: nothing read or written past it.
    static int faults;
    faults = 0;
    const WriteFaultHook saved = SetWriteFaultHook([](const char*) { ++faults; });
    std::vector<BYTE> shortBytes(800, 2);
    SetupImage shortImage(shortBytes);
    const auto cut = ShowMotionCamera(shortImage, 0);
    EXPECT_EQ(std::count(shortBytes.begin() + 768, shortBytes.end(), 0), 32);
    EXPECT_EQ(cut[98], 0);
    EXPECT_EQ(faults, 99 - 32);
    SetWriteFaultHook(saved);
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(GridPagesTest, MotionPageNormalisesTheShownCameraAndEditsItsCellsOverThePicture)
{
    host.image[MotionOffset(0, 1, 1)] = 2; // shown as off, written back as 0
    host.image[MotionOffset(3, 0, 0)] = 5; // camera 3 is never shown here
    host.pictures.withPicture[0] = true;
    Open();
    auto* page = Show<CMotionRegionPage>(SetupPageId::MotionRegion);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Changed(served, host.image), (std::map<UINT, BYTE>{{MotionOffset(0, 1, 1), 0}}));
    EXPECT_GE(host.pictures.grabs, 1);

    // The picture refreshes (ten times a second) while the page is shown.
    // The wait allows for a slow, loaded machine: the check is that the
    // refresh repeats, not its rate.
    const int before = host.pictures.grabs;
    EXPECT_TRUE(wintest::WaitFor([&] { return host.pictures.grabs - before >= 2; }, rztest::kEventWaitMs))
        << host.pictures.grabs - before << " refreshes";

    // A click on row 0, column 0 (served 1) and a drag over row 2, columns
    // 0-2 (served 0, 0, 1).
    const std::vector<BYTE> opened = host.image;
    Click(page->m_grid, QPoint(5, 5));
    Drag(page->m_grid, QPoint(3, 70), QPoint(90, 80));
    EXPECT_EQ(Changed(opened, host.image),
              (std::map<UINT, BYTE>{{MotionOffset(0, 0, 0), 0},
                                    {MotionOffset(0, 2, 0), 1},
                                    {MotionOffset(0, 2, 1), 1},
                                    {MotionOffset(0, 2, 2), 0}}));
    const QImage shot = page->m_grid.GetWidget()->grab().toImage();
    rztest::SaveScreenshot(frame->GetWidget(), "setup_motion_region");
    // An on cell shows the tinted picture (blue 40 - 80 -> 0, green 180,
    // red 0 + 80), an off cell the picture.
    EXPECT_EQ(shot.pixel(33 * 0 + 16, 32 * 2 + 16) & 0xFFFFFF, qRgb(80, 180, 0) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(33 * 2 + 16, 32 * 2 + 16) & 0xFFFFFF, qRgb(0, 100, 40) & 0xFFFFFF);

    // All Check on camera 15 sets its 99 bytes and nothing else; camera 15
    // has no picture, so the grid shows the bitmaps.
    Click(page->m_btnCamera[15]);
    EXPECT_EQ(page->Camera(), 15);
    EXPECT_EQ(page->m_grid.m_bHasPicture, 0);
    const std::vector<BYTE> cam15 = host.image;
    Click(page->m_btnCheckAll);
    const auto all = Changed(cam15, host.image);
    EXPECT_EQ(all.size(), static_cast<size_t>(std::count(cam15.begin() + MotionOffset(15, 0, 0),
                                                         cam15.begin() + MotionOffset(15, 0, 0) + 99, 0)));
    for (const auto& [at, v] : all) {
        EXPECT_GE(at, MotionOffset(15, 0, 0));
        EXPECT_LE(at, MotionOffset(15, 8, 10));
        EXPECT_EQ(v, 1);
    }
    rztest::SaveScreenshot(frame->GetWidget(), "setup_motion_region_no_picture");
    Click(page->m_btnClearAll);
    EXPECT_EQ(std::count(host.image.begin() + MotionOffset(15, 0, 0), host.image.begin() + MotionOffset(15, 0, 0) + 99,
                         0),
              99);

    // Back to the record kind 2 page: the timer stops with the page.
    Click(page->m_btnBack);
    wintest::Pump(20);
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::RecordKind2);
    const int after = host.pictures.grabs;
    // The grabs come by a timer, so no event marks one that does not come:
    // the pause gives a timer left running the chance to show.
    wintest::Pump(300);
    EXPECT_EQ(host.pictures.grabs, after);
}

TEST_F(GridPagesTest, MotionPageShowsOneCameraButtonPerChannel)
{
    host.caps.channels = 4;
    Open();
    auto* page = Show<CMotionRegionPage>(SetupPageId::MotionRegion);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(page->m_btnCamera[i].IsWindowVisible() != FALSE, i < 4) << i;
}

TEST_F(GridPagesTest, SchedulePageIsReadOnlyClampsHoursAndOpensTheProfiles)
{
    host.image[ScheduleOffset(2, 5)] = 9;
    Open();
    auto* page = Show<CRecordSchedulePage>(SetupPageId::RecordSchedule);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HasGrid());
    EXPECT_EQ(Changed(served, host.image), (std::map<UINT, BYTE>{{ScheduleOffset(2, 5), 8}}));
    EXPECT_EQ(page->m_grid.GetCell(7 * 5 + 2)->m_nValue, 8);
    const std::vector<BYTE> opened = host.image;
    Click(page->m_grid, QPoint(20, 20));
    Drag(page->m_grid, QPoint(5, 5), QPoint(300, 300));
    EXPECT_EQ(host.image, opened) << "clicks on the overview change nothing";
    rztest::SaveScreenshot(frame->GetWidget(), "setup_record_schedule");

    Click(page->m_btnProfiles);
    wintest::Pump(20);
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::ScheduleProfile);
}

TEST_F(GridPagesTest, WithoutASessionNoGridIsBuiltButHoursAreStillClamped)
{
    host.session.reset();
    host.image[ScheduleOffset(0, 0)] = 200;
    Open();
    auto* page = Show<CRecordSchedulePage>(SetupPageId::RecordSchedule);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->HasGrid());
    EXPECT_EQ(page->m_grid.GetSafeHwnd(), nullptr);
    EXPECT_EQ(host.image[ScheduleOffset(0, 0)], 8);

    auto* profiles = Show<CScheduleProfilePage>(SetupPageId::ScheduleProfile);
    ASSERT_NE(profiles, nullptr);
    EXPECT_FALSE(profiles->HasGrid());
    // The profile controls still work.
    Click(profiles->m_radios[5]);
    EXPECT_EQ(profiles->Profile(), 5);
    Click(profiles->m_btnFill);
    EXPECT_EQ(std::count(host.image.begin() + ScheduleOffset(0, 0), host.image.begin() + ScheduleOffset(6, 23) + 1, 5),
              168);
}

TEST_F(GridPagesTest, ProfilePagePaintsTheWeekAndEditsProfileSlots)
{
    host.image[10480 + 16 * 4 + 5] = 0x44; // profile 5's byte 5 out of line
    Open();
    auto* page = Show<CScheduleProfilePage>(SetupPageId::ScheduleProfile);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HasGrid());
    EXPECT_EQ(Changed(served, host.image), (std::map<UINT, BYTE>{{10480 + 16 * 4 + 5, 5 % 4}}));

    // A frameless window of its own, centred on the frame.
    CRect pr, fr;
    page->GetWindowRect(&pr);
    frame->GetWindowRect(&fr);
    EXPECT_EQ(pr.Width(), 816);
    EXPECT_EQ(pr.Height(), 437);
    EXPECT_LE(std::abs(pr.CenterPoint().x - fr.CenterPoint().x), 1);
    EXPECT_LE(std::abs(pr.CenterPoint().y - fr.CenterPoint().y), 1);
    EXPECT_FALSE(page->GetStyle() & WS_CHILD);

    // Profile 0 is selected: its slot labels open nothing, and the grid
    // paints 0.
    EXPECT_EQ(page->Profile(), 0);
    Click(page->Label(29));
    EXPECT_EQ(frame->ListPopup(), nullptr);
    Click(page->m_grid, QPoint(50 * 1 + 5, 15 * 1 + 5)); // day 1, hour 1 held 2
    EXPECT_EQ(host.image[ScheduleOffset(1, 1)], 0);

    // Profile 4 (slots N1, none, motion, none), slot 2, item 1: normal N2.
    Click(page->m_radios[4]);
    EXPECT_EQ(page->Profile(), 4);
    Click(page->Label(29 + 2));
    ASSERT_NE(frame->ListPopup(), nullptr);
    EXPECT_EQ(frame->ListPopup()->Count(), 8);
    const std::vector<BYTE> beforeSlot = host.image;
    Click(*frame->ListPopup()->Label(1));
    wintest::Pump(10);
    EXPECT_EQ(Changed(beforeSlot, host.image), (std::map<UINT, BYTE>{{10530, 0}, {10536, 1}}));
    CString text;
    page->Label(16 + 4).GetWindowText(text);
    EXPECT_EQ(std::string(text), "N1 + N2 ");
    page->Label(29 + 2).GetWindowText(text);
    EXPECT_EQ(std::string(text), ResLoadString(host.resources, 5208) + " 2");

    // Day fill, hour band and drag paint profile 4.
    Click(page->Label(3)); // Wednesday
    for (int h = 0; h < 24; ++h)
        ASSERT_EQ(host.image[ScheduleOffset(3, h)], 4) << h;
    EXPECT_EQ(page->m_grid.GetCell(7 * 10 + 3)->m_nValue, 4) << "the grid is reloaded";
    Click(*page, QPoint(30, 399));
    Click(*page, QPoint(30, 39));
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(host.image[ScheduleOffset(d, 23)], 4) << d;
        EXPECT_EQ(host.image[ScheduleOffset(d, 0)], 4) << d;
    }
    Drag(page->m_grid, QPoint(5, 15 * 5 + 2), QPoint(60, 15 * 6 + 2)); // days 0-1, hours 5-6
    EXPECT_EQ(host.image[ScheduleOffset(1, 6)], 4);
    EXPECT_EQ(host.image[ScheduleOffset(0, 5)], 4);
    rztest::SaveScreenshot(page->GetWidget(), "setup_schedule_profile");

    // All Check with profile 5.
    Click(page->m_radios[5]);
    Click(page->m_btnFill);
    EXPECT_EQ(std::count(host.image.begin() + ScheduleOffset(0, 0), host.image.begin() + ScheduleOffset(6, 23) + 1, 5),
              168);
    EXPECT_EQ(page->m_grid.GetCell(100)->m_nValue, 5);

    // Back: the record schedule page, and the profile window is gone.
    Click(page->m_btnBack);
    wintest::Pump(20);
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::RecordSchedule);
}

TEST_F(GridPagesTest, ProfilePageDragsByItsBackgroundButNotOverTheHourBand)
{
    Open();
    auto* page = Show<CScheduleProfilePage>(SetupPageId::ScheduleProfile);
    ASSERT_NE(page, nullptr);
    auto hit = [&](int x, int y) {
        CPoint p(x, y);
        page->ClientToScreen(&p);
        return page->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hit(30, 200), HTCLIENT);
    EXPECT_EQ(hit(11, 39), HTCLIENT);
    EXPECT_EQ(hit(63, 399), HTCLIENT);
    EXPECT_EQ(hit(5, 200), HTCAPTION);
    EXPECT_EQ(hit(600, 20), HTCAPTION);
    EXPECT_EQ(hit(30, 420), HTCAPTION);

    // The mouse passing over the background ends an open picker, before
    // any press; over the hour band it does not.
    Click(page->m_radios[2]);
    Click(page->Label(29));
    ASSERT_NE(frame->ListPopup(), nullptr);
    wintest::Mouse(page->GetWidget(), QEvent::MouseMove, QPoint(30, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_NE(frame->ListPopup(), nullptr) << "over the hour band";
    wintest::Mouse(page->GetWidget(), QEvent::MouseMove, QPoint(600, 20), Qt::NoButton, Qt::NoButton);
    wintest::FlushDeletes();
    EXPECT_EQ(frame->ListPopup(), nullptr);
    // And so does pressing it.
    Click(page->Label(29));
    ASSERT_NE(frame->ListPopup(), nullptr);
    wintest::Click(page->GetWidget(), QPoint(600, 20));
    wintest::FlushDeletes();
    EXPECT_EQ(frame->ListPopup(), nullptr);
}
