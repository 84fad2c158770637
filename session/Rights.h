// The rights of the logged-in account, as the recorder pushes them in its two
// account records, and what the session must close or stop when they change.
//
// Pure logic: no I/O, no windows, no locks. The session calls the Apply
// functions from its receive handlers and carries out the returned actions in
// their order; windows and the main thread read the accessors.
//
// An account is "matched" once one of the two records holds the login user id
// (compared in any letter case). Until then, and whenever the account is no
// longer found, the account has no rights at all: never those of another
// account's slot.
#pragma once

#include <array>
#include <cstddef>

#include "platform/sys/WinTypes.h"

// Rows of the rights table.
enum RightRow : int {
    kRightRecord = 0,    // record on/off
    kRightSetup = 1,     // remote setup and firmware upgrade
    kRightSearch = 2,    // search and playback
    kRightBackup = 3,    // backup (download)
    kRightPtz = 4,       // pan, tilt, zoom
    kRightSeeCovert = 5, // may see covert channels
    kRightEnabled = 6,   // account enabled (checked at matching)
    kRightSystem = 7,    // reboot, power off
    kRightLogin2 = 8,    // second login condition (checked at matching)
};

// What the session does after a rights record, in this order. Conditions
// named here are the session's to check when it carries the action out.
enum class RightAction : BYTE {
    Disconnect,           // m_bRecvStop = 1 and post the notice in RightsEffects::notice
    CloseSetupWindow,     // WM_CLOSE to the remote setup window, if it exists
    CloseSearchSubWindow, // close the remote search window's open sub-window, if any
    CloseSearchWindow,    // close the remote search window, if it exists
    ClosePasswordDialog,  // close the main window's password input dialog, if open
    StopRemotePlay,       // if remote play is on: WM_CLOSE_PLAY_TOOLBAR, then StopRemotePlay
    StopDownload,         // if a download runs: StopDownload
    PostRightChange0,     // WM_RIGHT_CHANGE wParam 0 to the search window, if it exists
    PostRightChange1,     // ... wParam 1
    PostRightChange2,     // ... wParam 2
    ClearSavedSearch,     // clear m_savedSearch, free its first and third kept lists and counts
    ClosePtzPanel,        // if the pan/zoom panel is open: the Zoom command in zoom mode, else Pan
    ApplyCovert,          // CVideoWnd::SetChannelCovert(c, bit c of covertMask) for c = 0..15
    RestartLive,          // m_nLiveInfo += 1, CVideoWnd::SetChannelMask(0, reset map), repaint with erase
};

struct RightsEffects {
    static constexpr size_t kMaxActions = 16;

    BOOL recordKept = FALSE;       // the record had its exact size and went into the table
    BOOL matched = FALSE;          // the login user id was found and the account is enabled
    BOOL accountLost = FALSE;      // the account was matched through this record and is gone
    BOOL passwordReplaced = FALSE; // the session password now holds the account's password
    LPARAM notice = 0;             // with Disconnect
    WORD covertMask = 0;           // with ApplyCovert: bit c set = channel c covert

    std::array<RightAction, kMaxActions> actions{};
    size_t actionCount = 0;

    BOOL Has(RightAction a) const;
    void Add(RightAction a);
};

// What the rights handlers read from the session besides the record.
struct RightsInput {
    const char* userId = nullptr;       // m_szUserID: 16 bytes, need not be terminated
    BOOL newRecorder = FALSE;           // m_bNewRecorder
    BOOL downloadFolderUsable = TRUE;   // the main window's download folder (second record only)
    std::array<BYTE, 16> dbCovertFlags{}; // covert flag per channel of the kept DB_CHANGE
};

class Rights {
public:
    static constexpr size_t kRows = 9;
    static constexpr size_t kSlots = 56;
    static constexpr int kMaxUserIndex = 26;
    static constexpr size_t kRightChangeSize = 584;
    static constexpr size_t kRightChange2Size = 3650;
    static constexpr size_t kPasswordSize = 16; // m_szPassword
    static constexpr size_t kUserIdSize = 16;   // m_szUserID
    static constexpr LPARAM kDisabledNotice = 0xF0000;

