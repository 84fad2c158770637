// The remote search window's date and time page and the local search
// window's Date/Time page are one page body with two sets of hooks: each set
// is run through the same labels, value lists, day clamping, time popup and
// Play, so neither window's page can drift from the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"
#include "search/PlayDateTimePage.h"
#include "tests/localsearch/FakeLocalSearchHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"

using namespace localsearch;

namespace {

DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

// The remote page's window: real popups, and a record of what it was asked.
struct RemoteHost : IPlayDateTimeHost {
    explicit RemoteHost(CWnd* w) : popups(w, uitest::Bundle()) {}
    CSearchPopups popups;
    int dateFormat = 0;
    std::vector<int> timeFields;
    std::vector<PagePlayRequest> plays;
    HINSTANCE PageResources() override { return uitest::Bundle(); }
    int PageDateFormat() override { return dateFormat; }
    void PageToday(int* y, int* m, int* d) override
    {
        *y = 2025;
        *m = 5;
        *d = 14;
    }
    BOOL PageBusy() override { return FALSE; }
    void PageClosePopups() override { popups.Close(); }
    void PageOpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& r, int first,
                           BOOL grid) override
    {
        popups.OpenList(page, client, field, r, first, grid);
    }
    void PageOpenTimePopup(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& r) override
    {
        timeFields.push_back(field);
        popups.OpenTime(page, client, field, r);
    }
    DWORD PageChannelMask() override { return 0x0000000F; }
    BOOL PageLocalPlayRunning() override { return localPlay ? TRUE : FALSE; }
    bool localPlay = false;
    void DateTimeStartPlay(const PagePlayRequest& r) override { plays.push_back(r); }
};

std::string Text(CWnd& w)
{
    CString t;
    w.GetWindowText(t);
    return t.GetString();
}

class DateTimeBodyTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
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
        if (remotePage && remotePage->GetSafeHwnd())
            remotePage->DestroyWindow();
        remotePage = nullptr;
        remoteHost.reset();
        if (local && local->GetSafeHwnd())
            local->DestroyWindow();
        local.reset();
        wintest::FlushDeletes();
    }
    void ClickLabel(CWnd& w)
    {
        Press(w, QPoint(6, 6));
        Release(w, QPoint(6, 6));
        wintest::Pump(10);
    }

public:
    CDateTimePage* OpenRemote(int dateFormat)
    {
        remoteHost = std::make_unique<RemoteHost>(&host);
        remoteHost->dateFormat = dateFormat;
        auto* page = new CPlayDateTimePage(remoteHost.get());
        page->DeleteOnDestroy();
        EXPECT_TRUE(page->Create(IDD_PLAY_DATETIME, &host));
        page->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        remotePage = page;
        return page;
    }
    CDateTimePage* OpenRemoteWhileLocalPlays()
    {
        remoteHost = std::make_unique<RemoteHost>(&host);
        remoteHost->localPlay = true;
        auto* page = new CPlayDateTimePage(remoteHost.get());
        page->DeleteOnDestroy();
        EXPECT_TRUE(page->Create(IDD_PLAY_DATETIME, &host));
        page->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        remotePage = page;
        return page;
    }
    CDateTimePage* OpenLocal(int dateFormat)
    {
        localHost.dateFormat = dateFormat;
        local = std::make_unique<CLocalSearchDlg>(nullptr, &localHost, 255);
        EXPECT_TRUE(local->Create(IDD_LOCAL_SEARCH, nullptr));
        local->ShowWindow(SW_SHOW);
        wintest::Pump(20);
        local->OpenDateTimePage();
        wintest::Pump(10);
        return dynamic_cast<CDateTimePage*>(local->View(IDD_LOCAL_DATE_TIME));
    }
    CSearchPopups& Popups() { return remoteHost ? remoteHost->popups : local->Popups(); }

    localsearchtest::FakeLocalSearchHost localHost;

protected:
    rztest::TempDir dir;
    std::unique_ptr<RemoteHost> remoteHost;
    CDateTimePage* remotePage = nullptr;
    std::unique_ptr<CLocalSearchDlg> local;
};

