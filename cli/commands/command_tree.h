// The commands as the parser knows them. Each command group (info.h,
// registers.h, i2c.h, flash.h, scripts.h, serve.h, script_from_trace.h)
// adds its own commands to the tree, each with its options and the check
// that makes the command from the words given; the parser
// (parsing/command_line.cpp) finds the check of the command a parse chose.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "cli/commands/checking.h"
#include "cli/commands/command.h"
#include "cli/commands/invocation.h"

namespace CLI {
class App;
}

namespace vnxcam {

// The help of a setting that the library keeps only within one process.
inline constexpr const char* kNoLastingEffect =
    "Outside a script (vnxcam run) this has no lasting effect: the library keeps it only for later calls of the "
    "same process.";

class CommandTree {
public:
    // The command line, or a script line (also a request of serve).
    enum class Lines { Command, Script };
    // A command of a library session.
    using CommandCheck = std::function<Command(const Checking&)>;
    // A command of the command line alone: a script, serve, or one that
    // needs no library session.
    using InvocationCheck = std::function<Invocation(const Checking&)>;

    CommandTree(CLI::App& root, Lines lines) : m_root(root), m_lines(lines) {}

    CLI::App& Root() const { return m_root; }
    bool ForScripts() const { return m_lines == Lines::Script; }

    void Add(CLI::App* command, CommandCheck check);
    void AddInvocation(CLI::App* command, InvocationCheck check);

    // Where a group's options put their words: emptied before each parse,
    // which sets only the words given.
    template <typename Words>
    std::shared_ptr<Words> NewWords() {
        auto words = std::make_shared<Words>();
        m_clears.push_back([words] { *words = Words{}; });
        return words;
    }
    void ClearWords() const;

    struct Checks {
        CommandCheck command;
        InvocationCheck invocation;
    };
    // The checks of a command; nothing for a group or the program itself.
    const Checks* Find(const CLI::App* command) const;

private:
    CLI::App& m_root;
    Lines m_lines;
    std::map<const CLI::App*, Checks> m_checks;
    std::vector<std::function<void()>> m_clears;
};

}  // namespace vnxcam
