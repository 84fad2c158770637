// The daylight-saving and time server pages end to end: log in to the test
// recorder, fetch its realistic image, drive the pages with real clicks and
// keys, press OK and compare what the recorder received with what it served.
// The time server page's clock asks the test recorder's time server.
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "platform/sys/Registry.h"
#include "setup/TimePages.h"
#include "tests/setup/SetupE2EFixture.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/SimTimeServer.h"

using namespace rzsim;
using setuptest::Bundle;
using setuptest::Changes;
using setuptest::Click;
using setuptest::Driver;

namespace {

// 15 June 2025, 12:00 UTC: the pages' current year is 2025.
int64_t June2025() { return 1749988800; }

// Clears the edit with Delete, then types each character as a key event that carries that
// character as text. The edit's own limits, such as 255 for an octet or 31 characters for a name,
// therefore apply just as they would to typing.
void TypeText(QLineEdit* line, const std::string& text)
{
    line->setFocus();
    line->selectAll();
    wintest::Key(line, Qt::Key_Delete, Qt::NoModifier, QString());
    for (char c : text)
        wintest::Key(line, Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
    wintest::Pump(5);
}

// Writes the first time server entry, in "host:port" form, under the current user. The tests use
// it to point the time server page at a simulator's port.
void SetServer(const std::string& entry)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vondrel\\RZ7300M\\TimeServer", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "Server1", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()),
                  static_cast<DWORD>(entry.size() + 1));
    RegCloseKey(key);
}

class TimePagesE2E : public setuptest::SessionE2E<> {
protected:
    // Keeps the configuration in a temporary directory, fixes the pages' clock at June 2025 and
    // sets the time query limits for every test.
    void SetUp() override
    {
        config.UseAsConfigDir();
        SetTimePagesClock(&June2025);
        SetTimeQueryLimits({3000, 5000});
    }
    void TearDown() override
    {
        // Waits for every running time query to end before the clock hook and the limits are
        // reset, so no query still running sees them reset.
        SessionE2E::TearDown();
        EXPECT_TRUE(wintest::WaitFor([] { return RunningTimeQueries() == 0; }, rztest::kEventWaitMs));
        SetTimePagesClock(nullptr);
        SetTimeQueryLimits({});
    }
    // The recorder pushes its daylight-saving table.
    void Connect(SimConfig c)
    {
        // Every connection in these tests has the recorder push its daylight-saving table.
        c.pushes |= push::DstInfo;
        SessionE2E::Connect(c);
    }

    static SimConfig Realistic(uint8_t major = 3, uint8_t minor = 12)
    {
        SimConfig c;
        SimImageOptions o;
        o.kind = SimImageKind::Realistic;
        o.major = major;
        o.minor = minor;
        c.setupImage = BuildSetupImage(o);
        return c;
    }

    rztest::TempDir config;
};

} // namespace

