// The remote search window with its menus and the day timeline page, driven
// through real widgets on the offscreen platform against a session whose
// recorder end is a socket pair: the requests the window sends are read off
// the wire, and the replies are written back as a recorder would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Resource.h"
#include "search/PlayTimelinePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "tests/session/SessionPair.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinListCtrl.h"

namespace {

DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

struct FakeHost : IRemoteSearchHost {
    CSessionWnd* session = nullptr;
    SearchRightsFacts rights{TRUE, FALSE, TRUE, TRUE, FALSE, TRUE, 16};
    BOOL localPlayer = FALSE;
    int view = 0;
    int pcYear = 2009;
    int invalidates = 0;
    std::vector<LPARAM> notices;

    HINSTANCE SearchResources() override { return uitest::Bundle(); }
    CSessionWnd* SearchSession() override { return session; }
    SearchRightsFacts SearchRights() override { return rights; }
    BOOL IsLocalPlayerOpen() override { return localPlayer; }
    int VideoViewKind() override { return view; }
    int SearchDateFormat() override { return 0; }
    int PcYear() override { return pcYear; }
    void InvalidatePlayArea() override { ++invalidates; }
    void PostSearchNotice(LPARAM lParam) override { notices.push_back(lParam); }
};

// A stand-in for the pages other parts of the client supply.
class CStubPage : public CSkinDialog {
public:
    explicit CStubPage(UINT id) : CSkinDialog(id, nullptr) { SetTemplate(WS_CHILD, CRect(197, 83, 600, 500)); }
    BOOL OnInitDialog() override
    {
        CSkinDialog::OnInitDialog();
        MoveWindow(197, 83, 403, 417);
        return TRUE;
    }
};

class CStubListPage : public CStubPage {
public:
    CStubListPage(CRemoteSearchDlg* owner, UINT id) : CStubPage(id), m_pOwner(owner) {}
    // A log page sets its columns as it opens.
    BOOL OnInitDialog() override
    {
        CStubPage::OnInitDialog();
        const int widths[5] = {50, 60, 70, 80, 90};
        m_pOwner->SetLogListColumns(this, &m_list, 7, widths);
        return TRUE;
    }
    CRemoteSearchDlg* m_pOwner;
    void DoDataExchange(CDataExchange* dx) override
    {
        CSkinDialog::DoDataExchange(dx);
        DDX_Control(dx, 914, m_list);
    }
    CSkinListCtrl m_list;
};

std::vector<BYTE> YearBytes(int year, std::initializer_list<std::pair<int, int>> days)
{
    std::vector<BYTE> r(376, 0);
    StoreBE32(r.data(), static_cast<DWORD>(year));
    for (auto [m, d] : days)
        r[4 + m * 31 + d] = 1;
    return r;
}

void AddRange(std::vector<BYTE>& out, DWORD mask, BYTE kinds, DWORD start, DWORD end)
{
    RangeRecord r;
    r.mask = mask;
    r.kinds = kinds;
    r.start = start;
    r.end = end;
    BYTE b[24];
    EncodeRangeRecord(r, b);
    out.insert(out.end(), b, b + 24);
}

class RemoteSearchTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        UiTest::SetUp();
        pair = std::make_unique<SessionPair>(&sessionHost);
        ASSERT_TRUE(pair->Ok());
        host.session = pair->session.get();
        pair->Start();
    }
    void TearDown() override
    {
        Close();
        pair.reset();
        UiTest::TearDown();
    }
    CRemoteSearchDlg* Open(std::function<void(CRemoteSearchDlg&)> before = {})
    {
        Close();
        dlg = std::make_unique<CRemoteSearchDlg>(nullptr, &host, 255);
        if (before)
            before(*dlg);
        EXPECT_TRUE(dlg->Create(IDD_REMOTE_SEARCH, nullptr));
        dlg->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        return dlg.get();
    }
    void Close()
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        wintest::FlushDeletes();
    }
    bool Until(std::function<bool()> pred, int ms = rztest::kEventWaitMs) { return wintest::WaitFor(pred, ms); }
    static void Click(CWnd& w, QPoint at = QPoint(6, 6))
    {
        Press(w, at);
        Release(w, at);
        wintest::Pump(10);
    }
    void ClickMenu(SearchTab tab, int button) { Click(dlg->Menu(tab)->Button(button)); }
    bool Closed() const { return !dlg->GetWidget() || !dlg->GetWidget()->isVisible(); }
    std::vector<BYTE> Record() const
    {
        BYTE r[20];
        pair->session->SearchStore().Record(r);
        return std::vector<BYTE>(r, r + 20);
    }
    SavedSearch Saved() const
    {
        SavedSearch s;
        const std::vector<BYTE> r = Record();
        DecodeSavedSearch(r.data(), r.size(), &s);
        return s;
    }
    // The event search's request, as the stub event page would send it: its
    // reply is awaited from then on.
    void AskEvents()
    {
        dlg->SetBusy(TRUE);
        ASSERT_TRUE(pair->session->SendSearchRequest(ToRecorder::INTERVAL_INFO_REQ, nullptr, 0));
        ASSERT_TRUE(pair->Next());
    }
    // Asks as the window would, for a reply the test then sends itself.
    void Ask(UINT request)
    {
        ASSERT_TRUE(pair->session->SendSearchRequest(request, nullptr, 0));
        ASSERT_TRUE(pair->Next());
    }
    // Sends `bytes` in fragments of 1000 (not a multiple of either record).
    void Reply(UINT code, const std::vector<BYTE>& bytes)
    {
        if (bytes.empty()) {
            pair->Send(code, {}, true);
            return;
        }
        for (size_t off = 0; off < bytes.size(); off += 1000) {
            const size_t n = std::min<size_t>(1000, bytes.size() - off);
            pair->Send(code, std::vector<BYTE>(bytes.begin() + off, bytes.begin() + off + n), off + n == bytes.size());
        }
    }

    NullSessionHost sessionHost;
    FakeHost host;
    std::unique_ptr<SessionPair> pair;
    std::unique_ptr<CRemoteSearchDlg> dlg;
};

}  // namespace

