#include "media/ScreenPos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QStringDecoder>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/ExchangeOrder.h"
#include "platform/sys/File.h"
#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"

namespace {

constexpr std::size_t kSplitOffset = 260;
constexpr std::size_t kPageOffset = 264;
constexpr std::size_t kMapOffset = 268;
constexpr std::size_t kTimeOffset = 332;
constexpr std::size_t kSlotOffset = 336;
static_assert(kSlotOffset + 4 == kScreenPosRecordSize, "a saved screen position is 340 bytes");
static_assert(kMapOffset + 16 * 4 == kTimeOffset, "the tile map holds 16 words");
static_assert(kScreenPosFileMax == 34008, "header and 100 records");

DWORD ClockToDword(std::time_t now) { return now < 0 ? 0 : DWORD(std::uint64_t(now)); }

// Up to the whole ring of an open file, into a buffer as large as what the
// file holds (a small file's read does not zero-fill the 34 KB ring first);
// empty when it cannot be read.
bool ReadRing(CBinaryFile& file, std::vector<BYTE>* out)
{
    out->clear();
    std::uint64_t size = 0;
    if (!file.GetSize(&size))
        return false;
    out->resize(std::size_t(std::min<std::uint64_t>(size, kScreenPosFileMax)));
    DWORD got = 0;
    if (!out->empty() && !file.ReadAt(0, out->data(), DWORD(out->size()), &got)) {
        out->clear();
        return false;
    }
    out->resize(got);
    return true;
}

// The records with a label in slot order, from whole records only.
std::vector<ScreenPosRecord> StoredRecords(const std::vector<BYTE>& bytes)
{
    std::vector<ScreenPosRecord> out;
    out.reserve(std::min(kScreenPosSlots, bytes.size() / kScreenPosRecordSize));
    for (std::size_t n = 0; n < kScreenPosSlots; ++n) {
        const std::size_t at = kScreenPosHeaderSize + n * kScreenPosRecordSize;
        if (bytes.size() < at + kScreenPosRecordSize)
            break;
        ScreenPosRecord r;
        if (DecodeScreenPosRecord(bytes.data() + at, kScreenPosRecordSize, &r) && !r.label.empty())
            out.push_back(std::move(r));
    }
    return out;
}

// The records with a label in slot order, read beside a writer; none when
// the file is missing (which a read leaves missing) or cannot be read.
std::vector<ScreenPosRecord> ReadStoredRecords(const std::string& path)
{
    CBinaryFile file;
    std::vector<BYTE> bytes;
    if (!file.OpenForReading(path.c_str()) || !ReadRing(file, &bytes))
        return {};
    return StoredRecords(bytes);
}

bool WriteRecordAt(CBinaryFile& file, std::size_t slot, const ScreenPosRecord& r)
{
    BYTE buf[kScreenPosRecordSize];
    if (slot >= kScreenPosSlots || !EncodeScreenPosRecord(r, buf, sizeof buf))
        return false;
    return file.WriteAt(kScreenPosHeaderSize + slot * kScreenPosRecordSize, buf, sizeof buf) != FALSE;
}

bool WriteHeader(CBinaryFile& file, DWORD full, DWORD next)
{
    BYTE buf[kScreenPosHeaderSize];
    StoreLE32(buf, full);
    StoreLE32(buf + 4, next);
    return file.WriteAt(0, buf, sizeof buf) != FALSE;
}

} // namespace

bool DecodeScreenPosRecord(const BYTE* in, std::size_t size, ScreenPosRecord* out)
{
    if (!in || !out || size < kScreenPosRecordSize)
        return false;
    const void* zero = std::memchr(in, 0, kScreenPosLabelBytes);
    const std::size_t len = zero ? std::size_t(static_cast<const BYTE*>(zero) - in) : kScreenPosLabelBytes;
    out->label.assign(reinterpret_cast<const char*>(in), len);
    out->split = LoadLE32(in + kSplitOffset);
    out->page = LoadLE32(in + kPageOffset);
    for (std::size_t i = 0; i < 16; ++i)
        out->map[i] = LoadLE32(in + kMapOffset + 4 * i);
    out->saveTime = LoadLE32(in + kTimeOffset);
    out->slot = LoadLE32(in + kSlotOffset);
    return true;
}

