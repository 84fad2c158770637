/*
 * Turns a LOG_INFO_ACK reply into fixed 256-byte record copies, decides for each page and login
 * which copies a list admits, builds the five column texts of each row, and maps a selected row to
 * its page's Details and Play buttons. TakeLogReply feeds MakeLogList, which walks the copies from
 * last to first, calls AdmitLogRecord and MakeLogRow, and stores each row's copy index.
 * SelectLogRecord and FindLogSelectionRow later read the copies and that index list back. Kind and
 * sub-kind indices come from LowestBit, and column 2 texts come from fixed resource text numbers
 * for each bit.
 */
#include "search/LogRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/TextCodec.h"
#include "ui/TimeConv.h"

// ---------------------------------------------------------------------------
// Record copies

DWORD LogCopy::Word(int i) const
{
    // Word i sits at bytes 4i to 4i+3, little-endian, and SetWord writes the same layout, so Word
    // reads back exactly what SetWord stored.
    return LoadLE32(bytes.data() + 4 * static_cast<size_t>(i));
}

void LogCopy::SetWord(int i, DWORD v)
{
    StoreLE32(bytes.data() + 4 * static_cast<size_t>(i), v);
}

std::vector<LogCopy> TakeLogReply(const BYTE* reply, size_t length)
{
    std::vector<LogCopy> out;
    DWORD stride = 0;
    // The size word of the first record sets the stride for every record; a failed read or a
    // stride below 24 gives an empty list.
    if (!ReadBE32(reply, length, 4, &stride) || stride < LOG_MIN_RECORD_SIZE)
        return out;
    // Only whole records count: a 1000-byte reply with stride 300 gives 3 copies and drops the
    // trailing 100 bytes; more than 2500 are cut to the first 2500.
    const size_t count = std::min<size_t>(length / stride, LOG_MAX_RECORDS);
    out.resize(count);
    // A record longer than 256 bytes keeps only its first 256; for a shorter one the rest of the
    // copy stays zero from resize's value-initialisation.
    const size_t keep = std::min<size_t>(stride, LOG_COPY_SIZE);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* src = reply + i * stride;
        LogCopy& c = out[i];
        std::memcpy(c.bytes.data(), src, keep);
        // After the raw copy, the first six words are rewritten from big-endian into the copy's
        // layout; every later byte stays as sent.
        for (int w = 0; w < 6; ++w)
            c.SetWord(w, LoadBE32(src + 4 * w));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Kinds and admission

int LowestBit(DWORD word, int lo, int hi)
{
    // The bounds are clamped to 0..31, so no shift reaches 32; lo above hi returns -1.
    for (int b = std::max(lo, 0); b <= std::min(hi, 31); ++b)
        if (word & (DWORD{1} << b))
            return b;
    return -1;
}

int LogKindIndex(DWORD kind)
{
    // Only bits 0-4 count, so a kind word with only higher bits set has index -1, and the All page
    // rejects it.
    return LowestBit(kind, 0, 4);
}

int LogSubKindIndex(DWORD subKind)
{
    // An empty sub-kind word counts as index 0, the same as a word with only bit 0 set.
    return std::max(0, LowestBit(subKind, 0, 31));
}

LogLogin ClassifyLogLogin(bool haveSession, int bNewRecorder, bool matched, int nUserIndex)
{
    // Without a session, or unless bNewRecorder is exactly 1, the login is Old whatever the index.
    if (!haveSession || bNewRecorder != 1)
        return LogLogin::Old;
    // Example: matched with index 0 gives NewFull; unmatched, or matched with index 2, gives
    // NewRestricted.
    return matched && nUserIndex == 0 ? LogLogin::NewFull : LogLogin::NewRestricted;
}

namespace {

// Kind bit numbers, which are also the kind indices LogKindIndex returns.
constexpr int kPower = 0, kRecord = 1, kOperation = 2, kClient = 3, kEvent = 4;

bool Has(DWORD word, int bit)
{
    return (word >> bit) & 1;
}

// Operation records that a login does not see on the All and Operation pages.
bool OperationHidden(LogLogin login, int subKindIndex)
{
    switch (login) {
    case LogLogin::NewFull:
        return subKindIndex == 9;
    case LogLogin::NewRestricted:
        // A restricted login hides sub-kinds 2, 8 and 9 as well as 13 and up; only a full login
        // sees 9, which the Archive page also lists.
        return subKindIndex == 2 || subKindIndex == 8 || subKindIndex == 9 || subKindIndex >= 13;
    case LogLogin::Old:
        return subKindIndex >= 13;
    }
    return false;
}

} // namespace

bool AdmitLogRecord(LogPage page, LogLogin login, const LogCopy& record)
{
    const DWORD kind = record.Kind();
    const int sub = LogSubKindIndex(record.SubKind());
    switch (page) {
    case LogPage::All: {
        // All goes by the lowest kind bit only: a record with both the power and operation bits
        // set counts as power, so the operation filter is skipped for it.
        const int k = LogKindIndex(kind);
        if (k < 0)
            return false;
        if (k == kRecord && login == LogLogin::NewRestricted)
            return false;
        return !(k == kOperation && OperationHidden(login, sub));
    }
    case LogPage::Operation:
        // Here the operation bit counts even when lower kind bits are also set, and sub is the
        // lowest bit of the whole sub-kind word.
        return Has(kind, kOperation) && !OperationHidden(login, sub);
    case LogPage::Event:
        return Has(kind, kEvent);
    case LogPage::Power:
        return Has(kind, kPower);
    case LogPage::Client:
        return Has(kind, kClient);
    case LogPage::Record:
        return Has(kind, kRecord) && login != LogLogin::NewRestricted;
    case LogPage::Archive:
        // Archive tests sub-kind bit 9 directly rather than the lowest bit, and lists the record
        // only for a full login.
        return Has(kind, kOperation) && Has(record.SubKind(), 9) && login == LogLogin::NewFull;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Texts

CString Latin1Field(const BYTE* field, size_t size)
{
    return CString(Latin1ToUtf8(field, size));
}

CString CutLogCell(const CString& text)
{
    // Characters are counted by UTF-8 lead bytes; at the lead byte of character 128 the text is
    // cut just before it, so no multi-byte character is split, and text of 127 characters or fewer
    // comes back unchanged.
    const std::string& s = text.str();
    int chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<BYTE>(s[i]) & 0xC0) != 0x80) {
            if (chars == LOG_CELL_MAX_CHARS)
                return CString(s.substr(0, i));
            ++chars;
        }
    }
    return text;
}

