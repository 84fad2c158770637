// The detail data that operation records of the recorder's log carry: the
// rows of the log detail page for each sub-kind, the motion and schedule
// grids of the grid views, and the UTF-16 helpers for the camera titles.
//
// The detail data lies in the record copy behind its six words and is never
// converted: its 16- and 32-bit values are little-endian, the UTF-16 titles
// big-endian. Every value-to-text lookup is bounded: a value outside its
// table gives an empty text.
#pragma once

#include <array>
#include <vector>

#include "search/LogRecords.h"

struct LogDetail {
    std::array<int, LOG_COLUMNS> columnWidths{50, 250, 200, 70, 336};
    std::vector<LogRowTexts> rows; // the summary row, an empty row, then the details
    bool showRegion = false;       // the motion area changed: the Region button shows
};

// The rows of the detail page of an operation record for the sub-kind that
// the list page handed over (4, 9, 13, 14, 16, 17, 18, 19, 21 or 22; any
// other adds no detail row).
LogDetail MakeLogDetail(const LogCopy& record, int subKind, int dateFormat, const LogTextLoader& text);

// The four slots of a schedule profile word, e.g. "Al + N1 + N1 + N1 ";
// the plain text 5243 when every slot is empty.
CString DescribeProfileSlots(DWORD word, const LogTextLoader& text);

// Bytes of a UTF-16 text up to and with its zero unit, at most `limit`.
int GetUtf16ByteLength(const BYTE* text, int limit);

// Converts `byteCount` bytes (at most 128) of big-endian UTF-16 at `text`,
// up to its first zero unit, into UTF-8 at `out`: at most `outSize` bytes
// (`byteCount` when not given) with the terminator, cut at a character
// boundary. Returns the bytes written with the terminator; 0 when there is
// no room. `text` must hold `byteCount` bytes; an odd last byte counts as a
// unit with a zero low byte. UTF-8 takes up to three bytes where UTF-16
// took two, so a caller with a larger buffer passes its size.
int ConvertUtf16BeToAnsi(const BYTE* text, char* out, int byteCount, int outSize = -1);

// The grids of the two grid views, decoded from a record: motion cells
// (row x 11 + column, 99 values of 0/1) and week hours (day x 24 + hour,
// 168 values).
std::array<BYTE, 99> DecodeMotionCells(const LogCopy& record, bool after);
// Mode 0: on/off schedule (sub-kind 15), 1 bit an hour; mode 1: profile
// schedule (sub-kind 20), 4 bits an hour.
std::array<BYTE, 168> DecodeScheduleHours(const LogCopy& record, int mode, bool after);
// What the schedule view shows of an hour: profile numbers cut to 8, on/off
// values to 1.
BYTE CutScheduleValue(BYTE value, int mode);
// The motion view's camera: the channel word minus 1 for 1-16, else 0.
int LogMotionCamera(const LogCopy& record);