TEST_F(TimePagesE2E, ScriptTable)
{
    ASSERT_TRUE(Bundle());
    // Exactly 31 characters, the most the host name edit accepts.
    const std::string host31 = "abcdefghij.klmnopqrst.uvwxyz123";
    ASSERT_EQ(host31.size(), 31u);
    struct Row {
        const char* name;
        std::function<void(Driver&)> script;
        std::function<Changes(const std::vector<uint8_t>&)> expected;
    };
    const Row rows[] = {
        {"by date: day 31 then February clamps to the 28th",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             auto* p = d.Page<CDstSetupPage>();
             ASSERT_NE(p, nullptr);
             Click(p->Value(797));
             // Item 30 is day 31. Picking February afterwards clamps the day, because 2025 has no
             // 29th, 30th or 31st of February.
             d.Pick(30);
             Click(p->Value(796));
             d.Pick(1);
         },
         // 28 February 2025: the last Friday.
         [](const std::vector<uint8_t>&) {
             // Byte 3220 is the changed flag that several rows send.
             return Changes{{3206, 1}, {3208, 5}, {3209, 27}, {3220, 1}};
         }},
        {"manual chosen again sends the changed flag",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->Value(795));
             // Picking the value already stored still sets the changed flag.
             d.Pick(1);
         },
         [](const std::vector<uint8_t>&) { return Changes{{3220, 1}}; }},
        {"a preset leaves the changed flag",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->Value(795));
             d.Pick(2);
         },
         [](const std::vector<uint8_t>&) { return Changes{{3204, 2}}; }},
        {"end time from the time picker",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->Value(803));
             ASSERT_NE(d.f->TimePopup(), nullptr);
             d.f->TimePopup()->m_sliders[1].SetPos(30);
             // Setting the slider position alone moves nothing. The move message is what the time
             // popup reacts to.
             d.f->TimePopup()->SendMessage(WM_SKIN_SLIDER_MOVE, 511, 30);
             d.f->ClosePopups();
         },
         [](const std::vector<uint8_t>&) { return Changes{{3217, 30}, {3220, 1}}; }},
        {"SNTP with kind 0 turns the kind to 2",
         [](Driver& d) {
             d.Menu(SetupPageId::NtpSetup);
             auto* p = d.Page<CNtpSetupPage>();
             ASSERT_NE(p, nullptr);
             // Label 796 set to kind 0, then SNTP on label 795, turns the kind into 2. The address
             // fields become visible and the name edit hides.
             Click(p->Label(796));
             d.Pick(0);
             Click(p->Label(795));
             d.Pick(2);
             EXPECT_TRUE(p->m_ip[0].IsWindowVisible());
             EXPECT_FALSE(p->m_edit.IsWindowVisible());
         },
         [](const std::vector<uint8_t>&) { return Changes{{4141, 2}, {4144, 2}}; }},
        {"the address fields write 4180-4183",
         [](Driver& d) {
             d.Menu(SetupPageId::NtpSetup);
             auto* p = d.Page<CNtpSetupPage>();
             Click(p->Label(796));
             d.Pick(2);
             TypeText(p->m_ip[0].GetLineEdit(), "10");
             TypeText(p->m_ip[3].GetLineEdit(), "77");
             // Octet 1 shows 255, and octet 2 is never typed, so byte 4182 stays as served.
             TypeText(p->m_ip[1].GetLineEdit(), "300"); // an octet stops at 255
             CString t;
             p->m_ip[1].GetWindowText(t);
             EXPECT_STREQ(t.GetString(), "255");
         },
         [](const std::vector<uint8_t>&) { return Changes{{4144, 2}, {4180, 10}, {4181, 255}, {4183, 77}}; }},
        {"a 31-character host name, zero-filled",
         [&](Driver& d) {
             d.Menu(SetupPageId::NtpSetup);
             auto* p = d.Page<CNtpSetupPage>();
             TypeText(p->m_edit.GetLineEdit(), host31 + "xyz"); // the edit stops at 31
         },
         [&](const std::vector<uint8_t>& img) {
             std::vector<uint8_t> now = img;
             // Clears all 32 bytes from 4184, then copies the 31 characters. Byte 4215 stays 0
             // behind the name.
             std::fill(now.begin() + 4184, now.begin() + 4216, 0);
             std::copy(host31.begin(), host31.end(), now.begin() + 4184);
             return ChangedBytes(img, now);
         }},
        {"a close sent to the page itself keeps the changed flag",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->Value(795));
             d.Pick(1);
             // The page closes itself, but the frame still sends the flag that the earlier pick
             // set.
             d.f->CurrentPage()->SendMessage(WM_CLOSE);
             wintest::Pump(5);
             EXPECT_EQ(d.f->CurrentPage(), nullptr);
         },
         [](const std::vector<uint8_t>&) { return Changes{{3220, 1}}; }},
        {"opening both pages and the tabs writes nothing",
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->m_btnByWeek);
             Click(d.Page<CDstSetupPage>()->m_btnByDate);
             d.Menu(SetupPageId::NtpSetup);
             auto* p = d.Page<CNtpSetupPage>();
             Click(p->m_btnTab[1]);
             Click(p->m_btnTab[0]);
             // Every label stands on the label body, the captions 792-794
             // too.
             for (int id = 790; id <= 796; ++id)
                 EXPECT_NE(p->Label(id).m_hBody, nullptr) << id;
         },
         [](const std::vector<uint8_t>&) { return Changes{}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Disconnect();
        Connect(Realistic());
        const Changes got = Run(row.script);
        // Each expectation is worked out from the image the recorder served, because the host name
        // row depends on its bytes.
        EXPECT_EQ(got, row.expected(served));
    }
}

TEST_F(TimePagesE2E, RecorderTimeWhileAndAfterTheDaylightSavingPageChangesNothing)
{
    SimConfig c = Realistic();
    // The recorder sends time messages every 50 ms while the daylight-saving page is open and
    // after it is left. None of them may change the image.
    c.timeAckEveryMs = 50;
    Connect(c);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::DstSetup);
        wintest::Pump(300);
        d.Menu(SetupPageId::Basic);
        wintest::Pump(300);
    });
    EXPECT_EQ(got, Changes{});
}

