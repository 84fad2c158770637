// The ETC, smart, PTZ, PTZ limit, PTZ controller and alarm timer pages end to
// end over loopback: the test recorder pushes its option tables, the frame
// runs with real widgets and real mouse and key events, OK is pressed and
// the recorder's received image is compared byte by byte with what it
// served (multi-byte fields big-endian).
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "setup/RecordKindPages.h"
#include "setup/SystemEtcPages.h"
#include "tests/setup/SetupE2EFixture.h"
#include "tests/support/Screenshot.h"
#include "tools/recorder-sim/SimOptionTables.h"

using namespace rzsim;
using setuptest::Bundle;
using setuptest::Changes;
using setuptest::Click;
using setuptest::DragTo;

namespace {

// Copies a window's caption through a CString into a std::string, so expectations can compare what
// a label shows.
std::string TextOf(CWnd& w)
{
    CString text;
    w.GetWindowText(text);
    return text.GetString();
}

// Adds page accessors to the shared driver. Ptz serves both the PTZ setup and the PTZ controller
// menus, because both show a CPtzSetupPage and the page's IsController tells them apart.
struct Driver : setuptest::Driver {
    CPtzSetupPage* Ptz() const { return Page<CPtzSetupPage>(); }
    // Record kind 1's More leads to the alarm timer page.
    CAlarmTimerPage* AlarmTimer()
    {
        // Record kind 1 has to be the current page before its More button can be clicked. If that
        // page did not open, the result is nullptr and nothing is clicked.
        Menu(1, SetupPageId::RecordKind1);
        auto* kind = Page<CRecordKindPage>();
        if (!kind)
            return nullptr;
        Click(kind->m_btnCommand);
        // Lets the page switch that the click starts run before the frame is asked for the new
        // page.
        wintest::Pump(10);
        return Page<CAlarmTimerPage>();
    }
};

class SystemEtcE2E : public setuptest::SessionE2E<Driver> {
protected:
    // Builds the recorder's configuration from a seeded image. Only a Random image is left exactly
    // as generated, so hostile bytes reach the pages. The basic table is pushed every time, and
    // the extended table only when ex is set.
    static SimConfig Config(SimOptionScript script, bool ex, SimImageKind kind = SimImageKind::Realistic,
                            uint32_t seed = 1)
    {
        SimConfig c;
        SimImageOptions o;
        o.kind = kind;
        o.seed = seed;
        c.setupImage = BuildSetupImage(o);
        if (kind != SimImageKind::Random) {
            PutSystemEtcFields(c.setupImage);
            // The recorder's first language: the basic page, which the System
            // menu opens first, then has no language to put right, so a row's
            // bytes are only its own.
            c.setupImage[2660] = 0;
        }
        c.pushes |= push::SysEtcInfo | (ex ? push::SysEtcInfoEx : 0);
        c.optionTables = script;
        return c;
    }

