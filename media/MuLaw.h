// G.711 mu-law, the recorder's sound format in both directions: one code
// byte per 16-bit linear sample.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"

// Expands one code byte (bias 132): 0xFF and 0x7F give 0, 0x00 gives -32,124
// and 0x80 gives +32,124.
SHORT MuLawToLinear(BYTE code);

// Compresses one sample on its 14-bit magnitude: 0 gives 0xFF, 32,767 gives
// 0x80, -32,768 gives 0x00.
BYTE LinearToMuLaw(SHORT sample);

// Whole runs, one output per input.
void MuLawToLinear(const BYTE* codes, size_t count, SHORT* samples);
void LinearToMuLaw(const SHORT* samples, size_t count, BYTE* codes);
