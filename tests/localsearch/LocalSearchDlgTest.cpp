// The local search window with real widgets on the offscreen platform: the
// first view it opens, the tabs, a play request from the file list page
// handled before the close posted behind it, the client log read up to its
// cap, the file list on downloads the writer made, and the version row.
#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPrinter>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "localplay/BookmarkPage.h"
#include "localsearch/FileListPage.h"
#include "localplay/LocalPlayList.h"
#include "localsearch/LocalCalendar.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalInfoPage.h"
#include "localsearch/LocalLogPage.h"
#include "localsearch/LocalTimelinePage.h"
#include "localsearch/LocalSearchDlg.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localsearch/FakeLocalSearchHost.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinMessages.h"

using namespace localsearch;

namespace {

// Converts a UTC calendar time to the DWORD seconds used by records, requests and file entries.
DWORD At(int y, int mo, int d, int h, int mi, int s) { return static_cast<DWORD>(rztest::UtcTime(y, mo, d, h, mi, s)); }

class LocalSearchTest : public uitest::UiTest {
protected:
    // TZ is set before the UI host starts, so every time the window formats uses UTC.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        UiTest::SetUp();
        // The trailing slash matters: tests build file paths as host.folder + name.
        host.folder = dir.path() + "/Download/";
        std::filesystem::create_directories(host.folder);
        host.logFile = dir.file("rz7300m.log");
        host.bookmarkFile = dir.file("BookMarkInfo.log");
    }
    void TearDown() override
    {
        // The window is destroyed before the UI host is torn down.
        Close();
        UiTest::TearDown();
    }
    // Any earlier window is closed first. Bookmark mode is set before Create, because the first
    // view is chosen when the window is created. host.window lets the fake host see the window
    // that is open.
    CLocalSearchDlg* Open(bool bookmarkMode = false)
    {
        Close();
        dlg = std::make_unique<CLocalSearchDlg>(nullptr, &host, 255);
        dlg->m_bBookmarkMode = bookmarkMode ? 1 : 0;
        host.window = dlg.get();
        EXPECT_TRUE(dlg->Create(IDD_LOCAL_SEARCH, nullptr));
        dlg->ShowWindow(SW_SHOW);
        // Pumping lets the messages posted during creation run before the test inspects the
        // window.
        wintest::Pump(20);
        return dlg.get();
    }
    void Close()
    {
        // DestroyWindow runs only while a native window exists. FlushDeletes then runs the
        // deferred deletions so no stale widget outlives the test.
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        host.window = nullptr;
        wintest::FlushDeletes();
    }
    // The window counts as closed once its widget is gone or hidden. dlg itself must not be null.
    bool Closed() const { return !dlg->GetWidget() || !dlg->GetWidget()->isVisible(); }
    static void Click(CWnd& w)
    {
        // Press and release at (6, 6), then pump so the click's handlers and posts complete.
        Press(w, QPoint(6, 6));
        Release(w, QPoint(6, 6));
        wintest::Pump(10);
    }
    // A download of `seconds` seconds on channels 0 and 1 starting at `from`.
    void Download(const std::string& name, DWORD from, DWORD seconds, uint64_t split = 0x40000000)
    {
        rztest::Stream s;
        s.Seconds(from, seconds, {0, 1});
        // WriteDownload returns an empty result on failure, which stops the test here.
        ASSERT_FALSE(rztest::WriteDownload(host.folder, name, s, split).empty());
    }
    // Returns null whenever the current view is not the file list page.
    CFileListPage* FileList() const { return dynamic_cast<CFileListPage*>(dlg->View(IDD_FILE_LIST)); }

    rztest::TempDir dir;
    localsearchtest::FakeLocalSearchHost host;
    std::unique_ptr<CLocalSearchDlg> dlg;
};

// Order of the rules: bookmark mode first, then removable media, then an active pending request's
// mode. Modes 1–4 map to Event, Calendar, Bookmark and FileList, and any other mode falls back to
// DateTime.
TEST(LocalSearchRules, FirstView)
{
    struct Case {
        bool bookmark, removable;
        int active, mode;
        FirstView expected;
    } cases[] = {
        {true, true, 1, 4, FirstView::Bookmark},   // the sub-toolbar's window wins over everything
        {false, true, 1, 4, FirstView::Calendar},  // removable media: always the calendar
        {false, false, 1, 1, FirstView::Event},
        {false, false, 1, 2, FirstView::Calendar},
        {false, false, 1, 3, FirstView::Bookmark},
        {false, false, 1, 4, FirstView::FileList},
        {false, false, 1, 0, FirstView::DateTime},
        {false, false, 1, 9, FirstView::DateTime},
        {false, false, 0, 4, FirstView::DateTime},  // an inactive request is not followed
    };
    for (const Case& c : cases) {
        PendingPlayRequest p;
        p.active = c.active;
        p.mode = c.mode;
        EXPECT_EQ(DecideFirstView(c.bookmark, c.removable, p), c.expected)
            << c.bookmark << c.removable << " " << c.active << "/" << c.mode;
    }
}

