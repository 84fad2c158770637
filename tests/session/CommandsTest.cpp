/*
 * Checks the command tables in both directions. It confirms that a code's name depends on which
 * way it travels, that every listed code fits in nine bits and appears only once within its
 * direction, and that nack reasons map to the expected notices. The code lists are list macros,
 * expanded here with COLLECT to gather their codes.
 */
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "session/Commands.h"

namespace {

// Code 4 is BYE toward the recorder and BYE48 from it, and 102 differs the same way, so
// CommandName gives the right name only when it is also given the direction.
TEST(Commands, SameNumberMeansDifferentThingsPerDirection)
{
    EXPECT_EQ(ToRecorder::BYE, FromRecorder::BYE48);
    EXPECT_STREQ(CommandName(CmdDir::ToRecorder, 4), "BYE");
    EXPECT_STREQ(CommandName(CmdDir::FromRecorder, 4), "BYE48");
    EXPECT_STREQ(CommandName(CmdDir::ToRecorder, 102), "TRANS_OFF_REQ");
    EXPECT_STREQ(CommandName(CmdDir::FromRecorder, 102), "TRANS_ON_NACK");
    EXPECT_STREQ(CommandName(CmdDir::ToRecorder, 511), "KEEP_ALIVE");
    // The recorder never sends a keep-alive; unlisted codes have no name.
    EXPECT_EQ(CommandName(CmdDir::FromRecorder, 511), nullptr);
    EXPECT_EQ(CommandName(CmdDir::FromRecorder, 0), nullptr);
    EXPECT_EQ(CommandName(CmdDir::ToRecorder, 5), nullptr);
}

// Each list macro calls COLLECT once per entry with its name and code, so one expansion appends
// every code of that direction to the local vector named codes.
#define COLLECT(name, code) codes.push_back(code);
TEST(Commands, CodesFitNineBitsAndAreUniquePerDirection)
{
    // Each direction gets its own vector, so duplicates are looked for only within one direction;
    // the same number may stand in both lists.
    for (int dir = 0; dir < 2; ++dir) {
        std::vector<UINT> codes;
        if (dir == 0) {
            RZ_COMMANDS_TO_RECORDER(COLLECT)
        } else {
            RZ_COMMANDS_FROM_RECORDER(COLLECT)
        }
        // A set keeps one copy of each value, so equal sizes mean no code repeats.
        std::set<UINT> unique(codes.begin(), codes.end());
        EXPECT_EQ(unique.size(), codes.size());
        // 511 is the largest nine-bit value, 2^9 - 1, and KEEP_ALIVE sits exactly on it.
        for (UINT c : codes)
            EXPECT_LE(c, 511u);
    }
}
#undef COLLECT

TEST(Commands, NackReasonsMapToNotices)
{
    using namespace FromRecorder;
    // A reply code and its reason, whether a notice is expected, and, if it is, the lParam and
    // stopMikeFirst it must carry.
    struct Case {
        UINT code;
        LONG reason;
        bool notice;
        LPARAM lParam;
        BOOL mikeFirst;
    };
    const Case cases[] = {
        {PLAY_ON_FAIL, 86, true, 0x60003, FALSE},
        {PLAY_ON_NACK, 86, false, 0, FALSE}, // playback refusal does not list 86
        {EVENT_INFO_NACK, 53, true, 0x60004, FALSE},
        {TRANS_ON_NACK, 87, true, 0x60005, FALSE},
        {TRANS_ON_FAIL, 87, false, 0, FALSE}, // only the size query knows 87
        {PLAY_INFO_MONTH_NACK, 83, false, 0, FALSE}, // answered with an empty month
        {TRANS_INFO_MONTH_NACK, 83, false, 0, FALSE},
        {TRANS_INFO_DAY_NACK, 83, true, 0x40000, FALSE},
        {DB48_INFO_NACK, 2, true, 0x60001, FALSE},
        {STATUS_INFO_NACK, 86, true, 0x60003, FALSE},
        {REBOOT_NACK, 2, true, 0x60001, FALSE},
        {DB_INIT_NACK, 97, true, 0x60007, FALSE},
        {LIVE_STOP_NACK, 1, true, 0x50000, FALSE},
        {REC_OFF_NACK, 66, true, 0x50002, FALSE},
        {DB_UPDATE_NACK, 51, true, 0x70002, FALSE},
        {SET_DB_UPDATABLE_NACK, 97, true, 0x150003, FALSE},
        {A_LISTEN_NACK, 1, true, 0x60000, FALSE},
        {A_LISTEN_NACK, 55, true, 0xC0001, TRUE},
        {A_LISTEN_NACK, 54, true, 0xC0000, FALSE},
        {BYE48, -2, true, 0x30007, FALSE},
        {BYE48, 37, true, 0xF0000, FALSE},
        {BYE48, 4, false, 0, FALSE},
        {FW_UPDATE_NACK, 1, false, 0, FALSE}, // goes to the firmware dialog instead
        {SEND_TEST_MAIL_NACK, -99, false, 0, FALSE},
        {LOG_INFO_NACK, -100, false, 0, FALSE},
    };
    for (const Case& c : cases) {
        // The trace names the failing row, since A_LISTEN_NACK and BYE48 appear several times with
        // different reasons.
        SCOPED_TRACE(testing::Message() << CommandName(CmdDir::FromRecorder, c.code) << " reason " << c.reason);
        NackNotice n{0, 0, FALSE};
        EXPECT_EQ(LookupNackNotice(c.code, c.reason, &n) != FALSE, c.notice);
        // The notice's fields are compared only when the lookup is expected to report one.
        if (c.notice) {
            EXPECT_EQ(n.lParam, c.lParam);
            EXPECT_EQ(n.stopMikeFirst, c.mikeFirst);
        }
    }
}

} // namespace
