/*
 * Tests the conversions that turn Latin-1 and big-endian UTF-16 fields into UTF-8, append one code
 * point as UTF-8, and cut UTF-8 text to a byte limit. Fields are fixed-size byte runs that may or
 * may not hold a terminating zero; bad UTF-16 becomes the replacement character instead of being
 * dropped.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/TextCodec.h"

namespace {

// Takes ints so bytes above 0x7F can be written without casts.
std::vector<BYTE> Bytes(std::initializer_list<int> b)
{
    std::vector<BYTE> out;
    for (int v : b)
        out.push_back(static_cast<BYTE>(v));
    return out;
}

TEST(TextCodec, AppendsEachLengthOfUtf8)
{
    struct Case { char32_t cp; const char* utf8; };
    // A case on each side of every length boundary, 0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000, and
    // the last code point 0x10FFFF.
    const Case cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F4F7, "\xF0\x9F\x93\xB7"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Starts from "x" to check that AppendUtf8 appends rather than replaces.
        std::string out = "x";
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<unsigned>(c.cp);
    }
}

TEST(TextCodec, Latin1StopsAtZeroOrFieldEnd)
{
    struct Case { std::vector<BYTE> field; size_t size; const char* utf8; };
    // A zero ends the text; without one the given size does, as where size 2 drops the c; each
    // Latin-1 byte is its own code point, so bytes from 0x80 take two UTF-8 bytes.
    const Case cases[] = {
        {Bytes({'C', 'a', 'f', 0xE9, 0, 'x'}), 6, "Caf\xC3\xA9"},
        {Bytes({'a', 'b', 'c'}), 3, "abc"},  // not terminated: the field's end
        {Bytes({'a', 'b', 'c'}), 2, "ab"},
        {Bytes({0, 'a'}), 2, ""},
        {Bytes({0x80, 0xFF}), 2, "\xC2\x80\xC3\xBF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Latin1ToUtf8(c.field.data(), c.size), c.utf8);
    EXPECT_EQ(Latin1ToUtf8(nullptr, 4), "");
}

TEST(TextCodec, Utf16BigEndianFields)
{
    struct Case { const char* name; std::vector<BYTE> field; const char* utf8; };
    // Only a whole zero unit ends the text, so 0x01 0x00 is U+0100; any surrogate without its
    // partner, including a high one cut off by the field's end, becomes U+FFFD.
    const Case cases[] = {
        {"ascii up to zero unit", Bytes({0, 'H', 0, 'i', 0, 0, 0, 'x'}), "Hi"},
        {"two and three bytes", Bytes({0x00, 0xE9, 0x20, 0xAC}), "\xC3\xA9\xE2\x82\xAC"},
        {"pair", Bytes({0xD8, 0x3D, 0xDC, 0xF7}), "\xF0\x9F\x93\xB7"},
        {"lone high then letter", Bytes({0xD8, 0x3D, 0, 'a'}), "\xEF\xBF\xBD" "a"},
        {"lone low", Bytes({0xDC, 0xF7}), "\xEF\xBF\xBD"},
        {"high at field end", Bytes({0, 'a', 0xD8, 0x3D}), "a\xEF\xBF\xBD"},
        {"odd last byte passed over", Bytes({0, 'a', 'b'}), "a"},
        {"zero within a unit is no end", Bytes({0x01, 0x00}), "\xC4\x80"},
        {"empty", Bytes({}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16BeToUtf8(c.field.data(), c.field.size()), c.utf8) << c.name;
    EXPECT_EQ(Utf16BeToUtf8(nullptr, 8), "");
}

TEST(TextCodec, CutsNeverSplitACharacter)
{
    // A cut falls back to the last whole character: 3 lands inside the 2-byte character, leaving
    // ab, and 7 inside the 4-byte one.
    const std::string s = "ab\xC3\xA9\xF0\x9F\x93\xB7";  // 1, 1, 2 and 4 bytes
    struct Case { size_t max; std::string out; };
    const Case cases[] = {
        {0, ""},
        {2, "ab"},
        {3, "ab"},
        {4, "ab\xC3\xA9"},
        {7, "ab\xC3\xA9"},
        {8, s},
        {100, s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutUtf8(s, c.max), c.out) << c.max;
}

}  // namespace