// Format 0 is year first, 1 is month first, 2 is day first, and any other format gives an empty
// string. A time with the top bit set is treated as negative and clamped to the epoch.
TEST(LocalSearchRules, FileListTimeFormats)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const DWORD t = At(2024, 3, 5, 13, 4, 9);
    EXPECT_EQ(FormatFileListTime(t, 0), "2024-03-05 13:04:09");
    EXPECT_EQ(FormatFileListTime(t, 1), "03-05-2024 13:04:09");
    EXPECT_EQ(FormatFileListTime(t, 2), "05-03-2024 13:04:09");
    EXPECT_EQ(FormatFileListTime(t, 3), "");
    EXPECT_EQ(FormatFileListTime(0x80000000u, 0), "1970-01-01 00:00:00");  // negative counts as 0
}

// Four numbers joined by dots with a leading space, and zeros still print.
TEST(LocalSearchRules, VersionText)
{
    const WORD v[4] = {1, 2, 3, 4};
    EXPECT_EQ(VersionText(v), " 1.2.3.4");
    const WORD none[4] = {};
    EXPECT_EQ(VersionText(none), " 0.0.0.0");
}

// The default window opens on the date and time view, with Search button 0 pressed and tab 0 in
// skin state 1.
TEST_F(LocalSearchTest, OpensOnDateTimeAndTheTabsSwitchMenus)
{
    Open();
    ASSERT_NE(dlg->Menu(CLocalMenu::Search), nullptr);
    EXPECT_EQ(dlg->Menu(CLocalMenu::Search)->PressedButton(), 0);
    EXPECT_EQ(dlg->TabButton(0).GetSkinState(), 1);
    EXPECT_FALSE(dlg->TabButton(1).GetWidget()->isVisible());  // no copy to removable media here

    // A pending file list request is planted first, so the test can check that opening Info clears
    // it.
    host.pending.active = 1;
    host.pending.mode = kPendingFileList;
    Click(dlg->TabButton(3));
    EXPECT_EQ(dlg->Menu(CLocalMenu::Search), nullptr);
    ASSERT_NE(dlg->Menu(CLocalMenu::Info), nullptr);
    EXPECT_FALSE(dlg->Menu(CLocalMenu::Info)->m_buttons[0].GetWidget()->isVisible());
    EXPECT_NE(dlg->View(IDD_LOCAL_INFO), nullptr);  // the page at once
    EXPECT_EQ(host.pending.active, 0);               // Info forgets the last play
    // The fake host counts table clears, and opening Info clears once.
    EXPECT_EQ(host.tableClears, 1);
    auto* info = dynamic_cast<CLocalInfoPage*>(dlg->View(IDD_LOCAL_INFO));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->m_list.GetItemCount(), 1);
    EXPECT_EQ(std::string(info->m_list.GetItemText(0, 0).GetString()), "Version");
    EXPECT_EQ(std::string(info->m_list.GetItemText(0, 1).GetString()), " 1.2.3.4");
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_info");

    // Going back to tab 0 drops the Info menu and page, and restores the Search menu on button 0.
    Click(dlg->TabButton(0));
    EXPECT_EQ(dlg->Menu(CLocalMenu::Info), nullptr);
    EXPECT_EQ(dlg->View(IDD_LOCAL_INFO), nullptr);
    EXPECT_EQ(dlg->Menu(CLocalMenu::Search)->PressedButton(), 0);
}

