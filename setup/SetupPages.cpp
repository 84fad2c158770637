/*
 * Builds the layouts of the table-driven setup pages, lists every setup page in a registry, and
 * implements the camera title page and the two per-channel event output pages. When a page is
 * opened, the frame looks up its entry with PageEntry and calls that entry's maker. For table
 * pages the maker asks TableSpecFor for a PageSpec that is built once, and CTablePage displays it.
 * The hand-written pages read their fields from Image() in InitControls and write a field as soon
 * as the user changes a control. Link rows and the Prev buttons move between pages, carrying the
 * event type as the context argument arg1.
 */
#include "setup/SetupPages.h"

#include <QString>

#include <cstdio>
#include <cstring>

#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"
#include "setup/RecordKindPages.h"
#include "setup/RecordPages.h"
#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"
// The grid pages' makers.
#include "setup/RecordGridPages.h"
// The basic and account pages' makers.
#include "setup/SystemAccountPages.h"
// The ETC, smart, alarm timer and PTZ pages.
#include "setup/SystemEtcPages.h"
// The daylight-saving and time server pages.
#include "setup/TimePages.h"

using namespace setupdb;
using P = SetupPageId;

namespace {

constexpr UINT IDB_PAGE = 1721, IDB_ROWS_PAGE = 1751, IDB_BAR = 2360, IDB_SUB_BAR = 2361;
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDS_CAMERA = 5152, IDS_OFF = 5340, IDS_ON = 5344, IDS_SECONDS = 5341, IDS_MINUTES = 5351;
constexpr UINT IDS_OUTPUT = 6318, IDS_EVENT = 5733, IDS_PREV = 5583, IDS_SET = 5686;
// Indexed by event type 0-5; both EventTypeName and the overview captions read it, so its order
// must match the type numbers used by OutputByte.
constexpr UINT kEventTypeNames[6] = {5133, 5130, 5131, 5030, 5502, 5837};

// Writes into a fixed 300-byte buffer, so snprintf truncates longer results; `b` defaults to
// empty, which lets a format with a single %s ignore the extra argument.
std::string Format(const char* fmt, const std::string& a, const std::string& b = std::string())
{
    char text[300];
    std::snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
    return text;
}

// Any type outside 0-5 gives an empty name; for example, the timing types 6 and 8 produce an empty
// name in SubPageTitle.
std::string EventTypeName(const PageContext& ctx, int t)
{
    return t >= 0 && t < 6 ? ctx.Text(kEventTypeNames[t]) : std::string();
}

// ---- camera covert and status ---------------------------------------------

void ClearRecordOfChannel(SetupImage& image, UINT c, DWORD value)
{
    // Only writing zero, which disables a channel, to a channel below 16 clears anything; enabling
    // a channel leaves its record settings as they were.
    if (value != 0 || c >= 16)
        return;
    // A disabled channel records nothing: its rates and audio go to zero.
    for (UINT p = 0; p < 4; ++p) {
        // For each of the four profiles, columns 16+c and 32+c of normal_profile are set to 0; for
        // example, channel 2 clears columns 18 and 34.
        image.Set(normal_profile, 0, p, 16 + c);
        image.Set(normal_profile, 0, p, 32 + c);
    }
    for (const Field<u8>* f : {&rec_k1_rate, &rec_k1_audio, &rec_k2_rate, &rec_k2_audio, &rec_k3_rate,
                               &rec_k3_audio, &rec_k4_rate, &rec_k4_audio, &rec_k5_on, &rec_k5_audio})
        image.Set(*f, 0, c);
}

// Collects the offsets of the same fields, in the same order, that ClearRecordOfChannel zeroes;
// change the two lists together so that the reported side effects match the writes.
void RecordOffsetsOfChannel(UINT c, std::vector<UINT>& offsets)
{
    for (UINT p = 0; p < 4; ++p) {
        offsets.push_back(normal_profile.at.At(p, 16 + c));
        offsets.push_back(normal_profile.at.At(p, 32 + c));
    }
    for (const Field<u8>* f : {&rec_k1_rate, &rec_k1_audio, &rec_k2_rate, &rec_k2_audio, &rec_k3_rate,
                               &rec_k3_audio, &rec_k4_rate, &rec_k4_audio, &rec_k5_on, &rec_k5_audio})
        offsets.push_back(f->at.At(c));
}

// Two items; EnabledText maps any nonzero stored byte to item 1, so a stored 5 shows the second
// text.
std::vector<std::string> StatusItems(const PageContext& ctx, const RowSpec&)
{
    return {ctx.Text(6041), ctx.Text(6040)};
}

std::string EnabledText(const PageContext&, const RowSpec&, const std::vector<std::string>& items, DWORD stored)
{
    return ItemText(items, stored ? 1 : 0);
}

// One OnOff row over cam_covert with perChannel and checkRows set; AttachImageSpec copies this
// spec and only swaps the byte, the ids and the command button.
PageSpec CovertSpec()
{
    PageSpec p;
    p.id = P::CameraCovert;
    p.dialogId = 156;
    p.perChannel = true;
    p.checkRows = true;
    RowSpec r;
    r.kind = RowKind::OnOff;
    r.caption = IDS_CAMERA;
    r.byte = cam_covert;
    p.rows.push_back(r);
    return p;
}

// The only row whose writes have a side effect: choosing item 0 stores zero, so onWrite clears
// that channel's record fields, and sideEffects lists their offsets.
PageSpec StatusSpec()
{
    PageSpec p;
    p.id = P::CameraStatus;
    p.dialogId = 1027;
    p.perChannel = true;
    p.checkRows = true;
    p.captionX = 28;
    RowSpec r;
    r.kind = RowKind::List;
    r.caption = IDS_CAMERA;
    r.byte = cam_enable;
    r.items = &StatusItems;
    r.show = &EnabledText;
    r.width = 180;
    r.onWrite = &ClearRecordOfChannel;
    r.sideEffects = &RecordOffsetsOfChannel;
    p.rows.push_back(r);
    return p;
}

// ---- spot ------------------------------------------------------------------

std::vector<std::string> SpotA(const PageContext& c, const RowSpec&)
{
    const std::string s = c.Text(IDS_SECONDS);
    // Each number is joined to the unit text with no space between them, e.g. "5" followed by the
    // seconds text.
    return {c.Text(IDS_OFF), "5" + s, "10" + s, c.Text(5343)};
}
std::vector<std::string> SpotB(const PageContext& c, const RowSpec&)
{
    const std::string s = c.Text(IDS_SECONDS), m = c.Text(IDS_MINUTES);
    return {c.Text(IDS_OFF), "30" + s, "1" + m, "5" + m, "10" + m};
}
std::vector<std::string> SpotC(const PageContext& c, const RowSpec&)
{
    const std::string m = c.Text(IDS_MINUTES);
    return {"1" + m, "5" + m};
}
std::vector<std::string> SpotD(const PageContext& c, const RowSpec&)
{
    return {c.Text(IDS_OFF), c.Text(5928), c.Text(5603), c.Text(5600)};
}
std::vector<std::string> SpotE(const PageContext& c, const RowSpec&) { return {c.Text(IDS_OFF), c.Text(IDS_ON)}; }
std::vector<std::string> SpotF(const PageContext&, const RowSpec&) { return {"0", "1", "2", "3", "4", "5", "6"}; }
std::vector<std::string> SpotG(const PageContext& c, const RowSpec&)
{
    return {c.Text(5880) + "/" + c.Text(5423), c.Text(5880), c.Text(5423)};
}
// The row and index arguments are unused; each caption depends only on the texts, and Format fills
// at most two %s slots.
std::string SpotCaption1(const PageContext& c, const RowSpec&, int) { return Format("%s", c.Text(6053)); }
std::string SpotCaption2(const PageContext& c, const RowSpec&, int) { return Format("PTZ %s", c.Text(6054)); }
std::string SpotCaption3(const PageContext& c, const RowSpec&, int) { return Format("%s %s", c.Text(5030), c.Text(6054)); }
std::string SpotCaption8(const PageContext& c, const RowSpec&, int) { return Format("PTZ %s", c.Text(6052)); }
std::string SpotCaption9(const PageContext& c, const RowSpec&, int) { return Format("PTZ %s", c.Text(5668)); }
std::string SpotCaption13(const PageContext& c, const RowSpec&, int) { return Format("%s", c.Text(5880)); }

// Fourteen rows over kSpotRows; a row is a list when it has an item maker and an On/Off pair when
// it does not.
PageSpec SpotSpec()
{
    PageSpec p;
    p.id = P::SpotSetting;
    p.dialogId = 160;
    p.background = IDB_ROWS_PAGE;
    p.bar = IDB_BAR;
    p.captionW = 124;
    p.valueX = 185;
    p.valueW = 155;
    p.onX = 175;
    p.offX = 276;
    // k indexes kSpotRows; a row takes its caption either from `caption` or from captionFn; `pair`
    // is -1 for list rows and 0-3 for the four On/Off rows.
    struct Row {
        int k;
        UINT caption;
        CaptionFn captionFn;
        ItemsFn items; // null: On/Off
        int width;
        int captionId, valueId, pair;
    };
    const Row rows[14] = {
        {0, 5450, nullptr, &SpotA, 160, 790, 791, -1},   {1, 0, &SpotCaption1, &SpotA, 160, 792, 793, -1},
        {2, 0, &SpotCaption2, nullptr, 0, 794, 0, 0},     {3, 0, &SpotCaption3, nullptr, 0, 795, 0, 1},
        {4, 5900, nullptr, nullptr, 0, 796, 0, 2},        {5, 5452, nullptr, nullptr, 0, 797, 0, 3},
        {6, 6082, nullptr, &SpotE, 160, 798, 799, -1},    {7, 5901, nullptr, &SpotA, 160, 800, 801, -1},
        {8, 0, &SpotCaption8, &SpotB, 100, 802, 803, -1}, {9, 0, &SpotCaption9, &SpotD, 150, 804, 805, -1},
        {10, 5121, nullptr, &SpotC, 100, 806, 807, -1},   {11, 5903, nullptr, &SpotC, 100, 808, 809, -1},
        {12, 5811, nullptr, &SpotF, 60, 810, 811, -1},    {13, 0, &SpotCaption13, &SpotG, 220, 812, 813, -1},
    };
    for (const Row& row : rows) {
        RowSpec r;
        // The kind is derived from `items`, so giving a row an item maker makes it a list row even
        // if `pair` is set.
        r.kind = row.items ? RowKind::List : RowKind::OnOff;
        r.caption = row.caption;
        r.captionFn = row.captionFn;
        r.byte = kSpotRows[row.k];
        r.items = row.items;
        r.width = row.width;
        r.captionId = row.captionId;
        r.valueId = row.valueId;
        // A list row's code is its value control id minus 789, e.g. 791 gives 2 and 813 gives 24;
        // On/Off rows have valueId 0 and so get -1.
        r.code = row.valueId ? row.valueId - 789 : -1;
        r.pair = row.pair;
        // A stored value outside the list leaves the label empty, and the
        // byte goes back as received.
        r.emptyOpensNothing = true;
        // Only the first row's caption is wider, 134 against 124.
        r.captionWidth = row.k == 0 ? 134 : 124;
        p.rows.push_back(r);
    }
    return p;
}

// ---- event action ----------------------------------------------------------

std::vector<std::string> BareDurations(const PageContext& ctx, const RowSpec&) { return DurationItems(ctx, false); }
// Same ten durations as BareDurations, each followed by a space and the seconds text.
std::vector<std::string> UnitDurations(const PageContext& ctx, const RowSpec&) { return DurationItems(ctx, true); }

// Shows the raw stored number rather than an item text, so a value that is not in the list still
// shows, e.g. 30 shows "30".
std::string StoredNumber(const PageContext&, const RowSpec&, const std::vector<std::string>&, DWORD stored)
{
    return std::to_string(stored);
}
// Like StoredNumber with the unit appended, e.g. a stored 30 shows "30 " followed by the seconds
// text.
std::string StoredSeconds(const PageContext& ctx, const RowSpec&, const std::vector<std::string>&, DWORD stored)
{
    return std::to_string(stored) + " " + ctx.Text(IDS_SECONDS);
}

// Six On/Off event rows plus one duration list row; MailOnEventSpec reuses all of it except the
// last row.
PageSpec ActionSpec()
{
    PageSpec p;
    p.id = P::EventAction;
    p.dialogId = 187;
    p.background = IDB_ROWS_PAGE;
    p.bar = IDB_BAR;
    p.captionX = 14;
    p.captionW = 130;
    p.valueX = 225;
    p.valueW = 100;
    p.onX = 175;
    p.offX = 276;
    // `pair` indexes kEventActionRows (field order); major and minor become the row's gate values.
    struct Row {
        UINT caption;
        int captionId, pair;
        BYTE major, minor;
    };
    // Screen order; `pair` is the field order 4032, 4033, 4034, 4035, 4520, 10105.
    const Row rows[6] = {{5133, 790, 0, 0, 0}, {5130, 791, 1, 0, 0}, {5131, 792, 2, 0, 0},
                         {5030, 798, 5, 3, 11}, {5502, 793, 3, 0, 0}, {5837, 797, 4, 2, 7}};
    for (const Row& row : rows) {
        RowSpec r;
        r.kind = RowKind::OnOff;
        r.caption = row.caption;
        r.captionId = row.captionId;
        // The byte is chosen by `pair`, not by screen position: the fourth row on screen (caption
        // 5030, pair 5) writes kEventActionRows[5].
        r.byte = kEventActionRows[row.pair];
        r.pair = row.pair;
        r.gateMajor = row.major;
        r.gateMinor = row.minor;
        r.onText = 5735;
        r.offText = 5736;
        p.rows.push_back(r);
    }
    // Must stay the last row pushed, because MailOnEventSpec removes it with pop_back.
    RowSpec d;
    d.kind = RowKind::List;
    d.caption = 5669;
    d.captionId = 794;
    d.valueId = 795;
    d.unitText = IDS_SECONDS;
    // A word-sized field rather than a byte; its shown text is the raw stored number, while the
    // items and the store mapping both come from DurationChoices.
    d.word = &action_duration;
    d.gateMajor = 2;
    d.gateMinor = 5;
    d.code = 0;
    d.width = 70;
    d.items = &BareDurations;
    d.show = &StoredNumber;
    d.store = &DurationChoices;
    p.rows.push_back(d);
    return p;
}

// ---- e-mail on event and attach image ----------------------------------------

PageSpec MailOnEventSpec()
{
    // Starting from ActionSpec keeps the layout, gates and pairs; only the stored bytes, caption
    // ids and on/off texts differ.
    PageSpec p = ActionSpec();
    p.id = P::EmailOnEvent;
    p.dialogId = 186;
    p.rows.pop_back(); // no duration
    // Captions 790-795 in screen order of the widest layout, pairs in field
    // order 4028, 4029, 4030, 4031, 4519, 10104.
    const int captionIds[6] = {790, 791, 792, 795, 793, 794};
    // The bytes follow `pair` but the caption ids follow screen position: for example i = 3 (pair
    // 5) gets byte kMailOnEventRows[5] and caption id 795.
    for (size_t i = 0; i < p.rows.size(); ++i) {
        RowSpec& r = p.rows[i];
        r.byte = kMailOnEventRows[r.pair];
        r.captionId = captionIds[i];
        r.onText = IDS_ON;
        r.offText = IDS_OFF;
    }
    // Adds a command button that opens AttachImage; AttachImage's Prev button comes back here.
    p.commandText = 6051;
    p.commandBitmap = 2259;
    p.commandX = 241;
    p.commandW = 160;
    p.commandPage = P::AttachImage;
    return p;
}

// A copy of the covert layout with its byte changed to mail_attach_ch, so each channel gets one
// On/Off row for attaching images.
PageSpec AttachImageSpec()
{
    PageSpec p = CovertSpec();
    p.id = P::AttachImage;
    p.dialogId = 1004;
    p.captionX = 28;
    p.rows[0].byte = mail_attach_ch;
    p.commandText = IDS_PREV;
    p.commandPage = P::EmailOnEvent;
    return p;
}

// ---- event overview and timing ----------------------------------------------

LinkTarget EventLink(const PageContext& ctx, const RowSpec& row)
{
    // recType 2 opens the single-flag page and other types open the four-output bits page; linkArg
    // (event type 0-5) is carried as the target's argument.
    return {ctx.recType == 2 ? P::EventChannelFlag : P::EventChannelBits, row.linkArg};
}
LinkTarget TimingLink(const PageContext&, const RowSpec& row) { return {P::EventTiming, row.linkArg}; }

// With recType 2 the list is just Off/On; otherwise it has five items, Off followed by outputs
// 1-4, so the item index equals the stored value.
std::vector<std::string> OverviewItems(const PageContext& ctx, const RowSpec&)
{
    if (ctx.recType == 2)
        return {ctx.Text(IDS_OFF), ctx.Text(IDS_ON)};
    std::vector<std::string> items{ctx.Text(IDS_OFF)};
    for (int k = 1; k <= 4; ++k)
        items.push_back(ctx.Text(IDS_OUTPUT) + " " + std::to_string(k));
    return items;
}

std::string OverviewText(const PageContext& ctx, const RowSpec&, const std::vector<std::string>& items, DWORD stored)
{
    // Under recType 2 any nonzero byte shows the bare output text; for example, stored 3 shows
    // that text rather than an item.
    if (ctx.recType == 2)
        return stored == 0 ? ItemText(items, 0) : ctx.Text(IDS_OUTPUT);
    return ItemText(items, stored); // above 4: empty, and the chooser stays shut
}

// Nine rows: k 0-5 link to an event's output page, k 6 and 8 link to the timing page, and k 7 is
// the overview list.
PageSpec OverviewSpec()
{
    PageSpec p;
    p.id = P::EventOverview;
    p.dialogId = 188;
    p.background = IDB_ROWS_PAGE;
    p.bar = IDB_BAR;
    p.captionX = 14;
    p.captionW = 130;
    p.valueX = 225;
    p.valueW = 100;
    for (int k = 0; k < 9; ++k) {
        RowSpec r;
        // Control ids come in pairs per row, e.g. k = 7 gets caption 804 and value 805.
        r.captionId = 790 + 2 * k;
        r.valueId = 791 + 2 * k;
        if (k < 6) {
            r.kind = RowKind::Link;
            r.caption = kEventTypeNames[k];
            r.linkText = IDS_SET;
            r.link = &EventLink;
            r.linkArg = k;
        } else if (k == 6 || k == 8) {
            r.kind = RowKind::Link;
            r.caption = k == 6 ? 5669 : 6081;
            r.linkText = IDS_SET;
            r.link = &TimingLink;
            // linkArg is 6 or 8 and comes back as arg1, which TableSpecFor and CEventTimingPage
            // use to choose the timing spec and the title.
            r.linkArg = k == 6 ? 6 : 8;
        } else {
            r.kind = RowKind::List;
            r.caption = 6080;
            r.byte = event_overview;
            r.code = 16;
            r.width = 160;
            r.items = &OverviewItems;
            r.show = &OverviewText;
            r.emptyOpensNothing = true;
        }
        p.rows.push_back(r);
    }
    return p;
}

std::vector<std::string> ModeItems(const PageContext& ctx, const RowSpec&)
{
    return {ctx.Text(5692), ctx.Text(IDS_OFF), ctx.Text(IDS_ON)};
}
// Hides rows 1-3 of the timing table when recType is 2, leaving only a single output row.
bool FourOutputs(const PageContext& ctx) { return ctx.recType != 2; }
std::string OutputCaption(const PageContext& ctx, const RowSpec& row, int)
{
    if (ctx.recType == 2)
        return ctx.Text(IDS_OUTPUT);
    // The number is appended with no space: linkArg 0 shows the output text followed by "1".
    return ctx.Text(IDS_OUTPUT) + std::to_string(row.linkArg + 1);
}

// Type 6 gives duration lists, type 8 gives mode lists, and any other type gives a spec with only
// the Prev button and no rows.
PageSpec TimingSpec(int type)
{
    PageSpec p;
    p.id = P::EventTiming;
    p.dialogId = 10030;
    p.background = IDB_ROWS_PAGE;
    p.bar = IDB_BAR;
    p.captionX = 25;
    p.captionW = 50;
    p.valueX = 235;
    p.valueW = 140;
    p.top = 25;
    p.commandText = IDS_PREV;
    p.commandPage = P::EventOverview;
    if (type != 6 && type != 8)
        return p;
    for (int r = 0; r < 4; ++r) {
        RowSpec row;
        row.kind = RowKind::List;
        row.captionFn = &OutputCaption;
        row.linkArg = r;
        // Row r uses ids 791+2r and 792+2r and code 2r+3; for example r = 3 gives 797, 798 and
        // code 9.
        row.captionId = 791 + 2 * r;
        row.valueId = 792 + 2 * r;
        row.code = 2 * r + 3;
        row.width = 140;
        row.emptyOpensNothing = true;
        if (r > 0)
            row.visible = &FourOutputs;
        if (type == 6) {
            // Row r edits element r of relay_duration, so each output has its own duration byte.
            row.byte = ElementOf(relay_duration, static_cast<u32>(r));
            row.items = &UnitDurations;
            row.show = &StoredSeconds;
            row.store = &DurationChoices;
        } else {
            row.byte = ElementOf(relay_mode, static_cast<u32>(r));
            row.items = &ModeItems;
        }
        p.rows.push_back(row);
    }
    return p;
}

// The timing page: a table with a title and Prev.
class CEventTimingPage : public CTablePage {
public:
    CEventTimingPage(CRemoteSetupDlg* frame, const PageSpec& spec) : CTablePage(frame, spec) {}
    void DoDataExchange(CDataExchange* dx) override
    {
        CTablePage::DoDataExchange(dx);
        DDX_Control(dx, 790, m_title, WS_CHILD | WS_VISIBLE);
    }

protected:
    void InitControls() override
    {
        CTablePage::InitControls();
        m_bmpTitleBar.LoadBitmap(IDB_SUB_BAR);
        StyleCaptionLabel(m_title);
        // The title names the timing kind only for arg1 6 or 8; any other value leaves the label
        // empty.
        const int t = m_ctx.arg1;
        m_title.SetText(t == 6 || t == 8 ? Format("%s - %s", m_ctx.Text(IDS_EVENT), m_ctx.Text(t == 6 ? 5669 : 6081)).c_str()
                                         : "");
        m_title.MoveWindow(100, 5, 200, 14);
    }
    void DrawBars(CDC* dc) override
    {
        // The title bar is drawn first and the table's bars after it.
        DrawSkinBitmap(dc, m_bmpTitleBar.GetHandle(), 2, 2, 402, 21, TRUE, 0);
        CTablePage::DrawBars(dc);
    }
    CSkinStatic m_title;
    CBitmap m_bmpTitleBar;
};

// ---- the registry -----------------------------------------------------------

template <SetupPageId Id> CSetupPage* MakeTableOf(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext& ctx)
{
    // TableSpecFor returns null for ids that have no table, in which case no page is made.
    PageContext c = ctx;
    const PageSpec* spec = TableSpecFor(Id, c);
    return spec ? new CTablePage(frame, *spec) : nullptr;
}

CSetupPage* MakeTiming(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext& ctx)
{
    // The result is used unchecked; that holds because TableSpecFor returns a spec for EventTiming
    // whatever arg1 is.
    return new CEventTimingPage(frame, *TableSpecFor(P::EventTiming, ctx));
}
CSetupPage* MakeTitles(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CCameraNamePage(frame);
}
CSetupPage* MakeBits(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CEventChannelBitsPage(frame);
}
CSetupPage* MakeFlags(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CEventChannelFlagPage(frame);
}
CSetupPage* MakeMail(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CEmailSetupPage(frame);
}
CSetupPage* MakeMailSchedule(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CEmailSchedulePage(frame);
}

// One entry per SetupPageId in id order, giving the id, class name, dialog id, background bitmap
// and maker; several ids share a maker that tells them apart by the entry or context it receives.
const SetupPageEntry kEntries[] = {
    {P::CameraCovert, "CCameraCovertPage", 156, IDB_PAGE, &MakeTableOf<P::CameraCovert>, 0},
    {P::CameraName, "CCameraNamePage", 157, 1657, &MakeTitles, 0},
    {P::SpotSetting, "CSpotSettingPage", 160, IDB_ROWS_PAGE, &MakeTableOf<P::SpotSetting>, 1},
    {P::CameraStatus, "CCameraStatusPage", 1027, IDB_PAGE, &MakeTableOf<P::CameraStatus>, 1},
    {P::RecordGeneral, "CRecordGeneralPage", 10037, IDB_ROWS_PAGE, &MakeRecordGeneralPage, 5},
    {P::RecordKind0, "CRecordKind0Page", 163, 1720, &MakeRecordKindPage, 1},
    {P::RecordKind2, "CRecordKind2Page", 165, 1720, &MakeRecordKindPage, 1},
    {P::RecordKind4, "CRecordKind4Page", 167, 1720, &MakeRecordKindPage, 1},
    {P::RecordKind5, "CRecordKind5Page", 168, 1720, &MakeRecordKindPage, 1},
    {P::MotionRegion, "CMotionRegionPage", 170, 1662, &MakeMotionRegionPage, 0},
    {P::RecordSchedule, "CRecordSchedulePage", 171, 1673, &MakeRecordSchedulePage, 0},
    {P::Preset, "CPresetTabbedPage", 1063, IDB_ROWS_PAGE, &MakePresetPage, 1},
    {P::CopyCam, "CCopyCamPage", 1056, IDB_PAGE, &MakeCopyCamPage, 0},
    {P::RecordKind1, "CRecordKind1Page", 1062, 1720, &MakeRecordKindPage, 1},
    {P::ScheduleProfile, "CScheduleProfilePage", 1080, 2359, &MakeScheduleProfilePage, 1},
    {P::Basic, "CBasicPage", 172, IDB_ROWS_PAGE, &MakeBasicPage, 5},
    {P::ClientAccount, "CClientAccountPage", 175, 1684, &MakeClientAccountPage, 1},
    {P::AccountLiveChannel, "CAccountLiveChannelPage", 1002, IDB_PAGE, &MakeAccountLiveChannelPage, 0},
    {P::AlarmTimer, "CAlarmTimerPage", 1061, IDB_ROWS_PAGE, &MakeSystemEtcPage, 5},
    {P::AutoDelete, "CAutoDeletePage", 178, 1723, &MakeAutoDeletePage, 0},
    {P::PtzSetup, "CPtzSetupPage", 180, 1720, &MakeSystemEtcPage, 1},
    {P::PtzLimit, "CPtzLimitPage", 182, 1720, &MakeSystemEtcPage, 0},
    {P::PtzController, "CPtzControllerPage", 181, 1722, &MakeSystemEtcPage, 1},
    {P::DstSetup, "CDstSetupPage", 183, 1688, &MakeDstSetupPage, 3},
    {P::NtpSetup, "CNtpSetupPage", 982, 1781, &MakeNtpSetupPage, 1},
    {P::Smart, "CSmartPage", 999, IDB_ROWS_PAGE, &MakeSystemEtcPage, 0},
    {P::Etc, "CEtcPage", 184, IDB_ROWS_PAGE, &MakeSystemEtcPage, 5},
    {P::EmailSetup, "CEmailSetupPage", 185, 1689, &MakeMail, 1},
    {P::EmailSchedule, "CEmailSchedulePage", 1003, IDB_ROWS_PAGE, &MakeMailSchedule, 3},
    {P::EmailOnEvent, "CEmailOnEventPage", 186, IDB_ROWS_PAGE, &MakeTableOf<P::EmailOnEvent>, 0},
    {P::AttachImage, "CAttachImagePage", 1004, IDB_PAGE, &MakeTableOf<P::AttachImage>, 0},
    {P::EventAction, "CEventActionPage", 187, IDB_ROWS_PAGE, &MakeTableOf<P::EventAction>, 1},
    {P::EventOverview, "CEventOverviewPage", 188, IDB_ROWS_PAGE, &MakeTableOf<P::EventOverview>, 1},
    {P::EventChannelBits, "CEventChannelBitsPage", 10029, IDB_ROWS_PAGE, &MakeBits, 0},
    {P::EventChannelFlag, "CEventChannelFlagPage", 10038, IDB_ROWS_PAGE, &MakeFlags, 0},
    {P::EventTiming, "CEventTimingPage", 10030, IDB_ROWS_PAGE, &MakeTiming, 1},
};
// Catches an entry that is added or removed without changing the enum; it cannot catch entries in
// the wrong order.
static_assert(std::size(kEntries) == static_cast<size_t>(SetupPageId::Count));

// Rows in id order: PageEntry indexes by id (checked by the tests).

} // namespace

