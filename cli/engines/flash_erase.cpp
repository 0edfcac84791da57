/*
 * Erases the camera's flash module through the camera library. A raw request only calls the erase.
 * Otherwise an optional backup of the whole flash is read, saved and checked before anything
 * changes, and the erase is bracketed by switching write protection off and back on. Failures
 * after that point, and an interruption rethrown once protection is restored, name the backup and
 * the command that restores it when one was taken.
 */
#include "cli/engines/flash_erase.h"

#include "cli/camera/call_watch.h"
#include "cli/camera/camera.h"
#include "cli/engines/flash_access.h"
#include "cli/engines/flash_backup.h"
#include "cli/files/input_file.h"
#include "cli/output/interrupted.h"

namespace vnxcam {

// The backup first unless left out, then protection off, erase, and
// protection on again whatever happened.
Outcome Run(const FlashErase& erase, const std::string& command, CommandEnv& env) {
    // Raw skips the size query, the backup and both protection switches, so the protection stays
    // as it was.
    if (erase.raw) {
        if (!camera::EraseFlash())
            return Failure(command, std::string("the erase failed") + kMayBeProtected);
        env.Inform(command + ": erased (no backup; the protection as it stood)");
        return {};
    }
    std::string backup;
    if (erase.backUp) {
        Outcome failure;
        const auto size = FlashBytes(command, failure);
        if (!size) return failure;
        Bytes old(*size);
        if (const auto failed = ReadRange("backing up", 0, old, env))
            return Failure(command, "reading the flash at " + Address(*failed) + " failed; nothing changed");
        // Without a given name, the backup gets a fresh timestamped name.
        backup = erase.backup ? ExpandDevice(*erase.backup, env.device) : DefaultBackup(env.device);
        std::string problem;
        if (!SaveChecked(backup, old, problem, env))
            return Failure(command, "backup: " + problem + "; nothing changed");
    }
    std::string failure;
    bool stopped = false;  // the library broke (camera::Broken)
    // The lambda captures by reference and builds its text only when asked, so the backup's name
    // is part of it.
    const watch::AtStake stake([&] {
        return "the module may be partly erased; the write protection may be off" +
               (backup.empty() ? "" : "; " + BackupText(backup, env.device));
    });
    try {
        if (!camera::SetWriteProtect(false)) {
            failure = "the library refused to switch the write protection off; nothing was erased";
        } else if (!camera::EraseFlash()) {
            failure = "the erase failed";
        }
    } catch (const Interrupted&) {
        stopped = true;
        failure = "the module may be partly erased";
    }
    // This runs after success, failure and interrupt alike; a failure here is appended to any
    // earlier one.
    if (!camera::SetWriteProtect(true))
        failure += std::string(failure.empty() ? "" : "; ") + "switching the write protection back on failed";
    // The interrupt is rethrown only once protection is back on, carrying the backup and its
    // restore command.
    if (stopped)
        throw Interrupted{failure + (backup.empty() ? "" : "; " + BackupText(backup, env.device))};
    if (!failure.empty())
        return Failure(command, failure + (backup.empty() ? "" : "; " + BackupText(backup, env.device)));
    env.Inform(command + ": erased" + (backup.empty() ? "" : "; backup in " + backup));
    Outcome outcome;
    outcome.fields["backup"] = backup.empty() ? Json(nullptr) : Json(backup);
    return outcome;
}

}  // namespace vnxcam
