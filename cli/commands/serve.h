// serve: one library session for another program, a JSON request a line
// in and a JSON answer a line out; each request is checked as a script
// line. The requests run in program/serve.cpp.
#pragma once

namespace vnxcam {

class CommandTree;

void AddServeCommand(CommandTree& tree);

}  // namespace vnxcam