// ---- decisions -------------------------------------------------------------------

TEST(RemoteSearchRights, OpeningGatesTable)
{
    struct Case {
        const char* name;
        BOOL newModel, search, backup, download, preset, fromLog;
        bool enabled[4];
        bool close;
        SearchTab open;
    };
    using T = SearchTab;
    const Case cases[] = {
        {"old model", FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, {1, 1, 1, 1}, false, T::Search},
        {"old model, download", FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, {1, 0, 1, 1}, false, T::Search},
        {"old model, preset ignored", FALSE, TRUE, TRUE, FALSE, TRUE, FALSE, {1, 1, 1, 1}, false, T::Search},
        {"old model, saved from log", FALSE, TRUE, TRUE, FALSE, FALSE, TRUE, {1, 1, 1, 1}, false, T::Log},
        {"both rights", TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, {1, 1, 1, 1}, false, T::Search},
        {"both rights, download", TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, {1, 0, 1, 1}, false, T::Search},
        {"search only", TRUE, TRUE, FALSE, FALSE, FALSE, TRUE, {1, 0, 1, 1}, false, T::Log},
        {"backup only", TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, {0, 1, 0, 0}, false, T::Backup},
        {"backup only, download", TRUE, FALSE, TRUE, TRUE, FALSE, FALSE, {0, 1, 0, 0}, true, T::None},
        {"no right", TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, {0, 1, 0, 0}, false, T::Backup},
        {"preset", TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, {1, 1, 1, 1}, false, T::Backup},
        {"preset, download", TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, {1, 1, 1, 1}, false, T::None},
    };
    for (const Case& c : cases) {
        SearchRightsFacts f{TRUE, c.newModel, c.search, c.backup, c.download, TRUE, 16};
        const OpeningDecision d = DecideOpening(f, c.preset, c.fromLog);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d.tabEnabled[i], c.enabled[i]) << c.name << " tab " << i;
        EXPECT_EQ(d.close, c.close) << c.name;
        EXPECT_EQ(d.open, c.open) << c.name;
    }
}

TEST(RemoteSearchRights, RightChangeAndBackupTabTable)
{
    SearchRightsFacts f{TRUE, TRUE, TRUE, TRUE, FALSE, TRUE, 16};
    EXPECT_FALSE(DecideRightChange({TRUE, FALSE}, 1, false, false).act) << "older model";
    EXPECT_FALSE(DecideRightChange({FALSE, TRUE}, 1, false, false).act) << "no session";

    RightChangeDecision d = DecideRightChange(f, 0, true, false);
    EXPECT_TRUE(d.statesFromMenus);
    EXPECT_TRUE(d.tabEnabled[0] && d.tabEnabled[1] && d.tabEnabled[2] && d.tabEnabled[3]);

    d = DecideRightChange(f, 1, false, false);
    EXPECT_EQ(d.open, SearchTab::Backup);
    EXPECT_FALSE(d.tabEnabled[0] || d.tabEnabled[2] || d.tabEnabled[3]);
    f.downloadOn = TRUE;
    d = DecideRightChange(f, 1, false, false);
    EXPECT_TRUE(d.close);
    f.downloadOn = FALSE;

    d = DecideRightChange(f, 2, true, true);
    EXPECT_EQ(d.open, SearchTab::Log);
    EXPECT_FALSE(d.tabEnabled[1]);
    d = DecideRightChange(f, 2, true, false);
    EXPECT_EQ(d.open, SearchTab::Search);
    d = DecideRightChange(f, 2, false, false);
    EXPECT_EQ(d.open, SearchTab::None);
    EXPECT_TRUE(d.statesFromMenus);

    bool close = false;
    EXPECT_EQ(DecideBackupTab(f, SearchTab::Log, &close), SearchTab::Backup);
    f.backupRight = FALSE;
    EXPECT_EQ(DecideBackupTab(f, SearchTab::Log, &close), SearchTab::Log);
    EXPECT_EQ(DecideBackupTab(f, SearchTab::None, &close), SearchTab::Search);
    f.searchRight = FALSE;
    EXPECT_EQ(DecideBackupTab(f, SearchTab::Log, &close), SearchTab::None);
    EXPECT_TRUE(close);
}

TEST(RemoteSearchMenus, SavedListsAreCopiedByTheirCountsAndANegativeTimeCountsAsZero)
{
    SavedSearch s;
    s.saved = 1;
    s.kind = 2;
    s.time = 0x80000001u;
    std::vector<BYTE> years(376 * 2 + 100, 1), segments(24 * 3 + 5, 2);
    SavedReplay r = ReplayOfSaved(s, years, segments);
    EXPECT_EQ(r.years.size(), 752u);
    EXPECT_EQ(r.segments.size(), 72u);
    EXPECT_EQ(r.year, 1970);
    EXPECT_EQ(r.month, 0);
    EXPECT_EQ(r.day, 0);
    s.time = At(2009, 3, 7, 14, 5, 30);
    r = ReplayOfSaved(s, {}, {});
    EXPECT_EQ(r.year, 2009);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.day, 6);
}

