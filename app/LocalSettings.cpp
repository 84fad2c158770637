/*
 * Loads, checks, stores and converts the local setup values. Reads go through a LocalValueReader,
 * which is RegistryReadValue in normal use, so ReadLocalSettingsFrom can run over any source of
 * values. Each read passes through a per-type helper that falls back to a default.
 * BuildLocalSettingsCopy packs LocalSettings into the byte record that the setup window edits.
 * TakeLocalSettingsCopy or ApplyLocalSettingsCopy bring the edited record back, and
 * ApplyLocalSettingsCopy also writes every value and logs. The last three functions are separate
 * helpers for disk space, file name matching and the watermark sum.
 */
#include "app/LocalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "app/ClientLog.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/File.h"
#include "platform/sys/Registry.h"

namespace {

// Every key path is this prefix plus the key name, so "Opacity\01" becomes a subkey of the
// LocalSetup key.
const char kPrefix[] = "Software\\Vondrel\\RZ7300M\\LocalSetup\\";

// HOME wins when it is set and non-empty; otherwise the current user's password database entry is
// used; "/" when both fail.
std::string HomeFolder()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// One registry read: create the key, query into a buffer of `capacity`
// bytes, close. Returns the number of bytes read, or -1 when the query fails
// (missing, larger than the buffer, or the key cannot be made).
int RegistryReadValue(const char* key, const char* valueName, BYTE* buffer, DWORD capacity)
{
    // Reading also creates the key when it is missing, so reading a missing value leaves an empty
    // key behind. The handle is closed before the result is judged.
    HKEY h = nullptr;
    std::string path = std::string(kPrefix) + key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &h, nullptr) != ERROR_SUCCESS)
        return -1;
    DWORD size = capacity;
    DWORD type = 0;
    LONG r = RegQueryValueEx(h, valueName, nullptr, &type, buffer, &size);
    RegCloseKey(h);
    // A value bigger than the buffer fails the query: a 5-byte value read into ReadDword's 4-byte
    // buffer gives -1, and the caller falls back to its default.
    if (r != ERROR_SUCCESS || size > capacity)
        return -1;
    return static_cast<int>(size);
}

// Opens the key the same way as RegistryReadValue and sets the value with the caller's registry
// type and exact byte count; any failure gives false.
bool WriteValue(const char* key, const char* valueName, DWORD type, const BYTE* data, DWORD size)
{
    HKEY h = nullptr;
    std::string path = std::string(kPrefix) + key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueEx(h, valueName, 0, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

// A DWORD value within [lo, hi], else `def`.
std::int32_t ReadDword(const LocalValueReader& read, const char* name, std::int32_t def, std::int64_t lo,
                       std::int64_t hi)
{
    // Only a value of exactly four bytes counts. It is taken as little-endian and signed, so a
    // stored 0xFFFFFFFF reads as -1, which is outside DrawMode's 0-1 and yields the default.
    BYTE buf[4] = {};
    if (read(name, name, buf, sizeof buf) != 4)
        return def;
    const auto v = static_cast<std::int32_t>(LoadLE32(buf));
    return (v < lo || v > hi) ? def : v;
}

bool WriteDword(const char* name, std::int32_t value)
{
    BYTE buf[4];
    // Stored little-endian, the REG_DWORD layout that ReadDword decodes.
    StoreLE32(buf, static_cast<DWORD>(value));
    return WriteValue(name, name, REG_DWORD, buf, 4);
}

// A text of up to 259 bytes; false when missing or too long.
bool ReadText(const LocalValueReader& read, const char* key, const char* valueName, CString* out)
{
    // The buffer holds kLocalTextSize bytes, so a stored value of up to 260 bytes fits.
    char buf[kLocalTextSize] = {};
    int n = read(key, valueName, reinterpret_cast<BYTE*>(buf), sizeof buf);
    if (n < 0 || n > static_cast<int>(sizeof buf))
        return false;
    // Texts are written without a zero, so the length is found within the n bytes read. A 260-byte
    // value with no zero gives 260, which is over the 259 limit and is rejected.
    std::size_t len = strnlen(buf, static_cast<std::size_t>(n));
    if (len > static_cast<std::size_t>(kLocationMaxChars))
        return false;
    *out = CString(std::string(buf, len));
    return true;
}

bool WriteText(const char* key, const char* valueName, const CString& text)
{
    // Only GetLength bytes are written, with no terminating zero; ReadText copes by bounding its
    // scan with the byte count.
    return WriteValue(key, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                      static_cast<DWORD>(text.GetLength()));
}

// Copies a text into a zero-padded fixed field, keeping room for the zero.
void CopyToField(const CString& text, char (&field)[kLocalTextSize])
{
    // Zeroing the whole field first makes everything after the text zero padding. At most 259
    // bytes are copied, so byte 259 stays zero: a 300-character text keeps its first 259 bytes and
    // is still terminated.
    std::memset(field, 0, sizeof field);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), kLocalTextSize - 1);
    std::memcpy(field, text.GetString(), n);
}

