// vnxcam's whole run, from the words after the program's name to the exit
// status: 0 success, 1 a library failure or an --expect that did not match,
// 2 bad usage or input (nothing sent to the library), 130 interrupted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parsing/command_line.h"
#include "cli/output/io.h"

namespace vnxcam {

int Run(const std::vector<std::string>& arguments, Io& io);

}  // namespace vnxcam
