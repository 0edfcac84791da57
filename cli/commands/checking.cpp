/*
 * Checks the files a command will write before anything reaches the library, for each device a run
 * may select, and keeps a script's record of the files its lines create. DeviceFiles turns a {D}
 * path into one name per device; CheckCreated compares each name with ScriptState::created and
 * records it, so later lines are checked against it. CheckBackup and CheckReadOutput combine both,
 * throwing UsageError on the first bad file.
 */
#include "cli/commands/checking.h"

#include "cli/commands/usage_error.h"
#include "cli/files/input_file.h"
#include "cli/files/new_file.h"
#include "os/paths.h"

namespace vnxcam {

bool WrittenEarlier(const ScriptState* script, const std::string& file) {
    return script != nullptr && script->created.count(file) != 0;
}

void CheckCreated(const std::string& name, const std::string& file, bool backup, ScriptState* script) {
    // On the command line (no script) nothing is compared or recorded.
    if (script == nullptr) return;
    const auto earlier = script->created.find(file);
    if (earlier != script->created.end()) {
        const std::string by = "line " + std::to_string(earlier->second.line);
        // A backup made earlier is never replaced; a new backup never replaces any earlier file;
        // another output may replace one only with --yes.
        if (earlier->second.backup)
            throw UsageError(name + ": " + file + " is the backup that " + by + " makes; a backup is never replaced");
        if (backup) throw UsageError(name + ": " + file + " is also written by " + by + "; name a new file");
        if (!script->yes)
            throw UsageError(name + ": " + file + " is also written by " + by +
                             "; give --yes on this line to replace it");
    }
    // A replacement overwrites the entry, so later lines see this line's number and backup flag.
    script->created[file] = {script->line, backup};
}

std::vector<std::string> DeviceFiles(const std::string& path, const GlobalOptions& options,
                                     const ScriptState* script) {
    // A script's device line fixes the device, giving exactly one file.
    if (script != nullptr && script->device) return {ExpandDevice(path, script->device)};
    std::vector<std::uint16_t> devices;
    if (options.devices && options.devices->all) {
        // --devices all yields kMostDevicesOfAll names, {D} from 0 to 15.
        for (std::uint16_t device = 0; device < kMostDevicesOfAll; ++device) devices.push_back(device);
    } else if (options.devices) {
        devices = options.devices->list;
    }
    std::vector<std::string> files;
    // Without --devices there is one file, for --device or "x" when none is given.
    if (devices.empty()) return {ExpandDevice(path, options.device)};
    for (std::uint16_t device : devices) files.push_back(ExpandDevice(path, device));
    return files;
}

void CheckPerDevice(const std::string& name, const std::string& path, const GlobalOptions& options) {
    // Without {D}, "--devices 0,1" would have both devices write the same file.
    if (options.devices && path.find("{D}") == std::string::npos)
        throw UsageError(name + ": with --devices it must hold {D}, so that no device's file replaces another's");
}

void CheckBackup(const std::string& path, const Checking& checking) {
    CheckPerDevice("--backup", path, checking.options);
    for (const std::string& file : DeviceFiles(path, checking.options, checking.script)) {
        if (os::FileExists(file)) throw UsageError("--backup: " + file + " exists; name a new file");
        CheckCreated("--backup", file, true, checking.script);
    }
}

std::vector<std::string> CheckReadOutput(const std::string& name, const std::string& path, const Checking& checking) {
    CheckPerDevice(name, path, checking.options);
    std::vector<std::string> replaced;
    for (const std::string& file : DeviceFiles(path, checking.options, checking.script)) {
        if (const auto refused = RefusedOutput(file)) throw UsageError(name + ": " + *refused);
        // Read before CheckCreated records the file; afterwards every file would count as written
        // earlier and none would be reported as replaced.
        const bool earlier = WrittenEarlier(checking.script, file);
        CheckCreated(name, file, false, checking.script);
        if (!earlier && os::FileExists(file)) replaced.push_back(file);
    }
    return replaced;
}

}  // namespace vnxcam