CString FromField(const char (&field)[kLocalTextSize])
{
    // Stops at the first zero or after 259 bytes, whichever comes first, so a field filled to the
    // end with no zero still yields 259 characters.
    return CString(std::string(field, strnlen(field, kLocalTextSize - 1)));
}

void Numbered(char (&key)[32], const char* group, int index)
{
    // Adds a two-digit index after a backslash: group "Opacity" with index 3 gives "Opacity\03".
    // The indexes here run from 1 to 16, so the 32-byte buffer holds every key built in this file.
    std::snprintf(key, sizeof key, "%s\\%02d", group, index);
}

} // namespace

CString DefaultLocation(const CString& folderName)
{
    // A trailing slash is dropped so the join adds only one: "/home/u/" with folder "F" gives
    // "/home/u/F". A home of "/" becomes empty, giving "/F" rather than "//F".
    std::string home = HomeFolder();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    CString loc;
    loc.Format("%s/%s", home == "/" ? "" : home.c_str(), folderName.GetString());
    return loc;
}

void ReadLocalSettings(LocalSettings* s, const LocalSettingsDefaults& defaults)
{
    ReadLocalSettingsFrom(s, defaults, RegistryReadValue);
}

void ReadLocalSettingsFrom(LocalSettings* s, const LocalSettingsDefaults& defaults, const LocalValueReader& read)
{
    if (!s)
        return;
    // The default texts are matched regardless of case by upper-casing them: "rgb" selects 1,
    // while "yyyy-mm-dd" or any unknown text selects 0.
    CString drawText = defaults.drawMode;
    drawText.MakeUpper();
    const std::int32_t drawDefault = drawText == "RGB" ? 1 : 0;
    CString dateText = defaults.dateFormat;
    dateText.MakeUpper();
    const std::int32_t dateDefault = dateText == "MM-DD-YYYY" ? 1 : dateText == "DD-MM-YYYY" ? 2 : 0;

    s->DrawMode = ReadDword(read, "DrawMode", drawDefault, 0, 1);
    // DrawModeInUse keeps the mode read at start-up. ApplyLocalSettingsCopy later changes only
    // DrawMode, so the two differ once another mode is picked.
    s->DrawModeInUse = s->DrawMode;
    s->DateFormat = ReadDword(read, "DateFormat", dateDefault, 0, 2);
    // The full int32 range is allowed, so any four-byte value is kept as stored;
    // BuildLocalSettingsCopy maps it to a byte later.
    s->SaveFormat = ReadDword(read, "SaveFormat", 0, INT32_MIN, INT32_MAX);

    CString location;
    // An empty stored Location counts as missing and also takes the default folder.
    if (ReadText(read, "Location", "Location", &location) && !location.IsEmpty())
        s->Location = location;
    else
        s->Location = DefaultLocation(defaults.folderName);

    char key[32];
    // name holds "01" to "16" plus the terminating zero.
    char name[8];
    for (int i = 0; i < kOpacityEntries; ++i) {
        Numbered(key, "Opacity", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        BYTE buf[4] = {};
        // Opacity is written as one binary byte, but a read of up to four bytes is accepted and
        // only the first byte is used. Zero bytes read, or a first byte below 100, gives 255.
        int n = read(key, name, buf, sizeof buf);
        s->Opacity[i] = (n >= 1 && buf[0] >= kOpacityMin) ? buf[0] : kOpacityDefault;
    }
    for (int i = 0; i < kAudioBufEntries; ++i) {
        Numbered(key, "AudioBuf", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        BYTE buf[4] = {};
        int n = read(key, name, buf, sizeof buf);
        s->AudioBuf[i] = (n >= 1 && buf[0] >= kAudioBufMin && buf[0] <= kAudioBufMax) ? buf[0] : kAudioBufDefault;
    }
    for (int i = 0; i < kLocalChannels; ++i) {
        Numbered(key, "Deinterlace", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        BYTE b = 0;
        // The capacity is one byte, so a Deinterlace value longer than one byte fails the query
        // and becomes 0, as does a byte above 1.
        int n = read(key, name, &b, 1);
        s->Deinterlace[i] = (n == 1 && b <= 1) ? b : 0;
    }
    s->HourSystem = ReadDword(read, "HourSystem", 1, 0, 1);
    s->Watermark = ReadDword(read, "Watermark", 0, 0, 1);
    s->MaxAlarm = ReadDword(read, "MaxAlarm", 0, INT32_MIN, INT32_MAX);
    for (int i = 0; i < kLocalChannels; ++i) {
        Numbered(key, "CameraName", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        CString text;
        // A name that fails ReadText becomes empty instead of keeping any earlier value.
        if (ReadText(read, key, name, &text))
            s->CameraName[i] = text;
        else
            s->CameraName[i] = "";
        // CameraNameCopy is refreshed together with CameraName, here and in TakeLocalSettingsCopy,
        // so the two stay in step.
        CopyToField(s->CameraName[i], s->CameraNameCopy[i]);
    }
}

BOOL WriteLocalSettings(const LocalSettings& s)
{
    // Every write is tried even after a failure; ok only records whether all of them worked.
    bool ok = true;
    ok &= WriteDword("DrawMode", s.DrawMode);
    ok &= WriteDword("DateFormat", s.DateFormat);
    ok &= WriteDword("SaveFormat", s.SaveFormat);
    ok &= WriteText("Location", "Location", s.Location);
    char key[32];
    char name[8];
    for (int i = 0; i < kOpacityEntries; ++i) {
        Numbered(key, "Opacity", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        // Each byte is written on its own as REG_BINARY, the one-byte form that
        // ReadLocalSettingsFrom expects.
        ok &= WriteValue(key, name, REG_BINARY, &s.Opacity[i], 1);
    }
    for (int i = 0; i < kAudioBufEntries; ++i) {
        Numbered(key, "AudioBuf", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        ok &= WriteValue(key, name, REG_BINARY, &s.AudioBuf[i], 1);
    }
    for (int i = 0; i < kLocalChannels; ++i) {
        Numbered(key, "Deinterlace", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        ok &= WriteValue(key, name, REG_BINARY, &s.Deinterlace[i], 1);
    }
    ok &= WriteDword("HourSystem", s.HourSystem);
    ok &= WriteDword("Watermark", s.Watermark);
    ok &= WriteDword("MaxAlarm", s.MaxAlarm);
    for (int i = 0; i < kLocalChannels; ++i) {
        Numbered(key, "CameraName", i + 1);
        std::snprintf(name, sizeof name, "%02d", i + 1);
        ok &= WriteText(key, name, s.CameraName[i]);
    }
    return ok ? TRUE : FALSE;
}

BYTE SaveFormatForCopy(std::int32_t saveFormat)
{
    // 0 and 1 pass through unchanged; 256 or -1 map to 2.
    return saveFormat == 0 || saveFormat == 1 ? static_cast<BYTE>(saveFormat) : 2;
}

BYTE MaxAlarmForCopy(std::int32_t maxAlarm) { return maxAlarm != 0 ? 1 : 0; }

void BuildLocalSettingsCopy(const LocalSettings& s, BOOL runFromRemovable, LocalSettingsCopy* copy)
{
    if (!copy)
        return;
    // The record is cleared first, so Location stays all zero when running from removable media,
    // and every text field ends up zero-padded.
    std::memset(copy, 0, sizeof *copy);
    copy->DrawMode = static_cast<BYTE>(s.DrawMode);
    copy->DateFormat = static_cast<BYTE>(s.DateFormat);
    copy->SaveFormat = SaveFormatForCopy(s.SaveFormat);
    copy->MaxAlarm = MaxAlarmForCopy(s.MaxAlarm);
    if (!runFromRemovable)
        CopyToField(s.Location, copy->Location);
    std::memcpy(copy->Opacity, s.Opacity, sizeof copy->Opacity);
    std::memcpy(copy->AudioBuf, s.AudioBuf, sizeof copy->AudioBuf);
    copy->HourSystem = static_cast<BYTE>(s.HourSystem);
    copy->Watermark = static_cast<BYTE>(s.Watermark);
    std::memcpy(copy->Deinterlace, s.Deinterlace, sizeof copy->Deinterlace);
    for (int i = 0; i < kLocalChannels; ++i)
        CopyToField(s.CameraName[i], copy->CameraName[i]);
}

bool TakeLocalSettingsCopy(LocalSettings* s, const LocalSettingsCopy& copy, BOOL runFromRemovable,
                           CRITICAL_SECTION* lock)
{
    if (!s)
        return false;
    // Built outside the lock, so that a reader waits only for the stores.
    CString names[kLocalChannels];
    for (int i = 0; i < kLocalChannels; ++i)
        names[i] = FromField(copy.CameraName[i]);
    const CString location = FromField(copy.Location);

    if (lock)
        EnterCriticalSection(lock);
    s->DateFormat = copy.DateFormat;
    // The copy is compared with the stored value's own byte. A stored 256 gives byte 2; if the
    // copy still says 2, the stored 256 stays, while a copy byte of 0 replaces it with 0.
    if (copy.SaveFormat != SaveFormatForCopy(s->SaveFormat))
        s->SaveFormat = copy.SaveFormat;
    if (copy.MaxAlarm != MaxAlarmForCopy(s->MaxAlarm))
        s->MaxAlarm = copy.MaxAlarm;
    bool locationChanged = false;
    if (!runFromRemovable) {
        // Location is only compared and set when not running from removable media; the return
        // value then reports whether the folder was changed.
        locationChanged = location != s->Location;
        s->Location = location;
    }
    std::memcpy(s->Opacity, copy.Opacity, sizeof s->Opacity);
    std::memcpy(s->AudioBuf, copy.AudioBuf, sizeof s->AudioBuf);
    std::memcpy(s->Deinterlace, copy.Deinterlace, sizeof s->Deinterlace);
    s->HourSystem = copy.HourSystem;
    s->Watermark = copy.Watermark;
    for (int i = 0; i < kLocalChannels; ++i) {
        s->CameraName[i] = names[i];
        CopyToField(s->CameraName[i], s->CameraNameCopy[i]);
    }
    if (lock)
        LeaveCriticalSection(lock);
    return locationChanged;
}

bool ApplyLocalSettingsCopy(LocalSettings* s, const LocalSettingsCopy& copy, BOOL runFromRemovable, ClientLog* log,
                            bool* written)
{
    if (written)
        *written = false;
    if (!s)
        return false;
    // DrawMode is taken here and not in TakeLocalSettingsCopy, so only this path reports a change
    // that needs the video window rebuilt.
    bool drawModeChanged = copy.DrawMode != s->DrawMode;
    if (drawModeChanged)
        s->DrawMode = copy.DrawMode;
    // No lock is passed, and its Location result is unused because SetLocation below runs either
    // way.
    TakeLocalSettingsCopy(s, copy, runFromRemovable);
    // The client log follows the storage folder: its next record goes under
    // the new Location.
    if (!runFromRemovable && log)
        log->SetLocation(s->Location);
    if (!runFromRemovable) {
        // Written after taking the copy, so the stored values match memory. When running from
        // removable media nothing is written and *written stays false.
        const bool ok = WriteLocalSettings(*s) != FALSE;
        if (written)
            *written = ok;
        // A record that says "saved" only when the settings were stored.
        if (ok && log)
            log->WriteClientLog(static_cast<int>(kLogRecordSize), 8, 1, 0, nullptr, nullptr);
    }
    return drawModeChanged;
}

BOOL GetLocationDiskSpace(const CString& location, int* freeMB, int* totalMB)
{
    DiskSpace d;
    // An empty location or a failed query both give FALSE and leave the outputs untouched.
    if (location.IsEmpty() || !QueryDiskSpace(location, &d))
        return FALSE;
    if (d.opticalMedium || d.readOnly)
        return FALSE;
    // Converts bytes to whole megabytes, rounded down and capped at INT32_MAX. For example,
    // 3,221,225,472 bytes give 3072, and 2^51 bytes or more report INT32_MAX.
    auto toMB = [](std::uint64_t bytes) {
        double mb = static_cast<double>(bytes) / 1048576.0;
        return mb >= 2147483647.0 ? INT32_MAX : static_cast<int>(mb);
    };
    if (freeMB)
        *freeMB = toMB(d.freeBytes);
    if (totalMB)
        *totalMB = toMB(d.totalBytes);
    return TRUE;
}

BOOL MatchFileName(const char* name, const char* path)
{
    if (!name || !path)
        return FALSE;
    const char* file = path;
    // The file part starts after the last '/' or '\', whichever comes later.
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            file = p + 1;
    }
    std::size_t len = std::strlen(file);
    if (len < 4)
        return FALSE;
    // Example: name "cam1" and path d\rec/cam1.idx give file part "cam1.idx" and base "cam1", so
    // the result is TRUE. A file part of "cam1.x" gives base "ca" and no match.
    std::string base(file, len - 4);
    return base == name ? TRUE : FALSE;
}

std::int32_t SumChunkHeads(const std::uint8_t* data, int length)
{
    if (!data || length <= 0)
        return 0;
    // Example: with length 10 and a first byte of 3, the walk steps 3×2+2 = 8. If the byte at 8 is
    // 0x10, it adds 16 and steps 2, reaching 10 and ending, for a sum of 3+16 = 19.
    std::uint32_t sum = 0;
    // Every item is at least two bytes long, so the walk always ends; the
    // last item may run past the given length, and only its first byte,
    // which lies inside, is read.
    for (int offset = 0; offset < length; offset += (data[offset] & 7) * 2 + 2)
        sum += data[offset];
    // The unsigned total is returned as int32, so a wrapped sum keeps its bits.
    return static_cast<std::int32_t>(sum);
}
