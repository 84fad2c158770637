/*
 * Emulates the Win32 registry calls the program uses on top of a QSettings INI file. Key names
 * become escaped group paths, a key exists as a hidden marker entry or as any entry below it, and
 * each value is stored as text tagged with its type. Handles are heap RegKeyObject records kept in
 * a set, so calls reject handles that are unknown or already closed, and each opened handle must
 * be given back to RegCloseKey. Every call opens the settings file anew and writes are synced at
 * once; all shared state is touched only under the recursive g_regMutex.
 */
#include "platform/sys/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include "platform/sys/ByteOrder.h"

struct RegKeyObject {
    std::string path;  // QSettings group path, "" for the root
};

// A key object with the empty group path, the top of the file.
RegKeyObject g_regCurrentUser{""};

namespace {

std::recursive_mutex g_regMutex;

std::set<HKEY>& OpenKeys()
{
    // Every handle handed out and not yet closed; used only with g_regMutex held.
    static std::set<HKEY> keys;
    return keys;
}

// Both names begin with '%', which EscapeName never leaves bare, so no key or value name can
// collide with them: a value called "%key" is stored as "%25key".
const char kKeyMarker[] = "%key";
const char kDefaultValue[] = "%default";

bool ValidKey(HKEY key)
{
    return key == HKEY_CURRENT_USER || OpenKeys().count(key) != 0;
}

std::string EscapeName(const char* name)
{
    std::string out;
    // '%' is escaped too so the escaping can be undone without ambiguity; the separators are
    // escaped so a name never splits into further groups.
    for (const char* p = name; *p; ++p) {
        switch (*p) {
        case '%': out += "%25"; break;
        case '/': out += "%2F"; break;
        case '\\': out += "%5C"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// Joins `sub` (backslash-separated key names) to a group path. Empty names
// (doubled or trailing backslashes) are skipped, as Windows does.
std::string JoinKeyPath(const std::string& base, const char* sub)
{
    // For base "A" and sub "B\\C\" (a doubled and a trailing backslash) the result is "A/B/C".
    std::string out = base;
    std::string part;
    auto flush = [&]() {
        if (part.empty())
            return;
        if (!out.empty())
            out += '/';
        out += EscapeName(part.c_str());
        part.clear();
    };
    for (const char* p = sub ? sub : ""; *p; ++p) {
        if (*p == '\\')
            flush();
        else
            part += *p;
    }
    flush();
    return out;
}

std::string ValueKey(const std::string& keyPath, const char* valueName)
{
    // A null or empty value name means the key's default value, stored under its own marker name.
    std::string name = (valueName && *valueName) ? EscapeName(valueName) : kDefaultValue;
    return keyPath.empty() ? name : keyPath + "/" + name;
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::unique_ptr<QSettings> OpenSettings()
{
    QString file = Q(RegistryFilePath());
    // The folder for the file is made first, so a first write in a fresh home can succeed.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

bool KeyExists(QSettings& s, const std::string& path)
{
    if (path.empty())
        return true;
    if (s.contains(Q(path + "/" + kKeyMarker)))
        return true;
    // A key also exists when something was created below it.
    QString prefix = Q(path + "/");
    // Scans every stored name; the prefix ends in '/', so key "A" is not taken to exist because of
    // an entry "AB/x".
    const QStringList keys = s.allKeys();
    for (const QString& k : keys) {
        if (k.startsWith(prefix))
            return true;
    }
    return false;
}

LONG Flush(QSettings& s)
{
    s.sync();
    // sync writes pending changes and rereads the file; a failed write shows in status.
    return s.status() == QSettings::NoError ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

const char kHex[] = "0123456789abcdef";

std::string ToHex(const BYTE* data, size_t n)
{
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0x0F];
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An odd length or any non-hex character rejects the whole text.
bool FromHex(const std::string& text, std::vector<BYTE>* out)
{
    if (text.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    return true;
}

std::string EncodeValue(DWORD type, const BYTE* data, DWORD size)
{
    // A DWORD of exactly four bytes becomes eight lowercase hex digits, so 18 is stored as
    // "dword:00000012"; other sizes fall through to the generic hex form.
    if (type == REG_DWORD && size == 4) {
        const DWORD v = LoadLE32(data);
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return buf;
    }
    if (type == REG_SZ) {
        // The text ends at the first zero byte or at size, so the terminator is never stored: "ab"
        // with its zero and a size of 3 becomes "sz:ab".
        size_t n = data ? strnlen(reinterpret_cast<const char*>(data), size) : 0;
        std::string text(reinterpret_cast<const char*>(data), n);
        QByteArray utf8 = QString::fromUtf8(text.data(), static_cast<qsizetype>(n)).toUtf8();
        // Bytes that come through a UTF-8 round trip unchanged are kept readable; anything else is
        // kept exactly, as hex.
        if (utf8.size() == static_cast<qsizetype>(n) && std::memcmp(utf8.constData(), text.data(), n) == 0)
            return "sz:" + text;
        return "hex(1):" + ToHex(data, n);
    }
    if (type == REG_BINARY)
        return "hex:" + ToHex(data, size);
    return "hex(" + std::to_string(type) + "):" + ToHex(data, size);
}

// Splits a stored text into type and the bytes a reader receives.
bool DecodeValue(const std::string& stored, DWORD* type, std::vector<BYTE>* bytes)
{
    if (stored.rfind("dword:", 0) == 0) {
        std::string digits = stored.substr(6);
        // At most eight digits, so the value always fits in 32 bits.
        if (digits.empty() || digits.size() > 8)
            return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v << 4 | static_cast<DWORD>(d);
        }
        *type = REG_DWORD;
        bytes->assign(4, 0);
        StoreLE32(bytes->data(), v);
        return true;
    }
    if (stored.rfind("sz:", 0) == 0) {
        *type = REG_SZ;
        bytes->assign(stored.begin() + 3, stored.end());
        // The terminator dropped when storing is added back, so "sz:ab" reads as 3 bytes.
        bytes->push_back(0);
        return true;
    }
    if (stored.rfind("hex:", 0) == 0) {
        *type = REG_BINARY;
        return FromHex(stored.substr(4), bytes);
    }
    if (stored.rfind("hex(", 0) == 0) {
        size_t close = stored.find("):");
        // The type between "hex(" and "):" must have one to ten digits and, as checked below, fit
        // in 32 bits.
        if (close == std::string::npos || close <= 4 || close > 14)
            return false;
        unsigned long long t = 0;
        for (size_t i = 4; i < close; ++i) {
            if (stored[i] < '0' || stored[i] > '9')
                return false;
            t = t * 10 + static_cast<unsigned>(stored[i] - '0');
        }
        if (t > 0xFFFFFFFFull)
            return false;
        *type = static_cast<DWORD>(t);
        if (!FromHex(stored.substr(close + 2), bytes))
            return false;
        if (*type == REG_SZ)
            bytes->push_back(0);
        return true;
    }
    return false;
}

LONG NewHandle(const std::string& path, HKEY* result)
{
    // The caller owns the handle until RegCloseKey deletes it.
    auto* key = new RegKeyObject{path};
    OpenKeys().insert(key);
    *result = key;
    return ERROR_SUCCESS;
}

} // namespace

std::string RegistryFilePath()
{
    // A configuration folder set in the environment comes first. XDG_CONFIG_HOME counts only when
    // it is an absolute path. The home folder comes from HOME or, failing that, from the password
    // database.
    const char* dir = std::getenv("RZ7300M_CONFIG_DIR");
    if (dir && *dir)
        return std::string(dir) + "/RZ7300M.conf";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/Vondrel/RZ7300M.conf";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.config/Vondrel/RZ7300M.conf";
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY* result,
                    DWORD* disposition)
{
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidKey(key))
        return ERROR_INVALID_HANDLE;
    std::string path = JoinKeyPath(key->path, subKey);
    // An empty result means the root, which always exists and cannot be created.
    if (path.empty())
        return ERROR_INVALID_PARAMETER;  // the root itself cannot be created
    auto s = OpenSettings();
    // Decided before the marker is written, so a key known only through entries below it reports
    // as already there.
    bool existed = KeyExists(*s, path);
    // The marker is written only when missing, so reopening an existing key writes nothing.
    if (!s->contains(Q(path + "/" + kKeyMarker))) {
        s->setValue(Q(path + "/" + kKeyMarker), QString());
        if (LONG r = Flush(*s); r != ERROR_SUCCESS)
            return ERROR_ACCESS_DENIED;
    }
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return NewHandle(path, result);
}

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidKey(key))
        return ERROR_INVALID_HANDLE;
    std::string path = JoinKeyPath(key->path, subKey);
    // The root needs no check, but it still gets a fresh handle that the caller must close like
    // any other.
    if (path.empty())
        return NewHandle(path, result);
    auto s = OpenSettings();
    if (!KeyExists(*s, path))
        return ERROR_FILE_NOT_FOUND;
    return NewHandle(path, result);
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    if (!ValidKey(key))
        return ERROR_INVALID_HANDLE;
    // A non-null reserved argument, or a buffer given without a size, is refused.
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    auto s = OpenSettings();
    QVariant v = s->value(Q(ValueKey(key->path, valueName)));
    if (!v.isValid())
        return ERROR_FILE_NOT_FOUND;
    DWORD storedType = REG_NONE;
    std::vector<BYTE> bytes;
    if (!DecodeValue(v.toString().toStdString(), &storedType, &bytes)) {
        // A value edited into something unreadable counts as missing.
        return ERROR_FILE_NOT_FOUND;
    }
    if (type)
        *type = storedType;
    DWORD needed = static_cast<DWORD>(bytes.size());
    // Without a size the call only reports whether the value exists and what type it has.
    if (!size)
        return ERROR_SUCCESS;
    // A buffer that is too small gets the needed size and ERROR_MORE_DATA, with nothing copied: a
    // 3-byte string with *size 2 sets *size to 3. With a null buffer the needed size is just
    // returned.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    if (!ValidKey(key))
        return ERROR_INVALID_HANDLE;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    static const BYTE kNothing[1] = {0};
    // A null buffer of size zero is replaced by a single zero byte, so the encoders always read
    // from a valid pointer; with a size of zero they read none of it.
    if (!data)
        data = kNothing;
    auto s = OpenSettings();
    s->setValue(Q(ValueKey(key->path, valueName)), Q(EncodeValue(type, data, size)));
    return Flush(*s);
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    // The root is never in the set and is never deleted, so closing it always succeeds.
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    // An unknown or already closed handle is refused before delete, so a second close does not
    // free the object twice.
    if (!OpenKeys().erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
