/*
 * Reads and writes the setup image for the basic, client account and live channel pages, and
 * decides what the pages may offer. SnapshotSystemView copies the session's values once into a
 * SystemSessionView, and every later call reads that copy instead of the session. GatesFor turns
 * the database and product versions into an AccountGates, and AccountAllows checks each write
 * against that and the login index. Each list helper returns texts whose positions are the item
 * numbers that ChooseBasic and the Set functions store. Add and Delete write whole fields through
 * StoreWhole.
 */
#include "setup/SystemAccountModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/sys/Sync.h"
#include "platform/sys/TextCodec.h"
#include "session/SessionWnd.h"
#include "ui/SkinEdit.h"

using namespace setupdb;

namespace {

// Text ids for Off and On; UserGroupChoices and LogoutChoices start with them, so item 0 is always
// Off.
constexpr UINT IDS_OFF = 5340, IDS_ON = 5344;

// Language names the recorder's own names are matched against; name k is
// shown as text 5211 + k.
constexpr const char* kKnownLanguageNames[20] = {
    "English", "French",     "German", "Italian",   "Dutch",         "Russian", "Polish",
    "Spanish", "Hungarian",  "Slovak", "Portuguese", "Korean",       "Japanese", "S.Chinese",
    "Chinese(Big5)", "Turkish", "Danish", "Czech",  "Persian",       "Thai"};

// The recorder's language numbers 1-13.
constexpr const char* kLanguageChoices[14] = {"",        "English",   "Chinese", "French", "German",
                                              "Italian", "Dutch",     "Russian", "Polish", "Spanish",
                                              "Hungarian", "Slovak",  "Portuguese", "Japanese"};

// Language texts are held to 15 characters, the most a recorder's own 16-byte name entry can hold.
std::string Cut15(std::string s)
{
    if (s.size() > 15)
        s.resize(15);
    return s;
}

// Views, not strings: the language list compares each of 64 names with 20
// known ones, and a string made for each compare was most of its cost.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Unequal lengths fail at once; each byte goes to tolower as unsigned char, so bytes above 127
    // never reach it as negative values.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A stored byte past the list's end gives an empty label instead of an out-of-range read;
// video_format 2 against {"NTSC", "PAL"} shows "".
std::string Item(const std::vector<std::string>& items, DWORD v)
{
    return v < items.size() ? items[v] : std::string();
}

// Bounds by the layout's slot count: on layout 0 (two slots) user 2 is already outside.
bool InUsers(const AccountGates& g, int user) { return user >= 0 && user < UserCount(g); }

// Empty text fails, so an empty password never passes as all digits.
bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses backspace and delete on top of what the name edit refuses; an empty name fails.
bool NameChars(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return c != 0x08 && c != 0x7F && CSkinNameEdit::NameAccepts(static_cast<unsigned char>(c));
    });
}

// The name and password fields of user or slot u in the layout.
const TextField& NameField(const AccountGates& g, int u)
{
    // Layouts 0 and 1 use the v1 field for every slot. Layout 2 uses the first table for users 0-5
    // and the extended one from 6 on, still indexed by the user number itself.
    return g.layout < 2 ? user_name_v1 : u < 6 ? user_name : xuser_name;
}
const TextField& PassField(const AccountGates& g, int u)
{
    return g.layout < 2 ? user_pass_v1 : u < 6 ? user_pass : xuser_pass;
}

// A write that leaves no tail of an older text behind its terminator.
void StoreWhole(SetupImage& image, const TextField& f, const std::string& text, u32 i)
{
    image.SetText(f, std::string(f.bytes - 1, '\0'), i);
    image.SetText(f, text, i);
}

// The 30-character cut applied to name, password and repeat before any Add check.
std::string Cut30(std::string s)
{
    if (s.size() > 30)
        s.resize(30);
    return s;
}

} // namespace

// Examples: matched with index 3 gives 3; matched with 30 falls through to the next test;
// unmatched with product major 0 and account 0 gives 0; unmatched with product major 1 gives -1.
int LoginIndexOf(bool rightsMatched, int userIndex, BYTE productMajor, BYTE account)
{
    if (rightsMatched && userIndex >= 0 && userIndex <= 26)
        return userIndex;
    if (productMajor == 0 && account == 0)
        return 0;
    return -1;
}

