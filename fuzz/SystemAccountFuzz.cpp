// The basic and account pages' logic over any image, option tables, login
// and script of answers. Besides the sanitizers: every write lands in a field
// of these pages, and a marker put into every password field never shows up
// in a text the pages would show.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/ImageDiff.h"
#include "fuzz/MarkerScrub.h"
#include "setup/SystemAccountModel.h"

using namespace setupdb;

namespace {

// Each text id gets a short text that is never empty, so labels built from these texts are always
// filled in.
std::string Text(void*, UINT id) { return "T" + std::to_string(id); }

// The marker written into every password field; the input is passed through Scrub with it before
// any field is marked.
constexpr const char* kMarker = "86420";

// Linear scan over the fields of these pages: an offset passes when it lies in [At(i, j), At(i, j)
// + width) for some element, with i from the layout's first to count. Example: an element at 100
// of width 4 accepts offsets 100 to 103. It runs only for bytes that changed.
bool Allowed(size_t offset)
{
    const FieldInfo fields[] = {Info(language),    Info(date_format),  Info(video_format), Info(dvr_id),
                                Info(basic_resolution), Info(basic_choice), Info(basic_size_k), Info(user_name_v1),
                                Info(user_pass_v1), Info(user_right),   Info(user_group),   Info(user_name),
                                Info(user_pass),    Info(user_logout),  Info(user_flag_b),  Info(archive_pass),
                                Info(xuser_right),  Info(xuser_name),   Info(xuser_group),  Info(xuser_pass),
                                Info(xuser_logout), Info(xuser_flag_b), Info(user_live_ch), Info(user_flag)};
    for (const FieldInfo& f : fields)
        for (u32 i = f.at.first; i < f.at.count; ++i)
            for (u32 j = 0; j < f.at.count2; ++j) {
                const u32 at = f.at.At(i, j);
                if (offset >= at && offset < at + f.width)
                    return true;
            }
    return false;
}

void NoMarker(const std::string& text)
{
    if (text.find(kMarker) != std::string::npos)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Head, then a script of up to 64 answers of 3 bytes, then the image and
    // the two option tables (short inputs are padded with zeros).
    // The copies keep their storage from input to input.
    static std::vector<uint8_t> in, bytes, before;
    in.assign(data, data + size);
    // Layout: bytes 0–5 are the session head, 6–197 hold up to 64 answers, then the image, then
    // 320 and 3200 option-table bytes.
    constexpr size_t kScript = 6, kHead = kScript + 3 * 64, kImage = kKnownEnd, kEtc = 320, kEx = 3200;
    const size_t fixed = kHead + kImage + kEtc + kEx;
    // Taken from the unpadded size, so the zeros added below never become script steps.
    const size_t scriptEnd = std::min(size, kHead);
    if (in.size() < fixed)
        in.resize(fixed, 0);
    fuzzmarker::Scrub(&in, kMarker);
    PageContext ctx;
    ctx.dbMajor = in[0];
    ctx.dbMinor = in[1];
    ctx.text = &Text;
    SystemSessionView v;
    v.hasSession = in[3] & 1;
    v.etcValid = (in[3] >> 1) & 1;
    v.passwordRuleOn = (in[3] >> 2) & 1;
    v.productMinor = in[2];
    // 255 means no login (-1); any other byte gives a login index from 0 to 29.
    v.loginIndex = in[4] == 255 ? -1 : in[4] % 30;
    v.channels = in[5];
    bytes.assign(in.begin() + kHead, in.begin() + kHead + kImage);
    std::memcpy(v.etcInfo.data(), in.data() + kHead + kImage, kEtc);
    std::memcpy(v.etcInfoEx.data(), in.data() + kHead + kImage + kEtc, kEx);
    SetupImage image(bytes);
    // Gates depend only on the head, so they are worked out once for all steps.
    const AccountGates g = GatesFor(v.hasSession, ctx.dbMajor, ctx.dbMinor, v.productMinor);
    // Every password field holds the marker.
    for (u32 s = 0; s < 5; ++s)
        image.SetText(user_pass_v1, kMarker, s);
    // Indexes 0–5 go to user_pass and 6–26 to xuser_pass, each at index u.
    for (u32 u = 0; u < 27; ++u)
        image.SetText(u < 6 ? user_pass : xuser_pass, kMarker, u);
    image.SetText(archive_pass, kMarker);
    // Taken after the marking, so the marker writes themselves never count as changes.
    before = bytes;

    // Loaded values and every row's item list must not show a password.
    const BasicState s = LoadBasic(image, v, ctx);
    for (const std::string& t : s.value)
        NoMarker(t);
    for (int c = 0; c < kBasicRows; ++c)
        for (const std::string& t : BasicItems(v, ctx, true, c))
            NoMarker(t);
    static const char* const kNames[4] = {"NEW", "ADMIN", "A B", ""};
    static const char* const kPasswords[4] = {"4321", "7093", kMarker, "12x"};
    // Three bytes a step from byte 6. Example: a 10-byte input gives scriptEnd 10 and one step,
    // from bytes 6 to 8.
    for (size_t p = kScript; p + 3 <= scriptEnd; p += 3) {
        const int op = in[p] % 10, a = in[p + 1], b = in[p + 2];
        // Ranges from -1 to 28, so it reaches no user and indexes past the last account as well.
        const int user = a % 30 - 1;
        std::string label;
        switch (op) {
        case 0: ChooseBasic(image, v, ctx, b & 1, a % 7, b % 70 - 1, &label); NoMarker(label); break;
        case 1:
            // One of the four passwords is the marker itself, so a stored password can carry it
            // too.
            ApplyAdd(image, g, v.loginIndex, user, kNames[b % 4], kPasswords[(b >> 2) % 4], kPasswords[(b >> 4) % 4],
                     v.passwordRuleOn);
            break;
        case 2:
            if (AccountAllows(g, v.loginIndex, AccountAction::Group, user))
                SetUserGroup(image, g, user, b % 3);
            break;
        case 3:
            if (AccountAllows(g, v.loginIndex, AccountAction::Right, user))
                SetUserRight(image, g, user, b % 9, b & 16);
            break;
        case 4:
            if (AccountAllows(g, v.loginIndex, AccountAction::Logout, user))
                SetUserLogout(image, g, user, b & 1, (b >> 1) % 5);
            break;
        case 5:
            if (AccountAllows(g, v.loginIndex, AccountAction::UserFlag, user))
                SetUserFlag(image, g, user, b & 1);
            break;
        case 6:
            if (AccountAllows(g, v.loginIndex, AccountAction::Name, user))
                DeleteUser(image, g, user);
            break;
        case 7: StoreArchivePassword(image, v.loginIndex, kPasswords[b % 4], kPasswords[(b >> 2) % 4]); break;
        case 8: {
            std::vector<bool> checked(16);
            for (int i = 0; i < 16; ++i)
                checked[static_cast<size_t>(i)] = (b >> (i % 8)) & 1;
            // The channel argument ranges from -1 to 16.
            SetLiveChannels(image, g, v.loginIndex, user, checked, a % 18 - 1, v.channels, b & 1);
            break;
        }
        // Op 9 reads every user name, from -1 to 27, and none may contain the marker.
        default:
            for (int u = -1; u < 28; ++u)
                NoMarker(UserName(image, g, u));
            break;
        }
    }
    // A byte changed by any step must lie in a field of these pages.
    fuzzdiff::ForEachChange(before.data(), bytes.data(), bytes.size(), [](size_t i) {
        if (!Allowed(i))
            std::abort();
    });
    return 0;
}
