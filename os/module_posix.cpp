// Natively the programs have the simulator built in; this backend serves
// the tests of what is portable above it.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "os/module.h"
#include "os/paths.h"

namespace os {

// Fixed numbers, so code that compares load errors against these names behaves the same on both
// systems.
const unsigned long kModuleNotFound = 126;
const unsigned long kProcedureNotFound = 127;
const unsigned long kStartUpFailed = 1114;

void UseSafeLibrarySearch() {}

std::string OwnModuleFile() {
    Dl_info info{};
    // dladdr on this function's own address names the object that holds this code; realpath
    // resolves links, and the reported name is kept when that fails.
    if (dladdr(reinterpret_cast<void*>(&OwnModuleFile), &info) == 0 || info.dli_fname == nullptr) return "";
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

void* LoadLibraryFile(const std::string& path, LoadError& error) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. Every failure is
    // reported as kModuleNotFound with dlerror's text.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = {kModuleNotFound, why != nullptr ? why : "cannot be loaded"};
    }
    return library;
}

void FreeLibraryFile(void* library) { dlclose(library); }

Entry FindExport(void* library, const char* name) { return reinterpret_cast<Entry>(dlsym(library, name)); }

std::vector<std::uint8_t> VersionResource(void*) { return {}; }

// Looks only beside the library, not in system folders.
bool DependencyFound(const std::string& name, const std::string& folder) { return FileIsThere(folder + "/" + name); }

}  // namespace os