const SetupPageEntry* PageEntries() { return kEntries; }

// An out-of-range id, including Count itself, falls back to entry 0 (CameraCovert) instead of
// reading past the array.
const SetupPageEntry& PageEntry(SetupPageId id)
{
    const int i = static_cast<int>(id);
    return kEntries[i >= 0 && i < static_cast<int>(SetupPageId::Count) ? i : 0];
}

const PageSpec* TableSpecFor(SetupPageId id, const PageContext& ctx)
{
    // Function-local statics are built once on the first call, so the returned pointers stay valid
    // for the rest of the program.
    static const PageSpec covert = CovertSpec(), status = StatusSpec(), spot = SpotSpec(), action = ActionSpec(),
                          overview = OverviewSpec(), timing6 = TimingSpec(6), timing8 = TimingSpec(8),
                          timingNone = TimingSpec(-1), mailOnEvent = MailOnEventSpec(),
                          attachImage = AttachImageSpec();
    switch (id) {
    case P::CameraCovert: return &covert;
    case P::CameraStatus: return &status;
    case P::SpotSetting: return &spot;
    case P::EventAction: return &action;
    case P::EmailOnEvent: return &mailOnEvent;
    case P::AttachImage: return &attachImage;
    case P::EventOverview: return &overview;
    // Any arg1 other than 6 or 8 gets the row-less timingNone spec.
    case P::EventTiming: return ctx.arg1 == 6 ? &timing6 : ctx.arg1 == 8 ? &timing8 : &timingNone;
    default: return nullptr;
    }
}

