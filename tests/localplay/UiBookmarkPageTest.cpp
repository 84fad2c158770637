// (Named to run after the fork-based tests: a ThreadSanitizer build cannot fork
// once Qt's widget threads exist.)
// The bookmark page as a real child window on the offscreen platform: the
// list it shows (gone recordings dropped, the file keeping its size), the
// selection, Delete, Edit and Save, Del All, and Play asking for a new
// playback when none runs.
#include <filesystem>

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "localplay/BookmarkPage.h"
#include "platform/win/Afx.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

using namespace localplay;
using namespace rztest;

namespace {

// Loaded once for the program and released at its end.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// Test double for the page's host: each getter answers from a field below, and each action counts
// or records the call, so a test can check exactly what the page asked for; LocalPlayer returns
// nullptr.
class PageHost : public IBookmarkPageHost {
public:
    HINSTANCE Resources() override { return Bundle(); }
    std::string BookmarkFile() override { return file; }
    std::string DownloadFolder() override { return folder; }
    int DateFormat() override { return 0; }
    BOOL RemotePlayRunning() override { return remote; }
    CLocalPlayer* LocalPlayer() override { return nullptr; }
    CLocalPlayList* PlayList() override { return &list; }
    WORD VisibleChannelMask() override { return 0xFFFF; }
    void StopLocalPlayback() override { ++stops; }
    void ClearPlayTable() override { ++tableClears; }
    void PostPlayRequest(const LocalPlayRequest& r) override { requests.push_back(r); }
    // Returns -1 unless a test sets it; the Play test sets 1 before Open, and the page then opens
    // with row 1 already selected.
    int PendingRow() override { return pendingRow; }
    void SetPendingRequest(int mode, int row) override { pending.emplace_back(mode, row); }
    void CloseSearchWindow() override { ++closes; }

    std::string file, folder;
    BOOL remote = FALSE;
    CLocalPlayList list;
    int stops = 0, tableClears = 0, closes = 0, pendingRow = -1;
    std::vector<LocalPlayRequest> requests;
    std::vector<std::pair<int, int>> pending;
};

class BookmarkPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        host.file = dir.file("BookMarkInfo.log");
        host.folder = dir.path() + "/Download/";
        std::filesystem::create_directories(host.folder);
        // Only a.vid and b.vid exist in the download folder, so gone.vid is the record the page
        // drops. The stored folders differ, one with backslashes, and the tests still list and
        // play b, so only the file name is matched here.
        WriteAll(host.folder + "a.vid", {1});
        WriteAll(host.folder + "b.vid", {1});
        // Four records: a, gone, b, and a free one at the end.
        BookmarkTable t{};
        const char* paths[] = {"/x/a.vid", "/x/gone.vid", "C:\\dl\\b.vid"};
        for (int i = 0; i < 3; ++i) {
            t[size_t(i)].inUse = 1;
            // Times rise by one per record; record C's 1236434711 comes back as the start of the
            // Play request.
            t[size_t(i)].time = 1236434709 + DWORD(i);
            t[size_t(i)].name = std::string("mark ") + char('A' + i);
            t[size_t(i)].path = paths[i];
        }
        // The fourth record stays zeroed and so not in use, which makes the file four records
        // long; the list test checks that this size survives the drop.
        std::vector<BYTE> bytes(4 * kBookmarkRecordSize);
        for (int i = 0; i < 4; ++i)
            t[size_t(i)].Encode(&bytes[size_t(i) * kBookmarkRecordSize]);
        WriteAll(host.file, bytes);
        // The page is created as a child of this shown popup dialog, so the owner must exist
        // before Open.
        owner.SetTemplate(WS_POPUP, CRect(0, 0, 618, 546));
        ASSERT_TRUE(owner.Create(0, nullptr));
        owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The child page goes before its owner, and deferred deletions are flushed last so nothing
        // outlives the test.
        if (page)
            page->DestroyWindow();
        page.reset();
        owner.DestroyWindow();
        wintest::FlushDeletes();
    }
    void Open()
    {
        // Called after SetUp and after any host tweaks; the pump lets the page fill its list
        // before the test reads it.
        page = std::make_unique<CBookmarkPage>(&host, &owner);
        ASSERT_TRUE(page->Create(IDD_BOOKMARK_PAGE, &owner));
        page->ShowWindow(SW_SHOW);
        wintest::Pump(10);
    }
    static void Click(CWnd& w)
    {
        QWidget* q = w.GetWidget();
        wintest::Click(q, QPoint(q->width() / 2, q->height() / 2));
        wintest::Pump(5);
    }
    void SelectRow(int row)
    {
        CRect rc;
        // Clicks 20 px into the row, vertically centred, so the click lands on that row's first
        // column.
        page->m_list.GetItemRect(row, &rc, LVIR_BOUNDS);
        wintest::Click(page->m_list.GetWidget(), QPoint(rc.left + 20, rc.top + rc.Height() / 2));
        wintest::Pump(5);
    }

    TempDir dir;
    PageHost host;
    CDialog owner;
    std::unique_ptr<CBookmarkPage> page;
};

} // namespace

