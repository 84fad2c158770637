// The recorder's text fields into the UTF-8 the rest of the client keeps:
// Latin-1 titles, big-endian UTF-16 titles, and cutting a UTF-8 text to a
// fixed field without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys/WinTypes.h"

// Appends one code point as UTF-8 (one to four bytes). The caller passes a
// valid code point: no surrogate, nothing above U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint);

// A Latin-1 field of `size` bytes, up to its first zero byte (the field need
// not be terminated), as UTF-8.
std::string Latin1ToUtf8(const BYTE* field, size_t size);

// A big-endian UTF-16 field of `size` bytes, up to its first zero unit, as
// UTF-8. A surrogate pair becomes one character, a lone half of a pair
// U+FFFD; an odd last byte is not a unit and is passed over.
std::string Utf16BeToUtf8(const BYTE* field, size_t size);

// The longest start of `text` of at most `maxBytes` bytes that does not end
// inside a multi-byte character.
std::string CutUtf8(std::string_view text, size_t maxBytes);
