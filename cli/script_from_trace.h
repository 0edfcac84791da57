// A record of library calls made into a vnxcam script that makes the same
// calls in the same order: each read expects the bytes it returned, a call
// that failed or that no script line makes stays as a comment.
#pragma once

#include <string>
#include <vector>

#include "cli/io.h"
#include "cli/trace_record.h"

namespace vnxcam {

// The script's text; name is the record's, for its first line. Without
// expect the reads compare nothing.
std::string ScriptFromTrace(const std::string& name, const std::vector<TraceCall>& calls, bool expect, Io& io);

}  // namespace vnxcam
