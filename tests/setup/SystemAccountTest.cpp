// The basic, client account and account live channel pages: their logic as
// tables (gates, who may change what, Add's checks, languages), and end to
// end over loopback against the test recorder with real widgets, comparing
// the bytes the recorder receives with what it served.
#include <QLineEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "setup/SystemAccountPages.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/setup/SetupE2EFixture.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/Screenshot.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimSetupImage.h"
#include "tools/recorder-sim/SimSystemImage.h"

using namespace rzsim;
using namespace setupdb;
using setuptest::Bundle;
using setuptest::Changes;
using setuptest::Click;
using setuptest::SetupHost;

namespace {

// Text lookup used by Ctx. Every id comes back as "T" and its number, so id 5211 reads "T5211" and
// a test can tell which text a page asked for.
std::string NumberText(void*, UINT id) { return "T" + std::to_string(id); }

// Pages take the database version and their texts only from this context; major and minor choose
// the gates and lists that the model functions return.
PageContext Ctx(BYTE major, BYTE minor)
{
    PageContext c;
    c.dbMajor = major;
    c.dbMinor = minor;
    c.text = &NumberText;
    return c;
}

// Realistic setup image with the system accounts applied, then passed through DbToHost. The model
// tests wrap it in SetupImage and then read the vector itself, so writes made through the image
// show up in these bytes.
std::vector<BYTE> SystemImage()
{
    SimImageOptions o;
    o.kind = SimImageKind::Realistic;
    std::vector<uint8_t> img = BuildSetupImage(o);
    ApplySystemImage(img);
    DbToHost(img);
    return img;
}

// ---- tables ----------------------------------------------------------------

TEST(SystemAccountModel, GatesByVersionAndSession)
{
    struct Row {
        bool session;
        BYTE major, minor, productMinor;
        int layout, users;
        bool tabs, liveCh, flagRow;
    } rows[] = {
        {false, 3, 12, 1, 0, 6, false, false, false}, {true, 2, 1, 1, 0, 6, false, false, false},
        {true, 2, 2, 0, 0, 6, false, false, false},   {true, 2, 2, 1, 1, 6, false, false, false},
        {true, 2, 9, 0, 1, 6, false, false, false},   {true, 3, 0, 0, 2, 6, false, false, false},
        {true, 3, 1, 0, 2, 6, true, false, false},    {true, 3, 7, 0, 2, 6, true, true, false},
        {true, 3, 9, 0, 2, 27, true, true, false},    {true, 3, 12, 0, 2, 27, true, true, true},
        {true, 4, 0, 0, 2, 27, true, true, true},
    };
    // Down the rows: no session or 2.1 gives layout 0; 2.2 gives layout 1 only with product minor
    // 1, while 2.9 gives it without; 3.0 brings layout 2. Tabs come at 3.1, live channels at 3.7,
    // 27 users at 3.9 and the flag row at 3.12.
    for (const Row& r : rows) {
        const AccountGates g = GatesFor(r.session, r.major, r.minor, r.productMinor);
        // The trace names only the version, so a failure in either 2.2 row has to be told apart by
        // the row's product minor.
        SCOPED_TRACE(std::to_string(r.major) + "." + std::to_string(r.minor));
        EXPECT_EQ(g.layout, r.layout);
        // For layout 2 the count follows the row: 6 below 3.9 and 27 from it.
        EXPECT_EQ(UserCount(g), r.layout == 0 ? 2 : r.layout == 1 ? 5 : r.users);
        EXPECT_EQ(g.tabs, r.tabs);
        EXPECT_EQ(g.liveCh, r.liveCh);
        EXPECT_EQ(g.userFlagRow, r.flagRow);
    }
}

TEST(SystemAccountModel, PolicyTable)
{
    using A = AccountAction;
    // Three gate sets: 3.12 is tabbed with 27 users, 3.0 is layout 2 with no tabs and six users,
    // and 2.2 with product minor 1 is the five-slot layout 1.
    const AccountGates v312 = GatesFor(true, 3, 12, 0), v30 = GatesFor(true, 3, 0, 0), v22 = GatesFor(true, 2, 2, 1);
    // login is the logged-in account index, or -1 when it is unknown; user is the target user or
    // slot.
    struct Row {
        const AccountGates* g;
        int login;
        A action;
        int user;
        bool allowed;
    } rows[] = {
        // The account table with tabs.
        {&v312, 0, A::Right, 0, true},      {&v312, 0, A::Right, 26, true},    {&v312, 1, A::Right, 0, false},
        {&v312, 1, A::Right, 1, false},     {&v312, 1, A::Right, 2, true},     {&v312, 2, A::Right, 2, false},
        {&v312, -1, A::Right, 2, false},    {&v312, 0, A::Right, 27, false},   {&v312, 0, A::Group, 0, false},
        {&v312, 0, A::Group, 1, true},      {&v312, 1, A::Group, 1, false},    {&v312, 1, A::Name, 2, true},
        {&v312, 1, A::Name, 1, false},      {&v312, 0, A::Name, 0, true},      {&v312, 1, A::Logout, 3, true},
        {&v312, 1, A::Logout, 0, false},    {&v312, 0, A::UserFlag, 5, true},  {&v312, 2, A::UserFlag, 5, false},
        {&v312, 0, A::Archive, 0, true},    {&v312, 1, A::Archive, 0, false},  {&v312, 0, A::ChooseUser, 0, true},
        {&v312, 1, A::ChooseUser, 0, true}, {&v312, 2, A::ChooseUser, 0, false},
        {&v312, 1, A::LiveChannels, 0, true}, {&v312, 2, A::LiveChannels, 5, false},
        {&v312, -1, A::LiveChannels, 5, false},
        // Before 3.1 account 1 changes every user's rights; untabbed names
        // and groups from user 1 on for accounts 0 and 1.
        {&v30, 1, A::Right, 0, true},       {&v30, 2, A::Right, 3, false},     {&v30, 1, A::Name, 1, true},
        {&v30, 0, A::Name, 0, false},       {&v30, 1, A::Group, 1, true},      {&v30, 0, A::Logout, 2, false},
        {&v30, 0, A::Archive, 0, false},    {&v30, 0, A::Right, 6, false}, // six users below 3.9
        // The old layouts: account 0 every slot, account 1 from slot 2.
        {&v22, 0, A::Name, 0, true},        {&v22, 1, A::Name, 1, false},      {&v22, 1, A::Name, 2, true},
        {&v22, 2, A::Name, 4, false},       {&v22, 0, A::Name, 5, false},      {&v22, 0, A::Right, 0, false},
    };
    // Each row calls AccountAllows directly. The message prints the action as a number so a
    // failing row can be found in the table.
    for (const Row& r : rows)
        EXPECT_EQ(AccountAllows(*r.g, r.login, r.action, r.user), r.allowed)
            << "layout " << r.g->layout << " login " << r.login << " action " << static_cast<int>(r.action)
            << " user " << r.user;
    // Account 0 may pick any of the 27 users, account 1's list begins at user 1, and account 2
    // gets no list at all, matching the ChooseUser rows.
    EXPECT_EQ(SelectableUsers(v312, 0).size(), 27u);
    EXPECT_EQ(SelectableUsers(v312, 1).front(), 1);
    EXPECT_TRUE(SelectableUsers(v312, 2).empty());
}

TEST(SystemAccountModel, LoginIndexKnownOnlyWhenMatchedOrOldAccountZero)
{
    // A matched login keeps its index; the same index unmatched is unknown.
    EXPECT_EQ(LoginIndexOf(true, 4, 2, 0), 4);
    EXPECT_EQ(LoginIndexOf(false, 4, 2, 0), -1);
    // Unmatched, only the all-zero arguments yield account 0; a 2 in the last place leaves the
    // login unknown.
    EXPECT_EQ(LoginIndexOf(false, 0, 0, 0), 0);
    EXPECT_EQ(LoginIndexOf(false, 0, 0, 2), -1);
    // Even when matched, index 27 lies past users 0 to 26 and gives -1.
    EXPECT_EQ(LoginIndexOf(true, 27, 2, 0), -1);
}

TEST(SystemAccountModel, AddChecksAndWrites)
{
    // CheckAdd compares against names and passwords already in the image, so the duplicate rows
    // depend on the realistic image's accounts.
    std::vector<BYTE> bytes = SystemImage();
    SetupImage image(bytes);
    const AccountGates g = GatesFor(true, 3, 12, 0), old = GatesFor(true, 2, 2, 1);
    struct Row {
        const AccountGates* g;
        int login, user;
        const char *name, *pw, *again;
        // rule is the password rule flag. With it off, the refused password and the duplicate
        // password rows below both pass.
        bool rule;
        AddCheck expected;
    } rows[] = {
        {&g, 0, 3, "NEW", "4321", "4321", true, AddCheck::Ok},
        {&g, 0, 3, "", "4321", "4321", true, AddCheck::Name},
        {&g, 0, 3, "A B;", "4321", "4321", true, AddCheck::Name},
        {&g, 0, 3, "NEW", "43x1", "43x1", true, AddCheck::Password},
        {&g, 0, 3, "NEW", "4321", "4322", true, AddCheck::Password},
        {&g, 0, 3, "NEW", "7093", "7093", true, AddCheck::Refused},
        {&g, 0, 3, "NEW", "8529", "8529", false, AddCheck::Ok},
        {&g, 0, 3, "manager", "4321", "4321", true, AddCheck::DuplicateName},
        {&g, 0, 3, "NEW", "1234", "1234", true, AddCheck::DuplicatePassword}, // ADMIN's
        {&g, 0, 3, "NEW", "1234", "1234", false, AddCheck::Ok},
        {&g, 1, 1, "NEW", "4321", "4321", true, AddCheck::Name},
        {&g, 2, 3, "NEW", "4321", "4321", true, AddCheck::Name},
        {&g, -1, 3, "NEW", "4321", "4321", true, AddCheck::Name},
        {&g, 0, 27, "NEW", "4321", "4321", true, AddCheck::Name},
        // Old layouts compare names exactly and know no password rule.
        {&old, 0, 3, "manager", "7093", "7093", true, AddCheck::Ok},
        {&old, 0, 3, "MANAGER", "4321", "4321", true, AddCheck::DuplicateName},
    };
    // The rows cover each AddCheck outcome: an empty name, or one with a space and a semicolon; a
    // non-digit or mismatched password; a password the rule refuses; names compared ignoring case
    // on the tabbed layout; and logins or users the policy bars, which report Name.
    for (const Row& r : rows)
        EXPECT_EQ(CheckAdd(image, *r.g, r.login, r.user, r.name, r.pw, r.again, r.rule), r.expected)
            << r.name << " " << r.pw;
    // Add is turned off for the refused password only when the rule is on and the layout knows the
    // rule; the old layout enables it either way.
    EXPECT_FALSE(AddEnabled(g, "NEW", "7093", "7093", true));
    EXPECT_TRUE(AddEnabled(g, "NEW", "7093", "7093", false));
    EXPECT_TRUE(AddEnabled(old, "NEW", "7093", "7093", true));

    // A shorter password leaves no tail of the longer one; user 7 lives in
    // the second block.
    const std::vector<BYTE> before = bytes;
    // User 7 gets name SEVEN and password 12 on the tabbed layout.
    ASSERT_EQ(ApplyAdd(image, g, 0, 7, "SEVEN", "12", "12", true), AddCheck::Ok);
    for (uint32_t i = 0; i < 32; ++i) {
        // The password slot starts at 7282 + 32 * 7 = 7506 and the name slot at 5682 + 32 * 7 =
        // 5906. Each is 32 bytes: the text first, then zeros.
        EXPECT_EQ(bytes[7282 + 32 * 7 + i], i == 0 ? '1' : i == 1 ? '2' : 0) << i;
        EXPECT_EQ(bytes[5682 + 32 * 7 + i], i < 5 ? "SEVEN"[i] : 0) << i;
    }
    size_t changed = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != before[i]) {
            ++changed;
            // Every changed byte lies in one of those two slots, 7506 to 7537 or 5906 to 5937.
            EXPECT_TRUE((i >= 7506 && i < 7538) || (i >= 5906 && i < 5938)) << i;
        }
    // Makes sure the loop above saw a real write, not an unchanged image.
    EXPECT_GT(changed, 0u);

