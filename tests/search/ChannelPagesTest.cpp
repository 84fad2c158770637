#include <gtest/gtest.h>

#include "tests/search/PageHostFake.h"
#include "tests/support/Screenshot.h"

using pagetest::OpenPage;

TEST(ChannelRows, OnAndOffActOnTheCheckedRows)
{
    struct Case {
        DWORD mask;
        int count, row;
        std::vector<int> checked;
        BOOL on;
        DWORD want;
    } cases[] = {
        // Off on a checked row clears every checked row.
        {0x0000FFFF, 16, 4, {1, 4, 6}, FALSE, 0x0000FFFF & ~0x52u},
        // Off on an unchecked row clears that row alone.
        {0x0000FFAD, 16, 2, {1, 4, 6}, FALSE, 0x0000FFA9},
        // On on the only checked row: that row alone.
        {0x00000000, 16, 9, {9}, TRUE, 0x00000200},
        // All checked, Off anywhere: all N rows, the bits above N kept.
        {0x0000FFFF, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}, FALSE, 0x0000FF00},
        // A row past the recorder's channels does nothing.
        {0x0000FFFF, 8, 10, {}, FALSE, 0x0000FFFF},
    };
    for (const Case& c : cases) {
        bool checked[16] = {};
        for (int r : c.checked)
            checked[r] = true;
        EXPECT_EQ(ChannelRowsSwitched(c.mask, c.count, c.row, checked, c.on), c.want) << c.row;
    }
}

namespace {
class ChannelPageTest : public pagetest::PageTest {};
}  // namespace

TEST_F(ChannelPageTest, EightChannelRecorderKeepsTheUpperBits)
{
    fake->channelCount = 8;
    fake->channelMask = 0x0000FFFF;
    auto* page = OpenPage<CPlayChannelPage>(host, IDD_PLAY_CHANNEL, fake.get());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->m_on[7].IsWindowVisible());
    EXPECT_FALSE(page->m_on[8].IsWindowVisible());
    EXPECT_FALSE(page->m_checks[8].IsWindowVisible());
    EXPECT_EQ(page->m_on[0].GetSkinState(), 1);
    EXPECT_EQ(page->m_off[0].GetSkinState(), 0);

    // Rows 2, 5 and 7 checked, Off on row 5, then Off on unchecked row 3.
    for (int r : {1, 4, 6})
        wintest::Click(page->m_checks[r].GetWidget(), QPoint(7, 7));
    EXPECT_EQ(page->m_checks[4].Check(), 1);
    wintest::Click(page->m_off[4].GetWidget(), QPoint(50, 8));
    EXPECT_EQ(fake->channelMask, 0x0000FFFFu & ~0x52u);
    EXPECT_EQ(page->m_on[1].GetSkinState(), 0);
    EXPECT_EQ(page->m_off[1].GetSkinState(), 1);
    wintest::Click(page->m_off[2].GetWidget(), QPoint(50, 8));
    EXPECT_EQ(fake->channelMask, 0x0000FFFFu & ~0x56u);
    rztest::SaveScreenshot(page->GetWidget(), "search_channel_page");

    // Return All leaves the states; All Check then Off clears all eight rows.
    wintest::Click(page->m_btnNone.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(page->m_checks[4].Check(), 0);
    EXPECT_EQ(fake->channelMask, 0x0000FFFFu & ~0x56u);
    wintest::Click(page->m_btnAll.GetWidget(), QPoint(10, 10));
    EXPECT_EQ(page->m_checks[7].Check(), 1);
    EXPECT_EQ(page->m_checks[8].Check(), 0);
    wintest::Click(page->m_off[0].GetWidget(), QPoint(50, 8));
    EXPECT_EQ(fake->channelMask, 0x0000FF00u);
    wintest::Click(page->m_on[3].GetWidget(), QPoint(50, 8));
    EXPECT_EQ(fake->channelMask, 0x0000FFFFu);
    page->DestroyWindow();
    wintest::FlushDeletes();
}

TEST_F(ChannelPageTest, BackupTwinSharesTheBody)
{
    fake->channelMask = 0x00000005;
    auto* page = OpenPage<CBackupChannelPage>(host, IDD_BACKUP_CHANNEL, fake.get());
    ASSERT_NE(page, nullptr);
    CRect name, pageRc;
    page->m_names[3].GetWindowRect(&name);
    page->GetWindowRect(&pageRc);
    EXPECT_EQ(name.left - pageRc.left, 26);
    EXPECT_EQ(name.top - pageRc.top, 9 + 23 * 3);
    EXPECT_TRUE(page->m_on[15].IsWindowVisible());
    EXPECT_EQ(page->m_on[2].GetSkinState(), 1);
    EXPECT_EQ(page->m_off[1].GetSkinState(), 1);
    wintest::Click(page->m_on[15].GetWidget(), QPoint(50, 8));
    EXPECT_EQ(fake->channelMask, 0x00008005u);
    page->DestroyWindow();
    wintest::FlushDeletes();
}
