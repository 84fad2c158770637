// CRC-32 as used by IEEE 802.3 and zip (reflected, polynomial 0xEDB88320):
// the setup database and the recording files are checked with it.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"

// Continues `crc` over `length` bytes; pass 0 to start. The check value of
// the nine characters "123456789" is 0xCBF43926. Uses the processor's
// carry-less multiply where it has one, else Crc32Table; both give the same
// result.
DWORD Crc32(DWORD crc, const BYTE* data, size_t length);

// The table-driven form: eight bytes per loop pass, then the 0-7 remaining
// bytes one at a time. Runs on every processor.
DWORD Crc32Table(DWORD crc, const BYTE* data, size_t length);