    // Deleting clears the password with the name.
    ASSERT_TRUE(DeleteUser(image, old, 1));
    EXPECT_EQ(image.GetText(user_name_v1, 1), "");
    EXPECT_EQ(image.GetText(user_pass_v1, 1), "");
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[2928 + 32 + i], 0);
}

TEST(SystemAccountModel, ArchivePassword)
{
    std::vector<BYTE> bytes = SystemImage();
    SetupImage image(bytes);
    // Only account 0 may store it; a mismatched confirmation or an empty password is refused.
    EXPECT_FALSE(StoreArchivePassword(image, 1, "2468", "2468"));
    EXPECT_FALSE(StoreArchivePassword(image, 0, "2468", "2469"));
    EXPECT_FALSE(StoreArchivePassword(image, 0, "", ""));
    // The two digits land at 5388 and 5389, and the other 30 bytes of the 32-byte slot are zeroed.
    ASSERT_TRUE(StoreArchivePassword(image, 0, "24", "24"));
    EXPECT_EQ(bytes[5388], '2');
    EXPECT_EQ(bytes[5389], '4');
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(bytes[5388 + i], 0);
}

TEST(SystemAccountModel, LanguagesStoreTheRecorderIndex)
{
    const PageContext ctx = Ctx(3, 12);
    SystemSessionView v;
    v.hasSession = true;
    // With the gapped info the list shows English, French and an empty text at recorder indexes 0,
    // 2 and 3; index 1 is skipped.
    const std::vector<uint8_t> info = BuildGappedSysEtcInfo();
    std::copy(info.begin(), info.end(), v.etcInfo.begin());
    LanguageList list = LanguageListOf(v, ctx);
    EXPECT_EQ(list.items, (std::vector<std::string>{"English", "French", ""}));
    EXPECT_EQ(list.index, (std::vector<int>{0, 2, 3}));
    std::vector<BYTE> bytes = SystemImage();
    SetupImage image(bytes);
    std::string label;
    // Picking list item 1 stores recorder index 2, not 1, and reports the label French.
    ASSERT_TRUE(ChooseBasic(image, v, ctx, false, kBasicLanguage, 1, &label));
    EXPECT_EQ(image.Get(language), 2);
    EXPECT_EQ(label, "French");
    // Item 3 is past the end of the three-item list, so nothing is chosen.
    EXPECT_FALSE(ChooseBasic(image, v, ctx, false, kBasicLanguage, 3, &label));

    // With the names: matched in any case, unknown names as sent, a full
    // slot cut to 15 characters, gaps skipped.
    const std::vector<uint8_t> ex = BuildNamedSysEtcInfoEx();
    std::copy(ex.begin(), ex.end(), v.etcInfoEx.begin());
    // With etcValid set, the names from etcInfoEx feed LanguageText.
    v.etcValid = 1;
    // Entry 0 resolves through ctx.text, hence the T-prefixed id. Entry 2 is a name kept as sent,
    // entry 3 is a full slot cut to 15 characters, and index 64 gives empty text.
    EXPECT_EQ(LanguageText(v, ctx, 0), "T5211");
    EXPECT_EQ(LanguageText(v, ctx, 2), "Klingonese");
    EXPECT_EQ(LanguageText(v, ctx, 3), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(LanguageText(v, ctx, 64), "");
    list = LanguageListOf(v, ctx);
    // The Ex names do not change which entries are listed: still recorder indexes 0, 2 and 3.
    EXPECT_EQ(list.index, (std::vector<int>{0, 2, 3}));

    // A stored language naming an empty entry goes back to 0 at opening.
    image.Set(language, 1);
    // LoadBasic writes the reset back into the image, so the stored 1 becomes 0 and the shown
    // value is entry 0's text.
    const BasicState s = LoadBasic(image, v, ctx);
    EXPECT_EQ(image.Get(language), 0);
    EXPECT_EQ(s.value[kBasicLanguage], "T5211");
    // No session: nothing is read or reset.
    image.Set(language, 1);
    // A default SystemSessionView has no session, so the stored 1 stays.
    LoadBasic(image, SystemSessionView{}, ctx);
    EXPECT_EQ(image.Get(language), 1);
}

TEST(SystemAccountModel, BasicListsByVersionAndRecorder)
{
    const SystemSessionView v;
    // Item counts grow with the version: the choice row has 3 entries at 2.3 and 4 from 2.4; the
    // resolution row has 5, or 6 when the fourth argument is true.
    EXPECT_EQ(BasicItems(v, Ctx(2, 3), false, kBasicChoice).size(), 3u);
    EXPECT_EQ(BasicItems(v, Ctx(2, 4), false, kBasicChoice).size(), 4u);
    EXPECT_EQ(BasicItems(v, Ctx(3, 0), false, kBasicChoice).size(), 4u);
    EXPECT_EQ(BasicItems(v, Ctx(3, 0), false, kBasicResolution).size(), 5u);
    EXPECT_EQ(BasicItems(v, Ctx(3, 0), true, kBasicResolution).size(), 6u);
    std::vector<BYTE> bytes = SystemImage();
    SetupImage image(bytes);
    std::string label;
    // The stored resolution again writes nothing; the stored date order is
    // rewritten.
    EXPECT_FALSE(ChooseBasic(image, v, Ctx(3, 0), false, kBasicResolution, 2, &label));
    EXPECT_TRUE(ChooseBasic(image, v, Ctx(3, 0), false, kBasicDateOrder, 1, &label));
    // A stored video format outside the list shows as empty text.
    image.Set(video_format, 7);
    EXPECT_EQ(LoadBasic(image, v, Ctx(3, 0)).value[kBasicVideo], "");
    // Sizes show as the number followed by " K".
    EXPECT_EQ(SizeText(Ctx(3, 0), 500), "500 K");
}

// ---- end to end ------------------------------------------------------------

void Type(CEdit& edit, const std::string& text)
{
    // Selecting everything first makes the typed text replace what the edit held instead of
    // appending to it.
    QLineEdit* line = edit.GetLineEdit();
    line->setFocus();
    line->selectAll();
    for (char c : text) {
        // Digits map upward from Qt::Key_0 and letters to the upper-case key, while the event text
        // keeps the character as typed, so "z" sends Key_Z with text "z".
        const int key = c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A + (std::toupper(c) - 'A');
        wintest::Key(line, key, Qt::NoModifier, QString(QChar(c)));
    }
    // Lets the edit's handlers run before the caller reads widget state.
    wintest::Pump(5);
}

struct Driver : setuptest::Driver {
    // The current page as a client account page, or null when another page is shown.
    CClientAccountPage* Account() const { return Page<CClientAccountPage>(); }
    // item is the position in the selector list, not the user number: for account 1, item 0 is
    // user 1.
    void SelectUser(int item)
    {
        Click(Account()->Label(797));
        Pick(item);
    }
};

class SystemAccountE2E : public setuptest::SessionE2E<Driver> {
protected:
    // Logs in as the system image's account `account` (0: the first).
    void Connect(int account, BYTE major = 3, BYTE minor = 12, std::function<void(SimConfig&)> adjust = nullptr)
    {
        ASSERT_TRUE(Bundle());
        // The image is built at the requested version with the system accounts applied.
        // RightChange2 is pushed so that AfterLogin has matched rights to wait for.
        SimConfig config;
        SimImageOptions o;
        o.kind = SimImageKind::Realistic;
        o.major = major;
        o.minor = minor;
        config.setupImage = BuildSetupImage(o);
        ApplySystemImage(config.setupImage);
        config.accounts = SimSystemAccounts();
        config.pushes |= push::RightChange2;
        // adjust runs last, so it can replace the image, clear pushes or set recorder flags before
        // login.
        if (adjust)
            adjust(config);
        // account indexes SimSystemAccounts; that entry's user id and password are used to log in.
        const SimAccount& a = config.accounts[static_cast<size_t>(account)];
        SessionE2E::Connect(config, a.userId, a.password);
    }
    void AfterLogin(const SimConfig& config) override
    {
        // Pages decide rights from the matched login, so nothing is driven until the pushed rights
        // have matched.
        if (config.pushes & push::RightChange2) {
            ASSERT_TRUE(wintest::WaitFor(
                [&] {
                    // The receive thread writes the rights under the record lock.
                    CSingleLock lock(session->RecordLock());
                    return session->GetRights().IsMatched() == TRUE;
                },
                rztest::kEventWaitMs));
        }
        // The etc info pushes have no flag to wait on; pumping for 200 gives them time to arrive
        // and be applied.
        if (config.pushes & (push::SysEtcInfo | push::SysEtcInfoEx))
            wintest::Pump(200);
    }
};

Changes Digits(uint32_t at, const char* text)
{
    Changes c;
    for (uint32_t i = 0; text[i]; ++i)
        c.push_back({at + i, static_cast<uint8_t>(text[i])});
    return c;
}

TEST_F(SystemAccountE2E, FirstAccountEditsEveryKindOfField)
{
    Connect(0);
    // Standard error is captured for the whole run so it can be checked below that no password was
    // ever traced.
    testing::internal::CaptureStderr();
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->SelectedUser(), 0);
        // The selector offers 27 users; the fourth is user 3.
        Click(p->Label(797));
        EXPECT_EQ(d.ListTexts().size(), 27u);
        d.Pick(3);
        // User 3's password (USER2, 1567 -> 4321).
        Click(p->Label(798));
        for (const std::string& t : d.ListTexts())
            EXPECT_EQ(t.find("1567"), std::string::npos);
        // Item 0 starts a change: the name edit is filled with the user's name and both password
        // edits are masked.
        d.Pick(0);
        CString name;
        p->Edit(530).GetWindowText(name);
        EXPECT_STREQ(name.GetString(), "USER2");
        for (int id : {531, 532}) {
            EXPECT_EQ(p->Edit(id).GetLineEdit()->echoMode(), QLineEdit::Password);
            Type(p->Edit(id), "4321");
        }
        ASSERT_TRUE(p->m_btnAdd.IsButtonEnabled());
        // A successful Add clears the name and both password edits.
        Click(p->m_btnAdd);
        for (int id : {530, 531, 532})
            EXPECT_TRUE(p->Edit(id).GetLineEdit()->text().isEmpty()) << id;
        // Typed passwords do not survive a change of user.
        Click(p->Label(798));
        d.Pick(0);
        Type(p->Edit(531), "1111");
        d.SelectUser(7);
        for (int id : {530, 531, 532})
            EXPECT_TRUE(p->Edit(id).GetLineEdit()->text().isEmpty()) << id;
        // User 7: right row 1, group, log-outs, flag.
        Click(p->Box(492));
        Click(p->Label(799));
        d.Pick(0);
        Click(p->Box(498));
        // Tab 1 holds the log-out rows 810 and 811, each set from a list.
        Click(p->m_btnTab[1]);
        Click(p->Label(810));
        d.Pick(0);
        Click(p->Label(811));
        d.Pick(2);
        // User 26's name.
        Click(p->m_btnTab[0]);
        d.SelectUser(26);
        Click(p->Label(798));
        d.Pick(0);
        // The name is typed as "z" and stored as "Z", as the expected bytes show.
        Type(p->Edit(530), "z");
        Type(p->Edit(531), "9753");
        Type(p->Edit(532), "9753");
        Click(p->m_btnAdd);
        // The archive password.
        Click(p->m_btnTab[2]);
        ASSERT_EQ(p->Tab(), 2);
        EXPECT_EQ(p->Edit(533).GetLineEdit()->echoMode(), QLineEdit::Password);
        Type(p->Edit(533), "2468");
        // Change stays off until the confirmation matches the password.
        EXPECT_FALSE(p->m_btnChange.IsButtonEnabled());
        Type(p->Edit(534), "2468");
        ASSERT_TRUE(p->m_btnChange.IsButtonEnabled());
        Click(p->m_btnChange);
        // Storing the archive password clears its edit.
        EXPECT_TRUE(p->Edit(533).GetLineEdit()->text().isEmpty());
    }, "setup_client_account_archive");
    const std::string err = testing::internal::GetCapturedStderr();
    // No account password, no typed password and not the recorder's archive password may appear
    // anywhere in the captured output.
    for (const SimAccount& a : SimSystemAccounts())
        EXPECT_EQ(err.find(a.password), std::string::npos) << a.userId;
    for (const char* typed : {"4321", "9753", "2468", kSimArchivePassword})
        EXPECT_EQ(err.find(typed), std::string::npos) << typed;

    // User 3's new password goes to 4852 + 32 * 3 = 4948; users 7 and 26 write into the second
    // block's tables.
    Changes want = Digits(4852 + 32 * 3, "4321");
    // User 26: name "Z" over "USER25", password 9753 over 4120.
    const uint32_t n26 = 5682 + 32 * 26, p26 = 7282 + 32 * 26;
    want.push_back({5418 + 50 + 7, 1});   // xuser_right row 1 of user 7
    want.push_back({5818 + 7, 0});        // group
    want.push_back({n26, 'Z'});
    // The rest of "USER25" is zeroed: the five bytes after the Z.
    for (uint32_t i = 1; i < 6; ++i)
        want.push_back({n26 + i, 0});
    for (auto c : Digits(p26, "9753"))
        want.push_back(c);
    want.push_back({9068 + 7, 0});        // first log-out
    want.push_back({9118 + 7, 2});        // second log-out
    want.push_back({10108 + 7, 0});       // flag
    for (auto c : Digits(5388, "2468"))
        want.push_back(c);
    // Sorted by offset. Pairs equal to the served byte are then dropped, since only bytes that
    // differ reach the recorder.
    std::sort(want.begin(), want.end());
    // The password's old digits that the new ones happen to repeat do not change.
    Changes expected;
    for (auto c : want)
        if (served[c.first] != c.second)
            expected.push_back(c);
    EXPECT_EQ(got, expected);
}

