// The client's own log: a ring of fixed 184-byte records in
// <Location>/Log/rz7300m.log, and the record layout it shares with the
// recorder's log replies.
//
// File layout (little-endian words):
//   0   u32  wrapped  0 until the ring has been filled once, then 1
//   4   u32  next     slot of the next record to write, 0-2499
//   8 + 184 n         slot n, n = 0..2499; the file grows as slots are first
//                     written
// Reading order: wrapped 0 gives slots 0..next-1; wrapped 1 gives slots
// next..2499 and then 0..next-1 (oldest first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sys/CString.h"
#include "platform/sys/WinTypes.h"
#include "ui/TimeConv.h"

// One log record (field offsets are part of the file and wire formats).
struct LogRecord {
    DWORD number = 0;       // 0  slot index it was written at
    DWORD size = 0;         // 4  record size, 184
    DWORD kind = 0;         // 8  1, 2, 4 or 8
    DWORD subKind = 0;      // 12 1, 2 or 4
    DWORD time = 0;         // 16 seconds since 1970 on the PC's standard-time wall clock
    DWORD channelMask = 0;  // 20 0 in the client log
    char text[128] = {};    // 24 zero-padded, not necessarily zero-terminated
    char name[32] = {};     // 152 zero-padded, not necessarily zero-terminated
};
static_assert(sizeof(LogRecord) == 184);

constexpr std::size_t kLogRecordSize = 184;
constexpr std::size_t kClientLogHeaderSize = 8;
constexpr DWORD kClientLogSlots = 2500;

// The record's fixed texts as strings (stopping at the first zero or at the
// end of the field).
CString LogRecordText(const LogRecord& r);
CString LogRecordName(const LogRecord& r);

// Record <-> bytes. Each needs at least 184 bytes; false otherwise.
bool EncodeLogRecord(const LogRecord& r, BYTE* out, std::size_t outSize);           // little-endian (file)
bool DecodeLogRecord(const BYTE* in, std::size_t inSize, LogRecord* out);            // little-endian (file)
bool DecodeLogRecordBigEndian(const BYTE* in, std::size_t inSize, LogRecord* out);   // recorder replies

// "<location>/Log/rz7300m.log".
CString ClientLogPath(const CString& location);

// The writer. Threads that write at the same time take turns (one
// process-wide lock), and the file itself is opened without sharing so that
// another process cannot interleave; a record that finds the file held by
// another process is lost.
//
// A damaged header (next above 2499, wrapped neither 0 nor 1, or a file too
// short for the slots the header claims) is never trusted for an offset: the
// record goes to slot 0 and the header becomes wrapped 0, next 1.
class ClientLog {
public:
    void SetLocation(const CString& location);
    void SetRunFromRemovable(BOOL removable);
    void SetLogDirOk(BOOL ok);
    void SetZoneOffset(const ZoneOffset& zone);
    CString GetPath() const;

    // Appends one record: size is stored as given (184), channel is unused
    // (the mask stays 0). name and text are copied up to their first zero
    // byte, at most 32 and 128 bytes; null leaves the field zero. Nothing is
    // written when running from removable media or without a usable Log
    // folder. TRUE when the record and the header were written.
    BOOL WriteClientLog(int size, int kind, int subKind, int channel, const char* name, const char* text);

    // The records of this log, oldest first (see ReadClientLogFile).
    BOOL ReadRecords(std::vector<LogRecord>* out) const;

private:
    mutable std::mutex m_mutex;  // guards the fields below
    CString m_location;
    BOOL m_runFromRemovable = FALSE;
    BOOL m_logDirOk = FALSE;
    ZoneOffset m_zone;
};

// Reads a client log file in ring order, oldest first. FALSE when it cannot
// be opened or its header is damaged; slots that the file is too short to
// hold are never read.
BOOL ReadClientLogFile(const char* path, std::vector<LogRecord>* out);
