// libFuzzer entry: the record pages' loading and answer logic over any image.
// The input gives the version bytes, the recorder's flags, the channel count
// and the recorder type, then a 64,872-byte image (a short input is padded
// with zeros), then a script of page answers (page, code or tab, item, slider
// position, typed value, check marks). Besides the sanitizers: every changed
// byte lies in a field of the page that acted, no write is refused by the
// image's bounds, and no picker list holds more than a request can carry.
//
// Built with RZ_RECPAGES_SEEDS it writes the seed corpus instead: the test
// recorder's realistic and stale images and a few hostile ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/ImageDiff.h"
#include "setup/RecordPagesModel.h"
#include "setup/SetupPickers.h"

using namespace recpages;
using namespace setupdb;

namespace {

constexpr size_t kHead = 7;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Fault(const char*) { std::abort(); }

using Ranges = std::vector<std::pair<u32, u32>>;

Ranges KindRanges(int kind, int profile)
{
    const KindFields kf{kind, profile};
    if (kind == 0)
        return {{10288 + 48u * static_cast<u32>(profile), 10288 + 48u * static_cast<u32>(profile) + 48}};
    Ranges r{{4044 + 16u * static_cast<u32>(kind), 4060 + 16u * static_cast<u32>(kind)},
             {kf.Rate(0).at.offset, kf.Rate(0).at.offset + 16},
             {kf.Audio(0).at.offset, kf.Audio(0).at.offset + 16}};
    if (kf.HasSens())
        r.push_back({kf.Sens(0).at.offset, kf.Sens(0).at.offset + 16});
    if (kind == 5)
        r.push_back({2648, 2649});
    if (kind == 1)
        for (auto x : Ranges{{5132, 5196}, {5196, 5260}, {5260, 5388}, {3088, 3104}, {10268, 10284}})
            r.push_back(x);
    return r;
}

// Only bytes inside `allowed` differ; then `before` takes them, equal to
// `after` again for the next step: a fresh 64 KiB copy a step cost as much
// as the compare.
void CheckWrites(std::vector<BYTE>& before, const std::vector<BYTE>& after, const Ranges& allowed)
{
    Check(before.size() == after.size());
    fuzzdiff::ForEachChange(before.data(), after.data(), before.size(), [&](size_t i) {
        Check(std::any_of(allowed.begin(), allowed.end(), [&](auto r) { return i >= r.first && i < r.second; }));
        before[i] = after[i];
    });
}

std::string NoText(void*, UINT) { return "text"; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetWriteFaultHook(&Fault);
    BYTE head[kHead] = {};
    std::memcpy(head, data, std::min(size, kHead));
    // The image keeps its storage from input to input; only what the input
    // does not cover is zeroed.
    static std::vector<BYTE> image(kImageSize);
    const size_t covered = size > kHead ? std::min<size_t>(size - kHead, kImageSize) : 0;
    if (covered)
        std::memcpy(image.data(), data + kHead, covered);
    std::memset(image.data() + covered, 0, kImageSize - covered);
    image[0] = head[0];
    image[1] = head[1];
    const size_t used = std::min<size_t>(size, kHead + kImageSize);
    FuzzedDataProvider script(data + used, size - used);

    PageContext page;
    page.text = &NoText;
    RecordContext rc;
    rc.page = &page;
    rc.dbMajor = head[0];
    rc.dbMinor = head[1];
    rc.all960H = head[2] & 1;
    rc.mixedChannels = (head[2] >> 1) & 1;
    rc.hideRecordRow = (head[2] >> 3) & 1;
    for (int ch = 0; ch < 16; ++ch)
        rc.analog[static_cast<size_t>(ch)] = ((head[3] | head[4] << 8) >> ch) & 1;
    rc.channels = head[5];
    rc.recType = head[6] & 3;
    SetupImage img(image);

    // The image as it was before each step, its storage kept, copied once
    // an input and brought up to date by each step's check.
    static std::vector<BYTE> before;
    before = image;
    // The resolution lists depend on the recorder alone, which no step
    // changes: they are checked once an input, not for every row of every
    // step.
    for (int r = 0; r < 16; ++r)
        Check(ResolutionItems(rc, r).size() <= static_cast<size_t>(kListPopupMaxItems));
    while (script.remaining_bytes() > 0) {
        const int which = script.ConsumeIntegralInRange(0, 8);
        const int code = script.ConsumeIntegralInRange(-2, 40);
        const int item = script.ConsumeIntegralInRange(-2, 120);
        const int pos = script.ConsumeIntegralInRange(-5, 130);
        const int typed = script.ConsumeIntegral<int>();
        const uint16_t markBits = script.ConsumeIntegral<uint16_t>();
        std::array<bool, 16> marks{};
        for (int i = 0; i < 16; ++i)
            marks[static_cast<size_t>(i)] = (markBits >> i) & 1;

        static const int kKinds[5] = {0, 1, 2, 4, 5};
        if (which < 5) {
            const int kind = kKinds[which];
            const int profile = (markBits >> 14) & 3;
            const KindFields kf{kind, profile};
            const int tab = code & 3;
            const int row = item % 18 - 1;
            for (int r = 0; r < 16; ++r) {
                const KindRowView v = ViewRow(img, kf, rc, tab, r);
                Check(v.slider >= 0 && v.slider <= 30);
            }
            switch ((code >> 2) & 3) {
            case 0: OpenTab(img, kf, rc, tab); break;
            case 1: ChooseResolution(img, kf, rc, marks, row, pos % 8 - 1); break;
            case 2: MoveSlider(img, kf, rc, marks, tab, row, pos); break;
            default:
                PressOnOff(img, kf, rc, marks, tab, row, typed & 1);
                (void)CheckAll(img, kf, rc, tab);
                break;
            }
            CheckWrites(before, image, KindRanges(kind, profile));
        } else if (which == 5) {
            for (int r = 0; r < kGeneralRows; ++r) {
                (void)GeneralValueText(img, rc, r);
                Check(GeneralItems(img, rc, r).size() <= static_cast<size_t>(kListPopupMaxItems));
            }
            GeneralListChosen(img, rc, code, item);
            GeneralNumberEntered(img, rc, code, typed);
            CheckWrites(before, image, {{644, 654}, {4456, 4460}, {5128, 5130}, {10284, 10287}});
        } else if (which == 6) {
            const int camera = item % 18 - 1;
            for (int c = 4; c < 15; ++c) {
                (void)PresetLabelText(img, rc, camera, c);
                Check(PresetItems(rc, c).size() <= static_cast<size_t>(kListPopupMaxItems));
            }
            PresetListChosen(img, rc, camera, code, pos);
            PresetValueEdited(img, camera, code % 6 - 1, std::to_string(typed));
            CheckWrites(before, image, {{5132, 5388}, {3088, 3104}, {10268, 10284}});
        } else if (which == 7) {
            (void)AutoDeleteText(rc, AutoDeletePosition(img));
            AutoDeleteMoved(img, pos);
            CheckWrites(before, image, {{3104, 3105}});
        } else {
            const int kind = kKinds[static_cast<size_t>(code & 0xFF) % 5];
            const int profile = item & 3;
            const CopyResult r = CopyCam(img, rc, kind, profile, pos % 18 - 1, marks);
            if (r != CopyResult::Copied)
                Check(image == before);
            CheckWrites(before, image, KindRanges(kind, kind == 0 ? profile : 0));
        }
    }
    return 0;
}
