// The records the recorder pushes when its state or configuration changes,
// kept for the life of a session, and the rules that store them.
//
// Pure logic: no I/O, no windows, no locks. The session's receive handlers
// read the payload, call the matching Apply function and carry out the
// returned PushEffects; pages and windows read the members. Each Apply
// function checks the payload length before it reads a byte.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/sys/WinTypes.h"

class Rights;

// What the session must do after a pushed record.
struct PushEffects {
    BOOL kept = FALSE; // the record (or its part) was stored

    // Recording state: m_bRecording was set to `recording`; give the main
    // window's Record button (fifth play button) that state.
    BOOL setRecordButton = FALSE;
    BYTE recording = 0;

    BOOL postNotice = FALSE; // WM_NOTICE to the main window with `notice`
    LPARAM notice = 0;

    BOOL alarmPopup = FALSE; // WM_ALARM_POPUP to the main window

    // Video window: SetChannelCovert(c, 1) for each bit c of markCovert;
    // then, with repaintVideo, repaint with erase (after a 50 ms pause when
    // pauseBeforeRepaint is set).
    WORD markCovert = 0;
    BOOL pauseBeforeRepaint = FALSE;
    BOOL repaintVideo = FALSE;
    // CVideoWnd::SetChannelMask(channelMask, keep map).
    BOOL setChannelMask = FALSE;
    WORD channelMask = 0;

    // The session password was overwritten (recorders of major version 0).
    BOOL passwordReplaced = FALSE;

    // WM_RECORDER_TIME (wParam = recorderTime) to the daylight-saving page of
    // the remote setup window, when the window and the page exist.
    BOOL forwardRecorderTime = FALSE;
    DWORD recorderTime = 0;
};

struct PushedRecords {
    static constexpr size_t kChannels = 16;
    static constexpr size_t kAccountSlots = 58;
    static constexpr size_t kDbChangeSize = 596;
    static constexpr size_t kDbChange2Size = 4096;
    static constexpr size_t kSysEtcInfoSize = 320;
    static constexpr size_t kSysEtcInfoExSize = 3200;
    static constexpr size_t kDstInfoSize = 1204;
    static constexpr size_t kNetliveSize = kAccountSlots * kChannels;
    static constexpr size_t kRightPresetSize = kAccountSlots;
    static constexpr size_t kCamInfoSize = kChannels;
    static constexpr size_t kRecStatusSize = 16;
    static constexpr size_t kTitleSize = 128;
    static constexpr size_t kPasswordSize = 16;

    // DB_CHANGE layout.
    static constexpr size_t kDbCovertOffset = 4;
    static constexpr size_t kDbTitleOffset = 20;
    static constexpr size_t kDbTitleSize = 32;
    static constexpr size_t kDbPasswordOffset = 532;
    static constexpr size_t kDbPasswordSize = 8;
    // DB_CHANGE2: 16 titles of 128 bytes.
    static constexpr size_t kDb2TitleSize = 128;
    // SYS_ETC_INFO_EX: two tables of 64 names of 16 bytes.
    static constexpr size_t kEtcNames = 64;
    static constexpr size_t kEtcNameSize = 16;
    static constexpr size_t kEtcTableAOffset = 1024;
    static constexpr size_t kEtcTableBOffset = 2112;

    PushedRecords();

    std::array<BYTE, kDbChangeSize> m_dbChange{};     // first word in host order
    std::array<BYTE, kDbChange2Size> m_dbChange2{};
    std::array<BYTE, kSysEtcInfoSize> m_sysEtcInfo{};
    std::array<BYTE, kSysEtcInfoExSize> m_sysEtcInfoEx{};
    std::array<BYTE, kDstInfoSize> m_dstInfo{};       // first word in host order
    std::array<BYTE, kEtcNames> m_etcFlagsA{};
    std::array<BYTE, kEtcNames> m_etcFlagsB{};
    BYTE m_bEtcValid = 0;
    std::array<BYTE, kNetliveSize> m_netliveCh{};     // all 1 at start
    std::array<BYTE, kRightPresetSize> m_rightPreset{}; // all 1 at start
    std::array<BYTE, kCamInfoSize> m_camInfo{};       // all 1 at start
    std::array<BYTE, kChannels> m_bAnalogChannel{};
    char m_szChTitle[kChannels][kTitleSize]{};
    std::array<int, kChannels> m_bCovertSeen{};
    BYTE m_bRecording = 0;

    // REC_ON_ACK, REC_OFF_ACK, REC_STATUS.
    PushEffects ApplyRecOnAck(const BYTE* payload, size_t length);
    PushEffects ApplyRecOffAck(const BYTE* payload, size_t length);
    PushEffects ApplyRecStatus(const BYTE* payload, size_t length);
    // EVENT_ALARM.
    static PushEffects ApplyEventAlarm(const BYTE* payload, size_t length);
    // DB_CHANGE. channelNum is RecorderInfo's channel_num, videoCovert the
    // video window's covert flags now (bit c = channel c), password the
    // session's m_szPassword.
    PushEffects ApplyDbChange(const BYTE* payload, size_t length, const Rights& rights, UINT channelNum,
                              WORD videoCovert, char (&password)[kPasswordSize]);
    PushEffects ApplyDbChange2(const BYTE* payload, size_t length);
    PushEffects ApplyNetliveChChange(const BYTE* payload, size_t length);
    PushEffects ApplyRightPresetChange(const BYTE* payload, size_t length);
    PushEffects ApplySysEtcInfo(const BYTE* payload, size_t length);
    PushEffects ApplySysEtcInfoEx(const BYTE* payload, size_t length);
    // CAM_TYPE_INFO: kept only when the recorder mixes channel kinds.
    PushEffects ApplyCamTypeInfo(const BYTE* payload, size_t length, BOOL mixedChannels);
    static PushEffects ApplyDvrTimeAck(const BYTE* payload, size_t length);
    PushEffects ApplyDstInfo(const BYTE* payload, size_t length);
    // CAM_INFO_CHANGE. liveOn is m_bLiveOn.
    PushEffects ApplyCamInfoChange(const BYTE* payload, size_t length, BOOL liveOn);

    // Host-order first words of DB_CHANGE and DST_INFO.
    DWORD DbChangeWord() const;
    DWORD DstWord() const;
    // Covert flag per channel of the kept DB_CHANGE (1 = covert).
    std::array<BYTE, kChannels> CovertFlags() const;
    BOOL IsCovert(int channel) const;

    // The per-account records (live channels, presets) of the logged-in
    // account. Before any rights record, and on recorders without rights
    // tables, slot 0 as at start; an account the rights records do not list
    // gets 0.
    BYTE NetliveByte(const Rights& rights, int channel) const;
    BYTE RightPresetByte(const Rights& rights) const;

    // The recorder's title of a channel in UTF-8: from DB_CHANGE2 (UTF-16
    // big-endian, 128 bytes) when the recorder keeps titles in UTF-16, else
    // from DB_CHANGE (Latin-1, 32 bytes). Empty for a channel out of range.
    std::string RecorderTitleUtf8(int channel, BOOL unicodeTitles) const;
};
