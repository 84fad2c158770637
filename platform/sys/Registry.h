// The client's registry: Win32-style keys and values kept in one INI file
// through QSettings. The file is $RZ7300M_CONFIG_DIR/RZ7300M.conf when that
// variable is set, else $XDG_CONFIG_HOME/Vondrel/RZ7300M.conf, else
// ~/.config/Vondrel/RZ7300M.conf. Only HKEY_CURRENT_USER exists.
//
// Layout inside the file. Key paths keep their names; '\' between key names
// becomes QSettings' '/' (so "Software\Vondrel\RZ7300M\LocalSetup\DrawMode"
// is the group Software/Vondrel/RZ7300M/LocalSetup/DrawMode). Each key that
// was created holds an entry named "%key" (empty text) so that an empty key
// exists; the default (unnamed) value is stored as "%default". In value names,
// '%', '/' and '\' are written as %25, %2F and %5C. Names are case-sensitive.
//
// A value is one text holding its type and its bytes:
//   REG_DWORD of 4 bytes   "dword:0000002a"        (the number, in hex)
//   REG_SZ                 "sz:text"               (text up to the first zero
//                                                   byte, when it is UTF-8)
//   REG_BINARY             "hex:00ff10"            (the bytes, in hex)
//   anything else          "hex(N):0a0b"           (type N, the bytes in hex;
//                                                   also REG_SZ text that is not
//                                                   UTF-8, and odd-sized dwords)
//
// REG_SZ is stored without its terminating zero whatever size the writer
// gave, and reads back as the text followed by one zero byte (the reported
// size counts it), so text written without its zero reads back the same.
// REG_DWORD data reads back as its 4 bytes, little-endian.
//
// All calls take one process-wide lock. Each call reads the file afresh
// through QSettings and each change is written at once.
#pragma once

#include <string>

#include "platform/sys/WinError.h"
#include "platform/sys/WinTypes.h"

struct RegKeyObject;
using HKEY = RegKeyObject*;
using REGSAM = DWORD;

extern RegKeyObject g_regCurrentUser;
inline constexpr HKEY HKEY_CURRENT_USER = &g_regCurrentUser;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// The file that holds the registry, from the environment at the time of the
// call.
std::string RegistryFilePath();

// Opens `subKey` below `key`, creating it (and the keys above it) when
// missing. *disposition (optional) tells which. The access mask is accepted
// and not enforced.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// Reads a value. ERROR_FILE_NOT_FOUND when it is missing. With data null,
// *size gets the size the value needs. When *size is smaller than that,
// ERROR_MORE_DATA, *size gets the needed size and data is left alone.
// *type (optional) gets the stored type.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Writes `size` bytes of `data` as a value of `type`.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Closes a key opened by the calls above (closing HKEY_CURRENT_USER does
// nothing). ERROR_INVALID_HANDLE for a handle that is not open.
LONG RegCloseKey(HKEY key);
