// The decoder module as the decoder objects see it: a table of its entry
// points, filled once by looking them up by name in the loaded module. A null
// table means "no decoder": every channel then decodes nothing. Tests hand
// decoder objects a table of their own (a fake decoder).
#pragma once

#include "hi264/Hi264Dec.h"

struct Hi264Api {
    Hi264DecCreateFn create = nullptr;
    Hi264DecDestroyFn destroy = nullptr;
    Hi264DecStreamFn frame = nullptr;
    Hi264DecStreamFn au = nullptr;
    Hi264DecImageEnhanceFn enhance = nullptr;  // looked up, never called

    // The four entry points that are called are all there.
    bool Usable() const { return create && destroy && frame && au; }
};

// Loads the module `name` ("hi_h264" gives hi_h264.so) from beside the
// executable, else through the loader's own search (never from the current
// folder), and fills a table. Null (traced) when the module is missing; a
// module without one of the called entry points gives a table that is not
// Usable(). The table lives until FreeHi264Module.
const Hi264Api* LoadHi264Module(const char* name = "hi_h264");
// Loads from an explicit path (tests).
const Hi264Api* LoadHi264ModuleFile(const char* path);
void FreeHi264Module(const Hi264Api* api);
