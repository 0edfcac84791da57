// Loading a library file and what the system tells about it, with UTF-8
// paths: one implementation per system (module_windows.cpp,
// module_posix.cpp), chosen by the build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// From now on the process looks for the libraries it loads only where it
// is told and in the system's folders: never in the current folder or on
// PATH. For a program, once at its start.
void UseSafeLibrarySearch();

struct LoadError {
    unsigned long code = 0;  // the system's error number
    std::string text;        // the system's words for it
};

// The library at path, which is absolute; what it depends on comes from
// its own folder and the system's. Null, and error says why, when it
// cannot be loaded.
void* LoadLibraryFile(const std::string& path, LoadError& error);
void FreeLibraryFile(void* library);
// An exported function by its name, or null.
using Entry = void (*)();
Entry FindExport(void* library, const char* name);
// The bytes of the library's version resource; none when it has none.
std::vector<std::uint8_t> VersionResource(void* library);

// The file of the module that holds this code: the library it is built
// into, or the program; empty when the system does not say.
std::string OwnModuleFile();

// Whether a library that path's library imports by name would be found:
// beside it, in the system's folder, or already in the process.
bool DependencyFound(const std::string& name, const std::string& folder);

// The system's numbers for a missing file, a DLL whose start-up code
// failed, and a function a dependency lacks.
extern const unsigned long kModuleNotFound;
extern const unsigned long kProcedureNotFound;
extern const unsigned long kStartUpFailed;

}  // namespace os
