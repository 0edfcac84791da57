// Opening the camera library's file as vnxcam and the recorder do: its
// header checked first (a Windows DLL, of this program's processor), then
// loaded with its dependencies from its own folder and the system's only,
// then its 19 functions found. Each failure is one line that names the
// file's full path and what to do.
#pragma once

#include <optional>
#include <string>

#include "device/binding.h"
#include "device/pe_file.h"

namespace vnx {

struct LibraryFile {
    void* module = nullptr;
    std::string path;
    std::optional<std::string> version;  // from its version resource
    Machine machine = Machine::Unknown;
    Binding binding;
    bool simulated = false;  // our own simulator, by its version resource
};

// path is absolute and names a file that is there. A library that lacks
// functions is opened all the same (binding says which); problem says so.
std::optional<LibraryFile> OpenLibraryFile(const std::string& path, std::string& problem);
// The line for a library that lacks functions; empty when it has all.
std::string LackingText(const LibraryFile& library);

// What a version resource says: the file version ("1.2.0.0"), and whether
// it is the simulator's.
std::optional<std::string> FileVersion(const std::string& resource);
bool IsSimulatorResource(const std::string& resource);

// The key in the simulator's version resource that says it is ours.
inline constexpr char kSimulatorKey[] = "VnxCamLibSimulator";

}  // namespace vnx
