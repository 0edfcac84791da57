// script-from-trace: a record of library calls made into a vnxcam script
// that makes the same calls in the same order: each read expects the bytes
// it returned, a call that failed or that no script line makes stays as a
// comment. It needs no library session.
#pragma once

namespace vnxcam {

class CommandTree;

void AddScriptFromTraceCommand(CommandTree& tree);

}  // namespace vnxcam
