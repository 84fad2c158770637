#include "tests/support/TestPaths.h"

namespace rztest {

const char* ResourceBundlePath() { return RZ_BUILD_RESOURCE_BUNDLE; }
const char* SkinManifestPath() { return RZ_SOURCE_SKIN_MANIFEST; }
const char* TextsTablePath() { return RZ_SOURCE_TEXTS_TABLE; }

HINSTANCE SharedResourceBundle()
{
    // Made on first use, after Qt's resource list, so it is freed before it.
    static const struct Holder {
        HINSTANCE module = LoadResourceLibraryFile(RZ_BUILD_RESOURCE_BUNDLE);
        ~Holder() { FreeResourceLibrary(module); }
    } holder;
    return holder.module;
}

} // namespace rztest