TEST(PlayTimeline, PlayBytesAndDateTexts)
{
    setenv("TZ", "UTC", 1);
    tzset();
    BYTE out[24];
    DWORD start = 0;
    ASSERT_TRUE(BuildTimelinePlay(0x0000000F, 2009, 2, 6, 14 * 3600 + 5 * 60 + 30, out, &start));
    const DWORD t = At(2009, 3, 7, 14, 5, 30);
    EXPECT_EQ(start, t);
    std::vector<BYTE> expect = {0, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                BYTE(t >> 24), BYTE(t >> 16), BYTE(t >> 8), BYTE(t), 0, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(out, out + 24), expect);
    // A year the clock cannot hold has no recorder time: nothing is built.
    EXPECT_FALSE(BuildTimelinePlay(0xF, 2100, 0, 0, 0, out, &start));
    // The recorder's wall clock is the PC's: the zone, and its summer hour,
    // change nothing.
    for (const char* zone : {"America/New_York", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (const auto& [mo, d] : {std::pair{3, 7}, std::pair{3, 8}, std::pair{7, 7}}) {
            ASSERT_TRUE(BuildTimelinePlay(0xF, 2009, mo - 1, d - 1, 14 * 3600 + 5 * 60 + 30, out, &start)) << zone;
            EXPECT_EQ(start, At(2009, mo, d, 14, 5, 30)) << zone << " " << mo << "-" << d;
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();

    EXPECT_STREQ(TimelineDateText(2009, 2, 6, 0).GetString(), "2009 - 03 - 07");
    EXPECT_STREQ(TimelineDateText(2009, 2, 6, 1).GetString(), "03 - 07 - 2009");
    // Any date order other than 0 and 1 puts the day first.
    for (int order : {2, 3, 7, -1})
        EXPECT_STREQ(TimelineDateText(2009, 2, 6, order).GetString(), "07 - 03 - 2009") << order;
}

// ---- the window ---------------------------------------------------------------------

TEST_F(RemoteSearchTest, CalendarThenTimelineThenPlayAndReopeningShowsThatTimelineWithoutARequest)
{
    using namespace FromRecorder;
    Open();
    ASSERT_NE(dlg->Menu(SearchTab::Search), nullptr);
    EXPECT_EQ(dlg->Menu(SearchTab::Search)->PressedButton(), 0) << "nothing saved: Date/Time";

    ClickMenu(SearchTab::Search, 2);
    auto month = pair->Next();
    ASSERT_TRUE(month);
    EXPECT_EQ(month->Code(), ToRecorder::PLAY_INFO_MONTH_REQ);
    EXPECT_TRUE(month->payload.empty());
    EXPECT_TRUE(dlg->IsBusy());

    std::vector<BYTE> years = YearBytes(2008, {{11, 30}});
    const std::vector<BYTE> y2009 = YearBytes(2009, {{1, 10}, {2, 6}, {2, 20}});
    years.insert(years.end(), y2009.begin(), y2009.end());
    Reply(PLAY_INFO_MONTH_ACK, years);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_CALENDAR) != nullptr; }));
    EXPECT_FALSE(dlg->IsBusy());
    auto* calendar = dynamic_cast<CPlayCalendarPage*>(dlg->View(IDD_PLAY_CALENDAR));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->Year(), 2009);
    EXPECT_EQ(calendar->Month(), 2) << "the latest month with recordings";
    wintest::Pump(20);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_calendar");
    // The year list goes to the calendar in its slot.
    Click(calendar->m_labels[9]);
    ASSERT_NE(dlg->Popups().List(), nullptr);
    rztest::SaveScreenshot(dlg->Popups().List()->GetWidget(), "remote_search_year_list");
    // A label acts on the press, and the popup is gone by the release.
    Press(dlg->Popups().List()->m_items[8], QPoint(3, 3));
    EXPECT_EQ(dlg->Popups().List(), nullptr);
    EXPECT_EQ(calendar->Year(), 2008);
    EXPECT_EQ(calendar->Month(), 11);
    Click(calendar->m_labels[9]);
    Press(dlg->Popups().List()->m_items[9], QPoint(3, 3));
    ASSERT_EQ(calendar->Year(), 2009);
    ASSERT_EQ(calendar->Month(), 2);

    Click(calendar->m_days[6]);
    auto day = pair->Next();
    ASSERT_TRUE(day);
    EXPECT_EQ(day->Code(), ToRecorder::PLAY_INFO_DAY_REQ);
    EXPECT_EQ(day->payload, (std::vector<BYTE>{0, 0, 0x07, 0xD9, 3, 7, 0, 0}));
    EXPECT_TRUE(dlg->IsBusy());
    // Another day while that one is pending is not asked for (the next
    // request below is Play's), and the reply still opens the day that was.
    Click(calendar->m_days[20]);

    std::vector<BYTE> segments;
    AddRange(segments, 0x1, 0x04, At(2009, 3, 7, 1, 0, 0), At(2009, 3, 7, 3, 0, 0));
    AddRange(segments, 0x2, 0x02, At(2009, 3, 7, 13, 0, 0), At(2009, 3, 7, 14, 0, 0));
    Reply(PLAY_INFO_DAY_ACK, segments);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_TIMELINE) != nullptr; }));
    wintest::Pump(30);
    EXPECT_EQ(dlg->View(IDD_PLAY_CALENDAR), nullptr) << "one view at a time";
    auto* timeline = dynamic_cast<CPlayTimelinePage*>(dlg->View(IDD_PLAY_TIMELINE));
    ASSERT_NE(timeline, nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_EQ(timeline->Day(), 6);

    // Row 0's motion bar covers 01:00-03:00: columns 125-149 at 300 s a pixel.
    const QImage chart = Picture(timeline->Chart());
    const QImage bar = ResLoadBitmap(uitest::Bundle(), 1765).convertToFormat(QImage::Format_RGB32);
    const QRgb barColour = bar.pixel(bar.width() / 2, bar.height() / 2);
    auto at = [&](int pageX, int pageY) { return chart.pixel(pageX - 113, pageY - 70); };
    EXPECT_EQ(at(126, 80), barColour);
    EXPECT_EQ(at(148, 80), barColour);
    EXPECT_NE(at(152, 80), barColour);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_timeline");

    // A click at column 257 picks 12:00:00.
    wintest::Click(timeline->Chart().GetWidget(), QPoint(257 - 113, 150 - 70));
    wintest::Pump(10);
    EXPECT_EQ(timeline->ChosenTime(), 12 * 3600);
    CString label;
    timeline->m_labels[26].GetWindowText(label);
    EXPECT_STREQ(label.GetString(), "12 : 00 : 00");

    Click(timeline->m_btnPlay);
    auto play = pair->Next();
    ASSERT_TRUE(play);
    EXPECT_EQ(play->Code(), ToRecorder::PLAY_ON_REQ);
    const DWORD t = At(2009, 3, 7, 12, 0, 0);
    EXPECT_EQ(play->payload, (std::vector<BYTE>{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, BYTE(t >> 24),
                                                BYTE(t >> 16), BYTE(t >> 8), BYTE(t), 0, 0, 0, 0}));
    SavedSearch saved = Saved();
    EXPECT_EQ(saved.saved, 1);
    EXPECT_EQ(saved.fromLog, 0);
    EXPECT_EQ(saved.kind, 2);
    EXPECT_EQ(saved.time, t);
    EXPECT_EQ(saved.mask, 0xFFFFu);
    const CSearchStore::Snapshot snap = pair->session->SearchStore().Get();
    EXPECT_EQ(snap.savedYears, years);
    EXPECT_EQ(snap.savedSegments, segments);
    EXPECT_EQ(host.invalidates, 1);
    ASSERT_TRUE(Until([&] { return Closed(); }));

    // Reopened: the saved day's timeline, the chosen time, no request.
    Open();
    auto* again = dynamic_cast<CPlayTimelinePage*>(dlg->View(IDD_PLAY_TIMELINE));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Year(), 2009);
    EXPECT_EQ(again->Month(), 2);
    EXPECT_EQ(again->Day(), 6);
    EXPECT_EQ(again->ChosenTime(), 12 * 3600);
    EXPECT_EQ(dlg->Menu(SearchTab::Search)->PressedButton(), 2);
    EXPECT_EQ(dlg->Segments(), segments);
    EXPECT_TRUE(pair->Drain().empty()) << "the replay asks the recorder nothing";

    // Prev shows the calendar on the saved year list, then the timeline goes.
    Click(again->m_btnPrev);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_TIMELINE) == nullptr; }));
    ASSERT_NE(dlg->View(IDD_PLAY_CALENDAR), nullptr);
    EXPECT_EQ(dynamic_cast<CPlayCalendarPage*>(dlg->View(IDD_PLAY_CALENDAR))->Month(), 2);
}

