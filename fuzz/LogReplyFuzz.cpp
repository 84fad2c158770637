// libFuzzer entry for the log and information replies, in two modes chosen
// by the first byte:
//  - even: the rest is a LOG_INFO_ACK content (at most 2,400,000 bytes). It
//    is taken apart into records; then, as bit 5 of the first byte chooses,
//    either the rows of one of the seven log pages under one of the three
//    logins, for the list or for printing, are made for the first records
//    (the input's last byte chooses), or one of the first records gets its
//    detail rows for one sub-kind that opens the detail page (the last byte
//    names both), its buttons, its play range and its motion and schedule
//    grids.
//  - odd: the rest is a STATUS_INFO_ACK content, shown for the channel count
//    bits 5-6 of the first byte name, and read as a login reply for the
//    system page.
// Bits 1-2 of the first byte choose the date order; bits 3 and 4 both set
// take apart the whole log reply, not only the records shown.
// Built with RZ_LOGREPLY_SEEDS it is instead a program that writes a seed
// corpus into the folder given: a reply of every kind and sub-kind with
// detail data, a reply of 184-byte records, the bad replies, each for the
// list and for the detail views, and status replies of 16, 28 and 8 bytes
// for each channel count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "search/InfoPages.h"
#include "search/LogDetail.h"
#include "search/LogRecords.h"
#include "session/SessionWnd.h"

namespace {

constexpr size_t kReplyBuffer = 2400000;
// Rows cost tens of microseconds each here: forty-two lists of every record
// and eleven detail views of each of 64 records took a tenth of a second an
// input. The input's last byte names the list (page, login, print or not)
// or the detail view (record and sub-kind); the list shows the first
// records. Thirty-two rows and sixteen detail views still cost three
// milliseconds: a mutation reaches a record's kind as well in the first
// eight. Twelve rows and five detail views were still a millisecond, most
// of it the detail views: an input makes the list or one detail view.
constexpr size_t kListRecords = 12;

// "#<id>", made without a format: the pages load a text for nearly every
// cell, and a formatted one each was a tenth of an input's cost.
CString Text(UINT id)
{
    char text[16];
    char* at = text + sizeof text;
    *--at = '\0';
    do {
        *--at = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id);
    *--at = '#';
    return CString(at);
}

volatile size_t g_sink = 0;

void Consume(const CString& s)
{
    g_sink = g_sink + static_cast<size_t>(s.GetLength());
}

const LogPage kPages[] = {LogPage::All,    LogPage::Operation, LogPage::Event,  LogPage::Power,
                          LogPage::Client, LogPage::Record,    LogPage::Archive};

// One of the first records' detail view for one sub-kind (the choice names
// both), its buttons on every page, its play range and its motion and
// schedule grids.
[[maybe_unused]] void LogDetails(const std::vector<LogCopy>& records, int dateFormat, unsigned choice)
{
    static const int kSubKinds[] = {4, 9, 13, 14, 16, 17, 18, 19, 20, 21, 22};
    if (!records.empty()) {
        const LogCopy& r = records[(choice / 11) % records.size()];
        const LogDetail d = MakeLogDetail(r, kSubKinds[choice % 11], dateFormat, Text);
        for (const LogRowTexts& row : d.rows)
            for (const CString& cell : row)
                Consume(CutLogCell(cell));
        for (LogPage p : kPages)
            g_sink = g_sink + SelectLogRecord(p, r, false).subKind;
        g_sink = g_sink + MakeLogPlayRange(r)[3];
        for (bool after : {false, true}) {
            g_sink = g_sink + DecodeMotionCells(r, after)[98];
            for (int mode : {0, 1}) {
                const auto hours = DecodeScheduleHours(r, mode, after);
                g_sink = g_sink + CutScheduleValue(hours[167], mode);
            }
        }
        g_sink = g_sink + static_cast<size_t>(LogMotionCamera(r));
    }
}

[[maybe_unused]] void LogReply(const BYTE* data, size_t size, int dateFormat, unsigned choice, bool whole,
                               bool details)
{
    // Unless asked for the whole, only the records shown are taken: a
    // reply's later records, a page of zeroed copies each, go through the
    // same loop.
    size_t length = std::min(size, kReplyBuffer);
    if (!whole && length >= 8) {
        const size_t stride = LoadBE32(data + 4);
        if (stride > 0 && stride <= length / kListRecords)
            length = stride * kListRecords;
    }
    // The first records, cut from what was taken rather than copied.
    std::vector<LogCopy> records = TakeLogReply(data, length);
    records.resize(std::min(records.size(), kListRecords));
    if (details) {
        LogDetails(records, dateFormat, choice);
        return;
    }
    static const LogLogin kLogins[] = {LogLogin::Old, LogLogin::NewFull, LogLogin::NewRestricted};
    const LogPage page = kPages[choice % 7];
    const LogLogin login = kLogins[(choice / 7) % 3];
    const bool print = (choice / 21) & 1;
    const LogList list = MakeLogList(records, page, login, dateFormat, Text, print);
    for (const LogRowTexts& row : list.rows)
        for (const CString& cell : row)
            Consume(print ? cell : CutLogCell(cell));
    if (!records.empty())
        g_sink = g_sink +
                 static_cast<size_t>(FindLogSelectionRow(records, list.rowRecord, records.back().Number()) + 1);
    Consume(MakeLogPrintLayout(page, Text).title);
}

[[maybe_unused]] void StatusReply(const BYTE* data, size_t size, unsigned channelChoice)
{
    StatusInfo st;
    BYTE diskPart = 0;
    TakeStatusReply(data, size, &st, &diskPart);
    // Unknown, below, inside and above the range of channel counts: 1 and
    // 16 gave the rows that 0 and 200 give. One an input: the four were
    // most of a status input's cost.
    static const int kChannels[] = {-1, 0, 4, 200};
    for (const InfoRowTexts& row : MakeStatusRows(st, diskPart, kChannels[channelChoice % 4], Text))
        for (const CString& cell : row)
            Consume(cell);
    RecorderInfo hello;
    std::vector<BYTE> login(RecorderInfo::kWireSize, 0);
    std::memcpy(login.data(), data, std::min(size, login.size()));
    if (ParseRecorderInfo(login.data(), login.size(), &hello)) {
        SystemInfoSource src{"addr", 2000, "site", &hello};
        for (const InfoRowTexts& row : MakeSystemRows(&src, Text))
            for (const CString& cell : row)
                Consume(cell);
    }
}

} // namespace

