/*
 * Implements the widget-free logic of the record pages over a SetupImage. Each function maps a
 * page's tab, row or control code to typed fields, reads them for display, or writes the answer
 * that a picker, slider or button gives. Kind pages go through KindFields, whose accessors return
 * an element-less field for any kind or channel they do not cover; Get reads that field as 0 and
 * Put leaves it alone. The answer functions return the rows or codes whose labels must be read
 * again, so a page refreshes only those. Copy Cam edits a snapshot of the bytes it touches and
 * writes it back only once its disabled-camera check passes.
 */
#include "setup/RecordPagesModel.h"

#include <algorithm>
#include <cstdio>

#include "setup/SetupPickers.h"

using namespace setupdb;

namespace recpages {

namespace {

constexpr UINT IDS_OFF = 5340, IDS_ON = 5344, IDS_FPS = 5643, IDS_DAYS = 5342, IDS_SECONDS = 5341;
constexpr UINT IDS_NONE = 5243, IDS_AUTO = 6166, IDS_CHANNEL = 5009;

// One element of a declared field, or a field with no element when (i, j)
// is not one of its own: reading it gives 0, and the pages never write it.
Field<u8> One(const Field<u8>& f, int i, int j = 0)
{
    // Negative indices are rejected before the unsigned cast, so a -1 stays a miss and does not
    // wrap to a large index. The kind accessors pass -1 on purpose for cases they do not cover.
    if (i < 0 || j < 0 || !f.at.Has(static_cast<u32>(i), static_cast<u32>(j)))
        return {f.name, {0, 0}};
    return {f.name, {f.at.At(static_cast<u32>(i), static_cast<u32>(j))}};
}

// The element-less field built by One has a count of 0 and fails this test.
bool Exists(const Field<u8>& f) { return f.at.count > 0; }

// A write through an element-less field is dropped without notice. The value is truncated to a
// byte.
void Put(SetupImage& image, const Field<u8>& f, int value)
{
    if (Exists(f))
        image.Set(f, static_cast<u8>(value));
}

int Get(const SetupImage& image, const Field<u8>& f) { return Exists(f) ? image.Get(f) : 0; }

// The format must take an int and then a %s, in that order, as every caller's "%d %s" does. Output
// longer than 299 characters is cut off by snprintf.
std::string Printf(const char* fmt, int n, const std::string& s)
{
    char text[300];
    std::snprintf(text, sizeof text, fmt, n, s.c_str());
    return text;
}

std::string Fps(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d FPS", n);
    return text;
}

// Any nonzero cam_enable counts as enabled here, while CheckAll's Rate tab marks only cameras
// whose byte is exactly 1.
bool CamEnabled(const SetupImage& image, int ch) { return image.Get(cam_enable, static_cast<u32>(ch)) != 0; }

} // namespace

// ---------------------------------------------------------------------------
// Record kind pages

Field<u8> KindFields::Res(int ch) const
{
    // Kind 0 keeps its resolutions in normal_profile at [profile][ch] for channels 0-15. Other
    // kinds index rec_res by kind and channel, and undeclared pairs give the empty field.
    if (kind == 0)
        return One(normal_profile, profile, ch < 0 || ch >= 16 ? -1 : ch);
    return One(rec_res, kind, ch);
}

Field<u8> KindFields::Rate(int ch) const
{
    // A channel outside 0-15 gives the empty field for every kind. Kind 0 keeps its rates after
    // the 16 resolution bytes, at [profile][16 + ch]. Kind 5 has no rate, and its On byte takes
    // that role in every caller.
    if (ch < 0 || ch >= 16)
        return One(rec_k1_rate, -1);
    switch (kind) {
    case 0: return One(normal_profile, profile, 16 + ch);
    case 1: return One(rec_k1_rate, ch);
    case 2: return One(rec_k2_rate, ch);
    case 3: return One(rec_k3_rate, ch);
    case 4: return One(rec_k4_rate, ch);
    case 5: return One(rec_k5_on, ch);
    default: return One(rec_k1_rate, -1);
    }
}

Field<u8> KindFields::Audio(int ch) const
{
    // Kind 0 audio sits after the 16 rate bytes, at [profile][32 + ch].
    if (ch < 0 || ch >= 16)
        return One(rec_k1_audio, -1);
    switch (kind) {
    case 0: return One(normal_profile, profile, 32 + ch);
    case 1: return One(rec_k1_audio, ch);
    case 2: return One(rec_k2_audio, ch);
    case 3: return One(rec_k3_audio, ch);
    case 4: return One(rec_k4_audio, ch);
    case 5: return One(rec_k5_audio, ch);
    default: return One(rec_k1_audio, -1);
    }
}

Field<u8> KindFields::Sens(int ch) const
{
    // Only kinds 2 and 4 have sensitivity bytes, which matches HasSens. Every other kind reads 0.
    if (kind == 2)
        return One(rec_k2_sens, ch);
    if (kind == 4)
        return One(rec_k4_sens, ch);
    return One(rec_k2_sens, -1);
}

Field<u8> KindFields::Days() const { return kind == 5 ? rec_k5_days : One(rec_k5_days, -1); }

bool IsKindPage(int kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5; }

// Worked cases: recType 0 with 16 channels gives 8 rows, and with 4 channels gives 4. recType 1
// with 4 or 8 channels gives 1. Any other positive recType gives 4, which can exceed rc.Rows(), so
// callers bound it again.
int AudioRows(int channels, int recType)
{
    if (recType > 0)
        return recType == 1 && (channels == 4 || channels == 8) ? 1 : 4;
    return channels == 16 ? 8 : channels;
}

bool ResolutionTabEnabled(int kind, const RecordContext& rc)
{
    // Kinds 0 and 1 always have the Resolution tab. Other kinds need a dbMajor of 2 or more.
    return kind == 0 || kind == 1 || rc.dbMajor >= 2;
}

int FirstTab(int kind, int initialTab, const RecordContext& rc)
{
    if (kind == 0)
        return kTabResolution;
    // For kind 1, initialTab 1 opens Rate and 2 opens Audio; any other value opens Resolution.
    if (kind == 1)
        return initialTab == 1 ? kTabRate : initialTab == 2 ? kTabAudio : kTabResolution;
    // Without a usable Resolution tab, the page opens on Rate instead.
    return ResolutionTabEnabled(kind, rc) ? kTabResolution : kTabRate;
}

bool MoreShown(const RecordContext& rc) { return DbAtLeast(rc.dbMajor, rc.dbMinor, 3, 2); }

const std::vector<std::string>& ResolutionChoices()
{
    // The list is built once and the reference stays valid. An item's index is the value stored in
    // the resolution byte.
    static const std::vector<std::string> choices{"D1", "2CIF", "CIF", "720P", "1080P", "960H"};
    return choices;
}

namespace {
// Rows on an all-960H recorder, and analog rows of a mixed one, cannot take 1080P.
bool FiveItemRow(const RecordContext& rc, int row) { return rc.all960H == 1 || rc.AnalogRow(row); }
} // namespace

std::vector<std::string> ResolutionItems(const RecordContext& rc, int row)
{
    // Index 4 here is "960H", which is stored as 5. ChooseResolution makes that shift.
    if (FiveItemRow(rc, row))
        return {"D1", "2CIF", "CIF", "720P", "960H"};
    return ResolutionChoices();
}

void OpenTab(SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab)
{
    // Writes happen only where a stored value is nonzero and must be cleared. Opening a tab over
    // consistent data changes nothing, and the Resolution and fourth tabs write nothing.
    for (int ch = 0; ch < rc.Rows(); ++ch) {
        if (tab == kTabRate) {
            if (!CamEnabled(image, ch) && Get(image, kf.Rate(ch)) != 0)
                Put(image, kf.Rate(ch), 0);
        } else if (tab == kTabAudio) {
            const int rate = Get(image, kf.Rate(ch));
            // For kind 5 a row is silent unless its On byte is exactly 1. For other kinds it is
            // silent when its rate is 0.
            const bool silent = kf.kind == 5 ? rate != 1 : rate == 0;
            if (silent && Get(image, kf.Audio(ch)) != 0)
                Put(image, kf.Audio(ch), 0);
        }
    }
}

std::string RateText(const RecordContext& rc, int rate) { return Printf("%d %s", rate, rc.Text(IDS_FPS)); }

std::string SensText(const RecordContext& rc, int position)
{
    // Positions 1-3 each have a text. Position 0, which ViewRow gives for a stored sensitivity of
    // 3 or more, shows an empty string.
    switch (position) {
    case 1: return rc.Text(5206);
    case 2: return rc.Text(5205);
    case 3: return rc.Text(5204);
    default: return std::string();
    }
}

std::string DaysText(const RecordContext& rc, int days) { return Printf("%d %s", days, rc.Text(IDS_DAYS)); }

// Capped at 90, the top of the Days range that QuantiseDays produces.
int DaysPosition(const SetupImage& image, const KindFields& kf) { return std::min(Get(image, kf.Days()), 90); }

KindRowView ViewRow(const SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab, int row)
{
    KindRowView v;
    // A row outside the channel count comes back as the default view, which is hidden.
    if (row < 0 || row >= rc.Rows())
        return v;
    const bool enabled = CamEnabled(image, row);
    const int rate = Get(image, kf.Rate(row));
    switch (tab) {
    case kTabResolution:
        v.shown = true;
        v.resShown = true;
        // A stored value past the six choices shows empty text through ItemText, not an
        // out-of-range read.
        v.resText = ItemText(ResolutionChoices(), static_cast<DWORD>(Get(image, kf.Res(row))));
        break;
    case kTabRate:
        v.shown = true;
        // Kind 5 shows On/Off in place of a slider. A disabled camera shows Off whatever its byte
        // holds, and both controls are disabled. Nothing is written here.
        if (kf.kind == 5) {
            v.onOffShown = true;
            v.on = rate == 1 ? 1 : 0;
            if (!enabled) {
                v.checkEnabled = false;
                v.onOffEnabled = false;
                v.on = 0;
            }
            break;
        }
        v.sliderShown = true;
        v.sliderMax = 30;
        // A stored rate above 30 shows as 30. A disabled camera shows 0 without its byte being
        // changed.
        v.slider = enabled ? std::min(rate, 30) : 0;
        v.sliderEnabled = enabled;
        v.checkEnabled = enabled;
        v.sliderText = RateText(rc, v.slider);
        break;
    case kTabAudio: {
        const int audioRows = AudioRows(rc.channels, rc.recType);
        // Rows at or past AudioRows are hidden. The On/Off buttons work only on a row that
        // records: for kind 5 that means On is 1 and the camera is enabled. A kind 2 row with rate
        // 0 therefore shows Off even if its audio byte is 1.
        v.shown = row < audioRows;
        v.onOffShown = v.shown;
        const bool live = kf.kind == 5 ? rate == 1 : rate != 0;
        v.onOffEnabled = live && (kf.kind != 5 || enabled);
        v.on = live && Get(image, kf.Audio(row)) == 1 ? 1 : 0;
        v.checkEnabled = enabled && rate != 0;
        break;
    }
    case kTabFourth:
        // Kinds without sensitivity leave the row hidden. This includes kind 5, whose single Days
        // slider comes from DaysPosition.
        if (!kf.HasSens())
            break;
        v.shown = true;
        v.sliderShown = true;
        v.sliderMax = 3;
        {
            const int sens = Get(image, kf.Sens(row));
            // Sensitivity is stored inverted. Stored 0 shows position 3 and stored 2 shows 1;
            // stored 3 or more shows 0.
            v.slider = sens < 3 ? 3 - sens : 0;
        }
        v.sliderText = SensText(rc, v.slider);
        break;
    default: break;
    }
    return v;
}

std::array<bool, 16> CheckAll(const SetupImage& image, const KindFields& kf, const RecordContext& rc, int tab)
{
    std::array<bool, 16> out{};
    // Kind 5's fourth tab has one Days slider and no row checks, so every mark stays false.
    if (tab == kTabFourth && kf.kind == 5)
        return out;
    // Rows past the channel count stay false. Rate marks enabled cameras, Audio marks rows with a
    // nonzero rate, and the remaining tabs mark every row.
    for (int ch = 0; ch < rc.Rows(); ++ch) {
        if (tab == kTabRate)
            out[ch] = image.Get(cam_enable, static_cast<u32>(ch)) == 1;
        else if (tab == kTabAudio)
            out[ch] = Get(image, kf.Rate(ch)) != 0;
        else
            out[ch] = true;
    }
    return out;
}

namespace {
// RowsToWrite takes a vector, so the fixed array is copied into one.
std::vector<bool> Checked(const std::array<bool, 16>& checked) { return std::vector<bool>(checked.begin(), checked.end()); }
} // namespace

std::vector<int> ChooseResolution(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                                  const std::array<bool, 16>& checked, int row, int item)
{
    // The item is checked against the row's own list, which has five entries on 960H and analog
    // rows and six otherwise.
    if (row < 0 || row >= rc.Rows() || item < 0 || static_cast<size_t>(item) >= ResolutionItems(rc, row).size())
        return {};
    int k = item;
    // On a five-item row, item 4 is "960H", so the stored value becomes 5.
    if (k == 4 && FiveItemRow(rc, row))
        k = 5;
    const std::vector<int> rows = RowsToWrite(Checked(checked), row, rc.Rows());
    for (int i : rows) {
        // When 1080P (4) is chosen, the other written rows that are analog get 720P (3) instead.
        // The chosen row keeps 4, as Copy Cam does for analog targets.
        const int value = i != row && k == 4 && rc.AnalogRow(i) ? 3 : k;
        Put(image, kf.Res(i), value);
        // Each written row's rate is reset to 30. Kind 5 is skipped because its rate byte is the
        // On byte.
        if (kf.kind != 5)
            Put(image, kf.Rate(i), 30);
    }
    return rows;
}

int QuantiseDays(int position)
{
    // The position is rounded down to a multiple of 5, with a floor of 5. Positions 85-89 give 85
    // and anything from 90 up gives 90. Examples: 3 gives 5, 42 gives 40, 95 gives 90.
    int d = 5 * (position / 5);
    if (d < 5)
        d = 5;
    if (d > 85)
        d = 90;
    return d;
}

SliderResult MoveSlider(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                        const std::array<bool, 16>& checked, int tab, int row, int position)
{
    SliderResult r;
    // Kind 5 has only the Days slider, on its fourth tab. It writes one byte and reports no rows.
    if (kf.kind == 5) {
        if (tab != kTabFourth)
            return r;
        r.position = QuantiseDays(position);
        Put(image, kf.Days(), r.position);
        return r;
    }
    if (row < 0 || row >= rc.Rows())
        return r;
    if (tab == kTabRate) {
        r.position = std::clamp(position, 0, 30);
        r.rows = RowsToWrite(Checked(checked), row, rc.Rows());
        for (int i : r.rows) {
            // A rate of 0 also clears the row's audio, so no row keeps sound without video.
            // Example: dragging to 0 on checked rows 1 and 3 writes 0 into both their rate and
            // audio bytes.
            Put(image, kf.Rate(i), r.position);
            if (r.position == 0)
                Put(image, kf.Audio(i), 0);
        }
    } else if (tab == kTabFourth && kf.HasSens()) {
        // Position 0 has no level: the thumb goes back to the lowest one.
        r.position = std::clamp(position, 1, 3);
        r.rows = RowsToWrite(Checked(checked), row, rc.Rows());
        for (int i : r.rows)
            Put(image, kf.Sens(i), 3 - r.position);
    }
    return r;
}

std::vector<int> PressOnOff(SetupImage& image, const KindFields& kf, const RecordContext& rc,
                            const std::array<bool, 16>& checked, int tab, int row, bool on)
{
    std::vector<int> rows;
    // On kind 5's Rate tab the buttons write the On byte of each row, whatever its state.
    if (kf.kind == 5 && tab == kTabRate) {
        if (row < 0 || row >= rc.Rows())
            return rows;
        rows = RowsToWrite(Checked(checked), row, rc.Rows());
        for (int i : rows)
            Put(image, kf.Rate(i), on ? 1 : 0);
        return rows;
    }
    if (tab != kTabAudio)
        return rows;
    // AudioRows can exceed the channel count, so the smaller of the two bounds both the pressed
    // row and the rows written.
    const int audioRows = std::min(AudioRows(rc.channels, rc.recType), rc.Rows());
    if (row < 0 || row >= audioRows)
        return rows;
    for (int i : RowsToWrite(Checked(checked), row, audioRows)) {
        // A row that records nothing has no sound to switch on.
        const int rate = Get(image, kf.Rate(i));
        // Off is always written. On skips silent rows, so the returned list holds only the rows
        // actually changed.
        if (on && (kf.kind == 5 ? rate != 1 : rate == 0))
            continue;
        Put(image, kf.Audio(i), on ? 1 : 0);
        rows.push_back(i);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Copy Cam

namespace {

// A snapshot of all 16 channels plus the 64 preset slots (four per camera), which CopyCam edits in
// place before anything reaches the image.
struct Working {
    std::array<u8, 16> res{}, second{}, third{}, sens{}, sensorType{}, sensorMode2{};
    std::array<u8, 64> presetNo{}, presetMode{};
    std::array<u16, 64> presetValue{};
};

} // namespace

CopyResult CopyCam(SetupImage& image, const RecordContext& rc, int kind, int profile, int source,
                   const std::array<bool, 16>& targets)
{
    // Kind 0 needs a profile from 0 to 3. Other kinds ignore the profile and read with profile 0.
    if (!IsKindPage(kind) || (kind == 0 && (profile < 0 || profile > 3)))
        return CopyResult::NoTarget;
    const KindFields kf{kind, kind == 0 ? profile : 0};
    const int rows = rc.Rows();
    // A source outside the channel count falls back to camera 0.
    if (source < 0 || source >= rows)
        source = 0;
    Working w;
    // All 16 channels are read, even past the channel count, so the write-back below rewrites
    // unchanged values for rows that were not copied.
    for (int i = 0; i < 16; ++i) {
        w.res[i] = static_cast<u8>(Get(image, kf.Res(i)));
        w.second[i] = static_cast<u8>(Get(image, kf.Rate(i)));
        w.third[i] = static_cast<u8>(Get(image, kf.Audio(i)));
        w.sens[i] = static_cast<u8>(Get(image, kf.Sens(i)));
        w.sensorType[i] = image.Get(sensor_type, static_cast<u32>(i));
        w.sensorMode2[i] = image.Get(sensor_mode2, static_cast<u32>(i));
    }
    for (u32 e = 0; e < 64; ++e) {
        w.presetNo[e] = image.Get(preset_no, e);
        w.presetMode[e] = image.Get(preset_mode, e);
        w.presetValue[e] = image.Get(preset_value, e);
    }
    int copied = 0;
    for (int i = 0; i < rows; ++i) {
        if (i == source || !targets[static_cast<size_t>(i)])
            continue;
        // A 1080P (4) source becomes 720P (3) on analog targets, matching ChooseResolution.
        w.res[i] = rc.AnalogRow(i) && w.res[source] == 4 ? 3 : w.res[source];
        w.second[i] = w.second[source];
        w.third[i] = w.third[source];
        w.sens[i] = w.sens[source];
        // Kind 1 also copies the source's four preset slots, 4*source to 4*source+3, and its two
        // sensor bytes.
        if (kind == 1) {
            for (int s = 0; s < 4; ++s) {
                w.presetNo[4 * i + s] = w.presetNo[4 * source + s];
                w.presetMode[4 * i + s] = w.presetMode[4 * source + s];
                w.presetValue[4 * i + s] = w.presetValue[4 * source + s];
            }
            w.sensorType[i] = w.sensorType[source];
            w.sensorMode2[i] = w.sensorMode2[source];
        }
        ++copied;
    }
    // Nothing was checked below the channel count apart from the source.
    if (copied == 0)
        return CopyResult::NoTarget;
    // A disabled camera may hold no recording: checked on the copies, so a
    // refused copy leaves the image as it was.
    for (int i = 0; i < rows; ++i)
        if (image.Get(cam_enable, static_cast<u32>(i)) == 0 && (w.second[i] != 0 || w.third[i] != 0))
            return CopyResult::Refused;
    // Put skips fields the kind does not have. Sensitivity is written only for kinds 2 and 4.
    for (int i = 0; i < 16; ++i) {
        Put(image, kf.Res(i), w.res[i]);
        Put(image, kf.Rate(i), w.second[i]);
        Put(image, kf.Audio(i), w.third[i]);
        if (kf.HasSens())
            Put(image, kf.Sens(i), w.sens[i]);
        if (kind == 1) {
            image.Set(sensor_type, w.sensorType[i], static_cast<u32>(i));
            image.Set(sensor_mode2, w.sensorMode2[i], static_cast<u32>(i));
        }
    }
    if (kind == 1)
        for (u32 e = 0; e < 64; ++e) {
            image.Set(preset_no, w.presetNo[e], e);
            image.Set(preset_mode, w.presetMode[e], e);
            image.Set(preset_value, w.presetValue[e], e);
        }
    return CopyResult::Copied;
}

// ---------------------------------------------------------------------------
// General record page

namespace {

// name is the text id of the row's caption, number marks a typed value rather than a list, and
// width is the list picker's width.
struct GeneralRow {
    UINT name;
    bool number;
    int width;
};
// A row's index here is its row number, and its value label sends code 2*row+2.
constexpr GeneralRow kGeneral[kGeneralRows] = {
    {5461, false, 120}, {5462, false, 120}, {6220, false, 160}, {5466, false, 160}, {5920, false, 160},
    {6221, false, 160}, {6222, true, 100},  {6223, false, 120}, {6224, false, 120}, {6225, false, 120},
    {6226, false, 140}, {5924, true, 100},  {6164, false, 160}, {6165, false, 120},
};

const Field<u8>* GeneralByte(int row)
{
    // Rows 4, 10 and 11 have no byte here: Stored, GeneralListChosen and GeneralNumberEntered
    // handle their own fields.
    static const Field<u8>* const bytes[kGeneralRows] = {
        &watermark,     &overwrite,     &codec_mode,   &video_quality, nullptr, &nonalarm_res,    &nonalarm_fps,
        &nonalarm_mode, &pre_event_res, &pre_event_fps, nullptr,        nullptr, &alarm_disp_mode, &notify_freeze,
    };
    return row >= 0 && row < kGeneralRows ? bytes[row] : nullptr;
}

std::vector<std::string> Texts(const RecordContext& rc, std::initializer_list<UINT> ids)
{
    std::vector<std::string> out;
    for (UINT id : ids)
        out.push_back(rc.Text(id));
    return out;
}

// Every choice of a list row, as the stored value indexes them.
std::vector<std::string> AllChoices(const RecordContext& rc, int row)
{
    // Number rows 6 and 11 have no list, so they fall to the empty default.
    switch (row) {
    case 0:
    case 1:
    case 13: return Texts(rc, {IDS_OFF, IDS_ON});
    case 2: return Texts(rc, {5933, 6227});
    case 3: return Texts(rc, {5932, 5874, 5933});
    case 4: return Texts(rc, {5692, 5693});
    case 5: {
        std::vector<std::string> items = ResolutionChoices();
        items.push_back(rc.Text(IDS_AUTO));
        return items;
    }
    case 7: return Texts(rc, {5735, 5736});
    case 8: return ResolutionChoices();
    case 9: {
        std::vector<std::string> items;
        for (int n = 0; n <= 12; ++n)
            items.push_back(Fps(n));
        return items;
    }
    case 10: return {Printf("%d %s", 0, rc.Text(IDS_SECONDS)), Printf("%d %s", 5, rc.Text(IDS_SECONDS))};
    case 12: return Texts(rc, {IDS_AUTO, 5012, 5011});
    default: return {};
    }
}

int Stored(const SetupImage& image, int row)
{
    if (row == 4)
        return static_cast<int>(image.Get(alarm_mode));
    if (row == 10)
        return image.Get(pre_event_time);
    if (row == 11)
        return image.Get(post_event_time);
    const Field<u8>* f = GeneralByte(row);
    return f ? image.Get(*f) : 0;
}

} // namespace

std::string GeneralName(const RecordContext& rc, int row)
{
    return row >= 0 && row < kGeneralRows ? rc.Text(kGeneral[row].name) : std::string();
}

int GeneralRowOfCode(int code)
{
    // Only even codes from 2 to 28 name a row. Example: code 14 gives row 6, while code 13 or 30
    // gives -1.
    if (code < 2 || code > 2 * kGeneralRows || code % 2 != 0)
        return -1;
    return code / 2 - 1;
}

bool GeneralIsNumber(int row) { return row >= 0 && row < kGeneralRows && kGeneral[row].number; }
int GeneralWidth(int row) { return row >= 0 && row < kGeneralRows ? kGeneral[row].width : 0; }

int PreEventLimit(int resolution)
{
    static const int limits[6] = {3, 6, 12, 2, 1, 3};
    // The limit is indexed by the stored pre_event_res. A value outside 0-5 gets a limit of 1.
    return resolution >= 0 && resolution < 6 ? limits[resolution] : 1;
}

int GeneralSlot(const RecordContext& rc, int row)
{
    if (row < 0 || row >= kGeneralRows)
        return -1;
    // When row 4 is hidden, every later row moves up one slot. Example: row 7 takes slot 6.
    if (rc.hideRecordRow == 1) {
        if (row == 4)
            return -1;
        return row > 4 ? row - 1 : row;
    }
    return row;
}

std::string GeneralValueText(const SetupImage& image, const RecordContext& rc, int row)
{
    const int v = Stored(image, row);
    const auto items = AllChoices(rc, row);
    switch (row) {
    // The alarm_mode value is forced into 0-1 before it picks one of two texts.
    case 4: return ItemText(items, v < 0 ? 0u : v > 1 ? 1u : static_cast<DWORD>(v));
    case 6: {
        // The rate is capped at 30 when video_format is 0 and at 25 otherwise. A rate of 0 shows
        // the IDS_AUTO text.
        const int shown = std::min(v, image.Get(video_format) == 0 ? 30 : 25);
        return shown == 0 ? rc.Text(IDS_AUTO) : Fps(shown);
    }
    case 9: return Fps(v); // unclamped: a rate above the choices still reads as itself
    case 11: return Printf("%d %s", std::min(v, 99), rc.Text(IDS_SECONDS));
    default: break;
    }
    // Each entry is the highest index that row's full list reaches, so a larger stored value shows
    // the last item. Example: row 3 holding 7 shows item 2.
    static const int clamps[kGeneralRows] = {1, 1, 1, 2, 1, 6, 30, 1, 5, 12, 1, 99, 2, 1};
    if (row < 0 || row >= kGeneralRows)
        return std::string();
    return ItemText(items, static_cast<DWORD>(std::min(v, clamps[row])));
}

std::vector<std::string> GeneralItems(const SetupImage& image, const RecordContext& rc, int row)
{
    // A number row gets one item: its stored value as text, which the number entry starts from.
    if (GeneralIsNumber(row))
        return {std::to_string(Stored(image, row))};
    std::vector<std::string> items = AllChoices(rc, row);
    // On an all-960H recorder, rows 5 and 8 lose "1080P", so their later items shift down by one.
    if (rc.all960H == 1 && (row == 5 || row == 8))
        items.erase(items.begin() + 4); // no 1080P
    // The list is cut to 0 FPS through the limit. Example: pre_event_res 4 has limit 1, so only "0
    // FPS" and "1 FPS" remain.
    if (row == 9)
        items.resize(static_cast<size_t>(PreEventLimit(image.Get(pre_event_res)) + 1));
    return items;
}

std::vector<int> GeneralListChosen(SetupImage& image, const RecordContext& rc, int code, int item)
{
    const int row = GeneralRowOfCode(code);
    // The item is checked against the list offered now, which may have been shortened by the 960H
    // or pre-event limits.
    if (row < 0 || GeneralIsNumber(row) || item < 0 ||
        static_cast<size_t>(item) >= GeneralItems(image, rc, row).size())
        return {};
    int k = item;
    switch (row) {
    case 4: image.Set(alarm_mode, static_cast<u32>(k)); return {4};
    case 10: image.Set(pre_event_time, static_cast<u16>(k)); return {10};
    case 5:
        // This undoes the missing 1080P: on a 960H recorder, item 4 ("960H") stores 5 and item 5
        // (IDS_AUTO) stores 6.
        if (rc.all960H == 1 && k >= 4)
            ++k;
        break;
    case 8: {
        // The five-item 960H list of row 8 maps back onto stored values. Example: item 4 stores 5.
        static const int map960[5] = {0, 1, 2, 3, 5};
        if (rc.all960H == 1)
            k = map960[k];
        image.Set(pre_event_res, static_cast<u8>(k));
        // A lower resolution can lower the allowed pre-event rate. Example: a rate of 10 with
        // resolution 3 chosen becomes 2, and row 9 is reported too.
        if (image.Get(pre_event_fps) > PreEventLimit(k)) {
            image.Set(pre_event_fps, static_cast<u8>(PreEventLimit(k)));
            return {8, 9};
        }
        return {8};
    }
    default: break;
    }
    // Every row reaching this line has a byte. Rows 4 and 10 returned above, and number rows 6 and
    // 11 were rejected on entry.
    image.Set(*GeneralByte(row), static_cast<u8>(k));
    return {row};
}

std::vector<int> GeneralNumberEntered(SetupImage& image, const RecordContext&, int code, int value)
{
    // Typed values are clamped to each row's range. Codes of other rows change nothing and return
    // no rows.
    if (code == GeneralCode(6)) {
        image.Set(nonalarm_fps, static_cast<u8>(std::clamp(value, 0, 30)));
        return {6};
    }
    if (code == GeneralCode(11)) {
        image.Set(post_event_time, static_cast<u16>(std::clamp(value, 0, 99)));
        return {11};
    }
    return {};
}

// ---------------------------------------------------------------------------
// Preset page

namespace {
bool CameraOk(int c) { return c >= 0 && c < 16; }
// Each camera owns four consecutive preset elements. Example: camera 2, slot 1 is element 9.
u32 Slot(int camera, int s) { return static_cast<u32>(4 * camera + s); }
} // namespace

// With recType 2, at most four camera buttons are shown.
int PresetCameraButtons(const RecordContext& rc) { return rc.recType == 2 ? std::min(4, rc.Rows()) : rc.Rows(); }

std::vector<std::string> PresetItems(const RecordContext& rc, int code)
{
    if (code >= 4 && code <= 7) {
        std::vector<std::string> items;
        // Item k-1 stands for channel k. The count is capped at kListPopupMaxItems.
        const int n = std::clamp(rc.channels, 0, kListPopupMaxItems);
        for (int k = 1; k <= n; ++k) {
            char text[300];
            std::snprintf(text, sizeof text, "%s %d", rc.Text(IDS_CHANNEL).c_str(), k);
            items.push_back(text);
        }
        return items;
    }
    if (code >= 8 && code <= 11)
        return Texts(rc, {5760, 5767, IDS_OFF});
    if (code == 13)
        return Texts(rc, {IDS_NONE, 5709, 5710});
    if (code == 14)
        return Texts(rc, {IDS_OFF, IDS_ON, 5692});
    return {};
}

std::string PresetLabelText(const SetupImage& image, const RecordContext& rc, int camera, int code)
{
    if (!CameraOk(camera))
        return std::string();
    if (code >= 4 && code <= 7) {
        const int n = image.Get(preset_no, Slot(camera, code - 4));
        // A stored channel number of 0 means the slot is unused and shows the IDS_OFF text.
        if (n == 0)
            return rc.Text(IDS_OFF);
        char text[300];
        std::snprintf(text, sizeof text, "%s %d", rc.Text(IDS_CHANNEL).c_str(), n);
        return text;
    }
    if (code >= 8 && code <= 11) {
        const int m = image.Get(preset_mode, Slot(camera, code - 8));
        // Modes 0 and 1 have their own texts. Any other stored mode shows the IDS_OFF text.
        return rc.Text(m == 0 ? 5760 : m == 1 ? 5767 : IDS_OFF);
    }
    if (code == 13)
        return ItemText(PresetItems(rc, 13), image.Get(sensor_type, static_cast<u32>(camera)));
    if (code == 14)
        return ItemText(PresetItems(rc, 14), image.Get(sensor_mode2, static_cast<u32>(camera)));
    return std::string();
}

std::vector<int> PresetListChosen(SetupImage& image, const RecordContext& rc, int camera, int code, int item)
{
    if (!CameraOk(camera) || item < 0 || static_cast<size_t>(item) >= PresetItems(rc, code).size())
        return {};
    if (code >= 4 && code <= 7) {
        const int s = code - 4;
        const u8 old = image.Get(preset_no, Slot(camera, s));
        // Items start at channel 1 because a stored 0 means Off.
        const u8 chosen = static_cast<u8>(item + 1);
        image.Set(preset_no, chosen, Slot(camera, s));
        std::vector<int> changed{code};
        if (old == chosen)
            return changed;
        // Another slot that held the number takes the old one: a swap.
        for (int d = 1; d < 4; ++d) {
            // The search runs around the four slots starting after s, and only the first match is
            // swapped. Example: slots holding 1,2,3,4 with channel 3 chosen for slot 0 become
            // 3,2,1,4, and codes 4 and 6 are returned.
            const int o = (s + d) % 4;
            if (image.Get(preset_no, Slot(camera, o)) == chosen) {
                image.Set(preset_no, old, Slot(camera, o));
                changed.push_back(4 + o);
                break;
            }
        }
        return changed;
    }
    if (code >= 8 && code <= 11)
        image.Set(preset_mode, static_cast<u8>(item), Slot(camera, code - 8));
    else if (code == 13)
        image.Set(sensor_type, static_cast<u8>(item), static_cast<u32>(camera));
    else if (code == 14)
        image.Set(sensor_mode2, static_cast<u8>(item), static_cast<u32>(camera));
    return {code};
}

int PresetValueEdited(SetupImage& image, int camera, int slot, const std::string& text)
{
    if (!CameraOk(camera) || slot < 0 || slot > 3)
        return 0;
    const long long typed = ParseSaturatingDecimal(text);
    // Only the low 16 bits of the parsed number are kept. Then 0 or anything above 999 is stored
    // as 1. Example: "65636" stores 100, and "1000" stores 1.
    int v = static_cast<int>(static_cast<unsigned long long>(typed) & 0xFFFFu);
    if (v == 0 || v > 999)
        v = 1;
    image.Set(preset_value, static_cast<u16>(v), Slot(camera, slot));
    return v;
}

// ---------------------------------------------------------------------------
// Auto-delete page

std::string AutoDeleteText(const RecordContext& rc, int days)
{
    // Zero days shows the IDS_NONE text rather than a count.
    return days == 0 ? rc.Text(IDS_NONE) : Printf("%d %s", days, rc.Text(IDS_DAYS));
}

// Capped at 99, the top of the range AutoDeleteMoved writes.
int AutoDeletePosition(const SetupImage& image) { return std::min<int>(image.Get(auto_delete_days), 99); }

void AutoDeleteMoved(SetupImage& image, int position)
{
    image.Set(auto_delete_days, static_cast<u8>(std::clamp(position, 0, 99)));
}

} // namespace recpages
