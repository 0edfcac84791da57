// A record of library calls made into a vnxcam script that makes the same
// calls in the same order: each read expects the bytes it returned, a call
// that failed or that no script line makes stays as a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/output/io.h"
#include "cli/files/trace_record.h"

namespace vnxcam {

struct TraceScriptOptions {
    bool expect = true;  // without it the reads compare nothing
    // A pause between two calls longer than this becomes a delay line.
    std::optional<std::uint32_t> delaysOverMs;
};

// The script's text; name is the record's, for its first line.
std::string ScriptFromTrace(const std::string& name, const std::vector<TraceCall>& calls,
                            const TraceScriptOptions& options, Io& io);

}  // namespace vnxcam
