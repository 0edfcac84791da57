/*
 * Names, saves and describes the backup that a flash write or erase takes. The default name comes
 * from the local time and the device. A save is read back before it is kept, and messages give the
 * command that restores it.
 */
#include "cli/engines/flash_backup.h"

#include <ctime>

#include "cli/files/new_file.h"
#include "os/paths.h"

namespace vnxcam {
namespace {

// The command line that writes a backup back into the device it came from.
std::string RestoreCommand(const std::string& backup, std::optional<std::uint16_t> device) {
    // A blank or shell-special character puts the path in double quotes, e.g. vnxcam --device 2
    // flash write "my backup.bin" --yes.
    const bool quote = backup.find_first_of(" \t'\"&;|<>()$`") != std::string::npos;
    return std::string("vnxcam ") + (device ? "--device " + std::to_string(*device) + " " : "") + "flash write " +
           (quote ? "\"" + backup + "\"" : backup) + " --yes";
}

}  // namespace

bool SaveChecked(const std::string& path, const Bytes& bytes, std::string& problem, const CommandEnv& env) {
    auto file = NewFile::Create(path, problem);
    if (!file || !file->Write(bytes.data(), bytes.size(), problem) || !file->Close(problem)) return false;
    // An interrupt after writing stops the save before the read-back and before the file gets its
    // name.
    env.StopIfInterrupted();
    if (!file->ReadsBackAs(bytes)) {
        problem = path + " did not read back as written, so it was not kept";
        return false;
    }
    return file->Commit(NewFile::Existing::Keep, problem);
}

std::string BackupText(const std::string& backup, std::optional<std::uint16_t> device) {
    return "the backup is " + backup + " (" + RestoreCommand(backup, device) + " restores it)";
}

std::string DefaultBackup(std::optional<std::uint16_t> device) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string stem = "vnxcam-dev" + (device ? std::to_string(*device) : std::string("x")) + "-" + stamp;
    std::string name = stem + ".bin";
    // A taken name moves on to STEM-2.bin, STEM-3.bin and so on until one is free; with no device
    // the stem uses x.
    for (int n = 2; os::FileExists(name); ++n) name = stem + "-" + std::to_string(n) + ".bin";
    return name;
}

}  // namespace vnxcam
