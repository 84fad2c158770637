// The plain-data side of the setup pages: what a page reads from the image
// when it opens, and what a row writes back. No widget appears here, so the
// table tests and the fuzz target run the same code as the pages do.
//
// A page is a PageSpec: a table of rows, each with a caption, a typed field
// and its value cells. Loading is a pure function of the image and a
// context; a row writes only its own field (and the side-effect fields its
// hook names), and only when the user acts on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "setup/SetupImage.h"

// The pages of the setup frame. Their order is the registry's.
enum class SetupPageId : int {
    CameraCovert,
    CameraName,
    SpotSetting,
    CameraStatus,
    RecordGeneral,
    RecordKind0,
    RecordKind2,
    RecordKind4,
    RecordKind5,
    MotionRegion,
    RecordSchedule,
    Preset,
    CopyCam,
    RecordKind1,
    ScheduleProfile,
    Basic,
    ClientAccount,
    AccountLiveChannel,
    AlarmTimer,
    AutoDelete,
    PtzSetup,
    PtzLimit,
    PtzController,
    DstSetup,
    NtpSetup,
    Smart,
    Etc,
    EmailSetup,
    EmailSchedule,
    EmailOnEvent,
    AttachImage,
    EventAction,
    EventOverview,
    EventChannelBits,
    EventChannelFlag,
    EventTiming,
    Count,
    None = -1,
};

// What the pages read of the recorder session when they open. Without a
// session: 16 channels, recorder type 0 and no flags.
struct SetupCaps {
    int channels = 16;
    int recType = 0;
    BYTE all960H = 0;
    BYTE mixedChannels = 0;
    BYTE hideRecordRow = 0;
    std::array<BYTE, 16> analog{};
    int unicodeTitles = 0;
};

// Everything a page's load depends on besides the image.
struct PageContext {
    int channels = 16;
    int recType = 0;
    BYTE dbMajor = 0;
    BYTE dbMinor = 0;
    int unicodeTitles = 0;
    int arg1 = 0;
    int arg2 = 0;
    // Texts by number (the resource library); null gives empty texts.
    std::string (*text)(void* cookie, UINT id) = nullptr;
    void* textCookie = nullptr;

    std::string Text(UINT id) const { return text ? text(textCookie, id) : std::string(); }
    bool AtLeast(BYTE m, BYTE n) const { return setupdb::DbAtLeast(dbMajor, dbMinor, m, n); }
};

enum class RowKind : BYTE {
    OnOff, // two buttons, 1 and 0
    List,  // a value label that opens the list picker
    Link,  // a label that opens another page
};

struct RowSpec;
using ItemsFn = std::vector<std::string> (*)(const PageContext& ctx, const RowSpec& row);
// The value label's text for a stored value; empty when the value is not
// one the row can show.
using ShowFn = std::string (*)(const PageContext& ctx, const RowSpec& row, const std::vector<std::string>& items,
                               DWORD stored);
// The stored value for item k.
using StoreFn = DWORD (*)(int item);
// Further bytes a write changes, for channel `index`.
using WriteHookFn = void (*)(setupdb::SetupImage& image, UINT index, DWORD value);
// Where a link row leads.
struct LinkTarget {
    SetupPageId page = SetupPageId::None;
    int arg1 = 0;
};
using LinkFn = LinkTarget (*)(const PageContext& ctx, const RowSpec& row);
using CaptionFn = std::string (*)(const PageContext& ctx, const RowSpec& row, int index);

struct RowSpec {
    RowKind kind = RowKind::OnOff;
    UINT caption = 0;              // text number of the caption
    CaptionFn captionFn = nullptr; // or a built caption
    // The row's byte: element `index` (the channel on per-channel pages,
    // 0 otherwise). `word` replaces it with a 32-bit field.
    setupdb::Field<setupdb::u8> byte{"", {}};
    const setupdb::Field<setupdb::u32>* word = nullptr;
    // Shown, read and written only from this version on (0.0: always).
    BYTE gateMajor = 0;
    BYTE gateMinor = 0;

    // Shown only where this says so (null: always); hidden rows are neither
    // read nor written.
    bool (*visible)(const PageContext& ctx) = nullptr;

    // On/Off rows; `pair` numbers their buttons (550 + pair, 570 + pair),
    // -1 takes the row's slot.
    int pair = -1;
    UINT onText = 5344;
    UINT offText = 5340;

    // List rows.
    ItemsFn items = nullptr;
    int code = -1;
    int width = 0;
    ShowFn show = nullptr;   // null: the item the stored value indexes
    StoreFn store = nullptr; // null: the item index itself
    // An empty label opens no picker, and the byte goes back as received.
    bool emptyOpensNothing = false;

    // A unit shown in a label of its own after the value (0: none).
    UINT unitText = 0;

