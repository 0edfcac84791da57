#include "cli/camera/device_lock.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "cli/camera/library.h"
#include "cli/output/interrupted.h"
#include "os/environment.h"
#include "os/file.h"
#include "os/file_lock.h"
#include "os/paths.h"
#include "os/process.h"

namespace vnxcam {
namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(50);

// A name for a file's path that no other path gives in practice, and that
// is the same however its letters are cased (as Windows names are).
std::string PathName(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : path) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

char Separator(const std::string& folder) { return folder.find('\\') != std::string::npos ? '\\' : '/'; }

}  // namespace

// Where the simulator keeps its modules: VNXSIM_STATE, else the system's
// folder for a program's state (the simulator's own rule); empty for none.
std::string SimulatorStateFolder() {
    if (const auto state = os::EnvironmentVariable("VNXSIM_STATE")) return *state;
    return os::DefaultStateFolder("vnxsim");
}

// The one place that says where a bench keeps its locks.
std::string DeviceLockPath(std::uint16_t device) {
    const std::string name = "device-" + std::to_string(device) + ".in-use";
    if (library::Simulated()) {
        const std::string state = SimulatorStateFolder();
        return state.empty() ? std::string() : state + Separator(state) + name;
    }
    const std::string folder = os::TemporaryFolder();
    return folder + Separator(folder) + "vnxcam-" + PathName(library::LoadedPath()) + "-" + name;
}

DeviceLocks::DeviceLocks(std::string holder)
    : m_holder(std::move(holder) + " (process " + std::to_string(os::ProcessId()) + ")") {}

DeviceLocks::~DeviceLocks() = default;

std::optional<std::string> DeviceLocks::Take(std::uint16_t device, std::chrono::seconds wait, Io& io) {
    if (m_held.count(device) != 0) return std::nullopt;
    const std::string path = DeviceLockPath(device);
    if (path.empty()) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + wait;
    // Simulated modules that cannot be kept on disk live in each program's
    // memory: there is nothing to share.
    const std::string folder = os::SplitFolder(path).first;
    std::string unmade;
    if (os::KindOf(folder) == os::FileKind::Missing && !os::MakeFolders(folder, unmade) && library::Simulated())
        return std::nullopt;
    auto lock = std::make_unique<os::FileLock>();
    const std::string name = "device " + std::to_string(device);
    while (true) {
        std::string text;
        const os::FileLock::Result result = lock->TryTake(path, m_holder, text);
        if (result == os::FileLock::Result::Held) break;
        if (result == os::FileLock::Result::Failed) return name + ": its lock cannot be taken: " + text;
        if (std::chrono::steady_clock::now() >= end)
            return name + " is in use by " + (text.empty() ? "another program" : text) +
                   (wait.count() > 0 ? " (waited " + std::to_string(wait.count()) + " s)" : "");
        if (!WaitUnlessInterrupted(io, kRetryEvery)) throw Interrupted{};
    }
    m_held[device] = std::move(lock);
    return std::nullopt;
}

void DeviceLocks::Release(std::uint16_t device) { m_held.erase(device); }

}  // namespace vnxcam
