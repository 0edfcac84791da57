// A script line split into words: at blanks, with double quotes grouping
// words ("C:\My Files\a.txt"), a backslash being an ordinary character
// (Windows paths), and a # at the start of a word beginning a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnxcam {

// The words of line; a quote left open is a UsageError.
std::vector<std::string> SplitScriptLine(std::string_view line);

}  // namespace vnxcam
