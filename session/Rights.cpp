/*
 * Keeps the recorder's two rights records and merges their rows into one table indexed by account
 * slot. The first record fills slots 0 to 5, and the second fills slots 6 to 26. Apply finds the
 * logged-in id in a record. It then sets or drops the match, replaces the session password and
 * lists the UI actions that follow from the account's rights. The queries read the matched slot's
 * column. On major version 0 they instead use the account code passed to SetRecorder, so
 * SetRecorder should come before these calls.
 */
#include "session/Rights.h"

#include <cstring>

#include "platform/sys/Trace.h"

namespace {

constexpr size_t kIdSize = 32; // user ids and passwords in both records
constexpr size_t kPasswordBytes = 8; // what the session keeps of the account's password

// 9 × 8 + 2 × 256 = 584 bytes for the first record, and 450 + 2 × 1600 = 3650 for the second.
static_assert(Rights::kRightChangeSize == 9 * 8 + 8 * kIdSize + 8 * kIdSize, "first rights record layout");
static_assert(Rights::kRightChange2Size == 9 * 50 + 50 * kIdSize + 50 * kIdSize, "second rights record layout");
static_assert(6 + 21 - 1 == Rights::kMaxUserIndex, "slots 6-26 come from the second record");

// The recorder compares ids in the C locale; so do we, whatever the user's
// locale, so that a letter outside ASCII is never folded differently.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text of a fixed-size field: up to its first zero byte, at most `size`
// bytes (the recorder may fill a field to its last byte).
size_t FieldLength(const char* field, size_t size)
{
    // Example: "abc" followed by zeros gives 3; a field with no zero byte gives its full size.
    const void* end = std::memchr(field, 0, size);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
}

// An empty login id never matches: an unused account slot is all zero and
// must not be taken for an account.
BOOL SameIdIgnoringCase(const char* login, const BYTE* recordId)
{
    if (!login)
        return FALSE;
    const size_t n = FieldLength(login, Rights::kUserIdSize);
    const char* id = reinterpret_cast<const char*>(recordId);
    // Lengths must agree, so "Admin" matches "admin" but "admin" does not match "admin2".
    if (n == 0 || FieldLength(id, kIdSize) != n)
        return FALSE;
    for (size_t k = 0; k < n; ++k) {
        if (AsciiLower(login[k]) != AsciiLower(id[k]))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL RightsEffects::Has(RightAction a) const
{
    for (size_t i = 0; i < actionCount; ++i) {
        if (actions[i] == a)
            return TRUE;
    }
    return FALSE;
}

void RightsEffects::Add(RightAction a)
{
    // Actions past the array's capacity are dropped without notice.
    if (actionCount < actions.size())
        actions[actionCount++] = a;
}

void Rights::SetRecorder(BYTE productMajor, BYTE productMinor, BYTE account)
{
    m_productMajor = productMajor;
    m_productMinor = productMinor;
    m_account = account;
}

RightsEffects Rights::ApplyRightChange(const BYTE* payload, size_t length, const RightsInput& in,
                                       char (&password)[kPasswordSize])
{
    static constexpr Layout kFirst{Source::First, kRightChangeSize, 8, 6, 0, 8, 72, 328, FALSE};
    return Apply(kFirst, payload, length, in, password);
}

RightsEffects Rights::ApplyRightChange2(const BYTE* payload, size_t length, const RightsInput& in,
                                        char (&password)[kPasswordSize])
{
    static constexpr Layout kSecond{Source::Second, kRightChange2Size, 50, 21, 6, 21, 450, 2050, TRUE};
    return Apply(kSecond, payload, length, in, password);
}

RightsEffects Rights::Apply(const Layout& layout, const BYTE* payload, size_t length, const RightsInput& in,
                            char (&password)[kPasswordSize])
{
    RightsEffects fx;
    BYTE* kept = layout.source == Source::First ? m_rightInfo.data() : m_rightChange2.data();
    // The copy is cleared before the check, so a rejected record leaves it zero but keeps the
    // table and the match state unchanged.
    std::memset(kept, 0, layout.size);
    if (!payload || length != layout.size) {
        // Only sizes: the record itself names accounts and passwords.
        TRACE("rights record of %zu bytes ignored (expected %zu)\n", length, layout.size);
        return fx;
    }
    std::memcpy(kept, payload, layout.size);
    fx.recordKept = TRUE;
    m_bRecordSeen = TRUE;

    // Byte s of row r sits at r × rowStride + s. Example: the second record's row 2, slot 0 is
    // kept[100] and goes to m_rightTable[2][6].
    for (size_t r = 0; r < kRows; ++r) {
        for (size_t s = 0; s < layout.slotsCopied; ++s)
            m_rightTable[r][layout.firstSlot + s] = kept[r * layout.rowStride + s];
    }
    // Backup needs somewhere to write: without a usable download folder no
    // account may start one.
    if (layout.source == Source::Second && !in.downloadFolderUsable)
        m_rightTable[kRightBackup].fill(0);

    // idCount serves as "not found"; the loop takes the first matching id and ignores later
    // duplicates.
    size_t found = layout.idCount;
    for (size_t i = 0; i < layout.idCount; ++i) {
        if (SameIdIgnoringCase(in.userId, kept + layout.idOffset + i * kIdSize)) {
            found = i;
            break;
        }
    }

    if (found == layout.idCount) {
        // The other record may hold the account; only an account that this
        // record gave and no longer holds loses its rights here.
        if (m_bUserMatched && m_matchSource == layout.source) {
            m_bUserMatched = FALSE;
            m_matchSource = Source::None;
            fx.accountLost = TRUE;
            TRACE("rights: the logged-in account is no longer listed\n");
            // m_bUserMatched is already FALSE here, so every RightByte reads 0 and the full set of
            // closing actions is added.
            AddConsequences(layout, in, &fx);
        }
        return fx;
    }

    // A disabled account drops the match whichever record gave it, and it skips AddConsequences:
    // the disconnect stands alone.
    if (kept[kRightEnabled * layout.rowStride + found] == 0 || kept[kRightLogin2 * layout.rowStride + found] == 0) {
        m_bUserMatched = FALSE;
        m_matchSource = Source::None;
        fx.notice = kDisabledNotice;
        fx.Add(RightAction::Disconnect);
        TRACE("rights: the account is disabled\n");
        return fx;
    }

    // Example: id 3 of the second record becomes slot 6 + 3 = 9.
    m_nUserIndex = static_cast<int>(layout.firstSlot + found);
    m_bUserMatched = TRUE;
    m_matchSource = layout.source;
    fx.matched = TRUE;

    const BYTE* pass = kept + layout.passOffset + found * kIdSize;
    // The first eight bytes are lowercased in ASCII, and every byte after them is cleared.
    for (size_t k = 0; k < kPasswordSize; ++k)
        password[k] = k < kPasswordBytes ? AsciiLower(static_cast<char>(pass[k])) : '\0';
    fx.passwordReplaced = TRUE;

    AddConsequences(layout, in, &fx);
    return fx;
}

void Rights::AddConsequences(const Layout& layout, const RightsInput& in, RightsEffects* fx)
{
    if (RightByte(kRightSetup) == 0)
        fx->Add(RightAction::CloseSetupWindow);

    const BOOL search = RightByte(kRightSearch) != 0;
    const BOOL backup = RightByte(kRightBackup) != 0;
    // On newer recorders, search and backup are weighed together: with neither right, every search
    // window closes; with one right missing, only its activity stops. Older recorders look at
    // search alone.
    if (layout.alwaysNewer || NewerThanFirstRelease()) {
        if (!search && !backup) {
            if (in.newRecorder) {
                fx->Add(RightAction::CloseSearchSubWindow);
                fx->Add(RightAction::CloseSearchWindow);
            } else {
                fx->Add(RightAction::CloseSearchWindow);
                fx->Add(RightAction::ClosePasswordDialog);
            }
            fx->Add(RightAction::StopRemotePlay);
            fx->Add(RightAction::StopDownload);
        } else if (!search) {
            fx->Add(RightAction::StopRemotePlay);
            if (in.newRecorder)
                fx->Add(RightAction::CloseSearchSubWindow);
            fx->Add(RightAction::PostRightChange1);
        } else if (!backup) {
            fx->Add(RightAction::StopDownload);
            fx->Add(RightAction::PostRightChange2);
        } else {
            fx->Add(RightAction::PostRightChange0);
        }
        if (!search)
            fx->Add(RightAction::ClearSavedSearch);
    } else if (!search) {
        fx->Add(RightAction::CloseSearchWindow);
        fx->Add(RightAction::StopRemotePlay);
        fx->Add(RightAction::StopDownload);
    }

    if (RightByte(kRightPtz) == 0)
        fx->Add(RightAction::ClosePtzPanel);

    if (RightByte(kRightSeeCovert) == 0) {
        WORD mask = 0;
        // Example: flags {1, 0, 1, 0, ...} give covertMask 0x0005.
        for (size_t c = 0; c < in.dbCovertFlags.size(); ++c) {
            if (in.dbCovertFlags[c] == 1)
                mask = static_cast<WORD>(mask | (1u << c));
        }
        fx->covertMask = mask;
        fx->Add(RightAction::ApplyCovert);
        // Each record keeps its own last-seen flags, so live video restarts only when the flags
        // differ from what this record's source last saw.
        auto& seen = layout.source == Source::First ? m_covertSeenFirst : m_covertSeenSecond;
        if (seen != in.dbCovertFlags) {
            seen = in.dbCovertFlags;
            fx->Add(RightAction::RestartLive);
        }
    }
}

BOOL Rights::AccountSlot(int* slot) const
{
    if (!m_bUserMatched)
        return FALSE;
    if (slot)
        *slot = m_nUserIndex;
    return TRUE;
}

BYTE Rights::RightByte(int row) const
{
    // With no matched account every row reads 0, which counts as no right.
    if (!m_bUserMatched || row < 0 || row >= static_cast<int>(kRows))
        return 0;
    return m_rightTable[static_cast<size_t>(row)][static_cast<size_t>(m_nUserIndex)];
}

BOOL Rights::OldAccountAllows(int row) const
{
    // On old recorders, account 0 may do everything, account 2 may only search, and any other
    // account may do nothing.
    if (m_account == 0)
        return TRUE;
    return m_account == 2 && row == kRightSearch;
}

BOOL Rights::Allows(int row) const
{
    return m_productMajor == 0 ? OldAccountAllows(row) : HasRight(row);
}

BOOL Rights::CovertHidden() const
{
    // On newer recorders, a byte other than 0 or 1, such as 2, is neither hidden nor visible.
    return m_productMajor == 0 ? m_account != 0 : RightByte(kRightSeeCovert) == 0;
}

BOOL Rights::CovertVisible() const
{
    return m_productMajor == 0 ? m_account == 0 : RightByte(kRightSeeCovert) == 1;
}

BOOL Rights::NewerThanFirstRelease() const
{
    // Example: 1.0 is not newer, while 1.1 and 2.0 are; 0.x never is.
    return m_productMajor > 1 || (m_productMajor == 1 && m_productMinor != 0);
}

BYTE Rights::TableByte(int row, int slot) const
{
    // Unlike RightByte, this reads any slot whether or not an account is matched.
    if (row < 0 || row >= static_cast<int>(kRows) || slot < 0 || slot >= static_cast<int>(kSlots))
        return 0;
    return m_rightTable[static_cast<size_t>(row)][static_cast<size_t>(slot)];
}
