// Command codes of the recorder protocol (the 9-bit code in word 0 of the
// header). Codes are numbered per direction: the same number can mean one
// thing from client to recorder and another back (4 is BYE one way and BYE48
// the other), so each direction has its own namespace.
#pragma once

#include "platform/sys/WinTypes.h"

#define RZ_COMMANDS_TO_RECORDER(X)                                                                                   \
    X(HELLO, 1)                                                                                                      \
    X(BYE, 4)                                                                                                        \
    X(LIVE_REQ, 16)                                                                                                  \
    X(LIVE_STOP, 20)                                                                                                 \
    X(AUDIO_ONOFF_REQ, 23)                                                                                           \
    X(REC_ON_REQ, 32)                                                                                                \
    X(REC_OFF_REQ, 35)                                                                                               \
    X(PLAY_BACKWARD_REQ, 43)                                                                                         \
    X(PLAY_FORWARD_REQ, 44)                                                                                          \
    X(PLAY_PAUSE_REQ, 45)                                                                                            \
    X(PLAY_ON_REQ, 51)                                                                                               \
    X(RPLAY_STOP, 55)                                                                                                \
    X(PLAY_FRAME_CREDIT, 61)                                                                                         \
    X(PLAY_EVENT_REQ, 64)                                                                                            \
    X(PLAY_CHANNEL_MASK, 80)                                                                                         \
    X(TRANS_ON_REQ, 99)                                                                                              \
    X(TRANS_OFF_REQ, 102)                                                                                            \
    X(PLAY_STEP_FORWARD_REQ, 106)                                                                                    \
    X(PLAY_STEP_BACKWARD_REQ, 107)                                                                                   \
    X(DB_INFO_REQ, 112)                                                                                              \
    X(DB_UPDATE_REQ, 115)                                                                                            \
    X(FW_UPDATE_REQ, 144)                                                                                            \
    X(FW_DATA, 146)                                                                                                  \
    X(PLAY_INFO_MONTH_REQ, 260)                                                                                      \
    X(PLAY_INFO_DAY_REQ, 263)                                                                                        \
    X(A_LISTEN_REQ, 272)                                                                                             \
    X(A_LISTEN_ACK_DATA, 275)                                                                                        \
    X(A_LISTEN_STOP_REQ, 276)                                                                                        \
    X(PTZ_CHANNEL_REQ, 282)                                                                                          \
    X(PTZ_MOVE_REQ, 284)                                                                                             \
    X(PTZ_MOVE_STOP, 285)                                                                                            \
    X(TRANS_INFO_MONTH_REQ, 288)                                                                                     \
    X(TRANS_INFO_DAY_REQ, 291)                                                                                       \
    X(TRANS_DATA_REQ, 294)                                                                                           \
    X(CAPA_CAL_CANCEL, 299)                                                                                          \
    X(LOG_INFO_REQ, 320)                                                                                             \
    X(STATUS_INFO_REQ, 326)                                                                                          \
    X(INTERVAL_INFO_REQ, 332)                                                                                        \
    X(DB_INIT_REQ, 336)                                                                                              \
    X(SEND_TEST_MAIL_REQ, 339)                                                                                       \
    X(REBOOT_REQ, 342)                                                                                               \
    X(SET_DB_UPDATABLE_EX, 349)                                                                                      \
    X(KEEP_ALIVE, 511)