    // The recorder generation and account type from the login reply.
    void SetRecorder(BYTE productMajor, BYTE productMinor, BYTE account);

    // RIGHT_CHANGE: slots 0-5 and accounts 0-7. `password` is the session's
    // m_szPassword; it is overwritten with the matched account's password.
    RightsEffects ApplyRightChange(const BYTE* payload, size_t length, const RightsInput& in,
                                   char (&password)[kPasswordSize]);
    // RIGHT_CHANGE2: slots 6-26 and accounts 0-20 of the record.
    RightsEffects ApplyRightChange2(const BYTE* payload, size_t length, const RightsInput& in,
                                    char (&password)[kPasswordSize]);

    BOOL IsMatched() const { return m_bUserMatched; }
    // A rights record of the right size has arrived in this session.
    BOOL RecordSeen() const { return m_bRecordSeen; }
    // m_nUserIndex: 0-26; only meaningful while IsMatched().
    int UserIndex() const { return m_nUserIndex; }
    // The matched account's slot; FALSE (slot untouched) when there is none.
    BOOL AccountSlot(int* slot) const;
    // True for the recorder's first account (slot 0), matched.
    BOOL IsFirstAccount() const { return m_bUserMatched && m_nUserIndex == 0; }

    // The logged-in account's byte in a row; 0 without a matched account or
    // for a row out of range.
    BYTE RightByte(int row) const;
    BOOL HasRight(int row) const { return RightByte(row) != 0; }

    // Recorders of product major version 0 have no table: the account byte
    // decides (0 all rights, 2 also search and playback, else restricted).
    BOOL OldAccountAllows(int row) const;
    // The right by the scheme this recorder uses.
    BOOL Allows(int row) const;

    // Covert channels: hidden, and visible. Both can be false for an
    // unexpected row-5 byte, as the covert handling distinguishes them.
    BOOL CovertHidden() const;
    BOOL CovertVisible() const;

    BOOL NewerThanFirstRelease() const;
    BYTE ProductMajor() const { return m_productMajor; }
    BYTE Account() const { return m_account; }

    // The table and the kept records, for readers that need a raw view.
    BYTE TableByte(int row, int slot) const;
    const std::array<BYTE, kRightChangeSize>& RightInfo() const { return m_rightInfo; }
    const std::array<BYTE, kRightChange2Size>& RightChange2() const { return m_rightChange2; }

private:
    enum class Source : BYTE { None, First, Second };

    struct Layout {
        Source source;
        size_t size;
        size_t rowStride;    // bytes per row in the record
        size_t slotsCopied;  // bytes of each row that go into the table
        size_t firstSlot;    // table slot of the record's first account
        size_t idCount;      // user ids compared
        size_t idOffset;     // first user id
        size_t passOffset;   // first password
        BOOL alwaysNewer;    // the newer-recorder branch regardless of version
    };

    RightsEffects Apply(const Layout& layout, const BYTE* payload, size_t length, const RightsInput& in,
                        char (&password)[kPasswordSize]);
    void AddConsequences(const Layout& layout, const RightsInput& in, RightsEffects* fx);

    std::array<BYTE, kRightChangeSize> m_rightInfo{};
    std::array<BYTE, kRightChange2Size> m_rightChange2{};
    std::array<std::array<BYTE, kSlots>, kRows> m_rightTable{};
    int m_nUserIndex = 0;
    BOOL m_bUserMatched = FALSE;
    BOOL m_bRecordSeen = FALSE;
    Source m_matchSource = Source::None;
    // The DB_CHANGE covert flags as each record's handler last applied them.
    std::array<BYTE, 16> m_covertSeenFirst{};
    std::array<BYTE, 16> m_covertSeenSecond{};

    BYTE m_productMajor = 0;
    BYTE m_productMinor = 0;
    BYTE m_account = 0;
};
