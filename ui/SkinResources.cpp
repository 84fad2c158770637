/*
 * Asks the main window for its resource library, else the current module.
 */
#include "ui/SkinResources.h"

#include "platform/win/Wnd.h"

HINSTANCE SkinResourcesOf(CWnd* main)
{
    if (auto* owner = dynamic_cast<ISkinResources*>(main))
        return owner->SkinResources();
    return AfxGetResourceHandle();
}
