// Win32-style result codes shared by the file and registry calls.
#pragma once

#include "platform/sys/WinTypes.h"

// Each constant carries the number of the Win32 error code of the same name, so ERROR_SUCCESS is
// zero and every other value names one failure.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
// RegQueryValueEx returns this when the caller's buffer is smaller than the value.
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_CANCELLED = 1223;