TEST_F(RemoteSearchTest, BusyAndRoutingTable)
{
    using namespace FromRecorder;
    Open([](CRemoteSearchDlg& d) {
        for (UINT id : {IDD_PLAY_EVENT_LIST, IDD_BACKUP_EVENT_LIST, IDD_EVENT_SEARCH})
            d.SetPageFactory(id, [id](CRemoteSearchDlg&, const SearchPageArgs&) { return new CStubPage(id); });
    });

    // A day reply with no calendar open is ignored.
    std::vector<BYTE> one;
    AddRange(one, 1, 4, At(2009, 3, 7, 1, 0, 0), At(2009, 3, 7, 2, 0, 0));
    Reply(PLAY_INFO_DAY_ACK, one);
    // Nothing this session host sees follows an ignored reply: the pause lets
    // the window handle it.
    wintest::Pump(150);
    EXPECT_EQ(dlg->View(IDD_PLAY_TIMELINE), nullptr);
    EXPECT_FALSE(dlg->IsBusy());

    // An oversized month reply is dropped: busy clears, nothing opens, and
    // the next request works.
    ClickMenu(SearchTab::Search, 2);
    ASSERT_TRUE(pair->Next());
    ASSERT_TRUE(dlg->IsBusy());
    std::thread writer([&] {
        const std::vector<BYTE> piece(65000, 0x5A);
        for (int i = 0; i < 38; ++i)
            pair->Send(PLAY_INFO_MONTH_ACK, piece, i == 37);
    });
    const bool cleared = Until([&] { return !dlg->IsBusy(); }, rztest::kEventWaitMs);
    writer.join();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(dlg->View(IDD_PLAY_CALENDAR), nullptr);
    ClickMenu(SearchTab::Search, 2);
    auto again = pair->Next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Code(), ToRecorder::PLAY_INFO_MONTH_REQ);

    // An empty ACK counts as "no recordings": the calendar opens on an empty
    // list and the notice is given.
    pair->Send(PLAY_INFO_MONTH_ACK, {}, true);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_CALENDAR) != nullptr; }));
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_EQ(host.notices, std::vector<LPARAM>{0x40000});

    // A refused event search opens an empty list under the Search menu...
    ClickMenu(SearchTab::Search, 1);
    ASSERT_NE(dlg->View(IDD_EVENT_SEARCH), nullptr);
    AskEvents();
    pair->Send(EVENT_INFO_NACK, {0, 0, 0, 83});
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_EVENT_LIST) != nullptr; }));
    EXPECT_EQ(dlg->View(IDD_EVENT_SEARCH), nullptr);
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_TRUE(dlg->Segments().empty());

    // ... and a reply under the Backup menu opens the backup list.
    Click(dlg->TabButton(SearchTab::Backup));
    ASSERT_NE(dlg->Menu(SearchTab::Backup), nullptr);
    EXPECT_EQ(dlg->Menu(SearchTab::Search), nullptr);
    AskEvents();
    Reply(EVENT_INFO_ACK, one);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_BACKUP_EVENT_LIST) != nullptr; }));
    EXPECT_EQ(dlg->View(IDD_PLAY_EVENT_LIST), nullptr);
    EXPECT_EQ(dlg->Segments(), one);

    // A notice of the session opens over this window.
    EXPECT_EQ(dlg->ReplyPort().NoticeSender(), reinterpret_cast<WPARAM>(static_cast<CWnd*>(dlg.get())));
    // A rights change closes the open sub-window: the view, not the menu.
    dlg->ReplyPort().PostCloseSubWindow();
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_BACKUP_EVENT_LIST) == nullptr; }));
    EXPECT_NE(dlg->Menu(SearchTab::Backup), nullptr);
    EXPECT_FALSE(Closed());
}

