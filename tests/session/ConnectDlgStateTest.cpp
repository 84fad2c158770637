/*
 * Drives the connect dialog's state through the calls the dialog makes: InitConnectDlg, the
 * address and port edits, a book choice and ConnectOk. It then checks the registry file and the
 * address-book file that are left behind. Each test runs in a fresh temporary config directory
 * that already holds a Log directory. FakeResolve answers only one name and records every name it
 * is asked, so a test can tell whether name lookup ran at all. LogConnection is also called
 * directly on hand-built book files, including short, cut-off, full and foreign ones.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Registry.h"
#include "session/AddressBook.h"
#include "session/ConnectDlgState.h"
#include "tests/session/BookTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

using booktest::ReadAll;
using booktest::WriteAll;

// Reads the whole file as text, so a test can search it for a password or an address wherever it
// is stored.
std::string FileText(const std::string& path)
{
    const std::vector<BYTE> b = ReadAll(path);
    return std::string(b.begin(), b.end());
}

// Unlike booktest::Entry, the fourth argument here is the description and the user is always
// "admin"; in the logging tests "old" and "new" are descriptions.
ServerEntry Entry(const std::string& address, int port, DWORD lastUse, const std::string& description = "")
{
    return booktest::Entry(address, port, lastUse, "admin", description);
}

// A resolver that knows one name and records what it was asked.
std::vector<std::string> g_asked;
BOOL FakeResolve(const std::string& name, std::string* dotted)
{
    g_asked.push_back(name);
    if (name != "nvr.example")
        return FALSE;
    *dotted = "10.9.8.7";
    return TRUE;
}

class ConnectDlgTest : public ::testing::Test {
protected:
    // g_asked is global, so it is cleared here to stop one test's lookups from showing up in the
    // next.
    void SetUp() override
    {
        m_tmp.UseAsConfigDir();
        ASSERT_EQ(mkdir(m_tmp.file("Log").c_str(), 0755), 0);
        g_asked.clear();
    }
    // The same temporary path is handed to InitConnectDlg, so this is the book file the dialog
    // writes.
    std::string BookFile() const { return BookPath(m_tmp.path()); }
    std::string RegistryText() const { return FileText(RegistryFilePath()); }

    // The dialog as the main window opens it, then filled as a user would.
    ConnectDlgState Open(BOOL passwordSave = TRUE)
    {
        ConnectDlgState st;
        InitConnectDlg(&st, passwordSave, TRUE, m_tmp.path());
        return st;
    }
    static void Fill(ConnectDlgState* st, const std::string& address, const std::string& user,
                     const std::string& password, const std::string& description)
    {
        // The address goes through ConnectAddressEdited so the edit rule runs. The description is
        // assigned afterwards, so the emptying that rule does cannot wipe it.
        ConnectAddressEdited(st, address);
        st->userId = user;
        st->password = password;
        st->description = description;
    }

    rztest::TempDir m_tmp;
};

} // namespace

// Accepted ports are 1 to 65534, so "0" and "65535" are refused. Leading spaces and trailing junk
// are tolerated ("2000x" gives 2000), while a number too big to hold is refused.
TEST_F(ConnectDlgTest, PortRulesInTypedAndDefaultState)
{
    const struct {
        const char* text;
        bool accepted;
        int port;
    } cases[] = {
        {"0", false, 0},      {"65535", false, 0}, {"abc", false, 0}, {"", false, 0},
        {"-1", false, 0},     {"1", true, 1},      {"65534", true, 65534},
        {"2000x", true, 2000}, {" 8080", true, 8080},
        {"99999999999999999999", false, 0},
    };
    // Each case opens a fresh dialog, because a refusal empties st.port and sets focusPort.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConnectDlgState st = Open();
        Fill(&st, "10.0.0.1", "admin", "pw", "");
        ConnectModifyPort(&st);
        EXPECT_TRUE(st.PortEditEnabled());
        EXPECT_TRUE(st.DefaultShown());
        ConnectPortEdited(&st, c.text);
        // focusPort is cleared first, so a true value after ConnectOk can only come from this
        // refusal.
        st.focusPort = false;
        const ConnectOkResult r = ConnectOk(&st, 1000, FakeResolve);
        if (c.accepted) {
            EXPECT_EQ(r.outcome, ConnectOkResult::Accepted);
            EXPECT_EQ(r.request.port, c.port);
        } else {
            EXPECT_EQ(r.outcome, ConnectOkResult::BadPort);
            EXPECT_EQ(st.port, "");
            EXPECT_TRUE(st.focusPort);
        }
    }
    // Default state: 2000 whatever the disabled edit shows.
    ConnectDlgState st = Open();
    Fill(&st, "10.0.0.1", "admin", "pw", "");
    ConnectDefaultPort(&st);
    EXPECT_FALSE(st.PortEditEnabled());
    EXPECT_TRUE(st.ModifyShown());
    EXPECT_EQ(st.port, "2000");
    // Whatever the disabled edit holds, the default state sends 2000.
    st.port = "123";
    EXPECT_EQ(ConnectOk(&st, 1000, FakeResolve).request.port, 2000);
}

TEST_F(ConnectDlgTest, LastServerRoundTripNeverKeepsThePassword)
{
    ConnectDlgState first = Open();
    EXPECT_EQ(first.m_bDefaultPort, 1);
    EXPECT_EQ(first.port, "");
    Fill(&first, "nvr.example", "op", "Secr3t", "Front gate");
    ConnectModifyPort(&first);
    ConnectPortEdited(&first, "2000");
    // The description is set again because editing the port empties it, as the edit-rule test
    // shows.
    first.description = "Front gate";
    const ConnectOkResult r = ConnectOk(&first, 1234, FakeResolve);
    ASSERT_EQ(r.outcome, ConnectOkResult::Accepted);
    EXPECT_EQ(r.request.password, "Secr3t");
    // The registry and the book keep the name; the session gets the address.
    EXPECT_EQ(r.request.address, "10.9.8.7");
    EXPECT_EQ(first.address, "10.9.8.7");
    EXPECT_EQ(r.request.description, "Front gate");
    // The password reaches the request but must not appear in the registry text or in the book
    // file.
    EXPECT_EQ(RegistryText().find("Secr3t"), std::string::npos);
    EXPECT_EQ(FileText(BookFile()).find("Secr3t"), std::string::npos);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kServerIPKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE password[16];
    // The buffer is filled with 0xEE first, so only bytes actually returned as zero can pass the
    // check that follows.
    std::fill(std::begin(password), std::end(password), 0xEE);
    DWORD size = sizeof password;
    ASSERT_EQ(RegQueryValueEx(key, "Password", nullptr, nullptr, password, &size), ERROR_SUCCESS);
    for (DWORD i = 0; i < size; ++i)
        EXPECT_EQ(password[i], 0);
    RegCloseKey(key);

    // A stored port, even the default number, opens in the typed state.
    ConnectDlgState second = Open();
    EXPECT_EQ(second.address, "nvr.example");
    EXPECT_EQ(second.userId, "op");
    EXPECT_EQ(second.password, "");
    EXPECT_EQ(second.description, "Front gate");
    EXPECT_EQ(second.m_bDefaultPort, 0);
    EXPECT_EQ(second.port, "2000");
    EXPECT_TRUE(second.PortEditEnabled());

    // Without password saving neither the user id nor the password show.
    ConnectDlgState third = Open(FALSE);
    EXPECT_EQ(third.userId, "");
    EXPECT_EQ(third.password, "");
    BookChoice choice;
    choice.chosen = true;
    choice.address = "10.1.1.1";
    choice.port = "2001";
    choice.user_id = "fromBook";
    choice.description = "Yard";
    ConnectApplyBookChoice(&third, choice);
    EXPECT_EQ(third.userId, "");
    EXPECT_EQ(third.password, "");
    EXPECT_EQ(third.description, "Yard");
}

TEST_F(ConnectDlgTest, RegistryValuesOfTheWrongTypeOrSizeAreReadSafely)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kServerIPKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    const std::string longId(40, 'u');  // longer than the 16-byte read buffer
    RegSetValueEx(key, "ID", 0, REG_SZ, reinterpret_cast<const BYTE*>(longId.data()),
                  static_cast<DWORD>(longId.size()));
    const BYTE raw[3] = {'a', 'b', 'c'};  // binary, no terminator
    RegSetValueEx(key, "IP", 0, REG_BINARY, raw, sizeof raw);
    const BYTE port[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // too large for a port word
    RegSetValueEx(key, "Port", 0, REG_BINARY, port, sizeof port);
    RegCloseKey(key);

    // The binary IP value without a terminator still comes back as "abc". The ID value fails to
    // read and the port value is too large, so userId stays empty and the default port is kept.
    ConnectDlgState st = Open();
    EXPECT_EQ(st.address, "abc");
    EXPECT_EQ(st.userId, "");         // could not be read: unchanged
    EXPECT_EQ(st.m_bDefaultPort, 1);  // could not be read: the default
}

TEST_F(ConnectDlgTest, EmptyFieldsAndOverlongAddressesStayOpenAndStoreNothing)
{
    // A null address stands for one that is a single character longer than kAddressEditChars.
    const struct {
        const char* address;
        const char* user;
        const char* password;
        ConnectOkResult::Outcome outcome;
    } cases[] = {
        {"", "admin", "pw", ConnectOkResult::MissingField},
        {"10.0.0.1", "", "pw", ConnectOkResult::MissingField},
        {"10.0.0.1", "admin", "", ConnectOkResult::MissingField},
        {nullptr, "admin", "pw", ConnectOkResult::AddressTooLong},
    };
    for (const auto& c : cases) {
        ConnectDlgState st = Open();
        Fill(&st, c.address ? c.address : std::string(kAddressEditChars + 1, 'h'), c.user, c.password, "");
        EXPECT_EQ(ConnectOk(&st, 1, FakeResolve).outcome, c.outcome);
    }
    // After every refusal there is no book file, no address in the registry and no lookup, so the
    // field checks run before anything is stored or resolved.
    struct stat sb {};
    EXPECT_NE(stat(BookFile().c_str(), &sb), 0);
    EXPECT_EQ(RegistryText().find("10.0.0.1"), std::string::npos);
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(ConnectDlgTest, EditRuleEmptiesTheDescriptionExceptAfterABookChoice)
{
    ConnectDlgState st = Open();
    st.description = "typed";
    ConnectAddressEdited(&st, "10.0.0.2");
    EXPECT_EQ(st.description, "");

    BookChoice choice;
    choice.chosen = true;
    choice.address = "10.0.0.3";
    choice.port = "2001";
    choice.user_id = "op";
    choice.description = "Warehouse";
    ConnectApplyBookChoice(&st, choice);
    EXPECT_EQ(st.m_bDefaultPort, 0);
    EXPECT_EQ(st.port, "2001");
    EXPECT_EQ(st.userId, "op");
    EXPECT_EQ(st.description, "Warehouse");
    ConnectPortEdited(&st, "2002");
    EXPECT_EQ(st.description, "");

    // Before the dialog is up nothing is emptied.
    ConnectDlgState early;
    early.description = "kept";
    ConnectAddressEdited(&early, "x");
    EXPECT_EQ(early.description, "kept");
}

// A numeric address goes on exactly as typed, leading zeros included, without a lookup. A name
// that fails to resolve is still accepted and sent on unresolved.
TEST_F(ConnectDlgTest, NumericAddressesGoOnAsTypedAndNamesAreResolved)
{
    ConnectDlgState st = Open();
    Fill(&st, "192.168.001.010", "admin", "pw", "");
    ConnectOkResult r = ConnectOk(&st, 5, FakeResolve);
    EXPECT_EQ(r.request.address, "192.168.001.010");
    EXPECT_TRUE(g_asked.empty());

    Fill(&st, "unknown.example", "admin", "pw", "");
    r = ConnectOk(&st, 6, FakeResolve);
    EXPECT_EQ(r.outcome, ConnectOkResult::Accepted);
    EXPECT_EQ(r.request.address, "unknown.example");

    std::string dotted;
    // This is the real resolver, here given a numeric literal, which comes back unchanged.
    ASSERT_TRUE(ResolveHostIPv4("127.0.0.1", &dotted));
    EXPECT_EQ(dotted, "127.0.0.1");
}

TEST_F(ConnectDlgTest, LogConnectionMatchesNormalisedAddressesAndCaseAndPort)
{
    const std::string book = BookFile();
    WriteAll(book, BuildBookBytes({Entry("192.168.001.010", 2000, 10, "old"), Entry("NVR.Example", 2000, 20)}));

    ServerEntry e = Entry("192.168.1.10", 2000, 0, "new");
    EXPECT_EQ(LogConnection(book, TRUE, e, 111), LogResult::Refreshed);
    std::vector<ServerEntry> now = booktest::ReadBook(book);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].address, "192.168.1.10");
    EXPECT_EQ(now[0].description, "new");
    EXPECT_EQ(now[0].last_use, 111u);

    EXPECT_EQ(LogConnection(book, TRUE, Entry("nvr.example", 2000, 0), 222), LogResult::Refreshed);
    EXPECT_EQ(booktest::ReadBook(book)[1].last_use, 222u);
    EXPECT_EQ(LogConnection(book, TRUE, Entry("nvr.example", 2001, 0), 333), LogResult::Appended);
    now = booktest::ReadBook(book);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[2].port, 2001);
    EXPECT_EQ(now[2].last_use, 333u);

    // With logging off nothing is written, and the file keeps its three entries.
    EXPECT_EQ(LogConnection(book, FALSE, Entry("x", 1, 0), 1), LogResult::NotLogged);
    EXPECT_EQ(booktest::ReadBook(book).size(), 3u);
}

TEST_F(ConnectDlgTest, LogConnectionOnMissingShortCutOffFullAndForeignFiles)
{
    const std::string book = BookFile();
    // A missing file becomes an 8-byte header followed by one 560-byte record, and the header's
    // second word holds the entry count, 1.
    EXPECT_EQ(LogConnection(book, TRUE, Entry("a", 1, 0), 7), LogResult::Appended);
    std::vector<BYTE> bytes = ReadAll(book);
    ASSERT_EQ(bytes.size(), 8u + 560);
    EXPECT_EQ(LoadLE32(bytes.data()), 8200u);
    EXPECT_EQ(LoadLE32(bytes.data() + 4), 1u);

    // Shorter than its header: a fresh book.
    WriteAll(book, {0x08, 0x20, 0});
    EXPECT_EQ(LogConnection(book, TRUE, Entry("a", 1, 0), 7), LogResult::Appended);
    EXPECT_EQ(ReadAll(book).size(), 8u + 560);

    // A cut-off last record: the new one lands on the record boundary.
    bytes = BuildBookBytes({Entry("a", 1, 1), Entry("b", 2, 2)});
    bytes.resize(bytes.size() - 100);
    WriteAll(book, bytes);
    EXPECT_EQ(LogConnection(book, TRUE, Entry("c", 3, 0), 9), LogResult::Appended);
    std::vector<ServerEntry> now = booktest::ReadBook(book);
    EXPECT_EQ(ReadAll(book).size(), 8u + 2 * 560);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1].address, "c");

    // 2000 records: a new address is not written, a known one is refreshed.
    std::vector<ServerEntry> full;
    for (int i = 0; i < kMaxBookEntries; ++i)
        full.push_back(Entry("h" + std::to_string(i), 2000, 1));
    WriteAll(book, BuildBookBytes(full));
    const std::vector<BYTE> before = ReadAll(book);
    EXPECT_EQ(LogConnection(book, TRUE, Entry("brand-new", 2000, 0), 9), LogResult::Full);
    EXPECT_EQ(ReadAll(book), before);
    EXPECT_EQ(LogConnection(book, TRUE, Entry("H1999", 2000, 0), 9), LogResult::Refreshed);
    EXPECT_EQ(booktest::ReadBook(book).back().last_use, 9u);

    // Not a book: left alone.
    std::vector<BYTE> foreign(600, 0x41);
    WriteAll(book, foreign);
    EXPECT_EQ(LogConnection(book, TRUE, Entry("a", 1, 0), 9), LogResult::Foreign);
    EXPECT_EQ(ReadAll(book), foreign);
}

// A full book only stops the logging; the connection is still accepted and the registry still gets
// the address.
TEST_F(ConnectDlgTest, AFullBookStillConnectsAndUpdatesTheRegistry)
{
    std::vector<ServerEntry> full;
    for (int i = 0; i < kMaxBookEntries; ++i)
        full.push_back(Entry("h" + std::to_string(i), 2000, 1));
    WriteAll(BookFile(), BuildBookBytes(full));
    ConnectDlgState st = Open();
    Fill(&st, "10.20.30.40", "admin", "pw", "");
    const ConnectOkResult r = ConnectOk(&st, 5, FakeResolve);
    EXPECT_EQ(r.outcome, ConnectOkResult::Accepted);
    EXPECT_EQ(r.log, LogResult::Full);
    EXPECT_NE(RegistryText().find("10.20.30.40"), std::string::npos);
}
