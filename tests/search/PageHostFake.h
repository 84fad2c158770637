// A stand-in for the remote search window as the pages see it: real popups,
// and a record of every request a page asked it to send.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "search/BackupTimelinePage.h"
#include "search/ChannelPages.h"
#include "search/EventPages.h"
#include "search/PlayDateTimePage.h"
#include "platform/sys/ByteOrder.h"
#include "tests/ui/UiTestHost.h"

namespace pagetest {

// One object implements all four page host interfaces, so any of these pages can take it as their
// host. The popups are real, so clicks open real list and time windows, while every request a page
// sends lands in a public vector or counter.
struct FakeWindow : IPlayDateTimeHost, IChannelPageHost, IEventPagesHost, IBackupTimelineHost {
    CWnd* window = nullptr;
    // Created in the constructor against the host window and the test bundle. PageTest::TearDown
    // resets it before pending deletes are flushed.
    std::unique_ptr<CSearchPopups> popups;
    int dateFormat = 0;
    // Month and day count from zero as the pages read them. The date-time test sets month 0 and
    // day 10 and expects the labels to show "01." and "11.".
    int todayYear = 2025, todayMonth = 5, todayDay = 14;
    bool busy = false;
    bool localPlay = false;
    // Sixteen low bits set, matching channelCount; ChannelPageSetMask overwrites it.
    DWORD channelMask = 0x0000FFFF;
    int channelCount = 16;
    SavedSearch saved;
    // One buffer serves both EventListRecords and BackupTimelineSegments. AddRecord appends
    // encoded RangeRecords to it.
    std::vector<BYTE> records;  // the window's day or event list

    // What the pages asked for.
    std::vector<PagePlayRequest> plays;
    std::vector<RangeRecord> searches;
    std::vector<std::pair<int, int>> playTables;
    std::vector<std::pair<std::array<BYTE, 4>, std::array<BYTE, 4>>> absTimes;
    // prevs counts both EventListPrev and BackupTimelinePrev. popupCloses counts PageClosePopups.
    // closes counts EventCloseWindow.
    int closes = 0, prevs = 0, popupCloses = 0;
    std::vector<ListPopupRequest> lists;
    std::vector<TimePopupRequest> times;

    explicit FakeWindow(CWnd* w) : window(w), popups(std::make_unique<CSearchPopups>(w, uitest::Bundle())) {}

    // ISearchPageHost
    HINSTANCE PageResources() override { return uitest::Bundle(); }
    int PageDateFormat() override { return dateFormat; }
    void PageToday(int* y, int* m, int* d) override
    {
        *y = todayYear;
        *m = todayMonth;
        *d = todayDay;
    }
    // EventSearchRequest sets busy to true, so a test must clear it before the page will act on
    // further input.
    BOOL PageBusy() override { return busy; }
    // Counts the call and also really closes the open popup, so a test can see whether the page
    // closed it.
    void PageClosePopups() override
    {
        ++popupCloses;
        popups->Close();
    }
    // Records the request and then opens the real list, so a test can both inspect the items and
    // click a row.
    void PageOpenListPopup(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& r, int first,
                           BOOL grid) override
    {
        lists.push_back(r);
        popups->OpenList(page, client, field, r, first, grid);
    }
    void PageOpenTimePopup(CWnd* page, ISearchPopupClient* client, int field, const TimePopupRequest& r) override
    {
        times.push_back(r);
        popups->OpenTime(page, client, field, r);
    }
    DWORD PageChannelMask() override { return channelMask; }
    BOOL PageLocalPlayRunning() override { return localPlay; }

    // Date and time
    void DateTimeStartPlay(const PagePlayRequest& r) override { plays.push_back(r); }

    // Channels
    int ChannelPageCount() override { return channelCount; }
    void ChannelPageSetMask(DWORD m) override { channelMask = m; }

