/*
 * Reads variables with getenv, treating an empty value as unset.
 */
#include <cstdlib>

#include "os/environment.h"

namespace os {

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string DefaultStateFolder(const std::string& program) {
    const auto state = EnvironmentVariable("XDG_STATE_HOME");
    // Empty values were already turned into none, so front() has a character. A relative
    // XDG_STATE_HOME falls through to HOME.
    if (state && state->front() == '/') return *state + "/" + program;
    const auto home = EnvironmentVariable("HOME");
    return home ? *home + "/.local/state/" + program : std::string();
}

}  // namespace os
