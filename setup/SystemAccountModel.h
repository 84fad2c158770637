// The widget-free side of the basic, client account and account live channel
// pages: what they read of the session when they open, what each list
// offers, who may change what, and what each answer writes. The pages call
// these; the table tests and the fuzz target drive them directly.
//
// Nothing here traces or returns a password: the account fields are written
// from the edits' texts and only compared, never read back into a text a
// widget or a picker request could carry.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "setup/SetupImage.h"
#include "setup/SetupModel.h"

class CSessionWnd;

// What these pages read of the session, copied once under its record lock.
struct SystemSessionView {
    bool hasSession = false;
    int channels = 16;
    // The logged-in account's index 0-26, or -1 when it is not known (the
    // rights records matched no account): an unknown login changes nothing.
    int loginIndex = -1;
    bool passwordRuleOn = true;
    BYTE productMajor = 0;
    BYTE productMinor = 0;
    BYTE account = 0;
    std::array<BYTE, 320> etcInfo{};
    std::array<BYTE, 3200> etcInfoEx{};
    BYTE etcValid = 0;
};

SystemSessionView SnapshotSystemView(const CSessionWnd* session);

// The login index as a recorder reports it: the matched rights index, or on
// a recorder without rights tables (product major 0) account byte 0 as
// account 0; -1 otherwise.
int LoginIndexOf(bool rightsMatched, int userIndex, BYTE productMajor, BYTE account);

// ---- basic page --------------------------------------------------------------

inline constexpr int kRecorderLanguages = 64;

// The text of recorder language i (0-63); at most 15 characters.
std::string LanguageText(const SystemSessionView& view, const PageContext& ctx, int i);

// The language list: its texts and, per position, the recorder's index.
struct LanguageList {
    std::vector<std::string> items;
    std::vector<int> index;
};
LanguageList LanguageListOf(const SystemSessionView& view, const PageContext& ctx);

// Row codes 0-5 of the basic page's value labels.
enum BasicRow { kBasicLanguage, kBasicDateOrder, kBasicVideo, kBasicId, kBasicResolution, kBasicChoice, kBasicRows };

struct BasicState {
    std::string value[kBasicRows];
    DWORD sizeK = 0;
};

// The items the picker of row `code` offers.
std::vector<std::string> BasicItems(const SystemSessionView& view, const PageContext& ctx, bool mixedChannels,
                                    int code);
// Loads the page; with the recorder's names, a language naming an empty
// entry is reset to 0 (the one write opening makes).
BasicState LoadBasic(setupdb::SetupImage& image, const SystemSessionView& view, const PageContext& ctx);
// The answer of the picker of row `code`: writes and returns the label's
// new text, or false when nothing changes.
bool ChooseBasic(setupdb::SetupImage& image, const SystemSessionView& view, const PageContext& ctx,
                 bool mixedChannels, int code, int item, std::string* label);
// "%d K" of a size; empty for 0 (unlimited).
std::string SizeText(const PageContext& ctx, DWORD sizeK);

// ---- client account page ---------------------------------------------------

struct AccountGates {
    int layout = 0; // 0 two slots, 1 five slots, 2 the account table
    bool tabs = false;
    int users = 6;
    bool userFlagRow = false;
    bool liveCh = false;
    bool rightsForEveryone = false; // before 3.1: accounts 0 and 1 change every user's rights
};
AccountGates GatesFor(bool hasSession, BYTE dbMajor, BYTE dbMinor, BYTE productMinor);

// The slots or users a layout has.
int UserCount(const AccountGates& g);

enum class AccountAction { ChooseUser, Name, Group, Logout, Right, UserFlag, Archive, LiveChannels };
// Whether the logged-in account may do `action` to user (or slot) `user`.
bool AccountAllows(const AccountGates& g, int login, AccountAction action, int user);

// The users the selector offers, in order.
std::vector<int> SelectableUsers(const AccountGates& g, int login);

// Right rows as the page shows them: row k, its box id and caption text.
struct AccountRightRow {
    int row;
    int box;
    int caption;
    UINT text;
};
inline constexpr AccountRightRow kRightRows[7] = {{1, 492, 802, 5121}, {2, 494, 804, 5858}, {3, 497, 807, 5585},
                                           {4, 496, 806, 5860}, {6, 493, 803, 5857}, {5, 491, 801, 5856},
                                           {7, 495, 805, 5859}};

std::string UserName(const setupdb::SetupImage& image, const AccountGates& g, int user);
BYTE UserGroup(const setupdb::SetupImage& image, int user);
BYTE UserRight(const setupdb::SetupImage& image, int user, int row);
BYTE UserLogout(const setupdb::SetupImage& image, int user, int which);
BYTE UserFlag(const setupdb::SetupImage& image, int user);

// The writes; each checks the user against the layout's count first.
bool SetUserGroup(setupdb::SetupImage& image, const AccountGates& g, int user, int k);
bool SetUserRight(setupdb::SetupImage& image, const AccountGates& g, int user, int row, bool on);
bool SetUserLogout(setupdb::SetupImage& image, const AccountGates& g, int user, int which, int k);
bool SetUserFlag(setupdb::SetupImage& image, const AccountGates& g, int user, bool on);
// Deleting an account clears its name and its password together.
bool DeleteUser(setupdb::SetupImage& image, const AccountGates& g, int user);

// Add's checks, in order; the first failure names the edit to focus.
enum class AddCheck { Ok, Name, Password, Refused, DuplicateName, DuplicatePassword };
AddCheck CheckAdd(const setupdb::SetupImage& image, const AccountGates& g, int login, int user,
                  const std::string& name, const std::string& password, const std::string& again, bool ruleOn);
// Whether Add is enabled for the edits' texts (the checks that need no image).
bool AddEnabled(const AccountGates& g, const std::string& name, const std::string& password,
                const std::string& again, bool ruleOn);
// Writes name and password (each cut to 30 characters, its field zero-filled
// first); returns false and writes nothing when a check refuses.
AddCheck ApplyAdd(setupdb::SetupImage& image, const AccountGates& g, int login, int user, const std::string& name,
                  const std::string& password, const std::string& again, bool ruleOn);

bool ArchiveChangeEnabled(const std::string& a, const std::string& b);
// The archive password: cut to 8 digits (the edit's limit), zero-padded.
bool StoreArchivePassword(setupdb::SetupImage& image, int login, const std::string& a, const std::string& b);

// Texts.
std::vector<std::string> UserSlotNames(const PageContext& ctx, int users);
std::vector<std::string> UserGroupChoices(const PageContext& ctx);
std::vector<std::string> LogoutChoices(const PageContext& ctx);
std::vector<std::string> NameActionChoices(const PageContext& ctx);

// ---- account live channel page ---------------------------------------------

// The user's live channel bytes; a user outside the account table reads as 0.
BYTE LiveChannel(const setupdb::SetupImage& image, int user, int ch);
// The On or Off of row r with the checked rows: the channels written.
std::vector<int> SetLiveChannels(setupdb::SetupImage& image, const AccountGates& g, int login, int user,
                                 const std::vector<bool>& checked, int row, int channels, bool on);