TEST_F(LocalSearchTest, BookmarkModeLocksEverythingButBookmarks)
{
    // Two bookmarks of a download that is there, one of a gone one.
    rztest::WriteAll(host.folder + "front.vid", {1});
    std::vector<BYTE> marks(3 * localplay::kBookmarkRecordSize, 0);
    const char* names[] = {"Front door", "Gone", "Delivery van"};
    const char* paths[] = {"front.vid", "gone.vid", "front.vid"};
    for (size_t i = 0; i < 3; ++i) {
        localplay::BookmarkRecord r;
        r.inUse = 1;
        // The three bookmarks are 20 seconds apart: 08:15:00, 08:15:20 and 08:15:40.
        r.time = At(2024, 6, 1, 8, 15, int(i) * 20);
        r.name = names[i];
        r.path = host.folder + paths[i];
        r.Encode(&marks[i * localplay::kBookmarkRecordSize]);
    }
    rztest::WriteAll(host.bookmarkFile, marks);
    Open(true);
    CLocalMenu* menu = dlg->Menu(CLocalMenu::Search);
    ASSERT_NE(menu, nullptr);
    // Button 3 is the bookmark view, and every other Search button and tabs 2 and 3 must be
    // disabled.
    EXPECT_EQ(menu->PressedButton(), 3);
    EXPECT_NE(dlg->View(localplay::IDD_BOOKMARK_PAGE), nullptr);
    EXPECT_FALSE(dlg->TabButton(2).IsWindowEnabled());
    EXPECT_FALSE(dlg->TabButton(3).IsWindowEnabled());
    for (int i : {0, 1, 2, 4})
        EXPECT_FALSE(menu->m_buttons[i].IsWindowEnabled()) << i;
    // Even a direct press of another view does nothing.
    menu->OnButton(4);
    EXPECT_EQ(dlg->View(IDD_FILE_LIST), nullptr);
    EXPECT_EQ(menu->PressedButton(), 3);
    auto* page = dynamic_cast<localplay::CBookmarkPage*>(dlg->View(localplay::IDD_BOOKMARK_PAGE));
    ASSERT_NE(page, nullptr);
    // The bookmark whose file is missing is not listed, so "Delivery van" is the second of two
    // rows.
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(std::string(page->m_list.GetItemText(1, 1).GetString()), "Delivery van");
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_bookmark");
}

TEST_F(LocalSearchTest, RemovableMediaHasNoLogTabAndNoBookmarks)
{
    host.removable = true;
    Open();
    EXPECT_FALSE(dlg->TabButton(2).GetWidget()->isVisible());
    CRect info;
    dlg->TabButton(3).GetWindowRect(&info);
    dlg->ScreenToClient(&info);
    // With the Log tab hidden, the Info tab sits at x 93 in the window's client area.
    EXPECT_EQ(info.left, 93);
    CLocalMenu* menu = dlg->Menu(CLocalMenu::Search);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->m_buttons[3].GetWidget()->isVisible());
    CRect fileList;
    menu->m_buttons[4].GetWindowRect(&fileList);
    menu->ScreenToClient(&fileList);
    // With the bookmark button hidden, the file list button sits at y 121 in the menu.
    EXPECT_EQ(fileList.top, 121);
    // Button 2 is the calendar, as the removable-media rule in DecideFirstView requires.
    EXPECT_EQ(menu->PressedButton(), 2);
}

TEST_F(LocalSearchTest, FileListRowsNewestFirstAndPlayIsHandledBeforeTheClose)
{
    const DWORD t0 = At(2024, 3, 5, 13, 0, 0);
    // One download split into three parts, another one later, and a part
    // whose .idx is not a recording at all.
    Download("early", t0, 40, 9000);
    Download("late", t0 + 3600, 5);
    rztest::WriteAll(host.folder + "junk.idx", {1, 2, 3});
    host.dateFormat = 1;
    host.pending.active = 1;
    host.pending.mode = kPendingFileList;
    host.pending.row = 99;  // out of range: nothing selected
    Open();

    CFileListPage* page = FileList();
    ASSERT_NE(page, nullptr);
    const auto& entries = page->Entries();
    // ASSERT_GE because only the three parts of "early" and the one of "late" are certain. The row
    // count must still match the entries.
    ASSERT_GE(entries.size(), 4u);
    ASSERT_EQ(page->m_list.GetItemCount(), static_cast<int>(entries.size()));
    // Newest first, with dateFormat 1 printing the month first: "late" at 14:00 heads the list,
    // and the first part of "early" ends it.
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 0).GetString()), "late");
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 1).GetString()), "03-05-2024 14:00:00");
    const int last = page->m_list.GetItemCount() - 1;
    EXPECT_EQ(std::string(page->m_list.GetItemText(last, 0).GetString()), "early");
    EXPECT_EQ(std::string(page->m_list.GetItemText(last, 1).GetString()), "03-05-2024 13:00:00");
    EXPECT_EQ(std::string(page->m_list.GetItemText(last - 1, 0).GetString()), "early_001");
    // Each entry's index equals its position in Entries().
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].index, static_cast<int>(i));
    // Row 99 selects nothing, so Play starts disabled.
    EXPECT_FALSE(page->m_btnPlay.IsWindowEnabled());
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_file_list");

    // Choose early_001 and play it: the request (a copy) reaches the host
    // while the window is still open, and the window closes after it.
    const int row = last - 1;
    const int count = static_cast<int>(entries.size());
    // Selecting a row should enable Play once the change notification has been pumped.
    page->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    wintest::Pump(10);
    EXPECT_TRUE(page->m_btnPlay.IsWindowEnabled());
    Click(page->m_btnPlay);
    wintest::Pump(30);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].name, "early_001");
    // The fake host records whether the window was still open when the request arrived. It must
    // be, with the close coming only afterwards.
    EXPECT_EQ(host.startedWhileOpen[0], true);
    EXPECT_NE(host.started[0].start, 0u);
    EXPECT_TRUE(Closed());
    // The host is asked to stop once. The pending request keeps file list mode and the chosen row
    // for the next window.
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.pending.active, 1);
    EXPECT_EQ(host.pending.mode, kPendingFileList);
    EXPECT_EQ(host.pending.row, row);

    // The next window opens on the file list with that row chosen again.
    Open();
    page = FileList();
    ASSERT_NE(page, nullptr);
    // Selected() counts from the other end of the list than the stored row. With 4 entries and row
    // 2, it must be 1.
    EXPECT_EQ(page->Selected(), count - 1 - row);
    // The reopened window follows the pending request, with button 4, the file list, pressed.
    EXPECT_EQ(dlg->Menu(CLocalMenu::Search)->PressedButton(), 4);
}