CString FormatLogTime(DWORD time, int dateFormat)
{
    // Example: 0x80000000 is negative as a signed 32-bit value, so it prints as time 0.
    const DWORD t = static_cast<std::int32_t>(time) < 0 ? 0 : time;
    // 0 and 1 are the two named orders; every other value is day first.
    return FormatRecorderTime(t, dateFormat == 0 || dateFormat == 1 ? dateFormat : 2);
}

namespace {

CString Padded(const LogTextLoader& text, UINT id)
{
    // Every column 2 text starts with a blank; with no loader only the blank remains.
    return " " + (text ? text(id) : CString());
}

// Column 2 of an operation record, by its lowest sub-kind bit among 0-22.
CString OperationText(const LogCopy& r, int bit, const LogTextLoader& text)
{
    // An entry of 0 marks a bit whose text is built in the switch below or has none; a bit of -1
    // or above 22 gives an empty column.
    static constexpr UINT kIds[23] = {5118, 5119, 5120, 5121, 5121, 5585, 5890, 5090, 5891, 5585, 5362, 5363,
                                      5364, 0,    5680, 5209, 5681, 0,    5139, 5209, 0,    0,    0};
    CString s;
    switch (bit) {
    case 13:
        s.Format(" Cam%02d Name", static_cast<int>(r.Channel()));
        return s;
    case 17:
        s.Format(" Cam%02d Rec", static_cast<int>(r.Channel()));
        return s;
    case 20:
        return Padded(text, 5209) + Padded(text, 5686);
    case 22:
        // Bit 22 reads the camera from byte 168 as a signed byte, not from the channel word.
        s.Format(" Cam%02d Name", static_cast<int>(static_cast<signed char>(r.bytes[168])));
        return s;
    default:
        if (bit < 0 || bit > 22 || kIds[bit] == 0)
            return CString();
        return Padded(text, kIds[bit]);
    }
}

CString FirstChars(const CString& s, int n)
{
    const std::string& b = s.str();
    int chars = 0;
    for (size_t i = 0; i < b.size(); ++i)
        if ((static_cast<BYTE>(b[i]) & 0xC0) != 0x80 && chars++ == n)
            return CString(b.substr(0, i));
    return s;
}

} // namespace

