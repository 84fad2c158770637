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

// The rule's bytes: all that the page reads and writes.
constexpr size_t kRuleBegin = 3204;
constexpr size_t kRuleEnd = 3221;

void FuzzDstPage(FuzzedDataProvider& in)
{
    // The image and its copy keep their storage, and the texts are made
    // once: none of them depends on the input.
    static std::vector<BYTE> bytes, before;
    static const DstTexts texts = LoadDstTexts(&Id, nullptr);
    bytes.assign(kImageSize, 0xA5);
    for (size_t i = kRuleBegin; i < kRuleEnd; ++i)
        bytes[i] = in.ConsumeIntegral<uint8_t>();
    before = bytes;
    const int year = in.ConsumeIntegralInRange<int>(1, 9999);
    DstPageModel m(SetupImage(bytes), year, texts);
    m.Open();
    // The labels are made from the rule's bytes alone: they are made again
    // after a step that changed them. Most of a long input's hundreds of
    // steps change nothing, and making the same labels again after each of
    // them was four tenths of the program's time.
    BYTE labelled[kRuleEnd - kRuleBegin];
    bool anyLabels = false;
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
        if (!anyLabels || std::memcmp(labelled, bytes.data() + kRuleBegin, sizeof labelled) != 0) {
            (void)m.Labels();
            std::memcpy(labelled, bytes.data() + kRuleBegin, sizeof labelled);
            anyLabels = true;
        }
    }
    m.Leave();
    // Nothing outside the page's fields changed: two memcmp, not a byte
    // loop over the image, which was most of this page's cost.
    Check(std::memcmp(bytes.data(), before.data(), kRuleBegin) == 0);
    Check(std::memcmp(bytes.data() + kRuleEnd, before.data() + kRuleEnd, bytes.size() - kRuleEnd) == 0);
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
