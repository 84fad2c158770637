// Every field of the recorder's setup image, declared once with its place,
// type and count. Pages name these declarations and never an offset: the
// compile-time checks at the end of this file then hold for every byte any
// page can touch (inside the known part of the image, and inside a swap run
// whenever it is wider than a byte).
//
// The image is a flat record of bytes. Multi-byte numbers are big-endian on
// the wire and host order while the setup frame is open (see SetupImage.h);
// the UTF-16 titles stay big-endian all the time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace setupdb {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// Size of the copy the main window holds, and the end of the fields the
// client knows. Everything from kKnownEnd on goes back as received.
inline constexpr u32 kImageSize = 64872;
inline constexpr u32 kKnownEnd = 13420;

// Where the elements of a field lie: element (i, j) at
// offset + stride * i + stride2 * j, for first <= i < count and j < count2.
// `first` exists for the tables of users 6-26, which are addressed with the
// user's own index: the formula gives other fields' bytes for users 0-5.
struct Layout {
    u32 offset = 0;
    u32 count = 1;
    u32 stride = 0;
    u32 count2 = 1;
    u32 stride2 = 0;
    u32 first = 0;

    constexpr bool Has(u32 i, u32 j) const { return i >= first && i < count && j < count2; }
    constexpr u32 At(u32 i, u32 j = 0) const { return offset + stride * i + stride2 * j; }
    constexpr u32 Begin() const { return At(first, 0); }
    constexpr u32 Elements() const { return (count - first) * count2; }
};

// A number of one, two or four bytes, or an array of them.
template <typename T>
struct Field {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    using Value = T;
    static constexpr u32 kWidth = sizeof(T);
    const char* name;
    Layout at;
};

// A NUL-terminated Latin-1 text in a slot of `bytes` bytes; it holds at most
// bytes - 1 characters.
struct TextField {
    const char* name;
    Layout at;
    u32 bytes;
};

// A UTF-16 big-endian text in a slot of 64 units; at most 63 of them are
// characters.
struct Utf16Field {
    static constexpr u32 kUnits = 64;
    static constexpr u32 kBytes = 2 * kUnits;
    const char* name;
    Layout at;
};

// Bits 0 .. bits - 1 of a byte field, one flag each: bit k of element (i, j).
struct BitField {
    const char* name;
    Field<u8> byte;
    u32 bits;
};

// The one shape every kind of field reduces to, for the checks and tests.
enum class Kind : u8 { U8, U16, U32, Text, Utf16 };

struct FieldInfo {
    const char* name;
    Kind kind;
    u32 width; // bytes of one element
    Layout at;

    // One past the last byte of the last element.
    constexpr u32 End() const { return at.At(at.count - 1, at.count2 - 1) + width; }
};

template <typename T>
constexpr FieldInfo Info(const Field<T>& f)
{
    return {f.name, sizeof(T) == 1 ? Kind::U8 : sizeof(T) == 2 ? Kind::U16 : Kind::U32, sizeof(T), f.at};
}
constexpr FieldInfo Info(const TextField& f) { return {f.name, Kind::Text, f.bytes, f.at}; }
constexpr FieldInfo Info(const Utf16Field& f) { return {f.name, Kind::Utf16, Utf16Field::kBytes, f.at}; }

// One element of an array field as a field of its own, for pages whose rows
// are scattered over several fields.
constexpr Field<u8> ElementOf(const Field<u8>& f, u32 i = 0) { return {f.name, {f.at.At(i, 0)}}; }