// A null session gives the default view: no session, login -1, 16 channels, empty language arrays.
SystemSessionView SnapshotSystemView(const CSessionWnd* session)
{
    SystemSessionView v;
    if (!session)
        return v;
    v.hasSession = true;
    CSingleLock lock(session->RecordLock());
    const RecorderInfo& hello = session->Hello();
    v.channels = hello.channel_num;
    v.productMajor = hello.product_major_ver;
    v.productMinor = hello.product_minor_ver;
    v.account = hello.account;
    // The rule counts as on when the session reports its off value as 0.
    v.passwordRuleOn = session->PasswordRuleOff() == 0;
    const Rights& rights = session->GetRights();
    v.loginIndex = LoginIndexOf(rights.IsMatched() != 0, rights.UserIndex(), v.productMajor, v.account);
    const PushedRecords& r = session->Records();
    // Copies exactly as many bytes as the view's arrays hold, 320 and 3200.
    std::memcpy(v.etcInfo.data(), r.m_sysEtcInfo.data(), v.etcInfo.size());
    std::memcpy(v.etcInfoEx.data(), r.m_sysEtcInfoEx.data(), v.etcInfoEx.size());
    v.etcValid = r.m_bEtcValid;
    return v;
}

// ---- basic page --------------------------------------------------------------

std::string LanguageText(const SystemSessionView& view, const PageContext& ctx, int i)
{
    // No session or an index outside 0-63 gives an empty text.
    if (!view.hasSession || i < 0 || i >= kRecorderLanguages)
        return {};
    // With etcValid 1 each language has a 16-byte name in etcInfoEx (64 × 16 = 1024 bytes used).
    // Otherwise byte i of etcInfo holds a language number.
    if (view.etcValid == 1) {
        // 16 bytes, terminated or not; a name is at most 15 characters.
        const BYTE* p = view.etcInfoEx.data() + 16 * i;
        // The length stops at 15, so an unterminated entry gives 15 characters and its 16th byte
        // is never read.
        const size_t n = strnlen(reinterpret_cast<const char*>(p), 15);
        const std::string_view raw(reinterpret_cast<const char*>(p), n);
        // A name matching a known one in any case shows the local text instead; "german" matches k
        // = 2 and shows text 5213.
        for (int k = 0; k < 20; ++k)
            if (EqualNoCase(raw, kKnownLanguageNames[k]))
                return Cut15(ctx.Text(5211 + static_cast<UINT>(k)));
        // Any other name is shown by converting its bytes from Latin-1.
        return Latin1ToUtf8(p, n);
    }
    // For example, byte 4 shows "French"; 0 and anything above 13 give an empty text.
    const BYTE n = view.etcInfo[static_cast<size_t>(i)];
    return n >= 1 && n <= 13 ? kLanguageChoices[n] : std::string();
}

LanguageList LanguageListOf(const SystemSessionView& view, const PageContext& ctx)
{
    LanguageList list;
    if (!view.hasSession)
        return list;
    // Positions skip absent languages, and index maps each position back. With numbers {1, 0, 3,
    // …}, item 0 is English (index 0) and item 1 is French (index 2).
    for (int i = 0; i < kRecorderLanguages; ++i) {
        // Without the names, number 0 means no language in that place.
        if (view.etcValid != 1 && view.etcInfo[static_cast<size_t>(i)] == 0)
            continue;
        const std::string text = LanguageText(view, ctx, i);
        // Without the names a number above 13 still takes its place (empty);
        // with them an empty name is no language.
        if (view.etcValid == 1 && text.empty())
            continue;
        list.items.push_back(text);
        list.index.push_back(i);
    }
    return list;
}