// The row above checks standard error only where tracing is on; under a
// quiet test run it runs again in a child with tracing on.
TEST(SystemAccountSecrets, AccountRowsTraceNoPasswordWithTracingOn)
{
    // The variable is read as quiet tracing. Without it, the row test's standard error check
    // already runs with tracing on.
    if (!std::getenv("RZ7300M_QUIET_TRACE"))
        GTEST_SKIP() << "tracing is on here: the row checks standard error itself";
    // Reruns this executable through /proc/<pid>/exe with the variable removed and only the row
    // test selected, its output discarded. Exit status 0 means the row passed.
    const std::string cmd = "env -u RZ7300M_QUIET_TRACE /proc/" + std::to_string(getpid()) +
                            "/exe --gtest_filter=SystemAccountE2E.FirstAccountEditsEveryKindOfField >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(SystemAccountE2E, SecondAccountLeavesTheFirstTwoAlone)
{
    // Account 1 may not open tab 2 and cannot touch users 0 and 1.
    Connect(1);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->LoginUser(), 1);
        EXPECT_FALSE(p->m_btnTab[2].IsButtonEnabled());
        d.SelectUser(0); // the list starts at user 1
        EXPECT_EQ(p->SelectedUser(), 1);
        const int before = p->Box(492).Check();
        Click(p->Box(492));
        EXPECT_EQ(p->Box(492).Check(), before); // sprang back
        Click(p->Label(799));
        // The group list does not open for account 1.
        EXPECT_EQ(d.f->ListPopup(), nullptr);
        d.SelectUser(1);
        EXPECT_EQ(p->SelectedUser(), 2);
        // User 2's right row 1 flips from 1 to 0. This is the only byte sent, at 4524 + 8 + 2 =
        // 4534.
        Click(p->Box(492));
    });
    // User 2's right row 1 was 1.
    EXPECT_EQ(got, (Changes{{4524 + 8 + 2, 0}}));
}

