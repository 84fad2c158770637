#include "app/ClientLog.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/File.h"

namespace {

// Every writer and reader of client log files in this process takes its turn
// here, so records from several threads all land.
std::mutex g_logFileMutex;

bool Decode(const BYTE* in, std::size_t inSize, LogRecord* out, bool bigEndian)
{
    // Checked whole up front, so that a short input leaves *out as it was
    // and the fields can be read straight into it.
    if (!out || !in || inSize < kLogRecordSize)
        return false;
    ByteReader r(in, inSize);
    return r.GetU32(&out->number, bigEndian) && r.GetU32(&out->size, bigEndian) && r.GetU32(&out->kind, bigEndian) &&
           r.GetU32(&out->subKind, bigEndian) && r.GetU32(&out->time, bigEndian) &&
           r.GetU32(&out->channelMask, bigEndian) && r.GetBytes(out->text, sizeof out->text) &&
           r.GetBytes(out->name, sizeof out->name);
}

struct Header {
    DWORD wrapped = 0;
    DWORD next = 0;
};

std::uint64_t SlotOffset(DWORD slot)
{
    return kClientLogHeaderSize + static_cast<std::uint64_t>(kLogRecordSize) * slot;
}

// Reads the header and tells whether it can be trusted with this file size.
// A new, empty file reads as wrapped 0, next 0.
bool ReadHeader(CBinaryFile& f, Header* h)
{
    *h = Header{};
    std::uint64_t size = 0;
    if (!f.GetSize(&size))
        return false;
    if (size == 0)
        return true;
    BYTE buf[kClientLogHeaderSize];
    DWORD got = 0;
    if (size < kClientLogHeaderSize || !f.ReadAt(0, buf, sizeof buf, &got) || got != sizeof buf)
        return false;
    ByteReader r(buf, sizeof buf);
    r.GetU32(&h->wrapped, false);
    r.GetU32(&h->next, false);
    if (h->wrapped > 1 || h->next >= kClientLogSlots)
        return false;
    std::uint64_t needed = SlotOffset(h->wrapped ? kClientLogSlots : h->next);
    return size >= needed;
}

bool WriteHeader(CBinaryFile& f, const Header& h)
{
    BYTE buf[kClientLogHeaderSize];
    ByteWriter w(buf, sizeof buf);
    w.PutU32LE(h.wrapped);
    w.PutU32LE(h.next);
    return f.WriteAt(0, buf, sizeof buf) != FALSE;
}

CString FixedText(const char* field, std::size_t n)
{
    return CString(std::string(field, strnlen(field, n)));
}

} // namespace

CString LogRecordText(const LogRecord& r)
{
    return FixedText(r.text, sizeof r.text);
}

CString LogRecordName(const LogRecord& r)
{
    return FixedText(r.name, sizeof r.name);
}

bool EncodeLogRecord(const LogRecord& r, BYTE* out, std::size_t outSize)
{
    ByteWriter w(out, outSize);
    return w.PutU32LE(r.number) && w.PutU32LE(r.size) && w.PutU32LE(r.kind) && w.PutU32LE(r.subKind) &&
           w.PutU32LE(r.time) && w.PutU32LE(r.channelMask) && w.PutBytes(r.text, sizeof r.text) &&
           w.PutBytes(r.name, sizeof r.name);
}

bool DecodeLogRecord(const BYTE* in, std::size_t inSize, LogRecord* out)
{
    return Decode(in, inSize, out, false);
}

bool DecodeLogRecordBigEndian(const BYTE* in, std::size_t inSize, LogRecord* out)
{
    return Decode(in, inSize, out, true);
}

CString ClientLogPath(const CString& location)
{
    CString path = location;
    if (!path.IsEmpty() && path[path.GetLength() - 1] == '/')
        path = path.Left(path.GetLength() - 1);
    return path + "/Log/rz7300m.log";
}

void ClientLog::SetLocation(const CString& location)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_location = location;
}

