// End to end over loopback: log in to the test recorder, fetch its setup
// image, run the remote setup frame with real widgets and real mouse and key
// events on the record pages, press OK and compare what the recorder
// received with what it served, byte by byte (multi-byte fields big-endian).
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "setup/RecordKindPages.h"
#include "setup/RecordPages.h"
#include "tests/setup/SetupE2EFixture.h"

using namespace rzsim;
using setuptest::Bundle;
using setuptest::Changes;
using setuptest::Click;
using setuptest::DragTo;

namespace {

// Types a string of digits into a line edit the way a user would. The focus-in event and selectAll
// make the keys replace the old value instead of adding to it, and the focus-out afterwards lets
// the page react to leaving the field with the finished text. Each key code is worked out as
// Qt::Key_0 plus the digit, so only the characters '0' to '9' map to their own keys.
void Type(QLineEdit* line, const char* text)
{
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(line, &in);
    line->selectAll();
    for (const char* c = text; *c; ++c)
        wintest::Key(line, Qt::Key_0 + (*c - '0'), Qt::NoModifier, QString(QChar(*c)));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(line, &out);
    wintest::Pump(5);
}

// The script's view of the running frame.
struct Driver : setuptest::Driver {
    // Null whenever the current page is not a record kind page; callers assert on it before using
    // it.
    CRecordKindPage* Kind() const { return dynamic_cast<CRecordKindPage*>(f->CurrentPage()); }
    // Every tab of a kind page, left without an edit.
    void VisitTabs()
    {
        CRecordKindPage* k = Kind();
        ASSERT_NE(k, nullptr);
        // Kinds 0 and 1 have three tabs and every other kind has four. Disabled tab buttons are
        // skipped, so only the tabs a user could reach get opened.
        const int tabs = k->Kind() == 0 ? 3 : k->Kind() == 1 ? 3 : 4;
        for (int t = 0; t < tabs; ++t)
            if (k->m_btnTab[t].IsButtonEnabled())
                Click(k->m_btnTab[t]);
    }
};

class RecordPagesE2E : public setuptest::SessionE2E<Driver> {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown, because a hook set in a test captures that test's
        // locals by reference and must not outlive them.
        SetCopyWarningHook(nullptr);
        SessionE2E::TearDown();
    }
    void AfterLogin(const SimConfig& config) override
    {
        // With mixed channels the test waits until the pushed records mark channel index 2 as
        // analog, which is the bit that the 0x0004 masks in these tests set. The scripts run only
        // after that, so the kind pages already see the analog channel.
        if (config.mixedChannels) {
            ASSERT_TRUE(wintest::WaitFor(
                [&] {
                    // The receive thread writes the pushed records under the record lock.
                    CSingleLock lock(session->RecordLock());
                    return session->Records().m_bAnalogChannel[2] == 1;
                },
                rztest::kEventWaitMs));
        }
    }

    // Only the setup image differs from a default config. The image is built from the given kind
    // and seed, so the same seed gives the same served bytes.
    static SimConfig Realistic(SimImageKind kind = SimImageKind::Realistic, uint32_t seed = 1)
    {
        SimConfig c;
        SimImageOptions o;
        o.kind = kind;
        o.seed = seed;
        c.setupImage = BuildSetupImage(o);
        return c;
    }
};

// The writes that opening the tabs of kind pages makes, worked out from the
// served image with the recorder's offsets.
Changes OpeningWrites(const std::vector<uint8_t>& img, std::initializer_list<int> kinds)
{
    // Offsets of the rate and audio tables, indexed by record kind, with one byte per channel.
    const uint32_t rate[6] = {10288 + 16, 688, 720, 2352, 2552, 2616};
    const uint32_t audio[6] = {10288 + 32, 704, 736, 2368, 2568, 2632};
    std::vector<uint8_t> now = img;
    for (int k : kinds)
        for (uint32_t ch = 0; ch < 16; ++ch) {
            // A channel whose byte at 10172 + ch is 0 has its rate cleared. Audio is then cleared
            // when the channel is silent: for kind 5 that means a rate other than 1, and for the
            // other kinds a rate of 0. For example, kind 2, channel 3: 723 becomes 0 and so 739
            // becomes 0, the same pair the rate-drag row expects.
            if (now[10172 + ch] == 0)
                now[rate[k] + ch] = 0;
            const bool silent = k == 5 ? now[rate[k] + ch] != 1 : now[rate[k] + ch] == 0;
            if (silent)
                now[audio[k] + ch] = 0;
        }
    // The kinds are applied in order to one running copy, so a later kind sees the earlier writes.
    // Only the final difference from the served image is returned.
    return ChangedBytes(img, now);
}

} // namespace

