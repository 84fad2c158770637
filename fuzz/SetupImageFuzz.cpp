// libFuzzer entry: a setup image of any length, as a span of exactly that
// length, through every accessor of every field and both conversions.
// Reads stay inside the span and give what the bytes hold; a write changes
// the bytes of its own element and nothing else, or nothing at all when the
// element is not the field's or not inside the span; converting to host
// order and back gives the bytes unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/HarnessOnly.h"
#include "setup/SetupImage.h"

using namespace setupdb;

namespace {

int g_faults = 0;
void CountFault(const char*) { ++g_faults; }

RZ_FUZZ_HARNESS_ONLY void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Fields with more elements are read at a few indexes only.
constexpr u32 kAllIndexes = 16;

struct Run {
    SetupImage img;
    FuzzedDataProvider& in;
    std::vector<BYTE> before;

    RZ_FUZZ_HARNESS_ONLY bool Fits(const Layout& at, u32 i, u32 j, u32 width) const
    {
        return at.Has(i, j) && size_t{at.At(i, j)} + width <= img.Bytes().size();
    }

    RZ_FUZZ_HARNESS_ONLY void Snapshot()
    {
        before.resize(img.Bytes().size());
        if (!before.empty())
            std::memcpy(before.data(), img.Bytes().data(), before.size());
    }

    // Bytes outside [from, from + n) are as the snapshot holds them.
    RZ_FUZZ_HARNESS_ONLY void CheckOnlyChanged(size_t from, size_t n) const
    {
        const auto bytes = img.Bytes();
        Check(from + n <= bytes.size());
        if (bytes.empty())
            return;
        Check(std::memcmp(bytes.data(), before.data(), from) == 0);
        Check(std::memcmp(bytes.data() + from + n, before.data() + from + n, bytes.size() - from - n) == 0);
    }

    // Indexes around the field's bounds, and any from the input.
    RZ_FUZZ_HARNESS_ONLY u32 Index(u32 count) { return in.ConsumeIntegralInRange<u32>(0, count + 1); }

    // The indexes a field is read at: all of a small field's, and the edges
    // and middle of a large one. Reading every element of every field went
    // over the whole image through the accessors on every input.
    struct Indexes {
        u32 at[kAllIndexes + 1];
        u32 n = 0;
        RZ_FUZZ_HARNESS_ONLY const u32* begin() const { return at; }
        RZ_FUZZ_HARNESS_ONLY const u32* end() const { return at + n; }
    };
    RZ_FUZZ_HARNESS_ONLY static Indexes ReadAt(u32 count)
    {
        Indexes out;
        if (count < kAllIndexes) {
            for (u32 i = 0; i <= count; ++i)
                out.at[out.n++] = i;
        } else {
            for (u32 i : {0u, 1u, count / 2, count - 2, count - 1, count})
                out.at[out.n++] = i;
        }
        return out;
    }

    template <typename T>
    RZ_FUZZ_HARNESS_ONLY void Exercise(const Field<T>& f)
    {
        const Indexes is = ReadAt(f.at.count), js = ReadAt(f.at.count2);
        for (u32 i : is)
            for (u32 j : js) {
                const T v = img.Get(f, i, j);
                T expected = 0;
                if (Fits(f.at, i, j, sizeof(T)))
                    std::memcpy(&expected, img.Bytes().data() + f.at.At(i, j), sizeof(T));
                Check(v == expected);
            }
        const u32 i = Index(f.at.count), j = Index(f.at.count2);
        const T value = in.ConsumeIntegral<T>();
        const int faults = g_faults;
        Snapshot();
        img.Set(f, value, i, j);
        if (Fits(f.at, i, j, sizeof(T))) {
            Check(g_faults == faults && img.Get(f, i, j) == value);
            CheckOnlyChanged(f.at.At(i, j), sizeof(T));
        } else {
            Check(g_faults == faults + 1);
            CheckOnlyChanged(0, 0);
        }
    }