TEST_F(DateTimeBodyTest, BothPagesPickTheSameDateAndPlayTheChosenMoment)
{
    struct Case {
        const char* name;
        std::function<CDateTimePage*(DateTimeBodyTest&)> open;
        // Label positions of the year, the month and the day.
        int year, month, day;
        int dateWidth;
        bool dateHover;
        int timeField;
        const char* texts[3];  // 28 February 2009
    };
    const Case cases[] = {
        {"remote, year first", [](DateTimeBodyTest& t) { return t.OpenRemote(0); }, 0, 1, 2, 70, true, 0,
         {"2009.", "02.", "28."}},
        {"local, month first", [](DateTimeBodyTest& t) { return t.OpenLocal(1); }, 2, 0, 1, 50, false, 1,
         {"02.", "28.", "2009."}},
        {"local, day first", [](DateTimeBodyTest& t) { return t.OpenLocal(2); }, 2, 1, 0, 50, false, 1,
         {"28.", "02.", "2009."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        localHost.pending = PendingPlayRequest{};
        localHost.pending.active = 1;
        localHost.pending.row = 7;
        localHost.started.clear();
        CDateTimePage* page = c.open(*this);
        ASSERT_NE(page, nullptr);

        EXPECT_EQ(Text(page->m_labels[0]), AfxLoadResString(5422));
        EXPECT_EQ(Text(page->m_labels[1]), AfxLoadResString(5423));
        EXPECT_EQ(Text(page->m_labels[5]), "00 : 00 : 00");
        for (int i = 0; i < 3; ++i) {
            CRect rc;
            page->m_labels[2 + i].GetWindowRect(&rc);
            page->ScreenToClient(&rc);
            EXPECT_EQ(rc.TopLeft(), CPoint(140 + 75 * i, 8)) << i;
            EXPECT_EQ(rc.Width(), c.dateWidth) << i;
            // The local page's date labels keep their colour under the mouse.
            EXPECT_EQ(page->m_labels[2 + i].m_crHover == 0xE6D200, c.dateHover) << i;
        }

        // Each pick through the window's real value list: the year, March,
        // the 31st, then February pulls the day back to the 28th.
        auto pick = [&](int label, int count, const char* last, int row) {
            ClickLabel(page->m_labels[2 + label]);
            CSearchListPopup* list = Popups().List();
            ASSERT_NE(list, nullptr);
            int shown = 0;
            for (CSkinStatic& item : list->m_items)
                shown += item.GetSafeHwnd() && item.GetWindowTextLength() > 0 ? 1 : 0;
            EXPECT_EQ(shown, count);
            EXPECT_EQ(Text(list->m_items[count - 1]), last);
            wintest::Click(list->m_items[row].GetWidget(), QPoint(5, 5));
            wintest::Pump(10);
        };
        pick(c.year, 38, "2037", 9);
        pick(c.month, 12, "12", 2);
        pick(c.day, 31, "31", 30);
        EXPECT_EQ(page->Chosen().day, 30);
        pick(c.month, 12, "12", 1);
        EXPECT_EQ(page->Chosen().year, 2009);
        EXPECT_EQ(page->Chosen().month, 1);
        EXPECT_EQ(page->Chosen().day, 27);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Text(page->m_labels[2 + i]), c.texts[i]) << i;

        // The time label opens the window's time popup on the chosen time;
        // its result comes back to the page.
        ClickLabel(page->m_labels[5]);
        ASSERT_NE(Popups().Time(), nullptr);
        if (remoteHost) {
            EXPECT_EQ(remoteHost->timeFields, std::vector<int>{c.timeField});
        }
        Popups().Close();
        page->OnTimeChosen(c.timeField, 14, 5, 30);
        EXPECT_EQ(Text(page->m_labels[5]), "14 : 05 : 30");

        // Play: the remote page asks for the recorder's play of its channels
        // and saves the search; the local page asks the window to play every
        // download and leaves the pending request alone.
        page->OnPlay();
        wintest::Pump(30);
        const DWORD start = At(2009, 2, 28, 14, 5, 30);
        if (remoteHost) {
            ASSERT_EQ(remoteHost->plays.size(), 1u);
            const PagePlayRequest& p = remoteHost->plays[0];
            EXPECT_EQ(p.code, ToRecorder::PLAY_ON_REQ);
            EXPECT_EQ(p.range.start, start);
            EXPECT_EQ(p.range.end, 0u);
            EXPECT_EQ(p.range.kinds, 0x3F);
            EXPECT_EQ(p.range.mask, 0x0000000Fu);
            EXPECT_EQ(p.saved.saved, 1);
            EXPECT_EQ(p.saved.time, start);
        } else {
            ASSERT_EQ(localHost.started.size(), 1u);
            EXPECT_EQ(localHost.started[0].name, "");
            EXPECT_EQ(localHost.started[0].start, start);
            EXPECT_EQ(localHost.started[0].end, 0u);
            EXPECT_EQ(localHost.pending.row, 7);
            EXPECT_FALSE(local->GetWidget() && local->GetWidget()->isVisible());
        }
        CloseWindows();
    }
}

// Each page holds Play while the other kind of playback runs: the remote
// page while a local player exists, the local page while the session plays
// back remotely. The button is off at opening and a press asks for nothing.
TEST_F(DateTimeBodyTest, PlayIsHeldWhileTheOtherPlaybackRuns)
{
    struct Case {
        const char* name;
        std::function<CDateTimePage*(DateTimeBodyTest&)> open;
    };
    const Case cases[] = {
        {"remote, local player open", [](DateTimeBodyTest& t) { return t.OpenRemoteWhileLocalPlays(); }},
        {"local, remote playback on",
         [](DateTimeBodyTest& t) {
             t.localHost.remotePlay = true;
             t.localHost.sessionBusy = true;
             return t.OpenLocal(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        localHost.started.clear();
        CDateTimePage* page = c.open(*this);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DATETIME_PLAY, BN_CLICKED), 0);
        wintest::Pump(20);
        if (remoteHost) {
            EXPECT_TRUE(remoteHost->plays.empty());
        } else {
            EXPECT_TRUE(localHost.started.empty());
            EXPECT_TRUE(local->GetWidget() && local->GetWidget()->isVisible());
        }
        CloseWindows();
    }
}

}  // namespace
