// The setup fuzzers write a marker into every password field and look for it
// in what the pages show. The marker stands for a password only when the
// input cannot bring it itself: an option table, a name or a text field that
// holds it would show it rightly.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace fuzzmarker {

// Each copy of `marker` in `bytes` loses its last letter.
inline void Scrub(std::vector<unsigned char>* bytes, const char* marker)
{
    const std::size_t len = std::strlen(marker);
    unsigned char* at = bytes->data();
    unsigned char* const end = at + bytes->size();
    while (void* found = ::memmem(at, std::size_t(end - at), marker, len)) {
        at = static_cast<unsigned char*>(found) + len;
        at[-1] = '_';
    }
}

} // namespace fuzzmarker
