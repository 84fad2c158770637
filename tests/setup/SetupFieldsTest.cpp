// The field table checked against the recorder's image layout, written out by
// hand here from the layout description rather than from the header.
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "setup/SetupFields.h"

using namespace setupdb;

namespace {

// Walks kAllFields in order and returns the first entry whose name equals `name`, or nullptr. A
// row naming a field the table lacks then fails the caller's ASSERT_NE.
const FieldInfo* Find(std::string_view name)
{
    for (const FieldInfo& f : kAllFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// One row written out from the layout. `elements` counts every element across both dimensions
// (motion_area is 16 × 99), and `width` is the bytes in one element.
struct Expected {
    const char* name;
    Kind kind;
    u32 offset; // first element
    u32 elements;
    u32 width;
};

TEST(SetupFields, TableMatchesTheLayout)
{
    // The xuser rows start six users into their block's formula. For one-byte fields that is base
    // + 6, and for 32-byte texts it is base + 6 × 32. So xuser_right begins at 5424, and its 21 ×
    // 8 elements are users 6 to 26 with eight rights each.
    const Expected rows[] = {
        {"db_major_ver", Kind::U8, 0, 1, 1},
        {"db_minor_ver", Kind::U8, 1, 1, 1},
        {"dvr_time", Kind::U32, 4, 1, 4},
        {"cam_covert", Kind::U8, 72, 16, 1},
        {"cam_title", Kind::Text, 88, 16, 32},
        {"evt_disp_duration", Kind::U8, 604, 16, 1},
        {"pre_event_time", Kind::U16, 648, 1, 2},
        {"post_event_time", Kind::U16, 650, 1, 2},
        {"rec_k1_rate", Kind::U8, 688, 16, 1},
        {"rec_k2_sens", Kind::U8, 752, 16, 1},
        {"motion_area", Kind::U8, 768, 16 * 99, 1},
        {"rec_k3_audio", Kind::U8, 2368, 16, 1},
        {"rec_schedule", Kind::U8, 2384, 7 * 24, 1},
        {"rec_k5_days", Kind::U8, 2648, 1, 1},
        {"rec_priority", Kind::U8, 2652, 5, 1},
        {"basic_resolution", Kind::U8, 2668, 1, 1},
        {"user_name_v1", Kind::Text, 2768, 5, 32},
        {"user_pass_v1", Kind::Text, 2928, 5, 32},
        {"auto_delete_days", Kind::U8, 3104, 1, 1},
        {"kbd_baud", Kind::U8, 3188, 16, 1},
        {"dst_start", Kind::U8, 3206, 6, 1},
        {"dst_offset", Kind::U8, 3218, 2, 1},
        {"dst_changed", Kind::U8, 3220, 1, 1},
        {"mail_text", Kind::Text, 3512, 4, 128},
        {"mail_mode", Kind::U8, 4024, 1, 1},
        {"mail_on_event", Kind::U8, 4028, 4, 1},
        {"event_action", Kind::U8, 4032, 4, 1},
        {"ntp_option", Kind::U8, 4040, 1, 1},
        {"rec_res", Kind::U8, 4044, 96, 1},
        {"ntp_default_name", Kind::Text, 4148, 1, 32},
        {"ntp_server_ip", Kind::U8, 4180, 4, 1},
        {"ntp_server_name", Kind::Text, 4184, 1, 32},
        {"pan_low", Kind::U16, 4320, 16, 2},
        {"tilt_high", Kind::U16, 4416, 16, 2},
        {"basic_choice", Kind::U32, 4452, 1, 4},
        {"alarm_mode", Kind::U32, 4456, 1, 4},
        {"action_duration", Kind::U32, 4460, 1, 4},
        {"smart_opt", Kind::U8, 4518, 1, 1},
        {"mail_on_event_t5", Kind::U8, 4519, 1, 1},
        {"event_action_t5", Kind::U8, 4520, 1, 1},
        {"user_right", Kind::U8, 4524, 64, 1},
        {"user_pass", Kind::Text, 4852, 8, 32},
        {"user_flag_b", Kind::U8, 5116, 8, 1},
        {"preset_no", Kind::U8, 5132, 64, 1},
        {"preset_value", Kind::U16, 5260, 64, 2},
        {"archive_pass", Kind::Text, 5388, 1, 32},
        {"xuser_right", Kind::U8, 5418 + 6, 21 * 8, 1},
        {"event_overview", Kind::U8, 5420, 1, 1},
        {"xuser_name", Kind::Text, 5682 + 6 * 32, 21, 32},
        {"xuser_group", Kind::U8, 5818 + 6, 21, 1},
        {"xuser_pass", Kind::Text, 7282 + 6 * 32, 21, 32},
        {"xuser_logout", Kind::U8, 9068 + 6, 21, 1},
        {"xuser_flag_b", Kind::U8, 9118 + 6, 21, 1},
        {"user_live_ch", Kind::U8, 9176, 27 * 16, 1},
        {"mail_on_event_t3", Kind::U8, 10104, 1, 1},
        {"event_action_t3", Kind::U8, 10105, 1, 1},
        {"user_flag", Kind::U8, 10108, 27, 1},
        {"basic_size_k", Kind::U32, 10168, 1, 4},
        {"cam_enable", Kind::U8, 10172, 16, 1},
        {"etc_value", Kind::U32, 10188, 1, 4},
        {"mail_schedule", Kind::U8, 10192, 13, 1},
        {"mail_attach_ch", Kind::U8, 10208, 16, 1},
        {"alarm_timer_mode", Kind::U8, 10236, 1, 1},
        {"alarm_timer_duration", Kind::U32, 10240, 1, 4},
        {"key_switch_input", Kind::U8, 10249, 1, 1},
        {"sensor_mode2", Kind::U8, 10268, 16, 1},
        {"etc_onoff", Kind::U8, 10287, 1, 1},
        {"normal_profile", Kind::U8, 10288, 4 * 48, 1},
        {"sched_profile", Kind::U8, 10480, 8 * 16, 1},
        {"vga_output", Kind::U8, 10609, 1, 1},
        {"evt_ch_mask", Kind::U8, 10612, 64, 1},
        {"evt_sys_mask_t4", Kind::U8, 10676, 1, 1},
        {"evt_sys_mask_t5", Kind::U8, 10677, 1, 1},
        {"relay_duration", Kind::U8, 10679, 4, 1},
        {"relay_mode", Kind::U8, 10683, 4, 1},
        {"cam_title_w", Kind::Utf16, 11372, 16, 128},
    };
    // SCOPED_TRACE puts the row's name on every failure the row reports.
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        const FieldInfo* f = Find(e.name);
        // ASSERT_NE returns from the whole test, so once one name is missing, the rows after it go
        // unchecked.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, e.kind);
        EXPECT_EQ(f->at.Begin(), e.offset);
        EXPECT_EQ(f->at.Elements(), e.elements);
        EXPECT_EQ(f->width, e.width);
    }
}

// Each case gives an index pair and the byte offset At must return. For example, motion_area (3,
// 27) is 768 + 99 × 3 + 27 = 1092. For the two-byte preset_value, index 14 is 5260 + 14 × 2 =
// 5288.
TEST(SetupFields, ElementsOfTablesAndUserBlocks)
{
    struct Case {
        Layout at;
        u32 i, j, offset;
    };
    const Case cases[] = {
        {motion_area.at, 3, 11 * 2 + 5, 768 + 99 * 3 + 11 * 2 + 5},
        {rec_schedule.at, 6, 23, 2384 + 24 * 6 + 23},
        {rec_res.at, 1, 4, 4060 + 4},
        {preset_value.at, 4 * 3 + 2, 0, 5260 + 8 * 3 + 2 * 2},
        {pan_high.at, 15, 0, 4352 + 30},
        {user_right.at, 5, 7, 4524 + 8 * 7 + 5},
        {xuser_right.at, 6, 0, 5424},
        {xuser_right.at, 26, 7, 5418 + 50 * 7 + 26},
        {xuser_name.at, 26, 0, 5682 + 32 * 26},
        {xuser_pass.at, 6, 0, 7282 + 32 * 6},
        {user_live_ch.at, 26, 15, 9176 + 16 * 26 + 15},
        {normal_profile.at, 2, 16 + 3, 10288 + 48 * 2 + 16 + 3},
        {sched_profile.at, 7, 9, 10480 + 16 * 7 + 9},
        {evt_ch_mask.at, 3, 15, 10612 + 16 * 3 + 15},
        {cam_title_w.at, 15, 0, 11372 + 128 * 15},
        {cam_title.at, 15, 0, 88 + 32 * 15},
        {mail_text.at, 3, 0, 3512 + 384},
    };
    for (const Case& c : cases) {
        // The expected offset is streamed so that a failed Has shows which case it came from.
        EXPECT_TRUE(c.at.Has(c.i, c.j)) << c.offset;
        EXPECT_EQ(c.at.At(c.i, c.j), c.offset);
    }
    // Users 0-5 have no place in the second account block.
    EXPECT_FALSE(xuser_right.at.Has(5, 0));
    // The text block likewise has no slot for user 0.
    EXPECT_FALSE(xuser_name.at.Has(0, 0));
    // User 27 is past the last declared user, 26.
    EXPECT_FALSE(xuser_pass.at.Has(27, 0));
    // The second index of user_right runs only from 0 to 7.
    EXPECT_FALSE(user_right.at.Has(0, 8));
}

// The scattered tables follow page order, not image order: the spot offsets jump between the 600s,
// 5100s, 5400s and 10200s.
TEST(SetupFields, ScatteredRowsInPageOrder)
{
    const u32 spot[14] = {636, 10228, 10229, 10230, 637, 638, 10610, 5124, 5421, 5422, 5125, 5126, 639, 10224};
    for (int r = 0; r < 14; ++r)
        EXPECT_EQ(kSpotRows[r].at.offset, spot[r]) << r;
    // Each list is four consecutive bytes, then the t5 byte, then the t3 byte.
    const u32 mail[6] = {4028, 4029, 4030, 4031, 4519, 10104};
    const u32 action[6] = {4032, 4033, 4034, 4035, 4520, 10105};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(kMailOnEventRows[k].at.offset, mail[k]) << k;
        EXPECT_EQ(kEventActionRows[k].at.offset, action[k]) << k;
    }
    // Both positions fall inside mail_schedule (10192, 13 bytes): 10202 is its element 10 and
    // 10201 is its element 9.
    EXPECT_EQ(mail_schedule.at.At(kMailTimeAt[3]), 10202u);
    EXPECT_EQ(mail_schedule.at.At(kMailWeekdayAt), 10201u);
}

// Every byte below 13,420 is in exactly one place: one declared element, a
// byte the layout leaves to the recorder, or room the user tables keep for
// users they do not have (the formulas for users 0-5 and 27-49).
TEST(SetupFields, EveryKnownByteCoveredOnce)
{
    // owner[b] is the index in kAllFields of the field that declares byte b, or -1 while no field
    // has claimed it.
    std::vector<int> owner(kKnownEnd, -1);
    for (int n = 0; n < static_cast<int>(std::size(kAllFields)); ++n) {
        const FieldInfo& f = kAllFields[n];
        // The loop starts at `first`, so elements a field does not declare (xuser users 0 to 5)
        // claim no bytes.
        for (u32 i = f.at.first; i < f.at.count; ++i)
            for (u32 j = 0; j < f.at.count2; ++j)
                for (u32 b = 0; b < f.width; ++b) {
                    const u32 at = f.at.At(i, j) + b;
                    // The ASSERT stops the test before owner is indexed past kKnownEnd.
                    ASSERT_LT(at, kKnownEnd) << f.name;
                    EXPECT_EQ(owner[at], -1) << f.name << " overlaps " << kAllFields[owner[at]].name << " at " << at;
                    // A byte claimed twice has already failed the EXPECT above. This assignment
                    // keeps the later field as its owner.
                    owner[at] = n;
                }
    }

    std::vector<bool> uncovered(kKnownEnd, false);
    // These are inclusive byte ranges the layout leaves to the recorder. {5127, 5127} is a single
    // byte.
    const std::pair<u32, u32> listed[] = {
        {601, 603},     {640, 643},     {654, 655},     {2600, 2615},   {2649, 2651},   {2657, 2659},
        {2662, 2667},   {2669, 2767},   {3105, 3107},   {3221, 3503},   {4025, 4027},   {4036, 4039},
        {4041, 4043},   {4142, 4143},   {4145, 4147},   {4220, 4319},   {4468, 4515},   {4521, 4523},
        {5127, 5127},   {5130, 5131},   {5423, 5423},   {9168, 9175},   {9976, 10103},  {10106, 10107},
        {10158, 10167}, {10205, 10207}, {10225, 10227}, {10231, 10231}, {10234, 10235}, {10237, 10239},
        {10244, 10247}, {10250, 10267}, {10608, 10608}, {10611, 10611}, {10678, 10678}, {10687, 11371},
        {8882, 9067}, // left out of the layout's own list, covered by no field all the same
    };
    for (auto [from, to] : listed)
        for (u32 b = from; b <= to; ++b) {
            // A reserved range must not also be declared by a field.
            EXPECT_EQ(owner[b], -1) << "byte " << b << " is left to the recorder but " << kAllFields[owner[b]].name
                                    << " declares it";
            uncovered[b] = true;
        }

    // This marks every slot the user-table formulas give to users 0 to 49, whether or not a field
    // declares that user. For example, user 30's name occupies 5682 + 960 through 5682 + 991.
    std::vector<bool> room(kKnownEnd, false);
    for (u32 i = 0; i < 50; ++i) {
        for (u32 k = 0; k < 8; ++k)
            room[5418 + 50 * k + i] = true;
        room[5818 + i] = room[9068 + i] = room[9118 + i] = room[10108 + i] = true;
        for (u32 b = 0; b < 32; ++b)
            room[5682 + 32 * i + b] = room[7282 + 32 * i + b] = true;
        for (u32 ch = 0; ch < 16; ++ch)
            room[9176 + 16 * i + ch] = true;
    }
    // A byte passes if it is owned, reserved or inside a user table's room. Room may overlap owned
    // bytes, so this loop checks only that nothing is left bare; double claims are caught by the
    // owner loop.
    for (u32 b = 0; b < kKnownEnd; ++b)
        EXPECT_TRUE(owner[b] != -1 || uncovered[b] || room[b]) << "byte " << b << " belongs to nothing";
}

} // namespace
