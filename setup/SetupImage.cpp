/*
 * Implements the bounded bit, text and UTF-16 accessors of SetupImage, the replaceable write-fault
 * hook, and in-place byte-order conversion of the image. Each accessor first resolves the element
 * through the field's Layout and checks all its bytes against the span. A failed read returns
 * false or an empty text, and a failed write calls whatever hook g_writeFault holds at that
 * moment. UTF-16 slots are kept big-endian on every host. ConvertByteOrder walks kSwapRuns in
 * order and stops at the first element that is not wholly inside the span.
 */
#include "setup/SetupImage.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"

namespace setupdb {

namespace {

// The assert compiles away under NDEBUG, so a release build only traces the name and carries on.
void DefaultWriteFault(const char* fieldName)
{
    // The name only: never the value or the image.
    TRACE("setup image: write to %s out of range, ignored\n", fieldName);
    assert(!"setup image write out of range");
}

// Atomic so that a hook swapped on one thread and a fault reported on another each see a whole
// pointer.
std::atomic<WriteFaultHook> g_writeFault{&DefaultWriteFault};

// p[0] is the high byte on any host: {0x12, 0x34} gives 0x1234.
WORD LoadBE16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

void StoreBE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

// A text slot wholly inside the span, or nullptr.
BYTE* Slot(std::span<BYTE> bytes, const Layout& at, u32 i, u32 size)
{
    // Text fields are indexed in one dimension, so only element (i, 0) is checked.
    if (!at.Has(i, 0))
        return nullptr;
    const size_t offset = at.At(i, 0);
    // The subtraction form keeps offset + size from overflowing. With a span of 100, offset 90 and
    // size 16: 100 - 90 = 10 < 16, so the result is nullptr.
    if (offset > bytes.size() || bytes.size() - offset < size)
        return nullptr;
    return bytes.data() + offset;
}

} // namespace

WriteFaultHook SetWriteFaultHook(WriteFaultHook hook)
{
    // Mapping nullptr to the default means g_writeFault never holds null, so ReportWriteFault can
    // call it without a check.
    return g_writeFault.exchange(hook ? hook : &DefaultWriteFault);
}

void ReportWriteFault(const char* fieldName) { g_writeFault.load()(fieldName); }

bool SetupImage::GetBit(const BitField& f, u32 k, u32 i, u32 j) const
{
    if (k >= f.bits)
        return false;
    return (Get(f.byte, i, j) >> k) & 1;
}

void SetupImage::SetBit(const BitField& f, u32 k, bool on, u32 i, u32 j)
{
    // k is checked before the element, so a bit index at or past f.bits reports a fault just as a
    // bad element does.
    BYTE* p = k < f.bits ? Element(f.byte.at, i, j, 1) : nullptr;
    if (!p) {
        ReportWriteFault(f.name);
        return;
    }
    // With k = 3 the mask is 0x08. Setting ORs it in; clearing ANDs with 0xF7, which leaves the
    // other seven bits as they were.
    const BYTE mask = static_cast<BYTE>(1u << k);
    *p = on ? static_cast<BYTE>(*p | mask) : static_cast<BYTE>(*p & ~mask);
}

std::string SetupImage::GetText(const TextField& f, u32 i) const
{
    // The whole f.bytes slot must lie in the span, not only the part the text uses.
    const BYTE* p = Slot(m_bytes, f.at, i, f.bytes);
    if (!p || f.bytes == 0)
        return {};
    // A text that fills its slot without a terminator ends at the slot.
    const size_t limit = f.bytes - 1;
    // With an 8-byte slot that holds no zero, the result is the first 7 bytes.
    const BYTE* end = std::find(p, p + limit, BYTE{0});
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
}

void SetupImage::SetText(const TextField& f, std::string_view text, u32 i)
{
    BYTE* p = Slot(m_bytes, f.at, i, f.bytes);
    // A zero-byte slot has no room for the terminator written at p[n].
    if (!p || f.bytes == 0) {
        ReportWriteFault(f.name);
        return;
    }
    // With bytes = 8 and the text "ABCDEFGHIJ", the slot gets "ABCDEFG" and a zero at p[7].
    const size_t n = std::min(text.size(), static_cast<size_t>(f.bytes - 1));
    std::memcpy(p, text.data(), n);
    p[n] = 0;
}

std::u16string SetupImage::GetUtf16(const Utf16Field& f, u32 i) const
{
    const BYTE* p = Slot(m_bytes, f.at, i, Utf16Field::kBytes);
    if (!p)
        return {};
    std::u16string text;
    // The last unit is never read; this matches SetUtf16, which keeps at most kUnits - 1 units of
    // text.
    for (u32 u = 0; u + 1 < Utf16Field::kUnits; ++u) {
        const char16_t c = LoadBE16(p + 2 * u);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

void SetupImage::SetUtf16(const Utf16Field& f, std::u16string_view text, u32 i)
{
    BYTE* p = Slot(m_bytes, f.at, i, Utf16Field::kBytes);
    if (!p) {
        ReportWriteFault(f.name);
        return;
    }
    // The slot's final unit is always kept for the terminator.
    size_t n = std::min(text.size(), static_cast<size_t>(Utf16Field::kUnits - 1));
    // Cutting between the halves of a pair would leave a lone high surrogate.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF &&
        text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n;
    // Every unit from n on is zeroed. Unlike SetText, no bytes of a longer earlier value survive.
    for (u32 u = 0; u < Utf16Field::kUnits; ++u)
        StoreBE16(p + 2 * u, u < n ? static_cast<WORD>(text[u]) : WORD{0});
}

void ConvertByteOrder(std::span<BYTE> image, ByteOrderDirection direction)
{
    // The direction decides which side of the copy is big-endian; the other side is a native
    // memcpy.
    const bool toHost = direction == ByteOrderDirection::NetworkToHost;
    for (const SwapRun& run : kSwapRuns) {
        for (u32 e = 0; e < run.count; ++e) {
            // Widening to size_t before the multiply keeps width * e from wrapping in u32.
            const size_t offset = run.offset + size_t{run.width} * e;
            // A run that starts inside the span but reaches past its end is converted up to its
            // last whole element.
            if (offset > image.size() || image.size() - offset < run.width)
                return; // the runs are sorted: nothing further lies inside
            BYTE* p = image.data() + offset;
            // Any width other than 2 is handled as a 4-byte element.
            if (run.width == 2) {
                WORD v;
                if (toHost) {
                    // On a little-endian host, {0x12, 0x34} becomes {0x34, 0x12}.
                    v = LoadBE16(p);
                    std::memcpy(p, &v, 2);
                } else {
                    std::memcpy(&v, p, 2);
                    StoreBE16(p, v);
                }
            } else {
                DWORD v;
                if (toHost) {
                    v = LoadBE32(p);
                    std::memcpy(p, &v, 4);
                } else {
                    std::memcpy(&v, p, 4);
                    StoreBE32(p, v);
                }
            }
        }
    }
}

} // namespace setupdb