    // The option tables come right after the login.
    void AfterLogin(const SimConfig& config) override
    {
        // Holds the session's record lock while it checks, until the pushed table has arrived byte
        // for byte. With ex it also waits for m_bEtcValid. Without this wait the pages could be
        // driven while their lists are still empty.
        const bool ex = (config.pushes & push::SysEtcInfoEx) != 0;
        const std::vector<uint8_t> table = BuildOptionTable(config.optionTables);
        ASSERT_TRUE(wintest::WaitFor(
            [&] {
                CSingleLock lock(session->RecordLock());
                const PushedRecords& r = session->Records();
                // std::equal compares only table.size() bytes, starting at the front of
                // m_sysEtcInfo, so the stored buffer may be longer than the table.
                return std::equal(table.begin(), table.end(), r.m_sysEtcInfo.begin()) && (!ex || r.m_bEtcValid);
            },
            rztest::kEventWaitMs));
    }
};

// Every page and every tab, every list opened and closed without a choice.
// A number picker reports its value when it closes: it is opened only where
// the stored values are in range, so that closing it writes nothing.
void VisitAll(Driver& d, bool screenshots, const std::string& tag, bool numbers)
{
    // The tag prefixes every file name, so the four cases of the hostile test do not overwrite
    // each other's screenshots.
    auto shot = [&](const std::string& name) {
        if (screenshots)
            rztest::SaveScreenshot(d.f->GetWidget(), "setup_system_" + tag + name);
    };
    // Opens a list and closes it again without choosing anything, so that only the act of opening
    // is exercised.
    auto openList = [&](CSkinStatic& label) {
        Click(label);
        d.f->ClosePopups();
    };
    d.Menu(2, SetupPageId::Etc);
    ASSERT_NE(d.Page<CEtcPage>(), nullptr);
    shot("etc");
    openList(d.Page<CEtcPage>()->m_labels[3]);
    if (numbers)
        openList(d.Page<CEtcPage>()->m_labels[1]);
    d.Menu(2, SetupPageId::Smart);
    ASSERT_NE(d.Page<CSmartPage>(), nullptr);
    shot("smart");
    // Both PTZ menus use the same page class. The controller shows one row and the receiver page
    // shows sixteen, so the row count and the screenshot names follow IsController.
    for (SetupPageId id : {SetupPageId::PtzSetup, SetupPageId::PtzController}) {
        d.Menu(2, id);
        CPtzSetupPage* p = d.Ptz();
        ASSERT_NE(p, nullptr);
        for (int t = 0; t < 3; ++t) {
            Click(p->m_btnTab[t]);
            shot(std::string(p->IsController() ? "ptz_controller_tab" : "ptz_setup_tab") + std::to_string(t));
            for (int r = 0; r < (p->IsController() ? 1 : 16); ++r) {
                Click(p->m_values[r]);
                // On empty or hostile tables a click may open no list, so the popup is checked
                // before it is captured.
                if (screenshots && r == 0 && d.f->ListPopup())
                    rztest::SaveScreenshot(d.f->ListPopup()->GetWidget(),
                                           "setup_system_" + tag + (p->IsController() ? "controller" : "ptz") +
                                               "_list" + std::to_string(t));
                d.f->ClosePopups();
            }
        }
    }
    // The limit page is reached through Next on the PTZ setup page, and the Pump lets that switch
    // finish.
    d.Menu(2, SetupPageId::PtzSetup);
    Click(d.Ptz()->m_btnNext);
    wintest::Pump(10);
    CPtzLimitPage* limit = d.Page<CPtzLimitPage>();
    ASSERT_NE(limit, nullptr);
    for (int t = 0; t < 4; ++t) {
        Click(limit->m_btnTab[t]);
        shot("ptz_limit_tab" + std::to_string(t));
    }
    // Opening record kind 1 on the way to More writes bytes of its own. KindOneOpeningWrites
    // predicts those bytes, and the hostile test expects them.
    CAlarmTimerPage* alarm = d.AlarmTimer();
    ASSERT_NE(alarm, nullptr);
    for (int t = 0; t < 2; ++t) {
        Click(alarm->m_btnTab[t]);
        shot("alarm_timer_tab" + std::to_string(t));
        openList(alarm->m_labels[1]);
        // On tab 0, label 3 is the duration number, which is opened only when numbers allows it.
        // On tab 1 it is the key switch input list, which is always opened.
        if (numbers || t == 1)
            openList(alarm->m_labels[3]);
    }
}

// What record kind 1's page writes when it opens (on the way to More):
// disabled cameras record nothing, and a camera that records nothing has no
// audio.
Changes KindOneOpeningWrites(const std::vector<uint8_t>& img)
{
    // Works on a copy, so ChangedBytes can diff the copy against the untouched image.
    std::vector<uint8_t> now = img;
    for (uint32_t ch = 0; ch < 16; ++ch) {
        // The second check reads the value the first one may have just cleared. Example: channel 3
        // with 10175=0, 691=5 and 694=1 ends with 691=0 and 694=0, which is two changes.
        if (now[10172 + ch] == 0)
            now[688 + ch] = 0;
        if (now[688 + ch] == 0)
            now[704 + ch] = 0;
    }
    return ChangedBytes(img, now);
}

} // namespace