void ClientLog::SetRunFromRemovable(BOOL removable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runFromRemovable = removable;
}

void ClientLog::SetLogDirOk(BOOL ok)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logDirOk = ok;
}

void ClientLog::SetZoneOffset(const ZoneOffset& zone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zone = zone;
}

CString ClientLog::GetPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ClientLogPath(m_location);
}

BOOL ClientLog::WriteClientLog(int size, int kind, int subKind, int /*channel*/, const char* name, const char* text)
{
    CString path;
    ZoneOffset zone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_runFromRemovable || !m_logDirOk)
            return FALSE;
        path = ClientLogPath(m_location);
        zone = m_zone;
    }

    std::lock_guard<std::mutex> fileLock(g_logFileMutex);
    CBinaryFile f;
    if (!f.OpenAlways(path))
        return FALSE;

    LogRecord rec;
    rec.size = static_cast<DWORD>(size);
    rec.kind = static_cast<DWORD>(kind);
    rec.subKind = static_cast<DWORD>(subKind);
    // The PC's standard time: no daylight-saving hour.
    rec.time = static_cast<DWORD>(static_cast<long long>(std::time(nullptr)) + zone.TotalSeconds());
    rec.channelMask = 0;
    if (name)
        std::memcpy(rec.name, name, strnlen(name, sizeof rec.name));
    if (text)
        std::memcpy(rec.text, text, strnlen(text, sizeof rec.text));

    Header h;
    if (!ReadHeader(f, &h))
        h = Header{};  // damaged: start again from slot 0
    rec.number = h.next;

    BYTE buf[kLogRecordSize];
    EncodeLogRecord(rec, buf, sizeof buf);
    if (!f.WriteAt(SlotOffset(h.next), buf, sizeof buf))
        return FALSE;
    if (h.next >= kClientLogSlots - 1) {
        h.next = 0;
        h.wrapped = 1;
    } else {
        ++h.next;
    }
    return WriteHeader(f, h) ? TRUE : FALSE;
}

BOOL ClientLog::ReadRecords(std::vector<LogRecord>* out) const
{
    return ReadClientLogFile(GetPath(), out);
}

BOOL ReadClientLogFile(const char* path, std::vector<LogRecord>* out)
{
    if (!out)
        return FALSE;
    out->clear();
    std::lock_guard<std::mutex> fileLock(g_logFileMutex);
    CBinaryFile f;
    // Open only an existing file: a reader must not leave an empty log behind.
    if (!path || ::access(path, F_OK) != 0 || !f.OpenAlways(path))
        return FALSE;
    Header h;
    if (!ReadHeader(f, &h))
        return FALSE;
    // Ring order: slots next..2499 when the ring has wrapped, then 0..next-1.
    // Each run of consecutive slots is read a few dozen records at a time.
    struct Range {
        DWORD first, end;
    };
    const Range ranges[2] = {{h.wrapped ? h.next : kClientLogSlots, kClientLogSlots}, {0, h.next}};
    constexpr DWORD kChunk = 64;
    BYTE chunk[kLogRecordSize * kChunk];
    out->reserve(h.wrapped ? kClientLogSlots : h.next);
    for (const Range& range : ranges) {
        for (DWORD slot = range.first; slot < range.end;) {
            const DWORD want = std::min(kChunk, range.end - slot);
            DWORD got = 0;
            if (!f.ReadAt(SlotOffset(slot), chunk, want * static_cast<DWORD>(kLogRecordSize), &got))
                return TRUE;
            const DWORD whole = got / static_cast<DWORD>(kLogRecordSize);
            for (DWORD k = 0; k < whole; ++k) {
                out->emplace_back();
                if (!DecodeLogRecord(chunk + kLogRecordSize * k, kLogRecordSize, &out->back()))
                    out->pop_back();
            }
            if (whole < want)
                return TRUE;  // the file ends before the next slot is whole
            slot += want;
        }
    }
    return TRUE;
}
