// The plain-data side of the motion region, record schedule and schedule
// profile pages: the cell addresses, what each page writes just by opening,
// the slot choosers and summaries of the profiles, and the fills. The pages
// call these functions; the table tests and the fuzz target call the same.
//
// Every byte goes through SetupImage's typed, bounded accessors.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "setup/SetupModel.h"

namespace recgrid {

using setupdb::SetupImage;

// Motion cells: 11 columns by 9 rows of 33 x 32 pixels per camera.
constexpr int kMotionCols = 11;
constexpr int kMotionRows = 9;
constexpr int kMotionCells = kMotionCols * kMotionRows;
constexpr int kMotionCellW = 33;
constexpr int kMotionCellH = 32;
constexpr int kCameras = 16;

// The week: 7 day columns by 24 hour rows of 50 x 15 pixels.
constexpr int kDays = 7;
constexpr int kHours = 24;
constexpr int kHourCellW = 50;
constexpr int kHourCellH = 15;

// Schedule profiles 1-8 are stored; 0 is built in.
constexpr int kProfiles = 9;
constexpr int kSlots = 4;

// Byte of camera n, row r, column c within motion_area, and its offset in
// the image.
constexpr int MotionByte(int camera, int row, int col) { return kMotionCells * camera + kMotionCols * row + col; }
UINT MotionOffset(int camera, int row, int col);
// Byte of day d, hour h within rec_schedule, and its offset in the image.
constexpr int ScheduleByte(int day, int hour) { return kHours * day + hour; }
UINT ScheduleOffset(int day, int hour);

// ---- opening steps ------------------------------------------------------------

// The motion page shows camera n: each of its 99 bytes is written back as 1
// when it was 1 and as 0 otherwise. Returns the values shown (0/1).
std::array<BYTE, kMotionCells> ShowMotionCamera(SetupImage& image, int camera);
// Both schedule pages: an hour above 8 is written back as 8. Returns the
// values shown, day-major.
std::array<BYTE, kDays * kHours> ShowWeek(SetupImage& image);
// The profile page: byte 5 of every stored profile brought in line with the
// level of its first normal slot.
void AlignProfiles(SetupImage& image);

// ---- schedule profiles --------------------------------------------------------

// Slot types as stored.
enum SlotType : int { kNormal = 0, kAlarm = 1, kMotion = 2, kSensor = 3, kAudio = 4, kDetection = 5, kNone = 6 };

// The nine texts of slot 0's chooser ("<Normal> 1".."<Normal> 4", alarm,
// motion, audio, detection, none); slots 1-3 offer the first seven and none.
std::vector<std::string> SlotItems(const PageContext& ctx, int slot);
// What a slot label shows: profile 0 shows the first item on slot 0 and
// "none" on the others; a stored level above 3 or a type 3 or above 6 shows
// an empty text.
std::string SlotText(const SetupImage& image, const PageContext& ctx, int profile, int slot);
// The abbreviation of one slot ("N1 ", "Al ", ...; empty for none and for
// values without one).
std::string SlotAbbreviation(int type, int level);
// The summary of profile 1-8: the slots' abbreviations joined by "+ ", or
// the "none" text when every slot has none. Profile 0 has its fixed text.
std::string ProfileSummary(const SetupImage& image, const PageContext& ctx, int profile);
// Byte 5 of profile p = the level of its first normal slot (kept when none).
void UpdateSummaryByte(SetupImage& image, int profile);
// Item k of slot s's chooser chosen for profile p (1-8). FALSE when the
// answer is not one the chooser gives (nothing written).
BOOL ChooseSlot(SetupImage& image, int profile, int slot, int item);

// ---- fills ---------------------------------------------------------------------

// The hour of a press in the hour band left of the profile page's grid, or
// -1 outside it.
int HourOfBand(int x, int y);
void FillDay(SetupImage& image, int day, int profile);
void FillHour(SetupImage& image, int hour, int profile);
void FillWeek(SetupImage& image, int profile);

} // namespace recgrid