#if !defined(RZ_LOGREPLY_SEEDS)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        StatusReply(data + 1, size - 1, data[0] >> 5);
    else
        LogReply(data + 1, size - 1, (data[0] >> 1) & 3, data[size - 1], (data[0] & 0x18) == 0x18, data[0] & 0x20);
    return 0;
}

#else

namespace {

using Bytes = std::vector<BYTE>;

Bytes Record(DWORD number, DWORD size, DWORD kind, DWORD sub, DWORD time, DWORD channel, BYTE fill)
{
    Bytes b(size, 0);
    const DWORD words[6] = {number, size, kind, sub, time, channel};
    for (int i = 0; i < 6 && 4 * i + 4 <= static_cast<int>(size); ++i)
        StoreBE32(b.data() + 4 * i, words[i]);
    // Detail data that differs before and after, and texts in every field.
    for (size_t i = 24; i < size; ++i)
        b[i] = static_cast<BYTE>(i < 152 ? 'a' + (i % 26) : (i * fill) & 0xFF);
    if (size > 60)
        b[60] = 0; // one text ends early
    return b;
}

bool WriteOne(const std::string& dir, const std::string& name, BYTE mode, const Bytes& content)
{
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(&mode, 1, 1, f) == 1;
    ok = ok && (content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size());
    return std::fclose(f) == 0 && ok;
}

// A log reply for the list and for the detail views; a status reply for
// each channel count.
bool Write(const std::string& dir, const std::string& name, BYTE mode, const Bytes& content)
{
    bool ok = true;
    if (mode & 1) {
        for (BYTE channels = 0; channels < 4; ++channels)
            ok &= WriteOne(dir, name + "_c" + std::to_string(channels), BYTE(mode | channels << 5), content);
    } else {
        ok &= WriteOne(dir, name, mode, content);
        ok &= WriteOne(dir, name + "_detail", BYTE(mode | 0x20), content);
    }
    return ok;
}

Bytes Reply(DWORD size, int count)
{
    Bytes out;
    int n = 0;
    for (int kind = 0; kind < 5 && n < count; ++kind)
        for (int sub = 0; sub < 24 && n < count; ++sub, ++n) {
            const Bytes r = Record(static_cast<DWORD>(n + 1), size, 1u << kind, 1u << sub, 1362373567u + n,
                                   0x8011, static_cast<BYTE>(n + 3));
            out.insert(out.end(), r.begin(), r.end());
        }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= Write(dir, "log_every_kind", 0, Reply(256, 120));
    ok &= Write(dir, "log_184", 2, Reply(184, 40));
    ok &= Write(dir, "log_300", 4, Reply(300, 10));
    Bytes partial = Reply(256, 3);
    partial.resize(partial.size() - 100);
    ok &= Write(dir, "log_partial_last", 0, partial);
    for (DWORD stride : {0u, 10u, 23u, 100000u}) {
        Bytes bad = Reply(256, 2);
        StoreBE32(bad.data() + 4, stride);
        ok &= Write(dir, "log_stride_" + std::to_string(stride), 0, bad);
    }
    Bytes status(28, 0);
    StoreBE32(status.data(), 0x5);
    StoreBE32(status.data() + 4, 4);
    StoreBE32(status.data() + 8, 2000000);
    StoreBE32(status.data() + 12, 1024);
    status[16] = status[18] = 1;
    status[20] = 42;
    status[26] = 7;
    ok &= Write(dir, "status_28", 1, status);
    ok &= Write(dir, "status_16", 1, Bytes(status.begin(), status.begin() + 16));
    ok &= Write(dir, "status_8", 1, Bytes(status.begin(), status.begin() + 8));
    return ok ? 0 : 1;
}

#endif
