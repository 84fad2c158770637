/*
 * Decodes the recorder's status reply into a StatusInfo and turns it, and the login data, into
 * three-column text rows for the status and system pages. TakeStatusReply runs first; its diskPart
 * result tells MakeStatusRows whether to add the per-disk rows. Labels come from the caller's
 * loader by resource id. With an empty loader, every label is empty text.
 */
#include "search/InfoPages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/sys/ByteOrder.h"
#include "session/SessionWnd.h"

void TakeStatusReply(const BYTE* reply, size_t length, StatusInfo* out, BYTE* diskPart)
{
    if (!out)
        return;
    *out = StatusInfo{};
    // The reply is copied into a zeroed 28-byte buffer, so a short reply leaves the missing fields
    // 0. A 16-byte reply fills only the four words.
    BYTE raw[StatusInfo::kWireSize] = {};
    if (reply)
        std::memcpy(raw, reply, std::min(length, sizeof(raw)));
    // Each word is read big-endian and stored in host order.
    out->rec_channel_mask = LoadBE32(raw);
    out->record_state = LoadBE32(raw + 4);
    out->disk_total_mb = LoadBE32(raw + 8);
    out->disk_part_mb = LoadBE32(raw + 12);
    std::memcpy(out->disk_present, raw + 16, 4);
    std::memcpy(out->disk_reading, raw + 20, 4);
    std::memcpy(out->disk_state, raw + 24, 4);
    if (diskPart)
        *diskPart = length != 16 ? 1 : 0;
}

CString FormatDiskSize(std::uint64_t v)
{
    CString s;
    // For example, 500 shows as MByte; 1535 shifts down to 1 GByte; 3145728 is 3072 GB and shows
    // 3.00 TByte.
    if (v < 1024) {
        s.Format("%5llu MByte", static_cast<unsigned long long>(v));
        return s;
    }
    const std::uint64_t g = v >> 10;
    if (g < 1024)
        s.Format("%5llu GByte", static_cast<unsigned long long>(g));
    else
        s.Format("%6.2f TByte", static_cast<double>(g) * 0.0009765625);
    return s;
}

namespace {

CString Load(const LogTextLoader& text, UINT id)
{
    return text ? text(id) : CString();
}

InfoRowTexts Row(const CString& a, const CString& b = CString(), const CString& c = CString())
{
    return InfoRowTexts{a, b, c};
}

} // namespace

std::vector<InfoRowTexts> MakeStatusRows(const StatusInfo& st, BYTE diskPart, int channelCount,
                                         const LogTextLoader& text)
{
    std::vector<InfoRowTexts> rows;
    rows.push_back(Row(Load(text, 5135), FormatDiskSize(st.disk_total_mb)));
    // A part larger than the whole has no meaning; it shows as nothing left.
    const DWORD rest = st.disk_total_mb >= st.disk_part_mb ? st.disk_total_mb - st.disk_part_mb : 0;
    rows.push_back(Row(Load(text, 5136), FormatDiskSize(rest)));
    rows.push_back(Row(Load(text, 5137), FormatDiskSize(st.disk_part_mb)));

    // States 3 and 4 take 5142 and 5141, in this order.
    static constexpr UINT kStates[] = {5138, 5139, 5140, 5142, 5141, 5143};
    // States 6 and up use 5144, the same text as a channel that is not recording.
    const CString state = Load(text, st.record_state < 6 ? kStates[st.record_state] : 5144);
    rows.push_back(Row(CString()));

    // A negative count gives 16 rows; 0 is raised to 1 and 20 lowered to 16.
    const int channels = channelCount < 0 ? 16 : std::clamp(channelCount, 1, 16);
    for (int n = 1; n <= channels; ++n) {
        CString label;
        label.Format("%s %02d", Load(text, 5152).GetString(), n);
        // Channel n is bit n-1 of the mask.
        const bool recording = (st.rec_channel_mask >> (n - 1)) & 1;
        rows.push_back(Row(label, recording ? state : Load(text, 5144)));
    }

    if (diskPart == 1) {
        rows.push_back(Row(CString()));
        static constexpr UINT kDiskStates[] = {5872, 5873, 5874};
        // Disks without a present byte are skipped. Each present disk adds two rows.
        for (int d = 0; d < 4; ++d) {
            if (!st.disk_present[d])
                continue;
            CString label, reading;
            label.Format("%s%d", Load(text, 5880).GetString(), d + 1);
            if (st.disk_reading[d])
                reading.Format("%d %s", st.disk_reading[d], Load(text, 5871).GetString());
            else
                reading = Load(text, 5872);
            rows.push_back(Row(label, Load(text, 5870), reading));
            const BYTE ds = st.disk_state[d];
            // A disk state of 3 or more leaves the third column empty.
            rows.push_back(Row(CString(), Load(text, 5837), ds < 3 ? Load(text, kDiskStates[ds]) : CString()));
        }
    }
    return rows;
}

CString FormatBuildTime(DWORD time)
{
    // A time with the top bit set is negative as int32 and becomes 0.
    std::time_t t = static_cast<std::int32_t>(time) < 0 ? 0 : static_cast<std::time_t>(time);
    std::tm g{};
    gmtime_r(&t, &g);
    CString s;
    s.Format("%04d  %02d%02d  %02d%02d", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min);
    return s;
}

std::vector<InfoRowTexts> MakeSystemRows(const SystemInfoSource* src, const LogTextLoader& text)
{
    std::vector<InfoRowTexts> rows;
    // A null source yields no rows at all.
    if (!src)
        return rows;
    CString port;
    port.Format("%d", src->port);
    rows.push_back(Row(Load(text, 5497), src->address));
    rows.push_back(Row(Load(text, 5540), port));
    rows.push_back(Row(Load(text, 5881), src->site));
    CString mac;
    // Without the login data, the MAC row, firmware times and names stay empty.
    if (src->hello) {
        const BYTE* m = src->hello->mac_addr;
        mac.Format("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    rows.push_back(Row(Load(text, 5145), mac));
    rows.push_back(Row(CString()));
    static constexpr struct {
        UINT label;
        int module;
    } kModules[] = {{5146, 0}, {5147, 3}, {5148, 4}};
    for (const auto& m : kModules) {
        CString when, name;
        if (src->hello) {
            when = FormatBuildTime(src->hello->FirmVer[m.module]);
            // A name that fills its 32 bytes has no NUL: read within them.
            name = Latin1Field(reinterpret_cast<const BYTE*>(src->hello->FirmName[m.module]),
                               RecorderInfo::kFirmNameSize);
        }
        rows.push_back(Row(Load(text, m.label), when, name));
    }
    return rows;
}
