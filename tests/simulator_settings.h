// The simulator's settings in a native test: every variable the simulator
// reads is the test's own, never the user's. Each test program links
// simulator_settings.cpp, which clears them all before the tests start, so
// that a user's VNXSIM_FLASH or VNXSIM_TRACE, exported for tools/run, is
// neither written nor read however the tests are run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sim_test {

// The default state folder of a test: one that cannot be made, so that a
// test that names no VNXSIM_STATE of its own fails instead of keeping its
// modules in the user's.
inline constexpr const char* kNoStateHome = "/proc/no-state-here-every-test-names-its-own-VNXSIM_STATE";

// Clears each of the simulator's variables and points its default state
// folder at kNoStateHome.
void ClearSimulatorSettings();

using Settings = std::vector<std::pair<const char*, std::string>>;

// These settings, and none of the simulator's others, until it goes; then
// none at all.
class SimulatorSettings {
public:
    explicit SimulatorSettings(const Settings& settings);
    ~SimulatorSettings();
    SimulatorSettings(const SimulatorSettings&) = delete;
    SimulatorSettings& operator=(const SimulatorSettings&) = delete;
};

}  // namespace sim_test
