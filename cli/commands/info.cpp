/*
 * Registers the info and library subcommands and runs info. When the command line is checked, the
 * --expect words become an Identity. Run then reads the module's IC type, release, ids and flash
 * size through the camera calls, prints them as text and sets them as the outcome's fields. If an
 * expected identity was given, Compare lists each field that differs, and the outcome fails with
 * every difference named. library is built as a standalone invocation that needs no library
 * session, and a tree made for scripts does not get it.
 */
#include "cli/commands/info.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "cli/camera/camera.h"
#include "cli/camera/library.h"
#include "cli/commands/actions.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/usage_error.h"
#include "cli/engines/flash_access.h"
#include "cli/files/numbers.h"
#include "cli/output/hex.h"
#include "cli/output/printable.h"

namespace vnxcam {
namespace {

// Holds the raw --expect words; the checking lambda captures the pointer and reads them once the
// line has been parsed.
struct InfoWords {
    std::vector<std::string> expect;
};

// A release as info prints it, "01.00": two bytes in hexadecimal.
std::uint16_t CheckRelease(const std::string& text) {
    // Both halves are parsed before the shape is checked, and the throw below catches a missing
    // dot, a length other than five or a dot anywhere but index 2, so "1.000" and "010.0" both
    // fail.
    const std::size_t dot = text.find('.');
    const auto high = ParseHexText(text.substr(0, dot)), low = ParseHexText(text.substr(dot + 1));
    if (dot == std::string::npos || text.size() != 5 || dot != 2 || !high || !low)
        throw UsageError("--expect: the release '" + text + "' is not of the form 01.00");
    // The two hexadecimal halves form one 16-bit value, high byte first: "01.00" gives 0x0100.
    return static_cast<std::uint16_t>(*high << 8 | *low);
}

// No words means no --expect was given, so nothing is compared; otherwise exactly five are
// required, in the order info prints them.
std::optional<Identity> CheckIdentity(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    if (words.size() != 5)
        throw UsageError("--expect: takes the IC type, release, VID, PID and flash size, not " +
                         std::to_string(words.size()) + (words.size() == 1 ? " field" : " fields"));
    Identity identity;
    identity.icType = words[0];
    identity.release = CheckRelease(words[1]);
    // Each id is hexadecimal up to 0xFFFF, matching the four-digit ids that info prints.
    identity.vendorId = static_cast<std::uint16_t>(HexArgument("--expect: VID", words[2], 0xFFFF));
    identity.productId = static_cast<std::uint16_t>(HexArgument("--expect: PID", words[3], 0xFFFF));
    // The flash size is a decimal count from 1 up to the largest positive 32-bit signed value.
    identity.flashSize = CountArgument("--expect: flash size", words[4], 1, 0x7FFFFFFF);
    return identity;
}

// The fields of read that differ from expected: [{"field", "read",
// "expected"}], each value as --json gives the field, and as text.
struct IdentityDifferences {
    Json list = Json::array();
    std::string text;
};

IdentityDifferences Compare(const Identity& read, const Identity& expected) {
    IdentityDifferences differences;
    // Each field is compared in its JSON form, so the release is compared as its text; each
    // difference adds one object to the list and one "name got, expected wanted" part to the text,
    // joined with "; ", e.g. "release 01.01, expected 01.00".
    const auto compare = [&](const char* field, const char* name, const Json& got, const Json& wanted,
                             const std::string& gotText, const std::string& wantedText) {
        if (got == wanted) return;
        differences.list.push_back({{"field", field}, {"read", got}, {"expected", wanted}});
        differences.text +=
            std::string(differences.text.empty() ? "" : "; ") + name + " " + gotText + ", expected " + wantedText;
    };
    compare("ic_type", "IC type", read.icType, expected.icType, Printable(read.icType), Printable(expected.icType));
    compare("release", "release", ReleaseText(read.release), ReleaseText(expected.release), ReleaseText(read.release),
            ReleaseText(expected.release));
    compare("vid", "VID", read.vendorId, expected.vendorId, Hex("%04x", read.vendorId), Hex("%04x", expected.vendorId));
    compare("pid", "PID", read.productId, expected.productId, Hex("%04x", read.productId),
            Hex("%04x", expected.productId));
    compare("flash_size", "flash size", read.flashSize, expected.flashSize, std::to_string(read.flashSize),
            std::to_string(expected.flashSize));
    return differences;
}

}  // namespace

void AddInfoCommand(CommandTree& tree) {
    CLI::App* info =
        tree.Root().add_subcommand("info", "Print the IC type, release, vendor and product id, and the flash size");
    // One InfoWords per tree, shared between the parsed option and the checking lambda below.
    const auto words = tree.NewWords<InfoWords>();
    info->add_option("--expect", words->expect,
                     "The five as info prints them (SIM100 01.00 1209 0001 65536): fail (exit 1) naming each "
                     "that differs")
        ->type_name("FIELD");
    tree.Add(info, [words](const Checking&) {
        Command command;
        command.action = Info{CheckIdentity(words->expect)};
        return command;
    });
}

void AddLibraryCommand(CommandTree& tree) {
    // A tree built for scripts gets no library subcommand.
    if (tree.ForScripts()) return;
    CLI::App* library = tree.Root().add_subcommand(
        "library",
        "Load the camera library and show its file, version, machine and how each of its 19 functions was found; "
        "calls none of them");
    tree.AddInvocation(library, [](const Checking& checking) {
        Invocation invocation;
        invocation.kind = Invocation::Kind::Standalone;
        invocation.options = checking.options;
        // The options are captured by value in the standalone function, whose return value is the
        // exit status.
        invocation.standalone = [options = checking.options](Io& io) { return library::Show(options, io); };
        return invocation;
    });
}

Outcome Run(const Info& info, const std::string& command, CommandEnv& env) {
    Identity read;
    // Each read stops at the first failing call, and the failure names that call.
    if (!camera::IcType(read.icType)) return Failure(command, "reading the IC type failed");
    if (!camera::Release(read.release)) return Failure(command, "reading the device release failed");
    if (!camera::Ids(read.vendorId, read.productId))
        return Failure(command, "reading the vendor and product id failed");
    Outcome failure;
    // FlashBytes fills failure itself when it cannot get the size, so that outcome is returned as
    // it is.
    const auto flashSize = FlashBytes(command, failure);
    if (!flashSize) return failure;
    read.flashSize = *flashSize;
    // Printed before the comparison, so the values read show even when --expect then fails.
    env.Print("IC type: " + read.icType + "\r\nRelease: " + ReleaseText(read.release) +
              "\r\nVID: " + Hex("%04x", read.vendorId) + "\r\nPID: " + Hex("%04x", read.productId) +
              "\r\nFlash size: " + std::to_string(read.flashSize) + "\r\n");
    Outcome outcome;
    outcome.fields["ic_type"] = read.icType;
    outcome.fields["release"] = ReleaseText(read.release);
    outcome.fields["vid"] = read.vendorId;
    outcome.fields["pid"] = read.productId;
    outcome.fields["flash_size"] = read.flashSize;
    if (info.expect) {
        const IdentityDifferences differences = Compare(read, *info.expect);
        // A mismatch fails the outcome but keeps every field read, adding the list of mismatches
        // beside them.
        if (!differences.list.empty()) {
            outcome.fields["mismatches"] = differences.list;
            outcome.ok = false;
            outcome.error = command + ": not as expected: " + differences.text;
        }
    }
    return outcome;
}

}  // namespace vnxcam
