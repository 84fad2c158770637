// The remote setup end to end: the main window's RSetup against the test
// recorder in-process, the frame driven with real clicks, and the image the
// recorder stores compared with the one it served.
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QLineEdit>

#include <gtest/gtest.h>

#include "setup/SetupPages.h"
#include "setup/SystemAccountPages.h"
#include "tests/setup/SetupE2EFixture.h"
#include "tests/support/Screenshot.h"

using rzsim::RecorderSim;
using rzsim::SimConfig;
using setuptest::Click;
using setuptest::MenuButton;
using wintest::Pump;

namespace {

// The command number under which the simulated recorder records a test-mail request. Both
// test-mail tests wait for it on m_sim.
constexpr uint16_t kTestMailReq = 339;

// Yields null when the shown page is not a CTablePage. The cases call it only on the opening page,
// or right after a menu button or a row press has shown a table page.
CTablePage* Table(CRemoteSetupDlg* f) { return dynamic_cast<CTablePage*>(f->CurrentPage()); }
// Appends text to an edit as if typed. The cursor moves to the end without selecting, so the
// existing text stays and the new characters follow it.
void TypeAtEnd(CEdit& edit, const char* text)
{
    QLineEdit* line = edit.GetLineEdit();
    line->setFocus();
    line->end(false);
    // Key_unknown with a text makes the edit take the characters themselves, not a key code. Pump
    // then lets the edit's handlers run before the caller looks at the image.
    wintest::Key(line, Qt::Key_unknown, Qt::NoModifier, text);
    Pump(5);
}
// Opens the list picker of a value label and chooses the item at index item. A failed ASSERT
// returns only from this helper; the case loop's HasFatalFailure check then stops the run.
void Choose(CRemoteSetupDlg* f, CSkinStatic& label, int item)
{
    Click(label);
    ASSERT_NE(f->ListPopup(), nullptr);
    Click(*f->ListPopup()->Label(item));
}
// Scans x from 0 to 189 through PosFromPixel for the pixel whose position comes nearest target.
// bestPos starts at -1000, so the first pixel replaces it. The strict comparison keeps the
// leftmost of equally near pixels.
int DragTo(CSkinSliderCtrl& slider, int target)
{
    int best = 0, bestPos = -1000;
    for (int x = 0; x < 190; ++x) {
        const int p = slider.PosFromPixel(x);
        if (std::abs(p - target) < std::abs(bestPos - target))
            best = x, bestPos = p;
    }
    // A press and a release at that pixel, 4 pixels down, set the slider. The returned GetPos lets
    // a caller see where it landed, for example 7 when target is 7 and some pixel maps to 7.
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonPress, QPoint(best, 4), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonRelease, QPoint(best, 4), Qt::LeftButton, Qt::NoButton);
    Pump(10);
    return slider.GetPos();
}

// Adds nothing to setuptest::MainWindowE2E. The tests rely on its Start, Stop, RunFrame,
// RunEditCase, m_sim, m_dlg, m_served, m_notices and Held.
class RemoteSetupE2E : public setuptest::MainWindowE2E {};

// One row of the table below: a name for the trace and the screenshot, a change to the recorder's
// configuration, the clicks inside the frame, and the bytes those clicks must change.
struct EditCase {
    const char* name;
    // Null keeps the default SimConfig, as the loop checks before calling it.
    std::function<void(SimConfig&)> setUp;
    std::function<void(CRemoteSetupDlg*)> edit;
    // The changed offsets and their values.
    std::function<std::map<size_t, uint8_t>(const std::vector<uint8_t>& served)> expect;
};

// Turns a brace list into the expected map. As with any std::map built from a list, a repeated
// offset keeps its first value.
std::map<size_t, uint8_t> Only(std::initializer_list<std::pair<const size_t, uint8_t>> l) { return l; }

} // namespace