// The field table. One list feeds both the declarations and kAllFields, so no
// declared field can escape the checks below. Layout arguments are
// {offset, count, stride, count2, stride2, first}.
//
// Names shared by several places in the image carry the place that tells
// them apart: the spot rows by offset, the event rows by event type.
#define RZ_SETUP_FIELD_TABLE(X)                                                 \
    /* format version and the recorder's own settings */                        \
    X(Field<u8>, db_major_ver, {0})                                             \
    X(Field<u8>, db_minor_ver, {1})                                             \
    X(Field<u8>, video_format, {2})                                             \
    X(Field<u8>, dvr_id, {3})                                                   \
    X(Field<u32>, dvr_time, {4})                                                \
    /* cameras */                                                               \
    X(Field<u8>, cam_hue, {8, 16, 1})                                           \
    X(Field<u8>, cam_saturation, {24, 16, 1})                                   \
    X(Field<u8>, cam_contrast, {40, 16, 1})                                     \
    X(Field<u8>, cam_brightness, {56, 16, 1})                                   \
    X(Field<u8>, cam_covert, {72, 16, 1})                                       \
    X(TextField, cam_title, {88, 16, 32}, 32)                                   \
    X(Field<u8>, evt_disp_mode, {600})                                          \
    X(Field<u8>, evt_disp_duration, {604, 16, 1})                               \
    X(Field<u8>, evt_disp_on, {620, 16, 1})                                     \
    X(Field<u8>, spot_choice_636, {636})                                        \
    X(Field<u8>, spot_onoff_637, {637, 2, 1})                                   \
    X(Field<u8>, spot_choice_639, {639})                                        \
    /* general record settings */                                               \
    X(Field<u8>, pre_event_res, {644})                                          \
    X(Field<u8>, watermark, {645})                                              \
    X(Field<u8>, overwrite, {646})                                              \
    X(Field<u8>, pre_event_fps, {647})                                          \
    X(Field<u16>, pre_event_time, {648})                                        \
    X(Field<u16>, post_event_time, {650})                                       \
    X(Field<u8>, video_quality, {652})                                          \
    X(Field<u8>, codec_mode, {653})                                             \
    /* record kinds */                                                          \
    X(Field<u8>, rec_k0_rate, {656, 16, 1})                                     \
    X(Field<u8>, rec_k0_audio, {672, 16, 1})                                    \
    X(Field<u8>, rec_k1_rate, {688, 16, 1})                                     \
    X(Field<u8>, rec_k1_audio, {704, 16, 1})                                    \
    X(Field<u8>, rec_k2_rate, {720, 16, 1})                                     \
    X(Field<u8>, rec_k2_audio, {736, 16, 1})                                    \
    X(Field<u8>, rec_k2_sens, {752, 16, 1})                                     \
    /* (camera, 11 * row + column) */                                           \
    X(Field<u8>, motion_area, {768, 16, 99, 99, 1})                             \
    X(Field<u8>, rec_k3_rate, {2352, 16, 1})                                    \
    X(Field<u8>, rec_k3_audio, {2368, 16, 1})                                   \
    /* (day, hour) */                                                           \
    X(Field<u8>, rec_schedule, {2384, 7, 24, 24, 1})                            \
    X(Field<u8>, rec_k4_rate, {2552, 16, 1})                                    \
    X(Field<u8>, rec_k4_audio, {2568, 16, 1})                                   \
    X(Field<u8>, rec_k4_sens, {2584, 16, 1})                                    \
    X(Field<u8>, rec_k5_on, {2616, 16, 1})                                      \
    X(Field<u8>, rec_k5_audio, {2632, 16, 1})                                   \
    X(Field<u8>, rec_k5_days, {2648})                                           \
    X(Field<u8>, rec_priority, {2652, 5, 1})                                    \
    /* basic page */                                                            \
    X(Field<u8>, language, {2660})                                              \
    X(Field<u8>, date_format, {2661})                                           \
    X(Field<u8>, basic_resolution, {2668})                                      \
    /* accounts of the old layout: slots 0-4 */                                 \
    X(TextField, user_name_v1, {2768, 5, 32}, 32)                               \
    X(TextField, user_pass_v1, {2928, 5, 32}, 32)                               \
    X(Field<u8>, sensor_type, {3088, 16, 1})                                    \
    X(Field<u8>, auto_delete_days, {3104})                                      \
    /* PTZ and its controller */                                                \
    X(Field<u8>, ptz_id, {3108, 16, 1})                                         \
    X(Field<u8>, ptz_protocol, {3124, 16, 1})                                   \
    X(Field<u8>, ptz_baud, {3140, 16, 1})                                       \
    X(Field<u8>, kbd_id, {3156, 16, 1})                                         \
    X(Field<u8>, kbd_protocol, {3172, 16, 1})                                   \
    X(Field<u8>, kbd_baud, {3188, 16, 1})                                       \
    /* daylight saving */                                                       \
    X(Field<u8>, dst_rule, {3204})                                              \
    X(Field<u8>, dst_mode, {3205})                                              \
    X(Field<u8>, dst_start, {3206, 6, 1})                                       \
    X(Field<u8>, dst_end, {3212, 6, 1})                                         \
    X(Field<u8>, dst_offset, {3218, 2, 1})                                      \
    X(Field<u8>, dst_changed, {3220})                                           \
    /* converted with the rest, never read or written */                        \
    X(Field<u32>, reserved_3504, {3504, 2, 4})                                  \
    /* e-mail and event actions */                                              \
    X(TextField, mail_text, {3512, 4, 128}, 128)                                \
    X(Field<u8>, mail_mode, {4024})                                             \
    /* event types 0, 1, 2 and 4 */                                             \
    X(Field<u8>, mail_on_event, {4028, 4, 1})                                   \
    X(Field<u8>, event_action, {4032, 4, 1})                                    \
    /* time server and record resolution */                                     \
    X(Field<u8>, ntp_option, {4040})                                            \
    /* (kind, channel) */                                                       \
    X(Field<u8>, rec_res, {4044, 6, 16, 16, 1})                                 \
    X(Field<u8>, ntp_city, {4140})                                              \
    X(Field<u8>, ntp_mode, {4141})                                              \
    X(Field<u8>, ntp_server_kind, {4144})                                       \
    X(TextField, ntp_default_name, {4148}, 32)                                  \
    X(Field<u8>, ntp_server_ip, {4180, 4, 1})                                   \
    X(TextField, ntp_server_name, {4184}, 32)                                   \
    X(Field<u16>, reserved_4216, {4216, 2, 2})                                  \
    /* PTZ limits */                                                            \
    X(Field<u16>, pan_low, {4320, 16, 2})                                       \
    X(Field<u16>, pan_high, {4352, 16, 2})                                      \
    X(Field<u16>, tilt_low, {4384, 16, 2})                                      \
    X(Field<u16>, tilt_high, {4416, 16, 2})                                     \
    X(Field<u32>, reserved_4448, {4448})                                        \
    X(Field<u32>, basic_choice, {4452})                                         \
    X(Field<u32>, alarm_mode, {4456})                                           \
    X(Field<u32>, action_duration, {4460})                                      \
    X(Field<u32>, reserved_4464, {4464})                                        \
    /* smart page, event type 5 */                                              \
    X(Field<u8>, smart_on, {4516})                                              \
    X(Field<u8>, smart_level, {4517})                                           \
    X(Field<u8>, smart_opt, {4518})                                             \
    X(Field<u8>, mail_on_event_t5, {4519})                                      \
    X(Field<u8>, event_action_t5, {4520})                                       \
    /* accounts, users 0-5; rights as (user, right row) */                      \
    X(Field<u8>, user_right, {4524, 8, 1, 8, 8})                                \
    X(Field<u8>, user_group, {4588, 8, 1})                                      \
    X(TextField, user_name, {4596, 8, 32}, 32)                                  \
    X(TextField, user_pass, {4852, 8, 32}, 32)                                  \
    X(Field<u8>, user_logout, {5108, 8, 1})                                     \
    X(Field<u8>, user_flag_b, {5116, 8, 1})                                     \
    X(Field<u8>, spot_choice_5124, {5124, 3, 1})                                \
    X(Field<u8>, nonalarm_res, {5128})                                          \
    X(Field<u8>, nonalarm_fps, {5129})                                          \
    /* presets, 4 * camera + slot */                                            \
    X(Field<u8>, preset_no, {5132, 64, 1})                                      \
    X(Field<u8>, preset_mode, {5196, 64, 1})                                    \
    X(Field<u16>, preset_value, {5260, 64, 2})                                  \
    X(TextField, archive_pass, {5388}, 32)                                      \
    /* accounts, users 6-26 by their own index; rights as (user, right row) */  \
    X(Field<u8>, xuser_right, {5418, 27, 1, 8, 50, 6})                          \
    X(Field<u8>, event_overview, {5420})                                        \
    X(Field<u8>, spot_choice_5421, {5421, 2, 1})                                \
    X(TextField, xuser_name, {5682, 27, 32, 1, 0, 6}, 32)                       \
    X(Field<u8>, xuser_group, {5818, 27, 1, 1, 0, 6})                           \
    X(TextField, xuser_pass, {7282, 27, 32, 1, 0, 6}, 32)                       \
    X(Field<u8>, xuser_logout, {9068, 27, 1, 1, 0, 6})                          \
    X(Field<u8>, xuser_flag_b, {9118, 27, 1, 1, 0, 6})                          \
    /* (user 0-26, channel) */                                                  \
    X(Field<u8>, user_live_ch, {9176, 27, 16, 16, 1})                           \
    /* event type 3 */                                                          \
    X(Field<u8>, mail_on_event_t3, {10104})                                     \
    X(Field<u8>, event_action_t3, {10105})                                      \
    X(Field<u8>, user_flag, {10108, 27, 1})                                     \
    X(Field<u32>, basic_size_k, {10168})                                        \
    X(Field<u8>, cam_enable, {10172, 16, 1})                                    \
    X(Field<u32>, etc_value, {10188})                                           \
    /* hh mm ss at 0, 3, 6 and 10; weekday at 9 */                              \
    X(Field<u8>, mail_schedule, {10192, 13, 1})                                 \
    X(Field<u8>, mail_attach_ch, {10208, 16, 1})                                \
    X(Field<u8>, spot_choice_10224, {10224})                                    \
    X(Field<u8>, spot_choice_10228, {10228})                                    \
    X(Field<u8>, spot_onoff_10229, {10229, 2, 1})                               \
    X(Field<u8>, evt_disp_etc_a, {10232})                                       \
    X(Field<u8>, evt_disp_etc_b, {10233})                                       \
    X(Field<u8>, alarm_timer_mode, {10236})                                     \
    X(Field<u32>, alarm_timer_duration, {10240})                                \
    X(Field<u8>, key_switch, {10248})                                           \
    X(Field<u8>, key_switch_input, {10249})                                     \
    X(Field<u8>, sensor_mode2, {10268, 16, 1})                                  \
    X(Field<u8>, nonalarm_mode, {10284})                                        \
    X(Field<u8>, alarm_disp_mode, {10285})                                      \
    X(Field<u8>, notify_freeze, {10286})                                        \
    X(Field<u8>, etc_onoff, {10287})                                            \
    /* (profile, 16 * part + channel); parts: resolution, rate, audio */        \
    X(Field<u8>, normal_profile, {10288, 4, 48, 48, 1})                         \
    /* (profile - 1, byte) */                                                   \
    X(Field<u8>, sched_profile, {10480, 8, 16, 16, 1})                          \
    X(Field<u8>, vga_output, {10609})                                           \
    X(Field<u8>, spot_choice_10610, {10610})                                    \
    /* (event type 0-3, channel) */                                             \
    X(Field<u8>, evt_ch_mask, {10612, 4, 16, 16, 1})                            \
    X(Field<u8>, evt_sys_mask_t4, {10676})                                      \
    X(Field<u8>, evt_sys_mask_t5, {10677})                                      \
    X(Field<u8>, relay_duration, {10679, 4, 1})                                 \
    X(Field<u8>, relay_mode, {10683, 4, 1})                                     \
    X(Utf16Field, cam_title_w, {11372, 16, 128})

