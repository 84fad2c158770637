// libFuzzer entry: the setup pages' loads and writes over an image of any
// length. The input is the image followed by four context bytes (channel
// count, recorder type, UTF-16 titles and the operation, page argument).
// The operation is one table page of the registry or, after the last page,
// the camera titles and mail texts. A page's load runs over a span of
// exactly the image's length, so a read past it is caught; then one write
// per row must change only bytes of the row's declared write set. Four
// titles and two mail texts, from where the page argument says, are each
// read, stored again and must change only their slot.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include "fuzz/ImageDiff.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupPages.h"

using namespace setupdb;

namespace {

void IgnoreFault(const char*) {}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Some texts are missing; the ones there need not differ.
std::string NoText(void*, UINT id) { return id % 3 ? std::string("t") : std::string(); }

// Only bytes `allowed(i)` accepts differ between `before` and `after`; then
// `before` takes them, ready for the next write.
template <class Allowed> void CheckOnlyWhere(std::vector<BYTE>& before, std::span<const BYTE> after, Allowed allowed)
{
    Check(before.size() == after.size());
    fuzzdiff::ForEachChange(before.data(), after.data(), before.size(), [&](size_t i) {
        Check(allowed(i));
        before[i] = after[i];
    });
}

// Only the bytes in `allowed` differ.
void CheckOnly(std::vector<BYTE>& before, std::span<const BYTE> after, std::vector<UINT> allowed)
{
    std::sort(allowed.begin(), allowed.end());
    CheckOnlyWhere(before, after,
                   [&](size_t i) { return std::binary_search(allowed.begin(), allowed.end(), static_cast<UINT>(i)); });
}

// Only the `width` bytes from `at` differ: a text field's slot.
void CheckOnlySlot(std::vector<BYTE>& before, std::span<const BYTE> after, UINT at, UINT width)
{
    CheckOnlyWhere(before, after, [&](size_t i) { return i >= at && i - at < width; });
}

constexpr size_t kMaxImage = 65531;

// A buffer of exactly the image's length, so that a read past it (or before
// it) is caught: one buffer kept from input to input, with what lies outside
// the image marked unreadable for the address checker. A fresh allocation
// each input cost page faults and its fill more than the loads.
std::span<BYTE> ImageBuffer(size_t n)
{
    // The image starts one poisoned 8-byte granule in, so that a read just
    // before it is caught as well.
    constexpr size_t kFront = 8;
    alignas(8) static BYTE buffer[kFront + kMaxImage + 8];
    ASAN_UNPOISON_MEMORY_REGION(buffer, sizeof buffer);
    ASAN_POISON_MEMORY_REGION(buffer, kFront);
    ASAN_POISON_MEMORY_REGION(buffer + kFront + n, sizeof buffer - kFront - n);
    return {buffer + kFront, n};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetWriteFaultHook(&IgnoreFault);
    if (size < 4)
        return 0;
    const BYTE* ctxBytes = data + size - 4;
    const size_t n = std::min<size_t>(size - 4, kMaxImage);
    const std::span<BYTE> bytes = ImageBuffer(n);
    std::memcpy(bytes.data(), data, n);
    SetupImage image(bytes);
    FuzzedDataProvider in(ctxBytes, 4);

    static const int kChannels[4] = {4, 7, 8, 16};
    PageContext ctx;
    ctx.channels = kChannels[ctxBytes[0] & 3];
    ctx.recType = (ctxBytes[1] >> 4) & 3;
    ctx.unicodeTitles = ctxBytes[2] & 1;
    ctx.dbMajor = image.DbMajor();
    ctx.dbMinor = image.DbMinor();
    ctx.text = &NoText;
    const std::vector<int> allArgs = {-1, 0, 1, 2, 3, 4, 5, 6, 8, 9, ctxBytes[3]};
    const std::vector<int> oneArg = {ctxBytes[3]};
    unsigned choice = ctxBytes[3];
    static std::vector<BYTE> before;
    before.resize(n);
    if (n)
        std::memcpy(before.data(), bytes.data(), n);

    // One operation an input, named by the third context byte's upper bits,
    // so that coverage guidance reaches each. Writes and their checks on
    // every page took ten milliseconds an input; the loads of all 36 pages
    // (46 tables) and the titles every input were still two thirds of an
    // input's cost.
    constexpr int kPages = static_cast<int>(SetupPageId::Count);
    const int operation = (ctxBytes[2] >> 1) % (kPages + 1);
    if (operation < kPages) {
        const int p = operation;
        // Only the timing page's table depends on its argument.
        for (int arg : static_cast<SetupPageId>(p) == SetupPageId::EventTiming ? allArgs : oneArg) {
            ctx.arg1 = arg;
            const PageSpec* spec = TableSpecFor(static_cast<SetupPageId>(p), ctx);
            if (!spec)
                break;
            const std::vector<RowState> rows = LoadRows(*spec, image, ctx);
            for (const RowState& row : rows) {
                const RowSpec& rs = spec->rows[static_cast<size_t>(row.spec)];
                DWORD value = choice & 1;
                if (rs.kind == RowKind::List) {
                    const auto items = rs.items ? rs.items(ctx, rs) : std::vector<std::string>();
                    if (items.empty())
                        continue;
                    value = StoredForItem(rs, static_cast<int>(choice % items.size()));
                } else if (rs.kind == RowKind::Link) {
                    continue;
                }
                choice = choice * 33 + 7;
                WriteRow(*spec, image, row, value);
                CheckOnly(before, bytes, WriteSet(rs, row));
            }
        }
        return 0;
    }

    // The titles and the mail texts: a text from the image itself. Four
    // neighbouring titles of the sixteen and two of the four mail texts, from
    // where the last context byte says: each runs the same code at its own
    // slot, and all twenty texts an input were most of the fuzzer's time.
    const unsigned first = choice;
    for (UINT k = 0; k < 4; ++k) {
        const UINT c = (first + k) % 16;
        const std::u16string shown = TitleUnits(image, ctx.unicodeTitles, c);
        StoreTitle(image, ctx.unicodeTitles, c, shown.substr(0, choice % 80));
        const Layout& at = ctx.unicodeTitles ? cam_title_w.at : cam_title.at;
        const UINT width = ctx.unicodeTitles ? Utf16Field::kBytes : cam_title.bytes;
        CheckOnlySlot(before, bytes, at.At(c), width);
        choice = choice * 33 + 7;
    }
    for (UINT k = 0; k < 2; ++k) {
        const UINT i = (first / 16 + k) % 4;
        const std::string shown = MailText(image, i);
        Check(shown.size() <= 2 * 127);
        StoreMailText(image, i, shown + "A");
        CheckOnlySlot(before, bytes, mail_text.at.At(i), mail_text.bytes);
    }
    const std::vector<BYTE> payload = TestMailPayload(image);
    Check(payload.empty() || payload.size() == kTestMailBytes);
    return 0;
}
