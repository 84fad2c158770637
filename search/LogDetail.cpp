/*
 * Turns the detail bytes of an operation record into the rows of the log detail page, and decodes
 * the grids and UTF-16 titles that the other log views use. MakeLogDetail starts a Builder on the
 * record and adds the summary row and an empty row. It then hands the Builder to one function per
 * sub-kind, which mostly compares the before block at 88 with the after block at 120 and adds a
 * row for each change. Builder reads bytes and words with bounds, so an offset past the copy reads
 * as 0. It loads texts through the caller's loader, so an empty loader gives empty texts.
 */
#include "search/LogDetail.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/TextCodec.h"

namespace {

// Offsets of the detail data in a record copy.
constexpr size_t kBefore = 88;
constexpr size_t kAfter = 120;

// Holds the record, the text loader and the detail being built; each section function appends to
// out.rows through Row.
struct Builder {
    const LogCopy& r;
    const LogTextLoader& text;
    LogDetail out;

    // A read past LOG_COPY_SIZE gives 0 rather than failing. For example, W16 at LOG_COPY_SIZE - 1
    // returns 0 because its second byte lies past the copy.
    BYTE B(size_t at) const { return at < LOG_COPY_SIZE ? r.bytes[at] : 0; }
    WORD W16(size_t at) const { return at + 2 <= LOG_COPY_SIZE ? LoadLE16(r.bytes.data() + at) : 0; }
    DWORD W32(size_t at) const { return at + 4 <= LOG_COPY_SIZE ? LoadLE32(r.bytes.data() + at) : 0; }

    // An empty loader gives an empty text; Padded puts one space in front, the way every value
    // cell here starts.
    CString Plain(UINT id) const { return text ? text(id) : CString(); }
    CString Padded(UINT id) const { return " " + Plain(id); }
    // A plain text by value from a table of ids; 0 in the table or a value
    // beyond it gives an empty text.
    template <size_t N> CString PlainOf(const UINT (&ids)[N], unsigned v) const
    {
        return v < N && ids[v] ? Plain(ids[v]) : CString();
    }
    template <size_t N> CString PaddedOf(const UINT (&ids)[N], unsigned v) const
    {
        return v < N && ids[v] ? Padded(ids[v]) : CString();
    }