std::vector<std::string> BasicItems(const SystemSessionView& view, const PageContext& ctx, bool mixedChannels,
                                    int code)
{
    // An unknown row code offers no items, so ChooseBasic refuses every answer for it.
    switch (code) {
    case kBasicLanguage: return LanguageListOf(view, ctx).items;
    case kBasicDateOrder: return {ctx.Text(5381), ctx.Text(5382), ctx.Text(5383)};
    case kBasicVideo: return {"NTSC", "PAL"};
    case kBasicId: {
        std::vector<std::string> ids;
        // Ids "00" to "15", so item k stores id k.
        for (int i = 0; i < 16; ++i) {
            char t[8];
            std::snprintf(t, sizeof t, "%02d", i);
            ids.push_back(t);
        }
        return ids;
    }
    case kBasicResolution: {
        std::vector<std::string> r{ctx.Text(6218), "D1", "2CIF", "CIF", "QCIF", "720P"};
        // Dropping the last entry leaves five resolutions, so item 5 is refused on recorders that
        // do not mix channels.
        if (!mixedChannels)
            r.pop_back();
        return r;
    }
    case kBasicChoice: {
        std::vector<std::string> c{ctx.Text(5204), ctx.Text(5205), ctx.Text(5206)};
        // The fourth choice exists only when ctx.AtLeast(2, 4) holds.
        if (ctx.AtLeast(2, 4))
            c.push_back(ctx.Text(5207));
        return c;
    }
    default: return {};
    }
}

// Zero gives an empty text; 512 gives "512 K". The context is not used.
std::string SizeText(const PageContext&, DWORD sizeK)
{
    if (sizeK == 0)
        return {};
    char t[300];
    std::snprintf(t, sizeof t, "%u %s", static_cast<unsigned>(sizeK), "K");
    return t;
}

// Every label but language is looked up with mixedChannels true, so a stored 720P still shows on
// any recorder.
BasicState LoadBasic(SetupImage& image, const SystemSessionView& view, const PageContext& ctx)
{
    BasicState s;
    std::string lang = LanguageText(view, ctx, image.Get(language));
    // Opening writes only when names are present, the stored language names an empty entry and the
    // byte is not already 0.
    if (view.hasSession && view.etcValid == 1 && lang.empty()) {
        if (image.Get(language) != 0)
            image.Set(language, 0);
        lang = LanguageText(view, ctx, 0);
    }
    s.value[kBasicLanguage] = lang;
    s.value[kBasicDateOrder] = Item(BasicItems(view, ctx, true, kBasicDateOrder), image.Get(date_format));
    s.value[kBasicVideo] = Item(BasicItems(view, ctx, true, kBasicVideo), image.Get(video_format));
    s.value[kBasicId] = Item(BasicItems(view, ctx, true, kBasicId), image.Get(dvr_id));
    // The label names any of the six resolutions; the list offers 720P only
    // on mixed recorders.
    s.value[kBasicResolution] = Item(BasicItems(view, ctx, true, kBasicResolution), image.Get(basic_resolution));
    s.value[kBasicChoice] = Item(BasicItems(view, ctx, true, kBasicChoice), image.Get(basic_choice));
    s.sizeK = image.Get(basic_size_k);
    return s;
}

// label is written only on a true return.
bool ChooseBasic(SetupImage& image, const SystemSessionView& view, const PageContext& ctx, bool mixedChannels,
                 int code, int item, std::string* label)
{
    if (code == kBasicLanguage) {
        // The field holds the recorder's index behind the chosen position.
        const LanguageList list = LanguageListOf(view, ctx);
        if (item < 0 || static_cast<size_t>(item) >= list.index.size())
            return false;
        const int i = list.index[static_cast<size_t>(item)];
        image.Set(language, static_cast<BYTE>(i));
        *label = LanguageText(view, ctx, i);
        return true;
    }
    const std::vector<std::string> items = BasicItems(view, ctx, mixedChannels, code);
    // Checked against the list for the real mixedChannels value, so 720P cannot be chosen where it
    // is not offered.
    if (item < 0 || static_cast<size_t>(item) >= items.size())
        return false;
    // Date order, video and id write and return true even when unchanged. Resolution and choice
    // return false when the byte already matches.
    const BYTE b = static_cast<BYTE>(item);
    switch (code) {
    case kBasicDateOrder: image.Set(date_format, b); break;
    case kBasicVideo: image.Set(video_format, b); break;
    case kBasicId: image.Set(dvr_id, b); break;
    case kBasicResolution:
        if (image.Get(basic_resolution) == b)
            return false;
        image.Set(basic_resolution, b);
        break;
    case kBasicChoice:
        if (image.Get(basic_choice) == static_cast<DWORD>(item))
            return false;
        image.Set(basic_choice, static_cast<DWORD>(item));
        break;
    default: return false;
    }
    *label = items[static_cast<size_t>(item)];
    return true;
}