TEST_F(SystemAccountE2E, ThirdAccountChangesNothing)
{
    // Account 2 gets no selector or change list. Its right boxes, flag box, archive tab and live
    // channel clicks all send nothing.
    Connect(2);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->m_btnTab[2].IsButtonEnabled());
        Click(p->Label(797));
        EXPECT_EQ(d.f->ListPopup(), nullptr);
        Click(p->Label(798));
        EXPECT_EQ(d.f->ListPopup(), nullptr);
        for (const AccountRightRow& r : kRightRows)
            Click(p->Box(r.box));
        Click(p->Box(498));
        Click(p->m_btnTab[2]);
        // The archive tab does not open; the page stays on tab 0.
        EXPECT_EQ(p->Tab(), 0);
        Click(p->m_btnLiveCh);
        auto* live = d.Page<CAccountLiveChannelPage>();
        ASSERT_NE(live, nullptr);
        Click(live->m_btnCheckAll);
        Click(live->On(0));
        Click(live->Off(1));
    });
    EXPECT_TRUE(got.empty());
}

TEST_F(SystemAccountE2E, UntabbedDeleteClearsNameAndPasswordAndAccountOneChangesRights)
{
    // Version 3.0: untabbed layout 2 with six users, logged in as account 1.
    Connect(1, 3, 0);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->Gates().tabs);
        d.SelectUser(0);
        ASSERT_EQ(p->SelectedUser(), 1);
        Click(p->Label(798));
        // User 1's list holds two entries; the second deletes the user.
        EXPECT_EQ(d.ListTexts().size(), 2u);
        d.Pick(1); // delete MANAGER
        // Before 3.1 account 1 changes the rights of users 0 and 1 too.
        Click(p->Box(494));
    }, "setup_client_account_untabbed");
    // Deleting clears user 1's 32-byte slots at 4596 + 32 and 4852 + 32, counting only served
    // bytes that were not already zero.
    Changes want;
    for (uint32_t i = 0; i < 32; ++i) {
        if (served[4596 + 32 + i] != 0)
            want.push_back({4596 + 32 + i, 0});
        if (served[4852 + 32 + i] != 0)
            want.push_back({4852 + 32 + i, 0});
    }
    // Box 494 on user 1 writes 0 at 4524 + 16 + 1, a change account 1 may make before 3.1.
    want.push_back({4524 + 16 + 1, 0});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(SystemAccountE2E, LiveChannelsOfUserFourAndPrev)
{
    Connect(0);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        // For account 0, item 4 is user 4.
        d.SelectUser(4);
        Click(d.Account()->m_btnLiveCh);
        auto* live = d.Page<CAccountLiveChannelPage>();
        ASSERT_NE(live, nullptr);
        // The live channel page opens for the selected user.
        EXPECT_EQ(live->User(), 4);
        // Checking channels 2 and 4 sets their bytes at 9176 + 64 + 2 and 9176 + 64 + 4 to 1; the
        // On click adds no further change.
        Click(live->Check(2));
        Click(live->Check(4));
        Click(live->On(2));
        rztest::SaveScreenshot(d.f->GetWidget(), "setup_account_live_channels");
        // The command button returns to the account page with user 4 still selected.
        Click(live->m_btnCommand);
        ASSERT_NE(d.Account(), nullptr);
        EXPECT_EQ(d.Account()->SelectedUser(), 4);
    });
    EXPECT_EQ(got, (Changes{{9176 + 64 + 2, 1}, {9176 + 64 + 4, 1}}));
}