    // Detail rows leave column 0 empty: the label goes to column 1 and the value to column 2.
    void Row(const CString& label, const CString& value)
    {
        LogRowTexts row;
        row[1] = label;
        row[2] = value;
        out.rows.push_back(row);
    }
    static CString Arrow(const CString& a, const CString& b)
    {
        CString s;
        s.Format(" %s --> %s", a.GetString(), b.GetString());
        return s;
    }
    static CString Num(unsigned v)
    {
        CString s;
        s.Format("%u", v);
        return s;
    }
};

// Values 3 and 4 have no name here and give an empty text. 6 gives text 6166, and anything above 6
// gives an empty text.
CString Resolution4(const Builder& b, unsigned v)
{
    static const char* const kNames[] = {"D1", "2CIF", "CIF", "", "", "960H"};
    if (v == 6)
        return b.Plain(6166);
    return v < 6 ? CString(kNames[v]) : CString();
}

CString Resolution17(unsigned v)
{
    static const char* const kNames[] = {"D1", "2CIF", "CIF", "720P", "1080P", "960H"};
    return v < 6 ? CString(kNames[v]) : CString();
}

void ChangedPages(Builder& b)
{
    struct Group {
        UINT label;
        int bits;
        UINT items[8];
    };
    static const Group kGroups[5] = {
        {5893, 7, {5660, 5661, 5452, 5662, 5663, 5895, 6123}},
        {5026, 8, {5680, 5208, 5130, 5131, 5209, 5132, 5210, 5681}},
        {5894, 8, {5700, 5880, 5861, 5890, 5489, 5703, 5704, 6160}},
        {5857, 5, {5896, 5897, 5713, 5013, 6085}},
        {5451, 5, {5730, 5898, 5731, 5732, 5733}},
    };
    // Bytes 184 to 188 hold one bit set per group. Each set bit adds a row with the group's label
    // and the item of that bit. For example, byte 185 = 0x03 adds two rows under label 5026, with
    // items 5680 and 5208. Groups of 5 or 7 items ignore their upper bits.
    for (int g = 0; g < 5; ++g) {
        const BYTE set = b.B(184 + static_cast<size_t>(g));
        for (int bit = 0; bit < kGroups[g].bits; ++bit)
            if (set & (1u << bit))
                b.Row(b.Padded(kGroups[g].label), b.Padded(kGroups[g].items[bit]));
    }
}

CString PeriodTime(DWORD t, int dateFormat)
{
    return " " + FormatLogTime(t, dateFormat);
}

// Lists the set bits as two-digit channel numbers counted from first; for example, bits 0x05 with
// first 9 give " 09 11".
CString ChannelBits(BYTE bits, int first)
{
    CString s;
    for (int b = 0; b < 8; ++b)
        if (bits & (1u << b))
            s.AppendFormat(" %02d", b + first);
    return s;
}

// Byte 184 picks the medium: 0-6 come from kMedia, and 7 and 9 have their own texts, while 8 and
// anything above 9 give text 6091. Byte 185 equal to 1 shows " AVI". The words at 192 and 196 are
// the two times of the period. Bytes 186 and 187 are masks for channels 1-8 and 9-16, and each
// adds a row only when non-zero.
void Archive(Builder& b, int dateFormat)
{
    static const char* const kMedia[] = {" CD-R", " CD-RW", " DVD-R", " DVD+R", " DVD-RW", " DVD+RW", " DVD+RW DL"};
    const BYTE medium = b.B(184);
    CString mediumText;
    if (medium < 7)
        mediumText = kMedia[medium];
    else if (medium == 7)
        mediumText = b.Padded(6090);
    else if (medium == 9)
        mediumText = " PC";
    else
        mediumText = b.Padded(6091);
    b.Row(b.Padded(5899), mediumText);
    b.Row(b.Padded(5492), b.B(185) == 1 ? CString(" AVI") : b.Padded(5693));
    b.Row(b.Padded(5420), PeriodTime(b.W32(192), dateFormat));
    b.Row(b.Padded(5421), PeriodTime(b.W32(196), dateFormat));
    if (b.B(186))
        b.Row(b.Padded(5152), ChannelBits(b.B(186), 1));
    if (b.B(187))
        b.Row(b.Padded(5152), ChannelBits(b.B(187), 9));
}

void CameraTitle(Builder& b)
{
    // Both titles are 32-byte Latin-1 fields at the before and after offsets.
    b.Row(b.Padded(5937), " " + Latin1Field(b.r.bytes.data() + kBefore, 32));
    b.Row(b.Padded(5936), " " + Latin1Field(b.r.bytes.data() + kAfter, 32));
}

// The field is read as at most 64 bytes, cut after its zero unit. The text fits the 128-byte
// buffer with its terminator.
CString Utf16Title(const BYTE* field)
{
    char buffer[128] = {};
    const int bytes = GetUtf16ByteLength(field, 64);
    ConvertUtf16BeToAnsi(field, buffer, bytes, sizeof(buffer));
    return " " + CString(buffer);
}

void CameraTitleUtf16(Builder& b)
{
    // UTF-16 titles get a wider value column than the default widths of LogDetail.
    b.out.columnWidths = {50, 150, 360, 70, 336};
    b.Row(b.Padded(5937), Utf16Title(b.r.bytes.data() + 40));
    b.Row(b.Padded(5936), Utf16Title(b.r.bytes.data() + 104));
}

void GeneralRecord(Builder& b)
{
    static constexpr UINT kLabels[15] = {5461, 5462, 5466, 5920, 6221, 6222, 5924, 6224,
                                         6225, 6226, 6223, 6164, 6165, 6175, 6220};
    static constexpr UINT kOffOn[] = {5340, 5344};
    // Each of the 15 bytes from kBefore and kAfter is one setting. A row appears only for a
    // setting whose two bytes differ, labelled kLabels[i] and showing the before and after texts.
    for (size_t i = 0; i < 15; ++i) {
        const BYTE v0 = b.B(kBefore + i), v1 = b.B(kAfter + i);
        if (v0 == v1)
            continue;
        CString a, z;
        auto OffOn = [&](BYTE v) { return b.Plain(kOffOn[v ? 1 : 0]); };
        switch (i) {
        case 0:
        case 1: // both texts from the before byte
            a = OffOn(v0);
            z = OffOn(!v0);
            break;
        case 2: {
            // 0 gives text 5932, 1 gives text 5874, and any other value gives text 5933.
            auto q = [&](BYTE v) { return b.Plain(v == 0 ? 5932 : v == 1 ? 5874 : 5933); };
            a = q(v0);
            z = q(v1);
            break;
        }
        case 3: // both texts from the after byte
            a = b.Plain(v1 == 0 ? 5693 : 5692);
            z = b.Plain(v1 == 0 ? 5692 : 5693);
            break;
        case 4:
        case 7:
            a = Resolution4(b, v0);
            z = Resolution4(b, v1);
            break;
        case 5:
            // 0 shows text 6166; any other value shows its number.
            a = v0 ? Builder::Num(v0) : b.Plain(6166);
            z = v1 ? Builder::Num(v1) : b.Plain(6166);
            break;
        case 6:
        case 8:
        case 9:
            a = Builder::Num(v0);
            z = Builder::Num(v1);
            break;
        case 10:
        case 12:
            a = OffOn(v0);
            z = OffOn(v1);
            break;
        case 11: {
            auto m = [&](BYTE v) { return b.Plain(v == 0 ? 6166 : v == 1 ? 5012 : 5011); };
            a = m(v0);
            z = m(v1);
            break;
        }
        case 13:
            a = v0 ? "VBR" : "CBR";
            z = v1 ? "VBR" : "CBR";
            break;
        case 14:
            a = b.Plain(v0 ? 6227 : 5933);
            z = b.Plain(v1 ? 6227 : 5933);
            break;
        }
        b.Row(b.Padded(kLabels[i]), Builder::Arrow(a, z));
    }
}

// Names of record kinds 0-5 and of "none" (6).
constexpr UINT kKindNames[7] = {5208, 5130, 5131, 5209, 5132, 5210, 5243};

void Priority(Builder& b)
{
    // Each of the five byte pairs names a record kind, with 6 for none; values past 6 show blank.
    // Unlike the other sections, every priority gets a row whether it changed or not, labelled
    // 5467 to 5471.
    for (size_t i = 0; i < 5; ++i) {
        const CString a = " " + b.PaddedOf(kKindNames, b.B(kBefore + i));
        const CString z = " " + b.PaddedOf(kKindNames, b.B(kAfter + i));
        CString v;
        v.Format("%s  -> %s", a.GetString(), z.GetString());
        b.Row(b.Padded(static_cast<UINT>(5467 + i)), v);
    }
}

void Presets(Builder& b, size_t at)
{
    static constexpr UINT kModes[] = {5760, 5767, 5340};
    // Four entries of four bytes from at: a camera number, a mode index into kModes, and a
    // little-endian word whose low 12 bits count. For example, bytes 03 01 2A 10 give " Cam03 - ",
    // then text 5767, then " - 042", since 0x102A & 0x0FFF is 42.
    for (size_t e = 0; e < 4; ++e) {
        const size_t p = at + 4 * e;
        const BYTE camera = b.B(p);
        const CString mode = b.PlainOf(kModes, b.B(p + 1));
        const unsigned value = b.W16(p + 2) & 0x0FFF;
        CString s;
        // Camera 0 shows text 5340 in place of a camera name.
        if (camera)
            s.Format(" Cam%02d - %s - %03u", camera, mode.GetString(), value);
        else
            s.Format(" %s - %s - %03u", b.Plain(5340).GetString(), mode.GetString(), value);
        b.Row(CString(), s);
    }
}

void CameraRecord(Builder& b)
{
    // Byte 88 is the record kind; a kind above 5 gets one empty name row and nothing else. Kind
    // 0's name carries byte 151 plus 1.
    const BYTE kind = b.B(88);
    CString name;
    if (kind <= 5) {
        name = b.Padded(kKindNames[kind]);
        if (kind == 0)
            name.AppendFormat(" %d", b.B(151) + 1);
    }
    b.Row(CString(), name);
    if (kind > 5)
        return;
    static constexpr UINT kOffOn[] = {5340, 5344};
    static constexpr UINT kSense[] = {5204, 5934, 5206};
    // The number of parameters after the kind byte: kind 5 has five, kinds 2 and 4 have four, and
    // the others have three. Parameter p is read at 89 + p before and at 120 + p after.
    const int last = kind == 5 ? 4 : (kind == 2 || kind == 4) ? 3 : 2;
    for (int p = 0; p <= last; ++p) {
        const BYTE v0 = b.B(89 + static_cast<size_t>(p)), v1 = b.B(120 + static_cast<size_t>(p));
        if (v0 == v1)
            continue;
        UINT label = 0;
        CString a, z;
        switch (p) {
        case 0:
            label = 5682;
            a = Resolution17(v0);
            z = Resolution17(v1);
            break;
        case 1:
            label = 5643;
            a = Builder::Num(v0);
            z = Builder::Num(v1);
            break;
        case 2:
            label = 5030;
            a = b.PlainOf(kOffOn, v0);
            z = b.PlainOf(kOffOn, v1);
            break;
        case 3:
            // The fourth parameter is a plain number for kind 5, and a kSense index for kinds 2
            // and 4.
            if (kind == 5) {
                label = 5342;
                a = Builder::Num(v0);
                z = Builder::Num(v1);
            } else {
                label = 5684;
                a = b.PlainOf(kSense, v0);
                z = b.PlainOf(kSense, v1);
            }
            break;
        case 4:
            label = 5687;
            a = b.PlainOf(kOffOn, v0);
            z = b.PlainOf(kOffOn, v1);
            break;
        }
        b.Row(b.Padded(label), Builder::Arrow(a, z));
    }
    if (kind == 1) {
        // The 16 preset bytes at 92 and 123 are compared as one block; any difference lists all
        // four presets, before and after.
        if (std::memcmp(b.r.bytes.data() + 92, b.r.bytes.data() + 123, 16) != 0) {
            b.Row(b.Padded(5935), b.Padded(5937));
            Presets(b, 92);
            b.Row(CString(), b.Padded(5936));
            Presets(b, 123);
        }
        // Bytes 108/139 hold the format and bytes 109/140 the audio setting. One heading row goes
        // before either change.
        if (b.B(108) != b.B(139) || b.B(109) != b.B(140))
            b.Row(b.Padded(5489), CString());
        auto Change = [&](UINT label, const CString& a, const CString& z) {
            CString s;
            s.Format("%s: %s --> %s", b.Padded(label).GetString(), a.GetString(), z.GetString());
            b.Row(CString(), s);
        };
        static constexpr UINT kFormat[] = {5243, 5709, 5710};
        static constexpr UINT kAudio[] = {5340, 5344, 5692};
        if (b.B(108) != b.B(139))
            Change(5492, b.PlainOf(kFormat, b.B(108)), b.PlainOf(kFormat, b.B(139)));
        if (b.B(109) != b.B(140))
            Change(5686, b.PlainOf(kAudio, b.B(109)), b.PlainOf(kAudio, b.B(140)));
    }
    if (kind == 2)
        b.out.showRegion = std::memcmp(b.r.bytes.data() + 93, b.r.bytes.data() + 124, 13) != 0;
}

void AlarmTimer(Builder& b)
{
    auto Mode = [&](BYTE v) { return b.Plain(v == 0 ? 6131 : v == 1 ? 6052 : 6132); };
    auto Switch = [&](BYTE v) { return b.Plain(v ? 5344 : 5340); };
    // Byte 88/120 is a mode and the word at 89/121 its value. A mode change shows before -->
    // after, plus the new value when the new mode is 1. With mode 1 on both sides, only a value
    // change is shown, such as 30 --> 60.
    const BYTE m0 = b.B(88), m1 = b.B(120);
    const WORD d0 = b.W16(89), d1 = b.W16(121);
    if (m1 != m0) {
        b.Row(b.Padded(6167), Builder::Arrow(Mode(m0), Mode(m1)));
        if (m1 == 1) {
            CString s;
            s.Format("%s: %u (%s)", b.Padded(6052).GetString(), static_cast<unsigned>(d1), b.Plain(5341).GetString());
            b.Row(CString(), s);
        }
    } else if (m0 == 1 && d0 != d1) {
        CString s;
        s.Format("%s: %u --> %u (%s)", b.Padded(6052).GetString(), static_cast<unsigned>(d0), static_cast<unsigned>(d1), b.Plain(5341).GetString());
        b.Row(b.Padded(6167), s);
    }
    // The switch at 91/123 and its index at 92/124 follow the same pattern as the mode, with the
    // index shown plus 1.
    const BYTE k0 = b.B(91), k1 = b.B(123);
    const BYTE i0 = b.B(92), i1 = b.B(124);
    if (k1 != k0) {
        b.Row(b.Padded(6168), Builder::Arrow(Switch(k0), Switch(k1)));
        if (k1 == 1) {
            CString s;
            s.Format("%s: %d", b.Padded(5489).GetString(), i1 + 1);
            b.Row(CString(), s);
        }
    } else if (k0 == 1 && i0 != i1) {
        CString s;
        s.Format("%s: %d --> %d", b.Padded(5489).GetString(), i0 + 1, i1 + 1);
        b.Row(b.Padded(6168), s);
    }
}

void Profiles(Builder& b)
{
    // Eight 32-bit profile words from kBefore and kAfter. Each changed word gives two rows: the
    // old slots under " Profile n", then the new slots after " --> ".
    for (size_t n = 0; n < 8; ++n) {
        const DWORD w0 = b.W32(kBefore + 4 * n), w1 = b.W32(kAfter + 4 * n);
        if (w0 == w1)
            continue;
        CString label;
        label.Format(" Profile %d", static_cast<int>(n) + 1);
        b.Row(label, " " + DescribeProfileSlots(w0, b.text));
        b.Row(CString(), " --> " + DescribeProfileSlots(w1, b.text));
    }
}

} // namespace