TEST_F(LocalSearchTest, FileListEmptyFolderAndBusySession)
{
    Open();
    dlg->Menu(CLocalMenu::Search)->OnButton(4);
    ASSERT_NE(FileList(), nullptr);
    EXPECT_EQ(FileList()->m_list.GetItemCount(), 0);
    // The empty folder makes the host post exactly one notice.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], 0x110000);
    // Play with nothing chosen only closes the window.
    Click(FileList()->m_btnPlay);
    // A direct OnPlay after the click still starts nothing.
    FileList()->OnPlay();
    wintest::Pump(20);
    EXPECT_TRUE(host.started.empty());
    EXPECT_TRUE(Closed());

    Download("one", At(2024, 1, 1, 0, 0, 0), 3);
    // A busy session keeps Play disabled even though row 0 is selected.
    host.sessionBusy = true;
    Open();
    dlg->Menu(CLocalMenu::Search)->OnButton(4);
    ASSERT_NE(FileList(), nullptr);
    FileList()->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    wintest::Pump(10);
    EXPECT_EQ(FileList()->Selected(), 0);
    EXPECT_FALSE(FileList()->m_btnPlay.IsWindowEnabled());
}

TEST_F(LocalSearchTest, ClientLogIsReadUpToItsCap)
{
    // One byte past the buffer: the first 2,400,000 come in, nothing more.
    std::vector<BYTE> big(kLocalLogBufSize + 1, 0x5A);
    // A marker on the last byte inside the cap proves the read kept exactly kLocalLogBufSize
    // bytes.
    big[kLocalLogBufSize - 1] = 0x11;
    rztest::WriteAll(host.logFile, big);
    Open();
    // Opening the Log tab clears the table once and consumes the buffer.
    Click(dlg->TabButton(2));
    EXPECT_EQ(host.tableClears, 1);
    // The page took the records and emptied the buffer; a header of junk
    // (wrapped, next far past the ring) still gives at most 2500 rows.
    EXPECT_EQ(dlg->LogBufLen(), 0u);
    auto* page = dynamic_cast<CLocalLogPage*>(dlg->View(IDD_LOCAL_LOG));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_list.GetItemCount(), 2500);
    // A fresh read fills the buffer up to the cap again, and the marker confirms it stopped at the
    // last byte inside the cap.
    dlg->ReadLocalLog();
    EXPECT_EQ(dlg->LogBufLen(), kLocalLogBufSize);
    EXPECT_EQ(dlg->LogBuffer()[kLocalLogBufSize - 1], 0x11);

    // A missing file changes nothing.
    std::filesystem::remove(host.logFile);
    // With the file gone, the emptied buffer stays empty after a read.
    dlg->ClearLogBuffer();
    dlg->ReadLocalLog();
    EXPECT_EQ(dlg->LogBufLen(), 0u);

    std::vector<BYTE> small(100);
    // A path that cannot be opened reads zero bytes.
    EXPECT_EQ(ReadLogPrefix("/nonexistent/x.log", small.data(), small.size()), 0u);
}

} // namespace