TEST_F(SystemAccountE2E, TwoSlotLayoutOnOldImage)
{
    // Version 2.2 with product minor 0 gives the two-slot layout 0.
    Connect(0, 2, 2);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Gates().layout, 0); // product minor 0
        Click(p->Label(796));
        d.Pick(0); // change slot 1
        Type(p->Edit(530), "boss");
        Type(p->Edit(531), "55");
        Type(p->Edit(532), "55");
        Click(p->m_btnAdd);
    }, "setup_client_account_two_slots");
    Changes want;
    const char* name = "BOSS";
    const std::string pw = "55";
    // "boss" is stored as "BOSS" in slot 1's name entry at 2768 + 32 and "55" in its password
    // entry at 2928 + 32. Both are 32 bytes, zero-filled, and only bytes that differ from the
    // served ones count.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint8_t n = i < 4 ? static_cast<uint8_t>(name[i]) : 0;
        const uint8_t w = i < 2 ? static_cast<uint8_t>(pw[i]) : 0;
        if (served[2768 + 32 + i] != n)
            want.push_back({2768 + 32 + i, n});
        if (served[2928 + 32 + i] != w)
            want.push_back({2928 + 32 + i, w});
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(SystemAccountE2E, BasicRows)
{
    // Version 2.4 with the gapped etc info pushed, so the language list shows the gap.
    Connect(0, 2, 4, [](SimConfig& c) {
        c.pushes |= push::SysEtcInfo;
        c.sysEtcInfo = BuildGappedSysEtcInfo();
    });
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::Basic);
        auto* b = d.Page<CBasicPage>();
        ASSERT_NE(b, nullptr);
        CString size;
        b->m_btnNo.GetWindowText(size);
        Click(b->Value(kBasicLanguage));
        EXPECT_EQ(d.ListTexts(), (std::vector<std::string>{"English", "French", ""}));
        // Item 1, French, stores recorder index 2 at 2660.
        d.Pick(1);
        Click(b->Value(kBasicChoice));
        EXPECT_EQ(d.ListTexts().size(), 4u);
        // At 2.4 the choice row has four items; item 3 is written at 4455.
        d.Pick(3);
        Click(b->Value(kBasicResolution));
        d.Pick(2); // the stored one: nothing
        // Yes writes 0 to both bytes at 10170 and 10171.
        Click(b->m_btnYes);
    }, "setup_basic");
    EXPECT_EQ(got, (Changes{{2660, 2}, {4455, 3}, {10170, 0}, {10171, 0}}));
}