#define RZ_COMMANDS_FROM_RECORDER(X)                                                                                 \
    X(BYE48, 4)                                                                                                      \
    X(HELLO48_ACK, 5)                                                                                                \
    X(LIVE_CHANNEL_INFO, 17)                                                                                         \
    X(LIVE_DATA, 18)                                                                                                 \
    X(LIVE_NACK, 19)                                                                                                 \
    X(LIVE_STOP_ACK, 21)                                                                                             \
    X(LIVE_STOP_NACK, 22)                                                                                            \
    X(SYS_ETC_INFO_EX, 24)                                                                                           \
    X(REC_ON_ACK, 33)                                                                                                \
    X(REC_ON_NACK, 34)                                                                                               \
    X(REC_OFF_ACK, 36)                                                                                               \
    X(REC_OFF_NACK, 37)                                                                                              \
    X(PLAY_CHANNEL_INFO, 52)                                                                                         \
    X(PLAY_ON_ACK, 53)                                                                                               \
    X(PLAY_ON_NACK, 54)                                                                                              \
    X(PLAY_OFF_ACK, 56)                                                                                              \
    X(PLAY_OFF_NACK, 57)                                                                                             \
    X(PLAY_DATA_FINISH, 63)                                                                                          \
    X(PLAY_ABSTIME_CHANGE, 65)                                                                                       \
    X(TRANS_ON_ACK, 101)                                                                                             \
    X(TRANS_ON_NACK, 102)                                                                                            \
    X(TRANS_OFF_ACK, 104)                                                                                            \
    X(TRANS_OFF_NACK, 105)                                                                                           \
    X(DB_INFO_ACK, 113)                                                                                              \
    X(DB48_INFO_NACK, 114)                                                                                           \
    X(DB_UPDATE_ACK, 116)                                                                                            \
    X(DB_UPDATE_NACK, 117)                                                                                           \
    X(DST_INFO, 125)                                                                                                 \
    X(DVR_TIME_ACK, 127)                                                                                             \
    X(FW_UPDATE_ACK, 145)                                                                                            \
    X(NETLIVE_CH_CHANGE, 153)                                                                                        \
    X(REC_STATUS, 256)                                                                                               \
    X(EVENT_ALARM, 257)                                                                                              \
    X(DB_CHANGE, 258)                                                                                                \
    X(SYS_ETC_INFO, 259)                                                                                             \
    X(PLAY_INFO_MONTH_ACK, 261)                                                                                      \
    X(PLAY_INFO_MONTH_NACK, 262)                                                                                     \
    X(PLAY_INFO_DAY_ACK, 264)                                                                                        \
    X(PLAY_INFO_DAY_NACK, 265)                                                                                       \
    X(PLAY_DATA, 266)                                                                                                \
    X(PLAY_ON_FAIL, 267)                                                                                             \
    X(PLAY_ON_DONE, 268)                                                                                             \
    X(RIGHT_CHANGE, 270)                                                                                             \
    X(RIGHT_CHANGE2, 271)                                                                                            \
    X(A_LISTEN_ACK, 273)                                                                                             \
    X(A_LISTEN_NACK, 274)                                                                                            \
    X(A_LISTEN_STOP_ACK, 277)                                                                                        \
    X(PTZ_CHANNEL_ACK, 283)                                                                                          \
    X(TRANS_INFO_MONTH_ACK, 289)                                                                                     \
    X(TRANS_INFO_MONTH_NACK, 290)                                                                                    \
    X(TRANS_INFO_DAY_ACK, 292)                                                                                       \
    X(TRANS_INFO_DAY_NACK, 293)                                                                                      \
    X(TRANS_ON_DATA, 295)                                                                                            \
    X(TRANS_ON_DONE, 297)                                                                                            \
    X(TRANS_ON_FAIL, 298)                                                                                            \
    X(FW_UPDATE_NACK, 304)                                                                                           \
    X(FW_DATA_RX_DONE, 305)                                                                                          \
    X(FW_DATA_RX_FAIL, 306)                                                                                          \
    X(FW_UPDATE_DONE, 307)                                                                                           \
    X(FW_UPDATE_FAIL, 308)                                                                                           \
    X(LOG_INFO_ACK, 321)                                                                                             \
    X(LOG_INFO_NACK, 322)                                                                                            \
    X(SYSTEM_INFO_ACK, 324)                                                                                          \
    X(SYSTEM_INFO_NACK, 325)                                                                                         \
    X(STATUS_INFO_ACK, 327)                                                                                          \
    X(STATUS_INFO_NACK, 328)                                                                                         \
    X(EVENT_INFO_ACK, 330)                                                                                           \
    X(EVENT_INFO_NACK, 331)                                                                                          \
    X(DB_INIT_ACK, 337)                                                                                              \
    X(DB_INIT_NACK, 338)                                                                                             \
    X(SEND_TEST_MAIL_ACK, 340)                                                                                       \
    X(SEND_TEST_MAIL_NACK, 341)                                                                                      \
    X(REBOOT_ACK, 343)                                                                                               \
    X(REBOOT_NACK, 344)                                                                                              \
    X(POWEROFF_ACK, 346)                                                                                             \
    X(POWEROFF_NACK, 347)                                                                                            \
    X(DB_UPDATABLE, 348)                                                                                             \
    X(SET_DB_UPDATABLE_ACK, 350)                                                                                     \
    X(SET_DB_UPDATABLE_NACK, 351)                                                                                    \
    X(CAM_INFO_CHANGE, 352)                                                                                          \
    X(RIGHT_PRESET_CHANGE, 353)                                                                                      \
    X(DB_CHANGE2, 385)                                                                                               \
    X(CAM_TYPE_INFO, 400)

#define RZ_COMMAND_CONSTANT(name, code) constexpr UINT name = code;

// Client to recorder.
namespace ToRecorder {
RZ_COMMANDS_TO_RECORDER(RZ_COMMAND_CONSTANT)
}

// Recorder to client.
namespace FromRecorder {
RZ_COMMANDS_FROM_RECORDER(RZ_COMMAND_CONSTANT)
}

#undef RZ_COMMAND_CONSTANT

enum class CmdDir { ToRecorder, FromRecorder };

// The command's name for traces; nullptr for a code without a name in that
// direction.
const char* CommandName(CmdDir dir, UINT code);

// What a negative reply's reason turns into: a notice to the main window
// (lParam = category << 16 | code). A few talk refusals also stop the
// microphone first.
struct NackNotice {
    LONG reason;
    LPARAM lParam;
    BOOL stopMikeFirst;
};

// Looks up the notice for a negative reply (by its received command code)
// and reason. FALSE when the reply gives no notice for that reason (also for
// the "cannot be read" reasons and for commands without a table).
BOOL LookupNackNotice(UINT fromRecorderCode, LONG reason, NackNotice* notice);