namespace {

TEST_F(LocalSearchTest, LogTabListsTheClientLogNewestFirst)
{
    // The header is unwrapped (word 0 left at zero) with next 3, and there are three slots whose
    // times are 7, 8 and 9 seconds past 05:06.
    std::vector<BYTE> file(8 + 3 * kLocalLogRecordSize, 0);
    StoreLE32(&file[4], 3);
    for (int s = 0; s < 3; ++s) {
        BYTE* r = &file[8 + size_t(s) * kLocalLogRecordSize];
        StoreLE32(r + 4, 184);
        StoreLE32(r + 8, 2);
        StoreLE32(r + 12, 1);
        StoreLE32(r + 16, At(2013, 3, 4, 5, 6, 7 + s));
        // The user name goes at offset 152 and the text at offset 24.
        std::memcpy(r + 152, "recorder", 8);
        std::memcpy(r + 24, "10.0.0.1", 8);
    }
    rztest::WriteAll(host.logFile, file);
    Open();
    Click(dlg->TabButton(2));
    auto* page = dynamic_cast<CLocalLogPage*>(dlg->View(IDD_LOCAL_LOG));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_list.GetItemCount(), 3);
    // Newest first: "0003" at 05:06:09 heads the list in year-first format, and "0001" is the last
    // of the three rows.
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 0).GetString()), "0003");
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 1).GetString()), "2013-03-04 05:06:09");
    EXPECT_EQ(std::string(page->m_list.GetItemText(2, 0).GetString()), "0001");
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 3).GetString()), "recorder");
    // One print row for each listed record.
    EXPECT_EQ(page->PrintRows().size(), 3u);
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_log");
}

TEST_F(LocalSearchTest, LogPrintsThirtyFourRecordsOnTwoPdfPages)
{
    std::vector<BYTE> file(8 + 34 * kLocalLogRecordSize, 0);
    StoreLE32(&file[4], 34);
    for (int s = 0; s < 34; ++s) {
        BYTE* r = &file[8 + size_t(s) * kLocalLogRecordSize];
        StoreLE32(r + 4, 184);
        // Kind 4 with sub-kind 1, one second apart, 34 records: the same count that needs two
        // pages in the print layout test.
        StoreLE32(r + 8, 4);
        StoreLE32(r + 12, 1);
        StoreLE32(r + 16, At(2013, 3, 4, 5, 6, s));
    }
    rztest::WriteAll(host.logFile, file);
    // Builds a provider that yields an A4 PDF printer writing to `path`, so printing lands in a
    // file the test can inspect.
    auto pdf = [](const std::string& path) -> PrinterProvider {
        return [path] {
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setPageSize(QPageSize(QPageSize::A4));
            p->setOutputFileName(QString::fromStdString(path));
            return p;
        };
    };
    // Counts page objects in the PDF. The trailing newline keeps "/Type /Pages" from matching. A
    // file that cannot be opened yields -1.
    auto pages = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count("/Type /Page\n")) : -1;
    };
    Open();
    Click(dlg->TabButton(2));
    auto* page = dynamic_cast<CLocalLogPage*>(dlg->View(IDD_LOCAL_LOG));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_list.GetItemCount(), 34);
    page->SetPrinterProvider(pdf(dir.file("local.pdf")));
    Click(page->m_btnPrint);
    EXPECT_EQ(pages(dir.file("local.pdf")), 2);

    // The log gone: the Log tab lists nothing and Print makes no document.
    std::filesystem::remove(host.logFile);
    // Leaving for Info and coming back rebuilds the Log page from the now missing file.
    Click(dlg->TabButton(3));
    Click(dlg->TabButton(2));
    page = dynamic_cast<CLocalLogPage*>(dlg->View(IDD_LOCAL_LOG));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    // Print with no rows returns false and creates no file.
    EXPECT_FALSE(page->Print(pdf(dir.file("empty.pdf"))));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.pdf")));
}

} // namespace

