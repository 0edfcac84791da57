// The process's environment, in UTF-8 whatever the system's code page:
// one implementation per system (environment_posix.cpp,
// environment_windows.cpp).
#pragma once

#include <optional>
#include <string>

namespace os {

// An environment variable's value; none when unset or empty.
std::optional<std::string> EnvironmentVariable(const std::string& name);
// Where program keeps its state by the system's custom: on Windows in the
// user's local application data folder, natively under $XDG_STATE_HOME
// (when absolute) or ~/.local/state; empty when there is no such folder.
std::string DefaultStateFolder(const std::string& program);

}  // namespace os