TEST_F(RemoteSearchTest, AMenuButtonWhosePageIsNotThereLeavesTheWindowUsable)
{
    // No event search page has joined the window: the Event button must not
    // leave the busy flag set with nothing to clear it.
    Open();
    ClickMenu(SearchTab::Search, 1);
    EXPECT_EQ(dlg->Menu(SearchTab::Search)->PressedButton(), 1);
    EXPECT_FALSE(dlg->IsBusy());
    Click(dlg->TabButton(SearchTab::Log));
    EXPECT_NE(dlg->Menu(SearchTab::Log), nullptr);
}

TEST_F(RemoteSearchTest, ATimePopupResultForAPageThatHasGoneIsDropped)
{
    Open();
    dlg->Segments().clear();
    dlg->OpenPlayTimelinePage(2009, 2, 6);
    auto* page = dynamic_cast<CPlayTimelinePage*>(dlg->View(IDD_PLAY_TIMELINE));
    ASSERT_NE(page, nullptr);
    Click(page->m_labels[26]);
    ASSERT_NE(dlg->Popups().Time(), nullptr);
    rztest::SaveScreenshot(dlg->Popups().Time()->GetWidget(), "remote_search_time_popup");
    // The popup commits when it goes: into a live page...
    dlg->Popups().Time()->m_sliders[1].SetPos(59);
    dlg->Popups().Time()->SendMessage(WM_SKIN_SLIDER_MOVE, 511, 0);
    dlg->ClosePopups();
    EXPECT_EQ(page->ChosenTime(), 59 * 60);
    // ...but not into one that has gone.
    Click(page->m_labels[26]);
    ASSERT_NE(dlg->Popups().Time(), nullptr);
    page->DestroyWindow();
    wintest::FlushDeletes();
    ASSERT_EQ(dlg->View(IDD_PLAY_TIMELINE), nullptr);
    dlg->ClosePopups();
    EXPECT_EQ(dlg->Popups().Time(), nullptr);
}

TEST_F(RemoteSearchTest, RightsGatesAtOpeningAndOnRightChange)
{
    host.rights = {TRUE, TRUE, FALSE, TRUE, FALSE, TRUE, 16};
    Open();
    EXPECT_NE(dlg->Menu(SearchTab::Backup), nullptr);
    EXPECT_FALSE(dlg->TabButton(SearchTab::Search).IsButtonEnabled());
    EXPECT_FALSE(dlg->TabButton(SearchTab::Log).IsButtonEnabled());
    EXPECT_TRUE(dlg->TabButton(SearchTab::Backup).IsButtonEnabled());

    // The rights grow to both, then lose backup: the Search menu replaces
    // the Backup menu.
    host.rights.searchRight = TRUE;
    dlg->SendMessage(WM_RIGHT_CHANGE, 0, 0);
    EXPECT_TRUE(dlg->TabButton(SearchTab::Search).IsButtonEnabled());
    EXPECT_EQ(dlg->TabButton(SearchTab::Backup).GetSkinState(), 1);
    host.rights.backupRight = FALSE;
    dlg->SendMessage(WM_RIGHT_CHANGE, 2, 0);
    EXPECT_EQ(dlg->Menu(SearchTab::Backup), nullptr);
    EXPECT_NE(dlg->Menu(SearchTab::Search), nullptr);
    EXPECT_FALSE(dlg->TabButton(SearchTab::Backup).IsButtonEnabled());

    // Backup only while a download runs: the window closes.
    host.rights = {TRUE, TRUE, FALSE, TRUE, TRUE, TRUE, 16};
    dlg->PostMessage(WM_RIGHT_CHANGE, 1, 0);
    ASSERT_TRUE(Until([&] { return Closed(); }));

    // Opening so closes at once.
    Open();
    ASSERT_TRUE(Until([&] { return Closed(); }));
}