// Each of the four slots takes a 3-bit type from bit 3k and a 3-bit level from bit 12 + 3k. Type 0
// uses the level as the index, types 1-5 pick Al, M, S, Au and D, and type 6 gives an empty name
// that is skipped. For example, word 0x001: slot 0 has type 1, giving "Al ". Slots 1-3 have type 0
// and level 0, each giving "N1 ", so the result is "Al + N1 + N1 + N1 ".
CString DescribeProfileSlots(DWORD word, const LogTextLoader& text)
{
    static const char* const kNames[10] = {"N1 ", "N2 ", "N3 ", "N4 ", "Al ", "M ", "S ", "Au ", "D ", ""};
    CString out;
    for (int k = 0; k < 4; ++k) {
        const unsigned type = (word >> (3 * k)) & 7;
        const unsigned level = (word >> (12 + 3 * k)) & 7;
        const unsigned entry = type ? type + 3 : level;
        // Type 7 lies beyond the table: that slot has no name.
        const char* name = entry < 10 ? kNames[entry] : "";
        if (!*name)
            continue;
        if (!out.IsEmpty())
            out += "+ ";
        out += name;
    }
    if (out.IsEmpty())
        return text ? text(5243) : CString();
    return out;
}

LogDetail MakeLogDetail(const LogCopy& record, int subKind, int dateFormat, const LogTextLoader& text)
{
    Builder b{record, text, {}};
    // The summary row is the record's row as the Operation list shows it; any sub-kind without a
    // case below adds nothing after the empty row.
    LogRowTexts summary = MakeLogRow(record, LogPage::Operation, dateFormat, text);
    b.out.rows.push_back(summary);
    b.out.rows.push_back(LogRowTexts{});
    switch (subKind) {
    case 4: ChangedPages(b); break;
    case 9: Archive(b, dateFormat); break;
    case 13: CameraTitle(b); break;
    case 14: GeneralRecord(b); break;
    case 16: Priority(b); break;
    case 17: CameraRecord(b); break;
    case 18: AlarmTimer(b); break;
    case 19: Profiles(b); break;
    case 22: CameraTitleUtf16(b); break;
    default: break;
    }
    return b.out;
}

