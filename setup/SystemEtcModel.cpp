/*
 * Turns the recorder's option records and the setup image's bytes into label texts, picker item
 * lists and image writes for the ETC, smart, PTZ, PTZ limit, PTZ controller and alarm timer pages.
 * SnapshotOf copies the session's records once, and every other function reads only that copy and
 * the image. Protocol names and baud counts come from the extended record when etcValid is exactly
 * 1, otherwise from name-number and baud-count pairs in the basic record, resolved against the
 * client's own name tables. The Choose, Enter and Move functions write the image and report what
 * changed, so the page knows which labels to set again.
 */
#include "setup/SystemEtcModel.h"

#include <algorithm>
#include <cstdio>

#include "platform/sys/Sync.h"
#include "platform/sys/TextCodec.h"
#include "session/SessionWnd.h"

using namespace setupdb;

namespace syspages {

namespace {

// String resource numbers, turned into text only through ctx.Text.
constexpr UINT IDS_OFF = 5340, IDS_ON = 5344, IDS_MINUTES = 5351, IDS_SECONDS = 5341;
constexpr UINT IDS_LEVEL_UNIT = 5871, IDS_NONE = 5243;
constexpr UINT IDS_ALWAYS = 6131, IDS_TIMER = 6052, IDS_NEVER = 6132;
constexpr UINT IDS_FORMAT = 5492, IDS_KEY_SWITCH = 6168, IDS_INPUT = 5489;

// The client's own names, numbered from 1; the rest of the 64 slots are empty.
constexpr const char* kReceiverNames[] = {"Pelco-P", "Pelco-D", "Vista PD", "Dongyang", "RSK-4100", "Vitek"};
// Numbered from 1 like the receiver names, so name numbers 3 to 64 give an empty controller name.
constexpr const char* kControllerNames[] = {"RSK-4100", "Vista KBD"};
// Indexed by the stored baud index; indexes 6 to 63 have no text.
constexpr const char* kBaudNames[] = {"2400 bps", "4800 bps", "9600 bps", "19200 bps", "38400 bps", "76800 bps"};

// Where a table's columns lie in the two records.
struct ColumnPlace {
    size_t pairs;     // SYS_ETC_INFO: name number at pairs + 2p, baud count after it
    size_t names;     // SYS_ETC_INFO_EX: 16-byte names
    size_t counts;    // SYS_ETC_INFO_EX: baud counts
};
// With 64 slots each extended region ends where the next begins (receiver names 1024..2047, counts
// 2048..2111, controller names 2112..3135, counts 3136..3199), so any p below 64 stays inside the
// 3200-byte record. The pairs 64..191 and 192..319 fill the 320-byte record. Example: receiver p =
// 3 has its name number at 70, its baud count at 71, its name at 1072 and its count at 2051.
constexpr ColumnPlace kReceiver{64, 1024, 2048};
constexpr ColumnPlace kController{192, 2112, 3136};

// Any value other than Receiver selects the controller columns.
const ColumnPlace& PlaceOf(Columns c) { return c == Columns::Receiver ? kReceiver : kController; }

// The client's name for name number n (1-based); empty outside its table.
std::string ClientName(Columns c, unsigned n)
{
    // Rejects 0 and anything above 64; numbers inside 1..64 but past the short name list also give
    // an empty name.
    if (n == 0 || n > static_cast<unsigned>(kTableSlots))
        return {};
    if (c == Columns::Receiver)
        return n <= std::size(kReceiverNames) ? kReceiverNames[n - 1] : std::string();
    return n <= std::size(kControllerNames) ? kControllerNames[n - 1] : std::string();
}

// Decides whether a basic-record slot exists. It accepts all of 1..64, so a slot can exist while
// its client name is empty.
bool NameNumberInTable(unsigned n) { return n >= 1 && n <= static_cast<unsigned>(kTableSlots); }

// The recorder's name p of the extended table, read within its 16 bytes.
std::string ExName(const OptionSnapshot& s, Columns c, unsigned p)
{
    // p is not checked here; both callers keep it below 64.
    const BYTE* at = s.sysEtcInfoEx.data() + PlaceOf(c).names + 16 * p;
    // 15 characters at most: the slot is a terminated 16-byte text. Latin-1
    // to UTF-8 for the labels.
    return Latin1ToUtf8(at, 15);
}

std::string Number(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", v);
    return text;
}

// fmt must take a long and then a C string. Text longer than the buffer is cut short by snprintf.
std::string NumberUnit(const PageContext& ctx, long v, UINT unit, const char* fmt = "%ld %s")
{
    char text[320];
    std::snprintf(text, sizeof text, fmt, v, ctx.Text(unit).c_str());
    return text;
}

} // namespace

// Without a session the defaults stay: hasSession false, 16 channels and all-zero records, so
// every lookup below gives empty or 0.
OptionSnapshot SnapshotOf(const CSessionWnd* session)
{
    OptionSnapshot s;
    if (!session)
        return s;
    s.hasSession = true;
    CSingleLock lock(session->RecordLock());
    s.channels = session->Hello().channel_num;
    s.recType = session->RecType();
    const PushedRecords& r = session->Records();
    s.sysEtcInfo = r.m_sysEtcInfo;
    s.sysEtcInfoEx = r.m_sysEtcInfoEx;
    s.flagsA = r.m_etcFlagsA;
    s.flagsB = r.m_etcFlagsB;
    s.etcValid = r.m_bEtcValid;
    return s;
}

// Any etcValid other than 1 falls back to the basic record's name number for slot p.
std::string ProtocolName(const OptionSnapshot& s, Columns c, unsigned p)
{
    if (!s.hasSession || p >= static_cast<unsigned>(kTableSlots))
        return {};
    if (s.etcValid == 1)
        return ExName(s, c, p);
    return ClientName(c, s.sysEtcInfo[PlaceOf(c).pairs + 2 * p]);
}

// The extended record returns its stored count whatever the name. The basic record returns its
// count only when the paired name number lies in 1..64. Example: a pair of (0, 3) gives 0.
int BaudCount(const OptionSnapshot& s, Columns c, unsigned p)
{
    if (!s.hasSession || p >= static_cast<unsigned>(kTableSlots))
        return 0;
    if (s.etcValid == 1)
        return s.sysEtcInfoEx[PlaceOf(c).counts + p];
    const size_t at = PlaceOf(c).pairs + 2 * p;
    return NameNumberInTable(s.sysEtcInfo[at]) ? s.sysEtcInfo[at + 1] : 0;
}

namespace {

// The recorder index behind each position of the protocol list, without
// its names: a choice needs only the index, not a hundred texts.
std::vector<int> ProtocolIndexes(const OptionSnapshot& s, Columns c)
{
    std::vector<int> out;
    if (!s.hasSession)
        return out;
    for (unsigned p = 0; p < static_cast<unsigned>(kTableSlots); ++p) {
        bool exists;
        if (s.etcValid == 1)
            exists = s.sysEtcInfoEx[PlaceOf(c).names + 16 * p] != 0;
        else
            exists = NameNumberInTable(s.sysEtcInfo[PlaceOf(c).pairs + 2 * p]);
        if (exists)
            out.push_back(static_cast<int>(p));
    }
    return out;
}

} // namespace

// items[k] and index[k] describe the same protocol, so list position k picks recorder slot
// index[k].
IndexedList ProtocolList(const OptionSnapshot& s, Columns c)
{
    IndexedList out;
    out.index = ProtocolIndexes(s, c);
    out.items.reserve(out.index.size());
    for (int p : out.index)
        out.items.push_back(ProtocolName(s, c, static_cast<unsigned>(p)));
    return out;
}

std::string BaudText(unsigned k) { return k < std::size(kBaudNames) ? kBaudNames[k] : std::string(); }

// A count of zero or below gives an empty list; the count is capped at 64 items.
std::vector<std::string> BaudItems(int count)
{
    std::vector<std::string> out;
    for (int k = 0; k < std::min(count, kBaudListMax); ++k)
        out.push_back(BaudText(static_cast<unsigned>(k)));
    return out;
}

// A stored baud index of 6 or more gives an empty label even when the protocol has baud rates.
std::string BaudLabel(const OptionSnapshot& s, Columns c, unsigned protocol, unsigned baud)
{
    if (BaudCount(s, c, protocol) == 0)
        return {};
    return BaudText(baud);
}

// The eight positions are the k values that StepPtzId takes.
std::vector<std::string> PtzIdItems(const PageContext& ctx)
{
    return {ctx.Text(IDS_OFF), "1", "2", "3", "4", "5", "-1", "+1"};
}

std::string PtzIdText(const PageContext& ctx, unsigned id) { return id == 0 ? ctx.Text(IDS_OFF) : Number(id); }

// Examples: k = 6 from 1 or 0 gives 0 (Off); k = 7 from 0 gives 1, and from 255 it stays 255.
BYTE StepPtzId(BYTE id, int k)
{
    if (k >= 0 && k <= 5)
        return static_cast<BYTE>(k);
    if (k == 6)
        return id <= 1 ? 0 : static_cast<BYTE>(id - 1);
    if (k == 7)
        return id == 255 ? 255 : static_cast<BYTE>(id + 1);
    return id;
}

// The field pointers refer to setupdb's field objects; the controller's fields are read at element
// 0 by their callers.
PtzFields ReceiverFields() { return {&ptz_id, &ptz_protocol, &ptz_baud, Columns::Receiver}; }
PtzFields ControllerFields() { return {&kbd_id, &kbd_protocol, &kbd_baud, Columns::Controller}; }

// The baud label checks row r's own stored protocol for a baud count before showing the stored
// baud index.
std::string PtzLabel(const SetupImage& image, const PtzFields& f, const OptionSnapshot& s, const PageContext& ctx,
                     int tab, unsigned r)
{
    switch (tab) {
    case kTabId: return PtzIdText(ctx, image.Get(*f.id, r));
    case kTabProtocol: return ProtocolName(s, f.columns, image.Get(*f.protocol, r));
    case kTabBaud: return BaudLabel(s, f.columns, image.Get(*f.protocol, r), image.Get(*f.baud, r));
    default: return {};
    }
}

// The baud list depends on row r's current protocol, so it changes after a protocol is chosen.
PtzRequest PtzItems(const SetupImage& image, const PtzFields& f, const OptionSnapshot& s, const PageContext& ctx,
                    int tab, unsigned r)
{
    PtzRequest out;
    switch (tab) {
    case kTabId:
        out.items = PtzIdItems(ctx);
        out.width = 100;
        break;
    case kTabProtocol:
        out.items = ProtocolList(s, f.columns).items;
        out.width = 140;
        break;
    case kTabBaud:
        out.items = BaudItems(BaudCount(s, f.columns, image.Get(*f.protocol, r)));
        out.width = 140;
        break;
    default: break;
    }
    return out;
}

// A negative row or item writes nothing and returns an empty list, so no label is refreshed.
std::vector<int> ChoosePtz(SetupImage& image, const PtzFields& f, const OptionSnapshot& s, const PageContext& ctx,
                           int tab, int r, int k, const std::vector<int>& rows)
{
    if (r < 0 || k < 0)
        return {};
    std::vector<int> written;
    switch (tab) {
    case kTabId:
        // Only the eight ID items of PtzIdItems are accepted.
        if (k > 7)
            return {};
        for (int i : rows) {
            image.Set(*f.id, StepPtzId(image.Get(*f.id, static_cast<u32>(i)), k), static_cast<u32>(i));
            written.push_back(i);
        }
        break;
    case kTabProtocol: {
        // Rebuilt from the same snapshot as ProtocolList, so position k matches the list the user
        // saw.
        const std::vector<int> index = ProtocolIndexes(s, f.columns);
        if (static_cast<size_t>(k) >= index.size())
            return {};
        // The recorder's protocol number behind the chosen position.
        const int q = index[static_cast<size_t>(k)];
        const int b = BaudCount(s, f.columns, static_cast<unsigned>(q));
        for (int i : rows) {
            const u32 e = static_cast<u32>(i);
            const int baud = image.Get(*f.baud, e);
            // The baud is fitted to the new protocol before the protocol is stored. Example: new
            // count 3 with stored baud 5 stores 2; a new count of 0 stores 0.
            if (b == 0)
                image.Set(*f.baud, 0, e);
            else if (baud >= std::min(b, kBaudListMax))
                image.Set(*f.baud, static_cast<u8>(std::min(b, kBaudListMax) - 1), e);
            image.Set(*f.protocol, static_cast<u8>(q), e);
            written.push_back(i);
        }
        break;
    }
    case kTabBaud: {
        // The choice must lie within row r's own list; other rows may have shorter lists.
        const int own = std::min(BaudCount(s, f.columns, image.Get(*f.protocol, static_cast<u32>(r))), kBaudListMax);
        if (k >= own)
            return {};
        for (int i : rows) {
            const u32 e = static_cast<u32>(i);
            const int b = std::min(BaudCount(s, f.columns, image.Get(*f.protocol, e)), kBaudListMax);
            // Row r always takes k. Another row takes k only if its protocol offers that many
            // rates, and otherwise its last rate. Example: k = 4 on a row with 2 rates stores 1.
            if (i == r || k < b)
                image.Set(*f.baud, static_cast<u8>(k), e);
            else
                image.Set(*f.baud, static_cast<u8>(b == 0 ? 0 : b - 1), e);
            written.push_back(i);
        }
        break;
    }
    default: break;
    }
    (void)ctx;
    return written;
}

void MovePtzId(SetupImage& image, const PtzFields& f, const std::vector<int>& rows, int pos)
{
    // Positions outside 0..255 are pinned to the ends before being stored in the byte.
    const u8 v = static_cast<u8>(std::clamp(pos, 0, 255));
    for (int i : rows)
        image.Set(*f.id, v, static_cast<u32>(i));
}

// Tab 0 and any unknown tab select pan_low.
const Field<u16>& LimitField(int tab)
{
    switch (tab) {
    case 1: return pan_high;
    case 2: return tilt_low;
    case 3: return tilt_high;
    default: return pan_low;
    }
}

// Stored values 0..8 give positions 1..9; 9 and above give 10.
int LimitPosition(u16 stored) { return stored >= 9 ? 10 : stored + 1; }

int MoveLimit(SetupImage& image, int tab, const std::vector<int>& rows, int pos)
{
    // Example: pos 0 stores 0 and shows 1; pos 12 stores 9 and shows 10.
    const int v = std::clamp(pos, 1, 10);
    for (int i : rows)
        image.Set(LimitField(tab), static_cast<u16>(v - 1), static_cast<u32>(i));
    return v;
}

std::string EtcValueText(const PageContext& ctx, DWORD value)
{
    // The text always shows 1..60 minutes, so a stored 0 reads as 1.
    return NumberUnit(ctx, static_cast<long>(std::clamp<DWORD>(value, 1, 60)), IDS_MINUTES);
}

std::vector<std::string> EtcOnOffItems(const PageContext& ctx) { return {ctx.Text(IDS_OFF), ctx.Text(IDS_ON)}; }

std::string EtcOnOffText(const PageContext& ctx, BYTE stored)
{
    // A stored value above 1 shows the Off item.
    return EtcOnOffItems(ctx)[stored <= 1 ? stored : 0];
}

bool EnterEtcValue(SetupImage& image, int value)
{
    // Example: an answer of 75 is stored as 60, and nothing is written if the stored value is
    // already 60.
    const DWORD v = static_cast<DWORD>(std::clamp(value, 1, 60));
    if (v == image.Get(etc_value))
        return false;
    image.Set(etc_value, v);
    return true;
}

bool ChooseEtcOnOff(SetupImage& image, int k)
{
    // Returns false for items other than 0 and 1 and for the value already stored.
    if (k < 0 || k > 1 || k == image.Get(etc_onoff))
        return false;
    image.Set(etc_onoff, static_cast<u8>(k));
    return true;
}

std::string SmartLevelText(const PageContext& ctx, int level)
{
    if (level == 0)
        return ctx.Text(IDS_NONE);
    // Zero-padded to two digits: level 5 reads "05" followed by the unit.
    return NumberUnit(ctx, level, IDS_LEVEL_UNIT, "%02ld %s");
}

// Captured when the page opens, so ChooseAlarm can restore the duration and input when their rows
// are hidden.
AlarmSaved SaveAlarmValues(const SetupImage& image)
{
    return {image.Get(alarm_timer_duration), image.Get(key_switch_input)};
}

AlarmView ViewAlarm(const SetupImage& image, const PageContext& ctx, int tab)
{
    AlarmView v;
    if (tab == 0) {
        const BYTE mode = image.Get(alarm_timer_mode);
        v.name1 = ctx.Text(IDS_FORMAT);
        // Mode 1 is the timer and 2 is never; every other value shows always, and only mode 1 has
        // a second row.
        v.value1 = ctx.Text(mode == 1 ? IDS_TIMER : mode == 2 ? IDS_NEVER : IDS_ALWAYS);
        if (mode == 1) {
            v.second = true;
            v.name2 = ctx.Text(IDS_TIMER);
            v.value2 = NumberUnit(ctx, static_cast<long>(image.Get(alarm_timer_duration)), IDS_SECONDS);
        }
    } else {
        const BYTE on = image.Get(key_switch);
        v.name1 = ctx.Text(IDS_KEY_SWITCH);
        // A stored value above 1 names no entry: an empty label, no second row.
        v.value1 = on <= 1 ? ctx.Text(on == 1 ? IDS_ON : IDS_OFF) : std::string();
        if (on == 1) {
            v.second = true;
            v.name2 = ctx.Text(IDS_INPUT);
            // The stored input is 0-based; the label shows it from 1.
            v.value2 = Number(image.Get(key_switch_input) + 1u);
        }
    }
    return v;
}

std::vector<std::string> AlarmListItems(const PageContext& ctx, const OptionSnapshot& s, int tab, int code)
{
    if (code == 0)
        return tab == 0 ? std::vector<std::string>{ctx.Text(IDS_ALWAYS), ctx.Text(IDS_TIMER), ctx.Text(IDS_NEVER)}
                        : EtcOnOffItems(ctx);
    if (tab != 1 || code != 1)
        return {};
    // No session gives no inputs, recType 2 gives 4, and otherwise the channel count is pinned to
    // 0..16.
    const int n = !s.hasSession ? 0 : s.recType == 2 ? 4 : std::clamp(s.channels, 0, 16);
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(Number(static_cast<unsigned>(i)));
    return out;
}

// Row 2's list (code 1) is 100 wide; row 1's is 200 on the timer tab and 120 on the key switch
// tab.
int AlarmListWidth(int tab, int code) { return code == 1 ? 100 : tab == 0 ? 200 : 120; }

// Unlike ChooseEtcOnOff, a valid answer returns true even when it stores the value already there.
bool ChooseAlarm(SetupImage& image, const AlarmSaved& saved, const OptionSnapshot& s, int tab, int code, int k)
{
    if (k < 0)
        return false;
    if (tab == 0) {
        if (code != 0 || k > 2)
            return false;
        image.Set(alarm_timer_mode, static_cast<u8>(k));
        // Leaving timer mode puts back the duration saved when the page opened, dropping any
        // duration entered since.
        if (k != 1)
            image.Set(alarm_timer_duration, saved.duration);
        return true;
    }
    if (tab != 1)
        return false;
    if (code == 0) {
        if (k > 1)
            return false;
        image.Set(key_switch, static_cast<u8>(k));
        if (k != 1)
            image.Set(key_switch_input, saved.input);
        return true;
    }
    if (code == 1) {
        // Only the count of inputs is needed, and that does not depend on the texts, so an empty
        // context is enough.
        const PageContext none;
        if (static_cast<size_t>(k) >= AlarmListItems(none, s, 1, 1).size())
            return false;
        image.Set(key_switch_input, static_cast<u8>(k));
        return true;
    }
    return false;
}

bool EnterAlarmDuration(SetupImage& image, int tab, int code, int value)
{
    // Accepted only on the timer tab's row 2 while the mode is timer; otherwise nothing is
    // written.
    if (tab != 0 || code != 0 || image.Get(alarm_timer_mode) != 1)
        return false;
    image.Set(alarm_timer_duration, static_cast<DWORD>(std::clamp(value, 1, 999)));
    return true;
}

} // namespace syspages
