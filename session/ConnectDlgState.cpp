/*
 * Keeps the connect dialog's logic on a ConnectDlgState. InitConnectDlg loads the last server from
 * the registry key kServerIPKey. The edit functions record typed text and, once m_bInitDone is
 * set, empty the description. ConnectOk validates, saves the server, logs it in the address book
 * and builds the ConnectRequest. Only ConnectOk turns the port text into m_nPort. Passwords are
 * wiped from memory by WipeText and reach the registry only as zeros.
 */
#include "session/ConnectDlgState.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Trace.h"
#include "session/IpAddressText.h"

namespace {

// Registry value sizes, in bytes with the terminating zero.
constexpr DWORD kRegAddressBytes = 260;
constexpr DWORD kRegUserIdBytes = 16;
constexpr DWORD kRegPasswordBytes = 16;
constexpr DWORD kRegDescriptionBytes = 260;

// Reads a text value into a buffer of `size` bytes: the text ends at its
// first zero or at the end of what was read, so a value without a
// terminator (or of another type) cannot run past the buffer.
void ReadText(HKEY key, const char* name, DWORD size, std::string* out)
{
    // The buffer is always 260 bytes, so `size` must never exceed kRegAddressBytes. `got` is
    // clamped to `size` again before the text is taken.
    BYTE buffer[kRegAddressBytes] = {};
    DWORD got = size;
    if (RegQueryValueEx(key, name, nullptr, nullptr, buffer, &got) != ERROR_SUCCESS)
        return;
    *out = FieldText(buffer, got < size ? got : size);
}

void WriteText(HKEY key, const char* name, DWORD size, const std::string& text)
{
    // The value is always written at its full `size` bytes: the cut text, then zeros up to the
    // end. So ID is always 16 bytes and IP 260.
    BYTE buffer[kRegAddressBytes] = {};
    const std::string cut = CutText(text, size - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    RegSetValueEx(key, name, 0, REG_SZ, buffer, size);
}

// The description belonged to the server the edits showed before.
void EditRule(ConnectDlgState* st)
{
    // While InitConnectDlg runs, m_bInitDone is 0, so an edit reported then keeps the loaded
    // description.
    if (st->m_bInitDone)
        st->description.clear();
}

} // namespace

ConnectDlgState::~ConnectDlgState() { WipeText(&password); }
ConnectRequest::~ConnectRequest() { WipeText(&password); }

void WipeText(std::string* text)
{
    // The writes go through a volatile pointer so the compiler cannot drop them as dead stores
    // before clear().
    volatile char* p = text->data();
    for (size_t i = 0; i < text->size(); ++i)
        p[i] = 0;
    text->clear();
}

int PortTextValue(const std::string& text)
{
    size_t i = 0;
    // Skips the same blanks as isspace in the C locale: space, and tab through carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    // Digits keep being read but stop adding once value reaches 1000000. So "99999999" gives
    // 9999999, not an overflow. " +2000x" gives 2000 and "-5" gives -5; ConnectOk judges both.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000)
            value = value * 10 + (text[i] - '0');
    return static_cast<int>(negative ? -value : value);
}

void LoadServerIP(ConnectDlgState* st)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kServerIPKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    ReadText(key, "IP", kRegAddressBytes, &st->address);
    BYTE port[4] = {};
    DWORD size = sizeof port;
    // A Port value that is found means the typed state with whatever it holds, even 0, which
    // ConnectOk later refuses. Without one the port is the default 2000.
    if (RegQueryValueEx(key, "Port", nullptr, nullptr, port, &size) == ERROR_SUCCESS) {
        st->m_nPort = static_cast<int>(LoadLE32(port));
        st->m_bDefaultPort = 0;
    } else {
        st->m_nPort = kDefaultRecorderPort;
        st->m_bDefaultPort = 1;
    }
    ReadText(key, "ID", kRegUserIdBytes, &st->userId);
    // The Password value is never read; the password starts empty whatever the registry holds.
    WipeText(&st->password);
    ReadText(key, "Description", kRegDescriptionBytes, &st->description);
    RegCloseKey(key);
}

void SaveServerIP(const ConnectDlgState& st)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kServerIPKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WriteText(key, "IP", kRegAddressBytes, st.address);
    BYTE port[4];
    StoreLE32(port, static_cast<DWORD>(st.m_nPort));
    RegSetValueEx(key, "Port", 0, REG_DWORD, port, sizeof port);
    WriteText(key, "ID", kRegUserIdBytes, st.userId);
    // Zeros over whatever an older build may have left there.
    const BYTE zeros[kRegPasswordBytes] = {};
    RegSetValueEx(key, "Password", 0, REG_SZ, zeros, sizeof zeros);
    WriteText(key, "Description", kRegDescriptionBytes, st.description);
    RegCloseKey(key);
}

