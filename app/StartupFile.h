// The start-up file "ClientR7M.bin": up to five text lines that give the
// client's defaults (title, folder name, date order, draw mode, whether
// passwords may be saved).
#pragma once

#include <string>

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

// Reads "ClientR7M.bin" from the current folder, else from /etc. Missing in
// both places: every default stands.
StartupFile ReadStartupFile();
StartupFile ReadStartupFileFrom(const std::string& firstPath, const std::string& secondPath);

// The date order of the user's language: 0 year-month-day, 1 month-day-year,
// 2 day-month-year, from a Windows-style language id.
int DateOrderOfLanguage(unsigned langId);
// The date-order text of an order: "YYYY-MM-DD", "MM-DD-YYYY", "DD-MM-YYYY".
const char* DateOrderText(int order);
// The language id of the user's locale (for example 1033 for en_US).
unsigned UserDefaultLangId();
