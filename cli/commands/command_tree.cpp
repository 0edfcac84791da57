/*
 * Keeps each command's checks keyed by its CLI11 object, Add and AddInvocation filling separate
 * slots of one entry, and the resets NewWords registers for ClearWords.
 */
#include "cli/commands/command_tree.h"

namespace vnxcam {

void CommandTree::Add(CLI::App* command, CommandCheck check) { m_checks[command].command = std::move(check); }

void CommandTree::AddInvocation(CLI::App* command, InvocationCheck check) {
    m_checks[command].invocation = std::move(check);
}

void CommandTree::ClearWords() const {
    for (const auto& clear : m_clears) clear();
}

const CommandTree::Checks* CommandTree::Find(const CLI::App* command) const {
    const auto found = m_checks.find(command);
    // Null for any command that neither Add nor AddInvocation registered.
    return found == m_checks.end() ? nullptr : &found->second;
}

}  // namespace vnxcam