// ---- client account page ---------------------------------------------------

AccountGates GatesFor(bool hasSession, BYTE dbMajor, BYTE dbMinor, BYTE productMinor)
{
    // Layout 0 covers no session, a database failing at(2, 2), and 2.2 with product minor 0;
    // layout 1 passes at(2, 2) but fails at(3, 0). Only layout 2 reads the finer gates; for the
    // others they keep their defaults, including users = 6.
    AccountGates g;
    const auto at = [&](BYTE m, BYTE n) { return DbAtLeast(dbMajor, dbMinor, m, n); };
    if (!hasSession || !at(2, 2) || (dbMajor == 2 && dbMinor == 2 && productMinor == 0))
        g.layout = 0;
    else if (!at(3, 0))
        g.layout = 1;
    else
        g.layout = 2;
    if (g.layout == 2) {
        g.tabs = at(3, 1);
        g.users = at(3, 9) ? 27 : 6;
        g.userFlagRow = at(3, 12);
        g.liveCh = at(3, 7);
        g.rightsForEveryone = !at(3, 1);
    }
    return g;
}

// Slot counts are 2, 5, or the gate's 6 or 27.
int UserCount(const AccountGates& g) { return g.layout == 0 ? 2 : g.layout == 1 ? 5 : g.users; }

// A login outside 0-26, including the unknown -1, is refused everything.
bool AccountAllows(const AccountGates& g, int login, AccountAction action, int user)
{
    if (login < 0 || login > 26)
        return false;
    // Choosing a user and the archive password ignore `user`; every other action first needs the
    // user within the layout's count.
    if (action == AccountAction::ChooseUser)
        return g.layout == 2 && (login == 0 || login == 1);
    if (action == AccountAction::Archive)
        return g.layout == 2 && g.tabs && login == 0;
    if (!InUsers(g, user))
        return false;
    // The general rule: login 0 may act on anyone, and login 1 only on users 2 and up. For
    // example, with tabs, login 1 may not rename user 1, but without tabs it may.
    const bool generalRule = login == 0 || (login == 1 && user > 1);
    if (g.layout < 2)
        return action == AccountAction::Name && generalRule;
    switch (action) {
    case AccountAction::Name: return g.tabs ? generalRule : (login < 2 && user > 0);
    case AccountAction::Group:
        return g.tabs ? ((login == 0 && user > 0) || (login == 1 && user > 1)) : (login < 2 && user > 0);
    case AccountAction::Logout: return g.tabs && generalRule;
    case AccountAction::Right: return g.rightsForEveryone ? login < 2 : generalRule;
    case AccountAction::UserFlag: return g.userFlagRow && generalRule;
    case AccountAction::LiveChannels: return login < 2;
    default: return false;
    }
}

std::vector<int> SelectableUsers(const AccountGates& g, int login)
{
    std::vector<int> users;
    if (!AccountAllows(g, login, AccountAction::ChooseUser, 0))
        return users;
    for (int u = login == 0 ? 0 : 1; u < g.users; ++u)
        users.push_back(u);
    return users;
}

