// --jobs N: the devices side by side, each in a vnxcam worker process of its
// own (--device K), so that each has a library session of its own. Live
// lines on a console, then each device's output whole and in device order,
// then the table; the exit status is the worst of the devices.
#pragma once

#include <string>
#include <vector>

#include "cli/parsing/command_line.h"
#include "cli/output/io.h"

namespace vnxcam {

// arguments: the command line as given; input: what standard input held,
// when the command reads it (the workers get it again).
int RunJobs(const Invocation& invocation, const std::vector<std::string>& arguments, const std::string& input,
            Io& io);

// The words of the command line without the options that only the parent
// of the workers takes (--devices, --jobs, --expect-devices).
std::vector<std::string> WithoutBenchOptions(const std::vector<std::string>& arguments);

}  // namespace vnxcam