TEST_F(RemoteSearchTest, CancelSendsTheCancelCloseSendsNothingAndPlaybackKeepsTheSavedSearch)
{
    BYTE record[20];
    SavedSearch s;
    s.saved = 1;
    s.kind = 0;
    s.mask = 0x3;
    EncodeSavedSearch(s, record);

    struct Case {
        bool cancel;
        int view;
        bool cleared;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, true}, Case{true, 2, false}, Case{false, -1, false}}) {
        pair->session->SearchStore().SaveFromPlay(record, FALSE);
        host.view = c.view;
        Open();
        EXPECT_EQ(dlg->ChannelMask(), 0x3u) << "the saved mask";
        Click(c.cancel ? static_cast<CWnd&>(dlg->m_btnCancel) : static_cast<CWnd&>(dlg->m_btnClose));
        ASSERT_TRUE(Until([&] { return Closed(); }));
        const auto sent = pair->Drain();
        if (c.cancel) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].Code(), ToRecorder::CAPA_CAL_CANCEL);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(Saved().saved, c.cleared ? 0 : 1) << c.cancel << " view " << c.view;
        Close();
    }
    // A posted WM_CLOSE sends nothing and keeps it.
    host.view = 0;
    pair->session->SearchStore().SaveFromPlay(record, FALSE);
    Open();
    dlg->PostMessage(WM_CLOSE);
    ASSERT_TRUE(Until([&] { return Closed(); }));
    EXPECT_TRUE(pair->Drain().empty());
    EXPECT_EQ(Saved().saved, 1);
}

TEST_F(RemoteSearchTest, AClosedWindowIsNoLongerRegisteredWithTheSession)
{
    Open();
    Ask(ToRecorder::PLAY_INFO_MONTH_REQ);
    pair->Send(FromRecorder::PLAY_INFO_MONTH_ACK, YearBytes(2009, {}), true);
    ASSERT_TRUE(Until([&] { return dlg->View(IDD_PLAY_CALENDAR) != nullptr; }));
    EXPECT_EQ(pair->session->SavedYearList().size(), 376u) << "kept while the window is open";
    Close();
    // A reply after the window has gone finds no window, even one asked for
    // since: it is not kept and nothing is queued into the window's freed
    // mailbox.
    Ask(ToRecorder::PLAY_INFO_MONTH_REQ);
    Ask(ToRecorder::PLAY_INFO_DAY_REQ);
    pair->Send(FromRecorder::PLAY_INFO_MONTH_ACK, YearBytes(2010, {}), true);
    pair->Send(FromRecorder::PLAY_INFO_DAY_ACK, std::vector<BYTE>(24, 0), true);
    // Nothing this session host sees follows replies that find no window:
    // the pause lets the session handle them.
    wintest::Pump(150);
    const std::vector<BYTE> kept = pair->session->SavedYearList();
    ASSERT_EQ(kept.size(), 376u);
    EXPECT_EQ(LoadBE32(kept.data()), 2009u);
}

TEST_F(RemoteSearchTest, MenusAtOpeningAndTheirScreenshots)
{
    // Backup with a preset section: the other tabs and Event and Calendar
    // are disabled.
    host.rights = {TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, 16};
    Open([](CRemoteSearchDlg& d) { d.SetPresetSection(100, 200); });
    CSearchMenuBase* backup = dlg->Menu(SearchTab::Backup);
    ASSERT_NE(backup, nullptr);
    EXPECT_FALSE(dlg->TabButton(SearchTab::Search).IsButtonEnabled());
    EXPECT_FALSE(dlg->TabButton(SearchTab::Info).IsButtonEnabled());
    EXPECT_FALSE(backup->Button(1).IsButtonEnabled());
    EXPECT_FALSE(backup->Button(2).IsButtonEnabled());
    EXPECT_EQ(backup->PressedButton(), 0);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_backup_menu");
    Close();

    // An event-log record's saved search opens the Log menu on Event; the
    // Archive button needs a newer recorder.
    SavedSearch s;
    s.saved = 1;
    s.fromLog = 1;
    s.logKind = 1;
    BYTE record[20];
    EncodeSavedSearch(s, record);
    pair->session->SearchStore().SaveFromPlay(record, FALSE);
    Open();
    CSearchMenuBase* log = dlg->Menu(SearchTab::Log);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->PressedButton(), 5);
    EXPECT_FALSE(log->Button(6).IsWindowVisible());
    EXPECT_TRUE(pair->Drain().empty()) << "no log request for a saved search";
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_log_menu");

    // The Info menu forgets the saved search; the Search menu then starts
    // on Date/Time.
    Click(dlg->TabButton(SearchTab::Info));
    ASSERT_NE(dlg->Menu(SearchTab::Info), nullptr);
    EXPECT_EQ(dlg->Menu(SearchTab::Log), nullptr);
    EXPECT_EQ(Saved().saved, 0);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_info_menu");
    Click(dlg->TabButton(SearchTab::Search));
    ASSERT_NE(dlg->Menu(SearchTab::Search), nullptr);
    EXPECT_EQ(dlg->Menu(SearchTab::Search)->PressedButton(), 0);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_search_menu");

    // While busy the tabs do nothing and the busy text shows.
    dlg->SetBusy(TRUE);
    Click(dlg->TabButton(SearchTab::Log));
    EXPECT_EQ(dlg->Menu(SearchTab::Log), nullptr);
    wintest::Pump(20);
    rztest::SaveScreenshot(dlg->GetWidget(), "remote_search_busy");
    dlg->SetBusy(FALSE);
}