LogRowTexts MakeLogRow(const LogCopy& r, LogPage page, int dateFormat, const LogTextLoader& text, bool forPrint)
{
    LogRowTexts row;
    // Record numbers are unsigned on the wire; shown as such.
    row[0].Format("%05u", static_cast<unsigned>(r.Number()));
    row[1] = FormatLogTime(r.Time(), dateFormat);
    // Name is bytes 152-183 and body is bytes 24-151 of the copy.
    const CString name = Latin1Field(r.bytes.data() + 152, 32);
    const CString body = Latin1Field(r.bytes.data() + 24, 128);

    if (page == LogPage::Archive) {
        // For print, the Archive column 2 has no leading blank; the list version keeps the blank
        // added by Padded.
        row[2] = forPrint ? (text ? text(5585) : CString()) : Padded(text, 5585);
        row[3] = name;
        row[4] = body;
        return row;
    }

    int kind = -1;
    switch (page) {
    // Only the All page takes the kind from the record; every other page formats each row as its
    // own kind, even when the record's lowest kind bit differs.
    case LogPage::All: kind = LogKindIndex(r.Kind()); break;
    case LogPage::Operation: kind = kOperation; break;
    case LogPage::Event: kind = kEvent; break;
    case LogPage::Power: kind = kPower; break;
    case LogPage::Client: kind = kClient; break;
    case LogPage::Record: kind = kRecord; break;
    case LogPage::Archive: break;
    }
    const DWORD sub = r.SubKind();
    row[3] = name;
    switch (kind) {
    case kPower: {
        // A power record shows its body in column 4 only for sub-kind bit 1.
        const int b = LowestBit(sub, 0, 2);
        if (b >= 0)
            row[2] = Padded(text, static_cast<UINT>(5110 + b));
        if (b == 1)
            row[4] = body;
        break;
    }
    case kRecord: {
        const int b = LowestBit(sub, 0, 4);
        if (b >= 0)
            row[2] = Padded(text, static_cast<UINT>(5113 + b));
        row[4] = body;
        break;
    }
    case kOperation: {
        const int b = LowestBit(sub, 0, 22);
        row[2] = OperationText(r, b, text);
        // Bits 20 and 22 take column 3 from other fields (bytes 208-239 or 170-185) and cut the
        // body to 16 characters; bits 2 and 8 leave column 4 empty.
        if (b == 20)
            row[3] = Latin1Field(r.bytes.data() + 208, 32);
        else if (b == 22)
            row[3] = Latin1Field(r.bytes.data() + 170, 16);
        if (b == 20 || b == 22)
            row[4] = FirstChars(body, 16);
        else if (b != 2 && b != 8)
            row[4] = body;
        break;
    }
    case kClient: {
        const int b = LowestBit(sub, 0, 7);
        if (b >= 0)
            row[2] = Padded(text, static_cast<UINT>(5122 + b));
        row[4] = body;
        break;
    }
    case kEvent: {
        const int b = LowestBit(sub, 0, 4);
        if (b >= 0)
            row[2] = Padded(text, static_cast<UINT>(5130 + b));
        // Column 4 lists the one-based camera numbers of channel bits 0-15: a channel word of 0x5
        // gives "01 03 ".
        for (int n = 0; n < 16; ++n)
            if (Has(r.Channel(), n))
                row[4].AppendFormat("%02d ", n + 1);
        break;
    }
    default:
        break;
    }
    return row;
}

