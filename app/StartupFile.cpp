/*
 * Reads and parses the start-up file and picks the date order from the user's locale.
 * ReadStartupFileFrom tries each path with ReadStartupBytes, which keeps a bounded prefix of a
 * regular file. It hands those bytes to ParseStartupFile, which splits them into five lines and
 * keeps a default wherever a line is empty. The date order comes from UserDefaultLangId, which
 * maps the system QLocale to a Windows-style id through kLocaleIds. DateOrderOfLanguage and
 * DateOrderText then turn that id into the format text.
 */
#include "app/StartupFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>

namespace {

// Longest line kept; ParseStartupFile drops the characters past it without notice.
constexpr size_t kMaxLine = 259;

} // namespace

bool ReadStartupBytes(const std::string& path, std::string* out)
{
    out->clear();
    // Non-blocking, so that a FIFO under the file's name cannot hold the
    // start-up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checked on the open descriptor, so the file tested is the file read; open has already
    // followed any symbolic link, and a directory, FIFO or device is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Nothing after the fifth carriage return is ever looked at, and a file
    // without five of them is not read past the cap.
    int returns = 0;
    char buf[4096];
    // Each pass reads at most 4096 bytes and never past the cap; a file with no fifth return
    // therefore takes 16 reads to reach 65,536 bytes.
    while (returns < 5 && out->size() < kStartupReadCap) {
        const size_t want = std::min(sizeof buf, kStartupReadCap - out->size());
        const ssize_t got = ::read(fd, buf, want);
        // A read interrupted by a signal is retried. End of file or any other error ends the loop
        // with the bytes kept so far, and the function still returns TRUE.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The fifth return itself is kept and the rest of this buffer is dropped; the loop
        // condition then stops further reads.
        for (ssize_t k = 0; k < got; ++k) {
            out->push_back(buf[k]);
            if (buf[k] == '\r' && ++returns == 5)
                break;
        }
    }
    ::close(fd);
    return true;
}

StartupFile ParseStartupFile(const std::string& bytes, unsigned langId)
{
    // found is TRUE whenever bytes were read, even when there were none and every default stands.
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
    // Only an exact match counts; trailing spaces or a different letter case leave password saving
    // allowed.
    f.passwordSaveAllowed = lines[4] == "pass_save=no" ? 0 : 1;
    return f;
}

StartupFile ReadStartupFileFrom(const std::string& firstPath, const std::string& secondPath)
{
    std::string bytes;
    // ReadStartupBytes clears its output first, so a failed first path leaves no stray bytes. The
    // second path is tried only when the first cannot be opened as a regular file.
    if (ReadStartupBytes(firstPath, &bytes) || ReadStartupBytes(secondPath, &bytes))
        return ParseStartupFile(bytes, UserDefaultLangId());
    return StartupFile{};
}

StartupFile ReadStartupFile()
{
    // The first name is relative, so it is looked up in the current working directory, not beside
    // the program file.
    return ReadStartupFileFrom("ClientR7M.bin", "/etc/ClientR7M.bin");
}

int DateOrderOfLanguage(unsigned langId)
{
    // Any id not listed, including 4096 from LangIdOfLocale, gives day-month-year. Example: en_BZ
    // is 10249, which is not listed, so it gets 2 and "DD-MM-YYYY"; en_US is 1033, so it gets 1
    // and "MM-DD-YYYY".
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
    // Any order other than 1 or 2, including out-of-range values, gives year first.
    switch (order) {
    case 1: return "MM-DD-YYYY";
    case 2: return "DD-MM-YYYY";
    default: return "YYYY-MM-DD";
    }
}