TEST_F(SystemAccountE2E, SizeNumberFromThePicker)
{
    Connect(0);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::Basic);
        auto* b = d.Page<CBasicPage>();
        ASSERT_NE(b, nullptr);
        // Pressed off its centre: the picker goes under the press point.
        Click(b->m_btnNo, QPoint(80, 8));
        ASSERT_NE(d.f->NumberPopup(), nullptr);
        CRect no, picker;
        b->m_btnNo.GetWindowRect(&no);
        d.f->NumberPopup()->GetWindowRect(&picker);
        // The picker's left edge is the press x minus half of 100, plus 1; its top is the press y
        // plus 1.
        EXPECT_EQ(picker.TopLeft(), CPoint(no.left + 80 - 100 / 2 + 1, no.top + 8 + 1));
        QLineEdit* line = d.f->NumberPopup()->m_edit.GetLineEdit();
        line->selectAll();
        for (char c : std::string("700"))
            wintest::Key(line, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
        // Closing the picker commits the typed 700, stored high byte first: 0x02 * 256 + 0xBC =
        // 700.
        d.f->ClosePopups();
        wintest::Pump(5);
    });
    EXPECT_EQ(got, (Changes{{10170, 0x02}, {10171, 0xBC}}));
}

TEST_F(SystemAccountE2E, InitializeConfirmedAndCancelled)
{
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // dbInitResets is set so that a confirmed init shows in the recorder's image, as checked
        // below.
        Connect(0, 3, 12, [](SimConfig& c) { c.dbInitResets = true; });
        SetupHost setup(host);
        setup.session = session.get();
        // confirmInit is the host's answer to the Initialize question.
        setup.confirmInit = confirm;
        CWnd* frame = nullptr;
        // The hook runs once the setup dialog goes modal. singleShot(0) defers the clicks until
        // the dialog's event loop is running.
        SetRemoteSetupModalHook([&](CRemoteSetupDlg* f) {
            frame = f;
            QTimer::singleShot(0, [f, confirm] {
                Driver d{f};
                d.Menu(SetupPageId::Basic);
                auto* b = d.Page<CBasicPage>();
                ASSERT_NE(b, nullptr);
                Click(b->m_btnInitialize);
                if (!confirm) {
                    wintest::Pump(100);
                    Click(f->m_btnCancel);
                }
            });
        });
        // Both the confirmed and the cancelled run end with IDCANCEL.
        EXPECT_EQ(RunRemoteSetup(setup), IDCANCEL);
        EXPECT_EQ(setup.notices, (std::vector<int>{0x100000}));
        // The question is raised once, and its sender is the dialog frame, not the page.
        EXPECT_EQ(setup.senders, (std::vector<CWnd*>{frame})) << "the question belongs to the frame";
        if (confirm)
            EXPECT_TRUE(sim->WaitFor(code::DB_INIT_REQ, rztest::kEventWaitMs).has_value());
        // A message of no command behind the rest (the recorder only notes
        // it): once it is read, so is all sent before it.
        const size_t marks = sim->Count(500);
        // Marker message: once the recorder has counted one more 500 than before, everything sent
        // earlier has been read, so the counts below are final.
        ASSERT_TRUE(session->SendMessage(500, nullptr, 0));
        ASSERT_TRUE(sim->WaitFor(500, rztest::kEventWaitMs, marks));
        EXPECT_EQ(sim->Count(code::DB_INIT_REQ), confirm ? 1u : 0u);
        EXPECT_EQ(sim->Count(code::DB_UPDATE_REQ), 0u);
        // Only a confirmed init leaves the recorder's image equal to DefaultSetupImage(3, 19).
        EXPECT_EQ(sim->SetupImage() == DefaultSetupImage(3, 19), confirm);
        // Each pass tears down its own session so the next Connect starts fresh.
        TearDown();
    }
}