TEST_F(BookmarkPageTest, ListsDropsAndEdits)
{
    Open();
    // The gone recording's bookmark left the file, which kept its size.
    EXPECT_EQ(std::filesystem::file_size(host.file), 4 * kBookmarkRecordSize);
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    // Row 0 is record A; with gone dropped, row 1 is record C.
    EXPECT_EQ(std::string(page->m_list.GetItemText(0, 0)), "2009-03-07  14:05:09");
    EXPECT_EQ(std::string(page->m_list.GetItemText(1, 1)), "mark C");
    // With nothing selected, Delete and Play start disabled.
    EXPECT_FALSE(page->m_btnDelete.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    SaveScreenshot(owner.GetWidget(), "local_bookmark_page");

    SelectRow(1);
    EXPECT_EQ(page->State().selected, 1);
    EXPECT_TRUE(page->m_btnEdit.IsButtonEnabled());
    Click(page->m_btnEdit);
    EXPECT_TRUE(page->m_btnSave.GetWidget()->isVisible());
    QLineEdit* edit = page->m_edit.GetLineEdit();
    EXPECT_EQ(edit->text(), "mark C");
    edit->setText("Rear");
    Click(page->m_btnSave);
    EXPECT_EQ(std::string(page->m_list.GetItemText(1, 1)), "Rear");
    // Slot 1 of the file now holds C's record: dropping gone moved the later record up instead of
    // leaving a hole.
    EXPECT_EQ(ReadBookmarks(host.file)[1].name, "Rear");
    {
        // The whole 260-byte field is rewritten: nothing of "mark C" stays.
        const auto raw = ReadAll(host.file);
        // The name field of the second record, slot 1.
        const size_t at = kBookmarkRecordSize + BookmarkRecord::kOffName;
        ASSERT_GE(raw.size(), at + kBookmarkTextSize);
        EXPECT_EQ(std::string(raw.begin() + long(at), raw.begin() + long(at) + 4), "Rear");
        for (size_t i = 4; i < kBookmarkTextSize; ++i)
            ASSERT_EQ(raw[at + i], 0) << i;
    }

    SelectRow(0);
    // Deleting row 0 (mark A) moves Rear into slot 0 and frees slot 1, and the selection stays on
    // row 0.
    Click(page->m_btnDelete);
    EXPECT_EQ(page->m_list.GetItemCount(), 1);
    EXPECT_EQ(page->State().selected, 0);
    auto t = ReadBookmarks(host.file);
    EXPECT_EQ(t[0].name, "Rear");
    EXPECT_FALSE(t[1].InUse());

    // Del All clears every in-use flag but keeps all four records, so the file size is unchanged.
    Click(page->m_btnDelAll);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    EXPECT_FALSE(page->m_btnDelete.IsButtonEnabled());
    EXPECT_FALSE(ReadBookmarks(host.file)[0].InUse());
    EXPECT_EQ(std::filesystem::file_size(host.file), 4 * kBookmarkRecordSize);
}

TEST_F(BookmarkPageTest, PlayAsksForANewPlaybackWhenNoneRuns)
{
    host.pendingRow = 1;
    Open();
    EXPECT_EQ(page->State().selected, 1);
    // While a remote playback runs, Play must post nothing.
    host.remote = TRUE;
    Click(page->m_btnPlay);
    EXPECT_TRUE(host.requests.empty());
    host.remote = FALSE;
    // Once no remote playback runs, one Play stops local playback, clears the table, records a
    // pending bookmark request for row 1, closes the search window and posts a request from b's
    // time with end 0.
    Click(page->m_btnPlay);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].name, "b");
    EXPECT_EQ(host.requests[0].start, 1236434711u);
    EXPECT_EQ(host.requests[0].end, 0u);
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.tableClears, 1);
    EXPECT_EQ(host.pending, (std::vector<std::pair<int, int>>{{kPendingBookmark, 1}}));
    EXPECT_EQ(host.closes, 1);
}
