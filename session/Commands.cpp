#include "session/Commands.h"

#include <span>

namespace {

struct CommandEntry {
    UINT code;
    const char* name;
};

#define RZ_COMMAND_ENTRY(name, code) {code, #name},
constexpr CommandEntry kToRecorder[] = {RZ_COMMANDS_TO_RECORDER(RZ_COMMAND_ENTRY)};
constexpr CommandEntry kFromRecorder[] = {RZ_COMMANDS_FROM_RECORDER(RZ_COMMAND_ENTRY)};
#undef RZ_COMMAND_ENTRY

// Negative replies of search, playback and download.
constexpr NackNotice kSearchPlayFull[] = {
    {1, 0x60000, FALSE}, {53, 0x60004, FALSE}, {83, 0x40000, FALSE}, {86, 0x60003, FALSE}, {98, 0x60006, FALSE}};
// The same without reason 86.
constexpr NackNotice kSearchPlayNo86[] = {
    {1, 0x60000, FALSE}, {53, 0x60004, FALSE}, {83, 0x40000, FALSE}, {98, 0x60006, FALSE}};
// Month queries answer reason 83 with an empty month instead of a notice.
constexpr NackNotice kMonthQuery[] = {{1, 0x60000, FALSE}, {53, 0x60004, FALSE}, {86, 0x60003, FALSE}, {98, 0x60006, FALSE}};
constexpr NackNotice kTransOn[] = {{1, 0x60000, FALSE},  {53, 0x60004, FALSE}, {83, 0x40000, FALSE},
                                   {86, 0x60003, FALSE}, {98, 0x60006, FALSE}, {87, 0x60005, FALSE}};
constexpr NackNotice kDbInfo[] = {{1, 0x60000, FALSE}, {2, 0x60001, FALSE}, {83, 0x40000, FALSE}, {86, 0x60003, FALSE}};
constexpr NackNotice kInfoReply[] = {{1, 0x60000, FALSE}, {83, 0x40000, FALSE}, {86, 0x60003, FALSE}};
constexpr NackNotice kStopOrPower[] = {{1, 0x60000, FALSE}, {2, 0x60001, FALSE}};
constexpr NackNotice kDbInit[] = {{1, 0x60000, FALSE}, {2, 0x60001, FALSE}, {97, 0x60007, FALSE}, {98, 0x60006, FALSE}};
constexpr NackNotice kTestMail[] = {{1, 0x60000, FALSE}};
constexpr NackNotice kLive[] = {{1, 0x50000, FALSE}};
constexpr NackNotice kRecord[] = {{1, 0x50000, FALSE}, {65, 0x50001, FALSE}, {66, 0x50002, FALSE}};
constexpr NackNotice kDbUpdate[] = {{1, 0x70000, FALSE}, {81, 0x70001, FALSE}, {51, 0x70002, FALSE}, {97, 0x70003, FALSE}};
constexpr NackNotice kDbUpdatable[] = {
    {1, 0x150000, FALSE}, {81, 0x150001, FALSE}, {51, 0x150002, FALSE}, {97, 0x150003, FALSE}};
constexpr NackNotice kTalk[] = {{1, 0x60000, FALSE}, {2, 0x60001, TRUE},  {53, 0x60004, TRUE},
                                {55, 0xC0001, TRUE}, {98, 0x60006, TRUE}, {54, 0xC0000, FALSE}};
constexpr NackNotice kBye[] = {{1, 0x30000, FALSE},  {2, 0x30001, FALSE},  {3, 0x30002, FALSE},
                               {33, 0x30003, FALSE}, {34, 0x30004, FALSE}, {35, 0x30005, FALSE},
                               {36, 0x30006, FALSE}, {-2, 0x30007, FALSE}, {37, 0xF0000, FALSE}};

struct NackTable {
    UINT code;
    std::span<const NackNotice> notices;
};

using namespace FromRecorder;

// Firmware refusals are absent on purpose: their reason goes to the firmware
// dialog, not to a notice.
constexpr NackTable kNackTables[] = {
    {PLAY_ON_NACK, kSearchPlayNo86},
    {PLAY_ON_FAIL, kSearchPlayFull},
    {PLAY_INFO_MONTH_NACK, kMonthQuery},
    {PLAY_INFO_DAY_NACK, kSearchPlayNo86},
    {EVENT_INFO_NACK, kSearchPlayNo86},
    {TRANS_INFO_MONTH_NACK, kMonthQuery},
    {TRANS_INFO_DAY_NACK, kSearchPlayFull},
    {TRANS_ON_NACK, kTransOn},
    {TRANS_ON_FAIL, kSearchPlayFull},
    {DB48_INFO_NACK, kDbInfo},
    {LOG_INFO_NACK, kInfoReply},
    {SYSTEM_INFO_NACK, kInfoReply},
    {STATUS_INFO_NACK, kInfoReply},
    {PLAY_OFF_NACK, kStopOrPower},
    {TRANS_OFF_NACK, kStopOrPower},
    {REBOOT_NACK, kStopOrPower},
    {POWEROFF_NACK, kStopOrPower},
    {DB_INIT_NACK, kDbInit},
    {SEND_TEST_MAIL_NACK, kTestMail},
    {LIVE_NACK, kLive},
    {LIVE_STOP_NACK, kLive},
    {REC_ON_NACK, kRecord},
    {REC_OFF_NACK, kRecord},
    {DB_UPDATE_NACK, kDbUpdate},
    {SET_DB_UPDATABLE_NACK, kDbUpdatable},
    {A_LISTEN_NACK, kTalk},
    {BYE48, kBye},
};

} // namespace

const char* CommandName(CmdDir dir, UINT code)
{
    std::span<const CommandEntry> table = dir == CmdDir::ToRecorder ? std::span<const CommandEntry>(kToRecorder)
                                                                    : std::span<const CommandEntry>(kFromRecorder);
    for (const CommandEntry& e : table)
        if (e.code == code)
            return e.name;
    return nullptr;
}

BOOL LookupNackNotice(UINT fromRecorderCode, LONG reason, NackNotice* notice)
{
    for (const NackTable& t : kNackTables) {
        if (t.code != fromRecorderCode)
            continue;
        for (const NackNotice& n : t.notices) {
            if (n.reason == reason) {
                if (notice)
                    *notice = n;
                return TRUE;
            }
        }
        return FALSE;
    }
    return FALSE;
}
