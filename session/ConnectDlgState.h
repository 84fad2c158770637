// The connect dialog's logic as plain data: the five texts its edits show,
// the port's default-or-typed state, the last server in the registry, the
// record in the address book and what OK hands to the main window. The
// dialog's widgets show a ConnectDlgState and report edits to the functions
// below; nothing here touches a widget or a socket.
#pragma once

#include <string>

#include "platform/sys/WinTypes.h"
#include "session/AddressBook.h"

constexpr int kDefaultRecorderPort = 2000;
constexpr int kMaxRecorderPort = 65534;  // 65535 is refused

// What the edits accept.
constexpr int kAddressEditChars = 127;   // the session keeps the address in 128 bytes
constexpr int kPortEditChars = 5;
constexpr int kUserIdEditChars = 8;
constexpr int kPasswordEditChars = 8;
constexpr int kDescriptionEditChars = 256;

// The last server: HKCU "Software\Vondrel\RZ7300M\IPSetup\ServerIP".
inline constexpr const char kServerIPKey[] = "Software\\Vondrel\\RZ7300M\\IPSetup\\ServerIP";

struct ConnectDlgState {
    ConnectDlgState() = default;
    ConnectDlgState(const ConnectDlgState&) = default;
    ConnectDlgState& operator=(const ConnectDlgState&) = default;
    ~ConnectDlgState();

    // The edits' texts (the dialog's m_strAddress ... m_strDescription).
    std::string address, port, userId, password, description;
    int m_nPort = kDefaultRecorderPort;
    // 1: the default port (port edit disabled, Modify shown); 0: typed (port
    // edit enabled, Default shown).
    BYTE m_bDefaultPort = 1;
    BYTE m_bInitDone = 0;
    // From the start-up file ("pass_save=no" clears it): the user id is
    // neither pre-filled nor taken from the book without it.
    BOOL bPasswordSaveAllowed = TRUE;
    // The main window's Log folder flag and the book file below it.
    BOOL bLogFolderOk = FALSE;
    std::string bookPath;
    // Set by Modify and by a refused port; the widget moves the focus and
    // clears the flag.
    bool focusPort = false;
    bool focusAddress = false;

    bool PortEditEnabled() const { return m_bDefaultPort == 0; }
    bool ModifyShown() const { return m_bDefaultPort != 0; }
    bool DefaultShown() const { return m_bDefaultPort == 0; }
};

// Fills address, port state, user id and description from the registry (the
// password always starts empty). A value that cannot be read leaves its
// field as it was; a "Port" value makes the typed state whatever it holds.
void LoadServerIP(ConnectDlgState* st);
// Writes IP (260 bytes), Port, ID (16), Password (16 zero bytes: the
// password is never stored) and Description (260). Failures are ignored.
void SaveServerIP(const ConnectDlgState& st);

// The dialog opens: the last server, the password empty, the user id empty
// too without password saving, the port edit as its state says.
void InitConnectDlg(ConnectDlgState* st, BOOL passwordSaveAllowed, BOOL logFolderOk, const std::string& location);

// The user changed the address or the port text. Once the dialog is up,
// either change empties the description, which belonged to the old server.
void ConnectAddressEdited(ConnectDlgState* st, const std::string& text);
void ConnectPortEdited(ConnectDlgState* st, const std::string& text);
// Default (385): the port edit shows 2000 and is disabled.
void ConnectDefaultPort(ConnectDlgState* st);
// Modify (386): the port edit is emptied, enabled and focused.
void ConnectModifyPort(ConnectDlgState* st);

// ">" (993) opens the book only with a usable Log folder.
bool CanOpenAddressBook(const ConnectDlgState& st);
// The book closed with OK: the typed port state, then address, port, user
// id and password (the password always empty; both empty without password
// saving) and last the description, which so survives the edit rule.
void ConnectApplyBookChoice(ConnectDlgState* st, const BookChoice& choice);

// Turns a host name into "a.b.c.d" (IPv4, the first address). FALSE when it
// does not resolve.
using HostResolver = BOOL (*)(const std::string& name, std::string* dotted);
BOOL ResolveHostIPv4(const std::string& name, std::string* dotted);

// What OK hands to the main window for the new session.
struct ConnectRequest {
    ConnectRequest() = default;
    ConnectRequest(const ConnectRequest&) = default;
    ConnectRequest& operator=(const ConnectRequest&) = default;
    ~ConnectRequest();

    std::string address;  // resolved when it was a host name
    int port = kDefaultRecorderPort;
    std::string userId, password, description;
};

// The box shown (OK only) when the book is full and the address is new.
inline constexpr const char* kBookFullLines[3] = {
    "The Connection list is full.",
    "New addresses will not be logged",
    "until you clear unused addresses from the list.",
};

struct ConnectOkResult {
    enum Outcome {
        Accepted,        // close with IDOK and connect with `request`
        BadPort,         // the port edit was emptied and is to get the focus
        MissingField,    // address, user id or password empty: stay open silently
        AddressTooLong,  // more than the session can keep: stay open, focus the address
    } outcome = MissingField;
    // How the book took the connection; Full asks for the three-line box
    // "The Connection list is full." (the connection still goes ahead).
    LogResult log = LogResult::NotLogged;
    ConnectRequest request;
};

// OK: checks the port and the fields, stores the last server, records the
// connection in the book, resolves a host name, and leaves the address edit
// showing what is handed over.
ConnectOkResult ConnectOk(ConnectDlgState* st, DWORD now, HostResolver resolve = ResolveHostIPv4);

// The port's number as atoi reads it: leading blanks and a sign, then the
// leading digits (0 when there are none); saturated, never overflowing.
int PortTextValue(const std::string& text);

// Overwrites a text's bytes before it is emptied (passwords).
void WipeText(std::string* text);
