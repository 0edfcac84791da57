// The environment variables the simulator reads, every one of them: the
// library reads no other VNXSIM_ name (environment.cpp takes its names
// through Setting, which does not compile for a name missing here), and a
// test that starts the simulator sets or clears each of them, in C++ from
// this list and in its scripts through tools/simulator-variables, which
// reads this file.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace sim {

inline constexpr std::array<std::string_view, 15> kEnvironmentVariables = {
    "VNXSIM_FAIL",        "VNXSIM_RESULT",     "VNXSIM_FAIL_AT",    "VNXSIM_DEVICES",     "VNXSIM_LATENCY_US",
    "VNXSIM_FLASH_NOR",   "VNXSIM_FLASH_BYTES", "VNXSIM_EEPROM_PAGE", "VNXSIM_I2C_SLAVES", "VNXSIM_TRACE_TIMES",
    "VNXSIM_TRACE",       "VNXSIM_FLASH",       "VNXSIM_STATE",      "VNXSIM_SYNC",        "VNXSIM_POWER_CYCLE",
};

// Without VNXSIM_STATE the native library keeps its modules under this
// folder (else under ~/.local/state); the Windows one under %LOCALAPPDATA%.
inline constexpr std::string_view kStateHomeVariable = "XDG_STATE_HOME";

// The name of one of the simulator's variables; a name not in the list
// does not compile.
struct Setting {
    consteval Setting(const char* text) : name(text) {
        if (std::find(kEnvironmentVariables.begin(), kEnvironmentVariables.end(), std::string_view(text)) ==
            kEnvironmentVariables.end())
            throw "not one of kEnvironmentVariables";
    }
    const char* name;
};

}  // namespace sim