LogList MakeLogList(const std::vector<LogCopy>& records, LogPage page, LogLogin login, int dateFormat,
                    const LogTextLoader& text, bool forPrint)
{
    LogList list;
    // Copies are walked last to first, so rowRecord falls: with copies 0-4 and copy 3 not
    // admitted, it is 4, 2, 1, 0.
    for (size_t i = records.size(); i-- > 0;) {
        if (!AdmitLogRecord(page, login, records[i]))
            continue;
        list.rows.push_back(MakeLogRow(records[i], page, dateFormat, text, forPrint));
        list.rowRecord.push_back(static_cast<int>(i));
    }
    return list;
}

// ---------------------------------------------------------------------------
// Selection and play

namespace {

void OperationDetails(const LogCopy& r, LogSelection* s)
{
    const int b = LowestBit(r.SubKind(), 0, 22);
    // Details open only for sub-kinds 4, 9 and 13-22; for any other sub-kind, subKind stays -1.
    s->details = b == 4 || b == 9 || (b >= 13 && b <= 22);
    s->subKind = s->details ? b : -1;
}

bool EventPlays(const LogCopy& r, bool localPlayerOpen)
{
    const int b = LowestBit(r.SubKind(), 0, 4);
    // An event with no bit among 0-4, or with lowest bit 0-2, plays, but only while the local
    // player is closed.
    return (b < 0 || b <= 2) && !localPlayerOpen;
}

} // namespace

LogSelection SelectLogRecord(LogPage page, const LogCopy& r, bool localPlayerOpen)
{
    LogSelection s;
    const int k = LogKindIndex(r.Kind());
    switch (page) {
    case LogPage::All:
        if (k == kOperation)
            OperationDetails(r, &s);
        else if (k == kEvent)
            s.play = EventPlays(r, localPlayerOpen);
        break;
    case LogPage::Operation:
        if (k == kOperation)
            OperationDetails(r, &s);
        break;
    case LogPage::Archive:
        // Only bits 0-17 are checked and the lowest set bit must be 9, so a record that also has a
        // lower sub-kind bit gets no Details.
        if (k == kOperation && LowestBit(r.SubKind(), 0, 17) == 9) {
            s.details = true;
            s.subKind = 9;
        }
        break;
    case LogPage::Event:
        if (k == kEvent)
            s.play = EventPlays(r, localPlayerOpen);
        else
            s.keepPlay = true;
        break;
    default:
        break;
    }
    return s;
}

std::array<BYTE, 24> MakeLogPlayRange(const LogCopy& r)
{
    std::array<BYTE, 24> out{};
    // The channel word goes at bytes 0-3 and the time at bytes 16-19; every other byte stays zero.
    StoreBE32(out.data(), r.Channel());
    StoreBE32(out.data() + 16, r.Time());
    return out;
}

int FindLogSelectionRow(const std::vector<LogCopy>& records, const std::vector<int>& rowRecord, long long number)
{
    if (number < 0)
        return -1;
    // The last copy with the number is the one used. Hidden records only move rows up, so its row
    // is at most c, its position counted from the end. Example: with 10 copies and a match at
    // index 6, c = 3, and rows 3 down to 0 are checked for record 6.
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i].Number() != number)
            continue;
        const long long c = static_cast<long long>(records.size()) - 1 - static_cast<long long>(i);
        const long long start = std::min<long long>(c, static_cast<long long>(rowRecord.size()) - 1);
        for (long long row = start; row >= 0; --row)
            if (rowRecord[static_cast<size_t>(row)] == static_cast<int>(i))
                return static_cast<int>(row);
        // A match that no row shows ends the search; earlier copies with the same number are not
        // tried.
        return -1;
    }
    return -1;
}

PrintLayout MakeLogPrintLayout(LogPage page, const LogTextLoader& text)
{
    struct Entry {
        const char* document;
        UINT title;
    };
    static constexpr Entry kEntries[] = {
        {"Remote Log All", 5520},    {"Remote Log Operation", 5523}, {"Remote Log Event", 5522},
        {"Remote Log Power", 5524},  {"Remote Log Client", 5521},    {"Remote Log Record", 5525},
        {"Remote Log Archive", 5526},
    };
    // Indexed by the LogPage value, so the entries follow the enum order from All to Archive.
    const Entry& e = kEntries[static_cast<int>(page)];
    PrintLayout layout;
    layout.documentName = e.document;
    layout.title = text ? text(e.title) : CString();
    return layout;
}
