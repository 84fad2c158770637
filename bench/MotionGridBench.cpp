// The motion grid at 10 pictures a second, at 1920 x 1080, in one run: (a)
// a plain memcpy of the picture's w x h x 3 bytes, the reference; (b)
// SetPicture, which keeps the copy and the tinted copy; (c) the first paint
// after a delivery into the grid's 363 x 288 area with 99 cells, half of
// them on, including the once-per-delivery turn of both pictures.
//
// (a) and (b) alternate in short blocks (the side that starts alternates
// too), so a change of load on the shared machine hits both alike; (c) is
// timed in blocks between them. Printed: the time ratio (b)/(a) as minimum,
// median and maximum over the blocks (goal: a median of at most 3), and the
// median time of (c) (goal: at most 3 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench/SideBySide.h"
#include "ui/GridCtrls.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t{kW} * kH * 3;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MotionGridSideBySide(benchmark::State& state)
{
    // A busy picture: a gradient with noise, so no byte pattern repeats.
    std::vector<BYTE> picture(kBytes);
    std::mt19937 rng(5);
    for (size_t i = 0; i < kBytes; ++i)
        picture[i] = static_cast<BYTE>((i / 3 % kW) / 8 + (rng() & 31));
    std::vector<BYTE> copy(CMotionGridCtrl::kPictureBytes);

    auto grid = std::make_unique<CMotionGridCtrl>();
    std::vector<BYTE> cells(99, 0);
    grid->SetGrid(cells.data(), cells.size());
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c) {
            grid->AddCell(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1));
            if ((r * 11 + c) % 2 == 0)
                grid->SetCellOn(RECT(33 * c, 32 * r, 33 * (c + 1), 32 * (r + 1)));
        }
    grid->m_bHasPicture = 1;
    QImage target(363, 288, QImage::Format_ARGB32_Premultiplied);

    // The two sides agree on the copy before any timing.
    grid->SetPicture(nullptr, picture.data(), 0, kW, kH);
    if (std::memcmp(grid->GetPicture(), picture.data(), kBytes) != 0) {
        state.SkipWithError("SetPicture's copy differs from the picture");
        return;
    }

    RatioStats ratio;
    std::vector<double> paintMs;
    for (auto _ : state) {
        LoadNote load("motion grid");
        ratio = AlternateBlocks([&] { grid->SetPicture(nullptr, picture.data(), 0, kW, kH); },
                                [&] { std::memcpy(copy.data(), picture.data(), kBytes); }, 41, 0.01);
        for (int block = 0; block < 41; ++block) {
            grid->SetPicture(nullptr, picture.data(), 0, kW, kH);
            const auto t0 = std::chrono::steady_clock::now();
            {
                QPainter p(&target);
                grid->PaintTo(p, target.size());
            }
            const auto t1 = std::chrono::steady_clock::now();
            paintMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(target.constBits());
    }
    // The blocks' ratios are memcpy time / SetPicture time: invert them.
    const double medianRatio = ratio.median > 0 ? 1.0 / ratio.median : 0;
    std::printf("\nMotion grid at %d x %d, %d blocks:\n", kW, kH, ratio.blocks);
    std::printf("  (b) SetPicture / (a) memcpy time: min %.2f  median %.2f  max %.2f  (goal: median at most 3, %s)\n",
                ratio.max > 0 ? 1.0 / ratio.max : 0, medianRatio, ratio.min > 0 ? 1.0 / ratio.min : 0,
                medianRatio <= 3.0 ? "met" : "NOT met");
    const double paint = Median(paintMs);
    std::printf("  (c) first paint after a delivery: median %.3f ms, min %.3f ms, max %.3f ms  (goal: at most 3 ms, %s)\n",
                paint, *std::min_element(paintMs.begin(), paintMs.end()),
                *std::max_element(paintMs.begin(), paintMs.end()), paint <= 3.0 ? "met" : "NOT met");
    grid->RemoveAllCells();
}

} // namespace

BENCHMARK(BM_MotionGridSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);
