// The plain-data side of the record pages: which bytes a record kind page,
// Copy Cam, the general record page, the preset page and the auto-delete
// page read, what each of them shows for a stored value, which items each
// picker gets and what each answer writes. No widget appears here: the
// pages call these functions, and the table tests call the same ones.
//
// Every byte goes through the typed, bounded accessors of SetupImage; a
// stored value that selects a text is looked up with ItemText, so a value
// outside its table shows nothing and reads nothing past it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "setup/SetupModel.h"

namespace recpages {

using setupdb::Field;
using setupdb::SetupImage;
using setupdb::u8;

// What the record pages know when they open: the page's load context plus
// the frame's recorder flags.
struct RecordContext {
    int channels = 16; // clamped to 0..16 where rows are concerned
    int recType = 0;
    BYTE dbMajor = 0;
    BYTE dbMinor = 0;
    BYTE all960H = 0;
    BYTE mixedChannels = 0;
    BYTE hideRecordRow = 0;
    std::array<BYTE, 16> analog{};
    const PageContext* page = nullptr; // texts; null gives empty texts

    std::string Text(UINT id) const { return page ? page->Text(id) : std::string(); }
    int Rows() const { return channels < 0 ? 0 : channels > 16 ? 16 : channels; }
    bool AnalogRow(int ch) const { return ch >= 0 && ch < 16 && mixedChannels == 1 && analog[ch] == 1; }
};

// ---------------------------------------------------------------------------
// Record kind pages (kinds 0, 1, 2, 4, 5)

enum KindTab { kTabResolution = 0, kTabRate = 1, kTabAudio = 2, kTabFourth = 3 };

// The bytes of one kind: kind 0 reads normal profile `profile`.
struct KindFields {
    int kind = 2;
    int profile = 0;

    Field<u8> Res(int ch) const;
    Field<u8> Rate(int ch) const; // kind 5: the On byte
    Field<u8> Audio(int ch) const;
    Field<u8> Sens(int ch) const; // kinds 2 and 4
    Field<u8> Days() const;       // kind 5
    bool HasSens() const { return kind == 2 || kind == 4; }
};

bool IsKindPage(int kind); // 0, 1, 2, 4, 5

// Rows the Audio tab shows.
int AudioRows(int channels, int recType);
// The first tab a kind page opens on, and whether its Resolution tab is
// usable.
int FirstTab(int kind, int initialTab, const RecordContext& rc);
bool ResolutionTabEnabled(int kind, const RecordContext& rc);
// Kind 1's More button.
bool MoreShown(const RecordContext& rc);

// Texts of the resolution choices: "D1", "2CIF", "CIF", "720P", "1080P", "960H".
const std::vector<std::string>& ResolutionChoices();
// What a row's resolution picker offers (five items for 960H rows).
std::vector<std::string> ResolutionItems(const RecordContext& rc, int row);

// The opening steps of a tab: the writes that opening it makes.
//   Rate (On/Off on kind 5): 0 into the rate (On) byte of each camera whose
//   cam_enable is 0. Audio: 0 into the audio byte of each row whose rate is 0
//   (kind 5: whose On byte is not 1).
void OpenTab(SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab);

// One row as a tab shows it.
struct KindRowView {
    bool shown = false;       // check box and caption
    bool checkEnabled = true;
    bool onOffShown = false;
    bool onOffEnabled = true;
    int on = 0;               // 1 On, 0 Off
    bool sliderShown = false;
    bool sliderEnabled = true;
    int sliderMax = 0;
    int slider = 0;
    std::string sliderText;
    bool resShown = false;
    std::string resText;
};
KindRowView ViewRow(const SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab, int row);
// Kind 5's Days tab: slider position and its text.
int DaysPosition(const SetupImage& image, const KindFields& kf);
std::string DaysText(const RecordContext& rc, int days);
std::string RateText(const RecordContext& rc, int rate);
std::string SensText(const RecordContext& rc, int position);

// The check marks All Check sets in a tab.
std::array<bool, 16> CheckAll(const SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab);

// Resolution item k chosen on `row`: writes the checked rows. Returns the
// rows written.
std::vector<int> ChooseResolution(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                                  const std::array<bool, 16>& checked, int row, int item);
// A slider moved to `position`; returns the position the rows show and the
// rows written (none in a tab without row sliders).
struct SliderResult {
    int position = 0;
    std::vector<int> rows;
};
SliderResult MoveSlider(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                        const std::array<bool, 16>& checked, int tab, int row, int position);
// On or Off pressed on `row`; returns the rows written.
std::vector<int> PressOnOff(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                            const std::array<bool, 16>& checked, int tab, int row, bool on);
// Days slider quantisation: 5 steps, 5..90.
int QuantiseDays(int position);

// ---------------------------------------------------------------------------
// Copy Cam

enum class CopyResult { NoTarget, Refused, Copied };
// Copies camera `source`'s settings of `kind` (kind 0: within `profile`) to
// the targets below the channel count. Written whole or not at all.
CopyResult CopyCam(SetupImage& image, const RecordContext& rc, int kind, int profile, int source,
                   const std::array<bool, 16>& targets);

// ---------------------------------------------------------------------------
// General record page

constexpr int kGeneralRows = 14;
// Label text of row r as the page opens (display clamps only).
std::string GeneralValueText(const SetupImage& image, const RecordContext& rc, int row);
std::string GeneralName(const RecordContext& rc, int row);
// The row whose value label sends `code`, or -1.
int GeneralRowOfCode(int code);
inline int GeneralCode(int row) { return 2 * row + 2; }
bool GeneralIsNumber(int row);
// The list picker's items and width for a list row.
std::vector<std::string> GeneralItems(const SetupImage& image, const RecordContext& rc, int row);
int GeneralWidth(int row);
// Pre-event rate limit of a pre-event resolution.
int PreEventLimit(int resolution);
// Screen slot of row r (-1 hidden) and the value label's y.
int GeneralSlot(const RecordContext& rc, int row);
// An answer: the rows whose label must be read again.
std::vector<int> GeneralListChosen(SetupImage& image, const RecordContext& rc, int code, int item);
std::vector<int> GeneralNumberEntered(SetupImage& image, const RecordContext& rc, int code, int value);

// ---------------------------------------------------------------------------
// Preset page

// Labels 794-804 are codes 4-14: 4-7 numbers, 8-11 modes, 13 sensor type,
// 14 second sensor setting.
std::string PresetLabelText(const SetupImage& image, const RecordContext& rc, int camera, int code);
std::vector<std::string> PresetItems(const RecordContext& rc, int code);
// Returns the codes whose labels change.
std::vector<int> PresetListChosen(SetupImage& image, const RecordContext& rc, int camera, int code, int item);
// The value edit of slot s committed: returns the value stored.
int PresetValueEdited(SetupImage& image, int camera, int slot, const std::string& text);
// Camera buttons the page shows.
int PresetCameraButtons(const RecordContext& rc);

// ---------------------------------------------------------------------------
// Auto-delete page

std::string AutoDeleteText(const RecordContext& rc, int days);
int AutoDeletePosition(const SetupImage& image);
void AutoDeleteMoved(SetupImage& image, int position);

} // namespace recpages
