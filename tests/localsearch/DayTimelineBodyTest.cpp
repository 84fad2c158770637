// The remote playback timeline and the local timeline are one page body with
// two sets of hooks: each set is run through the same labels, legend, hour
// scale, arrows, chart click and time popup, so neither window's page can
// drift from the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "localsearch/LocalSearchDlg.h"
#include "localsearch/LocalTimelinePage.h"
#include "platform/sys/Resource.h"
#include "platform/win/ClientMessages.h"
#include "search/PlayTimelinePage.h"
#include "search/RemoteSearchDlg.h"
#include "tests/localsearch/FakeLocalSearchHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

using namespace localsearch;

namespace {

// Host for the remote search window with fixed answers only. SearchDateFormat returns the field
// the fixture sets before each window is created, and PcYear is pinned to 2009. The session is
// nullptr and the invalidate and notice hooks do nothing, so the checks see only the page's own
// labels and chosen time.
struct RemoteHost : IRemoteSearchHost {
    int dateFormat = 0;
    HINSTANCE SearchResources() override { return uitest::Bundle(); }
    CSessionWnd* SearchSession() override { return nullptr; }
    SearchRightsFacts SearchRights() override { return {TRUE, FALSE, TRUE, TRUE, FALSE, TRUE, 16}; }
    BOOL IsLocalPlayerOpen() override { return FALSE; }
    int VideoViewKind() override { return 0; }
    int SearchDateFormat() override { return dateFormat; }
    int PcYear() override { return 2009; }
    void InvalidatePlayArea() override {}
    void PostSearchNotice(LPARAM) override {}
};

// Reads a window's caption as std::string, so EXPECT_EQ can compare it with literals and with the
// strings Res loads.
std::string Text(CWnd& w)
{
    CString t;
    w.GetWindowText(t);
    return t.GetString();
}

// Loads the string resource with the given id, so the label checks compare against the same text
// the page loads and not against a copy.
std::string Res(UINT id) { return AfxLoadResString(id); }

// Each case opens only one of the two windows and leaves the other pointer null. CloseWindows and
// Popups rely on that to find the window that is open.
class DayTimelineBodyTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        // UTC is set before the UI starts, so times built with UtcTime and the pages' own date
        // splitting agree on where each day begins.
        setenv("TZ", "UTC", 1);
        tzset();
        UiTest::SetUp();
        localHost.folder = dir.path() + "/";
    }
    void TearDown() override
    {
        CloseWindows();
        UiTest::TearDown();
    }
    void CloseWindows()
    {
        // Destroys each window that still has a handle before its object is released. FlushDeletes
        // then runs the deletions that destruction queued, so the next case starts with no
        // leftover windows.
        for (CWnd* w : {static_cast<CWnd*>(remote.get()), static_cast<CWnd*>(local.get())})
            if (w && w->GetSafeHwnd())
                w->DestroyWindow();
        remote.reset();
        local.reset();
        wintest::FlushDeletes();
    }

public:
    // Month 3, day 7 of 2009 (2, 6 counted from 0).
    CDayTimelinePage* OpenRemote(int dateFormat)
    {
        // The format is set before Create, so the host reports it from the window's first query
        // onward.
        remoteHost.dateFormat = dateFormat;
        remote = std::make_unique<CRemoteSearchDlg>(nullptr, &remoteHost, 255);
        EXPECT_TRUE(remote->Create(IDD_REMOTE_SEARCH, nullptr));
        remote->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        // The pumps let the page open and lay itself out before the test reads its labels.
        remote->OpenPlayTimelinePage(2009, 2, 6);
        wintest::Pump(10);
        // The cast yields nullptr if the view is not a day timeline page, and the test's ASSERT_NE
        // then stops the case.
        return dynamic_cast<CDayTimelinePage*>(remote->View(IDD_PLAY_TIMELINE));
    }
    CDayTimelinePage* OpenLocal(int dateFormat)
    {
        localHost.dateFormat = dateFormat;
        local = std::make_unique<CLocalSearchDlg>(nullptr, &localHost, 255);
        EXPECT_TRUE(local->Create(IDD_LOCAL_SEARCH, nullptr));
        local->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        // Opens the same day as the remote window, with the last argument left empty.
        local->OpenTimelinePage(2009, 2, 6, {});
        wintest::Pump(10);
        return dynamic_cast<CDayTimelinePage*>(local->View(IDD_LOCAL_TIMELINE));
    }