std::vector<std::string> DurationItems(const PageContext& ctx, bool withUnit)
{
    std::vector<std::string> items;
    // Item k is DurationChoices(k) for k 0-9, so a chosen list index k is the index passed to
    // DurationChoices.
    for (int k = 0; k < 10; ++k) {
        std::string s = std::to_string(DurationChoices(k));
        if (withUnit)
            s += " " + ctx.Text(IDS_SECONDS);
        items.push_back(s);
    }
    return items;
}

// ---------------------------------------------------------------------------
// Camera titles

// Titles travel between the slot and the field as code units, never through
// UTF-8: a UTF-16 title keeps even a lone half of a surrogate pair, and a
// Latin-1 one every byte.
std::u16string TitleUnits(const SetupImage& image, int unicodeTitles, UINT channel)
{
    if (unicodeTitles)
        return image.GetUtf16(cam_title_w, channel);
    const std::string raw = image.GetText(cam_title, channel);
    std::u16string units;
    // Widening through unsigned char keeps byte 0xE9 as U+00E9 instead of sign-extending it to
    // 0xFFE9.
    for (char c : raw)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return units;
}

// Every check runs before the write, so a refused title leaves the image untouched; UTF-16 titles
// are capped at 63 units and Latin-1 titles at 31 bytes.
BOOL StoreTitle(SetupImage& image, int unicodeTitles, UINT channel, const std::u16string& units)
{
    if (unicodeTitles) {
        if (units.size() > 63)
            return FALSE;
        image.SetUtf16(cam_title_w, units, channel);
        return TRUE;
    }
    // Latin-1, byte for byte; a character it cannot hold is refused.
    std::string bytes;
    for (char16_t c : units) {
        // Any unit above 0xFF is refused outright, e.g. U+20AC, instead of being replaced.
        if (c > 0xFF)
            return FALSE;
        bytes.push_back(static_cast<char>(c));
    }
    // Counted after conversion, so for Latin-1 titles 31 characters equals 31 bytes.
    if (bytes.size() > 31)
        return FALSE;
    image.SetText(cam_title, bytes, channel);
    return TRUE;
}

