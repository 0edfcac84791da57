/*
 * Adds serve to the command-line tree, never to the script-line tree, and checks its options into
 * an Invocation of kind Serve. The --verbose flag is parsed into a ServeWords that the check
 * callback reads.
 */
#include "cli/commands/serve.h"

#include <CLI/CLI.hpp>

#include <memory>

#include "cli/commands/command_tree.h"
#include "cli/commands/usage_error.h"

namespace vnxcam {
namespace {

// Filled by CLI11 when serve is parsed and read by CheckServe afterwards.
struct ServeWords {
    bool verbose = false;
};

// serve answers in JSON, and each request selects and confirms for itself.
Invocation CheckServe(const Checking& checking, const ServeWords& words) {
    // Device selection and confirmation belong to each request, so the global --devices and --yes
    // are refused as usage errors.
    if (checking.options.devices)
        throw UsageError("serve: --devices cannot be used; a device N request selects a device");
    if (checking.options.yes) throw UsageError("serve: --yes goes into each request's args");
    Invocation invocation;
    invocation.kind = Invocation::Kind::Serve;
    invocation.options = checking.options;
    // Answers are JSON lines whatever the global --json said.
    invocation.options.json = true;
    invocation.verbose = words.verbose;
    return invocation;
}

}  // namespace

void AddServeCommand(CommandTree& tree) {
    // A script line cannot start serve.
    if (tree.ForScripts()) return;
    CLI::App* serve = tree.Root().add_subcommand(
        "serve", "One library session for another program: a JSON request a line in, a JSON answer a line out");
    const auto words = tree.NewWords<ServeWords>();
    serve->add_flag("--verbose", words->verbose, "Each failed request's message on standard error too");
    serve->footer(
        "A request is {\"id\": ANY, \"args\": [\"asic\", \"read\", \"20\", \"4\"]}: the words of one script line,\n"
        "checked as in a script (device N, --yes). The answer is what --json prints for it, with the id and\n"
        "\"exit\" (0, 1 or 2) beside it. The session ends at the end of input. Two requests are serve's\n"
        "own: [\"version\"] names the program, its version and platform; [\"stop\"] stops the command that\n"
        "runs, as Ctrl+C would, and ends the session.");
    tree.AddInvocation(serve, [words](const Checking& checking) { return CheckServe(checking, *words); });
}

}  // namespace vnxcam
