// A record of library calls in the trace format (the simulator's
// VNXSIM_TRACE, the recorder's VNXREC_TRACE): one call a line,
// "NAME(ARG, ...) = RESULT", '#' lines and blank lines skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/functions.h"
#include "device/trace_line.h"

namespace vnxcam {

// One argument as the trace writes it: a number, an out value the library
// did not store ("?"), or a buffer of bytes.
struct TraceArgument {
    bool known = true;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
};

struct TraceCall {
    int line = 0;      // in the record, from 1
    std::string text;  // the line as it stands
    vnx::Function function = vnx::Function::Initialize;
    std::vector<TraceArgument> arguments;  // in the order of the prototype
    std::int64_t result = 0;
    bool succeeded = false;  // by the library's rule for the function
    std::optional<vnx::trace::CallTime> time;  // from the time note after its line
};

// The calls of a record, each with the time note that follows its line, if
// any; an InputError names the first line, "NAME:LINE: ...",
// that is not a call in the trace format, and a record without calls.
std::vector<TraceCall> ParseTraceRecord(const std::string& name, std::string_view text);

}  // namespace vnxcam