CCameraNamePage::CCameraNamePage(CRemoteSetupDlg* frame) : CSetupPage(frame, 157, 1657) {}

void CCameraNamePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int i = 0; i < kSetupMaxRows; ++i) {
        DDX_Control(dx, IDC_SETUP_EDIT + i, m_edits[i], WS_CHILD);
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_captions[i], WS_CHILD);
    }
}

void CCameraNamePage::InitControls()
{
    const SetupImage image = Image();
    // SetTextUtf16 below raises EN_CHANGE; while m_bLoading is set, OnTitleChange returns at once.
    m_bLoading = true;
    for (int i = 0; i < kSetupMaxRows; ++i) {
        CSkinDbcsEdit& edit = m_edits[i];
        // The edit's m_bDbcs mode follows the context's unicodeTitles flag, set per channel before
        // any text is loaded.
        edit.m_bDbcs = m_ctx.unicodeTitles ? 1 : 0;
        // The 31-byte field holds with or without a session.
        if (!m_ctx.unicodeTitles)
            edit.SetLimitText(31);
        edit.SetTextColor(0x783C3C);
        edit.MoveWindow(87, 6 + 23 * i, 308, 17);
        // Showing a title writes nothing back.
        m_strLast[i] = TitleUnits(image, m_ctx.unicodeTitles, static_cast<UINT>(i));
        edit.SetTextUtf16(m_strLast[i]);
        // Rows past the channel count are still filled with their titles but hidden.
        edit.ShowWindow(i < m_ctx.channels ? SW_SHOW : SW_HIDE);
        char label[300];
        // "%s%02d" zero-pads the channel number, so index 0 shows the camera text followed by
        // "01".
        std::snprintf(label, sizeof label, "%s%02d", m_ctx.Text(IDS_CAMERA).c_str(), i + 1);
        StyleCaptionLabel(m_captions[i]);
        m_captions[i].SetText(label);
        m_captions[i].MoveWindow(9, 9 + 23 * i, 50, 14);
        m_captions[i].ShowWindow(i < m_ctx.channels ? SW_SHOW : SW_HIDE);
    }
    m_bLoading = false;
}