bool EncodeScreenPosRecord(const ScreenPosRecord& r, BYTE* out, std::size_t size)
{
    if (!out || size < kScreenPosRecordSize)
        return false;
    std::memset(out, 0, kScreenPosRecordSize);
    const std::string label = CutUtf8(r.label.substr(0, r.label.find('\0')), kScreenPosLabelBytes - 1);
    std::memcpy(out, label.data(), label.size());
    StoreLE32(out + kSplitOffset, r.split);
    StoreLE32(out + kPageOffset, r.page);
    for (std::size_t i = 0; i < 16; ++i)
        StoreLE32(out + kMapOffset + 4 * i, r.map[i]);
    StoreLE32(out + kTimeOffset, r.saveTime);
    StoreLE32(out + kSlotOffset, r.slot);
    return true;
}

QString ScreenPosLabelText(const std::string& label)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(label.data(), qsizetype(label.size())));
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(label.data(), qsizetype(label.size()));
}

bool SameScreenPosLabel(const std::string& a, const std::string& b)
{
    return QString::compare(ScreenPosLabelText(a), ScreenPosLabelText(b), Qt::CaseInsensitive) == 0;
}

std::string DefaultScreenPosLabel(std::time_t now, int dateFormat)
{
    if (now < 0)
        now = 0;
    std::tm t{};
    localtime_r(&now, &t);
    char buf[64];
    const int y = t.tm_year + 1900, mo = t.tm_mon + 1, d = t.tm_mday;
    if (dateFormat == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, t.tm_hour, t.tm_min, t.tm_sec);
    else if (dateFormat == 1)
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", mo, d, y, t.tm_hour, t.tm_min, t.tm_sec);
    else
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", d, mo, y, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool ScreenPosApplicable(const ScreenPosRecord& r, const std::array<UINT, kScreenPosSplitCodes>& pageCounts)
{
    if (r.split >= DWORD(kScreenPosSplitCodes))
        return false;
    const UINT pages = pageCounts[r.split];
    if (pages == 0 || r.page >= pages)
        return false;
    bool seen[16] = {};
    for (DWORD ch : r.map) {
        if (ch >= 16 || seen[ch])
            return false;
        seen[ch] = true;
    }
    return true;
}

void RemoveScreenPosAt(std::vector<ScreenPosRecord>& copy, std::size_t n)
{
    if (n < copy.size())
        copy.erase(copy.begin() + std::ptrdiff_t(n));
}

std::string ScreenPosPath(const std::string& location)
{
    std::string path = location;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + "Log/ScreenePosInfo.log";
}

int CScreenPosFile::Read(std::vector<ScreenPosRecord>* out) const
{
    *out = ReadStoredRecords(m_strPath);
    // Newest first, by the exchange order the list has always had (records
    // of the same time keep this order, so a re-read finds the same index).
    SortByExchangeOrder(out, [](const ScreenPosRecord& r) { return r.saveTime; });
    return int(out->size());
}

bool CScreenPosFile::Write(ScreenPosRecord r, std::time_t now, int dateFormat)
{
    CBinaryFile file;
    if (!file.OpenAlways(m_strPath.c_str())) {
        TRACE("WriteScreenPos... cannot open %s\n", m_strPath.c_str());
        return false;
    }
    if (r.label.empty())
        r.label = DefaultScreenPosLabel(now, dateFormat);
    r.label = CutUtf8(r.label, kScreenPosLabelBytes - 1);
    r.saveTime = ClockToDword(now);

    std::vector<BYTE> bytes;
    if (!ReadRing(file, &bytes))
        return false;

    DWORD full = 0, next = 0;  // a missing header reads as (0, 0)
    if (bytes.size() >= kScreenPosHeaderSize) {
        full = LoadLE32(bytes.data());
        next = LoadLE32(bytes.data() + 4);
    }
    // A header we did not write is never trusted for an offset: the ring
    // then counts as full and only replaces stored records.
    const bool headerSane = (full == 0 || full == 1) && next < kScreenPosSlots;
    if (!headerSane)
        TRACE("WriteScreenPos... header (%u, %u) damaged, treated as full\n", unsigned(full), unsigned(next));

    // Same label: replace that record in place.
    std::size_t slotsPresent = 0;
    for (std::size_t n = 0; n < kScreenPosSlots; ++n) {
        const std::size_t at = kScreenPosHeaderSize + n * kScreenPosRecordSize;
        if (bytes.size() < at + kScreenPosRecordSize)
            break;
        ++slotsPresent;
        ScreenPosRecord old;
        DecodeScreenPosRecord(bytes.data() + at, kScreenPosRecordSize, &old);
        if (!old.label.empty() && SameScreenPosLabel(old.label, r.label)) {
            r.slot = old.slot;
            return WriteRecordAt(file, n, r);
        }
    }

    if (!headerSane || full == 1) {
        // Full: the record with the smallest save time makes way, even when
        // every stored time is later than now (the clock went back).
        std::size_t victim = 0;
        DWORD smallest = 0;
        for (std::size_t n = 0; n < slotsPresent; ++n) {
            const DWORD t = LoadLE32(bytes.data() + kScreenPosHeaderSize + n * kScreenPosRecordSize + kTimeOffset);
            if (n == 0 || t < smallest) {
                smallest = t;
                victim = n;
            }
        }
        r.slot = slotsPresent > 0
                     ? LoadLE32(bytes.data() + kScreenPosHeaderSize + victim * kScreenPosRecordSize + kSlotOffset)
                     : 0;
        return WriteRecordAt(file, victim, r);
    }

    r.slot = next;
    if (!WriteRecordAt(file, next, r))
        return false;
    if (next + 1 >= kScreenPosSlots)
        return WriteHeader(file, 1, 0);
    return WriteHeader(file, 0, next + 1);
}

bool CScreenPosFile::Rewrite(const std::vector<ScreenPosRecord>& copy)
{
    CBinaryFile file;
    if (!file.OpenAlways(m_strPath.c_str())) {
        TRACE("RewriteScreenPos... cannot open %s\n", m_strPath.c_str());
        return false;
    }
    // The records from slot 0 on, and an empty one after them unless the
    // ring is full, in one write rather than one a record.
    std::size_t n = 0;
    for (const ScreenPosRecord& r : copy) {
        if (n >= kScreenPosSlots || r.label.empty())
            break;
        ++n;
    }
    const std::size_t written = n < kScreenPosSlots ? n + 1 : n;
    std::vector<BYTE> records(written * kScreenPosRecordSize);
    for (std::size_t i = 0; i < written; ++i)
        if (!EncodeScreenPosRecord(i < n ? copy[i] : ScreenPosRecord{}, records.data() + i * kScreenPosRecordSize,
                                   kScreenPosRecordSize))
            return false;
    if (!file.WriteAt(kScreenPosHeaderSize, records.data(), DWORD(records.size())))
        return false;
    return n < kScreenPosSlots ? WriteHeader(file, 0, DWORD(n)) : WriteHeader(file, 1, 0);
}

bool ChooseScreenPos(const CScreenPosFile& file, bool automatic, int index,
                     const std::array<UINT, kScreenPosSplitCodes>& pageCounts, ScreenPosRecord* out)
{
    if (index < 0 && !automatic)
        return false;
    std::vector<ScreenPosRecord> records;
    std::size_t at = 0;
    if (automatic) {
        // The newest is the list's first: the first record in slot order
        // with the greatest save time (the first pass of the list's
        // exchanges puts it there). Found in one pass: the exchanges over a
        // full ring are quadratic, and only their first place is wanted.
        records = ReadStoredRecords(file.GetPath());
        for (std::size_t n = 1; n < records.size(); ++n)
            if (records[n].saveTime > records[at].saveTime)
                at = n;
    } else {
        file.Read(&records);
        at = std::size_t(index);
    }
    if (at >= records.size())
        return false;
    if (!ScreenPosApplicable(records[at], pageCounts)) {
        TRACE("LoadScreenPos... record %zu (split %u, page %u) not applicable\n", at, unsigned(records[at].split),
              unsigned(records[at].page));
        return false;
    }
    *out = records[at];
    return true;
}
