// The requests of vnxcam serve: one JSON object a line on standard input,
// {"id": ANY, "args": ["asic", "read", "20", "4"]}, read a line at a time
// and never more than the longest line allowed.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnxcam {

// The longest request line read: 1 MiB, without its line end.
constexpr std::size_t kMostRequestBytes = 1 << 20;
// The deepest nesting of arrays and objects a request line may have.
constexpr int kMostRequestDepth = 128;

struct Request {
    std::string id = "null";       // the id's JSON text as the line has it; null when none can be found
    std::vector<std::string> args;  // the words of one script line
    std::string error;              // why the line is no request; empty for a good one
    bool last = false;              // the input ended after this line
    bool cutShort = false;          // the input ended in the middle of this line, which was not run
};

class RequestReader {
public:
    explicit RequestReader(std::istream& in);

    // The next line's request; nothing at the end of input, or once reading
    // fails.
    std::optional<Request> Next();

private:
    std::istream& m_in;
    std::unique_ptr<char[]> m_line;
};

// The request one line holds, or why it holds none.
Request ParseRequest(std::string_view line);

// The JSON text of the line's top-level "id" member, as far as the line can
// be read from its start; nothing when no such member is found before the
// line breaks off.
std::optional<std::string_view> FindRequestId(std::string_view line);

// A JSON object's line with the id's text as its first member.
std::string WithId(const std::string& id, const std::string& objectLine);

}  // namespace vnxcam