// Only EN_CHANGE from the title edits is handled here; every other command goes to the base page.
BOOL CCameraNamePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE && id >= IDC_SETUP_EDIT && id < IDC_SETUP_EDIT + kSetupMaxRows) {
        OnTitleChange(id - IDC_SETUP_EDIT);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CCameraNamePage::OnTitleChange(int r)
{
    if (m_bLoading)
        return;
    const std::u16string now = m_edits[r].GetTextUtf16();
    // Skips notifications that bring no change, including the EN_CHANGE raised when a refused
    // title is put back to m_strLast.
    if (now == m_strLast[r])
        return;
    SetupImage image = Image();
    // A title is stored as soon as it changes, one edit at a time; on refusal the edit shows the
    // last accepted text again.
    if (!StoreTitle(image, m_ctx.unicodeTitles, static_cast<UINT>(r), now)) {
        // Refused: the last accepted text comes back, caret at its end.
        m_edits[r].SetTextUtf16(m_strLast[r]);
        const int end = static_cast<int>(m_strLast[r].size());
        m_edits[r].SetSel(end, end);
        return;
    }
    // Only accepted text becomes the baseline that later edits are compared against and reverted
    // to.
    m_strLast[r] = now;
}

// ---------------------------------------------------------------------------
// Event outputs per channel

namespace {
// Column c's boxes use ids kBoxFirst[c] through kBoxFirst[c]+kSetupMaxRows-1; for example output 2
// of channel 3 is 634 + 3 = 637.
constexpr int kBoxFirst[4] = {610, 634, 658, 682};

void StylePrev(CSkinCaptionButton& button)
{
    StyleCommandButton(button, IDB_PAGE_BUTTON, IDS_PREV);
    button.MoveWindow(304, 396, 97, 22);
}

std::string SubPageTitle(const PageContext& ctx)
{
    // For event types outside 0-5 the part after the dash is empty.
    return Format("[ %s - %s ]", ctx.Text(IDS_EVENT), EventTypeName(ctx, ctx.arg1));
}

// The output byte of event type t for channel ch, or null for other types.
bool OutputByte(int t, int ch, Field<u8>* out)
{
    if (t >= 0 && t < 4) {
        *out = {evt_ch_mask.name, {evt_ch_mask.at.At(static_cast<u32>(t), static_cast<u32>(ch))}};
        return true;
    }
    if (t == 4 || t == 5) {
        *out = t == 4 ? evt_sys_mask_t4 : evt_sys_mask_t5;
        return true;
    }
    return false;
}
} // namespace

CEventChannelBitsPage::CEventChannelBitsPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 10029, IDB_ROWS_PAGE) {}

void CEventChannelBitsPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int c = 0; c < 4; ++c)
        for (int ch = 0; ch < kSetupMaxRows; ++ch)
            DDX_Control(dx, kBoxFirst[c] + ch, m_boxes[c][ch], WS_CHILD | BS_AUTOCHECKBOX);
    // Labels 0 to kSetupMaxRows-1 are camera captions, 16-19 head the four output columns, and 20
    // is the page title.
    for (int i = 0; i < 21; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnPrev);
}

void CEventChannelBitsPage::InitControls()
{
    const int t = m_ctx.arg1;
    // Types 0-3 show one row per channel; types 4 and 5 have one system byte, shown in row 0 only.
    const bool perChannel = t >= 0 && t < 4;
    m_bmpBar.LoadBitmap(IDB_SUB_BAR);
    for (CSkinStatic& l : m_labels)
        StyleCaptionLabel(l);
    m_labels[20].SetText(SubPageTitle(m_ctx).c_str());
    m_labels[20].MoveWindow(10, 400, 200, 14);
    m_labels[20].ShowWindow(SW_SHOW);
    for (int c = 0; c < 4; ++c) {
        m_labels[16 + c].SetText((m_ctx.Text(IDS_OUTPUT) + std::to_string(c + 1)).c_str());
        m_labels[16 + c].MoveWindow(88 + 82 * c, 7, 50, 14);
        m_labels[16 + c].ShowWindow(SW_SHOW);
    }
    const SetupImage image = Image();
    for (int ch = 0; ch < kSetupMaxRows; ++ch) {
        char label[300];
        std::snprintf(label, sizeof label, "%s%02d", m_ctx.Text(IDS_CAMERA).c_str(), ch + 1);
        m_labels[ch].SetText(label);
        m_labels[ch].MoveWindow(10, 32 + 23 * ch, 50, 14);
        m_labels[ch].ShowWindow(perChannel && ch < m_ctx.channels ? SW_SHOW : SW_HIDE);
        for (int c = 0; c < 4; ++c) {
            CSkinCheckBox& box = m_boxes[c][ch];
            box.SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
            box.MoveWindow(100 + 82 * c, 29 + 23 * ch, 15, 15);
            Field<u8> byte{"", {}};
            const bool has = OutputByte(t, perChannel ? ch : 0, &byte);
            // Bit c of the byte drives box c; for example a byte of 0x05 checks outputs 1 and 3.
            box.SetCheck(has && ((image.Get(byte) >> c) & 1) ? BST_CHECKED : BST_UNCHECKED);
            // In system mode only row 0 is shown, and only when OutputByte found a byte for the
            // type.
            const bool shown = perChannel ? ch < m_ctx.channels : (ch == 0 && has);
            box.ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
    }
    StylePrev(m_btnPrev);
}

void CEventChannelBitsPage::DrawBars(CDC* dc)
{
    // One bar for the header plus one per row in per-channel mode, otherwise two bars.
    const int bars = m_ctx.arg1 >= 0 && m_ctx.arg1 < 4 ? 17 : 2;
    for (int n = 0; n < bars; ++n)
        DrawSkinBitmap(dc, m_bmpBar.GetHandle(), 2, 4 + 23 * n, 402, 23 + 23 * n, TRUE, 0);
}

BOOL CEventChannelBitsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Anything other than a click goes to the base page, including notifications from the boxes.
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == IDC_SETUP_COMMAND) {
        m_pFrame->ShowEventOverviewPage();
        return TRUE;
    }
    for (int c = 0; c < 4; ++c)
        if (id >= kBoxFirst[c] && id < kBoxFirst[c] + kSetupMaxRows) {
            const int ch = id - kBoxFirst[c];
            const int t = m_ctx.arg1;
            Field<u8> byte{"", {}};
            // A type with no output byte leaves the click without effect on the image, although
            // the box itself has already toggled.
            if (!OutputByte(t, t < 4 ? ch : 0, &byte))
                return TRUE;
            // The box has toggled itself; only its own bit follows.
            SetupImage image = Image();
            const BitField bit{byte.name, byte, 4};
            image.SetBit(bit, static_cast<u32>(c), m_boxes[c][ch].Check() != 0);
            return TRUE;
        }
    return CSetupPage::OnCommand(wParam, lParam);
}

