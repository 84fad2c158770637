// The start-up file "ClientR7M.bin": up to five text lines that give the
// client's defaults (title, folder name, date order, draw mode, whether
// passwords may be saved).
#pragma once

#include <cstddef>
#include <string>

#include <QLocale>

#include "platform/sys/CString.h"

struct StartupFile {
    CString title = "RZ7300M";
    CString folderName = "RZ7300M";
    CString dateFormat = "YYYY-MM-DD";
    CString drawMode = "YUV";
    // Password saving is allowed unless line 5 says exactly "pass_save=no".
    BYTE passwordSaveAllowed = 1;
    bool found = false;
};

// Parses the file's bytes: a line ends at a carriage return or at the end of
// the data, line feeds are skipped wherever they stand, and a line keeps at
// most 259 characters (the rest of a longer line is dropped). Any text on
// line 3 makes the date order follow the user's language `langId`.
StartupFile ParseStartupFile(const std::string& bytes, unsigned langId);

// Stops reading a start-up file here when it has not shown its fifth
// carriage return by then.
constexpr size_t kStartupReadCap = 64 * 1024;

// Reads the bytes of a start-up file: only a regular file (a link to one
// counts), up to and including its fifth carriage return, and never more
// than kStartupReadCap bytes. FALSE when it cannot be opened or is not a
// regular file.
bool ReadStartupBytes(const std::string& path, std::string* out);

// Reads "ClientR7M.bin" from the current folder, else from /etc. Missing in
// both places: every default stands.
StartupFile ReadStartupFile();
StartupFile ReadStartupFileFrom(const std::string& firstPath, const std::string& secondPath);

// The date order of the user's language: 0 year-month-day, 1 month-day-year,
// 2 day-month-year, from a Windows-style language id.
int DateOrderOfLanguage(unsigned langId);
// The date-order text of an order: "YYYY-MM-DD", "MM-DD-YYYY", "DD-MM-YYYY".
const char* DateOrderText(int order);
// The Windows-style language id of a locale (1033 for en_US, 10249 for
// en_BZ, 3076 for zh_HK); 4096 for a locale that has none.
unsigned LangIdOfLocale(const QLocale& locale);
// The language id of the user's locale.
unsigned UserDefaultLangId();