std::string UserName(const SetupImage& image, const AccountGates& g, int user)
{
    if (!InUsers(g, user))
        return {};
    // Stored names are Latin-1 bytes; the page gets UTF-8.
    const std::string raw = image.GetText(NameField(g, user), static_cast<u32>(user));
    return Latin1ToUtf8(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
}

// The getters check only the 0-26 range, not the layout's count; users from 6 on read the extended
// tables at their own user number.
BYTE UserGroup(const SetupImage& image, int user)
{
    if (user < 0 || user > 26)
        return 0;
    return user < 6 ? image.Get(user_group, static_cast<u32>(user)) : image.Get(xuser_group, static_cast<u32>(user));
}

BYTE UserRight(const SetupImage& image, int user, int row)
{
    if (user < 0 || user > 26 || row < 0 || row > 7)
        return 0;
    return user < 6 ? image.Get(user_right, static_cast<u32>(user), static_cast<u32>(row))
                    : image.Get(xuser_right, static_cast<u32>(user), static_cast<u32>(row));
}

// which 0 reads the logout byte; any other value reads flag_b.
BYTE UserLogout(const SetupImage& image, int user, int which)
{
    if (user < 0 || user > 26)
        return 0;
    const u32 u = static_cast<u32>(user);
    if (which == 0)
        return user < 6 ? image.Get(user_logout, u) : image.Get(xuser_logout, u);
    return user < 6 ? image.Get(user_flag_b, u) : image.Get(xuser_flag_b, u);
}

BYTE UserFlag(const SetupImage& image, int user)
{
    return user >= 0 && user <= 26 ? image.Get(user_flag, static_cast<u32>(user)) : 0;
}

// k is 0 or 1, matching the two entries of UserGroupChoices.
bool SetUserGroup(SetupImage& image, const AccountGates& g, int user, int k)
{
    if (g.layout != 2 || !InUsers(g, user) || k < 0 || k > 1)
        return false;
    const u32 u = static_cast<u32>(user);
    if (user < 6)
        image.Set(user_group, static_cast<BYTE>(k), u);
    else
        image.Set(xuser_group, static_cast<BYTE>(k), u);
    return true;
}

bool SetUserRight(SetupImage& image, const AccountGates& g, int user, int row, bool on)
{
    // Row 0 has no box and keeps its byte.
    if (g.layout != 2 || !InUsers(g, user) || row < 1 || row > 7)
        return false;
    const u32 u = static_cast<u32>(user), k = static_cast<u32>(row);
    if (user < 6)
        image.Set(user_right, on ? 1 : 0, u, k);
    else
        image.Set(xuser_right, on ? 1 : 0, u, k);
    return true;
}

// k 0-3 matches the four LogoutChoices entries.
bool SetUserLogout(SetupImage& image, const AccountGates& g, int user, int which, int k)
{
    if (g.layout != 2 || !InUsers(g, user) || k < 0 || k > 3 || which < 0 || which > 1)
        return false;
    const u32 u = static_cast<u32>(user);
    const BYTE b = static_cast<BYTE>(k);
    if (which == 0)
        user < 6 ? image.Set(user_logout, b, u) : image.Set(xuser_logout, b, u);
    else
        user < 6 ? image.Set(user_flag_b, b, u) : image.Set(xuser_flag_b, b, u);
    return true;
}

// Unlike the other setters, one user_flag table serves users on both sides of 6.
bool SetUserFlag(SetupImage& image, const AccountGates& g, int user, bool on)
{
    if (g.layout != 2 || !InUsers(g, user))
        return false;
    image.Set(user_flag, on ? 1 : 0, static_cast<u32>(user));
    return true;
}

// Checks only the slot range, not the login's rights; the caller must gate it with AccountAllows.
bool DeleteUser(SetupImage& image, const AccountGates& g, int user)
{
    if (!InUsers(g, user))
        return false;
    StoreWhole(image, NameField(g, user), std::string(), static_cast<u32>(user));
    StoreWhole(image, PassField(g, user), std::string(), static_cast<u32>(user));
    return true;
}

// Refuses the same two passwords CheckAdd refuses, on the uncut texts.
bool AddEnabled(const AccountGates& g, const std::string& name, const std::string& password,
                const std::string& again, bool ruleOn)
{
    if (name.empty() || password.empty() || again.empty() || password != again)
        return false;
    return !(g.layout == 2 && ruleOn && (password == "7093" || password == "8529"));
}

// The order matters: the first failing check picks the edit to focus, so the name is judged before
// the password.
AddCheck CheckAdd(const SetupImage& image, const AccountGates& g, int login, int user, const std::string& name0,
                  const std::string& password0, const std::string& again0, bool ruleOn)
{
    const std::string name = Cut30(name0), password = Cut30(password0), again = Cut30(again0);
    if (!AccountAllows(g, login, AccountAction::Name, user) || !NameChars(name))
        return AddCheck::Name;
    if (!AllDigits(password) || password != again)
        return AddCheck::Password;
    if (g.layout == 2 && ruleOn && (password == "7093" || password == "8529"))
        return AddCheck::Refused;
    // The user's own slot and empty slots are skipped. Layout 2 compares names in any case, and
    // older layouts compare exactly, so "Bob" and "bob" clash only on layout 2.
    for (int j = 0; j < UserCount(g); ++j) {
        if (j == user)
            continue;
        const std::string other = image.GetText(NameField(g, j), static_cast<u32>(j));
        if (other.empty())
            continue;
        if (g.layout == 2 ? EqualNoCase(other, name) : other == name)
            return AddCheck::DuplicateName;
    }
    // Passwords must be unique only on layout 2 with the rule on.
    if (g.layout == 2 && ruleOn)
        for (int j = 0; j < UserCount(g); ++j) {
            if (j == user)
                continue;
            if (EqualNoCase(image.GetText(PassField(g, j), static_cast<u32>(j)), password))
                return AddCheck::DuplicatePassword;
        }
    return AddCheck::Ok;
}

AddCheck ApplyAdd(SetupImage& image, const AccountGates& g, int login, int user, const std::string& name,
                  const std::string& password, const std::string& again, bool ruleOn)
{
    const AddCheck c = CheckAdd(image, g, login, user, name, password, again, ruleOn);
    if (c != AddCheck::Ok)
        return c;
    // Both fields are written only after every check passed, each cut again to 30.
    StoreWhole(image, NameField(g, user), Cut30(name), static_cast<u32>(user));
    StoreWhole(image, PassField(g, user), Cut30(password), static_cast<u32>(user));
    return c;
}

bool ArchiveChangeEnabled(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

bool StoreArchivePassword(SetupImage& image, int login, const std::string& a, const std::string& b)
{
    // Only login 0 may set it; a text that is empty, unequal, not all digits or over 8 characters
    // is refused rather than cut.
    if (login != 0 || !ArchiveChangeEnabled(a, b) || !AllDigits(a) || a.size() > 8)
        return false;
    StoreWhole(image, archive_pass, a, 0);
    return true;
}

// Slots 0 and 1 have their own texts; slot 2 is text 5485 followed by "1", so the numbering of the
// others starts at 1.
std::vector<std::string> UserSlotNames(const PageContext& ctx, int users)
{
    std::vector<std::string> names;
    for (int u = 0; u < users; ++u) {
        if (u == 0)
            names.push_back(ctx.Text(5850));
        else if (u == 1)
            names.push_back(ctx.Text(5851));
        else
            names.push_back(ctx.Text(5485) + std::to_string(u - 1));
    }
    return names;
}

std::vector<std::string> UserGroupChoices(const PageContext& ctx) { return {ctx.Text(IDS_OFF), ctx.Text(IDS_ON)}; }

std::vector<std::string> LogoutChoices(const PageContext& ctx)
{
    return {ctx.Text(IDS_OFF), "15" + ctx.Text(6315), "30" + ctx.Text(6315), "1" + ctx.Text(6316)};
}

std::vector<std::string> NameActionChoices(const PageContext& ctx)
{
    return {ctx.Text(5240), ctx.Text(5241), ctx.Text(5242)};
}

// ---- account live channel page ---------------------------------------------

BYTE LiveChannel(const SetupImage& image, int user, int ch)
{
    // Channels 0-15 of users 0-26; anything else reads 0.
    if (user < 0 || user > 26 || ch < 0 || ch > 15)
        return 0;
    return image.Get(user_live_ch, static_cast<u32>(user), static_cast<u32>(ch));
}

std::vector<int> SetLiveChannels(SetupImage& image, const AccountGates& g, int login, int user,
                                 const std::vector<bool>& checked, int row, int channels, bool on)
{
    std::vector<int> written;
    if (!AccountAllows(g, login, AccountAction::LiveChannels, user) || user > 26)
        return written;
    // Rows beyond the recorder's channels, 16, or the given check list are never touched.
    const int bound = std::min({channels, 16, static_cast<int>(checked.size())});
    if (row < 0 || row >= bound)
        return written;
    // The row itself is always written, and when it is checked every checked row goes with it.
    // With checked {on, off, on, on}, row 2 writes 0, 2 and 3, while row 1 writes only 1.
    for (int i = 0; i < bound; ++i)
        if (i == row || (checked[static_cast<size_t>(row)] && checked[static_cast<size_t>(i)])) {
            image.Set(user_live_ch, on ? 1 : 0, static_cast<u32>(user), static_cast<u32>(i));
            written.push_back(i);
        }
    return written;
}
