// What one command gives back: whether it went well, what failed, and what
// --json adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/output/json_line.h"

namespace vnxcam {

struct Outcome {
    bool ok = true;
    bool usage = false;            // a failure of bad input, found only now (exit 2)
    std::string error;             // what failed, when not ok
    Json fields = Json::object();  // what --json adds beside "device" and "ok"
};

// "COMMAND: what".
Outcome Failure(const std::string& command, const std::string& what);

// What --json prints for an outcome: first's fields, then the device, the
// line of a script, whether it went well, what failed, and the outcome's
// own fields.
Json ResultObject(const Outcome& outcome, std::optional<std::uint16_t> device, std::optional<int> line,
                  Json first = Json::object());

}  // namespace vnxcam