    // Events
    void EventSearchRequest(const RangeRecord& r) override
    {
        // A new search drops any saved search by resetting it to a default SavedSearch. It then
        // records the range and marks the window busy.
        if (saved.saved)
            saved = SavedSearch{};
        searches.push_back(r);
        busy = true;
    }
    void EventListRecords(const BYTE** d, size_t* n) override
    {
        *d = records.data();
        *n = records.size();
    }
    SavedSearch EventSavedSearch() override { return saved; }
    // Only eventIndex changes; the other saved fields stay as the test set them.
    void EventSetSavedEventIndex(DWORD i) override { saved.eventIndex = i; }
    void EventSetPlayTable(int filter, int row) override { playTables.push_back({filter, row}); }
    void EventKeepPlayAbsTime(const BYTE (&a)[4], const BYTE (&b)[4]) override
    {
        std::array<BYTE, 4> x, y;
        std::copy(a, a + 4, x.begin());
        std::copy(b, b + 4, y.begin());
        absTimes.push_back({x, y});
    }
    void EventStartPlay(const PagePlayRequest& r) override { plays.push_back(r); }
    void EventCloseWindow() override { ++closes; }
    void EventListPrev() override { ++prevs; }

    // Backup timeline
    void BackupTimelineSegments(const BYTE** d, size_t* n) override
    {
        *d = records.data();
        *n = records.size();
    }
    void BackupTimelinePrev() override { ++prevs; }
    // Returns the nested fake below, which lives as long as this window.
    IBackupSizeComponent* BackupSizeComponent() override { return &size; }

    // The backup size code: records what the page offered it.
    struct SizeFake : IBackupSizeComponent {
        // Each size request, with the range and the unsigned value passed next to it.
        std::vector<std::pair<RangeRecord, unsigned>> requests;
        std::vector<RangeRecord> backups;
        std::vector<unsigned> changes;
        void RequestBackupSize(IBackupPeriodPage*, const RangeRecord& r, unsigned g) override
        {
            requests.push_back({r, g});
        }
        void StartBackup(IBackupPeriodPage*, const RangeRecord& r) override { backups.push_back(r); }
        void BackupPeriodChanged(IBackupPeriodPage*, unsigned g) override { changes.push_back(g); }
    } size;

    // A record of the window's list.
    void AddRecord(DWORD mask, BYTE kinds, DWORD a, DWORD b, DWORD start, DWORD end)
    {
        // Fills a RangeRecord, storing wordA and wordB big-endian, encodes it into
        // RangeRecord::kSize bytes, and appends those bytes to `records`.
        RangeRecord r;
        r.mask = mask;
        r.kinds = kinds;
        StoreBE32(r.wordA, a);
        StoreBE32(r.wordB, b);
        r.start = start;
        r.end = end;
        BYTE out[RangeRecord::kSize];
        EncodeRangeRecord(r, out);
        records.insert(records.end(), out, out + RangeRecord::kSize);
    }
};

// Opens a page as a child of the test's host window; it deletes itself when
// its window goes.
template <class Page, class... Args> Page* OpenPage(CWnd& host, UINT id, Args&&... args)
{
    // The page is heap-allocated and DeleteOnDestroy hands its deletion to window destruction. On
    // success, Pump(20) lets it process its first messages before the test looks at it.
    auto* page = new Page(std::forward<Args>(args)...);
    page->DeleteOnDestroy();
    if (!page->Create(id, &host)) {
        ADD_FAILURE() << "page " << id << " not created";
        return nullptr;
    }
    page->ShowWindow(SW_SHOW);
    wintest::Pump(20);
    return page;
}

class PageTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Gives the host a fixed size so that the pages' pixel positions are repeatable.
        host.MoveWindow(50, 50, 618, 546);
        fake = std::make_unique<FakeWindow>(&host);
    }
    void TearDown() override
    {
        // The popups are destroyed first. Pending self-deletions then run, before the base class
        // tears down the host window.
        fake->popups.reset();
        wintest::FlushDeletes();
        UiTest::TearDown();
    }
    std::unique_ptr<FakeWindow> fake;
};

}  // namespace pagetest