#define RZ_SETUP_DECLARE_FIELD(Type, name, ...) inline constexpr Type name{#name, __VA_ARGS__};
RZ_SETUP_FIELD_TABLE(RZ_SETUP_DECLARE_FIELD)
#undef RZ_SETUP_DECLARE_FIELD

#define RZ_SETUP_FIELD_INFO(Type, name, ...) Info(name),
inline constexpr FieldInfo kAllFields[] = {RZ_SETUP_FIELD_TABLE(RZ_SETUP_FIELD_INFO)};
#undef RZ_SETUP_FIELD_INFO

// The action outputs of the event pages: bit k is output k + 1, and bits 4-7
// belong to the recorder.
inline constexpr BitField evt_ch_output{"evt_ch_output", evt_ch_mask, 4};
inline constexpr BitField evt_sys_output_t4{"evt_sys_output_t4", evt_sys_mask_t4, 4};
inline constexpr BitField evt_sys_output_t5{"evt_sys_output_t5", evt_sys_mask_t5, 4};

// Rows in the order the pages show them, where a page's rows are scattered.
inline constexpr Field<u8> kSpotRows[14] = {
    ElementOf(spot_choice_636),      ElementOf(spot_choice_10228),   ElementOf(spot_onoff_10229, 0),
    ElementOf(spot_onoff_10229, 1),  ElementOf(spot_onoff_637, 0),   ElementOf(spot_onoff_637, 1),
    ElementOf(spot_choice_10610),    ElementOf(spot_choice_5124, 0), ElementOf(spot_choice_5421, 0),
    ElementOf(spot_choice_5421, 1),  ElementOf(spot_choice_5124, 1), ElementOf(spot_choice_5124, 2),
    ElementOf(spot_choice_639),      ElementOf(spot_choice_10224),
};
// Event types 0, 1, 2, 4, 5 and 3, the row order of the e-mail on event and
// event action pages.
inline constexpr Field<u8> kMailOnEventRows[6] = {
    ElementOf(mail_on_event, 0), ElementOf(mail_on_event, 1), ElementOf(mail_on_event, 2),
    ElementOf(mail_on_event, 3), ElementOf(mail_on_event_t5),  ElementOf(mail_on_event_t3),
};
inline constexpr Field<u8> kEventActionRows[6] = {
    ElementOf(event_action, 0), ElementOf(event_action, 1), ElementOf(event_action, 2),
    ElementOf(event_action, 3), ElementOf(event_action_t5),  ElementOf(event_action_t3),
};