void InitConnectDlg(ConnectDlgState* st, BOOL passwordSaveAllowed, BOOL logFolderOk, const std::string& location)
{
    // Cleared first so that a ConnectAddressEdited or ConnectPortEdited call made before the end
    // leaves the loaded description.
    st->m_bInitDone = 0;
    st->bPasswordSaveAllowed = passwordSaveAllowed;
    st->bLogFolderOk = logFolderOk;
    st->bookPath = BookPath(location);
    LoadServerIP(st);
    if (!passwordSaveAllowed)
        st->userId.clear();
    WipeText(&st->password);
    // In the default state the port text stays empty; ConnectOk then ignores it and uses
    // kDefaultRecorderPort. A saved 8080 in the typed state shows as "8080".
    st->port = st->m_bDefaultPort ? std::string() : std::to_string(st->m_nPort);
    st->m_bInitDone = 1;
}

void ConnectAddressEdited(ConnectDlgState* st, const std::string& text)
{
    st->address = text;
    EditRule(st);
}

void ConnectPortEdited(ConnectDlgState* st, const std::string& text)
{
    st->port = text;
    EditRule(st);
}

void ConnectDefaultPort(ConnectDlgState* st)
{
    st->m_bDefaultPort = 1;
    // The flag is set before the text change, which also empties the description once the dialog
    // is up.
    ConnectPortEdited(st, std::to_string(kDefaultRecorderPort));
}

void ConnectModifyPort(ConnectDlgState* st)
{
    st->m_bDefaultPort = 0;
    ConnectPortEdited(st, std::string());
    st->focusPort = true;
}

bool CanOpenAddressBook(const ConnectDlgState& st) { return st.bLogFolderOk != FALSE; }

void ConnectApplyBookChoice(ConnectDlgState* st, const BookChoice& choice)
{
    // The book's port text is taken as typed. ConnectOk parses it, so an empty or out-of-range
    // book port ends as BadPort.
    st->m_bDefaultPort = 0;
    ConnectAddressEdited(st, choice.address);
    ConnectPortEdited(st, choice.port);
    st->userId = st->bPasswordSaveAllowed ? choice.user_id : std::string();
    WipeText(&st->password);
    st->description = choice.description;
}

BOOL ResolveHostIPv4(const std::string& name, std::string* dotted)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) {
        TRACE("Connect: %s does not resolve\n", name.c_str());
        return FALSE;
    }
    BOOL ok = FALSE;
    if (list->ai_family == AF_INET && list->ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr);
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        *dotted = text;
        ok = TRUE;
    }
    freeaddrinfo(list);
    return ok;
}

ConnectOkResult ConnectOk(ConnectDlgState* st, DWORD now, HostResolver resolve)
{
    ConnectOkResult r;
    // m_nPort is written even when the check fails. "70000" gives 70000, above kMaxRecorderPort,
    // and an empty text gives 0; both end as BadPort.
    st->m_nPort = st->m_bDefaultPort ? kDefaultRecorderPort : PortTextValue(st->port);
    if (st->m_nPort < 1 || st->m_nPort > kMaxRecorderPort) {
        // Emptying the edit is a change like any other: the description goes.
        ConnectPortEdited(st, std::string());
        st->focusPort = true;
        r.outcome = ConnectOkResult::BadPort;
        return r;
    }
    // The texts as the edits' fixed buffers would hold them.
    st->address = CutText(st->address, kRegAddressBytes - 1);
    st->userId = CutText(st->userId, kRegUserIdBytes - 1);
    st->password = CutText(st->password, kRegPasswordBytes - 1);
    st->description = CutText(st->description, kRegDescriptionBytes - 1);
    if (st->address.empty() || st->userId.empty() || st->password.empty()) {
        r.outcome = ConnectOkResult::MissingField;
        return r;
    }
    // The cut keeps up to 259 bytes but only 127 pass here. A 200-character address survives the
    // cut and ends as AddressTooLong, whereas MissingField sets no focus flag.
    if (st->address.size() > static_cast<size_t>(kAddressEditChars)) {
        st->focusAddress = true;
        r.outcome = ConnectOkResult::AddressTooLong;
        return r;
    }

    // Nothing reaches the registry or the book until every check has passed. Both get the address
    // as typed, before a host name is resolved.
    SaveServerIP(*st);
    ServerEntry entry;
    entry.address = st->address;
    entry.port = st->m_nPort;
    entry.user_id = st->userId;
    entry.description = st->description;
    r.log = LogConnection(st->bookPath, st->bLogFolderOk, entry, now);

    // A dotted text goes on exactly as typed (192.168.001.010 stays so); a
    // name that does not resolve goes on unchanged and the connect thread
    // reports it.
    std::string address = st->address;
    std::string dotted;
    // A null resolver or a failed lookup leaves the name as typed.
    if (!IsIpAddressText(address) && resolve && resolve(address, &dotted))
        address = dotted;

    st->address = address;
    r.outcome = ConnectOkResult::Accepted;
    r.request.address = address;
    r.request.port = st->m_nPort;
    r.request.userId = st->userId;
    r.request.password = st->password;
    r.request.description = st->description;
    return r;
}