TEST_F(RemoteSearchTest, LogListCellsAreCutAtACharacterBoundaryAndOtherPagesAreLeftAlone)
{
    Open([](CRemoteSearchDlg& d) {
        d.SetPageFactory(IDD_LOG_ALL, [](CRemoteSearchDlg& o, const SearchPageArgs&) {
            return new CStubListPage(&o, IDD_LOG_ALL);
        });
        d.SetPageFactory(IDD_PLAY_CHANNEL, [](CRemoteSearchDlg& o, const SearchPageArgs&) {
            return new CStubListPage(&o, IDD_PLAY_CHANNEL);
        });
    });
    auto* page = dynamic_cast<CStubListPage*>(dlg->OpenView(IDD_LOG_ALL));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_list.GetColumnCount(), 5) << "at most five columns";
    // 126 ASCII letters then a two-byte one: the 127th character stays
    // whole, the rest goes.
    const std::string text = std::string(126, 'a') + "\xC3\xA9" + "tail";
    dlg->SetLogListCell(page, &page->m_list, 0, text.c_str());
    dlg->SetLogListCell(page, &page->m_list, 1, "second");
    ASSERT_EQ(page->m_list.GetItemCount(), 1);
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 0).GetString()), std::string(126, 'a') + "\xC3\xA9");
    EXPECT_STREQ(page->m_list.GetItemText(0, 1).GetString(), "second");
    // Info operations on a log page, and log operations on another page, do nothing.
    dlg->SetInfoListCell(page, &page->m_list, 0, "x");
    EXPECT_EQ(page->m_list.GetItemCount(), 1);
    auto* other = dynamic_cast<CStubListPage*>(dlg->OpenView(IDD_PLAY_CHANNEL));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_list.GetColumnCount(), 0);
    dlg->SetLogListCell(other, &other->m_list, 0, "x");
    EXPECT_EQ(other->m_list.GetItemCount(), 0);
}

TEST_F(RemoteSearchTest, TheArrowsStepTheChosenTimeWithinTheDay)
{
    Open();
    dlg->OpenPlayTimelinePage(2009, 2, 6);
    auto* page = dynamic_cast<CPlayTimelinePage*>(dlg->View(IDD_PLAY_TIMELINE));
    ASSERT_NE(page, nullptr);
    page->OnTimeChosen(1, 23, 59, 0);
    wintest::Key(page->Chart().GetWidget(), Qt::Key_Right);
    EXPECT_EQ(page->ChosenTime(), 86400);
    CString label;
    page->m_labels[26].GetWindowText(label);
    EXPECT_STREQ(label.GetString(), "24 : 00 : 00");
    // The time popup opened there and closed untouched keeps 24:00:00.
    wintest::Click(page->m_labels[26].GetWidget(), QPoint(6, 6));
    ASSERT_NE(dlg->Popups().Time(), nullptr);
    dlg->ClosePopups();
    wintest::FlushDeletes();
    EXPECT_EQ(page->ChosenTime(), 86400);
    page->OnTimeChosen(1, 0, 2, 0);
    wintest::Key(page->GetWidget(), Qt::Key_Left);
    EXPECT_EQ(page->ChosenTime(), 0);
    EXPECT_NE(dlg->View(IDD_PLAY_TIMELINE), nullptr) << "no key closes the page";

    // While local playback runs Play sends nothing.
    host.localPlayer = TRUE;
    page->OnPlay();
    EXPECT_TRUE(pair->Drain().empty());
    EXPECT_FALSE(Closed());
}

// Off the chart too, a press or a plain move on either timeline page (play
// and backup) closes the popup.
TEST_F(RemoteSearchTest, APressOrAMoveAnywhereOnTheTimelineClosesThePopups)
{
    Open();
    struct TimelinePage {
        const char* name;
        std::function<CSkinDialog*()> open;
        UINT timeLabel;  // opens the time popup
    };
    const TimelinePage pages[] = {
        {"play timeline",
         [&]() -> CSkinDialog* {
             dlg->OpenPlayTimelinePage(2009, 2, 6);
             return dlg->View(IDD_PLAY_TIMELINE);
         },
         816},
        {"backup timeline",
         [&]() -> CSkinDialog* {
             dlg->OpenBackupTimelinePage(2009, 2, 6);
             return dlg->View(IDD_BACKUP_TIMELINE);
         },
         816},
    };
    const QPoint offChart(40, 390);  // below the legend, left of the buttons
    for (const TimelinePage& p : pages) {
        SCOPED_TRACE(p.name);
        CSkinDialog* page = p.open();
        ASSERT_NE(page, nullptr);
        CWnd* label = page->GetDlgItem(static_cast<int>(p.timeLabel));
        ASSERT_NE(label, nullptr);
        for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress}) {
            wintest::Click(label->GetWidget(), QPoint(6, 6));
            ASSERT_NE(dlg->Popups().Time(), nullptr);
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            wintest::Mouse(page->GetWidget(), type, offChart, button, button);
            wintest::FlushDeletes();
            EXPECT_EQ(dlg->Popups().Time(), nullptr) << (type == QEvent::MouseMove ? "move" : "press");
            if (type == QEvent::MouseButtonPress)
                wintest::Mouse(page->GetWidget(), QEvent::MouseButtonRelease, offChart, Qt::LeftButton,
                               Qt::NoButton);
        }
    }
}