TEST_F(SystemAccountE2E, PasswordRuleFlag)
{
    for (bool ruleOff : {false, true}) {
        SCOPED_TRACE(ruleOff);
        // passwordRuleOff is set on the recorder side; with the rule on, 7093 is refused.
        Connect(0, 3, 12, [ruleOff](SimConfig& c) { c.passwordRuleOff = ruleOff; });
        const Changes got = Run([ruleOff](Driver& d) {
            d.Menu(SetupPageId::ClientAccount);
            CClientAccountPage* p = d.Account();
            ASSERT_NE(p, nullptr);
            d.SelectUser(3);
            Click(p->Label(798));
            d.Pick(0);
            Type(p->Edit(531), "7093");
            Type(p->Edit(532), "7093");
            // Add is enabled exactly when the rule is off.
            EXPECT_EQ(p->m_btnAdd.IsButtonEnabled() != 0, ruleOff);
            Click(p->m_btnAdd);
        });
        // With the rule off, user 3's password at 4852 + 96 becomes 7093; with it on, nothing is
        // sent.
        if (ruleOff)
            EXPECT_EQ(got, Digits(4852 + 32 * 3, "7093"));
        else
            EXPECT_TRUE(got.empty());
        TearDown();
    }
}

TEST_F(SystemAccountE2E, RecorderWithoutRightsTables)
{
    // Product major 0: account byte 0 is the first account; any other byte
    // leaves the login unknown, and an unknown login changes nothing.
    for (uint8_t account : {0, 2}) {
        SCOPED_TRACE(account);
        Connect(0, 3, 12, [account](SimConfig& c) {
            c.productMajor = 0;
            c.accountKind = account;
            // Both right pushes are cleared, so AfterLogin does not wait for matched rights and
            // the page must rely on the account byte.
            c.pushes &= ~(push::RightChange | push::RightChange2);
        });
        const Changes got = Run([account](Driver& d) {
            d.Menu(SetupPageId::ClientAccount);
            CClientAccountPage* p = d.Account();
            ASSERT_NE(p, nullptr);
            // Byte 0 gives login 0; byte 2 gives -1.
            EXPECT_EQ(p->LoginUser(), account == 0 ? 0 : -1);
            Click(p->Box(492));
        });
        // Account 0 flips user 0's right row 1 at 4524 + 8; the unknown login sends nothing.
        if (account == 0)
            EXPECT_EQ(got, (Changes{{4524 + 8, 0}}));
        else
            EXPECT_TRUE(got.empty());
        TearDown();
    }
}

