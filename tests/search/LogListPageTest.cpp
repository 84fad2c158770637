/*
 * Tests the log list window through a fake host. Each test puts wire records into the fake's
 * reply, sets fields the page reads when it is created (login, session, selection, afterPlay,
 * localPlayer, printer), opens a CLogListPage of one kind, and then checks the rows and buttons
 * and what the page handed back to the fake: views opened, play ranges, saved searches, kept
 * copies and print output. SetUp loads the twelve fixture records before each test, and Open
 * closes any earlier page first, so a test can change the sink and reopen a page as often as it
 * needs.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/sys/ByteOrder.h"
#include "search/LogListPage.h"
#include "tests/search/LogViewTestHost.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"

using namespace logtest;

namespace {

constexpr DWORD kT = 1362373567; // 2013-03-04 05:06:07

// Twelve records, one of each case the lists tell apart (numbers 1-12).
std::vector<Wire> Fixture()
{
    // Each entry gives, in order, the number, record size, kind, sub-kind bits, time, channel
    // word, text and name; the tests below read them back as record number, shown time, channel
    // and the name column, so record 8 is the alarm at kT + 7 with channel word 0x8011.
    return {
        {1, 256, 0x01, 0x02, kT, 0, "power text", "sys"},
        {2, 256, 0x02, 0x01, kT + 1, 0, "record", "sys"},
        {3, 256, 0x04, 1u << 4, kT + 2, 0, "changed", "admin"},
        {4, 256, 0x04, 0x210, kT + 3, 0, "changed+archive", "admin"},
        {5, 256, 0x04, 1u << 15, kT + 4, 0, "schedule", "admin"},
        {6, 256, 0x04, 1u << 9, kT + 5, 0, "archive", "admin"},
        {7, 256, 0x08, 0x01, kT + 6, 0, "client", "user1"},
        {8, 256, 0x10, 0x01, kT + 7, 0x8011, "", "alarm"},
        {9, 256, 0x10, 1u << 3, kT + 8, 0x0001, "", "loss"},
        {10, 256, 0x04, 1u << 20, kT + 9, 0, "profile schedule", "admin"},
        {11, 256, 0x04, 1u << 2, kT + 10, 0, "hidden text", "admin"},
        {12, 256, 0x00, 0x01, kT + 11, 0, "no kind", "x"},
    };
}

class LogListPageTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fixed host size keeps the page layout repeatable, including the Play button position
        // the first test checks.
        host.MoveWindow(0, 0, 618, 546);
        for (const Wire& w : Fixture())
            sink.Add(w);
    }
    void TearDown() override
    {
        Close();
        UiTest::TearDown();
    }
    CLogListPage* Open(LogPage kind)
    {
        Close();
        page = new CLogListPage(&sink, kind);
        page->DeleteOnDestroy(&page);
        // The dialog template comes from the page kind, so every page kind is created through this
        // one helper.
        EXPECT_TRUE(page->Create(CLogListPage::DialogId(kind), &host));
        page->ShowWindow(SW_SHOW);
        // Pumping lets the creation and show messages run before a test reads the list or the
        // buttons.
        wintest::Pump(10);
        return page;
    }
    void Close()
    {
        if (page)
            page->DestroyWindow();
        wintest::FlushDeletes();
    }
    // The list row of the record numbered `number`; -1 when not listed.
    int RowOf(DWORD number) const
    {
        // Each entry of m_nRowRecord is an index into sink.records, so the lookup compares record
        // numbers rather than row positions; the scan is linear over the listed rows.
        for (size_t r = 0; r < page->m_nRowRecord.size(); ++r)
            if (sink.records[static_cast<size_t>(page->m_nRowRecord[r])].Number() == number)
                return static_cast<int>(r);
        return -1;
    }
    void ClickRecord(DWORD number)
    {
        const int row = RowOf(number);
        ASSERT_GE(row, 0) << number;
        // EnsureVisible comes first so that the click point falls inside the list. The point is
        // relative to the top visible row: row 12 with top index 5 and a row height of 20 is
        // clicked at y = 7 * 20 + 10 = 150.
        page->m_list.EnsureVisible(row, FALSE);
        const int h = page->m_list.RowHeight();
        wintest::Click(page->m_list.GetWidget(), QPoint(30, (row - page->m_list.GetTopIndex()) * h + h / 2));
        wintest::Pump(5);
    }
    void PressButton(CSkinCaptionButton& b)
    {
        // The point (40, 10) is taken to lie inside every caption button of the page.
        wintest::Click(b.GetWidget(), QPoint(40, 10));
        wintest::Pump(5);
    }

    FakeLogHost sink;
    CLogListPage* page = nullptr;
};

} // namespace

TEST_F(LogListPageTest, AllPageTakesTheReplyNewestFirstAndKeepsCopies)
{
    Open(LogPage::All);
    // The reply is taken, kept for the session and emptied.
    EXPECT_EQ(sink.records.size(), 12u);
    // kept holds the copies stored for the session, and keeps counts how often the page stored
    // them; one Open of the All page stores them exactly once.
    EXPECT_EQ(sink.kept.size(), 12u);
    EXPECT_EQ(sink.keeps, 1);
    EXPECT_TRUE(sink.reply.empty());
    EXPECT_EQ(sink.replyClears, 1);
    // Record 6 (archive) is hidden from the first account, 12 has no kind.
    ASSERT_EQ(page->GetRowCount(), 10);
    ASSERT_EQ(page->m_list.GetItemCount(), 10);
    // Rows run newest first and show the number padded to five digits, so record 11 is at the top
    // and record 1 at the bottom.
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "00011");
    EXPECT_EQ(page->m_list.GetItemText(9, 0), "00001");
    const int alarm = RowOf(8);
    // Record 8 carries time kT + 7, so it shows seven seconds after kT.
    EXPECT_EQ(page->m_list.GetItemText(alarm, 1), "2013-03-04 05:06:14");
    EXPECT_EQ(page->m_list.GetItemText(alarm, 2), (" " + Res(5130)).c_str());
    EXPECT_EQ(page->m_list.GetItemText(alarm, 3), "alarm");
    // The expected text lists the set bits of 0x8011 (bits 0, 4 and 15), each counted from one.
    EXPECT_EQ(page->m_list.GetItemText(alarm, 4), "01 05 16 ");
    EXPECT_EQ(page->m_list.GetColumnCount(), 5);
    EXPECT_EQ(page->m_list.GetColumnWidth(4), 336);
    // Nothing is selected yet, so neither Details nor Play is enabled.
    EXPECT_FALSE(page->m_btnDetails.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    CRect rc;
    page->m_btnPlay.GetWindowRect(&rc);
    CRect pageRc;
    page->GetWindowRect(&pageRc);
    EXPECT_EQ(CPoint(rc.left - pageRc.left, rc.top - pageRc.top), CPoint(304, 396));
    rztest::SaveScreenshot(page->GetWidget(), "log_all_page");
}

TEST_F(LogListPageTest, RowsOfEachPageUnderTheThreeLogins)
{
    // The reply is parsed once here, so every pass below can restore records and kept without
    // depending on what an earlier Open consumed.
    const std::vector<LogCopy> all = TakeLogReply(sink.reply.data(), sink.reply.size());
    struct Case {
        LogPage page;
        int newFull, newRestricted, old;
    } cases[] = {
        {LogPage::All, 10, 6, 9},   {LogPage::Operation, 5, 2, 4}, {LogPage::Event, 2, 2, 2},
        {LogPage::Power, 1, 1, 1},  {LogPage::Client, 1, 1, 1},    {LogPage::Record, 1, 0, 1},
        {LogPage::Archive, 2, 0, 0},
    };
    // Opening a page empties sink.reply, so a copy of the wire bytes is kept and put back before
    // each Open.
    const std::vector<BYTE> wire = sink.reply;
    for (const Case& c : cases) {
        const std::pair<LogLogin, int> logins[] = {
            {LogLogin::NewFull, c.newFull}, {LogLogin::NewRestricted, c.newRestricted}, {LogLogin::Old, c.old}};
        for (const auto& [login, rows] : logins) {
            sink.login = login;
            sink.reply = wire;
            sink.records = all;
            sink.kept = all;
            Open(c.page);
            EXPECT_EQ(page->GetRowCount(), rows) << static_cast<int>(c.page) << " login " << static_cast<int>(login);
            EXPECT_EQ(page->m_list.GetItemCount(), rows);
        }
    }
}

TEST_F(LogListPageTest, SelectionButtonsOpenTheViewsAndPlaySendsTheRecordsRange)
{
    Open(LogPage::All);
    ClickRecord(3);
    EXPECT_TRUE(page->m_btnDetails.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    PressButton(page->m_btnDetails);
    ClickRecord(4); // sub-kind bits 4 and 9: the lowest decides
    PressButton(page->m_btnDetails);
    ClickRecord(5);
    PressButton(page->m_btnDetails);
    ClickRecord(10);
    PressButton(page->m_btnDetails);
    // The third field is the record's index in sink.records, so record 3 is index 2. For a detail
    // view the fourth field is the sub-kind bit, which is 4 for record 4 as well because its
    // lowest bit decides.
    const std::vector<Opened> want = {
        {"detail", 0, 2, 4}, {"detail", 0, 3, 4}, {"schedule", 0, 4, 0}, {"schedule", 0, 9, 1}};
    EXPECT_EQ(sink.opened, want);

    ClickRecord(9); // event of sub-kind bit 3 does not play
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    EXPECT_FALSE(page->m_btnDetails.IsButtonEnabled());
    // With local playback reported open, an event record that would otherwise play leaves Play
    // disabled.
    sink.localPlayer = true;
    ClickRecord(8);
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    sink.localPlayer = false;
    // Clicking record 1 first makes the next click on record 8 a new selection, so the Play state
    // is worked out again with localPlayer off.
    ClickRecord(1);
    ClickRecord(8);
    ASSERT_TRUE(page->m_btnPlay.IsButtonEnabled());
    PressButton(page->m_btnPlay);
    ASSERT_EQ(sink.plays.size(), 1u);
    // Six big-endian words: channel word, 0, 0, 0, time, 0.
    std::array<BYTE, 24> range{};
    // The channel word fills bytes 0-3 and the record's time fills bytes 16-19; the other bytes
    // stay zero.
    StoreBE32(range.data(), 0x8011);
    StoreBE32(range.data() + 16, kT + 7);
    EXPECT_EQ(sink.plays[0], range);
    ASSERT_EQ(sink.savedSearches.size(), 1u);
    // The second value of the saved search is the played record's time.
    EXPECT_EQ(sink.savedSearches[0], std::make_pair(0, kT + 7));
    EXPECT_EQ(sink.playStarted, 1);
}

TEST_F(LogListPageTest, EventPageListsTheKeptCopiesAndForgetsADeselectedRow)
{
    // records is emptied and kept is filled, so the Event page has to list the kept copies.
    sink.records.clear();
    sink.kept = TakeLogReply(sink.reply.data(), sink.reply.size());
    Open(LogPage::Event);
    EXPECT_EQ(sink.records.size(), 12u);
    ASSERT_EQ(page->GetRowCount(), 2);
    ClickRecord(8);
    EXPECT_TRUE(page->m_btnPlay.IsButtonEnabled());
    // Clearing the row's state deselects it; the page then forgets the selected record and
    // disables Play.
    page->m_list.SetItemState(RowOf(8), 0, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_FALSE(page->m_btnPlay.IsButtonEnabled());
    EXPECT_EQ(page->m_nSelRecord, -1);
    page->OnPlay(); // nothing selected: no request, the window still closes
    EXPECT_TRUE(sink.plays.empty());
    EXPECT_EQ(sink.playStarted, 1);
    ClickRecord(8);
    PressButton(page->m_btnPlay);
    ASSERT_EQ(sink.savedSearches.size(), 1u);
    EXPECT_EQ(sink.savedSearches[0].first, 1);

    // Without a session the window's list stays and Play saves nothing.
    sink.session = false;
    // With the session off and nothing kept, the rows still come from the reply. Play still sends
    // a range, but nothing is added to the saved searches.
    sink.kept.clear();
    Open(LogPage::Event);
    EXPECT_EQ(page->GetRowCount(), 2);
    ClickRecord(8);
    PressButton(page->m_btnPlay);
    EXPECT_EQ(sink.plays.size(), 2u);
    EXPECT_EQ(sink.savedSearches.size(), 1u);
}

TEST_F(LogListPageTest, ListsComeBackWithTheRecordOfTheDetailViewSelected)
{
    sink.records = TakeLogReply(sink.reply.data(), sink.reply.size());
    // selection is a record number, not a row; the page looks up which row shows that record.
    sink.selection = 4;
    Open(LogPage::Operation);
    const int row = RowOf(4);
    EXPECT_EQ(page->m_list.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(page->m_btnDetails.IsButtonEnabled());
    PressButton(page->m_btnDetails);
    ASSERT_EQ(sink.opened.size(), 1u);
    EXPECT_EQ(sink.opened[0], (Opened{"detail", 1, 3, 4}));

    // Listed on Archive, but its lowest sub-kind bit is not 9: no Details.
    Open(LogPage::Archive);
    EXPECT_EQ(page->m_list.GetItemState(RowOf(4), LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_FALSE(page->m_btnDetails.IsButtonEnabled());
    // Record 6 has only sub-kind bit 9, so the Archive page enables Details for it.
    sink.selection = 6;
    Open(LogPage::Archive);
    EXPECT_TRUE(page->m_btnDetails.IsButtonEnabled());
    PressButton(page->m_btnDetails);
    EXPECT_EQ(sink.opened.back(), (Opened{"detail", 2, 5, 9}));

    // A record the page does not list selects no other row.
    sink.selection = 1;
    Open(LogPage::Operation);
    EXPECT_EQ(page->m_list.GetSelectedCount(), 0);
}

// In a list longer than a page, the record of the detail view comes back
// at the top, not only somewhere in view.
TEST_F(LogListPageTest, TheRestoredRowIsScrolledToTheTop)
{
    sink.reply.clear();
    // Eighty operation records with sub-kind bit 4 make a list longer than one visible page.
    for (DWORD n = 1; n <= 80; ++n)
        sink.Add({n, 256, 0x04, 1u << 4, kT + n, 0, "changed", "admin"});
    sink.records = TakeLogReply(sink.reply.data(), sink.reply.size());
    ASSERT_EQ(sink.records.size(), 80u);
    // The numbers pick a row near the top of the newest-first list, one in the middle and one near
    // the bottom.
    for (DWORD number : {60u, 20u, 3u}) {
        SCOPED_TRACE(number);
        sink.selection = number;
        Open(LogPage::Operation);
        const int row = RowOf(number);
        ASSERT_GE(row, 0);
        EXPECT_EQ(page->m_list.GetItemState(row, LVIS_SELECTED), LVIS_SELECTED);
        EXPECT_EQ(page->m_list.GetTopIndex(), row);
    }
}

TEST_F(LogListPageTest, AllPageAfterAPlayAndWithoutASession)
{
    // After a play, the All page lists the kept copies instead of storing new ones, so keeps stays
    // 0 while the reply is still emptied.
    sink.kept = {Copy({77, 256, 0x01, 0x01, kT, 0})};
    sink.afterPlay = true;
    Open(LogPage::All);
    ASSERT_EQ(page->GetRowCount(), 1);
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "00077");
    EXPECT_EQ(sink.keeps, 0);
    EXPECT_TRUE(sink.reply.empty());

    // Without a session the reply is thrown away, and no records and no rows remain.
    sink.session = false;
    sink.afterPlay = false;
    sink.Add({1, 256, 0x01, 0x01, kT, 0});
    Open(LogPage::All);
    EXPECT_EQ(page->GetRowCount(), 0);
    EXPECT_TRUE(sink.records.empty());
    EXPECT_TRUE(sink.reply.empty());
}

TEST_F(LogListPageTest, BadRepliesGiveShortOrEmptyLists)
{
    // Builds n records of 24 bytes each, which is the smallest stride TakeLogReply accepts.
    auto many = [](int n) {
        std::vector<BYTE> out;
        for (int i = 0; i < n; ++i) {
            const std::vector<BYTE> r = Record({static_cast<DWORD>(i + 1), 24, 0x01, 0x01, kT, 0}, 24);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    std::vector<BYTE> base = sink.reply;
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int rows;
    };
    std::vector<Case> cases;
    for (DWORD stride : {0u, 10u, 23u, 100000u}) {
        std::vector<BYTE> b = base;
        // Bytes 4-7 hold the big-endian stride word. Each of these values leaves the All page
        // empty, whether the stride is too small, not a whole record, or larger than the reply.
        StoreBE32(b.data() + 4, stride);
        cases.push_back({"stride", b, 0});
    }
    std::vector<BYTE> partial = base;
    // 3 * 256 + 32 = 800 bytes: three whole records and a 32-byte remainder that is dropped.
    partial.resize(3 * 256 + 32); // three whole records and a piece
    cases.push_back({"partial", partial, 3});
    cases.push_back({"2501 records", many(2501), 2500});
    cases.push_back({"three bytes", {1, 2, 3}, 0});
    for (const Case& c : cases) {
        sink.reply = c.bytes;
        Open(LogPage::All);
        EXPECT_EQ(page->GetRowCount(), c.rows) << c.name;
        // The reply is emptied on every case, including the ones that give no rows.
        EXPECT_TRUE(sink.reply.empty());
    }
}

TEST_F(LogListPageTest, PrintGoesToThePrinterOnePageForEvery33Rows)
{
    // Returns a factory, so that each print makes a fresh PDF printer writing to the given path
    // instead of using a real printer.
    auto pdf = [](const std::string& path) -> PrinterProvider {
        return [path] {
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setPageSize(QPageSize(QPageSize::A4));
            p->setOutputFileName(QString::fromStdString(path));
            return p;
        };
    };
    auto pages = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        // Pages are counted by the page-object marker in the PDF; -1 means the file was never
        // written.
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count("/Type /Page\n")) : -1;
    };
    // 40 records, 10 of them hidden from this login: 30 rows, one page.
    sink.reply.clear();
    for (DWORD i = 1; i <= 40; ++i)
        sink.Add({i, 256, i <= 10 ? 0x04u : 0x01u, i <= 10 ? 1u << 9 : 1u, kT + i, 0});
    Open(LogPage::All);
    ASSERT_EQ(page->GetRowCount(), 30);
    // No printer factory has been set yet, so printing fails and returns false.
    EXPECT_FALSE(page->OnPrint()); // no default printer
    rztest::TempDir dir;
    sink.printer = pdf(dir.file("all.pdf"));
    PressButton(page->m_btnPrint);
    EXPECT_EQ(pages(dir.file("all.pdf")), 1);

    // 34 rows: two pages.
    sink.reply.clear();
    // Thirty-four power records give 34 rows, one more than a page holds, so the output needs two
    // pages.
    for (DWORD i = 1; i <= 34; ++i)
        sink.Add({i, 256, 0x01, 1, kT + i, 0});
    Open(LogPage::All);
    sink.printer = pdf(dir.file("power.pdf"));
    EXPECT_TRUE(page->OnPrint());
    EXPECT_EQ(pages(dir.file("power.pdf")), 2);
}
