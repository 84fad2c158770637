// Address-book files for the connect and address-book tests: whole files
// read and written, an entry made by hand, and the entries a file holds.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/AddressBook.h"

namespace booktest {

inline std::vector<BYTE> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ServerEntry Entry(const std::string& address, int port, DWORD lastUse, const std::string& user = "admin",
                         const std::string& description = "")
{
    ServerEntry e;
    e.address = address;
    e.port = port;
    e.user_id = user;
    e.description = description;
    e.last_use = lastUse;
    return e;
}

// Every entry of a book file, up to far more than a book may hold.
inline std::vector<ServerEntry> ReadBook(const std::string& path)
{
    const std::vector<BYTE> bytes = ReadAll(path);
    std::vector<ServerEntry> out;
    ParseBook(bytes.data(), bytes.size(), 100000, &out);
    return out;
}

}  // namespace booktest
