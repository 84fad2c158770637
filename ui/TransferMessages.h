// The download progress messages, shared by the session that posts them and
// the progress window that shows them.
#pragma once

#include "platform/sys/WinTypes.h"

constexpr UINT WM_TRANS_START = 0x5248;    // wParam = total size in KiB
constexpr UINT WM_TRANS_PROGRESS = 0x5249; // wParam = KiB written so far (low 32 bits)