CEventChannelFlagPage::CEventChannelFlagPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 10038, IDB_ROWS_PAGE) {}

void CEventChannelFlagPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // Labels 0 to kSetupMaxRows-1 are camera captions, 16+ch are the clickable values with ids
    // 806+ch, 32 is the output header and 33 is the title.
    for (int i = 0; i < 34; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnPrev);
}

void CEventChannelFlagPage::InitControls()
{
    const int t = m_ctx.arg1;
    const bool perChannel = t >= 0 && t < 4;
    m_bmpBar.LoadBitmap(IDB_SUB_BAR);
    for (CSkinStatic& l : m_labels)
        StyleCaptionLabel(l);
    const std::string items[2] = {m_ctx.Text(IDS_OFF), m_ctx.Text(IDS_ON)};
    m_labels[33].SetText(SubPageTitle(m_ctx).c_str());
    m_labels[33].MoveWindow(10, 400, 200, 14);
    m_labels[33].ShowWindow(SW_SHOW);
    m_labels[32].SetText(m_ctx.Text(IDS_OUTPUT).c_str());
    m_labels[32].MoveWindow(perChannel ? 190 : 25, 7, 50, 14);
    m_labels[32].ShowWindow(SW_SHOW);
    const SetupImage image = Image();
    for (int ch = 0; ch < kSetupMaxRows; ++ch) {
        char label[300];
        std::snprintf(label, sizeof label, "%s%02d", m_ctx.Text(IDS_CAMERA).c_str(), ch + 1);
        m_labels[ch].SetText(label);
        m_labels[ch].MoveWindow(10, 32 + 23 * ch, 50, 14);
        m_labels[ch].ShowWindow(perChannel && ch < m_ctx.channels ? SW_SHOW : SW_HIDE);
        CSkinStatic& value = m_labels[16 + ch];
        // A notifying static sends STN_CLICKED, which has the same code as BN_CLICKED, so
        // OnCommand sees clicks on the values.
        value.SetNotify(TRUE);
        Field<u8> byte{"", {}};
        const bool has = OutputByte(t, perChannel ? ch : 0, &byte);
        // Only bit 0 of the byte is shown: an odd byte shows On and an even byte shows Off.
        value.SetText(has ? items[image.Get(byte) & 1].c_str() : "");
        // In system mode the single value sits beside the header instead of in a channel row.
        if (perChannel)
            value.MoveWindow(190, 32 + 23 * ch, 50, 14);
        else
            value.MoveWindow(210, 9, 50, 14);
        value.ShowWindow((perChannel ? ch < m_ctx.channels : (ch == 0 && has)) ? SW_SHOW : SW_HIDE);
    }
    StylePrev(m_btnPrev);
}

