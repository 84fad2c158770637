// Address texts as the user types them: a dotted numeric address or a host
// name. The connect dialog, the address book and the connect thread compare
// and normalise them the same way, so the helpers live here, below all three.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/WinTypes.h"

// TRUE when every character is a digit or a dot (an empty text too).
BOOL IsIpAddressText(std::string_view text);

// Rewrites a dotted text as "%d.%d.%d.%d": part 1 is the text before the
// first dot, part 2 up to the second, part 3 up to the third and part 4 the
// rest. Each part counts like atoi (leading blanks, a sign, then leading
// digits) taken modulo 256, so "300.1.1.1" is 44.1.1.1 and a part of forty
// digits is its value modulo 256, never an overflow. Where a dot is missing,
// the parts after it are 0 and part 4 is the value of the whole text ("1.2"
// is 1.0.0.1, "12" is 0.0.0.12). Four zeros give the empty text.
std::string NormalizeIpText(std::string_view text);

// The same in place on a zero-terminated text in a buffer of `size` bytes;
// the result is cut to fit (a buffer of 16 bytes always holds it).
void NormalizeIpText(char* text, size_t size);
