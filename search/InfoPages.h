// The recorder's status reply and the rows of the two information pages
// (status, and system information from what the login told us).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sys/CString.h"
#include "search/LogRecords.h"

struct RecorderInfo;

// STATUS_INFO_ACK: 16 or 28 bytes, words big-endian on the wire; here in
// host order.
struct StatusInfo {
    static constexpr size_t kWireSize = 28;
    DWORD rec_channel_mask = 0; // bit n: channel n+1 is recording
    DWORD record_state = 0;
    DWORD disk_total_mb = 0;
    DWORD disk_part_mb = 0;
    BYTE disk_present[4] = {};
    BYTE disk_reading[4] = {};
    BYTE disk_state[4] = {};
};
static_assert(sizeof(StatusInfo) == StatusInfo::kWireSize);

// Takes the reply: up to 28 bytes into a zeroed record (missing bytes read
// as 0). *diskPart is 1 unless the reply is exactly 16 bytes long.
void TakeStatusReply(const BYTE* reply, size_t length, StatusInfo* out, BYTE* diskPart);

// "%5llu MByte" below 1024 MB, else whole GB "%5llu GByte" below 1024 GB,
// else "%6.2f TByte" of the whole GB / 1024.
CString FormatDiskSize(std::uint64_t mb);

using InfoRowTexts = std::array<CString, 3>;
// Column widths of the two pages, in pixels.
constexpr std::array<int, 3> STATUS_COLUMN_WIDTHS{130, 170, 100};
constexpr std::array<int, 3> SYSTEM_COLUMN_WIDTHS{130, 140, 120};

// The status page's rows. channelCount: the recorder's channel count (held
// within 1-16); negative without a session (16 rows then).
std::vector<InfoRowTexts> MakeStatusRows(const StatusInfo& status, BYTE diskPart, int channelCount,
                                         const LogTextLoader& text);

// What the system page shows of the connection.
struct SystemInfoSource {
    CString address;
    int port = 0;
    CString site;
    const RecorderInfo* hello = nullptr;
};

// The system page's rows; none without a session (null source).
std::vector<InfoRowTexts> MakeSystemRows(const SystemInfoSource* source, const LogTextLoader& text);

// A firmware build time: "%04d  %02d%02d  %02d%02d" of year, month, day,
// hour and minute; a time of 2^31 or more counts as 0.
CString FormatBuildTime(DWORD time);
