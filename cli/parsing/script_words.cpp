/*
 * Splits a script line at spaces, tabs and carriage returns; each double quote toggles whether
 * blanks join the word and is itself dropped, so a"b c"d is one word, ab cd.
 */
#include "cli/parsing/script_words.h"

#include "cli/commands/usage_error.h"

namespace vnxcam {
namespace {

bool IsScriptBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<std::string> SplitScriptLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && IsScriptBlank(line[pos])) ++pos;
        // A # ends the line only where a word starts; in a#b it is kept.
        if (pos == line.size() || line[pos] == '#') return words;
        std::string word;
        bool quoted = false;
        for (; pos < line.size() && (quoted || !IsScriptBlank(line[pos])); ++pos) {
            if (line[pos] == '"') {
                quoted = !quoted;
            } else {
                word += line[pos];
            }
        }
        if (quoted) throw UsageError("a double quote is not closed");
        words.push_back(std::move(word));
    }
}

}  // namespace vnxcam