    // Link rows.
    UINT linkText = 0;
    LinkFn link = nullptr;
    int linkArg = 0;

    WriteHookFn onWrite = nullptr;
    // The offsets `onWrite` may change for element `index` (the row's write
    // set beyond its own field), for the checks.
    void (*sideEffects)(UINT index, std::vector<UINT>& offsets) = nullptr;

    // Control ids; 0 gives the standard ones for the row's slot.
    int captionId = 0;
    int valueId = 0;
    // Label geometry of this row; 0 takes the page's.
    int captionWidth = 0;
};

// One tab of a page with tabs: its own row table over the same channel rows,
// and the explicit writes the page makes when the tab opens.
struct TabSpec {
    UINT caption = 0;
    std::vector<RowSpec> rows;
    void (*onOpen)(setupdb::SetupImage& image, const PageContext& ctx) = nullptr;
};

struct PageSpec {
    SetupPageId id = SetupPageId::None;
    UINT dialogId = 0;
    UINT background = 1721;
    UINT bar = 0;              // a bar behind every visible row, 0 none
    bool perChannel = false;   // the first row repeats for each channel
    bool checkRows = false;    // row check boxes, All Check and clear-all
    int captionX = 26;
    int captionW = 60;
    int valueX = 165;
    int valueW = 122;
    int unitX = 350;
    int top = 0; // added to every row's y
    // The page's own command button (482), which opens another page; 0 none.
    UINT commandText = 0;
    UINT commandBitmap = 2258;
    int commandX = 304;
    int commandW = 97;
    SetupPageId commandPage = SetupPageId::None;
    // Tabs (buttons 470 and up); with tabs, `rows` is the shown tab's table.
    std::vector<TabSpec> tabs;
    UINT tabBitmaps[3] = {2255, 2256, 2257}; // first, middle, last tab
    int tabWidth = 100; // tabs side by side from (2, 0), 24 high
    int onX = 135;
    int offX = 236;
    std::vector<RowSpec> rows;
};

// One row as loaded.
struct RowState {
    int spec = 0;     // index into PageSpec::rows
    UINT index = 0;    // element index (channel)
    int slot = 0;     // screen row: y = 6 + 23 * slot for buttons
    bool shown = false;
    std::string caption;
    std::string value; // list and link rows
    int on = -1;       // On/Off rows: 1 On, 0 Off
    int captionId = 0;
    int valueId = 0;
    int onId = 0;
    int offId = 0;
};

// The first control ids of the standard rows.
constexpr int IDC_SETUP_CHECK_ALL = 480;
constexpr int IDC_SETUP_CLEAR_ALL = 481;
constexpr int IDC_SETUP_COMMAND = 482;
constexpr int IDC_SETUP_ROW_CHECK = 490;
constexpr int IDC_SETUP_SLIDER = 510;
constexpr int IDC_SETUP_EDIT = 530;
constexpr int IDC_SETUP_ON = 550;
constexpr int IDC_SETUP_OFF = 570;
constexpr int IDC_SETUP_CAPTION = 790;
constexpr int IDC_SETUP_VALUE = 806;
constexpr int kSetupRowPitch = 23;
constexpr int kSetupMaxRows = 16;

// The rows a page shows, in order, with their values. Rows hidden by a
// version gate are not read; per-channel rows at or past the channel count
// are loaded but not shown.
std::vector<RowState> LoadRows(const PageSpec& page, const setupdb::SetupImage& image, const PageContext& ctx);

// The checked-rows rule: a change on row r goes to r, and when r is checked
// to every other checked row below `bound` that `eligible` accepts (null:
// all of them; a record page leaves out the rows of disabled channels).
std::vector<int> RowsToWrite(const std::vector<bool>& checked, int row, int bound,
                             bool (*eligible)(const void* cookie, int row) = nullptr, const void* cookie = nullptr);

// Writes the row's value (1 or 0 for On/Off rows, the stored value made from
// item k for list rows) and runs the row's hook. Returns the value stored.
DWORD WriteRow(const PageSpec& page, setupdb::SetupImage& image, const RowState& row, DWORD value);
DWORD StoredForItem(const RowSpec& row, int item);
std::string ValueText(const PageContext& ctx, const RowSpec& row, const std::vector<std::string>& items,
                      DWORD stored);
DWORD ReadRow(const RowSpec& row, const setupdb::SetupImage& image, UINT index);
// Every offset a write of `row` may change: its element and the side
// effects its hook declares.
std::vector<UINT> WriteSet(const RowSpec& spec, const RowState& row);

// The item that value `v` indexes, or an empty text.
std::string ItemText(const std::vector<std::string>& items, DWORD v);

// Seconds of duration item k: 5, 10, 30, 60, 90, 120, 150, 180, 210, 240;
// any other index gives 5.
DWORD DurationChoices(int item);