protected:
    // Prefers the remote window and falls back to the local one, so it may be called only while
    // one of the two is open.
    CSearchPopups& Popups() { return remote ? remote->Popups() : local->Popups(); }

    rztest::TempDir dir;
    RemoteHost remoteHost;
    localsearchtest::FakeLocalSearchHost localHost;
    std::unique_ptr<CRemoteSearchDlg> remote;
    std::unique_ptr<CLocalSearchDlg> local;
};

TEST_F(DayTimelineBodyTest, BothTimelinesShowTheSameLabelsAndMoveTheChosenTimeAlike)
{
    struct Case {
        const char* name;
        std::function<CDayTimelinePage*(DayTimelineBodyTest&)> open;
        const char* date;
    };
    const Case cases[] = {
        {"remote, month first", [](DayTimelineBodyTest& t) { return t.OpenRemote(1); }, "03 - 07 - 2009"},
        {"local, day first", [](DayTimelineBodyTest& t) { return t.OpenLocal(2); }, "07 - 03 - 2009"},
        {"local, year first", [](DayTimelineBodyTest& t) { return t.OpenLocal(0); }, "2009 - 03 - 07"},
    };
    // Each case runs the same checks, so the two pages must agree. Only the date text differs by
    // format: 1 puts the month first, 2 the day first and 0 the year first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDayTimelinePage* page = c.open(*this);
        ASSERT_NE(page, nullptr);

        EXPECT_EQ(Text(page->m_labels[0]), Res(5422));
        EXPECT_EQ(Text(page->m_labels[1]), Res(5423));
        EXPECT_EQ(Text(page->m_labels[2]), Res(5350));
        // Labels 3 to 18 are the channel rows, each made of the resource prefix and a two-digit
        // number from 01 to 16.
        EXPECT_EQ(Text(page->m_labels[3]), Res(5152) + "01");
        EXPECT_EQ(Text(page->m_labels[18]), Res(5152) + "16");
        CRect row;
        page->m_labels[18].GetWindowRect(&row);
        page->ScreenToClient(&row);
        // The row for label 18 lies at x 32 and y 75 + 18 × 15 = 345, so the rows are spaced 15
        // pixels apart.
        EXPECT_EQ(row.TopLeft(), CPoint(32, 75 + 18 * 15));
        EXPECT_EQ(page->m_labels[20].GetWidget()->toolTip(), "Alarm");
        EXPECT_EQ(Text(page->m_labels[25]), c.date);
        EXPECT_EQ(Text(page->m_labels[26]), "00 : 00 : 00");
        // The hour scale has four marks, 6 × k hours apart: 0, 6, 12 and 18.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Text(page->m_scale[k]), std::to_string(6 * k)) << k;

        // Arrows step one pixel's worth (300 s on the whole day), held to
        // the day, whichever control has the focus.
        page->OnTimeChosen(1, 12, 0, 0);
        // The key goes to the page itself. From 12:00:00, one step of 300 s lands on 43200 − 300 =
        // 42900 s, which is 11:55:00.
        wintest::Key(page->GetWidget(), Qt::Key_Left);
        EXPECT_EQ(page->ChosenTime(), 11 * 3600 + 55 * 60);
        EXPECT_EQ(Text(page->m_labels[26]), "11 : 55 : 00");
        page->OnTimeChosen(1, 23, 59, 0);
        wintest::Key(page->Chart().GetWidget(), Qt::Key_Right);
        // From 23:59:00, 86340 + 300 = 86640 is held at 86400. The label then shows "24 : 00 : 00"
        // rather than wrapping to 00.
        EXPECT_EQ(page->ChosenTime(), 86400);
        EXPECT_EQ(Text(page->m_labels[26]), "24 : 00 : 00");
        page->OnTimeChosen(1, 0, 2, 0);
        wintest::Key(page->m_btnPlay.GetWidget(), Qt::Key_Left);
        // Here the key goes to the Play button. From 00:02:00, 120 − 300 is negative and is held
        // at 0.
        EXPECT_EQ(page->ChosenTime(), 0);

        // A click on the chart's column 257 is noon; the time label opens
        // the window's time popup on the chosen time, and its result comes
        // back to the page.
        wintest::Click(page->Chart().GetWidget(), QPoint(257 - 113, 150 - 70));
        // Widget x 144 equals page column 257 less the chart's 113-pixel left edge. At 300 s per
        // pixel, 144 × 300 = 43200 s, which is noon.
        EXPECT_EQ(page->ChosenTime(), 12 * 3600);
        EXPECT_EQ(Text(page->m_labels[26]), "12 : 00 : 00");
        Press(page->m_labels[26], QPoint(6, 6));
        Release(page->m_labels[26], QPoint(6, 6));
        wintest::Pump(10);
        ASSERT_NE(Popups().Time(), nullptr);
        // The slider message hands the popup's new value back to the page before Close. Setting
        // slider 1 to 30 turns noon into 12:30:00.
        Popups().Time()->m_sliders[1].SetPos(30);
        Popups().Time()->SendMessage(WM_SKIN_SLIDER_MOVE, 511, 0);
        Popups().Close();
        EXPECT_EQ(page->ChosenTime(), 12 * 3600 + 30 * 60);
        EXPECT_NE(page->GetSafeHwnd(), nullptr) << "no key or click closes the page";
        CloseWindows();
    }
}

