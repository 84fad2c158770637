// Typed, bounded access to the recorder's setup image, its byte-order
// conversion and the one version test the pages use.
//
// A SetupImage is a view over whatever span it is given: the main window's
// held copy, or a shorter span (an image the recorder sent short, a fuzz
// input). Every get and set checks the element's index and its bytes against
// that span. A read out of range gives 0 or an empty text; a write out of
// range changes nothing and reports itself (an assertion in debug builds), as
// it means a page asked for an element the table does not have.
//
// Nothing here traces a value: the image holds passwords and mail settings.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/sys/WinTypes.h"
#include "setup/SetupFields.h"

namespace setupdb {

// Called for a write that falls outside the field or the span, with the
// field's name. The default asserts in debug builds and does nothing
// otherwise; tests and the fuzz target install their own. Returns the hook
// it replaces; nullptr restores the default.
using WriteFaultHook = void (*)(const char* fieldName);
WriteFaultHook SetWriteFaultHook(WriteFaultHook hook);
void ReportWriteFault(const char* fieldName);

class SetupImage {
public:
    explicit SetupImage(std::span<BYTE> bytes) : m_bytes(bytes) {}

    std::span<BYTE> Bytes() const { return m_bytes; }

    template <typename T>
    T Get(const Field<T>& f, u32 i = 0, u32 j = 0) const
    {
        const BYTE* p = Element(f.at, i, j, sizeof(T));
        if (!p)
            return 0;
        T v;
        std::memcpy(&v, p, sizeof(T));
        return v;
    }

    template <typename T>
    void Set(const Field<T>& f, std::type_identity_t<T> value, u32 i = 0, u32 j = 0)
    {
        BYTE* p = Element(f.at, i, j, sizeof(T));
        if (!p) {
            ReportWriteFault(f.name);
            return;
        }
        std::memcpy(p, &value, sizeof(T));
    }

    // Bit k (below f.bits) of element (i, j); the other bits stay as they are.
    bool GetBit(const BitField& f, u32 k, u32 i = 0, u32 j = 0) const;
    void SetBit(const BitField& f, u32 k, bool on, u32 i = 0, u32 j = 0);

    // A Latin-1 text, byte for byte, up to its terminator or bytes - 1 bytes.
    std::string GetText(const TextField& f, u32 i = 0) const;
    // Stores at most bytes - 1 bytes of `text` and a zero after them; the rest
    // of the slot keeps what it held.
    void SetText(const TextField& f, std::string_view text, u32 i = 0);

    // A UTF-16 text, unit for unit, up to its terminator or 63 units.
    std::u16string GetUtf16(const Utf16Field& f, u32 i = 0) const;
    // Fills the whole slot: at most 63 units of `text` (a surrogate pair is
    // never cut in two), then zero units.
    void SetUtf16(const Utf16Field& f, std::u16string_view text, u32 i = 0);

    BYTE DbMajor() const { return Get(db_major_ver); }
    BYTE DbMinor() const { return Get(db_minor_ver); }

private:
    // The element's first byte, or nullptr when the index is not the field's
    // or the element's bytes do not all lie inside the span.
    BYTE* Element(const Layout& at, u32 i, u32 j, u32 width) const
    {
        if (!at.Has(i, j))
            return nullptr;
        const size_t offset = at.At(i, j);
        if (offset > m_bytes.size() || m_bytes.size() - offset < width)
            return nullptr;
        return m_bytes.data() + offset;
    }

    std::span<BYTE> m_bytes;
};

// Converts every swap run between the recorder's order and the host's, in
// place, with explicit big-endian loads and stores. An element that does not
// lie wholly inside the span is left alone.
enum class ByteOrderDirection { NetworkToHost, HostToNetwork };
void ConvertByteOrder(std::span<BYTE> image, ByteOrderDirection direction);

inline void DbToHost(std::span<BYTE> image) { ConvertByteOrder(image, ByteOrderDirection::NetworkToHost); }
inline void DbToNetwork(std::span<BYTE> image) { ConvertByteOrder(image, ByteOrderDirection::HostToNetwork); }

// The version test: (major, minor) >= (m, n), compared as unsigned bytes, the
// major first.
constexpr bool DbAtLeast(BYTE major, BYTE minor, BYTE m, BYTE n) { return major != m ? major > m : minor >= n; }

} // namespace setupdb
