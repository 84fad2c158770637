/*
 * These functions read and edit a setup image for the recording pages: per-camera motion cells, a
 * week of day-by-hour schedule bytes naming a profile, and schedule profiles. Each stored profile
 * record holds a type byte per slot from byte 0, a level byte per slot from byte 6, and a summary
 * byte at 5. ShowMotionCamera and ShowWeek normalise what they read and write it back, so the
 * image matches what is shown. ChooseSlot edits a profile and then refreshes its summary byte.
 * Profile 0 is fixed and never stored, so stored profile p lives at record p - 1.
 */
#include "setup/RecordGridModel.h"

namespace recgrid {

using setupdb::motion_area;
using setupdb::rec_schedule;
using setupdb::sched_profile;

namespace {

constexpr UINT IDS_NORMAL = 5208;
constexpr UINT IDS_ALARM = 5130, IDS_MOTION = 5131, IDS_AUDIO = 5132, IDS_DETECTION = 5210, IDS_NONE = 5243;

bool StoredProfile(int profile) { return profile >= 1 && profile < kProfiles; }

BYTE ProfileByte(const SetupImage& image, int profile, int b)
{
    return image.Get(sched_profile, static_cast<UINT>(profile - 1), static_cast<UINT>(b));
}

void SetProfileByte(SetupImage& image, int profile, int b, BYTE v)
{
    image.Set(sched_profile, v, static_cast<UINT>(profile - 1), static_cast<UINT>(b));
}

} // namespace

UINT MotionOffset(int camera, int row, int col)
{
    // Motion cells are row-major, so cell (row, col) is index kMotionCols * row + col.
    return motion_area.at.At(static_cast<UINT>(camera), static_cast<UINT>(kMotionCols * row + col));
}

UINT ScheduleOffset(int day, int hour) { return rec_schedule.at.At(static_cast<UINT>(day), static_cast<UINT>(hour)); }

std::array<BYTE, kMotionCells> ShowMotionCamera(SetupImage& image, int camera)
{
    std::array<BYTE, kMotionCells> shown{};
    // ShowMotionCamera: A bad camera yields all zeros. Otherwise any stored byte other than 1
    // becomes 0, both in the image and in the result.
    if (camera < 0 || camera >= kCameras)
        return shown;
    for (int i = 0; i < kMotionCells; ++i) {
        const BYTE v = image.Get(motion_area, static_cast<UINT>(camera), static_cast<UINT>(i)) == 1 ? 1 : 0;
        image.Set(motion_area, v, static_cast<UINT>(camera), static_cast<UINT>(i));
        shown[static_cast<size_t>(i)] = v;
    }
    return shown;
}

std::array<BYTE, kDays * kHours> ShowWeek(SetupImage& image)
{
    std::array<BYTE, kDays * kHours> shown{};
    for (int d = 0; d < kDays; ++d)
        for (int h = 0; h < kHours; ++h) {
            BYTE v = image.Get(rec_schedule, static_cast<UINT>(d), static_cast<UINT>(h));
            // ShowWeek: Values above 8 are clamped and stored back, so a stored 12 shows and stays
            // as 8.
            if (v > 8) {
                v = 8;
                image.Set(rec_schedule, v, static_cast<UINT>(d), static_cast<UINT>(h));
            }
            shown[static_cast<size_t>(ScheduleByte(d, h))] = v;
        }
    return shown;
}

void AlignProfiles(SetupImage& image)
{
    // AlignProfiles refreshes the summary byte of every stored profile, from 1 up to kProfiles -
    // 1.
    for (int p = 1; p < kProfiles; ++p)
        UpdateSummaryByte(image, p);
}

std::vector<std::string> SlotItems(const PageContext& ctx, int slot)
{
    const std::string normal = ctx.Text(IDS_NORMAL);
    std::vector<std::string> items;
    for (int l = 1; l <= 4; ++l)
        items.push_back(normal + " " + std::to_string(l));
    items.push_back(ctx.Text(IDS_ALARM));
    items.push_back(ctx.Text(IDS_MOTION));
    items.push_back(ctx.Text(IDS_AUDIO));
    // SlotItems: Slot 0 gets nine items, with detection before none; other slots get eight. Item 0
    // reads as the normal text followed by " 1". ChooseSlot's item numbers follow this order.
    if (slot == 0)
        items.push_back(ctx.Text(IDS_DETECTION));
    items.push_back(ctx.Text(IDS_NONE));
    return items;
}

std::string SlotText(const SetupImage& image, const PageContext& ctx, int profile, int slot)
{
    if (slot < 0 || slot >= kSlots)
        return {};
    // SlotText: Stored profiles are always looked up in slot 0's list. Profile 0 shows the first
    // normal item in slot 0 and none elsewhere.
    const std::vector<std::string> items = SlotItems(ctx, 0);
    if (profile == 0)
        return slot == 0 ? items[0] : ctx.Text(IDS_NONE);
    if (!StoredProfile(profile))
        return {};
    const int t = ProfileByte(image, profile, slot);
    const int l = ProfileByte(image, profile, 6 + slot);
    switch (t) {
    // Normal levels 0 to 3 pick items 0 to 3; any higher level is passed on as index 99.
    case kNormal: return ItemText(items, static_cast<DWORD>(l <= 3 ? l : 99));
    case kAlarm:
    case kMotion: return ItemText(items, static_cast<DWORD>(t + 3));
    case kAudio:
    case kDetection:
    case kNone: return ItemText(items, static_cast<DWORD>(t + 2));
    default: return {};
    }
}

std::string SlotAbbreviation(int type, int level)
{
    static const char* const normal[4] = {"N1 ", "N2 ", "N3 ", "N4 "};
    switch (type) {
    // SlotAbbreviation: An unknown type or a level outside 0..3 gives an empty string.
    case kNormal: return level >= 0 && level <= 3 ? normal[level] : "";
    case kAlarm: return "Al ";
    case kMotion: return "M ";
    case kSensor: return "S ";
    case kAudio: return "Au ";
    case kDetection: return "D ";
    default: return {};
    }
}

std::string ProfileSummary(const SetupImage& image, const PageContext& ctx, int profile)
{
    if (profile == 0)
        return "N1 (Fixed)";
    if (!StoredProfile(profile))
        return {};
    std::string text;
    for (int s = 0; s < kSlots; ++s) {
        // ProfileSummary: Empty abbreviations are skipped and the rest are joined with "+ ".
        // Normal level 0 then motion reads "N1 + M "; if nothing remains, the none text is
        // returned.
        const std::string a = SlotAbbreviation(ProfileByte(image, profile, s), ProfileByte(image, profile, 6 + s));
        if (a.empty())
            continue;
        if (!text.empty())
            text += "+ ";
        text += a;
    }
    return text.empty() ? ctx.Text(IDS_NONE) : text;
}

void UpdateSummaryByte(SetupImage& image, int profile)
{
    if (!StoredProfile(profile))
        return;
    for (int s = 0; s < kSlots; ++s)
        if (ProfileByte(image, profile, s) == kNormal) {
            SetProfileByte(image, profile, 5, ProfileByte(image, profile, 6 + s));
            return;
        }
}

BOOL ChooseSlot(SetupImage& image, int profile, int slot, int item)
{
    if (!StoredProfile(profile) || slot < 0 || slot >= kSlots || item < 0)
        return FALSE;
    // ChooseSlot: Items 0 to 3 set a normal slot with that level. Later items leave the level byte
    // alone.
    if (item < 4) {
        SetProfileByte(image, profile, slot, kNormal);
        SetProfileByte(image, profile, 6 + slot, static_cast<BYTE>(item));
    } else {
        static const int first[5] = {kAlarm, kMotion, kAudio, kDetection, kNone};
        static const int other[4] = {kAlarm, kMotion, kAudio, kNone};
        const int k = item - 4;
        // The tables follow SlotItems, so item 7 is detection on slot 0 but none on slot 2. Item 8
        // is accepted only on slot 0.
        if (slot == 0 ? k >= 5 : k >= 4)
            return FALSE;
        SetProfileByte(image, profile, slot, static_cast<BYTE>(slot == 0 ? first[k] : other[k]));
    }
    UpdateSummaryByte(image, profile);
    return TRUE;
}

int HourOfBand(int x, int y)
{
    // HourOfBand: Points outside the band give -1. Hours are 15 pixels tall from y 40, so y 100
    // gives (100 - 40) / 15 = 4 and y 399 gives 23.
    if (x < 11 || x > 63 || y < 39 || y > 399)
        return -1;
    const int h = (y - 40) / 15; // toward zero: y 39 is hour 0
    // A result at or past kHours is also rejected.
    return h >= 0 && h < kHours ? h : -1;
}

void FillDay(SetupImage& image, int day, int profile)
{
    // FillDay: The profile is written as a byte without a range check; only the day is checked.
    if (day < 0 || day >= kDays)
        return;
    for (int h = 0; h < kHours; ++h)
        image.Set(rec_schedule, static_cast<BYTE>(profile), static_cast<UINT>(day), static_cast<UINT>(h));
}

void FillHour(SetupImage& image, int hour, int profile)
{
    // FillHour sets one hour across all days; a bad hour does nothing.
    if (hour < 0 || hour >= kHours)
        return;
    for (int d = 0; d < kDays; ++d)
        image.Set(rec_schedule, static_cast<BYTE>(profile), static_cast<UINT>(d), static_cast<UINT>(hour));
}

void FillWeek(SetupImage& image, int profile)
{
    for (int d = 0; d < kDays; ++d)
        FillDay(image, d, profile);
}

} // namespace recgrid