TEST_F(TimePagesE2E, ClockShowsTheServersTimeInTheCity)
{
    SimTimeServer server(TimeScript::Given, 0xEB1F0400u); // 2025-01-01 00:00 UTC
    ASSERT_TRUE(server.Start());
    SetServer("127.0.0.1:" + std::to_string(server.Port()));
    Connect(Realistic());
    std::string clock, later;
    int queriesAtOpening = -1, connectionsAtOpening = -1;
    Run([&](Driver& d) {
        d.Menu(SetupPageId::NtpSetup);
        auto* p = d.Page<CNtpSetupPage>();
        ASSERT_NE(p, nullptr);
        // Opening the page queries the server once, before the city tab is touched.
        EXPECT_TRUE(wintest::WaitFor([&] { return server.Connections() == 1; }, rztest::kEventWaitMs));
        queriesAtOpening = p->Queries();
        connectionsAtOpening = server.Connections();
        Click(p->m_btnTab[1]);
        Click(p->Label(790));
        // Each city pick starts a new query, so two picks add two queries and two server
        // connections.
        d.Pick(15); // city 15, UTC - 10 h
        Click(p->Label(790));
        d.Pick(14); // city 14, UTC - 11 h
        EXPECT_TRUE(wintest::WaitFor(
            [&] {
                CString t;
                p->Label(791).GetWindowText(t);
                clock = t.GetString();
                // Midnight UTC minus 11 hours is 13:00 the day before. Only the prefix is checked,
                // because the last digit of the seconds may change.
                return clock.rfind("2024-12-31  13:00:0", 0) == 0;
            },
            rztest::kEventWaitMs))
            << clock;
        EXPECT_EQ(p->Queries(), queriesAtOpening + 2);
        rztest::SaveScreenshot(d.f->GetWidget(), "setup_time_server_city");
        Click(p->m_btnTab[0]);
        rztest::SaveScreenshot(d.f->GetWidget(), "setup_time_server_ntp");
    });
    EXPECT_EQ(queriesAtOpening, 1);
    EXPECT_EQ(server.Connections(), connectionsAtOpening + 2);
}

TEST_F(TimePagesE2E, SilentServerNeverBlocksTheWindowAndOnlyTheLaterAnswerShows)
{
    SimTimeServer silent(TimeScript::Silent);
    SimTimeServer given(TimeScript::Given, 0xEB1F0400u);
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(given.Start());
    // Lowers the second limit for this test, so the silent server's query ends within the wait.
    SetTimeQueryLimits({3000, 1500});
    SetServer("127.0.0.1:" + std::to_string(silent.Port()));
    Connect(Realistic());
    Run([&](Driver& d) {
        int ticks = 0;
        QTimer timer;
        // The timer counts ticks, which proves that the event loop keeps running while a query
        // hangs.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        d.Menu(SetupPageId::NtpSetup);
        auto* p = d.Page<CNtpSetupPage>();
        ASSERT_NE(p, nullptr);
        // The page is up while its query still waits on the silent server:
        // opening did not wait for the answer (told by the query, not by a
        // clock, so a slow machine cannot fail it).
        EXPECT_EQ(RunningTimeQueries(), 1);
        EXPECT_TRUE(wintest::WaitFor([&] { return silent.Connections() == 1; }, rztest::kEventWaitMs));
        // The window keeps running during the query.
        EXPECT_TRUE(wintest::WaitFor([&] { return ticks >= 5; }, rztest::kEventWaitMs));
        CString t;
        p->Label(791).GetWindowText(t);
        EXPECT_TRUE(t.IsEmpty()); // no answer yet
        // A second choice while the first query hangs: only its answer shows.
        Click(p->m_btnTab[1]);
        Click(p->Label(790));
        d.Pick(1); // city 1, UTC
        // The entry now points at the answering server, and the second pick queries it while the
        // first query still hangs on the silent one.
        SetServer("127.0.0.1:" + std::to_string(given.Port()));
        Click(p->Label(790));
        d.Pick(1);
        std::string clock;
        EXPECT_TRUE(wintest::WaitFor(
            [&] {
                CString s;
                p->Label(791).GetWindowText(s);
                clock = s.GetString();
                return !clock.empty();
            },
            rztest::kEventWaitMs))
            << "queries " << p->Queries() << " given " << given.Connections() << " silent " << silent.Connections()
            << " city " << p->City();
        EXPECT_EQ(clock.rfind("2025-01-01  00:00:0", 0), 0u) << clock;
        // Past the silent server's deadline (its query has ended) the clock
        // still tells the later answer.
        EXPECT_TRUE(wintest::WaitFor([] { return RunningTimeQueries() == 0; }, rztest::kEventWaitMs));
        CString s;
        p->Label(791).GetWindowText(s);
        EXPECT_EQ(std::string(s.GetString()).rfind("2025-01-01  00:00:0", 0), 0u) << s.GetString();
    });
}