// The e-mail schedule's parts, as element indexes of mail_schedule.
inline constexpr u32 kMailTimeAt[4] = {0, 3, 6, 10}; // hh, mm, ss follow each
inline constexpr u32 kMailWeekdayAt = 9;

// The block a test mail carries: the four texts, the mode and the three bytes
// after it.
inline constexpr u32 kTestMailOffset = 3512;
inline constexpr u32 kTestMailBytes = 516;
static_assert(kTestMailOffset == mail_text.at.offset);
static_assert(kTestMailOffset + kTestMailBytes == mail_mode.at.offset + 4);

// Byte order while the setup frame is open: these runs of 16-bit and 32-bit
// numbers are converted in place, all of them and only them.
struct SwapRun {
    u32 offset;
    u32 width;
    u32 count;
    constexpr u32 End() const { return offset + width * count; }
};
inline constexpr SwapRun kSwapRuns[10] = {
    {4, 4, 1},     {648, 2, 2},   {3504, 4, 2},  {4216, 2, 2},  {4320, 2, 64},
    {4448, 4, 5},  {5260, 2, 64}, {10168, 4, 1}, {10188, 4, 1}, {10240, 4, 1},
};

namespace detail {

constexpr bool RunsSortedAlignedBelowKnownEnd()
{
    u32 previousEnd = 0;
    for (const SwapRun& r : kSwapRuns) {
        if ((r.width != 2 && r.width != 4) || r.count == 0 || r.offset % r.width != 0)
            return false;
        if (r.offset < previousEnd || r.End() > kKnownEnd)
            return false;
        previousEnd = r.End();
    }
    return true;
}

constexpr bool InsideARun(u32 offset, u32 width)
{
    for (const SwapRun& r : kSwapRuns)
        if (r.width == width && offset >= r.offset && offset + width <= r.End() && (offset - r.offset) % width == 0)
            return true;
    return false;
}

constexpr bool WideFieldsInsideRuns()
{
    for (const FieldInfo& f : kAllFields) {
        if (f.kind != Kind::U16 && f.kind != Kind::U32)
            continue;
        for (u32 i = f.at.first; i < f.at.count; ++i)
            for (u32 j = 0; j < f.at.count2; ++j)
                if (!InsideARun(f.at.At(i, j), f.width))
                    return false;
    }
    return true;
}

constexpr u32 WideFieldElements()
{
    u32 n = 0;
    for (const FieldInfo& f : kAllFields)
        if (f.kind == Kind::U16 || f.kind == Kind::U32)
            n += f.at.Elements();
    return n;
}

constexpr u32 SwappedElements()
{
    u32 n = 0;
    for (const SwapRun& r : kSwapRuns)
        n += r.count;
    return n;
}

constexpr bool FieldsEndByKnownEnd()
{
    for (const FieldInfo& f : kAllFields)
        if (f.at.count <= f.at.first || f.at.count2 == 0 || f.End() > kKnownEnd)
            return false;
    return true;
}

} // namespace detail

static_assert(detail::RunsSortedAlignedBelowKnownEnd(), "swap runs must be sorted, aligned, apart and below 13,420");
static_assert(detail::WideFieldsInsideRuns(), "every 16-bit and 32-bit field must lie inside a swap run");
// With the first check, equal counts mean the runs hold nothing but fields.
static_assert(detail::WideFieldElements() == detail::SwappedElements(), "a swap run holds bytes no field declares");
static_assert(detail::FieldsEndByKnownEnd(), "every field must end at or before 13,420");
static_assert(cam_title_w.at.At(15) + Utf16Field::kBytes == kKnownEnd);

} // namespace setupdb