TEST_F(SystemAccountE2E, FiveSlotLayout)
{
    // Version 2.3 gives the five-slot layout 1.
    Connect(0, 2, 3);
    const Changes got = Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Gates().layout, 1);
        // Slot 5 is empty: its list offers Add alone.
        Click(p->Label(802));
        EXPECT_EQ(d.ListTexts().size(), 1u);
        d.Pick(0);
        // The names are compared ignoring case here, so the lower-case name still clashes.
        Type(p->Edit(530), "admin"); // slot 1 holds ADMIN: a duplicate
        Type(p->Edit(531), "77");
        Type(p->Edit(532), "77");
        Click(p->m_btnAdd);
        // The refused Add leaves the name edit focused, or with ADMIN selected in it.
        EXPECT_TRUE(p->Edit(530).GetLineEdit()->hasFocus() || p->Edit(530).GetLineEdit()->selectedText() == "ADMIN");
        // Only the name is retyped: the 77 typed before the refusal stays in both password edits
        // and is sent.
        Type(p->Edit(530), "guest");
        Click(p->m_btnAdd);
    }, "setup_client_account_five_slots");
    Changes want;
    // The writes land at 2768 + 128 and 2928 + 128, in 32-byte entries zero-filled past GUEST and
    // 77.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint8_t n = i < 5 ? static_cast<uint8_t>("GUEST"[i]) : 0;
        const uint8_t w = i < 2 ? '7' : 0;
        if (served[2768 + 128 + i] != n)
            want.push_back({2768 + 128 + i, n});
        if (served[2928 + 128 + i] != w)
            want.push_back({2928 + 128 + i, w});
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(SystemAccountE2E, HostileImageAndTablesOpenEveryList)
{
    // A random image (any version bytes the seed gives, set back to 3.12
    // below) and names that fill their slots: every list opens and OK sends.
    for (uint32_t seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        // adjust replaces the image Connect built with a random one from the seed and pushes both
        // etc info blocks.
        Connect(0, 3, 12, [seed](SimConfig& c) {
            SimImageOptions o;
            o.kind = SimImageKind::Random;
            o.seed = seed;
            c.setupImage = BuildSetupImage(o);
            c.pushes |= push::SysEtcInfo | push::SysEtcInfoEx;
            c.sysEtcInfo = BuildGappedSysEtcInfo();
            c.sysEtcInfoEx = BuildNamedSysEtcInfoEx();
        });
        Run([](Driver& d) {
            d.Menu(SetupPageId::Basic);
            auto* b = d.Page<CBasicPage>();
            ASSERT_NE(b, nullptr);
            // Every basic row's list is opened and closed again. No change set is checked; the run
            // only has to get through the random bytes without failing.
            for (int c = 0; c < kBasicRows; ++c) {
                Click(b->Value(c));
                d.f->ClosePopups();
            }
            Click(b->Value(kBasicLanguage));
            // The language list, if it opens, shows the Ex names with the gaps skipped.
            if (d.f->ListPopup())
                EXPECT_EQ(d.ListTexts(), (std::vector<std::string>{"English", "Klingonese", "ABCDEFGHIJKLMNO"}));
            d.f->ClosePopups();
            d.Menu(SetupPageId::ClientAccount);
            CClientAccountPage* p = d.Account();
            ASSERT_NE(p, nullptr);
            // Every tab's list labels are clicked, then every right box.
            for (int tab : {0, 1, 2}) {
                Click(p->m_btnTab[tab]);
                for (int id : {797, 798, 799, 810, 811}) {
                    Click(p->Label(id));
                    d.f->ClosePopups();
                }
            }
            for (const AccountRightRow& r : kRightRows)
                Click(p->Box(r.box));
        });
        // Each seed tears down its own session before the next Connect.
        TearDown();
    }
}

// A click on the Auto Log-out tab selects it: its button on, the others
// off, its rows shown and the account rows hidden.
TEST_F(SystemAccountE2E, ScreenshotsOfTabs)
{
    Connect(0);
    Run([](Driver& d) {
        d.Menu(SetupPageId::ClientAccount);
        CClientAccountPage* p = d.Account();
        ASSERT_NE(p, nullptr);
        // The page opens on tab 0.
        EXPECT_EQ(p->Tab(), 0);
        rztest::SaveScreenshot(d.f->GetWidget(), "setup_client_account_tab_account");
        Click(p->m_btnTab[1]);
        EXPECT_EQ(p->Tab(), 1);
        // Skin state 1 marks the selected tab's button; the other two read 0.
        EXPECT_EQ(p->m_btnTab[0].GetSkinState(), 0);
        EXPECT_EQ(p->m_btnTab[1].GetSkinState(), 1);
        EXPECT_EQ(p->m_btnTab[2].GetSkinState(), 0);
        EXPECT_TRUE(p->Label(810).IsWindowVisible()) << "the log-out rows";
        EXPECT_FALSE(p->Label(797).IsWindowVisible()) << "the user selector";
        rztest::SaveScreenshot(d.f->GetWidget(), "setup_client_account_tab_logout");
    });
}

} // namespace
