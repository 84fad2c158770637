// Resource modules: numbered texts and bitmaps loaded at run time from a
// resource bundle (a Qt binary resource file). A module handle is what
// LoadLibrary gives for the resource library; fetches go through the current
// resource handle, which callers switch to the library and back around each
// fetch.
#pragma once

#include <string>

#include <QImage>

#include "platform/sys/WinTypes.h"

struct ResourceModule;
using HINSTANCE = ResourceModule*;

// Loads the bundle `name` (for example "RzuRes"): "<name>.rcc" beside the
// executable, else in the current folder. Null when it is missing or broken.
HINSTANCE LoadResourceLibrary(const char* name);
// Loads a bundle from an explicit file path (tests, tools).
HINSTANCE LoadResourceLibraryFile(const std::string& path);
void FreeResourceLibrary(HINSTANCE module);

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// Lookups in one module; an absent module or id gives an empty text or a
// null image.
std::string ResLoadString(HINSTANCE module, UINT id);
QImage ResLoadBitmap(HINSTANCE module, UINT id);

// Lookups through the current resource handle.
std::string AfxLoadResString(UINT id);
QImage AfxLoadResBitmap(UINT id);

// Lookups through the current resource handle made while no module was
// current, since the program started: a window that loads its texts or
// bitmaps without making the library current first. Each one is traced.
struct ResourceMisses {
    unsigned texts = 0;
    unsigned bitmaps = 0;
};
ResourceMisses AfxResourceMisses();

// Switches the current resource handle for the lifetime of the object and
// restores the previous one afterwards: the fetch convention of every window.
class CResourceSwitch {
public:
    explicit CResourceSwitch(HINSTANCE module) : m_saved(AfxGetResourceHandle()) { AfxSetResourceHandle(module); }
    ~CResourceSwitch() { AfxSetResourceHandle(m_saved); }
    CResourceSwitch(const CResourceSwitch&) = delete;
    CResourceSwitch& operator=(const CResourceSwitch&) = delete;

private:
    HINSTANCE m_saved;
};
