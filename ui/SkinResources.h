// Where a skinned window finds the resource library. The main window keeps
// it; a window that loads texts or bitmaps makes it the current resource
// module itself (CResourceSwitch) for as long as it loads, reaching it
// through its pointer to the main window, so no caller has to switch for it.
#pragma once

#include "platform/sys/Resource.h"

class CWnd;

class ISkinResources {
public:
    virtual ~ISkinResources() = default;
    virtual HINSTANCE SkinResources() = 0;
};

// The resource library kept by `main`; the current resource module when
// `main` keeps none (a window opened without the main window).
HINSTANCE SkinResourcesOf(CWnd* main);