    RZ_FUZZ_HARNESS_ONLY void Exercise(const TextField& f)
    {
        for (u32 i : ReadAt(f.at.count)) {
            const std::string text = img.GetText(f, i);
            Check(text.size() < f.bytes || text.empty());
            if (!text.empty())
                Check(std::memcmp(text.data(), img.Bytes().data() + f.at.At(i, 0), text.size()) == 0);
        }
        const u32 i = Index(f.at.count);
        const std::string text = in.ConsumeRandomLengthString(200);
        const int faults = g_faults;
        Snapshot();
        img.SetText(f, text, i);
        if (Fits(f.at, i, 0, f.bytes)) {
            std::string expected = text.substr(0, f.bytes - 1);
            expected = expected.substr(0, expected.find('\0'));
            Check(g_faults == faults && img.GetText(f, i) == expected);
            CheckOnlyChanged(f.at.At(i, 0), f.bytes);
        } else {
            Check(g_faults == faults + 1);
            CheckOnlyChanged(0, 0);
        }
    }

    RZ_FUZZ_HARNESS_ONLY void Exercise(const Utf16Field& f)
    {
        for (u32 i : ReadAt(f.at.count))
            Check(img.GetUtf16(f, i).size() < Utf16Field::kUnits);
        const u32 i = Index(f.at.count);
        const std::string raw = in.ConsumeRandomLengthString(160);
        std::u16string text;
        for (size_t b = 0; b + 1 < raw.size(); b += 2)
            text.push_back(static_cast<char16_t>((BYTE(raw[b]) << 8) | BYTE(raw[b + 1])));
        const int faults = g_faults;
        Snapshot();
        img.SetUtf16(f, text, i);
        if (Fits(f.at, i, 0, Utf16Field::kBytes)) {
            const std::u16string back = img.GetUtf16(f, i);
            Check(g_faults == faults && text.compare(0, back.size(), back) == 0);
            CheckOnlyChanged(f.at.At(i, 0), Utf16Field::kBytes);
        } else {
            Check(g_faults == faults + 1);
            CheckOnlyChanged(0, 0);
        }
    }

    RZ_FUZZ_HARNESS_ONLY void Exercise(const BitField& f)
    {
        const u32 k = in.ConsumeIntegralInRange<u32>(0, 8);
        const u32 i = Index(f.byte.at.count), j = Index(f.byte.at.count2);
        const bool on = in.ConsumeBool();
        const bool fits = k < f.bits && Fits(f.byte.at, i, j, 1);
        const BYTE old = fits ? img.Bytes()[f.byte.at.At(i, j)] : 0;
        Check(img.GetBit(f, k, i, j) == (fits && ((old >> k) & 1)));
        const int faults = g_faults;
        Snapshot();
        img.SetBit(f, k, on, i, j);
        if (fits) {
            const BYTE now = img.Bytes()[f.byte.at.At(i, j)];
            Check(g_faults == faults && (now ^ old) == ((old ^ (on ? 0xFF : 0)) & (1u << k)));
            CheckOnlyChanged(f.byte.at.At(i, j), 1);
        } else {
            Check(g_faults == faults + 1);
            CheckOnlyChanged(0, 0);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetWriteFaultHook(&CountFault);
    FuzzedDataProvider in(data, size);
    // The image's length comes from the input's last bytes, its bytes from
    // the front; what is left drives the indexes, values and texts.
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 65531);
    const std::vector<BYTE> given = in.ConsumeBytes<BYTE>(length);
    // An allocation of exactly the image's length: a read past it is caught.
    const size_t n = given.size();
    std::unique_ptr<BYTE[]> buffer(new BYTE[n ? n : 1]);
    // An empty vector's data() may be null, which memcpy and memcmp must not see.
    std::copy(given.begin(), given.end(), buffer.get());
    const std::span<BYTE> image(buffer.get(), n);

    DbToHost(image);
    DbToNetwork(image);
    Check(std::equal(given.begin(), given.end(), image.begin()));
    DbToNetwork(image);
    DbToHost(image);
    Check(std::equal(given.begin(), given.end(), image.begin()));

    Run run{SetupImage(image), in, {}};
    DbToHost(image);
#define RZ_EXERCISE_FIELD(Type, name, ...) run.Exercise(setupdb::name);
    RZ_SETUP_FIELD_TABLE(RZ_EXERCISE_FIELD)
#undef RZ_EXERCISE_FIELD
    run.Exercise(evt_ch_output);
    run.Exercise(evt_sys_output_t4);
    run.Exercise(evt_sys_output_t5);
    DbToNetwork(image);
    return 0;
}
