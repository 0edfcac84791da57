// The camera library vnxcam works with. The Windows builds load it at the
// start of a library session: the file named by --library or
// VNXCAM_LIBRARY (relative to the current folder), else VnxCamLib.dll
// beside vnxcam's own file; never from the current folder or PATH by a
// search. Natively the simulator is built in.
#pragma once

#include <optional>
#include <string>

#include "cli/output/command_env.h"
#include "cli/output/io.h"
#include "device/binding.h"

namespace vnxcam::library {

// Loads the library once and hands its functions to camera::; the one line
// that says why it cannot be used otherwise.
std::optional<std::string> Load(const GlobalOptions& options);

// Whether the library in use is our own simulator.
bool Simulated();
// Whether it is, once Load was called: a run that needs no library (a dry
// run, a usage error) has none, also where the simulator is built in.
bool SimulatorLoaded();
// A run begins that has not asked for the library yet; one that stays
// loaded from an earlier run in this process is kept.
void NewRun();
// The file of the library in use; empty when it is built in.
std::string LoadedPath();

// vnxcam library: what was loaded, and how each function was found. Exit
// 1 when the library cannot be used.
int Show(const GlobalOptions& options, Io& io);

}  // namespace vnxcam::library