namespace {

// Records every list and time result a popup delivers, so tests can see which client received
// what.
struct RecordingClient : ISearchPopupClient {
    std::vector<std::pair<int, int>> lists;
    std::vector<std::array<int, 4>> times;
    void OnListChosen(int field, int index) override { lists.emplace_back(field, index); }
    void OnTimeChosen(int field, int hour, int minute, int second) override
    {
        times.push_back({field, hour, minute, second});
    }
};

// The UiTest helpers are protected; this reaches them for the free helper.
struct Access : uitest::UiTest {
    using uitest::UiTest::Press;
    using uitest::UiTest::Release;
};

// A single click at (5, 5) followed by a pump, touching nothing of the item after the click.
void ClickItem(CWnd& w)
{
    // The popup goes on the click: the widget may be gone afterwards.
    wintest::Click(w.GetWidget(), QPoint(5, 5));
    wintest::Pump(10);
}

// Reads a window's text as a std::string for comparisons.
std::string Text(const CWnd& w)
{
    CString t;
    w.GetWindowText(t);
    return t.GetString();
}

TEST_F(LocalSearchTest, DateTimePagePlaysEveryRecordingFromTheChosenMoment)
{
    // The pending request is active in mode 0 with row 7, which opens on the date and time page.
    // The page must leave row 7 as it is.
    host.pending.active = 1;
    host.pending.mode = 0;
    host.pending.row = 7;
    Open();
    auto* page = dynamic_cast<CLocalDateTimePage*>(dlg->View(IDD_LOCAL_DATE_TIME));
    ASSERT_NE(page, nullptr);
    // The year, month and day labels are 50 wide and start at x 140, 215 and 290.
    for (int i = 0; i < 3; ++i) {
        CRect rc;
        page->m_labels[2 + i].GetWindowRect(&rc);
        page->ScreenToClient(&rc);
        EXPECT_EQ(rc.left, 140 + 75 * i);
        EXPECT_EQ(rc.Width(), 50);
    }
    // The year through the real popup: click the label, then the item.
    Click(page->m_labels[2]);
    ASSERT_NE(dlg->Popups().List(), nullptr);
    // Item 9 of the year list chooses 2009.
    ClickItem(dlg->Popups().List()->m_items[9]);
    EXPECT_EQ(page->Chosen().year, 2009);
    // Month index 2 shows as "03." and day index 6 as "07.": shown one higher, zero-padded, with a
    // trailing dot.
    page->OnListChosen(1, 2);
    page->OnListChosen(2, 6);
    page->OnTimeChosen(1, 14, 5, 30);
    EXPECT_EQ(Text(page->m_labels[2]), "2009.");
    EXPECT_EQ(Text(page->m_labels[3]), "03.");
    EXPECT_EQ(Text(page->m_labels[4]), "07.");
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_date_time");
    Click(page->m_btnPlay);
    wintest::Pump(30);
    ASSERT_EQ(host.started.size(), 1u);
    // An empty name asks for every recording from the start time, and an end of 0 sets no stop.
    EXPECT_EQ(host.started[0].name, "");
    EXPECT_EQ(host.started[0].start, At(2009, 3, 7, 14, 5, 30));
    EXPECT_EQ(host.started[0].end, 0u);
    EXPECT_TRUE(host.startedWhileOpen[0]);
    EXPECT_TRUE(Closed());
    // This page records no pending request: the earlier one stays.
    EXPECT_EQ(host.pending.row, 7);
}

TEST_F(LocalSearchTest, PopupResultsReachOnlyThePagesThatTakeThem)
{
    Download("one", At(2024, 1, 1, 0, 0, 0), 3);
    Open();
    CSkinDialog* dateTime = dlg->View(IDD_LOCAL_DATE_TIME);
    ASSERT_NE(dateTime, nullptr);
    ListPopupRequest request;
    request.items = {CString("a"), CString("b"), CString("c")};
    request.nWidth = 60;
    dateTime->GetWindowRect(&request.rcLabel);

    RecordingClient taken;
    // Field 1 is passed through: clicking item 2 delivers exactly (1, 2) to the recording client.
    ASSERT_TRUE(dlg->OpenListPopup(dateTime, &taken, 1, request, 0, FALSE));
    ClickItem(dlg->Popups().List()->m_items[2]);
    ASSERT_EQ(taken.lists.size(), 1u);
    EXPECT_EQ(taken.lists[0], std::make_pair(1, 2));

    // The file list page takes no list results: dropped.
    dlg->Menu(CLocalMenu::Search)->OnButton(4);
    CSkinDialog* fileList = dlg->View(IDD_FILE_LIST);
    ASSERT_NE(fileList, nullptr);
    RecordingClient dropped;
    // The popup opens, but the file list page takes no list results, so the click reaches nobody.
    ASSERT_TRUE(dlg->OpenListPopup(fileList, &dropped, 0, request, 0, FALSE));
    ClickItem(dlg->Popups().List()->m_items[0]);
    EXPECT_TRUE(dropped.lists.empty());

    // A result for a page closed while its list was open is dropped.
    dlg->Menu(CLocalMenu::Search)->OnButton(0);
    dateTime = dlg->View(IDD_LOCAL_DATE_TIME);
    ASSERT_NE(dateTime, nullptr);
    RecordingClient gone;
    ASSERT_TRUE(dlg->OpenListPopup(dateTime, &gone, 1, request, 0, FALSE));
    ASSERT_NE(dlg->Popups().List(), nullptr);
    EXPECT_EQ(dlg->Popups().List()->m_nIDTemplate, IDD_LOCAL_LIST_POPUP);
    // The page is destroyed while its list popup stays open, and the click afterwards must not
    // reach its client.
    dateTime->DestroyWindow();
    wintest::FlushDeletes();
    ASSERT_EQ(dlg->View(IDD_LOCAL_DATE_TIME), nullptr);
    ASSERT_NE(dlg->Popups().List(), nullptr);
    ClickItem(dlg->Popups().List()->m_items[1]);
    EXPECT_TRUE(gone.lists.empty());
}

TEST_F(LocalSearchTest, TimePopupReportsToThePageThatOpenedIt)
{
    Open();
    // Opened from the date and time page's time label, closed by a press on
    // the window's background: the page takes the sliders as they stand.
    auto* dateTime = dynamic_cast<CLocalDateTimePage*>(dlg->View(IDD_LOCAL_DATE_TIME));
    ASSERT_NE(dateTime, nullptr);
    // Label 5 is the time label, and clicking it opens the time popup.
    Click(dateTime->m_labels[5]);
    CSearchTimePopup* popup = dlg->Popups().Time();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_nIDTemplate, IDD_LOCAL_TIME_POPUP);
    // After moving slider 1 to 59, the slider-move message makes the popup take the new position.
    popup->m_sliders[1].SetPos(59);
    popup->SendMessage(WM_SKIN_SLIDER_MOVE, 511, 0);
    // A press on the window's background outside the popup closes it and commits the sliders.
    Press(*dlg, QPoint(612, 300));
    Release(*dlg, QPoint(612, 300));
    wintest::Pump(10);
    EXPECT_EQ(dlg->Popups().Time(), nullptr);
    EXPECT_EQ(dateTime->Chosen().minute, 59);