TEST_F(RecordPagesE2E, ScriptTable)
{
    SimConfig config = Realistic();
    config.mixedChannels = true;
    // Bit 2 marks channel index 2 as analog. That is why the first row expects a different value
    // at 4078 than at 4076 and 4077.
    config.analogMask = 0x0004; // channel 3
    ASSERT_TRUE(Bundle());

    struct Row {
        const char* name;
        std::function<void(Driver&)> script;
        Changes expected;
    };
    const Row rows[] = {
        {"kind 2 resolution 1080P on checked rows, one analog, one disabled",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordKind2);
             for (int r : {0, 1, 2})
                 Click(d.Kind()->m_checks[r]);
             Click(d.Kind()->m_resValues[0]);
             d.Pick(4);
         },
         {{720, 30}, {721, 30}, {722, 30}, {4076, 4}, {4077, 4}, {4078, 3}}},
        {"rate dragged to 0 on three checked rows",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordKind2);
             Click(d.Kind()->m_btnTab[1]);
             for (int r : {3, 5, 9})
                 Click(d.Kind()->m_checks[r]);
             // Slider 5 is dragged only for the checked rows, so both the rate bytes and the
             // matching audio bytes, 16 further on, change for just rows 3, 5 and 9.
             DragTo(d.Kind()->m_sliders[5], 0);
         },
         {{723, 0}, {725, 0}, {729, 0}, {739, 0}, {741, 0}, {745, 0}}},
        {"kind 5 days dragged to 47",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordKind5);
             Click(d.Kind()->m_btnTab[3]);
             // The recorder receives 45, not the 47 the slider was dragged to.
             DragTo(d.Kind()->m_sliders[0], 47);
         },
         {{2648, 45}}},
        {"kind 0 rate on profile 2",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordKind0);
             Click(d.Kind()->m_btnNext);
             Click(d.Kind()->m_btnTab[1]);
             DragTo(d.Kind()->m_sliders[6], 12);
         },
         {{10352 + 6, 12}}},
        {"auto-delete dragged to 0",
         [](Driver& d) {
             d.Menu(2, SetupPageId::AutoDelete);
             DragTo(d.Page<CAutoDeletePage>()->m_slider, 0);
         },
         {{3104, 0}}},
        {"general record: pre-event 1080P, post-event 45, non-alarm rate 45",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordGeneral);
             auto* g = d.Page<CRecordGeneralPage>();
             Click(g->Value(8));
             d.Pick(4);
             for (int row : {11, 6}) {
                 Click(g->Value(row));
                 ASSERT_NE(d.f->NumberPopup(), nullptr);
                 QLineEdit* line = d.f->NumberPopup()->m_edit.GetLineEdit();
                 // Selecting all first makes the two keys replace the value rather than add to it.
                 // ClosePopups then ends the popup before the next row is clicked.
                 line->selectAll();
                 wintest::Key(line, Qt::Key_4, Qt::NoModifier, "4");
                 wintest::Key(line, Qt::Key_5, Qt::NoModifier, "5");
                 d.f->ClosePopups();
             }
         },
         {{644, 4}, {647, 1}, {651, 45}, {5129, 30}}},
        {"preset number swap and values 70000 and 999",
         [](Driver& d) {
             d.Menu(1, SetupPageId::RecordKind1);
             Click(d.Kind()->m_btnTab[3]);
             auto* p = d.Page<CPresetTabbedPage>();
             Click(p->m_btnCamera[2]);
             Click(p->Label(4));
             d.Pick(8);
             // 999 is 0x03E7 and travels big-endian, so it lands as 0x03 at 5278 and 0xE7 at 5279.
             Type(p->m_edits[0].GetLineEdit(), "70000");
             Type(p->m_edits[1].GetLineEdit(), "999");
         },
         {{5140, 9}, {5142, 3}, {5276, 0}, {5277, 1}, {5278, 0x03}, {5279, 0xE7}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row reconnects, so it starts from the served image and Run reports only that row's
        // writes.
        Disconnect();
        Connect(config); // each row from the served image
        EXPECT_EQ(Run(row.script), row.expected);
    }
}