// ---------------------------------------------------------------------------
// UTF-16

int GetUtf16ByteLength(const BYTE* text, int limit)
{
    if (!text || limit <= 0)
        return 0;
    // Steps two bytes at a time up to a zero unit. For example, bytes 00 41 00 00 with limit 64
    // stop at pos 2 and return 4, the zero unit included. Without a zero unit in range, the result
    // is limit.
    int pos = 0;
    while (pos + 1 < limit && (text[pos] || text[pos + 1]))
        pos += 2;
    if (pos + 1 < limit && pos + 2 < limit)
        return pos + 2;
    return limit;
}

int ConvertUtf16BeToAnsi(const BYTE* text, char* out, int byteCount, int outSize)
{
    // With the default outSize of -1, the room is byteCount. For example, byteCount 10 allows 9
    // text bytes and the terminator.
    const int room = outSize < 0 ? byteCount : outSize;
    if (!out || room <= 0)
        return 0;
    // At most 128 bytes are converted, whatever byteCount says; units has room for that plus the
    // padding byte.
    const int count = std::clamp(byteCount, 0, 128);
    out[0] = 0;
    if (!text)
        return 1;
    // An odd last byte is the high byte of a unit whose low byte is zero.
    BYTE units[130] = {};
    // units starts zeroed, so for count 5 the byte units[5] is 0 and six bytes are converted.
    std::memcpy(units, text, static_cast<size_t>(count));
    const size_t padded = static_cast<size_t>(count + (count & 1));
    // Whole characters only, and room for the terminator.
    const std::string utf8 = CutUtf8(Utf16BeToUtf8(units, padded), static_cast<size_t>(room - 1));
    std::memcpy(out, utf8.data(), utf8.size());
    out[utf8.size()] = 0;
    // Returns the text length plus the terminator, so "AB" gives 3; a null text writes an empty
    // string and returns 1.
    return static_cast<int>(utf8.size()) + 1;
}

