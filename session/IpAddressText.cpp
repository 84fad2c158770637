/*
 * Normalises typed address text into dotted form. PartValue reads one part the way atoi would,
 * reduced modulo 256. NormalizeIpText cuts the text at up to three dots and prints the four
 * values. The buffer overload runs the string version and copies the result back within the
 * buffer.
 */
#include "session/IpAddressText.h"

#include <cstdio>
#include <cstring>

namespace {

// atoi of a part, modulo 256. Accumulating the remainder keeps the value
// exact modulo 256 however many digits there are.
int PartValue(std::string_view part)
{
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    int value = 0;
    // Example: "300" accumulates 3, 30, then 300 % 256 = 44; the loop stops at the first
    // non-digit, so the part "1.2" reads as 1.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
        value = (value * 10 + (part[i] - '0')) % 256;
    // C's remainder keeps the sign of the dividend.
    return negative ? -value : value;
}

} // namespace

BOOL IsIpAddressText(std::string_view text)
{
    for (char c : text)
        if ((c < '0' || c > '9') && c != '.')
            return FALSE;
    return TRUE;
}

std::string NormalizeIpText(std::string_view text)
{
    int parts[4] = {0, 0, 0, 0};
    const size_t dot1 = text.find('.');
    const size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    const size_t dot3 = dot2 == std::string_view::npos ? dot2 : text.find('.', dot2 + 1);
    if (dot3 != std::string_view::npos) {
        parts[0] = PartValue(text.substr(0, dot1));
        parts[1] = PartValue(text.substr(dot1 + 1, dot2 - dot1 - 1));
        parts[2] = PartValue(text.substr(dot2 + 1, dot3 - dot2 - 1));
        parts[3] = PartValue(text.substr(dot3 + 1));
    } else {
        if (dot1 != std::string_view::npos)
            parts[0] = PartValue(text.substr(0, dot1));
        if (dot2 != std::string_view::npos)
            parts[1] = PartValue(text.substr(dot1 + 1, dot2 - dot1 - 1));
        parts[3] = PartValue(text);
    }
    if ((parts[0] | parts[1] | parts[2] | parts[3]) == 0)
        return std::string();
    char out[48];
    std::snprintf(out, sizeof out, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return out;
}

void NormalizeIpText(char* text, size_t size)
{
    if (!text || size == 0)
        return;
    // strnlen stops at size, so a buffer without a terminator is read only up to its end.
    const std::string result = NormalizeIpText(std::string_view(text, strnlen(text, size)));
    const size_t n = result.size() < size ? result.size() : size - 1;
    std::memcpy(text, result.data(), n);
    text[n] = 0;
}