TEST_F(RecordPagesE2E, CopyCamTravelsAndARefusedCopyChangesNothing)
{
    Connect(Realistic());
    const Changes copied = Run([](Driver& d) {
        d.Menu(1, SetupPageId::RecordKind1);
        Click(d.Kind()->m_btnCopyCam);
        wintest::Pump(10);
        auto* c = d.Page<CCopyCamPage>();
        Click(c->m_radios[3]);
        Click(c->m_targets[7]);
        Click(c->m_btnSave);
    });
    EXPECT_EQ(copied.size(), 16u);
    for (const auto& [offset, value] : copied) {
        // The allowed set is channel 7's entries: one byte in each of four tables, four bytes per
        // channel from 5132 and 5196 (7 × 4 = 28), and eight bytes per channel from 5260 (7 × 8 =
        // 56).
        const bool ok = offset == 4060 + 7 || offset == 688 + 7 || offset == 3088 + 7 || offset == 10268 + 7 ||
                        (offset >= 5132 + 28 && offset < 5132 + 32) || (offset >= 5196 + 28 && offset < 5196 + 32) ||
                        (offset >= 5260 + 56 && offset < 5260 + 64);
        EXPECT_TRUE(ok) << offset;
    }
    // 5316 to 5323 is channel 7's eight-byte block at 5260. Exactly four of those bytes change.
    EXPECT_EQ(std::count_if(copied.begin(), copied.end(), [](auto c) { return c.first >= 5316 && c.first < 5324; }), 4)
        << "values travel as 16-bit numbers: their low bytes differ";

    Fetch();
    bool warned = false;
    // The click on OK is deferred by 30 ms so that it lands after the hook has returned and the
    // box is showing. Setting warned proves that the warning appeared.
    SetCopyWarningHook([&](CMessageDlg* box) {
        QTimer::singleShot(30, [&, box] {
            warned = true;
            Click(box->m_btnOk, QPoint(20, 10));
        });
    });
    const Changes refused = Run([](Driver& d) {
        d.Menu(1, SetupPageId::RecordKind2);
        Click(d.Kind()->m_btnCopyCam);
        wintest::Pump(10);
        auto* c = d.Page<CCopyCamPage>();
        Click(c->m_targets[1]);
        Click(c->m_btnSave);
        // A refused copy keeps the frame on the copy page, and the later OK sends back no changed
        // byte.
        EXPECT_EQ(d.f->CurrentPageId(), SetupPageId::CopyCam);
    });
    EXPECT_TRUE(warned);
    EXPECT_TRUE(refused.empty());
}

// Every record page opened and left without an edit: the recorder receives
// exactly the writes that opening makes, on the realistic, the stale and
// random images.
TEST_F(RecordPagesE2E, VisitingEveryPageWritesOnlyTheOpeningWrites)
{
    // This visits every kind page and all of its tabs, opens and cancels the copy page, selects
    // every preset camera and ends on auto-delete, without editing anything.
    auto visitAll = [](Driver& d) {
        d.Menu(1, SetupPageId::RecordGeneral);
        for (SetupPageId id : {SetupPageId::RecordKind0, SetupPageId::RecordKind1, SetupPageId::RecordKind2,
                               SetupPageId::RecordKind4, SetupPageId::RecordKind5}) {
            d.Menu(1, id);
            d.VisitTabs();
        }
        Click(d.Kind()->m_btnCopyCam);
        Click(d.Page<CCopyCamPage>()->m_btnCancel);
        d.Menu(1, SetupPageId::RecordKind1);
        Click(d.Kind()->m_btnTab[3]);
        for (int c = 0; c < 16; ++c)
            Click(d.Page<CPresetTabbedPage>()->m_btnCamera[c]);
        d.Menu(2, SetupPageId::AutoDelete);
    };
    Connect(Realistic());
    EXPECT_EQ(Run(visitAll), Changes{}) << "the realistic image needs no opening write";

    for (SimImageKind kind : {SimImageKind::Stale, SimImageKind::Random}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            // The stale image is tried with seed 1 only, and the random image with seeds 1 to 3.
            if (kind == SimImageKind::Stale && seed > 1)
                break;
            SCOPED_TRACE(seed);
            Disconnect();
            SimConfig config = Realistic(kind, seed);
            if (kind == SimImageKind::Random) {
                // Only bytes 0 and 1 are fixed, to 3 and 12 as MakeImage writes them. The rest of
                // the random image stays random.
                config.setupImage[0] = 3;
                config.setupImage[1] = 12;
            }
            Connect(config);
            const Changes got = Run(visitAll);
            // The expected writes are worked out from the image as served, for every kind that was
            // visited.
            EXPECT_EQ(got, OpeningWrites(served, {0, 1, 2, 4, 5}));
        }
    }
}

// The recorder pushes which channels are analog while the setup reads the
// session's capabilities: every read sees one whole push.
TEST_F(RecordPagesE2E, CapabilitiesReadWhileTheRecorderPushesTheChannelKinds)
{
    SimConfig c = Realistic();
    c.mixedChannels = true;
    c.analogMask = 0x0004;
    Connect(c);
    // If the connection failed fatally there is no session or recorder to push to, so the test
    // stops here.
    ASSERT_FALSE(HasFatalFailure());
    SimConfig other = c;
    other.analogMask = 0x00F0;
    const std::vector<uint8_t> pushes[2] = {rzsim::BuildCamTypeInfo(c), rzsim::BuildCamTypeInfo(other)};
    // These are the two whole patterns: mask 0x0004 marks index 2 only, and mask 0x00F0 marks
    // indices 4 to 7.
    std::array<BYTE, 16> one{}, four{};
    one[2] = 1;
    for (int ch = 4; ch < 8; ++ch)
        four[ch] = 1;
    int mixed = 0;
    // The pushes alternate between the two masks while each read takes place. Any read that
    // matches neither pattern saw parts of two pushes.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(sim->Send(rzsim::code::CAM_TYPE_INFO, pushes[i % 2]));
        const SetupCaps caps = CapsOfSession(session.get());
        EXPECT_EQ(caps.channels, 16);
        if (caps.analog != one && caps.analog != four)
            ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "reads that saw half of one push and half of another";
}
