// What stops a command between two library calls, or in one.
#pragma once

#include <string>

#include "cli/output/json_line.h"

namespace vnxcam {

// Thrown once Ctrl+C was pressed (or a signal came), once a write to
// standard output or error failed, or once the library crashed or wrote
// past a buffer (camera::Broken says which); what the device holds then,
// when that needs saying, and what --json adds (the bytes read before).
struct Interrupted {
    std::string state;
    Json fields = Json::object();
};

}  // namespace vnxcam
