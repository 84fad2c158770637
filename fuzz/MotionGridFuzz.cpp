// libFuzzer entry for the grid pages: the first byte picks
//  - a picture delivery: SetPicture with any width and height and any bytes
//    (a refused size must copy nothing and keep the old picture; a taken one
//    is copied exactly), then the first paint into a client of any small
//    size, which turns the picture once;
//  - or the grid pages' logic over a setup image from the input (padded
//    with zeros) and a short script of opening steps, slot answers and
//    fills: every byte written lies in the field of the step that wrote it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>
#include <QPainter>

#include "fuzz/ImageDiff.h"
#include "setup/RecordGridModel.h"
#include "ui/GridCtrls.h"

using namespace setupdb;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

int g_faults = 0;
void CountFault(const char*) { ++g_faults; }

void FuzzPicture(FuzzedDataProvider& in)
{
    static CMotionGridCtrl* grid = [] {
        auto* g = new CMotionGridCtrl;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 11; ++c)
                g->AddCell(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1));
        return g;
    }();
    // A side is any number (mostly refused), up to past the largest picture,
    // or small. The tint of a taken picture, every byte of it, was most of
    // what the target spent when nearly every picture was megabytes: a
    // small one reaches the same code of the tint and of the turn (larger
    // and smaller than the client), and the sizes near the limit stay.
    auto side = [&in](int past) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegral<int>();
        case 1: return in.ConsumeIntegralInRange<int>(-2, past);
        default: return in.ConsumeIntegralInRange<int>(-2, 64);
        }
    };
    const int w = side(2000);
    const int h = side(1200);
    const int oldW = grid->GetPictureWidth(), oldH = grid->GetPictureHeight();
    const bool fits = w > 0 && h > 0 && static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) * 3
                                            <= CMotionGridCtrl::kPictureBytes;
    // A refused size gets a buffer far smaller than it claims: a read of it
    // would show.
    const std::vector<BYTE> seed = in.ConsumeBytes<BYTE>(4096);
    const size_t bytes = fits ? static_cast<size_t>(w) * static_cast<size_t>(h) * 3 : 3;
    // The seed over and over, copied in ever larger runs: a picture is up to
    // megabytes, which a byte loop in this instrumented code took most of an
    // input to fill. The buffer is kept, so its pages are not faulted in anew.
    static std::vector<BYTE> pixels;
    pixels.resize(bytes);
    const size_t first = std::min(bytes, seed.empty() ? size_t{256} : seed.size());
    for (size_t i = 0; i < first; ++i)
        pixels[i] = seed.empty() ? static_cast<BYTE>(i) : seed[i];
    for (size_t done = first; done < bytes && first > 0;) {
        const size_t n = std::min(done, bytes - done);
        std::memcpy(pixels.data() + done, pixels.data(), n);
        done += n;
    }
    const BOOL taken = grid->SetPicture(nullptr, pixels.data(), 0, w, h);
    Check((taken != FALSE) == fits);
    if (taken) {
        Check(std::memcmp(grid->GetPicture(), pixels.data(), bytes) == 0);
    } else {
        Check(grid->GetPictureWidth() == oldW && grid->GetPictureHeight() == oldH);
    }
    grid->m_bHasPicture = in.ConsumeBool() ? 1 : 0;
    const int cw = in.ConsumeIntegralInRange<int>(1, 400), ch = in.ConsumeIntegralInRange<int>(1, 300);
    QImage target(cw, ch, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    grid->PaintTo(p, target.size());
}

// Where a step may write.
bool InMotion(size_t at, int camera)
{
    const size_t first = recgrid::MotionOffset(camera, 0, 0);
    return camera >= 0 && camera < 16 && at >= first && at < first + recgrid::kMotionCells;
}
bool InWeek(size_t at) { return at >= recgrid::ScheduleOffset(0, 0) && at <= recgrid::ScheduleOffset(6, 23); }
bool InProfile(size_t at, int p) { return p >= 1 && p <= 8 && at >= 10480u + 16u * (p - 1) && at < 10480u + 16u * p; }

void FuzzLogic(FuzzedDataProvider& in)
{
    const size_t size = in.ConsumeBool() ? kImageSize : in.ConsumeIntegralInRange<size_t>(0, kImageSize);
    // The image and its copy before a step keep their storage from input to
    // input (each input sets every byte): a fresh 64 KiB of each, zero-filled
    // and faulted in, was most of a logic input's cost.
    static std::vector<BYTE> bytes;
    static std::vector<BYTE> before;
    bytes.resize(size);
    const size_t got = size ? in.ConsumeData(bytes.data(), size) : 0;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), BYTE{0});
    SetupImage image(bytes);
    PageContext ctx;
    for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
        before = bytes;
        const int op = in.ConsumeIntegralInRange<int>(0, 7);
        const int a = in.ConsumeIntegralInRange<int>(-2, 18);
        const int b = in.ConsumeIntegralInRange<int>(-2, 30);
        const int c = in.ConsumeIntegralInRange<int>(-2, 12);
        switch (op) {
        case 0: recgrid::ShowMotionCamera(image, a); break;
        case 1: recgrid::ShowWeek(image); break;
        case 2: recgrid::AlignProfiles(image); break;
        case 3: recgrid::ChooseSlot(image, a, b % 6, c); break;
        case 4: recgrid::FillDay(image, a, b); break;
        case 5: recgrid::FillHour(image, b, a); break;
        case 6: recgrid::FillWeek(image, a); break;
        default:
            for (int s = 0; s < 4; ++s)
                (void)recgrid::SlotText(image, ctx, a, s);
            (void)recgrid::ProfileSummary(image, ctx, a);
            break;
        }
        fuzzdiff::ForEachChange(before.data(), bytes.data(), bytes.size(), [&](size_t i) {
            switch (op) {
            case 0: Check(InMotion(i, a) && bytes[i] <= 1); break;
            case 1: Check(InWeek(i) && bytes[i] == 8 && before[i] > 8); break;
            case 2: Check(i >= 10480 && i < 10480 + 128 && i % 16 == 5); break;
            case 3: Check(InProfile(i, a)); break;
            case 4:
            case 5:
            case 6: Check(InWeek(i)); break;
            default: Check(false); // reading writes nothing
            }
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = (SetWriteFaultHook(&CountFault), true);
    (void)hooked;
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        FuzzPicture(in);
    else
        FuzzLogic(in);
    return 0;
}
