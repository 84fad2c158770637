#include "app/StartupFile.h"

#include <fstream>
#include <iterator>

#include <QLocale>

namespace {

constexpr size_t kMaxLine = 259;

bool ReadAll(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

StartupFile ParseStartupFile(const std::string& bytes, unsigned langId)
{
    StartupFile f;
    f.found = true;
    std::string lines[5];
    int line = 0;
    for (char c : bytes) {
        if (line >= 5)
            break;
        if (c == '\n')
            continue;
        if (c == '\r') {
            ++line;
            continue;
        }
        if (lines[line].size() < kMaxLine)
            lines[line] += c;
    }
    if (!lines[0].empty())
        f.title = lines[0];
    if (!lines[1].empty())
        f.folderName = lines[1];
    if (!lines[2].empty())
        f.dateFormat = DateOrderText(DateOrderOfLanguage(langId));
    if (!lines[3].empty())
        f.drawMode = lines[3];
    f.passwordSaveAllowed = lines[4] == "pass_save=no" ? 0 : 1;
    return f;
}

StartupFile ReadStartupFileFrom(const std::string& firstPath, const std::string& secondPath)
{
    std::string bytes;
    if (ReadAll(firstPath, &bytes) || ReadAll(secondPath, &bytes))
        return ParseStartupFile(bytes, UserDefaultLangId());
    return StartupFile{};
}

StartupFile ReadStartupFile()
{
    return ReadStartupFileFrom("ClientR7M.bin", "/etc/ClientR7M.bin");
}

int DateOrderOfLanguage(unsigned langId)
{
    switch (langId) {
    case 1028: case 1038: case 1041: case 1042: case 1045: case 2052: case 3084: case 7177:
        return 0;
    case 1033: case 6154: case 9225: case 12297: case 13321:
        return 1;
    default:
        return 2;
    }
}

const char* DateOrderText(int order)
{
    switch (order) {
    case 1: return "MM-DD-YYYY";
    case 2: return "DD-MM-YYYY";
    default: return "YYYY-MM-DD";
    }
}

unsigned UserDefaultLangId()
{
    // Only the languages whose date order differs from day-month-year need
    // their exact id; every other locale maps to a day-month-year id.
    const QLocale locale = QLocale::system();
    const QLocale::Language lang = locale.language();
    const QLocale::Territory land = locale.territory();
    switch (lang) {
    case QLocale::Chinese:
        return land == QLocale::China || land == QLocale::Singapore ? 2052u : 1028u;
    case QLocale::Hungarian: return 1038;
    case QLocale::Japanese: return 1041;
    case QLocale::Korean: return 1042;
    case QLocale::Polish: return 1045;
    case QLocale::French: return land == QLocale::Canada ? 3084u : 1036u;
    case QLocale::Spanish: return land == QLocale::Panama ? 6154u : 3082u;
    case QLocale::English:
        switch (land) {
        case QLocale::UnitedStates: return 1033;
        case QLocale::SouthAfrica: return 7177;
        case QLocale::Belize: return 9225;
        case QLocale::Zimbabwe: return 12297;
        case QLocale::Philippines: return 13321;
        case QLocale::AnyTerritory: return 1033;
        default: return 2057;
        }
    default:
        return 2057;
    }
}
