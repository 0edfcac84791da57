// One library session: initialize, select each device in turn, run the
// command or the script, and uninitialize last whatever happened.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/output/bench_table.h"
#include "cli/parsing/command_line.h"
#include "cli/output/io.h"

namespace vnxcam {

int RunSession(const Invocation& invocation, Io& io);

// --devices all without running anything: a library session that tries
// every index, holding each while it is tried, and says what it found.
// found: the devices to run; rows: the busy ones and the gaps. 0 to go on,
// else the exit status. Nothing stays held.
int FindDevices(const Invocation& invocation, Io& io, std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows);

}  // namespace vnxcam