// Each case gets a fresh recorder and frame. An expectation therefore lists every byte its edit
// changes relative to the image the recorder served, and nothing else may differ.
TEST_F(RemoteSetupE2E, EachEditChangesExactlyItsBytes)
{
    const std::vector<EditCase> cases = {
        {"covert", nullptr,
         [](CRemoteSetupDlg* f) {
             CTablePage* p = Table(f);
             // With rows 1 and 4 checked, a press on row 4's On writes the covert byte of every
             // checked row. That gives offsets 73 and 76, not only 76.
             Click(p->Check(1));
             Click(p->Check(4));
             Click(p->On(4));
         },
         [](const auto&) { return Only({{73, 1}, {76, 1}}); }},
        {"title, ANSI", nullptr,
         [](CRemoteSetupDlg* f) {
             // Button 452 of menu 0 shows the camera title page. The X typed into the second box
             // lands at 128, followed by its terminating zero at 129.
             MenuButton(f, 0, 452);
             TypeAtEnd(dynamic_cast<CCameraNamePage*>(f->CurrentPage())->m_edits[1], "X");
         },
         [](const auto&) { return Only({{128, 'X'}, {129, 0}}); }},
        {"title, UTF-16", [](SimConfig& c) { c.unicodeTitles = true; },
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 0, 452);
             // The second UTF-16 title field starts 128 bytes into the block at 11372. Unit 17
             // occupies bytes 34 and 35, and the expectation puts 0 before 'X', the high byte
             // first.
             TypeAtEnd(dynamic_cast<CCameraNamePage*>(f->CurrentPage())->m_edits[1], "X");
         },
         [](const auto&) {
             // "Kamera 02 – Hof ä" is 17 units: the new one is the 18th.
             return Only({{11372 + 128 + 34, 0}, {11372 + 128 + 35, 'X'}});
         }},
        {"status", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 0, 455);
             // Rows 2 and 6 are checked, so choosing item 0 on row 2 writes both channels.
             CTablePage* p = Table(f);
             Click(p->Check(2));
             Click(p->Check(6));
             Choose(f, p->Value(2), 0);
         },
         [](const auto&) {
             // Disabling a channel zeroes its enable byte at 10172 + c and the channel's byte in
             // every record listed below. For channel 2 the 48-byte records give 10306, 10354,
             // 10402 and 10450, and 10322, 10370, 10418 and 10466.
             std::map<size_t, uint8_t> m{{10174, 0}, {10178, 0}};
             for (size_t c : {2u, 6u}) {
                 for (size_t p = 0; p < 4; ++p)
                     m[10304 + 48 * p + c] = 0, m[10320 + 48 * p + c] = 0;
                 for (size_t o : {688, 704, 720, 736, 2352, 2368, 2552, 2568, 2616, 2632})
                     m[o + c] = 0;
             }
             return m;
         }},
        {"spot", nullptr,
         [](CRemoteSetupDlg* f) {
             // Button 454 of menu 0 is the spot page. Item 4 of row 12's list is stored as 4 at
             // 639.
             MenuButton(f, 0, 454);
             Choose(f, Table(f)->Value(12), 4);
         },
         [](const auto&) { return Only({{639, 4}}); }},
        {"channel output", nullptr,
         [](CRemoteSetupDlg* f) {
             // Button 453 of menu 3 is the event overview; its row 0 opens the channel bits page
             // for event type 0.
             MenuButton(f, 3, 453);
             Click(Table(f)->Value(0));
             // Box(1, 3) toggles bit 1 of channel 4's byte at 10615. The expectation XORs the
             // served byte with 0x02, so it holds whatever the recorder served.
             Click(dynamic_cast<CEventChannelBitsPage*>(f->CurrentPage())->Box(1, 3));
         },
         [](const auto& s) { return Only({{10615, static_cast<uint8_t>(s[10615] ^ 0x02)}}); }},
        {"channel flag", [](SimConfig& c) { c.recType = 2; },
         [](CRemoteSetupDlg* f) {
             // With recType 2 the same row opens the one-flag page, whose Flag(3) toggles bit 0 of
             // the same byte.
             MenuButton(f, 3, 453);
             Click(Table(f)->Value(0));
             Click(dynamic_cast<CEventChannelFlagPage*>(f->CurrentPage())->Flag(3));
         },
         [](const auto& s) { return Only({{10615, static_cast<uint8_t>(s[10615] ^ 0x01)}}); }},
        {"timing", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 453);
             // Row 6 of the overview opens the timing page. Item 2 of that page's row 1 list
             // stores 30 at 10680.
             Click(Table(f)->Value(6));
             Choose(f, Table(f)->Value(1), 2);
         },
         [](const auto&) { return Only({{10680, 30}}); }},
        {"overview", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 453);
             // Item 4 of row 7's chooser is stored as 4 at 5420.
             Choose(f, Table(f)->Value(7), 4);
         },
         [](const auto&) { return Only({{5420, 4}}); }},
        {"action yes", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 452);
             Click(Table(f)->On(4)); // type 4 stands fifth from 3.11
         },
         [](const auto&) { return Only({{4035, 1}}); }},
        {"action duration", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 452);
             // Item 3 of the duration list is 60 seconds. It travels big-endian: 0, 0, 0, 0x3C at
             // 4460 to 4463.
             Choose(f, Table(f)->Value(6), 3);
         },
         [](const auto&) { return Only({{4460, 0}, {4461, 0}, {4462, 0}, {4463, 0x3C}}); }},
        {"e-mail", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 450);
             // The typed lower-case letter is stored as a capital at 3528. That is sixteen bytes
             // into the first mail field at 3512, so the served text there has sixteen characters.
             TypeAtEnd(dynamic_cast<CEmailSetupPage*>(f->CurrentPage())->m_edits[0], "a");
         },
         [](const auto&) { return Only({{3528, 'A'}, {3529, 0}}); }},
        {"e-mail and schedule", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 450);
             auto* mail = dynamic_cast<CEmailSetupPage*>(f->CurrentPage());
             // Item 2 of the mode list on label 5 writes 2 at 4024 and makes Change lead to the
             // schedule page.
             Choose(f, mail->m_labels[5], 2);
             Click(mail->m_btnChange);
             auto* schedule = dynamic_cast<CEmailSchedulePage*>(f->CurrentPage());
             // Label 6 opens the time picker. Its three sliders give hours, minutes and seconds,
             // so 07:30:00 lands at 10202 to 10204.
             Click(schedule->m_labels[6]);
             CSetupTimePopup* t = f->TimePopup();
             DragTo(t->m_sliders[0], 7);
             DragTo(t->m_sliders[1], 30);
             DragTo(t->m_sliders[2], 0);
         },
         [](const auto&) { return Only({{4024, 2}, {10202, 7}, {10203, 30}, {10204, 0}}); }},
        {"mail on event", nullptr,
         [](CRemoteSetupDlg* f) {
             MenuButton(f, 3, 451);
             Click(Table(f)->On(5)); // type 5 stands sixth from 3.11
         },
         [](const auto&) { return Only({{4519, 1}}); }},
        {"attach image, 8 channels", [](SimConfig& c) { c.channels = 8; },
         [](CRemoteSetupDlg* f) {
             // Eight channels. Button 451 of menu 3 is the mail-on-event page, whose command
             // button leads to the attach-image page.
             MenuButton(f, 3, 451);
             Click(Table(f)->m_btnCommand);
             CTablePage* p = Table(f);
             for (int r : {1, 4, 6})
                 Click(p->Check(r));
             // With rows 1, 4 and 6 checked, one press on row 1's On writes all three at 10208 +
             // row.
             Click(p->On(1));
         },
         [](const auto&) { return Only({{10209, 1}, {10212, 1}, {10214, 1}}); }},
    };
    for (const EditCase& c : cases) {
        // SCOPED_TRACE puts the case's name on every failure raised inside the loop body.
        SCOPED_TRACE(c.name);
        SimConfig config;
        if (c.setUp)
            c.setUp(config);
        // The name, with a prefix, also names the screenshot RunEditCase saves.
        RunEditCase(config, std::string("remote_setup_e2e_") + c.name, c.edit, c.expect);
        // After a fatal failure the remaining cases are skipped, not run on a fixture left half
        // done.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(RemoteSetupE2E, NoEditSendsBackExactlyWhatCame)
{
    // Three images: the default one, one shaped by the simulator's OddSetupValues fault mode, and
    // a default 3.19 image resized to 5000 bytes.
    struct Case {
        const char* name;
        std::function<void(SimConfig&)> setUp;
    } cases[] = {
        {"realistic", nullptr},
        {"odd values", [](SimConfig& c) { c.fault = rzsim::FaultMode::OddSetupValues; }},
        {"5,000 bytes", [](SimConfig& c) { c.setupImage = rzsim::DefaultSetupImage(3, 19), c.setupImage.resize(5000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimConfig config;
        if (c.setUp)
            c.setUp(config);
        // Start may fail fatally, in which case the loop returns.
        Start(config);
        if (HasFatalFailure())
            return;
        // Visits every page of menus 0 and 3, the channel pages for event types 0 to 5, timing
        // pages 6 and 8, the schedule and the attach-image page, then presses OK. Showing a page
        // must write nothing, so what goes back must equal what came.
        RunFrame([](CRemoteSetupDlg* f) {
            for (int menu : {0, 3})
                for (const MenuButtonSpec& b : SetupMenuSpec(menu).buttons)
                    if (b.page != SetupPageId::None)
                        MenuButton(f, menu, b.id);
            for (int t = 0; t < 6; ++t)
                f->ShowEventChannelBitsPage(t), f->ShowEventChannelFlagPage(t);
            f->ShowEventTimingPage(6);
            f->ShowEventTimingPage(8);
            f->ShowEmailSchedulePage(0);
            f->ShowAttachImagePage();
            Click(f->m_btnOk);
        });
        // The update the recorder got is compared byte for byte with the content built from
        // m_served, CRC included.
        const auto update = m_sim->WaitFor(kDbUpdateReq, rztest::kEventWaitMs);
        ASSERT_TRUE(update.has_value());
        const std::vector<uint8_t> content = rzsim::BuildDbContent(m_served, false);
        EXPECT_EQ(update->payload, content) << "CRC included";
        // The 5000-byte image travels as 5004 bytes.
        if (c.setUp && config.setupImage.size() == 5000) {
            EXPECT_EQ(update->payload.size(), 5004u);
        }
        // Stop ends this recorder so the next case starts fresh.
        Stop();
    }
}

// Cancel, Close, a lost connection, and OK pressed after the login or the
// connection has ended: nothing goes to the recorder, nothing stays pending,
// and nothing of the image stays in the main window (after OK it is in
// network order, passwords and all).
TEST_F(RemoteSetupE2E, WithoutOkWhileLoggedInNothingIsSentOrLeft)
{
    struct Case {
        const char* name;
        // How the frame ends. The recorder and the main window are passed along for the cases that
        // act on them.
        std::function<void(CRemoteSetupDlg*, RecorderSim*, CMainDlg*)> end;
    } cases[] = {
        {"cancel", [](CRemoteSetupDlg* f, RecorderSim*, CMainDlg*) { Click(f->m_btnCancel); }},
        {"close", [](CRemoteSetupDlg* f, RecorderSim*, CMainDlg*) { Click(f->m_btnClose); }},
        {"recorder closes", [](CRemoteSetupDlg*, RecorderSim* sim, CMainDlg*) { sim->Stop(); }},
        {"OK once live is refused: logged out",
         [](CRemoteSetupDlg* f, RecorderSim* sim, CMainDlg* dlg) {
             // LIVE_NACK with 0, 0, 0, 1 logs the session out. The wait below confirms that before
             // OK is pressed.
             sim->Send(rzsim::code::LIVE_NACK, std::vector<uint8_t>{0, 0, 0, 1}, true);
             ASSERT_TRUE(wintest::WaitFor([dlg] { return dlg->Session() && !dlg->Session()->IsLoggedIn(); }, rztest::kEventWaitMs));
             Click(f->m_btnOk);
         }},
        {"OK once disconnected",
         [](CRemoteSetupDlg* f, RecorderSim*, CMainDlg* dlg) {
             // Disconnect ends the session before OK, so OK has no session to send on.
             dlg->Disconnect();
             Click(f->m_btnOk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(SimConfig{});
        if (HasFatalFailure())
            return;
        RecorderSim* sim = m_sim.get();
        CMainDlg* dlg = m_dlg;
        RunFrame([&c, sim, dlg](CRemoteSetupDlg* f) {
            // On(0) on the opening page changes the held image, so any later update would carry
            // it.
            Click(Table(f)->On(0)); // an edit that must not travel
            c.end(f, sim, dlg);
        });
        // While logged in, a message of no command sent behind the rest (the
        // recorder only notes it) tells when all before it is read; a session
        // that has ended or logged out has no later message to send.
        if (m_sim->Connected() && m_dlg->Session() && m_dlg->Session()->IsLoggedIn()) {
            // The count of 500 messages already seen goes to WaitFor, so only the marker sent here
            // counts.
            const size_t marks = m_sim->Count(500);
            ASSERT_TRUE(m_dlg->Session()->SendMessage(500, nullptr, 0));
            ASSERT_TRUE(m_sim->WaitFor(500, rztest::kEventWaitMs, marks));
        } else {
            // Without a logged-in session there is no marker, so events are pumped for a while
            // instead.
            Pump(100);
        }
        // No update reached the recorder, the main window holds only zeros, and any session still
        // present has no database request pending.
        EXPECT_EQ(m_sim->Count(kDbUpdateReq), 0u);
        EXPECT_EQ(Held(), std::vector<BYTE>(kSetupDbImageSize, 0));
        if (m_dlg->Session()) {
            EXPECT_FALSE(m_dlg->Session()->IsDbPending());
        }
        Stop();
    }
}

// An image whose frame would open only after the login has ended opens
// nothing, and the main window keeps nothing of it.
TEST_F(RemoteSetupE2E, AnImageForALoginThatHasEndedOpensNothingAndGoes)
{
    Start(SimConfig{});
    // The session is logged out first. The held image is then filled with 0x5A, so a wipe on the
    // open request is visible.
    m_sim->Send(rzsim::code::LIVE_NACK, std::vector<uint8_t>{0, 0, 0, 1}, true);
    ASSERT_TRUE(wintest::WaitFor([&] { return m_dlg->Session() && !m_dlg->Session()->IsLoggedIn(); }, rztest::kEventWaitMs));
    std::fill(m_dlg->SetupDbImage(), m_dlg->SetupDbImage() + kSetupDbImageSize, BYTE{0x5A});
    int frames = 0;
    // The hook counts frames and cancels any from the event loop, so a frame that did open would
    // not block the test.
    SetRemoteSetupModalHook([&frames](CRemoteSetupDlg* f) {
        ++frames;
        QTimer::singleShot(0, [f] { Click(f->m_btnCancel); });
    });
    m_dlg->PostMessage(WM_OPEN_REMOTE_SETUP, 0, 0);
    // The wait ends once the held image is all zero; frames must still be 0 then.
    EXPECT_TRUE(wintest::WaitFor([&] { return Held() == std::vector<BYTE>(kSetupDbImageSize, 0); }, rztest::kEventWaitMs));
    EXPECT_EQ(frames, 0);
}

// Initialize asks over the frame: the question's box belongs to the frame,
// and after yes the recorder resets and the frame ends as Cancel does.
TEST_F(RemoteSetupE2E, InitializeAsksOverTheFrame)
{
    SimConfig config;
    config.dbInitResets = true;
    Start(config);
    if (HasFatalFailure())
        return;
    CWnd* frame = nullptr;
    CWnd* owner = nullptr;
    // Keeps the fixture's answering hook and wraps it. The box's parent is recorded, then the same
    // answer is given.
    auto answer = m_dlg->NoticeBox().m_modalHook;
    m_dlg->NoticeBox().m_modalHook = [&owner, answer](CWnd* box) {
        owner = static_cast<CDialog*>(box)->m_pParentWnd;
        answer(box);
    };
    RunFrame([&frame](CRemoteSetupDlg* f) {
        frame = f;
        // Button 450 of menu 2 shows the basic page with its Initialize button.
        MenuButton(f, 2, 450);
        auto* basic = dynamic_cast<CBasicPage*>(f->CurrentPage());
        ASSERT_NE(basic, nullptr);
        Click(basic->m_btnInitialize);
    });
    // The box's parent is the frame itself. The recorder then got DB_INIT_REQ but no update, and
    // the held image is wiped.
    EXPECT_EQ(owner, frame);
    EXPECT_TRUE(m_sim->WaitFor(rzsim::code::DB_INIT_REQ, rztest::kEventWaitMs).has_value());
    EXPECT_EQ(m_sim->Count(kDbUpdateReq), 0u);
    EXPECT_EQ(Held(), std::vector<BYTE>(kSetupDbImageSize, 0));
}

TEST_F(RemoteSetupE2E, TestMailCarriesTheTextsAsTheyStand)
{
    Start(SimConfig{});
    RunFrame([](CRemoteSetupDlg* f) {
        MenuButton(f, 3, 450);
        auto* mail = dynamic_cast<CEmailSetupPage*>(f->CurrentPage());
        // A q is appended to the second mail box. The frame is then cancelled, so the mail carries
        // the box's text even though nothing is stored.
        TypeAtEnd(mail->m_edits[1], "q");
        Click(mail->m_btnTestMail);
        Click(f->m_btnCancel);
    });
    const auto sent = m_sim->WaitFor(kTestMailReq, rztest::kEventWaitMs);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->word[0], 0x0000A980u);
    // 516 is 4028 − 3512, the span the expected payload copies from the served image.
    EXPECT_EQ(sent->word[1], 516u) << "no last-fragment flag";
    std::vector<uint8_t> expected(m_served.begin() + 3512, m_served.begin() + 4028);
    // The second field starts 128 bytes in and holds the 17-character address. The capital Q
    // therefore lands at 145 and the terminator at 146.
    const size_t at = 128 + std::string("ALARM@EXAMPLE.NET").size();
    expected[at] = 'Q';
    expected[at + 1] = 0;
    EXPECT_EQ(sent->payload, expected);
}

TEST_F(RemoteSetupE2E, TestMailRefusalsGiveTheirNotices)
{
    // Refusal reason 1 must give one notice and reason 2 none.
    for (auto [reason, notices] : {std::pair{1, 1u}, std::pair{2, 0u}}) {
        SCOPED_TRACE(reason);
        SimConfig c;
        c.requests.testMailNackReason = reason;
        Start(c);
        if (HasFatalFailure())
            return;
        // Notices from the previous iteration are dropped before counting.
        m_notices.clear();
        RunFrame([](CRemoteSetupDlg* f) {
            MenuButton(f, 3, 450);
            Click(dynamic_cast<CEmailSetupPage*>(f->CurrentPage())->m_btnTestMail);
            Click(f->m_btnCancel);
        });
        ASSERT_TRUE(m_sim->WaitFor(kTestMailReq, rztest::kEventWaitMs).has_value());
        // Gives the refusal time to arrive and any notice time to be posted before the count.
        Pump(300);
        EXPECT_EQ(m_notices.size(), notices);
        Stop();
    }
}