    // From the day timeline's time label it reports to the timeline.
    dlg->OpenTimelinePage(2024, 5, 0, {});
    auto* timeline = dynamic_cast<CLocalTimelinePage*>(dlg->View(IDD_LOCAL_TIMELINE));
    ASSERT_NE(timeline, nullptr);
    // Label 26 is the timeline's time label. Hour 7 commits as 7 * 3600 seconds.
    Click(timeline->m_labels[26]);
    popup = dlg->Popups().Time();
    ASSERT_NE(popup, nullptr);
    popup->m_sliders[0].SetPos(7);
    popup->SendMessage(WM_SKIN_SLIDER_MOVE, 510, 0);
    Press(*dlg, QPoint(612, 300));
    Release(*dlg, QPoint(612, 300));
    wintest::Pump(10);
    EXPECT_EQ(dlg->Popups().Time(), nullptr);
    EXPECT_EQ(timeline->ChosenTime(), 7 * 3600);

    // A list opened while a time popup is open: the time commits first, to
    // the client that opened the time popup, then the list shows.
    dlg->Menu(CLocalMenu::Search)->OnButton(0);
    CSkinDialog* page = dlg->View(IDD_LOCAL_DATE_TIME);
    ASSERT_NE(page, nullptr);
    // Three sliders with the first at 5, so the commit reads hour 5, minute 0, second 0.
    TimePopupRequest time;
    time.nCount = 3;
    time.nValue[0] = 5;
    time.nWidth = 358;
    ListPopupRequest list;
    list.items = {CString("a"), CString("b")};
    list.nWidth = 60;
    RecordingClient timeClient, listClient;
    ASSERT_TRUE(dlg->OpenTimePopup(page, &timeClient, 1, time));
    // Opening the list commits the open time popup first, to timeClient as (1, 5, 0, 0), then
    // leaves only the list popup open.
    ASSERT_TRUE(dlg->OpenListPopup(page, &listClient, 0, list, 0, FALSE));
    ASSERT_EQ(timeClient.times.size(), 1u);
    EXPECT_EQ(timeClient.times[0], (std::array<int, 4>{1, 5, 0, 0}));
    EXPECT_TRUE(listClient.times.empty());
    EXPECT_NE(dlg->Popups().List(), nullptr);
    EXPECT_EQ(dlg->Popups().Time(), nullptr);
}

} // namespace

