/*
 * Keeps the simulator's environment variables under a test's control. ClearSimulatorSettings
 * unsets every name in sim::kEnvironmentVariables and points the state home at kNoStateHome.
 * SimulatorSettings clears them, sets its own pairs, and clears them again when it is destroyed.
 */
#include "tests/simulator_settings.h"

#include <cstdlib>
#include <string>

#include "simulator/environment.h"

namespace sim_test {

void ClearSimulatorSettings() {
    for (const std::string_view name : sim::kEnvironmentVariables) unsetenv(std::string(name).c_str());
    setenv(std::string(sim::kStateHomeVariable).c_str(), kNoStateHome, 1);
}

SimulatorSettings::SimulatorSettings(const Settings& settings) {
    ClearSimulatorSettings();
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
}

SimulatorSettings::~SimulatorSettings() { ClearSimulatorSettings(); }

namespace {
// Before any test, whatever started the program.
[[maybe_unused]] const bool g_clearedAtStart = (ClearSimulatorSettings(), true);
}  // namespace

}  // namespace sim_test
