// The program's command line: it opens its window and takes no options but
// a request for its usage text.
#pragma once

#include <cstdio>

// The usage text that --help prints.
extern const char kUsageText[];

// TRUE when the arguments ask for the usage text (--help or -h anywhere);
// the text has then been written to `out` and the program ends without a
// window.
bool PrintUsageIfAsked(int argc, char** argv, std::FILE* out);
