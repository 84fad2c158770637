/*
 * Drives the status and system info pages as real windows against a fake host and checks the rows
 * they put in their lists. FakeInfoHost stands in for the session. It hands out a reply buffer,
 * counts how often the page clears it, and reports a fixed connection plus the RecorderInfo a test
 * fills in. Each test fills the fake first and then calls Open, because the page reads the host
 * while it is being created; changing the fake afterwards needs another Open. Close destroys the
 * page and flushes deferred deletes so that each new page starts alone.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "search/InfoPagesDlg.h"
#include "search/SearchFrame.h"
#include "session/SessionWnd.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"

namespace {

std::string Res(UINT id)
{
    return ResLoadString(uitest::Bundle(), id);
}

struct FakeInfoHost : IInfoPageHost {
    bool session = true;
    std::vector<BYTE> reply;
    int clears = 0;
    // Four channels give the four channel rows of the first status case. With session false the
    // page lists 16 rows instead.
    int channels = 4;
    RecorderInfo hello;

    HINSTANCE InfoResources() override { return uitest::Bundle(); }
    BOOL InfoHasSession() override { return session; }
    void InfoReplyBytes(const BYTE** data, size_t* size) override
    {
        *data = reply.data();
        *size = reply.size();
    }
    // Counting clears lets a test check that the page empties the reply once it has read it.
    void InfoClearReply() override
    {
        reply.clear();
        ++clears;
    }
    int InfoChannelCount() override { return channels; }
    // Always succeeds and points the page at the test's hello record, so firmware fields set by a
    // test show in the system rows.
    BOOL InfoSystemSource(SystemInfoSource* s) override
    {
        *s = SystemInfoSource{"192.168.10.20", 2000, "Warehouse gate", &hello};
        return TRUE;
    }
    // The window's own list code, without its page check.
    void SetInfoListColumns(CWnd*, CListCtrl* list, int count, const int* widths) override
    {
        ApplySearchListColumns(list, count, widths, 5);
    }
    void SetInfoListCell(CWnd*, CListCtrl* list, int column, const char* text) override
    {
        ApplySearchListCell(list, column, text);
    }
};

class InfoPagesDlgTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.MoveWindow(0, 0, 618, 546);
    }
    void TearDown() override
    {
        Close();
        UiTest::TearDown();
    }
    template <class T> T* Open(UINT id)
    {
        Close();
        auto* p = new T(&sink);
        p->DeleteOnDestroy(reinterpret_cast<T**>(&page));
        page = p;
        EXPECT_TRUE(p->Create(id, &host));
        p->ShowWindow(SW_SHOW);
        // Pumping lets the page finish its creation messages before the test reads its list.
        wintest::Pump(10);
        return p;
    }
    void Close()
    {
        if (page)
            page->DestroyWindow();
        // Flushing runs the deletes that the destroyed page queued, so no old page outlives the
        // next Open.
        wintest::FlushDeletes();
        page = nullptr;
    }
    FakeInfoHost sink;
    CInfoPageBase* page = nullptr;
};

// Builds a full 28-byte reply and then cuts it to size. Bytes 8 and 12 hold 2000000 and 1024 MB,
// bytes 16 and 18 mark disks 1 and 3, byte 20 gives disk 1 the value 42, and byte 24 is 1.
std::vector<BYTE> Status(size_t size)
{
    std::vector<BYTE> b(28, 0);
    StoreBE32(b.data(), 0x5);        // channels 1 and 3 record
    StoreBE32(b.data() + 4, 4);      // in state 4
    StoreBE32(b.data() + 8, 2000000);
    StoreBE32(b.data() + 12, 1024);
    b[16] = 1;
    b[18] = 1;
    b[20] = 42;
    b[24] = 1;
    b.resize(size);
    return b;
}

} // namespace

TEST_F(InfoPagesDlgTest, StatusPageTakesTheReplyOnceAndListsChannelsAndDisks)
{
    sink.reply = Status(28);
    auto* status = Open<CStatusInfoPage>(IDD_STATUS_INFO);
    EXPECT_TRUE(sink.reply.empty());
    EXPECT_EQ(sink.clears, 1);
    // A full 28-byte reply turns the disk part on.
    EXPECT_EQ(status->m_bDiskPart, 1);
    // 3 size rows, a gap, 4 channels, a gap, disks 1 and 3 with two rows each.
    ASSERT_EQ(status->m_list.GetItemCount(), 3 + 1 + 4 + 1 + 4);
    // 2000000 MB / 1048576 = 1.907..., which two decimals show as 1.91.
    EXPECT_EQ(status->m_list.GetItemText(0, 1), "  1.91 TByte");
    // Row 4 is channel 1, which mask 0x5 marks as recording. Row 5 is channel 2, which it does
    // not, so it shows 5144.
    EXPECT_EQ(status->m_list.GetItemText(4, 0), (Res(5152) + " 01").c_str());
    EXPECT_EQ(status->m_list.GetItemText(4, 1), Res(5141).c_str());
    EXPECT_EQ(status->m_list.GetItemText(5, 1), Res(5144).c_str());
    // Row 9 is disk 1's first row and carries the 42 from byte 20. Row 12 is disk 3's second row.
    EXPECT_EQ(status->m_list.GetItemText(9, 2), ("42 " + Res(5871)).c_str());
    EXPECT_EQ(status->m_list.GetItemText(12, 2), Res(5872).c_str());
    EXPECT_EQ(status->m_list.GetColumnWidth(1), 170);
    rztest::SaveScreenshot(status->GetWidget(), "info_status_page");

    // 16 bytes: no disk part; no session: 16 channels.
    sink.reply = Status(16);
    sink.session = false;
    status = Open<CStatusInfoPage>(IDD_STATUS_INFO);
    EXPECT_EQ(status->m_bDiskPart, 0);
    // Without a session the page lists 16 channel rows, even though the host still reports 4.
    EXPECT_EQ(status->m_list.GetItemCount(), 3 + 1 + 16);
}

TEST_F(InfoPagesDlgTest, SystemPageShowsTheConnectionAndFirmwareOnlyWithASession)
{
    const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    // Firmware slots 0, 3 and 4 feed rows 5, 6 and 7.
    std::memcpy(sink.hello.mac_addr, mac, 6);
    sink.hello.FirmVer[0] = 1362373567;
    sink.hello.FirmVer[3] = 0x80000000u;
    std::strcpy(sink.hello.FirmName[0], "RZ7300M main");
    // A name that fills its field with no NUL checks that exactly its 32 characters reach the
    // cell.
    std::memset(sink.hello.FirmName[4], 'Y', RecorderInfo::kFirmNameSize);
    auto* system = Open<CSystemInfoPage>(IDD_SYSTEM_INFO);
    ASSERT_EQ(system->m_list.GetItemCount(), 8);
    EXPECT_EQ(system->m_list.GetItemText(0, 1), "192.168.10.20");
    EXPECT_EQ(system->m_list.GetItemText(3, 1), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(system->m_list.GetItemText(5, 1), "2013  0304  0506");
    EXPECT_EQ(system->m_list.GetItemText(5, 2), "RZ7300M main");
    // A version word with only its top bit set is expected to read as 1970  0101  0000.
    EXPECT_EQ(system->m_list.GetItemText(6, 1), "1970  0101  0000");
    EXPECT_EQ(system->m_list.GetItemText(7, 2), std::string(32, 'Y').c_str());
    EXPECT_EQ(system->m_list.GetColumnWidth(2), 120);
    // Unlike the status page, the system page does not clear the reply.
    EXPECT_EQ(sink.clears, 0);
    rztest::SaveScreenshot(system->GetWidget(), "info_system_page");

    sink.session = false;
    system = Open<CSystemInfoPage>(IDD_SYSTEM_INFO);
    // Without a session the system page adds no rows at all.
    EXPECT_EQ(system->m_list.GetItemCount(), 0);
}