TEST_F(RemoteSearchTest, RunModallyAPostedCloseRejectsAndTheSessionIsLeft)
{
    CRemoteSearchDlg modal(nullptr, &host, 200);
    QTimer::singleShot(100, [&] {
        EXPECT_NE(modal.Menu(SearchTab::Search), nullptr);
        modal.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_TRUE(pair->Drain().empty()) << "nothing sent";
    Ask(ToRecorder::PLAY_INFO_MONTH_REQ);
    pair->Send(FromRecorder::PLAY_INFO_MONTH_ACK, YearBytes(2009, {}), true);
    // Nothing this session host sees follows a reply that finds no window:
    // the pause lets the session handle it.
    wintest::Pump(100);
    EXPECT_TRUE(pair->session->SavedYearList().empty()) << "no window registered after the run";
}

TEST_F(RemoteSearchTest, AnEventSearchIsReplayedFromTheSavedListWithoutARequest)
{
    std::vector<BYTE> events;
    AddRange(events, 0x3, 4, At(2009, 3, 7, 1, 0, 0), At(2009, 3, 7, 1, 0, 30));
    AddRange(events, 0x1, 2, At(2009, 3, 7, 2, 0, 0), At(2009, 3, 7, 2, 0, 30));
    // The kept list becomes the saved one when the play starts.
    pair->session->SearchStore().KeepReply(SearchReply::Event, events);
    SavedSearch s;
    s.saved = 1;
    s.kind = 1;
    s.mask = 0xFFFF;
    BYTE record[20];
    EncodeSavedSearch(s, record);
    pair->session->SearchStore().SaveFromPlay(record, TRUE);
    pair->session->SearchStore().KeepReply(SearchReply::Event, {});

    Open([](CRemoteSearchDlg& d) {
        d.SetPageFactory(IDD_PLAY_EVENT_LIST,
                         [](CRemoteSearchDlg&, const SearchPageArgs&) { return new CStubPage(IDD_PLAY_EVENT_LIST); });
    });
    EXPECT_NE(dlg->View(IDD_PLAY_EVENT_LIST), nullptr);
    EXPECT_EQ(dlg->Menu(SearchTab::Search)->PressedButton(), 1);
    EXPECT_EQ(dlg->Segments(), events);
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_TRUE(pair->Drain().empty());
}

TEST_F(RemoteSearchTest, DraggingTheBodyClosesThePopup)
{
    Open();
    dlg->OpenPlayTimelinePage(2009, 2, 6);
    auto* page = dynamic_cast<CPlayTimelinePage*>(dlg->View(IDD_PLAY_TIMELINE));
    ASSERT_NE(page, nullptr);
    Click(page->m_labels[26]);
    ASSERT_NE(dlg->Popups().Time(), nullptr);
    EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(dlg->GetWidget()->mapToGlobal(QPoint(300, 525)).x(),
                                                             dlg->GetWidget()->mapToGlobal(QPoint(300, 525)).y())),
              HTCAPTION);
    EXPECT_EQ(dlg->Popups().Time(), nullptr);
}

TEST_F(RemoteSearchTest, TheLogMenuForgetsAnotherPagesSearchWithTheKeptLogCopies)
{
    SavedSearch s;
    s.saved = 1;
    s.kind = 2;
    BYTE record[20];
    EncodeSavedSearch(s, record);
    pair->session->SearchStore().SaveFromPlay(record, FALSE);
    pair->session->SearchStore().KeepLogItems(std::vector<CSearchStore::LogItem>(5));
    Open();
    Click(dlg->TabButton(SearchTab::Log));
    auto log = pair->Next();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->Code(), ToRecorder::LOG_INFO_REQ);
    EXPECT_EQ(Saved().saved, 0);
    EXPECT_TRUE(pair->session->SearchStore().KeptLogItems().empty());

    // A search saved from a log record keeps them, and the All page shows
    // them without a request.
    std::vector<CSearchStore::LogItem> items(2);
    for (size_t i = 0; i < items.size(); ++i) {
        StoreLE32(items[i].data() + 0, DWORD(i + 1));  // host order in the copies
        StoreLE32(items[i].data() + 4, 256);
        StoreLE32(items[i].data() + 8, 1u << 2);
    }
    pair->session->SearchStore().KeepLogItems(items);
    pair->session->SearchStore().SaveFromLogRecord(0, At(2009, 3, 7, 1, 0, 0), 0xFFFF);
    Open();
    auto* all = dynamic_cast<CLogListPage*>(dlg->View(IDD_LOG_ALL));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetRowCount(), 2);
    EXPECT_EQ(pair->session->SearchStore().KeptLogItems().size(), 2u);
    EXPECT_TRUE(pair->Drain().empty());
}