// Each row starts from a fresh connection to the same scripted image. Its expected Changes are
// offset and value pairs that the recorder received and that differ from what it served.
TEST_F(SystemEtcE2E, ScriptTable)
{
    ASSERT_TRUE(Bundle());
    struct Row {
        const char* name;
        bool ex;
        std::function<void(Driver&)> script;
        Changes expected;
    };
    const Row rows[] = {
        {"ETC 75 stores 60", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::Etc);
             d.Enter(d.Page<CEtcPage>()->m_labels[1], "75");
             // 75 is above the allowed range, so it clamps to 60 both on screen and in the byte.
             EXPECT_EQ(TextOf(d.Page<CEtcPage>()->m_labels[1]), "60 min");
         },
         {{10191, 60}}},
        {"ETC: the stored value and the stored item again write nothing", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::Etc);
             d.Enter(d.Page<CEtcPage>()->m_labels[1], "30");
             // Entering 30 and picking item 1 leave the row empty, which means both equal what the
             // realistic image already stores.
             Click(d.Page<CEtcPage>()->m_labels[3]);
             d.Pick(1);
         },
         {}},
        {"smart: option on, level dragged to 7, state off", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::Smart);
             auto* p = d.Page<CSmartPage>();
             Click(p->m_on[1]);
             Click(p->m_off[0]);
             DragTo(p->m_slider, 7);
             EXPECT_EQ(TextOf(p->m_labels[3]), "07 °C");
         },
         {{4516, 0}, {4517, 7}, {4518, 1}}},
        {"PTZ: the second extended name is protocol 3", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzSetup);
             Click(d.Ptz()->m_btnTab[1]);
             Click(d.Ptz()->m_values[2]);
             // With the extended table the receiver list has three names, and position 1 maps to
             // recorder protocol 3.
             ASSERT_EQ(d.f->ListPopup()->Count(), 3);
             d.Pick(1);
             EXPECT_EQ(TextOf(d.Ptz()->m_values[2]), "PELCO-P");
         },
         {{3124 + 2, 3}}},
        {"PTZ without the extended table: the protocol behind the position, baud 5 clamps to 2", false,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzSetup);
             Click(d.Ptz()->m_btnTab[1]);
             Click(d.Ptz()->m_values[4]);
             // Without the extended table the positions still map to recorder indices 0, 3 and 7,
             // so item 2 stores 7.
             d.Pick(2); // RSK-4100, protocol 7 with two rates
             Click(d.Ptz()->m_values[5]);
             // The baud byte of row 5 holds 5 beforehand. Protocol 0 offers three rates, indices 0
             // to 2, so the baud clamps to 2.
             d.Pick(0); // protocol 0 with three rates
         },
         {{3124 + 4, 7}, {3124 + 5, 0}, {3140 + 5, 2}}},
        {"PTZ: +1 on checked rows 3 and 9", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzSetup);
             Click(d.Ptz()->m_checks[3]);
             Click(d.Ptz()->m_checks[9]);
             Click(d.Ptz()->m_values[3]);
             // Item 7 on the ID tab steps each checked row from its own value. Row 3 goes from 3
             // to 4 and row 9 from 9 to 10, and the slider of row 9 follows.
             d.Pick(7);
             EXPECT_EQ(d.Ptz()->m_sliders[9].GetPos(), 10);
         },
         {{3108 + 3, 4}, {3108 + 9, 10}}},
        {"PTZ: a tab switch clears the row marks", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzSetup);
             Click(d.Ptz()->m_btnCheckAll);
             // Switching tabs clears every mark that Check All set, so the pick afterwards writes
             // row 0 alone.
             Click(d.Ptz()->m_btnTab[2]);
             Click(d.Ptz()->m_btnTab[0]);
             Click(d.Ptz()->m_values[0]);
             d.Pick(5);
         },
         {{3108 + 0, 5}}},
        {"limit slider to its left end stores 0 on the checked rows", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzSetup);
             Click(d.Ptz()->m_btnNext);
             wintest::Pump(10);
             auto* p = d.Page<CPtzLimitPage>();
             Click(p->m_btnTab[3]);
             // The limit tab shows stored values above 9 as 10.
             EXPECT_EQ(TextOf(p->m_values[15]), "10") << "12 shown as 10";
             Click(p->m_checks[4]);
             Click(p->m_checks[15]);
             // Dragging one checked row's slider moves every checked row. Both store 0, which is
             // shown as 1, at 4416 + 2*row + 1.
             DragTo(p->m_sliders[4], 0);
             EXPECT_EQ(TextOf(p->m_values[15]), "1");
             Click(p->m_btnPrev);
             EXPECT_EQ(d.f->CurrentPageId(), SetupPageId::PtzSetup);
             // Prev returns to the PTZ setup page on the ID tab.
             EXPECT_EQ(d.Ptz()->Tab(), syspages::kTabId);
         },
         {{4416 + 2 * 4 + 1, 0}, {4416 + 2 * 15 + 1, 0}}},
        {"controller: element 0 only", true,
         [](Driver& d) {
             d.Menu(2, SetupPageId::PtzController);
             Click(d.Ptz()->m_btnTab[1]);
             Click(d.Ptz()->m_values[0]);
             ASSERT_EQ(d.f->ListPopup()->Count(), 2);
             // Picking a two-rate protocol clamps the controller's baud at 3188 to 1, its highest
             // index.
             d.Pick(1); // KBD-FOUR: protocol 4 with two rates
             Click(d.Ptz()->m_btnTab[0]);
             Click(d.Ptz()->m_values[0]);
             d.Pick(7);
         },
         {{3156, 8}, {3172, 4}, {3188, 1}}},
        {"alarm timer 120, key switch input 5", true,
         [](Driver& d) {
             CAlarmTimerPage* p = d.AlarmTimer();
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(TextOf(p->m_labels[3]), "300 sec");
             d.Enter(p->m_labels[3], "120");
             Click(p->m_btnTab[1]);
             EXPECT_EQ(TextOf(p->m_labels[3]), "3");
             Click(p->m_labels[3]);
             // Tab 1's label 3 is the key switch input. Its list has 16 entries and shows the
             // stored value one higher than it is kept: "3" here, and pick 4 stores 4.
             ASSERT_EQ(d.f->ListPopup()->Count(), 16);
             d.Pick(4);
         },
         {{10242, 0}, {10243, 120}, {10249, 4}}},
        {"alarm timer: mode 2 restores 300, key switch off restores the input; Prev to kind 1", true,
         [](Driver& d) {
             CAlarmTimerPage* p = d.AlarmTimer();
             ASSERT_NE(p, nullptr);
             d.Enter(p->m_labels[3], "45");
             Click(p->m_labels[1]);
             // Mode 2 hides the duration and puts back the value it had when the page opened, so
             // the 45 entered before never reaches the recorder.
             d.Pick(2);
             EXPECT_FALSE(p->m_labels[3].IsWindowVisible());
             Click(p->m_btnTab[1]);
             Click(p->m_labels[3]);
             d.Pick(0);
             Click(p->m_labels[1]);
             d.Pick(0);
             // Prev from the alarm timer page goes back to record kind 1, on its first tab.
             Click(p->m_btnPrev);
             auto* kind = d.Page<CRecordKindPage>();
             ASSERT_NE(kind, nullptr);
             EXPECT_EQ(kind->Kind(), 1);
             EXPECT_EQ(kind->Tab(), 0);
         },
         {{10236, 2}, {10248, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reconnecting gives every row the same served image, so no row sees another row's writes.
        Disconnect();
        Connect(Config(SimOptionScript::Scripted, row.ex));
        EXPECT_EQ(Run(row.script), row.expected);
    }
}

// Hostile option tables and random images: every page, tab and list opens,
// OK sends, and merely looking writes nothing.
TEST_F(SystemEtcE2E, HostileTablesAndImagesSurviveAndVisitingWritesNothing)
{
    // Each case runs every page, tab and list. The only writes allowed are the ones record kind 1
    // makes when it opens.
    ASSERT_TRUE(Bundle());
    struct Case {
        const char* tag;
        SimOptionScript script;
        bool ex;
        SimImageKind kind;
        uint32_t seed;
    };
    const Case cases[] = {
        {"", SimOptionScript::Scripted, true, SimImageKind::Realistic, 1},
        {"noex_", SimOptionScript::Scripted, false, SimImageKind::Realistic, 1},
        {"hostile_", SimOptionScript::Hostile, true, SimImageKind::Random, 2},
        {"hostile_noex_", SimOptionScript::Hostile, false, SimImageKind::Random, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Disconnect();
        SimConfig config = Config(c.script, c.ex, c.kind, c.seed);
        // Overrides the first two bytes even on random images, so the More button on record kind 1
        // is reachable.
        config.setupImage[0] = 3; // More needs 3.2 on
        config.setupImage[1] = 12;
        Connect(config);
        const bool random = c.kind == SimImageKind::Random;
        // On random images number pickers stay closed, because an out-of-range stored value would
        // be written back when the picker closes.
        const Changes got = Run([&](Driver& d) { VisitAll(d, true, c.tag, !random); });
        EXPECT_EQ(got, KindOneOpeningWrites(served));
    }
}

namespace {

// A host without a session. The frame reads its image from the image member, sees no session or
// owner, and the notices it posts go nowhere.
class NoSessionHost : public IRemoteSetupHost {
public:
    CSessionWnd* Session() override { return nullptr; }
    std::span<BYTE> Image() override { return image; }
    HINSTANCE Resources() override { return Bundle(); }
    BYTE Opacity() override { return 255; }
    void PostNotice(CWnd*, int, int) override {}
    CWnd* Owner() override { return nullptr; }
    std::vector<BYTE> image;
};

} // namespace

// With no session the recorder's tables are unknown: the Protocol and Baud
// Rate tabs show nothing and open no list, and the key switch has no input
// to offer; the ID tab still works on all 16 rows.
TEST(SystemEtcNoSession, TablesAreEmptyAndOpenNoList)
{
    ASSERT_TRUE(Bundle());
    NoSessionHost host;
    host.image = BuildSetupImage(SimImageOptions{SimImageKind::Realistic, 3, 12, 1});
    PutSystemEtcFields(host.image);
    // The frame is created on the heap. It is destroyed, deleted and has its deferred deletes
    // flushed at the end.
    auto* frame = new CRemoteSetupDlg(host);
    ASSERT_TRUE(frame->Create(IDD_REMOTE_SETUP, nullptr));
    frame->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    frame->ShowPtzSetupPage();
    wintest::Pump(10);
    auto* p = dynamic_cast<CPtzSetupPage*>(frame->CurrentPage());
    ASSERT_NE(p, nullptr);
    // Without a session all 16 ID rows are still shown.
    EXPECT_TRUE(p->m_values[15].IsWindowVisible());
    for (int t : {1, 2}) {
        Click(p->m_btnTab[t]);
        // The Protocol and Baud Rate tabs have no table to name their values from, so a label is
        // empty and clicking it opens no list.
        EXPECT_EQ(TextOf(p->m_values[3]), "");
        Click(p->m_values[3]);
        EXPECT_EQ(frame->ListPopup(), nullptr);
    }
    // The ID tab needs no recorder table, so its list opens and a pick updates the row.
    Click(p->m_btnTab[0]);
    Click(p->m_values[3]);
    ASSERT_NE(frame->ListPopup(), nullptr);
    Click(*frame->ListPopup()->Label(6));
    wintest::Pump(5);
    EXPECT_EQ(TextOf(p->m_values[3]), "2");

    frame->ShowAlarmTimerPage();
    wintest::Pump(10);
    auto* a = dynamic_cast<CAlarmTimerPage*>(frame->CurrentPage());
    ASSERT_NE(a, nullptr);
    Click(a->m_btnTab[1]);
    // The key switch input still shows its stored value, but with no session there is no list to
    // choose from.
    EXPECT_EQ(TextOf(a->m_labels[3]), "3");
    Click(a->m_labels[3]);
    EXPECT_EQ(frame->ListPopup(), nullptr);
    rztest::SaveScreenshot(frame->GetWidget(), "setup_system_no_session_key_switch");
    // DestroyWindow runs before delete, and FlushDeletes runs any deletes the frame deferred.
    frame->DestroyWindow();
    delete frame;
    wintest::FlushDeletes();
}