namespace {

TEST_F(LocalSearchTest, CalendarDayClickHandsTheDaysSegmentsOver)
{
    rztest::Stream s;
    // Channels 0 and 2 make the channel mask 0x5, bits 0 and 2.
    s.Seconds(At(2024, 6, 1, 8, 0, 0), 5, {0, 2});
    ASSERT_FALSE(rztest::WriteDownload(host.folder, "d1", s).empty());
    Open();
    // Button 2 opens the calendar on the month of the recording. Month() is zero-based here, so
    // June reads 5.
    dlg->Menu(CLocalMenu::Search)->OnButton(2);
    auto* page = dynamic_cast<CPlayCalendarPage*>(dlg->View(IDD_LOCAL_CALENDAR));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Year(), 2024);
    EXPECT_EQ(page->Month(), 5);
    EXPECT_TRUE(host.notices.empty());
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_calendar");
    // The first day cell is 1 June. Clicking it replaces the calendar with that day's timeline.
    Click(page->m_days[0]);
    wintest::Pump(20);
    EXPECT_EQ(dlg->View(IDD_LOCAL_CALENDAR), nullptr);
    auto* timeline = dynamic_cast<CLocalTimelinePage*>(dlg->View(IDD_LOCAL_TIMELINE));
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->Nodes().size(), 1u);
    EXPECT_EQ(timeline->Nodes()[0].channels, 0x5u);
    EXPECT_EQ(timeline->Nodes()[0].start, At(2024, 6, 1, 8, 0, 0));
    rztest::SaveScreenshot(dlg->GetWidget(), "local_search_timeline");

    // Play at 08:00:02: a request for every recording from then; the
    // pending request keeps the day, and the next Calendar press brings
    // the timeline of that day back without a scan.
    timeline->OnTimeChosen(1, 8, 0, 2);
    Click(timeline->m_btnPlay);
    wintest::Pump(30);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].name, "");
    EXPECT_EQ(host.started[0].start, At(2024, 6, 1, 8, 0, 2));
    EXPECT_TRUE(Closed());
    // The pending request stays in timeline mode and keeps the day's one segment.
    EXPECT_EQ(host.pending.mode, kPendingTimeline);
    EXPECT_EQ(host.pending.nodes.size(), 1u);
    // With the folder gone, the next timeline can come only from the pending request, not from a
    // scan.
    std::filesystem::remove_all(host.folder);
    Open();
    dlg->Menu(CLocalMenu::Search)->OnButton(2);
    timeline = dynamic_cast<CLocalTimelinePage*>(dlg->View(IDD_LOCAL_TIMELINE));
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->ChosenTime(), 8 * 3600 + 2);
    EXPECT_EQ(timeline->Nodes().size(), 1u);
    // Prev rebuilds the calendar from the (now empty) folder.
    Click(timeline->m_btnPrev);
    wintest::Pump(20);
    EXPECT_NE(dlg->View(IDD_LOCAL_CALENDAR), nullptr);
    EXPECT_EQ(dlg->View(IDD_LOCAL_TIMELINE), nullptr);
}

// The pages that list recordings test the index: a part whose .vid is gone
// or not a recording is listed with its times and its days, while the play
// list, which tests the .vid, finds nothing to play in it.
TEST_F(LocalSearchTest, APartWithoutItsVideoIsListedButNotPlayed)
{
    const DWORD t0 = At(2024, 3, 5, 13, 0, 0);
    Download("whole", t0, 5);
    Download("novid", t0 + 600, 5);
    Download("badvid", t0 + 1200, 5);
    std::filesystem::remove(host.folder + "novid.vid");
    // Overwriting the first word of badvid.vid is enough for the video check to reject it, while
    // its index stays valid.
    rztest::PatchLE32(host.folder + "badvid.vid", 0, 0x12345678);

    // A scan of the index finds all three names in name order. The default scan, which checks the
    // video, finds only "whole".
    EXPECT_EQ(localplay::ScanRecordingNames(host.folder, localplay::TagFile::Index),
              (std::vector<std::string>{"badvid", "novid", "whole"}));
    EXPECT_EQ(localplay::ScanRecordingNames(host.folder), (std::vector<std::string>{"whole"}));
    // Entries come in start-time order: whole, novid, badvid. A 5-second part from t0 + 600 ends
    // at t0 + 604, the start of its last second.
    const std::vector<FileListEntry> entries = ScanFileList(host.folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "novid");
    EXPECT_EQ(entries[1].start, t0 + 600);
    EXPECT_EQ(entries[1].end, t0 + 604);
    EXPECT_EQ(entries[2].name, "badvid");
    EXPECT_EQ(entries[2].start, t0 + 1200);
    EXPECT_EQ(ScanCalendarSegments(host.folder).size(), 3u);

    localplay::CLocalPlayList list;
    localplay::LocalPlayRequest request;
    request.name = "novid";
    request.start = t0 + 602;
    // No play list can be built from the part without a video, while the whole recording gives
    // one.
    EXPECT_FALSE(localplay::BuildPlayList(host.folder, request, &list));
    request.name = "whole";
    request.start = t0 + 2;
    EXPECT_TRUE(localplay::BuildPlayList(host.folder, request, &list));

    // Through the window: the file list shows the three parts.
    host.dateFormat = 0;
    Open();
    dlg->Menu(CLocalMenu::Search)->OnButton(4);
    CFileListPage* page = FileList();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_list.GetItemCount(), 3);
    EXPECT_EQ(std::string(page->m_list.GetItemText(1, 0).GetString()), "novid");
    // Row 1 is "novid", and dateFormat 0 prints its start year first.
    EXPECT_EQ(std::string(page->m_list.GetItemText(1, 1).GetString()), "2024-03-05 13:10:00");
    EXPECT_TRUE(host.notices.empty());
}

// A calendar opened on an empty folder still shows, and posts the same single notice as the empty
// file list.
TEST_F(LocalSearchTest, CalendarWithoutRecordingsPostsTheNotice)
{
    Open();
    dlg->Menu(CLocalMenu::Search)->OnButton(2);
    ASSERT_NE(dlg->View(IDD_LOCAL_CALENDAR), nullptr);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], 0x110000);
}

} // namespace
