/*
 * Opens the camera library's file in steps, each of which stops with one line in problem. The file
 * is read whole and its PE header must show a DLL for this program's processor; then the file is
 * loaded, and if loading fails the header's import list helps name what is missing. A loaded
 * library gets its file version and simulator mark from its version resource, then its functions
 * are bound.
 */
#include "device/library_file.h"

#include <cstdint>

#include "os/module.h"
#include "os/paths.h"
#include "os/process.h"

namespace vnx {
namespace {

// machine is the DLL's own, so the package named is the one built for that processor; Unknown
// falls to the 64-bit one.
std::string OtherPackage(Machine machine) {
    return machine == Machine::X86 ? "the 32-bit package (the ZIP ending in -win32.zip)"
                                   : "the 64-bit package (the ZIP ending in -win64.zip)";
}

// Why a file whose header is fine did not load.
std::string LoadProblem(const std::string& path, const PeFile& pe, const os::LoadError& error) {
    const std::string system = " (" + error.text + ")";
    if (error.code == os::kModuleNotFound) {
        const std::string folder = os::FolderOf(path);
        // Imports are tried in the header's order, and the first one found neither beside the file
        // nor in the system folder is named; when all are found, the line falls back to the DLLs
        // that came with it.
        for (const std::string& name : pe.imports)
            if (!os::DependencyFound(name, folder))
                return path + " needs " + name + ", which is neither beside it nor in the system folder: put " +
                       name + " beside it" + system;
        return path + " needs a DLL that is neither beside it nor in the system folder: put the DLLs that came "
                      "with it beside it" + system;
    }
    if (error.code == os::kProcedureNotFound)
        return path + ": a DLL it depends on lacks a function it needs: put the DLLs that came with it beside it" +
               system;
    if (error.code == os::kStartUpFailed)
        return path + ": its start-up code failed: check that the camera's driver and the maker's files are "
                      "installed" + system;
    return path + " cannot be loaded: " + error.text;
}

}  // namespace

std::optional<LibraryFile> OpenLibraryFile(const std::string& path, std::string& problem) {
    const auto bytes = os::ReadWholeFile(path);
    if (!bytes) {
        problem = path + " cannot be read";
        return std::nullopt;
    }
    PeFile pe = ReadPeFile(*bytes);
#ifndef _WIN32
    // Natively the tests' stand-ins are shared objects of this machine.
    pe = {true, true, kOwnMachine, {}};
#endif
    if (!pe.windows || !pe.dll) {
        problem = path + " is not a Windows DLL: name the maker's VnxCamLib.dll";
        return std::nullopt;
    }
    if (pe.machine != kOwnMachine) {
        problem = path + " is a DLL for " + MachineName(pe.machine) + ", which this " + MachineName(kOwnMachine) +
                  " program cannot load: use " + OtherPackage(pe.machine);
        return std::nullopt;
    }
    os::LoadError error;
    void* module = os::LoadLibraryFile(path, error);
    if (module == nullptr) {
        problem = LoadProblem(path, pe, error);
        return std::nullopt;
    }
    LibraryFile library;
    library.module = module;
    library.path = path;
    library.machine = pe.machine;
    const std::vector<std::uint8_t> resource = os::VersionResource(module);
    const std::string text(resource.begin(), resource.end());
    library.version = FileVersion(text);
    library.simulated = IsSimulatorResource(text);
    // The finder keeps its own copy of the module handle; decorated names are tried only for an
    // x86 DLL.
    library.binding = Bind([module](const char* name) { return os::FindExport(module, name); },
                           pe.machine == Machine::X86);
    // problem is set on success too: empty when every function was bound, otherwise the lacking
    // line, and the library is still returned.
    problem = LackingText(library);
    return library;
}

std::string LackingText(const LibraryFile& library) {
    const std::size_t missing = library.binding.CountFound(Found::Missing);
    if (missing == 0) return {};
    return library.path + " lacks " + library.binding.MissingNames() + " (" + std::to_string(missing) + " of the " +
           std::to_string(kFunctionCount) + " functions): name a VnxCamLib.dll of the maker's that has them all";
}

// VS_FIXEDFILEINFO begins with its signature; the file version follows its
// structure version, most significant word first.
std::optional<std::string> FileVersion(const std::string& resource) {
    const std::string signature("\xBD\x04\xEF\xFE", 4);
    const std::size_t at = resource.find(signature);
    // The 16 bytes from the signature must exist, so that the last word, at offset 14, is read
    // inside the text.
    if (at == std::string::npos || resource.size() < at + 16) return std::nullopt;
    const auto word = [&](std::size_t offset) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(resource.data() + at + offset);
        return std::to_string(bytes[0] | bytes[1] << 8);
    };
    return word(10) + "." + word(8) + "." + word(14) + "." + word(12);
}

bool IsSimulatorResource(const std::string& resource) {
    std::string wide;
    // The key is matched as little-endian UTF-16, each ASCII character followed by a zero byte,
    // the form in which the resource holds it.
    for (const char* c = kSimulatorKey; *c != '\0'; ++c) wide += std::string{*c, '\0'};
    return resource.find(wide) != std::string::npos;
}

}  // namespace vnx