// The local page's drawing rule, through the chart's own layout: the node's
// kind picks the bar (a kind above 5 the plain one), every channel of its
// mask gets a row, and a node from the day before starts at midnight.
TEST(LocalTimelineRecords, KindPicksTheBarAndTheMaskPicksTheRows)
{
    // UTC makes the at() times and the day the layout draws agree on midnight.
    setenv("TZ", "UTC", 1);
    tzset();
    // Here the month and day are counted from 1, while LayoutSegments below takes them counted
    // from 0: 2, 6 is 7 March.
    auto at = [](int d, int h, int mi) { return static_cast<DWORD>(rztest::UtcTime(2009, 3, d, h, mi, 0)); };
    struct Case {
        BYTE kind;
        DWORD channels;
        DWORD start, end;
        int bar;
        std::vector<int> rows;
        int x1, x2;
    };
    // x values are 113 plus seconds since midnight over 300. So 10:00 gives 36000 / 300 = 120 and
    // 11:00 gives 132. The node from 6 March starts at 113, and it ends at 01:30, which is 5400 /
    // 300 = 18.
    const Case cases[] = {
        {4, 0x3, at(7, 10, 0), at(7, 11, 0), 4, {0, 1}, 113 + 120, 113 + 132},
        {0, 0x8000, at(7, 10, 0), at(7, 11, 0), 0, {15}, 113 + 120, 113 + 132},
        {5, 0x1, at(7, 10, 0), at(7, 11, 0), 5, {0}, 113 + 120, 113 + 132},
        {6, 0x1, at(7, 10, 0), at(7, 11, 0), 0, {0}, 113 + 120, 113 + 132},
        {255, 0x4, at(7, 10, 0), at(7, 11, 0), 0, {2}, 113 + 120, 113 + 132},
        {1, 0x1, at(6, 23, 0), at(7, 1, 30), 1, {0}, 113, 113 + 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " channels " << c.channels);
        // Each node is encoded as one record of RangeRecord::kSize bytes. The node fields are
        // given as channels, kind, start and end.
        const std::vector<BYTE> records = TimelineRecords({{c.channels, c.kind, c.start, c.end}});
        ASSERT_EQ(records.size(), RangeRecord::kSize);
        std::vector<SegmentBar> bars;
        LayoutSegments(TimelineGeometry{}, records.data(), records.size(), 2009, 2, 6, 0xFFFFFFFF,
                       [&](const SegmentBar& b) { bars.push_back(b); });
        // There is one bar per set channel bit: 0x3 gives rows 0 and 1, and 0x8000 gives row 15.
        ASSERT_EQ(bars.size(), c.rows.size());
        for (size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].row, c.rows[i]);
            // Kinds 0, 1, 4 and 5 keep their own bar, while kinds 6 and 255 both draw bar 0.
            EXPECT_EQ(bars[i].kind, c.bar);
            EXPECT_EQ(bars[i].span.x1, c.x1);
            EXPECT_EQ(bars[i].span.x2, c.x2);
        }
    }
}

}  // namespace
