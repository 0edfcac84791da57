/*
 * Loads the camera library at most once per process and reports what was loaded. Load marks the
 * run as one that asked for the library, then either asks LackingText about a file already open or
 * opens one through Choose, handing its functions to camera::Use only when nothing is wrong.
 * NewRun clears only the per-run flag, so g_library and its bound functions outlive a run.
 * Natively kBuiltIn turns Open into a check that no library was named. Show loads first, then
 * prints either a JSON line or text, with any problem on the error stream.
 */
#include "cli/camera/library.h"

#include <ostream>

#include "cli/camera/camera.h"
#include "cli/output/json_line.h"
#include "cli/output/printable.h"
#include "device/library_file.h"
#include "os/environment.h"
#include "os/paths.h"
#include "os/process.h"

namespace vnxcam::library {
namespace {

#ifdef _WIN32
constexpr bool kBuiltIn = false;
#else
constexpr bool kBuiltIn = true;
#endif

// g_library lasts for the process; g_loaded is per run, cleared by NewRun and read by
// SimulatorLoaded.
std::optional<vnx::LibraryFile> g_library;  // once loaded, for the rest of the process
bool g_loaded = false;

// The file to load, and how it was named, for the message when it is not
// there.
struct Choice {
    std::string path;
    std::string named;
};

// --library wins over VNXCAM_LIBRARY, which wins over the file beside the program; a relative name
// from either option is made absolute against the current folder.
Choice Choose(const GlobalOptions& options) {
    if (options.library) return {os::AbsolutePath(*options.library), "named by --library"};
    if (const auto variable = os::EnvironmentVariable("VNXCAM_LIBRARY"))
        return {os::AbsolutePath(*variable), "named by VNXCAM_LIBRARY"};
    return {os::FolderOf(os::ProgramFile()) + "\\VnxCamLib.dll", "beside vnxcam"};
}

std::string Open(const GlobalOptions& options) {
    // With the simulator built in nothing is opened: naming a library is the only problem, and no
    // problem is an empty string.
    if (kBuiltIn) {
        if (options.library || os::EnvironmentVariable("VNXCAM_LIBRARY"))
            return "this vnxcam has the simulator built in and loads no library: the Windows builds do";
        return {};
    }
    const Choice choice = Choose(options);
    if (!os::FileIsThere(choice.path))
        return "no library at " + choice.path + " (" + choice.named +
               "): put the maker's VnxCamLib.dll there, or name it with --library PATH or VNXCAM_LIBRARY";
    std::string problem;
    g_library = vnx::OpenLibraryFile(choice.path, problem);
    // Only a file that opened with no problem is bound; the name for messages is what follows the
    // last slash or backslash, so "C:\x\VnxCamLib.dll" gives "VnxCamLib.dll", and a path with
    // neither gives itself (npos plus one is 0).
    if (g_library && problem.empty())
        camera::Use(g_library->binding.entries, choice.path.substr(choice.path.find_last_of("\\/") + 1));
    return problem;
}

const char* FoundWord(vnx::Found how) {
    switch (how) {
        case vnx::Found::Plain: return "plain name";
        // Decorated and underscored exports are both reported as "decorated name", with the export
        // name after it in Show.
        case vnx::Found::Decorated:
        case vnx::Found::Underscored: return "decorated name";
        case vnx::Found::Missing: break;
    }
    return "missing";
}

}  // namespace

std::optional<std::string> Load(const GlobalOptions& options) {
    // Set before loading, whether or not it succeeds, so SimulatorLoaded reflects that this run
    // asked for the library.
    g_loaded = true;
    const std::string problem = g_library ? vnx::LackingText(*g_library) : Open(options);
    MarkLinesSimulated(Simulated());
    if (problem.empty()) return std::nullopt;
    return problem;
}

bool Simulated() { return kBuiltIn || (g_library && g_library->simulated); }

bool SimulatorLoaded() { return g_loaded && Simulated(); }

void NewRun() {
    g_loaded = false;
    MarkLinesSimulated(false);
}

std::string LoadedPath() { return g_library ? g_library->path : std::string(); }

// JSON always carries ok and a null device; path is null when built in, and version is null when
// the file has none.
int Show(const GlobalOptions& options, Io& io) {
    const auto problem = Load(options);
    Json object;
    object["device"] = nullptr;
    object["ok"] = !problem.has_value();
    if (problem) object["error"] = *problem;
    std::string text;
    if (kBuiltIn) {
        object["path"] = nullptr;
        text = "Library: the simulator built into vnxcam\r\n";
    } else if (g_library) {
        object["path"] = g_library->path;
        object["version"] = g_library->version ? Json(*g_library->version) : Json(nullptr);
        object["machine"] = vnx::MachineName(g_library->machine);
        text = "Library: " + Printable(g_library->path) + "\r\nFile version: " + g_library->version.value_or("none") +
               "\r\nMachine: " + vnx::MachineName(g_library->machine) + "\r\n";
    }
    if (Simulated()) text += "Simulated: yes, our simulator: simulated modules answer, no camera is driven\r\n";
    object["simulated"] = Simulated();
    if (kBuiltIn || g_library) {
        Json functions = Json::object();
        for (std::size_t i = 0; i < vnx::kFunctionCount; ++i) {
            const auto function = static_cast<vnx::Function>(i);
            // With the simulator built in every function counts as found by its plain name.
            const vnx::Found how = kBuiltIn ? vnx::Found::Plain : g_library->binding.found[i];
            const std::string name = vnx::ExportName(function, how);
            // A missing function is null in JSON and "missing" in text.
            functions[vnx::FunctionName(function)] = how == vnx::Found::Missing ? Json(nullptr) : Json(name);
            text += std::string(vnx::FunctionName(function)) + ": " + FoundWord(how) +
                    (how == vnx::Found::Decorated || how == vnx::Found::Underscored ? " " + name : "") + "\r\n";
        }
        object["functions"] = functions;
    }
    if (options.json) {
        io.out << JsonLine(object) << '\n';
    } else {
        io.out << text;
    }
    if (problem) io.err << Printable("vnxcam: " + *problem) << '\n';
    // Exit 1 whenever Load reported a problem, even though what was found is still printed.
    return problem ? 1 : 0;
}

}  // namespace vnxcam::library
