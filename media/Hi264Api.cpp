/*
 * Opens the decoder shared library with dlopen and builds a table of its entry points, looking
 * each one up by name with dlsym. The table is the first member of a heap record that also keeps
 * the library handle, so the pointer handed out can be turned back into that record.
 * LoadHi264Module tries the program's own folder first and then the loader's search path.
 * FreeHi264Module closes the handle and deletes the record.
 */
#include "media/Hi264Api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/sys/Trace.h"

namespace {

// api must stay the first member, because FreeHi264Module casts the table pointer straight back to
// this record.
struct LoadedModule {
    Hi264Api api;
    void* handle = nullptr;
};

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    // readlink does not NUL-terminate, so only n bytes are used. For example, /opt/app/bin/prog
    // gives /opt/app/bin/ with its slash, and a failed read gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string s(path, static_cast<size_t>(n));
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

const Hi264Api* Fill(void* handle)
{
    auto* m = new LoadedModule;
    m->handle = handle;
    m->api.create = reinterpret_cast<Hi264DecCreateFn>(dlsym(handle, "Hi264DecCreate"));
    m->api.destroy = reinterpret_cast<Hi264DecDestroyFn>(dlsym(handle, "Hi264DecDestroy"));
    m->api.frame = reinterpret_cast<Hi264DecStreamFn>(dlsym(handle, "Hi264DecFrame"));
    m->api.au = reinterpret_cast<Hi264DecStreamFn>(dlsym(handle, "Hi264DecAU"));
    m->api.enhance = reinterpret_cast<Hi264DecImageEnhanceFn>(dlsym(handle, "Hi264DecImageEnhance"));
    // A table that is not Usable() is still returned with its handle open, and callers must check
    // it.
    if (!m->api.Usable())
        TRACE("decoder module lacks an entry point\n");
    return &m->api;
}

}  // namespace

const Hi264Api* LoadHi264ModuleFile(const char* path)
{
    if (!path)
        return nullptr;
    // RTLD_NOW resolves every symbol at load time, so a module with an unresolvable dependency
    // fails here instead of at its first call.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return Fill(handle);
}

const Hi264Api* LoadHi264Module(const char* name)
{
    if (!name || !*name)
        return nullptr;
    const std::string file = std::string(name) + ".so";
    // Beside the program, else the loader's own search: never a path taken
    // from the name (it is a fixed module name, not a path) and never the
    // current folder, where anyone may have left a file of that name.
    if (file.find('/') != std::string::npos)
        return nullptr;
    const std::string beside = ExecutableFolder();
    // Tries the program folder plus hi_h264.so first, then the bare hi_h264.so, which dlopen
    // resolves through its own search because it has no slash.
    for (const std::string& candidate : {beside.empty() ? std::string() : beside + file, file}) {
        if (candidate.empty())
            continue;
        if (const Hi264Api* api = LoadHi264ModuleFile(candidate.c_str()))
            return api;
    }
    TRACE("decoder module %s not found: no pictures\n", file.c_str());
    return nullptr;
}

void FreeHi264Module(const Hi264Api* api)
{
    if (!api)
        return;
    // Only tables made by Fill may be passed here, because any other table is not inside a
    // LoadedModule.
    auto* m = reinterpret_cast<LoadedModule*>(const_cast<Hi264Api*>(api));
    if (m->handle)
        dlclose(m->handle);
    delete m;
}
