/*
 * Turns fixed-size recorder text fields into UTF-8, and cuts UTF-8 text to a byte limit. The
 * Latin-1 and UTF-16BE readers stop at the first zero byte or unit and build their output with
 * AppendUtf8. CutUtf8 moves a cut back to a character boundary.
 */
#include "platform/sys/TextCodec.h"

#include <cstring>

void AppendUtf8(std::string& out, char32_t cp)
{
    // Picks the length by range; for example U+00E9 falls below 0x800 and becomes the two bytes C3
    // A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Latin1ToUtf8(const BYTE* field, size_t size)
{
    std::string out;
    if (!field)
        return out;
    const void* zero = std::memchr(field, 0, size);
    // The length runs up to the first zero byte, or over the whole field when it has none.
    const size_t length = zero ? size_t(static_cast<const BYTE*>(zero) - field) : size;
    out.reserve(length);
    // Latin-1 bytes are the first 256 code points; a run of ASCII is its own
    // UTF-8 and is copied whole.
    for (size_t i = 0; i < length;) {
        // Finds the end of the run of ASCII bytes, which is appended unchanged.
        size_t ascii = i;
        while (ascii < length && field[ascii] < 0x80)
            ++ascii;
        out.append(reinterpret_cast<const char*>(field + i), ascii - i);
        if (ascii < length)
            AppendUtf8(out, field[ascii++]);
        i = ascii;
    }
    return out;
}

std::string Utf16BeToUtf8(const BYTE* field, size_t size)
{
    std::string out;
    if (!field)
        return out;
    // The high byte comes first: the bytes 00 41 give U+0041.
    auto unitAt = [field](size_t i) { return static_cast<char32_t>(field[i] << 8 | field[i + 1]); };
    // i + 1 < size stops before an odd last byte.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char32_t unit = unitAt(i);
        if (unit == 0)
            break;
        // A high surrogate pairs only when a whole unit follows it. For example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate cannot be written in UTF-8.
        AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : unit);
    }
    return out;
}

std::string CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // text[n] is in range because size exceeds maxBytes. For example "aé" (61 C3 A9) with maxBytes
    // 2 has a continuation byte at index 2, so n steps back to 1 and the result is "a".
    size_t n = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}