namespace {

struct LocaleId {
    QLocale::Language language;
    QLocale::Territory territory;
    unsigned id;
};

// Windows language ids of the locales Qt can report. The first row of a
// language is its primary one, taken when the locale names no territory.
// Every language whose date order is not day-month-year is here with each of
// its territories, so that a neighbour (Chinese in Hong Kong, English in
// Belize) does not take the order of another.
const LocaleId kLocaleIds[] = {
    {QLocale::Chinese, QLocale::Taiwan, 1028},
    {QLocale::Chinese, QLocale::China, 2052},
    {QLocale::Chinese, QLocale::HongKong, 3076},
    {QLocale::Chinese, QLocale::Singapore, 4100},
    {QLocale::Chinese, QLocale::Macao, 5124},
    {QLocale::Hungarian, QLocale::Hungary, 1038},
    {QLocale::Japanese, QLocale::Japan, 1041},
    {QLocale::Korean, QLocale::SouthKorea, 1042},
    {QLocale::Polish, QLocale::Poland, 1045},
    {QLocale::English, QLocale::UnitedStates, 1033},
    {QLocale::English, QLocale::UnitedKingdom, 2057},
    {QLocale::English, QLocale::Australia, 3081},
    {QLocale::English, QLocale::Canada, 4105},
    {QLocale::English, QLocale::NewZealand, 5129},
    {QLocale::English, QLocale::Ireland, 6153},
    {QLocale::English, QLocale::SouthAfrica, 7177},
    {QLocale::English, QLocale::Jamaica, 8201},
    {QLocale::English, QLocale::Belize, 10249},
    {QLocale::English, QLocale::TrinidadAndTobago, 11273},
    {QLocale::English, QLocale::Zimbabwe, 12297},
    {QLocale::English, QLocale::Philippines, 13321},
    {QLocale::English, QLocale::India, 16393},
    {QLocale::English, QLocale::Malaysia, 17417},
    {QLocale::English, QLocale::Singapore, 18441},
    {QLocale::French, QLocale::France, 1036},
    {QLocale::French, QLocale::Belgium, 2060},
    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::Luxembourg, 5132},
    {QLocale::French, QLocale::Monaco, 6156},
    {QLocale::Spanish, QLocale::Spain, 3082},
    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::Guatemala, 4106},
    {QLocale::Spanish, QLocale::CostaRica, 5130},
    {QLocale::Spanish, QLocale::Panama, 6154},
    {QLocale::Spanish, QLocale::DominicanRepublic, 7178},
    {QLocale::Spanish, QLocale::Venezuela, 8202},
    {QLocale::Spanish, QLocale::Colombia, 9226},
    {QLocale::Spanish, QLocale::Peru, 10250},
    {QLocale::Spanish, QLocale::Argentina, 11274},
    {QLocale::Spanish, QLocale::Ecuador, 12298},
    {QLocale::Spanish, QLocale::Chile, 13322},
    {QLocale::Spanish, QLocale::Uruguay, 14346},
    {QLocale::Spanish, QLocale::Paraguay, 15370},
    {QLocale::Spanish, QLocale::Bolivia, 16394},
    {QLocale::Spanish, QLocale::ElSalvador, 17418},
    {QLocale::Spanish, QLocale::Honduras, 18442},
    {QLocale::Spanish, QLocale::Nicaragua, 19466},
    {QLocale::Spanish, QLocale::PuertoRico, 20490},
    {QLocale::Spanish, QLocale::UnitedStates, 21514},
    {QLocale::German, QLocale::Germany, 1031},
    {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::Austria, 3079},
    {QLocale::German, QLocale::Luxembourg, 4103},
    {QLocale::German, QLocale::Liechtenstein, 5127},
    {QLocale::Italian, QLocale::Italy, 1040},
    {QLocale::Italian, QLocale::Switzerland, 2064},
    {QLocale::Dutch, QLocale::Netherlands, 1043},
    {QLocale::Dutch, QLocale::Belgium, 2067},
    {QLocale::Portuguese, QLocale::Brazil, 1046},
    {QLocale::Portuguese, QLocale::Portugal, 2070},
    {QLocale::Russian, QLocale::Russia, 1049},
    {QLocale::Swedish, QLocale::Sweden, 1053},
    {QLocale::Swedish, QLocale::Finland, 2077},
};

// What Windows reports for a locale that has no language id of its own.
constexpr unsigned kCustomUnspecifiedId = 4096;

} // namespace

unsigned LangIdOfLocale(const QLocale& locale)
{
    const QLocale::Language lang = locale.language();
    const QLocale::Territory land = locale.territory();
    // The C locale writes dates month first.
    if (lang == QLocale::C)
        return 1033;
    const LocaleId* primary = nullptr;
    // Scans in table order: the first row of the language is remembered as its primary, and an
    // exact territory match returns at once.
    for (const LocaleId& e : kLocaleIds) {
        if (e.language != lang)
            continue;
        if (!primary)
            primary = &e;
        if (e.territory == land)
            return e.id;
    }
    // A language given without a territory takes its primary row, so Chinese alone gives 1028. A
    // listed language in an unlisted territory, or an unlisted language, gives 4096, which
    // DateOrderOfLanguage treats as day-month-year.
    if (primary && land == QLocale::AnyTerritory)
        return primary->id;
    return kCustomUnspecifiedId;
}

unsigned UserDefaultLangId()
{
    return LangIdOfLocale(QLocale::system());
}
