// Where the build put the files the tests read. The paths are compiled into
// the support library alone, so that no test's own object depends on the
// folder of the build and the compiler cache serves every clone.
#pragma once

#include "platform/sys/Resource.h"

namespace rztest {

const char* ResourceBundlePath();
// The bundle loaded once for the whole test program and freed at its end
// (a bundle still registered when Qt's resource list goes away is reported
// as a leak).
HINSTANCE SharedResourceBundle();
const char* SkinManifestPath();
const char* TextsTablePath();

} // namespace rztest

#define RZ_RESOURCE_BUNDLE (::rztest::ResourceBundlePath())
#define RZ_SKIN_MANIFEST (::rztest::SkinManifestPath())
#define RZ_TEXTS_TABLE (::rztest::TextsTablePath())