TEST_F(TimePagesE2E, Screenshots)
{
    struct Shot {
        const char* name;
        uint8_t major, minor;
        std::function<void(Driver&)> script;
    } shots[] = {
        {"setup_dst_by_date", 3, 12, [](Driver& d) { d.Menu(SetupPageId::DstSetup); }},
        {"setup_dst_by_week", 3, 12,
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->m_btnByWeek);
         }},
        {"setup_dst_rule_list", 3, 12,
         [](Driver& d) {
             d.Menu(SetupPageId::DstSetup);
             Click(d.Page<CDstSetupPage>()->Value(795));
             ASSERT_NE(d.f->ListPopup(), nullptr);
             EXPECT_EQ(d.f->ListPopup()->Count(), 30);
             wintest::Pump(20);
             rztest::SaveScreenshot(d.f->ListPopup()->GetWidget(), "setup_dst_rule_list_popup");
         }},
        {"setup_time_server_old_layout", 2, 0,
         [](Driver& d) {
             d.Menu(SetupPageId::NtpSetup);
             auto* p = d.Page<CNtpSetupPage>();
             ASSERT_NE(p, nullptr);
             // Version 2.0 uses the old layout without tabs, and the city and clock labels are
             // still shown.
             EXPECT_FALSE(p->NewLayout());
             // Without a server the clock tells the PC's time in the city.
             EXPECT_TRUE(wintest::WaitFor(
                 [&] {
                     CString t;
                     p->Label(791).GetWindowText(t);
                     return !t.IsEmpty() && p->Label(791).IsWindowVisible();
                 },
                 rztest::kEventWaitMs));
             EXPECT_TRUE(p->Label(790).IsWindowVisible());
         }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        Disconnect();
        Connect(Realistic(s.major, s.minor));
        Run([&](Driver& d) {
            s.script(d);
            wintest::Pump(50);
            rztest::SaveScreenshot(d.f->GetWidget(), s.name);
            d.f->ClosePopups();
        });
    }
}

TEST_F(TimePagesE2E, HostileTablesAndRandomImagesOpenEveryListAndSend)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (uint8_t major : {uint8_t(3), uint8_t(2)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " major " << int(major));
            SimConfig c;
            SimImageOptions o;
            o.kind = SimImageKind::Random;
            o.seed = seed;
            o.major = major;
            // Version 2 is paired with minor 0 and version 3 with minor 12, which drives the pages
            // through both layouts.
            o.minor = major == 2 ? 0 : 12;
            c.setupImage = BuildSetupImage(o);
            c.dstTable = SimDstTable::Hostile;
            c.timeAckEveryMs = 40;
            Disconnect();
            Connect(c);
            Run([](Driver& d) {
                d.Menu(SetupPageId::DstSetup);
                auto* p = d.Page<CDstSetupPage>();
                ASSERT_NE(p, nullptr);
                Click(p->m_btnByWeek);
                Click(p->m_btnByDate);
                for (int id = 795; id <= 804; ++id) {
                    // Hostile images may hide some values. Only visible ones are clicked, and the
                    // last item is picked when a list has any.
                    if (!p->Value(id).IsWindowVisible())
                        continue;
                    Click(p->Value(id));
                    if (d.f->ListPopup() && d.f->ListPopup()->Count() > 0)
                        d.Pick(d.f->ListPopup()->Count() - 1);
                    d.f->ClosePopups();
                    // The page is fetched again after each pick, so the loop fails at once if a
                    // pick left no daylight-saving page open.
                    p = d.Page<CDstSetupPage>();
                    ASSERT_NE(p, nullptr);
                }
                d.Menu(SetupPageId::NtpSetup);
                auto* n = d.Page<CNtpSetupPage>();
                ASSERT_NE(n, nullptr);
                for (int round = 0; round < 2; ++round) {
                    // The old layout has no tabs, so it runs the same labels twice.
                    if (n->NewLayout())
                        Click(n->m_btnTab[round]);
                    for (int id : {790, 795, 796}) {
                        if (!n->Label(id).IsWindowVisible())
                            continue;
                        Click(n->Label(id));
                        if (d.f->ListPopup() && d.f->ListPopup()->Count() > 0)
                            d.Pick(d.f->ListPopup()->Count() - 1);
                        d.f->ClosePopups();
                    }
                }
                wintest::Pump(100);
            });
        }
    }
}
