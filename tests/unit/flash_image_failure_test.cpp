// A flash image that cannot be read or saved: every change of the flash
// fails (the console then shows its error box), the flash in memory and the
// file keep what they held, the trace says why in a "#" line, and the next
// change tries again. A read answers from the image where it can be read,
// and otherwise fails with its own "#" line, never answering from a flash
// in memory that the image may no longer hold. Each cause runs in a child process of its own, since
// it changes the process (a user id, a mount, a file-size limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "device/VnxCamLib.h"
#include "simulator/control.h"

namespace {

namespace fs = std::filesystem;

// Every image the test writes is this many bytes, and the simulator is reset to the same capacity,
// so an image made here has the size the library expects.
constexpr std::size_t kCapacity = sim::kSmallestFlashBytes;
// Exit status a child uses to say its cause could not be set up; the parent then reports the cause
// as skipped instead of failed.
constexpr int kSkip = 77;

std::optional<std::string> Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // A file that cannot be opened gives nullopt rather than an empty string, so a missing image
    // stays distinguishable from an empty one when compared later.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk before the next step.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Fills the file system that holds folder, so that no block is left.
void FillUp(const fs::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    // Writes stop once a write returns zero or fails, which happens when the file system has no
    // block left.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

bool MountSmallTmpfs(const fs::path& at) {
    fs::create_directories(at);
    // A plain mount namespace needs privilege; if that fails, a new user namespace is tried, which
    // can grant it to an ordinary user.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Making every mount private keeps the tmpfs below from showing up in the parent's mount
    // namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=32k") == 0;
}

void LimitFileSize(rlim_t bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
    // killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// One row of the table. prepare runs only in the forked child, so its changes to the user id,
// mounts or limits never reach the test process.
struct Cause {
    const char* name;
    // Sets the cause up in the child; returns the image path, or nullopt to
    // skip (the reason on standard error).
    std::function<std::optional<std::string>(const fs::path& folder)> prepare;
    std::uint32_t address;  // where the failing write goes
    const char* why;        // in the trace's note
    bool readable;          // a read still answers from the image (or the erased flash, without one)
    // Takes the cause away, so the next change works; nullptr: cannot.
    std::function<void(const fs::path& folder)> remedy = nullptr;
};

// A valid image of the full capacity, used to preload images and to repair the wrong-sized one.
const std::string kWholeImage(kCapacity, '\x5A');

const Cause kCauses[] = {
    {"a missing folder", [](const fs::path& folder) { return (folder / "missing" / "flash.bin").string(); }, 0x10,
     "No such file or directory", false, [](const fs::path& folder) { fs::create_directories(folder / "missing"); }},
    {"a read-only folder",
     [](const fs::path& folder) -> std::optional<std::string> {
         const fs::path locked = folder / "read-only";
         fs::create_directories(locked);
         // No write permission for anyone, so the image cannot be created inside the folder.
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         // Root ignores permission bits, so the child drops to a user who is not root. This cannot
         // be undone, which is one reason each cause gets its own process.
         if (::geteuid() == 0 && ::setuid(65534) != 0) {
             std::fprintf(stderr, "cannot become a user who is not root\n");
             return std::nullopt;
         }
         return (locked / "flash.bin").string();
     },
     0x10, "Permission denied", true},
    {"an image that may only be read",
     [](const fs::path& folder) -> std::optional<std::string> {
         const std::string image = (folder / "flash.bin").string();
         WriteFile(image, kWholeImage);
         fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         // The image is given to that user first, so it is the owner and the remedy's permission
         // change is allowed after setuid.
         if (::geteuid() == 0 && (::chown(image.c_str(), 65534, 65534) != 0 || ::setuid(65534) != 0)) {
             std::fprintf(stderr, "cannot become a user who is not root\n");
             return std::nullopt;
         }
         return image;
     },
     0x10, "Permission denied", true,
     [](const fs::path& folder) {
         fs::permissions(folder / "flash.bin", fs::perms::owner_read | fs::perms::owner_write);
     }},
    {"a full file system",
     [](const fs::path& folder) -> std::optional<std::string> {
         const fs::path mounted = folder / "small";
         if (!MountSmallTmpfs(mounted)) {
             std::fprintf(stderr, "cannot mount a tmpfs here: %s\n", std::strerror(errno));
             return std::nullopt;
         }
         const std::string image = (mounted / "flash.bin").string();
         WriteFile(image, kWholeImage);
         // The lock file is made before the fill, so it need not be created once no block is left.
         WriteFile(image + ".lock", std::string(8, '\0'));
         FillUp(mounted);
         return image;
     },
     0x10, "No space left on device", true, [](const fs::path& folder) { fs::remove(folder / "small" / "filler"); }},
    {"a file-size limit below the image",
     [](const fs::path& folder) {
         // The limit is set before any image exists, so creating the full-capacity image fails.
         LimitFileSize(4096);
         return (folder / "flash.bin").string();
     },
     0x10, "File too large", true, [](const fs::path&) { LimitFileSize(RLIM_INFINITY); }},
    {"a file-size limit below the write",
     [](const fs::path& folder) {
         const std::string image = (folder / "flash.bin").string();
         WriteFile(image, kWholeImage);
         // Here the image is written whole before the limit. A write at 0x1800 (6144) lies past
         // the 4096-byte limit, so only the write itself fails.
         LimitFileSize(4096);
         return image;
     },
     0x1800, "File too large", true, [](const fs::path&) { LimitFileSize(RLIM_INFINITY); }},
    {"an image of the wrong size",
     [](const fs::path& folder) {
         const std::string image = (folder / "flash.bin").string();
         // At 100 bytes the image is neither the right size nor readable, which the note text in
         // the row names.
         WriteFile(image, std::string(100, 'x'));
         return image;
     },
     0x10, "holds 100 bytes, not a 8192-byte image", false,
     [](const fs::path& folder) { WriteFile((folder / "flash.bin").string(), kWholeImage); }},
};

// The child's checks: what went wrong, one line each.
std::string TryCause(const Cause& cause, const fs::path& folder, const std::string& trace) {
    std::string wrong;
    // Failures are collected rather than stopping the run, so the parent sees every broken rule at
    // once.
    auto check = [&wrong](bool holds, const std::string& what) {
        if (!holds) wrong += what + "\n";
    };
    const auto image = cause.prepare(folder);
    // _exit leaves the child without running the test framework's or atexit cleanup, which belongs
    // to the parent.
    if (!image) _exit(kSkip);
    // The trace and image are set before VNX_Initialize, so initialization already works against
    // the prepared image.
    sim::Reset(kCapacity);
    sim::SetTrace(trace);
    sim::SetFlashImage(*image);
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    // A snapshot taken before the failing changes. Later checks compare against it: it must be
    // unchanged, and a readable read must match it.
    const std::vector<std::uint8_t> memory = sim::DeviceState(0).flash;
    // For the missing-folder cause this is nullopt, and it must still be nullopt afterwards.
    const auto file = Contents(*image);
    const std::uint8_t data[4] = {1, 2, 3, 4};
    check(VNX_WriteFlash(cause.address, 4, data) == 0, "VNX_WriteFlash succeeded");
    check(VNX_EraseAll() == 0, "VNX_EraseAll succeeded");
    std::uint8_t byte = 0;
    const std::int32_t read = VNX_ReadFlash(cause.address, 1, &byte);
    if (cause.readable) {
        check(read == 1 && byte == memory[cause.address], "a read does not answer from the image");
    } else {
        check(read == 0, "a read of an image that cannot be read succeeded");
    }
    check(sim::DeviceState(0).flash == memory, "the flash in memory changed");
    check(Contents(*image) == file, "the image file changed");
    // Notes starting with '#' belong only in the trace, never in the call log.
    for (const std::string& line : sim::CallLog()) check(line[0] != '#', "a note in the call log: " + line);
    const std::string lines = Contents(trace).value_or("");
    const std::size_t note = lines.find("\n# ");
    // Three conditions must hold: a note exists, the cause's text appears after it but before the
    // next VNX_WriteFlash line, and the first write line follows the note.
    check(note != std::string::npos && lines.find(cause.why, note) < lines.find("VNX_WriteFlash(", note) &&
              lines.find("VNX_WriteFlash(") > note,
          "no note saying '" + std::string(cause.why) + "' before the failed write in the trace:\n" + lines);
    const std::size_t readLine = lines.find("\nVNX_ReadFlash(");
    // lineBefore is the newline that starts the line just above the read line. The check needs
    // that line to be a '#' note mentioning the unread flash.
    const std::size_t lineBefore = lines.rfind('\n', readLine - 1);
    if (!cause.readable)
        check(readLine != std::string::npos && lineBefore != std::string::npos &&
                  lines.compare(lineBefore, 3, "\n# ") == 0 &&
                  lines.find("the flash is not read", lineBefore) < readLine,
              "no note before the failed read in the trace:\n" + lines);
    if (cause.remedy) {
        cause.remedy(folder);
        // After the remedy, a full four-byte write must succeed, and the saved image must be full
        // size with those bytes at the address.
        check(VNX_WriteFlash(cause.address, 4, data) == 4, "the write after the remedy failed");
        const auto saved = Contents(*image);
        check(saved && saved->size() == kCapacity && saved->substr(cause.address, 4) == "\x01\x02\x03\x04",
              "the image after the remedy does not hold the write");
    }
    return wrong;
}

TEST(FlashImageFailure, EachCauseFailsTheChangeAndKeepsEverything) {
    // The process id in the folder name keeps concurrent runs apart.
    const fs::path folder = fs::temp_directory_path() / ("vnxsim_failure_" + std::to_string(getpid()));
    for (const Cause& cause : kCauses) {
        SCOPED_TRACE(cause.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Open permissions let a child that became another user still write in the folder and the
        // trace.
        fs::permissions(folder, fs::perms::all);
        const std::string trace = (folder / "trace.txt").string();
        WriteFile(trace, "");
        fs::permissions(trace, fs::perms::all);
        int report[2];
        // The pipe carries the child's failure lines back to the parent.
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            const std::string wrong = TryCause(cause, folder, trace);
            (void)!::write(report[1], wrong.data(), wrong.size());
            _exit(wrong.empty() ? 0 : 1);
        }
        ::close(report[1]);
        std::string wrong;
        char buffer[512];
        // The read ends at EOF once the child exits, since the parent closed its own write end.
        // Draining the pipe before waitpid keeps the child from blocking on a full pipe.
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) wrong.append(buffer, got);
        ::close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died";
        if (WEXITSTATUS(status) == kSkip) {
            std::printf("[ SKIPPED  ] %s: see the reason above\n", cause.name);
            continue;
        }
        // A nonzero exit prints the child's collected lines as the failure message.
        EXPECT_EQ(WEXITSTATUS(status), 0) << wrong;
    }
    fs::remove_all(folder);
}

}  // namespace
