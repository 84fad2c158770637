/*
 * Drives Rights through its two record parsers, ApplyRightChange for the 8-account record and
 * ApplyRightChange2 for the 50-account one. The byte images come from RecordBuilder and the login
 * buffers from Login, and each test checks the RightsEffects a call returns along with what Rights
 * answers afterwards. The tests read one shared table of 9 rows by 56 slots: the first record
 * fills slots 0 to 5 and the second fills slots 6 to 26. Every test calls SetRecorder before
 * applying a record, because the recorder version picks which actions a lost right produces. With
 * an old recorder, rights come from the account byte instead of the table.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/Rights.h"

namespace {

// A rights record under construction: either the first (8 accounts, rows of
// 8 bytes) or the second (50 accounts, rows of 50 bytes).
struct RecordBuilder {
    // stride is the bytes in one rights row, one per account. The id and password fields follow
    // the 9 rows at 32 bytes each: 9 × 8 = 72 and 72 + 8 × 32 = 328 for the first record, and 9 ×
    // 50 = 450 and 450 + 50 × 32 = 2050 for the second.
    size_t stride, idOffset, passOffset;
    std::vector<BYTE> bytes;

    // Zero-filled to the full record size, so every account a test leaves alone stays all zero and
    // the size is the one each parser accepts.
    static RecordBuilder First() { return {8, 72, 328, std::vector<BYTE>(Rights::kRightChangeSize, 0)}; }
    static RecordBuilder Second() { return {50, 450, 2050, std::vector<BYTE>(Rights::kRightChange2Size, 0)}; }

    // The byte for an account in a row sits at row × stride + account; for example, row 2, account
    // 3 of the first record is byte 19. at() throws on an index past the record instead of writing
    // outside it.
    RecordBuilder& Right(int row, size_t account, BYTE value)
    {
        bytes.at(static_cast<size_t>(row) * stride + account) = value;
        return *this;
    }
    // An enabled account with every right.
    RecordBuilder& Account(size_t i, const char* id, const char* pass)
    {
        // Copies without the terminator. The zero fill ends any text shorter than 32 bytes, and a
        // 32-byte text leaves the field unterminated.
        std::memcpy(&bytes.at(idOffset + 32 * i), id, std::strlen(id));
        std::memcpy(&bytes.at(passOffset + 32 * i), pass, std::strlen(pass));
        // Sets all 9 rows, including the enabled and login rows, so a test can start from a fully
        // allowed account and switch single rights off.
        for (int r = 0; r < 9; ++r)
            Right(r, i, 1);
        return *this;
    }
};

struct Login {
    char userId[Rights::kUserIdSize]{};
    char password[Rights::kPasswordSize]{};

    // strncpy pads the rest of each buffer with zeros, but a text that fills the buffer gets no
    // terminator, which the 16-byte login case relies on. The default password only has to differ
    // from the record's, so a test can show whether it was replaced.
    explicit Login(const char* id, const char* pass = "typed")
    {
        std::strncpy(userId, id, sizeof userId);
        std::strncpy(password, pass, sizeof password);
    }
};

class RightsTest : public ::testing::Test {
protected:
    Rights rights;

    // Version 2.0 takes the newer branch of actions in SearchAndBackupRightsDecideWhatCloses.
    void SetUp() override { rights.SetRecorder(2, 0, 0); }

    // Points the input at the login's id buffer and passes its password buffer, which Rights may
    // overwrite in place, so the login must outlive the call.
    RightsEffects First(const RecordBuilder& b, Login& login, RightsInput in = {})
    {
        in.userId = login.userId;
        return rights.ApplyRightChange(b.bytes.data(), b.bytes.size(), in, login.password);
    }
    RightsEffects Second(const RecordBuilder& b, Login& login, RightsInput in = {})
    {
        in.userId = login.userId;
        return rights.ApplyRightChange2(b.bytes.data(), b.bytes.size(), in, login.password);
    }
};

TEST_F(RightsTest, UserIdMatchesInAnyLetterCaseButOnlyWhole)
{
    struct Case {
        const char* login;
        const char* recordId;
        bool match;
    } const cases[] = {
        {"ADMIN", "admin", true},
        {"admin", "AdMiN", true},
        {"Operator2", "operator2", true},
        {"admin", "admin2", false},
        {"admin2", "admin", false},
        {"adm", "admin", false},
        // An empty login must not pick an unused (all-zero) account.
        {"", "", false},
        // A login of all 16 bytes, no terminator.
        {"abcdefghijklmnop", "ABCDEFGHIJKLMNOP", true},
        {"abcdefghijklmnop", "abcdefghijklmnopq", false},
    };
    // A fresh Rights for each case, so a match from one case cannot carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " vs " + c.recordId);
        Rights r;
        r.SetRecorder(2, 0, 0);
        Login login(c.login);
        auto rec = RecordBuilder::First();
        // Slot 3 rather than 0, so a match landing on the wrong account shows as a wrong
        // UserIndex.
        rec.Account(3, c.recordId, "pw");
        RightsInput in;
        in.userId = login.userId;
        RightsEffects fx = r.ApplyRightChange(rec.bytes.data(), rec.bytes.size(), in, login.password);
        EXPECT_EQ(fx.matched, c.match ? TRUE : FALSE);
        EXPECT_EQ(r.IsMatched(), c.match ? TRUE : FALSE);
        if (c.match) {
            EXPECT_EQ(r.UserIndex(), 3);
        }
    }
}

TEST_F(RightsTest, UnterminatedRecordIdsAreReadWithinTheirField)
{
    auto rec = RecordBuilder::First();
    // No id field holds a zero byte, so the 16-'a' login must not match an id that runs on past
    // its length.
    std::memset(&rec.bytes[72], 'a', 8 * 32); // every id is 32 'a's, no terminator
    Login login("aaaaaaaaaaaaaaaa");
    RightsEffects fx = First(rec, login);
    EXPECT_TRUE(fx.recordKept);
    EXPECT_FALSE(fx.matched);
}

TEST_F(RightsTest, UnmatchedUserGetsNoRightsNotTheFirstAccounts)
{
    auto rec = RecordBuilder::First();
    rec.Account(0, "admin", "adminpw").Account(1, "guest", "guestpw");
    Login login("stranger", "typedpw");

    RightsEffects fx = First(rec, login);

    EXPECT_TRUE(fx.recordKept);
    EXPECT_FALSE(fx.matched);
    EXPECT_EQ(fx.actionCount, 0u);
    EXPECT_FALSE(fx.passwordReplaced);
    EXPECT_STREQ(login.password, "typedpw");
    EXPECT_FALSE(rights.IsMatched());
    EXPECT_FALSE(rights.IsFirstAccount());
    // slot keeps its -1, so AccountSlot leaves it unwritten when it returns FALSE.
    int slot = -1;
    EXPECT_FALSE(rights.AccountSlot(&slot));
    EXPECT_EQ(slot, -1);
    // Slot 0 has every right; the unmatched login sees none of them.
    EXPECT_EQ(rights.TableByte(kRightSetup, 0), 1);
    for (int row = 0; row < 9; ++row) {
        EXPECT_FALSE(rights.HasRight(row)) << row;
        EXPECT_FALSE(rights.Allows(row)) << row;
    }
    EXPECT_TRUE(rights.CovertHidden());
    EXPECT_FALSE(rights.CovertVisible());
}

TEST_F(RightsTest, DisabledAccountEndsTheConnection)
{
    // Clearing either row of a matched account gives a single Disconnect action with notice
    // 0xF0000, and the typed password is left as typed.
    for (int row : {kRightEnabled, kRightLogin2}) {
        SCOPED_TRACE(row);
        Rights r;
        r.SetRecorder(2, 0, 0);
        auto rec = RecordBuilder::Second();
        rec.Account(4, "guest", "guestpw").Right(row, 4, 0);
        // Mixed case, so the disconnect is shown to follow a case-insensitive match too.
        Login login("Guest", "typedpw");
        RightsInput in;
        in.userId = login.userId;
        RightsEffects fx = r.ApplyRightChange2(rec.bytes.data(), rec.bytes.size(), in, login.password);
        ASSERT_EQ(fx.actionCount, 1u);
        EXPECT_EQ(fx.actions[0], RightAction::Disconnect);
        EXPECT_EQ(fx.notice, LPARAM{0xF0000});
        EXPECT_FALSE(fx.matched);
        EXPECT_FALSE(r.IsMatched());
        EXPECT_STREQ(login.password, "typedpw");
    }
}

TEST_F(RightsTest, RecordsLandInTheirTableSlots)
{
    auto first = RecordBuilder::First();
    // Each cell holds 0x10 × row + account + 1; for example, row 2, account 5 holds 0x26 and must
    // land in slot 5.
    for (int r = 0; r < 9; ++r)
        for (size_t s = 0; s < 8; ++s)
            first.Right(r, s, static_cast<BYTE>(0x10 * r + s + 1));
    auto second = RecordBuilder::Second();
    for (int r = 0; r < 9; ++r)
        for (size_t s = 0; s < 50; ++s)
            second.Right(r, s, static_cast<BYTE>(0x80 + 0x8 * r + s));
    Login login("nobody");

    // The second record first, so that a first record spilling past its six
    // slots would show.
    EXPECT_TRUE(Second(second, login).recordKept);
    EXPECT_TRUE(First(first, login).recordKept);

    // Account a of the second record lands in slot 6 + a, up to account 20. For example, row 1,
    // slot 26 reads 0x80 + 8 + 20 = 0x9C, and accounts 21 to 49 leave slots 27 to 55 at zero.
    for (int r = 0; r < 9; ++r) {
        SCOPED_TRACE(r);
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(rights.TableByte(r, s), 0x10 * r + s + 1) << s;
        // Accounts 6 and 7 of the first record do not overwrite the second's.
        for (int s = 6; s <= 26; ++s)
            EXPECT_EQ(rights.TableByte(r, s), 0x80 + 0x8 * r + (s - 6)) << s;
        for (int s = 27; s < 56; ++s)
            EXPECT_EQ(rights.TableByte(r, s), 0) << s;
    }
    // Reads past the 9 rows or the 56 slots return 0.
    EXPECT_EQ(rights.TableByte(9, 0), 0);
    EXPECT_EQ(rights.TableByte(0, 56), 0);
}

TEST_F(RightsTest, MatchSetsSlotAndLowerCasedEightBytePassword)
{
    auto second = RecordBuilder::Second();
    // Account 20 is the last one the second record stores, in slot 26. Clearing its system right
    // shows the rights are read from that slot.
    second.Account(20, "last", "PassWORD12345").Right(kRightSystem, 20, 0);
    Login login("LAST", "typed-password!");

    RightsEffects fx = Second(second, login);

    EXPECT_TRUE(fx.matched);
    EXPECT_EQ(rights.UserIndex(), 26);
    EXPECT_FALSE(rights.IsFirstAccount());
    EXPECT_TRUE(fx.passwordReplaced);
    // Compares the whole buffer: the record's password lower-cased and cut to 8 bytes, followed by
    // zeros.
    EXPECT_EQ(std::string(login.password, sizeof login.password), std::string("password") + std::string(8, '\0'));
    EXPECT_TRUE(rights.HasRight(kRightSetup));
    EXPECT_FALSE(rights.HasRight(kRightSystem));

    // First account of the first record.
    auto first = RecordBuilder::First();
    first.Account(0, "admin", "x");
    Login admin("Admin");
    EXPECT_TRUE(First(first, admin).matched);
    EXPECT_TRUE(rights.IsFirstAccount());
}

TEST_F(RightsTest, WrongLengthsAreIgnored)
{
    auto first = RecordBuilder::First();
    first.Account(2, "user", "pw");
    Login login("user");
    // Matches first, so each rejected record below can show that the earlier match and table
    // survive it.
    ASSERT_TRUE(First(first, login).matched);

    for (size_t len : {size_t{0}, Rights::kRightChangeSize - 1, Rights::kRightChangeSize + 1, Rights::kRightChange2Size}) {
        SCOPED_TRACE(len);
        std::vector<BYTE> junk(len, 0);
        RightsInput in;
        in.userId = login.userId;
        RightsEffects fx = rights.ApplyRightChange(junk.data(), junk.size(), in, login.password);
        EXPECT_FALSE(fx.recordKept);
        EXPECT_EQ(fx.actionCount, 0u);
        EXPECT_EQ(rights.RightInfo()[72], 0) << "the kept record is zeroed";
        EXPECT_TRUE(rights.IsMatched());
        EXPECT_EQ(rights.TableByte(kRightSetup, 2), 1);
    }
    // ApplyRightChange2 refuses a size one short of its own and the first record's size. The 1s
    // fill means any parse would have set bytes.
    for (size_t len : {Rights::kRightChange2Size - 1, Rights::kRightChangeSize}) {
        std::vector<BYTE> junk(len, 1);
        RightsInput in;
        in.userId = login.userId;
        EXPECT_FALSE(rights.ApplyRightChange2(junk.data(), junk.size(), in, login.password).recordKept);
    }
    RightsInput in;
    in.userId = login.userId;
    // A null buffer is refused even with the right size, and slot 6, the second record's first
    // slot, stays 0.
    EXPECT_FALSE(rights.ApplyRightChange(nullptr, Rights::kRightChangeSize, in, login.password).recordKept);
    EXPECT_EQ(rights.TableByte(kRightEnabled, 6), 0);
}

TEST_F(RightsTest, UnusableDownloadFolderClearsBackupForEverySlot)
{
    auto first = RecordBuilder::First();
    first.Account(0, "admin", "x");
    auto second = RecordBuilder::Second();
    second.Account(0, "six", "x");
    Login login("admin");
    First(first, login);
    ASSERT_TRUE(rights.HasRight(kRightBackup));

    RightsInput in;
    // With the folder unusable, applying the second record clears the backup row in all 56 slots,
    // including the ones the first record set. The search right stays.
    in.downloadFolderUsable = FALSE;
    Second(second, login, in);

    for (int s = 0; s < 56; ++s)
        EXPECT_EQ(rights.TableByte(kRightBackup, s), 0) << s;
    EXPECT_FALSE(rights.HasRight(kRightBackup));
    EXPECT_TRUE(rights.HasRight(kRightSearch));
}

using A = RightAction;

// Only the first actionCount entries of the fixed array count. As a vector they compare order and
// count in one check.
std::vector<RightAction> Actions(const RightsEffects& fx)
{
    return {fx.actions.begin(), fx.actions.begin() + static_cast<std::ptrdiff_t>(fx.actionCount)};
}

TEST_F(RightsTest, SearchAndBackupRightsDecideWhatCloses)
{
    struct Case {
        BYTE major, minor;
        BYTE search, backup;
        BOOL newRecorder;
        std::vector<RightAction> expected;
    } const cases[] = {
        // Taking both away during playback and a download: the toolbar and
        // play stop, the download stops, the search window closes.
        {2, 0, 0, 0, TRUE,
         {A::CloseSearchSubWindow, A::CloseSearchWindow, A::StopRemotePlay, A::StopDownload, A::ClearSavedSearch}},
        {1, 1, 0, 0, FALSE,
         {A::CloseSearchWindow, A::ClosePasswordDialog, A::StopRemotePlay, A::StopDownload, A::ClearSavedSearch}},
        {2, 0, 0, 1, TRUE, {A::StopRemotePlay, A::CloseSearchSubWindow, A::PostRightChange1, A::ClearSavedSearch}},
        {2, 0, 0, 1, FALSE, {A::StopRemotePlay, A::PostRightChange1, A::ClearSavedSearch}},
        {2, 0, 1, 0, TRUE, {A::StopDownload, A::PostRightChange2}},
        {2, 0, 1, 1, TRUE, {A::PostRightChange0}},
        // Version 1.0 and older: only the search right counts.
        {1, 0, 0, 1, TRUE, {A::CloseSearchWindow, A::StopRemotePlay, A::StopDownload}},
        {0, 5, 1, 0, FALSE, {}},
    };
    // The vectors are compared in order. Versions 2.0 and 1.1 take the newer branch and 1.0 and
    // 0.5 the older one, where losing only the backup right closes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor) << " s" << int(c.search) << " b"
                                        << int(c.backup) << " new" << c.newRecorder);
        Rights r;
        r.SetRecorder(c.major, c.minor, 0);
        auto rec = RecordBuilder::First();
        // Account 1 gets every right, then its search and backup bytes are set per case.
        rec.Account(1, "user", "pw").Right(kRightSearch, 1, c.search).Right(kRightBackup, 1, c.backup);
        Login login("user");
        RightsInput in;
        in.userId = login.userId;
        in.newRecorder = c.newRecorder;
        RightsEffects fx = r.ApplyRightChange(rec.bytes.data(), rec.bytes.size(), in, login.password);
        EXPECT_EQ(Actions(fx), c.expected);
    }
}

TEST_F(RightsTest, SecondRecordAlwaysTakesTheNewerBranch)
{
    // With version 1.0 the first record would take the older branch, yet the second record gives
    // the same actions as the 2.0 case that keeps search and loses backup.
    rights.SetRecorder(1, 0, 0);
    auto rec = RecordBuilder::Second();
    rec.Account(0, "user", "pw").Right(kRightSearch, 0, 1).Right(kRightBackup, 0, 0);
    Login login("user");
    EXPECT_EQ(Actions(Second(rec, login)), (std::vector<RightAction>{A::StopDownload, A::PostRightChange2}));
}

TEST_F(RightsTest, MissingSetupPtzAndCovertRights)
{
    auto rec = RecordBuilder::First();
    rec.Account(0, "user", "pw")
        .Right(kRightSetup, 0, 0)
        .Right(kRightPtz, 0, 0)
        .Right(kRightSeeCovert, 0, 0);
    Login login("user");
    RightsInput in;
    // Flags at indexes 2 and 15 give covertMask bits 2 and 15: 0x4 + 0x8000 = 0x8004.
    in.dbCovertFlags[2] = 1;
    in.dbCovertFlags[15] = 1;
    in.dbCovertFlags[7] = 2; // only 1 means covert

    RightsEffects fx = First(rec, login, in);
    EXPECT_EQ(Actions(fx), (std::vector<RightAction>{A::CloseSetupWindow, A::PostRightChange0, A::ClosePtzPanel,
                                                     A::ApplyCovert, A::RestartLive}));
    EXPECT_EQ(fx.covertMask, 0x8004);

    // The same flags again: covert states are re-applied, live is not restarted.
    fx = First(rec, login, in);
    EXPECT_TRUE(fx.Has(A::ApplyCovert));
    EXPECT_FALSE(fx.Has(A::RestartLive));

    // The second record keeps its own copy: first time there, a restart.
    auto second = RecordBuilder::Second();
    // Unmatched in the second record, so that record's covert copy stays unset and the later match
    // counts as the first time.
    Second(second, login, in); // no match there: nothing applied
    second.Account(0, "user", "pw").Right(kRightSeeCovert, 0, 0);
    Login other("user");
    fx = Second(second, other, in);
    EXPECT_TRUE(fx.Has(A::RestartLive));

    // Clearing flag 2 changes the mask to 0x8000, and a changed mask restarts live again.
    in.dbCovertFlags[2] = 0;
    fx = Second(second, other, in);
    EXPECT_TRUE(fx.Has(A::RestartLive));
    EXPECT_EQ(fx.covertMask, 0x8000);
}

TEST_F(RightsTest, AccountDroppedFromItsRecordLosesEverything)
{
    auto first = RecordBuilder::First();
    first.Account(2, "user", "pw");
    auto second = RecordBuilder::Second();
    second.Account(0, "other", "x");
    Login login("user");
    ASSERT_TRUE(First(first, login).matched);

    // The other record does not list the account: the match stands.
    RightsEffects fx = Second(second, login);
    EXPECT_FALSE(fx.accountLost);
    EXPECT_EQ(fx.actionCount, 0u);
    EXPECT_TRUE(rights.HasRight(kRightSearch));

    // The record that listed it no longer does: no rights, and whatever they
    // allowed is closed.
    auto without = RecordBuilder::First();
    without.Account(0, "admin", "x");
    // The same record type that matched before now lacks the account, so the match is dropped and
    // every right it gave is closed.
    fx = First(without, login);
    EXPECT_TRUE(fx.accountLost);
    EXPECT_FALSE(rights.IsMatched());
    EXPECT_FALSE(rights.HasRight(kRightSearch));
    EXPECT_TRUE(fx.Has(A::CloseSetupWindow));
    EXPECT_TRUE(fx.Has(A::CloseSearchWindow));
    EXPECT_TRUE(fx.Has(A::StopRemotePlay));
    EXPECT_TRUE(fx.Has(A::StopDownload));
    EXPECT_TRUE(fx.Has(A::ClosePtzPanel));
}

// Account byte 0 allows everything checked, 2 allows only search, and 1 allows nothing, with
// covert visibility following the same byte. HasRight reads the table, which no record filled, so
// it stays FALSE while Allows answers from the account byte.
TEST(RightsOldRecorder, AccountByteDecides)
{
    struct Case {
        BYTE account;
        bool record, search, setup, covertVisible;
    } const cases[] = {
        {0, true, true, true, true},
        {2, false, true, false, false},
        {1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.account));
        Rights r;
        r.SetRecorder(0, 3, c.account);
        EXPECT_EQ(r.Allows(kRightRecord), c.record ? TRUE : FALSE);
        EXPECT_EQ(r.Allows(kRightSearch), c.search ? TRUE : FALSE);
        EXPECT_EQ(r.Allows(kRightSetup), c.setup ? TRUE : FALSE);
        EXPECT_EQ(r.CovertVisible(), c.covertVisible ? TRUE : FALSE);
        EXPECT_EQ(r.CovertHidden(), c.covertVisible ? FALSE : TRUE);
        // The table is not the old recorders' scheme.
        EXPECT_FALSE(r.HasRight(kRightRecord));
    }
}

} // namespace
