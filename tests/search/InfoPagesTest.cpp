/*
 * Tests the window-free formatting behind the info pages: disk sizes, status replies and
 * connection details turned into row texts. TakeStatusReply parses a big-endian reply of any
 * length into a StatusInfo and a disk-part flag. MakeStatusRows then lays out three size rows, a
 * gap and one row per channel; when the flag is set it adds another gap and two rows for each disk
 * present. MakeSystemRows reads a SystemInfoSource and gives no rows when passed null.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "search/InfoPages.h"
#include "session/SessionWnd.h"
#include "tests/search/LogTestUtil.h"

using namespace logtest;

TEST(InfoPages, FormatDiskSize)
{
    struct Case {
        std::uint64_t mb;
        const char* want;
    } cases[] = {
        {0, "    0 MByte"},          {1023, " 1023 MByte"},         {1024, "    1 GByte"},
        {1048575, " 1023 GByte"},    {1048576, "  1.00 TByte"},     {2000000, "  1.91 TByte"},
        {0xFFFFFFFFull, "4096.00 TByte"},
    };
    // Sizes under 1024 MB show in MByte. Sizes under 1048576 MB show in whole GByte, cut down, so
    // 1048575 / 1024 = 1023.99 shows as 1023. Larger sizes show in TByte with two decimals, so
    // 0xFFFFFFFF / 1048576 = 4095.999 rounds to 4096.00.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDiskSize(c.mb), c.want) << c.mb;
}

namespace {

// Writes the four big-endian words that start a status reply into 28 bytes, then resizes so
// shorter replies can be tried. Bytes 16 to 27 stay zero until a case sets them.
std::vector<BYTE> StatusReply(DWORD mask, DWORD state, DWORD total, DWORD part, size_t size = 28)
{
    std::vector<BYTE> b(28, 0);
    StoreBE32(b.data(), mask);
    StoreBE32(b.data() + 4, state);
    StoreBE32(b.data() + 8, total);
    StoreBE32(b.data() + 12, part);
    b.resize(size);
    return b;
}

} // namespace

TEST(InfoPages, StatusRepliesOfEveryLength)
{
    // 4-channel recorder, channels 1 and 3 recording in state 4.
    std::vector<BYTE> reply = StatusReply(0x5, 4, 2048, 1024, 16);
    StatusInfo st;
    // Starting at 9 shows that TakeStatusReply writes the flag even when it turns it off.
    BYTE diskPart = 9;
    TakeStatusReply(reply.data(), reply.size(), &st, &diskPart);
    EXPECT_EQ(diskPart, 0);
    auto rows = MakeStatusRows(st, diskPart, 4, kText);
    ASSERT_EQ(rows.size(), 3u + 1 + 4);
    EXPECT_EQ(rows[0][0], Text(5135));
    // With a 2048 MB whole and a 1024 MB part, rows 1 and 2 both come to 1 GByte. In the next case
    // a 300 MB part of a 100 MB whole leaves row 1 at 0.
    EXPECT_EQ(rows[0][1], "    2 GByte");
    EXPECT_EQ(rows[1][1], "    1 GByte");
    EXPECT_EQ(rows[2][1], "    1 GByte");
    EXPECT_EQ(rows[3], InfoRowTexts{});
    EXPECT_EQ(rows[4][0], Text(5152) + " 01");
    EXPECT_EQ(rows[4][1], Text(5141)) << "state 4 shows 5141";
    EXPECT_EQ(rows[5][1], Text(5144));
    EXPECT_EQ(rows[6][1], Text(5141));
    EXPECT_EQ(rows[7][1], Text(5144));

    // 28 bytes with disks 1 and 3 present; disk 3 has no reading and a
    // state beyond the table.
    reply = StatusReply(0x1, 3, 100, 300);
    // Bytes 16 and 18 mark disks 1 and 3. Byte 20 holds disk 1's reading and byte 22, left zero,
    // holds disk 3's. Bytes 24 and 26 hold values for disks 1 and 3: 2 shows 5874 and 7 shows an
    // empty cell.
    reply[16] = 1;
    reply[18] = 1;
    reply[20] = 42;
    reply[24] = 2;
    reply[26] = 7;
    TakeStatusReply(reply.data(), reply.size(), &st, &diskPart);
    EXPECT_EQ(diskPart, 1);
    // A channel count of -1 lists 16 channel rows.
    rows = MakeStatusRows(st, diskPart, -1, kText);
    ASSERT_EQ(rows.size(), 3u + 1 + 16 + 1 + 4);
    EXPECT_EQ(rows[1][1], "    0 MByte") << "a part above the whole leaves nothing";
    EXPECT_EQ(rows[4][1], Text(5142)) << "state 3 shows 5142";
    // Row 19 is channel 16. The gap follows at row 20, and the disks start at row 21.
    EXPECT_EQ(rows[19][0], Text(5152) + " 16");
    EXPECT_EQ(rows[20], InfoRowTexts{});
    EXPECT_EQ(rows[21], (InfoRowTexts{Text(5880) + "1", Text(5870), "42 " + Text(5871)}));
    EXPECT_EQ(rows[22], (InfoRowTexts{"", Text(5837), Text(5874)}));
    EXPECT_EQ(rows[23], (InfoRowTexts{Text(5880) + "3", Text(5870), Text(5872)}));
    EXPECT_EQ(rows[24], (InfoRowTexts{"", Text(5837), ""}));

    // 8 bytes: the rest reads as 0, and the disk part's empty row comes
    // without disks. A state beyond the table shows 5144.
    reply = StatusReply(0xFFFFFFFF, 99, 0, 0, 8);
    TakeStatusReply(reply.data(), reply.size(), &st, &diskPart);
    EXPECT_EQ(diskPart, 1);
    EXPECT_EQ(st.disk_total_mb, 0u);
    // An 8-byte reply still sets the disk flag, but with no disks present only the gap is added. A
    // count of 40 is held at 16.
    rows = MakeStatusRows(st, diskPart, 40, kText);
    ASSERT_EQ(rows.size(), 3u + 1 + 16 + 1);
    EXPECT_EQ(rows[4][1], Text(5144));
    EXPECT_EQ(MakeStatusRows(st, 0, 0, kText).size(), 3u + 1 + 1) << "a count of 0 is held at 1";
    // A call with no bytes resets what the previous call stored.
    TakeStatusReply(nullptr, 0, &st, &diskPart);
    EXPECT_EQ(st.rec_channel_mask, 0u);
}

TEST(InfoPages, SystemRows)
{
    EXPECT_TRUE(MakeSystemRows(nullptr, kText).empty()) << "no session, no rows";

    RecorderInfo hello;
    const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(hello.mac_addr, mac, 6);
    hello.FirmVer[0] = 0x80000000u;
    hello.FirmVer[3] = 1362373567;
    hello.FirmVer[4] = 0;
    // Slot 3's name has no NUL, so the row shows its 32 bytes and stops there.
    std::memset(hello.FirmName[3], 'X', RecorderInfo::kFirmNameSize); // no NUL
    std::strcpy(hello.FirmName[0], "main");
    // Rows 5 and 6 draw on slots 0 and 3. Slot 0's word 0x80000000 reads as 1970  0101  0000.
    SystemInfoSource src{"192.168.0.9", 2000, "Site", &hello};
    const auto rows = MakeSystemRows(&src, kText);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (InfoRowTexts{Text(5497), "192.168.0.9", ""}));
    EXPECT_EQ(rows[1][1], "2000");
    EXPECT_EQ(rows[2][1], "Site");
    EXPECT_EQ(rows[3][1], "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(rows[4], InfoRowTexts{});
    EXPECT_EQ(rows[5], (InfoRowTexts{Text(5146), "1970  0101  0000", "main"}));
    EXPECT_EQ(rows[6], (InfoRowTexts{Text(5147), "2013  0304  0506", CString(std::string(32, 'X'))}));
    EXPECT_EQ(rows[7][0], Text(5148));
}