void CEventChannelFlagPage::DrawBars(CDC* dc)
{
    // One bar for the header plus one per row in per-channel mode; otherwise a single bar.
    const int bars = m_ctx.arg1 >= 0 && m_ctx.arg1 < 4 ? 17 : 1;
    for (int n = 0; n < bars; ++n)
        DrawSkinBitmap(dc, m_bmpBar.GetHandle(), 2, 4 + 23 * n, 402, 23 + 23 * n, TRUE, 0);
}

BOOL CEventChannelFlagPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == IDC_SETUP_COMMAND) {
        m_pFrame->ShowEventOverviewPage();
        return TRUE;
    }
    // Ids 806 and up are the value labels (790 + 16 + ch), so the channel is the id minus 806.
    if (id >= 806 && id < 806 + kSetupMaxRows) {
        const int ch = id - 806;
        const int t = m_ctx.arg1;
        Field<u8> byte{"", {}};
        if (!OutputByte(t, t < 4 ? ch : 0, &byte))
            return TRUE;
        SetupImage image = Image();
        // The new state is the inverse of the stored bit rather than of the label, e.g. a byte of
        // 0x03 clears bit 0 and shows Off.
        const bool now = !(image.Get(byte) & 1);
        image.SetBit(BitField{byte.name, byte, 4}, 0, now);
        TRACE("m_nMode : %d\n", t);
        // The label is set from the value just written, so it matches the image.
        m_labels[16 + ch].SetText(m_ctx.Text(now ? IDS_ON : IDS_OFF).c_str());
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}