// ---------------------------------------------------------------------------
// Grids

std::array<BYTE, 99> DecodeMotionCells(const LogCopy& r, bool after)
{
    // Cell k is bit k % 8 of byte k / 8, so the 99 cells take 13 bytes from 93 (before) or 124
    // (after). Cell 11, row 1 column 0, is bit 3 of byte 1.
    std::array<BYTE, 99> cells{};
    const size_t at = after ? 124 : 93;
    for (size_t k = 0; k < cells.size(); ++k)
        cells[k] = (r.bytes[at + k / 8] >> (k % 8)) & 1;
    return cells;
}

std::array<BYTE, 168> DecodeScheduleHours(const LogCopy& r, int mode, bool after)
{
    std::array<BYTE, 168> hours{};
    // Mode 1 packs two hours a byte, the even hour in the low nibble, in 84 bytes from 40 or 124.
    // Mode 0 packs eight hours a byte in 21 bytes from 88 or 120, so hour 9 is bit 1 of the second
    // byte.
    if (mode) {
        const size_t at = after ? 124 : 40;
        for (size_t j = 0; j < 84; ++j) {
            hours[2 * j] = r.bytes[at + j] & 0x0F;
            hours[2 * j + 1] = r.bytes[at + j] >> 4;
        }
    } else {
        const size_t at = after ? 120 : 88;
        for (size_t k = 0; k < hours.size(); ++k)
            hours[k] = (r.bytes[at + k / 8] >> (k % 8)) & 1;
    }
    return hours;
}

BYTE CutScheduleValue(BYTE value, int mode)
{
    // For example, a profile number 12 shows as 8, and an on/off value 3 shows as 1.
    return std::min<BYTE>(value, mode ? 8 : 1);
}

int LogMotionCamera(const LogCopy& r)
{
    const DWORD w = r.Channel();
    // For example, channel word 3 gives camera 2, and 0 or 17 give camera 0.
    return w >= 1 && w <= 16 ? static_cast<int>(w) - 1 : 0;
}
