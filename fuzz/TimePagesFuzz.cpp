// libFuzzer entry for the daylight-saving and time server pages' logic; the
// first byte picks
//  - the city clock over any rule bytes, zone, time and daylight-saving
//    table (cut anywhere): the shift stays within the zone and offset the
//    bytes allow, and the clock text stays short;
//  - the RFC 868 reply reader over bytes cut at any point;
//  - the daylight-saving page's answers over any rule bytes and year: every
//    write lands in the rule's bytes 3204-3220, and no list passes what the
//    list picker can show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "setup/TimePagesModel.h"

using namespace setupdb;
using namespace timepages;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string Id(void*, UINT id) { return std::to_string(id); }

void FuzzClock(FuzzedDataProvider& in)
{
    DstRule r;
    r.rule = in.ConsumeIntegral<uint8_t>();
    r.mode = in.ConsumeIntegral<uint8_t>();
    for (auto& b : r.start)
        b = in.ConsumeIntegral<uint8_t>();
    for (auto& b : r.end)
        b = in.ConsumeIntegral<uint8_t>();
    for (auto& b : r.offset)
        b = in.ConsumeIntegral<uint8_t>();
    const int zone = in.ConsumeIntegralInRange<int>(-2, 30);
    const int64_t utc = in.ConsumeIntegralInRange<int64_t>(0, 0xFFFFFFFFll);
    const int dateFormat = in.ConsumeIntegral<uint8_t>();
    const std::vector<uint8_t> table = in.ConsumeRemainingBytes<uint8_t>();
    const int64_t t = CityTime(utc, zone, r, table);
    const int64_t shift = t - utc - ZoneOffsetSeconds(zone);
    Check(shift == 0 || shift == r.offset[0] * 3600 + r.offset[1] * 60);
    Check(FormatClock(t, dateFormat).size() < 64);
}

void FuzzReply(FuzzedDataProvider& in)
{
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    int64_t t = -1;
    const bool ok = TimeFromReply(bytes, &t);
    Check(ok == (bytes.size() >= 4));
    Check(!ok || (t >= 0 && t <= 0xFFFFFFFFll));
}

void FuzzDstPage(FuzzedDataProvider& in)
{
    std::vector<BYTE> bytes(kImageSize, 0xA5);
    for (size_t i = 3204; i <= 3220; ++i)
        bytes[i] = in.ConsumeIntegral<uint8_t>();
    const std::vector<BYTE> before = bytes;
    const int year = in.ConsumeIntegralInRange<int>(1, 9999);
    DstPageModel m(SetupImage(bytes), year, LoadDstTexts(&Id, nullptr));
    m.Open();
    while (in.remaining_bytes() > 0) {
        const int code = in.ConsumeIntegralInRange<int>(-1, 10);
        if (in.ConsumeBool()) {
            Check(m.Items(code).size() <= 31);
            m.ChooseList(code, in.ConsumeIntegralInRange<int>(-1, 40));
        } else if (in.ConsumeBool()) {
            m.ChooseMode(in.ConsumeBool());
        } else {
            m.ChooseTime(code, in.ConsumeIntegralInRange<int>(-1, 30), in.ConsumeIntegralInRange<int>(-1, 70));
        }
        (void)m.Labels();
    }
    m.Leave();
    // Nothing outside the page's fields changed: two memcmp, not a byte
    // loop over the image, which was most of this page's cost.
    Check(std::memcmp(bytes.data(), before.data(), 3204) == 0);
    Check(std::memcmp(bytes.data() + 3221, before.data() + 3221, bytes.size() - 3221) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: FuzzClock(in); break;
    case 1: FuzzReply(in); break;
    default: FuzzDstPage(in); break;
    }
    return 0;
}
