// Record bytes for the log tests: records as the recorder sends them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/LogRecords.h"

namespace logtest {

// Texts by number shown as "#<id>", so a cell says which text it took.
inline CString Text(UINT id)
{
    CString s;
    s.Format("#%u", id);
    return s;
}
inline const LogTextLoader kText = Text;
inline CString Pad(UINT id) { return " " + Text(id); }

struct Wire {
    DWORD number = 1, size = 256, kind = 0, sub = 0, time = 0, channel = 0;
    std::string text = "text", name = "name";
};

// One record of `w.size` bytes (at least 24), big-endian words.
inline std::vector<BYTE> Record(const Wire& w, size_t size = 0)
{
    std::vector<BYTE> b(size ? size : w.size, 0);
    const DWORD words[6] = {w.number, w.size, w.kind, w.sub, w.time, w.channel};
    for (int i = 0; i < 6; ++i)
        StoreBE32(b.data() + 4 * i, words[i]);
    if (b.size() >= 152)
        std::memcpy(b.data() + 24, w.text.data(), std::min<size_t>(w.text.size(), 128));
    if (b.size() >= 184)
        std::memcpy(b.data() + 152, w.name.data(), std::min<size_t>(w.name.size(), 32));
    return b;
}

inline LogCopy Copy(const Wire& w)
{
    const std::vector<BYTE> b = Record(w);
    std::vector<LogCopy> c = TakeLogReply(b.data(), b.size());
    return c.at(0);
}

} // namespace logtest
